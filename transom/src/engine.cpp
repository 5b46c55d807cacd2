#include "engine.hpp"

#include "failure_internal.hpp"

namespace transom::detail {

result<void> engine::create_window(const webview_spec& spec) {
  if (spec.settings.label.empty()) return make_error(error_kind::invalid_argument, "a window needs a label");
  if (!(spec.settings.width > 0) || !(spec.settings.height > 0))
    return make_error(error_kind::invalid_argument, "a window needs a positive size");
  if (auto created = create_window_impl(spec); !created) return created;
  ++m_window_count;
  return {};
}

int engine::run(std::function<void()> on_start) {
  const int code = run_impl([this, start = std::move(on_start)] { dispatch(start); });
  if (m_pending_failure) resume_failure(std::move(*m_pending_failure));
  return code;
}

void engine::dispatch(const std::function<void()>& f) noexcept {
  try {
    f();
  } catch (failure_unwind& unwind) {
    if (!m_pending_failure) m_pending_failure = std::move(unwind.message);
    quit_impl(101);
  } catch (const std::exception& e) {
    std::string message = std::string("uncaught exception in the event loop: ") + e.what();
    write_failure_report(message, std::source_location::current());
    if (!m_pending_failure) m_pending_failure = std::move(message);
    quit_impl(101);
  } catch (...) {
    write_failure_report("uncaught exception in the event loop", std::source_location::current());
    if (!m_pending_failure) m_pending_failure = "uncaught exception in the event loop";
    quit_impl(101);
  }
}

bool engine::on_close_requested(std::string_view label) {
  return m_events.close_requested ? m_events.close_requested(label) : true;
}

std::optional<std::string> engine::on_web_message(std::string_view label, std::string_view source,
                                                  std::string_view message) {
  if (!m_events.web_message) return std::nullopt;
  return m_events.web_message(label, source, message);
}

void engine::on_web_message_dropped(std::string_view label, std::string_view source, drop_reason reason) {
  if (m_events.web_message_dropped) m_events.web_message_dropped(label, source, reason);
}

void engine::on_destroyed(std::string_view label) {
  if (m_window_count > 0) --m_window_count;
  if (m_events.destroyed) m_events.destroyed(label);
}

}  // namespace transom::detail
