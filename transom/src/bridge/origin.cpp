#include "bridge/origin.hpp"

#include <algorithm>

namespace transom::detail {

origin_policy::origin_policy(std::optional<url> hosted, std::vector<std::string> custom_protocols)
    : m_hosted(std::move(hosted)) {
  // An address without a host (file:, data:) names no origin that a page could share.
  if (m_hosted && m_hosted->hostname().empty()) m_hosted.reset();
  m_protocol_hosts.reserve(custom_protocols.size());
  for (std::string& name : custom_protocols) m_protocol_hosts.push_back(std::move(name) + ".localhost");
}

bool origin_policy::is_local(const url& page) const {
  // The local-content address's scheme follows the page's: https for exactly "https", else http.
  const std::string_view local_scheme = page.scheme() == "https" ? "https" : "http";
  const bool local_scheme_matches = page.scheme() == local_scheme;
  if (local_scheme_matches && page.hostname() == local_content_host) return true;
  if (m_hosted && page.scheme() == m_hosted->scheme() && page.hostname() == m_hosted->hostname() &&
      page.port_or_default() == m_hosted->port_or_default())
    return true;
  return local_scheme_matches &&
         std::ranges::any_of(m_protocol_hosts, [&](const std::string& host) { return page.hostname() == host; });
}

acl::call_origin origin_policy::classify(std::string_view page_address) const {
  auto page = url::parse(page_address);
  const bool local = page && is_local(*page);
  return acl::call_origin{local ? acl::call_origin::kind::local : acl::call_origin::kind::remote,
                          std::string(page_address)};
}

}  // namespace transom::detail
