#include "context/context.hpp"

#include <memory>

#include "context/configuration.hpp"
#include "context/icon.hpp"
#include "context/manifests.hpp"
#include "context/settings.hpp"
#include "transom/failure.hpp"

namespace tavelo {

namespace {

constexpr std::string_view package_authors = "";
constexpr std::string_view package_description = "Tavelo planner: the /app PWA in a desktop window";
constexpr std::string_view package_name = "tavelo-planner";

}  // namespace

transom::package_info make_package_info() {
  std::string name{settings::product_name};
  const std::string version_text{settings::version};
  transom::semver version = transom::expect_value(transom::semver::parse(version_text));
  return transom::package_info{
      .name = std::move(name),
      .version = std::move(version),
      .authors = package_authors,
      .description = package_description,
      .package_name = package_name,
  };
}

transom::embedded_assets make_asset_set() {
  // Nothing of the planner is compiled in: the hash key only places keys, and there are none.
  constexpr std::uint64_t hash_key = 0x7461'7665'6c6f'0001;
  return transom::embedded_assets({hash_key, {}}, {}, {hash_key, {}});
}

void build_application_context(std::optional<transom::context>& place, transom::embedded_assets assets) {
  transom::config config = make_configuration();
  std::unique_ptr<transom::assets> asset_set = std::make_unique<transom::embedded_assets>(std::move(assets));
  transom::package_info package_info = make_package_info();
  transom::acl::manifest_map manifests = make_manifest_map();
  transom::acl::authority authority(std::move(manifests), make_resolved_access_table());

  place.emplace(transom::context{
      .config = std::move(config),
      .assets = std::move(asset_set),
      .default_window_icon =
          transom::image{default_window_icon_rgba, default_window_icon_size, default_window_icon_size},
      .app_icon = std::nullopt,
      .package_info = std::move(package_info),
      .authority = std::move(authority),
      .extra_page_scripts = std::nullopt,
  });
}

}  // namespace tavelo
