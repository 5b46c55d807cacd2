#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "context/manifests.hpp"

namespace {

using transom::acl::manifest;
using transom::acl::manifest_map;

const manifest_map& manifests() {
  static const manifest_map map = tavelo::make_manifest_map();
  return map;
}

std::vector<std::string> commands_of(const manifest& m) {
  std::vector<std::string> out;
  for (const auto& [id, p] : m.permissions)
    if (id.starts_with("allow-")) out.push_back(p.commands_allow.at(0));
  return out;
}

// A text made at its exact length has no spare capacity once it is too long for the string's
// inline buffer; one grown by appending has.
bool exact_length(const std::string& s) { return s.size() <= 15 || s.capacity() == s.size(); }

TEST(Manifests, TenKeysInByteOrder) {
  std::vector<std::string> keys;
  for (const auto& [key, m] : manifests()) keys.push_back(key);
  const std::vector<std::string> expected{"core",      "core:app",       "core:event", "core:image",   "core:menu",
                                          "core:path", "core:resources", "core:tray",  "core:webview", "core:window"};
  EXPECT_EQ(keys, expected);
}

TEST(Manifests, CoreNamesTheGroupsDefaultSetsInItsOwnOrder) {
  const manifest& core = manifests().at("core");
  ASSERT_TRUE(core.default_set);
  const std::vector<std::string> expected{"core:path:default",    "core:event:default",     "core:window:default",
                                          "core:webview:default", "core:app:default",       "core:image:default",
                                          "core:resources:default", "core:menu:default",    "core:tray:default"};
  EXPECT_EQ(core.default_set->permissions, expected);
  EXPECT_TRUE(core.permissions.empty());
  // Every member names an existing manifest's default set.
  for (const std::string& member : core.default_set->permissions) {
    ASSERT_TRUE(member.ends_with(":default")) << member;
    EXPECT_TRUE(manifests().contains(member.substr(0, member.size() - 8))) << member;
  }
}

TEST(Manifests, GroupSizes) {
  struct row {
    std::string_view key;
    std::size_t commands;
    std::size_t members;
  };
  const row rows[] = {{"core:app", 15, 8},  {"core:event", 4, 4},      {"core:image", 5, 5},
                      {"core:menu", 22, 22}, {"core:path", 8, 8},      {"core:resources", 1, 1},
                      {"core:tray", 12, 12}, {"core:webview", 18, 4},  {"core:window", 78, 28}};
  std::size_t commands = 0, permissions = 0, members = 0;
  for (const row& r : rows) {
    const manifest& m = manifests().at(std::string(r.key));
    EXPECT_EQ(commands_of(m).size(), r.commands) << r.key;
    EXPECT_EQ(m.permissions.size(), 2 * r.commands) << r.key;
    EXPECT_EQ(m.default_set->permissions.size(), r.members) << r.key;
    commands += commands_of(m).size();
    permissions += m.permissions.size();
    members += m.default_set->permissions.size();
  }
  EXPECT_EQ(commands, 163u);
  EXPECT_EQ(permissions, 326u);
  EXPECT_EQ(members, 92u);
}

TEST(Manifests, EveryManifestHasTheSameShape) {
  for (const auto& [key, m] : manifests()) {
    ASSERT_TRUE(m.default_set) << key;
    EXPECT_EQ(m.default_set->identifier, "default") << key;
    EXPECT_EQ(m.default_set->description, "") << key;
    EXPECT_TRUE(m.permission_sets.empty()) << key;
    EXPECT_FALSE(m.global_scope_schema) << key;
  }
}

TEST(Manifests, EveryPermissionFollowsTheNamingRule) {
  for (const auto& [key, m] : manifests()) {
    bool seen_deny = false;
    for (const auto& [id, p] : m.permissions) {
      SCOPED_TRACE(key + " " + id);
      EXPECT_EQ(p.identifier, id);
      EXPECT_NE(p.identifier.data(), id.data()) << "key and identifier share one text";
      EXPECT_TRUE(exact_length(id) && exact_length(p.identifier));
      const bool allow = id.starts_with("allow-");
      ASSERT_TRUE(allow || id.starts_with("deny-"));
      // All allows come first, grouped, then all denies.
      if (allow) {
        EXPECT_FALSE(seen_deny);
      }
      seen_deny = seen_deny || !allow;

      const auto& named = allow ? p.commands_allow : p.commands_deny;
      const auto& other = allow ? p.commands_deny : p.commands_allow;
      ASSERT_EQ(named.size(), 1u);
      EXPECT_TRUE(other.empty());
      std::string spelled = named[0];
      std::ranges::replace(spelled, '_', '-');
      EXPECT_EQ(id, (allow ? "allow-" : "deny-") + spelled);
      EXPECT_EQ(named[0].find('-'), std::string::npos);
      EXPECT_TRUE(exact_length(named[0]));

      EXPECT_FALSE(p.description || p.scope_allow || p.scope_deny || p.platforms || p.version);
    }
    // Each command has both of its permissions.
    for (const std::string& command : commands_of(m)) {
      std::string spelled = command;
      std::ranges::replace(spelled, '_', '-');
      const auto deny = m.permissions.find("deny-" + spelled);
      ASSERT_NE(deny, m.permissions.end()) << key << " " << command;
      EXPECT_EQ(deny->second.commands_deny, std::vector<std::string>{command});
    }
  }
}

TEST(Manifests, DefaultSetMembersAreAllowPermissionsOfTheirOwnGroup) {
  for (const auto& [key, m] : manifests()) {
    if (key == "core") continue;
    for (const std::string& member : m.default_set->permissions) {
      SCOPED_TRACE(key + " " + member);
      const auto found = m.permissions.find(member);
      ASSERT_NE(found, m.permissions.end());
      EXPECT_TRUE(member.starts_with("allow-"));
      EXPECT_EQ(found->second.commands_allow.size(), 1u);
    }
  }
}

TEST(Manifests, ListedOrdersAndCommandsThatMatter) {
  const auto commands = [](std::string_view key) { return commands_of(manifests().at(std::string(key))); };
  const auto index = [](const std::vector<std::string>& list, std::string_view name) {
    return std::ranges::find(list, name) - list.begin();
  };

  // "_" sorts before every letter.
  const auto window = commands("core:window");
  EXPECT_LT(index(window, "set_min_size"), index(window, "set_minimizable"));
  EXPECT_LT(index(window, "set_max_size"), index(window, "set_maximizable"));
  EXPECT_TRUE(std::ranges::is_sorted(window));

  // The shell's version command: fourteenth command of the app group, third of its default set.
  const auto app = commands("core:app");
  EXPECT_EQ(app.at(13), "transom_version");
  EXPECT_EQ(manifests().at("core:app").default_set->permissions.at(2), "allow-transom-version");

  // Default sets keep their listed order.
  const std::vector<std::string> event_set{"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"};
  EXPECT_EQ(manifests().at("core:event").default_set->permissions, event_set);
  EXPECT_EQ(manifests().at("core:path").default_set->permissions.front(), "allow-resolve-directory");
  EXPECT_EQ(manifests().at("core:window").default_set->permissions.back(), "allow-internal-toggle-maximize");

  // Names shared between groups, each with its own pair in its own manifest.
  struct shared {
    std::string_view command;
    std::vector<std::string_view> groups;
  };
  const shared rows[] = {
      {"new", {"core:image", "core:menu", "core:tray"}},
      {"set_icon", {"core:menu", "core:tray", "core:window"}},
      {"close", {"core:resources", "core:window"}},
      {"is_enabled", {"core:menu", "core:window"}},
      {"set_enabled", {"core:menu", "core:window"}},
      {"set_title", {"core:tray", "core:window"}},
  };
  for (const shared& r : rows) {
    std::vector<std::string_view> holders;
    for (const auto& [key, m] : manifests()) {
      const auto list = commands_of(m);
      if (std::ranges::find(list, r.command) != list.end()) holders.push_back(key);
    }
    EXPECT_EQ(holders, r.groups) << r.command;
  }
}

TEST(ResolvedAccessTable, GrantsNothing) {
  const transom::acl::resolved table = tavelo::make_resolved_access_table();
  EXPECT_TRUE(table.allowed_commands.empty());
  EXPECT_TRUE(table.denied_commands.empty());
  EXPECT_TRUE(table.command_scopes.empty());
  EXPECT_TRUE(table.global_scopes.empty());
  EXPECT_FALSE(table.has_app_acl);
}

}  // namespace
