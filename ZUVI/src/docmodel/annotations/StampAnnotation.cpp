/*
 * Keeps a stamp annotation's icon name, caption, font and paint, and draws a stamp with live text
 * out of them. CreateDynamicAppearance nests separate forms in one outer form: the frame, the
 * caption and, when asked for, the author and the creation date. All text lines go through
 * PlaceLine, which measures, scales and positions them inside the box of their form. The text and
 * graphics parameters are shared by these steps, and TakeColor must run after a colour change so
 * that the graphics parameters follow the annotation's colour.
 */
#include "annotations/StampAnnotation.h"

#include <algorithm>
#include <cmath>

#include "annotations/DrawnShapes.h"
#include "content/Images.h"
#include "content/MarkedContent.h"
#include "content/Phrase.h"
#include "content/TextObject.h"
#include "content/VectorImage.h"
#include "file/PDFFile.h"
#include "objects/PDFObject.h"
#include "resources/Color.h"
#include "resources/PageRepository.h"
#include "resources/Repository.h"
#include "resources/XObject.h"

namespace Core {

namespace {

std::shared_ptr<XObjectForm> GroupForm(Repository& repository, const Math::Rectangle& box) {
  auto form = drawn::NewForm(repository, box);
  // A form marked as a group is composited as one object, so overlapping parts inside it do not
  // show through one another when it is painted with opacity.
  form->SetGroup(true, false, nullptr);
  return form;
}

void InsertAt(PageElementSequence& sequence, std::shared_ptr<PageElement> element, int index) {
  // An index past the end appends: index 5 in a sequence of two elements inserts at 2.
  sequence.Insert_Element(std::move(element), std::min(index, int(sequence.m_Elements.size())));
}

// The phrase shown through the matrix m, whatever it was shown through.
void SetPhraseMatrix(CPhrase& phrase, const Math::Matrix& m) {
  phrase.m_TextParams.textMatrix = m;
  // The other matrix is reset to identity so that only m places the text.
  phrase.SetCtm(Math::Matrix());
}

}  // namespace

StampAnnotation::StampAnnotation(Repository& repository, PredefinedAppStreamsMan& appStreams)
    : MarkupAnnotation(repository, Stamp), m_AppStreamsMan(appStreams) {
  m_TextParams.font = CCore_Font(repository.GetTimesFont(), std::string());
  // Size 0 stands for automatic: PlaceLine replaces it with the height of the caption's box and
  // then shrinks the text to fit.
  m_TextParams.font.SetSize(0);
  TakeColor();
}

StampAnnotation::~StampAnnotation() = default;

void StampAnnotation::TakeColor() {
  // Without a colour the paints set earlier stay as they are.
  if (auto color = GetColor()) m_GraphicsParams.fillColor = m_GraphicsParams.strokeColor = color;
}

bool StampAnnotation::Load(const PDFObjectDict& dict, const PDFObjectReference* reference) {
  if (!MarkupAnnotation::Load(dict, reference)) return false;
  PDFFile* file = GetRepository().GetPdfFile();
  if (const PDFObject* subtype = dict.Find("Subtype")) {
    // Without a file an indirect object cannot be resolved, so the entry is then checked as it
    // stands. A dictionary with no Subtype at all is accepted.
    const PDFObject* direct = file ? subtype->GetDirectObj(*file) : subtype;
    if (!direct || direct->GetType() != PDF_Obj_Name || static_cast<const PDFObjectName*>(direct)->GetName() != "Stamp")
      return false;
  }
  // Kept byte for byte: icon names are names, not text.
  m_IconName = kDefaultIconName;
  if (const PDFObject* name = dict.Find("Name"); name && name->GetType() == PDF_Obj_Name) {
    m_IconName = static_cast<const PDFObjectName*>(name)->GetName();
    Take("Name");
  }
  // The base class has loaded the annotation's colour by now, so the drawing parameters can follow
  // it.
  TakeColor();
  return true;
}

PDFObjectReference* StampAnnotation::Save(PDFObjectArray* array, const PDFObjectReference*, ISaveContext* context) {
  SaveMarkup(array, context, [this](PDFObjectDict& dict) {
    dict.Put("Subtype", PDFObjectName("Stamp"));
    // The name is written even when the loaded file had none; it is then the default icon name.
    dict.Put("Name", PDFObjectName(m_IconName));
  });
  return nullptr;
}

void StampAnnotation::SetIconName(const std::string& name) {
  m_IconName = name;
  StampDate();
  SetChanged(true);
}

void StampAnnotation::SetColor(unsigned int rgb) {
  MarkupAnnotation::SetColor(rgb);
  TakeColor();
}

// The flag has no effect: both overloads do the same.
void StampAnnotation::SetColor(unsigned int rgb, bool) { SetColor(rgb); }

void StampAnnotation::_SetOpacity(float opacity) {
  // NaN and infinity are ignored, and the old opacity stays. A new value reaches the graphics
  // parameters here and is used by the next dynamic rebuild.
  if (!std::isfinite(opacity)) return;
  StoreOpacity(opacity);
  m_GraphicsParams.alphaConstantStroking = m_GraphicsParams.alphaConstantNonStroking = drawn::Alpha(opacity);
}

// Stores the image under the given state name, then lets the annotation take over its colour. An
// unknown state returns before anything is changed.
void StampAnnotation::_SetApperance(const std::shared_ptr<RasterImage>& image, State state, const std::string& name) {
  AppearanceStream& appearance = GetAppearance();
  switch (state) {
    case Normal:
      appearance.SetNormalAppearance(name, image);
      SetShown(appearance.GetNormalAppearance(name));
      break;
    case Rollover:
      appearance.SetRolloverAppearance(name, image);
      SetShown(appearance.GetRolloverAppearance(name));
      break;
    case Down:
      appearance.SetDownAppearance(name, image);
      SetShown(appearance.GetDownAppearance(name));
      break;
    default: return;
  }
  const std::shared_ptr<RasterImage> shown = GetAppearanceStream();
  // The order matters: the annotation's colour is set from the shown image first, because the
  // popup and TakeColor below both read it through GetColor.
  if (shown && shown->m_Params.fillColor) _SetColor(shown->m_Params.fillColor);
  if (auto popup = GetPopup(); popup && GetColor()) popup->_SetColor(GetColor());
  TakeColor();
}

void StampAnnotation::SetCaption(const std::wstring& caption, bool rebuild) {
  m_Caption = caption;
  // With rebuild false a caller can change caption, font and size one after another and redraw
  // only once, at the last call.
  if (rebuild) RebuildDynamicAppearance();
  SetChanged(true);
}

void StampAnnotation::SetFont(const std::shared_ptr<FontResource>& font, bool rebuild) {
  if (font == m_TextParams.font.GetFontResource()) return;
  // A new font object is made below, so the size is carried over by hand; a size of 0 stays
  // automatic.
  const float size = m_TextParams.font.GetSize();
  m_TextParams.font = CCore_Font(font, std::string());
  m_TextParams.font.SetSize(size);
  if (rebuild) RebuildDynamicAppearance();
  SetChanged(true);
}

void StampAnnotation::SetFontSize(float size, bool rebuild) {
  // A size that is no finite number would be written into the appearance.
  if (!std::isfinite(size) || size == m_TextParams.font.GetSize()) return;
  m_TextParams.font.SetSize(size);
  if (rebuild) RebuildDynamicAppearance();
  SetChanged(true);
}

void StampAnnotation::RebuildDynamicAppearance() {
  auto image = CreateDynamicAppearance();
  SetShown(image);
  // The empty name is the slot for a normal appearance without named states.
  GetAppearance().SetNormalAppearance(std::string(), image);
  SetChanged(true);
}

// The stamp's rectangle moved to the origin; the forms are drawn in these coordinates, independent
// of the place on the page.
Math::Rectangle StampAnnotation::DynamicBox() {
  const Math::Rectangle& rect = GetRect();
  return Math::Rectangle(0, drawn::Finite(rect.Height()), drawn::Finite(rect.Width()), 0);
}

// Builds the pieces and stacks them in drawing order: the background at 0, the caption at 1, then
// the author and the date. It only returns the image; RebuildDynamicAppearance stores it.
std::shared_ptr<RasterImage> StampAnnotation::CreateDynamicAppearance() {
  Repository& repository = GetRepository();
  const Math::Rectangle box = DynamicBox();
  Math::Rectangle textBox = box;
  // The text forms get this smaller box, and PlaceLine later reads it back from the form to fit
  // and place the text.
  textBox.Deflate(kTextInset);

  auto background = MakeDynamicBackgroundAppearance();
  auto caption = GroupForm(repository, textBox);
  PlaceCaption(caption);
  auto outer = drawn::NewForm(repository, box);

  GraphicsParams paint;
  paint.alphaConstantStroking = m_GraphicsParams.alphaConstantStroking;
  paint.alphaConstantNonStroking = m_GraphicsParams.alphaConstantNonStroking;
  PageElementSequence& content = *outer->GetSequence();
  InsertAt(content, std::make_shared<RasterImage>(std::string(), background, paint), 0);
  InsertAt(content, std::make_shared<RasterImage>(std::string(), caption, paint), 1);

  // Counts on only when a line is added, so the date takes index 2 when there is no author and 3
  // when there is one.
  int next = 2;
  if (m_NeedShowAuthorAndDate && !GetTextLabel().empty()) {
    auto author = GroupForm(repository, textBox);
    PlaceAuthor(author);
    // The line is wrapped in marked content, so that its tag tells it apart from the other parts
    // of the stream.
    auto marked = std::make_shared<BMCElement>(kAuthorTag);
    marked->Insert_Element(std::make_shared<RasterImage>(std::string(), author, paint), 0);
    InsertAt(content, marked, next++);
  }
  if (m_NeedShowAuthorAndDate && GetCreationDate()) {
    auto date = GroupForm(repository, textBox);
    PlaceCreationDate(date);
    auto marked = std::make_shared<BMCElement>(kDateTag);
    marked->Insert_Element(std::make_shared<RasterImage>(std::string(), date, paint), 0);
    InsertAt(content, marked, next++);
  }
  outer->SetGroup(true, false, nullptr);
  return std::make_shared<RasterImage>(std::string(), outer, paint);
}

// Draws the rounded frame as a stroked path inside tagged marked content. The fill colour is set
// as well, but the paint mode leaves the inside open.
std::shared_ptr<XObjectForm> StampAnnotation::MakeDynamicBackgroundAppearance() {
  GraphicsParams params;
  params.lineWidth = kFrameWidth;
  if (auto color = GetColor()) params.fillColor = params.strokeColor = color;
  params.alphaConstantStroking = m_GraphicsParams.alphaConstantStroking;

  const Math::Rectangle box = DynamicBox();
  Math::Rectangle frame = box;
  frame.Deflate(kFrameInset);
  // The corner size follows the height alone, so a wide stamp and a narrow one of the same height
  // have equal corners.
  const float r = kCornerShare * frame.Height();
  const float x0 = frame.Left(), y0 = frame.Bottom(), x1 = frame.Right(), y1 = frame.Top();
  // Each corner is one curve whose first control point is its start and
  // whose second is the corner itself.
  auto path = std::make_shared<VectorImage>(params);
  // The outline starts on the left side just below the top left corner and runs clockwise, each
  // straight side ending one corner size before the next corner.
  path->AddMoveElement(x0, y1 - r);
  path->AddCCurveElement(x0, y1 - r, x0, y1, x0 + r, y1);
  path->AddLineElement(x1 - r, y1);
  path->AddCCurveElement(x1 - r, y1, x1, y1, x1, y1 - r);
  path->AddLineElement(x1, y0 + r);
  path->AddCCurveElement(x1, y0 + r, x1, y0, x1 - r, y0);
  path->AddLineElement(x0 + r, y0);
  path->AddCCurveElement(x0 + r, y0, x0, y0, x0, y0 + r);
  path->AddLineElement(x0, y1 - r);
  path->AddCloseElement();
  path->m_PaintMode = PaintMode_Stroke;

  auto marked = std::make_shared<BMCElement>(kBackgroundTag);
  marked->Insert_Element(path, 0);
  auto form = GroupForm(GetRepository(), box);
  InsertAt(*form->GetSequence(), marked, 0);
  return form;
}

// Measures the text unscaled, picks a scale that fits, measures again and only then computes the
// position, since the position depends on the scaled size. The text is added to the form at the
// very end, so a line that does not fit at all leaves the form empty.
void StampAnnotation::PlaceLine(const std::shared_ptr<XObjectForm>& form, const std::wstring& text, Line line) {
  const bool caption = line == Line::Caption;
  const Math::Rectangle b = form->GetBBox();
  TextParams params = m_TextParams;
  // Both matrices are cleared so that earlier placement does not distort the measurement.
  params.textMatrix = Math::Matrix();
  // Author and date have a fixed size; a caption uses the font size set on the stamp, or the
  // height of the box when that is 0.
  if (!caption) params.font.SetSize(kLineFontSize);
  else if (params.font.GetSize() == 0) params.font.SetSize(b.Top() - b.Bottom());

  GraphicsParams graphics = m_GraphicsParams;
  graphics.ctm = Math::Matrix();
  auto object = std::make_shared<TextObject>();
  auto phrase = std::make_shared<CPhrase>(object.get(), params, graphics);
  for (wchar_t c : text) phrase->Append_Symbol(c);
  SetPhraseMatrix(*phrase, Math::Matrix());
  Math::Rectangle q = phrase->GetRect();

  // The caption gives up a share of the height at the bottom when an author line is drawn; a date
  // without an author reserves nothing.
  const float lift = caption && !GetTextLabel().empty() && m_NeedShowAuthorAndDate ? kAuthorShare : 0.0f;
  const float heightShare = caption ? 1.0f - lift : kLineMaxShare;
  // Signed: a stamp smaller than its insets has a box turned inside out.
  const float width = b.Right() - b.Left(), height = b.Top() - b.Bottom();
  // The tighter of the two limits wins. For a caption without an author, a box of 200 by 50 and
  // text of 400 by 40 give 0.5 and 1.25, so the scale is 0.5.
  const float g = std::min(width / q.Width(), heightShare * height / q.Height());
  // A box of no size (a stamp smaller than its insets) has no scale that
  // fits: such a line is not drawn rather than written with a singular or
  // non-finite matrix.
  if (!std::isfinite(g) || g <= 0) return;
  // Text is only ever made smaller: a result of 2 becomes 1, so short text keeps its font size.
  const float scale = std::min(g, 1.0f);
  SetPhraseMatrix(*phrase, Math::Matrix(scale, 0, 0, scale, 0, 0));
  q = phrase->GetRect();

  float x, y;
  if (caption) {
    x = b.Left() + (width - q.Width()) / 2;
    // Subtracting the text's own bottom makes up for parts below the baseline. With no lift, a box
    // bottom of 5, heights of 50 and 20 and a text bottom of -4, y is 5 + 15 + 4 = 24, which puts
    // the lowest ink at 20, with 15 units free below and above.
    y = b.Bottom() + (height - q.Height()) / 2 + lift * height - q.Bottom();
  } else {
    // The author starts at the left edge and the date ends at the right edge, both at the same
    // height. Each is scaled on its own against the full width, so long ones can meet in the
    // middle.
    x = line == Line::Author ? b.Left() + kLineOffsetX : b.Right() - q.Width() - kLineOffsetX;
    y = b.Bottom() + kLineOffsetY;
  }
  SetPhraseMatrix(*phrase, Math::Matrix(scale, 0, 0, scale, x, y));
  object->AppendPhrase(phrase);
  InsertAt(*form->GetSequence(), object, int(form->GetSequence()->m_Elements.size()));
}

void StampAnnotation::PlaceCaption(const std::shared_ptr<XObjectForm>& form) {
  // An empty caption has no size to scale by; its form simply stays empty.
  if (m_Caption.empty()) return;
  PlaceLine(form, m_Caption, Line::Caption);
}

void StampAnnotation::PlaceAuthor(const std::shared_ptr<XObjectForm>& form) {
  const std::wstring author = GetTextLabel();
  if (author.empty()) return;
  PlaceLine(form, author, Line::Author);
}

void StampAnnotation::PlaceCreationDate(const std::shared_ptr<XObjectForm>& form) {
  const auto date = GetCreationDate();
  if (!date) return;
  const std::string text = date->FormatDateGMT();
  // The date text is widened character by character, which suits plain ASCII digits and letters
  // only.
  PlaceLine(form, std::wstring(text.begin(), text.end()), Line::Date);
}

}  // namespace Core
