#include "context/configuration.hpp"

namespace tavelo {

transom::bundle_settings make_bundle_settings() {
  transom::bundle_settings b;
  b.icon = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
  b.windows.webview_install_mode = transom::install_mode::download_bootstrapper{.silent = true};
  b.windows.allow_downgrades = true;
  b.active = true;
  return b;
}

}  // namespace tavelo
