// A window on the offscreen platform with a plain content view, and a
// target that records the actions it is sent.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pk/Controls.h"
#include "pk/TestDriver.h"
#include "pk/Window.h"

namespace controls_test {

template <class T, class... A>
ui::Ref<T> Make(A&&... a) {
  return ui::Ref<T>::Adopt(new T(std::forward<A>(a)...));
}

// Records "action:" with its sender, for every selector in the list.
class Target : public ui::Object {
 public:
  Target();
  struct Sent {
    std::string action;
    ui::Object* sender;
  };
  std::vector<Sent> sent;
  size_t Count(const std::string& action) const {
    size_t n = 0;
    for (const auto& s : sent) n += s.action == action;
    return n;
  }
};

struct ControlsWindow : ::testing::Test {
  static constexpr pk::Rect kContent{{100, 100}, {400, 300}};
  void SetUp() override;
  void TearDown() override;
  // A click at a point of a view's bounds.
  void ClickIn(pk::View* v, pk::Point local, int clicks = 1);
  pk::Point InWindow(pk::View* v, pk::Point local) const { return v->ConvertPointToView(local, nullptr); }
  ui::Ref<pk::Window> window;
  ui::Ref<pk::View> content;
  ui::Ref<Target> target;
};

}  // namespace controls_test
