// A toolbar registry and its entries as a test's own bridge record hands
// them to a module that registers toolbar items: each entry keeps the type
// and description it was made with, and the registry what was inserted.
#pragma once

#include <vector>

#include "notice-hub/ObjectModel.h"
#include "ui/ToolbarRegistration.h"

namespace orlo_test {

class FakeToolbarItem : public ui::Object, public UI::ToolbarRegItemProtocol {
 public:
  FakeToolbarItem(UI::ToolbarItemTypes t, const UI::ToolbarItemCreateCtx& c) : type(t), context(c) {}
  UI::ToolbarItemTypes getType() const override { return type; }
  const UI::ToolbarItemCreateCtx* getContext() const override { return &context; }
  ui::Object* createItem(UI::CommandManagerMac*) const override { return nullptr; }
  unsigned long subItemCount() const override { return 0; }
  UI::ToolbarRegItemProtocol* getSubItemByIndex(unsigned long) const override { return nullptr; }
  void insertSubItem(UI::ToolbarRegItemProtocol*, unsigned long) override {}
  void pushBackSubItem(UI::ToolbarRegItemProtocol*) override {}
  // What the bridge's creator answers.
  static ui::Object* Create(UI::ToolbarItemTypes type, const UI::ToolbarItemCreateCtx* context) {
    return new FakeToolbarItem(type, *context);
  }
  UI::ToolbarItemTypes type;
  UI::ToolbarItemCreateCtx context;
};

class FakeToolbarRegistry : public ui::Object, public UI::ToolbarRegProtocol {
 public:
  std::vector<ui::Ref<FakeToolbarItem>> entries;
  unsigned long itemCount() const override { return entries.size(); }
  UI::ToolbarRegItemProtocol* getItemByIndex(unsigned long i) const override { return entries.at(i).get(); }
  void insertItem(UI::ToolbarRegItemProtocol* item, unsigned long index) override {
    auto* made = dynamic_cast<FakeToolbarItem*>(item);
    if (!made || index > entries.size()) return;
    made->Retain();
    entries.insert(entries.begin() + long(index), ui::Ref<FakeToolbarItem>::Adopt(made));
  }
  void Add(UI::ToolbarItemTypes type, const char* identifier) {
    UI::ToolbarItemCreateCtx c;
    c.identifier = identifier;
    entries.push_back(ui::Ref<FakeToolbarItem>::Adopt(new FakeToolbarItem(type, c)));
  }
};

}  // namespace orlo_test
