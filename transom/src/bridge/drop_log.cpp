#include "bridge/drop_log.hpp"

#include "transom/failure.hpp"

namespace transom::detail {

drop_log::drop_log(std::function<void(std::string_view line)> write, std::function<clock::time_point()> now)
    : m_write(std::move(write)), m_now(std::move(now)) {}

void drop_log::write(std::string_view line) const {
  if (m_write) {
    m_write(line);
    return;
  }
  std::string text(line);
  text += '\n';
  write_stderr(text);
}

void drop_log::report_held(budget& b) const {
  if (b.held == 0) return;
  write("transom: " + std::to_string(b.held) + (b.held == 1 ? " more bridge call dropped" : " more bridge calls dropped"));
  b.held = 0;
}

void drop_log::drop(std::string_view webview_label, drop_reason reason) {
  const std::lock_guard lock(m_lock);
  const clock::time_point now = m_now ? m_now() : clock::now();
  auto found = m_budgets.find(webview_label);
  if (found == m_budgets.end()) found = m_budgets.emplace(std::string(webview_label), budget{now}).first;
  budget& b = found->second;
  if (now - b.since >= std::chrono::seconds(1)) {
    report_held(b);
    b.since = now;
    b.written = 0;
  }
  if (b.written == lines_per_second) {
    ++b.held;
    return;
  }
  ++b.written;
  std::string line = "transom: bridge call dropped: ";
  line += reason.text();
  write(line);
}

void drop_log::flush() {
  const std::lock_guard lock(m_lock);
  for (auto& [label, b] : m_budgets) report_held(b);
}

}  // namespace transom::detail
