#include "context/manifests.hpp"

namespace tavelo {

// TODO: the command groups' manifests.
transom::acl::manifest_map make_manifest_map() { return {}; }

transom::acl::resolved make_resolved_access_table() { return {}; }

}  // namespace tavelo
