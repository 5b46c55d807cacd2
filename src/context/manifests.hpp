#pragma once

#include "transom/acl.hpp"

namespace tavelo {

// The access-control manifests: the core manifest, whose default set names the nine built-in
// command groups' default sets, and one manifest per group with an allow and a deny permission
// for each of its commands. Made from compiled-in tables; nothing is parsed.
[[nodiscard]] transom::acl::manifest_map make_manifest_map();

// What the page is granted: nothing. Four empty maps, and no manifest of the program's own.
[[nodiscard]] transom::acl::resolved make_resolved_access_table();

}  // namespace tavelo
