// pk-demo toolbar: a window whose toolbar holds image buttons, a segmented
// group, a text field and spaces; right-click the bar for its menu,
// customise it, narrow the window for the » menu. Every action is printed.
// --snapshot FILE.png draws it without a desktop and writes its pixels.
#include <cstdio>
#include <string>

#include "pk/Controls.h"
#include "pk/Graphics.h"
#include "pk/RunLoop.h"
#include "pk/TestDriver.h"
#include "pk/TextEditing.h"
#include "pk/Toolbar.h"
#include "pk/Window.h"

namespace {

constexpr int kFailed = 1;
constexpr pk::Rect kWindowRect{{180, 180}, {720, 360}};
constexpr const char* kToolbarIdentifier = "PkDemoToolbar";
// Used as the frame, the minimum and the maximum of the View item, so the segments keep this size
// however wide the bar is.
constexpr pk::Size kSegmentsSize{96, 24};
constexpr pk::Size kFieldMin{80, 22};
// Both limits are 22 high, so only the width of the field can vary, from 80 to 220 points.
constexpr pk::Size kFieldMax{220, 22};

// Puts the new object into a Ref at once, so callers never handle a bare pointer. The arguments
// are forwarded as they came, so temporaries can be moved into the constructor.
template <class T, class... A>
ui::Ref<T> Make(A&&... a) {
  return ui::Ref<T>::Adopt(new T(std::forward<A>(a)...));
}

// Flushes after each line, because stdout to a pipe or file is otherwise buffered and reports
// would lag behind the actions.
void Say(const std::string& what) {
  std::printf("%s\n", what.c_str());
  std::fflush(stdout);
}

// A square icon of one colour with a lighter centre, at twice the points
// so it stays crisp on dense screens.
ui::Ref<pk::Image> Icon(pk::Color colour) {
  const double side = pk::kToolbarRegularIconSide;
  ui::Ref<pk::Image> image = pk::Image::WithSize({side, side}, 2);
  // The current context is fetched only once the image has focus, since that is what directs the
  // drawing into it. When focus is refused the image is returned undrawn, and UnlockFocus is not
  // called because there is no lock to release.
  if (image->LockFocus()) {
    pk::GraphicsContext* g = pk::GraphicsContext::Current();
    g->SetFillColor(colour);
    g->FillRect({{2, 2}, {side - 4, side - 4}});
    // White at 60% opacity lets some of the icon's colour through. The square is the middle third:
    // a side of 24 would give one from 8 to 16 both ways.
    g->SetFillColor({1, 1, 1, 0.6});
    g->FillRect({{side / 3, side / 3}, {side / 3, side / 3}});
    image->UnlockFocus();
  }
  return image;
}

// Tries one type after another and reads the text that tells the sender apart. A null sender fails
// each cast and ends at "?", as does an object of some other type.
std::string Name(ui::Object* sender) {
  if (auto* item = dynamic_cast<pk::ToolbarItem*>(sender)) return "toolbar item " + item->ItemIdentifier();
  if (auto* m = dynamic_cast<pk::MenuItem*>(sender)) return "menu item \"" + pk::UTF8(m->Title()) + "\"";
  if (auto* s = dynamic_cast<pk::SegmentedControl*>(sender))
    return "segment " + std::to_string(s->SelectedSegment());
  if (auto* f = dynamic_cast<pk::TextField*>(sender)) return "field \"" + pk::UTF8(f->StringValue()) + "\"";
  return "?";
}

// One object serves as window controller, toolbar delegate, item validator and target of the
// actions, so each report passes through here. The items and controls get a plain pointer to it,
// so it has to outlive them.
struct Controller : pk::Responder, pk::ToolbarDelegate, pk::ToolbarItemValidation {
  // Has to accept the same selector names as TryToPerform, or an action would be offered and then
  // refused, or never offered.
  bool RespondsToAction(const ui::Selector& a) const override { return a.Name() == "act:"; }
  bool TryToPerform(const ui::Selector& a, ui::Object* sender) override {
    if (a.Name() != "act:") return false;
    Say("action act: from " + Name(sender));
    return true;
  }
  // The "Delete" item is never usable, to show a disabled item.
  bool ValidateToolbarItem(pk::ToolbarItem* item) override { return item->ItemIdentifier() != "Delete"; }

  // What the user may add when customising. A name added here also needs a branch in
  // ToolbarItemForIdentifier, otherwise its item has a label but neither image nor view.
  std::vector<std::string> ToolbarAllowedItemIdentifiers(pk::Toolbar*) override {
    return {"Open", "Save", "Print", "Delete", "View", "Find", pk::kToolbarSpaceItemIdentifier,
            pk::kToolbarFlexibleSpaceItemIdentifier, pk::kToolbarSeparatorItemIdentifier};
  }
  // The starting layout, using only names from the allowed list. The flexible space takes up the
  // slack, which puts Find at the far end.
  std::vector<std::string> ToolbarDefaultItemIdentifiers(pk::Toolbar*) override {
    return {"Open", "Save", pk::kToolbarSeparatorItemIdentifier, "Print", "Delete", pk::kToolbarSpaceItemIdentifier,
            "View", pk::kToolbarFlexibleSpaceItemIdentifier, "Find"};
  }
  // Makes a new item on each call and keeps none, so an item asked for without insertion shares no
  // view with the one in the bar. The insert flag only changes the printed line.
  ui::Ref<pk::ToolbarItem> ToolbarItemForIdentifier(pk::Toolbar*, const std::string& id, bool insert) override {
    Say("toolbar:itemForItemIdentifier: " + id + " willBeInsertedIntoToolbar: " + (insert ? "YES" : "NO"));
    ui::Ref<pk::ToolbarItem> item = pk::ToolbarItem::Create(id);
    // Widens each byte to one UTF-16 unit, which is correct as long as the identifiers are ASCII.
    item->SetLabel(std::u16string(id.begin(), id.end()));
    item->SetToolTip(id + " (toolbar)");
    item->SetTarget(this);
    item->SetAction(ui::Selector("act:"));
    // Builds the menu entry that stands in for an item whose view cannot be put in a menu. It
    // sends the same action to the same target, but Name reports it as a menu item because the
    // entry is the sender.
    const auto form = [&](const std::u16string& title) {
      ui::Ref<pk::MenuItem> m = pk::MenuItem::Create(title, ui::Selector("act:"));
      m->SetTarget(this);
      item->SetMenuFormRepresentation(m.get());
    };
    if (id == "Open") item->SetImage(Icon({0.2, 0.5, 0.9, 1}).get());
    if (id == "Save") item->SetImage(Icon({0.2, 0.7, 0.3, 1}).get());
    if (id == "Print") item->SetImage(Icon({0.5, 0.5, 0.5, 1}).get());
    if (id == "Delete") item->SetImage(Icon({0.85, 0.25, 0.2, 1}).get());
    if (id == "View") {
      auto segments = Make<pk::SegmentedControl>(pk::Rect{{0, 0}, kSegmentsSize});
      // The segments must exist before labels and a selection can refer to them by index. Indexes
      // start at 0, so choosing the one labelled "4" prints "segment 2".
      segments->SetSegmentCount(3);
      segments->SetLabel(u"1", 0);
      segments->SetLabel(u"2", 1);
      segments->SetLabel(u"4", 2);
      segments->SetSelectedSegment(0);
      segments->SetTarget(this);
      segments->SetAction(ui::Selector("act:"));
      segments->SetToolTip("Pages side by side");
      item->SetView(segments.get());
      item->SetMinSize(kSegmentsSize);
      item->SetMaxSize(kSegmentsSize);
      form(u"View: one page");
    }
    if (id == "Find") {
      auto field = Make<pk::TextField>(pk::Rect{{0, 0}, kFieldMin});
      // The field sends the action itself, so Name prints its text rather than the identifier of
      // the toolbar item around it.
      field->SetTarget(this);
      field->SetAction(ui::Selector("act:"));
      field->SetToolTip("Find text");
      item->SetView(field.get());
      item->SetMinSize(kFieldMin);
      item->SetMaxSize(kFieldMax);
      form(u"Find\u2026");
    }
    return item;
  }
  void ToolbarWillAddItem(pk::Toolbar*, pk::ToolbarItem* item) override {
    Say("toolbarWillAddItem: " + item->ItemIdentifier());
  }
  void ToolbarDidRemoveItem(pk::Toolbar*, pk::ToolbarItem* item) override {
    Say("toolbarDidRemoveItem: " + item->ItemIdentifier());
  }
};

}  // namespace

int ToolbarDemo(const char* snapshot) {
  // Must come before the application and the window are made, so that both use the offscreen
  // platform.
  if (snapshot) pk::test::UseOffscreenPlatform();
  pk::Application::Shared();
  auto controller = ui::Ref<Controller>::Adopt(new Controller());
  ui::Ref<pk::Window> window = pk::Window::Create(kWindowRect);
  window->SetTitle("pk-demo toolbar");
  window->SetWindowController(controller.get());
  ui::Ref<pk::Toolbar> toolbar = pk::Toolbar::Create(kToolbarIdentifier);
  // The delegate is set before the window gets the toolbar, because the bar's items come from it.
  toolbar->SetDelegate(controller.get());
  toolbar->SetAllowsUserCustomization(true);
  // Off for a snapshot, so a scripted run does not save an arrangement.
  toolbar->SetAutosavesConfiguration(!snapshot);
  auto hint = pk::TextField::Label(u"Right-click the toolbar for its menu; narrow the window for the \u00BB menu.",
                                   {{20, 20}, {680, 20}});
  window->ContentView()->AddSubview(hint.get());
  window->SetToolbar(toolbar.get());
  window->MakeKeyAndOrderFront();
  if (snapshot) {
    pk::test::RunUntilIdle();
    // Validates explicitly once pending work is done, so the picture shows Delete disabled.
    toolbar->ValidateVisibleItems();
    if (!window->GrabToPNG(snapshot)) {
      std::fprintf(stderr, "pk-demo: cannot write %s\n", snapshot);
      return kFailed;
    }
    std::printf("wrote %s\n", snapshot);
    // Detaches the controller first, so closing the window no longer involves it.
    window->SetWindowController(nullptr);
    window->Close();
    return 0;
  }
  // Blocks while the demo is in use; the Refs above keep the controller, toolbar and window alive
  // meanwhile.
  pk::RunLoop::Main().Run(pk::kDefaultMode);
  return 0;
}
