/*
 * Draws annotations made of a list of vertices and carries them between a PDF dictionary and
 * member fields. Two pieces of state meet in each drawing: vertices_ gives the proportions, frame_
 * the place and size. Load and SetRect set frame_ from the rectangle; RebuildAppearance then
 * scales the vertices to 0..1, lays them in the upright frame inside the border width and stores
 * the path as the normal appearance. The block arrow moves its head vertices just before that, so
 * frame_ has to be current before a rebuild.
 */
#include "annotations/PolyLineAnnotation.h"

#include <algorithm>
#include <cmath>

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

namespace {

constexpr float kHalf = 0.5f;

float RotationOf(const Math::Matrix& m) {
  const float angle = m.Decompose().angle;
  return std::isfinite(angle) ? angle : 0.0f;
}

Math::Rectangle BoundsOf(const Math::Tetragon& t) {
  float l = t[0].x, r = t[0].x, b = t[0].y, top = t[0].y;
  for (uint8_t i = 1; i < 4; ++i) {
    l = std::fmin(l, t[i].x);
    r = std::fmax(r, t[i].x);
    b = std::fmin(b, t[i].y);
    top = std::fmax(top, t[i].y);
  }
  return Math::Rectangle(l, top, r, b);
}

// A frame matrix of (100, 0, 0, 50, 10, 20) gives left 10, top 70, right 110, bottom 20; a rotated
// one gives the larger upright box around its corners.
Math::Rectangle MappedUnitSquare(const Math::Matrix& m) {
  Math::Tetragon unit(1.0f, 1.0f);
  m.Apply(unit);
  return BoundsOf(unit);
}

}  // namespace

// The caller's vector ends up empty, so a count of its points has to be taken before this call, as
// CreateDefaultRaw does.
PolyLineAnnotation::PolyLineAnnotation(Repository& repository, std::vector<Math::Point>&& points)
    : MarkupAnnotation(repository, PolyLine), vertices_(std::move(points)) {
  points.clear();
}

PolyLineAnnotation::~PolyLineAnnotation() = default;

std::shared_ptr<Color> PolyLineAnnotation::CreateDefaultColor() {
  return Color::CreateRgb(drawn::kDefaultRed, drawn::kDefaultGreen, drawn::kDefaultBlue);
}

std::wstring PolyLineAnnotation::SubjectFor(size_t count) {
  switch (count) {
    case 5: return L"Triangle";
    case 8: return L"Block Arrow";
    case 12: return L"Star";
    case 14: return L"Multiply";
    case 26: return L"Explosion";
    case 44: return L"Braces";
    default: return L"Multipoint shape";
  }
}

// interior_ is left alone, which for a new shape means null: it is drawn as an outline without
// fill.
void PolyLineAnnotation::MakeDefault(PolyLineAnnotation& shape) {
  shape.StoreColor(CreateDefaultColor());
  shape.effect_ = std::make_shared<BorderEffect>();
  shape.style_ = std::make_shared<BorderStyle>();
}

PolyLineAnnotation* PolyLineAnnotation::CreateDefaultRaw(Repository& repository) {
  auto* shape = new PolyLineAnnotation(repository);
  MakeDefault(*shape);
  return shape;
}

PolyLineAnnotation* PolyLineAnnotation::CreateDefaultRaw(Repository& repository, std::vector<Math::Point>&& points) {
  const size_t count = points.size();
  auto* shape = points.empty() ? new PolyLineAnnotation(repository) : new PolyLineAnnotation(repository, std::move(points));
  MakeDefault(*shape);
  shape->SetSubj(SubjectFor(count));
  return shape;
}

void PolyLineAnnotation::CreateDefaultBorderStyle() { style_ = drawn::DefaultBorderStyle(*this, style_); }

bool PolyLineAnnotation::IsClosed() const { return vertices_.size() >= 2 && vertices_.front() == vertices_.back(); }

// Without a style the border counts as 1 wide, so ScaleRect and ExtendRect still move each edge by
// one unit.
float PolyLineAnnotation::BorderWidth() const { return style_ ? drawn::Finite(style_->GetWidth()) : 1.0f; }

bool PolyLineAnnotation::Load(const PDFObjectDict& dict, const PDFObjectReference* reference) {
  if (!MarkupAnnotation::Load(dict, reference)) return false;
  PDFFile& file = *GetRepository().GetPdfFile();
  if (const PDFObject* subtype = drawn::Resolve(dict.Find("Subtype"), file);
      subtype && subtype->GetType() == PDF_Obj_Name)
    polygon_ = static_cast<const PDFObjectName*>(subtype)->GetName() == "Polygon";

  const Math::Rectangle& rect = GetRect();
  frame_ = Math::Matrix(rect.Width(), 0, 0, rect.Height(), rect.Left(), rect.Bottom());
  if (auto shown = GetAppearanceStream())
    if (auto form = std::dynamic_pointer_cast<XObjectForm>(shown->GetXObject())) {
      // frame_ starts upright from the rectangle and takes over the angle of the stored form's
      // matrix, turned about the rectangle's centre.
      const float angle = RotationOf(form->GetMatrix());
      if (angle != 0) frame_.Rotate(angle, rect.Center(), false);
    }

  if (const PDFObjectArray* v = drawn::ArrayOf(dict, "Vertices", file)) {
    // Numbers are taken in pairs: five of them give two points and the last is dropped. A pair
    // with an entry that is no number is skipped whole.
    for (size_t i = 0; i + 1 < v->Count(); i += 2) {
      float x = 0, y = 0;
      if (drawn::ReadNumber(v->Get(i), x) && drawn::ReadNumber(v->Get(i + 1), y)) vertices_.emplace_back(x, y);
    }
    Take("Vertices");
  }
  drawn::LoadBorderStyle(dict, file, *this, style_);
  if (dict.Find("BS") && style_) Take("BS");
  if (const PDFObjectArray* ic = drawn::ArrayOf(dict, "IC", file)) {
    interior_ = Color::Load(ic, GetRepository());
    if (interior_) Take("IC");
  }
  drawn::LoadBorderEffect(dict, file, effect_);
  if (effect_ && dict.Find("BE")) Take("BE");
  return true;
}

PDFObjectReference* PolyLineAnnotation::Save(PDFObjectArray* array, const PDFObjectReference*, ISaveContext* context) {
  SaveMarkup(array, context, [this](PDFObjectDict& dict) {
    dict.Put_Opt("Subtype", new PDFObjectName(polygon_ ? "Polygon" : "PolyLine"));
    if (style_) dict.Put_Opt("BS", style_->SaveAsDictionary());
    if (interior_)
      if (PDFObjectArray* ic = interior_->Save()) dict.Put_Opt("IC", ic);
    if (effect_) dict.Put_Opt("BE", effect_->SaveAsDictionary());
    dict.Put_Opt("Vertices", drawn::PointsArray(vertices_));
  });
  return nullptr;
}

void PolyLineAnnotation::SetRect(const Math::Rectangle& rect) {
  Annotation::SetRect(rect);
  // Comes before UpdateAppearance, which places the path by frame_. Any rotation that Load took
  // over is dropped here; the vertices stay, and the rebuild stretches them into the new
  // rectangle.
  frame_ = Math::Matrix(rect.Width(), 0, 0, rect.Height(), rect.Left(), rect.Bottom());
  StampDate();
  UpdateAppearance();
}

void PolyLineAnnotation::SetColor(unsigned int rgb) {
  MarkupAnnotation::SetColor(rgb);
  StampDate();
}

void PolyLineAnnotation::SetBorderStyle(const std::shared_ptr<BorderStyle>& style) {
  style_ = style;
  UpdateAppearance();
  StampDate();
  SetChanged(true);
}

void PolyLineAnnotation::SetInteriorColor(std::shared_ptr<Color> color) {
  // An open shape ignores the call, with no date stamp or rebuild. On a closed one, null removes
  // the fill and leaves the outline.
  if (!IsClosed()) return;
  interior_ = std::move(color);
  StampDate();
  RebuildAppearance();
}

void PolyLineAnnotation::ModifyVertices(const Math::Matrix& m) {
  for (auto& p : vertices_) m.Apply(p);
}

Math::Rectangle PolyLineAnnotation::Bound() const {
  if (vertices_.empty()) return Math::Rectangle(0.0f, 0.0f, 0.0f, 0.0f);
  return Math::Rectangle(vertices_);
}

// Moves each edge inwards by the border width, whichever way y runs. With width 2, left 10, top
// 70, right 110, bottom 20 becomes 12, 68, 108, 22; ExtendRect turns that back.
void PolyLineAnnotation::ScaleRect(Math::Rectangle& rect) const {
  const float w = BorderWidth();
  const bool yUp = rect.Top() >= rect.Bottom();
  rect.Set(rect.Left() + w, yUp ? rect.Top() - w : rect.Top() + w, rect.Right() - w,
           yUp ? rect.Bottom() + w : rect.Bottom() - w);
}

void PolyLineAnnotation::ExtendRect(Math::Rectangle& rect) const {
  const float w = BorderWidth();
  const bool yUp = rect.Top() >= rect.Bottom();
  rect.Set(rect.Left() - w, yUp ? rect.Top() + w : rect.Top() - w, rect.Right() + w,
           yUp ? rect.Bottom() - w : rect.Bottom() + w);
}

void PolyLineAnnotation::RebuildAppearance() {
  GraphicsParams params = drawn::OutlineParams(MarkupAnnotation::GetColor(), GetOpacity(), style_);
  params.fillColor = interior_ ? interior_ : CreateDefaultColor();
  auto path = std::make_shared<VectorImage>(params);
  // Without an interior colour the mode is stroke only, so the default fill colour set above is
  // not painted.
  path->m_PaintMode = interior_ ? PaintMode_FillStroke : PaintMode_Stroke;

  if (!vertices_.empty()) {
    float minX = vertices_[0].x, maxX = minX, minY = vertices_[0].y, maxY = minY;
    for (const auto& p : vertices_) {
      minX = std::fmin(minX, p.x);
      maxX = std::fmax(maxX, p.x);
      minY = std::fmin(minY, p.y);
      maxY = std::fmax(maxY, p.y);
    }
    // An axis without extent puts its normalised coordinate at 0.
    auto normal = [](float v, float lo, float hi) {
      const float span = hi - lo;
      return span > 0 && std::isfinite(span) ? (v - lo) / span : 0.0f;
    };
    for (size_t i = 0; i < vertices_.size(); ++i) {
      const float x = normal(vertices_[i].x, minX, maxX), y = normal(vertices_[i].y, minY, maxY);
      if (i == 0) path->AddMoveElement(x, y);
      else path->AddLineElement(x, y);
    }
    if (IsClosed()) path->AddCloseElement();

    Math::Matrix placed = frame_;
    Math::Point centre(kHalf, kHalf);
    frame_.Apply(centre);
    // Undoing the rotation about the frame's centre makes box the upright frame itself; left
    // tilted, it would be the larger box around the corners.
    placed.Rotate(-RotationOf(frame_), centre, false);
    Math::Rectangle box = MappedUnitSquare(placed);
    ScaleRect(box);
    // With an upright frame of 100 by 50 at (10, 20) and border 1, the box is 98 by 48 at (11,
    // 21), and the normalised point (0.5, 1) lands on (60, 69).
    path->Transform(Math::Matrix(drawn::Finite(box.Width()), 0, 0, drawn::Finite(box.Height()),
                                 drawn::Finite(box.Left()), drawn::Finite(box.Bottom())));
  }
  auto form = drawn::NewForm(GetRepository(), GetRect());
  drawn::AppendElement(form, path);
  auto image = drawn::WrapForm(form, params);
  SetShown(image);
  GetAppearance().SetNormalAppearance(std::string(), image);
  SetChanged(true);
}

// ---------------------------------------------------------------- block arrows

BlockArrowAnnotation::~BlockArrowAnnotation() = default;

BlockArrowAnnotation* BlockArrowAnnotation::CreateDefaultRaw(Repository& repository) {
  auto* arrow = new BlockArrowAnnotation(repository);
  MakeDefault(*arrow);
  return arrow;
}

BlockArrowAnnotation* BlockArrowAnnotation::CreateDefaultRaw(Repository& repository,
                                                             std::vector<Math::Point>&& points) {
  auto* arrow =
      points.empty() ? new BlockArrowAnnotation(repository) : new BlockArrowAnnotation(repository, std::move(points));
  MakeDefault(*arrow);
  arrow->SetSubj(L"Block Arrow");
  return arrow;
}

// The head is fitted first because the base class draws from vertices_. The change stays in
// vertices_, so Save writes the fitted points.
void BlockArrowAnnotation::RebuildAppearance() {
  ModifyHeadArrowPoints();
  PolyLineAnnotation::RebuildAppearance();
}

Math::Matrix BlockArrowAnnotation::GetWithoutRotateMatrix() const {
  const float angle = RotationOf(frame_);
  Math::Matrix result = frame_;
  result.Rotate(-angle, MappedUnitSquare(frame_).Center(), false);
  return result;
}

Math::Rectangle BlockArrowAnnotation::GetMatrixRect() const { return MappedUnitSquare(GetWithoutRotateMatrix()); }

Math::Point BlockArrowAnnotation::GetScaledPoint(Math::Point p, const Math::Rectangle& b) {
  const float w = b.Right() - b.Left(), h = b.Top() - b.Bottom();
  return Math::Point(w != 0 ? (p.x - b.Left()) / w : 0.0f, h != 0 ? (p.y - b.Bottom()) / h : 0.0f);
}

// Finds the coordinate that puts the head's base the given distance behind the tip in page units,
// and returns it in vertex units. Take vertex bounds of 200 by 100 at the origin, a 400 by 100
// frame there, and a tip at x 200 with its base to the left: the tip maps to page x 400, a
// distance of 50 gives 350, the inverse gives 0.875, and the result is 175. The vertices
// themselves are not changed.
float BlockArrowAnnotation::GetModifyDistanceArrowPointByAxis(float distance, Axis axis) {
  const Math::Matrix m = GetWithoutRotateMatrix();
  const Math::Rectangle b = Bound();
  Math::Point t = GetScaledPoint(vertices_[3], b), base = GetScaledPoint(vertices_[1], b);
  m.Apply(t);
  m.Apply(base);
  float& along = axis == AxisY ? t.y : t.x;
  const float baseAlong = axis == AxisY ? base.y : base.x;
  // The tip moves towards vertex 1, so arrows pointing either way along the axis work.
  along = along > baseAlong ? along - distance : along + distance;
  const Math::Matrix inverse = m.GetInverse();
  inverse.Apply(t);
  return axis == AxisY ? t.y * (b.Top() - b.Bottom()) + b.Bottom() : t.x * (b.Right() - b.Left()) + b.Left();
}

void BlockArrowAnnotation::ModifyHeadArrowPoints() {
  // Fewer vertices than a head needs: they are kept as they are.
  if (vertices_.size() < kHeadVertices) return;
  const Math::Rectangle frame = GetMatrixRect();
  // The head is half as long as the shorter side of the frame: 50 for 400 by 100.
  const float s = kHalf * std::fmin(frame.Width(), frame.Height());
  // A first edge with equal x runs vertically; anything else, a slanted edge too, counts as
  // horizontal.
  const Axis axis = vertices_[0].x == vertices_[1].x ? AxisY : AxisX;
  const float v = GetModifyDistanceArrowPointByAxis(s, axis);
  // A result that is not finite leaves the head alone instead of spreading into four vertices.
  if (!std::isfinite(v)) return;
  // The four base points get one common coordinate along the arrow and keep their own across it,
  // so the head's width is kept.
  for (size_t i : {1u, 2u, 4u, 5u}) (axis == AxisY ? vertices_[i].y : vertices_[i].x) = v;
}

}  // namespace Core
