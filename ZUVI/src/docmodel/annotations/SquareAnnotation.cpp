/*
 * Loads, saves and draws the rectangle and ellipse annotations and the redact annotation. The
 * fields filled by Load or by the setters are the source, and the appearance forms are derived
 * from them in coordinates whose origin is the lower left corner of the annotation's rectangle. A
 * square or circle gets one normal form from RebuildAppearance, while UpdateAppearance of a redact
 * annotation makes a rollover form with the fill and a normal form with the outline. Setters that
 * redraw must therefore store the new value first, because the drawing code reads the fields and
 * GetRect again. Both Save methods only add their own entries to the dictionary that SaveMarkup
 * hands to them.
 */
#include "annotations/SquareAnnotation.h"

#include <cmath>

#include "annotations/BorderStyle.h"
#include "annotations/DrawnShapes.h"
#include "content/Images.h"
#include "content/PageElement.h"
#include "content/VectorImage.h"
#include "file/PDFFile.h"
#include "objects/PDFObject.h"
#include "resources/Color.h"
#include "resources/PageRepository.h"
#include "resources/Repository.h"
#include "resources/XObject.h"

namespace Core {

namespace {

const PDFObject* SubtypeOf(const PDFObjectDict& dict, PDFFile& file) { return drawn::Resolve(dict.Find("Subtype"), file); }

}  // namespace

// ---------------------------------------------------------------- squares

SquareAnnotation::~SquareAnnotation() = default;

std::shared_ptr<SquareAnnotation> SquareAnnotation::CreateEmpty(Repository& repository) {
  return std::make_shared<SquareAnnotation>(repository);
}

// The caller owns the returned object. It has a border style and effect but no interior colour, so
// its first drawing is an outline only, and no form is built here.
SquareAnnotation* SquareAnnotation::CreateDefaultRaw(Repository& repository) {
  auto* square = new SquareAnnotation(repository);
  square->effect_ = std::make_shared<BorderEffect>();
  square->style_ = std::make_shared<BorderStyle>();
  square->StoreColor(CreateDefaultColor());
  square->SetSubj(L"Rectangle");
  return square;
}

// The shared pointer takes over the raw object from CreateDefaultRaw, so that pointer must not be
// handed to a second owner.
std::shared_ptr<SquareAnnotation> SquareAnnotation::CreateDefault(Repository& repository) {
  return std::shared_ptr<SquareAnnotation>(CreateDefaultRaw(repository));
}

std::shared_ptr<Color> SquareAnnotation::CreateDefaultColor() {
  return Color::CreateRgb(drawn::kDefaultRed, drawn::kDefaultGreen, drawn::kDefaultBlue);
}

Math::Rectangle SquareAnnotation::GetDefaultRectangle() { return Math::Rectangle(0.0f, kDefaultSide, kDefaultSide, 0.0f); }

void SquareAnnotation::ChangeToCircle() {
  SetType(Circle);
  SetSubj(L"Rectangle");
}

void SquareAnnotation::CreateDefaultBorderStyle() { style_ = drawn::DefaultBorderStyle(*this, style_); }

// The base class reads the common entries first and its refusal ends the load. The repository must
// have a PDF file, since it is dereferenced to resolve indirect entries.
bool SquareAnnotation::Load(const PDFObjectDict& dict, const PDFObjectReference* reference) {
  if (!MarkupAnnotation::Load(dict, reference)) return false;
  PDFFile& file = *GetRepository().GetPdfFile();
  // A dictionary without a Subtype keeps the kind the object already has; one whose Subtype is not
  // the name Square or Circle is refused.
  if (dict.Find("Subtype")) {
    const PDFObject* subtype = SubtypeOf(dict, file);
    if (!subtype || subtype->GetType() != PDF_Obj_Name) return false;
    const std::string& name = static_cast<const PDFObjectName*>(subtype)->GetName();
    if (name == "Square") SetType(Square);
    else if (name == "Circle") SetType(Circle);
    else return false;
  }
  drawn::LoadBorderStyle(dict, file, *this, style_);
  if (dict.Find("BS") && style_) Take("BS");
  if (const PDFObjectArray* ic = drawn::ArrayOf(dict, "IC", file)) {
    // A colour that cannot be loaded leaves the interior null, which means no fill, and the entry
    // is then not taken.
    interior_ = Color::Load(ic, GetRepository());
    if (interior_) Take("IC");
  }
  drawn::LoadBorderEffect(dict, file, effect_);
  if (effect_ && dict.Find("BE")) Take("BE");
  if (const PDFObjectArray* rd = drawn::ArrayOf(dict, "RD", file)) {
    Math::Rectangle read = rd->AsRectangle(file);
    differences_ = std::make_shared<Math::Rectangle>(
        std::fmin(read.Left(), read.Right()), std::fmax(read.Top(), read.Bottom()),
        std::fmax(read.Left(), read.Right()), std::fmin(read.Top(), read.Bottom()));
    Take("RD");
  }
  return true;
}

PDFObjectReference* SquareAnnotation::Save(PDFObjectArray* array, const PDFObjectReference*, ISaveContext* context) {
  // Optional entries are written only when their field is set, so a missing interior colour stays
  // missing in the file. The method itself returns null on every path.
  SaveMarkup(array, context, [this](PDFObjectDict& dict) {
    if (GetType() == Circle) dict.Put_Opt("Subtype", new PDFObjectName("Circle"));
    else if (GetType() == Square) dict.Put_Opt("Subtype", new PDFObjectName("Square"));
    if (style_) dict.Put_Opt("BS", style_->SaveAsDictionary());
    if (interior_)
      if (PDFObjectArray* ic = interior_->Save()) dict.Put_Opt("IC", ic);
    if (effect_) dict.Put_Opt("BE", effect_->SaveAsDictionary());
    if (differences_) {
      auto* rd = new PDFObjectArray(4ul);
      for (float v : {differences_->Left(), differences_->Bottom(), differences_->Right(), differences_->Top()})
        rd->Add_Opt(drawn::FiniteReal(v));
      dict.Put_Opt("RD", rd);
    }
  });
  return nullptr;
}

void SquareAnnotation::SetRect(const Math::Rectangle& rect) {
  // The new rectangle has to be stored before the rebuild, because the form's box and the path are
  // both computed from GetRect.
  Annotation::SetRect(rect);
  StampDate();
  RebuildAppearance();
}

void SquareAnnotation::SetColor(unsigned int rgb) {
  MarkupAnnotation::SetColor(rgb);
  StampDate();
}

void SquareAnnotation::SetBorderStyle(const std::shared_ptr<BorderStyle>& style) {
  // The style is stored before the redraw because the line width and the inset of the path come
  // from it.
  style_ = style;
  UpdateAppearance();
  StampDate();
  SetChanged(true);
}

void SquareAnnotation::SetInteriorColor(std::shared_ptr<Color> color) {
  // A null colour is allowed and removes the fill: the redraw then only strokes the path.
  interior_ = std::move(color);
  StampDate();
  UpdateAppearance();
}

// Runs clockwise from the top left corner. The fourth side is drawn explicitly and the close
// element then joins the line ends at the starting corner.
void SquareAnnotation::CreateSquare(const std::shared_ptr<VectorImage>& path, const Math::Rectangle& r) {
  path->AddMoveElement(r.Left(), r.Top());
  path->AddLineElement(r.Right(), r.Top());
  path->AddLineElement(r.Right(), r.Bottom());
  path->AddLineElement(r.Left(), r.Bottom());
  path->AddLineElement(r.Left(), r.Top());
  path->AddCloseElement();
}

// Four cubic curves, one per quarter, run clockwise from the top. For a box from (0,0) to (100,50)
// the centre is (50,25) and the radii are 50 and 25, so the first curve starts at (50,50), has its
// control points near (77.6,50) and (100,38.8), and ends at (100,25).
void SquareAnnotation::CreateCircle(const std::shared_ptr<VectorImage>& path, const Math::Rectangle& r) {
  const float k = kBezierArc;
  const Math::Point c = r.Center();
  const float rx = r.Width() * 0.5f, ry = r.Height() * 0.5f;
  path->AddMoveElement(c.x, c.y + ry);
  path->AddCCurveElement(c.x + k * rx, c.y + ry, c.x + rx, c.y + k * ry, c.x + rx, c.y);
  path->AddCCurveElement(c.x + rx, c.y - k * ry, c.x + k * rx, c.y - ry, c.x, c.y - ry);
  path->AddCCurveElement(c.x - k * rx, c.y - ry, c.x - rx, c.y - k * ry, c.x - rx, c.y);
  path->AddCCurveElement(c.x - rx, c.y + k * ry, c.x - k * rx, c.y + ry, c.x, c.y + ry);
  path->AddCloseElement();
}

void SquareAnnotation::RebuildAppearance() {
  GraphicsParams params = drawn::OutlineParams(MarkupAnnotation::GetColor(), GetOpacity(), style_);
  // The default colour only keeps the fill parameter set when there is no interior; whether
  // anything is filled is decided by the paint mode below.
  params.fillColor = interior_ ? interior_ : CreateDefaultColor();
  const float w = params.lineWidth;
  auto path = std::make_shared<VectorImage>(params);
  path->m_PaintMode = interior_ ? PaintMode_FillStroke : PaintMode_Stroke;
  const float width = drawn::Finite(GetRect().Width()), height = drawn::Finite(GetRect().Height());
  const Math::Rectangle outer(0.0f, height, width, 0.0f);
  // The path is inset by the full line width on each side. In a 100 by 50 rectangle with width 2
  // it runs from (2,2) to (98,48), so the outer edge of the stroke stays 1 unit inside the form's
  // box.
  const Math::Rectangle inner(w, height - w, width - w, w);
  // Any kind other than Square is drawn as an ellipse.
  if (GetType() == Square) CreateSquare(path, inner);
  else CreateCircle(path, inner);
  auto form = drawn::NewForm(GetRepository(), outer);
  drawn::AppendElement(form, path);
  auto image = drawn::WrapForm(form, params);
  SetShown(image);
  GetAppearance().SetNormalAppearance(std::string(), image);
  SetChanged(true);
}

// ---------------------------------------------------------------- redact

RedactAnnotation::RedactAnnotation(Repository& repository) : MarkupAnnotation(repository, Redact) { CreatePopup(false); }

RedactAnnotation::~RedactAnnotation() = default;

bool RedactAnnotation::Load(const PDFObjectDict& dict, const PDFObjectReference* reference) {
  if (!MarkupAnnotation::Load(dict, reference)) return false;
  PDFFile& file = *GetRepository().GetPdfFile();
  // The numbers are read in groups of eight and a remainder is ignored: 20 numbers give two quads
  // and leave four unread. An array with fewer than eight is skipped and not taken.
  if (const PDFObjectArray* quads = drawn::ArrayOf(dict, "QuadPoints", file); quads && quads->Count() >= kQuadNumbers) {
    const size_t count = quads->Count() / kQuadNumbers;
    for (size_t q = 0; q < count; ++q) {
      float v[kQuadNumbers] = {};
      // An entry that is no number counts as 0, so one bad value does not shift the points after
      // it.
      for (size_t i = 0; i < kQuadNumbers; ++i)
        if (!drawn::ReadNumber(drawn::Resolve(quads->Get(q * kQuadNumbers + i), file), v[i])) v[i] = 0;
      // Read bottom-left, bottom-right, top-right, top-left.
      quads_.emplace_back(Math::Point(v[0], v[1]), Math::Point(v[6], v[7]), Math::Point(v[4], v[5]),
                          Math::Point(v[2], v[3]));
    }
    Take("QuadPoints");
  }
  if (const PDFObject* ic = dict.Find("IC")) {
    interior_ = Color::Load(drawn::Resolve(ic, file), GetRepository());
    if (interior_) Take("IC");
  }
  return true;
}

PDFObjectReference* RedactAnnotation::Save(PDFObjectArray* array, const PDFObjectReference*, ISaveContext* context) {
  // The points go out in the order Load reads them, bottom left, bottom right, top right, top
  // left, so a saved quad comes back with the same corners.
  SaveMarkup(array, context, [this](PDFObjectDict& dict) {
    dict.Put_Opt("Subtype", new PDFObjectName("Redact"));
    if (!quads_.empty()) {
      auto* quads = new PDFObjectArray(quads_.size() * kQuadNumbers);
      for (const auto& q : quads_)
        for (const Math::Point& p : {q.BottomLeft(), q.BottomRight(), q.TopRight(), q.TopLeft()}) {
          quads->Add_Opt(drawn::FiniteReal(p.x));
          quads->Add_Opt(drawn::FiniteReal(p.y));
        }
      dict.Put_Opt("QuadPoints", quads);
    }
    if (interior_) {
      std::shared_ptr<Color> rgb = interior_;
      const auto& space = interior_->GetColorSpace();
      // The interior colour is written as DeviceRGB: a colour in another space, or with none, is
      // converted for the file. Only the local pointer changes, so the annotation keeps its
      // original colour.
      if (!space || space->GetFamily() != ColorSpaceFamily_DeviceRGB)
        rgb = Color::CreateRgb(interior_->ToRgb(RenderingIntent_Perceptual));
      if (PDFObjectArray* ic = rgb->Save()) dict.Put_Opt("IC", ic);
    }
  });
  return nullptr;
}

void RedactAnnotation::SetRect(const Math::Rectangle& rect) {
  Annotation::SetRect(rect);
  // Moving the rectangle needs a redraw even when its size stays the same, because the quads are
  // drawn relative to its lower left corner.
  UpdateAppearance();
}

void RedactAnnotation::SetQuadPoints(const std::vector<Math::Tetragon>& quads) {
  // GetQuadPoints returns a reference to this very vector, so a caller may pass it back; the copy
  // is then skipped but the redraw still happens.
  if (&quads != &quads_) quads_ = quads;
  SetChanged(true);
  UpdateAppearance();
}

void RedactAnnotation::SetInteriorColor(std::shared_ptr<Color> color) {
  interior_ = std::move(color);
  SetChanged(true);
  UpdateAppearance();
}

// Rebuilds both looks for the current appearance state and offers each old image to its builder
// for reuse. The normal image is passed to SetShown after the rollover one, so that order should
// be kept.
void RedactAnnotation::UpdateAppearance() {
  MarkupAnnotation::UpdateAppearance();
  const std::string state = GetAppearanceState();
  auto rollover = _RebuildRolloverAppearance(GetAppearance().GetRolloverAppearance(state));
  SetShown(rollover);
  GetAppearance().SetRolloverAppearance(state, rollover);
  auto normal = _RebuildNormalAppearance(GetAppearance().GetNormalAppearance(state));
  SetShown(normal);
  GetAppearance().SetNormalAppearance(state, normal);
}

std::shared_ptr<XObjectForm> RedactAnnotation::FormFor(const std::shared_ptr<RasterImage>& old) {
  const std::shared_ptr<XObjectForm> form = drawn::EmptiedOrNewForm(old, GetRepository());
  // A reused form may still carry the box and matrix of an earlier rectangle, so both are set
  // again each time.
  form->SetBBox(Math::Rectangle(0.0f, drawn::Finite(GetRect().Height()), drawn::Finite(GetRect().Width()), 0.0f));
  form->SetMatrix(Math::Matrix());
  return form;
}

// Adds the outline of the redacted areas to the path: the quads when there are any, otherwise the
// whole rectangle. The inset applies to the rectangle only.
void RedactAnnotation::AddQuadsOrRect(const std::shared_ptr<VectorImage>& path, float inset) {
  const float width = drawn::Finite(GetRect().Width()), height = drawn::Finite(GetRect().Height());
  if (quads_.empty()) {
    // Half the inset on each side keeps a stroke of that width inside the box: with 100 by 40 and
    // inset 2 the path starts at (1,1) and measures 98 by 38, so the stroke ends exactly at the
    // edge.
    path->AddRectElement(inset / 2, inset / 2, width - inset, height - inset);
    return;
  }
  // Quads are held in page coordinates and shifted into the form: with the rectangle's corner at
  // (100,200), the point (110,215) is drawn at (10,15).
  const float left = GetRect().Left(), bottom = GetRect().Bottom();
  for (const auto& q : quads_) {
    auto at = [&](const Math::Point& p, bool move) {
      const float x = drawn::Finite(p.x - left), y = drawn::Finite(p.y - bottom);
      if (move) path->AddMoveElement(x, y);
      else path->AddLineElement(x, y);
    };
    at(q.BottomLeft(), true);
    at(q.BottomRight(), false);
    at(q.TopRight(), false);
    at(q.TopLeft(), false);
    path->AddCloseElement();
  }
}

std::shared_ptr<RasterImage> RedactAnnotation::_RebuildRolloverAppearance(const std::shared_ptr<RasterImage>& old) {
  auto form = FormFor(old);
  // Without an interior colour the rollover form stays empty, but it is still wrapped and stored.
  if (interior_) {
    GraphicsParams params;
    params.fillColor = interior_;
    auto path = std::make_shared<VectorImage>(params);
    path->m_PaintMode = PaintMode_Fill;
    AddQuadsOrRect(path, 0.0f);
    drawn::AppendElement(form, path);
  }
  return drawn::WrapForm(form, GraphicsParams());
}

std::shared_ptr<RasterImage> RedactAnnotation::_RebuildNormalAppearance(const std::shared_ptr<RasterImage>& old) {
  auto form = FormFor(old);
  _ApplyBorder(form);
  return drawn::WrapForm(form, GraphicsParams());
}

void RedactAnnotation::_ApplyBorder(const std::shared_ptr<XObjectForm>& form) {
  const auto props = GetBorderProps();
  // An annotation without border properties gets a line of width 1; properties that state a width
  // of 0 mean no border at all.
  float a = props ? drawn::Finite(props->width) : 1.0f;
  if (props && a == 0) return;
  const float width = GetRect().Width(), height = GetRect().Height();
  // The line may be at most half of the shorter side. In a 30 by 10 rectangle a width of 8 becomes
  // 5, and the path then starts at (2.5,2.5) and measures 25 by 5, so the stroke just covers the
  // box.
  if (2 * a > height) a = height / 2;
  if (2 * a > width) a = width / 2;
  GraphicsParams params;
  // Without a colour of its own the annotation keeps the default stroke colour of GraphicsParams.
  if (auto own = Annotation::GetColor()) params.strokeColor = own;
  params.lineWidth = drawn::Finite(a);
  params.dashPhase = 0;
  if (props)
    for (float v : props->dash) params.dashPattern.push_back(drawn::Finite(v));
  auto path = std::make_shared<VectorImage>(params);
  path->m_PaintMode = PaintMode_Stroke;
  AddQuadsOrRect(path, a);
  drawn::AppendElement(form, path);
}

}  // namespace Core
