#pragma once

// Access control for bridge calls: manifests that describe each command group's permissions,
// the resolved table of what is actually granted, and the authority that decides one call.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace transom::acl {

enum class target_platform { linux_, windows, macos, android, ios };

// One permission of a manifest: the commands it allows or denies.
struct permission {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> commands_allow;
  std::vector<std::string> commands_deny;
  std::optional<std::vector<nlohmann::json>> scope_allow;
  std::optional<std::vector<nlohmann::json>> scope_deny;
  std::optional<std::vector<target_platform>> platforms;
  std::optional<std::uint64_t> version;  // positive when present
};

// A named list of permission identifiers (or, in the core manifest, of other sets).
struct permission_set {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;  // in listed order, not sorted
};

struct manifest {
  std::optional<permission_set> default_set;
  std::map<std::string, permission, std::less<>> permissions;
  std::map<std::string, permission_set, std::less<>> permission_sets;
  std::optional<nlohmann::json> global_scope_schema;
};

// Manifest key ("core", "core:window", ...) to manifest, in byte order of the keys.
using manifest_map = std::map<std::string, manifest, std::less<>>;

// Where a bridge call comes from. Local: the hosted application's own origin or the shell's own
// content. Remote: any other page; `address` is that page's address as the engine reports it.
struct call_origin {
  enum class kind { local, remote } kind;
  std::string address;
};

// What a grant covers: local calls, or remote calls from pages whose address matches `pattern`
// (`*` matches any run of characters).
struct execution_context {
  enum class kind { local, remote } kind = kind::local;
  std::string pattern;
};

struct command_grant {
  execution_context context;
  std::vector<std::string> windows;   // window-label patterns
  std::vector<std::string> webviews;  // web-view-label patterns
  std::optional<std::uint64_t> scope_id;
};

struct resolved_scope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// Full command name the page sends ("plugin:window|set_title") to the grants under it.
using command_grants = std::map<std::string, std::vector<command_grant>, std::less<>>;

// What the application is actually granted.
struct resolved {
  command_grants allowed_commands;
  command_grants denied_commands;
  std::map<std::uint64_t, resolved_scope> command_scopes;
  std::map<std::string, resolved_scope, std::less<>> global_scopes;
  bool has_app_acl = false;
};

// Glob match where `*` stands for any run of characters, including none.
[[nodiscard]] bool wildcard_match(std::string_view pattern, std::string_view text) noexcept;

// The decision object for bridge calls, made once from the manifests and the resolved table.
// Not synchronised itself: the running shell keeps it behind a lock.
class authority {
 public:
  authority(manifest_map manifests, resolved table);

  // The grants that cover this call; empty means refused. A denied command is refused whatever
  // its grants say.
  [[nodiscard]] std::vector<const command_grant*> resolve_access(std::string_view command,
                                                                 std::string_view window,
                                                                 std::string_view webview,
                                                                 const call_origin& origin) const;

  // Whether the application has an access-control manifest for commands of its own.
  [[nodiscard]] bool has_app_manifest() const noexcept { return m_has_app_acl; }

  [[nodiscard]] const manifest_map& manifests() const noexcept { return m_manifests; }
  [[nodiscard]] const command_grants& allowed_commands() const noexcept { return m_allowed; }
  [[nodiscard]] const command_grants& denied_commands() const noexcept { return m_denied; }
  [[nodiscard]] const std::map<std::uint64_t, resolved_scope>& command_scopes() const noexcept { return m_command_scopes; }
  [[nodiscard]] const std::map<std::string, resolved_scope, std::less<>>& global_scopes() const noexcept {
    return m_global_scopes;
  }

 private:
  manifest_map m_manifests;
  command_grants m_allowed;
  command_grants m_denied;
  std::map<std::uint64_t, resolved_scope> m_command_scopes;
  std::map<std::string, resolved_scope, std::less<>> m_global_scopes;
  bool m_has_app_acl;
};

}  // namespace transom::acl
