/*
 * Reads a PDF graphics state parameter dictionary into fields and writes such a state back as an
 * indirect dictionary. Loading first sorts the raw entries into those carried along for page
 * elements, those kept for an inline dictionary and those that flag the state as not fully
 * applied; then the loaders fill the fields and mark their entries. Saving starts from the kept
 * entries and adds the marked fields, so the marks, not the field values, decide what is written.
 * The key lists at the top steer the sorting and have to agree with the loaders and savers.
 */
#include "resources/GraphicsState.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "functions/Function.h"
#include "objects/PDFObject.h"
#include "resources/Repository.h"

namespace Core {

namespace {

// BlendModeFromName casts a position in this table to BlendMode and BlendModeName indexes it with
// the mode, so the order has to match the enum: Multiply, at position 1, is BlendMode(1).
const char* const kBlendModeNames[] = {"Normal",    "Multiply",   "Screen",     "Overlay",   "Darken",
                                       "Lighten",   "ColorBurn",  "ColorDodge", "HardLight", "SoftLight",
                                       "Difference", "Exclusion", "Hue",        "Saturation", "Color",
                                       "Luminosity"};
constexpr int kBlendModeCount = int(sizeof(kBlendModeNames) / sizeof(kBlendModeNames[0]));

// The keys some writer writes; everything else of an inline dictionary is
// kept beside the entries.
const char* const kWrittenKeys[] = {"LW", "ML", "LC",  "LJ", "D", "RI", "OP", "op", "OPM",
                                    "FL", "SM", "SA", "BM", "SMask", "CA", "ca", "AIS", "TK"};

// DoLoad keeps an inline entry in keptEntries_ when its key is not in this list, and flags a
// shared state as unapplied when IsReadKey does not know the key either. A key that gains a loader
// and a saver therefore belongs in the list too.
bool IsWrittenKey(const std::string& key) {
  for (const char* k : kWrittenKeys)
    if (key == k) return true;
  return false;
}

// Keys that name something applying the state does not carry, unless their
// value is only the device default.
bool IsUnappliedEntry(const std::string& key, const PDFObject* value) {
  static const char* const kKeys[] = {"BG", "BG2", "UCR", "UCR2", "TR", "TR2", "HT"};
  bool listed = false;
  for (const char* k : kKeys) listed = listed || key == k;
  if (!listed) return false;
  if (value && value->GetType() == PDF_Obj_Name) {
    const std::string& name = static_cast<const PDFObjectName*>(value)->GetName();
    // /TR /Identity or /BG2 /Default asks for nothing beyond what the device does anyway, so it
    // does not count; a function or another name does.
    return name != "Default" && name != "Identity";
  }
  return value != nullptr;
}

// Keys whose values the elements' parameters hold, and the ones that carry
// nothing to draw; an element keeps every other entry of the states applied
// to it.
bool IsParamsKey(const std::string& key) {
  // TK is not listed, so DoLoad puts it in carried_ even though the state also has a field for it.
  // The black generation, undercolour removal, transfer and halftone keys travel the same way.
  static const char* const kKeys[] = {"Type", "Font", "Name", "LW", "ML", "LC", "LJ", "D",  "RI",  "OP",
                                      "op",   "OPM",  "FL",   "SM", "SA", "BM", "SMask", "CA", "ca", "AIS"};
  for (const char* k : kKeys)
    if (key == k) return true;
  return false;
}

// Keys the state reads into its fields or names to the page; /Name is a
// label some producers add that carries nothing.
bool IsReadKey(const std::string& key) {
  // The keys from BG to HT count as read because IsUnappliedEntry judges them by value; without
  // them a shared state holding just /TR /Identity would be flagged as unapplied.
  static const char* const kKeys[] = {"Type", "Font", "Name", "BG", "BG2", "UCR", "UCR2", "TR", "TR2", "HT"};
  for (const char* k : kKeys)
    if (key == k) return true;
  return IsWrittenKey(key);
}

// Follows a reference to its target and gives nullptr for a missing key. A caller that must tell
// an absent key from one with an unusable value calls dict.Find itself, as LoadSoftMask does.
const PDFObject* Value(const PDFObjectDict& dict, PDFFile& file, const char* key) {
  const PDFObject* entry = dict.Find(key);
  return entry ? entry->GetDirectObj(file) : nullptr;
}

// Accepts null, so AsNumber(Value(...)) covers a missing key and a wrong type in one test; AsBool
// and AsName work the same way.
const PDFObjectNumber* AsNumber(const PDFObject* o) {
  return o && PDFObjectNumber::Accepts(o->GetType()) ? static_cast<const PDFObjectNumber*>(o) : nullptr;
}

const PDFObjectBool* AsBool(const PDFObject* o) {
  return o && o->GetType() == PDF_Obj_Bool ? static_cast<const PDFObjectBool*>(o) : nullptr;
}

const PDFObjectName* AsName(const PDFObject* o) {
  return o && o->GetType() == PDF_Obj_Name ? static_cast<const PDFObjectName*>(o) : nullptr;
}

// A number kept as an integer of 32 bits: a real is truncated, and one past
// the range is held at its end rather than overflowing.
int32_t ToInt32(const PDFObjectNumber& n) {
  if (n.GetType() == PDF_Obj_Int) {
    const long long v = n.GetInt();
    return int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
  }
  const double v = n.GetReal();
  // NaN fails both comparisons inside std::clamp and would reach the cast, so it is caught here.
  // Infinities end as 0 too, not at a limit.
  if (!std::isfinite(v)) return 0;
  // The clamp has to come before the cast, because converting a double outside the integer's range
  // is undefined in C++. 3.9 gives 3, -3.9 gives -3 and 5e9 gives 2147483647.
  return int32_t(std::clamp<double>(std::trunc(v), INT32_MIN, INT32_MAX));
}

// PDF has no notation for NaN or infinity, so such a value is written as 0.
PDFObjectReal Real(float v) { return PDFObjectReal(std::isfinite(v) ? v : 0.0f); }

}  // namespace

// Hook that builds the mask object for a dictionary-valued /SMask. While it is null, LoadSoftMask
// stores no mask.
std::shared_ptr<SoftMaskObject> (*CGraphics_State::m_LoadSoftMask)(const PDFObject*, Repository&) = nullptr;

const char* BlendModeName(int mode) {
  // Keeps the table index in range: 15 gives Luminosity, while -1 and 16 give Normal.
  if (mode < 0 || mode >= kBlendModeCount) return "Normal";
  return kBlendModeNames[mode];
}

BlendMode BlendModeFromName(const std::string& name) {
  for (int i = 0; i < kBlendModeCount; ++i)
    if (name == kBlendModeNames[i]) return BlendMode(i);
  // The comparison is exact, so /multiply ends here, as does /Compatible, which PDF defines as
  // equal to Normal.
  return BlendMode_Normal;
}

CGraphics_State::CGraphics_State() : Resource(kExtGState, 0) {}
CGraphics_State::~CGraphics_State() = default;

// ------------------------------------------------------------------ loading

void CGraphics_State::DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) {
  PDFFile* file = repository.GetPdfFile();
  if (!file || !object || object->GetType() != PDF_Obj_Dict) return;
  const auto& dict = *static_cast<const PDFObjectDict*>(object);
  // Clearing the marks and the side dictionaries keeps a reload from mixing two dictionaries.
  // Fields such as the line width are not reset, but their savers ignore them while the entry is
  // unmarked.
  entries_ = 0;
  unapplied_ = false;
  keptEntries_.reset();
  carried_.reset();
  std::shared_ptr<PDFObjectDict> carried;
  for (const auto& [key, value] : dict.Entries()) {
    // The value goes in as it stands in the dictionary, unresolved. From /LW 2 /TK false /HT 5 0
    // R, TK and HT are carried and LW is not; with nothing to carry, carried_ stays null.
    if (value && !IsParamsKey(key)) {
      if (!carried) carried = std::make_shared<PDFObjectDict>();
      carried->Put(key, *value);
    }
    // This test needs the resolved value, since a name such as /Identity may stand behind a
    // reference.
    if (IsUnappliedEntry(key, value ? value->GetDirectObj(*file) : nullptr)) unapplied_ = true;
    // A shared state is written back from its fields alone, so an entry it
    // does not read (a newer one such as /UseBlackPtComp) would be dropped.
    if (IsIndirect() && value && !IsReadKey(key)) unapplied_ = true;
    // In an inline dictionary /Type, /Font or an unknown key is kept instead, and DoSave puts it
    // into the dictionary it writes.
    if (!IsIndirect() && value && !IsWrittenKey(key)) {
      if (!keptEntries_) keptEntries_ = std::make_unique<PDFObjectDict>();
      keptEntries_->Put(key, *value);
    }
  }
  // Only an explicit false counts, because true is PDF's default for text knockout.
  if (const PDFObjectBool* tk = AsBool(Value(dict, *file, "TK")); tk && !tk->GetValue()) unapplied_ = true;
  carried_ = std::move(carried);

  LoadLineWidth(dict, *file);
  LoadMiterLimit(dict, *file);
  LoadLineCap(dict, *file);
  LoadLineJoin(dict, *file);
  LoadDashPattern(dict, *file);
  LoadRenderingIntent(dict, *file);
  LoadOverPrintStroking(dict, *file);
  LoadOverPrintNonStroking(dict, *file);
  LoadOverPrintMode(dict, *file);
  LoadFont(dict, repository);
  // The keys ending in 2 load first because PDF gives them precedence; the plain key is tried only
  // while no function is held.
  LoadBlackGeneration2(dict, *file);
  LoadBlackGeneration(dict, *file);
  LoadUnderColorRemoval2(dict, *file);
  LoadUnderColorRemoval(dict, *file);
  LoadTransfer2(dict, *file);
  LoadTransfer(dict, *file);
  LoadFlatness(dict, *file);
  LoadSmoothness(dict, *file);
  LoadStrokeAdjustment(dict, *file);
  LoadBlandMode(dict, *file);
  LoadSoftMask(dict, repository);
  LoadAlphaConstantStroking(dict, *file);
  LoadAlphaConstantNonStroking(dict, *file);
  LoadAlphaSource(dict, *file);
  LoadTextKnockout(dict, *file);
}

// Lets go of the font and the functions; marks and plain values stay. The emptied pointers also
// allow the next load to consider /BG, /UCR and /TR, whose loaders do nothing while a function is
// held.
void CGraphics_State::DoUnload() {
  fontResource_.reset();
  blackGeneration_.reset();
  underColorRemoval_.reset();
  transfer_.reset();
}

// A number sets the field; any other value still marks the entry, which then
// applies the value the field holds.
#define ORLO_GS_NUMBER_OR_MARK(method, key, entry, field, convert) \
  void CGraphics_State::method(const PDFObjectDict& dict, PDFFile& file) { \
    if (!dict.Find(key)) return;                                          \
    if (const PDFObjectNumber* n = AsNumber(Value(dict, file, key))) field = convert; \
    Mark(entry);                                                          \
  }

// With /LW /X the width stays as it was, yet the entry is marked and would be saved with that
// width. Caps and joins go through ToInt32, so a real 1.7 becomes 1.
ORLO_GS_NUMBER_OR_MARK(LoadLineWidth, "LW", kLineWidth, lineWidth_, n->GetReal())
ORLO_GS_NUMBER_OR_MARK(LoadMiterLimit, "ML", kMiterLimit, miterLimit_, n->GetReal())
ORLO_GS_NUMBER_OR_MARK(LoadLineCap, "LC", kLineCap, lineCap_, LineCap(ToInt32(*n)))
ORLO_GS_NUMBER_OR_MARK(LoadLineJoin, "LJ", kLineJoin, lineJoin_, LineJoin(ToInt32(*n)))
#undef ORLO_GS_NUMBER_OR_MARK

// Only a value of the accepted type sets the entry.
#define ORLO_GS_TYPED(method, key, entry, field, as, convert)             \
  void CGraphics_State::method(const PDFObjectDict& dict, PDFFile& file) { \
    if (const auto* v = as(Value(dict, file, key))) {                     \
      field = convert;                                                    \
      Mark(entry);                                                        \
    }                                                                     \
  }

ORLO_GS_TYPED(LoadOverPrintStroking, "OP", kOverPrintStroking, overPrintStroking_, AsBool, v->GetValue())
ORLO_GS_TYPED(LoadOverPrintNonStroking, "op", kOverPrintNonStroking, overPrintNonStroking_, AsBool, v->GetValue())
ORLO_GS_TYPED(LoadOverPrintMode, "OPM", kOverPrintMode, overPrintMode_, AsNumber, ToInt32(*v))
ORLO_GS_TYPED(LoadFlatness, "FL", kFlatness, flatness_, AsNumber, v->GetReal())
ORLO_GS_TYPED(LoadSmoothness, "SM", kSmoothness, smoothness_, AsNumber, v->GetReal())
ORLO_GS_TYPED(LoadStrokeAdjustment, "SA", kStrokeAdjustment, strokeAdjustment_, AsBool, v->GetValue())
ORLO_GS_TYPED(LoadAlphaConstantStroking, "CA", kAlphaStroking, alphaStroking_, AsNumber, v->GetReal())
ORLO_GS_TYPED(LoadAlphaConstantNonStroking, "ca", kAlphaNonStroking, alphaNonStroking_, AsNumber, v->GetReal())
ORLO_GS_TYPED(LoadAlphaSource, "AIS", kAlphaSource, alphaSource_, AsBool, v->GetValue())
ORLO_GS_TYPED(LoadTextKnockout, "TK", kTextKnockout, textKnockout_, AsBool, v->GetValue())
#undef ORLO_GS_TYPED

void CGraphics_State::LoadDashPattern(const PDFObjectDict& dict, PDFFile& file) {
  const PDFObject* d = Value(dict, file, "D");
  if (!d || d->GetType() != PDF_Obj_Array) return;
  const auto& outer = *static_cast<const PDFObjectArray*>(d);
  // Nothing has changed up to the clear below, so a /D without an inner array or a second element
  // leaves the old pattern alone and the entry unmarked.
  if (outer.Count() < 2) return;
  const PDFObject* inner = outer.Get(0) ? outer.Get(0)->GetDirectObj(file) : nullptr;
  if (!inner || inner->GetType() != PDF_Obj_Array) return;
  // The array read replaces the one held, so a reload does not add to it.
  dashes_.clear();
  // Elements that are not numbers are skipped: [3 /X 2] gives the lengths 3 and 2. An empty array
  // is valid, being PDF's solid line, and is still marked so that it can replace an earlier dash.
  for (const PDFObject* e : static_cast<const PDFObjectArray*>(inner)->Elements())
    if (const PDFObjectNumber* n = AsNumber(e ? e->GetDirectObj(file) : nullptr)) dashes_.push_back(n->GetReal());
  if (const PDFObjectNumber* phase = AsNumber(outer.Get(1) ? outer.Get(1)->GetDirectObj(file) : nullptr))
    dashPhase_ = phase->GetReal();
  Mark(kDashPattern);
}

void CGraphics_State::LoadRenderingIntent(const PDFObjectDict& dict, PDFFile& file) {
  const PDFObjectName* name = AsName(Value(dict, file, "RI"));
  if (!name) return;
  const std::string& n = name->GetName();
  if (n == "AbsoluteColorimetric") intent_ = RenderingIntent_AbsoluteColorimetric;
  else if (n == "RelativeColorimetric") intent_ = RenderingIntent_RelativeColorimetric;
  else if (n == "Saturation") intent_ = RenderingIntent_Saturation;
  else if (n == "Perceptual") intent_ = RenderingIntent_Perceptual;
  // Marked for an unrecognised name too; intent_ then keeps the value it had, and that value is
  // what gets saved.
  Mark(kRenderingIntent);
}

void CGraphics_State::LoadFont(const PDFObjectDict& dict, Repository& repository) {
  PDFFile& file = *repository.GetPdfFile();
  const PDFObject* f = Value(dict, file, "Font");
  if (!f || f->GetType() != PDF_Obj_Array) return;
  const auto& array = *static_cast<const PDFObjectArray*>(f);
  if (array.Count() < 2) return;
  // Reset before loading, so a font that fails or a size that is not a number leaves null and 0
  // instead of values from an earlier load.
  fontResource_.reset();
  fontSize_ = 0;
  // A font that does not load leaves the entry set without font.
  if (const PDFObject* font = array.Get(0)) {
    // The element is passed on unresolved, so the repository still sees the reference. The type
    // check below keeps a resource of another kind from being stored as the font.
    std::shared_ptr<Resource> loaded = repository.LoadResource(Resource::kFont, font, nullptr);
    if (loaded && loaded->GetType() == Resource::kFont) fontResource_ = std::move(loaded);
  }
  if (const PDFObjectNumber* size = AsNumber(array.Get(1) ? array.Get(1)->GetDirectObj(file) : nullptr))
    fontSize_ = size->GetReal();
  Mark(kFont);
}

// Common part of the loaders for black generation, undercolour removal and transfer. A stream or
// dictionary goes to Function::Load and the entry is marked whatever comes back; another value,
// such as the name /Identity, returns false and leaves function and mark untouched.
bool CGraphics_State::LoadFunction(const PDFObjectDict& dict, PDFFile& file, const char* key, Entry entry,
                                   std::shared_ptr<Function>& function) {
  const PDFObject* entryObject = dict.Find(key);
  PDFObject* v = entryObject ? const_cast<PDFObject*>(entryObject->GetDirectObj(file)) : nullptr;
  if (!v) return false;
  if (v->GetType() == PDF_Obj_Stream) function = Function::Load(static_cast<PDFObjectStream*>(v), file);
  else if (v->GetType() == PDF_Obj_Dict) function = Function::Load(static_cast<PDFObjectDict*>(v), file);
  else return false;
  Mark(entry);
  return true;
}

void CGraphics_State::LoadBlackGeneration2(const PDFObjectDict& dict, PDFFile& file) {
  LoadFunction(dict, file, "BG2", kBlackGeneration, blackGeneration_);
}
void CGraphics_State::LoadBlackGeneration(const PDFObjectDict& dict, PDFFile& file) {
  // The test is on the function, not on the mark: when /BG2 gave no function, /BG gets its turn
  // even if the entry is already marked.
  if (!blackGeneration_) LoadFunction(dict, file, "BG", kBlackGeneration, blackGeneration_);
}
void CGraphics_State::LoadUnderColorRemoval2(const PDFObjectDict& dict, PDFFile& file) {
  LoadFunction(dict, file, "UCR2", kUnderColorRemoval, underColorRemoval_);
}
void CGraphics_State::LoadUnderColorRemoval(const PDFObjectDict& dict, PDFFile& file) {
  if (!underColorRemoval_) LoadFunction(dict, file, "UCR", kUnderColorRemoval, underColorRemoval_);
}
void CGraphics_State::LoadTransfer2(const PDFObjectDict& dict, PDFFile& file) {
  LoadFunction(dict, file, "TR2", kTransfer, transfer_);
}
void CGraphics_State::LoadTransfer(const PDFObjectDict& dict, PDFFile& file) {
  if (!transfer_) LoadFunction(dict, file, "TR", kTransfer, transfer_);
}

void CGraphics_State::LoadBlandMode(const PDFObjectDict& dict, PDFFile& file) {
  const PDFObject* v = Value(dict, file, "BM");
  // Of an array only the first element counts.
  if (v && v->GetType() == PDF_Obj_Array) {
    const auto& array = *static_cast<const PDFObjectArray*>(v);
    // An empty array becomes nullptr, which AsName passes on, so the entry stays unmarked. An
    // unknown name, by contrast, is stored as Normal and marked.
    v = array.Count() > 0 && array.Get(0) ? array.Get(0)->GetDirectObj(file) : nullptr;
  }
  const PDFObjectName* name = AsName(v);
  if (!name) return;
  blendMode_ = BlendModeFromName(name->GetName());
  Mark(kBlendMode);
}

void CGraphics_State::LoadSoftMask(const PDFObjectDict& dict, Repository& repository) {
  const PDFObject* entry = dict.Find("SMask");
  if (!entry) return;
  const PDFObject* v = entry->GetDirectObj(*repository.GetPdfFile());
  // The hook receives the entry itself, not the resolved dictionary, so a mask given by reference
  // can still be recognised as such. Any other value, normally /None, clears the mask.
  if (v && v->GetType() == PDF_Obj_Dict) softMask_ = m_LoadSoftMask ? m_LoadSoftMask(entry, repository) : nullptr;
  else softMask_.reset();
  // Marked even without a mask, because /None is an instruction of its own: it ends a mask set
  // earlier, whereas an absent key would leave that mask in force.
  Mark(kSoftMask);
}

// ------------------------------------------------------------------ saving

void CGraphics_State::AddKeptEntries(const PDFObjectDict& entries) {
  // Created on first use, so keptEntries_ may be null and DoSave has to test it.
  if (!keptEntries_) keptEntries_ = std::make_unique<PDFObjectDict>();
  for (const auto& [key, value] : entries.Entries())
    if (value) keptEntries_->Put(key, *value);
}

PDFObject* CGraphics_State::DoSave(Repository& repository, ISaveContext* context) const {
  // Written at most once: entries changed after that stay unwritten.
  if (const PDFObjectReference* ref = GetReference()) return ref->Clone();
  auto dict = std::make_unique<PDFObjectDict>();
  // Kept entries go in before the fields, so if AddKeptEntries brought a key whose entry is also
  // marked, the field's value is put last.
  if (keptEntries_)
    for (const auto& [key, value] : keptEntries_->Entries())
      if (value) dict->Put(key, *value);
  SaveLineWidth(*dict, context);
  SaveMiterLimit(*dict, context);
  SaveLineCap(*dict, context);
  SaveLineJoin(*dict, context);
  SaveDashPattern(*dict, context);
  SaveRenderingIntent(*dict, context);
  SaveOverPrintStroking(*dict, context);
  SaveOverPrintNonStroking(*dict, context);
  SaveOverPrintMode(*dict, context);
  SaveFont(*dict, context);
  SaveBlackGeneration(*dict, context);
  SaveUnderColorRemoval(*dict, context);
  SaveTransfer(*dict, context);
  SaveHalftone(*dict, context);
  SaveFlatness(*dict, context);
  SaveSmoothness(*dict, context);
  SaveStrokeAdjustment(*dict, context);
  SaveBlandMode(*dict, context);
  SaveSoftMask(*dict, context, repository);
  SaveAlphaConstantStroking(*dict, context);
  SaveAlphaConstantNonStroking(*dict, context);
  SaveAlphaSource(*dict, context);
  SaveTextKnockout(*dict, context);
  PDFFile* file = repository.GetPdfFile();
  if (!file) return nullptr;
  // release() comes after the file check, so without a file the unique_ptr still frees the
  // dictionary. On success the caller gets a clone of the new reference, not the dictionary.
  std::shared_ptr<PDFObjectReference> ref = file->AddIndirectObject(dict.release());
  return ref ? ref->Clone() : nullptr;
}

// An unmarked entry is left out because in PDF an absent key leaves that parameter unchanged;
// writing the field's value regardless would override what the page had set.
#define ORLO_GS_SAVE(method, key, entry, value)                             \
  void CGraphics_State::method(PDFObjectDict& dict, ISaveContext*) const { \
    if (IsSet(entry)) dict.Put(key, value);                                \
  }

ORLO_GS_SAVE(SaveLineWidth, "LW", kLineWidth, Real(lineWidth_))
ORLO_GS_SAVE(SaveMiterLimit, "ML", kMiterLimit, Real(miterLimit_))
ORLO_GS_SAVE(SaveLineCap, "LC", kLineCap, PDFObjectInt(lineCap_))
ORLO_GS_SAVE(SaveLineJoin, "LJ", kLineJoin, PDFObjectInt(lineJoin_))
ORLO_GS_SAVE(SaveOverPrintStroking, "OP", kOverPrintStroking, PDFObjectBool(overPrintStroking_))
ORLO_GS_SAVE(SaveOverPrintNonStroking, "op", kOverPrintNonStroking, PDFObjectBool(overPrintNonStroking_))
ORLO_GS_SAVE(SaveOverPrintMode, "OPM", kOverPrintMode, PDFObjectInt(overPrintMode_))
ORLO_GS_SAVE(SaveFlatness, "FL", kFlatness, Real(flatness_))
ORLO_GS_SAVE(SaveSmoothness, "SM", kSmoothness, Real(smoothness_))
ORLO_GS_SAVE(SaveStrokeAdjustment, "SA", kStrokeAdjustment, PDFObjectBool(strokeAdjustment_))
ORLO_GS_SAVE(SaveBlandMode, "BM", kBlendMode, PDFObjectName(BlendModeName(blendMode_)))
ORLO_GS_SAVE(SaveAlphaConstantStroking, "CA", kAlphaStroking, Real(alphaStroking_))
ORLO_GS_SAVE(SaveAlphaConstantNonStroking, "ca", kAlphaNonStroking, Real(alphaNonStroking_))
ORLO_GS_SAVE(SaveAlphaSource, "AIS", kAlphaSource, PDFObjectBool(alphaSource_))
ORLO_GS_SAVE(SaveTextKnockout, "TK", kTextKnockout, PDFObjectBool(textKnockout_))
#undef ORLO_GS_SAVE

void CGraphics_State::SaveDashPattern(PDFObjectDict& dict, ISaveContext*) const {
  if (!IsSet(kDashPattern)) return;
  // Builds PDF's nested form, such as [[3 2] 0]. The phase is written even when it is 0, since
  // LoadDashPattern ignores an array of fewer than two elements.
  PDFObjectArray lengths;
  for (float d : dashes_) lengths.Add(Real(d));
  PDFObjectArray pattern;
  pattern.Add(lengths);
  pattern.Add(Real(dashPhase_));
  dict.Put("D", pattern);
}

void CGraphics_State::SaveRenderingIntent(PDFObjectDict& dict, ISaveContext*) const {
  if (!IsSet(kRenderingIntent)) return;
  // Stands for RelativeColorimetric itself and for any value the switch does not list.
  const char* name = "RelativeColorimetric";
  switch (intent_) {
    case RenderingIntent_Perceptual: name = "Perceptual"; break;
    case RenderingIntent_Saturation: name = "Saturation"; break;
    case RenderingIntent_AbsoluteColorimetric: name = "AbsoluteColorimetric"; break;
    default: break;
  }
  dict.Put("RI", PDFObjectName(name));
}

void CGraphics_State::SaveSoftMask(PDFObjectDict& dict, ISaveContext* context, Repository& repository) const {
  if (!IsSet(kSoftMask)) return;
  if (!softMask_) {
    dict.Put("SMask", PDFObjectName("None"));
    return;
  }
  // When Save yields nothing the key is left out; writing /None instead would switch off a mask
  // already in force.
  if (PDFObject* mask = softMask_->Save(repository, context)) dict.Put_Opt("SMask", mask);
}

// ------------------------------------------------------------------ repository

std::shared_ptr<CGraphics_State> GraphicsStateRepository::LoadDirectResource(const PDFObject* object,
                                                                             const PDFObjectReference* reference,
                                                                             std::shared_ptr<PageRepository> pages) {
  // Expects an object that is already resolved: a reference is not followed here and gives
  // nullptr.
  if (!object || object->GetType() != PDF_Obj_Dict) return nullptr;
  auto state = std::make_shared<CGraphics_State>();
  // The reference has to be in place before Load, because DoLoad asks IsIndirect() whether to keep
  // unread entries or to flag the state as unapplied.
  state->SetReference(reference);
  state->Load(object, GetRepository(), std::move(pages));
  return state;
}

}  // namespace Core
