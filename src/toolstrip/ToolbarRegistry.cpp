// The registry, its entries and the built-in entries.
#include "toolstrip/ToolbarRegistry.h"

#include <mutex>
#include <stdexcept>

#include "support-proxy/atom_of.h"
#include "toolstrip/ToolbarItems.h"

namespace UI {

namespace {

// Types from the first group type up get a sub-entry sequence from the
// plain initialiser; the extended one gives it to these alone.
constexpr int kFirstGroupType = ImageGroup;
// These bounds rely on the order of the enumerators: the types from ImageGroup to Zoom must stay
// together.
constexpr int kLastExtendedGroupType = Zoom;
// Has to be the highest enumerator, because Build refuses anything above it.
constexpr int kLastType = ImageItemWithCmdOnOff;

using SL::AtomOf;

// One shared description for entries that have none, so getContext never returns null and its
// callers need no check.
const ToolbarItemCreateCtx& ZeroContext() {
  static const ToolbarItemCreateCtx zero = [] {
    ToolbarItemCreateCtx c;
    c.commandClassName = 0;
    return c;
  }();
  return zero;
}

}  // namespace

// The addresses matter as much as the texts: each preset's pointer travels as the parameter of its
// zoom entry. The table is built once, so those pointers stay the same throughout.
const std::vector<const char*>& ToolbarZoomPresets() {
  static const std::vector<const char*> presets = {"5 %",   "10 %",  "15 %",   "25 %",   "33 %",   "50 %",  "66 %",
                                                   "75 %",  "88 %",  "100 %",  "130 %",  "150 %",  "200 %", "300 %",
                                                   "400 %", "800 %", "1600 %", "2400 %", "3200 %", "6400 %"};
  return presets;
}

std::optional<std::string> ToolbarZoomPresetText(void* parameter) {
  // Only a pointer into the preset table is read as text: another module's
  // parameter may be anything.
  for (const char* preset : ToolbarZoomPresets())
    if (parameter == static_cast<const void*>(preset)) return std::string(preset);
  return std::nullopt;
}

// ---- ToolbarRegItem ----

ToolbarRegItem::ToolbarRegItem(ToolbarItemTypes type) : type_(type) {}

// Copies every text and then points ctx_ at the copies, so the caller's strings may go away
// afterwards. Since ctx_ points into this object's own strings, an entry must not be copied or
// moved member by member; entries are shared through references instead.
void ToolbarRegItem::Store(const ToolbarItemCreateCtx& ctx, const char* viewControllerClassName) {
  auto keep = [](const char* from, std::string& into, bool& has) {
    // The flag keeps a null text apart from an empty one, which the string alone could not.
    has = from != nullptr;
    if (from) into = from;
  };
  keep(ctx.identifier, identifier_, hasIdentifier_);
  keep(ctx.localizedTitleKey, title_, hasTitle_);
  keep(ctx.localizedTooltipKey, tooltip_, hasTooltip_);
  keep(ctx.imageName, image_, hasImage_);
  keep(viewControllerClassName, controller_, hasController_);
  ctx_.commandClassName = ctx.commandClassName;
  // The pointers are taken only after all the strings are assigned, as assigning can move a
  // string's buffer.
  ctx_.identifier = hasIdentifier_ ? identifier_.c_str() : nullptr;
  ctx_.localizedTitleKey = hasTitle_ ? title_.c_str() : nullptr;
  ctx_.localizedTooltipKey = hasTooltip_ ? tooltip_.c_str() : nullptr;
  ctx_.imageName = hasImage_ ? image_.c_str() : nullptr;
  // Only the pointer is kept, so what it points to has to live at least as long as the entry and
  // the items built from it.
  ctx_.parameter = ctx.parameter;
  ctx_.flag = ctx.flag;
  ctx_.viewControllerClassName = hasController_ ? controller_.c_str() : nullptr;
  has_ = true;
}

ui::Ref<ToolbarRegItem> ToolbarRegItem::initWithCtx(const ToolbarItemCreateCtx* ctx, ToolbarItemTypes type) {
  auto item = ui::Ref<ToolbarRegItem>::Adopt(new ToolbarRegItem(type));
  // A separator ignores its description and never gets sub-entries here.
  if (type == Separator) return item;
  if (type >= kFirstGroupType) item->CreateSubItemsWhenMissing();
  // A null description leaves has_ false, and Build then uses a default one.
  if (ctx) item->Store(*ctx, nullptr);
  return item;
}

ui::Ref<ToolbarRegItem> ToolbarRegItem::initWithExtendedCtx(const ToolbarItemCreateExtendedCtx* ctx,
                                                            ToolbarItemTypes type) {
  auto item = ui::Ref<ToolbarRegItem>::Adopt(new ToolbarRegItem(type));
  if (type == Separator) return item;
  // Unlike initWithCtx, types above Zoom get no sequence here; insertSubItem still creates one on
  // demand.
  if (type >= kFirstGroupType && type <= kLastExtendedGroupType) item->CreateSubItemsWhenMissing();
  if (ctx) item->Store(*ctx, ctx->viewControllerClassName);
  return item;
}

void ToolbarRegItem::CreateSubItemsWhenMissing() {
  // An existing sequence is kept with its contents, so calling this again loses nothing.
  if (!subItems_) subItems_ = std::make_unique<std::vector<ui::Ref<ToolbarRegItem>>>();
}

const ToolbarItemCreateCtx* ToolbarRegItem::getContext() const { return has_ ? &ctx_ : &ZeroContext(); }

std::string ToolbarRegItem::identifier() const { return hasIdentifier_ ? identifier_ : std::string(); }

ToolbarRegItemProtocol* ToolbarRegItem::getSubItemByIndex(unsigned long index) const {
  // No sequence gives null, but an index past the end of an existing one throws std::out_of_range.
  if (!subItems_) return nullptr;
  return subItems_->at(index).get();
}

void ToolbarRegItem::insertSubItem(ToolbarRegItemProtocol* item, unsigned long position) {
  auto* entry = dynamic_cast<ToolbarRegItem*>(item);
  // Foreign objects and null are ignored. An entry inside itself would make Build recurse without
  // end, and would hold a reference to itself.
  if (!entry || entry == this) return;
  CreateSubItemsWhenMissing();
  // A position equal to the size appends; a larger one is ignored silently.
  if (position > subItems_->size()) return;
  subItems_->insert(subItems_->begin() + long(position), ui::Ref<ToolbarRegItem>(entry));
}

void ToolbarRegItem::pushBackSubItem(ToolbarRegItemProtocol* item) { insertSubItem(item, subItemCount()); }

// The caller receives an owned reference and must adopt or release it, as
// ToolbarMenu::ToolbarItemForIdentifier does.
ui::Object* ToolbarRegItem::createItem(CommandManagerMac* manager) const { return Build(manager).Detach(); }

// Makes a fresh object from the stored description on each call, building sub-entries by calling
// itself on them. The result is empty for a type out of range, so callers have to test it.
ui::Ref<ui::Object> ToolbarRegItem::Build(CommandManagerMac* manager) const {
  if (type_ < 0 || type_ > kLastType) return {};
  if (type_ == Separator) return ui::Ref<ui::Object>(pk::MenuItem::SeparatorItem().get());
  // An entry without a description builds with no command at all.
  ToolbarItemCreateExtendedCtx ctx = has_ ? ctx_ : ToolbarItemCreateExtendedCtx{};
  // A copy that holds references, so the entries stay alive even if the sequence is changed while
  // they are being built.
  const std::vector<ui::Ref<ToolbarRegItem>> subs = subItems_ ? *subItems_ : std::vector<ui::Ref<ToolbarRegItem>>{};
  auto each = [&](auto add) {
    for (const auto& sub : subs)
      if (ui::Ref<ui::Object> built = sub->Build(manager))
        if (auto* entry = dynamic_cast<pk::MenuItem*>(built.get())) add(entry);
  };
  switch (type_) {
    case MenuItem:
      return ui::Ref<ui::Object>(ToolbarMenuItemBase::Create(ctx, manager).get());
    case MenuItemShowHide:
      return ui::Ref<ui::Object>(ToolbarItemShowHideWithCmdOnOff::Create(ctx, manager).get());
    case ImageItem:
      return ui::Ref<ui::Object>::Adopt(new ToolbarImageItem(ctx, manager));
    case ImageItemShowHide:
      return ui::Ref<ui::Object>::Adopt(new ToolbarImageItemShowHideWithCmdOnOff(ctx, manager));
    case ImageItemWithCmdOnOff:
      return ui::Ref<ui::Object>::Adopt(new ToolbarImageItemWithCmdOnOff(ctx, manager));
    case CustomButtonView:
      return ui::Ref<ui::Object>::Adopt(new ToolbarItemCustomButtonView(ctx, manager));
    case ImageGroup: {
      auto group = ui::Ref<ToolbarImageGroup>::Adopt(new ToolbarImageGroup(ctx));
      each([&](pk::MenuItem* entry) { group->addItem(entry); });
      return ui::Ref<ui::Object>(group.get());
    }
    case SwitchImageGroup: {
      auto group = ui::Ref<ToolbarSwitchImageGroup>::Adopt(new ToolbarSwitchImageGroup(ctx));
      each([&](pk::MenuItem* entry) { group->addItem(entry); });
      return ui::Ref<ui::Object>(group.get());
    }
    case Combobox: {
      auto box = ui::Ref<ToolbarCombobox>::Adopt(new ToolbarCombobox(ctx));
      each([&](pk::MenuItem* entry) { box->addItem(entry); });
      return ui::Ref<ui::Object>(box.get());
    }
    // Besides its entries the zoom item takes the manager, since it has a command of its own.
    case Zoom: {
      auto zoom = ui::Ref<ToolbarZoom>::Adopt(new ToolbarZoom(ctx, manager));
      each([&](pk::MenuItem* entry) { zoom->addItem(entry); });
      return ui::Ref<ui::Object>(zoom.get());
    }
    case MixedGroup: {
      auto mixed = ui::Ref<ToolbarMixedGroupItem>::Adopt(new ToolbarMixedGroupItem(ctx));
      for (const auto& sub : subs) {
        ui::Ref<ui::Object> built = sub->Build(manager);
        if (!built) continue;
        // Called for each built part, before it is placed, so the mixed item is registered for
        // that part's command whichever branch follows.
        mixed->addSelfToNotificationOnToolbarMixedGroupItemDelegate(sub->getContext()->commandClassName, manager);
        // The sub-entry's type decides the slot: one image item, one image group, and the rest go
        // in as menu entries. The test is on the exact type, so another kind of toolbar item
        // matches no branch and is released.
        if (sub->getType() == ImageItem) {
          mixed->setToolbarImageItem(dynamic_cast<ToolbarImageItem*>(built.get()));
        } else if (sub->getType() == ImageGroup) {
          mixed->setToolbarImageGroup(dynamic_cast<ToolbarImageGroup*>(built.get()));
        } else if (auto* entry = dynamic_cast<pk::MenuItem*>(built.get())) {
          mixed->addItem(entry);
        }
      }
      // Done last, when all the parts are in place to receive their texts.
      mixed->localize();
      return ui::Ref<ui::Object>(mixed.get());
    }
    default:
      return {};
  }
}

// ---- ToolbarReg ----

namespace {
std::mutex& InstanceLock() {
  static std::mutex lock;
  return lock;
}
// Holds one owned reference as a raw pointer. Read or write it only with InstanceLock held.
ToolbarReg*& InstanceSlot() {
  static ToolbarReg* registry = nullptr;
  return registry;
}

// The registry goes with the library.
struct ReleaseAtUnload {
  ~ReleaseAtUnload() { ToolbarReg::ReleaseInstance(); }
} releaseAtUnload;
}  // namespace

// With false the registry starts empty, and the caller fills it through insertItem.
ToolbarReg::ToolbarReg(bool builtIns) {
  if (builtIns) RegisterBuiltIns();
}

ToolbarReg* ToolbarReg::instance() {
  // The lock covers the whole first construction, so two threads cannot build two registries.
  // RegisterBuiltIns therefore must not call instance(): the mutex is not recursive.
  std::lock_guard<std::mutex> guard(InstanceLock());
  if (!InstanceSlot()) InstanceSlot() = Make(true).Detach();
  return InstanceSlot();
}

void ToolbarReg::ReleaseInstance() {
  ToolbarReg* registry = nullptr;
  {
    std::lock_guard<std::mutex> guard(InstanceLock());
    registry = InstanceSlot();
    InstanceSlot() = nullptr;
  }
  if (registry) registry->Release();
}

ui::Ref<ToolbarReg> ToolbarReg::Make(bool builtIns) {
  return ui::Ref<ToolbarReg>::Adopt(new ToolbarReg(builtIns));
}

// Throws std::out_of_range for an index past the end, whereas a bad position in insertItem is
// ignored.
ToolbarRegItemProtocol* ToolbarReg::getItemByIndex(unsigned long index) const { return store_.at(index).get(); }

void ToolbarReg::insertItem(ToolbarRegItemProtocol* item, unsigned long position) {
  auto* entry = dynamic_cast<ToolbarRegItem*>(item);
  // A position equal to the size appends. Identifiers are not compared, so a duplicate is
  // accepted; placed ahead of the existing entry, it is the one that lookups find.
  if (!entry || position > store_.size()) return;
  store_.insert(store_.begin() + long(position), ui::Ref<ToolbarRegItem>(entry));
}

// Returns the first match in store order. The pointer is borrowed and stays valid only while the
// registry holds the entry.
ToolbarRegItem* ToolbarReg::ItemWithIdentifier(const std::string& identifier) const {
  for (const auto& entry : store_) {
    // Entries without an identifier are skipped, otherwise a search for an empty string would
    // match them.
    if (!entry->getContext()->identifier) continue;
    if (entry->identifier() == identifier) return entry.get();
  }
  return nullptr;
}

// Fills the store with the entries the toolbar knows from the start. The toolbar finds them by
// identifier, so their order here does not set the layout; the identifiers must match the names in
// ToolbarMenu's lists.
void ToolbarReg::RegisterBuiltIns() {
  struct Row {
    ToolbarItemTypes type;
    const char* command;
    const char* identifier;
    const char* title;
    const char* tooltip;
    const char* image;
  };
  struct Sub {
    const char* command;
    const char* identifier;
    const char* title;
    const char* image;
  };
  const auto make = [](ToolbarItemTypes type, const char* command, const char* identifier, const char* title,
                       const char* tooltip, const char* image, void* parameter) {
    ToolbarItemCreateCtx ctx;
    // Groups pass no command and get kNoCommandAtom, so no lookup is made for them.
    ctx.commandClassName = command ? AtomOf(command) : kNoCommandAtom;
    ctx.identifier = identifier;
    ctx.localizedTitleKey = title;
    ctx.localizedTooltipKey = tooltip;
    ctx.imageName = image;
    ctx.parameter = parameter;
    ctx.flag = true;
    return ToolbarRegItem::initWithCtx(&ctx, type);
  };
  const auto add = [&](const Row& r) {
    store_.push_back(make(r.type, r.command, r.identifier, r.title, r.tooltip, r.image, nullptr));
    // The pointer stays good while later rows are added: a growing store_ moves its references,
    // not the entries they point to.
    return store_.back().get();
  };
  const auto addSubs = [&](ToolbarRegItem* group, std::initializer_list<Sub> subs) {
    for (const Sub& s : subs)
      group->pushBackSubItem(make(MenuItem, s.command, s.identifier ? s.identifier : s.command, s.title, nullptr,
                                  s.image, nullptr)
                                 .get());
  };

  ToolbarRegItem* documentView = add({SwitchImageGroup, nullptr, "PanelDocumentViewCaption", "PanelDocumentViewCaption",
                                      "PanelDocumentViewCaption", "tb-view-single"});
  addSubs(documentView,
          {{"CommandSetSingleDocumentView", nullptr, "ButtonSingleViewCaption", "tb-view-single"},
           {"CommandSetContinuousDocumentView", nullptr, "ButtonContinuousViewCaption", "tb-view-cont"},
           {"CommandSetFacingDocumentView", nullptr, "ButtonFacingViewCaption", "tb-view-facing"},
           {"CommandSetFacingContinuousDocumentView", nullptr, "ButtonFacingContinuousViewCaption",
            "tb-view-facing-cont"}});
  ToolbarRegItem* pageView = add({SwitchImageGroup, nullptr, "PanelPageViewCaption", "PanelPageViewCaption",
                                  "PanelPageViewCaption", "tb-actual-size"});
  addSubs(pageView, {{"CommandSetActualSizePageView", nullptr, "ButtonActualSizeViewCaption", "tb-actual-size"},
                     {"CommandSetFitPageView", nullptr, "ButtonFitPageViewCaption", "tb-fit-page"},
                     {"CommandSetFitWidthPageView", nullptr, "ButtonFitWidthViewCaption", "tb-fit-width"}});
  add({ImageItem, "CommandOpenDocument", "CommandOpenDocument", "MenuFileOpenDocumentCaption",
       "MainToolbarOpenButtomTooltip", "tb-open"});
  add({ImageItem, "CommandSaveDocument", "CommandSaveDocument", "MenuFileSaveCaption", "MainToolbarSaveButtomTooltip",
       "tb-save"});
  // Ends up with 23 sub-entries: the 20 presets at 0 to 19, the separator at 20 and the two fit
  // entries at 21 and 22.
  ToolbarRegItem* zoom =
      add({Zoom, "CommandDocumentZoomed", "WindowZoom", "MenuWindowZoomCaption", nullptr, nullptr});
  // Every preset shares one command and one identifier and differs only in title and parameter.
  // The parameter must be the table's own pointer, since ToolbarZoomPresetText goes by address;
  // the const_cast is needed only because the field is a plain void pointer.
  for (const char* preset : ToolbarZoomPresets())
    zoom->pushBackSubItem(make(MenuItem, "CommandRangeZoomDocument", "CommandRangeZoomDocument", preset, nullptr,
                               nullptr, const_cast<char*>(preset))
                              .get());
  // A separator needs no description, so null is passed.
  zoom->pushBackSubItem(ToolbarRegItem::initWithCtx(nullptr, Separator).get());
  zoom->pushBackSubItem(make(MenuItem, "CommandSetFitPageView", "CommandSetFitPageView", "ButtonFitPageViewCaption",
                             nullptr, nullptr, nullptr)
                            .get());
  zoom->pushBackSubItem(make(MenuItem, "CommandSetFitWidthPageView", "CommandSetFitWidthPageView",
                             "ButtonFitWidthViewCaption", nullptr, nullptr, nullptr)
                            .get());
  // A null tooltip key means that localize sets no tooltip.
  add({ImageItem, "CommandShowHideAttachmentsSeparatePanel", "CommandShowHideAttachmentsSeparatePanel",
       "ButtonAttachmentsCaption", nullptr, "tb-attachments"});
  ToolbarRegItem* help =
      add({ImageGroup, nullptr, "PanelHelpCaption", "PanelHelpCaption", "PanelHelpCaption", "tb-help-main"});
  addSubs(help, {{"CommandSupport", "ButtonSupportCaption", "ButtonSupportCaption", "tb-support"},
                 {"CommandDisplayUserGuide", "ButtonUserGuideCaption", "ButtonUserGuideCaption", "tb-usrguide"},
                 {"CommandFeedback", "ButtonFeedbackCaption", "ButtonFeedbackCaption", "tb-feedback"},
                 {"CommandDisplayAboutBox", "ButtonAboutCaption", "ButtonAboutCaption", "tb-about"}});
  add({ImageItem, "CommandShowHideCommentsListPanel", "CommandShowHideCommentsListPanel",
       "ToolbarCommentsListCaption", nullptr, "tb-comment-list"});
  add({ImageItem, "CommandPreviousPage", "CommandPreviousPage", "ButtonPreviousCaption", nullptr,
       "tb-previous-page"});
  add({ImageItem, "CommandNextPage", "CommandNextPage", "ButtonNextCaption", nullptr, "tb-next-page"});
  {
    // Written out by hand because a Row has no place for a controller name, and this entry also
    // differs in its flag and has no picture. The name is looked up in the class registry when the
    // item is built; if that fails, the item keeps its plain button.
    ToolbarItemCreateExtendedCtx go;
    go.commandClassName = AtomOf("CommandGoToPage");
    go.identifier = "ButtonGoToPageCaption";
    go.localizedTitleKey = "ButtonGoToPageCaption";
    go.flag = false;
    go.viewControllerClassName = "Go2PageController";
    store_.push_back(ToolbarRegItem::initWithExtendedCtx(&go, CustomButtonView));
  }
  add({ImageItem, "CommandShowHideRuler", "CommandShowHideRuler", "ToolbarRulerCaption", nullptr, "tb-view-rulers"});
  add({ImageItem, "CommandZoomInDocument", "CommandZoomInDocument", "ButtonZoomInCaption", nullptr, "tb-zoom-in"});
  add({ImageItem, "CommandZoomOutDocument", "CommandZoomOutDocument", "ButtonZoomOutCaption", nullptr,
       "tb-zoom-out"});
  add({ImageItem, "CommandRotateViewLeft", "CommandRotateViewLeft", "ButtonLeftRotateCaption", nullptr,
       "tb-rotate-left"});
  add({ImageItem, "CommandRotateViewRight", "CommandRotateViewRight", "ButtonRightRotateCaption", nullptr,
       "tb-rotate-right"});
}

}  // namespace UI
