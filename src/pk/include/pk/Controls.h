// Controls: target and action, values and state, and the buttons, pop-up
// buttons, segmented controls, progress indicators, scrollers and the
// colour panel built on them. Each draws itself in the window's surface;
// what a cell subclass would draw is a virtual drawing hook here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pk/Api.h"
#include "pk/Graphics.h"
#include "pk/RunLoop.h"
#include "pk/Text.h"
#include "pk/View.h"

namespace pk {

// Sends action to target with sender as its one argument. Without a target
// the key window's first responder and its chain (window, controller) are
// asked, then the main window's, then the application and its delegate.
// Answers whether some object took it.
PK_API bool SendAction(const ui::Selector& action, ui::Object* target, ui::Object* sender);
// The object SendAction would reach (null when none).
PK_API ui::Object* TargetForAction(const ui::Selector& action, ui::Object* target);

inline constexpr int kOffState = 0;
inline constexpr int kOnState = 1;
inline constexpr int kMixedState = -1;

enum class ControlSize { Regular = 0, Small = 1, Mini = 2 };
enum class ControlTint { Default = 0, Blue = 1, Graphite = 6, Clear = 7 };

class Window;

class PK_API Control : public View {
 public:
  explicit Control(Rect frame = {});

  // The target is not held (AppKit's targets are not retained).
  ui::Object* Target() const { return target_; }
  void SetTarget(ui::Object* target) { target_ = target; }
  const ui::Selector& Action() const { return action_; }
  void SetAction(const ui::Selector& action) { action_ = action; }
  // A disabled control sends nothing and takes no clicks.
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  // One value, read as a string, an integer or a double (a string that is
  // not a number reads as 0).
  virtual std::u16string StringValue() const { return value_; }
  virtual void SetStringValue(const std::u16string& value);
  int IntValue() const;
  double DoubleValue() const;
  void SetIntValue(int value);
  // A value that is not finite is kept as 0.
  void SetDoubleValue(double value);

  const Font* GetFont() const { return font_.get(); }
  void SetFont(const Font* font);
  TextAlignment Alignment() const { return alignment_; }
  void SetAlignment(TextAlignment alignment) { alignment_ = alignment; SetNeedsDisplay(true); }
  ControlSize GetControlSize() const { return controlSize_; }
  void SetControlSize(ControlSize size) { controlSize_ = size; SetNeedsDisplay(true); }
  // Accepted and kept; the look does not change with it.
  ControlTint Tint() const { return tint_; }
  void SetTint(ControlTint tint) { tint_ = tint; }

  // Sends the control's action to its target (the chain when none); false
  // when disabled, without an action, or nobody took it.
  bool SendAction();
  bool SendAction(const ui::Selector& action, ui::Object* target);

  // What an assistive technology reads: the role ("push button", "check
  // box", "text", "password text", ...) and the name (title, label, else the
  // tooltip).
  virtual std::string AccessibilityRole() const { return "unknown"; }
  virtual std::u16string AccessibilityName() const;
  // The name read out when the control has no title or value of its own:
  // the label a toolbar shows beside its item's control.
  void SetAccessibilityLabel(const std::u16string& label) { accessibilityLabel_ = label; }

  // The view Tab moves to (not held).
  View* NextKeyView() const { return nextKeyView_; }
  void SetNextKeyView(View* view) { nextKeyView_ = view; }

 protected:
  ~Control() override;
  TextAttributes TitleAttributes() const;

 private:
  ui::Object* target_ = nullptr;
  ui::Selector action_;
  bool enabled_ = true;
  int tag_ = 0;
  std::u16string value_;
  ui::Ref<Font> font_;
  TextAlignment alignment_ = TextAlignment::Left;
  ControlSize controlSize_ = ControlSize::Regular;
  ControlTint tint_ = ControlTint::Default;
  std::u16string accessibilityLabel_;
  View* nextKeyView_ = nullptr;
};

// ---- Buttons ----

enum class ButtonType {
  MomentaryLight = 0,
  PushOnPushOff = 1,
  Toggle = 2,
  Switch = 3,  // check box
  Radio = 4,
  MomentaryChange = 5,
  OnOff = 6,
  MomentaryPushIn = 7,
};
enum class BezelStyle {
  Rounded = 1,
  RegularSquare = 2,
  ThickSquare = 3,
  ThickerSquare = 4,
  Disclosure = 5,
  ShadowlessSquare = 6,
  Circular = 7,
  TexturedSquare = 8,
  HelpButton = 9,
  SmallSquare = 10,
  TexturedRounded = 11,
  RoundRect = 12,
  Recessed = 13,
  RoundedDisclosure = 14,
  Inline = 15,
};
enum class ImagePosition {
  NoImage = 0,
  ImageOnly = 1,
  ImageLeft = 2,
  ImageRight = 3,
  ImageBelow = 4,
  ImageAbove = 5,
  ImageOverlaps = 6,
};

// The room a bordered button leaves around its title and image.
inline constexpr double kButtonHorizontalPadding = 12;
inline constexpr double kButtonVerticalPadding = 4;
inline constexpr double kButtonImageGap = 4;
inline constexpr double kCheckBoxSide = 14;

class PK_API Button : public Control {
 public:
  explicit Button(Rect frame = {});
  ButtonType Type() const { return type_; }
  void SetButtonType(ButtonType type) { type_ = type; SetNeedsDisplay(true); }
  BezelStyle Bezel() const { return bezel_; }
  void SetBezelStyle(BezelStyle style) { bezel_ = style; SetNeedsDisplay(true); }
  bool IsBordered() const { return bordered_; }
  void SetBordered(bool bordered) { bordered_ = bordered; SetNeedsDisplay(true); }

  const std::u16string& Title() const { return title_; }
  void SetTitle(const std::u16string& title);
  const std::u16string& AlternateTitle() const { return alternateTitle_; }
  void SetAlternateTitle(const std::u16string& title) { alternateTitle_ = title; SetNeedsDisplay(true); }
  // The title with its own attributes (font, colour, alignment).
  void SetAttributedTitle(const std::u16string& title, const TextAttributes& attributes);
  const Image* GetImage() const { return image_.get(); }
  void SetImage(const Image* image);
  const Image* AlternateImage() const { return alternateImage_.get(); }
  void SetAlternateImage(const Image* image);
  ImagePosition GetImagePosition() const { return imagePosition_; }
  void SetImagePosition(ImagePosition position) { imagePosition_ = position; SetNeedsDisplay(true); }

  int State() const { return state_; }
  // Mixed is kept only when the button allows it; otherwise it reads as on.
  void SetState(int state);
  bool AllowsMixedState() const { return allowsMixed_; }
  void SetAllowsMixedState(bool allows) { allowsMixed_ = allows; }
  bool IsHighlighted() const { return highlighted_; }
  void Highlight(bool on);
  // The key that clicks the button with the modifiers ("\r" for Return,
  // "\x1b" for Escape), empty for none.
  void SetKeyEquivalent(const std::u16string& key, ModifierFlags modifiers = 0);
  const std::u16string& KeyEquivalent() const { return keyEquivalent_; }

  // The state change and action a click gives (nothing when disabled).
  void PerformClick();
  // The size that holds the title and image with the bezel's padding.
  virtual Size CellSize() const;
  void SizeToFit();

  std::string AccessibilityRole() const override;
  std::u16string AccessibilityName() const override;

  // Drawing hooks (a cell subclass's draw calls), in bounds coordinates.
  virtual void DrawBezel(Rect frame);
  virtual void DrawButtonImage(const Image* image, Rect frame);
  // Answers the rectangle the title took.
  virtual Rect DrawTitle(const std::u16string& title, Rect frame);

  void DrawRect(const Rect& dirty) override;
  void MouseDown(const Event& e) override;
  void MouseDragged(const Event& e) override;
  void MouseUp(const Event& e) override;
  bool PerformKeyEquivalent(const Event& e) override;

 protected:
  ~Button() override;
  // The title and image shown now (the alternates while a momentary-change
  // button is pressed, or while a toggle is on).
  const std::u16string& ShownTitle() const;
  const Image* ShownImage() const;
  void NextState();
  Rect TitleRect(Rect bounds) const;
  Rect ImageRect(Rect bounds) const;

 private:
  ButtonType type_ = ButtonType::MomentaryPushIn;
  BezelStyle bezel_ = BezelStyle::Rounded;
  bool bordered_ = true;
  std::u16string title_;
  std::u16string alternateTitle_;
  bool attributed_ = false;
  TextAttributes titleAttributes_;
  ui::Ref<Font> titleFont_;
  ui::Ref<Image> image_;
  ui::Ref<Image> alternateImage_;
  ImagePosition imagePosition_ = ImagePosition::NoImage;
  int state_ = kOffState;
  bool allowsMixed_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  std::u16string keyEquivalent_;
  ModifierFlags keyModifiers_ = 0;
};

// ---- Pop-up buttons ----

struct PK_API PopUpMenuItem {
  std::u16string title;
  ui::Ref<Image> image;
  int tag = 0;
  int state = kOffState;  // a check mark when on
  bool enabled = true;
  // Kept with the item; a pop-up's items are chosen by the menu, not by keys.
  std::u16string keyEquivalent;
  ModifierFlags keyEquivalentModifiers = 0;
  bool separator = false;
};

class PK_API PopUpButton : public Control {
 public:
  explicit PopUpButton(Rect frame = {}, bool pullsDown = false);
  bool PullsDown() const { return pullsDown_; }
  void SetPullsDown(bool pullsDown);

  void AddItemWithTitle(const std::u16string& title);
  void AddItem(const PopUpMenuItem& item);
  void AddSeparator();
  void InsertItem(const PopUpMenuItem& item, int index);
  void RemoveItemAtIndex(int index);
  void RemoveAllItems();
  int NumberOfItems() const { return int(items_.size()); }
  PopUpMenuItem* ItemAtIndex(int index);
  const std::vector<PopUpMenuItem>& Items() const { return items_; }
  int IndexOfItemWithTag(int tag) const;
  int IndexOfItemWithTitle(const std::u16string& title) const;

  // A pop-up shows its selected item; a pull-down shows its first item as
  // its title and selects nothing lastingly.
  int IndexOfSelectedItem() const { return selected_; }
  void SelectItemAtIndex(int index);
  bool SelectItemWithTag(int tag);
  std::u16string TitleOfSelectedItem() const;
  std::u16string StringValue() const override { return TitleOfSelectedItem(); }
  // Chooses an item as the menu does: selects it and sends the action.
  // Disabled items and separators are refused.
  bool ChooseItemAtIndex(int index);

  std::string AccessibilityRole() const override { return "combo box"; }
  std::u16string AccessibilityName() const override;

  void DrawRect(const Rect& dirty) override;
  void MouseDown(const Event& e) override;

 protected:
  ~PopUpButton() override;

 private:
  bool pullsDown_;
  std::vector<PopUpMenuItem> items_;
  int selected_ = -1;
};

// ---- Segmented controls ----

enum class SegmentSwitchTracking { SelectOne = 0, SelectAny = 1, Momentary = 2 };

class PK_API SegmentedControl : public Control {
 public:
  explicit SegmentedControl(Rect frame = {});
  int SegmentCount() const { return int(segments_.size()); }
  void SetSegmentCount(int count);
  void SetLabel(const std::u16string& label, int segment);
  std::u16string Label(int segment) const;
  void SetImage(const Image* image, int segment);
  const Image* GetImage(int segment) const;
  using Control::IsEnabled;
  using Control::SetEnabled;
  void SetEnabled(bool enabled, int segment);
  bool IsEnabled(int segment) const;
  void SetSelected(bool selected, int segment);
  bool IsSelected(int segment) const;
  void SetWidth(double width, int segment);
  double Width(int segment) const;
  using Control::SetTag;
  using Control::Tag;
  void SetTag(int tag, int segment);
  int Tag(int segment) const;
  SegmentSwitchTracking Tracking() const { return tracking_; }
  void SetTrackingMode(SegmentSwitchTracking mode) { tracking_ = mode; }
  // The selected segment (select-one), the last one clicked (select-any,
  // momentary), -1 for none.
  int SelectedSegment() const;
  bool SetSelectedSegment(int segment);

  // The segment's rectangle in bounds coordinates.
  Rect SegmentRect(int segment) const;
  int SegmentAt(Point local) const;

  // The drawing hook for a segment's look (a cell subclass's call).
  virtual void DrawSegment(int segment, Rect frame);
  void DrawRect(const Rect& dirty) override;
  void MouseDown(const Event& e) override;
  void MouseUp(const Event& e) override;

  std::string AccessibilityRole() const override { return "page tab list"; }

 protected:
  ~SegmentedControl() override;
  int PressedSegment() const { return pressed_; }

 private:
  struct Segment {
    std::u16string label;
    ui::Ref<Image> image;
    bool enabled = true;
    bool selected = false;
    double width = 0;  // 0: an equal share
    int tag = 0;
  };
  bool Valid(int segment) const { return segment >= 0 && segment < int(segments_.size()); }
  std::vector<Segment> segments_;
  SegmentSwitchTracking tracking_ = SegmentSwitchTracking::SelectOne;
  int last_ = -1;
  int pressed_ = -1;
};

// ---- Progress indicators ----

enum class ProgressIndicatorStyle { Bar = 0, Spinning = 1 };

// Frames of the spinner and the time between them (on the run loop's clock).
inline constexpr int kSpinnerFrames = 12;
inline constexpr double kSpinnerFrameSeconds = 1.0 / 12;

class PK_API ProgressIndicator : public View {
 public:
  explicit ProgressIndicator(Rect frame = {});
  double MinValue() const { return min_; }
  double MaxValue() const { return max_; }
  double DoubleValue() const { return value_; }
  // Values clamp to the range (infinities to its ends); NaN is ignored.
  void SetMinValue(double v);
  void SetMaxValue(double v);
  void SetDoubleValue(double v);
  void IncrementBy(double delta);
  // The part of the range the value covers, 0..1 (0 for an empty range).
  double Fraction() const;
  bool IsIndeterminate() const { return indeterminate_; }
  void SetIndeterminate(bool on) { indeterminate_ = on; SetNeedsDisplay(true); }
  ProgressIndicatorStyle Style() const { return style_; }
  void SetStyle(ProgressIndicatorStyle style) { style_ = style; SetNeedsDisplay(true); }
  bool IsDisplayedWhenStopped() const { return displayedWhenStopped_; }
  void SetDisplayedWhenStopped(bool on) { displayedWhenStopped_ = on; SetNeedsDisplay(true); }
  // An indeterminate bar or a spinner moves on the run loop's timers.
  void StartAnimation();
  void StopAnimation();
  bool IsAnimating() const { return timer_.get() != nullptr; }
  int AnimationFrame() const { return frame_; }
  void DrawRect(const Rect& dirty) override;

 protected:
  ~ProgressIndicator() override;

 private:
  void Clamp();
  double min_ = 0, max_ = 100, value_ = 0;
  bool indeterminate_ = true;
  bool displayedWhenStopped_ = true;
  ProgressIndicatorStyle style_ = ProgressIndicatorStyle::Bar;
  ui::Ref<Timer> timer_;
  int frame_ = 0;
};

// ---- Scrollers ----

enum class ScrollerPart {
  NoPart = 0,
  DecrementPage = 1,
  Knob = 2,
  IncrementPage = 3,
  DecrementLine = 4,
  IncrementLine = 5,
  KnobSlot = 6,
};

class PK_API Scroller : public Control {
 public:
  explicit Scroller(Rect frame = {});
  // The width of a regular scroller (fixed, whatever the desktop's style).
  static double ScrollerWidth() { return kWidth; }
  static constexpr double kWidth = 15;
  static constexpr double kMinKnobLength = 18;

  // Both 0..1; values that are not finite are ignored, others clamp.
  double KnobProportion() const { return proportion_; }
  void SetKnobProportion(double proportion);
  double ScrollValue() const { return position_; }
  void SetScrollValue(double value);
  bool IsVertical() const { return Bounds().size.height >= Bounds().size.width; }

  // The part under a point in the window's coordinates; overridable.
  virtual ScrollerPart TestPart(Point windowPoint);
  // A part's rectangle in bounds coordinates (the scroller is flipped: the
  // top is the start). Empty when the part is not shown; a proportion of 0
  // or 1 makes the knob the whole slot.
  virtual Rect RectForPart(ScrollerPart part) const;
  // The part the last click hit, for the action's target.
  ScrollerPart HitPart() const { return hitPart_; }

  bool IsFlipped() const override { return true; }
  virtual void DrawKnobSlot(Rect slot);
  virtual void DrawKnob(Rect knob);
  void DrawRect(const Rect& dirty) override;
  void MouseDown(const Event& e) override;
  void MouseDragged(const Event& e) override;
  void MouseUp(const Event& e) override;
  std::string AccessibilityRole() const override { return "scroll bar"; }

 protected:
  ~Scroller() override;

 private:
  double proportion_ = 0;
  double position_ = 0;
  ScrollerPart hitPart_ = ScrollerPart::NoPart;
  double grabOffset_ = 0;
};

// ---- The colour panel ----

class Panel;
// The shared colour panel: a grid of swatches; a chosen colour goes to the
// panel's target and action with the panel as sender.
class PK_API ColorPanel : public ui::Object {
 public:
  static ColorPanel* Shared();
  static bool SharedExists();
  Color GetColor() const { return color_; }
  // Sets the colour shown without sending the action.
  void SetColor(Color color);
  // As the user picks it: sets it and sends the action (once).
  void PickColor(Color color);
  void SetTarget(ui::Object* target) { target_ = target; }
  ui::Object* Target() const { return target_; }
  void SetAction(const ui::Selector& action) { action_ = action; }
  const ui::Selector& Action() const { return action_; }
  bool IsContinuous() const { return continuous_; }
  void SetContinuous(bool on) { continuous_ = on; }
  // The panel window (made on first use).
  Panel* GetPanel();
  void OrderFront();
  void MakeKeyAndOrderFront();
  bool IsVisible() const;
  void Close();
  // The swatch colours, left to right, top to bottom.
  static const std::vector<Color>& Swatches();

 protected:
  ~ColorPanel() override;

 private:
  ColorPanel();
  Color color_ = Color::Black();
  ui::Object* target_ = nullptr;
  ui::Selector action_;
  bool continuous_ = true;
  ui::Ref<Panel> panel_;
};

}  // namespace pk
