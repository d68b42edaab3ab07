#include "RecentDocumentList.h"

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <vector>

#include "service-common/so_result.h"
#include "support-proxy/atoms.h"

namespace model_logic {

namespace {

constexpr int32_t kBadIndex = 9;
constexpr int32_t kNoEntry = 8;
constexpr std::size_t kMaxPathChars = 8192;
constexpr std::size_t kMaxInfoChars = 16384;

uint32_t AtomOf(const char* name) {
  uint32_t atom = SL::kNoAtom;
  SLGetAtomFromString(name, &atom);
  return atom;
}

const uint32_t kChangedAtom = AtomOf(kRecentDocumentListChangedNotification);
const uint32_t kOpenAtom = AtomOf(kDocumentOpenNotification);
const uint32_t kSaveAtom = AtomOf(kDocumentSaveNotification);

void Take(std::wstring& field, const wchar_t* text) {
  if (!text || !*text) return;
  field.assign(text, std::min(std::wcslen(text), kMaxInfoChars));
}

}  // namespace

void RecentDocumentListInternalImpl::Item::UpdateDocInfo(BLDocument* document) {
  if (!document) return;
  Ptr<BLDocument> doc(document);
  if (path.empty()) {
    const wchar_t* p = nullptr;
    doc->GetFilePath(&p);
    if (p) path.assign(p, std::min(std::wcslen(p), kMaxPathChars));
  }
  uint64_t size = 0;
  if (doc->GetFileSize(&size) != SOResult::kOk || size == 0) size = std::filesystem::file_size(path);
  fileSize = size;
  PDDocInfo info{};
  if (doc->GetInfo(&info) != SOResult::kOk) return;
  Take(title, info.title);
  Take(author, info.author);
  Take(subject, info.subject);
  Take(keywords, info.keywords);
  Take(creator, info.creator);
  Take(producer, info.producer);
  dateCreated = info.creationDate;
  if (info.modDate.year != 0) dateModified = info.modDate;
}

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
  out->dateCreated = dateCreated;
  out->dateModified = dateModified;
  out->fileSize = fileSize;
}

void RecentDocumentListInternalImpl::Push(const std::wstring& path, BLDocument* document) {
  {
    std::lock_guard lock(lock_);
    try {
      auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e->path == path; });
      if (found == entries_.end()) {
        auto item = std::make_shared<Item>();
        item->path = path;
        item->UpdateDocInfo(document);
        // With capacity 0 nothing is kept, but the add still counts as a change.
        if (capacity_ > 0) {
          if (entries_.size() >= capacity_) entries_.pop_back();
          entries_.push_front(std::move(item));
        }
      } else {
        if (entries_.size() == 1) return;
        // A fresh copy: readers holding the old entry keep what they read.
        auto item = std::make_shared<Item>(**found);
        item->UpdateDocInfo(document);
        entries_.erase(found);
        entries_.push_front(std::move(item));
      }
    } catch (const ServiceObjectException&) {
      return;
    } catch (const std::exception&) {
      return;
    }
  }
  NotifyAboutChanged();
}

uint32_t RecentDocumentListInternalImpl::GetSize() const {
  std::lock_guard lock(lock_);
  return static_cast<uint32_t>(entries_.size());
}

std::shared_ptr<const RecentDocumentListInternalImpl::Item> RecentDocumentListInternalImpl::GetByIndex(
    uint32_t index) const {
  std::lock_guard lock(lock_);
  if (index >= entries_.size()) return nullptr;
  return entries_[index];
}

bool RecentDocumentListInternalImpl::RemoveByIndex(uint32_t index) {
  {
    std::lock_guard lock(lock_);
    if (index >= entries_.size()) return false;
    entries_.erase(entries_.begin() + index);
  }
  NotifyAboutChanged();
  return true;
}

void RecentDocumentListInternalImpl::Clear() {
  {
    std::lock_guard lock(lock_);
    entries_.clear();
  }
  NotifyAboutChanged();
}

void RecentDocumentListInternalImpl::SetCapacity(uint32_t capacity) {
  {
    std::lock_guard lock(lock_);
    capacity_ = capacity;
    if (entries_.size() > capacity_) entries_.resize(capacity_);
  }
  NotifyAboutChanged();
}

void RecentDocumentListInternalImpl::WatchForChanges(std::function<void()> callback) {
  if (!callback) return;
  std::lock_guard lock(lock_);
  watchers_.push_front(std::move(callback));
}

void RecentDocumentListInternalImpl::NotifyAboutChanged() {
  std::vector<std::function<void()>> watchers;
  {
    std::lock_guard lock(lock_);
    watchers.assign(watchers_.begin(), watchers_.end());
  }
  for (const auto& w : watchers) w();
}

BLRecentDocumentListImpl::BLRecentDocumentListImpl() {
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

BLRecentDocumentListImpl::~BLRecentDocumentListImpl() { responders_.Clear(); }

void BLRecentDocumentListImpl::FinalConstruct() {
  store_.WatchForChanges([this] { _NotifyAboutChanges(); });
  _NotifyAboutChanges();
}

void BLRecentDocumentListImpl::_NotifyAboutChanges() { ns::Notify(kChangedAtom, nullptr, this); }

void BLRecentDocumentListImpl::_OnDocumentOpen(BLDocManagerNotification* payload) {
  if (!payload) return;
  uint32_t flags = 0;
  payload->GetDocumentOpenFlags(&flags);
  if (flags & BLDocOpen_NoRecent) return;
  _ProcessDoc(payload);
}

void BLRecentDocumentListImpl::_OnDocumentSave(BLDocManagerNotification* payload) {
  if (payload) _ProcessDoc(payload);
}

void BLRecentDocumentListImpl::_ProcessDoc(BLDocManagerNotification* payload) {
  bool failed = false;
  payload->HaveError(&failed);
  if (failed) {
    if (openingFromList_) {
      const int32_t removed = RemoveItem(openingIndex_);
      if (removed != SOResult::kOk)
        throw ServiceObjectException(removed, L"Call BLRecentDocumentList.RemoveItem is failed.", "_ProcessDoc",
                                     __FILE__, __LINE__);
    }
    return;
  }
  const wchar_t* path = nullptr;
  payload->GetDocumentPath(&path);
  if (!path) return;
  bool have = false;
  payload->HaveDocument(&have);
  BLDocument* raw = nullptr;
  if (have) payload->GetDocument(&raw);
  const auto document = Ptr<BLDocument>::Attach(raw);
  store_.Push(path, document.get());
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

int32_t BLRecentDocumentListImpl::AddItem(const wchar_t* path, BLDocument* document) {
  if (path) store_.Push(path, document);
  return SOResult::kOk;
}

int32_t BLRecentDocumentListImpl::GetItem(uint32_t index, _RecentItem* item) {
  if (!item) return SOResult::kInvalidArgument;
  if (index >= store_.GetSize())
    throw ServiceObjectException(kBadIndex, L"Bad index of recent item!", "GetItem", __FILE__, __LINE__);
  const auto entry = store_.GetByIndex(index);
  if (!entry) return kNoEntry;
  entry->FillRecentItemEntry(item);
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

Ptr<BLRecentDocumentList> CreateRecentDocumentList() {
  Ptr<BLRecentDocumentList> out;
  auto object = BLRecentDocumentListImpl::CreateInstance();
  static_cast<BLRecentDocumentListImpl*>(static_cast<BLRecentDocumentList*>(object.get()))->FinalConstruct();
  out = std::move(object);
  return out;
}

}  // namespace model_logic
