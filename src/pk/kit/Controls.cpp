/*
 * Implements the kit's buttons, pop-up menus, segmented controls, progress indicators, scrollers
 * and shared colour panel, along with the routing of their actions. In the controls that take
 * clicks, the mouse handlers update the control's state and then call SendAction, so the receiver
 * reads the new state. TargetForAction picks that receiver: the given target, or the first object
 * along the responder chains that answers. Setters that affect the look store a value and ask for
 * a redraw; DrawRect later works out the layout from the stored fields, and clicks on segments and
 * scroller parts are tested against the same rectangles.
 */
#include <QMenu>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "KitInternal.h"
#include "pk/Controls.h"
#include "pk/Window.h"

namespace pk {

// ---- Actions ----

namespace {
bool Answers(ui::Object* o, const ui::Selector& action) {
  if (auto* r = dynamic_cast<Responder*>(o)) return r->RespondsToAction(action);
  return o->RespondsToSelector(action);
}
// Starts at the first responder, or at the window when there is none. A missing or closed window
// gives null, so the caller can look elsewhere.
ui::Object* InChain(Window* w, const ui::Selector& action) {
  if (!w || w->IsClosed()) return nullptr;
  for (Responder* r = w->FirstResponder() ? w->FirstResponder() : w; r; r = r->NextResponder())
    if (Answers(r, action)) return r;
  // A first responder inside the window whose chain skips the window.
  for (Responder* r = w; r; r = r->NextResponder())
    if (Answers(r, action)) return r;
  return nullptr;
}
}  // namespace

// A given target is final: if it does not answer, the result is null and no chain is searched.
// Without one, the key window's chain is asked first, then the main window's, then the
// application's.
ui::Object* TargetForAction(const ui::Selector& action, ui::Object* target) {
  if (action.IsNull()) return nullptr;
  if (target) return Answers(target, action) ? target : nullptr;
  Application* app = Application::Shared();
  if (ui::Object* o = InChain(app->KeyWindow(), action)) return o;
  if (app->MainWindow() != app->KeyWindow())
    if (ui::Object* o = InChain(app->MainWindow(), action)) return o;
  for (Responder* r = app; r; r = r->NextResponder())
    if (Answers(r, action)) return r;
  return nullptr;
}

// False means that nobody took the action. For a responder the result is TryToPerform's; for other
// objects it is true once the invocation has run.
bool SendAction(const ui::Selector& action, ui::Object* target, ui::Object* sender) {
  ui::Object* to = TargetForAction(action, target);
  if (!to) return false;
  // The action may drop the last other reference to its receiver, so one is held during the call.
  ui::Ref<ui::Object> hold(to);
  if (auto* r = dynamic_cast<Responder*>(to)) return r->TryToPerform(action, sender);
  ui::Ref<ui::Invocation> inv = ui::Invocation::WithTarget(to, action);
  if (!inv) return false;
  // The sender goes in as argument 2, and only when the signature has room for it, so methods
  // without a sender parameter work too.
  if (inv->Signature().NumberOfArguments() > 2) inv->SetArgument(std::any(sender), 2);
  inv->Invoke();
  return true;
}

// ---- Control ----

Control::Control(Rect frame) : View(frame) {}
Control::~Control() = default;

void Control::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  SetNeedsDisplay(true);
}

void Control::SetStringValue(const std::u16string& value) {
  value_ = value;
  SetNeedsDisplay(true);
}

namespace {
// Stops at the first character outside ASCII instead of skipping it, so digits on both sides of
// one are not joined into a single number.
std::string Ascii(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c > 0x7F) break;
    out.push_back(char(c));
  }
  return out;
}
std::u16string FromAscii(const std::string& s) { return std::u16string(s.begin(), s.end()); }
}  // namespace

// Reads the number at the start of the string and ignores what follows: "  12.5 kg" gives 12.5,
// "kg 12" gives 0. The decimal mark is a point in every locale.
double Control::DoubleValue() const {
  std::string s = Ascii(StringValue());
  const size_t start = s.find_first_not_of(" \t");
  if (start == std::string::npos) return 0;
  s = s.substr(start);
  // from_chars accepts a minus sign but no plus sign, so a plus is removed first.
  if (!s.empty() && s[0] == '+') s = s.substr(1);
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || !std::isfinite(v)) return 0;
  return v;
}
// Cuts the fraction towards zero, so -3.9 gives -3. The limits are checked first because
// converting a double outside the range of int is undefined.
int Control::IntValue() const {
  const double v = DoubleValue();
  if (v >= double(INT32_MAX)) return INT32_MAX;
  if (v <= double(INT32_MIN)) return INT32_MIN;
  return int(v);
}
void Control::SetIntValue(int value) { SetStringValue(FromAscii(std::to_string(value))); }
void Control::SetDoubleValue(double value) {
  if (!std::isfinite(value)) value = 0;
  char buf[64];
  // to_chars writes the shortest text that reads back as the same double and adds no terminating
  // zero, so r.ptr marks the end.
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  SetStringValue(FromAscii(std::string(buf, r.ptr)));
}

void Control::SetFont(const Font* font) {
  font_ = ui::Ref<Font>(const_cast<Font*>(font));
  SetNeedsDisplay(true);
}

bool Control::SendAction() { return SendAction(action_, target_); }
// A disabled control or a null action sends nothing. The control holds itself because the action
// may release it.
bool Control::SendAction(const ui::Selector& action, ui::Object* target) {
  if (!enabled_ || action.IsNull()) return false;
  ui::Ref<Control> hold(this);
  return pk::SendAction(action, target, this);
}

std::u16string Control::AccessibilityName() const {
  std::u16string v = StringValue();
  if (!v.empty()) return v;
  if (!accessibilityLabel_.empty()) return accessibilityLabel_;
  const std::string& tip = ToolTip();
  return QString::fromStdString(tip).toStdU16String();
}

// The font pointer is borrowed from font_, so the attributes must not outlive the font set on the
// control.
TextAttributes Control::TitleAttributes() const {
  TextAttributes a;
  a.font = font_.get();
  a.alignment = alignment_;
  a.wrap = false;
  if (!enabled_) a.color = {0, 0, 0, 0.35};
  return a;
}

// ---- Button ----

namespace {
constexpr Color kBezelColour{0.93, 0.93, 0.93, 1};
constexpr Color kPressedColour{0.70, 0.75, 0.85, 1};
constexpr Color kOnColour{0.55, 0.65, 0.85, 1};
constexpr Color kEdgeColour{0.45, 0.45, 0.45, 1};

// Sizes stop at 0 instead of turning negative: a width of 10 with dx 6 gives 0, not -2.
Rect Inset(Rect r, double dx, double dy) {
  return {{r.origin.x + dx, r.origin.y + dy}, {std::max(0.0, r.size.width - 2 * dx), std::max(0.0, r.size.height - 2 * dy)}};
}
Rect Centred(Size s, Rect in) {
  return {{in.origin.x + (in.size.width - s.width) / 2, in.origin.y + (in.size.height - s.height) / 2}, s};
}
bool IsCheckLike(ButtonType t) { return t == ButtonType::Switch || t == ButtonType::Radio; }
}  // namespace

Button::Button(Rect frame) : Control(frame) { SetAlignment(TextAlignment::Center); }
Button::~Button() = default;

void Button::SetTitle(const std::u16string& title) {
  title_ = title;
  attributed_ = false;
  SetNeedsDisplay(true);
}

void Button::SetAttributedTitle(const std::u16string& title, const TextAttributes& attributes) {
  title_ = title;
  attributed_ = true;
  titleAttributes_ = attributes;
  // The attributes carry only a raw font pointer; this Ref keeps the font alive between draws.
  titleFont_ = ui::Ref<Font>(const_cast<Font*>(attributes.font));
  SetNeedsDisplay(true);
}

void Button::SetImage(const Image* image) {
  image_ = ui::Ref<Image>(const_cast<Image*>(image));
  // With NoImage the new image would not show, so the position becomes ImageOnly; the title is
  // then not drawn until another position is set.
  if (image && imagePosition_ == ImagePosition::NoImage) imagePosition_ = ImagePosition::ImageOnly;
  SetNeedsDisplay(true);
}
void Button::SetAlternateImage(const Image* image) {
  alternateImage_ = ui::Ref<Image>(const_cast<Image*>(image));
  SetNeedsDisplay(true);
}

// Any number other than off and mixed counts as on, and so does mixed while it is not allowed.
void Button::SetState(int state) {
  if (state == kMixedState && !allowsMixed_) state = kOnState;
  if (state != kOffState && state != kMixedState) state = kOnState;
  state_ = state;
  SetNeedsDisplay(true);
}

void Button::Highlight(bool on) {
  if (highlighted_ == on) return;
  highlighted_ = on;
  SetNeedsDisplay(true);
}

void Button::SetKeyEquivalent(const std::u16string& key, ModifierFlags modifiers) {
  keyEquivalent_ = key;
  keyModifiers_ = modifiers & kDeviceIndependentModifierFlagsMask;
}

void Button::NextState() {
  switch (type_) {
    case ButtonType::PushOnPushOff:
    case ButtonType::Toggle:
    case ButtonType::Switch:
    case ButtonType::OnOff:
      // On, off, mixed (when allowed), on again.
      if (state_ == kOnState)
        state_ = kOffState;
      else if (state_ == kOffState)
        state_ = allowsMixed_ ? kMixedState : kOnState;
      else
        state_ = kOnState;
      break;
    case ButtonType::Radio: state_ = kOnState; break;
    case ButtonType::MomentaryLight:
    case ButtonType::MomentaryChange:
    case ButtonType::MomentaryPushIn: break;
  }
  SetNeedsDisplay(true);
}

// Mouse clicks and key equivalents both end here. The state moves on before the action goes out,
// so the receiver sees the new one.
void Button::PerformClick() {
  if (!IsEnabled()) return;
  ui::Ref<Button> hold(this);
  NextState();
  SendAction();
}

// MomentaryChange shows its alternate title while pressed, Toggle while on. An empty alternate
// falls back to the normal title.
const std::u16string& Button::ShownTitle() const {
  const bool alternate = (type_ == ButtonType::MomentaryChange && highlighted_) ||
                         (type_ == ButtonType::Toggle && state_ == kOnState);
  return alternate && !alternateTitle_.empty() ? alternateTitle_ : title_;
}
const Image* Button::ShownImage() const {
  const bool alternate = (type_ == ButtonType::MomentaryChange && highlighted_) ||
                         ((type_ == ButtonType::Toggle || IsCheckLike(type_)) && state_ == kOnState);
  return alternate && alternateImage_ ? alternateImage_.get() : image_.get();
}

// Measures what is shown now, so a Toggle button can need another size after a click. Lengths add
// up along the axis shared by title and image, and the larger counts across it: a 40 by 14 title
// beside a 16 by 16 image needs 40 + gap + 16 by 16, plus padding if bordered.
Size Button::CellSize() const {
  TextAttributes a = attributed_ ? titleAttributes_ : TitleAttributes();
  a.wrap = false;
  const std::u16string& title = ShownTitle();
  const bool showTitle = imagePosition_ != ImagePosition::ImageOnly && !title.empty();
  const Size t = showTitle ? MeasureText(title, a) : Size{};
  const Image* img = imagePosition_ != ImagePosition::NoImage ? ShownImage() : nullptr;
  const Size i = img ? img->GetSize() : Size{};
  Size s;
  // The box stands in for image and border here, so neither adds to the size.
  if (IsCheckLike(type_)) {
    s.width = kCheckBoxSide + (showTitle ? kButtonImageGap + t.width : 0);
    s.height = std::max(kCheckBoxSide, t.height);
    return {std::ceil(s.width), std::ceil(s.height)};
  }
  const bool stacked = imagePosition_ == ImagePosition::ImageAbove || imagePosition_ == ImagePosition::ImageBelow;
  // When only one of the two is shown, the other has size 0, so taking the larger gives the right
  // size without a gap.
  const bool overlaps = imagePosition_ == ImagePosition::ImageOverlaps || !showTitle || !img;
  if (overlaps) {
    s = {std::max(t.width, i.width), std::max(t.height, i.height)};
  } else if (stacked) {
    s = {std::max(t.width, i.width), t.height + kButtonImageGap + i.height};
  } else {
    s = {t.width + kButtonImageGap + i.width, std::max(t.height, i.height)};
  }
  if (bordered_) {
    s.width += 2 * kButtonHorizontalPadding;
    s.height += 2 * kButtonVerticalPadding;
  }
  return {std::ceil(s.width), std::ceil(s.height)};
}

void Button::SizeToFit() { SetFrameSize(CellSize()); }

std::string Button::AccessibilityRole() const {
  if (type_ == ButtonType::Switch) return "check box";
  if (type_ == ButtonType::Radio) return "radio button";
  if (type_ == ButtonType::Toggle || type_ == ButtonType::PushOnPushOff || type_ == ButtonType::OnOff)
    return "toggle button";
  return "push button";
}
std::u16string Button::AccessibilityName() const {
  if (!title_.empty()) return title_;
  return Control::AccessibilityName();
}

// Places the image unscaled inside the padding. The y axis points up, so in an inner height of 40
// a 16 high image starts 24 above the bottom for ImageAbove and at 0 for ImageBelow.
Rect Button::ImageRect(Rect b) const {
  const Image* img = ShownImage();
  if (!img || imagePosition_ == ImagePosition::NoImage) return {};
  const Size i = img->GetSize();
  Rect in = bordered_ && !IsCheckLike(type_) ? Inset(b, kButtonHorizontalPadding, kButtonVerticalPadding) : b;
  switch (imagePosition_) {
    case ImagePosition::ImageLeft: return {{in.origin.x, in.origin.y + (in.size.height - i.height) / 2}, i};
    case ImagePosition::ImageRight:
      return {{in.origin.x + in.size.width - i.width, in.origin.y + (in.size.height - i.height) / 2}, i};
    case ImagePosition::ImageAbove:
      return {{in.origin.x + (in.size.width - i.width) / 2, in.origin.y + in.size.height - i.height}, i};
    case ImagePosition::ImageBelow: return {{in.origin.x + (in.size.width - i.width) / 2, in.origin.y}, i};
    default: return Centred(i, in);
  }
}

// Gives the title what the image leaves free: in an inner width of 100 with a 16 wide image at the
// left, it runs from 16 plus the gap to 100. Without an image, or overlapping one, it gets
// everything.
Rect Button::TitleRect(Rect b) const {
  if (IsCheckLike(type_))
    return {{b.origin.x + kCheckBoxSide + kButtonImageGap, b.origin.y},
            {std::max(0.0, b.size.width - kCheckBoxSide - kButtonImageGap), b.size.height}};
  Rect in = bordered_ ? Inset(b, kButtonHorizontalPadding, kButtonVerticalPadding) : b;
  const Rect img = ImageRect(b);
  if (img.size.width <= 0) return in;
  const double gap = kButtonImageGap;
  switch (imagePosition_) {
    case ImagePosition::ImageLeft: {
      const double x = img.origin.x + img.size.width + gap;
      return {{x, in.origin.y}, {std::max(0.0, in.origin.x + in.size.width - x), in.size.height}};
    }
    case ImagePosition::ImageRight:
      return {in.origin, {std::max(0.0, img.origin.x - gap - in.origin.x), in.size.height}};
    case ImagePosition::ImageAbove:
      return {in.origin, {in.size.width, std::max(0.0, img.origin.y - gap - in.origin.y)}};
    case ImagePosition::ImageBelow: {
      const double y = img.origin.y + img.size.height + gap;
      return {{in.origin.x, y}, {in.size.width, std::max(0.0, in.origin.y + in.size.height - y)}};
    }
    default: return in;
  }
}

void Button::DrawBezel(Rect frame) {
  GraphicsContext* c = GraphicsContext::Current();
  if (!c) return;
  if (IsCheckLike(type_)) {
    const Rect box{{frame.origin.x, frame.origin.y + (frame.size.height - kCheckBoxSide) / 2},
                   {kCheckBoxSide, kCheckBoxSide}};
    c->SetFillColor(highlighted_ ? kPressedColour : Color::White());
    c->FillRect(box);
    c->SetStrokeColor(kEdgeColour);
    c->StrokeRect(box);
    c->SetFillColor(IsEnabled() ? Color::Black() : kEdgeColour);
    if (state_ == kOnState) {
      c->FillRect(Inset(box, 3.5, 3.5));
    } else if (state_ == kMixedState) {
      c->FillRect({{box.origin.x + 3, box.origin.y + kCheckBoxSide / 2 - 1}, {kCheckBoxSide - 6, 2}});
    }
    return;
  }
  if (!bordered_) {
    if (highlighted_) {
      c->SetFillColor(kPressedColour);
      c->FillRect(frame);
    }
    return;
  }
  const bool on = (type_ == ButtonType::PushOnPushOff || type_ == ButtonType::OnOff) && state_ == kOnState;
  // The pressed colour goes before the on colour. MomentaryChange is left out, as its press shows
  // through the alternate title or image.
  c->SetFillColor(highlighted_ && type_ != ButtonType::MomentaryChange ? kPressedColour : on ? kOnColour : kBezelColour);
  c->FillRect(Inset(frame, 0.5, 0.5));
  c->SetStrokeColor(kEdgeColour);
  c->StrokeRect(Inset(frame, 0.5, 0.5));
}

void Button::DrawButtonImage(const Image* image, Rect frame) {
  GraphicsContext* c = GraphicsContext::Current();
  if (!c || !image) return;
  if (image->IsTemplate()) {
    // A template takes the control's colour: darker while pressed, faint
    // while disabled.
    constexpr double kTemplateAlpha = 0.7, kPressedTemplateAlpha = 0.95, kDisabledTemplateAlpha = 0.3;
    const double alpha = !IsEnabled() ? kDisabledTemplateAlpha : IsHighlighted() ? kPressedTemplateAlpha : kTemplateAlpha;
    c->DrawTemplateImage(image, frame, {0, 0, 0, alpha});
    return;
  }
  c->DrawImage(image, frame, {}, CompositingOperation::SourceOver, IsEnabled() ? 1.0 : 0.5);
}

Rect Button::DrawTitle(const std::u16string& title, Rect frame) {
  TextAttributes a = attributed_ ? titleAttributes_ : TitleAttributes();
  if (IsCheckLike(type_)) a.alignment = TextAlignment::Left;
  a.wrap = false;
  const Size s = MeasureText(title, a);
  const Rect r{{frame.origin.x, frame.origin.y + (frame.size.height - s.height) / 2}, {frame.size.width, s.height}};
  DrawText(title, a, r);
  return r;
}

// Bezel, image, title, in that order, so an overlapping title lies on top. The whole button is
// drawn whatever rectangle is asked for.
void Button::DrawRect(const Rect&) {
  const Rect b = Bounds();
  DrawBezel(b);
  if (const Image* img = ShownImage(); img && imagePosition_ != ImagePosition::NoImage)
    DrawButtonImage(img, ImageRect(b));
  if (imagePosition_ != ImagePosition::ImageOnly && !ShownTitle().empty()) DrawTitle(ShownTitle(), TitleRect(b));
}

void Button::MouseDown(const Event&) {
  if (!IsEnabled()) return;
  tracking_ = true;
  Highlight(true);
}
void Button::MouseDragged(const Event& e) {
  if (!tracking_) return;
  // The highlight follows the pointer out of the button and back, showing whether a release would
  // count.
  Highlight(PointInRect(ConvertPointFromView(e.locationInWindow, nullptr), Bounds()));
}
void Button::MouseUp(const Event& e) {
  if (!tracking_) return;
  tracking_ = false;
  // Tracking and highlight are cleared before the checks, so a button disabled during the press
  // does not stay highlighted.
  Highlight(false);
  if (!IsEnabled() || !PointInRect(ConvertPointFromView(e.locationInWindow, nullptr), Bounds())) return;
  // This comes last, since the action can release the button and no member may be touched
  // afterwards.
  PerformClick();
}

bool Button::PerformKeyEquivalent(const Event& e) {
  if (e.type != EventType::KeyDown || keyEquivalent_.empty() || !IsEnabled() || IsHiddenOrHasHiddenAncestor())
    return false;
  constexpr ModifierFlags kCompared = kCommandKeyMask | kAlternateKeyMask | kControlKeyMask | kShiftKeyMask;
  // The four modifiers must match exactly: a key set with Command alone does not fire on Command
  // and Shift. Other flags are not compared.
  if ((e.modifierFlags & kCompared) != (keyModifiers_ & kCompared)) return false;
  // Return and Escape also match by key code, which lets keypad Enter work as Return.
  const bool returnKey = keyEquivalent_ == u"\r" && (e.keyCode == keys::kReturn || e.keyCode == keys::kKeypadEnter);
  const bool escapeKey = keyEquivalent_ == u"\x1b" && e.keyCode == keys::kEscape;
  if (!returnKey && !escapeKey && QString::fromStdU16String(e.charactersIgnoringModifiers).toLower() !=
                                      QString::fromStdU16String(keyEquivalent_).toLower())
    return false;
  PerformClick();
  return true;
}

// ---- PopUpButton ----

PopUpButton::PopUpButton(Rect frame, bool pullsDown) : Control(frame), pullsDown_(pullsDown) {}
PopUpButton::~PopUpButton() = default;

void PopUpButton::SetPullsDown(bool pullsDown) {
  pullsDown_ = pullsDown;
  SetNeedsDisplay(true);
}

void PopUpButton::AddItemWithTitle(const std::u16string& title) {
  PopUpMenuItem item;
  item.title = title;
  AddItem(item);
}
void PopUpButton::AddItem(const PopUpMenuItem& item) { InsertItem(item, int(items_.size())); }
void PopUpButton::AddSeparator() {
  PopUpMenuItem item;
  item.separator = true;
  item.enabled = false;
  AddItem(item);
}
// Keeps selected_ on the same item: with item 1 selected, an insert at 0 makes it 2. An index out
// of range is clamped, so a large one appends.
void PopUpButton::InsertItem(const PopUpMenuItem& item, int index) {
  index = std::clamp(index, 0, int(items_.size()));
  items_.insert(items_.begin() + index, item);
  if (selected_ >= index) ++selected_;
  // A pop-up without a selection takes the new item. A pull-down shows its first item instead, and
  // a separator cannot be selected.
  if (selected_ < 0 && !pullsDown_ && !item.separator) selected_ = index;
  SetNeedsDisplay(true);
}
void PopUpButton::RemoveItemAtIndex(int index) {
  if (index < 0 || index >= int(items_.size())) return;
  items_.erase(items_.begin() + index);
  if (selected_ == index)
    selected_ = items_.empty() || pullsDown_ ? -1 : 0;
  else if (selected_ > index)
    --selected_;
  SetNeedsDisplay(true);
}
void PopUpButton::RemoveAllItems() {
  items_.clear();
  selected_ = -1;
  SetNeedsDisplay(true);
}
// The pointer reaches into items_, so adding or removing items can leave it dangling.
PopUpMenuItem* PopUpButton::ItemAtIndex(int index) {
  return index >= 0 && index < int(items_.size()) ? &items_[size_t(index)] : nullptr;
}
int PopUpButton::IndexOfItemWithTag(int tag) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (!items_[i].separator && items_[i].tag == tag) return int(i);
  return -1;
}
int PopUpButton::IndexOfItemWithTitle(const std::u16string& title) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (!items_[i].separator && items_[i].title == title) return int(i);
  return -1;
}
// -1 clears the selection; other bad indexes and separators leave it alone. Disabled items are
// accepted and no action is sent, unlike in ChooseItemAtIndex.
void PopUpButton::SelectItemAtIndex(int index) {
  if (index < -1 || index >= int(items_.size()) || (index >= 0 && items_[size_t(index)].separator)) return;
  selected_ = index;
  SetNeedsDisplay(true);
}
bool PopUpButton::SelectItemWithTag(int tag) {
  const int i = IndexOfItemWithTag(tag);
  if (i < 0) return false;
  SelectItemAtIndex(i);
  return true;
}
std::u16string PopUpButton::TitleOfSelectedItem() const {
  return selected_ >= 0 && selected_ < int(items_.size()) ? items_[size_t(selected_)].title : std::u16string();
}
// Carries out a user's choice, refusing separators and disabled items. True means that the item
// was chosen, even when nobody took the action.
bool PopUpButton::ChooseItemAtIndex(int index) {
  if (!IsEnabled() || index < 0 || index >= int(items_.size())) return false;
  const PopUpMenuItem& item = items_[size_t(index)];
  if (item.separator || !item.enabled) return false;
  ui::Ref<PopUpButton> hold(this);
  selected_ = index;
  SetNeedsDisplay(true);
  SendAction();
  return true;
}
std::u16string PopUpButton::AccessibilityName() const {
  if (pullsDown_ && !items_.empty()) return items_.front().title;
  const std::u16string t = TitleOfSelectedItem();
  return t.empty() ? Control::AccessibilityName() : t;
}

void PopUpButton::DrawRect(const Rect&) {
  GraphicsContext* c = GraphicsContext::Current();
  if (!c) return;
  const Rect b = Bounds();
  c->SetFillColor(kBezelColour);
  c->FillRect(Inset(b, 0.5, 0.5));
  c->SetStrokeColor(kEdgeColour);
  c->StrokeRect(Inset(b, 0.5, 0.5));
  // The arrows at the right: one down for a pull-down, up and down for a pop-up.
  const double ax = b.origin.x + b.size.width - 12, my = b.origin.y + b.size.height / 2;
  c->SetFillColor(IsEnabled() ? Color::Black() : kEdgeColour);
  // The arrows are centred 12 from the right edge and reach 4 to each side, and the title ends 20
  // from it: in a width of 100, arrows from 84 to 92, title up to 80.
  c->FillPolygon({{ax - 4, my - 1}, {ax + 4, my - 1}, {ax, my - 5}});
  if (!pullsDown_) c->FillPolygon({{ax - 4, my + 1}, {ax + 4, my + 1}, {ax, my + 5}});
  std::u16string title = pullsDown_ ? (items_.empty() ? u"" : items_.front().title) : TitleOfSelectedItem();
  const PopUpMenuItem* shown = pullsDown_ ? (items_.empty() ? nullptr : &items_.front())
                                     : (selected_ >= 0 ? &items_[size_t(selected_)] : nullptr);
  double x = b.origin.x + 8;
  if (shown && shown->image) {
    const Size s = shown->image->GetSize();
    c->DrawImage(shown->image.get(), {{x, my - s.height / 2}, s}, {}, CompositingOperation::SourceOver, 1);
    x += s.width + kButtonImageGap;
  }
  TextAttributes a = TitleAttributes();
  a.alignment = TextAlignment::Left;
  const Size ts = MeasureText(title, a);
  DrawText(title, a, {{x, my - ts.height / 2}, {std::max(0.0, b.origin.x + b.size.width - 20 - x), ts.height}});
}

void PopUpButton::MouseDown(const Event&) {
  if (!IsEnabled() || items_.empty() || !GetWindow() || !GetWindow()->Host()) return;
  auto* menu = new QMenu(GetWindow()->Host());
  // popup() returns while the menu is still open, so the menu has to delete itself on closing.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  ui::Ref<PopUpButton> hold(this);
  // A pull-down skips item 0, which the button itself shows. i still counts within items_, so the
  // index fits ChooseItemAtIndex.
  for (size_t i = pullsDown_ ? 1 : 0; i < items_.size(); ++i) {
    const PopUpMenuItem& item = items_[i];
    if (item.separator) {
      menu->addSeparator();
      continue;
    }
    QAction* act = menu->addAction(QString::fromStdU16String(item.title));
    act->setEnabled(item.enabled);
    act->setCheckable(item.state != kOffState || (!pullsDown_ && int(i) == selected_));
    act->setChecked(item.state == kOnState || (!pullsDown_ && int(i) == selected_));
    const int index = int(i);
    // The captured reference keeps the button alive while the menu exists, and the menu as context
    // ends the connection with it. ChooseItemAtIndex checks the index against the items present at
    // that time.
    QObject::connect(act, &QAction::triggered, menu, [hold, index] { hold->ChooseItemAtIndex(index); });
  }
  const Rect inWindow = ConvertRectToView(Bounds(), nullptr);
  const double h = GetWindow()->ContentRect().size.height;
  // Qt counts y down from the top, the window up from the bottom: with a content height of 300 and
  // the button's lower edge at 20, the menu opens at Qt y 280, below the button.
  menu->popup(GetWindow()->Host()->mapToGlobal(QPoint(int(inWindow.origin.x), int(h - inWindow.origin.y))));
}

// ---- SegmentedControl ----

SegmentedControl::SegmentedControl(Rect frame) : Control(frame) {}
SegmentedControl::~SegmentedControl() = default;

// Segments that remain keep their settings. last_ is forgotten when its segment goes: last_ 4 with
// a new count of 3 becomes -1.
void SegmentedControl::SetSegmentCount(int count) {
  segments_.resize(size_t(std::max(0, count)));
  if (last_ >= int(segments_.size())) last_ = -1;
  SetNeedsDisplay(true);
}
void SegmentedControl::SetLabel(const std::u16string& label, int s) {
  if (Valid(s)) segments_[size_t(s)].label = label;
  SetNeedsDisplay(true);
}
std::u16string SegmentedControl::Label(int s) const { return Valid(s) ? segments_[size_t(s)].label : u""; }
void SegmentedControl::SetImage(const Image* image, int s) {
  if (Valid(s)) segments_[size_t(s)].image = ui::Ref<Image>(const_cast<Image*>(image));
  SetNeedsDisplay(true);
}
const Image* SegmentedControl::GetImage(int s) const { return Valid(s) ? segments_[size_t(s)].image.get() : nullptr; }
void SegmentedControl::SetEnabled(bool enabled, int s) {
  if (Valid(s)) segments_[size_t(s)].enabled = enabled;
  SetNeedsDisplay(true);
}
bool SegmentedControl::IsEnabled(int s) const { return Valid(s) && segments_[size_t(s)].enabled; }
// In SelectOne mode turning a segment on turns the others off, while turning one off can leave
// none on. last_ moves only on turning on.
void SegmentedControl::SetSelected(bool selected, int s) {
  if (!Valid(s)) return;
  if (selected && tracking_ == SegmentSwitchTracking::SelectOne)
    for (auto& seg : segments_) seg.selected = false;
  segments_[size_t(s)].selected = selected;
  if (selected) last_ = s;
  SetNeedsDisplay(true);
}
bool SegmentedControl::IsSelected(int s) const { return Valid(s) && segments_[size_t(s)].selected; }
void SegmentedControl::SetWidth(double width, int s) {
  // 0 marks a flexible width, so negative, infinite and NaN widths become flexible too.
  if (Valid(s)) segments_[size_t(s)].width = std::isfinite(width) && width > 0 ? width : 0;
  SetNeedsDisplay(true);
}
double SegmentedControl::Width(int s) const { return Valid(s) ? segments_[size_t(s)].width : 0; }
void SegmentedControl::SetTag(int tag, int s) {
  if (Valid(s)) segments_[size_t(s)].tag = tag;
}
int SegmentedControl::Tag(int s) const { return Valid(s) ? segments_[size_t(s)].tag : 0; }

// In SelectOne mode the flags decide. Otherwise several segments or none may be on, so the answer
// is the one last clicked or turned on, even if it is off by now.
int SegmentedControl::SelectedSegment() const {
  if (tracking_ == SegmentSwitchTracking::SelectOne) {
    for (size_t i = 0; i < segments_.size(); ++i)
      if (segments_[i].selected) return int(i);
    return -1;
  }
  return last_;
}
bool SegmentedControl::SetSelectedSegment(int s) {
  if (!Valid(s)) return false;
  SetSelected(true, s);
  return true;
}

// Segments with a width keep it and the others share the rest equally. In a control 300 wide with
// widths 100, 0 and 0, the share is (300 - 100) / 2 = 100 and segment 2 starts at 200. If fixed
// widths use up the room, flexible segments get width 0.
Rect SegmentedControl::SegmentRect(int s) const {
  if (!Valid(s)) return {};
  const Rect b = Bounds();
  double fixed = 0;
  int flexible = 0;
  for (const auto& seg : segments_) {
    if (seg.width > 0)
      fixed += seg.width;
    else
      ++flexible;
  }
  const double share = flexible ? std::max(0.0, b.size.width - fixed) / flexible : 0;
  double x = b.origin.x;
  for (int i = 0; i < s; ++i) x += segments_[size_t(i)].width > 0 ? segments_[size_t(i)].width : share;
  const double w = segments_[size_t(s)].width > 0 ? segments_[size_t(s)].width : share;
  return {{x, b.origin.y}, {w, b.size.height}};
}
int SegmentedControl::SegmentAt(Point local) const {
  for (int i = 0; i < int(segments_.size()); ++i)
    if (PointInRect(local, SegmentRect(i))) return i;
  return -1;
}

void SegmentedControl::DrawSegment(int s, Rect frame) {
  GraphicsContext* c = GraphicsContext::Current();
  if (!c) return;
  const Segment& seg = segments_[size_t(s)];
  c->SetFillColor(s == pressed_ ? kPressedColour : seg.selected ? kOnColour : kBezelColour);
  c->FillRect(Inset(frame, 0.5, 0.5));
  c->SetStrokeColor(kEdgeColour);
  c->StrokeRect(Inset(frame, 0.5, 0.5));
  if (seg.image) {
    const Size is = seg.image->GetSize();
    c->DrawImage(seg.image.get(), Centred(is, frame), {}, CompositingOperation::SourceOver,
                 seg.enabled && Control::IsEnabled() ? 1.0 : 0.4);
  } else {
    TextAttributes a = TitleAttributes();
    a.alignment = TextAlignment::Center;
    if (!seg.enabled) a.color = {0, 0, 0, 0.35};
    const Size ts = MeasureText(seg.label, a);
    DrawText(seg.label, a, {{frame.origin.x, frame.origin.y + (frame.size.height - ts.height) / 2},
                            {frame.size.width, ts.height}});
  }
}
void SegmentedControl::DrawRect(const Rect&) {
  for (int i = 0; i < int(segments_.size()); ++i) DrawSegment(i, SegmentRect(i));
}

void SegmentedControl::MouseDown(const Event& e) {
  // An earlier press is forgotten first, so a release after a refused press cannot complete it.
  pressed_ = -1;
  if (!Control::IsEnabled()) return;
  const int s = SegmentAt(ConvertPointFromView(e.locationInWindow, nullptr));
  if (!Valid(s) || !segments_[size_t(s)].enabled) return;
  pressed_ = s;
  SetNeedsDisplay(true);
}
void SegmentedControl::MouseUp(const Event& e) {
  // Copied and cleared before the checks, so the pressed look goes away however the click ends.
  const int s = pressed_;
  pressed_ = -1;
  SetNeedsDisplay(true);
  // Checked again, since the segment may have been removed or disabled during the press.
  if (!Valid(s) || !Control::IsEnabled() || !segments_[size_t(s)].enabled) return;
  if (SegmentAt(ConvertPointFromView(e.locationInWindow, nullptr)) != s) return;
  ui::Ref<SegmentedControl> hold(this);
  switch (tracking_) {
    case SegmentSwitchTracking::SelectOne:
      for (auto& seg : segments_) seg.selected = false;
      segments_[size_t(s)].selected = true;
      break;
    case SegmentSwitchTracking::SelectAny: segments_[size_t(s)].selected = !segments_[size_t(s)].selected; break;
    case SegmentSwitchTracking::Momentary: segments_[size_t(s)].selected = false; break;
  }
  last_ = s;
  SendAction();
}

// ---- ProgressIndicator ----

ProgressIndicator::ProgressIndicator(Rect frame) : View(frame) {}
// The timer's callback holds a plain this, so it must be stopped before the object goes.
ProgressIndicator::~ProgressIndicator() { StopAnimation(); }

// Keeps min_ <= value_ <= max_. The limits are put in order first because std::clamp is undefined
// when the lower one is above the upper.
void ProgressIndicator::Clamp() {
  if (max_ < min_) max_ = min_;
  value_ = std::clamp(value_, min_, max_);
  SetNeedsDisplay(true);
}
namespace {
// Infinities stand for the largest finite values; NaN is no value.
bool Usable(double* v) {
  if (std::isnan(*v)) return false;
  if (std::isinf(*v)) *v = *v > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
  return true;
}
}  // namespace
void ProgressIndicator::SetMinValue(double v) {
  if (!Usable(&v)) return;
  min_ = v;
  Clamp();
}
void ProgressIndicator::SetMaxValue(double v) {
  if (!Usable(&v)) return;
  max_ = v;
  // Without this, Clamp would raise the new maximum back to min_. A range of 10 to 20 given a
  // maximum of 5 becomes 5 to 5.
  if (max_ < min_) min_ = max_;
  Clamp();
}
void ProgressIndicator::SetDoubleValue(double v) {
  if (!Usable(&v)) return;
  value_ = v;
  Clamp();
}
void ProgressIndicator::IncrementBy(double delta) {
  if (!Usable(&delta)) return;
  const double next = value_ + delta;
  // Two finite numbers can still add up to infinity; the value then goes to the end of the range
  // that delta points to.
  SetDoubleValue(std::isfinite(next) ? next : (delta > 0 ? max_ : min_));
}
// A value of 50 between 0 and 200 gives 25 / 100 = 0.25. An empty range gives 0 and avoids
// dividing by zero.
double ProgressIndicator::Fraction() const {
  // Halved, so a range between the largest finite values does not overflow.
  const double span = max_ / 2 - min_ / 2;
  if (!(span > 0)) return 0;
  return std::clamp((value_ / 2 - min_ / 2) / span, 0.0, 1.0);
}

void ProgressIndicator::StartAnimation() {
  if (timer_) return;
  timer_ = Timer::Schedule(kSpinnerFrameSeconds, true, [this](Timer&) {
    frame_ = (frame_ + 1) % kSpinnerFrames;
    SetNeedsDisplay(true);
  }, kCommonModes);
  SetNeedsDisplay(true);
}
void ProgressIndicator::StopAnimation() {
  if (!timer_) return;
  timer_->Invalidate();
  timer_ = nullptr;
  SetNeedsDisplay(true);
}

void ProgressIndicator::DrawRect(const Rect&) {
  GraphicsContext* c = GraphicsContext::Current();
  if (!c) return;
  const Rect b = Bounds();
  if (style_ == ProgressIndicatorStyle::Spinning) {
    if (!timer_ && !displayedWhenStopped_) return;
    // Twelve spokes; the brightest one turns with the frame.
    const double cx = b.origin.x + b.size.width / 2, cy = b.origin.y + b.size.height / 2;
    const double r = std::min(b.size.width, b.size.height) / 2;
    for (int i = 0; i < kSpinnerFrames; ++i) {
      const double angle = 2 * M_PI * i / kSpinnerFrames;
      // Frames since this spoke led; adding kSpinnerFrames keeps the remainder from going
      // negative. With 12 frames and frame_ 3, spoke 3 has age 0 and the darkest grey, 0.15, spoke
      // 2 has age 1, and spoke 4 has age 11 and about 0.79.
      const int age = (kSpinnerFrames + frame_ - i) % kSpinnerFrames;
      const double grey = 0.15 + 0.7 * age / kSpinnerFrames;
      const double ca = std::cos(angle), sa = std::sin(angle);
      const double w = std::max(1.0, r * 0.18);
      const Point a{cx + ca * r * 0.45, cy + sa * r * 0.45}, z{cx + ca * r, cy + sa * r};
      const double nx = -sa * w / 2, ny = ca * w / 2;
      c->SetFillColor({grey, grey, grey, 1});
      c->FillPolygon({{a.x + nx, a.y + ny}, {z.x + nx, z.y + ny}, {z.x - nx, z.y - ny}, {a.x - nx, a.y - ny}});
    }
    return;
  }
  c->SetFillColor({0.88, 0.88, 0.88, 1});
  c->FillRect(b);
  c->SetFillColor({0.25, 0.45, 0.85, 1});
  if (indeterminate_) {
    // Stripes that move one step a frame.
    const double stripe = std::max(4.0, b.size.height);
    // Grows over a round of frames to just under one period of two stripes, so the return to 0
    // looks like another step. With stripes of 10 and 12 frames a step is about 1.67.
    const double shift = stripe * 2 * frame_ / kSpinnerFrames;
    // Starting one period early covers the left edge at every shift; each stripe is then cut to
    // the bar.
    for (double x = b.origin.x - 2 * stripe + shift; x < b.origin.x + b.size.width; x += 2 * stripe) {
      const double x0 = std::max(x, b.origin.x), x1 = std::min(x + stripe, b.origin.x + b.size.width);
      if (x1 > x0) c->FillRect({{x0, b.origin.y}, {x1 - x0, b.size.height}});
    }
  } else {
    c->FillRect({b.origin, {b.size.width * Fraction(), b.size.height}});
  }
  c->SetStrokeColor(kEdgeColour);
  c->StrokeRect(Inset(b, 0.5, 0.5));
}

// ---- Scroller ----

Scroller::Scroller(Rect frame) : Control(frame) {}
Scroller::~Scroller() = default;

void Scroller::SetKnobProportion(double p) {
  if (!std::isfinite(p)) return;
  proportion_ = std::clamp(p, 0.0, 1.0);
  SetNeedsDisplay(true);
}
void Scroller::SetScrollValue(double v) {
  if (!std::isfinite(v)) return;
  position_ = std::clamp(v, 0.0, 1.0);
  SetNeedsDisplay(true);
}

// Splits the bar into the page before the knob, the knob, and the page after it. In a slot of 200
// with proportion 0.25 and position 0.5, the knob is 50 long, unless kMinKnobLength is more, and
// starts at (200 - 50) * 0.5 = 75, so the last part runs from 125 to 200.
Rect Scroller::RectForPart(ScrollerPart part) const {
  const Rect b = Bounds();
  const bool vertical = IsVertical();
  const double slot = vertical ? b.size.height : b.size.width;
  if (part == ScrollerPart::KnobSlot) return b;
  if (part == ScrollerPart::NoPart || part == ScrollerPart::DecrementLine || part == ScrollerPart::IncrementLine)
    return {};
  // A proportion of 0 (nothing known) or 1 (all shown) shows no knob to drag.
  if (!(proportion_ > 0) || !(proportion_ < 1) || slot <= 0) {
    // Here the Knob part covers the whole bar and the pages are empty, so TestPart reports Knob
    // for a press inside it. DrawRect leaves the knob out for such proportions, and a drag finds
    // no room to move.
    return part == ScrollerPart::Knob ? b : Rect{};
  }
  const double knob = std::min(slot, std::max(kMinKnobLength, slot * proportion_));
  const double start = (slot - knob) * position_;
  auto along = [&](double from, double length) -> Rect {
    if (length <= 0) return {};
    return vertical ? Rect{{b.origin.x, b.origin.y + from}, {b.size.width, length}}
                    : Rect{{b.origin.x + from, b.origin.y}, {length, b.size.height}};
  };
  switch (part) {
    case ScrollerPart::Knob: return along(start, knob);
    case ScrollerPart::DecrementPage: return along(0, start);
    case ScrollerPart::IncrementPage: return along(start + knob, slot - start - knob);
    default: return {};
  }
}

ScrollerPart Scroller::TestPart(Point windowPoint) {
  const Point p = ConvertPointFromView(windowPoint, nullptr);
  if (!PointInRect(p, Bounds())) return ScrollerPart::NoPart;
  for (ScrollerPart part : {ScrollerPart::Knob, ScrollerPart::DecrementPage, ScrollerPart::IncrementPage})
    if (PointInRect(p, RectForPart(part))) return part;
  return ScrollerPart::KnobSlot;
}

void Scroller::DrawKnobSlot(Rect slot) {
  GraphicsContext* c = GraphicsContext::Current();
  if (!c) return;
  c->SetFillColor({0.94, 0.94, 0.94, 1});
  c->FillRect(slot);
}
void Scroller::DrawKnob(Rect knob) {
  GraphicsContext* c = GraphicsContext::Current();
  if (!c || knob.size.width <= 0 || knob.size.height <= 0) return;
  c->SetFillColor({0.55, 0.55, 0.55, 1});
  c->FillRect(Inset(knob, 3, 3));
}
void Scroller::DrawRect(const Rect&) {
  DrawKnobSlot(RectForPart(ScrollerPart::KnobSlot));
  if (proportion_ > 0 && proportion_ < 1) DrawKnob(RectForPart(ScrollerPart::Knob));
}

void Scroller::MouseDown(const Event& e) {
  hitPart_ = ScrollerPart::NoPart;
  if (!IsEnabled()) return;
  hitPart_ = TestPart(e.locationInWindow);
  if (hitPart_ == ScrollerPart::NoPart) return;
  if (hitPart_ == ScrollerPart::Knob) {
    const Point p = ConvertPointFromView(e.locationInWindow, nullptr);
    const Rect k = RectForPart(ScrollerPart::Knob);
    // How far along the knob it was grabbed. MouseDragged subtracts it, so the knob does not jump
    // under the pointer.
    grabOffset_ = IsVertical() ? p.y - k.origin.y : p.x - k.origin.x;
  }
  // hitPart_ is set by now. The position has not moved; what a page press does is left to the
  // receiver.
  SendAction();
}
void Scroller::MouseDragged(const Event& e) {
  if (hitPart_ != ScrollerPart::Knob || !IsEnabled()) return;
  const Rect b = Bounds();
  const double slot = IsVertical() ? b.size.height : b.size.width;
  const double knob = IsVertical() ? RectForPart(ScrollerPart::Knob).size.height : RectForPart(ScrollerPart::Knob).size.width;
  if (slot - knob <= 0) return;
  const Point p = ConvertPointFromView(e.locationInWindow, nullptr);
  const double start = (IsVertical() ? p.y - b.origin.y : p.x - b.origin.x) - grabOffset_;
  const double before = position_;
  // Reverses RectForPart: with a slot of 200 and a knob of 50 grabbed 10 along, a pointer at 85
  // gives start 75 and position 75 / 150 = 0.5. Dragging past an end is clamped.
  SetScrollValue(start / (slot - knob));
  if (position_ != before) SendAction();
}
void Scroller::MouseUp(const Event&) {}

// ---- ColorPanel ----

namespace {
// A grid of swatches above a strip of the current colour. It stores no colour, but reads and sets
// the shared ColorPanel's.
class SwatchView : public View {
 public:
  static constexpr int kColumns = 8;
  static constexpr double kSide = 20;
  explicit SwatchView(Rect frame) : View(frame) {}
  void DrawRect(const Rect&) override {
    GraphicsContext* c = GraphicsContext::Current();
    if (!c) return;
    c->SetFillColor(Color::White());
    c->FillRect(Bounds());
    const auto& all = ColorPanel::Swatches();
    for (size_t i = 0; i < all.size(); ++i) {
      c->SetFillColor(all[i]);
      c->FillRect(Cell(int(i)));
    }
    c->SetFillColor(ColorPanel::Shared()->GetColor());
    c->FillRect({{4, 4}, {Bounds().size.width - 8, 16}});
  }
  Rect Cell(int i) const {
    const int row = i / kColumns, col = i % kColumns;
    // Rows count down from the top although y points up. In a view 122 high, row 0 starts at 122 -
    // 4 - 22 = 96 and row 3 at 30, clear of the strip from 4 to 20.
    return {{4 + col * (kSide + 2), Bounds().size.height - 4 - (row + 1) * (kSide + 2)}, {kSide, kSide}};
  }
  void MouseDown(const Event& e) override {
    const Point p = ConvertPointFromView(e.locationInWindow, nullptr);
    const auto& all = ColorPanel::Swatches();
    for (size_t i = 0; i < all.size(); ++i)
      if (PointInRect(p, Cell(int(i)))) {
        ColorPanel::Shared()->PickColor(all[i]);
        SetNeedsDisplay(true);
        return;
      }
  }
};
// Keeps the pointer apart from its creation, so SharedExists can look without making a panel. The
// reference lets Shared() fill it in.
ColorPanel*& SharedPanel() {
  static ColorPanel* panel = nullptr;
  return panel;
}
}  // namespace

ColorPanel::ColorPanel() = default;
ColorPanel::~ColorPanel() = default;

ColorPanel* ColorPanel::Shared() {
  ColorPanel*& p = SharedPanel();
  if (!p) p = new ColorPanel();
  return p;
}
bool ColorPanel::SharedExists() { return SharedPanel() != nullptr; }

// Built once, on first use, row by row. The 8 colours in a row must equal SwatchView::kColumns for
// the grid to line up, and GetPanel's height allows for 4 rows.
const std::vector<Color>& ColorPanel::Swatches() {
  static const std::vector<Color> all = [] {
    std::vector<Color> v;
    constexpr int kHues = 8, kRows = 4;
    for (int row = 0; row < kRows; ++row)
      for (int h = 0; h < kHues; ++h) {
        // The last column goes from white in row 0 to black in row 3. The others take hues from 0
        // to 6/7, paler and darker going down: row 2 has saturation 0.5 and value 0.7.
        const QColor q = h == kHues - 1 ? QColor::fromHsvF(0, 0, 1.0f - row / float(kRows - 1))
                                        : QColor::fromHsvF(h / float(kHues - 1), 1.0f - row * 0.25f, 1.0f - row * 0.15f);
        v.push_back({q.redF(), q.greenF(), q.blueF(), 1});
      }
    return v;
  }();
  return all;
}

// Repaints an existing panel but sends no action; PickColor does that for a user's choice.
void ColorPanel::SetColor(Color color) {
  color_ = color;
  if (panel_ && panel_->ContentView()) panel_->ContentView()->SetNeedsDisplay(true);
}
// The colour is stored before the action goes out, so the receiver can read the new one from the
// panel.
void ColorPanel::PickColor(Color color) {
  SetColor(color);
  if (!action_.IsNull()) pk::SendAction(action_, target_, this);
}
// Builds the window on first use and again after it was closed. Colour, action and target live in
// ColorPanel, so they outlast the window.
Panel* ColorPanel::GetPanel() {
  if (!panel_ || panel_->IsClosed()) {
    constexpr double kWidth = 4 + SwatchView::kColumns * (SwatchView::kSide + 2) + 2;
    // Four rows of 22 and a margin of 4, plus 30 for the strip: 122 in all.
    constexpr double kHeight = 4 + 4 * (SwatchView::kSide + 2) + 30;
    panel_ = Panel::Create({{600, 400}, {kWidth, kHeight}});
    panel_->SetTitle("Colors");
    auto view = ui::Ref<View>::Adopt(new SwatchView({{0, 0}, {kWidth, kHeight}}));
    panel_->SetContentView(view.get());
  }
  return panel_.get();
}
void ColorPanel::OrderFront() { GetPanel()->OrderFront(); }
void ColorPanel::MakeKeyAndOrderFront() { GetPanel()->MakeKeyAndOrderFront(); }
bool ColorPanel::IsVisible() const { return panel_ && !panel_->IsClosed() && panel_->IsVisible(); }
void ColorPanel::Close() {
  if (panel_) panel_->Close();
  panel_ = nullptr;
}

}  // namespace pk
