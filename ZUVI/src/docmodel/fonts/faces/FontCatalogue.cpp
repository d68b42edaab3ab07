/*
 * Lists the installed fonts once and answers name lookups over that list. The public FontSource
 * calls forward to FontSourceData, whose entry points run Fill before they touch the entries and
 * then use the _NoLock helpers, which assume a filled list. A lookup goes through FontStandIn
 * first and then tries the name itself; End() is the shared "not found" value that lets one step
 * fall through to the next. Failures while listing are swallowed, so they show up as fewer entries
 * or none.
 */
#include "fonts/faces/FontCatalogue.h"

#include <climits>
#include <map>
#include <stdexcept>

#include "FontSourceGetters.h"
#include "support-proxy/conv.h"
#include "support/FontSource.h"

namespace Core {

const std::wstring& FontStandIn(const std::wstring& name) {
  static const std::map<std::wstring, std::wstring> kStandIns = {
      {L"Times New Roman", L"Liberation Serif"},
      {L"Arial", L"Liberation Sans"},
      {L"MS Mincho", L"IPAMincho"},
      {L"MS Gothic", L"IPAGothic"},
      {L"MS PGothic", L"IPAPGothic"},
      {L"Meiryo UI", L"IPAGothic"},
      {L"MingLiU", L"WenQuanYi Micro Hei"},
      {L"SimSun", L"WenQuanYi Micro Hei"},
      {L"Batang", L"Baekmuk Batang"},
      {L"DotumChe", L"Baekmuk Dotum"},
      {L"GulimChe", L"Baekmuk Gulim"},
      {L"Mangul Gothic", L"Baekmuk Gulim"},
      {L"Sylfaen", L"FreeSerif"},
      {L"Mangal", L"FreeSerif"},
      {L"Latha", L"FreeSerif"},
      {L"Tahoma", L"FreeSerif"},
  };
  auto it = kStandIns.find(name);
  return it != kStandIns.end() ? it->second : name;
}

}  // namespace Core

namespace {
// Thrown and caught inside the fill loop, where it drops one entry.
class _FontSourceLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
}  // namespace

class FontSource::FontSourceData {
 public:
  explicit FontSourceData(ListSource source) : source_(std::move(source)) {}

  // Fills the catalogue on the first call; a caller that comes while another
  // fills waits for it. Listing the installed fonts loads the whole font
  // configuration, which a document whose fonts are all embedded never needs.
  void Fill() {
    // The fill catches its own exceptions, so call_once counts it as done even when no list could
    // be had: the catalogue then stays empty and is not tried again.
    std::call_once(filled_, [this] { InitFontSource_NoLock(); });
  }

  const SystemFontInfo* begin() {
    Fill();
    return entries_.data();
  }
  const SystemFontInfo* end() {
    Fill();
    return End();
  }

  // A platform name this system lacks is first looked up as its stand-in;
  // when the stand-in is not installed, the name itself is looked up.
  const SystemFontInfo* Find(std::int32_t type, const std::wstring& name) {
    Fill();
    // With Liberation Sans installed in the wanted type, a search for Arial ends here, even if
    // Arial is installed too.
    const SystemFontInfo* found = StandIn_NoLock(type, name);
    if (found == End()) found = FindByPostScriptName_NoLock(type, name);
    if (found == End()) found = FindBySystemName_NoLock(type, name);
    if (found == End()) found = FindSimilar_NoLock(type, name);
    return found;
  }
  const SystemFontInfo* FindByPostScriptName(std::int32_t type, const std::wstring& name) {
    Fill();
    const SystemFontInfo* found = StandIn_NoLock(type, name);
    return found != End() ? found : FindByPostScriptName_NoLock(type, name);
  }
  const SystemFontInfo* FindBySystemName(std::int32_t type, const std::wstring& name) {
    Fill();
    const SystemFontInfo* found = StandIn_NoLock(type, name);
    return found != End() ? found : FindBySystemName_NoLock(type, name);
  }
  const SystemFontInfo* FindSimilar(std::int32_t type, const std::wstring& name) {
    Fill();
    const SystemFontInfo* found = StandIn_NoLock(type, name);
    return found != End() ? found : FindSimilar_NoLock(type, name);
  }

 private:
  // Once filled, the entries never change: lookups need no lock.
  const SystemFontInfo* End() const { return entries_.data() + entries_.size(); }

  // The only code that changes entries_. Lookups hand out pointers into that vector, so adding to
  // it after the fill could leave them dangling.
  void InitFontSource_NoLock() {
    const IFontSourceInfo* list = nullptr;
    try {
      list = source_ ? source_() : nullptr;
    } catch (...) {
      list = nullptr;
    }
    if (list == nullptr) return;
    unsigned long count = 0;
    try {
      count = list->GetCount();
      entries_.reserve(count);
    } catch (...) {
      return;
    }
    for (unsigned long i = 0; i < count; ++i) {
      // The entry is pushed only after its fields are read and checked, so a throw part-way leaves
      // nothing half-filled in the list.
      try {
        const IFontSourceInfo::IInfo& item = list->GetInfoByIndex(i);
        SystemFontInfo entry;
        const int subtype = item.Subtype();
        if (subtype < 0 || subtype > 1) throw _FontSourceLoadError("Bad font subtype!");
        entry.fontType = subtype;
        entry.postScriptName = conv::details::a2w_conv(item.PSName()).str();
        entry.systemName = conv::details::a2w_conv(item.Name()).str();
        entry.familyName = conv::details::a2w_conv(item.Family()).str();
        const int style = item.Style();
        // Two flag bits give 0 to 3, with 3 for bold italic.
        if (style < 0 || style > 3) throw _FontSourceLoadError("Bad font style!");
        entry.style = style;
        entries_.push_back(std::move(entry));
      } catch (...) {
        // An entry that cannot be described is left out; the rest still count.
      }
    }
  }

  // The stand-in of a platform name, by PostScript name, then by system name.
  const SystemFontInfo* StandIn_NoLock(std::int32_t type, const std::wstring& name) const {
    const std::wstring& standIn = Core::FontStandIn(name);
    // The same address means FontStandIn had no replacement; End() then sends the caller on to the
    // plain name.
    if (&standIn == &name) return End();
    const SystemFontInfo* found = FindByPostScriptName_NoLock(type, standIn);
    return found != End() ? found : FindBySystemName_NoLock(type, standIn);
  }

  const SystemFontInfo* FindByPostScriptName_NoLock(std::int32_t type, const std::wstring& name) const {
    for (const SystemFontInfo& e : entries_)
      if (e.fontType == type && e.postScriptName == name) return &e;
    return End();
  }
  const SystemFontInfo* FindBySystemName_NoLock(std::int32_t type, const std::wstring& name) const {
    for (const SystemFontInfo& e : entries_)
      if (e.fontType == type && e.systemName == name) return &e;
    return End();
  }
  // The type is ignored here, so the match may have another outline type than the one asked for.
  const SystemFontInfo* FindSimilar_NoLock(std::int32_t, const std::wstring& name) const {
    const SystemFontInfo* best = nullptr;
    const SystemFontInfo* contained = nullptr;
    int bestDistance = INT_MAX;
    for (const SystemFontInfo& e : entries_) {
      for (const std::wstring* candidate : {&e.postScriptName, &e.systemName}) {
        // Kept for when the best distance is too large: "Gothic" is 3 edits from "IPAGothic", and
        // 6 / 3 is below 3, yet the entry is still found by containment.
        if (contained == nullptr && candidate->find(name) != std::wstring::npos) contained = &e;
        const int d = Common::LevenshteinDistance(name, *candidate);
        if (d < bestDistance) {
          best = &e;
          // Returning on an exact match also keeps bestDistance above zero for the division below.
          if (d == 0) return &e;
          bestDistance = d;
        }
      }
    }
    if (best == nullptr) return End();
    const int n = static_cast<int>(name.size());
    // Integer division: 10 characters at distance 3 give 3 and pass, while 8 characters at
    // distance 3 give 2 and fall back to the containing entry.
    if (n / bestDistance < 3) return contained != nullptr ? contained : End();
    return best;
  }

  ListSource source_;
  std::once_flag filled_;
  std::vector<SystemFontInfo> entries_;
};

// The lambda puts off the call into the font library until the first fill.
FontSource::FontSource() : FontSource(ListSource([] { return static_cast<const IFontSourceInfo*>(Apple::GetFontSourceInfo()); })) {}
FontSource::FontSource(ListSource source) : data_(std::make_unique<FontSourceData>(std::move(source))) {}
// Defined here, where FontSourceData is complete, because unique_ptr needs the full type to delete
// it.
FontSource::~FontSource() = default;

// These calls can be const although they may fill the catalogue: constness stops at the data_
// pointer and does not reach the object behind it.
const SystemFontInfo* FontSource::begin() const { return data_->begin(); }
const SystemFontInfo* FontSource::end() const { return data_->end(); }
const SystemFontInfo* FontSource::Find(std::int32_t t, const std::wstring& n) const { return data_->Find(t, n); }
const SystemFontInfo* FontSource::FindByPostScriptName(std::int32_t t, const std::wstring& n) const {
  return data_->FindByPostScriptName(t, n);
}
const SystemFontInfo* FontSource::FindBySystemName(std::int32_t t, const std::wstring& n) const {
  return data_->FindBySystemName(t, n);
}
const SystemFontInfo* FontSource::FindSimilar(std::int32_t t, const std::wstring& n) const {
  return data_->FindSimilar(t, n);
}
