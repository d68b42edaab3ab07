// The font families of a document repository and the process-wide
// installed-font catalogue they are taken from.
#include "fonts/faces/FontCatalogue.h"
#include "resources/Repository.h"
#include "util/TextConversion.h"

namespace Core {

std::shared_ptr<FontSource> Repository::m_SysFonts;

// A repository that has already taken its installed families keeps them, since its
// sysFontListMade_ is not cleared here.
void Repository::InitSysFonts() {
  m_SysFonts.reset();
  // Filled by its first use.
  m_SysFonts = std::make_shared<FontSource>();
}

void Repository::MakeSysFontList_Locked() const {
  if (sysFontListMade_) return;
  // Set before the catalogue is read and whether or not there is one: a repository that asks while
  // m_SysFonts is empty stays without installed families.
  sysFontListMade_ = true;
  if (const std::shared_ptr<FontSource> catalogue = m_SysFonts) {
    for (const SystemFontInfo& entry : *catalogue) {
      // The style picks a handle within the family, so only 0 to kStyleCount - 1 may pass.
      if (entry.style < 0 || entry.style >= FontFamily::kStyleCount) continue;
      FontFamily& family = sysFontList_[FontFamilyHandle{entry.familyName, entry.fontType}];
      std::shared_ptr<FontHandle> handle = family.GetHandle(entry.style);
      // Entries with the same family, type and style share one handle, and the system name of the
      // last one stays.
      if (!handle) {
        handle = std::make_shared<FontHandle>();
        family.SetHandle(entry.style, handle);
      }
      handle->name = WideCharToUtf8(entry.systemName);
    }
  }
  // The copy shares the handles: an installed font made through either list
  // is seen through both.
  allFontList_ = sysFontList_;
  // The document's fonts loaded so far, as each would have gone in: one
  // font a family and style, the last loaded.
  for (const auto& [name, family] : docFontList_) {
    for (int style = 0; style < FontFamily::kStyleCount; ++style) {
      const std::shared_ptr<FontHandle>& handle = family.GetHandle(style);
      if (handle && handle->documentFont) InsertDocFont(allFontList_, handle->documentFont, name, style);
    }
  }
}

// Makes the family and the handle where they are missing, then puts the font in place of the
// handle's former one. False means the handle already held this very font and nothing changed; a
// font put into a new handle gives true.
bool Repository::InsertDocFont(FontFamilyList& list, const std::shared_ptr<FontResource>& font,
                               const FontFamilyHandle& name, int style) {
  FontFamily& family = list[name];
  std::shared_ptr<FontHandle> handle = family.GetHandle(style);
  if (!handle) {
    handle = std::make_shared<FontHandle>();
    family.SetHandle(style, handle);
  }
  if (handle->documentFont == font) return false;
  handle->documentFont = font;
  return true;
}

const FontFamilyList& Repository::GetSysFontList() const {
  std::lock_guard<std::recursive_mutex> lock(fontListsLock_);
  MakeSysFontList_Locked();
  // The reference is used after the lock is released, which works because the map is filled only
  // once; the lists that grow are returned as copies made under the lock.
  return sysFontList_;
}

uint64_t Repository::NewFontListChange() {
  static std::atomic<uint64_t> last{0};
  // Relaxed order is enough because the numbers need only be unique. fetch_add gives the old
  // value, so the first call returns 0 + 1 = 1 and 0 is not handed out at the start.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

FontFamilyList Repository::GetDocFontList() const {
  std::lock_guard<std::recursive_mutex> lock(fontListsLock_);
  return docFontList_;
}

FontFamilyList Repository::GetAllFontList() const {
  std::lock_guard<std::recursive_mutex> lock(fontListsLock_);
  MakeSysFontList_Locked();
  return allFontList_;
}

bool Repository::FindFontFamily(const FontFamilyHandle& handle, FontFamily& family) const {
  std::lock_guard<std::recursive_mutex> lock(fontListsLock_);
  MakeSysFontList_Locked();
  // find rather than operator[], which would add an empty family for an unknown handle.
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
  // emplace leaves an existing entry alone, so the first font entered under a name stays.
  fontSourceMap_.emplace(name, font);
}

}  // namespace Core
