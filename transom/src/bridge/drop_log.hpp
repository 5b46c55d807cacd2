#pragma once

// The line the shell writes when it drops a bridge call, the same for every back end: a reason
// fixed when the program is built, never a text the page sent, and only a few lines a second for
// each web view, the rest counted in one line.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace transom::detail {

// Why a call was dropped. Only a string literal makes one, so no text a page chose can become a
// reason.
class drop_reason {
 public:
  template <std::size_t N>
  consteval drop_reason(const char (&text)[N]) noexcept : m_text(text, N - 1) {}

  [[nodiscard]] constexpr std::string_view text() const noexcept { return m_text; }

 private:
  std::string_view m_text;
};

namespace drop_reasons {
inline constexpr drop_reason wrong_key = "the invoke key does not match";
inline constexpr drop_reason not_json = "the message is not a JSON text within the bridge's limits";
inline constexpr drop_reason bad_envelope = "the envelope is malformed";
// For back ends: the page posted something other than text, or text longer than the bridge takes.
inline constexpr drop_reason not_text = "the message is not text";
inline constexpr drop_reason too_long = "the message is longer than the bridge takes";
}  // namespace drop_reasons

class drop_log {
 public:
  using clock = std::chrono::steady_clock;

  // Lines about single drops for one web view within one second; the drops past them are counted
  // and reported in one line when its next second begins (or at flush()).
  static constexpr std::size_t lines_per_second = 5;

  // `write` takes each line without its line end (the standard error stream when unset); `now`
  // is the clock (steady_clock when unset).
  explicit drop_log(std::function<void(std::string_view line)> write = {}, std::function<clock::time_point()> now = {});

  // One dropped call from the page in `webview_label`.
  void drop(std::string_view webview_label, drop_reason reason);

  // Reports the drops counted but not yet written, for every web view.
  void flush();

 private:
  struct budget {
    clock::time_point since;
    std::size_t written = 0;
    std::size_t held = 0;
  };

  void write(std::string_view line) const;
  void report_held(budget& b) const;

  std::function<void(std::string_view)> m_write;
  std::function<clock::time_point()> m_now;
  std::mutex m_lock;
  std::map<std::string, budget, std::less<>> m_budgets;  // by web view label
};

}  // namespace transom::detail
