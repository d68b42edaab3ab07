/*
 * Keeps freehand strokes as page points and turns them into one stroked path inside a form whose
 * origin is the rectangle's lower left corner. Strokes come from the constructor or from Load, and
 * the rectangle must be known before drawing, because BuildAppearanceStream subtracts its corner
 * from the points. SetRect moves or resizes the ink by rescaling the points and drawing again.
 * Strokes are held by shared pointers, so a change to their points shows wherever the same stroke
 * is held.
 */
#include "annotations/InkAnnotation.h"

#include <cmath>

#include "annotations/AnnotationDates.h"
#include "annotations/BorderStyle.h"
#include "annotations/DrawnShapes.h"
#include "content/Images.h"
#include "content/VectorImage.h"
#include "file/PDFFile.h"
#include "objects/PDFObject.h"
#include "resources/Color.h"
#include "resources/Repository.h"
#include "resources/XObject.h"

namespace Core {

InkAnnotation::InkAnnotation(Repository& repository) : MarkupAnnotation(repository, Ink) { AddDefaultPopup(false); }

InkAnnotation::InkAnnotation(Repository& repository, const InkList& strokes, const std::wstring& author,
                             unsigned long color, float width, float opacity)
    : MarkupAnnotation(repository, Ink), style_(std::make_shared<BorderStyle>(width)), strokes_(strokes) {
  // The rectangle comes first and the drawing last: BuildAppearanceStream reads the rectangle, the
  // colour and the opacity set in between.
  CalcRect();
  AddDefaultPopup(false);
  SetContents(std::wstring());
  SetName(std::wstring());
  SetModificationDate(*NewDateNow());
  SetTextLabel(author);
  SetSubj(L"Pencil");
  SetColor(static_cast<unsigned int>(color));
  SetOpacity(opacity);
  BuildAppearanceStream();
}

InkAnnotation::~InkAnnotation() = default;

float InkAnnotation::Get_Border_Width() { return style_ ? style_->GetWidth() : GetBorderWidth(); }

// Needs a first stroke with at least one point to start from; otherwise it returns false and
// leaves the rectangle alone. Later null or empty strokes are skipped. Points (10,10) and (50,30)
// give left -2, top 42, right 62, bottom -2.
bool InkAnnotation::CalcRect() {
  if (strokes_.empty() || !strokes_.front() || strokes_.front()->empty()) return false;
  const Math::Point first = strokes_.front()->front();
  float l = first.x, r = first.x, b = first.y, t = first.y;
  for (const auto& stroke : strokes_) {
    if (!stroke) continue;
    for (const auto& p : *stroke) {
      l = std::fmin(l, p.x);
      r = std::fmax(r, p.x);
      b = std::fmin(b, p.y);
      t = std::fmax(t, p.y);
    }
  }
  // The base method is named on purpose: this class's SetRect would rescale the strokes that were
  // just measured.
  Annotation::SetRect(Math::Rectangle(l - kRectMargin, t + kRectMargin, r + kRectMargin, b - kRectMargin));
  return true;
}

// Returns false without strokes and then leaves the present appearance as it is.
bool InkAnnotation::BuildAppearanceStream() {
  if (strokes_.empty()) return false;
  GraphicsParams params;
  if (auto color = MarkupAnnotation::GetColor()) params.strokeColor = params.fillColor = color;
  params.alphaConstantStroking = params.alphaConstantNonStroking = drawn::Alpha(GetOpacity());
  if (style_) {
    params.lineWidth = drawn::Finite(style_->GetWidth());
    if (style_->GetStyle() == Dashed)
      for (float v : style_->GetDashPattern()) params.dashPattern.push_back(drawn::Finite(v));
  } else if (const auto& border = GetBorderProps(); border && border->width > 0) {
    // Without /BS the older /Border array gives the pen, as other readers
    // take it: a file's strokes of width 6 were drawn 1 wide.
    params.lineWidth = drawn::Finite(border->width);
    for (float v : border->dash) params.dashPattern.push_back(drawn::Finite(v));
  }
  auto path = std::make_shared<VectorImage>(params);
  path->m_PaintMode = PaintMode_Stroke;
  const Math::Rectangle& rect = GetRect();
  // The smaller of each pair is the origin even if the rectangle's corners are swapped. With left
  // and bottom at -2, the page point (10,10) is drawn at (12,12).
  const float left = std::fmin(rect.Left(), rect.Right()), bottom = std::fmin(rect.Bottom(), rect.Top());
  for (const auto& stroke : strokes_) {
    if (!stroke) continue;
    for (size_t i = 0; i < stroke->size(); ++i) {
      const float x = drawn::Finite((*stroke)[i].x - left), y = drawn::Finite((*stroke)[i].y - bottom);
      if (i == 0) {
        path->AddMoveElement(x, y);
        // A move alone paints nothing when stroked, so a lone point gets a small square that ends
        // at the point.
        if (stroke->size() == 1) path->AddRectElement(x - kDotSide, y - kDotSide, kDotSide, kDotSide);
      } else {
        path->AddLineElement(x, y);
      }
    }
  }
  auto form = drawn::NewForm(GetRepository(), Math::Rectangle(0.0f, rect.Height(), rect.Width(), 0.0f));
  drawn::AppendElement(form, path);
  auto image = drawn::WrapForm(form, params);
  SetShown(image);
  GetAppearance().SetNormalAppearance(std::string(), image);
  return true;
}

void InkAnnotation::SetRect(const Math::Rectangle& rect) {
  // A copy of the old rectangle, needed below after the base class has stored the new one.
  const Math::Rectangle old = GetRect();
  if (rect.Left() == old.Left() && rect.Right() == old.Right() && rect.Top() == old.Top() &&
      rect.Bottom() == old.Bottom())
    return;
  Annotation::SetRect(rect);
  const float ox = std::fmin(old.Left(), old.Right()), oy = std::fmin(old.Bottom(), old.Top());
  const float rx = std::fmin(rect.Left(), rect.Right()), ry = std::fmin(rect.Bottom(), rect.Top());
  const float ow = old.Width(), oh = old.Height(), rw = rect.Width(), rh = rect.Height();
  // From a rectangle without extent on an axis the strokes only move on it.
  const float sx = ow > 0 ? rw / ow : 1.0f, sy = oh > 0 ? rh / oh : 1.0f;
  for (auto& stroke : strokes_) {
    if (!stroke) continue;
    // Each point keeps its relative place. From a 100 by 50 rectangle at (0,0) to a 200 by 50 one
    // at (10,10), sx is 2 and sy is 1, so (50,25) goes to (110,35). The pen width is not scaled.
    for (auto& p : *stroke) p = Math::Point(rx + (p.x - ox) * sx, ry + (p.y - oy) * sy);
  }
  BuildAppearanceStream();
}

void InkAnnotation::SetLineWidth(float width) {
  // A new style object replaces the old one, so a dash set before is not carried over and other
  // holders of the old style see no change.
  style_ = std::make_shared<BorderStyle>(width);
  UpdateAppearance();
  StampDate();
  SetChanged(true);
}

// A null style is accepted: drawing then falls back to the border array, and Save writes no BS.
void InkAnnotation::SetBorderStyle(std::shared_ptr<BorderStyle> style) {
  style_ = std::move(style);
  UpdateAppearance();
  StampDate();
  SetChanged(true);
}

bool InkAnnotation::Load(const PDFObjectDict& dict, const PDFObjectReference* reference) {
  if (!MarkupAnnotation::Load(dict, reference)) return false;
  PDFFile& file = *GetRepository().GetPdfFile();
  style_.reset();
  if (const PDFObjectDict* bs = drawn::DictOf(dict, "BS", file)) {
    style_ = std::make_shared<BorderStyle>();
    style_->Load(*bs);
    Take("BS");
  }
  if (!dict.Find("InkList")) return false;
  const PDFObjectArray* list = drawn::ArrayOf(dict, "InkList", file);
  if (!list) return false;
  // Strokes are gathered here first, so that a bad element ends the load without leaving half a
  // list in strokes_.
  InkList read;
  for (size_t s = 0; s < list->Count(); ++s) {
    const PDFObject* element = drawn::Resolve(list->Get(s), file);
    if (!element || element->GetType() != PDF_Obj_Array) return false;
    const auto& numbers = *static_cast<const PDFObjectArray*>(element);
    auto stroke = std::make_shared<Stroke>();
    // A last x without its y is dropped; a y that is no number reads 0.
    for (size_t i = 0; i + 1 < numbers.Count(); i += 2) {
      float x = 0, y = 0;
      if (!drawn::ReadNumber(numbers.Get(i), x)) return false;
      if (!drawn::ReadNumber(numbers.Get(i + 1), y)) y = 0;
      stroke->emplace_back(x, y);
    }
    read.push_back(std::move(stroke));
  }
  strokes_.insert(strokes_.end(), read.begin(), read.end());
  Take("InkList");
  // An appearance that came with the file is kept. Without one the strokes are drawn now, and an
  // empty list makes the load fail.
  if (GetAppearanceStream()) return true;
  return BuildAppearanceStream();
}

PDFObjectReference* InkAnnotation::Save(PDFObjectArray* array, const PDFObjectReference*, ISaveContext* context) {
  SaveMarkup(array, context, [this](PDFObjectDict& dict) {
    dict.Put_Opt("Subtype", new PDFObjectName("Ink"));
    auto* list = new PDFObjectArray(strokes_.size());
    // A null stroke is written as an empty array, so the list keeps its number of strokes.
    for (const auto& stroke : strokes_) list->Add_Opt(drawn::PointsArray(stroke ? *stroke : Stroke()));
    dict.Put_Opt("InkList", list);
    if (style_) dict.Put_Opt("BS", style_->SaveAsDictionary());
  });
  return nullptr;
}

}  // namespace Core
