#include "context/configuration.hpp"

#include "context/settings.hpp"
#include "transom/failure.hpp"

namespace tavelo {

transom::config make_configuration() {
  std::optional<std::string> product_name{std::string(settings::product_name)};
  std::optional<std::string> version{std::string(settings::version)};
  std::string identifier{settings::identifier};

  transom::window_settings main_window = make_main_window();

  transom::app_settings app;
  app.security = transom::security_settings{};
  app.windows.push_back(std::move(main_window));

  transom::build_settings build;
  build.frontend_dist = transom::expect_value(transom::url::parse(settings::hosted_address));

  transom::bundle_settings bundle = make_bundle_settings();

  return transom::config{
      .product_name = std::move(product_name),
      .version = std::move(version),
      .identifier = std::move(identifier),
      .app = std::move(app),
      .build = std::move(build),
      .bundle = std::move(bundle),
      .plugins = {},
      .main_binary_name = std::nullopt,
      .schema = std::nullopt,
  };
}

}  // namespace tavelo
