// Stand-ins that side-panel modules' tests give their start-up and their
// commands: toolbar entries as the bridge's creator makes them, a toolbar
// registry that records what was inserted, and a side tab bar that keeps
// panels under their keys.
#pragma once

#include <map>
#include <string>

#include "FakeToolbarRegistry.h"
#include "ui/ModuleKeepers.h"

namespace wkt {

// Toolbar entries as the bridge's creator makes them, and a registry that
// records what was inserted.
using ToolbarEntry = orlo_test::FakeToolbarItem;
using ToolbarRegistry = orlo_test::FakeToolbarRegistry;

// A side bar holding panels under their keys.
class PanelSideBar : public UI::SideTabBar {
 public:
  PanelSideBar() : UI::SideTabBar(pk::Rect{}) {}
  void SetMinWidth(float) override {}
  void SetMaxWidth(float) override {}
  void Localize() override {}
  void Initialize() override {}
  void Deinitialize() override {}
  void SetBackgroundColor(pk::Color) override {}
  void SetTextColor(pk::Color) override {}
  void SetBorderColor(pk::Color) override {}
  void AddSideBar(pk::View* panel, const std::string& key) override { panels_[key] = ui::Ref<pk::View>(panel); }
  void SelectSideBar(const std::string& key) override { selected_ = key; }
  pk::View* GetSideBarForId(const std::string& key) override {
    auto it = panels_.find(key);
    return it == panels_.end() ? nullptr : it->second.get();
  }
  std::string GetSelectedSideBarId() const override { return selected_; }
  void InitializeToolbars() override {}

 private:
  std::map<std::string, ui::Ref<pk::View>> panels_;
  std::string selected_;
};

}  // namespace wkt
