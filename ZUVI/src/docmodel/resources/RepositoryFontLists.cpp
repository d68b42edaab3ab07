// The font families of a document repository and the process-wide
// installed-font catalogue they are taken from.
#include "fonts/faces/FontCatalogue.h"
#include "resources/Repository.h"
#include "util/TextConversion.h"

namespace Core {

std::shared_ptr<FontSource> Repository::m_SysFonts;

void Repository::InitSysFonts() {
  // The old catalogue's filling thread ends before the new one starts.
  m_SysFonts.reset();
  // Returns once the catalogue is filled.
  m_SysFonts = std::make_shared<FontSource>();
}

void Repository::_ResetSysFontList() {
  const std::shared_ptr<FontSource> catalogue = m_SysFonts;
  if (!catalogue) return;
  std::lock_guard<std::recursive_mutex> lock(fontListsLock_);
  for (const SystemFontInfo& entry : *catalogue) {
    if (entry.style < 0 || entry.style >= FontFamily::kStyleCount) continue;
    FontFamily& family = sysFontList_[FontFamilyHandle{entry.familyName, entry.fontType}];
    std::shared_ptr<FontHandle> handle = family.GetHandle(entry.style);
    if (!handle) {
      handle = std::make_shared<FontHandle>();
      family.SetHandle(entry.style, handle);
    }
    handle->name = WideCharToUtf8(entry.systemName);
  }
  // The copy shares the handles: an installed font made through either list
  // is seen through both.
  allFontList_ = sysFontList_;
  fontListChanges_.store(NewFontListChange(), std::memory_order_release);
}

uint64_t Repository::NewFontListChange() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

FontFamilyList Repository::GetDocFontList() const {
  std::lock_guard<std::recursive_mutex> lock(fontListsLock_);
  return docFontList_;
}

FontFamilyList Repository::GetAllFontList() const {
  std::lock_guard<std::recursive_mutex> lock(fontListsLock_);
  return allFontList_;
}

bool Repository::FindFontFamily(const FontFamilyHandle& handle, FontFamily& family) const {
  std::lock_guard<std::recursive_mutex> lock(fontListsLock_);
  auto it = allFontList_.find(handle);
  if (it == allFontList_.end()) return false;
  family = it->second;
  return true;
}

std::shared_ptr<FontResource> Repository::FindInFontSourceMap(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> lock(fontListsLock_);
  auto it = fontSourceMap_.find(name);
  return it == fontSourceMap_.end() ? nullptr : it->second;
}

void Repository::InsertIntoFontSourceMap(const std::string& name, const std::shared_ptr<FontResource>& font) {
  if (name.empty() || !font) return;
  std::lock_guard<std::recursive_mutex> lock(fontListsLock_);
  fontSourceMap_.emplace(name, font);
}

}  // namespace Core
