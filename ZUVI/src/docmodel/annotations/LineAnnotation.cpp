/*
 * Holds a segment as two page points and draws it, with open arrow heads, in page coordinates. The
 * rectangle and the points are tied through frame_: SetRect stores the new rectangle there without
 * touching the points, and RebuildAppearance later shifts the points to its centre and fits the
 * rectangle around them again. SetPoints goes the other way and derives the rectangle from the
 * points. A moved line therefore needs UpdateAppearance before its points are up to date.
 */
#include "annotations/LineAnnotation.h"

#include <cmath>
#include <limits>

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

const char LineAnnotation::kOpenArrow[] = "OpenArrow";
const char LineAnnotation::kNoEnding[] = "None";

namespace {

constexpr size_t kLineNumbers = 4;
constexpr size_t kEndingNames = 2;

Math::Rectangle Bounds(Math::Point a, Math::Point b) {
  return Math::Rectangle(std::fmin(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.x, b.x), std::fmin(a.y, b.y));
}

Math::Point RotateAbout(Math::Point p, Math::Point centre, float degrees) {
  Math::Matrix m;
  m.Rotate(degrees, centre, false);
  m.Apply(p);
  return p;
}

// A leader length read from a real: truncated toward zero and kept inside
// the integer's range.
int32_t TruncatedLength(float value) {
  // As a float the largest int32_t rounds up to 2147483648, one too many for the cast, so the test
  // below has to include equality. Inside the range 12.9 gives 12 and -3.7 gives -3.
  constexpr float kMax = float(std::numeric_limits<int32_t>::max());
  constexpr float kMin = float(std::numeric_limits<int32_t>::min());
  if (value >= kMax) return std::numeric_limits<int32_t>::max();
  if (value <= kMin) return std::numeric_limits<int32_t>::min();
  return int32_t(value);
}

}  // namespace

LineAnnotation::LineAnnotation(Repository& repository, const LineEndings* endings)
    : MarkupAnnotation(repository, Line) {
  // With the default points (0,0) and (20,20), a leader of 10 and no style yet, the margin is 11
  // and the rectangle runs from -11 to 31 on both axes.
  Math::Rectangle rect = Bounds(start_, end_);
  ExtendRect(rect);
  SetRect(rect);
  if (endings) endings_ = *endings;
}

LineAnnotation::~LineAnnotation() = default;

// The caller owns the returned object. The rectangle still has the margin the constructor gave it,
// and no appearance is built here.
LineAnnotation* LineAnnotation::CreateDefaultRaw(Repository& repository, const LineEndings* endings) {
  auto* line = new LineAnnotation(repository, endings);
  line->StoreColor(CreateDefaultColor());
  line->SetSubj(L"Line");
  line->style_ = std::make_shared<BorderStyle>();
  line->interior_ = CreateDefaultColor();
  return line;
}

// Widens the given rectangle on each side by the leader length, which is also the length of the
// arrow legs, plus the pen width, taken as 1 without a style. A leader of 10 and a width of 2 add
// 12.
void LineAnnotation::ExtendRect(Math::Rectangle& rect) const {
  const float by = float(leader_) + (style_ ? style_->GetWidth() : 1.0f);
  rect.Set(rect.Left() - by, rect.Top() + by, rect.Right() + by, rect.Bottom() - by);
}

void LineAnnotation::SetRect(const Math::Rectangle& rect) {
  Annotation::SetRect(rect);
  // Maps the unit square onto the rectangle, from which RebuildAppearance gets the rectangle back.
  frame_ = Math::Matrix(rect.Width(), 0, 0, rect.Height(), rect.Left(), rect.Bottom());
}

// The new rectangle has the same centre as the points, so the next rebuild does not shift them.
// Nothing is drawn here.
void LineAnnotation::SetPoints(Math::Point start, Math::Point end) {
  start_ = start;
  end_ = end;
  Math::Rectangle rect = Bounds(start, end);
  ExtendRect(rect);
  SetRect(rect);
}

void LineAnnotation::CreateDefaultBorderStyle() { style_ = drawn::DefaultBorderStyle(*this, style_); }

// Does not call UpdateAppearance, so the new width and dash are drawn, and the rectangle's margin
// adjusted, at the next rebuild.
void LineAnnotation::SetBorderStyle(const std::shared_ptr<BorderStyle>& style) {
  style_ = style;
  StampDate();
  SetChanged(true);
}

void LineAnnotation::SetInteriorColor(std::shared_ptr<Color> color) {
  interior_ = std::move(color);
  StampDate();
  // The rebuild also marks the annotation changed, which is why there is no SetChanged here.
  UpdateAppearance();
}

bool LineAnnotation::Load(const PDFObjectDict& dict, const PDFObjectReference* reference) {
  if (!MarkupAnnotation::Load(dict, reference)) return false;
  PDFFile& file = *GetRepository().GetPdfFile();
  const Math::Rectangle& rect = GetRect();
  // Set from the rectangle just loaded; with an older frame the next rebuild would move the points
  // to the wrong centre.
  frame_ = Math::Matrix(rect.Width(), 0, 0, rect.Height(), rect.Left(), rect.Bottom());

  if (!dict.Find("L")) {
    // Without L the line is the rectangle's diagonal from top left to bottom right. An L that is
    // not an array of four leaves the points alone and is not taken.
    start_ = Math::Point(rect.Left(), rect.Top());
    end_ = Math::Point(rect.Right(), rect.Bottom());
  } else if (const PDFObjectArray* l = drawn::ArrayOf(dict, "L", file); l && l->Count() == kLineNumbers) {
    float* coordinates[kLineNumbers] = {&start_.x, &start_.y, &end_.x, &end_.y};
    for (size_t i = 0; i < kLineNumbers; ++i) drawn::ReadNumber(l->Get(i), *coordinates[i]);
    Take("L");
  }
  if (!dict.Find("LE")) {
    endings_.start = endings_.end = kOpenArrow;
  } else if (const PDFObjectArray* le = drawn::ArrayOf(dict, "LE", file); le && le->Count() == kEndingNames) {
    std::string* names[kEndingNames] = {&endings_.start, &endings_.end};
    for (size_t i = 0; i < kEndingNames; ++i)
      if (const PDFObject* name = le->Get(i); name && name->GetType() == PDF_Obj_Name)
        *names[i] = static_cast<const PDFObjectName*>(name)->GetName();
    Take("LE");
  }
  // A file without LL means a leader of 0, not the default of a new line; arrow legs then have no
  // length.
  leader_ = 0;
  float length = 0;
  if (drawn::ReadNumber(drawn::Resolve(dict.Find("LL"), file), length)) {
    leader_ = TruncatedLength(length);
    Take("LL");
  }
  drawn::LoadBorderStyle(dict, file, *this, style_);
  if (style_ && dict.Find("BS")) Take("BS");
  if (const PDFObjectArray* ic = drawn::ArrayOf(dict, "IC", file)) {
    interior_ = Color::Load(ic, GetRepository());
    // Taken only when a colour came out of it; otherwise the entry stays among the untaken ones.
    if (interior_) Take("IC");
  }
  return true;
}

PDFObjectReference* LineAnnotation::Save(PDFObjectArray* array, const PDFObjectReference*, ISaveContext* context) {
  SaveMarkup(array, context, [this](PDFObjectDict& dict) {
    dict.Put_Opt("Subtype", new PDFObjectName("Line"));
    if (style_) dict.Put_Opt("BS", style_->SaveAsDictionary());
    if (interior_)
      if (PDFObjectArray* ic = interior_->Save()) dict.Put_Opt("IC", ic);
    dict.Put_Opt("L", drawn::PointsArray({start_, end_}));
    auto* le = new PDFObjectArray(kEndingNames);
    le->Add_Opt(new PDFObjectName(endings_.start));
    le->Add_Opt(new PDFObjectName(endings_.end));
    dict.Put_Opt("LE", le);
    dict.Put_Opt("LL", new PDFObjectInt(leader_));
  });
  return nullptr;
}

// Moves the points first, then refits the rectangle, then draws, since the form takes its box from
// the refitted rectangle. If the default line's rectangle, -11 to 31, is set to 89 to 131 on both
// axes, the shift is 100 and the points become (100,100) and (120,120). A rectangle set to another
// size only moves the line: its size is worked out anew from the points.
void LineAnnotation::RebuildAppearance() {
  auto stroke = MarkupAnnotation::GetColor();
  GraphicsParams params = drawn::OutlineParams(stroke, GetOpacity(), style_);
  params.fillColor = CreateDefaultColor();

  // The points follow the rectangle: moved by the shift of its centre, never
  // scaled.
  Math::Rectangle frame(0.0f, 1.0f, 1.0f, 0.0f);
  frame_.Apply(frame);
  const Math::Point shift = frame.Center() - Bounds(start_, end_).Center();
  // A rectangle or point that is not finite gives no usable shift, and the points stay where they
  // are.
  if (std::isfinite(shift.x) && std::isfinite(shift.y)) {
    start_ = start_ + shift;
    end_ = end_ + shift;
  }
  Math::Rectangle rect = Bounds(start_, end_);
  ExtendRect(rect);
  SetRect(rect);

  auto path = std::make_shared<VectorImage>(params);
  path->m_PaintMode = PaintMode_Stroke;
  if (GetType() == Line) {
    path->AddMoveElement(drawn::Finite(start_.x), drawn::Finite(start_.y));
    path->AddLineElement(drawn::Finite(end_.x), drawn::Finite(end_.y));
    const float distance = start_.Distance(end_);
    // Coincident points have no direction: no arrow heads.
    if (distance > 0 && std::isfinite(distance)) {
      // The leg vector, along the line from start to end and as long as the leader. For (0,0) to
      // (30,40) and a leader of 10 the distance is 50 and v is (6,8).
      const Math::Point v = (end_ - start_) * (float(leader_) / distance);
      // Draws one leg, the tip and the other leg as one path, with q turned about the tip by the
      // arrow angle to either side.
      auto head = [&](Math::Point tip, Math::Point q) {
        const Math::Point q1 = RotateAbout(q, tip, kArrowAngle), q2 = RotateAbout(q, tip, -kArrowAngle);
        path->AddMoveElement(drawn::Finite(q1.x), drawn::Finite(q1.y));
        path->AddLineElement(drawn::Finite(tip.x), drawn::Finite(tip.y));
        path->AddLineElement(drawn::Finite(q2.x), drawn::Finite(q2.y));
      };
      // Other ending names are kept and saved but draw nothing. At the end point v is subtracted,
      // so that both heads open toward the middle of the line.
      if (endings_.start == kOpenArrow) head(start_, start_ + v);
      if (endings_.end == kOpenArrow) head(end_, end_ - v);
    }
  }
  auto form = drawn::NewForm(GetRepository(), GetRect());
  drawn::AppendElement(form, path);
  auto image = drawn::WrapForm(form, params);
  SetShown(image);
  GetAppearance().SetNormalAppearance(std::string(), image);
  SetChanged(true);
}

}  // namespace Core
