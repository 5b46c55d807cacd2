#pragma once

// The product's identity and the hosted application's address: settings of the product, kept
// here and nowhere else.

#include <string_view>

namespace tavelo::settings {

inline constexpr std::string_view product_name = "Tavelo";
inline constexpr std::string_view version = "0.1.1";
// Reverse-domain, four labels; it also names the web view's profile folders.
inline constexpr std::string_view identifier = "app.tavelo.planner.desktop";

// The hosted planner. Scheme https, path /app with no trailing slash: loaded exactly as written.
#ifdef TAVELO_TEST_HOSTED_ADDRESS
// A test build of the same sources with an address that does not parse.
inline constexpr std::string_view hosted_address = TAVELO_TEST_HOSTED_ADDRESS;
#else
inline constexpr std::string_view hosted_address = "https://planner.tavelo.cloud/app";
#endif

}  // namespace tavelo::settings
