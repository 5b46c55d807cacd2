#include "bridge/origin.hpp"

#include <algorithm>

namespace transom::detail {

namespace {

bool same_origin(const url& a, const url& b) {
  return a.scheme() == b.scheme() && a.hostname() == b.hostname() && a.port_or_default() == b.port_or_default();
}

}  // namespace

origin_policy::origin_policy(std::optional<url> hosted, std::vector<url> served) : m_local(std::move(served)) {
  if (hosted) m_local.insert(m_local.begin(), std::move(*hosted));
  // An address without a host (file:, data:) names no origin that a page could share.
  std::erase_if(m_local, [](const url& address) { return address.hostname().empty(); });
}

bool origin_policy::is_local(const url& page) const {
  return std::ranges::any_of(m_local, [&](const url& local) { return same_origin(page, local); });
}

acl::call_origin origin_policy::classify(std::string_view page_address) const {
  auto page = url::parse(page_address);
  const bool local = page && is_local(*page);
  return acl::call_origin{local ? acl::call_origin::kind::local : acl::call_origin::kind::remote,
                          std::string(page_address)};
}

}  // namespace transom::detail
