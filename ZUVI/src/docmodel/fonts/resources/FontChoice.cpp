// The document repository's font choice: by family and style, among
// substitute names, and per typed character; and a page repository's font
// for a set of font attributes.
#include <mutex>

#include "fonts/faces/FontCatalogue.h"
#include "fonts/faces/FontHelper.h"
#include "fonts/resources/FontRepository.h"
#include "fonts/resources/TextFont.h"
#include "resources/PageRepository.h"
#include "resources/Repository.h"

namespace Core {

namespace {

// The family of the handle; a platform family this system lacks (Times New
// Roman, MS Gothic, ...) is looked for under its installed stand-in.
const FontFamily* FindFamily(const FontFamilyList& list, const FontFamilyHandle& handle) {
  auto it = list.find(handle);
  if (it == list.end()) it = list.find(FontFamilyHandle{FontStandIn(handle.familyName), handle.fontType});
  return it == list.end() ? nullptr : &it->second;
}

// The first handle of the style's fallback row that the family has.
std::shared_ptr<FontHandle> HandleForStyle(const FontFamily& family, int style) {
  if (style < 0 || style >= FontFamily::kStyleCount) style = FontFamily::kRegular;
  for (int s : fallbackStyles[style])
    if (const std::shared_ptr<FontHandle>& handle = family.GetHandle(s)) return handle;
  return nullptr;
}

FontFamily::Styles StyleOf(int style) {
  return style >= 0 && style < FontFamily::kStyleCount ? static_cast<FontFamily::Styles>(style)
                                                       : FontFamily::kRegular;
}

// A substitute found by name stands in only in the style of the font it
// replaces: a family installed without its regular face (whose regular is
// named "Book" or "Roman", say) would otherwise put typed letters in bold.
bool Matches(const std::shared_ptr<FontResource>& found, FontFamily::Styles style, wchar_t character) {
  return found && StyleOf(found->GetFontStyle()) == style && found->IsHaveGlyph(character);
}

}  // namespace

std::shared_ptr<FontResource> Repository::ChooseFromFamily(const FontFamilyList& list, const FontFamilyHandle& handle,
                                                           FontFamily::Styles style, bool subset,
                                                           bool documentFirst) {
  const FontFamily* family = FindFamily(list, handle);
  if (!family) return nullptr;
  // Only the first style the family has is tried.
  const std::shared_ptr<FontHandle> chosen = HandleForStyle(*family, style);
  if (!chosen) return nullptr;
  if (documentFirst && chosen->documentFont) return chosen->documentFont;
  if (chosen->installedFont) return chosen->installedFont;
  if (chosen->name.empty()) return nullptr;
  std::shared_ptr<FontResource> made = GetFontRepository().MakeSystemFont(chosen->name);
  if (made) {
    chosen->installedFont = made;
    made->SetNeedsSubsetting(subset);
  }
  return made;
}

std::shared_ptr<FontResource> Repository::GetSystemFont(const FontFamilyHandle& handle, FontFamily::Styles style,
                                                        bool subset) {
  std::lock_guard<std::recursive_mutex> lock(fontListsLock_);
  MakeSysFontList_Locked();
  if (std::shared_ptr<FontResource> font = ChooseFromFamily(sysFontList_, handle, style, subset, false)) return font;
  return GetTimesFont();
}

std::shared_ptr<FontResource> Repository::GetTimesSystemFont() {
  std::lock_guard<std::recursive_mutex> lock(fontListsLock_);
  return GetSystemFont(FontFamilyHandle{L"Times New Roman", FontFamilyHandle::kTrueType}, FontFamily::kRegular, true);
}

std::shared_ptr<FontResource> Repository::GetDefaultFont() { return GetTimesSystemFont(); }

std::shared_ptr<FontResource> Repository::GetFont(const FontFamilyHandle& handle, FontFamily::Styles style,
                                                  bool subset) {
  std::lock_guard<std::recursive_mutex> lock(fontListsLock_);
  MakeSysFontList_Locked();
  if (std::shared_ptr<FontResource> font = ChooseFromFamily(allFontList_, handle, style, subset, true)) return font;
  return GetTimesFont();
}

std::shared_ptr<FontResource> Repository::GetSubsituteSystemFont(const std::set<std::wstring>& names,
                                                                 FontFamilyHandle::FontTypes type,
                                                                 FontFamily::Styles style) {
  std::lock_guard<std::recursive_mutex> lock(fontListsLock_);
  MakeSysFontList_Locked();
  for (const std::wstring& name : names) {
    auto it = sysFontList_.find(FontFamilyHandle{name, type});
    if (it == sysFontList_.end() || !HandleForStyle(it->second, style)) continue;
    // The first family with a style ends the search, font or not.
    return ChooseFromFamily(sysFontList_, it->first, style, true, false);
  }
  return nullptr;
}

std::shared_ptr<FontResource> Repository::SelectFontToRepresentChar(const std::shared_ptr<FontResource>& font,
                                                                    wchar_t character, FontFauxType& faux) {
  if (!font) return nullptr;
  if (character == L'\n' || character == L'\r') character = L' ';
  // An embedded subset lacks the glyphs it was not made with, whatever it
  // happens to hold; widths that give the character no advance would have
  // it drawn over the next one.
  if (!font->IsEmbeddedSubset() && font->IsHaveGlyph(character) &&
      font->GivesAdvance(font->ToCharCode(character))) {
    faux = kFauxOwnFont;
    return font;
  }
  if (font->IsType3Font()) return nullptr;
  const std::shared_ptr<FontSource> catalogue = m_SysFonts;
  if (!catalogue) return nullptr;
  const FontFamily::Styles style = StyleOf(font->GetFontStyle());

  if (font->GetSubstitution() != FontResource::kInstalledSubstitute) {
    const std::set<std::wstring> names = font->GetSubstituteFont();
    const auto type = static_cast<FontFamilyHandle::FontTypes>(font->GetFamilyHandle().fontType);
    for (const SystemFontInfo& entry : *catalogue) {
      if (!names.count(entry.postScriptName) && !names.count(entry.systemName) && !names.count(entry.familyName))
        continue;
      std::shared_ptr<FontResource> found =
          GetSubsituteSystemFont({entry.postScriptName, entry.systemName, entry.familyName}, type, style);
      if (Matches(found, style, character)) {
        faux = kFauxSubstitute;
        return found;
      }
    }
    if (std::shared_ptr<const FontDescription> description = font->GetFontDescriptor()) {
      SystemFontInfo info;
      if (FontHelper::GetSubsituteFontEx(description->fontName, description, nullptr, *catalogue, info)) {
        std::shared_ptr<FontResource> found =
            GetSystemFont(FontFamilyHandle{info.familyName, FontFamilyHandle::kTrueType}, StyleOf(info.style), true);
        if (Matches(found, style, character)) {
          faux = kFauxSubstitute;
          return found;
        }
      }
    }
  }

  SystemFontInfo info;
  if (FontHelper::GetDefaultFontForChar(character, font->IsSerif(), *catalogue, info)) {
    std::shared_ptr<FontResource> found =
        GetSystemFont(FontFamilyHandle{info.familyName, FontFamilyHandle::kTrueType}, style, true);
    if (found && found->IsHaveGlyph(character)) {
      faux = kFauxDefaultForChar;
      return found;
    }
  }
  // The default of the character's block lacks it (mathematical letters,
  // scripts the table does not name): any installed font that has it, in
  // the face that has it.
  for (const SystemFontInfo& entry :
       FontHelper::GetInstalledFontsWithChar(character, font->IsSerif(), style, *catalogue)) {
    std::shared_ptr<FontResource> found = GetSystemFont(
        FontFamilyHandle{entry.familyName, static_cast<FontFamilyHandle::FontTypes>(entry.fontType)},
        StyleOf(entry.style), true);
    if (found && found->IsHaveGlyph(character)) {
      faux = kFauxDefaultForChar;
      return found;
    }
  }
  return nullptr;
}

CCore_Font PageRepository::GetFont(const FontAttributes& attributes) {
  std::shared_ptr<FontResource> font =
      repository_.GetFont(attributes.family, StyleOf(attributes.style), true);
  const std::string name = InsertResource(font);
  return CCore_Font(font, name);
}

}  // namespace Core
