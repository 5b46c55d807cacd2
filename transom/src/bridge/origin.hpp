#pragma once

// Whose page is calling: the application's own (its hosted origin, or content the shell serves
// itself) or anyone else's. Decided from the page address the engine reports, never from the
// message.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transom/acl.hpp"
#include "transom/url.hpp"

namespace transom::detail {

// The host of the shell's own content: http://transom.localhost, or https://transom.localhost for
// pages whose scheme is https.
inline constexpr std::string_view local_content_host = "transom.localhost";

class origin_policy {
 public:
  // `hosted`: the hosted application's address, when the application has one. `custom_protocols`:
  // the protocols the shell serves, each as its "<name>.localhost" host under the local-content
  // scheme.
  explicit origin_policy(std::optional<url> hosted, std::vector<std::string> custom_protocols = {});

  // Local when the page has the local-content scheme and host, or the hosted address's scheme,
  // host and port (default ports applied), or the local-content scheme and a registered custom
  // protocol's host; remote otherwise, addresses that do not parse included.
  [[nodiscard]] acl::call_origin classify(std::string_view page_address) const;

 private:
  [[nodiscard]] bool is_local(const url& page) const;

  std::optional<url> m_hosted;
  std::vector<std::string> m_protocol_hosts;  // "<name>.localhost"
};

}  // namespace transom::detail
