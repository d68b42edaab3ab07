/*
 * Keeps the list of recently used documents, newest first, in memory and in the user settings.
 * Open and save notifications reach the list object, which passes the path and document to the
 * store's Push; Push refreshes the record, queues a thumbnail task and writes the settings. The
 * task later renders a page and hands the picture back through UpdateThumbnail. Records in the
 * list are replaced, not edited, so a reader can go on using the one it holds. The store's lock
 * guards entries, watchers and settings writes, and watchers are called after it is released.
 */
#include "RecentDocumentList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bl/BLDocumentView.h"
#include "bl/BLService.h"
#include "render-service/GBitmap.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "service-common/task.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "support-proxy/settings/Brand.h"
#include "task/TaskExecuter.h"

namespace model_logic {

namespace {

// GetItem throws with this code for an index past the end, while RemoveItem returns it.
constexpr int32_t kBadIndex = 9;
// GetItem returns this when the entry disappears between its range check and its read.
constexpr int32_t kNoEntry = 8;
constexpr int32_t kBadArgument = 3;
// Applied both when a path is added and when it is loaded, so that the same long path is cut to
// the same text and still compares equal.
constexpr std::size_t kMaxPathChars = 8192;
constexpr std::size_t kMaxInfoChars = 16384;
// A stored capacity outside this range is not one this program wrote.
constexpr int32_t kMaxStoredCapacity = 1000;
// Seven fields of two bytes each, as PutDate writes them.
constexpr std::size_t kDateBytes = 14;
// Width and height, four bytes each.
constexpr std::size_t kDimensionBytes = 8;
// A stored picture larger than this is not one of ours (256 x 256 PNGs are far smaller).
constexpr int kMaxThumbnailBytes = 4 << 20;
constexpr int32_t kThumbnailSide = 256;
constexpr int kTaskFailed = 2;
constexpr unsigned long kNoUserData = 0xFFFFFFFFul;
constexpr const char* kSourceFile = "App/src/model-logic/RecentDocumentList.cpp";

using SL::AtomOf;

const uint32_t kChangedAtom = AtomOf(kRecentDocumentListChangedNotification);
const uint32_t kOpenAtom = AtomOf(kDocumentOpenNotification);
const uint32_t kSaveAtom = AtomOf(kDocumentSaveNotification);

// Raises the error that Item's Load and Save use to reject a record. Callers go through a loop or
// a catch that skips just that record.
[[noreturn]] void Fail(const std::wstring& message, const char* function, int line) {
  throw ServiceObjectException(kBadArgument, message, function, kSourceFile, line);
}

// Replaces the first %1% only and doesn't scan the inserted path, so a path that itself contains
// %1% comes out unchanged.
std::wstring WithPath(const wchar_t* text, const std::wstring& path) {
  std::wstring out(text);
  const auto at = out.find(L"%1%");
  if (at != std::wstring::npos) out.replace(at, 3, path);
  return out;
}

// A null or empty text keeps the field's present value, so refreshing from a document without,
// say, a title doesn't wipe one that is already known. Longer texts are cut at kMaxInfoChars.
void Take(std::wstring& field, const wchar_t* text) {
  if (!text || !*text) return;
  field.assign(text, std::min(std::wcslen(text), kMaxInfoChars));
}

std::string Narrow(const std::wstring& path) { return conv::details::w2utf_conv(path).str(); }
std::wstring Wide(const std::string& path) { return conv::details::utf2w_conv(path).str(); }

// The status of the file at a path; false when there is none.
bool StatOf(const std::wstring& path, struct stat* st) {
  const std::string narrow = Narrow(path);
  return !narrow.empty() && ::stat(narrow.c_str(), st) == 0;
}

// Writes the fields low byte first, whatever the machine's byte order: year 2024 is 0x07E8 and is
// stored as E8 07. The offset is signed, so -5 is stored as FB FF. GetDate must read the fields in
// the same order.
void PutDate(const SLDateTime& d, uint8_t* out) {
  const int16_t fields[7] = {static_cast<int16_t>(d.year),   static_cast<int16_t>(d.month),
                             static_cast<int16_t>(d.day),    static_cast<int16_t>(d.hour),
                             static_cast<int16_t>(d.minute), static_cast<int16_t>(d.second),
                             d.utcOffsetHours};
  for (int i = 0; i < 7; ++i) {
    const auto v = static_cast<uint16_t>(fields[i]);
    out[2 * i] = static_cast<uint8_t>(v & 0xFF);
    out[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
}

// Needs kDateBytes readable bytes; callers pad shorter values with zeros first. The last field is
// cast back to signed, which turns FB FF into -5 again.
SLDateTime GetDate(const uint8_t* in) {
  uint16_t f[7];
  for (int i = 0; i < 7; ++i) f[i] = static_cast<uint16_t>(in[2 * i] | (in[2 * i + 1] << 8));
  return SLDateTime{f[0], f[1], f[2], f[3], f[4], f[5], static_cast<int16_t>(f[6])};
}

// Low byte first as well: 256 becomes 00 01 00 00. Shifting an unsigned copy keeps negative values
// well defined.
void PutInt32(int32_t value, uint8_t* out) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t GetInt32(const uint8_t* in) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[i]) << (8 * i);
  return static_cast<int32_t>(v);
}

// Reads a binary value of at most `limit` bytes; empty when absent or empty.
std::vector<uint8_t> ReadBinary(const Settings::ISettingsNode& node, const wchar_t* key, int limit) {
  // A value over the limit counts as absent, and the size is checked before memory is allocated,
  // so a damaged setting can't cause a huge allocation.
  if (!node.IsValueExists(key)) return {};
  int size = 0;
  // The call with a null buffer asks only for the size; the second call below fetches the bytes.
  node.ValueBinary(key, nullptr, size);
  if (size <= 0 || size > limit) return {};
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size), 0);
  node.ValueBinary(key, bytes.data(), size);
  // The second call may report another size than the first. Clamping to the allocated length keeps
  // the result within the bytes that were really provided.
  bytes.resize(static_cast<std::size_t>(std::clamp(size, 0, static_cast<int>(bytes.size()))));
  return bytes;
}

// The view that the calling thread read last: a change that replaces the
// entry's record leaves the view readable until the thread's next GetItem.
thread_local RecentDocumentListInternalImpl::ItemPtr tLastRead;

}  // namespace

// Pads to three digits: 7 gives 007 and 1000 gives 1000. Load and UpdateSettings both use this
// name, so changing the format would hide lists that are already stored.
std::wstring RecentEntryNodeName(uint32_t position) {
  wchar_t name[16];
  std::swprintf(name, std::size(name), L"%03u", position);
  return name;
}

// Gives the file's last modification time in UTC, hence the offset of 0. On failure the output is
// left untouched, so a caller's default survives.
bool FileTimeDate(const std::wstring& path, SLDateTime* out) {
  struct stat st {};
  if (!StatOf(path, &st)) return false;
  struct tm utc {};
  const time_t when = st.st_mtime;
  // The C structure counts years from 1900 and months from 0, so the stored 124 and 0 mean January
  // 2024 once adjusted.
  if (!gmtime_r(&when, &utc)) return false;
  *out = SLDateTime{static_cast<uint16_t>(utc.tm_year + 1900), static_cast<uint16_t>(utc.tm_mon + 1),
                    static_cast<uint16_t>(utc.tm_mday),        static_cast<uint16_t>(utc.tm_hour),
                    static_cast<uint16_t>(utc.tm_min),         static_cast<uint16_t>(utc.tm_sec),
                    0};
  return true;
}

// ---- entry

void RecentDocumentListInternalImpl::Item::Load(const Settings::ISettingsNode& node) {
  using namespace Const;
  // A record without a usable path is rejected by exception; the store's Load catches it and goes
  // on with the next one.
  if (!node.IsValueExists(RecentDocumentPathValueName))
    Fail(L"Fail to construct recent item because document path is undefined!", "Load", __LINE__);
  path = node.ValueString(RecentDocumentPathValueName);
  // The cut comes before the file check, so a path that no longer names a file after shortening is
  // refused below.
  if (path.size() > kMaxPathChars) path.resize(kMaxPathChars);
  if (path.empty()) Fail(L"Fail to construct recent item because document path is undefined!", "Load", __LINE__);
  struct stat st {};
  // Files that have been deleted or moved drop out of the list here, at load time.
  if (!StatOf(path, &st))
    Fail(WithPath(L"Fail to construct recent item because document path is invalid! %1%", path), "Load", __LINE__);
  // The file's own size: the stored one keeps only its low 32 bits.
  fileSize = static_cast<uint64_t>(st.st_size);
  if (fileSize == 0)
    Fail(WithPath(L"Fail to construct recent item because document %1% is empty!", path), "Load", __LINE__);
  const std::pair<const wchar_t*, std::wstring*> texts[] = {
      {RecentDocumentAuthorValueName, &author},   {RecentDocumentCreatorValueName, &creator},
      {RecentDocumentProducerValueName, &producer}, {RecentDocumentTitleValueName, &title},
      {RecentDocumentSubjectValueName, &subject}, {RecentDocumentKeywordsValueName, &keywords},
      {RecentDocumentOwnerValueName, &owner}};
  for (const auto& [key, field] : texts) {
    // These texts are optional: a missing one keeps the field's default and doesn't reject the
    // record.
    if (!node.IsValueExists(key)) continue;
    *field = node.ValueString(key);
    if (field->size() > kMaxInfoChars) field->resize(kMaxInfoChars);
  }
  auto date = ReadBinary(node, RecentDocumentDateCreatedValueName, static_cast<int>(kDateBytes));
  if (!date.empty()) {
    // A short value is padded with zeros, so six stored bytes give year, month and day with a time
    // of midnight.
    date.resize(kDateBytes, 0);
    dateCreated = GetDate(date.data());
  }
  date = ReadBinary(node, RecentDocumentDateModifiedValueName, static_cast<int>(kDateBytes));
  if (!date.empty()) {
    date.resize(kDateBytes, 0);
    dateModified = GetDate(date.data());
  } else if (!node.IsValueExists(RecentDocumentDateModifiedValueName)) {
    // The file's time stands in only when the value is absent. A value that is present but empty
    // or too long leaves the date at its default.
    FileTimeDate(path, &dateModified);
  }
  auto png = ReadBinary(node, RecentDocumentThumbnailValueName, kMaxThumbnailBytes);
  if (!png.empty()) {
    thumbnailSize = static_cast<uint32_t>(png.size());
    thumbnail = std::make_shared<const std::vector<uint8_t>>(std::move(png));
  }
  auto dims = ReadBinary(node, RecentDocumentThumbnailDimensions, static_cast<int>(kDimensionBytes));
  if (!dims.empty()) {
    dims.resize(kDimensionBytes, 0);
    thumbnailWidth = GetInt32(dims.data());
    thumbnailHeight = GetInt32(dims.data() + 4);
  }
}

// Writes one record and reports failure as false, so one bad record doesn't stop the caller's
// loop.
bool RecentDocumentListInternalImpl::Item::Save(Settings::ISettingsNode& node) const {
  using namespace Const;
  try {
    // The three checks come before CreateNode, so a record refused by them leaves no half-filled
    // node behind.
    if (path.empty()) Fail(L"Fail to save recent item because document path is undefined!", "Save", __LINE__);
    struct stat st {};
    if (!StatOf(path, &st))
      Fail(WithPath(L"Fail to save recent item because document path is invalid! %1%", path), "Save", __LINE__);
    if (fileSize == 0) Fail(WithPath(L"Fail to save recent item because document is empty! %1%", path), "Save", __LINE__);
    node.CreateNode();
    node.ValueString(RecentDocumentPathValueName, path);
    // Other runs read the low 32 bits as a signed number.
    node.ValueInt(RecentDocumentFileSizeValueName, static_cast<int32_t>(static_cast<uint32_t>(fileSize)));
    const std::pair<const wchar_t*, const std::wstring*> texts[] = {
        {RecentDocumentAuthorValueName, &author},   {RecentDocumentCreatorValueName, &creator},
        {RecentDocumentProducerValueName, &producer}, {RecentDocumentTitleValueName, &title},
        {RecentDocumentSubjectValueName, &subject}, {RecentDocumentKeywordsValueName, &keywords}};
    for (const auto& [key, field] : texts)
      if (!field->empty()) node.ValueString(key, *field);
    uint8_t date[kDateBytes];
    PutDate(dateCreated, date);
    node.ValueBinary(RecentDocumentDateCreatedValueName, date, static_cast<int>(kDateBytes));
    PutDate(dateModified, date);
    node.ValueBinary(RecentDocumentDateModifiedValueName, date, static_cast<int>(kDateBytes));
    if (thumbnail && thumbnailSize != 0)
      node.ValueBinary(RecentDocumentThumbnailValueName, thumbnail->data(), static_cast<int>(thumbnail->size()));
    // Dimensions are written only as a complete pair, since Load reads both from one eight-byte
    // value.
    if (thumbnailWidth != 0 && thumbnailHeight != 0) {
      uint8_t dims[kDimensionBytes];
      PutInt32(thumbnailWidth, dims);
      PutInt32(thumbnailHeight, dims + 4);
      node.ValueBinary(RecentDocumentThumbnailDimensions, dims, static_cast<int>(kDimensionBytes));
    }
    if (!owner.empty()) node.ValueString(RecentDocumentOwnerValueName, owner);
    return true;
  } catch (const ServiceObjectException&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

// Refreshes the record from an open document. A null document changes nothing. The method can
// throw, so Push calls it before it touches the list.
void RecentDocumentListInternalImpl::Item::UpdateDocInfo(BLDocument* document) {
  if (!document) return;
  Ptr<BLDocument> doc(document);
  // An existing path is kept, because it is the key by which Push finds the entry.
  if (path.empty()) {
    const wchar_t* p = nullptr;
    doc->GetFilePath(&p);
    if (p) path.assign(p, std::min(std::wcslen(p), kMaxPathChars));
  }
  uint64_t size = 0;
  // The file on disk is asked when the document gives no size. file_size throws when the file
  // can't be read, which makes the whole add fail in Push.
  if (doc->GetFileSize(&size) != SOResult::kOk || size == 0)
    size = std::filesystem::file_size(std::filesystem::path(Narrow(path)));
  fileSize = size;
  PDDocInfo info{};
  // The size set above stays even when the document information is unavailable.
  if (doc->GetInfo(&info) != SOResult::kOk) return;
  Take(title, info.title);
  Take(author, info.author);
  Take(subject, info.subject);
  Take(keywords, info.keywords);
  Take(creator, info.creator);
  Take(producer, info.producer);
  dateCreated = info.creationDate;
  // Year 0 means that the document carries no modification date, so the file's own time is used.
  if (info.modDate.year != 0)
    dateModified = info.modDate;
  else
    FileTimeDate(path, &dateModified);
}

// Fills the caller's structure with pointers into this record, without copying any text or
// picture. They hold only while the record lives, which GetItem arranges through tLastRead. Empty
// texts give a pointer to an empty string with length 0, not null.
void RecentDocumentListInternalImpl::Item::FillRecentItemEntry(_RecentItem* out) const {
  *out = _RecentItem{};
  auto put = [](const std::wstring& s, const wchar_t** text, uint32_t* length) {
    *text = s.c_str();
    *length = static_cast<uint32_t>(s.size());
  };
  put(path, &out->path, &out->pathLength);
  put(author, &out->author, &out->authorLength);
  put(creator, &out->creator, &out->creatorLength);
  put(producer, &out->producer, &out->producerLength);
  put(title, &out->title, &out->titleLength);
  put(subject, &out->subject, &out->subjectLength);
  put(keywords, &out->keywords, &out->keywordsLength);
  put(owner, &out->owner, &out->ownerLength);
  // Without a picture the pointer and size keep the values set by the reset at the top.
  if (thumbnail && thumbnailSize) {
    out->thumbnail = thumbnail->data();
    out->thumbnailSize = thumbnailSize;
  }
  out->thumbnailWidth = thumbnailWidth;
  out->thumbnailHeight = thumbnailHeight;
  out->dateCreated = dateCreated;
  out->dateModified = dateModified;
  out->fileSize = fileSize;
}

// ---- store

RecentDocumentListInternalImpl::RecentDocumentListInternalImpl() : entries_(kDefaultCapacity) { Load(); }

// Rebuilds the list from the settings, creating missing parent nodes on the way. Unreadable,
// missing, empty or repeated documents are skipped, and the remaining ones keep their order.
void RecentDocumentListInternalImpl::Load() {
  std::lock_guard lock(lock_);
  entries_.clear();
  auto root = Settings::UserSettings();
  if (!root->IsNodeExists()) root->CreateNode();
  auto options = root->Options();
  if (!options->IsNodeExists()) options->CreateNode();
  auto store = options->Node(Const::RecentOptionsNodeName);
  if (!store->IsNodeExists()) store->CreateNode();
  // Must be set before SetCapacityLocked is called, which writes nothing while node_ is null.
  node_ = store;
  // A store without a capacity value counts as new: the default is written and no list is read.
  if (!node_->IsValueExists(Const::RecentCapacityValueName)) {
    SetCapacityLocked(kDefaultCapacity);
    return;
  }
  int32_t stored = static_cast<int32_t>(kDefaultCapacity);
  try {
    stored = node_->ValueInt(Const::RecentCapacityValueName);
  } catch (const ServiceObjectException&) {
    // A value of another type reads as the default.
  }
  if (stored < 0 || stored > kMaxStoredCapacity) stored = static_cast<int32_t>(kDefaultCapacity);
  entries_.set_capacity(static_cast<uint32_t>(stored));
  auto list = node_->Node(Const::RecentListNodeName);
  if (!list->IsNodeExists()) return;
  const unsigned long count = list->EnumerateChildNodes()->count();
  std::vector<ItemPtr> taken;
  // Entries are asked for by position, not in enumeration order, so newest first doesn't depend on
  // how the settings service sorts its children. UpdateSettings numbers them without gaps, which
  // lets the child count serve as the upper bound.
  for (unsigned long i = 0; i < count && i <= UINT32_MAX; ++i) {
    try {
      auto child = list->Node(RecentEntryNodeName(static_cast<uint32_t>(i)));
      if (!child->IsNodeExists()) continue;
      auto item = std::make_shared<const Item>(*child);
      // Of two records with the same path the earlier position wins, which is the more recent one.
      // Paths are compared as exact text.
      if (std::any_of(taken.begin(), taken.end(), [&](const ItemPtr& e) { return e->path == item->path; })) continue;
      taken.push_back(std::move(item));
    } catch (const ServiceObjectException&) {
    } catch (const std::exception&) {
    }
  }
  // Grows the buffer to fit all accepted entries before they are added: a stored capacity of 10
  // with 12 readable entries becomes 12.
  if (taken.size() > entries_.capacity()) entries_.set_capacity(taken.size());
  for (auto& item : taken) entries_.push_back(std::move(item));
}

// Rewrites the stored list from memory. Callers already hold lock_ and this method locks it again
// on the same thread, so it has to stay a recursive mutex.
void RecentDocumentListInternalImpl::UpdateSettings() {
  std::lock_guard lock(lock_);
  if (!node_) return;
  try {
    node_->ValueInt(Const::RecentCapacityValueName, static_cast<int>(entries_.capacity()));
    auto list = node_->Node(Const::RecentListNodeName);
    // Clearing first removes leftovers: after going from five entries to three, the nodes 003 and
    // 004 would otherwise return at the next Load.
    if (list->IsNodeExists()) list->ClearNode();
    if (entries_.empty()) return;
    list->CreateNode();
    uint32_t k = 0;
    for (const auto& entry : entries_) {
      if (!entry) continue;
      try {
        auto child = list->Node(RecentEntryNodeName(k));
        // The number advances only after a successful save, which keeps the names free of gaps. If
        // the second of three files has been deleted, the first and third are stored as 000 and
        // 001, and the second stays in memory only.
        if (entry->Save(*child)) ++k;
      } catch (const ServiceObjectException&) {
      } catch (const std::exception&) {
      }
    }
  } catch (const ServiceObjectException&) {
    // The settings service failed: the list in memory stays as it is.
  }
}

// Adds a path at the front, or refreshes and moves its entry when it is already listed among
// others. Any exception ends the call without a notification; one thrown while the record is being
// filled leaves the list as it was.
void RecentDocumentListInternalImpl::Push(const std::wstring& path, BLDocument* document,
                                          const std::function<void(const ItemPtr&, BLDocument*)>& requestThumbnail) {
  {
    std::lock_guard lock(lock_);
    try {
      auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e && e->path == path; });
      ItemPtr front;
      if (found == entries_.end()) {
        auto item = std::make_shared<Item>();
        item->path = path;
        // The record is filled before it is inserted, so a failure here adds nothing.
        item->UpdateDocInfo(document);
        // With capacity 0 nothing is kept, but the add still counts as a change.
        if (entries_.capacity() > 0) {
          front = item;
          entries_.push_front(std::move(item));
        }
      } else {
        if (entries_.size() == 1) return;
        // A fresh record: readers holding the old one keep what they read. A
        // refresh that fails leaves the entry as it was, in its place.
        auto item = std::make_shared<Item>(**found);
        item->UpdateDocInfo(document);
        entries_.erase(found);
        front = item;
        entries_.push_front(std::move(item));
      }
      // Comes after the insertion, so that the entry is already listed when the task brings its
      // picture. The callback runs under lock_ and should only queue work; an exception from it
      // skips the write below.
      if (front && document && requestThumbnail) requestThumbnail(front, document);
      UpdateSettings();
    } catch (const ServiceObjectException&) {
      return;
    } catch (const std::exception&) {
      return;
    }
  }
  // Called outside the block so that lock_ is free while watchers run.
  NotifyAboutChanged();
}

uint32_t RecentDocumentListInternalImpl::GetSize() const {
  std::lock_guard lock(lock_);
  return static_cast<uint32_t>(entries_.size());
}

uint32_t RecentDocumentListInternalImpl::GetCapacity() const {
  std::lock_guard lock(lock_);
  return static_cast<uint32_t>(entries_.capacity());
}

// Hands out shared ownership, so the record stays readable after the entry is removed or replaced.
// Null means the index is out of range, which can happen even after a check of GetSize because
// another thread may remove entries in between.
RecentDocumentListInternalImpl::ItemPtr RecentDocumentListInternalImpl::GetByIndex(uint32_t index) const {
  std::lock_guard lock(lock_);
  if (index >= entries_.size()) return nullptr;
  return entries_[index];
}

// False means that the index was out of range; in that case nothing is written and no watcher is
// called.
bool RecentDocumentListInternalImpl::RemoveByIndex(uint32_t index) {
  {
    std::lock_guard lock(lock_);
    if (index >= entries_.size()) return false;
    entries_.erase(entries_.begin() + index);
    UpdateSettings();
  }
  NotifyAboutChanged();
  return true;
}

void RecentDocumentListInternalImpl::Clear() {
  {
    std::lock_guard lock(lock_);
    entries_.clear();
    UpdateSettings();
  }
  NotifyAboutChanged();
}

// Expects lock_ to be held, except that Load also uses it during construction. A failing settings
// write is ignored and the new capacity still applies in memory.
void RecentDocumentListInternalImpl::SetCapacityLocked(uint32_t capacity) {
  if (capacity != entries_.capacity()) entries_.set_capacity(capacity);
  if (!node_) return;
  try {
    node_->ValueInt(Const::RecentCapacityValueName, static_cast<int>(capacity));
  } catch (const ServiceObjectException&) {
  }
}

void RecentDocumentListInternalImpl::SetCapacity(uint32_t capacity) {
  {
    std::lock_guard lock(lock_);
    SetCapacityLocked(capacity);
  }
  NotifyAboutChanged();
}

// Callbacks are put at the front, so the one registered last is called first. An empty callback is
// refused because calling it later would throw.
void RecentDocumentListInternalImpl::WatchForChanges(std::function<void()> callback) {
  if (!callback) return;
  std::lock_guard lock(lock_);
  watchers_.push_front(std::move(callback));
}

void RecentDocumentListInternalImpl::NotifyAboutChanged() {
  std::vector<std::function<void()>> watchers;
  {
    std::lock_guard lock(lock_);
    // Works on a copy, so a watcher may register another one or read the list during the call
    // without disturbing this loop. A watcher added meanwhile is first called at the next change.
    watchers.assign(watchers_.begin(), watchers_.end());
  }
  for (const auto& w : watchers) w();
}

// Stores a finished picture in the entry it was made for. The entry is found by its identity,
// since its index may have changed while the task ran. False means that the entry is gone and the
// picture is dropped.
bool RecentDocumentListInternalImpl::UpdateThumbnail(const std::weak_ptr<const int>& identity,
                                                     std::vector<uint8_t> png, int32_t width, int32_t height) {
  {
    std::lock_guard lock(lock_);
    // Holding the token for the whole search keeps it from expiring, so the comparison below can't
    // match by a reused address.
    const auto id = identity.lock();
    if (!id) return false;
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e && e->identity == id; });
    if (found == entries_.end()) return false;
    // Changes a copy and swaps it in, because readers may hold the old record and pointers into
    // its picture.
    auto item = std::make_shared<Item>(**found);
    item->thumbnailSize = static_cast<uint32_t>(png.size());
    item->thumbnail = std::make_shared<const std::vector<uint8_t>>(std::move(png));
    item->thumbnailWidth = width;
    item->thumbnailHeight = height;
    *found = std::move(item);
    UpdateSettings();
  }
  NotifyAboutChanged();
  return true;
}

// ---- thumbnails

namespace {

// A temporary file of our own for the picture, removed whatever happens.
class TempPicture {
 public:
  // For the folder /tmp and the document report.pdf the pattern is
  // /tmp/_recent_thumbnail_report.pdf_XXXXXX.png. If no file can be created, path_ stays empty and
  // ok() returns false.
  TempPicture(const std::wstring& folder, const std::wstring& documentPath) {
    std::string name = std::filesystem::path(Narrow(documentPath)).filename().string();
    // The name is the document's; only its last component, nothing that leads elsewhere.
    if (name.empty() || name == "." || name == "..") name = "document";
    std::string pattern = Narrow(folder) + "/_recent_thumbnail_" + name + "_XXXXXX.png";
    // The length of ".png". mkstemps needs it to find the six X characters before the suffix.
    constexpr int kSuffixLength = 4;
    // Replaces the X characters in place and creates the file in the same step, so parallel tasks
    // for documents of the same name get separate files.
    fd_ = ::mkstemps(pattern.data(), kSuffixLength);
    if (fd_ >= 0) path_ = pattern;
  }
  ~TempPicture() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  // A copy would close the descriptor and remove the file a second time.
  TempPicture(const TempPicture&) = delete;
  TempPicture& operator=(const TempPicture&) = delete;
  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace

// The body of the background task: renders page 0, saves it to a temporary file, reads the bytes
// back and stores them in the entry. Both references are weak, so each is locked only when needed
// and the task gives up when its target is gone. Every failure, exceptions included, becomes
// false.
bool MakeRecentThumbnail(const SODetails::ServiceObjectWeakReference& listRef, const std::weak_ptr<const int>& entry,
                         const std::wstring& path, const SODetails::ServiceObjectWeakReference& documentRef) {
  try {
    const auto blService = SP::GetServiceAs<BLService>("BLService");
    const auto folders = SP::GetServiceAs<KnownFolders>("KnownFolders");
    if (!blService || !folders) return false;
    BLViewService* rawView = nullptr;
    blService->GetViewService(&rawView);
    // Attach takes over the reference that the getter handed out, so it is released on every
    // return path.
    const auto view = Ptr<BLViewService>::Attach(rawView);
    const wchar_t* temp = nullptr;
    folders->GetTempDirectoryPath(&temp);
    if (!view || !temp) return false;
    Ptr<BLDocument> document;
    document = Ptr<ServiceObject>(documentRef.Lock());
    if (!document) return false;
    // Saves the cost of rendering when the entry no longer exists. The check is repeated after
    // rendering, which may take a while.
    if (entry.expired()) return false;
    const SLSizeI size{kThumbnailSide, kThumbnailSide};
    GBitmap* rawBitmap = nullptr;
    view->CreatePageThumbnail(document.get(), 0, &size, &rawBitmap);
    const auto bitmap = Ptr<GBitmap>::Attach(rawBitmap);
    if (!bitmap || entry.expired()) return false;
    // Declared in this scope so that the picture file is removed on every way out, after its bytes
    // have been read.
    TempPicture file(temp, path);
    if (!file.ok()) return false;
    if (bitmap->SaveToFile(Wide(file.path()).c_str()) != SOResult::kOk) return false;
    std::ifstream in(file.path(), std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (png.empty()) return false;
    SLSizeI dims{};
    // The bitmap's real size is stored, as it may differ from the requested 256 x 256.
    bitmap->GetSize(&dims);
    // The list may have gone meanwhile: then nothing is stored.
    Ptr<BLRecentDocumentList> list;
    list = Ptr<ServiceObject>(listRef.Lock());
    if (!list) return false;
    // expired() alone doesn't prove that the entry is still listed, since a reader can keep a
    // removed record alive. UpdateThumbnail makes the final check under the lock.
    return RecentStoreOf(list.get()).UpdateThumbnail(entry, std::move(png), dims.width, dims.height);
  } catch (const ServiceObjectException&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

// ---- list object

BLRecentDocumentListImpl::BLRecentDocumentListImpl() {
  // The notification's sender carries the payload. Both handlers accept a null pointer and then do
  // nothing.
  responders_.Push(kOpenAtom, [this](Ptr<ServiceObject> sender, void*, bool*) {
    Ptr<BLDocManagerNotification> payload;
    payload = std::move(sender);
    _OnDocumentOpen(payload.get());
  });
  responders_.Push(kSaveAtom, [this](Ptr<ServiceObject> sender, void*, bool*) {
    Ptr<BLDocManagerNotification> payload;
    payload = std::move(sender);
    _OnDocumentSave(payload.get());
  });
}

// The responders call through this, so they are cleared before any member, store_ included, is
// destroyed.
BLRecentDocumentListImpl::~BLRecentDocumentListImpl() { responders_.Clear(); }

// Called by CreateRecentDocumentList after construction, when a pointer already holds the object,
// because the notification passes the object itself to listeners. The store loads in its
// constructor, before any watcher exists, so the first change is announced here.
void BLRecentDocumentListImpl::FinalConstruct() {
  store_.WatchForChanges([this] { _NotifyAboutChanges(); });
  _NotifyAboutChanges();
}

void BLRecentDocumentListImpl::_NotifyAboutChanges() {
  ns::Notify(kChangedAtom, nullptr, static_cast<BLRecentDocumentList*>(this));
}

// Queues the rendering of a picture for a new or refreshed entry. Push calls this with the store
// locked, so the slow work is left to the task.
void BLRecentDocumentListImpl::_RequestThumbnail(const RecentDocumentListInternalImpl::ItemPtr& item,
                                                 BLDocument* document) {
  // A missing executer fails the add: the entry stays, nothing is stored.
  const auto executer = SP::GetServiceAs<TaskExecuter>("TaskExecuter");
  if (!executer)
    throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "_RequestThumbnail", kSourceFile, __LINE__);
  // Weak references keep a waiting task from prolonging the life of the list or of a document that
  // the user has closed.
  const SODetails::ServiceObjectWeakReference listRef(static_cast<BLRecentDocumentList*>(this));
  const SODetails::ServiceObjectWeakReference documentRef(document);
  // Only the identity is captured, not the record, so the task can notice that the entry is gone.
  const std::weak_ptr<const int> entry = item->identity;
  const std::wstring path = item->path;
  auto task = TaskImpl::CreateInstance(
      [listRef, entry, path, documentRef](TaskController*) {
        return MakeRecentThumbnail(listRef, entry, path, documentRef) ? 0 : kTaskFailed;
      },
      TaskImpl::kNoName, kNoUserData);
  executer->ExecuteTaskAsync(static_cast<Task*>(task.get()), nullptr);
}

void BLRecentDocumentListImpl::_OnDocumentOpen(BLDocManagerNotification* payload) {
  if (!payload) return;
  uint32_t flags = 0;
  payload->GetDocumentOpenFlags(&flags);
  // The opener can keep a document out of the list with this flag. Saving has no such check, so a
  // later save still adds it.
  if (flags & BLDocOpen_NoRecent) return;
  _ProcessDoc(payload);
}

void BLRecentDocumentListImpl::_OnDocumentSave(BLDocManagerNotification* payload) {
  if (payload) _ProcessDoc(payload);
}

// The common path for open and save. A failed operation or a missing path adds nothing, while a
// missing document still adds the path.
void BLRecentDocumentListImpl::_ProcessDoc(BLDocManagerNotification* payload) {
  bool failed = false;
  payload->HaveError(&failed);
  if (failed) return;
  const wchar_t* path = nullptr;
  payload->GetDocumentPath(&path);
  if (!path) return;
  bool have = false;
  payload->HaveDocument(&have);
  BLDocument* raw = nullptr;
  if (have) payload->GetDocument(&raw);
  // Holds the document until AddItem returns; after that the queued task has only a weak reference
  // to it.
  const auto document = Ptr<BLDocument>::Attach(raw);
  AddItem(path, document.get());
}

int32_t BLRecentDocumentListImpl::GetCount(uint32_t* count) {
  if (!count) return SOResult::kInvalidArgument;
  *count = store_.GetSize();
  return SOResult::kOk;
}

int32_t BLRecentDocumentListImpl::SetCapacity(uint32_t capacity) {
  store_.SetCapacity(capacity);
  return SOResult::kOk;
}

// Success means that the path was accepted. Push handles failures of the refresh or of the
// thumbnail request itself and doesn't report them here.
int32_t BLRecentDocumentListImpl::AddItem(const wchar_t* path, BLDocument* document) {
  if (!path) return SOResult::kInvalidArgument;
  const std::wstring text(path, std::min(std::wcslen(path), kMaxPathChars));
  store_.Push(text, document, [this](const auto& item, BLDocument* doc) { _RequestThumbnail(item, doc); });
  return SOResult::kOk;
}

// Fills the structure with pointers into the record. They stay valid on the calling thread until
// its next successful GetItem, so a caller that compares two items must copy the first one's
// texts.
int32_t BLRecentDocumentListImpl::GetItem(uint32_t index, _RecentItem* item) {
  if (!item) return SOResult::kInvalidArgument;
  if (index >= store_.GetSize())
    throw ServiceObjectException(kBadIndex, L"Bad index of recent item!", "GetItem", kSourceFile, __LINE__);
  auto entry = store_.GetByIndex(index);
  if (!entry) return kNoEntry;
  entry->FillRecentItemEntry(item);
  // Done after the fill, and only on success: this releases the record read before and keeps the
  // new one alive.
  tLastRead = std::move(entry);
  return SOResult::kOk;
}

int32_t BLRecentDocumentListImpl::RemoveItem(uint32_t index) {
  return store_.RemoveByIndex(index) ? SOResult::kOk : kBadIndex;
}

int32_t BLRecentDocumentListImpl::Clear() {
  store_.Clear();
  return SOResult::kOk;
}

int32_t BLRecentDocumentListImpl::OpenRecentDocumentByIndex(uint32_t) { return SOResult::kOk; }

// The cast is unchecked: the list must be a BLRecentDocumentListImpl, such as the one
// CreateRecentDocumentList makes.
RecentDocumentListInternalImpl& RecentStoreOf(BLRecentDocumentList* list) {
  return static_cast<BLRecentDocumentListImpl*>(list)->Store();
}

// Use this to create a list. An object made without the FinalConstruct step would load its entries
// but announce no changes.
Ptr<BLRecentDocumentList> CreateRecentDocumentList() {
  Ptr<BLRecentDocumentList> out;
  auto object = BLRecentDocumentListImpl::CreateInstance();
  static_cast<BLRecentDocumentListImpl*>(static_cast<BLRecentDocumentList*>(object.get()))->FinalConstruct();
  out = std::move(object);
  return out;
}

}  // namespace model_logic
