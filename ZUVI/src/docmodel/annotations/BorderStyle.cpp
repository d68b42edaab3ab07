/*
 * Converts border settings between PDF dictionaries and memory: width, style and dashes in
 * BorderStyle, effect and intensity in BorderEffect. Loading overwrites only what a usable entry
 * supplies, so earlier values survive missing or malformed ones. Saving builds a new dictionary,
 * which the reference variants add to the file as an indirect object. One table of standard
 * patterns serves both to turn an id into dashes and to recognise dashes as an id.
 */
#include "annotations/BorderStyle.h"

#include <algorithm>
#include <utility>

#include "file/PDFFile.h"
#include "objects/PDFObject.h"

namespace Core {

namespace {

bool IsNumber(const PDFObject* object) {
  return object && (object->GetType() == PDF_Obj_Int || object->GetType() == PDF_Obj_Real);
}

// The cast is unchecked, so callers must have passed the object through IsNumber first.
float NumberOf(const PDFObject* object) { return static_cast<const PDFObjectNumber*>(object)->GetReal(); }

}  // namespace

const BorderStyle::PatternTable BorderStyle::m_DashPatterns = BorderStyle::CreateDashPatterns();

// GetPatternType searches this table by value, so no two ids may share the same dashes. The empty
// entry makes a border without dashes count as solid.
BorderStyle::PatternTable BorderStyle::CreateDashPatterns() {
  return {
      {PatternSolid, {}},
      {Pattern2_2, {2, 2}},
      {Pattern3_3, {3, 3}},
      {Pattern4_4, {4, 4}},
      {Pattern4_3_2_3, {4, 3, 2, 3}},
      {Pattern4_3_16_3, {4, 3, 16, 3}},
      {Pattern8_4_4_4, {8, 4, 4, 4}},
  };
}

std::vector<float> BorderStyle::GetDashPattern(DashPatterns id) {
  const auto it = m_DashPatterns.find(id);
  return it == m_DashPatterns.end() ? std::vector<float>() : it->second;
}

std::shared_ptr<BorderStyle> BorderStyle::CreateStandart(DashPatterns id) {
  return id == PatternSolid ? std::make_shared<BorderStyle>() : std::make_shared<BorderStyle>(id);
}

bool BorderStyle::Load(const PDFObjectDict& bs) {
  if (const PDFObject* w = bs.Find("W"); IsNumber(w)) width_ = NumberOf(w);
  if (const PDFObject* s = bs.Find("S"); s && s->GetType() == PDF_Obj_Name) {
    static const std::pair<const char*, EBorderStyle> kKinds[] = {
        {"S", Solid}, {"D", Dashed}, {"B", Beveled}, {"I", Inset}, {"U", Underline}};
    const std::string& name = static_cast<const PDFObjectName*>(s)->GetName();
    // An unknown style name matches nothing and leaves the style as it was.
    for (const auto& [text, kind] : kKinds)
      if (name == text) style_ = kind;
  }
  // This must follow the reading of S, because the dashes are read only for a dashed border. The
  // old dashes are dropped only once D proves to be an array.
  if (style_ == Dashed)
    if (const PDFObject* d = bs.Find("D"); d && d->GetType() == PDF_Obj_Array) {
      dash_.clear();
      LoadObjectArray(static_cast<const PDFObjectArray*>(d));
    }
  return true;
}

// Appends the numbers of nested arrays in reading order but returns the element count of the outer
// array alone: [3 [2 1]] appends 3, 2, 1 and returns 2.
unsigned BorderStyle::LoadObjectArray(const PDFObjectArray* array) {
  if (!array) return 0;
  // Depth first without recursion: a file may nest arrays as deep as it likes.
  std::vector<std::pair<const PDFObjectArray*, size_t>> stack{{array, 0}};
  while (!stack.empty()) {
    auto& [current, next] = stack.back();
    if (next >= current->Count()) {
      stack.pop_back();
      continue;
    }
    // The position advances before any push, since growing the stack invalidates the references
    // current and next.
    const PDFObject* element = current->Get(next++);
    if (IsNumber(element)) dash_.push_back(NumberOf(element));
    else if (element && element->GetType() == PDF_Obj_Array)
      stack.emplace_back(static_cast<const PDFObjectArray*>(element), 0);
  }
  return unsigned(array->Count());
}

PDFObjectDict* BorderStyle::SaveAsDictionary() const {
  auto* dict = new PDFObjectDict();
  dict->Put_Opt("W", new PDFObjectReal(width_));
  static const char* const kNames[] = {"S", "D", "B", "I", "U"};
  // The style's value indexes kNames, so the names must keep the order of the enumerators; the
  // range check guards that lookup.
  if (style_ >= Solid && style_ <= Underline) dict->Put_Opt("S", new PDFObjectName(kNames[style_]));
  auto* dash = new PDFObjectArray();
  for (float v : dash_) dash->Add_Opt(new PDFObjectReal(v));
  dict->Put_Opt("D", dash);
  return dict;
}

PDFObjectReference* BorderStyle::SaveAsReference(PDFFile& file) const {
  const auto reference = file.AddIndirectObject(SaveAsDictionary());
  return reference ? new PDFObjectReference(*reference) : nullptr;
}

// Matches length, order and exact values: {3, 3} gives Pattern3_3, while {3} is not in the table
// and falls back to PatternSolid.
BorderStyle::DashPatterns BorderStyle::GetPatternType() const {
  for (const auto& [id, dash] : m_DashPatterns)
    if (dash == dash_) return id;
  return PatternSolid;
}

bool BorderEffect::Load(const PDFObjectDict& be, PDFFile& file) {
  if (const PDFObject* s = be.Find("S"))
    if (const PDFObject* name = s->GetDirectObj(file); name && name->GetType() == PDF_Obj_Name) {
      const std::string& text = static_cast<const PDFObjectName*>(name)->GetName();
      if (text == "S") style_ = None;
      else if (text == "C") style_ = Cloudy;
    }
  if (const PDFObject* i = be.Find("I"))
    if (const PDFObject* value = i->GetDirectObj(file); IsNumber(value)) {
      const float x = NumberOf(value);
      // A value outside 0 to kMaxIntensity is ignored here and the old one kept, whereas
      // SetIntensity clamps it to the nearer limit.
      if (x >= 0 && x <= kMaxIntensity) intensity_ = x;
    }
  return true;
}

PDFObjectDict* BorderEffect::SaveAsDictionary() const {
  auto* dict = new PDFObjectDict();
  // Only Cloudy and a nonzero intensity are written, so an effect with neither gives an empty
  // dictionary.
  if (style_ == Cloudy) dict->Put_Opt("S", new PDFObjectName("C"));
  if (intensity_ != 0) dict->Put_Opt("I", new PDFObjectReal(intensity_));
  return dict;
}

PDFObjectReference* BorderEffect::SaveAsReference(PDFFile& file) const {
  const auto reference = file.AddIndirectObject(SaveAsDictionary());
  return reference ? new PDFObjectReference(*reference) : nullptr;
}

void BorderEffect::SetIntensity(float intensity) { intensity_ = std::clamp(intensity, 0.0f, kMaxIntensity); }

}  // namespace Core
