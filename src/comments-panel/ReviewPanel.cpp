/*
 * Builds a review panel for text markup, with a style control, a colour control and an edit lock
 * switch, and keeps a registry of the live panels. CreateCommentsPanelView makes a controller,
 * whose view loading creates and initializes the panel; the registry then holds that controller
 * until ReleaseCommentsPanelView. Once a document controller is set, a relay object carries its
 * document notices and the markup commands' state notices back to the panel. A colour from the
 * palette overlay or the shared colour panel passes through setNewColor to the panel and on to the
 * review manager. Presses take the same road to that manager, which exists between initialize and
 * deinitialize, so the panel's methods test for it.
 */
#include "ReviewPanel.h"

#include <algorithm>
#include <any>
#include <functional>
#include <cmath>
#include <map>
#include <utility>

#include "pk/Foundation.h"
#include "pk/Window.h"
#include "support-proxy/atom_of.h"
#include "ui/CommandManagerMac.h"
#include "ui/DocumentViewController.h"
#include "ui/LocalizedControls.h"
#include "ui/PageRenderWindow.h"

namespace UI {

namespace {

constexpr const char* kSourceFile = "src/comments-panel/ReviewPanel.cpp";
constexpr int32_t kNotInitializedCode = 2;
// Actions are matched by name in RespondsToAction and TryToPerform below, so the text must stay
// the same in the setter and in both of those methods.
constexpr const char* kStyleAction = "onPressSegmentedController:";
constexpr const char* kLockAction = "onPressLockUnlockEdit:";
constexpr const char* kColorPressAction = "_onColorSegmentedControllerPress:";
constexpr const char* kChangeColorAction = "_changeColor:";
constexpr double kMargin = 10, kRow = 22, kGap = 6;
constexpr double kStyleWidth = 150;
// Segment 0 is drawn 2 points in from top and bottom on kits above this.
constexpr double kInsetKitVersion = 1265.0;
// Taken off at both ends: a segment 22 points high is filled over 18.
constexpr double kFillInset = 2;
constexpr double kCornerInset = 10;

[[noreturn]] void NotInitialized(const char* method, int line) {
  throw ServiceObjectException(kNotInitializedCode, L"Not initialized", method, kSourceFile, line);
}

// Atoms are made once during static initialization; afterwards a markup type is recognised by
// comparing integers.
const uint32_t kHighlightAtom = SL::AtomOf("Highlight");
const uint32_t kUnderlineAtom = SL::AtomOf("Underline");
const uint32_t kStrikeOutAtom = SL::AtomOf("StrikeOut");
const uint32_t kHighlightCommand = SL::AtomOf("CommandAddTextMarkupHighlight");
const uint32_t kUnderlineCommand = SL::AtomOf("CommandAddTextMarkupUnderline");
const uint32_t kStrikeOutCommand = SL::AtomOf("CommandAddTextMarkupStrikeOut");

// The segment labels: the markups' own menu texts.
constexpr const char* kSegmentKeys[kMarkupSegments] = {"ButtonTextHighlihtCaption", "ButtonTextUnderlineCaption",
                                                      "ButtonTextStrikeOutCaption"};

// Hears the window's document notices and the markup commands' state
// notices for the panel (both come by selector).
struct PanelRelay : ui::Object {
  // Built on first use and kept for the life of the process, so relays share one class object.
  static const ui::Class* Cls() {
    static const ui::Class* cls = new ui::Class(
        "ReviewPanelRelay", ui::Object::RootClass(),
        {{ui::Selector(kOnDocumentOpened), "v@:^v",
          [](ui::Object* self, ui::Invocation& inv) {
            auto* panel = static_cast<PanelRelay*>(self)->panel;
            // Arguments 0 and 1 of an invocation are the receiver and the selector, so the first
            // real one is number 2. The pointer form of any_cast gives null on a type mismatch
            // instead of throwing, and the handler then gets null.
            const auto* weak = std::any_cast<const SODetails::ServiceObjectWeakReference*>(&inv.GetArgument(2));
            if (panel) panel->onDocumentOpened(weak ? *weak : nullptr);
          }},
         {ui::Selector(kOnDocumentClosed), "v@:",
          [](ui::Object* self, ui::Invocation&) {
            // The panel's destructor clears this pointer, so a notice that reaches a relay
            // outliving its panel ends here.
            if (auto* panel = static_cast<PanelRelay*>(self)->panel) panel->onDocumentClosed();
          }},
         {ui::Selector(kOnCommandStateChanged), "v@:@", [](ui::Object* self, ui::Invocation& inv) {
            auto* panel = static_cast<PanelRelay*>(self)->panel;
            // any_cast matches the stored type exactly: an argument stored as a pointer to a
            // derived class would arrive as null.
            ui::Object* const* value = std::any_cast<ui::Object*>(&inv.GetArgument(2));
            if (panel) panel->onCommandStateChangedEventHandler(value ? *value : nullptr);
          }}});
    return cls;
  }
  explicit PanelRelay(CommentsReviewPanel* owner) : ui::Object(Cls()), panel(owner) {}
  // Not owned. The panel owns the relay, and a counted reference back would keep both alive for
  // ever.
  CommentsReviewPanel* panel;
};

pk::Color Rgb(double r, double g, double b) { return {r, g, b, 1.0}; }

// Takes the window's presses beside the open palette: it closes the
// palette, then hands the event to the window again, which now delivers it
// to the view under the pointer.
class PaletteBackdrop : public pk::View {
 public:
  // The frame starts empty; ShowCustomPalette sizes it to the window's content each time it is
  // shown, and the mask makes it follow later resizing.
  explicit PaletteBackdrop(std::function<void()> close) : pk::View({{0, 0}, {0, 0}}), close_(std::move(close)) {
    SetIdentifier("ColorPaletteBackdrop");
    SetAutoresizingMask(pk::kViewWidthSizable | pk::kViewHeightSizable);
  }
  void MouseDown(const pk::Event& e) override { Pass(e); }
  void RightMouseDown(const pk::Event& e) override { Pass(e); }
  void OtherMouseDown(const pk::Event& e) override { Pass(e); }
  void ScrollWheel(const pk::Event& e) override { Pass(e); }

 private:
  void Pass(const pk::Event& e) {
    // Fetched before closing, because close_ takes this view out of the window and GetWindow would
    // then have nothing to return. The reference keeps the window alive until the event is sent
    // on.
    ui::Ref<pk::Window> window(GetWindow());
    if (close_) close_();
    // Still here: the palette did not close, and the event would come back.
    if (!window || Superview()) return;
    window->SendEvent(e);
  }
  std::function<void()> close_;
};

int32_t& State() {
  static int32_t state = kReviewNoBridge;
  return state;
}

bool& InputHandlersRegistered() {
  static bool registered = false;
  return registered;
}

// The live panels by their (not held) view, each with its controller.
std::unique_ptr<std::map<pk::View*, ui::Ref<ReviewPanelController>>>& Controllers() {
  // The outer pointer is never deleted, so no panel is torn down by static destructors at exit.
  // The inner one is null while no panel is live.
  static auto* controllers = new std::unique_ptr<std::map<pk::View*, ui::Ref<ReviewPanelController>>>();
  return *controllers;
}

}  // namespace

// ---- the palette ----

const std::vector<PaletteEntry>& MarkupPalette() {
  // Order matters: ButtonFrame fills the grid column by column from this list. The one entry that
  // is not present, index 25, holds its cell empty so that the four after it keep their places.
  static const std::vector<PaletteEntry> palette = {
      {true, Rgb(1.0, 1.0, 1.0)},          {true, Rgb(0.102, 0.341, 0.47)},    {true, Rgb(0.2235, 0.4862, 0.6353)},
      {true, Rgb(0.298, 0.6039, 0.7882)},  {true, Rgb(0.4039, 0.698, 0.8745)}, {true, Rgb(0.749, 0.749, 0.749)},
      {true, Rgb(0.349, 0.541, 0.149)},    {true, Rgb(0.2314, 0.6941, 0.2431)}, {true, Rgb(0.4431, 0.7686, 0.2235)},
      {true, Rgb(0.6235, 0.898, 0.3529)},  {true, Rgb(0.498, 0.498, 0.498)},  {true, Rgb(0.753, 0.58, 0.0196)},
      {true, Rgb(0.8863, 0.7294, 0.0314)}, {true, Rgb(0.945, 0.8274, 0.196)}, {true, Rgb(0.996, 0.89, 0.3843)},
      {true, Rgb(0.25, 0.25, 0.25)},       {true, Rgb(0.8156, 0.494, 0.09)},  {true, Rgb(0.9921, 0.6235, 0.1882)},
      {true, Rgb(0.9921, 0.6627, 0.2353)}, {true, Rgb(0.996, 0.7569, 0.451)}, {true, Rgb(0.0, 0.0, 0.0)},
      {true, Rgb(0.6745, 0.0196, 0.09)},   {true, Rgb(0.8, 0.051, 0.1725)},   {true, Rgb(0.9882, 0.0745, 0.1373)},
      {true, Rgb(0.9882, 0.3451, 0.3686)}, {false, {}},                       {true, Rgb(0.2313, 0.0, 0.286)},
      {true, Rgb(0.3294, 0.0039, 0.4196)}, {true, Rgb(0.4157, 0.0549, 0.5216)}, {true, Rgb(0.6118, 0.2157, 0.7216)}};
  return palette;
}

ColorPopUpView::ColorPopUpView() : pk::View({{0, 0}, {0, 0}}) {
  SetIdentifier("ColorPalette");
  // Gives the view its natural size at once; ShowCustomPalette asks FittingSize again when it
  // places the palette.
  SetFrameSize(FittingSize());
}

ui::Ref<ColorPopUpView> ColorPopUpView::Create() { return ui::Ref<ColorPopUpView>::Adopt(new ColorPopUpView()); }

pk::Rect ColorPopUpView::ButtonFrame(int index) {
  // The index runs down a column first: division gives the column, the remainder the row. Drawing
  // and hit testing both go through this function, so they cannot drift apart.
  const int column = index / kRowCount, row = index % kRowCount;
  return {{kMargin + kStepX * column, kMargin + kStepY * row}, {kButtonWidth, kButtonHeight}};
}

pk::Size ColorPopUpView::FittingSize() const {
  const int count = static_cast<int>(MarkupPalette().size());
  // Rounds up so that a part-filled column still gets its width. With 30 entries, a row count of 4
  // would give 33 / 4 = 8 columns, the last holding two.
  const int columns = (count + kRowCount - 1) / kRowCount;
  return {kStepX * columns + 2 * kMargin, kStepY * kRowCount + 2 * kMargin + getTriangelTopOffsetY()};
}

// Returns false and leaves *color untouched for a point in a gap or on the empty cell. color may
// be null when just the hit matters.
bool ColorPopUpView::ColorAt(pk::Point local, pk::Color* color) const {
  const auto& palette = MarkupPalette();
  for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
    const pk::Rect r = ButtonFrame(i);
    // Left and lower bounds count as inside, the far ones do not, so cells that touch would never
    // both claim a point.
    if (local.x < r.origin.x || local.y < r.origin.y || local.x >= r.origin.x + r.size.width ||
        local.y >= r.origin.y + r.size.height)
      continue;
    if (!palette[i].present) return false;
    if (color) *color = palette[i].color;
    return true;
  }
  return false;
}

void ColorPopUpView::DrawRect(const pk::Rect&) {
  pk::GraphicsContext* gc = pk::GraphicsContext::Current();
  if (!gc) return;
  gc->SaveGraphicsState();
  const pk::Rect b = Bounds();
  // d is the height of the band kept for the pointer, h half the width of the pointer's base.
  const double d = getTriangelTopOffsetY(), h = kSideOfTriangel / 2;
  const double top = b.size.height;
  gc->SetFillColor(pk::Color::White());
  // The tip lies on the top edge at offsetX_, which ShowCustomPalette sets so that it points at
  // the control even when the palette has been pushed sideways.
  gc->FillPolygon({{offsetX_ - h, top - d}, {offsetX_ + h, top - d}, {offsetX_, top}});
  gc->FillRect({{0, 0}, {b.size.width, top - d}});
  const auto& palette = MarkupPalette();
  for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
    // The empty cell gets neither fill nor border and shows the white body.
    if (!palette[i].present) continue;
    gc->SetFillColor(palette[i].color);
    gc->FillRect(ButtonFrame(i));
    gc->SetStrokeColor({0.5, 0.5, 0.5, 1});
    gc->StrokeRect(ButtonFrame(i));
  }
  gc->RestoreGraphicsState();
}

void ColorPopUpView::MouseDown(const pk::Event& e) {
  pk::Color picked;
  // A null view stands for window coordinates, in which the event's location is given.
  const pk::Point local = ConvertPointFromView(e.locationInWindow, nullptr);
  // A press that hits no colour does nothing and leaves the palette open. onPick is null once the
  // owner has let go of the palette.
  if (ColorAt(local, &picked) && onPick) onPick(picked);
}

// ---- the colour control ----

ColorSegmentedController::ColorSegmentedController(pk::Rect frame) : pk::SegmentedControl(frame) {
  SetIdentifier("ReviewColor");
}

// deinitialize tests what it clears, so it does no harm if it has already run.
ColorSegmentedController::~ColorSegmentedController() { deinitialize(); }

ui::Ref<ColorSegmentedController> ColorSegmentedController::Create(pk::Rect frame) {
  return ui::Ref<ColorSegmentedController>::Adopt(new ColorSegmentedController(frame));
}

void ColorSegmentedController::initialize() {
  // Assigned directly and not through setNewColor, so the delegate hears nothing about the
  // starting colour.
  selected_ = {0.37647, 0.745098, 1.0, 1.0};
  // Comes before the per-segment calls below, which need both segments to exist.
  SetSegmentCount(2);
  SetTarget(this);
  SetAction(ui::Selector(kColorPressAction));
  SetSelected(false, 1);
  SetSelected(true, 0);
  SetWidth(kPaletteSegmentWidth, 0);
  SetWidth(kPanelSegmentWidth, 1);
  SetLabel(u"…", 1);
  SetTint(pk::ControlTint::Clear);
  if (!palette_) {
    palette_ = ColorPopUpView::Create();
    palette_->setTriangelTopOffsetX(kPaletteSegmentWidth / 2);
    // The callback holds a bare pointer to this control; deinitialize clears it in case the
    // palette is still referenced elsewhere.
    palette_->onPick = [this](const pk::Color& color) {
      setNewColor(color);
      closePalette();
    };
  }
  if (!backdrop_) backdrop_ = ui::Ref<pk::View>::Adopt(new PaletteBackdrop([this] { closePalette(); }));
}

void ColorSegmentedController::deinitialize() {
  // Must come first, since closing needs palette_ and backdrop_, which are dropped just below.
  closePalette();
  if (palette_) palette_->onPick = nullptr;
  palette_ = nullptr;
  backdrop_ = nullptr;
  // SharedExists keeps teardown from creating the shared colour panel merely to detach from it.
  if (panelTargeted_ && pk::ColorPanel::SharedExists()) {
    pk::ColorPanel* panel = pk::ColorPanel::Shared();
    // The colour panel is shared, so another control may have become its target since; that one is
    // left in place.
    if (panel->Target() == this) panel->SetTarget(nullptr);
    if (panel->IsVisible())
      if (pk::Window* window = panel->GetPanel(); window && window->Delegate() == this) window->SetDelegate(nullptr);
  }
  panelTargeted_ = false;
}

bool ColorSegmentedController::paletteIsOpened() const { return palette_ && palette_->Superview() != nullptr; }

// Can be called with nothing open. It runs from a pick, from the backdrop, from a second press and
// from teardown.
void ColorSegmentedController::closePalette() {
  if (backdrop_ && backdrop_->Superview()) backdrop_->RemoveFromSuperview();
  if (paletteIsOpened()) palette_->RemoveFromSuperview();
}

void ColorSegmentedController::ShowCustomPalette() {
  // The flag holds the state after the last press, not the present one. A press on this control
  // while the palette is open first reaches the backdrop, which closes the palette and sends the
  // press on; the flag then stops that same press from opening it again.
  if (customPaletteIsOpened_) {
    closePalette();
  } else if (palette_) {
    pk::Window* window = GetWindow();
    pk::View* content = window ? window->ContentView() : nullptr;
    if (content) {
      // The palette is an overlay of the window's content, its pointer at
      // the middle of segment 0, kept inside the content area.
      // The control's bottom-left corner in the content view, whichever of
      // its ancestors is flipped.
      const pk::Point a = ConvertPointToView({0, 0}, content);
      // Two opposite corners are converted because a flip between the views can swap which has the
      // larger y.
      const pk::Point b = ConvertPointToView({Bounds().size.width, Bounds().size.height}, content);
      const bool flipped = content->IsFlipped();
      // Picks the control's lower edge on screen. In a content view 100 high, a control reaching
      // from 60 to 82 above the bottom gives 60 if unflipped and 40, the larger of 18 and 40, if
      // flipped.
      const pk::Point anchor{std::min(a.x, b.x), flipped ? std::max(a.y, b.y) : std::min(a.y, b.y)};
      const pk::Size size = palette_->FittingSize();
      const double offset = _colorCustomPaletteSegmentWidth() / 2;
      palette_->setTriangelTopOffsetX(offset);
      // Centres the palette on the middle of segment 0, before the limits below move it.
      double x = anchor.x - size.width / 2 + offset;
      const double right = content->Bounds().size.width - kEdgeInset;
      if (x + size.width > right) x = right - size.width;
      // Applied after the right limit, so a palette too wide for the content keeps its left edge
      // visible.
      x = std::max(0.0, x);
      // Below the control: in a flipped content view the palette's origin
      // is its top.
      const double height = content->Bounds().size.height;
      // Both cases shift the palette up when there is too little room below. With content 400
      // high, a palette of 150 and the control's lower edge 100 above the bottom, the flipped case
      // gives min(300, 250) = 250 and the unflipped one max(0, -50) = 0: the same place.
      const double y = flipped ? std::max(0.0, std::min(anchor.y, height - size.height))
                               : std::max(0.0, anchor.y - size.height);
      // Measured again from the final x, so the tip stays on segment 0. With anchor 300, offset
      // 20, width 200 and a right limit of 390, x goes from 220 to 190 and the tip to 130.
      palette_->setTriangelTopOffsetX(anchor.x + offset - x);
      palette_->SetFrame({{x, y}, size});
      if (backdrop_) {
        backdrop_->SetFrame(content->Bounds());
        // Added before the palette so that it lies beneath it; in the other order it would take
        // the presses meant for the colours.
        content->AddSubview(backdrop_.get());
      }
      content->AddSubview(palette_.get());
      palette_->SetNeedsDisplay(true);
    }
  }
  // Read back from the view tree, so the flag stays false when there was no window or content view
  // to show the palette in.
  customPaletteIsOpened_ = paletteIsOpened();
}

void ColorSegmentedController::_onColorSegmentedControllerPress(ui::Object* sender) {
  auto* control = dynamic_cast<pk::SegmentedControl*>(sender);
  // Any other kind of sender gives kNoSegment, and the press is ignored.
  const int segment = control ? control->SelectedSegment() : kNoSegment;
  if (segment == 1) {
    pk::ColorPanel* panel = pk::ColorPanel::Shared();
    panel->SetTarget(this);
    panel->SetAction(ui::Selector(kChangeColorAction));
    panel->SetContinuous(true);
    // Tells deinitialize that there may be a target to take back.
    panelTargeted_ = true;
    // As delegate, this control hears windowWillClose and can release segment 1.
    if (pk::Window* window = panel->GetPanel()) window->SetDelegate(this);
    panel->MakeKeyAndOrderFront();
    panel->SetColor(selected_);
  } else if (segment == 0) {
    ShowCustomPalette();
  }
}

void ColorSegmentedController::_changeColor(ui::Object*) {
  // The sender is ignored; the colour is read from the shared panel itself.
  if (pk::ColorPanel::SharedExists()) setNewColor(pk::ColorPanel::Shared()->GetColor());
}

void ColorSegmentedController::windowWillClose() {
  if (IsSelected(1)) SetSelected(false, 1);
}

void ColorSegmentedController::setNewColor(const pk::Color& color) {
  // Also ends a possible loop: if the colour panel answers SetColor with its action, _changeColor
  // comes back with the same colour and stops here. selected_ must therefore be set before the
  // calls below.
  if (color == selected_) return;
  selected_ = color;
  // The delegate takes no argument and reads selectedColor back, another reason to store the
  // colour first.
  if (delegate_) delegate_->onColorChanged();
  if (pk::ColorPanel::SharedExists() && pk::ColorPanel::Shared()->IsVisible()) pk::ColorPanel::Shared()->SetColor(color);
  ++repaints_;
  SetNeedsDisplay(true);
}

// Segment 0 is painted wholly here as a swatch of the chosen colour; the others are left to the
// base class.
void ColorSegmentedController::DrawSegment(int segment, pk::Rect frame) {
  if (segment == 0) {
    pk::GraphicsContext* gc = pk::GraphicsContext::Current();
    if (gc) {
      gc->SaveGraphicsState();
      // floor drops the minor part, so 1265.2 still counts as 1265 and gets no inset, while 1266
      // does.
      if (std::floor(pk::kAppKitVersionNumber) > kInsetKitVersion) {
        frame.origin.y += kFillInset;
        frame.size.height -= 2 * kFillInset;
      }
      // A disabled control shows its colour at 0.4 opacity, whatever alpha the colour itself has.
      gc->SetFillColor(IsEnabled() ? selected_ : pk::Color{selected_.red, selected_.green, selected_.blue, 0.4});
      gc->FillRect({{frame.origin.x + 1, frame.origin.y}, {std::min(kCornerInset, frame.size.width), frame.size.height}});
      gc->FillRect({{frame.origin.x + kCornerInset, frame.origin.y}, {frame.size.width - kCornerInset, frame.size.height}});
      gc->RestoreGraphicsState();
    }
    return;
  }
  pk::SegmentedControl::DrawSegment(segment, frame);
}

// Must name the same actions that TryToPerform handles.
bool ColorSegmentedController::RespondsToAction(const ui::Selector& action) const {
  return action.Name() == kColorPressAction || action.Name() == kChangeColorAction ||
         pk::SegmentedControl::RespondsToAction(action);
}

bool ColorSegmentedController::TryToPerform(const ui::Selector& action, ui::Object* sender) {
  if (action.Name() == kColorPressAction) {
    _onColorSegmentedControllerPress(sender);
    return true;
  }
  if (action.Name() == kChangeColorAction) {
    _changeColor(sender);
    return true;
  }
  return pk::SegmentedControl::TryToPerform(action, sender);
}

// ---- the panel ----

CommentsReviewPanel::CommentsReviewPanel() : pk::View({{0, 0}, kSize}) {
  SetIdentifier("ReviewPanel");
  // Rows are laid out downwards from the top, 28 points apart (22 for the row, 6 for the gap). For
  // a height H they start at H - 32, H - 60, H - 88 and H - 116.
  const double w = kSize.width, top = kSize.height - kMargin - kRow;
  title_ = pk::TextField::Label(u"", {{kMargin, top}, {w - 2 * kMargin, kRow}});
  markupLabel_ = pk::TextField::Label(u"", {{kMargin, top - kRow - kGap}, {w - 2 * kMargin, kRow}});
  const double controlsY = top - 2 * (kRow + kGap);
  style_ = ui::Ref<pk::SegmentedControl>::Adopt(new pk::SegmentedControl({{kMargin, controlsY}, {kStyleWidth, kRow}}));
  style_->SetIdentifier("ReviewMarkupStyle");
  style_->SetSegmentCount(kMarkupSegments);
  style_->SetTrackingMode(pk::SegmentSwitchTracking::SelectOne);
  style_->SetTarget(this);
  style_->SetAction(ui::Selector(kStyleAction));
  // 10 + 150 + 6 = 166, just right of the style control.
  const double colorX = kMargin + kStyleWidth + kGap;
  color_ = ColorSegmentedController::Create(
      {{colorX, controlsY},
       {ColorSegmentedController::kPaletteSegmentWidth + ColorSegmentedController::kPanelSegmentWidth, kRow}});
  const double lockY = controlsY - kRow - kGap;
  lock_ = ui::Ref<pk::Button>::Adopt(new pk::Button({{kMargin, lockY}, {kRow, kRow}}));
  lock_->SetButtonType(pk::ButtonType::Switch);
  lock_->SetTarget(this);
  lock_->SetAction(ui::Selector(kLockAction));
  lockLabel_ = pk::TextField::Label(u"", {{kMargin + kRow + kGap, lockY}, {w - 3 * kMargin - kRow, kRow}});
  for (pk::View* v : {static_cast<pk::View*>(title_.get()), static_cast<pk::View*>(markupLabel_.get()),
                      static_cast<pk::View*>(style_.get()), static_cast<pk::View*>(color_.get()),
                      static_cast<pk::View*>(lock_.get()), static_cast<pk::View*>(lockLabel_.get())}) {
    // The margin below is the flexible one, so the rows keep their distance from the top when the
    // panel changes height.
    v->SetAutoresizingMask(pk::kViewMinYMargin);
    AddSubview(v);
  }
  SetAutoresizingMask(pk::kViewWidthSizable | pk::kViewHeightSizable);
}

CommentsReviewPanel::~CommentsReviewPanel() {
  // Comes first because removing the observers needs both the relay and the controller, which the
  // next steps cut off.
  deinitialize();
  // Others may still hold the relay; clearing its pointer turns late notices into no-ops.
  if (auto* relay = static_cast<PanelRelay*>(lifetime_.get())) relay->panel = nullptr;
  if (controller_) controller_->detachDocumentLifetimeController(lifetime_.get());
}

ui::Ref<CommentsReviewPanel> CommentsReviewPanel::Create() {
  return ui::Ref<CommentsReviewPanel>::Adopt(new CommentsReviewPanel());
}

// Gives kNoSegment for any other atom, which callers must test before using the result as an
// index.
int CommentsReviewPanel::_segmentFromMarkupType(uint32_t atom) {
  if (atom == kHighlightAtom) return kHighlightSegment;
  if (atom == kUnderlineAtom) return kUnderlineSegment;
  if (atom == kStrikeOutAtom) return kStrikeOutSegment;
  return kNoSegment;
}

void CommentsReviewPanel::localize() {
  // Without a localizer the texts stay as they are, which for a new panel means empty.
  if (!GetUiLocalizer()) return;
  title_->SetStringValue(LocalizedText(kReviewPanelCaptionId));
  markupLabel_->SetStringValue(LocalizedText("ReviewPanelMarkupStileLabel"));
  lockLabel_->SetStringValue(LocalizedText("ReviewPanelEditLockLabel"));
  for (int i = 0; i < kMarkupSegments; ++i) style_->SetLabel(LocalizedText(kSegmentKeys[i]), i);
  color_->SetAccessibilityLabel(LocalizedText("ReviewPanelColorLabel"));
}

void CommentsReviewPanel::initialize() {
  // Repeated calls do nothing until deinitialize clears the flag; then a new review manager is
  // made.
  if (initialized_) return;
  localize();
  const char* images[kMarkupSegments] = {"revew-highlight", "revew-underline", "revew-strike"};
  for (int i = 0; i < kMarkupSegments; ++i)
    if (auto image = pk::Image::ImageNamed(images[i])) style_->SetImage(image.get(), i);
  if (!reviewManager_) {
    reviewManager_ = std::make_unique<ReviewManager>();
    reviewManager_->initialize();
    // The switch is hidden from the user, yet its path stays in use: onDocumentOpened unlocks
    // editing through _onPressLockUnlockEdit.
    lock_->SetHidden(true);
    lockLabel_->SetHidden(true);
    reviewManager_->popUpManager()->setBlockGetContentView([this]() -> pk::View* {
      // The block is asked later, when a content view is needed, so the controller may be set
      // after initialize but must be there by then.
      if (!controller_) NotInitialized("-[ReviewPanel getContentView]", __LINE__);
      return controller_->getPDFDocumentView();
    });
    reviewManager_->annotsManager()->setParentView(this);
  }
  color_->initialize();
  color_->setColorSegmentedControllerDelegate(this);
  setEnabledAllComponents(false);
  // The control as a whole is on while its segments are off, so that each segment can later be
  // enabled singly.
  style_->SetEnabled(true);
  for (int i = 0; i < kMarkupSegments; ++i) style_->SetEnabled(false, i);
  color_->SetEnabled(false);
  initialized_ = true;
  selectedSegmentId_ = kNoSegment;
}

// Runs from the controller's destructor and again from the panel's own, so each step must bear
// repeating.
void CommentsReviewPanel::deinitialize() {
  if (observing_) Observe(false);
  // The subscribed callback holds a bare pointer to the panel and must not outlive it.
  onDocViewCreated_.disconnect();
  if (reviewManager_) {
    reviewManager_->deinitialize();
    reviewManager_.reset();
  }
  if (color_) color_->setColorSegmentedControllerDelegate(nullptr);
  initialized_ = false;
}

void CommentsReviewPanel::SetPdfViewController(IDocumentController* controller) {
  // The window kit hands over the window's render window; the panel works
  // with the document view controller that owns it.
  PDFDocumentViewController* found = nullptr;
  if (controller)
    for (const auto& window : pk::Application::Shared()->Windows()) {
      auto* main = dynamic_cast<MainWindowControllerProtocol*>(window->NextResponder());
      PDFDocumentViewController* candidate = main ? main->PDFViewController() : nullptr;
      // Matches by identity of the render window. If several windows match, the last wins; if none
      // does, or controller is null, the panel is left without a controller.
      if (candidate && static_cast<IDocumentController*>(candidate->RenderWindow().get()) == controller) found = candidate;
    }
  setPdfViewController(found);
}

void CommentsReviewPanel::setPdfViewController(PDFDocumentViewController* controller) {
  // Leaves the old controller before joining the new one, so document notices come from one
  // controller at a time.
  if (controller_ && lifetime_) controller_->detachDocumentLifetimeController(lifetime_.get());
  controller_ = controller;
  if (!controller_) return;
  // Made on first need and then kept for later controllers.
  if (!lifetime_) lifetime_ = ui::Ref<ui::Object>::Adopt(new PanelRelay(this));
  controller_->attachDocumentLifetimeController(lifetime_.get());
}

CommandManagerMac* CommentsReviewPanel::Commands() const {
  pk::View* view = controller_ ? controller_->getPDFDocumentView() : nullptr;
  return view ? GetCommandManagerForView(view) : nullptr;
}

// Sets the three segments alike: they are on when there is a review manager, editing is not locked
// and the selection is not empty.
void CommentsReviewPanel::UpdateMarkupSegments() {
  bool selected = false;
  IPfdViewSelectionController* selections = controller_ ? controller_->getPfdViewSelectionController() : nullptr;
  if (selections) {
    const auto selection = selections->GetSelection();
    selected = !CommandBaseRespondToController::_selectionIsEmpty(selection);
  }
  const bool enabled = reviewManager_ && !reviewManager_->editModeIsLocked() && selected;
  for (int i = 0; i < kMarkupSegments; ++i) style_->SetEnabled(enabled, i);
}

void CommentsReviewPanel::setEnabledAllComponents(bool enabled) {
  // Passing true does not switch the controls on here. The colour control is enabled by
  // _onPressLockUnlockEdit, the segments by UpdateMarkupSegments or by command notices.
  if (!enabled) {
    color_->SetEnabled(false);
    for (int i = 0; i < kMarkupSegments; ++i) style_->SetEnabled(false, i);
  }
  _notifierOnChangedEnabled(enabled);
  if (reviewManager_ && reviewManager_->editModeIsLocked()) _doUnpressAction();
}

void CommentsReviewPanel::_notifierOnChangedEnabled(bool enabled) {
  if (!reviewManager_) return;
  AnnotsManager* annots = reviewManager_->annotsManager();
  if (enabled) {
    // Thrown before anything is subscribed, so a missing controller leaves the managers as they
    // were.
    if (!controller_) NotInitialized("-[ReviewPanel _notifierOnChangedEnabled:]", __LINE__);
    const SODetails::ServiceObjectWeakReference view(controller_->getDocumentViewWeak().get());
    const SODetails::ServiceObjectWeakReference document(controller_->getDocumentWeak().get());
    if (AnnotationPopUpManager* popups = reviewManager_->popUpManager())
      popups->subscribeAnnotsEventsWithPdfViewController(controller_);
    reviewManager_->setDocViewWeak(view);
    if (annots) {
      annots->setDocumentWeak(document);
      annots->setDocumentViewWeak(view);
      annots->setParentView(controller_->getPDFDocumentView());
    }
    // Hands the current colour to the manager now, since otherwise it would hear of it at the next
    // change.
    onColorChanged();
  } else {
    if (AnnotationPopUpManager* popups = reviewManager_->popUpManager()) popups->unsubscribe();
    if (annots) annots->setDocumentWeak(SODetails::ServiceObjectWeakReference());
  }
  // Follows both branches, so these calls already meet the new document reference, or the empty
  // one.
  if (annots) annots->setDocumentIsLocked();
  reviewManager_->notifierOnLockEditMode();
}

void CommentsReviewPanel::_doUnpressAction() {
  if (reviewManager_) reviewManager_->onDoUnpressAction();
  for (int i = 0; i < kMarkupSegments; ++i) style_->SetSelected(false, i);
  selectedSegmentId_ = kNoSegment;
}

void CommentsReviewPanel::onPressSegmentedController(ui::Object* sender) {
  auto* control = dynamic_cast<pk::SegmentedControl*>(sender);
  if (reviewManager_ && !reviewManager_->editModeIsLocked() && control) {
    const int segment = control->SelectedSegment();
    if (segment >= kHighlightSegment && segment <= kStrikeOutSegment && segment != selectedSegmentId_) {
      if (segment == kHighlightSegment) reviewManager_->onPressHighlight();
      else if (segment == kUnderlineSegment) reviewManager_->onPressUnderline();
      else reviewManager_->onPressStrikeOut();
      selectedSegmentId_ = segment;
    }
  }
  // Reached after each press, also one refused because of the lock. It clears the selection and
  // selectedSegmentId_, which makes the segments momentary: pressing Highlight twice calls
  // onPressHighlight twice.
  _doUnpressAction();
}

void CommentsReviewPanel::_onPressLockUnlockEdit(bool unlocked) {
  color_->SetEnabled(unlocked);
  if (!controller_) NotInitialized("-[ReviewPanel _onPressLockUnlockEdit:]", __LINE__);
  // With no document the lock count is left alone, but the manager is still told below.
  if (const auto document = controller_->getDocumentWeak()) {
    unsigned state = 0;
    // The state is a set of bits, and just kEditLock is tested. Unlocking with the bit clear, or
    // locking with it set, changes nothing, so repeated calls do not pile up locks.
    document->GetLockedState(&state);
    // Only a lock this panel's path took is released: a second unlock
    // would fail on a count already at 0.
    if (unlocked && (state & kEditLock) != 0)
      document->UnlockDocument(kEditLock);
    else if (!unlocked && (state & kEditLock) == 0)
      document->LockDocument(kEditLock);
  }
  if (!reviewManager_) return;
  reviewManager_->onPressLockUnlockEdit(unlocked);
  if (reviewManager_->editModeIsLocked()) _doUnpressAction();
  // Must follow onPressLockUnlockEdit, because it reads the lock mode that call has just changed.
  UpdateMarkupSegments();
}

void CommentsReviewPanel::onCommandStateChangedEventHandler(ui::Object* parameter) {
  const auto* param = dynamic_cast<const _CmdATMA_OnSelChanged_Param*>(parameter);
  // Parameters of another type, and null, are ignored.
  if (!param) return;
  const int segment = _segmentFromMarkupType(param->markupType());
  if (segment == kNoSegment) return;
  // Changes the one segment the notice is about, while UpdateMarkupSegments sets them all.
  style_->SetEnabled(param->isEnabled(), segment);
}

void CommentsReviewPanel::onColorChanged() {
  if (reviewManager_) reviewManager_->onSelectedColor(color_->selectedColor());
}

void CommentsReviewPanel::Observe(bool add) {
  CommandManagerMac* manager = Commands();
  // With no command manager or relay nothing happens, and observing_ keeps its value.
  if (!manager || !lifetime_) return;
  for (uint32_t atom : {kUnderlineCommand, kHighlightCommand, kStrikeOutCommand}) {
    CommandMac* command = manager->CommandByClassName(atom);
    if (!command) {
      // A missing command is an error when adding; when removing there is simply nothing to detach
      // from.
      if (add) NotInitialized("-[ReviewPanel onDocumentOpened:]", __LINE__);
      continue;
    }
    if (ui::NotificationCenter* center = command->GetNotificationCenter()) {
      if (add) center->AddObserver(lifetime_.get());
      else center->RemoveObserver(lifetime_.get());
    }
  }
  observing_ = add;
}

void CommentsReviewPanel::onDocumentOpened(const SODetails::ServiceObjectWeakReference*) {
  // Drops the earlier registration first, so that opening twice without a close does not register
  // the relay twice.
  if (observing_) Observe(false);
  Observe(true);
  if (!controller_) {
    onDocViewCreated_.disconnect();
    return;
  }
  // The unlock waits for the document view, which the parent view set below depends on.
  onDocViewCreated_ = controller_->subscribe2OnDocumentViewCreated([this] {
    if (reviewManager_ && reviewManager_->annotsManager())
      reviewManager_->annotsManager()->setParentView(controller_->getPDFDocumentView());
    try {
      _onPressLockUnlockEdit(true);
    } catch (const ServiceObjectException&) {
      // The document went before its view was shown.
    }
    // Ends the subscription after the first view, so editing is unlocked once per opened document.
    // It is also reached after the exception caught above.
    onDocViewCreated_.disconnect();
  });
}

void CommentsReviewPanel::onDocumentClosed() {
  // Closes the pop-up while the manager still exists; the manager itself stays for the next
  // document.
  if (reviewManager_)
    if (AnnotationPopUpManager* popups = reviewManager_->popUpManager()) popups->onClosePress();
  if (observing_) Observe(false);
}

void CommentsReviewPanel::RefreshNSColorPanel() {
  if (!pk::ColorPanel::SharedExists()) return;
  pk::ColorPanel* panel = pk::ColorPanel::Shared();
  if (!panel->IsVisible()) {
    panel->Close();
    return;
  }
  // The press handler asks its sender which segment is selected, so this selection makes the call
  // below act as a press on segment 1 and take over the visible colour panel again.
  color_->SetSelected(true, 1);
  color_->_onColorSegmentedControllerPress(color_.get());
}

bool CommentsReviewPanel::RespondsToAction(const ui::Selector& action) const {
  return action.Name() == kStyleAction || action.Name() == kLockAction || pk::View::RespondsToAction(action);
}

bool CommentsReviewPanel::TryToPerform(const ui::Selector& action, ui::Object* sender) {
  if (action.Name() == kStyleAction) {
    onPressSegmentedController(sender);
    return true;
  }
  if (action.Name() == kLockAction) {
    auto* button = dynamic_cast<pk::Button*>(sender);
    // On means unlocked. A sender that is not a button counts as off and so locks.
    _onPressLockUnlockEdit(button && button->State() == pk::kOnState);
    return true;
  }
  return pk::View::TryToPerform(action, sender);
}


// ---- the controller ----

ui::Ref<ReviewPanelController> ReviewPanelController::Create() {
  return ui::Ref<ReviewPanelController>::Adopt(new ReviewPanelController());
}

ReviewPanelController::~ReviewPanelController() {
  // Goes through panel(), which gives null if the view was never loaded, so destruction does not
  // create a panel.
  if (CommentsReviewPanel* view = panel()) view->deinitialize();
}

void ReviewPanelController::LoadView() {
  ui::Ref<CommentsReviewPanel> made = CommentsReviewPanel::Create();
  SetView(made.get());
  // The view is built in code, so the wake-up call is made by hand. It must follow SetView,
  // because panel() finds the panel through the controller's view.
  AwakeFromNib();
}

void ReviewPanelController::AwakeFromNib() {
  if (CommentsReviewPanel* view = panel()) view->initialize();
}

CommentsReviewPanel* ReviewPanelController::panel() const {
  auto* self = const_cast<ReviewPanelController*>(this);
  // The loaded test comes first because GetView loads a missing view, which a mere query must not
  // do.
  return self->IsViewLoaded() ? dynamic_cast<CommentsReviewPanel*>(self->GetView()) : nullptr;
}

// ---- the module ----

int32_t CommentsPanelRegistrationState() { return State(); }
void SetCommentsPanelRegistrationState(int32_t state) { State() = state; }

pk::View* CreateCommentsPanelView() {
  if (State() != kReviewRegistered) return nullptr;
  auto& controllers = Controllers();
  if (!controllers) controllers = std::make_unique<std::map<pk::View*, ui::Ref<ReviewPanelController>>>();
  ui::Ref<ReviewPanelController> controller = ReviewPanelController::Create();
  // This first GetView runs LoadView, so the panel is already initialized when it is returned. The
  // pointer is not owned by the caller: the map's controller keeps the view alive until
  // ReleaseCommentsPanelView.
  pk::View* view = controller->GetView();
  (*controllers)[view] = controller;
  return view;
}

void ReleaseCommentsPanelView(pk::View* view) {
  auto& controllers = Controllers();
  // Works in the registered state only, so panels must be released before that state is changed.
  if (State() != kReviewRegistered || !view || !controllers) return;
  // Drops the map's reference to the controller; a view that is not in the map changes nothing.
  controllers->erase(view);
  // Returns to the null map of the start, which LiveCommentsPanels reports as 0.
  if (controllers->empty()) controllers.reset();
}

const char* CommentsPanelCaptionId() { return State() == kReviewRegistered ? kReviewPanelCaptionId : nullptr; }

std::size_t LiveCommentsPanels() {
  auto& controllers = Controllers();
  return controllers ? controllers->size() : 0;
}

bool CommentsPanelInputHandlersRegistered() { return InputHandlersRegistered(); }
// Just records the flag; no handler is installed here.
void SetCommentsPanelInputHandlersRegistered(bool registered) { InputHandlersRegistered() = registered; }

}  // namespace UI
