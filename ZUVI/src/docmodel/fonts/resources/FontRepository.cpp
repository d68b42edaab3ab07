#include "fonts/resources/FontRepository.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#include "core/PDFCore.h"
#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "fonts/faces/FontDescription.h"
#include "fonts/faces/FreeTypeFace.h"
#include "objects/PDFObject.h"
#include "resources/PageRepository.h"
#include "resources/Repository.h"

namespace Core {

namespace {

// The tables of shared faces, programs and maps hold their values weakly;
// entries whose value has gone are dropped once a table reaches its mark,
// and the next mark is twice what is left, so that a table of live entries
// is not walked on every insert.
template <typename Table, typename Entry, typename Value>
void SweepExpired(Table& table, std::weak_ptr<Value> Entry::*held, std::size_t& sweepAt, std::size_t first) {
  if (table.size() < sweepAt) return;
  for (auto it = table.begin(); it != table.end();) it = (it->second.*held).expired() ? table.erase(it) : std::next(it);
  sweepAt = std::max(first, 2 * table.size());
}

}  // namespace

std::shared_ptr<FontResource> FontRepository::LoadDirectResource(const PDFObject* object, const PDFObjectReference*,
                                                                 std::shared_ptr<PageRepository> pages) {
  CFree_Type* freeType = GetFreeType();
  if (!freeType) return nullptr;
  std::shared_ptr<FontResource> font = FontResource::MakeFont(GetRepository(), *freeType, object);
  if (font) font->Load(object, GetRepository(), std::move(pages));
  return font;
}

std::shared_ptr<FontResource> FontRepository::LoadResourceOnce(const PDFObject* object,
                                                              std::shared_ptr<PageRepository> pages) {
  if (!object) return nullptr;
  const PDFObjectReference* ref = ReferenceOf(object);
  // An inline font belongs to the dictionary that holds it: never cached,
  // nothing to share.
  if (!ref) return LoadDirectResource(object, nullptr, std::move(pages));
  const uint32_t number = ref->GetNumber();
  // A font loaded before, which is what most asks find, is answered by the
  // cache's own lock alone: the loads' lock is taken by every thread's every
  // font change while any of them loads a font.
  if (std::shared_ptr<FontResource> cached = FindCached(number)) return cached;
  const std::thread::id self = std::this_thread::get_id();
  std::shared_ptr<Loading> mine;
  bool helped = false;
  {
    std::unique_lock<std::mutex> lock(loadingLock_);
    for (;;) {
      if (std::shared_ptr<FontResource> cached = FindCached(number)) return cached;
      auto it = loading_.find(number);
      if (it == loading_.end()) break;
      // Asked for again from inside its own load: waiting would never end,
      // so it is read once more, as before it was cached.
      if (it->second->loader == self) {
        lock.unlock();
        return LoadIndirectResource(number, std::move(pages));
      }
      const std::shared_ptr<Loading> other = it->second;
      // Threads that start on pages of one book at once ask for the same
      // fonts in the same order: the wait goes to the page's other fonts,
      // so that the threads load those side by side instead of one after
      // another.
      if (pages && !helped) {
        helped = true;
        lock.unlock();
        LoadPageFontsWhile(*other, number, pages);
        lock.lock();
        continue;
      }
      // On the load's own word, not under the loads' lock: a load that ends
      // wakes only the threads waiting for it, and never waits for them.
      lock.unlock();
      other->done.wait(false, std::memory_order_acquire);
      lock.lock();
    }
    mine = std::make_shared<Loading>();
    mine->loader = self;
    loading_.emplace(number, mine);
  }
  return LoadClaimed(number, mine, std::move(pages));
}

std::shared_ptr<FontResource> FontRepository::LoadClaimed(uint32_t number, const std::shared_ptr<Loading>& mine,
                                                          std::shared_ptr<PageRepository> pages) {
  struct Finish {
    FontRepository& fonts;
    uint32_t number;
    const std::shared_ptr<Loading>& mine;
    ~Finish() { fonts.EndLoading(number, mine); }
  } finish{*this, number, mine};
  // Cached by the load itself before the waiting threads look again.
  return LoadIndirectResource(number, std::move(pages));
}

void FontRepository::EndLoading(uint32_t number, const std::shared_ptr<Loading>& mine) {
  {
    std::lock_guard<std::mutex> lock(loadingLock_);
    auto it = loading_.find(number);
    if (it != loading_.end() && it->second == mine) loading_.erase(it);
    mine->done.store(true, std::memory_order_release);
  }
  mine->done.notify_all();
}

std::shared_ptr<FontResource> FontRepository::LoadIfUnclaimed(uint32_t number, std::shared_ptr<PageRepository> pages) {
  std::shared_ptr<Loading> mine;
  {
    std::lock_guard<std::mutex> lock(loadingLock_);
    if (loading_.count(number) || FindCached(number)) return nullptr;
    mine = std::make_shared<Loading>();
    mine->loader = std::this_thread::get_id();
    loading_.emplace(number, mine);
  }
  return LoadClaimed(number, mine, std::move(pages));
}

void FontRepository::LoadPageFontsWhile(const Loading& other, uint32_t wanted,
                                        const std::shared_ptr<PageRepository>& pages) {
  PDFFile* file = pages->GetPdfFile();
  const PDFObjectDict* resources = pages->GetResourcesDictionary();
  const auto* fonts = file && resources ? resources->FindDirectP<PDFObjectDict>(*file, "Font") : nullptr;
  if (!fonts) return;
  for (const auto& [name, entry] : fonts->Entries()) {
    if (other.done.load(std::memory_order_relaxed)) return;
    const PDFObjectReference* ref = ReferenceOf(entry);
    if (!ref || ref->GetNumber() == wanted || pages->Held(name, Resource::kFont)) continue;
    std::shared_ptr<FontResource> font;
    try {
      font = LoadIfUnclaimed(ref->GetNumber(), pages);
    } catch (const std::exception&) {
      // The page's own request for it meets the failure again and says so.
      continue;
    }
    if (!font) continue;
    GetRepository().InsertFontIntoDocFontList(font);
    pages->SetResource(name, font);
  }
}

namespace {
std::size_t HashOf(const ByteString& bytes) {
  return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A program's length and three stretches of it, from its start, middle and
// end: programs alike in all of them are compared in full anyway, and
// hashing whole programs would cost as much as the look-up saves.
std::size_t SampledHashOf(const ByteString& bytes) {
  constexpr std::size_t kStretch = 256;
  if (bytes.size() <= 3 * kStretch) return HashOf(bytes);
  const auto* p = reinterpret_cast<const char*>(bytes.data());
  const std::size_t middle = (bytes.size() - kStretch) / 2;
  const std::hash<std::string_view> hash;
  std::size_t h = std::hash<std::size_t>()(bytes.size());
  for (const std::size_t at : {std::size_t(0), middle, bytes.size() - kStretch})
    h = h * 31 + hash(std::string_view(p + at, kStretch));
  return h;
}
}  // namespace

std::shared_ptr<FreeTypeFace> FontRepository::FindSharedFace(std::size_t hash, const ByteString& program) const {
  auto [first, last] = sharedFaces_.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    std::shared_ptr<FreeTypeFace> face = it->second.face.lock();
    if (face && it->second.length == program.size() && std::memcmp(it->second.data, program.data(), program.size()) == 0)
      return face;
  }
  return nullptr;
}

std::shared_ptr<FreeTypeFace> FontRepository::ShareType1Face(const ByteString& program,
                                                             std::shared_ptr<const void> owner, CFree_Type& freeType) {
  if (program.empty()) return nullptr;
  const std::size_t hash = SampledHashOf(program);
  {
    std::lock_guard<std::mutex> lock(sharedFacesLock_);
    if (std::shared_ptr<FreeTypeFace> face = FindSharedFace(hash, program)) return face;
  }
  // Opened without the lock: other fonts go on loading meanwhile.
  std::shared_ptr<FreeTypeFace> face = freeType.LoadFaceFromMemory(program, std::move(owner));
  if (!face || !face->HasUnicodeCharmap()) return face;
  std::lock_guard<std::mutex> lock(sharedFacesLock_);
  // Another thread may have opened the same program meanwhile: its face is
  // the one shared from then on.
  if (std::shared_ptr<FreeTypeFace> first = FindSharedFace(hash, program)) return first;
  SweepExpired(sharedFaces_, &SharedFace::face, sharedFacesSweepAt_, kFirstSharedFacesSweep);
  sharedFaces_.emplace(hash, SharedFace{face, program.data(), program.size()});
  return face;
}

std::size_t FontRepository::GetSharedFaceEntries() const {
  std::lock_guard<std::mutex> lock(sharedFacesLock_);
  return sharedFaces_.size();
}

namespace {
// Whether a stream's dictionary says what the one kept says, /Length aside
// when the kept one was stored without it (the bytes compared then stand
// for it). A value of another kind anywhere is a difference, not a fault.
bool SameDictionary(const PDFObjectDict& kept, const PDFObjectDict& other, bool withoutLength) {
  try {
    std::size_t compared = 0;
    for (const auto& [key, value] : other.Entries()) {
      if (withoutLength && key == "Length") continue;
      ++compared;
      const PDFObject* mine = kept.Find(key);
      if (!mine || !value || mine->GetType() != value->GetType() || !mine->IsEqual(value)) return false;
    }
    return compared == kept.Count();
  } catch (...) {
    return false;
  }
}

// A stream whose data is still read from the file: its decoded bytes follow
// from where they are and what its dictionary says.
bool ReadFromFile(const PDFObjectStream& stream) {
  return stream.GetBufferState() == Stream_Buffer_None && stream.GetDataOffset() > 0 && stream.GetDict() != nullptr;
}
}  // namespace

bool FontRepository::CopyProgram(const PDFObjectStream& stream, ByteString& out) const {
  if (!ReadFromFile(stream)) return false;
  std::lock_guard<std::mutex> lock(programsLock_);
  auto [first, last] = programs_.equal_range(stream.GetObjNum());
  for (auto it = first; it != last; ++it) {
    const ReadProgram& read = it->second;
    if (read.dataOffset != stream.GetDataOffset() || !SameDictionary(*read.dict, *stream.GetDict(), false)) continue;
    if (std::shared_ptr<const FontDescription> description = read.description.lock()) {
      out = description->fontFile.program;
      return true;
    }
  }
  return false;
}

void FontRepository::NoteProgram(const PDFObjectStream& stream,
                                 const std::shared_ptr<const FontDescription>& description) {
  if (!ReadFromFile(stream) || !description || description->fontFile.program.empty()) return;
  std::unique_ptr<PDFObjectDict> dict(static_cast<PDFObjectDict*>(stream.GetDict()->Clone()));
  std::lock_guard<std::mutex> lock(programsLock_);
  SweepExpired(programs_, &ReadProgram::description, programsSweepAt_, kFirstSharedFacesSweep);
  programs_.emplace(stream.GetObjNum(), ReadProgram{description, stream.GetDataOffset(), std::move(dict)});
}

std::size_t FontRepository::GetProgramEntries() const {
  std::lock_guard<std::mutex> lock(programsLock_);
  return programs_.size();
}

bool FontRepository::ReadShareableMap(PDFObjectStream& stream, PDFFile& file, ByteString& encoded) {
  if (!ReadFromFile(stream) || stream.GetDict()->Find("UseCMap")) return false;
  // A stream that cannot be read is left to the map's own load, which
  // meets the fault again and says so.
  try {
    // Decrypted, not yet decoded: what the filters make of it then follows
    // from the bytes and the dictionary alone.
    std::shared_ptr<InputStream> in = stream.OpenRead(file, Stream_Buffer_Decrypted);
    if (!in) return false;
    constexpr std::size_t kBlock = 4096;
    encoded.clear();
    std::size_t filled = 0;
    for (;;) {
      encoded.resize(filled + kBlock);
      const uint64_t n = in->Read(encoded.data() + filled, kBlock);
      if (n == 0) break;
      filled += std::size_t(n);
    }
    encoded.resize(filled);
  } catch (...) {
    return false;
  }
  return true;
}

std::shared_ptr<FontCMap> FontRepository::FindMap(const PDFObjectStream& stream, const ByteString& encoded) const {
  std::lock_guard<std::mutex> lock(mapsLock_);
  auto [first, last] = maps_.equal_range(HashOf(encoded));
  for (auto it = first; it != last; ++it) {
    if (it->second.encoded != encoded || !SameDictionary(*it->second.dict, *stream.GetDict(), true)) continue;
    if (std::shared_ptr<FontCMap> map = it->second.map.lock()) return map;
  }
  return nullptr;
}

void FontRepository::NoteMap(const PDFObjectStream& stream, ByteString encoded, const std::shared_ptr<FontCMap>& map) {
  if (!map || !stream.GetDict()) return;
  std::unique_ptr<PDFObjectDict> dict(static_cast<PDFObjectDict*>(stream.GetDict()->Clone()));
  // The bytes compared stand for the length, which pdfTeX writes as an
  // object of each map's own.
  delete dict->Remove("Length");
  // Read in blocks, the bytes had room for about as many again; the entry
  // keeps them for as long as the map lives.
  encoded.shrink_to_fit();
  const std::size_t hash = HashOf(encoded);
  std::lock_guard<std::mutex> lock(mapsLock_);
  SweepExpired(maps_, &ReadMap::map, mapsSweepAt_, kFirstSharedFacesSweep);
  maps_.emplace(hash, ReadMap{map, std::move(encoded), std::move(dict)});
}

std::size_t FontRepository::GetMapEntries() const {
  std::lock_guard<std::mutex> lock(mapsLock_);
  return maps_.size();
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
  // Made once without the repository's lock: a font load never needs that
  // lock, so a thread that holds it (parsing Type 3 glyphs, loading a form)
  // can wait for a font another thread is loading.
  std::call_once(fontsMade_, [this] {
    // Releasing the repository unloads every font it cached.
    fonts_ = std::shared_ptr<FontRepository>(new FontRepository(*this), [](FontRepository* fonts) {
      fonts->UnloadAll();
      delete fonts;
    });
  });
  return *fonts_;
}

std::shared_ptr<FontResource> Repository::LoadFontResource(const PDFObject* object,
                                                           std::shared_ptr<PageRepository> pages) {
  if (!object) return nullptr;
  std::shared_ptr<FontResource> font = GetFontRepository().LoadResourceOnce(object, std::move(pages));
  if (font) InsertFontIntoDocFontList(font);
  return font;
}

void Repository::InsertFontIntoDocFontList(const std::shared_ptr<FontResource>& font) {
  if (!font) return;
  // Every page's load of a font comes here. A font the lists named when
  // its family and style's stripe of them last changed names it still:
  // nothing to do, and no lock that the drawing threads would queue on.
  if (FontListMarkHolds(font->GetFontListMark())) return;
  // Asked of the font before the lock: the family's name may take the
  // font's own locks.
  const FontFamilyHandle name = font->GetFamilyHandle();
  const int style = font->GetFontStyle();
  if (style < 0 || style >= FontFamily::kStyleCount) return;
  const size_t stripe = FontListStripe(name, style);
  std::lock_guard<std::recursive_mutex> lock(fontListsLock_);
  const bool inDoc = InsertDocFont(docFontList_, font, name, style);
  // Until the installed families are taken, the joint list waits for them;
  // it takes the document's fonts then.
  const bool inAll = sysFontListMade_ && InsertDocFont(allFontList_, font, name, style);
  if (inDoc || inAll) FontListChanged(stripe);
  font->SetFontListMark(FontListMark(stripe));
}

size_t Repository::FontListStripe(const FontFamilyHandle& name, int style) {
  const size_t hash = std::hash<std::wstring>()(name.familyName) ^
                      (size_t(uint32_t(name.fontType)) * FontFamily::kStyleCount + size_t(uint32_t(style)));
  return hash % kFontListStripes;
}

void Repository::FontListChanged(size_t stripe) {
  fontListChanges_[stripe].change.store(NewFontListChange(), std::memory_order_release);
}

uint64_t Repository::FontListMark(size_t stripe) const {
  return fontListChanges_[stripe].change.load(std::memory_order_relaxed) << kFontListStripeBits | stripe;
}

bool Repository::FontListMarkHolds(uint64_t mark) const {
  // 0 is never a mark: the changes count from 1.
  if (mark == 0) return false;
  const size_t stripe = size_t(mark % kFontListStripes);
  return mark >> kFontListStripeBits == fontListChanges_[stripe].change.load(std::memory_order_acquire);
}

void Repository::_InsertDocFontIntoFontList(FontFamilyList& list, const std::shared_ptr<FontResource>& font) {
  if (!font) return;
  const int style = font->GetFontStyle();
  if (style < 0 || style >= FontFamily::kStyleCount) return;
  const FontFamilyHandle name = font->GetFamilyHandle();
  // The list may share its handles with the repository's own.
  std::lock_guard<std::recursive_mutex> lock(fontListsLock_);
  if (InsertDocFont(list, font, name, style)) FontListChanged(FontListStripe(name, style));
}

std::shared_ptr<FontResource> Repository::GetStandardFont(std::shared_ptr<FontResource>& cached, const char* baseFont) {
  std::lock_guard<std::recursive_mutex> lock(fontListsLock_);
  if (cached && cached->GetReference() && file_->CheckObjByID(cached->GetReference()->GetNumber())) return cached;
  cached.reset();
  // Times comes from the installed Times New Roman (or its stand-in) when
  // there is one, without the fallback to this very font.
  if (&cached == &timesFont_) {
    MakeSysFontList_Locked();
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
