// The catalogue of installed fonts, filled once from the installed-font
// library by its first use (begin, end or a lookup) on the caller's thread;
// a use that comes while another thread fills waits for it, so none sees a
// half-filled list. Entries never change afterwards and returned pointers
// stay valid for the life of the catalogue.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class IFontSourceInfo;

struct SystemFontInfo {
  enum FontType : int { kPostScriptOutlines = 0, kTrueTypeOutlines = 1 };

  std::int32_t fontType = kPostScriptOutlines;
  std::wstring postScriptName;
  std::wstring systemName;
  std::wstring familyName;
  std::int32_t style = 0;  // bit 0 bold, bit 1 italic
};

class FontSource {
 public:
  using ListSource = std::function<const IFontSourceInfo*()>;

  // Fills from the installed-font library.
  FontSource();
  // Fills from the list that source gives (null: an empty catalogue).
  explicit FontSource(ListSource source);
  ~FontSource();
  FontSource(const FontSource&) = delete;
  FontSource& operator=(const FontSource&) = delete;

  const SystemFontInfo* begin() const;
  const SystemFontInfo* end() const;

  // Every lookup tries a platform name's installed stand-in first
  // (FontStandIn), then the name itself.
  // By PostScript name, then by system name, then by similarity.
  const SystemFontInfo* Find(std::int32_t fontType, const std::wstring& name) const;
  const SystemFontInfo* FindByPostScriptName(std::int32_t fontType, const std::wstring& name) const;
  const SystemFontInfo* FindBySystemName(std::int32_t fontType, const std::wstring& name) const;
  // The closest PostScript or system name of any type, when its edit
  // distance is at most a third of the name's length; else the first entry
  // whose name contains the wanted one; else end().
  const SystemFontInfo* FindSimilar(std::int32_t fontType, const std::wstring& name) const;

  class FontSourceData;

 private:
  std::unique_ptr<FontSourceData> data_;
};

namespace Common {
// Edit distance with unit costs.
template <class S>
int LevenshteinDistance(S a, S b) {
  std::vector<int> row(a.size() + 1);
  for (std::size_t i = 0; i <= a.size(); ++i) row[i] = static_cast<int>(i);
  for (std::size_t j = 1; j <= b.size(); ++j) {
    int diagonal = row[0];
    row[0] = static_cast<int>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
      const int above = row[i];
      row[i] = std::min({row[i] + 1, row[i - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[a.size()];
}
}  // namespace Common

namespace Core {
// Names of platform fonts that this system does not have, replaced by the
// installed stand-in before a lookup: Times New Roman → Liberation Serif,
// MS Gothic → IPAGothic and so on. Any other name is returned unchanged.
const std::wstring& FontStandIn(const std::wstring& name);
}  // namespace Core
