// A transom program for window tests: opens windows from records in the window-settings format.
//
//   transom-test-window --records FILE     FILE holds one record or an array of records
//
// Exits 0 when the last window has closed, 2 on a usage or record error.

#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

#include "transom/app.hpp"
#include "transom/failure.hpp"

namespace {

std::optional<std::vector<transom::window_settings>> read_records(const char* file) {
  std::ifstream in(file);
  if (!in) {
    std::cerr << "cannot read " << file << '\n';
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  const nlohmann::json value = nlohmann::json::parse(text.str(), nullptr, false);
  if (value.is_discarded()) {
    std::cerr << file << ": not JSON\n";
    return std::nullopt;
  }
  std::vector<transom::window_settings> records;
  for (const auto& item : value.is_array() ? value : nlohmann::json::array({value})) {
    auto record = transom::window_settings_from_json(item);
    if (!record) {
      std::cerr << file << ": " << record.error().message << '\n';
      return std::nullopt;
    }
    records.push_back(std::move(*record));
  }
  return records;
}

transom::context test_context(std::vector<transom::window_settings> windows) {
  transom::config config;
  config.product_name = "transom test";
  config.version = "0.0.1";
  config.identifier = "app.transom.test.window";
  config.app.windows = std::move(windows);
  return transom::context{
      .config = std::move(config),
      .assets = std::make_unique<transom::embedded_assets>(transom::keyed_table<std::span<const std::byte>>{},
                                                           std::vector<transom::csp_hash>{},
                                                           transom::keyed_table<std::vector<transom::csp_hash>>{}),
      .default_window_icon = std::nullopt,
      .app_icon = std::nullopt,
      .package_info = transom::package_info{"transom test", transom::expect_value(transom::semver::parse("0.0.1")),
                                            "", "window tests", "transom-test-window"},
      .authority = transom::acl::authority({}, {}),
      .extra_page_scripts = std::nullopt,
  };
}

std::optional<transom::context> g_context;

void run() {
  auto app = transom::app::build(transom::builder::with_defaults(), std::move(*g_context));
  if (!app) transom::fatal("cannot build the test shell: " + transom::debug_string(app.error()));
  std::move(*app).run([](const transom::run_event&) {});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[1]) != "--records") {
    std::cerr << "usage: transom-test-window --records FILE\n";
    return 2;
  }
  auto records = read_records(argv[2]);
  if (!records) return 2;
  g_context = test_context(std::move(*records));
  return transom::run_main(&run);
}
