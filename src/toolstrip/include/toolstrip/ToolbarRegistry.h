// The process's registry of toolbar item descriptions: made on first use
// with the built-in entries, added to by the application, the plug-ins and
// the printing module, and asked by every toolbar for the item of an
// identifier. Creation is serialised; all other use is on the main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "notice-hub/ObjectModel.h"
#include "ui/ToolbarRegistration.h"

namespace UI {

class ToolbarRegItem : public ui::Object, public ToolbarRegItemProtocol {
 public:
  // Null ctx: an entry without a description.
  static ui::Ref<ToolbarRegItem> initWithCtx(const ToolbarItemCreateCtx* ctx, ToolbarItemTypes type);
  static ui::Ref<ToolbarRegItem> initWithExtendedCtx(const ToolbarItemCreateExtendedCtx* ctx, ToolbarItemTypes type);

  ToolbarItemTypes getType() const override { return type_; }
  const ToolbarItemCreateCtx* getContext() const override;
  // The stored extended description, null without one.
  const ToolbarItemCreateExtendedCtx* extendedContext() const { return has_ ? &ctx_ : nullptr; }
  ui::Object* createItem(CommandManagerMac* manager) const override;
  unsigned long subItemCount() const override { return subItems_ ? subItems_->size() : 0; }
  ToolbarRegItemProtocol* getSubItemByIndex(unsigned long index) const override;
  void insertSubItem(ToolbarRegItemProtocol* item, unsigned long position) override;
  void pushBackSubItem(ToolbarRegItemProtocol* item) override;
  // The identifier, empty without one.
  std::string identifier() const;

 private:
  explicit ToolbarRegItem(ToolbarItemTypes type);
  void Store(const ToolbarItemCreateCtx& ctx, const char* viewControllerClassName);
  void CreateSubItemsWhenMissing();
  ui::Ref<ui::Object> Build(CommandManagerMac* manager) const;
  ToolbarItemTypes type_;
  bool has_ = false;
  ToolbarItemCreateExtendedCtx ctx_{};
  // The description's strings, owned: ctx_ points into them.
  std::string identifier_, title_, tooltip_, image_, controller_;
  bool hasIdentifier_ = false, hasTitle_ = false, hasTooltip_ = false, hasImage_ = false, hasController_ = false;
  std::unique_ptr<std::vector<ui::Ref<ToolbarRegItem>>> subItems_;
};

class ToolbarReg : public ui::Object, public ToolbarRegProtocol {
 public:
  // The one registry, made with the built-in entries on the first call.
  static ToolbarReg* instance();
  // A registry of its own, for a toolbar menu that does not share the one
  // registry; with builtIns false it starts empty.
  static ui::Ref<ToolbarReg> Make(bool builtIns);
  // Releases the one registry (the library is unloading).
  static void ReleaseInstance();

  unsigned long itemCount() const override { return store_.size(); }
  ToolbarRegItemProtocol* getItemByIndex(unsigned long index) const override;
  void insertItem(ToolbarRegItemProtocol* item, unsigned long position) override;
  // The first entry, in position order, with that identifier; null when
  // none (nested entries are never found).
  ToolbarRegItem* ItemWithIdentifier(const std::string& identifier) const;

 private:
  explicit ToolbarReg(bool builtIns);
  void RegisterBuiltIns();
  std::vector<ui::Ref<ToolbarRegItem>> store_;
};

}  // namespace UI
