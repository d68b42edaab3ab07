/*
 * Reads, draws and writes a link: its target, highlighting mode, quadrilaterals and border. Load
 * only notes that an action chain exists; GetActionTree builds it on first use, under
 * actionsLock_, from the loaded dictionary. The setters store their value and pass through
 * Changed, which marks the link and redraws it if asked. Save writes a new dictionary only for a
 * link that is changed or has no reference yet, and otherwise reuses what was loaded.
 */
#include "annotations/LinkAnnotation.h"

#include <cmath>

#include "annotations/BorderStyle.h"
#include "annotations/DrawnShapes.h"
#include "content/Images.h"
#include "content/PageElement.h"
#include "content/VectorImage.h"
#include "document-structure/CPDF_Root.h"
#include "document-structure/Destination.h"
#include "document-structure/PDFAction.h"
#include "file/PDFFile.h"
#include "objects/PDFObject.h"
#include "resources/Color.h"
#include "resources/PageRepository.h"
#include "resources/Repository.h"
#include "resources/XObject.h"

namespace Core {

namespace {
// The index is the value of ELink_Highlighting_Mode, used by both Load and Save, so the order must
// match the enumeration.
const char* const kModeNames[] = {"N", "I", "O", "P"};
constexpr int kModeCount = 4;
}  // namespace

// The root is kept as a plain pointer and used again when the action chain is built, so it must
// outlive the link.
LinkAnnotation::LinkAnnotation(Repository& repository, CPDF_Root& root)
    : Annotation(repository, Link), root_(&root), style_(std::make_shared<BorderStyle>()) {
  StoreColor(Color::CreateRgb(0, 0, 0));
}

LinkAnnotation::~LinkAnnotation() = default;

bool LinkAnnotation::Load(const PDFObjectDict& dict, const PDFObjectReference* reference) {
  if (!Annotation::Load(dict, reference)) return false;
  PDFFile& file = *GetRepository().GetPdfFile();
  style_.reset();
  {
    // GetActionTree is const but writes these two fields, so both are reset together under the
    // same lock.
    const std::lock_guard<std::mutex> lock(actionsLock_);
    actions_.reset();
    actionsPending_ = false;
  }
  destination_.reset();
  pa_.reset();
  quads_.clear();
  if (const PDFObject* a = dict.Find("A")) {
    if (const PDFObject* value = drawn::Resolve(a, file); value && value->GetType() == PDF_Obj_Dict) {
      const std::lock_guard<std::mutex> lock(actionsLock_);
      // The chain is not built here, only marked for GetActionTree. An A that does not resolve to
      // a dictionary is neither marked nor taken, and Dest is then not looked at.
      actionsPending_ = true;
      // A destination beside actions is not used: the rewrite leaves it out.
      Take("A");
      Take("Dest");
    }
  } else if (const PDFObject* dest = dict.Find("Dest")) {
    // A reference is no destination of its own: what it names stays as read.
    if (dest->GetType() != PDF_Obj_Reference) destination_ = LookupDestination(*root_, dest);
    if (destination_) Take("Dest");
  }
  // A missing or unknown name leaves mode_ as it was.
  if (const PDFObject* h = dict.Find("H"); h && h->GetType() == PDF_Obj_Name) {
    const std::string& name = static_cast<const PDFObjectName*>(h)->GetName();
    for (int i = 0; i < kModeCount; ++i)
      if (name == kModeNames[i]) mode_ = ELink_Highlighting_Mode(i);
  }
  if (const PDFObjectDict* pa = drawn::DictOf(dict, "PA", file)) {
    pa_.reset(pa->Clone());
    Take("PA");
  }
  if (const PDFObjectArray* quads = drawn::ArrayOf(dict, "QuadPoints", file); quads && quads->Count() >= kQuadNumbers) {
    // Rounds down, so numbers after the last full quadrilateral are dropped: 20 numbers at eight
    // each give two. An entry that is no number reads 0.
    const size_t count = quads->Count() / kQuadNumbers;
    for (size_t q = 0; q < count; ++q) {
      float v[kQuadNumbers] = {};
      for (size_t i = 0; i < kQuadNumbers; ++i)
        if (!drawn::ReadNumber(drawn::Resolve(quads->Get(q * kQuadNumbers + i), file), v[i])) v[i] = 0;
      quads_.emplace_back(Math::Point(v[0], v[1]), Math::Point(v[6], v[7]), Math::Point(v[4], v[5]),
                          Math::Point(v[2], v[3]));
    }
    Take("QuadPoints");
  }
  // BS wins over Border. If BS is present but no dictionary, style_ stays null, the width comes
  // from the base class and the entry is not taken.
  if (dict.Find("BS")) {
    if (const PDFObjectDict* value = drawn::DictOf(dict, "BS", file)) {
      style_ = std::make_shared<BorderStyle>();
      style_->Load(*value);
      Take("BS");
    }
  } else if (const auto border = dict.Find("Border") ? GetBorderProps() : nullptr) {
    // A solid style keeps the default dash, which a saved /BS implies.
    style_ = std::make_shared<BorderStyle>(border->width);
    if (!border->dash.empty()) {
      style_->SetDashPattern(border->dash);
      style_->SetBorderStyle(Dashed);
    }
  } else {
    style_ = std::make_shared<BorderStyle>();
  }
  // The appearance is redrawn even if the file had one. This does not go through Changed, so
  // loading does not stamp a new date.
  _RebuildAppearance();
  return true;
}

// A link held directly and unchanged is put back into the array as loaded. Any other ends as a
// reference in the array, and the caller gets its own copy of that reference, or null if the link
// has none.
PDFObjectReference* LinkAnnotation::Save(PDFObjectArray* array, const PDFObjectReference*, ISaveContext* context) {
  if (IsDirect() && !IsChanged() && GetLoadedDictionary()) {
    // Unchanged and held by the array itself: it stays there as it was.
    if (array) array->Add(*GetLoadedDictionary());
    return nullptr;
  }
  // An unchanged link keeps its object, and with it its actions: a chain
  // written anew would add objects that nothing needs.
  if (!GetSelfRef() || IsChanged()) {
    PDFObjectDict* dict = Annotation::Save(context);
    dict->Put_Opt("Subtype", new PDFObjectName("Link"));
    // Goes through GetActionTree rather than actions_, so that a chain still pending is built
    // before it is written.
    if (const std::shared_ptr<PDFActionTree> actions = GetActionTree())
      if (PDFObjectReference* first = actions->Save()) dict->Put_Opt("A", first);
    if (destination_) dict->Put_Opt("Dest", destination_->SaveAsArray());
    const int mode = int(mode_);
    // A mode outside the table is written as the first name.
    dict->Put_Opt("H", new PDFObjectName(kModeNames[mode >= 0 && mode < kModeCount ? mode : 0]));
    if (pa_ && pa_->GetType() == PDF_Obj_Dict) dict->Put("PA", *pa_);
    if (!quads_.empty()) {
      auto* q = new PDFObjectArray(quads_.size() * kQuadNumbers);
      for (const auto& t : quads_)
        for (const Math::Point& p : {t.BottomLeft(), t.BottomRight(), t.TopRight(), t.TopLeft()}) {
          q->Add_Opt(drawn::FiniteReal(p.x));
          q->Add_Opt(drawn::FiniteReal(p.y));
        }
      dict->Put_Opt("QuadPoints", q);
    }
    if (style_) dict->Put_Opt("BS", style_->SaveAsDictionary());
    // Comes after the link's own entries and carries over the loaded ones that Load did not take.
    KeepUntaken(*dict);
    WriteObject(dict);
    SetChanged(false);
  }
  if (!GetSelfRef()) return nullptr;
  if (array) array->Add(*GetSelfRef());
  return new PDFObjectReference(*GetSelfRef());
}

float LinkAnnotation::GetBorderWidth() { return style_ ? style_->GetWidth() : Annotation::GetBorderWidth(); }

// With rebuild false several setters can be called in a row and only the last one asked to redraw.
void LinkAnnotation::Changed(bool rebuild) {
  StampDate();
  SetChanged(true);
  if (rebuild) _RebuildAppearance();
}

void LinkAnnotation::SetDestination(std::shared_ptr<CPDF_Destination> destination, bool rebuild) {
  destination_ = std::move(destination);
  Changed(rebuild);
}

// Returns null if there are no actions. The lock is held while the tree is built, so two threads
// cannot build it twice, and building must not call back into this method on the same link.
std::shared_ptr<PDFActionTree> LinkAnnotation::GetActionTree() const {
  const std::lock_guard<std::mutex> lock(actionsLock_);
  if (actionsPending_) {
    // The loaded dictionary is the annotation's own copy and is replaced
    // only by another Load, which settles the chain again.
    const PDFObjectDict* loaded = GetLoadedDictionary();
    const PDFObject* a = loaded ? loaded->Find("A") : nullptr;
    if (a) actions_ = PDFActionTree::CreateTree(*root_, a);
    // Cleared even if no tree came out, so the attempt is not repeated.
    actionsPending_ = false;
  }
  return actions_;
}

void LinkAnnotation::SetActionTree(std::shared_ptr<PDFActionTree> actions, bool rebuild) {
  {
    const std::lock_guard<std::mutex> lock(actionsLock_);
    actions_ = std::move(actions);
    // Without this the next GetActionTree would replace the given chain with the loaded one.
    actionsPending_ = false;
  }
  Changed(rebuild);
}

void LinkAnnotation::SetHighlightingMode(ELink_Highlighting_Mode mode, bool rebuild) {
  mode_ = mode;
  Changed(rebuild);
}

void LinkAnnotation::SetBorderStyle(std::shared_ptr<BorderStyle> style, bool rebuild) {
  style_ = std::move(style);
  Changed(rebuild);
}

void LinkAnnotation::SetBorderWidth(float width, bool rebuild) {
  // Changes the style in place, so its dash is kept and other holders of the same style see the
  // new width.
  if (style_) style_->SetWidth(width);
  else style_ = std::make_shared<BorderStyle>(width);
  Changed(rebuild);
}

// The quadrilaterals are stored and saved but do not affect the drawing, which frames the whole
// rectangle.
void LinkAnnotation::SetQuadPoints(const std::vector<Math::Tetragon>& quads, bool rebuild) {
  if (&quads != &quads_) quads_ = quads;
  Changed(rebuild);
}

void LinkAnnotation::_RebuildAppearance() {
  const std::string state = GetAppearanceState();
  // The image of the current state is handed over so that its form can be emptied and used again.
  auto image = RebuildAppearance(GetAppearance().GetNormalAppearance(state));
  GetAppearance().SetNormalAppearance(state, image);
  SetShown(image);
}

std::shared_ptr<RasterImage> LinkAnnotation::RebuildAppearance(const std::shared_ptr<RasterImage>& current) {
  const std::shared_ptr<XObjectForm> form = drawn::EmptiedOrNewForm(current, GetRepository());
  const float width = drawn::Finite(std::fabs(GetRect().Width())), height = drawn::Finite(std::fabs(GetRect().Height()));
  // A reused form may carry another matrix and box, so both are set anew, with the origin at the
  // lower left corner.
  form->SetMatrix(Math::Matrix());
  form->SetBBox(Math::Rectangle(0.0f, height, width, 0.0f));
  ApplyBorder(form);
  return std::make_shared<RasterImage>(std::string(), form, GraphicsParams());
}

// Draws the border inside the form's box; a width of 0 draws nothing. Without a style the border
// is solid.
void LinkAnnotation::ApplyBorder(const std::shared_ptr<XObjectForm>& form) {
  float w = drawn::Finite(GetBorderWidth());
  if (w == 0.0f || !form) return;
  const float W = drawn::Finite(std::fabs(GetRect().Width())), H = drawn::Finite(std::fabs(GetRect().Height()));
  GraphicsParams params;
  if (GetColor()) params.strokeColor = GetColor();
  auto border = std::make_shared<VectorImage>(params);
  border->m_PaintMode = PaintMode_Stroke;
  // Limits the pen to half of each side, so that the sizes of the frame below cannot turn
  // negative. A width of 8 on a box 100 by 10 becomes 5.
  if (2 * w > H) w = H / 2;
  if (2 * w > W) w = W / 2;
  border->m_Params.lineWidth = w;
  drawn::AppendElement(form, border);
  const Math::Rectangle box(0.0f, H, W, 0.0f);
  switch (style_ ? style_->GetStyle() : Solid) {
    case Dashed:
      for (float v : style_->GetDashPattern()) border->m_Params.dashPattern.push_back(drawn::Finite(v));
      break;
    case Beveled:
      CreateRectBeveledBorder(form, w, box, border->m_Params, Color::CreateGray(kBevelLight),
                              Color::CreateGray(kBevelDark));
      break;
    // The same call as for a bevel with the two greys swapped, so the edges look sunken.
    case Inset:
      CreateRectBeveledBorder(form, w, box, border->m_Params, Color::CreateGray(kBevelDark),
                              Color::CreateGray(kBevelLight));
      break;
    case Underline: {
      // Made before the border's width is set to 0, because it takes its pen from the same
      // parameters. At height w / 2 a pen of 2 covers 0 to 2 and stays inside the box.
      auto line = std::make_shared<VectorImage>(border->m_Params);
      line->m_PaintMode = PaintMode_Stroke;
      line->AddMoveElement(0.0f, w / 2);
      line->AddLineElement(W, w / 2);
      drawn::AppendElement(form, line);
      w = 0.0f;
      border->m_Params.lineWidth = 0.0f;
      // Leaves the underline as the only visible stroke; the rectangle added at the end is then
      // not painted.
      border->m_PaintMode = PaintMode_None;
      break;
    }
    default:
      break;
  }
  // Inset by half the pen, so that the outer edge of the stroke meets the box. For 100 by 20 and a
  // pen of 2 the rectangle starts at (1,1) and measures 98 by 18.
  border->AddRectElement(w / 2, w / 2, W - w, H - w);
}

}  // namespace Core
