#include "fonts/resources/FontRepository.h"

#include "core/PDFCore.h"
#include "file/PDFFile.h"
#include "fonts/faces/FreeTypeFace.h"
#include "objects/PDFObject.h"
#include "resources/Repository.h"

namespace Core {

std::shared_ptr<FontResource> FontRepository::LoadDirectResource(const PDFObject* object, const PDFObjectReference*,
                                                                 std::shared_ptr<PageRepository> pages) {
  CFree_Type* freeType = GetFreeType();
  if (!freeType) return nullptr;
  std::shared_ptr<FontResource> font = FontResource::MakeFont(GetRepository(), *freeType, object);
  if (font) font->Load(object, GetRepository(), std::move(pages));
  return font;
}

// The document repository's font operations live here, above the resources
// library, with the classes they make.

namespace {

std::shared_ptr<Resource> LoadFontDoor(Repository& repository, const PDFObject* object,
                                       std::shared_ptr<PageRepository> pages) {
  return repository.LoadFontResource(object, std::move(pages));
}

bool InsertFontDoor(Repository& repository, const std::shared_ptr<Resource>& resource, uint32_t number) {
  std::shared_ptr<FontResource> font = std::dynamic_pointer_cast<FontResource>(resource);
  return font && repository.GetFontRepository().SetResource(number, font);
}

}  // namespace

void InstallFontDoors() {
  Repository::m_FontDoors.load = LoadFontDoor;
  Repository::m_FontDoors.insert = InsertFontDoor;
}

FontRepository& Repository::GetFontRepository() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (!fonts_)
    // Releasing the repository unloads every font it cached.
    fonts_ = std::shared_ptr<FontRepository>(new FontRepository(*this), [](FontRepository* fonts) {
      fonts->UnloadAll();
      delete fonts;
    });
  return *fonts_;
}

std::shared_ptr<FontResource> Repository::LoadFontResource(const PDFObject* object,
                                                           std::shared_ptr<PageRepository> pages) {
  if (!object) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(lock_);
  std::shared_ptr<FontResource> font = GetFontRepository().LoadResource(object, std::move(pages));
  if (font) InsertFontIntoDocFontList(font);
  return font;
}

void Repository::InsertFontIntoDocFontList(const std::shared_ptr<FontResource>& font) {
  _InsertDocFontIntoFontList(docFontList_, font);
  _InsertDocFontIntoFontList(allFontList_, font);
}

void Repository::_InsertDocFontIntoFontList(FontFamilyList& list, const std::shared_ptr<FontResource>& font) {
  if (!font) return;
  FontFamily& family = list[font->GetFamilyHandle()];
  const int style = font->GetFontStyle();
  if (style < 0 || style >= FontFamily::kStyleCount) return;
  std::shared_ptr<FontHandle> handle = family.GetHandle(style);
  if (!handle) {
    handle = std::make_shared<FontHandle>();
    family.SetHandle(style, handle);
  }
  handle->documentFont = font;
}

std::shared_ptr<FontResource> Repository::GetStandardFont(std::shared_ptr<FontResource>& cached, const char* baseFont) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (cached && cached->GetReference() && file_->CheckObjByID(cached->GetReference()->GetNumber())) return cached;
  cached.reset();
  // Times comes from the installed Times New Roman (or its stand-in) when
  // there is one, without the fallback to this very font.
  if (&cached == &timesFont_) {
    cached = ChooseFromFamily(sysFontList_, FontFamilyHandle{L"Times New Roman", FontFamilyHandle::kTrueType},
                              FontFamily::kRegular, true, false);
    if (cached) return cached;
  }
  // A font without descriptor, widths or program: the standard font store
  // supplies them as it loads.
  auto* dict = new PDFObjectDict();
  dict->Put("Type", PDFObjectName("Font"));
  dict->Put("Subtype", PDFObjectName("Type1"));
  dict->Put("BaseFont", PDFObjectName(baseFont));
  std::shared_ptr<PDFObjectReference> reference = file_->AddIndirectObject(dict);
  if (reference) cached = LoadFontResource(reference.get(), nullptr);
  return cached;
}

std::shared_ptr<FontResource> Repository::GetTimesFont() { return GetStandardFont(timesFont_, "Times-Roman"); }

std::shared_ptr<FontResource> Repository::GetHelveticaFont() { return GetStandardFont(helveticaFont_, "Helvetica"); }

std::shared_ptr<FontResource> Repository::GetZapfDingbatsFont() {
  return GetStandardFont(zapfDingbatsFont_, "ZapfDingbats");
}

}  // namespace Core
