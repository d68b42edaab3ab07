/*
 * Picks the class for a font dictionary, does the part of loading that all fonts share, and
 * converts between characters and codes. Loading forgets the old handles, keeps a clone of the
 * object, finds or parses the ToUnicode map, and only then calls the subclass's InitializeFont.
 * Once a map is set it alone answers in both directions, and the subclass's encoding is asked only
 * when there is none. Parsed maps are listed with the font repository, so that other fonts with
 * the same map can use the same object.
 */
#include "fonts/resources/FontResource.h"

#include <cctype>
#include <cstddef>
#include <exception>
#include <stdexcept>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "fonts/cmaps/FontCMap.h"
#include "fonts/resources/FontRepository.h"
#include "fonts/resources/TrueTypeFontResource.h"
#include "fonts/resources/Type0FontResource.h"
#include "fonts/resources/Type1FontResource.h"
#include "fonts/resources/Type3FontResource.h"
#include "logger/Logger.h"
#include "objects/PDFObject.h"
#include "resources/Repository.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace Core {

FontResource::FontResource(int uniqueId)
    : Resource(kFont, uniqueId), handleSlots_(new HandleSlot[kHandleStripes]) {}

std::size_t FontResource::HandleStripeOfThisThread() {
  // One counter serves all fonts, so a thread has the same stripe in each of them. With 8 stripes
  // the ninth thread to ask gets 8 % 8 = 0 and joins the first, so a slot still needs its lock.
  static std::atomic<std::size_t> next{0};
  thread_local const std::size_t stripe = next.fetch_add(1, std::memory_order_relaxed) % kHandleStripes;
  return stripe;
}

FontResource::~FontResource() = default;

namespace {
// Every program that handles fonts has this file linked in.
[[maybe_unused]] const bool kFontDoorsInstalled = (InstallFontDoors(), true);
}  // namespace

std::shared_ptr<FontResource> FontResource::MakeFont(Repository& repository, CFree_Type& freeType,
                                                     const PDFObject* object) {
  if (!object) return nullptr;
  PDFFile& file = *repository.GetPdfFile();
  const PDFObjectDict* dict = object->GetDirect<PDFObjectDict>(file);
  if (!dict) return nullptr;
  const std::string subtype = dict->FindDirect<PDFObjectName>(file, "Subtype")->GetName();
  if (subtype == "TrueType") return std::make_shared<TrueTypeFontResource>(freeType);
  if (subtype == "Type0")
    return std::make_shared<Type0FontResource>(freeType, Type0FontResource::DescendantTypeOf(*dict, file));
  if (subtype == "Type3") return std::make_shared<Type3FontResource>(freeType);
  // Type1, MMType1 and every subtype without a class of its own.
  return std::make_shared<Type1FontResource>(freeType);
}

FontResource::Codes FontResource::EncodeCharacter(wchar_t character) const {
  if (toUnicode_) return toUnicode_->UnicodeToCid(character);
  return ToCharCodeFromEncoding(character);
}

FontResource::Codes FontResource::ToCharCode(wchar_t character) const {
  // Only the ASCII letters change, as the classic C locale has it.
  if (IsAllCap() && character >= L'a' && character <= L'z') character = character - L'a' + L'A';
  // In an all-capitals font 'b' has become 0x62 - 0x61 + 0x41 = 0x42, 'B', before it is looked up.
  Codes code = EncodeCharacter(character);
  if (code.empty()) code.assign(1, '\0');
  return code;
}

// Tells a character that has no code from one that has, which ToCharCode's result cannot: there a
// missing code comes back as the byte 0.
bool FontResource::IsHaveCharCode(wchar_t character) const { return !EncodeCharacter(character).empty(); }

wchar_t FontResource::ToUnicode(const Codes& code) const {
  // The first character of the mapping: a surrogate pair is one character,
  // and a glyph holds it whole.
  if (toUnicode_) return FirstCharacter(toUnicode_->CidToUnicode(code));
  return ToUnicodeFromEncoding(code);
}

float FontResource::GetSpaceWidth() const {
  float width = spaceWidth_.load(std::memory_order_relaxed);
  // 0 stands for "not measured yet". Threads that get here together each measure and store the
  // same width, so no lock is needed; a font whose space really is 0 wide is measured at every
  // call.
  if (width == 0) {
    width = GetGlyphWidth(ToCharCode(L' '));
    spaceWidth_.store(width, std::memory_order_relaxed);
  }
  return width;
}

void FontResource::LoadGlyphs(std::shared_ptr<PageRepository>) {
  throw std::logic_error("UpdateGlyphDescription called for non Type3 font.");
}

void FontResource::DoLoad(const PDFObject* object, Repository& repository, std::shared_ptr<PageRepository>) {
  for (std::size_t stripe = 0; stripe < kHandleStripes; ++stripe) {
    std::lock_guard<std::mutex> lock(handleSlots_[stripe].lock);
    handleSlots_[stripe].handle = nullptr;
  }
  dictionary_.reset(object ? object->Clone() : nullptr);
  PDFFile& file = *repository.GetPdfFile();
  const PDFObjectDict* dict = object ? object->GetDirect<PDFObjectDict>(file) : nullptr;
  if (!dict) return;
  if (PDFObject* toUnicode = dict->FindDirectP<PDFObject>(file, "ToUnicode")) {
    FontRepository& fonts = repository.GetFontRepository();
    auto* stream = toUnicode->GetType() == PDF_Obj_Stream ? static_cast<PDFObjectStream*>(toUnicode) : nullptr;
    ByteString encoded;
    // The encoded bytes are read before the lookup because they are half of its key. An entry that
    // is not a stream is never shared, but still goes to Load below.
    const bool shareable = stream && FontRepository::ReadShareableMap(*stream, file, encoded);
    if (std::shared_ptr<FontCMap> shared = shareable ? fonts.FindMap(*stream, encoded) : nullptr) {
      toUnicode_ = std::move(shared);
    } else {
      auto cmap = std::make_shared<FontCMap>();
      // A damaged map is dropped and the font draws through its encoding:
      // one bad digit must not cost every glyph of the font.
      try {
        if (cmap->Load(toUnicode, file, false)) {
          toUnicode_ = cmap;
                  // Listed only after Load has succeeded, so a map that failed is never handed to
                  // another font.
                  if (shareable) fonts.NoteMap(*stream, std::move(encoded), cmap);
        }
      } catch (const Exception& e) {
        ORLO_LOG(2) << L"ToUnicode map dropped: " << Utf8ToWideChar(e.GetMessage());
      } catch (const std::runtime_error& e) {
        ORLO_LOG(2) << L"ToUnicode map dropped: " << Utf8ToWideChar(e.what());
      }
    }
  }
  // Comes last, so the subclass finds the kept dictionary and the map in place.
  InitializeFont(*dict, repository);
}

PDFObject* FontResource::DoSave(Repository&, ISaveContext*) const {
  // An indirect font is saved as a reference to its object, a direct one as a copy of its
  // dictionary; a font loaded from nothing gives null.
  if (const PDFObjectReference* reference = GetReference()) return reference->Clone();
  return dictionary_ ? dictionary_->Clone() : nullptr;
}

}  // namespace Core
