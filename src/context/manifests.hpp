#pragma once

#include "transom/acl.hpp"

namespace tavelo {

// The access-control manifests of the shell's built-in command groups and the core manifest.
[[nodiscard]] transom::acl::manifest_map make_manifest_map();

// What the page is granted: nothing.
[[nodiscard]] transom::acl::resolved make_resolved_access_table();

}  // namespace tavelo
