// A window with a recording view filling it, made for each test.
#pragma once

#include <gtest/gtest.h>

#include "pk/TestDriver.h"
#include "pk/Window.h"

namespace kit_test {

struct WindowFixture : ::testing::Test {
  void SetUp() override {
    pk::test::UseOffscreenPlatform();
    window = pk::Window::Create({{100, 100}, {200, 150}});
    view = ui::Ref<pk::test::RecordingView>::Adopt(new pk::test::RecordingView({{0, 0}, {200, 150}}));
    window->SetContentView(view.get());
    window->MakeKeyAndOrderFront();
    ASSERT_TRUE(window->MakeFirstResponder(view.get()));
    pk::test::RunUntilIdle();
  }
  void TearDown() override {
    window->Close();
    pk::test::RunUntilIdle();
  }
  ui::Ref<pk::Window> window;
  ui::Ref<pk::test::RecordingView> view;
};

}  // namespace kit_test
