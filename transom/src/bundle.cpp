#include "transom/bundle.hpp"

namespace transom {

rpm_settings rpm_settings::make_default() { return {}; }

macos_bundle_settings macos_bundle_settings::make_default() { return {}; }

ios_bundle_settings ios_bundle_settings::make_default() { return {}; }

}  // namespace transom
