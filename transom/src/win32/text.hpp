#pragma once

// UTF-8 <-> UTF-16 for the Win32 back end (Windows speaks UTF-16, transom UTF-8).

#include <string>
#include <string_view>

namespace transom::win32 {

[[nodiscard]] std::wstring widen(std::string_view utf8);
[[nodiscard]] std::string narrow(std::wstring_view utf16);

}  // namespace transom::win32
