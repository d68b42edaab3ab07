/*
 * Implements the menu model, its key equivalents and its display as Qt popups. Insertion, removal
 * and SetSubmenu maintain the back pointers menu_ and supermenu_, which the loop checks walk
 * upwards. Choosing a row and typing its keys both end in SendMenuItemAction, which finds the
 * receiver with MenuItemTarget, the same search that validation uses to enable items. To show a
 * menu, ShowMenu lets the delegate fill it, validates the items and then builds a throwaway QMenu
 * from them, so the model stays the only lasting state.
 */
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <algorithm>

#include "KitInternal.h"
#include "MenuInternal.h"
#include "pk/Controls.h"
#include "pk/Menu.h"
#include "pk/Text.h"
#include "pk/Window.h"

namespace pk {

namespace {
// The function-key characters AppKit gives the keys that type no text.
constexpr char16_t kUpArrowKey = 0xF700, kDownArrowKey = 0xF701, kLeftArrowKey = 0xF702, kRightArrowKey = 0xF703;
constexpr char16_t kF1Key = 0xF704, kF35Key = 0xF726;
constexpr char16_t kForwardDeleteKey = 0xF728, kHomeKey = 0xF729, kEndKey = 0xF72B, kPageUpKey = 0xF72C,
                   kPageDownKey = 0xF72D;
constexpr char16_t kBackspaceCharacter = 0x08, kDeleteCharacter = 0x7F, kEscapeCharacter = 0x1B;

// The ANSI keyboard's mac key codes and the US layout's characters for them.
struct UsKey {
  uint16_t code;
  char16_t character;
};
// Code 0 is a real key here, so a failed lookup is signalled by character 0 and not by the code.
constexpr UsKey kUsKeys[] = {
    {0, u'a'},  {1, u's'},  {2, u'd'},  {3, u'f'},  {4, u'h'},  {5, u'g'},  {6, u'z'},   {7, u'x'},  {8, u'c'},
    {9, u'v'},  {11, u'b'}, {12, u'q'}, {13, u'w'}, {14, u'e'}, {15, u'r'}, {16, u'y'},  {17, u't'}, {18, u'1'},
    {19, u'2'}, {20, u'3'}, {21, u'4'}, {22, u'6'}, {23, u'5'}, {24, u'='}, {25, u'9'},  {26, u'7'}, {27, u'-'},
    {28, u'8'}, {29, u'0'}, {30, u']'}, {31, u'o'}, {32, u'u'}, {33, u'['}, {34, u'i'},  {35, u'p'}, {37, u'l'},
    {38, u'j'}, {39, u'\''}, {40, u'k'}, {41, u';'}, {42, u'\\'}, {43, u','}, {44, u'/'}, {45, u'n'}, {46, u'm'},
    {47, u'.'}, {50, u'`'}, {49, u' '},
};

// The bound takes in digits, punctuation and accented letters as well, so é keeps its own
// character. The function-key characters from 0xF700 lie above it.
bool IsLatin(char16_t c) { return c < 0x250; }

char16_t Lower(char16_t c) {
  const QChar q(c);
  return q.toLower().unicode();
}
bool IsUpperLetter(char16_t c) {
  const QChar q(c);
  return q.isLetter() && q.isUpper();
}

// One character of a key equivalent: a BMP character, or a surrogate pair.
bool IsOneCharacter(const std::u16string& s) {
  // An empty string fails both tests, so an item without keys never matches an event and gets no
  // label.
  if (s.size() == 1) return true;
  return s.size() == 2 && QChar::isHighSurrogate(s[0]) && QChar::isLowSurrogate(s[1]);
}

// Reads key[0], so the key must not be empty; KeyEquivalentLabel checks that before calling.
std::string KeyName(const std::u16string& key) {
  const char16_t c = key[0];
  switch (c) {
    case u'\r': case 3: return "Return";
    case u'\t': return "Tab";
    case u' ': return "Space";
    case kEscapeCharacter: return "Esc";
    case kBackspaceCharacter: case kDeleteCharacter: return "Backspace";
    case kForwardDeleteKey: return "Del";
    case kUpArrowKey: return "Up";
    case kDownArrowKey: return "Down";
    case kLeftArrowKey: return "Left";
    case kRightArrowKey: return "Right";
    case kHomeKey: return "Home";
    case kEndKey: return "End";
    case kPageUpKey: return "PgUp";
    case kPageDownKey: return "PgDown";
    default: break;
  }
  // Relies on the function keys being consecutive: 0xF708 - 0xF704 + 1 gives "F5".
  if (c >= kF1Key && c <= kF35Key) return "F" + std::to_string(c - kF1Key + 1);
  return QString::fromStdU16String(key).toUpper().toStdString();
}

// A responder is asked through its virtual RespondsToAction, so actions it handles without a
// registered selector count too, such as the application's hide and terminate.
bool Answers(ui::Object* o, const ui::Selector& action) {
  if (auto* r = dynamic_cast<Responder*>(o)) return r->RespondsToAction(action);
  return o->RespondsToSelector(action);
}
}  // namespace

char16_t USCharacterForKeyCode(uint16_t keyCode) {
  for (const UsKey& k : kUsKeys)
    if (k.code == keyCode) return k.character;
  return 0;
}

// Gives the lower-case form that Types compares with. On a Cyrillic layout the key with code 0
// types ф (0x444), which is not Latin, so the table turns it into "a".
std::u16string KeyEquivalentCharacter(const Event& e) {
  std::u16string c = e.charactersIgnoringModifiers;
  if (c.empty()) c = e.characters;
  if (!c.empty() && IsLatin(c[0])) {
    for (char16_t& ch : c) ch = Lower(ch);
    return c;
  }
  // A layout without Latin letters (Cyrillic, Greek, ...): the key counts
  // as the US layout's key in the same place.
  if (const char16_t us = USCharacterForKeyCode(e.keyCode)) return std::u16string(1, us);
  // Reached by keys that are neither Latin nor in the table; an up arrow keeps its character
  // 0xF700 and can still match an item.
  for (char16_t& ch : c) ch = Lower(ch);
  return c;
}

std::string KeyEquivalentLabel(const std::u16string& key, ModifierFlags mask) {
  if (key.empty()) return {};
  // An upper-case key implies Shift: "S" with the command mask reads "Ctrl+Shift+S", while "s"
  // reads "Ctrl+S".
  if (IsUpperLetter(key[0])) mask |= kShiftKeyMask;
  std::string label;
  if (mask & kControlKeyMask) label += "Super+";
  if (mask & kCommandKeyMask) label += "Ctrl+";
  if (mask & kAlternateKeyMask) label += "Alt+";
  if (mask & kShiftKeyMask) label += "Shift+";
  return label + KeyName(key);
}

// ---- MenuItem ----

MenuItem::MenuItem() = default;
MenuItem::~MenuItem() {
  // Someone else may still hold the submenu, and its back pointer must not outlive its place under
  // this item.
  if (submenu_) submenu_->supermenu_ = nullptr;
}

ui::Ref<MenuItem> MenuItem::Create(const std::u16string& title, const ui::Selector& action,
                                   const std::u16string& keyEquivalent) {
  auto item = ui::Ref<MenuItem>::Adopt(new MenuItem());
  item->title_ = title;
  item->action_ = action;
  item->key_ = keyEquivalent;
  return item;
}

// Leaves out the submenu and the owning menu: a menu can hang under only one parent, so Menu::Copy
// attaches a copied submenu itself. The result belongs to no menu until it is inserted.
ui::Ref<MenuItem> MenuItem::Copy() const {
  if (separator_) return SeparatorItem();
  auto item = ui::Ref<MenuItem>::Adopt(new MenuItem());
  item->title_ = title_;
  item->image_ = image_;
  item->state_ = state_;
  item->enabled_ = enabled_;
  item->hidden_ = hidden_;
  item->tag_ = tag_;
  item->target_ = target_;
  item->action_ = action_;
  item->represented_ = represented_;
  item->key_ = key_;
  item->mask_ = mask_;
  item->alternates_ = alternates_;
  return item;
}

ui::Ref<MenuItem> MenuItem::SeparatorItem() {
  auto item = ui::Ref<MenuItem>::Adopt(new MenuItem());
  item->separator_ = true;
  item->enabled_ = false;
  return item;
}

namespace {
// The mask a key is compared with: an upper-case letter for its key adds Shift.
ModifierFlags ComparedMask(const std::u16string& key, ModifierFlags mask) {
  // Flags outside the key-equivalent set are dropped here and from the event in Types, so they
  // cannot stop a match.
  ModifierFlags m = mask & kKeyEquivalentModifiers;
  if (!key.empty() && IsUpperLetter(key[0])) m |= kShiftKeyMask;
  return m;
}

bool Types(const std::u16string& key, ModifierFlags mask, const Event& e) {
  if (!IsOneCharacter(key)) return false;
  // The modifiers must be equal, not merely included: an item with "s" and Command does not answer
  // Command+Shift+S, but one with "S" and Command does.
  if ((e.modifierFlags & kKeyEquivalentModifiers) != ComparedMask(key, mask)) return false;
  std::u16string want = key;
  for (char16_t& ch : want) ch = Lower(ch);
  return KeyEquivalentCharacter(e) == want;
}
}  // namespace

ModifierFlags MenuItem::EffectiveModifierMask() const { return ComparedMask(key_, mask_); }

std::string MenuItem::KeyEquivalentLabel() const {
  return IsOneCharacter(key_) ? pk::KeyEquivalentLabel(key_, mask_ & kKeyEquivalentModifiers) : std::string();
}

bool MenuItem::MatchesKeyEquivalent(const Event& e) const {
  if (e.type != EventType::KeyDown || separator_) return false;
  if (Types(key_, mask_, e)) return true;
  for (const KeyChord& alternate : alternates_)
    if (Types(alternate.key, alternate.mask, e)) return true;
  return false;
}

void MenuItem::AddAlternateKeyEquivalent(const std::u16string& key, ModifierFlags mask) {
  // A key that is not one character could never match, so it is dropped without notice.
  if (IsOneCharacter(key)) alternates_.push_back({key, mask});
}

void MenuItem::SetTitle(const std::u16string& title) {
  if (title_ == title) return;
  title_ = title;
  MenuModelChanged(menu_);
}
void MenuItem::SetEnabled(bool enabled) {
  // Validation calls this for each item of a menu; without the early return, every pass would
  // report a model change even when nothing differs.
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  MenuModelChanged(menu_);
}
void MenuItem::SetHidden(bool hidden) {
  if (hidden_ == hidden) return;
  hidden_ = hidden;
  MenuModelChanged(menu_);
}

// Returns false and changes nothing when the submenu already has a parent menu or is one of this
// item's own ancestors. Null detaches the present submenu.
bool MenuItem::SetSubmenu(Menu* submenu) {
  if (submenu == submenu_.get()) return true;
  if (submenu) {
    if (submenu->supermenu_) return false;
    for (Menu* m = menu_; m; m = m->supermenu_)
      if (m == submenu) return false;
  }
  // The old submenu is unlinked before the assignment, which may drop the last reference to it.
  if (submenu_) submenu_->supermenu_ = nullptr;
  submenu_ = ui::Ref<Menu>(submenu);
  // menu_ is null while the item is in no menu; InsertItem then fills in the parent later.
  if (submenu_) submenu_->supermenu_ = menu_;
  MenuModelChanged(menu_);
  return true;
}

// ---- Menu ----

MenuDelegate::~MenuDelegate() = default;

Menu::Menu() = default;
Menu::~Menu() {
  for (auto& item : items_) item->menu_ = nullptr;
}

ui::Ref<Menu> Menu::Create(const std::u16string& title) {
  auto m = ui::Ref<Menu>::Adopt(new Menu());
  m->title_ = title;
  return m;
}

// Copies the whole tree, so no item or submenu is shared with the source. The delegate is not
// carried over.
ui::Ref<Menu> Menu::Copy() const {
  ui::Ref<Menu> m = Create(title_);
  m->autoenables_ = autoenables_;
  for (const auto& item : items_) {
    ui::Ref<MenuItem> copy = item->Copy();
    if (!copy) continue;
    // Attached while the copied item is still loose; AddItem then sets the submenu's parent to the
    // new menu.
    if (item->Submenu()) copy->SetSubmenu(item->Submenu()->Copy().get());
    m->AddItem(copy.get());
  }
  return m;
}

void Menu::AddItem(MenuItem* item) { InsertItem(item, int(items_.size())); }

ui::Ref<MenuItem> Menu::AddItemWithTitle(const std::u16string& title, const ui::Selector& action,
                                         const std::u16string& keyEquivalent) {
  ui::Ref<MenuItem> item = MenuItem::Create(title, action, keyEquivalent);
  AddItem(item.get());
  return item;
}

void Menu::InsertItem(MenuItem* item, int index) {
  if (!item) return;
  // The menu the item comes from may own its only reference, so this one keeps it alive through
  // the move.
  ui::Ref<MenuItem> hold(item);
  // An item whose submenu holds this menu would make a loop.
  for (Menu* m = this; m; m = m->supermenu_)
    if (item->submenu_.get() == m) return;
  // Removal comes before the range check, so within one menu the index counts the list without the
  // item. With A, B, C, inserting A at 2 gives B, C, A; index 3 is out of range by then and also
  // means the end.
  if (item->menu_) item->menu_->RemoveItem(item);
  if (index < 0 || index > int(items_.size())) index = int(items_.size());
  items_.insert(items_.begin() + index, hold);
  item->menu_ = this;
  if (item->submenu_) item->submenu_->supermenu_ = this;
  MenuModelChanged(this);
}

// For an item that is not in this menu the index is -1, which RemoveItemAtIndex ignores.
void Menu::RemoveItem(MenuItem* item) { RemoveItemAtIndex(IndexOfItem(item)); }

void Menu::RemoveItemAtIndex(int index) {
  if (index < 0 || index >= int(items_.size())) return;
  // This reference outlasts the erase, so the back pointers below can still be cleared.
  ui::Ref<MenuItem> item = items_[size_t(index)];
  items_.erase(items_.begin() + index);
  item->menu_ = nullptr;
  if (item->submenu_) item->submenu_->supermenu_ = nullptr;
  MenuModelChanged(this);
}

void Menu::RemoveAllItems() {
  while (!items_.empty()) RemoveItemAtIndex(int(items_.size()) - 1);
}

// Out-of-range indexes give null, which lets the lookups by tag and title pass on their -1
// unchecked.
MenuItem* Menu::ItemAtIndex(int index) const {
  return index >= 0 && index < int(items_.size()) ? items_[size_t(index)].get() : nullptr;
}
int Menu::IndexOfItem(const MenuItem* item) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return int(i);
  return -1;
}
int Menu::IndexOfItemWithTag(int tag) const {
  // The first match wins, and separators are passed over whatever tag they carry.
  for (size_t i = 0; i < items_.size(); ++i)
    if (!items_[i]->separator_ && items_[i]->tag_ == tag) return int(i);
  return -1;
}
int Menu::IndexOfItemWithTitle(const std::u16string& title) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (!items_[i]->separator_ && items_[i]->title_ == title) return int(i);
  return -1;
}
int Menu::IndexOfItemWithSubmenu(const Menu* submenu) const {
  // A null argument matches nothing; without that test it would find the first item that has no
  // submenu.
  for (size_t i = 0; i < items_.size(); ++i)
    if (submenu && items_[i]->submenu_.get() == submenu) return int(i);
  return -1;
}
MenuItem* Menu::ItemWithTag(int tag) const { return ItemAtIndex(IndexOfItemWithTag(tag)); }
MenuItem* Menu::ItemWithTitle(const std::u16string& title) const { return ItemAtIndex(IndexOfItemWithTitle(title)); }

// Finds who would receive the item's action, or null. An explicit target that does not answer the
// action ends the search: the item does not fall back to the responder chain.
ui::Object* MenuItemTarget(MenuItem* item, View* start) {
  const ui::Selector& action = item->Action();
  if (action.IsNull()) return nullptr;
  if (ui::Object* t = item->Target()) return Answers(t, action) ? t : nullptr;
  // A context menu's nil-targeted items ask the chain of the view it was
  // shown for first.
  for (Responder* r = start; r; r = r->NextResponder())
    if (Answers(r, action)) return r;
  return TargetForAction(action, nullptr);
}

namespace {
// Decides in order: separators are disabled, items with a submenu enabled, and items nobody
// answers disabled. After that a responder has the last word through ValidateMenuItem, while
// another kind of object counts as willing.
bool Validate(MenuItem* item, View* start) {
  if (item->IsSeparatorItem()) return false;
  if (item->HasSubmenu()) return true;
  ui::Object* t = MenuItemTarget(item, start);
  if (!t) return false;
  ui::Ref<ui::Object> hold(t);
  if (auto* r = dynamic_cast<Responder*>(t)) return r->ValidateMenuItem(item);
  return true;
}

void UpdateIn(Menu* menu, View* start) {
  // A menu that does not autoenable keeps the states its owner set.
  if (!menu->AutoenablesItems()) return;
  // Works on a copy, since a validator may add or remove items while the loop runs.
  const auto items = menu->Items();
  for (const auto& item : items) item->SetEnabled(Validate(item.get(), start));
}
}  // namespace

bool ValidateMenuItemAction(MenuItem* item) { return item && Validate(item, nullptr); }

void Menu::Update() { UpdateIn(this, nullptr); }

// An estimate from text widths, with hidden items left out. A title 80 wide with keys 40 wide
// makes 80 + 24 + 40 + 2 × 28 = 200; that row plus one separator is 8 + 22 + 9 = 39 high.
Size Menu::GetSize() const {
  // Rows as the desktop's menus draw them: a title, a gap, its keys.
  constexpr double kRowHeight = 22, kSeparatorHeight = 9, kSideInset = 28, kKeyGap = 24, kVerticalInset = 8;
  TextAttributes a;
  double widest = 0, height = kVerticalInset;
  for (const auto& item : items_) {
    if (item->hidden_) continue;
    if (item->separator_) {
      height += kSeparatorHeight;
      continue;
    }
    height += kRowHeight;
    double w = MeasureText(item->title_, a).width;
    const std::string keys = item->KeyEquivalentLabel();
    if (!keys.empty()) w += kKeyGap + MeasureText(QString::fromStdString(keys).toStdU16String(), a).width;
    widest = std::max(widest, w);
  }
  return {widest + 2 * kSideInset, height};
}

void Menu::WillOpen() {
  ui::Ref<Menu> hold(this);
  if (delegate_) {
    delegate_->MenuWillOpen(this);
    // The delegate is read again after each callback because a callback may clear it. A negative
    // count leaves the items as they are.
    const int n = delegate_ ? delegate_->NumberOfItemsInMenu(this) : -1;
    if (n >= 0) {
      while (int(items_.size()) > n) RemoveItemAtIndex(int(items_.size()) - 1);
      while (int(items_.size()) < n) AddItem(MenuItem::Create(u"").get());
      // The count may shrink during an update, hence the check against items_ on each round. With
      // five items and n = 3 the last two have gone by now; with n = 7 two blank ones were added
      // to be filled here.
      for (int i = 0; i < n && delegate_ && i < int(items_.size()); ++i) {
        ui::Ref<MenuItem> item = items_[size_t(i)];
        if (!delegate_->MenuUpdateItem(this, item.get(), i, false)) break;
      }
    }
  }
  // Must follow the delegate's work, so that items it has just added or retitled are validated as
  // well.
  Update();
}

void Menu::DidClose() {
  ui::Ref<Menu> hold(this);
  if (delegate_) delegate_->MenuDidClose(this);
}

// Searches depth first in item order, and a hidden item hides its whole submenu from the search.
// Delegates are not asked to fill menus here, so keys match only the items already present.
bool PerformMenuKeyEquivalent(Menu* menu, const Event& e, const std::function<bool(ui::Object*)>& allowed) {
  if (!menu || e.type != EventType::KeyDown) return false;
  ui::Ref<Menu> hold(menu);
  const auto items = menu->Items();
  for (size_t i = 0; i < items.size(); ++i) {
    MenuItem* item = items[i].get();
    if (item->IsHidden()) continue;
    if (item->HasSubmenu()) {
      if (PerformMenuKeyEquivalent(item->Submenu(), e, allowed)) return true;
      continue;
    }
    if (!item->MatchesKeyEquivalent(e)) continue;
    // The stored state may date from the last time the menu was shown, so the matched item is
    // validated afresh.
    if (menu->AutoenablesItems()) item->SetEnabled(Validate(item, nullptr));
    // A disabled item acts on nothing; the key goes on its way.
    if (!item->IsEnabled()) return false;
    ui::Object* target = MenuItemTarget(item, nullptr);
    // The target can be null here, when an item is enabled by hand and nobody answers its action;
    // the filter has to cope with that.
    if (allowed && !allowed(target)) return false;
    return menu->PerformActionForItemAtIndex(int(i));
  }
  return false;
}

bool Menu::PerformKeyEquivalent(const Event& e) { return PerformMenuKeyEquivalent(this, e, {}); }

// Looks the target up at the moment of sending, since the chain may have changed since the menu
// was shown. The item itself goes along as the sender.
bool SendMenuItemAction(MenuItem* item, View* start) {
  if (!item || !item->IsEnabled() || item->IsSeparatorItem()) return false;
  ui::Ref<MenuItem> hold(item);
  ui::Object* target = MenuItemTarget(item, start);
  if (!target) return false;
  return SendAction(item->Action(), target, item);
}

bool Menu::PerformActionForItemAtIndex(int index) { return SendMenuItemAction(ItemAtIndex(index), nullptr); }

// ---- Menus on the desktop ----

namespace {
// An item's image as the desktop menu's icon (its pixels are premultiplied
// ARGB rows from the top, as the kit keeps them).
QIcon IconFrom(const Image* image) {
  const int w = image->PixelWidth(), h = image->PixelHeight();
  if (w <= 0 || h <= 0) return {};
  QImage q(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(q.scanLine(y));
    for (int x = 0; x < w; ++x) row[x] = image->PixelAt(x, y);
  }
  const Size points = image->GetSize();
  // An image 32 pixels wide with a size of 16 points gets the ratio 2, so it is drawn at 16 points
  // with full detail. A width of zero is skipped to avoid dividing by it.
  if (points.width > 0) q.setDevicePixelRatio(double(w) / points.width);
  return QIcon(QPixmap::fromImage(q));
}

// Adds one QAction for each item that is not hidden, separators and submenus included; ShowMenu
// relies on this when it counts rows.
void Fill(QMenu* q, Menu* menu, View* start) {
  for (const auto& ref : menu->Items()) {
    MenuItem* item = ref.get();
    if (item->IsHidden()) continue;
    if (item->IsSeparatorItem()) {
      q->addSeparator();
      continue;
    }
    QString text = QString::fromStdU16String(item->Title());
    if (Menu* sub = item->Submenu()) {
      QMenu* child = q->addMenu(text);
      child->setEnabled(item->IsEnabled());
      // The handlers run after this function has returned, so they capture references of their own
      // to the menu and the view.
      ui::Ref<Menu> keep(sub);
      ui::Ref<View> keepView(start);
      // A submenu asks its delegate when it opens, not when its parent does.
      QObject::connect(child, &QMenu::aboutToShow, child, [child, keep, keepView] {
        // The rows are rebuilt at each opening; without the clear, a second opening would show
        // them twice.
        child->clear();
        keep->WillOpen();
        // WillOpen has validated without a view, so this second pass makes the view's responder
        // chain decide.
        UpdateIn(keep.get(), keepView.get());
        Fill(child, keep.get(), keepView.get());
      });
      QObject::connect(child, &QMenu::aboutToHide, child, [keep] { keep->DidClose(); });
      continue;
    }
    // The keys are shown, never registered: Qt gets no shortcut.
    const std::string keys = item->KeyEquivalentLabel();
    // Qt menus draw the text after a tab in the shortcut column.
    if (!keys.empty()) text += QLatin1Char('\t') + QString::fromStdString(keys);
    QAction* act = q->addAction(text);
    act->setEnabled(item->IsEnabled());
    // Rows that are off show no check box at all; a state that is neither on nor off becomes
    // checkable but unchecked.
    act->setCheckable(item->State() != kMenuItemStateOff);
    act->setChecked(item->State() == kMenuItemStateOn);
    if (const Image* image = item->GetImage()) act->setIcon(IconFrom(image));
    ui::Ref<MenuItem> keepItem(item);
    ui::Ref<View> keepView(start);
    QObject::connect(act, &QAction::triggered, q, [keepItem, keepView] {
      // The choice is sent once the menu has gone, as AppKit sends it.
      PostToMainThread([keepItem, keepView] { SendMenuItemAction(keepItem.get(), keepView.get()); });
    });
  }
}
}  // namespace

// Returns as soon as the popup is up, without waiting for a choice; closed runs when it hides.
// When the result is false nothing was shown and closed is not called.
bool ShowMenu(Menu* menu, View* view, Point inWindow, MenuItem* positioned, std::function<void()> closed) {
  if (!menu || !view || !view->GetWindow() || !view->GetWindow()->Host()) return false;
  ui::Ref<Menu> hold(menu);
  Window* w = view->GetWindow();
  menu->WillOpen();
  // Validation from the view's chain first (a context menu's items).
  UpdateIn(menu, view);
  auto* q = new QMenu(w->Host());
  // Nobody keeps the QMenu after this call, so it deletes itself once closed.
  q->setAttribute(Qt::WA_DeleteOnClose);
  Fill(q, menu, view);
  QObject::connect(q, &QMenu::aboutToHide, q, [hold, closed] {
    hold->DidClose();
    if (closed) closed();
  });
  const double h = w->ContentRect().size.height;
  // The window's y grows upwards and Qt's downwards: in content 400 high, y = 380 lands 20 below
  // the top edge.
  const QPoint global = w->Host()->mapToGlobal(QPoint(int(inWindow.x), int(h - inWindow.y)));
  QAction* at = nullptr;
  // Hidden items have no row, so they are not counted: with A hidden, C in A, B, C is row 1. If
  // the positioned item is itself hidden, the action stays null and the menu simply opens at the
  // point.
  if (positioned) {
    int shown = 0;
    for (const auto& item : menu->Items()) {
      if (item->IsHidden()) continue;
      if (item.get() == positioned) {
        at = q->actions().value(shown);
        break;
      }
      ++shown;
    }
  }
  q->popup(global, at);
  return true;
}

bool Menu::PopUpMenuPositioningItem(MenuItem* item, Point location, View* view) {
  if (!view) return false;
  // The location is in the view's own coordinates, whereas ShowMenu expects the window's.
  return ShowMenu(this, view, view->ConvertPointToView(location, nullptr), item);
}

bool Menu::PopUpContextMenu(Menu* menu, const Event& event, View* view) {
  return ShowMenu(menu, view, event.locationInWindow, nullptr);
}

}  // namespace pk
