#include "fonts/faces/FontHelper.h"

#include <fontconfig/fontconfig.h>
#include <unicode/uchar.h>

#include <cfloat>
#include <cwchar>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "fonts/faces/FreeTypeFace.h"
#include "util/TextConversion.h"

namespace Core {

namespace {

std::wstring RemoveSpaces(const std::wstring& s) {
  std::wstring out;
  out.reserve(s.size());
  for (wchar_t c : s)
    if (c != L' ') out += c;
  return out;
}

bool Contains(const std::wstring& haystack, const wchar_t* needle) { return haystack.find(needle) != std::wstring::npos; }

float MatchFont(const FontDescription& d, const SystemFontInfo& e) {
  bool bold;
  if (d.weight > 0)
    bold = d.weight > 400;
  else if (!d.familyName.empty())
    bold = Contains(d.familyName, L"Bold");
  else
    bold = d.fontName.find("Bold") != std::string::npos;
  const bool italic = (d.flags & FontDescription::kItalic) != 0;
  float score = 0;
  if (bold != ((e.style & 1) != 0)) score += 1000;
  if (italic != ((e.style & 2) != 0)) score += 1000;
  return score;
}

}  // namespace

namespace {
// The whole name matches [A-Z]{6}\+.+ : six capitals, a plus sign and at
// least one more character.
bool HasSubsetTag(const std::wstring& name) {
  if (name.size() < 8 || name[6] != L'+') return false;
  for (int i = 0; i < 6; ++i)
    if (name[i] < L'A' || name[i] > L'Z') return false;
  return true;
}
}  // namespace

void FontHelper::RemovePrefix(const std::vector<std::wstring>& names, std::set<std::wstring>& out) {
  for (const std::wstring& name : names) out.insert(HasSubsetTag(name) ? name.substr(7) : name);
}

std::set<std::wstring> FontHelper::GetSubstituteFonts(const std::shared_ptr<FreeTypeFace>& face,
                                                      const FontFamilyHandle& handle) {
  if (!face) return GetSubstituteFonts(handle);
  std::vector<std::wstring> names;
  const std::wstring family = face->GetFamilyName();
  if (!family.empty())
    names.push_back(family);
  else if (!handle.familyName.empty())
    names.push_back(handle.familyName);
  const std::wstring full = face->GetFullName();
  if (!full.empty()) names.push_back(full);
  std::set<std::wstring> out;
  RemovePrefix(names, out);
  return out;
}

std::set<std::wstring> FontHelper::GetSubstituteFonts(const FontFamilyHandle& handle) {
  std::vector<std::wstring> names;
  if (!handle.familyName.empty()) names.push_back(handle.familyName);
  std::set<std::wstring> out;
  RemovePrefix(names, out);
  return out;
}

namespace {

// The family list the configuration makes of one family name (the caller
// holds the lock). The rules are those of the current configuration, the
// one the installed-font catalogue lists its fonts through: a name is
// substituted only after the catalogue has been searched, so that
// configuration is loaded by then, and loading the rules on their own would
// parse every configuration file a second time. A reference is held for the
// call, as the configuration may be replaced meanwhile.
std::vector<std::wstring> SubstitutedFamilies(const std::wstring& family) {
  std::vector<std::wstring> out;
  FcConfig* config = FcConfigReference(nullptr);
  if (!config) return out;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) {
    FcConfigDestroy(config);
    return out;
  }
  const std::string utf8 = WideCharToUtf8(family);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
  if (FcConfigSubstitute(config, pattern, FcMatchPattern)) {
    FcChar8* name = nullptr;
    for (int i = 1; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i)
      out.push_back(Utf8ToWideChar(reinterpret_cast<const char*>(name)));
  }
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return out;
}

}  // namespace

std::vector<std::wstring> FontHelper::ConfiguredFamilies(const std::wstring& family) {
  // What the configuration gives a name it has no rule for: a name whose
  // list differs from it is one the configuration knows.
  static std::mutex lock;
  static std::map<std::wstring, std::vector<std::wstring>> known;
  static const std::wstring kUnknown = L"Orlo Unknown Family";
  const std::lock_guard<std::mutex> guard(lock);
  auto it = known.find(family);
  if (it != known.end()) return it->second;
  auto fallback = known.find(kUnknown);
  if (fallback == known.end()) fallback = known.emplace(kUnknown, SubstitutedFamilies(kUnknown)).first;
  std::vector<std::wstring> list = SubstitutedFamilies(family);
  if (list == fallback->second) list.clear();
  return known.emplace(family, std::move(list)).first->second;
}

FontHelper::FamilyAliases FontHelper::m_FamilyAliases = &FontHelper::ConfiguredFamilies;

std::wstring FontHelper::FamilyKey(const std::wstring& fontName) {
  std::wstring key = HasSubsetTag(fontName) ? fontName.substr(7) : fontName;
  // A PostScript name's vendor ending (ArialMT, TimesNewRomanPSMT) stays: the
  // configuration knows no such name, so the font falls to the built-in
  // standard program of its class, stretched to the file's widths. Taking the
  // ending off drew ArialMT in Liberation Sans, a face other readers here do
  // not draw it in, and missed most of the pixels they agree on.
  const std::size_t cut = key.find_first_of(L",-");
  if (cut != std::wstring::npos) key.resize(cut);
  return key;
}

bool FontHelper::GetSubsituteFontEx(const std::string& fontName,
                                    const std::shared_ptr<const FontDescription>& description,
                                    const CIDSystemInfo* cidInfo, const FontSource& catalogue, SystemFontInfo& out) {
  static const FontDescription kNoDescription;
  const FontDescription& d = description ? *description : kNoDescription;
  std::string commas = fontName;
  for (char& c : commas)
    if (c == ',') c = ' ';
  const std::wstring wide = Utf8ToWideChar(commas);
  const std::wstring compact = RemoveSpaces(wide);

  std::wstring family = d.familyName;
  if (family.empty()) {
    for (wchar_t c : compact) {
      if (std::iswalnum(static_cast<wint_t>(c))) {
        family += c;
      } else if (!std::iswspace(static_cast<wint_t>(c))) {
        break;
      }
    }
  }

  float bestScore = FLT_MAX;
  const SystemFontInfo* best = nullptr;
  for (const SystemFontInfo* e = catalogue.begin(); e != catalogue.end(); ++e) {
    const std::wstring compactSystem = RemoveSpaces(e->systemName);
    const std::wstring compactPostScript = RemoveSpaces(e->postScriptName);
    if (e->systemName == wide || e->postScriptName == wide || e->systemName == compact ||
        e->postScriptName == compact || compactSystem == wide || compactPostScript == wide) {
      out = *e;
      return true;
    }
    float score;
    if (e->familyName == family || e->systemName == family || e->postScriptName == family ||
        RemoveSpaces(e->familyName) == family || compactSystem == family || compactPostScript == family) {
      score = MatchFont(d, *e);
    } else if (!family.empty() && !e->familyName.empty() &&
               (e->familyName.find(family) != std::wstring::npos || family.find(e->familyName) != std::wstring::npos)) {
      score = MatchFont(d, *e) * 3 + 100;
    } else {
      continue;
    }
    if (score < bestScore) {
      bestScore = score;
      best = e;
    }
  }
  if (best != nullptr && bestScore < 100) {
    out = *best;
    return true;
  }
  if (cidInfo != nullptr) {
    const std::wstring name = _GetSystemFontNameForCIDInfo(*cidInfo, (d.flags & FontDescription::kSerif) != 0);
    if (!name.empty()) {
      const SystemFontInfo* found = catalogue.Find(SystemFontInfo::kTrueTypeOutlines, name);
      if (found != catalogue.end()) {
        out = *found;
        return true;
      }
    }
  }
  // A family this system lacks but knows (Times New Roman, Courier New,
  // Georgia): the first installed family put in its place that has the
  // style the description asks for, else the one coming closest. The flags decide only for names nobody knows.
  const std::wstring key = FamilyKey(d.familyName.empty() ? Utf8ToWideChar(fontName) : d.familyName);
  if (key.empty() || !m_FamilyAliases) return false;
  // A name whose style part says italic (Arial-BoldItalicMT) asks for an
  // italic face even where the descriptor's flags leave the bit out, as
  // producers writing /ItalicAngle -12 beside /Flags 32 do.
  FontDescription styled = d;
  const std::wstring wideName = Utf8ToWideChar(fontName);
  const std::size_t stylePart = wideName.find_first_of(L",-");
  if (stylePart != std::wstring::npos && (wideName.find(L"Italic", stylePart) != std::wstring::npos ||
                                          wideName.find(L"Oblique", stylePart) != std::wstring::npos))
    styled.flags |= FontDescription::kItalic;
  const SystemFontInfo* fallback = nullptr;
  float fallbackScore = FLT_MAX;
  for (const std::wstring& alias : m_FamilyAliases(key)) {
    const SystemFontInfo* chosen = nullptr;
    float chosenScore = FLT_MAX;
    for (const SystemFontInfo* e = catalogue.begin(); e != catalogue.end(); ++e) {
      if (e->familyName != alias && e->familyName != FontStandIn(alias)) continue;
      const float score = MatchFont(styled, *e);
      if (score < chosenScore) {
        chosenScore = score;
        chosen = e;
      }
    }
    if (chosen && chosenScore == 0) {
      out = *chosen;
      return true;
    }
    if (chosen && chosenScore < fallbackScore) {
      fallbackScore = chosenScore;
      fallback = chosen;
    }
  }
  if (fallback) {
    out = *fallback;
    return true;
  }
  return false;
}

bool FontHelper::GetDefaultFontForChar(wchar_t character, bool serif, const FontSource& catalogue,
                                       SystemFontInfo& out) {
  const std::wstring name = _GetSystemFontNameForChar(character, serif);
  const SystemFontInfo* found = catalogue.Find(SystemFontInfo::kTrueTypeOutlines, name);
  if (found == catalogue.end()) return false;
  out = *found;
  return true;
}

namespace {

// Enough for a font that has the character to be found when the first
// candidates cannot be loaded, without keeping a list of every font.
constexpr std::size_t kMostFontsWithChar = 8;

// The configuration's fonts with the character, best first (the caller
// holds the lock). Fonts are sorted the way the configuration matches a
// family: the character set ranks before the family, so fonts that have the
// character come first and, among them, the class and style asked for.
std::vector<std::wstring> SortedFontsWithChar(wchar_t character, bool serif, int style) {
  std::vector<std::wstring> out;
  FcConfig* config = FcConfigReference(nullptr);
  if (!config) return out;
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* wanted = FcCharSetCreate();
  if (pattern && wanted && FcCharSetAddChar(wanted, static_cast<FcChar32>(character))) {
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(serif ? "serif" : "sans-serif"));
    FcPatternAddInteger(pattern, FC_WEIGHT, (style & 1) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, (style & 2) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    if (FcConfigSubstitute(config, pattern, FcMatchPattern)) {
      FcDefaultSubstitute(pattern);
      FcResult result = FcResultNoMatch;
      if (FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result)) {
        for (int i = 0; i < sorted->nfont && out.size() < kMostFontsWithChar; ++i) {
          FcPattern* font = sorted->fonts[i];
          FcCharSet* has = nullptr;
          FcChar8* name = nullptr;
          if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch ||
              !FcCharSetHasChar(has, static_cast<FcChar32>(character)))
            continue;
          if (FcPatternGetString(font, FC_POSTSCRIPT_NAME, 0, &name) != FcResultMatch) continue;
          out.push_back(Utf8ToWideChar(reinterpret_cast<const char*>(name)));
        }
        FcFontSetDestroy(sorted);
      }
    }
  }
  if (wanted) FcCharSetDestroy(wanted);
  if (pattern) FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return out;
}

}  // namespace

std::vector<std::wstring> FontHelper::ConfiguredFontsWithChar(wchar_t character, bool serif, int style) {
  // Sorting every installed font takes milliseconds; a character typed
  // again asks again.
  static std::mutex lock;
  static std::map<std::tuple<wchar_t, bool, int>, std::vector<std::wstring>> known;
  const std::lock_guard<std::mutex> guard(lock);
  const auto key = std::make_tuple(character, serif, style);
  auto it = known.find(key);
  if (it == known.end()) it = known.emplace(key, SortedFontsWithChar(character, serif, style)).first;
  return it->second;
}

FontHelper::FontsWithChar FontHelper::m_FontsWithChar = &FontHelper::ConfiguredFontsWithChar;

std::vector<SystemFontInfo> FontHelper::GetInstalledFontsWithChar(wchar_t character, bool serif, int style,
                                                                  const FontSource& catalogue) {
  std::vector<SystemFontInfo> out;
  for (const std::wstring& name : m_FontsWithChar(character, serif, style)) {
    for (std::int32_t type : {SystemFontInfo::kTrueTypeOutlines, SystemFontInfo::kPostScriptOutlines}) {
      const SystemFontInfo* found = catalogue.FindByPostScriptName(type, name);
      if (found == catalogue.end()) continue;
      out.push_back(*found);
      break;
    }
  }
  return out;
}

std::wstring _GetSystemFontNameForCIDInfo(const CIDSystemInfo& info, bool serif) {
  if (info.ordering == "Japan1") return serif ? L"MS Mincho" : L"MS PGothic";
  if (info.ordering == "CNS1") return L"MingLiU";
  if (info.ordering == "GB1") return L"SimSun";
  if (info.ordering == "Korea1") return serif ? L"DotumChe" : L"GulimChe";
  return serif ? L"Times New Roman" : L"Arial";
}

std::wstring _GetSystemFontNameForChar(wchar_t character, bool serif) {
  switch (ublock_getCode(static_cast<UChar32>(character))) {
    case UBLOCK_ARMENIAN:
    case UBLOCK_GEORGIAN:
      return L"Sylfaen";
    case UBLOCK_DEVANAGARI:
    case UBLOCK_DEVANAGARI_EXTENDED:
      return L"Mangal";
    case UBLOCK_TAMIL:
      return L"Latha";
    case UBLOCK_THAI:
      return L"Tahoma";
    case UBLOCK_IPA_EXTENSIONS:
    case UBLOCK_KANGXI_RADICALS:
    case UBLOCK_HIRAGANA:
    case UBLOCK_KATAKANA:
    case UBLOCK_CJK_UNIFIED_IDEOGRAPHS:
      return serif ? L"MS Mincho" : L"MS Gothic";
    case UBLOCK_HANGUL_SYLLABLES:
      return serif ? L"Batang" : L"Mangul Gothic";
    default:
      return serif ? L"Times New Roman" : L"Arial";
  }
}

}  // namespace Core
