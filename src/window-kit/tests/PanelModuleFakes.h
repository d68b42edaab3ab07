// Stand-ins that side-panel modules' tests give their start-up and their
// commands: toolbar entries as the bridge's creator makes them, a toolbar
// registry that records what was inserted, and a side tab bar that keeps
// panels under their keys.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ui/ModuleKeepers.h"
#include "ui/ToolbarRegistration.h"

namespace wkt {

// An entry the bridge's creator makes: its type and description.
class ToolbarEntry : public ui::Object, public UI::ToolbarRegItemProtocol {
 public:
  ToolbarEntry(UI::ToolbarItemTypes t, const UI::ToolbarItemCreateCtx& c) : type(t), context(c) {}
  UI::ToolbarItemTypes getType() const override { return type; }
  const UI::ToolbarItemCreateCtx* getContext() const override { return &context; }
  ui::Object* createItem(UI::CommandManagerMac*) const override { return nullptr; }
  unsigned long subItemCount() const override { return 0; }
  UI::ToolbarRegItemProtocol* getSubItemByIndex(unsigned long) const override { return nullptr; }
  void insertSubItem(UI::ToolbarRegItemProtocol*, unsigned long) override {}
  void pushBackSubItem(UI::ToolbarRegItemProtocol*) override {}
  UI::ToolbarItemTypes type;
  UI::ToolbarItemCreateCtx context;
};

// A toolbar registry: items by type and identifier, and what was inserted.
class ToolbarRegistry : public ui::Object, public UI::ToolbarRegProtocol {
 public:
  std::vector<ui::Ref<ToolbarEntry>> entries;
  unsigned long itemCount() const override { return entries.size(); }
  UI::ToolbarRegItemProtocol* getItemByIndex(unsigned long i) const override { return entries.at(i).get(); }
  void insertItem(UI::ToolbarRegItemProtocol* item, unsigned long index) override {
    auto* made = dynamic_cast<ToolbarEntry*>(item);
    if (!made || index > entries.size()) return;
    made->Retain();
    entries.insert(entries.begin() + long(index), ui::Ref<ToolbarEntry>::Adopt(made));
  }
};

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
