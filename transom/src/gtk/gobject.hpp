#pragma once

// Small RAII and signal helpers over GObject.

#include <glib-object.h>

#include <memory>

namespace transom::gtk {

struct g_object_unref_deleter {
  void operator()(gpointer object) const noexcept {
    if (object) g_object_unref(object);
  }
};

template <class T>
using g_object_ptr = std::unique_ptr<T, g_object_unref_deleter>;

struct g_free_deleter {
  void operator()(gpointer p) const noexcept { g_free(p); }
};
using g_string_ptr = std::unique_ptr<char, g_free_deleter>;

// g_signal_connect for a plain function whose first parameter is the emitting instance's type:
// the handler's signature is checked here instead of being cast at every call.
template <class Instance, class Return, class... Args>
gulong connect_signal(Instance* instance, const char* signal, Return (*handler)(Instance*, Args...), gpointer data) {
  return g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(handler), data, nullptr,
                               GConnectFlags{});
}

}  // namespace transom::gtk
