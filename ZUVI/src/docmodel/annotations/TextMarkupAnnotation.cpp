#include "annotations/TextMarkupAnnotation.h"

#include <cmath>
#include <optional>

#include "annotations/AnnotationDates.h"
#include "annotations/DrawnShapes.h"
#include "content/Images.h"
#include "content/VectorImage.h"
#include "file/PDFFile.h"
#include "objects/PDFObject.h"
#include "resources/Color.h"
#include "resources/GraphicsState.h"
#include "resources/Repository.h"
#include "resources/XObject.h"

namespace Core {

namespace {

constexpr float kHalf = 0.5f;
const char* const kKindNames[] = {nullptr, "Highlight", "Underline", "Squiggly", "StrikeOut"};

Math::Point Mid(Math::Point a, Math::Point b) { return Math::Point((a.x + b.x) * kHalf, (a.y + b.y) * kHalf); }

}  // namespace

TextMarkupAnnotation::TextMarkupAnnotation(Repository& repository) : MarkupAnnotation(repository, TextMarkup) {}

TextMarkupAnnotation::TextMarkupAnnotation(TextMarkupType kind, const Math::Rectangle& rect,
                                           const std::wstring& contents, const std::wstring& name,
                                           const std::wstring& author, unsigned long color, bool popupFlag,
                                           std::vector<Math::Tetragon> quads, Repository& repository)
    : MarkupAnnotation(repository, TextMarkup), quads_(std::move(quads)), kind_(kind) {
  Math::Rectangle grown = rect;
  if (!quads_.empty()) {
    const float by = kEdgeShare * quads_.front().BottomLeft().Distance(quads_.front().TopLeft());
    grown.Set(rect.Left() - by, rect.Top() + by, rect.Right() + by, rect.Bottom() - by);
  }
  SetRect(grown);
  SetPopup(std::make_shared<PopupAnnotation>(repository, CalcPopupRect(), popupFlag));
  SetContents(contents);
  SetName(name);
  SetModificationDate(*NewDateNow());
  SetTextLabel(author);
  SetColor(static_cast<unsigned int>(color));
  BuildAppStream({});
}

TextMarkupAnnotation::~TextMarkupAnnotation() = default;

TextMarkupAnnotation::TextMarkupType TextMarkupAnnotation::KindOf(const std::string& name) {
  for (int kind = Highlight; kind <= StrikeOut; ++kind)
    if (name == kKindNames[kind]) return TextMarkupType(kind);
  return NoMarkup;
}

const char* TextMarkupAnnotation::NameOf(TextMarkupType kind) {
  return kind >= Highlight && kind <= StrikeOut ? kKindNames[kind] : nullptr;
}

namespace {

// The one quad at the origin a markup holds until it reads or is given its own.
bool HoldsOnlyThePlaceholder(const std::vector<Math::Tetragon>& quads) {
  if (quads.size() != 1) return false;
  const Math::Tetragon& quad = quads[0];
  for (const Math::Point& p : {quad.BottomLeft(), quad.TopLeft(), quad.TopRight(), quad.BottomRight()})
    if (p.x != 0 || p.y != 0) return false;
  return true;
}

// The y-up bounds of the rectangle and every finite corner of the quads,
// where some quad lies wholly off the rectangle; nothing otherwise. A quad
// that only reaches past an edge (by the rounding of whoever wrote the file)
// keeps the rectangle as it is.
std::optional<Math::Rectangle> RectangleHoldingQuads(Math::Rectangle rect, const std::vector<Math::Tetragon>& quads) {
  rect.Normalize();
  std::vector<Math::Point> points{rect.LeftBottom(), rect.RightTop()};
  bool off = false;
  for (const Math::Tetragon& quad : quads) {
    std::vector<Math::Point> corners;
    for (const Math::Point& p : {quad.BottomLeft(), quad.TopLeft(), quad.TopRight(), quad.BottomRight()})
      if (std::isfinite(p.x) && std::isfinite(p.y)) corners.push_back(p);
    if (corners.empty()) continue;
    const Math::Rectangle bounds(corners);
    if (bounds.Right() < rect.Left() || bounds.Left() > rect.Right() || bounds.Top() < rect.Bottom() ||
        bounds.Bottom() > rect.Top())
      off = true;
    points.insert(points.end(), corners.begin(), corners.end());
  }
  if (!off) return std::nullopt;
  return Math::Rectangle(points);
}

}  // namespace

Math::Point TextMarkupAnnotation::CalcHelperPoint(Math::Point p, Math::Point q, float k) {
  const float length = p.Distance(q);
  // Two equal points give no direction: the point itself.
  if (!(length > 0) || !std::isfinite(length)) return p;
  return p - (q - p) * (k / length);
}

bool TextMarkupAnnotation::Load(const PDFObjectDict& dict, const PDFObjectReference* reference) {
  if (!MarkupAnnotation::Load(dict, reference)) return false;
  PDFFile& file = *GetRepository().GetPdfFile();
  for (const auto* map : {&GetAppearance().GetNormalMap(), &GetAppearance().GetRolloverMap(),
                          &GetAppearance().GetDownMap()})
    if (const auto it = map->find(std::string()); it != map->end() && it->second)
      it->second->m_Params.blendMode = BlendMode_Multiply;
  if (const PDFObject* subtype = drawn::Resolve(dict.Find("Subtype"), file);
      subtype && subtype->GetType() == PDF_Obj_Name)
    if (const TextMarkupType kind = KindOf(static_cast<const PDFObjectName*>(subtype)->GetName()); kind != NoMarkup)
      kind_ = kind;
  if (const PDFObjectArray* q = drawn::ArrayOf(dict, "QuadPoints", file)) {
    const size_t count = q->Count() / kQuadNumbers;
    quads_.assign(count, Math::Tetragon());
    for (size_t i = 0; i < count; ++i) {
      float v[kQuadNumbers] = {};
      for (size_t j = 0; j < kQuadNumbers; ++j)
        if (!drawn::ReadNumber(q->Get(i * kQuadNumbers + j), v[j])) v[j] = 0;
      // Read top-left, top-right, bottom-left, bottom-right.
      quads_[i] = Math::Tetragon(Math::Point(v[4], v[5]), Math::Point(v[0], v[1]), Math::Point(v[2], v[3]),
                                 Math::Point(v[6], v[7]));
    }
    Take("QuadPoints");
  }
  // A markup written without /AP is still drawn over its quads, as the
  // other readers draw it. The look is only shown: the annotation's
  // appearances stay those of the file, so that a save writes none the file
  // had not and other readers go on drawing the markup their own way.
  if (!GetAppearanceStream() && !HoldsOnlyThePlaceholder(quads_)) {
    // The look is placed on the rectangle and cut to it: a quad off the
    // rectangle would not be drawn at all, where the other readers draw it
    // where it lies. Such a rectangle is damage, and grows to hold the quads.
    if (const auto held = RectangleHoldingQuads(GetRect(), quads_)) GetRect() = *held;
    if (auto look = BuildLook()) SetShown(std::move(look));
  }
  return true;
}

PDFObjectReference* TextMarkupAnnotation::Save(PDFObjectArray* array, const PDFObjectReference*,
                                               ISaveContext* context) {
  // An annotation of no kind is not written.
  if (kind_ == NoMarkup && (!GetSelfRef() || IsChanged())) return nullptr;
  SaveMarkup(array, context, [this](PDFObjectDict& dict) {
    dict.Put_Opt("Subtype", new PDFObjectName(NameOf(kind_)));
    // The kind's word replaces the subject the markup save wrote.
    const std::string word = NameOf(kind_);
    delete dict.Remove("Subj");
    dict.Put_Opt("Subj", new PDFObjectLiteral(std::wstring(word.begin(), word.end())));
    // A markup read without /QuadPoints holds one quad at the origin in
    // their place; written, that quad would make other readers draw a markup
    // they passed over before.
    if (HoldsOnlyThePlaceholder(quads_)) return;
    auto* q = new PDFObjectArray(quads_.size() * kQuadNumbers);
    for (const auto& quad : quads_)
      for (const Math::Point& p : {quad.TopLeft(), quad.TopRight(), quad.BottomLeft(), quad.BottomRight()}) {
        q->Add_Opt(drawn::FiniteReal(p.x));
        q->Add_Opt(drawn::FiniteReal(p.y));
      }
    dict.Put_Opt("QuadPoints", q);
  });
  return nullptr;
}

std::shared_ptr<RasterImage> TextMarkupAnnotation::BuildLook() {
  std::shared_ptr<XObjectForm> form;
  switch (kind_) {
    case Highlight: form = BuildAppearance_Highlight(); break;
    case Underline: form = BuildAppearance_Underline(); break;
    case Squiggly: form = BuildAppearance_Squiggly(); break;
    case StrikeOut: form = BuildAppearance_StrikeOut(); break;
    default: break;
  }
  return form ? drawn::WrapForm(form, GraphicsParams()) : nullptr;
}

void TextMarkupAnnotation::BuildAppStream(const std::vector<Math::Tetragon>&) {
  auto image = BuildLook();
  if (!image) return;
  SetShown(image);
  GetAppearance().SetNormalAppearance(std::string(), image);
}

std::shared_ptr<XObjectForm> TextMarkupAnnotation::BuildAppearance_Highlight() { return BuildForm(Shape::Band); }
std::shared_ptr<XObjectForm> TextMarkupAnnotation::BuildAppearance_Underline() { return BuildForm(Shape::Bottom); }
std::shared_ptr<XObjectForm> TextMarkupAnnotation::BuildAppearance_StrikeOut() { return BuildForm(Shape::Middle); }

std::shared_ptr<XObjectForm> TextMarkupAnnotation::BuildForm(Shape shape) {
  if (quads_.empty()) return nullptr;
  GraphicsParams params;
  auto color = MarkupAnnotation::GetColor();
  if (shape == Shape::Band) {
    params.blendMode = BlendMode_Multiply;
    if (color) params.fillColor = color;
  } else {
    if (color) params.strokeColor = color;
    params.lineWidth = 1.0f;
  }
  params.alphaConstantStroking = params.alphaConstantNonStroking = drawn::Alpha(GetOpacity());
  auto path = std::make_shared<VectorImage>(params);
  path->m_PaintMode = shape == Shape::Band ? PaintMode_Fill : PaintMode_Stroke;

  const Math::Rectangle& rect = GetRect();
  const float left = std::fmin(rect.Left(), rect.Right()), bottom = std::fmin(rect.Bottom(), rect.Top());
  auto finite = [](Math::Point p) { return Math::Point(drawn::Finite(p.x), drawn::Finite(p.y)); };
  for (Math::Tetragon quad : quads_) {
    for (uint8_t i = 0; i < 4; ++i) quad[i] = finite(Math::Point(quad[i].x - left, quad[i].y - bottom));
    const Math::Point bl = quad.BottomLeft(), tl = quad.TopLeft(), tr = quad.TopRight(), br = quad.BottomRight();
    switch (shape) {
      case Shape::Band: {
        const float k = kEdgeShare * bl.Distance(tl);
        const Math::Point a = finite(CalcHelperPoint(bl, br, k)), b = finite(CalcHelperPoint(tl, tr, k));
        const Math::Point c = finite(CalcHelperPoint(tr, tl, k)), d = finite(CalcHelperPoint(br, bl, k));
        path->AddMoveElement(bl.x, bl.y);
        path->AddCCurveElement(a.x, a.y, b.x, b.y, tl.x, tl.y);
        path->AddLineElement(tr.x, tr.y);
        path->AddCCurveElement(c.x, c.y, d.x, d.y, br.x, br.y);
        path->AddLineElement(bl.x, bl.y);
        path->AddCloseElement();
        break;
      }
      case Shape::Bottom:
        path->AddMoveElement(bl.x, bl.y);
        path->AddLineElement(br.x, br.y);
        break;
      case Shape::Middle: {
        const Math::Point from = Mid(tl, bl), to = Mid(tr, br);
        path->AddMoveElement(from.x, from.y);
        path->AddLineElement(to.x, to.y);
        break;
      }
    }
  }
  const Math::Rectangle bbox(0.0f, rect.Height(), rect.Width(), 0.0f);
  auto inner = drawn::NewForm(GetRepository(), bbox);
  drawn::AppendElement(inner, path);
  inner->SetGroup(true, true, nullptr);
  auto outer = drawn::NewForm(GetRepository(), bbox);
  outer->GetSequence()->Insert_Element(std::make_shared<RasterImage>(std::string(), inner, params), 0);
  return outer;
}

}  // namespace Core
