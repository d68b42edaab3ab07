/*
 * Keeps the library of business, custom and dynamic stamps: it lists the user's stamp files,
 * answers lookups by identifier or name, and adds and deletes stamps. Loading and adding run as
 * jobs on queue_, while lookups and deletions run on the caller's thread; lock_ guards the two
 * user tables, counter_ and deleted_ between them. An added stamp travels from its creator into a
 * document, from there into a stamp file and a preview file, and only then into a table. Items
 * taken out of a table move to deleted_, so name pointers already handed out stay valid while the
 * store lives.
 */
#include "StampStore.h"

#include <algorithm>
#include <utility>

#include <boost/filesystem/operations.hpp>

#include "StampFolders.h"
#include "ZUVI/Page.h"
#include "ZUVI/tables/DocmodelTable.h"
#include "ZUVI/tables/PDEReadTable.h"
#include "ZUVI/tables/PDEWriteTable.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"

namespace fs = boost::filesystem;

namespace {

template <class I>
using Ptr = review::Ptr<I>;

// A full save after which the document belongs to the new file: neither an
// incremental update nor a copy.
constexpr uint32_t kStampSaveFlags = 0x2 | 0x10;
// Stops the build should the flags, now 0x12, ever gain one of these two bits.
static_assert((kStampSaveFlags & (PDSaveIncremental | PDSaveCopy)) == 0);
constexpr int32_t kModified = 1;

using Element = ZUVI::_Detail::WrapperBase<_PDEElementRec*, ZUVI::_Detail::PDEElementTraits>;
using XObject = ZUVI::_Detail::WrapperBase<_PDEXObjectRec*, ZUVI::_Detail::PDEXObjectTraits>;

using review::PathOf;

// Carries a library call's non-zero result out as the exception's code; the callers test for
// non-zero and pass the value on unchanged.
[[noreturn]] void Fail(int32_t code, const char* function) { throw ServiceObjectException(code, L"", function); }

// Common end of the folder getters. The caller's pointer refers to text kept by RawPathHolder and
// must not be freed. The path argument is worked out before the call, so a getter can throw from
// PathesHolder even when out is null.
int32_t Folder(const wchar_t* path, const wchar_t** out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = path;
  return SOResult::kOk;
}

}  // namespace

// Makes a name usable as a single file name by putting an underscore in place of each character in
// kUnsafe: "Q1/Q2: ok?" becomes "Q1_Q2_ ok_". Different names can end up equal, as "a/b" and "a:b"
// both give "a_b", and an empty name stays empty. The store needs it only when no GUID text could
// be generated for a file.
std::wstring review::GetValidDynamicStamp(const std::wstring& name) {
  static constexpr wchar_t kUnsafe[] = L"\\/:*?\"<>|";
  std::wstring safe = name;
  for (const wchar_t c : std::wstring_view(kUnsafe)) std::replace(safe.begin(), safe.end(), c, L'_');
  // The two names every folder holds would put the file beside the folder.
  if (safe == L"." || safe == L"..") safe = L"_";
  return safe;
}

// Either step throws when its service is absent, so a constructed store has both fileSystem_ and
// docManager_, and the later code uses them without a check.
BLStampAnnotationStoreImpl::BLStampAnnotationStoreImpl() {
  InitFileSystem();
  InitDocManager();
}

BLStampAnnotationStoreImpl::~BLStampAnnotationStoreImpl() {
  // Waiting jobs are dropped and a running one is awaited before any field
  // it uses goes.
  queue_.Close();
}

void BLStampAnnotationStoreImpl::InitFileSystem() {
  Ptr<SLFileSystemService> service;
  service = SP::GetService(review::AtomOf("FileSystemService"));
  if (!service) review::ThrowNotInitialized("InitFileSystem");
  SLFileSystem* raw = nullptr;
  service->GetDefaultFileSystem(&raw);
  // Kept for the store's lifetime because PDDocSave is given this file system for every stamp
  // file.
  fileSystem_ = Ptr<SLFileSystem>::Attach(raw);
  if (!fileSystem_) review::ThrowNotInitialized("InitFileSystem");
}

void BLStampAnnotationStoreImpl::InitDocManager() {
  const auto hub = review::Hub("InitDocManager");
  BLDocManager* raw = nullptr;
  hub->GetDocManager(&raw);
  // Used to create the empty document that a custom stamp's page is copied into.
  docManager_ = Ptr<BLDocManager>::Attach(raw);
  if (!docManager_) review::ThrowNotInitialized("InitDocManager");
}

// ---------------------------------------------------------------- folders

int32_t BLStampAnnotationStoreImpl::GetBusinessStampDir(const wchar_t** out) {
  return Folder(review::_GetStampRawPatches().businessStampDir(), out);
}
int32_t BLStampAnnotationStoreImpl::GetStampRootDir(const wchar_t** out) {
  return Folder(review::_GetStampRawPatches().userStampRootDir(), out);
}
int32_t BLStampAnnotationStoreImpl::GetCustomStampRootDir(const wchar_t** out) {
  return Folder(review::_GetStampRawPatches().customStampRootDir(), out);
}
int32_t BLStampAnnotationStoreImpl::GetCustomStampSourcesDir(const wchar_t** out) {
  return Folder(review::_GetStampRawPatches().customStampSourcesDir(), out);
}
int32_t BLStampAnnotationStoreImpl::GetCustomStampThumbnailDir(const wchar_t** out) {
  return Folder(review::_GetStampRawPatches().customStampThumbnailDir(), out);
}
int32_t BLStampAnnotationStoreImpl::GetDynamicStampRootDir(const wchar_t** out) {
  return Folder(review::_GetStampRawPatches().dynamicStampRootDir(), out);
}
int32_t BLStampAnnotationStoreImpl::GetDynamicStampSourcesDir(const wchar_t** out) {
  return Folder(review::_GetStampRawPatches().dynamicStampSourcesDir(), out);
}
int32_t BLStampAnnotationStoreImpl::GetDynamicStampThumbnailDir(const wchar_t** out) {
  return Folder(review::_GetStampRawPatches().dynamicStampThumbnailDir(), out);
}

// ---------------------------------------------------------------- loading

int32_t BLStampAnnotationStoreImpl::Load() {
  // Only queues the work; OnLoaded tells when the tables are ready. Two quick calls can both pass
  // this test, which does no harm because LoadRoutine returns at once when the store is already
  // loaded.
  if (!loading_ && !loaded_) queue_.AddTask([this] { LoadRoutine(); });
  return SOResult::kOk;
}

// Fills the store once. It runs inside queued jobs, both for Load and ahead of every addition, so
// an addition made before any Load still finds the existing stamps numbered first. A failure
// resets loading_ and is thrown on, which lets a later job try again from the start.
void BLStampAnnotationStoreImpl::LoadRoutine() {
  if (loaded_) return;
  loading_ = true;
  try {
    LoadBusiness();
    {
      // What a failed attempt read is read again; its items stay alive, as
      // deleted ones do, for names already handed out.
      std::lock_guard lock(lock_);
      // counter_ is not turned back here, so stamps read again get new identifiers and those of
      // the failed attempt stay unused.
      for (review::StampTable* table : {&custom_, &dynamic_}) {
        for (auto& [id, item] : *table) deleted_.push_back(std::move(item));
        table->clear();
      }
    }
    LoadUsersStore(review::customStampSourcesDir(), counter_, custom_);
    LoadUsersStore(review::dynamicStampSourcesDir(), counter_, dynamic_);
  } catch (...) {
    loading_ = false;
    throw;
  }
  // Set before the event, so a listener that calls Load again queues nothing.
  loaded_ = true;
  SO_FIRE_EVENT(BLStampAnnotationStore, OnLoaded);
  loading_ = false;
}

// Reserves the business identifiers by lifting counter_ to at least 18, so the first user stamp
// gets 18. The business items themselves come from the fixed table; here only their folder's
// presence is tested.
void BLStampAnnotationStoreImpl::LoadBusiness() {
  boost::system::error_code error;
  const fs::file_status status = fs::status(review::businessStampDir(), error);
  std::lock_guard lock(lock_);
  if (!error && fs::exists(status)) {
    // Identifiers handed out by an earlier, failed attempt are not given again.
    counter_ = std::max(counter_, kBLBusinessStampCount);
    return;
  }
  // An earlier attempt already found the folder and reserved the numbers, so its absence now does
  // not stop the load.
  if (counter_ >= kBLBusinessStampCount) return;
  throw ServiceObjectException(SOResult::kFailed,
                               L"Review module failed to initialization.\n"
                               L"Reason: \"ORLO_PDF_6_EXECUTION_DIR\\resources\\BusinessStamp\\ - not exists.",
                               "LoadBusiness");
}

void BLStampAnnotationStoreImpl::LoadUsersStore(const fs::path& folder, uint32_t& counter, review::StampTable& table) {
  // The folder is listed completely before the first item is added, so an error while listing
  // throws with the table and the counter unchanged, and lock_ is not held during disk access.
  std::vector<std::wstring> names;
  try {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
      names.push_back(review::WideOf(entry.path().filename().stem()));
  } catch (const fs::filesystem_error& e) {
    throw ServiceObjectException(SOResult::kFailed, conv::details::utf2w_conv(e.what()).str(), "LoadUsersStore");
  }
  for (std::wstring& name : names) {
    auto item = std::make_shared<review::StampItem>(std::move(name));
    // Taken anew for each item, so lookups can get in between; the counter and the table change
    // together under it.
    std::lock_guard lock(lock_);
    table.emplace(counter++, std::move(item));
  }
}

// ---------------------------------------------------------------- lookups

BLStampAnnotationStoreImpl::Found BLStampAnnotationStoreImpl::FindById(uint32_t id) const {
  const auto& business = review::BusinessStamps();
  if (const auto it = business.find(id); it != business.end()) return {it->second.get(), BLStampCategory_Business};
  std::lock_guard lock(lock_);
  if (const auto it = custom_.find(id); it != custom_.end()) return {it->second.get(), BLStampCategory_Custom};
  if (const auto it = dynamic_.find(id); it != dynamic_.end()) return {it->second.get(), BLStampCategory_Dynamic};
  return {};
}

BLStampAnnotationStoreImpl::Found BLStampAnnotationStoreImpl::FindByName(const wchar_t* name) const {
  // The name must not be null, which the caller checks. Only hashes are compared, and the order
  // business, custom, dynamic decides which stamp wins when several match; within a table it is
  // the lowest identifier.
  const uint32_t hash = review::StampNameHash(name);
  for (const auto& [id, item] : review::BusinessStamps())
    if (item->Hash() == hash) return {item.get(), BLStampCategory_Business};
  std::lock_guard lock(lock_);
  for (const auto& [id, item] : custom_)
    if (item->Hash() == hash) return {item.get(), BLStampCategory_Custom};
  for (const auto& [id, item] : dynamic_)
    if (item->Hash() == hash) return {item.get(), BLStampCategory_Dynamic};
  return {};
}

int32_t BLStampAnnotationStoreImpl::GetStampFileNameByStampId(uint32_t id, const wchar_t** out) {
  if (id == kBLNoStampId || !out) return SOResult::kInvalidArgument;
  // FindById takes lock_ again on the same thread, so the lock has to be a recursive one.
  std::lock_guard lock(lock_);
  const Found found = FindById(id);
  *out = found.item ? found.item->Name().c_str() : nullptr;
  return found.item ? SOResult::kOk : SOResult::kNotFound;
}

int32_t BLStampAnnotationStoreImpl::GetStampIdByStampFileName(const wchar_t* name, uint32_t* out) {
  if (!name || !out) return SOResult::kInvalidArgument;
  // An unknown name is no error here: it gives kBLNoStampId with kOk, whereas the reverse lookup
  // reports kNotFound for an unknown identifier.
  const uint32_t hash = review::StampNameHash(name);
  for (const auto& [id, item] : review::BusinessStamps())
    if (item->Hash() == hash) return *out = id, SOResult::kOk;
  std::lock_guard lock(lock_);
  for (const review::StampTable* table : {&custom_, &dynamic_})
    for (const auto& [id, item] : *table)
      if (item->Hash() == hash) return *out = id, SOResult::kOk;
  *out = kBLNoStampId;
  return SOResult::kOk;
}

int32_t BLStampAnnotationStoreImpl::GetStampCategoryByStampId(uint32_t id, BLStampCategory* out) {
  if (id == kBLNoStampId || !out) return SOResult::kInvalidArgument;
  const Found found = FindById(id);
  // For an unknown identifier *out keeps the value the caller put there, and the result is still
  // kOk.
  if (found.item) *out = found.category;
  return SOResult::kOk;
}

int32_t BLStampAnnotationStoreImpl::GetTrueBussinesStampName(const wchar_t* name, const wchar_t** out) {
  if (!name || !out) return SOResult::kInvalidArgument;
  const Found found = FindByName(name);
  // The cast holds because FindByName reports the business category for a found item only when it
  // comes from the business table. A miss has a null item, which stays null through the cast, so
  // *out is null for user stamps and unknown names alike.
  const auto* business = found.category == BLStampCategory_Business
                             ? static_cast<const review::BussinesStampItem*>(found.item)
                             : nullptr;
  *out = business ? business->TrueName().c_str() : nullptr;
  return SOResult::kOk;
}

// ---------------------------------------------------------------- deleting

int32_t BLStampAnnotationStoreImpl::DeleteStamp(uint32_t id) {
  {
    // Held from the lookup to the removal of the files, so the item found is still in its table
    // when find runs below and the iterator needs no check.
    std::lock_guard lock(lock_);
    const Found found = FindById(id);
    // Business stamps belong to the fixed table and cannot be deleted; they and unknown
    // identifiers end here with success and no event.
    if (!found.item || found.category == BLStampCategory_Business) return SOResult::kOk;
    const bool custom = found.category == BLStampCategory_Custom;
    const fs::path stem = PathOf(found.item->Name());
    fs::path stampFile = (custom ? review::customStampSourcesDir() : review::dynamicStampSourcesDir()) / stem;
    stampFile.replace_extension(".pdf");
    fs::path previewFile = (custom ? review::customStampThumbnailDir() : review::dynamicStampThumbnailDir()) / stem;
    previewFile.replace_extension(".png");
    review::StampTable& table = custom ? custom_ : dynamic_;
    const auto it = table.find(id);
    // The table gives up the item but the store keeps it alive for callers still holding its name.
    deleted_.push_back(it->second);
    table.erase(it);
    // The files go while the lock is held: a load on the worker clears the
    // tables under it and then lists the folder, and must not list a file
    // whose stamp is already gone.
    for (const fs::path& file : {stampFile, previewFile}) {
      boost::system::error_code error;
      const fs::file_status status = fs::symlink_status(file, error);
      // A file that is absent or cannot be examined is passed over, so a stamp without a preview
      // can still be deleted.
      if (error || !fs::exists(status)) continue;
      if (!fs::remove(file, error) || error)
        throw ServiceObjectException(SOResult::kFailed, conv::details::utf2w_conv(error.message()).str(),
                                     "DeleteStamp");
    }
  }
  // Sent after the lock's scope has closed, so listeners on other threads can query the store
  // without waiting for this one.
  SO_FIRE_EVENT(BLStampAnnotationStore, OnStampDeleted, id);
  return SOResult::kOk;
}

// ---------------------------------------------------------------- adding

int32_t BLStampAnnotationStoreImpl::CreateCustomStampAnnotationCreator(const wchar_t* path,
                                                                       BLCustomStampAnnotationCreator** out) {
  if (!path || !out) return SOResult::kInvalidArgument;
  // A creator that cannot be made shows as a null *out with kOk, so callers have to test the
  // pointer and not the result.
  try {
    *out = review::CreateCustomStampAnnotationCreator(PathOf(path)).Detach();
  } catch (const ServiceObjectException&) {
    *out = nullptr;
  }
  return SOResult::kOk;
}

int32_t BLStampAnnotationStoreImpl::CreateDynamicStampAnnotationCreator(BLDynamicStampAnnotationCreator** out) {
  if (!out) return SOResult::kInvalidArgument;
  try {
    *out = review::CreateDynamicStampAnnotationCreator().Detach();
  } catch (const ServiceObjectException&) {
    *out = nullptr;
  }
  return SOResult::kOk;
}

// Success means only that the job is queued. The job holds its own pointer to the creator until it
// has run; an exception in it skips both Complete and the event, and the caller learns nothing of
// it from the result.
int32_t BLStampAnnotationStoreImpl::AddCustomStampByCreator(BLCustomStampAnnotationCreator* creator) {
  if (!creator) return SOResult::kInvalidArgument;
  queue_.AddTask([this, held = Ptr<BLCustomStampAnnotationCreator>(creator)] {
    // User stamps number from the business table's end: a stamp is only
    // added into a loaded store.
    LoadRoutine();
    CreateAndSaveCustomStamp(held.get());
    held->Complete();
    uint32_t id = 0;
    {
      std::lock_guard lock(lock_);
      // The stamp just saved took counter_ and raised it by one. With 18 business and 3 user
      // stamps counter_ is 21; the new stamp becomes 21, counter_ turns 22, and 22 - 1 is its
      // identifier. This relies on identifiers being given out only in the queue's jobs, one after
      // another.
      id = counter_ - 1;
    }
    SO_FIRE_EVENT(BLStampAnnotationStore, OnCustomStampAdded, id);
  });
  return SOResult::kOk;
}

// Runs the same course as for a custom stamp: load, save, complete, then the event with the new
// identifier.
int32_t BLStampAnnotationStoreImpl::AddDynamicStampByCreator(BLDynamicStampAnnotationCreator* creator) {
  if (!creator) return SOResult::kInvalidArgument;
  queue_.AddTask([this, held = Ptr<BLDynamicStampAnnotationCreator>(creator)] {
    LoadRoutine();
    CreateAndSaveDynamicStamp(held.get());
    held->Complete();
    uint32_t id = 0;
    {
      std::lock_guard lock(lock_);
      id = counter_ - 1;
    }
    SO_FIRE_EVENT(BLStampAnnotationStore, OnDynamicStampAdded, id);
  });
  return SOResult::kOk;
}

// ---------------------------------------------------------------- stamp files

void BLStampAnnotationStoreImpl::CreateAndSaveCustomStamp(BLCustomStampAnnotationCreator* creator) {
  const char* const function = "CreateAndSaveCustomStamp";
  BLDocument* rawDocument = nullptr;
  docManager_->CreateDocument(&rawDocument);
  const auto document = Ptr<BLDocument>::Attach(rawDocument);
  if (!document) review::ThrowNotInitialized(function);
  const wchar_t* rawName = nullptr;
  creator->GetStampName(&rawName);
  if (!rawName || !*rawName) review::ThrowNotInitialized(function);
  const std::wstring name = rawName;
  // The user's name for the stamp lives in the document's title; the file, and with it the item in
  // the table, is normally named by a GUID.
  SetStampNameIntoDocInfo(document.get(), name.c_str());
  BLDocument* rawSource = nullptr;
  creator->GetSourceDocument(&rawSource);
  const auto source = Ptr<BLDocument>::Attach(rawSource);
  if (!source) review::ThrowNotInitialized(function);
  _PDDocRec* sourceModel = nullptr;
  source->GetPDDoc(&sourceModel);
  if (!sourceModel) review::ThrowNotInitialized(function);
  uint32_t page = review::kNoPage;
  creator->GetCurrentPageNumber(&page);
  if (page == review::kNoPage) review::ThrowNotInitialized(function);
  // The range takes a pointer to a variable that is not const, so it gets a copy; page itself is
  // needed again for the preview.
  uint32_t chosen = page;
  const _PDPageRange inserted{&chosen, 1};
  document->InsertPages(0, sourceModel, &inserted, nullptr, nullptr);
  uint32_t blank = 0;
  const _PDPageRange removed{&blank, 1};
  document->DeletePages(&removed, nullptr, nullptr);
  GBitmap* rawPreview = nullptr;
  creator->GetPageThumbnail(page, &rawPreview);
  const auto preview = Ptr<GBitmap>::Attach(rawPreview);
  if (!preview) review::ThrowNotInitialized(function);
  std::wstring stem = SLGuid::_GenerateW();
  // Only without a GUID does the user's name, with unsafe characters replaced, serve as the file
  // name.
  if (stem.empty()) stem = review::GetValidDynamicStamp(name);
  SaveSrcAndThumbnail(custom_, document.get(), preview.get(), review::customStampSourcesDir(), stem,
                      review::customStampThumbnailDir());
}

// Unlike a custom stamp, no new document is made: the title, the appearance and the page boxes are
// written into the creator's own source document, and that document is saved as the stamp file.
// Running it twice on one creator would therefore insert the appearance twice.
void BLStampAnnotationStoreImpl::CreateAndSaveDynamicStamp(BLDynamicStampAnnotationCreator* creator) {
  const char* const function = "CreateAndSaveDynamicStamp";
  BLDocument* rawSource = nullptr;
  creator->GetSourceDocument(&rawSource);
  const auto source = Ptr<BLDocument>::Attach(rawSource);
  if (!source) review::ThrowNotInitialized(function);
  const wchar_t* rawName = nullptr;
  creator->GetStampName(&rawName);
  if (!rawName || !*rawName) review::ThrowNotInitialized(function);
  const std::wstring name = rawName;
  SetStampNameIntoDocInfo(source.get(), name.c_str());
  InsertDynamicStampXObjectToSrcDocument(source.get(), creator);
  GBitmap* rawPreview = nullptr;
  creator->GetThumbnail(&rawPreview);
  const auto preview = Ptr<GBitmap>::Attach(rawPreview);
  if (!preview) review::ThrowNotInitialized(function);
  std::wstring stem = SLGuid::_GenerateW();
  if (stem.empty()) stem = review::GetValidDynamicStamp(name);
  SaveSrcAndThumbnail(dynamic_, source.get(), preview.get(), review::dynamicStampSourcesDir(), stem,
                      review::dynamicStampThumbnailDir());
}

// Puts the creator's appearance on the first page as one more element and fits the page to it. Any
// library call that is tested here raises its own result code, and absent objects raise "Not
// initialized".
void BLStampAnnotationStoreImpl::InsertDynamicStampXObjectToSrcDocument(BLDocument* document,
                                                                        BLDynamicStampAnnotationCreator* creator) {
  const char* const function = "InsertDynamicStampXObjectToSrcDocument";
  _PDPageRec* rawPage = nullptr;
  document->GetPage(0, &rawPage);
  ZUVI::Page page(rawPage, true);
  if (!page) review::ThrowNotInitialized(function);
  SLRectF box{0, 0, 0, 0};
  {
    ZUVI::ContentWrapper content = page.GetContent();
    if (!content) review::ThrowNotInitialized(function);
    int32_t count = 0;
    if (const int32_t r = ZUVI_READ(PDEContentGetNumElements)(content.get(), &count)) Fail(r, function);
    _PDEXObjectRec* rawForm = nullptr;
    creator->GetApperance(&rawForm);
    const XObject form(rawForm, true);
    if (!form) review::ThrowNotInitialized(function);
    _PDEElementRec* rawElement = nullptr;
    if (const int32_t r = ZUVI_WRITE(PDECreateXObjectElement)(form.get(), &rawElement)) Fail(r, function);
    const Element element(rawElement, true);
    if (!element) review::ThrowNotInitialized(function);
    // Past the end appends: the stamp is drawn over all that is there.
    const int32_t at = count > 0 ? count + 1 : 0;
    if (const int32_t r = ZUVI_WRITE(PDEContentInsertElement)(content.get(), at, element.get())) Fail(r, function);
    // The element's bounds become both the crop box and the media box, so the saved page is
    // exactly as large as the stamp and has no margin round it.
    ZUVI_READ(PDEElementGetBBox)(element.get(), &box);
    ZUVI_DOC(PDPageSetCropBox)(page.get(), &box);
    ZUVI_DOC(PDPageSetMediaBox)(page.get(), &box);
    if (const int32_t r = ZUVI_DOC(PDPageSetModified)(page.get(), kModified)) Fail(r, function);
  }
}

int32_t BLStampAnnotationStoreImpl::SetStampNameIntoDocInfo(BLDocument* document, const wchar_t* name) {
  _PDDocRec* model = nullptr;
  document->GetPDDoc(&model);
  if (!model) review::ThrowNotInitialized("SetStampNameIntoDocInfo");
  PDDocInfo info{};
  // The present info is read first so that only the title changes when the whole record is written
  // back.
  document->GetInfo(&info);
  info.title = name;
  return ZUVI_DOC(PDDocSetInfo)(model, &info);
}

// Writes the files first and registers the stamp afterwards, so a failed save throws with the
// table and counter_ as they were. The lock is taken only for the registration; table is one of
// the two user tables it guards.
void BLStampAnnotationStoreImpl::SaveSrcAndThumbnail(review::StampTable& table, BLDocument* document, GBitmap* preview,
                                                     const fs::path& sources, const std::wstring& stem,
                                                     const fs::path& thumbnails) {
  fs::path stampFile = sources / PathOf(stem);
  stampFile.replace_extension(".pdf");
  fs::path previewFile = thumbnails / PathOf(stem);
  previewFile.replace_extension(".png");
  SaveSrcAndThumbnail(document, preview, stampFile, previewFile);
  // The item is named by the file stem, just as LoadUsersStore names it on the next start, so
  // lookups by file name work the same in both cases.
  auto item = std::make_shared<review::StampItem>(stem);
  std::lock_guard lock(lock_);
  table.emplace(counter_++, std::move(item));
}

int32_t BLStampAnnotationStoreImpl::SaveSrcAndThumbnail(BLDocument* document, GBitmap* preview,
                                                        const fs::path& stampFile, const fs::path& previewFile) {
  const char* const function = "SaveSrcAndThumbnail";
  _PDDocRec* model = nullptr;
  document->GetPDDoc(&model);
  if (!model) review::ThrowNotInitialized(function);
  // A named variable, because params holds only a pointer into this text and it must last until
  // PDDocSave returns.
  const std::wstring stampPath = review::WideOf(stampFile);
  const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), kStampSaveFlags, fileSystem_.get(), stampPath.c_str(),
                                   nullptr, nullptr, nullptr};
  if (const int32_t r = ZUVI_DOC(PDDocSave)(model, &params))
    throw ServiceObjectException(r, L"Save document failed.", function);
  // Reached only once the stamp file is saved, so a failed save never leaves a preview without its
  // stamp.
  return preview->SaveToFile(review::WideOf(previewFile).c_str());
}
