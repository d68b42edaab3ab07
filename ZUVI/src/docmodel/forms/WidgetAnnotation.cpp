/*
 * Reads a form widget's annotation dictionary into editable state, draws its background and
 * border, and writes the dictionary back. Load calls Take for the keys the model will write
 * itself; Save writes those from the members and hands the rest to KeepUntaken, so entries that
 * could not be read survive a round trip. Font, size and colour come from a DA string that is
 * parsed on demand: textStateValid_ guards them, and once it is set the DA is not parsed again.
 * Drawing starts in Rebuild or RebuildAppearance, which both paint through ApplyBorder and mark
 * the appearance as built, and that mark decides whether Save writes the file's AP or the new one.
 */
#include "forms/WidgetAnnotation.h"

#include <cmath>
#include <utility>

#include "annotations/BorderStyle.h"
#include "annotations/DefaultAppearance.h"
#include "content/ContentBuilder.h"
#include "content/Images.h"
#include "content/PageElement.h"
#include "content/VectorImage.h"
#include "filters/bytestreams/ByteStreams.h"
#include "fonts/resources/FontResource.h"
#include "forms/AcroForm.h"
#include "io/OutputBuffer.h"
#include "resources/PageRepository.h"
#include "util/ByteString.h"
#include "document-structure/CPDF_Root.h"
#include "document-structure/PDFAction.h"
#include "file/PDFFile.h"
#include "forms/FormField.h"
#include "objects/PDFObject.h"
#include "resources/Color.h"
#include "resources/Repository.h"
#include "resources/XObject.h"
#include "util/Geometry.h"

namespace Core {

namespace {

// SetRect treats size differences within this tolerance as a plain move and keeps the drawn
// appearance.
constexpr float kSizeTolerance = 0.05f;
// Default of both icon alignments; SaveAppearanceCharacteristics leaves the A entry out while both
// still have it.
constexpr float kCentred = 0.5f;
constexpr float kLightBevel = 0.75f;
constexpr float kDarkBevel = 0.5f;

// Indexed by HighlightMode in Load and Save, so the order must follow that enumeration from
// HighlightNone to Toggle.
const char* const kHighlightNames[] = {"N", "I", "O", "P", "T"};
// Indexed like icons_ and iconsSet_, that is by IconStateType: normal, rollover, down. Reordering
// one without the others would write icons under the wrong keys.
const char* const kIconKeys[] = {"I", "RI", "IX"};

// Ties an AA key to the Events member holding its actions. The one table drives reading, writing
// and the test for foreign keys in AA, so a trigger added here is handled in all three places.
struct EventKey {
  const char* key;
  std::shared_ptr<PDFActionTree> WidgetAnnotation::Events::*member;
};
using E = WidgetAnnotation::Events;
const EventKey kEventKeys[] = {{"E", &E::MouseEnter}, {"X", &E::MouseExit},    {"D", &E::MouseDown},
                               {"U", &E::MouseUp},    {"Fo", &E::Focus},       {"Bl", &E::Blur},
                               {"PO", &E::PageOpen},  {"PC", &E::PageClose},   {"PV", &E::PageVisible},
                               {"PI", &E::PageInvisible}};

const PDFObject* Direct(PDFFile& file, const PDFObject* value) { return value ? value->GetDirectObj(file) : nullptr; }

// Gives null for a missing entry and for one of another type alike, so callers treat a mistyped
// value as absent.
const PDFObjectDict* DirectDict(PDFFile& file, const PDFObject* value) {
  const PDFObject* direct = Direct(file, value);
  return direct && direct->GetType() == PDF_Obj_Dict ? static_cast<const PDFObjectDict*>(direct) : nullptr;
}

// On failure out keeps its value. LoadAppearanceCharacteristics reuses one variable for two
// entries and therefore must test the result before using it.
bool ReadNumber(PDFFile& file, const PDFObject* value, long long& out) {
  const PDFObject* direct = Direct(file, value);
  if (!direct || !PDFObjectNumber::Accepts(direct->GetType())) return false;
  out = static_cast<const PDFObjectNumber*>(direct)->GetInt();
  return true;
}

// Leaves out untouched when the value is missing or no string, so a caption keeps its default.
bool ReadText(PDFFile& file, const PDFObject* value, std::wstring& out) {
  const PDFObject* direct = Direct(file, value);
  if (!direct || !PDFObjectString::Accepts(direct->GetType())) return false;
  out = static_cast<const PDFObjectString*>(direct)->GetTextString();
  return true;
}

// Clamps to a symmetric range: 3000000000 becomes 2147483647, and -2147483648 becomes -2147483647,
// so the result can be negated without overflow.
int ClampInt(long long v) {
  constexpr long long kMax = 0x7FFFFFFF;
  return int(v > kMax ? kMax : v < -kMax ? -kMax : v);
}

}  // namespace

// Gives the triggers trees of their own, so a widget without an AA entry has no null members; Load
// replaces those the file defines.
WidgetAnnotation::Events::Events(CPDF_Root& root)
    : MouseEnter(std::make_shared<PDFActionTree>(root)),
      MouseExit(std::make_shared<PDFActionTree>(root)),
      MouseDown(std::make_shared<PDFActionTree>(root)),
      MouseUp(std::make_shared<PDFActionTree>(root)),
      Focus(std::make_shared<PDFActionTree>(root)),
      Blur(std::make_shared<PDFActionTree>(root)),
      PageOpen(std::make_shared<PDFActionTree>(root)),
      PageClose(std::make_shared<PDFActionTree>(root)),
      PageVisible(std::make_shared<PDFActionTree>(root)),
      PageInvisible(std::make_shared<PDFActionTree>(root)) {}

WidgetAnnotation::WidgetAnnotation(Repository& repository, CPDF_Root& root)
    : Annotation(repository, Widget), root_(root), events_(root) {}

WidgetAnnotation::~WidgetAnnotation() = default;

// Rebuilds at once, while ResetAppearance does just the first two steps and leaves the drawing to
// a later call.
void WidgetAnnotation::UpdateAppearance() {
  SetShown(nullptr);
  SetChanged(true);
  Rebuild();
}

void WidgetAnnotation::ResetAppearance() {
  SetShown(nullptr);
  SetChanged(true);
}

// Fails when the base class fails, when there is no file, or when MK is present but no dictionary.
// Other malformed entries do not fail the load: they are not taken and keep their defaults here.
// The object number is noted first, 0 for a direct dictionary, because Save compares it with the
// field's to learn whether the two shared an object.
bool WidgetAnnotation::Load(const PDFObjectDict& dict, const PDFObjectReference* reference) {
  loadedNumber_ = reference ? reference->GetNumber() : 0;
  if (!Annotation::Load(dict, reference)) return false;
  PDFFile* file = GetRepository().GetPdfFile();
  if (!file) return false;
  Take("Subtype");
  if (const PDFObject* h = Direct(*file, dict.Find("H"))) {
    std::string name;
    if (h->GetType() == PDF_Obj_Name) name = static_cast<const PDFObjectName*>(h)->GetName();
    else if (h->GetType() == PDF_Obj_Literal) name = static_cast<const PDFObjectString*>(h)->GetAsciiString();
    // A name outside the table leaves highlight_ at its default and H untaken, so the file's entry
    // is carried over by Save.
    for (int i = 0; i <= Toggle; ++i)
      if (name == kHighlightNames[i]) {
        highlight_ = HighlightMode(i);
        Take("H");
      }
  }
  if (const PDFObject* mk = dict.Find("MK")) {
    const PDFObjectDict* mkDict = DirectDict(*file, mk);
    if (!mkDict) return false;
    LoadAppearanceCharacteristics(*mkDict, *file);
    Take("MK");
  }
  // The entry is marked as taken after CreateTree has returned. If that throws, tookA_ stays false
  // and Save leaves the file's A alone.
  if (DirectDict(*file, dict.Find("A"))) {
    try {
      action_ = PDFActionTree::CreateTree(root_, dict.Find("A"));
      Take("A");
      tookA_ = true;
    } catch (const std::exception&) {
      // An action that cannot be read stays as read.
    }
  }
  if (const PDFObjectDict* aa = DirectDict(*file, dict.Find("AA"))) {
    // AA is the model's only when it read a trigger from it: an empty one, or
    // one of triggers it does not read, is written back as read.
    bool all = true, read = false;
    for (const auto& [key, member] : kEventKeys)
      if (const PDFObject* value = aa->Find(key)) {
        try {
          events_.*member = PDFActionTree::CreateTree(root_, value);
          read = true;
        } catch (const std::exception&) {
          all = false;
        }
      }
    // The field's own events (K, F, V, C) share AA when field and widget
    // share a dictionary: AA is rewritten only when nothing else is in it.
    for (const auto& [key, value] : aa->Entries()) {
      bool known = false;
      for (const auto& e : kEventKeys) known = known || key == e.key;
      if (!known) all = false;
    }
    // With E and K in AA, E is read but K clears all: AA stays untaken, and Save, finding it in
    // the loaded dictionary while tookAA_ is false, drops its own version and keeps the file's.
    if (all && read) {
      Take("AA");
      tookAA_ = true;
    }
  }
  // Read after MK on purpose: GetBorderWidth asks borderStyle_ before borderOff_, so a width given
  // in BS still counts when MK has no border colour.
  if (const PDFObjectDict* bs = DirectDict(*file, dict.Find("BS"))) {
    auto style = std::make_shared<BorderStyle>();
    if (style->Load(*bs)) {
      borderStyle_ = style;
      Take("BS");
    }
  }
  if (const PDFObject* da = Direct(*file, dict.Find("DA")); da && da->GetType() == PDF_Obj_Literal) {
    defaultAppearance_ = static_cast<const PDFObjectString*>(da)->GetAsciiString();
    Take("DA");
  }
  // Save writes Parent from the field the widget belongs to at that time, so the file's entry must
  // not be carried over.
  Take("Parent");
  // Comes last because it combines the colour read from MK with the width read from BS or Border.
  EnsureHasBorder();
  return true;
}

// Missing or mistyped entries keep the members' defaults. A border without BC is switched off just
// when the annotation has no colour of its own either.
void WidgetAnnotation::LoadAppearanceCharacteristics(const PDFObjectDict& mk, PDFFile& file) {
  // The copy lets SaveAppearanceCharacteristics return unknown entries and untouched icons exactly
  // as they were read.
  loadedMK_.reset(static_cast<PDFObjectDict*>(mk.Clone()));
  long long n = 0;
  if (ReadNumber(file, mk.Find("R"), n)) rotation_ = ClampInt(n);
  if (const PDFObject* bc = mk.Find("BC")) {
    borderColor_ = Color::Load(bc, GetRepository());
  } else if (!GetColor()) {
    // No border colour: no border, whatever width the border entries give
    // (a BS read later sets its own). /Border itself is written back as
    // read.
    borderOff_ = true;
    if (borderStyle_) borderStyle_->SetWidth(0);
  }
  if (const PDFObject* bg = mk.Find("BG")) backgroundColor_ = Color::Load(bg, GetRepository());
  ReadText(file, mk.Find("CA"), caption_);
  ReadText(file, mk.Find("RC"), rolloverCaption_);
  ReadText(file, mk.Find("AC"), downCaption_);
  // An icon that fails to load becomes null, but iconsSet_ stays false, so Save still writes the
  // file's entry for it.
  for (int i = 0; i < 3; ++i)
    if (const PDFObject* icon = mk.Find(kIconKeys[i])) {
      try {
        icons_[i] = GetRepository().LoadXObjectResource(icon, nullptr);
      } catch (const std::exception&) {
        icons_[i].reset();
      }
    }
  if (const PDFObjectDict* fit = DirectDict(file, mk.Find("IF"))) {
    // A scaling entry that is no name, or an alignment of fewer than two
    // numbers, keeps its default.
    if (const PDFObject* sw = Direct(file, fit->Find("SW")); sw && sw->GetType() == PDF_Obj_Name) {
      const std::string& name = static_cast<const PDFObjectName*>(sw)->GetName();
      // The enumerators have the letters of the names as their values: "B" is cast from 'B' here
      // and turned back into a name when saving. The comparison keeps other letters out of the
      // enumeration.
      if (name == "A" || name == "B" || name == "S" || name == "N") scaleWhen_ = IconScaleWhen(name[0]);
    }
    if (const PDFObject* s = Direct(file, fit->Find("S")); s && s->GetType() == PDF_Obj_Name) {
      const std::string& name = static_cast<const PDFObjectName*>(s)->GetName();
      if (name == "P" || name == "A") scaleHow_ = IconScaleHow(name[0]);
    }
    if (const PDFObject* a = Direct(file, fit->Find("A")); a && a->GetType() == PDF_Obj_Array) {
      const auto* array = static_cast<const PDFObjectArray*>(a);
      // The count is tested before Get, so a short array gives null for both and the alignment
      // keeps its default.
      const PDFObject* x = array->Count() >= 2 ? Direct(file, array->Get(0)) : nullptr;
      const PDFObject* y = array->Count() >= 2 ? Direct(file, array->Get(1)) : nullptr;
      if (x && y && PDFObjectNumber::Accepts(x->GetType()) && PDFObjectNumber::Accepts(y->GetType())) {
        alignX_ = static_cast<const PDFObjectNumber*>(x)->GetReal();
        alignY_ = static_cast<const PDFObjectNumber*>(y)->GetReal();
      }
    }
    if (const PDFObject* fb = Direct(file, fit->Find("FB")); fb && fb->GetType() == PDF_Obj_Bool)
      fitBounds_ = static_cast<const PDFObjectBool*>(fb)->GetValue();
  }
  if (ReadNumber(file, mk.Find("TP"), n)) textPosition_ = TextPosition(ClampInt(n));
}

// Builds a new MK that the caller owns. Members at their default value are left out. Put_Opt takes
// over the object it is given, while Put stores a copy, which is why values still owned by
// loadedMK_ go through Put.
PDFObjectDict* WidgetAnnotation::SaveAppearanceCharacteristics(ISaveContext* context) const {
  auto* mk = new PDFObjectDict();
  if (rotation_ != 0) mk->Put_Opt("R", new PDFObjectInt(rotation_));
  if (borderColor_)
    if (PDFObjectArray* bc = borderColor_->Save()) mk->Put_Opt("BC", bc);
  if (backgroundColor_)
    if (PDFObjectArray* bg = backgroundColor_->Save()) mk->Put_Opt("BG", bg);
  if (!caption_.empty()) mk->Put_Opt("CA", new PDFObjectLiteral(caption_));
  if (!rolloverCaption_.empty()) mk->Put_Opt("RC", new PDFObjectLiteral(rolloverCaption_));
  if (!downCaption_.empty()) mk->Put_Opt("AC", new PDFObjectLiteral(downCaption_));
  for (int i = 0; i < 3; ++i) {
    // An icon nobody has set comes from the copy of the file's MK. One that was set is saved from
    // the model, and a set null icon writes nothing, which removes the entry.
    if (!iconsSet_[i]) {
      // Written back as the file has it.
      if (const PDFObject* read = loadedMK_ ? loadedMK_->Find(kIconKeys[i]) : nullptr) mk->Put(kIconKeys[i], *read);
      continue;
    }
    if (icons_[i])
      if (PDFObject* saved = icons_[i]->Save(GetRepository(), context)) mk->Put_Opt(kIconKeys[i], saved);
  }
  auto* fit = new PDFObjectDict();
  if (scaleWhen_ != Never) fit->Put_Opt("SW", new PDFObjectName(std::string(1, char(scaleWhen_))));
  if (scaleHow_ != Proportional) fit->Put_Opt("S", new PDFObjectName(std::string(1, char(scaleHow_))));
  // Both numbers are written if either differs, since loading ignores an array of fewer than two:
  // alignments 0.5 and 0 give [0.5 0].
  if (alignX_ != kCentred || alignY_ != kCentred) {
    auto* a = new PDFObjectArray();
    a->Add_Opt(new PDFObjectReal(alignX_));
    a->Add_Opt(new PDFObjectReal(alignY_));
    fit->Put_Opt("A", a);
  }
  if (fitBounds_) fit->Put_Opt("FB", new PDFObjectBool(true));
  // The dictionary changes owner just when it has entries; an empty one is freed here and no IF is
  // written.
  if (fit->Count() > 0) mk->Put_Opt("IF", fit);
  else delete fit;
  if (textPosition_ != CaptionOnly) mk->Put_Opt("TP", new PDFObjectInt(textPosition_));
  // Entries of MK the model does not read stay.
  if (loadedMK_) {
    // Must name each key handled above, including those left out at their default. Otherwise a
    // caption that has become empty would write no CA, and the loop below would bring the old one
    // back from the file.
    static const char* const kModelled[] = {"R", "BC", "BG", "CA", "RC", "AC", "I", "RI", "IX", "IF", "TP"};
    for (const auto& [key, value] : loadedMK_->Entries()) {
      bool modelled = false;
      for (const char* k : kModelled) modelled = modelled || key == k;
      if (!modelled && value && !mk->Find(key)) mk->Put(key, *value);
    }
  }
  return mk;
}

// Returns a dictionary the caller owns, empty when no tree has anything to save. Put stores a copy
// of the reference, so the one Save returned is deleted here.
PDFObjectDict* WidgetAnnotation::SaveTriggerEvents() const {
  auto* aa = new PDFObjectDict();
  for (const auto& [key, member] : kEventKeys) {
    const auto& tree = events_.*member;
    if (!tree) continue;
    if (PDFObjectReference* saved = tree->Save()) {
      aa->Put(key, *saved);
      delete saved;
    }
  }
  return aa;
}

// Writes the object if it has changed or has no reference yet. An unchanged widget skips that but
// is still added to array, so the list stays complete. The returned reference is a new one owned
// by the caller, or null when the widget has none.
PDFObjectReference* WidgetAnnotation::Save(PDFObjectArray* array, const PDFObjectReference*, ISaveContext* context) {
  if (IsChanged() || !GetSelfRef()) {
    // Must run before the dictionary is filled: it may move the DA to the field and empty
    // defaultAppearance_, which decides below whether the widget gets a DA entry.
    if (builtAppearance_) UpdateAppearanceString();
    PDFObjectDict* dict = Annotation::Save(context);
    dict->Put_Opt("Subtype", new PDFObjectName("Widget"));
    // Invert is the default meaning of a missing H, so it is not written. The range test keeps the
    // index inside the table of names.
    if (highlight_ != Invert && highlight_ >= HighlightNone && highlight_ <= Toggle)
      dict->Put_Opt("H", new PDFObjectName(kHighlightNames[highlight_]));
    dict->Put_Opt("MK", SaveAppearanceCharacteristics(context));
    const PDFObjectDict* loaded = GetLoadedDictionary();
    // The appearance model keeps only states that are streams: an appearance
    // the widget did not build itself is written as it was read.
    if (!builtAppearance_)
      if (const PDFObject* ap = loaded ? loaded->Find("AP") : nullptr) dict->Put("AP", *ap);
    // An action or event entry the model could not read stays as read.
    if (action_ && (tookA_ || !loaded || !loaded->Find("A")))
      if (PDFObjectReference* saved = action_->Save()) {
        dict->Put("A", *saved);
        delete saved;
      }
    PDFObjectDict* aa = SaveTriggerEvents();
    // The model's AA is written if Load took the file's one or the file had none; in the remaining
    // case the new dictionary is freed.
    if (aa->Count() > 0 && (tookAA_ || !loaded || !loaded->Find("AA"))) dict->Put_Opt("AA", aa);
    else delete aa;
    if (borderStyle_) dict->Put_Opt("BS", borderStyle_->SaveAsDictionary());
    if (!defaultAppearance_.empty()) dict->Put_Opt("DA", new PDFObjectLiteral(defaultAppearance_));

    const std::shared_ptr<FormField> field = GetParent();
    const PDFObjectReference* fieldRef = field ? field->PeekReference() : nullptr;
    // A widget whose dictionary its field no longer shares leaves the
    // field's keys to the field's own object.
    const bool shared = fieldRef && GetSelfRef() && fieldRef->GetNumber() == GetSelfRef()->GetNumber();
    // If field and widget were both read from object 12 and the widget now has object 30, shared
    // is false and wasShared true. The leftover entries then pass through a temporary dictionary,
    // and those IsFieldKey recognises are not copied into object 30.
    const bool wasShared = fieldRef && loadedNumber_ && fieldRef->GetNumber() == loadedNumber_;
    if (!shared && wasShared) {
      PDFObjectDict kept;
      KeepUntaken(kept);
      for (const auto& [key, value] : kept.Entries())
        if (value && !IsFieldKey(key) && !dict->Find(key)) dict->Put(key, *value);
    } else {
      KeepUntaken(*dict);
    }
    // Written for a widget with an object of its own. In a shared dictionary the reference would
    // point at the very object that contains it.
    if (field && !shared)
      if (PDFObjectReference* reference = field->GetReference()) dict->Put("Parent", *reference);
    WriteObject(dict);
    if (field) field->SetChanged(true);
    // Cleared after the object has been written, so the widget counts as changed until then.
    SetChanged(false);
  }
  if (array && GetSelfRef()) array->Add(*GetSelfRef());
  return GetSelfRef() ? new PDFObjectReference(*GetSelfRef()) : nullptr;
}

// The old size is read before the base class replaces the rectangle. A move needs no redrawing
// because the appearance is drawn in a box that starts at 0, 0; a change of size does. A widget
// without a field just takes the new rectangle.
void WidgetAnnotation::SetRect(const Math::Rectangle& rect) {
  const float width = GetRect().Width(), height = GetRect().Height();
  Annotation::SetRect(rect);
  if (!GetParent()) return;
  if (Math::Equal(width, rect.Width(), kSizeTolerance) && Math::Equal(height, rect.Height(), kSizeTolerance)) return;
  UpdateAppearance();
}

// A widget without a field counts as read-only, while the two queries below answer false for it.
bool WidgetAnnotation::IsReadOnly() const {
  const auto field = GetParent();
  return !field || (field->GetFlags() & FormField::kReadOnly);
}

bool WidgetAnnotation::IsRequired() const {
  const auto field = GetParent();
  return field && (field->GetFlags() & FormField::kRequired);
}

bool WidgetAnnotation::IsNoExport() const {
  const auto field = GetParent();
  return field && (field->GetFlags() & FormField::kNoExport);
}

namespace {
// Changes the one bit and keeps the others: flags 5 with bit 2 become 7 when switched on, and 7
// becomes 5 when switched off.
void SetFieldBit(const std::shared_ptr<FormField>& field, unsigned bit, bool on) {
  if (!field) return;
  const unsigned flags = field->GetFlags();
  field->SetFlags(on ? flags | bit : flags & ~bit);
}
}  // namespace

// The flag belongs to the field, so other widgets of the same field are affected as well. Without
// a field nothing happens.
void WidgetAnnotation::SetReadOnly(bool on) {
  const auto field = GetParent();
  if (!field) return;
  SetFieldBit(field, FormField::kReadOnly, on);
  SetChanged(true);
}

void WidgetAnnotation::SetRequired(bool on) {
  const auto field = GetParent();
  if (!field) return;
  SetFieldBit(field, FormField::kRequired, on);
  SetChanged(true);
}

void WidgetAnnotation::SetNoExport(bool on) {
  const auto field = GetParent();
  if (!field) return;
  SetFieldBit(field, FormField::kNoExport, on);
  SetChanged(true);
}

void WidgetAnnotation::SetHighlightMode(HighlightMode mode) {
  if (mode == highlight_) return;
  highlight_ = mode;
  Changed();
}

void WidgetAnnotation::SetRotate(int degrees) {
  if (degrees == rotation_) return;
  rotation_ = degrees;
  Changed();
}

// Null is ignored, so this cannot remove a border colour. Colours are compared by pointer: an
// equal colour in another object counts as a change. hasBorder_ is not updated here; ApplyBorder
// works it out again when it draws.
void WidgetAnnotation::SetBorderColor(const std::shared_ptr<Color>& color) {
  if (!color || color == borderColor_) return;
  borderColor_ = color;
  Changed();
}

// Unlike the border colour, null is accepted here and means no background, which ApplyBorder then
// leaves unfilled.
void WidgetAnnotation::SetBackgroundColor(const std::shared_ptr<Color>& color) {
  backgroundColor_ = color;
  Changed();
}

// States other than down and rollover give the normal icon. A missing down or rollover icon gives
// null, not the normal one.
std::shared_ptr<XObject> WidgetAnnotation::GetIcon(IconStateType state) const {
  if (state == IconDown) return icons_[IconDown];
  if (state == IconRollover) return icons_[IconRollover];
  return icons_[IconNormal];
}

// iconsSet_ makes Save write this icon instead of the file's entry.
void WidgetAnnotation::SetIcon(IconStateType state, const std::shared_ptr<XObject>& icon) {
  if (state < IconNormal || state > IconDown) return;
  if (icons_[state] == icon) return;
  icons_[state] = icon;
  iconsSet_[state] = true;
  Changed();
}

void WidgetAnnotation::SetIconScaleWhen(IconScaleWhen when) {
  if (when == scaleWhen_) return;
  scaleWhen_ = when;
  Changed();
}

void WidgetAnnotation::SetIconScaleHow(IconScaleHow how) {
  if (how == scaleHow_) return;
  scaleHow_ = how;
  Changed();
}

void WidgetAnnotation::SetIconAlignX(float x) {
  if (x == alignX_) return;
  alignX_ = x;
  Changed();
}

void WidgetAnnotation::SetIconAlignY(float y) {
  if (y == alignY_) return;
  alignY_ = y;
  Changed();
}

void WidgetAnnotation::SetIconFitBounds(bool on) {
  if (on == fitBounds_) return;
  fitBounds_ = on;
  Changed();
}

void WidgetAnnotation::SetTextPosition(TextPosition position) {
  if (position == textPosition_) return;
  textPosition_ = position;
  Changed();
}

// Compares pointers, so changing the current style object and passing it again is not seen as a
// change.
void WidgetAnnotation::SetBorderStylePtr(const std::shared_ptr<BorderStyle>& style) {
  if (style == borderStyle_) return;
  borderStyle_ = style;
  Changed();
}

// BS wins, then borderOff_, then Border. With a Border width of 1 and no colour in MK or C the
// result is 0, but a BS of width 2 gives 2.
float WidgetAnnotation::GetBorderWidth() const {
  if (borderStyle_) return borderStyle_->GetWidth();
  if (borderOff_) return 0;
  if (const auto props = GetBorderProps()) return props->width;
  return 0;
}

// Without BS, a dash pattern in Border is what tells dashed from solid.
int WidgetAnnotation::GetBorderStyle() const {
  if (borderStyle_) return borderStyle_->GetStyle();
  const auto props = GetBorderProps();
  return props && !props->dash.empty() ? Dashed : Solid;
}

// A border exists when it has both a width other than 0 and a colour. Whoever changes either must
// call this, or hasBorder_ goes stale until ApplyBorder does.
bool WidgetAnnotation::EnsureHasBorder() {
  const auto props = GetBorderProps();
  if (!borderStyle_ && !props) {
    hasBorder_ = false;
    return hasBorder_;
  }
  hasBorder_ = std::as_const(*this).GetBorderWidth() != 0 && borderColor_ != nullptr;
  return hasBorder_;
}

void WidgetAnnotation::SetBorderWidth(float width) {
  // Read before borderOff_ is cleared. With the border off and a Border width of 1, setting 1
  // compares against 0 and counts as a change; read afterwards, the old width would already be 1
  // and nothing would be redrawn.
  const float old = std::as_const(*this).GetBorderWidth();
  borderOff_ = false;
  if (borderStyle_) borderStyle_->SetWidth(width);
  else if (const auto props = GetBorderProps()) props->width = width;
  else borderStyle_ = std::make_shared<BorderStyle>(width);
  // A width without a colour would show no border, so gray level 0, black, is supplied.
  if (width > 0 && !borderColor_) borderColor_ = Color::CreateGray(0);
  EnsureHasBorder();
  if (width != old) Changed();
}

void WidgetAnnotation::SetBorderStyle(int style) {
  const int old = GetBorderStyle();
  if (!borderStyle_) {
    // From here on GetBorderWidth asks the new style instead of Border, so the width has to move
    // over: a Border of width 3 stays 3 when its style changes.
    borderStyle_ = std::make_shared<BorderStyle>();
    if (const auto props = GetBorderProps()) borderStyle_->SetWidth(props->width);
  }
  borderStyle_->SetBorderStyle(EBorderStyle(style));
  if (style != old) Changed();
}

void WidgetAnnotation::SetAction(const std::shared_ptr<PDFActionTree>& action) {
  action_ = action;
  SetChanged(true);
}

// The box the appearance is drawn in: the widget's size turned by rotation_, with its lower left
// corner at 0, 0. A widget of 100 by 20 at 90 degrees gives 20 by 100. Rectangle takes left, top,
// right, bottom.
Math::Rectangle WidgetAnnotation::RotatedBox() const {
  Math::Rectangle& rect = const_cast<WidgetAnnotation*>(this)->GetRect();
  Math::Matrix m;
  m.Rotate(float(rotation_), true);
  Math::Tetragon box(Math::Rectangle(0, rect.Height(), rect.Width(), 0));
  m.Apply(box);
  const Math::Rectangle b = box.Bound();
  return Math::Rectangle(0, b.Height(), b.Width(), 0);
}

// Keeps the form XObject of the given image if it has one, with its resources, but gives it an
// empty content sequence; otherwise creates both. The background and border go in first, so
// content appended by the caller lies over them. The returned image is a new one even when the
// form is reused.
std::shared_ptr<RasterImage> WidgetAnnotation::RebuildAppearance(std::shared_ptr<RasterImage> image) {
  std::shared_ptr<XObjectForm> form =
      image ? std::dynamic_pointer_cast<XObjectForm>(image->GetXObject()) : std::shared_ptr<XObjectForm>();
  if (form) {
    form->SetSequence(std::make_shared<PageElementSequence>());
    if (!form->GetRepository()) form->SetRepository(std::make_shared<PageRepository>(GetRepository()));
  } else {
    form = std::make_shared<XObjectForm>();
    form->SetSequence(std::make_shared<PageElementSequence>());
    form->SetRepository(std::make_shared<PageRepository>(GetRepository()));
    form->SetGroup(true, false, nullptr);
  }
  const auto field = GetParent();
  AcroForm* acroForm = field ? field->GetForm() : nullptr;
  // Must come before UpdateAppearanceParams, which looks up the DA's font name in these resources.
  if (acroForm && acroForm->GetDefaultRepository())
    form->GetRepository()->Inherit(acroForm->GetDefaultRepository(), true);

  const Math::Rectangle& rect = GetRect();
  Math::Matrix m;
  m.Rotate(float(rotation_), true);
  Math::Tetragon corners(Math::Rectangle(0, rect.Height(), rect.Width(), 0));
  m.Apply(corners);
  const Math::Rectangle b = corners.Bound();
  // Turning about the origin can move the box to negative coordinates; subtracting the bounding
  // box's left and bottom brings it back to 0, 0, where BBox starts.
  m.Translate(-b.Left(), -b.Bottom(), true);
  form->SetBBox(Math::Rectangle(0, b.Height(), b.Width(), 0));
  form->SetMatrix(m);
  form->SetModified(true);

  if (!textStateValid_) UpdateAppearanceParams(form->GetRepository());
  ApplyBorder(form);
  MarkAppearanceBuilt();
  return std::make_shared<RasterImage>(std::string(), form, GraphicsParams());
}

// Adds one rectangle that carries both fill and stroke, plus further elements for some styles. The
// rectangle's element is inserted early, so it lies beneath those, but gets its dash, width and
// outline afterwards; this works because the sequence shares the pointer.
void WidgetAnnotation::ApplyBorder(const std::shared_ptr<XObjectForm>& form) {
  if (!form || !form->GetSequence()) return;
  EnsureHasBorder();
  auto v = std::make_shared<VectorImage>(GraphicsParams());
  if (hasBorder_) {
    v->m_Params.strokeColor = borderColor_;
    if (backgroundColor_) v->m_Params.fillColor = backgroundColor_;
    v->m_PaintMode = backgroundColor_ ? PaintMode_FillStroke : PaintMode_Stroke;
  } else if (backgroundColor_) {
    v->m_Params.fillColor = backgroundColor_;
    v->m_PaintMode = PaintMode_Fill;
  } else {
    v->m_PaintMode = PaintMode_None;
  }
  const Math::Rectangle box = RotatedBox();
  const float bw = box.Width(), bh = box.Height();
  float w = 0;
  if (hasBorder_) {
    w = std::as_const(*this).GetBorderWidth();
    if (!std::isfinite(w) || w < 0) w = 0;
    // Keeps two border widths within the box: 20 by 10 with a width of 8 gives 5, since 16 exceeds
    // the height, and 5 also fits the width. This also keeps the rectangle added at the end from
    // having a negative size.
    if (bh < 2 * w) w = bh / 2;
    if (2 * w > bw) w = bw / 2;
  }
  v->m_Params.lineWidth = w;
  PageElementSequence& content = *form->GetSequence();
  content.Insert_Element(v, int(content.m_Elements.size()));
  const Math::Rectangle whole(0, bh, bw, 0);
  if (borderStyle_) {
    switch (borderStyle_->GetStyle()) {
      case Dashed: v->m_Params.dashPattern = borderStyle_->GetDashPattern(); break;
      case Beveled:
        if (hasBorder_)
          CreateRectBeveledBorder(form, w, whole, v->m_Params, Color::CreateGray(kLightBevel),
                                  Color::CreateGray(kDarkBevel));
        break;
      // Same drawing as Beveled with the two grays exchanged, so the widget looks sunken instead
      // of raised.
      case Inset:
        if (hasBorder_)
          CreateRectBeveledBorder(form, w, whole, v->m_Params, Color::CreateGray(kDarkBevel),
                                  Color::CreateGray(kLightBevel));
        break;
      case Underline: {
        if (hasBorder_) {
          // Copies the parameters while lineWidth is still w, so it must precede the reset below.
          // The line is centred at w / 2 to stay inside the box: a width of 2 covers heights 0 to
          // 2. The rectangle itself then loses its stroke and at most fills.
          auto u = std::make_shared<VectorImage>(v->m_Params);
          u->m_PaintMode = PaintMode_Stroke;
          u->AddMoveElement(0, w / 2);
          u->AddLineElement(bw, w / 2);
          content.Insert_Element(u, int(content.m_Elements.size()));
        }
        v->m_Params.lineWidth = 0;
        v->m_PaintMode = backgroundColor_ ? PaintMode_Fill : PaintMode_None;
        break;
      }
      default: break;
    }
  } else if (const auto props = GetBorderProps()) {
    v->m_Params.dashPattern = props->dash;
    v->m_Params.dashPhase = 0;
  }
  // Inset by half the line width, because a stroke extends to both sides of its path. For 100 by
  // 20 and a width of 2 the rectangle is 98 by 18 at 1, 1, and its stroke reaches exactly to the
  // edge of the box.
  v->AddRectElement(w / 2, w / 2, bw - w, bh - w);
}

namespace {

// Whether the DA's last Tf names "ZaDb".
bool NamesDingbats(const std::string& da) {
  // Searches backwards, as the last Tf is the one in force. In "/Helv 10 Tf /ZaDb 0 Tf 0 g" it
  // finds the second Tf, then the nearest slash before it, and reads the name up to the next
  // blank.
  const size_t tf = da.rfind("Tf");
  const size_t name = tf == std::string::npos ? tf : da.rfind('/', tf);
  if (name == std::string::npos) return false;
  size_t end = name + 1;
  while (end < tf && da[end] != ' ' && da[end] != '\t' && da[end] != '\r' && da[end] != '\n') ++end;
  return da.compare(name + 1, end - name - 1, "ZaDb") == 0;
}

}  // namespace

// Fills the text state once from the first DA that is not empty: the widget's, the field's, then
// the form's. Without a field or form it returns with textStateValid_ still false, so a later call
// can try again.
void WidgetAnnotation::UpdateAppearanceParams(std::shared_ptr<PageRepository> repository) {
  if (textStateValid_) return;
  const auto field = GetParent();
  AcroForm* form = field ? field->GetForm() : nullptr;
  if (!form) return;
  std::string da = defaultAppearance_;
  if (da.empty()) da = field->GetDefaultAppearance();
  if (da.empty()) da = form->GetDefaultAppearance();
  // A font the form's default resources name is taken from them, so that
  // the DA written back names it there rather than a copy an appearance
  // holds; a font only the appearance names is found in its resources.
  if (form->GetDefaultRepository()) ParseAppearanceString(form->GetDefaultRepository(), da);
  // Second attempt, against the appearance's resources. They inherit the form's defaults first, so
  // names from either can be found; with no repository given the form's own is used.
  if (!textParams_.font.GetFontResource() || !form->GetDefaultRepository()) {
    if (repository && form->GetDefaultRepository()) repository->Inherit(form->GetDefaultRepository(), true);
    if (!repository) repository = form->GetDefaultRepository();
    ParseAppearanceString(repository, da);
  }
  // A DA naming no font that can be found draws, and is written back, in
  // Helvetica; in ZapfDingbats when it names "ZaDb", the name forms give
  // that font, so that a check box's DA keeps naming its marks' font.
  if (!textParams_.font.GetFontResource()) {
    // The replacement font object starts without the DA's size, so the size is saved and set
    // again.
    const float size = textParams_.font.GetSize();
    const bool dingbats = NamesDingbats(da);
    textParams_.font =
        CCore_Font(dingbats ? GetRepository().GetZapfDingbatsFont() : GetRepository().GetHelveticaFont(), std::string());
    textParams_.font.SetSize(size);
  }
  ReplaceSubsetFont(GetRepository(), textParams_);
  textStateValid_ = true;
}

// A size that is no finite number is left to the kinds' automatic size; a
// negative one shows the text as large, upright.
void WidgetAnnotation::ParseAppearanceString(std::shared_ptr<PageRepository> repository, const std::string& da) {
  DefaultAppearanceState state = ParseDefaultAppearance(GetRepository(), std::move(repository), da);
  graphicsParams_ = std::move(state.graphics);
  textParams_ = std::move(state.text);
  // The parser shows text in a font it did not find in the document's
  // Times: for a DA that is no font found, so that the appearance's own
  // resources are tried next and the fallback above is the one taken.
  if (textParams_.font.GetFontResource() && textParams_.font.GetFontResource() == GetRepository().GetTimesFont()) {
    // Clearing the font is what the caller tests for; the size is kept so that the fallback font
    // is still shown as large as the DA asks.
    const float size = textParams_.font.GetSize();
    textParams_.font = CCore_Font();
    textParams_.font.SetSize(size);
  }
}

// The font goes into the form's default resources first, so that the DA and
// the appearance name it the same way there.
std::string WidgetAnnotation::CreateAppearanceString(std::shared_ptr<PageRepository> repository) {
  const auto field = GetParent();
  AcroForm* form = field ? field->GetForm() : nullptr;
  DefaultAppearanceState state{graphicsParams_, textParams_};
  const std::string da =
      WriteDefaultAppearance(GetRepository(), state, repository, form ? form->GetDefaultRepository() : nullptr);
  // The writer may alter the text state, so it is taken back to keep the members in step with the
  // string returned.
  textParams_ = std::move(state.text);
  return da;
}

// Does nothing if the text state was never read or set, if no form XObject is shown, or if the
// result is empty; the DA then stays as it was.
void WidgetAnnotation::UpdateAppearanceString() {
  if (!textStateValid_) return;
  const auto shown = GetAppearanceStream();
  const auto form = shown ? std::dynamic_pointer_cast<XObjectForm>(shown->GetXObject()) : nullptr;
  if (!form || !form->GetRepository()) return;
  // A scratch set names the DA's resources: the appearance keeps the
  // resources its content was written with.
  auto scratch = std::make_shared<PageRepository>(GetRepository());
  if (form->GetRepository()->GetParent()) scratch->Inherit(form->GetRepository()->GetParent(), true);
  const std::string da = CreateAppearanceString(scratch);
  if (da.empty()) return;
  const auto field = GetParent();
  // A single widget hands its DA to the field and clears its own, so Save writes none for the
  // widget. Widgets sharing a field keep theirs, since they may differ in font, size or colour.
  if (field && field->GetWidgets().size() == 1) {
    field->SetDefaultAppearance(da);
    defaultAppearance_.clear();
  } else {
    defaultAppearance_ = da;
  }
}

// Draws background and border for the current appearance state, unless that state already has a
// normal appearance, which is then just shown.
void WidgetAnnotation::Rebuild() {
  const std::string state = GetAppearanceState();
  // An appearance the file has stays as read: drawing over it would change
  // the file's own stream.
  if (const auto existing = GetAppearance().GetNormalAppearance(state)) {
    SetShown(existing);
    return;
  }
  auto form = std::make_shared<XObjectForm>();
  form->SetSequence(std::make_shared<PageElementSequence>());
  form->SetRepository(std::make_shared<PageRepository>(GetRepository()));
  form->SetGroup(true, false, nullptr);
  auto image = std::make_shared<RasterImage>(state, form, GraphicsParams());
  ApplyBorder(form);
  // Stored under the state's name as well as shown; the mark set below makes Save keep this
  // appearance instead of the file's AP.
  GetAppearance().SetNormalAppearance(state, image);
  SetShown(image);
  MarkAppearanceBuilt();
}

// With an appearance already shown, just the text state is read, so that later changes of font or
// size start from the values in the DA.
void WidgetAnnotation::EnsureAppearance() {
  const auto shown = GetAppearanceStream();
  if (!shown) {
    Rebuild();
    return;
  }
  if (const auto form = std::dynamic_pointer_cast<XObjectForm>(shown->GetXObject()))
    UpdateAppearanceParams(form->GetRepository());
}

// Turns the widget's box, brings it to 0, 0, then fits the turned box to the rectangle's size and
// position on the page.
Math::Matrix WidgetAnnotation::GetPageToWidgetMapping() const {
  Math::Rectangle& rect = const_cast<WidgetAnnotation*>(this)->GetRect();
  const float w = rect.Width(), h = rect.Height();
  // Takes the smaller edge of each pair, so a rectangle with swapped edges still gives its lower
  // left corner.
  const float x0 = std::min(rect.Left(), rect.Right()), y0 = std::min(rect.Bottom(), rect.Top());
  Math::Matrix r;
  r.Rotate(float(rotation_), true);
  Math::Tetragon corners(Math::Rectangle(0, h, w, 0));
  r.Apply(corners);
  Math::Rectangle b = corners.Bound();
  r.Translate(-b.Left(), -b.Bottom(), true);
  Math::Tetragon box(Math::Rectangle(0, b.Height(), b.Width(), 0));
  // Turned a second time, now with the translation, to measure what the matrix covers. At 90
  // degrees, 100 by 20 becomes 20 by 100 and then 100 by 20 again, so the scale is 1. At 45
  // degrees, 10 by 10 becomes about 14.14 and then 20, so it is 0.5.
  r.Apply(box);
  b = box.Bound();
  Math::Matrix p;
  p.Translate(x0, y0, true);
  // A widget of no size maps without scaling rather than by an infinite one.
  const float sx = b.Width() > 0 ? w / b.Width() : 1.0f, sy = b.Height() > 0 ? h / b.Height() : 1.0f;
  // The factors are passed as percentages: 1 becomes 100.
  p.Scale(sx * 100, sy * 100, true);
  p.Translate(-b.Left(), -b.Bottom(), true);
  return r * p;
}

// Setting textStateValid_ stops a later parse of the DA from undoing the change. The state should
// therefore have been read before, as EnsureAppearance does, or the size and colour in the DA are
// not picked up. The size is carried over to the new font.
void WidgetAnnotation::SetFont(const std::shared_ptr<FontResource>& font) {
  if (!font) return;
  const float size = textParams_.font.GetSize();
  textParams_.font = CCore_Font(font, std::string());
  textParams_.font.SetSize(size);
  textStateValid_ = true;
  Changed();
}

// Negative and non-finite sizes are ignored. Zero is accepted: in a DA it stands for automatic
// size.
void WidgetAnnotation::SetFontSize(float size) {
  if (!std::isfinite(size) || size < 0) return;
  textParams_.font.SetSize(size);
  textStateValid_ = true;
  Changed();
}

// Text is painted with the fill colour, hence the graphics parameter set here. As in SetFont, the
// flag keeps the DA from being parsed over it.
void WidgetAnnotation::SetTextColor(const std::shared_ptr<Color>& color) {
  graphicsParams_.fillColor = color;
  textStateValid_ = true;
  Changed();
}

}  // namespace Core
