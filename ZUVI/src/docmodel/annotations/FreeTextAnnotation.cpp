/*
 * Loads, edits, draws and saves a text box annotation. Load reads the keys into fields, then
 * either parses the default appearance string into graphics and text state or, when no form is
 * there to show, rebuilds the appearance, which parses it on the way. Most setters store a value
 * and go through Edited, which marks the annotation changed and rebuilds. Save first writes the
 * parsed state back into the string, then the fields as keys. The flag stateParsed_ ties string
 * and state together: it must be cleared whenever the string is replaced, or the old state is used
 * and saved over it.
 */
#include "annotations/FreeTextAnnotation.h"

#include <array>
#include <cmath>
#include <exception>
#include <utility>

#include "annotations/AnnotationForm.h"
#include "annotations/BorderStyle.h"
#include "annotations/DefaultAppearance.h"
#include "annotations/DrawnShapes.h"
#include "content/ContentBuilder.h"
#include "content/Images.h"
#include "content/PageElement.h"
#include "content/TextObject.h"
#include "content/VectorImage.h"
#include "document-structure/PDFAction.h"
#include "file/PDFFile.h"
#include "filters/bytestreams/ByteStreams.h"
#include "fonts/resources/FontResource.h"
#include "io/OutputBuffer.h"
#include "objects/PDFObject.h"
#include "resources/Color.h"
#include "resources/PageRepository.h"
#include "resources/Repository.h"
#include "resources/XObject.h"
#include "util/ByteString.h"

namespace Core {

namespace {

// Counts of numbers in CL: three points with a knee, two without.
constexpr size_t kCalloutWithKnee = 6;
constexpr size_t kCalloutPlain = 4;

// The position of a name is the value of its LineEnding enumerator, since both conversions below
// cast between the two. A new ending needs the same place in both lists.
constexpr std::array<const char*, 10> kLineEndingNames = {
    "Square", "Circle", "Diamond", "OpenArrow", "ClosedArrow", "None", "Butt", "ROpenArrow", "RClosedArrow", "Slash"};

const char kCalloutIntent[] = "FreeTextCallout";
const char kTypeWriterIntent[] = "FreeTextTypeWriter";

// Reads the pair at index i of the array; false when either is no number.
bool ReadPair(const PDFObjectArray& array, size_t i, PDFFile& file, Math::Point& point) {
  // Read into locals first, so the point keeps its old value unless both numbers are good.
  float x = 0, y = 0;
  if (!drawn::ReadNumber(drawn::Resolve(array.Get(i), file), x) ||
      !drawn::ReadNumber(drawn::Resolve(array.Get(i + 1), file), y))
    return false;
  point = Math::Point(x, y);
  return true;
}

// Null both for no image and for one whose XObject is not a form; callers take either as having no
// appearance to draw into.
std::shared_ptr<XObjectForm> FormOf(const std::shared_ptr<RasterImage>& image) {
  return image ? std::dynamic_pointer_cast<XObjectForm>(image->GetXObject()) : nullptr;
}

}  // namespace

const char* LineEndingName(LineEnding ending) {
  // A negative value turns into a huge index here, so the one comparison covers both ends of the
  // range.
  const auto index = static_cast<size_t>(ending);
  return index < kLineEndingNames.size() ? kLineEndingNames[index] : "None";
}

LineEnding LineEndingOf(const std::string& name) {
  // The match is exact and case-sensitive; a name outside the table reads as None, which Save
  // leaves out.
  for (size_t i = 0; i < kLineEndingNames.size(); ++i)
    if (name == kLineEndingNames[i]) return static_cast<LineEnding>(i);
  return LineEnding::None;
}

// The form may be null, for a document without one; each use below tests it before asking for
// defaults.
FreeTextAnnotation::FreeTextAnnotation(Repository& repository, IAnnotationForm* form)
    : MarkupAnnotation(repository, FreeText), form_(form) {}

FreeTextAnnotation::~FreeTextAnnotation() = default;

// Each optional field is reset before its key is looked at, so a second load keeps nothing of the
// first. The appearance comes last because a rebuild draws from the fields read before it.
bool FreeTextAnnotation::Load(const PDFObjectDict& dict, const PDFObjectReference* reference) {
  if (!MarkupAnnotation::Load(dict, reference)) return false;
  PDFFile& file = *GetRepository().GetPdfFile();
  const PDFObject* da = drawn::Resolve(dict.Find("DA"), file);
  // The only key required here: without a string under DA the load fails, although the markup part
  // has already been read.
  if (!da || !PDFObjectString::Accepts(da->GetType())) return false;
  defaultAppearance_ = static_cast<const PDFObjectString*>(da)->GetAsciiString();
  Take("DA");

  quadding_ = kQuaddingLeft;
  // A value of another type than the one read stays as read.
  if (float value = 0; drawn::ReadNumber(drawn::Resolve(dict.Find("Q"), file), value)) {
    Take("Q");
    // The fraction is dropped, and a number that is neither centred nor right leaves the text
    // aligned left.
    const int whole = static_cast<int>(value);
    if (whole == kQuaddingCentred || whole == kQuaddingRight) quadding_ = whole;
  }

  if (const PDFObject* ds = drawn::Resolve(dict.Find("DS"), file);
      ds && (PDFObjectString::Accepts(ds->GetType()) || ds->GetType() == PDF_Obj_Stream)) {
    style_ = ReadTextOrStream(file, ds);
    Take("DS");
  }

  hasCallout_ = hasKnee_ = false;
  if (const PDFObjectArray* cl = drawn::ArrayOf(dict, "CL", file)) {
    Take("CL");
    const size_t count = cl->Count();
    if (count >= kCalloutPlain) {
      // With four or five numbers the end point is at index 2; with six or more the knee is at 2
      // and the end at 4. Fewer than four give no callout.
      const bool knee = count >= kCalloutWithKnee;
      // The first bad pair ends the reading.
      if (ReadPair(*cl, 0, file, calloutStart_)) {
        bool good = true;
        if (knee) {
          good = ReadPair(*cl, 2, file, knee_);
          // Set before the end point is read, so a bad end leaves a knee without a callout; users
          // of the knee therefore test hasCallout_ too.
          hasKnee_ = good;
        }
        if (good && ReadPair(*cl, knee ? 4 : 2, file, calloutEnd_)) hasCallout_ = true;
      }
    }
  }

  intent_ = Plain;
  if (const PDFObject* it = drawn::Resolve(dict.Find("IT"), file); it && it->GetType() == PDF_Obj_Name) {
    Take("IT");
    const std::string& name = static_cast<const PDFObjectName*>(it)->GetName();
    if (name == kCalloutIntent) intent_ = Callout;
    else if (name == kTypeWriterIntent) intent_ = TypeWriter;
  }

  effect_.reset();
  if (const PDFObjectDict* be = drawn::DictOf(dict, "BE", file)) {
    effect_ = std::make_shared<BorderEffect>();
    effect_->Load(*be, file);
    Take("BE");
  }

  differences_ = Math::Rectangle(0.0f, 0.0f, 0.0f, 0.0f);
  if (const PDFObjectArray* rd = drawn::ArrayOf(dict, "RD", file)) {
    const Math::Rectangle read = rd->AsRectangle(file);
    // These insets enter the layout arithmetic, where one NaN or infinity would spoil the whole
    // box.
    differences_ = Math::Rectangle(drawn::Finite(read.Left()), drawn::Finite(read.Top()), drawn::Finite(read.Right()),
                                   drawn::Finite(read.Bottom()));
    Take("RD");
  }

  // Null means that BS gave no dictionary, and ApplyBorder then falls back to the annotation's
  // border properties.
  borderStyle_.reset();
  if (const PDFObjectDict* bs = drawn::DictOf(dict, "BS", file)) {
    borderStyle_ = std::make_shared<BorderStyle>();
    borderStyle_->Load(*bs);
    Take("BS");
  }

  lineEnding_ = LineEnding::None;
  // An array (as line annotations write LE) stays as read.
  if (const PDFObject* le = drawn::Resolve(dict.Find("LE"), file); le && le->GetType() == PDF_Obj_Name) {
    Take("LE");
    lineEnding_ = LineEndingOf(static_cast<const PDFObjectName*>(le)->GetName());
  }

  stateParsed_ = false;
  const auto shown = GetAppearanceStream();
  // An appearance that was read is kept as it is and only its text state is parsed; drawing anew
  // is left to the first edit.
  if (!FormOf(shown)) {
    RebuildAppearance();
  } else {
    UpdateAppearanceParams(FormOf(shown)->GetRepository());
  }
  return true;
}

// Parses the string once and then returns early until stateParsed_ is cleared. An annotation with
// an empty string borrows the form's, without storing it as its own.
void FreeTextAnnotation::UpdateAppearanceParams(std::shared_ptr<PageRepository> repository) {
  if (stateParsed_) return;
  std::string da = defaultAppearance_;
  if (da.empty() && form_) da = form_->GetDefaultAppearance();
  const auto defaults = form_ ? form_->GetDefaultRepository() : nullptr;
  // A font the form's DR names is taken from there, so that the DA written
  // back names it there rather than a copy in the appearance's resources; a
  // font only the appearance names is found in its own resources.
  if (repository && defaults && !repository->GetParent()) repository->Inherit(defaults, true);
  // The form's resources are tried first; if they yield no font, the string is parsed again with
  // the appearance's own. Each pass replaces both parameter sets whole, so the corrections to size
  // and font must follow the last one.
  if (defaults) ParseAppearanceString(defaults, da);
  if (!defaults || !textParams_.font.GetFontResource()) ParseAppearanceString(repository ? repository : defaults, da);
  // Text at size 0 would vanish.
  if (textParams_.font.GetSize() == 0) textParams_.font.SetSize(kDefaultFontSize);
  ReplaceSubsetFont(GetRepository(), textParams_);
  stateParsed_ = true;
}

void FreeTextAnnotation::ParseAppearanceString(std::shared_ptr<PageRepository> repository, const std::string& da) {
  DefaultAppearanceState state = ParseDefaultAppearance(GetRepository(), std::move(repository), da);
  graphicsParams_ = std::move(state.graphics);
  textParams_ = std::move(state.text);
}

// The repository passed in is emptied before it is filled, so it must not be one that drawn
// content still depends on.
std::string FreeTextAnnotation::CreateAppearanceString(std::shared_ptr<PageRepository> repository) {
  // In a document with a form the font goes into its DR first.
  DefaultAppearanceState state{graphicsParams_, textParams_};
  const std::string da =
      WriteDefaultAppearance(GetRepository(), state, repository, form_ ? form_->GetDefaultRepository() : nullptr);
  // Writing takes the state by reference, so the text half is taken back with its font as the
  // writing left it; the graphics half is dropped.
  textParams_ = std::move(state.text);
  return da;
}

void FreeTextAnnotation::UpdateAppearanceString() {
  // Without a parsed state there is nothing newer than the string itself.
  if (!stateParsed_) return;
  const auto form = FormOf(GetAppearanceStream());
  // A state without a font would write a DA without one: the DA read stays.
  if (!form || !form->GetRepository() || !textParams_.font.GetFontResource()) return;
  // A scratch set names the DA's resources: the appearance keeps the
  // resources its content was written with, and names the DA's font the
  // same way through the form's DR or its own.
  auto scratch = std::make_shared<PageRepository>(GetRepository());
  const auto defaults = form_ ? form_->GetDefaultRepository() : nullptr;
  scratch->Inherit(defaults ? defaults : form->GetRepository(), true);
  const std::string da = CreateAppearanceString(scratch);
  // An empty result would lose the string that Load requires, so the old one is kept.
  if (!da.empty()) defaultAppearance_ = da;
}

// Draws the normal appearance of the current state from nothing: border first, then the text over
// it. An existing form is reused with new content and keeps its resources; otherwise a
// transparency group is made. The parameters can be parsed only after the form has its resources
// and their parent, because font names are looked up there.
void FreeTextAnnotation::RebuildAppearance() {
  const std::string state = GetAppearanceState();
  std::shared_ptr<RasterImage> shown = GetAppearance().GetNormalAppearance(state);
  std::shared_ptr<XObjectForm> form = FormOf(shown);
  if (!form) {
    form = std::make_shared<XObjectForm>();
    form->SetGroup(true, false, nullptr);
    form->SetRepository(std::make_shared<PageRepository>(GetRepository()));
    shown = std::make_shared<RasterImage>(state, form, GraphicsParams());
  }
  SetShown(shown);
  form->SetSequence(std::make_shared<PageElementSequence>());
  form->SetModified(true);
  if (!form->GetRepository()) form->SetRepository(std::make_shared<PageRepository>(GetRepository()));
  const auto defaults = form_ ? form_->GetDefaultRepository() : nullptr;
  if (defaults && form->GetRepository() != defaults && !form->GetRepository()->GetParent())
    form->GetRepository()->Inherit(defaults, true);
  UpdateAppearanceParams(form->GetRepository());
  // With a DA naming no font that can be found (or none at all), the text
  // is drawn, and its DA written, in Helvetica. Only a rebuild asks for it:
  // the document gains the font's object.
  if (!textParams_.font.GetFontResource() && !MarkupAnnotation::GetContents().empty())
    if (auto helvetica = GetRepository().GetHelveticaFont()) {
      // The new font object does not carry the size over, so it is saved and set again.
      const float size = textParams_.font.GetSize();
      textParams_.font = CCore_Font(helvetica, std::string());
      textParams_.font.SetSize(size);
    }

  const float width = drawn::Finite(GetRect().Width()), height = drawn::Finite(GetRect().Height());
  // The form has its origin at the lower left corner of the annotation, whatever the place on the
  // page.
  form->SetBBox(Math::Rectangle(0.0f, height, width, 0.0f));
  form->SetMatrix(Math::Matrix());
  // The insets shrink the box from each side: a rectangle 200 by 50 with insets of 5 gives left 5,
  // top 45, right 195 and bottom 5.
  const Math::Rectangle box(differences_.Left(), height - differences_.Top(), width - differences_.Right(),
                            differences_.Bottom());
  ApplyBorder(form, box);

  const std::wstring& contents = MarkupAnnotation::GetContents();
  // Insets that leave no box leave no room for text either.
  const bool room = box.Right() > box.Left() && box.Top() > box.Bottom();
  if (!contents.empty() && textParams_.font.GetFontResource() && room) {
    auto text = std::make_shared<TextObject>();
    auto sequence = form->GetSequence();
    // The text object joins the sequence while still empty; the layout holds the same object and
    // fills it in Update.
    sequence->Insert_Element(text, int(sequence->m_Elements.size()));
    layout_ = std::make_shared<TextLayout>(GetRepository(), text, graphicsParams_, textParams_);
    layout_->SetText(contents);
    layout_->SetQuadding(quadding_);
    layout_->SetBound(box);
    layout_->SetMultiline(true);
    layout_->SetWordWrap(true);
    layout_->Update();
  }
  GetAppearance().SetNormalAppearance(state, shown);
}

// A border style, once present, wins over the border properties even when its width is 0, which
// draws nothing.
void FreeTextAnnotation::ApplyBorder(const std::shared_ptr<XObjectForm>& form, const Math::Rectangle& box) {
  if (!form) return;
  GraphicsParams params;
  if (!borderStyle_) {
    const auto props = GetBorderProps();
    if (!props) return;
    const float w = drawn::Finite(props->width);
    if (w <= 0) return;
    for (float v : props->dash) params.dashPattern.push_back(drawn::Finite(v));
    CreateRectBorder(form, w, box, params);
    return;
  }
  const float w = drawn::Finite(borderStyle_->GetWidth());
  if (w <= 0) return;
  switch (borderStyle_->GetStyle()) {
    case Dashed:
      for (float v : borderStyle_->GetDashPattern()) params.dashPattern.push_back(drawn::Finite(v));
      CreateRectBorder(form, w, box, params);
      break;
    // The bevels lie inside the stroked edge, as a link draws them.
    case Beveled:
      CreateRectBorder(form, w, box, params);
      CreateRectBeveledBorder(form, w, box, params, Color::CreateGray(kBevelLight), Color::CreateGray(kBevelDark));
      break;
    case Inset:
      CreateRectBorder(form, w, box, params);
      // The same call as for Beveled with the two greys exchanged, which makes the box look sunken
      // instead of raised.
      CreateRectBeveledBorder(form, w, box, params, Color::CreateGray(kBevelDark), Color::CreateGray(kBevelLight));
      break;
    case Underline: {
      params.lineWidth = w;
      for (float v : borderStyle_->GetDashPattern()) params.dashPattern.push_back(drawn::Finite(v));
      auto line = std::make_shared<VectorImage>(params);
      line->m_PaintMode = PaintMode_Stroke;
      // Under the text box, which the insets may have moved.
      line->AddMoveElement(box.Left(), box.Bottom() + w / 2);
      line->AddLineElement(box.Right(), box.Bottom() + w / 2);
      drawn::AppendElement(form, line);
      break;
    }
    default:
      CreateRectBorder(form, w, box, params);
      break;
  }
}

PDFObjectReference* FreeTextAnnotation::Save(PDFObjectArray* array, const PDFObjectReference*, ISaveContext* context) {
  SaveMarkup(array, context, [this](PDFObjectDict& dict) {
    // This must come before DA is written, because it renews defaultAppearance_ from the parsed
    // state.
    UpdateAppearanceString();
    dict.Put_Opt("Subtype", new PDFObjectName("FreeText"));
    dict.Put_Opt("DA", new PDFObjectLiteral(defaultAppearance_));
    // Values that Load assumes for a missing key are not written: left alignment here, and further
    // down a plain intent, zero insets and no line ending.
    if (quadding_ != kQuaddingLeft) dict.Put_Opt("Q", new PDFObjectInt(quadding_));
    if (!style_.empty()) dict.Put_Opt("DS", new PDFObjectLiteral(style_));
    if (hasCallout_) {
      // The order is start, knee, end, giving four or six numbers, which is how Load tells whether
      // there is a knee.
      std::vector<Math::Point> points{calloutStart_};
      if (hasKnee_) points.push_back(knee_);
      points.push_back(calloutEnd_);
      dict.Put_Opt("CL", drawn::PointsArray(points));
    }
    if (intent_ == TypeWriter) dict.Put_Opt("IT", new PDFObjectName(kTypeWriterIntent));
    else if (intent_ == Callout) dict.Put_Opt("IT", new PDFObjectName(kCalloutIntent));
    if (effect_) dict.Put_Opt("BE", effect_->SaveAsDictionary());
    const Math::Rectangle none(0.0f, 0.0f, 0.0f, 0.0f);
    if (differences_ != none) {
      auto* rd = new PDFObjectArray(4ul);
      for (float v : {differences_.Left(), differences_.Bottom(), differences_.Right(), differences_.Top()})
        rd->Add_Opt(drawn::FiniteReal(v));
      dict.Put_Opt("RD", rd);
    }
    if (borderStyle_) dict.Put_Opt("BS", borderStyle_->SaveAsDictionary());
    if (lineEnding_ != LineEnding::None) dict.Put_Opt("LE", new PDFObjectName(LineEndingName(lineEnding_)));
  });
  // Each call allocates a new copy of the annotation's own reference; null means it has none.
  return GetSelfRef() ? new PDFObjectReference(*GetSelfRef()) : nullptr;
}

// Setters call this after storing the new value, since the rebuild reads the fields. They return
// early on an equal value, which spares the redraw and leaves the annotation unmarked.
void FreeTextAnnotation::Edited() {
  SetChanged(true);
  RebuildAppearance();
}

void FreeTextAnnotation::SetRect(const Math::Rectangle& rect) {
  if (rect == GetRect()) return;
  Annotation::SetRect(rect);
  UpdateAppearance();
}

void FreeTextAnnotation::SetDefaultAppearance(const std::string& da) {
  if (da == defaultAppearance_) return;
  defaultAppearance_ = da;
  // Without this the rebuild would draw with the old state, and the next save would write that
  // state over the new string.
  stateParsed_ = false;
  Edited();
}

void FreeTextAnnotation::SetQuadding(TextQuadding quadding) {
  if (quadding == quadding_) return;
  quadding_ = quadding;
  Edited();
}

void FreeTextAnnotation::SetRichTextStyle(const std::wstring& style) {
  if (style == style_) return;
  style_ = style;
  Edited();
}

bool FreeTextAnnotation::GetCallout(Math::Point* start, Math::Point* end) const {
  if (!hasCallout_) return false;
  if (start) *start = calloutStart_;
  if (end) *end = calloutEnd_;
  return true;
}

// Either pointer being null removes the callout. The knee and its flag are left alone, so a knee
// set earlier shows again with the next callout.
void FreeTextAnnotation::SetCallout(const Math::Point* start, const Math::Point* end) {
  if (start && end) {
    if (hasCallout_ && *start == calloutStart_ && *end == calloutEnd_) return;
    calloutStart_ = *start;
    calloutEnd_ = *end;
    hasCallout_ = true;
  } else {
    if (!hasCallout_) return;
    hasCallout_ = false;
  }
  Edited();
}

bool FreeTextAnnotation::GetCalloutKnee(Math::Point* knee) const {
  if (!hasCallout_ || !hasKnee_) return false;
  if (knee) *knee = knee_;
  return true;
}

// A knee may be set before there is a callout; it is reported and saved only once there is one.
void FreeTextAnnotation::SetCalloutKnee(const Math::Point* knee) {
  if (knee) {
    if (hasKnee_ && *knee == knee_) return;
    knee_ = *knee;
    hasKnee_ = true;
  } else {
    if (!hasKnee_) return;
    hasKnee_ = false;
  }
  Edited();
}

void FreeTextAnnotation::SetIntent(Intent intent) {
  if (intent == intent_) return;
  intent_ = intent;
  Edited();
}

void FreeTextAnnotation::SetBorderEffect(const std::shared_ptr<BorderEffect>& effect) {
  // Pointers are compared, not contents: changing the held effect in place and passing it again
  // does nothing here, so an edit needs a new object.
  if (effect == effect_) return;
  effect_ = effect;
  Edited();
}

void FreeTextAnnotation::SetRectDifferences(const Math::Rectangle& differences) {
  if (differences == differences_) return;
  differences_ = differences;
  Edited();
}

void FreeTextAnnotation::SetBorderStyle(const std::shared_ptr<BorderStyle>& style) {
  // Compared by pointer as well, so a changed border style must arrive as a new object to be
  // redrawn.
  if (style == borderStyle_) return;
  borderStyle_ = style;
  Edited();
}

void FreeTextAnnotation::SetLineEnding(LineEnding ending) {
  if (ending == lineEnding_) return;
  lineEnding_ = ending;
  Edited();
}

}  // namespace Core
