#include "transom/engine_arguments.hpp"

namespace transom {

std::string engine_arguments(const window_settings& settings) {
  std::string arguments;
  if (settings.additional_browser_args) {
    arguments = *settings.additional_browser_args;
  } else {
    arguments = std::string(default_engine_features) + ' ' + std::string(default_autoplay_argument);
  }
  if (settings.proxy_url) arguments += " --proxy-server=" + proxy_server_address(*settings.proxy_url);
  return arguments;
}

std::string proxy_server_address(const url& proxy) {
  std::string address = std::string(proxy.scheme()) + "://" + std::string(proxy.hostname());
  if (auto port = proxy.port_number()) address += ':' + std::to_string(*port);
  return address;
}

}  // namespace transom
