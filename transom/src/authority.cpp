#include "transom/acl.hpp"

#include <algorithm>
#include <ranges>

namespace transom::acl {

bool wildcard_match(std::string_view pattern, std::string_view text) noexcept {
  // Iterative glob with single-star backtracking: linear in practice, no recursion.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

authority::authority(manifest_map manifests, resolved table)
    : m_manifests(std::move(manifests)),
      m_allowed(std::move(table.allowed_commands)),
      m_denied(std::move(table.denied_commands)),
      m_command_scopes(std::move(table.command_scopes)),
      m_global_scopes(std::move(table.global_scopes)),
      m_has_app_acl(table.has_app_acl) {}

namespace {

bool origin_matches(const execution_context& context, const call_origin& origin) {
  if (context.kind == execution_context::kind::local) return origin.kind == call_origin::kind::local;
  return origin.kind == call_origin::kind::remote && wildcard_match(context.pattern, origin.address);
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns, [&](const std::string& p) { return wildcard_match(p, label); });
}

}  // namespace

std::vector<const command_grant*> authority::resolve_access(std::string_view command, std::string_view window,
                                                            std::string_view webview,
                                                            const call_origin& origin) const {
  std::vector<const command_grant*> out;
  if (m_denied.contains(command)) return out;
  auto allowed = m_allowed.find(command);
  if (allowed == m_allowed.end()) return out;
  for (const command_grant& grant : allowed->second) {
    if (!origin_matches(grant.context, origin)) continue;
    if (any_matches(grant.webviews, webview) || any_matches(grant.windows, window)) out.push_back(&grant);
  }
  return out;
}

}  // namespace transom::acl
