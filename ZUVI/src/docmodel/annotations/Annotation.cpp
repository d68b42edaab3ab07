/*
 * Reads the entries common to annotations into members, writes them into a new dictionary and
 * draws plain and bevelled borders into a form. Load notes each key whose value it took over; Save
 * builds its dictionary from the members alone, and KeepUntaken then adds what was read but not
 * taken, so that entries not understood here survive a rewrite. WriteObject comes last and gives
 * the dictionary to the file, as a new object or over the annotation's own. Most setters stamp the
 * date and raise the changed mark that saving goes by.
 */
#include "annotations/Annotation.h"

#include <exception>

#include "annotations/AnnotationDates.h"
#include "content/Images.h"
#include "content/VectorImage.h"
#include "file/PDFFile.h"
#include "objects/PDFObject.h"
#include "resources/Color.h"
#include "resources/PropertyRepository.h"
#include "resources/Repository.h"
#include "resources/XObject.h"

namespace Core {

namespace {

constexpr float kDefaultRed = 0.301f;
constexpr float kDefaultGreen = 0.509f;
constexpr float kDefaultBlue = 0.721f;
// Distance of a Bezier control point from the end of a quarter circle of radius 1, 4/3 * (sqrt(2)
// - 1); times the radius it makes four curves pass for an ellipse.
constexpr float kBezierArc = 0.5522848f;
constexpr float kBevel = 1.0f;
constexpr size_t kBorderNumbers = 3;
constexpr size_t kBorderWithDash = 4;
constexpr unsigned kByteMask = 0xFF;
constexpr float kByteScale = 255.0f;

// References are not followed: a string kept as an object of its own gives null, so Load does not
// take the key.
const PDFObjectString* DirectString(const PDFObjectDict& dict, const char* key) {
  const PDFObject* value = dict.Find(key);
  return value && PDFObjectString::Accepts(value->GetType()) ? static_cast<const PDFObjectString*>(value) : nullptr;
}

bool IsNumber(const PDFObject* object) { return object && PDFObjectNumber::Accepts(object->GetType()); }

std::shared_ptr<PageElementSequence> SequenceOf(const std::shared_ptr<XObjectForm>& form) {
  if (!form->GetSequence()) form->SetSequence(std::make_shared<PageElementSequence>());
  return form->GetSequence();
}

// Inserts behind the last element, so a later path paints over an earlier one.
void Append(const std::shared_ptr<XObjectForm>& form, std::shared_ptr<VectorImage> path) {
  auto sequence = SequenceOf(form);
  sequence->Insert_Element(std::move(path), int(sequence->m_Elements.size()));
}

std::shared_ptr<VectorImage> FilledPath(const GraphicsParams& params, const std::shared_ptr<Color>& color) {
  auto path = std::make_shared<VectorImage>(params);
  path->m_Params.fillColor = color;
  path->m_PaintMode = PaintMode_Fill;
  return path;
}

}  // namespace

// An annotation that is never loaded thus saves with a date and the border [0 0 1].
Annotation::Annotation(Repository& repository, Type type)
    : repository_(repository),
      type_(type),
      modified_(NewDateNow()),
      border_(std::make_shared<BorderProps>()) {}

Annotation::~Annotation() = default;

// Writes into the existing record, so whoever holds the pointer from GetModificationDate sees the
// new stamp.
void Annotation::StampDate() {
  if (!modified_) modified_ = NewDateNow();
  else StampNow(*modified_);
}

// False without a file or a rectangle; by then the reference and the copy of the dictionary are
// already set. Any other entry of an unexpected type is passed over and does not fail the load.
bool Annotation::Load(const PDFObjectDict& dict, const PDFObjectReference* reference) {
  if (reference) self_ = std::make_unique<PDFObjectReference>(*reference);
  direct_ = reference == nullptr;
  // A copy, because the caller's dictionary may live no longer than this call: the page's list
  // reads links into a temporary object.
  loaded_.reset(static_cast<PDFObjectDict*>(dict.Clone()));
  taken_.clear();
  PDFFile* file = repository_.GetPdfFile();
  if (!file) return false;

  // Some writers keep the rectangle as an object of its own.
  const PDFObject* rect = dict.Find("Rect");
  if (rect) rect = rect->GetDirectObj(*file);
  if (!rect || rect->GetType() != PDF_Obj_Array) return false;
  rect_ = static_cast<const PDFObjectArray*>(rect)->AsRectangle(*file);
  Take("Rect");
  if (const auto* contents = DirectString(dict, "Contents")) {
    contents_ = contents->GetTextString();
    Take("Contents");
  }
  if (const auto* name = DirectString(dict, "NM")) {
    name_ = name->GetTextString();
    Take("NM");
  }
  // Without an M the date is the time of loading; an M that is no string leaves the date already
  // held.
  if (const PDFObject* m = dict.Find("M"); !m) {
    modified_ = NewDateNow();
  } else if (PDFObjectString::Accepts(m->GetType())) {
    modified_ = ReadDate(static_cast<const PDFObjectString*>(m)->GetAsciiString());
    Take("M");
  }
  // The member starts as kFlagPrint for new annotations, but a dictionary without F has no flag
  // set.
  flags_ = 0;
  if (const PDFObject* f = dict.Find("F")) {
    const PDFObject* value = f->GetDirectObj(*file);
    if (IsNumber(value)) {
      flags_ = int(static_cast<const PDFObjectNumber*>(value)->GetInt());
      Take("F");
    }
  }
  if (const PDFObject* as = dict.Find("AS")) {
    if (PDFObjectString::Accepts(as->GetType())) {
      appearanceState_ = static_cast<const PDFObjectString*>(as)->GetAsciiString();
      Take("AS");
    } else if (as->GetType() == PDF_Obj_Name) {
      appearanceState_ = static_cast<const PDFObjectName*>(as)->GetName();
      Take("AS");
    }
  }
  // Comes after AS, whose name picks the normal appearance to show.
  if (const PDFObject* ap = dict.Find("AP")) {
    if (appearance_.Load(ap, repository_)) Take("AP");
    shown_ = appearance_.GetNormalAppearance(appearanceState_);
  }
  if (const PDFObject* border = dict.Find("Border")) {
    LoadBorder(border);
    // Taken even when unreadable: LoadBorder then leaves the defaults, and Save writes those in
    // its place.
    Take("Border");
  }
  if (const PDFObject* c = dict.Find("C")) {
    color_ = Color::Load(c, repository_);
    if (color_) Take("C");
  }
  if (const PDFObject* oc = dict.Find("OC")) {
    if (auto membership = PropertyRepository::NewMembership()) {
      try {
        membership->Load(oc, repository_, nullptr);
        // Set only once the load has succeeded, so that a throw leaves both the member and the
        // taken keys as they were.
        optionalContent_ = membership;
        Take("OC");
      } catch (const std::exception&) {
        // A membership that cannot be read is written back as read.
      }
    }
  }
  return true;
}

// Starts from fresh defaults, which stand at any early return. [2 2 3 [4 2]] gives radii 2 and 2,
// width 3 and dash 4, 2; [2 2] has too few numbers and gives 0, 0 and width 1.
void Annotation::LoadBorder(const PDFObject* value) {
  border_ = std::make_shared<BorderProps>();
  PDFFile* file = repository_.GetPdfFile();
  if (!value || !file) return;
  const PDFObject* resolved = value->GetDirectObj(*file);
  if (!resolved || resolved->GetType() != PDF_Obj_Array) return;
  const auto& array = *static_cast<const PDFObjectArray*>(resolved);
  if (array.Count() < kBorderNumbers) return;
  // An element that is no number leaves its default.
  float* fields[kBorderNumbers] = {&border_->horizontalRadius, &border_->verticalRadius, &border_->width};
  for (size_t i = 0; i < kBorderNumbers; ++i)
    if (IsNumber(array.Get(i))) *fields[i] = static_cast<const PDFObjectNumber*>(array.Get(i))->GetReal();
  if (array.Count() == kBorderWithDash && array.Get(3)->GetType() == PDF_Obj_Array) {
    const auto& dash = *static_cast<const PDFObjectArray*>(array.Get(3));
    for (size_t i = 0; i < dash.Count(); ++i)
      if (IsNumber(dash.Get(i))) border_->dash.push_back(static_cast<const PDFObjectNumber*>(dash.Get(i))->GetReal());
  }
}

PDFObjectReference* Annotation::Save(PDFObjectArray*, const PDFObjectReference*, ISaveContext*) { return nullptr; }

// Writes neither Type nor Subtype. After a load KeepUntaken can carry them over; for a new
// annotation the code that completes the dictionary must add them.
PDFObjectDict* Annotation::Save(ISaveContext* context) {
  auto* dict = new PDFObjectDict();
  dict->Put_Opt("Rect", new PDFObjectArray(rect_));
  if (!contents_.empty()) dict->Put_Opt("Contents", new PDFObjectLiteral(contents_));
  if (!name_.empty()) dict->Put_Opt("NM", new PDFObjectLiteral(name_));
  if (modified_) dict->Put_Opt("M", new PDFObjectLiteral(modified_->ToPDString()));
  // Leaving out a default also removes it from the file: with F 4 read and the flags then set to
  // 0, no F is written, and KeepUntaken does not bring the 4 back because the key was taken.
  if (flags_ != 0) dict->Put_Opt("F", new PDFObjectInt(flags_));
  if (color_)
    if (PDFObjectArray* c = color_->Save()) dict->Put_Opt("C", c);
  if (!appearanceState_.empty()) dict->Put_Opt("AS", new PDFObjectName(appearanceState_));
  // No appearance, no AP: an empty one would lack its required N.
  if (!appearance_.IsEmpty()) {
    PDFObjectDict* ap = appearance_.Save(repository_, context);
    if (ap->Count() > 0) dict->Put_Opt("AP", ap);
    else delete ap;
  }
  if (border_) {
    auto* border = new PDFObjectArray();
    border->Add_Opt(new PDFObjectReal(border_->horizontalRadius));
    border->Add_Opt(new PDFObjectReal(border_->verticalRadius));
    border->Add_Opt(new PDFObjectReal(border_->width));
    if (!border_->dash.empty()) {
      auto* dash = new PDFObjectArray();
      for (float v : border_->dash) dash->Add_Opt(new PDFObjectInt((long long)v));
      border->Add_Opt(dash);
    }
    dict->Put_Opt("Border", border);
  }
  if (optionalContent_)
    if (PDFObject* oc = optionalContent_->Save(repository_, context)) dict->Put_Opt("OC", oc);
  return dict;
}

// Call it after all members are written, since a key already in the new dictionary wins over the
// one read.
void Annotation::KeepUntaken(PDFObjectDict& written) const {
  if (!loaded_) return;
  for (const auto& [key, value] : loaded_->Entries())
    if (value && !taken_.count(key) && !written.Find(key)) written.Put(key, *value);
}

// Takes over the dictionary, which is deleted here when there is no file to hold it.
void Annotation::WriteObject(PDFObjectDict* dict) {
  PDFFile* file = repository_.GetPdfFile();
  if (!file) {
    delete dict;
    return;
  }
  if (self_) {
    // The object keeps its number, so references to it from elsewhere still hold.
    file->ChangeIndirectObject(self_->GetNumber(), dict);
  } else {
    const auto reference = file->AddIndirectObject(dict);
    self_ = std::make_unique<PDFObjectReference>(*reference);
  }
  // From now on the page's array must hold a reference and no longer the dictionary itself.
  direct_ = false;
}

// State and image change under one lock. The name is read from the member because
// GetAppearanceState would lock the same non-recursive mutex again.
void Annotation::SetState(State state) {
  std::lock_guard lock(shownMutex_);
  state_ = state;
  switch (state) {
    case Down:
    case Rollover: {
      auto image = state == Down ? appearance_.GetDownAppearance(appearanceState_)
                                 : appearance_.GetRolloverAppearance(appearanceState_);
      // An annotation without an image for the pressed or hovered state goes on showing its normal
      // one.
      shown_ = image ? image : appearance_.GetNormalAppearance(appearanceState_);
      break;
    }
    case Normal:
      shown_ = appearance_.GetNormalAppearance(appearanceState_);
      break;
    default:
      break;
  }
}

void Annotation::SetRect(const Math::Rectangle& rect) {
  rect_ = rect;
  StampDate();
  changed_ = true;
}

// Does not call StampDate, which would overwrite the date given.
void Annotation::SetModificationDate(const PDFDate& date) {
  modified_ = std::make_shared<PDFDate>(date);
  changed_ = true;
}

// Takes 0xRRGGBB and ignores higher bits: 0xFF8000 gives 1.0, about 0.502 and 0.0.
void Annotation::SetColor(unsigned int rgb) {
  _SetColor(Color::CreateRgb(float((rgb >> 16) & kByteMask) / kByteScale, float((rgb >> 8) & kByteMask) / kByteScale,
                             float(rgb & kByteMask) / kByteScale));
}

void Annotation::_SetColor(const std::shared_ptr<Color>& color) {
  color_ = color;
  // Must follow the assignment, so that an override rebuilding the appearance finds the new
  // colour.
  UpdateAppearance();
  StampDate();
  changed_ = true;
}

void Annotation::SetContents(const std::wstring& contents) {
  contents_ = contents;
  StampDate();
  changed_ = true;
}

void Annotation::SetName(const std::wstring& name) {
  name_ = name;
  StampDate();
  changed_ = true;
}

void Annotation::SetFlags(int flags) {
  // Setting the same flags again neither moves the date nor causes a write.
  if (flags == flags_) return;
  flags_ = flags;
  StampDate();
  changed_ = true;
}

// Showing clears both bits because IsVisible tests both; hiding needs only one. Flags 0x24 become
// 0x4 when shown. Date and changed mark stay as they are.
void Annotation::SetVisible(bool visible) {
  if (visible) flags_ &= ~(kFlagHidden | kFlagNoView);
  else flags_ |= kFlagHidden;
}

void Annotation::SetBorderProps(const std::shared_ptr<BorderProps>& border) {
  border_ = border;
  UpdateAppearance();
  StampDate();
  changed_ = true;
}

bool Annotation::HasAppearance(State state, const std::string& name) const {
  switch (state) {
    case Normal: return appearance_.GetNormalAppearance(name) != nullptr;
    case Rollover: return appearance_.GetRolloverAppearance(name) != nullptr;
    case Down: return appearance_.GetDownAppearance(name) != nullptr;
    default: return false;
  }
}

std::shared_ptr<Color> Annotation::CreateDefaultColor() { return Color::CreateRgb(kDefaultRed, kDefaultGreen, kDefaultBlue); }

// A stroke lies half on each side of its path, so the path is inset by half the width. For a 100
// by 50 rectangle at the origin and width 4 it starts at (2, 2), measures 96 by 46, and the line
// covers 0 to 4 at the left edge.
void Annotation::CreateRectBorder(const std::shared_ptr<XObjectForm>& form, float width, const Math::Rectangle& rect,
                                  const GraphicsParams& params) {
  if (!form) return;
  auto path = std::make_shared<VectorImage>(params);
  path->m_Params.lineWidth = width;
  path->m_PaintMode = PaintMode_Stroke;
  path->AddRectElement(rect.Left() + width / 2, rect.Bottom() + width / 2, rect.Width() - width, rect.Height() - width);
  Append(form, path);
}

// Two bands, kBevel thick, just inside a border of the given width: the first colour at the left
// and top, the second at the bottom and right. They meet on diagonals at the lower left and upper
// right corners. For a 100 by 50 rectangle at the origin and width 2 the outer edges are at 2, 98
// and 48, the inner ones at 3, 97 and 47.
void Annotation::CreateRectBeveledBorder(const std::shared_ptr<XObjectForm>& form, float width,
                                         const Math::Rectangle& rect, const GraphicsParams& params,
                                         const std::shared_ptr<Color>& first, const std::shared_ptr<Color>& second) {
  if (!form) return;
  const float c = rect.Left() + width, d = rect.Bottom() + width;
  const float r = rect.Left() + rect.Width() - width, t = rect.Bottom() + rect.Height() - width;
  auto upper = FilledPath(params, first);
  upper->AddMoveElement(c, d);
  upper->AddLineElement(c, t);
  upper->AddLineElement(r, t);
  upper->AddLineElement(r - kBevel, t - kBevel);
  upper->AddLineElement(c + kBevel, t - kBevel);
  upper->AddLineElement(c + kBevel, d + kBevel);
  Append(form, upper);
  auto lower = FilledPath(params, second);
  lower->AddMoveElement(c, d);
  lower->AddLineElement(r, d);
  lower->AddLineElement(r, t);
  lower->AddLineElement(r - kBevel, t - kBevel);
  lower->AddLineElement(r - kBevel, d + kBevel);
  lower->AddLineElement(c + kBevel, d + kBevel);
  Append(form, lower);
}

// The round counterpart: a half ring in the first colour over the top and one in the second under
// the bottom, joined at the height of the centre.
void Annotation::CreateCircleBeveledBorder(const std::shared_ptr<XObjectForm>& form, float width,
                                           const Math::Rectangle& rect, const GraphicsParams& params,
                                           const std::shared_ptr<Color>& first, const std::shared_ptr<Color>& second) {
  if (!form) return;
  const float k = kBezierArc;
  {
    // These are the outer radii: the path runs over the top from right to left, steps inwards by
    // kBevel and returns along the smaller ellipse.
    const float rx = (rect.Width() - 2 * width) / 2, ry = (rect.Height() - 2 * width) / 2;
    const float cx = rect.Left() + width + rx, cy = rect.Bottom() + width + ry;
    auto path = FilledPath(params, first);
    path->AddMoveElement(cx + rx, cy);
    path->AddCCurveElement(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
    path->AddCCurveElement(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
    path->AddLineElement(cx - rx + kBevel, cy);
    path->AddCCurveElement(cx - rx + kBevel, cy + k * (ry - kBevel), cx - k * (rx - kBevel), cy + ry - kBevel, cx,
                           cy + ry - kBevel);
    path->AddCCurveElement(cx + k * (rx - kBevel), cy + ry - kBevel, cx + rx - kBevel, cy + k * (ry - kBevel),
                           cx + rx - kBevel, cy);
    Append(form, path);
  }
  {
    // Here the radii are the inner ones and the way back adds kBevel. For 100 by 50 and width 2
    // they are 47 and 22, so the outer edge is at 48 and 23, the same as the upper half's.
    const float rx = (rect.Width() - 2 * width - 2 * kBevel) / 2, ry = (rect.Height() - 2 * width - 2 * kBevel) / 2;
    const float cx = rect.Left() + width + kBevel + rx, cy = rect.Bottom() + width + kBevel + ry;
    auto path = FilledPath(params, second);
    path->AddMoveElement(cx - rx, cy);
    path->AddCCurveElement(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
    path->AddCCurveElement(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
    path->AddLineElement(cx + rx + kBevel, cy);
    path->AddCCurveElement(cx + rx + kBevel, cy - k * (ry + kBevel), cx + k * (rx + kBevel), cy - ry - kBevel, cx,
                           cy - ry - kBevel);
    path->AddCCurveElement(cx - k * (rx + kBevel), cy - ry - kBevel, cx - rx - kBevel, cy - k * (ry + kBevel),
                           cx - rx - kBevel, cy);
    Append(form, path);
  }
}

}  // namespace Core
