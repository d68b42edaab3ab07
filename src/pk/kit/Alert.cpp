#include <algorithm>
#include <cmath>

#include "KitInternal.h"
#include "pk/Alert.h"
#include "pk/Foundation.h"
#include "pk/RunLoop.h"
#include "pk/Screen.h"
#include "pk/Text.h"
#include "pk/TextEditing.h"

namespace pk {

namespace {
std::u16string gCancelTitle = u"Cancel";

const ui::Selector kButtonPressed("alertButtonPressed:");

// Geometry of the alert's content, in points.
constexpr double kStandardAlertWidth = 420;
constexpr double kMargin = 20;
constexpr double kMarkSize = 32;
// A text column grows to this share of the screen's width at the most.
constexpr double kMostScreenShare = 2.0 / 3;
constexpr double kMarginsOfText = kMargin + kMarkSize + kMargin + kMargin;
// What a label adds around its text.
constexpr double kLabelPadding = 12;
constexpr double kTextGap = 8;
constexpr double kButtonHeight = 24;
constexpr double kButtonGap = 12;
constexpr double kButtonMinWidth = 80;
constexpr double kButtonPadding = 24;
constexpr double kRowGap = 8;

void Pressed(ui::Object* self, ui::Invocation& inv) {
  auto* sender = std::any_cast<ui::Object*>(inv.GetArgument(2));
  static_cast<Alert*>(self)->ButtonPressed(dynamic_cast<Button*>(sender));
}
const ui::Class* AlertClass() {
  static const ui::Class cls("PKAlert", ui::Object::RootClass(), {{kButtonPressed, "v@:@", &Pressed}});
  return &cls;
}

// The style's mark left of the texts: a disc in the style's colour.
class AlertMark : public View {
 public:
  AlertMark(Rect frame, AlertStyle style) : View(frame), style_(style) {}
  void DrawRect(const Rect&) override {
    GraphicsContext* c = GraphicsContext::Current();
    if (!c) return;
    const Color colour = style_ == AlertStyle::Critical        ? Color{0.85, 0.15, 0.12, 1}
                         : style_ == AlertStyle::Warning       ? Color{0.95, 0.70, 0.10, 1}
                                                               : Color{0.20, 0.45, 0.85, 1};
    c->SetFillColor(colour);
    // A round mark, as a polygon fine enough at this size.
    constexpr int kSides = 24;
    const Rect b = Bounds();
    const double r = std::min(b.size.width, b.size.height) / 2;
    std::vector<Point> ring;
    for (int i = 0; i < kSides; ++i) {
      const double t = 2 * M_PI * i / kSides;
      ring.push_back({b.origin.x + r + r * std::cos(t), b.origin.y + r + r * std::sin(t)});
    }
    c->FillPolygon(ring);
  }

 private:
  AlertStyle style_;
};

ui::Ref<Font> LabelFont(bool bold) {
  return bold ? Font::BoldSystemFont(kSystemFontSize) : Font::SystemFont(kSmallSystemFontSize);
}

// A label that shows all of its text, in as many lines as it takes.
ui::Ref<TextField> Label(const std::u16string& text, bool bold, double width) {
  ui::Ref<Font> font = LabelFont(bold);
  auto field = ui::Ref<TextField>::Adopt(new TextField({{0, 0}, {width, 1}}));
  field->SetEditable(false);
  field->SetSelectable(false);
  field->SetBezeled(false);
  field->SetDrawsBackground(false);
  field->SetLineBreakMode(LineBreakMode::WordWrapping);
  field->SetFont(font.get());
  field->SetStringValue(text);
  field->SetFrameSize(field->FittingSize(width));
  return field;
}

// The width of the text column: the standard width, wider for a long line
// of text up to two thirds of the screen, where the lines then wrap.
double TextColumnWidth(const std::u16string& message, const std::u16string& informative, double standard) {
  double widest = 0;
  for (const auto& [text, bold] : {std::pair{message, true}, std::pair{informative, false}}) {
    if (text.empty()) continue;
    TextAttributes a;
    ui::Ref<Font> font = LabelFont(bold);
    a.font = font.get();
    a.wrap = false;
    widest = std::max(widest, MeasureText(text, a).width + kLabelPadding);
  }
  const double screen = MainScreen().width;
  const double most = std::max(standard, std::isfinite(screen) && screen > 0 ? screen * kMostScreenShare - kMarginsOfText
                                                                              : standard);
  return std::clamp(widest, standard, most);
}
}  // namespace

std::u16string Alert::CancelButtonTitle() { return gCancelTitle; }
void Alert::SetCancelButtonTitle(const std::u16string& title) { gCancelTitle = title; }

Alert::Alert() : ui::Object(AlertClass()) {}
Alert::~Alert() {
  if (window_ && !window_->IsClosed()) window_->Close();
}

ui::Ref<Alert> Alert::Create() { return ui::Ref<Alert>::Adopt(new Alert()); }

Button* Alert::AddButtonWithTitle(const std::u16string& title) {
  auto b = ui::Ref<Button>::Adopt(new Button({{0, 0}, {kButtonMinWidth, kButtonHeight}}));
  b->SetTitle(title);
  b->SetTag(kAlertFirstButtonReturn + int(buttons_.size()));
  b->SetTarget(this);
  b->SetAction(kButtonPressed);
  buttons_.push_back(b);
  return b.get();
}

void Alert::Build() {
  if (window_ && !window_->IsClosed()) window_->Close();
  if (buttons_.empty()) AddButtonWithTitle(u"OK");
  // Keys: Return the first button, Escape the one titled Cancel.
  for (size_t i = 0; i < buttons_.size(); ++i) {
    Button* b = buttons_[i].get();
    if (i == 0)
      b->SetKeyEquivalent(u"\r");
    else if (b->Title() == gCancelTitle)
      b->SetKeyEquivalent(u"\x1b");
    else if (b->KeyEquivalent() == u"\r" || b->KeyEquivalent() == u"\x1b")
      b->SetKeyEquivalent(u"");
  }

  const double textX = kMargin + kMarkSize + kMargin;
  const double textWidth = TextColumnWidth(message_, informative_, kStandardAlertWidth - textX - kMargin);
  const double alertWidth = textX + textWidth + kMargin;
  ui::Ref<TextField> message = Label(message_, true, textWidth);
  message->SetIdentifier("alert-message");
  ui::Ref<TextField> informative = informative_.empty() ? ui::Ref<TextField>() : Label(informative_, false, textWidth);
  if (informative) informative->SetIdentifier("alert-informative");

  // The buttons right to left from the right edge, the first at the right;
  // rows upwards when they do not fit in one.
  struct Placed {
    Button* button;
    double width;
  };
  std::vector<std::vector<Placed>> rows(1);
  double rowWidth = 0;
  const double usable = alertWidth - 2 * kMargin;
  for (const auto& b : buttons_) {
    const double w = std::min(usable, std::max(kButtonMinWidth, b->CellSize().width + kButtonPadding));
    const double need = rows.back().empty() ? w : rowWidth + kButtonGap + w;
    if (!rows.back().empty() && need > usable) {
      rows.emplace_back();
      rowWidth = w;
    } else {
      rowWidth = need;
    }
    rows.back().push_back({b.get(), w});
  }
  const double buttonsHeight = double(rows.size()) * kButtonHeight + double(rows.size() - 1) * kRowGap;
  double textHeight = message->Frame().size.height;
  if (informative) textHeight += kTextGap + informative->Frame().size.height;
  const double accessoryHeight = accessory_ ? accessory_->Frame().size.height + kTextGap : 0;
  const double contentHeight =
      kMargin + std::max(kMarkSize, textHeight + accessoryHeight) + kMargin + buttonsHeight + kMargin;

  Window* parent = sheetOn_;
  Application* app = Application::Shared();
  if (!parent) parent = app->KeyWindow() ? app->KeyWindow() : app->MainWindow();
  // A panel: the window it stands in front of stays the main window.
  window_ = ui::Ref<Window>(Panel::Create({{0, 0}, {alertWidth, contentHeight}}, kTitledWindowMask).get());
  window_->SetTitle(!title_.empty() ? title_ : UTF8(message_));
  auto content = ui::Ref<View>::Adopt(new View({{0, 0}, {alertWidth, contentHeight}}));
  window_->SetContentView(content.get());
  auto mark = ui::Ref<AlertMark>::Adopt(
      new AlertMark({{kMargin, contentHeight - kMargin - kMarkSize}, {kMarkSize, kMarkSize}}, style_));
  content->AddSubview(mark.get());
  double y = contentHeight - kMargin;
  y -= message->Frame().size.height;
  message->SetFrameOrigin({textX, y});
  content->AddSubview(message.get());
  if (informative) {
    y -= kTextGap + informative->Frame().size.height;
    informative->SetFrameOrigin({textX, y});
    content->AddSubview(informative.get());
  }
  if (accessory_) {
    y -= kTextGap + accessory_->Frame().size.height;
    accessory_->RemoveFromSuperview();
    accessory_->SetFrameOrigin({textX, y});
    content->AddSubview(accessory_.get());
  }
  double rowY = kMargin;
  for (const auto& row : rows) {
    double x = alertWidth - kMargin;
    for (const Placed& p : row) {
      x -= p.width;
      p.button->RemoveFromSuperview();
      p.button->SetFrame({{x, rowY}, {p.width, kButtonHeight}});
      content->AddSubview(p.button);
      x -= kButtonGap;
    }
    rowY += kButtonHeight + kRowGap;
  }
  if (parent && !parent->IsClosed()) {
    const Rect pr = parent->ContentRect();
    window_->SetFrameOrigin({pr.origin.x + (pr.size.width - alertWidth) / 2,
                             pr.origin.y + (pr.size.height - contentHeight) * 2 / 3});
  } else {
    window_->Center();
  }
  // An accessory that takes typing, else the first view inside it that
  // does, has the keyboard first.
  if (View* first = FirstTakingTyping(accessory_.get())) window_->MakeFirstResponder(first);
}

View* Alert::FirstTakingTyping(View* view) {
  if (!view) return nullptr;
  if (view->AcceptsFirstResponder()) return view;
  for (const auto& sub : view->Subviews())
    if (View* found = FirstTakingTyping(sub.get())) return found;
  return nullptr;
}

int Alert::RunModal() {
  if (!IsMainThread()) {
    Log("an alert run off the main thread is refused");
    return kModalResponseAbort;
  }
  ui::Ref<Alert> hold(this);
  sheetOn_ = nullptr;
  ui::Ref<Window> before(Application::Shared()->KeyWindow());
  Build();
  modal_ = true;
  ui::Ref<Window> w = window_;
  const int code = Application::Shared()->RunModalForWindow(w.get());
  modal_ = false;
  if (!w->IsClosed()) w->Close();
  // The window the alert stood in front of has the keyboard again.
  if (before && !before->IsClosed() && before->IsVisible() && !Application::Shared()->KeyWindow())
    before->MakeKeyWindow();
  return code;
}

void Alert::BeginSheetModalForWindow(Window* window, std::function<void(int)> completion) {
  if (!IsMainThread()) {
    Log("an alert sheet begun off the main thread is refused");
    return;
  }
  if (!window || window->IsClosed()) {
    if (completion) completion(kModalResponseAbort);
    return;
  }
  ui::Ref<Alert> hold(this);
  sheetOn_ = window;
  Build();
  ui::Ref<Window> w = window_;
  ui::Ref<Window> parent(window);
  window->BeginSheet(w.get(), [this, hold, w, parent, completion = std::move(completion)](int code) mutable {
    sheetOn_ = nullptr;
    // The alert and its window may be let go by the completion, inside the
    // key or click handling of the window itself: they are released only
    // after that handling has unwound.
    PostToMainThread([hold, w] {
      if (!w->IsClosed()) w->Close();
    });
    if (completion) {
      auto once = std::move(completion);
      completion = nullptr;
      once(code);
    }
  });
}

void Alert::ButtonPressed(Button* button) {
  if (!button || !button->IsEnabled()) return;
  const auto it = std::find_if(buttons_.begin(), buttons_.end(), [&](const auto& b) { return b.get() == button; });
  if (it == buttons_.end()) return;
  ui::Ref<Alert> hold(this);
  const int code = button->Tag();
  if (sheetOn_ && window_) {
    ui::Ref<Window> parent(sheetOn_);
    parent->EndSheet(window_.get(), code);
  } else if (modal_ && Application::Shared()->ModalWindow() == window_.get()) {
    Application::Shared()->StopModalWithCode(code);
  }
}

}  // namespace pk
