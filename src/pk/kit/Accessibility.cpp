// What assistive technologies see of a window: the desktop window, and as
// its children the controls, text views and drawn views of its view tree,
// with the roles and names they give, then the overlays shown inside it; a
// table's rows and a drawn view's targets below them. A text view's text is
// read through the text interface, as a screen reader reads a document.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QMenu>
#include <algorithm>
#include <map>

#include "KitInternal.h"
#include "pk/Accessible.h"
#include "pk/Controls.h"
#include "pk/OutlineView.h"
#include "pk/TextEditing.h"

namespace pk {

namespace {

// An exact lookup: a role missing from the table becomes the general Client role, not an error.
// Push and toggle buttons both become Button, so what tells them apart is the checkable flag set
// in ControlAccessible::state().
QAccessible::Role RoleOf(const std::string& role) {
  static const std::map<std::string, QAccessible::Role> kRoles = {
      {"push button", QAccessible::Button},    {"toggle button", QAccessible::Button},
      {"check box", QAccessible::CheckBox},    {"radio button", QAccessible::RadioButton},
      {"text", QAccessible::EditableText},     {"password text", QAccessible::EditableText},
      {"label", QAccessible::StaticText},      {"combo box", QAccessible::ComboBox},
      {"page tab list", QAccessible::PageTabList}, {"scroll bar", QAccessible::ScrollBar},
      {"page tab", QAccessible::PageTab},      {"tree", QAccessible::Tree},
      {"tree item", QAccessible::TreeItem},    {"table", QAccessible::Table},
      {"table row", QAccessible::Row},         {"panel", QAccessible::Pane},
      {"document", QAccessible::Document},     {"list", QAccessible::List},
      {"list item", QAccessible::ListItem},    {"image", QAccessible::Graphic},
      {"menu bar", QAccessible::MenuBar},      {"menu item", QAccessible::MenuItem},
  };
  const auto it = kRoles.find(role);
  return it == kRoles.end() ? QAccessible::Client : it->second;
}

// Walks the tree depth first in the order of Subviews(), which also fixes the child indexes that
// WindowAccessible hands out. A hidden view takes its whole subtree out of the list. The pointers
// put in out are borrowed from the tree.
void CollectControls(View* v, std::vector<View*>* out) {
  if (!v || v->IsHidden()) return;
  if (dynamic_cast<Control*>(v) || dynamic_cast<AccessibleDrawing*>(v) || dynamic_cast<TextView*>(v)) {
    out->push_back(v);
    // A field's own editor is not a control of its own.
    return;
  }
  for (const auto& s : v->Subviews()) CollectControls(s.get(), out);
}

// A rectangle of a view's bounds in global desktop pixels.
QRect ScreenRect(const View* v, Rect local) {
  // Without a window or its host there is no place on the desktop, and the rectangle is empty.
  Window* w = v->GetWindow();
  if (!w || !w->Host()) return {};
  const Rect r = v->ConvertRectToView(local, nullptr);
  const double h = w->ContentRect().size.height;
  // The window's coordinates run up from the bottom edge while Qt's run down from the top, so the
  // top edge is the content height less the rectangle's origin and height. In a content 300 high,
  // a control at y 20 with height 24 starts at 300 - 20 - 24 = 256 from the top.
  const QPoint topLeft = w->Host()->mapToGlobal(QPoint(int(r.origin.x), int(h - r.origin.y - r.size.height)));
  return {topLeft, QSize(int(r.size.width), int(r.size.height))};
}

// A control, a text view, or a drawn view, with the rows or the targets it
// draws as children.
class ControlAccessible : public QAccessibleInterface, public QAccessibleTextInterface {
 public:
  // The three typed pointers look at the one view that view_ holds. textView_ is set only when the
  // other two are null, so its initialiser reads them and they must stay declared before it.
  ControlAccessible(View* view, QAccessibleInterface* parent)
      : view_(view), control_(dynamic_cast<Control*>(view)), drawing_(dynamic_cast<AccessibleDrawing*>(view)),
        textView_(control_ || drawing_ ? nullptr : dynamic_cast<TextView*>(view)), parent_(parent) {}
  // The row and target interfaces point back at this object without owning it, so they are deleted
  // here, through the ids they were registered under.
  ~ControlAccessible() override {
    for (const auto& [index, id] : children_) QAccessible::deleteAccessibleInterface(id);
  }
  // The reference in view_ keeps a view taken out of its window alive, but the interface then
  // counts as invalid, and so do its children.
  bool isValid() const override { return view_->GetWindow() != nullptr; }
  // A view is offered to Qt as no QObject. Qt therefore cannot find the interface through an
  // object, and it is registered and looked up by id instead.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return parent_->window(); }
  QAccessibleInterface* parent() const override { return parent_; }
  QAccessibleInterface* child(int index) const override;
  int childCount() const override {
    if (auto* t = dynamic_cast<TableView*>(view_.get())) return t->NumberOfRows();
    return drawing_ ? int(drawing_->AccessibilityElements().size()) : 0;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // Looks only among the children that child() has made so far, comparing interface pointers;
    // anything else gives -1.
    for (const auto& [index, id] : children_)
      if (QAccessible::accessibleInterface(id) == child) return index;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // The first child in index order that contains the point wins. On the way, child() creates and
    // registers an interface for the children tried before it.
    for (int i = 0; i < childCount(); ++i)
      if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y)) return c;
    return nullptr;
  }
  QString text(QAccessible::Text t) const override {
    // Names and descriptions only: a field's value (a password's above
    // all) is not read out through them.
    if (t == QAccessible::Name) {
      // A control's own name is final, even when empty. A drawn view falls back from its title to
      // its tool tip and then its identifier; a text view starts at the tool tip. A text view
      // without a tip and with the identifier "notes" is called "notes".
      if (control_) return QString::fromStdU16String(control_->AccessibilityName());
      std::u16string name = drawing_ ? drawing_->AccessibilityTitle() : std::u16string();
      if (name.empty()) name = QString::fromStdString(view_->ToolTip()).toStdU16String();
      if (name.empty()) name = QString::fromStdString(view_->Identifier()).toStdU16String();
      return QString::fromStdU16String(name);
    }
    if (t == QAccessible::Description) return QString::fromStdString(view_->ToolTip());
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override { return ScreenRect(view_.get(), view_->Bounds()); }
  QAccessible::Role role() const override {
    if (textView_) return QAccessible::EditableText;
    // The last case relies on CollectControls, which lets in controls, drawn views and text views
    // only: with the other two pointers null, drawing_ is set.
    return RoleOf(control_ ? control_->AccessibilityRole() : drawing_->AccessibilityRole());
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (textView_) {
      s.multiLine = true;
      s.editable = textView_->IsEditable();
      s.readOnly = !textView_->IsEditable();
      s.selectableText = textView_->IsSelectable();
      s.focusable = textView_->AcceptsFirstResponder();
      s.focused = view_->GetWindow() && view_->GetWindow()->FirstResponder() == textView_;
    }
    // A drawn view ends here with the default state, a text view with the flags set above.
    if (!control_) return s;
    s.disabled = !control_->IsEnabled();
    s.focusable = control_->AcceptsFirstResponder();
    const std::string role = control_->AccessibilityRole();
    if (auto* b = dynamic_cast<Button*>(control_)) {
      s.checkable = role != "push button";
      s.checked = b->State() == kOnState;
      s.checkStateMixed = b->State() == kMixedState;
      s.pressed = b->IsHighlighted();
    }
    if (auto* f = dynamic_cast<TextField*>(control_)) {
      s.editable = f->IsEditable();
      s.readOnly = !f->IsEditable();
      s.passwordEdit = f->IsSecure();
      // While a field is being edited its editor has the typing, and CollectControls does not list
      // that editor, so the field itself reports the focus.
      s.focused = f->CurrentEditor() != nullptr;
    }
    return s;
  }
  View* GetView() const { return view_.get(); }
  AccessibleDrawing* Drawing() const { return drawing_; }

  // A secure view's text is never handed out.
  void* interface_cast(QAccessible::InterfaceType t) override {
    // The caller gets an untyped pointer and casts it back to the text interface. The static_cast
    // is needed because that base lies at another address than the start of this object. The test
    // of textView_ also matters to the text methods below, which use the pointer without checking
    // it.
    return t == QAccessible::TextInterface && textView_ && !textView_->IsSecure()
               ? static_cast<QAccessibleTextInterface*>(this)
               : nullptr;
  }

  // The text interface, of a text view only. It reads; what is typed goes
  // through the view's own keys and input method, never through here.
  void selection(int index, int* start, int* end) const override {
    // There is one selection at most, so another index, or a bare caret, gives 0 and 0. In a text
    // of 10 units, a selection at 8 with length 5 is reported as 8 to 10.
    const Range r = textView_->SelectedRange();
    *start = *end = 0;
    if (index == 0 && r.length > 0) {
      *start = Clamped(r.location);
      *end = Clamped(r.location + r.length);
    }
  }
  int selectionCount() const override { return textView_->SelectedRange().length > 0 ? 1 : 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  // With a selection, the cursor is reported at its start.
  int cursorPosition() const override { return Clamped(textView_->SelectedRange().location); }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override {
    const QString all = QString::fromStdU16String(textView_->String());
    // The end is settled first because std::clamp needs its lower bound not above its upper one. A
    // negative or too large end means the end of the text: of "Hello", text(3, -1) gives "lo", and
    // text(4, 2) pulls the start back to 2 and gives nothing.
    if (end < 0 || end > all.size()) end = int(all.size());
    start = std::clamp(start, 0, end);
    return all.mid(start, end - start);
  }
  // Counted in UTF-16 units, as are the offsets above, so a character outside the basic plane
  // counts as two.
  int characterCount() const override { return int(textView_->String().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  // Keeps an offset within the text; the length itself is allowed, as the position after the last
  // character.
  int Clamped(uint32_t at) const { return int(std::min<size_t>(at, textView_->String().size())); }

  ui::Ref<View> view_;
  Control* control_;
  AccessibleDrawing* drawing_;
  TextView* textView_;
  QAccessibleInterface* parent_;
  // Ids are kept and not pointers, because Qt owns the registered interfaces and answers null for
  // an id it no longer knows. It is mutable since child() is const and fills it on demand.
  mutable std::map<int, QAccessible::Id> children_;
};

// A table's row, or one target of a drawn view, by its index.
class ElementAccessible : public QAccessibleInterface {
 public:
  // Stands for a position, not for an item: after a row is inserted at the top, the interface of
  // index 0 speaks for the new row.
  ElementAccessible(ControlAccessible* parent, int index) : parent_(parent), index_(index) {}
  // The parent does not drop children when its rows shrink, so the index is checked again here.
  // When a table goes from 5 rows to 3, the interface of row 4 turns invalid.
  bool isValid() const override { return parent_->isValid() && index_ < parent_->childCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return parent_->window(); }
  QAccessibleInterface* parent() const override { return parent_; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name || !isValid()) return {};
    if (auto* table = dynamic_cast<TableView*>(parent_->GetView()))
      return QString::fromStdU16String(table->AccessibilityTitleOfRow(index_));
    return QString::fromStdU16String(Element().name);
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    if (auto* table = dynamic_cast<TableView*>(parent_->GetView())) return ScreenRect(table, table->RectOfRow(index_));
    return ScreenRect(parent_->GetView(), Element().rect);
  }
  QAccessible::Role role() const override {
    View* v = parent_->GetView();
    // Outlines are asked for first because they pass as tables too, as state() relies on, and
    // would otherwise be called plain rows.
    if (dynamic_cast<OutlineView*>(v)) return QAccessible::TreeItem;
    if (dynamic_cast<TableView*>(v)) return QAccessible::Row;
    return isValid() ? RoleOf(Element().role) : QAccessible::Client;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (auto* table = dynamic_cast<TableView*>(parent_->GetView())) {
      s.selectable = true;
      s.selected = table->IsRowSelected(index_);
      if (auto* outline = dynamic_cast<OutlineView*>(table)) {
        ui::Object* item = outline->ItemAtRow(index_);
        s.expandable = outline->IsExpandable(item);
        s.expanded = outline->IsItemExpanded(item);
        // A row that cannot be expanded is reported as neither expandable nor collapsed.
        s.collapsed = s.expandable && !s.expanded;
      }
    }
    return s;
  }

 private:
  // Asks the drawing for its elements anew at each call, so name, rectangle and role follow what
  // it gives now. An index past the list, or a parent that is no drawing, yields an empty element.
  AccessibleElement Element() const {
    const auto all = parent_->Drawing() ? parent_->Drawing()->AccessibilityElements() : std::vector<AccessibleElement>{};
    return index_ >= 0 && size_t(index_) < all.size() ? all[size_t(index_)] : AccessibleElement{};
  }
  ControlAccessible* parent_;
  int index_;
};

// Makes children when first asked for and returns the same interface afterwards, which
// indexOfChild() needs for its pointer comparison.
QAccessibleInterface* ControlAccessible::child(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  auto it = children_.find(index);
  if (it != children_.end()) {
    // When Qt has already let the interface go, the code falls through, and a new one takes over
    // the entry.
    if (QAccessibleInterface* i = QAccessible::accessibleInterface(it->second)) return i;
  }
  auto* iface = new ElementAccessible(const_cast<ControlAccessible*>(this), index);
  // Registering hands the interface to Qt; the id is what the destructor later deletes it by.
  children_[index] = QAccessible::registerAccessibleInterface(iface);
  return iface;
}

class WindowAccessible : public QAccessibleWidget {
 public:
  explicit WindowAccessible(WindowHost* host) : QAccessibleWidget(host, QAccessible::Window), host_(host) {}
  ~WindowAccessible() override {
    // Deleting a control's interface deletes its rows or targets in turn.
    for (const auto& [control, id] : children_) QAccessible::deleteAccessibleInterface(id);
  }
  // The controls, then the menus the window shows now (the desktop's tree
  // lists no pop-up among the application's windows), then its overlays,
  // which share its desktop window and so are no window of the desktop's.
  int childCount() const override { return int(Controls().size() + Menus().size() + Overlays().size()); }
  // The index runs through three lists in a row. With 4 controls, 1 menu and 2 overlays, index 4
  // is the menu, index 6 gives at = 2 and so overlay 2 - 1 = 1, the second, and index 7 gives
  // null.
  QAccessibleInterface* child(int index) const override {
    const auto all = Controls();
    if (index >= int(all.size())) {
      const auto menus = Menus();
      const size_t at = size_t(index) - all.size();
      // Menus and overlays are QObjects, so Qt finds or makes their interfaces itself and they
      // have no entry in children_.
      if (at < menus.size()) return QAccessible::queryAccessibleInterface(menus[at]);
      const auto overlays = Overlays();
      return at - menus.size() < overlays.size() ? QAccessible::queryAccessibleInterface(overlays[at - menus.size()])
                                                 : nullptr;
    }
    // A negative index fails the comparison above and arrives here; it must be stopped before the
    // cast to size_t turns it into a huge one.
    if (index < 0) return nullptr;
    return For(all[size_t(index)]);
  }
  // Must number the children just as child() does. Menus and overlays are matched by their object,
  // controls by their registered interface, since a control's object is null.
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto all = Controls();
    const auto menus = Menus();
    for (size_t i = 0; i < menus.size(); ++i)
      if (child && child->object() == menus[i]) return int(all.size() + i);
    const auto overlays = Overlays();
    for (size_t i = 0; i < overlays.size(); ++i)
      if (child && child->object() == overlays[i]) return int(all.size() + menus.size() + i);
    for (size_t i = 0; i < all.size(); ++i) {
      // Looks the control up without For(), so that asking for an index creates nothing.
      const auto it = children_.find(all[i]);
      if (it != children_.end() && QAccessible::accessibleInterface(it->second) == child) return int(i);
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // An overlay lies over the window's own controls.
    for (WindowHost* o : Overlays()) {
      QAccessibleInterface* i = QAccessible::queryAccessibleInterface(o);
      if (i && i->rect().contains(x, y)) return i;
    }
    for (View* c : Controls()) {
      QAccessibleInterface* i = For(c);
      if (i->rect().contains(x, y)) return i;
    }
    return nullptr;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && host_->owner) return QString::fromStdString(host_->owner->Title());
    return QAccessibleWidget::text(t);
  }

 private:
  std::vector<View*> Controls() const {
    std::vector<View*> all;
    // A host whose owner is null, or whose window has no root view, simply has no controls.
    if (host_->owner && host_->owner->RootView()) CollectControls(host_->owner->RootView(), &all);
    return all;
  }
  std::vector<QMenu*> Menus() const {
    std::vector<QMenu*> out;
    // Direct children only, so a submenu that belongs to another menu is not listed as the
    // window's own.
    for (QMenu* m : host_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
      if (m->isVisible()) out.push_back(m);
    return out;
  }
  std::vector<WindowHost*> Overlays() const {
    std::vector<WindowHost*> out;
    if (!host_->owner) return out;
    for (const auto& w : host_->owner->ChildWindows())
      if (w->IsOverlay() && w->Host() && w->Host()->isVisible()) out.push_back(w->Host());
    return out;
  }
  // The view's address serves as the key. The interface holds a reference to its view, so the
  // address cannot pass to another view while that interface exists.
  QAccessibleInterface* For(View* c) const {
    auto it = children_.find(c);
    if (it != children_.end()) {
      if (QAccessibleInterface* i = QAccessible::accessibleInterface(it->second)) return i;
    }
    auto* iface = new ControlAccessible(c, const_cast<WindowAccessible*>(this));
    children_[c] = QAccessible::registerAccessibleInterface(iface);
    return iface;
  }
  WindowHost* host_;
  mutable std::map<View*, QAccessible::Id> children_;
};

// Qt asks this for the objects it needs an interface for; null leaves an object to the other
// factories and to Qt's own widgets.
QAccessibleInterface* Factory(const QString&, QObject* object) {
  if (auto* host = dynamic_cast<WindowHost*>(object)) return new WindowAccessible(host);
  return nullptr;
}

}  // namespace

AccessibleDrawing::~AccessibleDrawing() = default;

void InstallAccessibility() {
  // The static's initialiser runs once, so repeated calls install the factory a single time.
  static const bool installed = [] {
    QAccessible::installFactory(&Factory);
    return true;
  }();
  (void)installed;
}

}  // namespace pk
