// Widths of codes typed into a document's own fonts. A font written for the
// characters its document used lists widths for those alone; every reader
// gives a code outside the list the font's default (a CID font's /DW, a
// simple font's /MissingWidth), which is seldom the width of the glyph that
// draws it. A typed code takes the advance of the face that draws it, and
// the font's dictionary is written again with that width when a save finds
// the code used, so that the saved file sets the letter where the model laid
// it out.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "file/PDFFile.h"
#include "fonts/faces/FreeTypeFace.h"
#include "fonts/resources/CIDFontResource.h"
#include "fonts/resources/FontRepository.h"
#include "fonts/resources/SimpleFontResource.h"
#include "fonts/resources/Type0FontResource.h"
#include "objects/PDFObject.h"
#include "resources/Repository.h"

namespace Core {

namespace {

// Glyph units (thousandths of an em) of a width in text space per unit of
// size, through the font matrix; and back.
float TextWidthOf(const Math::Matrix& fontMatrix, float glyphUnits) {
  Math::Point p{glyphUnits, 0}, origin{0, 0};
  fontMatrix.Apply(p);
  fontMatrix.Apply(origin);
  return p.x - origin.x;
}

// The face's advance of the glyph in whole glyph units; 0 when it has none.
float WholeAdvance(const FreeTypeFace& face, unsigned glyph) {
  const float advance = std::round(face.GetGlyphWidth(glyph));
  return std::isfinite(advance) && advance > 0 ? advance : 0;
}

}  // namespace

// ------------------------------------------------------------ CID fonts

void Type0FontResource::KeepTypedWidth(const Codes& code) {
  std::uint32_t cid = 0;
  // Without a collection the last resort reads CIDs as glyph numbers of a
  // font that is not this one: its advances say nothing of what the CIDs
  // stand for. A vertical font advances by its vertical metrics, which /W
  // does not hold. Only a descendant of its own object can be written again.
  if (!descendant_ || !descendant_->GetReference() || IsVerticalMode() ||
      (GetSubstitution() == kLastResort && !GetCollectionCMap()) || !FirstCid(code, cid) || cid > kMaxCid ||
      descendant_->GetWidths().count(cid))
    return;
  const std::shared_ptr<FreeTypeFace>& face = descendant_->GetFace();
  const unsigned glyph = face ? GetGlyphIndex(code) : 0;
  const float advance = glyph != 0 ? WholeAdvance(*face, glyph) : 0;
  if (advance == 0) return;
  std::unique_lock<std::shared_mutex> lock(typed_->widthsLock);
  typed_->widths.emplace(cid, TextWidthOf(GetFontMatrix(), advance));
  ++typed_->typedCount[cid];
  typed_->hasWidths.store(true, std::memory_order_release);
}

void Type0FontResource::DropTypedWidth(const Codes& code) {
  std::uint32_t cid = 0;
  if (!typed_->hasWidths.load(std::memory_order_acquire) || !FirstCid(code, cid)) return;
  std::unique_lock<std::shared_mutex> lock(typed_->widthsLock);
  const auto it = typed_->typedCount.find(cid);
  if (it == typed_->typedCount.end() || --it->second > 0) return;
  typed_->typedCount.erase(it);
  typed_->widths.erase(cid);
}

bool Type0FontResource::TypedWidth(std::uint32_t cid, float& width) const {
  if (!typed_->hasWidths.load(std::memory_order_acquire)) return false;
  std::shared_lock<std::shared_mutex> lock(typed_->widthsLock);
  auto it = typed_->widths.find(cid);
  if (it == typed_->widths.end()) return false;
  width = it->second;
  return true;
}

void Type0FontResource::SaveTypedWidths(PDFFile& file) const {
  if (!typed_->hasWidths.load(std::memory_order_acquire) || !descendant_) return;
  // In /W units: thousandths of text space, as the subset writer has them.
  std::map<std::uint16_t, float> added;
  for (const Codes& code : GetUsedCodes()) {
    std::uint32_t cid = 0;
    float width = 0;
    if (FirstCid(code, cid) && cid <= kMaxCid && TypedWidth(cid, width))
      added[static_cast<std::uint16_t>(cid)] = std::round(width * 1000);
  }
  const PDFObjectReference* reference = descendant_->GetReference();
  const PDFObject* object = reference ? file.GetObjByRef(*reference) : nullptr;
  const PDFObjectDict* read = object ? object->GetDirect<PDFObjectDict>(file) : nullptr;
  if (!read) return;
  std::lock_guard<std::mutex> lock(typed_->savedLock);
  // With no typed width left, an earlier save's list goes back to the
  // file's own (the typing was undone).
  if (added.empty() && !typed_->readKept) return;
  if (!typed_->readKept) {
    const PDFObjectArray* w = read->FindDirectP<PDFObjectArray>(file, "W");
    typed_->read.reset(w ? w->Clone() : nullptr);
    typed_->readKept = true;
  }
  // The file's own groups first, then those of the typed CIDs, which the
  // file's leave out: a reader takes them in any order.
  std::unique_ptr<PDFObjectArray> widths(typed_->read ? static_cast<PDFObjectArray*>(typed_->read->Clone())
                                                    : new PDFObjectArray());
  std::unique_ptr<PDFObjectArray> groups(FontRepository::CreateWidthsArray(added));
  for (const PDFObject* element : groups->Elements()) widths->Add(*element);
  auto* written = static_cast<PDFObjectDict*>(read->Clone());
  if (widths->Count() > 0 || typed_->read) written->Put("W", *widths);
  else delete written->Remove("W");
  file.ChangeIndirectObject(reference->GetNumber(), written);
}

// ---------------------------------------------------------- simple fonts

void SymbolFontResource::KeepTypedWidth(const Codes& code) {
  const std::uint32_t i = GetCharId(code);
  const bool listed = i >= firstChar_ && i - firstChar_ < widths_.size();
  // Only a list the dictionary holds can grow; built-in metrics have no list
  // to grow, and a code it lists keeps its width.
  const std::shared_ptr<PDFObject>& dictionary = GetFontDictionary();
  const auto* dict = dictionary && dictionary->GetType() == PDF_Obj_Dict
                         ? static_cast<const PDFObjectDict*>(dictionary.get())
                         : nullptr;
  if (listed || !face_ || i >= kCodes || !dict || !dict->Find("FirstChar") || !dict->Find("Widths")) return;
  const unsigned glyph = GetGlyphIndex(code);
  const float advance = glyph != 0 ? WholeAdvance(*face_, glyph) : 0;
  if (advance == 0) return;
  typed_->widths[i].store(TextWidthOf(GetFontMatrix(), advance), std::memory_order_relaxed);
  typed_->typedCount[i].fetch_add(1, std::memory_order_relaxed);
  typed_->hasWidths.store(true, std::memory_order_release);
}

void SymbolFontResource::DropTypedWidth(const Codes& code) {
  const std::uint32_t i = GetCharId(code);
  if (i >= kCodes || typed_->typedCount[i].load(std::memory_order_relaxed) <= 0) return;
  if (typed_->typedCount[i].fetch_sub(1, std::memory_order_relaxed) == 1)
    typed_->widths[i].store(0, std::memory_order_relaxed);
}

PDFObjectDict* SymbolFontResource::WithTypedWidths(PDFFile& file, const PDFObjectDict& dict) const {
  if (!typed_->hasWidths.load(std::memory_order_acquire)) return nullptr;
  std::map<std::uint32_t, float> added;  // glyph units
  for (const Codes& code : GetUsedCodes()) {
    const std::uint32_t i = GetCharId(code);
    const float width = i < kCodes ? typed_->widths[i].load(std::memory_order_relaxed) : 0;
    if (width > 0) added[i] = std::round(width * 1000);
  }
  const PDFObjectNumber* firstChar = dict.FindDirectP<PDFObjectNumber>(file, "FirstChar");
  const PDFObjectArray* widths = dict.FindDirectP<PDFObjectArray>(file, "Widths");
  if (!firstChar || !widths) return nullptr;
  std::lock_guard<std::mutex> lock(typed_->savedLock);
  std::map<std::uint32_t, float>& entered = typed_->written;
  if (added.empty() && entered.empty()) return nullptr;
  // The list as the file has it now: a save before this one may have grown
  // it already, so its entries stand as written, but for those a save added
  // for a code no longer typed (its typing undone), which read as unlisted.
  long long first = firstChar->GetInt();
  long long last = first + static_cast<long long>(widths->Count()) - 1;
  const long long listedFirst = first;
  const auto entry = [&](long long c) -> const PDFObjectNumber* {
    if (c < listedFirst || c - listedFirst >= static_cast<long long>(widths->Count())) return nullptr;
    const PDFObject* element = widths->Get(static_cast<std::size_t>(c - listedFirst));
    return element ? element->GetDirect<PDFObjectNumber>(file) : nullptr;
  };
  const auto unlisted = [&](long long c) {
    const auto it = c >= 0 ? entered.find(static_cast<std::uint32_t>(c)) : entered.end();
    if (it == entered.end() || added.count(it->first)) return false;
    const PDFObjectNumber* number = entry(c);
    return number && number->GetReal() == it->second;
  };
  bool dropped = false;
  for (; first <= last && unlisted(first); ++first) dropped = true;
  for (; last >= first && unlisted(last); --last) dropped = true;
  for (long long c = first; c <= last && !dropped; ++c) dropped = unlisted(c);
  if (added.empty() && !dropped) return nullptr;
  if (first > last && added.empty()) return nullptr;
  const long long from = first > last ? added.begin()->first
                                      : added.empty() ? first
                                                      : std::min(first, static_cast<long long>(added.begin()->first));
  const long long to = first > last ? added.rbegin()->first
                                    : added.empty() ? last
                                                    : std::max(last, static_cast<long long>(added.rbegin()->first));
  const std::shared_ptr<const FontDescription> description = GetFontDescriptor();
  const float missing = description ? description->missingWidth : 0;
  std::map<std::uint32_t, float> nowWritten;
  auto grown = std::make_unique<PDFObjectArray>(static_cast<unsigned long>(to - from + 1));
  for (long long c = from; c <= to; ++c) {
    const auto code = static_cast<std::uint32_t>(c);
    const auto ours = entered.find(code);
    // An entry a save put in between the list and a typed code gives way to
    // a code typed there since.
    const bool retyped = ours != entered.end() && added.count(code);
    if (c >= first && c <= last && !unlisted(c) && !retyped) {
      const PDFObjectNumber* number = entry(c);
      grown->Add_Opt(number ? number->Clone() : new PDFObjectInt(0));
      if (ours != entered.end()) nowWritten.insert(*ours);
    } else if (auto it = added.find(code); it != added.end()) {
      grown->Add_Opt(new PDFObjectInt(static_cast<long long>(it->second)));
      nowWritten[code] = it->second;
    } else {
      // A code between the old list and a typed one keeps the width every
      // reader gave it before.
      grown->Add_Opt(new PDFObjectReal(missing));
      nowWritten[code] = missing;
    }
  }
  entered = std::move(nowWritten);
  auto* written = static_cast<PDFObjectDict*>(dict.Clone());
  written->Put("FirstChar", PDFObjectInt(from));
  written->Put("LastChar", PDFObjectInt(to));
  written->Put("Widths", *grown);
  return written;
}

PDFObject* SymbolFontResource::DoSave(Repository& repository, ISaveContext* context) const {
  if (!typed_->hasWidths.load(std::memory_order_acquire)) return FontResource::DoSave(repository, context);
  PDFFile& file = *repository.GetPdfFile();
  if (const PDFObjectReference* reference = GetReference()) {
    const PDFObject* current = file.GetObjByRef(*reference);
    const PDFObjectDict* dict = current ? current->GetDirect<PDFObjectDict>(file) : nullptr;
    if (PDFObjectDict* written = dict ? WithTypedWidths(file, *dict) : nullptr)
      file.ChangeIndirectObject(reference->GetNumber(), written);
    return reference->Clone();
  }
  const std::shared_ptr<PDFObject>& dictionary = GetFontDictionary();
  const PDFObjectDict* dict = dictionary ? dictionary->GetDirect<PDFObjectDict>(file) : nullptr;
  if (PDFObjectDict* written = dict ? WithTypedWidths(file, *dict) : nullptr) return written;
  return FontResource::DoSave(repository, context);
}

}  // namespace Core
