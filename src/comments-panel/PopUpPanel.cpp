// The pop-up note's window, its drawn body with the pointer triangle, its
// image buttons and its text.
#include <algorithm>
#include <cmath>

#include "PopUpNote.h"
#include "pk/ScrollViews.h"
#include "pk/Text.h"
#include "ui/LocalizedControls.h"

namespace UI {

namespace {

// Every button sends this one action. RespondsToAction and TryToPerform compare against the same
// constant, and the sender's id then tells the buttons apart.
constexpr const char* kButtonAction = "_onBtnPress:";
constexpr const char* kFontName = "Helvetica";
constexpr double kCornerRadius = 5;
// Twice kCornerRadius, so RoundedRect keeps the full radius of 5. A lower band would get smaller
// corners, while DrawRect still places its straight fills by kCornerRadius.
constexpr double kRoundedBandHeight = 10;
constexpr double kTitleLineWidth = 0.5;
constexpr int kColorComponentMax = 255;
constexpr int kColorComponentCount = 256;
constexpr int kArcSteps = 6;
constexpr double kTextAlpha = 0.75;
// The author and date colour when none is given.
const pk::Color kDefaultFieldColor{0.470588, 0.470588, 0.37255, 1.0};
const pk::Color kBandLineColor{0.5, 0.5, 0.5, 1.0};
const pk::Color kWindowBackground{0.93, 0.93, 0.93, 1.0};

// A rectangle with all four corners rounded, as a polygon.
std::vector<pk::Point> RoundedRect(pk::Rect r, double radius) {
  // The radius is held to half the shorter side so that opposite arcs cannot cross. A band 10 high
  // allows exactly 5.
  radius = std::min({radius, r.size.width / 2, r.size.height / 2});
  const double x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
  // The arc centres run counterclockwise from the bottom right, with y upward. The order matters
  // because the polygon's straight edges are simply the joins between one arc's last point and the
  // next arc's first.
  const struct {
    double cx, cy, from;
  } corners[] = {{x1 - radius, y0 + radius, -M_PI / 2}, {x1 - radius, y1 - radius, 0},
                 {x0 + radius, y1 - radius, M_PI / 2},  {x0 + radius, y0 + radius, M_PI}};
  std::vector<pk::Point> points;
  for (const auto& c : corners)
    for (int i = 0; i <= kArcSteps; ++i) {
      const double a = c.from + (M_PI / 2) * i / kArcSteps;
      points.push_back({c.cx + radius * std::cos(a), c.cy + radius * std::sin(a)});
    }
  return points;
}

// Maps 0..1 to 0..255, cutting off the fraction: 0.5098 gives 129 and 1.0 gives 255. Values
// outside the range are held to its ends.
int Component(double value) {
  value = std::max(0.0, value);
  if (value > 1) return kColorComponentMax;
  return static_cast<int>(value * kColorComponentMax) % kColorComponentCount;
}

}  // namespace

// ---- the button ----

AnnotationPopUpPanelButton::AnnotationPopUpPanelButton(uint32_t id) : pk::Button({{0, 0}, {14, 14}}), btnId_(id) {
  SetImagePosition(pk::ImagePosition::ImageOnly);
  SetControlSize(pk::ControlSize::Small);
  SetBezelStyle(pk::BezelStyle::SmallSquare);
  SetButtonType(pk::ButtonType::MomentaryChange);
  SetBordered(false);
}

ui::Ref<AnnotationPopUpPanelButton> AnnotationPopUpPanelButton::initWithId(uint32_t id) {
  return ui::Ref<AnnotationPopUpPanelButton>::Adopt(new AnnotationPopUpPanelButton(id));
}

void AnnotationPopUpPanelButton::DrawBezel(pk::Rect frame) {
  if (highlights_) pk::Button::DrawBezel(frame);
}

// ---- the text ----

bool CommentsTextView::BecomeFirstResponder() {
  // The delegate hears first, so the panel can clear the placeholder before the base class takes
  // the focus.
  if (firstResponder_) firstResponder_->onBecomeFirstResponder();
  return pk::TextView::BecomeFirstResponder();
}

bool CommentsTextView::ResignFirstResponder() {
  // The save is reported before the base class gives up the focus. The panel already has the typed
  // text by then, because TextDidChange copies each edit.
  if (firstResponder_) firstResponder_->onResignFirstResponder();
  return pk::TextView::ResignFirstResponder();
}

// The menu is built anew on each call and held in menu_, so the returned plain pointer is the
// view's own and lasts only until the next call replaces it.
pk::Menu* CommentsTextView::MenuForEvent(const pk::Event&) {
  // The text editing menu a text view offers, cut down to the clipboard
  // actions and titled in the interface language. The items have no
  // target: they go to the first responder, the text itself.
  const struct {
    const char16_t* title;
    const char* action;
    const char* key;
  } standard[] = {{u"Cut", "cut:", "ButtonCutCaption"},
                  {u"Copy", "copy:", "ButtonCopyCaption"},
                  {u"Paste", "paste:", "ButtonPasteCaption"},
                  {u"Select All", "selectAll:", nullptr}};
  menu_ = pk::Menu::Create(u"");
  UiLocalizer* localizer = GetUiLocalizer();
  for (const auto& entry : standard) {
    // An entry without a caption key is left out of the menu, which drops Select All.
    if (!entry.key) continue;
    ui::Ref<pk::MenuItem> item = pk::MenuItem::Create(entry.title, ui::Selector(entry.action));
    // The English title stays when there is no localizer, no entry for the key or an empty entry.
    if (localizer)
      if (auto text = localizer->localizingNameForKey(entry.key); text && !text->empty()) item->SetTitle(*text);
    menu_->AddItem(item.get());
  }
  return menu_.get();
}

// ---- the view ----

ui::Ref<AnnotationPopUpView> AnnotationPopUpView::initWithFrame(pk::Rect frame) {
  return ui::Ref<AnnotationPopUpView>::Adopt(new AnnotationPopUpView(frame));
}

// The body's size without the triangle: a 270 by 166 view gives 270 by 157. The origin is right
// only for a triangle at the top; DrawRect raises the body itself in the other case.
pk::Rect AnnotationPopUpView::contentRect() const {
  return {{0, 0}, {Bounds().size.width, Bounds().size.height - kTriangelHeight}};
}

pk::Point AnnotationPopUpView::triangleTip() const {
  const double cx = 0.5 * Bounds().size.width + offset_;
  return {cx, atTop_ ? Bounds().size.height : 0};
}

// alignment_ records the layout the subviews are in now: 1 for a triangle at the top, 0 for one at
// the bottom. They move only when it disagrees with atTop_, so repeated calls do not add up.
// Turning the triangle to the bottom lifts a button from y 10 to 19, and turning it back returns
// it to 10.
void AnnotationPopUpView::layoutSubView() {
  double dy = 0;
  if (atTop_ && alignment_ != 1) {
    dy = -kTriangelHeight;
    alignment_ = 1;
  } else if (!atTop_ && alignment_ != 0) {
    dy = kTriangelHeight;
    alignment_ = 0;
  }
  if (dy == 0) return;
  for (const ui::Ref<pk::View>& sub : Subviews()) {
    const pk::Rect f = sub->Frame();
    sub->SetFrameOrigin({f.origin.x, f.origin.y + dy});
  }
}

void AnnotationPopUpView::DrawRect(const pk::Rect&) {
  pk::GraphicsContext* g = pk::GraphicsContext::Current();
  if (!g) return;
  g->SaveGraphicsState();
  // Brings the subviews into line before the body is painted, in case the triangle changed sides
  // since the last layout.
  layoutSubView();
  const pk::Rect r = contentRect(), b = Bounds();
  const pk::Rect body = atTop_ ? r : pk::Rect{{0, kTriangelHeight}, r.size};
  const pk::Rect tri = atTop_ ? pk::Rect{{0, b.size.height - kTriangelHeight}, {b.size.width, kTriangelHeight}}
                              : pk::Rect{{0, 0}, {b.size.width, kTriangelHeight}};
  const pk::Color title = color_.value_or(defaultTitleColor());
  const double x = body.origin.x, y = body.origin.y, w = body.size.width, h = body.size.height;
  const pk::Rect topBand{{x, y + h - kRoundedBandHeight}, {w, kRoundedBandHeight}};
  g->SetFillColor(kWindowBackground);
  g->FillPolygon(RoundedRect(topBand, kCornerRadius));
  g->SetFillColor(title);
  g->FillPolygon(RoundedRect(topBand, kCornerRadius));
  // Starts at the band's lower edge and stops one radius below the top, covering the lower half of
  // the rounded strip and so squaring its bottom corners. With a body 157 high at y 0 it fills 127
  // to 152, over a strip from 147 to 157.
  g->FillRect({{x, y + h - kTitleHeight}, {w, kTitleHeight - kCornerRadius}});
  g->SetFillColor(kBandLineColor);
  g->FillRect({{x, y + h - kTitleHeight}, {w, kTitleLineWidth}});
  g->SetFillColor(pk::Color::White());
  g->FillPolygon(RoundedRect({{x, y}, {w, kRoundedBandHeight}}, kCornerRadius));
  // The same overlap at the bottom: the rounded strip covers 0 to 10 and this fill 5 to 127,
  // ending just where the separator line begins.
  g->FillRect({{x, y + kCornerRadius}, {w, h - kTitleHeight - kCornerRadius}});
  // The triangle continues the title band upward or the body downward.
  const double side = kSideOfTriangel, cx = 0.5 * tri.size.width + offset_;
  // y0 is the tip's height, on the view's outer edge, and direction leads from it back to the
  // body. For a 270 by 166 view with the triangle on top and no offset, the corners are (125,
  // 157), (145, 157) and (135, 166).
  const double y0 = atTop_ ? tri.origin.y + tri.size.height : 0;
  const double direction = atTop_ ? -1 : 1;
  g->SetFillColor(atTop_ ? title : pk::Color::White());
  g->FillPolygon({{cx - side, y0 + direction * kTriangelHeight}, {cx + side, y0 + direction * kTriangelHeight}, {cx, y0}});
  g->RestoreGraphicsState();
  for (const ui::Ref<pk::View>& sub : Subviews()) sub->SetNeedsDisplay(true);
}

// ---- the panel ----

ui::Ref<AnnotationPopUpPanel> AnnotationPopUpPanel::Create() {
  return ui::Ref<AnnotationPopUpPanel>::Adopt(new AnnotationPopUpPanel());
}

// The text view is reference counted and may outlive the panel, while its responder delegate is a
// plain pointer back to it, so both links are cut here.
AnnotationPopUpPanel::~AnnotationPopUpPanel() {
  if (text_) {
    text_->SetDelegate(nullptr);
    text_->setCommentsTextViewFirstResponderDelegate(nullptr);
  }
}

// A weighted root mean square of the components. The weights add up to 1, so a grey keeps about
// its own value. The default title colour gives 255, 236 and 129 and a result of 235, hence dark
// text; pure blue gives 66, hence light text.
int AnnotationPopUpPanel::titleLuminance(const pk::Color& color) {
  const int r = Component(color.red), g = Component(color.green), b = Component(color.blue);
  const float sum = 0.241f * float(r * r) + 0.691f * float(g * g) + 0.068f * float(b * b);
  return static_cast<int>(std::sqrt(static_cast<double>(sum)));
}

bool AnnotationPopUpPanel::isDarkText(const std::optional<pk::Color>& color) {
  // No colour means the default title colour, which is light enough for dark text.
  return !color || titleLuminance(*color) > kDarkTextLuminance;
}

// Needs the content view to be set already. A missing image leaves the button in place and
// working, only without a picture.
ui::Ref<AnnotationPopUpPanelButton> AnnotationPopUpPanel::AddButton(uint32_t id, const char* image, pk::Rect frame) {
  ui::Ref<AnnotationPopUpPanelButton> button = AnnotationPopUpPanelButton::initWithId(id);
  if (auto named = pk::Image::ImageNamed(image)) button->SetImage(named.get());
  button->SetFrame(frame);
  button->SetTarget(this);
  button->SetAction(ui::Selector(kButtonAction));
  ContentView()->AddSubview(button.get());
  buttons_.push_back(button);
  return button;
}

void AnnotationPopUpPanel::initialize() {
  // The window and its controls are built once; later calls change nothing.
  if (built_) return;
  contentString_.clear();
  Init({{0, 0}, kSize}, pk::kBorderlessWindowMask);
  ui::Ref<AnnotationPopUpView> view = AnnotationPopUpView::initWithFrame({{0, 0}, kSize});
  SetContentView(view.get());
  SetAcceptsMouseMovedEvents(true);
  SetLevel(pk::kPopUpMenuWindowLevel);
  SetOpaque(false);
  SetBackgroundColor(pk::Color::Clear());
  SetHasShadow(true);
  view->setDrawTriangelAtTop(false);
  // The frames below are worked out for a triangle at the top, so the alignment is set to match.
  // Otherwise the first layoutSubView would shift them all by the triangle's height.
  view->setSubViewAlignment(1);
  view->setDrawTriangelAtTop(true);

  const double B = kBorderOffset, I = kInnerOffset, T = AnnotationPopUpView::kTitleHeight, F = kFieldHeight;
  const pk::Rect cr = view->contentRect();
  ui::Ref<pk::Font> font = pk::Font::WithName(kFontName, pk::kSmallSystemFontSize);
  const double authorWidth = 110;
  // Centred in the title band: 157 - 30 + 8 puts the field at y 135. The author takes x 10 to 120
  // and the date 125 to 236, which leaves the close button at 248 free.
  const pk::Rect authorFrame{{B, cr.size.height - T + (T - F) / 2}, {authorWidth, F}};
  author_ = ui::Ref<pk::TextField>::Adopt(new pk::TextField(authorFrame));
  date_ = ui::Ref<pk::TextField>::Adopt(new pk::TextField(
      {{authorFrame.origin.x + authorWidth + I, authorFrame.origin.y}, {cr.size.width - 3 * B - authorWidth - I - F, F}}));
  for (pk::TextField* field : {author_.get(), date_.get()}) {
    field->SetControlSize(pk::ControlSize::Small);
    field->SetBezeled(false);
    field->SetDrawsBackground(false);
    field->SetEditable(false);
    field->SetSelectable(false);
    field->SetFont(font.get());
    view->AddSubview(field);
  }
  author_->SetAlignment(pk::TextAlignment::Left);
  author_->SetLineBreakMode(pk::LineBreakMode::Clipping);
  date_->SetAlignment(pk::TextAlignment::Right);
  setTextColor(std::nullopt);

  // Lies between the button row and the title band: y 34 and height 83, so it ends at 117, 10
  // below the band.
  const pk::Rect area{{B, 2 * B + F}, {cr.size.width - 2 * B, cr.size.height - T - (2 * B + F) - B}};
  scroll_ = ui::Ref<pk::ScrollView>::Adopt(new pk::ScrollView(area));
  scroll_->SetHasVerticalScroller(true);
  if (pk::Scroller* scroller = scroll_->VerticalScroller()) scroller->SetControlSize(pk::ControlSize::Small);
  text_ = ui::Ref<CommentsTextView>::Adopt(new CommentsTextView(area));
  // Narrower than the scroll area by the scroller's width, so the text does not run beneath it.
  text_->SetFrameSize({area.size.width - pk::Scroller::ScrollerWidth(), area.size.height});
  text_->SetEditable(true);
  text_->SetSelectable(true);
  text_->SetAlignment(pk::TextAlignment::Left);
  text_->SetFont(font.get());
  text_->SetDelegate(this);
  text_->setCommentsTextViewFirstResponderDelegate(this);
  text_->SetFieldEditor(true);
  scroll_->SetDocumentView(text_.get());
  view->AddSubview(scroll_.get());

  const double W = cr.size.width, S = kButtonSide;
  const double tall = S + 2;
  // Reply and delete stand at the left, at x 10 and 26; previous and next at the right, at 227 and
  // 248. The close button shares the next button's x, up in the title band.
  AddButton(kPopUpReplyButton, "reply-annotation-pop-up", {{B, B}, {S, tall}});
  AddButton(kPopUpDeleteButton, "delete-annotation-pop-up", {{S + B + 2, B}, {S, tall}});
  AddButton(kPopUpNextButton, "arrow-next-annotation-pop-up", {{W - S - B + 2, B}, {S, S}});
  AddButton(kPopUpPreviousButton, "arrow-prew-annotation-pop-up", {{W - 2 * S - B - I, B}, {S, S}});
  ui::Ref<AnnotationPopUpPanelButton> close =
      AddButton(kPopUpCloseButton, "close-annotation-pop-up", {{W - S - B + 2, cr.size.height - T + (T - S) / 2 + 1}, {S, S}});
  close->setHighlightsWhenPressed(false);
  closeImage_ = "close-annotation-pop-up";
  beforeShowing_ = false;
  built_ = true;
}

void AnnotationPopUpPanel::deinitialize() {
  // From here on button() finds nothing, so setEnabledBtn has no effect and setCurrentTitleColor
  // leaves the close image alone.
  buttons_.clear();
  beforeShowing_ = false;
}

AnnotationPopUpView* AnnotationPopUpPanel::popUpView() const {
  // Null until initialize has set the content view, which is why the callers test the result.
  return dynamic_cast<AnnotationPopUpView*>(ContentView());
}

AnnotationPopUpPanelButton* AnnotationPopUpPanel::button(uint32_t id) const {
  for (const auto& b : buttons_)
    if (b->btnId() == id) return b.get();
  return nullptr;
}

void AnnotationPopUpPanel::setAuthor(const std::u16string& author) {
  if (author_) author_->SetStringValue(author);
}
std::u16string AnnotationPopUpPanel::getAuthor() const { return author_ ? author_->StringValue() : std::u16string(); }
void AnnotationPopUpPanel::setDate(const std::u16string& date) {
  if (date_) date_->SetStringValue(date);
}
std::u16string AnnotationPopUpPanel::getDate() const { return date_ ? date_->StringValue() : std::u16string(); }

// Changes only what is shown and does not itself set contentString_, so a placeholder can be
// displayed without being stored here as the note's text.
void AnnotationPopUpPanel::setAnnotationContent(const std::u16string& text) {
  if (!text_) return;
  text_->SetString(text);
  text_->SetSelectedRange({0, 0});
}

void AnnotationPopUpPanel::setEditableCommentsTextView(bool editable) {
  if (!text_) return;
  // A read-only note also loses selection, so its text cannot be marked for copying.
  text_->SetEditable(editable);
  text_->SetSelectable(editable);
  text_->SetFieldEditor(editable);
}

void AnnotationPopUpPanel::setEnabledBtn(bool enabled, uint32_t id) {
  if (AnnotationPopUpPanelButton* b = button(id)) b->SetEnabled(enabled);
}

void AnnotationPopUpPanel::setTextColor(std::optional<pk::Color> color) {
  const pk::Color c = color.value_or(kDefaultFieldColor);
  if (author_) author_->SetTextColor(c);
  if (date_) date_->SetTextColor(c);
}

// The view merely stores the colour; update() asks for the redraw. Without a colour the view
// paints its default and the text is dark.
void AnnotationPopUpPanel::setCurrentTitleColor(std::optional<pk::Color> color) {
  if (AnnotationPopUpView* view = popUpView()) view->setCurrentTitleColor(color);
  const bool dark = isDarkText(color);
  pk::Color text = dark ? pk::Color::Black() : pk::Color::White();
  text.alpha = kTextAlpha;
  setTextColor(text);
  // The name follows the text shade, so the cross stays visible on the title. It is remembered
  // even if no such image is found.
  closeImage_ = dark ? "close-annotation-pop-up-b" : "close-annotation-pop-up-w";
  if (AnnotationPopUpPanelButton* close = button(kPopUpCloseButton))
    if (auto image = pk::Image::ImageNamed(closeImage_)) close->SetImage(image.get());
}

void AnnotationPopUpPanel::setTriangelXCenterOffset(int offset) {
  if (AnnotationPopUpView* view = popUpView()) view->setTriangelXCenterOffset(offset);
}

void AnnotationPopUpPanel::update() {
  if (pk::View* view = ContentView()) view->SetNeedsDisplay(true);
}

void AnnotationPopUpPanel::close() {
  // Cleared before hiding, so that a loss of focus caused by the hiding is not reported as a save.
  beforeShowing_ = false;
  // The panel is kept for the next note: it is hidden, not destroyed.
  if (!IsClosed()) OrderOut();
}

void AnnotationPopUpPanel::setFrameTopLeftPoint(pk::Point topLeft) {
  // The frame's origin is its bottom left corner: a top left of (100, 500) with height 166 gives
  // the origin (100, 334).
  SetFrameOrigin({topLeft.x, topLeft.y - Frame().size.height});
}

void AnnotationPopUpPanel::initializeBeforeShowing() {
  // Takes the focus off the text before the new content goes in. While beforeShowing_ is still
  // false, the text's resignation saves nothing, and the placeholder stays until the user enters
  // the text.
  MakeFirstResponder(ContentView());
  // Works on a copy: contentString_ stays empty under the placeholder, which is how
  // onBecomeFirstResponder knows to clear it.
  std::u16string shown = contentString_;
  if (shown.empty())
    if (UiLocalizer* localizer = GetUiLocalizer())
      shown = localizer->localizingNameForKey("AnnotationAddACommentLabel").value_or(std::u16string());
  setAnnotationContent(shown);
  if (AnnotationPopUpView* view = popUpView()) view->layoutSubView();
  // Set last: from now until close() or deinitialize(), losing the text focus asks for a save.
  beforeShowing_ = true;
}

void AnnotationPopUpPanel::_onBtnPress(ui::Object* sender) {
  auto* button = dynamic_cast<AnnotationPopUpPanelButton*>(sender);
  // A press without a delegate, or from a sender that is not one of the note's buttons, is
  // ignored. The delegate receives the panel as sender, not the button.
  if (!delegate_ || !button) return;
  switch (button->btnId()) {
    case kPopUpDeleteButton: delegate_->onDeletePress(this); break;
    case kPopUpNextButton: delegate_->onNextAnnotationPress(this); break;
    case kPopUpPreviousButton: delegate_->onPreviousAnnotationPress(this); break;
    case kPopUpCloseButton: delegate_->onClosePress(this); break;
    case kPopUpReplyButton: delegate_->onReplyPress(this); break;
    default: break;
  }
}

bool AnnotationPopUpPanel::RespondsToAction(const ui::Selector& action) const {
  return action.Name() == kButtonAction || pk::Panel::RespondsToAction(action);
}

bool AnnotationPopUpPanel::TryToPerform(const ui::Selector& action, ui::Object* sender) {
  if (action.Name() == kButtonAction) {
    _onBtnPress(sender);
    // The action counts as handled even when _onBtnPress ignored the sender, so it is not passed
    // to the base class.
    return true;
  }
  return pk::Panel::TryToPerform(action, sender);
}

void AnnotationPopUpPanel::TextDidChange(pk::TextView* view) {
  // Keeps contentString_ equal to the edited text, so the text at hand when a save is reported is
  // the latest.
  if (view == text_.get()) contentString_ = view->String();
}

bool AnnotationPopUpPanel::TextViewDoCommandBySelector(pk::TextView* view, const ui::Selector& command) {
  const std::string& name = command.Name();
  // Swallowed: this command neither breaks the line nor saves.
  if (name == "insertNewlineIgnoringFieldEditor:") return true;
  if (name == "insertNewline:") {
    // Return saves the note instead of adding a line.
    if (delegate_) delegate_->onPressSaveContext();
    return true;
  }
  if (name == "insertTab:") {
    // Tab goes into the text as a character, and a read-only text just ignores it. Either way the
    // command ends here.
    if (view && view->IsEditable()) view->InsertText(u"\t");
    return true;
  }
  return false;
}

void AnnotationPopUpPanel::onBecomeFirstResponder() {
  // An empty contentString_ means the view shows at most the placeholder, so nothing the user
  // wrote is lost.
  if (contentString_.empty() && text_) text_->SetString(u"");
}

void AnnotationPopUpPanel::onResignFirstResponder() {
  // The flag keeps focus changes during preparation and after closing from saving.
  if (delegate_ && beforeShowing_) delegate_->onPressSaveContext();
}

}  // namespace UI
