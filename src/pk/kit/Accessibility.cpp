// What assistive technologies see of a window: the desktop window, and as
// its children the controls of its view tree, with the roles and names the
// controls give.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QMenu>
#include <map>

#include "KitInternal.h"
#include "pk/Controls.h"
#include "pk/TextEditing.h"

namespace pk {

namespace {

QAccessible::Role RoleOf(const std::string& role) {
  static const std::map<std::string, QAccessible::Role> kRoles = {
      {"push button", QAccessible::Button},    {"toggle button", QAccessible::Button},
      {"check box", QAccessible::CheckBox},    {"radio button", QAccessible::RadioButton},
      {"text", QAccessible::EditableText},     {"password text", QAccessible::EditableText},
      {"label", QAccessible::StaticText},      {"combo box", QAccessible::ComboBox},
      {"page tab list", QAccessible::PageTabList}, {"scroll bar", QAccessible::ScrollBar},
  };
  const auto it = kRoles.find(role);
  return it == kRoles.end() ? QAccessible::Client : it->second;
}

void CollectControls(View* v, std::vector<Control*>* out) {
  if (!v || v->IsHidden()) return;
  if (auto* c = dynamic_cast<Control*>(v)) {
    out->push_back(c);
    // A field's own editor is not a control of its own.
    return;
  }
  for (const auto& s : v->Subviews()) CollectControls(s.get(), out);
}

class ControlAccessible : public QAccessibleInterface {
 public:
  ControlAccessible(Control* control, QAccessibleInterface* parent) : control_(control), parent_(parent) {}
  bool isValid() const override { return control_->GetWindow() != nullptr; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return parent_->window(); }
  QAccessibleInterface* parent() const override { return parent_; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    // Names and descriptions only: a field's value (a password's above
    // all) is not read out through them.
    if (t == QAccessible::Name) return QString::fromStdU16String(control_->AccessibilityName());
    if (t == QAccessible::Description) return QString::fromStdString(control_->ToolTip());
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    Window* w = control_->GetWindow();
    if (!w || !w->Host()) return {};
    const Rect r = control_->ConvertRectToView(control_->Bounds(), nullptr);
    const double h = w->ContentRect().size.height;
    const QPoint topLeft = w->Host()->mapToGlobal(QPoint(int(r.origin.x), int(h - r.origin.y - r.size.height)));
    return {topLeft, QSize(int(r.size.width), int(r.size.height))};
  }
  QAccessible::Role role() const override { return RoleOf(control_->AccessibilityRole()); }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.disabled = !control_->IsEnabled();
    s.focusable = control_->AcceptsFirstResponder();
    const std::string role = control_->AccessibilityRole();
    if (auto* b = dynamic_cast<Button*>(control_.get())) {
      s.checkable = role != "push button";
      s.checked = b->State() == kOnState;
      s.checkStateMixed = b->State() == kMixedState;
      s.pressed = b->IsHighlighted();
    }
    if (auto* f = dynamic_cast<TextField*>(control_.get())) {
      s.editable = f->IsEditable();
      s.readOnly = !f->IsEditable();
      s.passwordEdit = f->IsSecure();
      s.focused = f->CurrentEditor() != nullptr;
    }
    return s;
  }

 private:
  ui::Ref<Control> control_;
  QAccessibleInterface* parent_;
};

class WindowAccessible : public QAccessibleWidget {
 public:
  explicit WindowAccessible(WindowHost* host) : QAccessibleWidget(host, QAccessible::Window), host_(host) {}
  ~WindowAccessible() override {
    for (const auto& [control, id] : children_) QAccessible::deleteAccessibleInterface(id);
  }
  // The controls, then the menus the window shows now (the desktop's tree
  // lists no pop-up among the application's windows).
  int childCount() const override { return int(Controls().size() + Menus().size()); }
  QAccessibleInterface* child(int index) const override {
    const auto all = Controls();
    if (index >= int(all.size())) {
      const auto menus = Menus();
      const size_t at = size_t(index) - all.size();
      return at < menus.size() ? QAccessible::queryAccessibleInterface(menus[at]) : nullptr;
    }
    if (index < 0) return nullptr;
    return For(all[size_t(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto all = Controls();
    const auto menus = Menus();
    for (size_t i = 0; i < menus.size(); ++i)
      if (child && child->object() == menus[i]) return int(all.size() + i);
    for (size_t i = 0; i < all.size(); ++i) {
      const auto it = children_.find(all[i]);
      if (it != children_.end() && QAccessible::accessibleInterface(it->second) == child) return int(i);
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (Control* c : Controls()) {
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
  std::vector<Control*> Controls() const {
    std::vector<Control*> all;
    if (host_->owner && host_->owner->RootView()) CollectControls(host_->owner->RootView(), &all);
    return all;
  }
  std::vector<QMenu*> Menus() const {
    std::vector<QMenu*> out;
    for (QMenu* m : host_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
      if (m->isVisible()) out.push_back(m);
    return out;
  }
  QAccessibleInterface* For(Control* c) const {
    auto it = children_.find(c);
    if (it != children_.end()) {
      if (QAccessibleInterface* i = QAccessible::accessibleInterface(it->second)) return i;
    }
    auto* iface = new ControlAccessible(c, const_cast<WindowAccessible*>(this));
    children_[c] = QAccessible::registerAccessibleInterface(iface);
    return iface;
  }
  WindowHost* host_;
  mutable std::map<Control*, QAccessible::Id> children_;
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
  if (auto* host = dynamic_cast<WindowHost*>(object)) return new WindowAccessible(host);
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(&Factory);
    return true;
  }();
  (void)installed;
}

}  // namespace pk
