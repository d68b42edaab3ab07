/*
 * Builds the drawn appearance of button, text, choice and signature widgets, and answers caret and
 * hit-test queries on them. Load lets the base class read the widget, then draws what has no
 * appearance; text and choice widgets are also redrawn when their appearance paints nothing. A
 * Rebuild takes a framed form from RebuildAppearance, lays content out inside the border, appends
 * it to the form in painting order and stores the image under a state name. Flags, values and
 * options come from the field through a weak link, so they are looked up again on every call. The
 * DA must be parsed before any layout, hence the IsTextStateValid tests in the builders.
 */
#include "forms/WidgetKinds.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "annotations/BorderStyle.h"
#include "content/Clipping.h"
#include "content/Images.h"
#include "content/MarkedContent.h"
#include "content/Phrase.h"
#include "content/TextObject.h"
#include "content/VectorImage.h"
#include "forms/AcroForm.h"
#include "forms/FieldKinds.h"
#include "forms/FormField.h"
#include "forms/SignatureFormField.h"
#include "objects/PDFObject.h"
#include "resources/Color.h"
#include "resources/PageRepository.h"
#include "resources/Repository.h"
#include "resources/XObject.h"

namespace Core {

namespace {

// These masks are tested against the flag word of the field, not of the widget; a widget without a
// field reads as having none of them set.
constexpr unsigned kMultilineFlag = 0x1000;
constexpr unsigned kPasswordFlag = 0x2000;
constexpr unsigned kNoToggleToOffFlag = 0x4000;
constexpr unsigned kCombFlag = 0x1000000;
constexpr unsigned kEditFlag = 0x40000;
constexpr const char* kOff = "Off";
constexpr const char* kDefaultOn = "Yes";
constexpr const char* kTextTag = "Tx";
constexpr const char kRadioMark = 'l';
constexpr const char kCheckMark = '4';
constexpr float kMultilineAutoSize = 12.0f;
// The share of the text box's height used as font size when the DA gives size 0: a box 20 high
// gets text of about 14.1.
constexpr float kSingleLineAutoShare = 0.7058823f;
// The size a list starts from when the DA gives 0. BuildOptions lowers it once if the widest
// option does not fit.
constexpr float kListAutoSize = 10.0f;
// The tallest a drop-down list grows, and its height without options.
constexpr float kDropDownMaxHeight = 100.0f;
constexpr float kDropDownEmptyHeight = 5.0f;
constexpr float kPushAutoShare = 0.75f;
// A divisor: the button strip takes at most w / 1.5 of the width, so a widget 12 wide gives up no
// more than 8 and keeps some room for text.
constexpr float kStripShare = 1.5f;
constexpr float kHalf = 0.5f;
constexpr float kLightBevel = 0.75f;
constexpr float kDarkBevel = 0.5f;
// With the caption above or below, this share is cut off the icon's box and kCaptionShare off the
// caption's. The two add up to 1, so the boxes meet without overlapping.
constexpr float kIconShare = 0.2f;
constexpr float kCaptionShare = 0.8f;
// The same split for a caption at the side: the icon's box loses 0.34 of the width and the
// caption's box loses 0.66.
constexpr float kSideIconShare = 0.34f;
constexpr float kSideCaptionShare = 0.66f;
constexpr float kSelectionAlpha = 0.37109375f;
constexpr uint32_t kSelectionRed = 0xFFFF0000u;

// The type is checked before the cast, so a key holding anything but a dictionary reads the same
// as a missing key.
const PDFObjectDict* DictIn(const PDFObjectDict& dict, const char* key) {
  const PDFObject* value = dict.Find(key);
  return value && value->GetType() == PDF_Obj_Dict ? static_cast<const PDFObjectDict*>(value) : nullptr;
}

// Scales here are quotients of box and content sizes, so an empty bound gives infinity or NaN and
// an empty box gives 0. All of these fail the test, as negative scales do.
bool Usable(float scale) { return std::isfinite(scale) && scale > 0; }

// Callers measure the phrase with GetRect right after this, so the text matrix and the identity
// CTM are set together.
void SetPhraseMatrix(CPhrase& phrase, const Math::Matrix& m) {
  phrase.m_TextParams.textMatrix = m;
  phrase.SetCtm(Math::Matrix());
}

// Inserts at the end, so the element paints over what the form already holds. The form must have a
// sequence, since the pointer is used without a test.
void Append(const std::shared_ptr<XObjectForm>& form, std::shared_ptr<PageElement> element) {
  PageElementSequence& content = *form->GetSequence();
  content.Insert_Element(std::move(element), int(content.m_Elements.size()));
}

// (x, y) is the lower left corner and the size is positive, which is why callers pass the smaller
// of a box's top and bottom.
std::shared_ptr<CClipping> RectClipping(float x, float y, float w, float h) {
  auto path = std::make_shared<VectorImage>(GraphicsParams());
  path->AddRectElement(x, y, w, h);
  path->m_IsClip = true;
  auto clipping = std::make_shared<CClipping>();
  clipping->Add_Clip(std::make_shared<CVector_Clip_Object>(path));
  return clipping;
}

// Null for a missing image and for an XObject that is not a form; callers then leave out the
// content.
std::shared_ptr<XObjectForm> FormOf(const std::shared_ptr<RasterImage>& image) {
  return image ? std::dynamic_pointer_cast<XObjectForm>(image->GetXObject()) : nullptr;
}

// The inset of the content inside the border.
float ContentInset(const WidgetAnnotation& widget) {
  // One unit of air is kept beside the border, and one more for the inner edge of a bevel: width 2
  // gives 3 with a solid border and 4 with a beveled one.
  float e = widget.GetBorderWidth() + 1;
  const int style = widget.GetBorderStyle();
  if (style == Beveled || style == EBorderStyle::Inset) e += 1;
  return e;
}

// The text box inside an inset; degenerate at (e, e) when it does not fit.
Math::Rectangle TextBox(float w, float h, float e) {
  // Sides are given as left, top, right, bottom. A box of 100 by 20 with inset 2 gives (2, 18, 98,
  // 2); at a width of 3 the two insets would cross, so the result is the empty box at (2, 2).
  if (2 * e > w || 2 * e > h) return Math::Rectangle(e, e, e, e);
  return Math::Rectangle(e, h - e, w - e, e);
}

// The widget's text state, with a font to show with: a DA naming no font
// that can be found draws in the document's Helvetica.
TextParams TextStateOf(WidgetAnnotation& widget) {
  TextParams text = widget.GetTextParams();
  text.textMatrix = Math::Matrix();
  if (!text.font.GetFontResource()) {
    // The size is carried over to the replacement font, so a size of 0 still reaches the caller as
    // the sign for automatic sizing.
    const float size = text.font.GetSize();
    text.font = CCore_Font(widget.GetRepository().GetHelveticaFont(), std::string());
    text.font.SetSize(size);
  }
  return text;
}

// The matrix and clipping of the parsed state are dropped because the content is placed in the
// form's own space and gets a clipping of its own.
GraphicsParams GraphicsStateOf(const WidgetAnnotation& widget) {
  GraphicsParams graphics = widget.GetGraphicsParams();
  graphics.ctm = Math::Matrix();
  graphics.clipping.reset();
  return graphics;
}

void StoreNormal(WidgetAnnotation& widget, const std::string& name, const std::shared_ptr<RasterImage>& image);

// A page point in the widget's appearance space.
Math::Point IntoWidget(const WidgetAnnotation& widget, const Math::Point& p) {
  // The mapping itself runs from the widget to the page, whatever its name suggests: points coming
  // in take its inverse, while carets and character quads going out apply it as it is.
  Math::Point q = p;
  widget.GetPageToWidgetMapping().GetInverse().Apply(q);
  return q;
}

// The box a rectangle covers once mapped, upright.
Math::Rectangle Mapped(const Math::Matrix& m, const Math::Rectangle& r) {
  // All four corners are mapped before the bound is taken, so a quarter turn swaps the sides: 40
  // by 10 becomes 10 by 40.
  Math::Tetragon corners(r);
  m.Apply(corners);
  return corners.Bound();
}

}  // namespace

// ------------------------------------------------------------------ buttons

unsigned ButtonWidgetAnnotation::Flags() const {
  // Without a field this is 0, and the button then counts as neither push button nor radio button,
  // which leaves the check box behaviour.
  const auto field = GetParent();
  return field ? field->GetFlags() : 0;
}

bool ButtonWidgetAnnotation::IsPush() const { return Flags() & FormField::kPushbutton; }
bool ButtonWidgetAnnotation::IsRadio() const { return Flags() & FormField::kRadio; }

bool ButtonWidgetAnnotation::Load(const PDFObjectDict& dict, const PDFObjectReference* reference) {
  if (!WidgetAnnotation::Load(dict, reference)) return false;
  // The state names are kept apart from the appearance because Rebuild clears the appearance and
  // still has to know which states to draw.
  names_ = GetAppearance().GetNames();
  // States the file names with something other than a stream are still
  // the widget's states: its on-state stays the file's.
  if (names_.empty())
    if (const PDFObjectDict* ap = DictIn(dict, "AP"))
      if (const PDFObjectDict* normal = DictIn(*ap, "N"))
        for (const auto& [key, value] : normal->Entries()) names_.insert(key);
  // A check box or radio button needs an on-state and an off-state to toggle between, so a pair is
  // made up when the file names none. A push button has no such states; Rebuild gives it one empty
  // name instead.
  if (names_.empty() && !IsPush()) {
    names_ = {kOff, kDefaultOn};
    Rebuild();
  }
  // This follows the rebuild because it looks for the stream of the current state, which may only
  // just have been built.
  SetState(Normal);
  // An appearance the file has, even one of no streams, stays until
  // something changes the widget.
  if (!dict.Find("AP")) EnsureAppearance();
  return true;
}

// The base class picks the stream first. If there is none and the widget names no state either, it
// is given "Off" (a push button the empty name) and the base class picks again. A state that is
// named but has no stream is left as it is.
void ButtonWidgetAnnotation::SetState(State state) {
  Annotation::SetState(state);
  if (GetAppearanceStream() || !GetAppearanceState().empty()) return;
  SetAppearanceState(IsPush() ? std::string() : std::string(kOff));
  Annotation::SetState(state);
}

// The on-state is the first name that is not "Off". The result is empty when there is none, and
// also for a push button whose lone name is empty.
std::string ButtonWidgetAnnotation::GetValue() const {
  for (const auto& name : names_)
    if (name != kOff) return name;
  return std::string();
}

void ButtonWidgetAnnotation::SetValue(const std::string& name) {
  names_ = {kOff, name};
  // A button that is on stays on under its new name: "Yes" becomes the new name, while "Off" or an
  // empty state is kept. This comes before Rebuild, which ends by showing the stream of the
  // current state.
  const std::string as = GetAppearanceState();
  if (!as.empty() && as != kOff) SetAppearanceState(name);
  Rebuild();
  SetState(Normal);
}

void ButtonWidgetAnnotation::SetCaptionText(const std::wstring& caption) {
  // An equal caption returns before SetChanged, so setting the same text again does not count as
  // an edit.
  if (caption == GetCaption()) return;
  SetCaption(caption);
  SetChanged(true);
  ResetAppearance();
  Rebuild();
}

void ButtonWidgetAnnotation::ToggleState() {
  if (!IsPush() && !names_.empty()) {
    // Steps to the next name and wraps at the end. With the names "Off" and "Yes", a check box
    // goes from "Yes" past the end and back to "Off". A state that is not among the names starts
    // at the first one.
    const std::string as = GetAppearanceState();
    auto it = names_.find(as);
    if (it != names_.end()) ++it;
    if (it == names_.end()) it = names_.begin();
    // Either flag is enough to make the step pass over "Off". With the names "Off" and "Yes", a
    // radio button that is on lands on "Off", moves on once and is "Yes" again.
    if (Flags() & (FormField::kRadio | kNoToggleToOffFlag)) {
      // At most one round: a widget whose only state is "Off" stays there.
      for (size_t tries = 0; *it == kOff && tries < names_.size(); ++tries)
        if (++it == names_.end()) it = names_.begin();
    }
    SetAppearanceState(*it);
    SetChanged(true);
  }
  // Setting the same state again makes the stream follow the appearance state changed above. A
  // push button gets here too, with nothing toggled.
  SetState(GetState());
}

// Any state name, even a single one, counts as having appearances, so streams read from a file are
// not replaced here.
void ButtonWidgetAnnotation::EnsureStateAppearances() {
  if (IsPush() || !GetAppearance().GetNames().empty()) return;
  Rebuild();
}

void ButtonWidgetAnnotation::Rebuild() {
  // The flags that tell push, radio and check buttons apart live in the field; without it nothing
  // is cleared, and the old appearance stays.
  if (!GetParent()) return;
  // One empty name lets the loop below run once for a push button, whose appearance does not
  // depend on a state.
  if (names_.empty() && IsPush()) names_ = {std::string()};
  AppearanceStream& appearance = GetAppearance();
  // This drops the streams of every state, including rollover and down, so the loop has to supply
  // whatever is still to be shown.
  appearance.Clear();
  const bool extra = GetHighlightMode() == Push || GetHighlightMode() == Toggle;
  for (const auto& n : names_) {
    const std::wstring wide(n.begin(), n.end());
    std::wstring caption = GetCaption();
    auto normal = RebuildAppearance(nullptr, n, caption, GetIcon(IconNormal));
    // Named by its state, as one read from a file is: a lone state is
    // saved under its name, not as the appearance of every state.
    if (normal) normal->m_ResourceName = n;
    appearance.SetNormalAppearance(n, normal);
    SetShown(normal);
    if (!extra) continue;
    // The variable is carried on to the down appearance: a button with a rollover caption but no
    // down caption shows the rollover caption when pressed.
    if (!GetRolloverCaption().empty()) caption = GetRolloverCaption();
    auto rollover = RebuildAppearance(nullptr, n, caption, GetIcon(IconRollover));
    if (rollover) rollover->m_ResourceName = n;
    appearance.SetRolloverAppearance(n, rollover);
    SetShown(rollover);
    if (!GetDownCaption().empty()) caption = GetDownCaption();
    const int style = GetBorderStyle();
    if (GetBorderStylePtr() && (style == Beveled || style == EBorderStyle::Inset)) {
      // The pressed look is the same button with raised and sunken edges exchanged. The style
      // object is changed just for this drawing and must be set back before the next name, which
      // would otherwise be drawn with the wrong bevel. Other border styles get no down appearance
      // here.
      GetBorderStylePtr()->SetBorderStyle(style == Beveled ? EBorderStyle::Inset : Beveled);
      auto down = RebuildAppearance(nullptr, n, caption, GetIcon(IconDown));
      if (down) down->m_ResourceName = n;
      GetBorderStylePtr()->SetBorderStyle(EBorderStyle(style));
      appearance.SetDownAppearance(n, down);
      SetShown(down);
    }
  }
  names_ = appearance.GetNames();
  // The loop showed each stream as it was made, so the one for the current state has to be chosen
  // again at the end.
  SetShown(appearance.GetNormalAppearance(GetAppearanceState()));
}

// Draws one state. The base class supplies background and border; caption and icon then go into
// the box inside them. An image that holds no form is returned with the frame step alone.
std::shared_ptr<RasterImage> ButtonWidgetAnnotation::RebuildAppearance(std::shared_ptr<RasterImage> image,
                                                                       const std::string& name,
                                                                       const std::wstring& caption,
                                                                       const std::shared_ptr<XObject>& icon) {
  image = WidgetAnnotation::RebuildAppearance(image);
  const auto form = FormOf(image);
  if (!form) return image;
  float l = GetBorderWidth() + 1;
  const int style = GetBorderStyle();
  if (style == Beveled || style == EBorderStyle::Inset) l += 1;
  const Math::Rectangle& rect = GetRect();
  // The inset may take at most half of either side, so the box shrinks to nothing instead of
  // turning inside out: a button 3 high has its inset cut to 1.5. The unturned rectangle serves
  // for this test because a quarter turn merely swaps the two sides.
  if (2 * l > rect.Height()) l = rect.Height() / 2;
  if (2 * l > rect.Width()) l = rect.Width() / 2;
  const Math::Rectangle turned = RotatedBox();
  // For a button of 100 by 20 with a solid border of 1 the inset is 2, and the content box is (2,
  // 18, 98, 2).
  const Math::Rectangle c(l, turned.Height() - l, turned.Width() - l, l);
  const float cw = c.Width(), ch = c.Height();
  // Without an icon the text position is not looked at, and the caption gets the whole box even
  // under IconOnly. Check boxes and radio buttons ignore icons altogether.
  if (IsPush() && icon) {
    Math::Rectangle iconBox = c, captionBox = c;
    bool drawIcon = true, drawCaption = true;
    switch (GetTextPosition()) {
      case CaptionOnly: drawIcon = false; break;
      case IconOnly: drawCaption = false; break;
      case CaptionBelow:
        // With a box from 0 to 100 the icon gets 20 to 100 and the caption 0 to 20. CaptionAbove
        // mirrors this.
        iconBox.Set(c.Left(), c.Top(), c.Right(), c.Bottom() + kIconShare * ch);
        captionBox.Set(c.Left(), c.Top() - kCaptionShare * ch, c.Right(), c.Bottom());
        break;
      case CaptionAbove:
        iconBox.Set(c.Left(), c.Top() - kIconShare * ch, c.Right(), c.Bottom());
        captionBox.Set(c.Left(), c.Top(), c.Right(), c.Bottom() + kCaptionShare * ch);
        break;
      case CaptionRight:
        // With a box 100 wide the icon gets the left 66 and the caption the right 34. CaptionLeft
        // mirrors this.
        iconBox.Set(c.Left(), c.Top(), c.Right() - kSideIconShare * cw, c.Bottom());
        captionBox.Set(c.Left() + kSideCaptionShare * cw, c.Top(), c.Right(), c.Bottom());
        break;
      case CaptionLeft:
        iconBox.Set(c.Left() + kSideIconShare * cw, c.Top(), c.Right(), c.Bottom());
        captionBox.Set(c.Left(), c.Top(), c.Right() - kSideCaptionShare * cw, c.Bottom());
        break;
      // Both keep the full box. The icon is placed first below, so the caption paints over it.
      case CaptionOverlay: break;
      default: drawIcon = drawCaption = false; break;
    }
    if (drawIcon) PlaceIcon(form, icon, iconBox);
    if (drawCaption) PlaceCaption(form, name, caption, captionBox);
  } else {
    PlaceCaption(form, name, caption, c);
  }
  return image;
}

void ButtonWidgetAnnotation::PlaceCaption(const std::shared_ptr<XObjectForm>& form, const std::string& name,
                                          const std::wstring& caption, const Math::Rectangle& box) {
  // A push button has an empty state name, so without a caption it stops here. A check box or
  // radio button always goes on when its state has a name.
  if (caption.empty() && name.empty()) return;
  if (!IsTextStateValid()) UpdateAppearanceParams(form->GetRepository());
  TextParams text = TextStateOf(*this);
  const GraphicsParams graphics = GraphicsStateOf(*this);
  const bool push = IsPush();
  // Size 0 in the DA means automatic: in a box 16 high a push caption starts at 12 and a mark at
  // 16. Either may still be scaled down below if it is too wide or too tall.
  if (text.font.GetSize() == 0) text.font.SetSize(push ? kPushAutoShare * box.Height() : box.Height());
  auto object = std::make_shared<TextObject>();
  std::shared_ptr<CPhrase> phrase;
  if (push) {
    phrase = std::make_shared<CPhrase>(object.get(), text, graphics);
    for (size_t i = 0; i < caption.size(); ++i) phrase->Insert_Symbol(int(i), caption[i]);
  } else if (name != kOff) {
    // Marks are characters of ZapfDingbats, so the DA's font is replaced and just its size kept.
    // The first caption character chooses the mark; without a caption it is 'l', a filled circle,
    // for a radio button and '4', a tick, for a check box. The state "Off" makes no phrase and
    // shows the bare frame.
    const float size = text.font.GetSize();
    text.font = CCore_Font(GetRepository().GetZapfDingbatsFont(), std::string());
    text.font.SetSize(size);
    phrase = std::make_shared<CPhrase>(object.get(), text, graphics);
    const char mark = !caption.empty() ? char(caption[0]) : IsRadio() ? kRadioMark : kCheckMark;
    phrase->m_Symbols.Add(new CSymbol(phrase->m_TextParams, std::string(1, mark)));
  }
  if (!phrase || phrase->GetSymbolsCount() == 0) return;
  SetPhraseMatrix(*phrase, Math::Matrix());
  Math::Rectangle r = phrase->GetRect();
  // The smaller ratio makes both sides fit. A phrase of 200 by 10 in a box of 100 by 20 gives
  // min(0.5, 2) = 0.5.
  const float s = std::min(box.Width() / r.Width(), box.Height() / r.Height());
  // A box of no size has no scale that fits: the caption is not drawn
  // rather than written with a singular or non-finite matrix.
  if (!Usable(s)) return;
  float scale = 1;
  // Text is shrunk but never enlarged. After scaling it is measured again, because the centring
  // below needs the final size.
  if (s < 1) {
    scale = s;
    SetPhraseMatrix(*phrase, Math::Matrix(s, 0, 0, s, 0, 0));
    r = phrase->GetRect();
  }
  const float x = box.Left() + (box.Width() - r.Width()) / 2;
  // The lower edge was measured with the baseline at 0, so it is taken off to find the baseline.
  // In a box from 2 to 18, text reaching from -3 to 9 gets 2 + 2 + 3 = 7 and so covers 4 to 16.
  const float y = std::min(box.Bottom(), box.Top()) + (box.Height() - r.Height()) / 2 - std::min(r.Bottom(), r.Top());
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  SetPhraseMatrix(*phrase, Math::Matrix(scale, 0, 0, scale, x, y));
  object->AppendPhrase(phrase);
  object->m_Clipping = BuildClipping();
  Append(form, object);
}

void ButtonWidgetAnnotation::PlaceIcon(const std::shared_ptr<XObjectForm>& form, const std::shared_ptr<XObject>& icon,
                                       const Math::Rectangle& box) {
  Math::Rectangle r = icon->GetBound();
  // These are the factors by which the icon would fill the box. Below 1 the icon is larger than
  // the box in that direction, above 1 it is smaller.
  const float sx = box.Width() / r.Width(), sy = box.Height() / r.Height();
  bool scale = false;
  switch (GetIconScaleWhen()) {
    case Always: scale = true; break;
    // One direction is enough: an icon that is too wide is scaled even if its height fits.
    case Bigger: scale = sx < 1 || sy < 1; break;
    case Smaller: scale = sx > 1 || sy > 1; break;
    default: break;
  }
  Math::Matrix m;
  if (scale) {
    // An icon of 50 by 20 in a box of 100 by 20 gives 2 and 1. Anamorphic scaling uses both and
    // stretches it; proportional scaling uses 1 for both and keeps its shape.
    const float kx = GetIconScaleHow() == Anamorphic ? sx : std::min(sx, sy);
    const float ky = GetIconScaleHow() == Anamorphic ? sy : std::min(sx, sy);
    // An icon with an empty bound has no scale: it is not drawn.
    if (!Usable(kx) || !Usable(ky)) return;
    m = Math::Matrix(kx, 0, 0, ky, 0, 0);
  }
  m.Apply(r);
  // The icon's own origin is taken off first, then the free space is shared out by the alignment:
  // with 40 units free, 0 puts the icon at the left, 0.5 moves it 20 and 1 moves it 40. The height
  // works the same way from the bottom.
  const float x = box.Left() - std::min(r.Left(), r.Right()) + GetIconAlignX() * (box.Width() - r.Width());
  const float y = std::min(box.Bottom(), box.Top()) - std::min(r.Bottom(), r.Top()) +
                  GetIconAlignY() * (box.Height() - r.Height());
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  GraphicsParams params;
  params.ctm = Math::Matrix(m.A(), 0, 0, m.D(), x, y);
  // An icon that is not scaled may be larger than its box; this clipping cuts it there, so that it
  // does not run over the caption or the border.
  params.clipping = RectClipping(box.Left(), std::min(box.Bottom(), box.Top()), box.Width(), box.Height());
  Append(form, std::make_shared<RasterImage>("icon", icon, params));
}

std::shared_ptr<CClipping> ButtonWidgetAnnotation::BuildClipping() const {
  // A button of 100 by 20 with a border of 2 gives a clip of 96 by 16 at (2, 2). When the two
  // border bands would meet, the clip is empty and the caption is hidden.
  const Math::Rectangle b = RotatedBox();
  const float w = GetBorderWidth();
  // The caption stays inside the border band on every side.
  if (2 * w > b.Width() || 2 * w > b.Height()) return RectClipping(w, w, 0, 0);
  return RectClipping(w, w, b.Width() - 2 * w, b.Height() - 2 * w);
}

void ButtonWidgetAnnotation::ApplyBorder(const std::shared_ptr<XObjectForm>& form) {
  // A radio button has a round frame. The other kinds use the rectangular border of the base
  // class.
  if (!IsRadio()) {
    WidgetAnnotation::ApplyBorder(form);
    return;
  }
  if (!form || !form->GetSequence()) return;
  const bool border = EnsureHasBorder();
  auto v = std::make_shared<VectorImage>(GraphicsParams());
  const auto bg = GetBackgroundColor();
  if (border) {
    v->m_Params.strokeColor = GetBorderColor();
    if (bg) v->m_Params.fillColor = bg;
    v->m_PaintMode = bg ? PaintMode_FillStroke : PaintMode_Stroke;
  } else if (bg) {
    v->m_Params.fillColor = bg;
    v->m_PaintMode = PaintMode_Fill;
  }
  const Math::Rectangle box = RotatedBox();
  const float bw = box.Width(), bh = box.Height();
  float w = 0;
  if (border) {
    w = GetBorderWidth();
    // A width that is negative or not a number counts as 0, and the two tests after it limit the
    // width to half the box, so the ellipse at the end cannot get a negative size.
    if (!std::isfinite(w) || w < 0) w = 0;
    if (bh < 2 * w) w = bh / 2;
    if (2 * w > bw) w = bw / 2;
  }
  v->m_Params.lineWidth = w;
  // The frame enters the form before its dash pattern and path are set. That relies on the form
  // holding this same object, and it puts the frame ahead of the bevel in painting order.
  Append(form, v);
  const int style = GetBorderStyle();
  if (GetBorderStylePtr() && border) {
    if (style == Dashed) v->m_Params.dashPattern = GetBorderStylePtr()->GetDashPattern();
    if (style == Beveled || style == EBorderStyle::Inset)
      CreateCircleBeveledBorder(form, w, Math::Rectangle(0, bh, bw, 0), v->m_Params,
                                Color::CreateGray(style == Beveled ? kLightBevel : kDarkBevel),
                                Color::CreateGray(style == Beveled ? kDarkBevel : kLightBevel));
  }
  // A stroke lies half on each side of its path, so the path is moved in by half the line width:
  // in a box of 20 with width 2 it runs from 1 to 19 and the paint reaches exactly 0 and 20.
  v->Ellipse(w / 2, w / 2, bw - w, bh - w);
}

// ------------------------------------------------------------------ text widgets

namespace {
// The image is stored first, then its name becomes the state, then the state is selected, so the
// selection finds the new image. The call is qualified with Annotation to go past any override of
// SetState.
void StoreNormal(WidgetAnnotation& widget, const std::string& name, const std::shared_ptr<RasterImage>& image) {
  widget.GetAppearance().SetNormalAppearance(name, image);
  widget.SetAppearanceState(name);
  widget.Annotation::SetState(Annotation::Normal);
}
}  // namespace

namespace {

// Whether a content tree paints nothing: empty, or marked content holding
// nothing that paints. A tree not read whole is taken as painting.
bool PaintsNothing(const PageElementSequence& sequence) {
  // Containers are searched to the bottom. Any other element counts as paint without a look at
  // whether it would be visible, so a doubtful appearance is kept. The type test also makes the
  // cast below valid.
  for (const auto& element : sequence.m_Elements) {
    if (!element) continue;
    if (!IsMarkedContainer(*element) && element->GetType() != kElementSequence) return false;
    if (!PaintsNothing(static_cast<const PageElementSequence&>(*element))) return false;
  }
  return true;
}

// Whether the reader is to draw the widget's value itself: the file gives
// the widget no appearance, or one that paints nothing, as office suites
// write the fields of forms that set NeedAppearances. An appearance that
// paints stays, NeedAppearances or not: it shows the value as the field's
// format scripts made it, which a drawing from the stored value alone
// would undo (a saved "1234.5" shown again as "1,234.50").
bool AsksForAppearance(WidgetAnnotation& widget) {
  // Without a field or a form there is no value to draw, so whatever the file gives is left alone.
  const auto field = widget.GetParent();
  if (!field || !field->GetForm()) return false;
  const auto shown = widget.GetAppearanceStream();
  const auto xobject = FormOf(shown);
  if (!shown) return true;
  // An appearance that is not a form, or whose content was not read whole, cannot be judged empty
  // and is kept.
  return xobject && xobject->GetSequence() && !xobject->GetSequence()->IsIncomplete() &&
         PaintsNothing(*xobject->GetSequence());
}

}  // namespace

// Null both without a field and for a field of another kind, so callers have one pointer to test.
// It is borrowed: the widget's own link to the field is weak and does not keep it alive.
TextFormField* TextWidgetAnnotation::Field() const { return dynamic_cast<TextFormField*>(GetParent().get()); }

bool TextWidgetAnnotation::IsMultiline() const {
  const auto field = GetParent();
  return field && (field->GetFlags() & kMultilineFlag);
}

bool TextWidgetAnnotation::IsPasswordField() const {
  const auto field = GetParent();
  return field && (field->GetFlags() & kPasswordFlag);
}

bool TextWidgetAnnotation::IsCombField() const {
  const auto field = GetParent();
  return field && (field->GetFlags() & kCombFlag);
}

VariableText::Quadding TextWidgetAnnotation::GetQuadding() const {
  const TextFormField* field = Field();
  return field ? field->GetQuadding() : Left;
}

bool TextWidgetAnnotation::Load(const PDFObjectDict& dict, const PDFObjectReference* reference) {
  if (!WidgetAnnotation::Load(dict, reference)) return false;
  // Calls the variable text directly, because the widget's own SetText would mark the widget as
  // changed just by loading it.
  if (const auto field = GetParent()) VariableText::SetText(field->GetValue());
  // The appearance built here is only drawn: the widget is not changed by
  // it, so that a save writes it only once the field is edited.
  if (AsksForAppearance(*this)) Rebuild();
  else EnsureAppearance();
  return true;
}

void TextWidgetAnnotation::Rebuild() {
  const auto field = GetParent();
  if (!field) return;
  // The present normal appearance is handed in, and the result is stored before any text is in it.
  // The text added below goes into the form that this image holds.
  auto image = RebuildAppearance(GetAppearance().GetNormalAppearance());
  StoreNormal(*this, std::string(), image);
  const auto form = FormOf(image);
  if (!form) return;
  // Building the layout starts it afresh, so the scroll position is read before and put back after
  // Update has laid out the lines again.
  const unsigned top = GetTopLine();
  BuildVariableText(form);
  if (const TextFormField* text = Field()) {
    const int limit = text->GetMaxLen();
    // A negative length in the field stands for no limit. The limit is set before the text, so
    // that the text meets the new limit.
    VariableText::SetMaxLen(limit < 0 ? kNoLimit : unsigned(limit));
  }
  // The text comes from the field, not from what the widget showed before. A caller with newer
  // text has to set it after the rebuild.
  VariableText::SetText(field->GetValue());
  Update();
  SetTopLine(top);
}

void TextWidgetAnnotation::BuildVariableText(const std::shared_ptr<XObjectForm>& form) {
  if (!IsTextStateValid()) UpdateAppearanceParams(form->GetRepository());
  TextParams text = TextStateOf(*this);
  const GraphicsParams graphics = GraphicsStateOf(*this);
  const Math::Rectangle box = RotatedBox();
  float w = box.Width();
  const float h = box.Height();
  const float e = ContentInset(*this);
  // Room for the scroll buttons is taken from the width before the text box is made, so the inset
  // on the right is counted from the strip and not from the widget's edge.
  if (HasScroll()) w -= std::min(w / kStripShare, kButtonStripWidth);
  const Math::Rectangle textBox = TextBox(w, h, e);
  if (text.font.GetSize() == 0)
    text.font.SetSize(IsMultiline() ? kMultilineAutoSize : textBox.Height() * kSingleLineAutoShare);
  auto object = std::make_shared<TextObject>();
  // A phrase without symbols carries the font, size and graphics state into the layout. The layout
  // starts with empty text, and Rebuild sets the value afterwards.
  object->AppendPhrase(std::make_shared<CPhrase>(object.get(), text, graphics));
  Initialize(object, std::wstring(), textBox, IsMultiline(), GetQuadding());
  SetPassword(IsPasswordField());
  SetComb(IsCombField());
  // The Tx marked content is how PDF sets a field's variable text apart from its frame, so a
  // reader can find and replace the text alone.
  auto marked = std::make_shared<BMCElement>(kTextTag);
  marked->Insert_Element(object, 0);
  Append(form, marked);
}

void TextWidgetAnnotation::SetText(const std::wstring& text) {
  // Only the part before the first null character is compared. If it equals the present text and a
  // layout exists, nothing happens and the widget is not marked as changed.
  if (text.substr(0, text.find(L'\0')) == GetText() && HasTextObject()) return;
  // The rebuild must come first, because it sets the text from the field and would overwrite the
  // new one.
  if (NeedRebuild()) Rebuild();
  VariableText::SetText(text);
  Update();
  SetChanged(true);
}

void TextWidgetAnnotation::SetMaxLen(unsigned n) {
  VariableText::SetMaxLen(n);
  // 0 is no limit, as in the variable text: the field writes no /MaxLen.
  const bool none = n == kNoLimit || n == 0 || n > unsigned(std::numeric_limits<int>::max());
  // The layout keeps an unsigned limit but the field an int, so a value too large for an int is
  // passed on as no limit and not as a negative number.
  if (TextFormField* field = Field()) field->SetMaxLen(none ? TextFormField::kNoMaxLen : int(n));
}

void TextWidgetAnnotation::SetCaretPosition(const Math::Point& p) {
  const Math::Point q = IntoWidget(*this, p);
  // A caret needs laid-out text to be placed in, so a missing layout is built before the position
  // is looked up.
  if (NeedRebuild()) Rebuild();
  VariableText::SetCaretPosition(q);
}

Math::Rectangle TextWidgetAnnotation::GetCaretRect() const {
  Math::Rectangle r = VariableText::GetCaretRect();
  GetPageToWidgetMapping().Apply(r);
  return r;
}

// The layout works in the widget's space, so the page point is converted first. Nothing is rebuilt
// here, and the answer refers to the layout as it stands.
unsigned TextWidgetAnnotation::GetSymbolAtPoint(const Math::Point& p) const {
  return VariableText::GetSymbolAtPoint(IntoWidget(*this, p));
}

unsigned TextWidgetAnnotation::SetSelectorPosition(const Math::Point& p) {
  const Math::Point q = IntoWidget(*this, p);
  if (NeedRebuild()) Rebuild();
  return VariableText::SetSelectorPosition(q);
}

Math::Tetragon TextWidgetAnnotation::GetCharQuad(unsigned i) const {
  Math::Tetragon quad = VariableText::GetCharQuad(i);
  GetPageToWidgetMapping().Apply(quad);
  return quad;
}

void TextWidgetAnnotation::SetMultiline(bool on) {
  const auto field = GetParent();
  if (!field) return;
  // The flag is kept in the field and must be set before the rebuild, which reads it back through
  // IsMultiline to choose the font size and the line breaking.
  field->SetFlags(on ? field->GetFlags() | kMultilineFlag : field->GetFlags() & ~kMultilineFlag);
  Rebuild();
  SetChanged(true);
}

void TextWidgetAnnotation::SetPasswordField(bool on) {
  const auto field = GetParent();
  if (!field) return;
  field->SetFlags(on ? field->GetFlags() | kPasswordFlag : field->GetFlags() & ~kPasswordFlag);
  Rebuild();
  SetChanged(true);
}

void TextWidgetAnnotation::SetQuadding(VariableText::Quadding quadding) {
  TextFormField* field = Field();
  if (!field) return;
  // Stored in the field first, because the rebuild asks GetQuadding, and that reads it from the
  // field.
  field->SetQuadding(quadding);
  Rebuild();
  SetChanged(true);
}

// ------------------------------------------------------------------ choice widgets

ChoiceFormField* ChoiceWidgetAnnotation::Field() const { return dynamic_cast<ChoiceFormField*>(GetParent().get()); }

// Makes the list that opens under a combo box. It shares the source's field and colour objects and
// starts with the same option selected. listOnly makes it lay out rows although the field is
// flagged as a combo box, and dropDown_ lets its height follow its options.
ChoiceWidgetAnnotation::ChoiceWidgetAnnotation(ChoiceWidgetAnnotation& source, bool listOnly)
    : WidgetAnnotation(source.GetRepository(), source.GetRoot()),
      VariableText(source.GetRepository()),
      listOnly_(listOnly),
      dropDown_(true),
      selection_(source.selection_) {
  SetParent(source.GetParent());
  SetBorderColor(source.GetBorderColor());
  SetBackgroundColor(source.GetBackgroundColor());
  SetBorderWidth(source.GetBorderWidth());
}

bool ChoiceWidgetAnnotation::IsComboBox() const {
  // This test comes before the field's flag, since a drop-down list belongs to the same field as
  // its combo box and would otherwise be drawn as one.
  if (listOnly_) return false;
  const auto field = GetParent();
  return field && (field->GetFlags() & FormField::kCombo);
}

bool ChoiceWidgetAnnotation::IsEditable() const {
  const auto field = GetParent();
  return field && (field->GetFlags() & kEditFlag);
}

void ChoiceWidgetAnnotation::SetEditable(bool on) {
  const auto field = GetParent();
  if (!field) return;
  // There is no rebuild, because nothing that draws the widget here reads this flag.
  field->SetFlags(on ? field->GetFlags() | kEditFlag : field->GetFlags() & ~kEditFlag);
  SetChanged(true);
}

void ChoiceWidgetAnnotation::SetQuadding(VariableText::Quadding quadding) {
  ChoiceFormField* field = Field();
  if (!field) return;
  field->SetQuadding(quadding);
  Rebuild();
  SetChanged(true);
}

unsigned long ChoiceWidgetAnnotation::GetOptionsCount() const {
  const ChoiceFormField* field = Field();
  return field ? field->GetOptionsCount() : 0;
}

// Undone, it selects the option whose display text was selected before.
class ChoiceWidgetAnnotation::SelChangeCommand final : public CommandInterface::Command {
 public:
  // The old text is read when the command is made, so the command must be created before the
  // selection changes. It holds the widget by a plain pointer and must not outlive it.
  SelChangeCommand(ChoiceWidgetAnnotation* widget, int index)
      : widget_(widget), index_(index), previous_(widget->GetSelectionText()) {}
  void Redo() override { widget_->SetSel(index_); }
  void Undo() override { widget_->SetSel(previous_); }

 private:
  ChoiceWidgetAnnotation* widget_;
  int index_;
  std::wstring previous_;
};

void ChoiceWidgetAnnotation::SetSelection(int index) {
  auto command = std::make_shared<SelChangeCommand>(this, index);
  AddCommand(command);
  // The first selection runs through the same Redo that repeats it later, so both give the same
  // result.
  command->Redo();
}

int ChoiceWidgetAnnotation::SetSelection(const Math::Point& p) {
  const int i = GetOptionAtPoint(p);
  if (i >= 0) SetSelection(i);
  return i;
}

int ChoiceWidgetAnnotation::GetOptionAtPoint(const Math::Point& p) {
  // A combo box lays out no rows: nothing to rebuild for.
  if (IsComboBox()) return -1;
  if (!options_) Rebuild();
  if (!options_) return -1;
  const Math::Point q = IntoWidget(*this, p);
  const auto& rows = options_->m_Phrases;
  // The rows hold just the options in view, so the row number is shifted by the first one shown:
  // row 2 with a top index of 5 is option 7. Only the height is compared, so a point beside a
  // short text still hits its row.
  for (size_t row = 0; row < rows.size(); ++row) {
    const Math::Rectangle r = rows[row]->GetRect();
    if (std::min(r.Bottom(), r.Top()) <= q.y && q.y <= std::max(r.Bottom(), r.Top()))
      return int(row) + std::max(topIndex_, 0);
  }
  return -1;
}

bool ChoiceWidgetAnnotation::HitTestComboButton(const Math::Point& p) const {
  const Math::Matrix back = GetPageToWidgetMapping().GetInverse();
  const Math::Point q = IntoWidget(*this, p);
  // The width is measured in the widget's own frame, where the strip is at the right whatever the
  // rotation. Only the horizontal position is tested; that the point lies in the widget at all is
  // for the caller to know.
  const float w = Mapped(back, const_cast<ChoiceWidgetAnnotation*>(this)->GetRect()).Width();
  const float b = GetBorderWidth();
  return w - b - kButtonStripWidth < q.x && q.x < w - b;
}

void ChoiceWidgetAnnotation::SetCaretPosition(const Math::Point& p) {
  const Math::Point q = IntoWidget(*this, p);
  if (!HasTextObject()) Rebuild();
  VariableText::SetCaretPosition(q);
}

unsigned ChoiceWidgetAnnotation::SetSelectorPosition(const Math::Point& p) {
  const Math::Point q = IntoWidget(*this, p);
  if (!HasTextObject()) Rebuild();
  return VariableText::SetSelectorPosition(q);
}

Math::Rectangle ChoiceWidgetAnnotation::GetCaretRect() const {
  Math::Rectangle r = VariableText::GetCaretRect();
  GetPageToWidgetMapping().Apply(r);
  return r;
}

unsigned ChoiceWidgetAnnotation::GetSymbolAtPoint(const Math::Point& p) const {
  return VariableText::GetSymbolAtPoint(IntoWidget(*this, p));
}

Math::Tetragon ChoiceWidgetAnnotation::GetCharQuad(unsigned i) const {
  Math::Tetragon quad = VariableText::GetCharQuad(i);
  GetPageToWidgetMapping().Apply(quad);
  return quad;
}

// A combo box is laid out as variable text and a list as a set of rows, so each is asked for the
// layout it uses.
bool ChoiceWidgetAnnotation::NeedRebuild() const { return IsComboBox() ? !HasTextObject() : !options_; }

VariableText::Quadding ChoiceWidgetAnnotation::GetQuadding() const {
  const ChoiceFormField* field = Field();
  return field ? field->GetQuadding() : Left;
}

bool ChoiceWidgetAnnotation::Load(const PDFObjectDict& dict, const PDFObjectReference* reference) {
  if (!WidgetAnnotation::Load(dict, reference)) return false;
  if (!AsksForAppearance(*this)) {
    EnsureAppearance();
    return true;
  }
  // Drawn as a choice draws it, the value chosen and in view; the widget is
  // not changed by it, so that a save writes it only once a choice is made.
  if (const auto field = GetParent()) SetSelInternal(field->GetValue());
  Rebuild();
  // This comes after the rebuild because it needs the rows and the number of visible ones, which
  // are known only once the options are laid out. It may rebuild again to scroll.
  ScrollToSelection();
  return true;
}

// Rows exist only for a list, which answers with the selected option. A combo box answers with its
// text, which may have been typed and match no option.
std::wstring ChoiceWidgetAnnotation::GetSelectionText() const {
  const ChoiceFormField* field = Field();
  if (options_ && selection_ >= 0 && field && unsigned(selection_) < field->GetOptionsCount())
    return field->GetOption(unsigned(selection_)).value;
  return GetText();
}

void ChoiceWidgetAnnotation::UpdateValue() {
  const ChoiceFormField* field = Field();
  if (!field) return;
  // A selection outside the options falls back to the field's value. The variable text is set
  // directly, without a rebuild or a change mark, so loading can use this too.
  if (selection_ >= 0 && unsigned(selection_) < field->GetOptionsCount())
    VariableText::SetText(field->GetOption(unsigned(selection_)).value);
  else
    VariableText::SetText(field->GetValue());
}

void ChoiceWidgetAnnotation::SetSel(int index) {
  const ChoiceFormField* field = Field();
  const int n = field ? int(field->GetOptionsCount()) : 0;
  // A negative index clears the selection and one that is too high takes the last option: with 5
  // options, 9 selects option 4.
  if (index < 0 || n == 0) selection_ = -1;
  else selection_ = std::min(index, n - 1);
  ScrollToSelection();
  // The text is set before the rebuild, since a combo box carries its present text over into the
  // new layout. The rebuild is also needed when no scrolling took place, to move the highlight.
  UpdateValue();
  Rebuild();
  SetChanged(true);
}

void ChoiceWidgetAnnotation::ScrollToSelection() {
  if (!options_ || selection_ < 0) return;
  // Scrolls just far enough. With 4 rows visible from 0, selecting option 6 sets the top index to
  // 6 - 4 + 1 = 3, so options 3 to 6 show. A selection above the view becomes the top row.
  if (topIndex_ > selection_) {
    topIndex_ = selection_;
    Rebuild();
  }
  if (selection_ >= topIndex_ + visibleCount_) {
    topIndex_ = selection_ - visibleCount_ + 1;
    Rebuild();
  }
}

void ChoiceWidgetAnnotation::SetSel(const std::wstring& text) {
  const ChoiceFormField* field = Field();
  if (!field) return;
  // The first option with this text is taken, so of several equal ones the later ones cannot be
  // reached by text. Text that matches none is set as it is in a combo box and ignored in a list.
  for (unsigned long i = 0; i < field->GetOptionsCount(); ++i)
    if (field->GetOption(i).value == text) {
      SetSel(int(i));
      return;
    }
  if (IsComboBox()) SetText(text);
}

void ChoiceWidgetAnnotation::SetSelInternal(int index) {
  // Takes the index as given, without limiting it, rebuilding or marking a change. UpdateValue
  // checks the range itself.
  selection_ = index;
  UpdateValue();
}

void ChoiceWidgetAnnotation::SetSelInternal(const std::wstring& text) {
  const ChoiceFormField* field = Field();
  if (!field) return;
  for (unsigned long i = 0; i < field->GetOptionsCount(); ++i)
    if (field->GetOption(i).value == text) {
      selection_ = int(i);
      UpdateValue();
      return;
    }
  if (IsComboBox()) {
    SetText(text);
    // SetText marks the widget as changed, but taking over the stored value is no edit, so the
    // mark is cleared again.
    SetChanged(false);
  }
}

void ChoiceWidgetAnnotation::SetTopIndex(int index) {
  if (index == topIndex_) return;
  // The value is stored unchecked. BuildOptions reads a negative one as 0 and sets it back to 0
  // when all rows fit.
  topIndex_ = index;
  Rebuild();
}

bool ChoiceWidgetAnnotation::HasListScroll() const {
  const ChoiceFormField* field = Field();
  // Both the number of visible rows and the need to scroll are results of the last BuildOptions.
  return field && unsigned(visibleCount_) < field->GetOptionsCount() && needScroll_;
}

void ChoiceWidgetAnnotation::SetText(const std::wstring& text) {
  if (text.substr(0, text.find(L'\0')) == GetText() && !NeedRebuild()) return;
  if (!HasTextObject()) Rebuild();
  VariableText::SetText(text);
  SetChanged(true);
}

void ChoiceWidgetAnnotation::Rebuild() {
  if (!GetParent()) return;
  // The combo box's text is saved because its new layout starts empty. It is not taken from the
  // field, which may not yet hold what was typed.
  const std::wstring kept = GetText();
  SetLayoutQuadding(GetQuadding());
  auto image = RebuildAppearance(GetAppearance().GetNormalAppearance());
  StoreNormal(*this, std::string(), image);
  const auto form = FormOf(image);
  if (!form) return;
  if (IsComboBox()) {
    // Without rows the widget answers as a combo box everywhere: GetSelectionText uses the text
    // and ScrollToSelection does nothing.
    options_.reset();
    BuildVariableText(form);
    VariableText::SetText(kept);
    Update();
    SetTopLine(0);
    return;
  }
  options_ = BuildOptions(form);
  GraphicsParams paint;
  paint.fillColor = Color::CreateRgb(kSelectionRed);
  paint.alphaConstantNonStroking = kSelectionAlpha;
  // The highlight shares the clipping of the rows, so a row cut off at the edge has its highlight
  // cut at the same place. If the selected option is not laid out, the rectangle is empty.
  paint.clipping = options_->m_Clipping;
  auto highlight = std::make_shared<VectorImage>(paint);
  highlight->AddRectElement(selectionRect_.Left(), std::min(selectionRect_.Bottom(), selectionRect_.Top()),
                            selectionRect_.Width(), selectionRect_.Height());
  highlight->m_PaintMode = PaintMode_Fill;
  // The highlight goes in before the rows, so the text paints over it.
  Append(form, highlight);
  auto marked = std::make_shared<BMCElement>(kTextTag);
  marked->Insert_Element(options_, 0);
  Append(form, marked);
}

void ChoiceWidgetAnnotation::BuildVariableText(const std::shared_ptr<XObjectForm>& form) {
  if (!IsTextStateValid()) UpdateAppearanceParams(form->GetRepository());
  TextParams text = TextStateOf(*this);
  const GraphicsParams graphics = GraphicsStateOf(*this);
  const Math::Rectangle box = RotatedBox();
  const float e = ContentInset(*this);
  float w = box.Width();
  // A combo box gives up this strip for its drop-down button in every case, unlike a list, which
  // does so only when it scrolls.
  w -= std::min(w / kStripShare, kButtonStripWidth);
  const Math::Rectangle textBox = TextBox(w, box.Height(), e);
  if (text.font.GetSize() == 0) text.font.SetSize(textBox.Height() * kSingleLineAutoShare);
  auto object = std::make_shared<TextObject>();
  object->AppendPhrase(std::make_shared<CPhrase>(object.get(), text, graphics));
  Initialize(object, std::wstring(), textBox, false, GetQuadding());
  auto marked = std::make_shared<BMCElement>(kTextTag);
  marked->Insert_Element(object, 0);
  Append(form, marked);
}

std::shared_ptr<TextObject> ChoiceWidgetAnnotation::BuildOptions(const std::shared_ptr<XObjectForm>& form) {
  if (!IsTextStateValid()) UpdateAppearanceParams(form->GetRepository());
  const ChoiceFormField* field = Field();
  const int n = field ? int(field->GetOptionsCount()) : 0;
  TextParams text = TextStateOf(*this);
  const GraphicsParams graphics = GraphicsStateOf(*this);
  const bool automatic = text.font.GetSize() == 0;

  float fs = automatic ? kListAutoSize : text.font.GetSize();
  // There are at most two passes, since the only way to repeat is from pass 0.
  for (int pass = 0;; ++pass) {
    float e = ContentInset(*this);
    // This changes the widget's rectangle and so must come before the rectangle is read. It runs
    // again in the second pass, because the smaller size needs less height.
    if (dropDown_) FitDropDown(form, e, float(n) * fs);
    const Math::Rectangle& rect = GetRect();
    if (2 * e > rect.Width()) e = rect.Width() / 2;
    if (2 * e > rect.Height()) e = rect.Height() / 2;
    const Math::Rectangle turned = RotatedBox();
    const float width = std::max(0.0f, turned.Width() - 2 * e);
    const float height = std::max(0.0f, turned.Height() - 2 * e);
    text.font.SetSize(fs);
    visibleCount_ = n;
    needScroll_ = false;
    const float total = float(n) * fs;
    float w = width;
    if (height < total) {
      needScroll_ = true;
      // Counts whole rows: 10 options of size 12 in a height of 50 need 120, so 4 are visible. At
      // least one row always counts, which keeps scrolling possible in a very low list. The
      // quotient is limited before it becomes an int, so a tiny size cannot overflow it.
      visibleCount_ = fs > 0 ? std::max(1, int(std::min(double(n), std::trunc(double(height) / fs)))) : 1;
    } else {
      topIndex_ = 0;
    }
    if (n > visibleCount_ && needScroll_) w -= std::min(w / kStripShare, kButtonStripWidth);
    auto object = std::make_shared<TextObject>();
    selectionRect_ = Math::Rectangle();
    // One row more than the visible ones is laid out, so the partly visible row at the bottom
    // shows up to the clip: with 4 of 10 visible from 0, rows 0 to 4 are made.
    const int last = std::min(visibleCount_ + std::max(topIndex_, 0) + 1, n);
    // The first baseline lies one font size below the top of the content: height 50, size 12 and
    // inset 2 give 40, then 28, 16 and so on.
    float y = height - fs + e;
    float widest = 0;
    for (int i = std::max(topIndex_, 0); i < last; ++i) {
      auto row = std::make_shared<CPhrase>(object.get(), text, graphics);
      // Each row is first placed at the left edge to be measured, then moved by the offset its
      // alignment asks for.
      SetPhraseMatrix(*row, Math::Matrix(1, 0, 0, 1, e, y));
      y -= fs;
      // The field cannot be null here: without it there are no options and the loop does not run.
      const std::wstring value = field->GetOption(unsigned(i)).value;
      for (size_t k = 0; k < value.size(); ++k) row->Insert_Symbol(int(k), value[k]);
      const Math::Rectangle r = row->GetRect();
      // The highlight takes its height from the text but spans the full width of the list.
      if (i == selection_) selectionRect_ = Math::Rectangle(e, r.Top(), w + e, r.Bottom());
      const float rw = r.Width();
      const float x = GetLineOffset(Math::Rectangle(0, height, w, 0), rw);
      SetPhraseMatrix(*row, Math::Matrix(1, 0, 0, 1, e + x, row->GetPhraseMatrix().F()));
      widest = std::max(widest, rw);
      object->AppendPhrase(row);
    }
    // Options wider than the list at the automatic size are laid out once
    // more at the size that fits the widest.
    if (automatic && pass == 0 && w > 0 && widest > w) {
      // The rows were measured at kListAutoSize and their width grows with the size, so a widest
      // row of 100 in a width of 80 gives 0.8 * 10 = 8.
      fs = w / widest * kListAutoSize;
      if (Usable(fs)) continue;
      fs = kListAutoSize;
    }
    object->m_Clipping = RectClipping(e, e, w, height);
    return object;
  }
}

void ChoiceWidgetAnnotation::FitDropDown(const std::shared_ptr<XObjectForm>& form, float inset, float total) {
  Math::Rectangle& rect = GetRect();
  // The rectangle is a reference to the widget's own, and the steps below rely on its sides being
  // in order.
  rect.Normalize();
  // Into the list's unturned frame, about its lower left corner.
  Math::Matrix m;
  m.Rotate(-float(GetRotate()), rect.LeftBottom(), true);
  Math::Rectangle r = rect;
  // The inset is taken off before the height is set and put back afterwards, so the options get
  // their full height inside the border.
  r.Deflate(inset);
  r = Mapped(m, r);
  float height = total;
  if (height > kDropDownMaxHeight) height = kDropDownMaxHeight;
  // Written as a negated test so that a height that is not a number also gets the height for an
  // empty list. A total of 250 was already cut to 100 above.
  if (!(height > 0)) height = kDropDownEmptyHeight;
  // The top edge stays and the bottom moves, so the list hangs down from where it opens: a top of
  // 100 and a height of 60 put the bottom at 40.
  r.Set(r.Left(), r.Top(), r.Right(), r.Top() - height);
  r = Mapped(m.GetInverse(), r);
  r.Set(r.Left() - inset, r.Top() + inset, r.Right() + inset, r.Bottom() - inset);
  // Set in place: a change of the rectangle through SetRect would rebuild.
  if (std::isfinite(r.Left()) && std::isfinite(r.Top()) && std::isfinite(r.Right()) && std::isfinite(r.Bottom()))
    rect = r;
  const Math::Rectangle box = Mapped(m, rect);
  form->SetBBox(Math::Rectangle(0, box.Height(), box.Width(), 0));
  // The form's turn is made for the new size, as a rebuild makes it.
  Math::Matrix turn;
  turn.Rotate(float(GetRotate()), true);
  const Math::Rectangle turned = Mapped(turn, Math::Rectangle(0, rect.Height(), rect.Width(), 0));
  // Turning about the origin moves the box into negative coordinates, so it is shifted until its
  // lower left corner is at the origin again.
  turn.Translate(-turned.Left(), -turned.Bottom(), true);
  form->SetMatrix(turn);
}

}  // namespace Core

// ------------------------------------------------------------------ signature widgets

namespace Core {

namespace {

// The size the signer text starts from when the DA gives 0; a size given there is used as it is
// and not fitted to the box.
constexpr float kSignerTextSize = 12.0f;
// The gap between the signer text and the icon above it.
constexpr float kSignerTextGap = 3.0f;
// An automatic size that leaves rows outside the box shrinks by at least
// this factor a step, down to the least size, in at most so many steps.
constexpr float kSignerShrinkStep = 0.95f;
constexpr float kLeastSignerTextSize = 4.0f;
constexpr int kSignerFitSteps = 24;

// The rectangle with its top above its bottom; one side left of the other
// collapses to a line where it would cross it.
Math::Rectangle Upright(const Math::Rectangle& r) {
  return Math::Rectangle(std::min(r.Left(), r.Right()), std::max(r.Top(), r.Bottom()), std::max(r.Left(), r.Right()),
                         std::min(r.Top(), r.Bottom()));
}

Math::Rectangle Shrunk(const Math::Rectangle& r, float amount) {
  Math::Rectangle box = Upright(r);
  if (!std::isfinite(amount)) return box;
  // Each side gives up at most half, so the box collapses to its middle instead of crossing over:
  // 10 by 4 shrunk by 3 becomes 4 by 0.
  const float dx = std::min(amount, box.Width() / 2), dy = std::min(amount, box.Height() / 2);
  box.Deflate(dx, dy, dx, dy);
  return box;
}

}  // namespace

SignatureFormField* SignatureWidgetAnnotation::GetSignatureField() const {
  const auto field = GetParent();
  // The type is asked first and then the cast is checked, so the result is null for a missing
  // field as well as for one of another kind.
  return field && field->GetType() == FormField::Signature ? dynamic_cast<SignatureFormField*>(field.get()) : nullptr;
}

bool SignatureWidgetAnnotation::Load(const PDFObjectDict& dict, const PDFObjectReference* reference) {
  if (!WidgetAnnotation::Load(dict, reference)) return false;
  // An unsigned field draws without a border; an appearance the file has
  // stays as read, border and all.
  const SignatureFormField* field = GetSignatureField();
  if (field && field->Empty() && !dict.Find("AP")) {
    // Setting the width counts as a change of the widget, so the earlier mark is put back: opening
    // a document must not make the widget look edited.
    const bool changed = IsChanged();
    SetBorderWidth(0);
    SetChanged(changed);
  }
  EnsureAppearance();
  return true;
}

void SignatureWidgetAnnotation::Rebuild() {
  auto image = RebuildAppearance(GetAppearance().GetNormalAppearance());
  if (const auto form = FormOf(image)) {
    Math::Rectangle box = Shrunk(form->GetBBox(), GetBorderWidth() + 1);
    // The text comes first and lowers the box to what is left above it; the icon then fills that
    // remainder. In the other order the two would overlap.
    if (showSignerText_) AddTextToAppearance(form, box);
    if (const auto icon = GetIcon(IconNormal)) AddImageToAppearance(form, box, icon);
  }
  StoreNormal(*this, std::string(), image);
}

std::wstring SignatureWidgetAnnotation::GetSignerAndDate() const {
  SignatureFormField* field = GetSignatureField();
  // Text exists only once the field holds a certificate, so an unsigned field leaves its box to
  // the icon.
  if (!field || !field->HasCertificate()) return std::wstring();
  return L"Signed by: " + field->GetSignerName() + L"\r\nDate: " + field->GetModificationDate();
}

void SignatureWidgetAnnotation::AddTextToAppearance(const std::shared_ptr<XObjectForm>& form, Math::Rectangle& box) {
  const std::wstring s = GetSignerAndDate();
  // Nothing to say leaves the whole box to the icon.
  if (s.empty() || !form->GetSequence()) return;
  if (!IsTextStateValid()) UpdateAppearanceParams(form->GetRepository());
  TextParams text = TextStateOf(*this);
  const bool automatic = text.font.GetSize() == 0;
  if (automatic) text.font.SetSize(kSignerTextSize);
  // The text state is captured by reference, so a call after a change of size lays out with the
  // new size. Each call starts a new object, and the one before it is dropped.
  auto layOut = [&] {
    auto object = std::make_shared<TextObject>();
    object->AppendPhrase(std::make_shared<CPhrase>(object.get(), text, GraphicsStateOf(*this)));
    Initialize(object, s, box, true, Center);
    MarkForUpdate();
    Update();
    return object;
  };
  auto object = layOut();
  // An automatic size shows every row: the box's clip would otherwise cut
  // the first, the one that names the signer.
  const float room = std::fabs(box.Top() - box.Bottom());
  for (int step = 0; automatic && step < kSignerFitSteps && !object->m_Phrases.empty(); ++step) {
    const Math::Rectangle first = Upright(object->m_Phrases.front()->GetRect());
    const Math::Rectangle last = Upright(object->m_Phrases.back()->GetRect());
    // The height runs from the top of the first row to the bottom of the last, wherever the layout
    // has put the block.
    const float height = first.Top() - last.Bottom();
    const float size = text.font.GetSize();
    if (!std::isfinite(height) || height <= room || size <= kLeastSignerTextSize) break;
    // Shrinks by the overflow, but by no less than 5 percent, so a small overflow cannot stall the
    // loop. Size 12 with 20 of 40 units free becomes 6; with 39 of 40 it becomes 11.4, not 11.7.
    text.font.SetSize(std::max(kLeastSignerTextSize, size * std::min(room / height, kSignerShrinkStep)));
    object = layOut();
  }
  // Must come before the text is appended and the icon placed, because it moves the rows and cuts
  // the box down for the icon.
  AlignSignerAndDate(object, box);
  Append(form, object);
}

void SignatureWidgetAnnotation::AlignSignerAndDate(const std::shared_ptr<TextObject>& text, Math::Rectangle& box) {
  if (!text || text->m_Phrases.empty()) return;
  const Math::Rectangle first = Upright(text->m_Phrases.front()->GetRect());
  const Math::Rectangle last = Upright(text->m_Phrases.back()->GetRect());
  const float bottom = std::min(box.Bottom(), box.Top()), top = std::max(box.Bottom(), box.Top());
  // The block moves down (or up) until its last row sits on the box's bottom.
  const float d = bottom - last.Bottom();
  if (!std::isfinite(d)) return;
  for (const auto& row : text->m_Phrases) {
    // The matrix is changed in place, so SetCtm is called again with the same CTM, in the order
    // SetPhraseMatrix uses.
    row->m_TextParams.textMatrix.Translate(0, d, false);
    row->SetCtm(row->GetCtm());
  }
  // The icon gets what is left above the text; none when the text fills it.
  const float raised = std::min(first.Top() + d + kSignerTextGap, top);
  // In a box from 2 to 52, text 24 high ends at 26 and leaves 29 to 52 for the icon. Text that
  // fills the box leaves a height of 0, for which AddImageToAppearance finds no usable scale.
  box = Math::Rectangle(box.Left(), top, box.Right(), std::isfinite(raised) ? raised : top);
}

void SignatureWidgetAnnotation::AddImageToAppearance(const std::shared_ptr<XObjectForm>& form,
                                                     const Math::Rectangle& box,
                                                     const std::shared_ptr<XObject>& icon) {
  if (!icon || !form->GetSequence()) return;
  const float W = box.Width(), H = box.Height();
  const Math::Rectangle r = icon->GetBound();
  const float w = r.Width(), h = r.Height();
  const float left = std::min(box.Left(), box.Right()), bottom = std::min(box.Bottom(), box.Top());
  float g, x, y;
  // The side that is tighter sets the scale and the icon is centred along the other. An icon of
  // 100 by 50 in a box of 60 by 40 compares 1.25 with 1.67, so the width decides: scale 0.6, size
  // 60 by 30, raised by 5.
  if (h / H > w / W) {
    g = H / h;
    x = left + (W - w * g) * kHalf;
    y = bottom;
  } else {
    g = W / w;
    x = left;
    y = bottom + (H - h * g) * kHalf;
  }
  // A box or icon of no size has no scale: nothing is drawn.
  if (!Usable(g) || !std::isfinite(x) || !std::isfinite(y)) return;
  GraphicsParams params;
  params.ctm = Math::Matrix(g, 0, 0, g, x, y);
  Append(form, std::make_shared<RasterImage>(std::string(), icon, params));
}

void SignatureWidgetAnnotation::SetAppearanceParams(const std::shared_ptr<XObject>& icon, bool showSignerText) {
  SetIcon(IconNormal, icon);
  // Both the icon and this switch are set before the rebuild, which reads them to decide what goes
  // into the box.
  showSignerText_ = showSignerText;
  SetChanged(true);
  Rebuild();
}

}  // namespace Core
