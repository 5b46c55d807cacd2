// The GTK 3 + WebKitGTK 4.1 back end: windowing runtime and event loop.

#include <gtk/gtk.h>

#include <cstdlib>

#include "gtk/gtk_engine.hpp"

namespace transom::detail {

result<std::unique_ptr<engine>> engine::create() {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return make_error(error_kind::runtime, std::string("failed to initialise GTK: cannot open display ") +
                                               (display && *display ? std::string("\"") + display + '"' : "(DISPLAY is not set)"));
  }
  return std::unique_ptr<engine>(new gtk::gtk_engine());
}

}  // namespace transom::detail

namespace transom::gtk {

int gtk_engine::run_impl(std::function<void()> on_start) {
  m_on_start = std::move(on_start);
  g_idle_add_full(G_PRIORITY_HIGH, &gtk_engine::start_once, this, nullptr);
  if (!m_quit_requested) {
    m_loop_running = true;
    gtk_main();
    m_loop_running = false;
    // The loop can end inside the handler that destroyed the last window, before GDK has sent
    // that to the X server: send it now, so that the window goes at once rather than when the
    // process has finished tearing down.
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
  }
  return m_exit_code;
}

gboolean gtk_engine::start_once(gpointer self) {
  auto* engine = static_cast<gtk_engine*>(self);
  if (auto start = std::move(engine->m_on_start)) start();
  return G_SOURCE_REMOVE;
}

void gtk_engine::quit_impl(int code) {
  if (m_quit_requested) return;
  m_quit_requested = true;
  m_exit_code = code;
  if (m_loop_running) gtk_main_quit();
}

}  // namespace transom::gtk
