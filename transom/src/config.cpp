#include "transom/config.hpp"

namespace transom {

url local_content_address(bool https) {
  // Both forms are constants that parse; a failure here is a fault of this file.
  static const url http_form = *url::parse("http://transom.localhost");
  static const url https_form = *url::parse("https://transom.localhost");
  return https ? https_form : http_form;
}

result<url> resolve_start_page(const start_page& page, const build_settings& build, bool use_https_scheme) {
  if (const auto* external = std::get_if<external_url>(&page)) return external->address;
  if (const auto* custom = std::get_if<custom_protocol_url>(&page)) return custom->address;
  const auto& path = std::get<app_path>(page).path;
  const url* frontend = build.frontend_dist ? std::get_if<url>(&*build.frontend_dist) : nullptr;
  const url base = frontend ? *frontend : local_content_address(use_https_scheme);
  // Exactly "index.html" stands for the base itself; anything else is a relative reference.
  if (path == "index.html") return base;
  return base.join(path);
}

}  // namespace transom
