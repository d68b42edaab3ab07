// pk-demo controls: every control of the kit in one window; each action and
// delegate call is printed. --snapshot FILE.png types into the fields and
// clicks a few controls without a desktop, then writes the window's pixels.
#include <cstdio>
#include <string>

#include "pk/Controls.h"
#include "pk/RunLoop.h"
#include "pk/ScrollViews.h"
#include "pk/TestDriver.h"
#include "pk/TextEditing.h"
#include "pk/Window.h"

namespace {

// Builds one window with the kit's controls and prints what they send. ControlsDemo creates the
// views and connects them to a Controller, which receives the actions and delegate calls and
// passes them through Describe to Say. Given a snapshot path, it works offscreen, plays a short
// scripted session, writes the pixels and returns; without one it runs the main loop. The bar is
// shared with the controller, so actions show up in the window as well as in the output.
constexpr int kFailed = 1;
// Rows are placed downwards from the top edge at 460: top - 44 is 416, and a 28-point button there
// ends at 444, 16 below the edge.
constexpr pk::Rect kWindowRect{{160, 160}, {640, 460}};

// Adopt takes over the reference that new hands out, so the returned Ref is the sole owner and the
// object goes away with it unless something else retained it.
template <class T, class... A>
ui::Ref<T> Make(A&&... a) {
  return ui::Ref<T>::Adopt(new T(std::forward<A>(a)...));
}

std::string Utf8(const std::u16string& s) { return pk::UTF8(s); }

void Say(const std::string& what) {
  std::printf("%s\n", what.c_str());
  // Flushed per line so that output appears at once, even through a pipe where stdout would be
  // fully buffered.
  std::fflush(stdout);
}

// The casts are tried from top to bottom and the first that fits decides the text. A null sender,
// or one of another type, gives "?".
std::string Describe(ui::Object* sender) {
  if (auto* b = dynamic_cast<pk::Button*>(sender))
    return "button \"" + Utf8(b->Title()) + "\" state " + std::to_string(b->State());
  if (auto* p = dynamic_cast<pk::PopUpButton*>(sender))
    return "pop-up item " + std::to_string(p->IndexOfSelectedItem()) + " \"" + Utf8(p->TitleOfSelectedItem()) + "\"";
  if (auto* s = dynamic_cast<pk::SegmentedControl*>(sender))
    return "segmented control, segment " + std::to_string(s->SelectedSegment());
  if (auto* sc = dynamic_cast<pk::Scroller*>(sender))
    return "scroller part " + std::to_string(int(sc->HitPart())) + " value " + std::to_string(sc->ScrollValue());
  if (auto* f = dynamic_cast<pk::TextField*>(sender)) return "field \"" + Utf8(f->StringValue()) + "\"";
  if (auto* c = dynamic_cast<pk::ColorPanel*>(sender)) {
    const pk::Color k = c->GetColor();
    char buf[64];
    // Two decimals per channel; alpha isn't printed. snprintf cuts the text to the buffer if it
    // should ever be longer.
    std::snprintf(buf, sizeof buf, "colour %.2f %.2f %.2f", k.red, k.green, k.blue);
    return buf;
  }
  return "?";
}

// The window's controller: the target of every control, the delegate of
// the fields, the text view and the split view.
struct Controller : pk::Responder, pk::TextFieldDelegate, pk::TextViewDelegate, pk::SplitViewDelegate {
  // Null until ControlsDemo has created the bar, so actions before that print but move nothing.
  ui::Ref<pk::ProgressIndicator> bar;
  // Must name the same actions that TryToPerform handles; a new action has to be added in both
  // places.
  bool RespondsToAction(const ui::Selector& a) const override {
    return a.Name() == "act:" || a.Name() == "showColours:";
  }
  // Returns true for an action it handled and false for any other name. showColours: opens the
  // shared colour panel and makes this object its target, so a colour picked there comes back
  // through act: and is described like any control.
  bool TryToPerform(const ui::Selector& a, ui::Object* sender) override {
    if (a.Name() == "showColours:") {
      Say("action showColours: from " + Describe(sender));
      pk::ColorPanel::Shared()->SetTarget(this);
      pk::ColorPanel::Shared()->SetAction(ui::Selector("act:"));
      pk::ColorPanel::Shared()->OrderFront();
      return true;
    }
    if (a.Name() != "act:") return false;
    Say("action act: from " + Describe(sender));
    // The bar starts at 30, so the first act: brings it to 40.
    if (bar) bar->IncrementBy(10);
    return true;
  }
  void ControlTextDidBeginEditing(pk::TextField* f) override { Say("controlTextDidBeginEditing: " + Describe(f)); }
  void ControlTextDidChange(pk::TextField* f) override { Say("controlTextDidChange: " + Describe(f)); }
  void ControlTextDidEndEditing(pk::TextField* f, pk::TextMovement m) override {
    Say("controlTextDidEndEditing: " + Describe(f) + " NSTextMovement " + std::to_string(int(m)));
  }
  bool TextViewDoCommandBySelector(pk::TextView*, const ui::Selector& s) override {
    Say("textView:doCommandBySelector: " + s.Name());
    // False leaves the command to the text view, so Return and Tab still have their usual effect
    // after being printed.
    return false;
  }
  void TextDidChange(pk::TextView* t) override { Say("textDidChange: " + std::to_string(t->String().size()) + " characters"); }
  bool SplitViewCanCollapseSubview(pk::SplitView*, pk::View*) override { return true; }
  bool SplitViewShouldCollapseSubviewForDoubleClickOnDivider(pk::SplitView*, pk::View*, int i) override {
    Say("splitView:shouldCollapseSubview:forDoubleClickOnDividerAtIndex: " + std::to_string(i));
    return true;
  }
  // Together with the maximum below, this keeps the divider 40 points away from either end: a
  // proposed minimum of 0 becomes 40, and a proposed maximum of 270 becomes 230.
  double SplitViewConstrainMinCoordinate(pk::SplitView*, double proposed, int) override { return proposed + 40; }
  double SplitViewConstrainMaxCoordinate(pk::SplitView*, double proposed, int) override { return proposed - 40; }
  void SplitViewDidResizeSubviews(pk::SplitView* s) override {
    // Two panes have one divider between them, so index 0 is the one to ask for.
    Say("splitViewDidResizeSubviews: divider at " + std::to_string(s->PositionOfDivider(0)));
  }
};

// A pane of the split view: a colour.
struct Pane : pk::View {
  Pane(pk::Rect frame, uint32_t argb) : View(frame) { SetLayerBackgroundColor(argb); }
};

// Draws a 12-point square with a 2-point margin in a 16-point image (2 + 12 + 2). Between
// LockFocus and UnlockFocus the current context draws into the image, so the two calls must stay
// paired. If the lock fails, the image comes back undrawn.
ui::Ref<pk::Image> Swatch(pk::Color colour) {
  auto img = pk::Image::WithSize({16, 16});
  if (img && img->LockFocus()) {
    pk::GraphicsContext::Current()->SetFillColor(colour);
    pk::GraphicsContext::Current()->FillRect({{2, 2}, {12, 12}});
    img->UnlockFocus();
  }
  return img;
}

}  // namespace

// Returns 0, or kFailed when the picture can't be written. A null snapshot means an interactive
// run.
int ControlsDemo(const char* snapshot) {
  // The platform has to be chosen before the application object is first asked for on the next
  // line.
  if (snapshot) pk::test::UseOffscreenPlatform();
  pk::Application::Shared();
  auto window = pk::Window::Create(kWindowRect);
  window->SetTitle("pk-demo controls");
  auto content = Make<pk::View>(pk::Rect{{0, 0}, kWindowRect.size});
  content->SetLayerBackgroundColor(0xFFECECECu);
  window->SetContentView(content.get());
  auto controller = Make<Controller>();
  // The controls below are given an action but no target, so act: finds its way to the controller
  // through the window.
  window->SetWindowController(controller.get());
  const ui::Selector act("act:");
  const double top = kWindowRect.size.height;

  auto push = Make<pk::Button>(pk::Rect{{20, top - 44}, {100, 28}});
  push->SetTitle(u"Push");
  push->SetAction(act);
  // Return presses this button.
  push->SetKeyEquivalent(u"\r");
  auto check = Make<pk::Button>(pk::Rect{{130, top - 44}, {110, 28}});
  check->SetButtonType(pk::ButtonType::Switch);
  check->SetTitle(u"Check box");
  check->SetAction(act);
  auto toggle = Make<pk::Button>(pk::Rect{{250, top - 44}, {90, 28}});
  toggle->SetButtonType(pk::ButtonType::Toggle);
  toggle->SetTitle(u"Toggle");
  toggle->SetAlternateTitle(u"Toggled");
  toggle->SetAction(act);
  auto imageOnly = Make<pk::Button>(pk::Rect{{350, top - 44}, {28, 28}});
  imageOnly->SetBezelStyle(pk::BezelStyle::TexturedSquare);
  imageOnly->SetImage(Swatch({0.85, 0.1, 0.1, 1}).get());
  imageOnly->SetImagePosition(pk::ImagePosition::ImageOnly);
  imageOnly->SetToolTip("Red");
  imageOnly->SetAction(act);
  auto colours = Make<pk::Button>(pk::Rect{{390, top - 44}, {100, 28}});
  colours->SetBezelStyle(pk::BezelStyle::Recessed);
  colours->SetTitle(u"Colours…");
  // The one control here with a different action: it opens the colour panel, and the panel then
  // sends act:.
  colours->SetAction(ui::Selector("showColours:"));
  auto disabled = Make<pk::Button>(pk::Rect{{500, top - 44}, {110, 28}});
  disabled->SetTitle(u"Disabled");
  disabled->SetAction(act);
  // Has an action like the others, to show that a disabled button doesn't send it.
  disabled->SetEnabled(false);

  auto popup = Make<pk::PopUpButton>(pk::Rect{{20, top - 84}, {160, 26}});
  for (const char16_t* t : {u"Single Page", u"Two Pages", u"Continuous"}) popup->AddItemWithTitle(t);
  // Indexes start at 0, so this is "Continuous", the third item.
  popup->ItemAtIndex(2)->keyEquivalent = u"3";
  popup->SetAction(act);
  auto pulldown = Make<pk::PopUpButton>(pk::Rect{{190, top - 84}, {140, 26}}, true);
  for (const char16_t* t : {u"Actions", u"Rotate Left", u"Rotate Right"}) pulldown->AddItemWithTitle(t);
  pulldown->SetAction(act);
  auto segments = Make<pk::SegmentedControl>(pk::Rect{{340, top - 84}, {270, 26}});
  // The count comes first, because labels and the enabled state are set by index, here 0 to 2.
  segments->SetSegmentCount(3);
  segments->SetLabel(u"Thumbnails", 0);
  segments->SetLabel(u"Outline", 1);
  segments->SetLabel(u"Notes", 2);
  segments->SetEnabled(false, 2);
  segments->SetSelectedSegment(0);
  segments->SetAction(act);

  auto field = Make<pk::TextField>(pk::Rect{{20, top - 124}, {180, 24}});
  field->SetPlaceholderString(u"Name");
  field->SetToolTip("Name");
  field->SetDelegate(controller.get());
  field->SetAction(act);
  auto password = Make<pk::SecureTextField>(pk::Rect{{210, top - 124}, {160, 24}});
  password->SetPlaceholderString(u"Password");
  password->SetToolTip("Password");
  // No action is set for this field, so it reports through the delegate alone.
  password->SetDelegate(controller.get());
  auto search = Make<pk::SearchField>(pk::Rect{{380, top - 124}, {230, 24}});
  search->SetToolTip("Search");
  search->SetSendsWholeSearchString(true);
  search->SetDelegate(controller.get());
  search->SetAction(act);
  // Closes a ring for the Tab key: name, password, search and back to name. The scripted session
  // relies on the first step.
  field->SetNextKeyView(password.get());
  password->SetNextKeyView(search.get());
  search->SetNextKeyView(field.get());
  auto label = pk::TextField::Label(u"A label whose text is longer than its room", {{20, top - 154}, {230, 20}});
  // The text is wider than the 230 points it gets, so the cut in the middle is visible.
  label->SetLineBreakMode(pk::LineBreakMode::TruncatingMiddle);

  auto scroll = Make<pk::ScrollView>(pk::Rect{{20, 110}, {300, 180}});
  scroll->SetHasVerticalScroller(true);
  // 15 points narrower than the scroll view, leaving room for the vertical scroller.
  auto text = Make<pk::TextView>(pk::Rect{{0, 0}, {285, 180}});
  text->SetDelegate(controller.get());
  scroll->SetDocumentView(text.get());
  text->SetString(u"A plain text view in a scroll view.\nReturn and Tab reach the delegate first.\n");
  // Comes after SetString, since the size is taken from the text.
  text->SizeToFitText();

  auto split = Make<pk::SplitView>(pk::Rect{{340, 110}, {270, 180}});
  split->SetVertical(true);
  split->AddSubview(Make<Pane>(pk::Rect{{0, 0}, {130, 180}}, 0xFFB9D3F0u).get());
  split->AddSubview(Make<Pane>(pk::Rect{{0, 0}, {130, 180}}, 0xFFF0D9B9u).get());
  split->SetDelegate(controller.get());
  // Called once both panes and the delegate are in place, so the layout covers both: 130 + 130
  // leaves 10 of the 270 points to share out.
  split->AdjustSubviews();

  auto bar = Make<pk::ProgressIndicator>(pk::Rect{{20, 70}, {300, 14}});
  bar->SetIndeterminate(false);
  bar->SetDoubleValue(30);
  // Shares the bar with the controller; from here on act: advances it.
  controller->bar = bar;
  auto stripes = Make<pk::ProgressIndicator>(pk::Rect{{20, 45}, {300, 14}});
  stripes->StartAnimation();
  // The platform's stop-progress template, tinted by the button.
  auto stop = Make<pk::Button>(pk::Rect{{322, 45}, {14, 14}});
  stop->SetBordered(false);
  stop->SetImage(pk::Image::ImageNamed(pk::kImageNameStopProgressFreestandingTemplate).get());
  stop->SetImagePosition(pk::ImagePosition::ImageOnly);
  stop->SetToolTip("Stop");
  stop->SetAction(act);
  auto spinner = Make<pk::ProgressIndicator>(pk::Rect{{340, 40}, {32, 32}});
  spinner->SetStyle(pk::ProgressIndicatorStyle::Spinning);
  spinner->StartAnimation();
  auto scroller = Make<pk::Scroller>(pk::Rect{{390, 60}, {220, pk::Scroller::ScrollerWidth()}});
  scroller->SetKnobProportion(0.3);
  scroller->SetScrollValue(0.4);
  scroller->SetAction(act);

  // The list needs its element type spelled out, because the Refs point to different classes and a
  // plain braced list couldn't deduce one.
  for (pk::View* v : std::initializer_list<pk::View*>{
           push.get(), check.get(), toggle.get(), imageOnly.get(), colours.get(), disabled.get(), popup.get(),
           pulldown.get(), segments.get(), field.get(), password.get(), search.get(), label.get(), scroll.get(),
           split.get(), bar.get(), stripes.get(), stop.get(), spinner.get(), scroller.get()})
    content->AddSubview(v);
  window->MakeKeyAndOrderFront();
  if (snapshot) {
    // A short scripted session, then the window's pixels.
    pk::test::Click(window.get(), {60, top - 30});
    // With top at 460 this is (140, 430), inside the check box, which spans 130 to 240 across and
    // 416 to 444 up. The click before it, at (60, 430), falls on Push. Moving the first row means
    // moving these points too.
    pk::test::Click(window.get(), {140, top - 30});
    // Key presses go to the first responder, so the field must have the focus before typing
    // starts.
    window->MakeFirstResponder(field.get());
    for (uint32_t key : {43u, 26u, 46u, 46u, 32u}) pk::test::PressKey(window.get(), "us", key);  // hello
    pk::test::PressKey(window.get(), "us", 23);  // Tab to the password
    // Lands in the password field, because Tab has just moved the focus along the ring.
    for (uint32_t key : {39u, 26u, 54u, 27u, 26u, 28u}) pk::test::PressKey(window.get(), "us", key);
    // Lets the effects of the clicks and keys finish, so the picture shows the final state.
    pk::test::RunUntilIdle();
    if (!window->GrabToPNG(snapshot)) {
      std::fprintf(stderr, "pk-demo: cannot write %s\n", snapshot);
      return kFailed;
    }
    std::printf("wrote %s\n", snapshot);
    // The controller ends with this function while the shared colour panel lives on, so both links
    // to it are cleared before the window closes.
    window->SetWindowController(nullptr);
    pk::ColorPanel::Shared()->SetTarget(nullptr);
    window->Close();
    return 0;
  }
  // Returns when something stops the loop; until then events and actions are handled in here.
  pk::RunLoop::Main().Run(pk::kDefaultMode);
  return 0;
}
