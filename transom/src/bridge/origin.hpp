#pragma once

// Whose page is calling: the application's own (its hosted origin, or content the shell serves
// itself) or anyone else's. Decided from the page address the engine reports, never from the
// message.

#include <optional>
#include <string_view>
#include <vector>

#include "transom/acl.hpp"
#include "transom/url.hpp"

namespace transom::detail {

class origin_policy {
 public:
  // `hosted`: the hosted application's address, when the application has one. `served`: an
  // address on each origin whose content the shell serves itself (its local content, a custom
  // protocol's "<name>.localhost" host), and only those: the engine resolves every *.localhost
  // host to loopback by itself, so such a host that the shell does not serve may be any local
  // program's.
  explicit origin_policy(std::optional<url> hosted, std::vector<url> served = {});

  // Local when the page has the scheme, host and port (default ports applied) of the hosted
  // address or of a served origin; remote otherwise, addresses that do not parse included.
  [[nodiscard]] acl::call_origin classify(std::string_view page_address) const;

 private:
  [[nodiscard]] bool is_local(const url& page) const;

  std::vector<url> m_local;  // the hosted address and the served ones
};

}  // namespace transom::detail
