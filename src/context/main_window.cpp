#include "context/configuration.hpp"

namespace tavelo {

transom::window_settings make_main_window() {
  transom::window_settings w;
  w.label = "main";
  w.url = transom::app_path{"index.html"};
  w.title = "Tavelo";
  w.width = 1180;
  w.height = 860;
  w.min_width = 380;
  w.min_height = 600;
  return w;
}

}  // namespace tavelo
