// The rules that pick an installed font in place of a PDF font without a
// usable program, or for a typed character the chosen font lacks.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fonts/faces/CIDSystemInfo.h"
#include "fonts/faces/FontCatalogue.h"
#include "fonts/faces/FontDescription.h"
#include "fonts/faces/FontFamily.h"

namespace Core {

class FreeTypeFace;

class FontHelper {
 public:
  // Candidate family names, subset tags removed.
  static std::set<std::wstring> GetSubstituteFonts(const std::shared_ptr<FreeTypeFace>& face,
                                                   const FontFamilyHandle& handle);
  static std::set<std::wstring> GetSubstituteFonts(const FontFamilyHandle& handle);
  static void RemovePrefix(const std::vector<std::wstring>& names, std::set<std::wstring>& out);

  // fontName: the PDF font name in UTF-8. True, with out filled, when an
  // installed font was chosen; out is left alone otherwise.
  static bool GetSubsituteFontEx(const std::string& fontName, const std::shared_ptr<const FontDescription>& description,
                                 const CIDSystemInfo* cidInfo, const FontSource& catalogue, SystemFontInfo& out);
  // The families the system's font configuration puts in place of a family
  // it knows (metric-compatible ones first, then those of the class it files
  // the name under), best first; empty for a name it does not know. Tests
  // replace it.
  using FamilyAliases = std::vector<std::wstring> (*)(const std::wstring& family);
  static FamilyAliases m_FamilyAliases;
  static std::vector<std::wstring> ConfiguredFamilies(const std::wstring& family);
  // The family part of a PDF font name: no subset tag, nothing from the
  // first comma or hyphen on.
  static std::wstring FamilyKey(const std::wstring& fontName);
  static bool GetDefaultFontForChar(wchar_t character, bool serif, const FontSource& catalogue, SystemFontInfo& out);
  // The PostScript names of installed fonts whose character set holds the
  // character, best first for a serif or sans-serif face of the style (bit 0
  // bold, bit 1 italic), at most a few. Tests replace it.
  using FontsWithChar = std::vector<std::wstring> (*)(wchar_t character, bool serif, int style);
  static FontsWithChar m_FontsWithChar;
  static std::vector<std::wstring> ConfiguredFontsWithChar(wchar_t character, bool serif, int style);
  // For a character the default font lacks: the catalogue's entries of the
  // installed fonts that have it, best first; empty when none has.
  static std::vector<SystemFontInfo> GetInstalledFontsWithChar(wchar_t character, bool serif, int style,
                                                               const FontSource& catalogue);
};

std::wstring _GetSystemFontNameForCIDInfo(const CIDSystemInfo& info, bool serif);
std::wstring _GetSystemFontNameForChar(wchar_t character, bool serif);

}  // namespace Core
