// "BLStampAnnotationStore": the stamp library's catalogue. Business stamps
// come from the fixed table; user stamps are read from their folders and
// saved there on the store's worker. The recursive lock guards the user
// tables and the identifier counter; it is never held while files are
// listed, written or removed, nor while an event is raised.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "StampCreators.h"
#include "StampItem.h"
#include "bl/AnnotService.h"
#include "support/FileSystem.h"

namespace review {

// A name made safe as a file name: each of \ / : * ? " < > | becomes "_",
// and a name that is "." or ".." becomes "_" as well.
std::wstring GetValidDynamicStamp(const std::wstring& name);

}  // namespace review

class BLStampAnnotationStoreImpl : public SOImpl::CppBLStampAnnotationStoreBase<BLStampAnnotationStoreImpl> {
 public:
  BLStampAnnotationStoreImpl();
  ~BLStampAnnotationStoreImpl();

  int32_t GetBusinessStampDir(const wchar_t** out);
  int32_t GetStampRootDir(const wchar_t** out);
  int32_t GetCustomStampRootDir(const wchar_t** out);
  int32_t GetCustomStampSourcesDir(const wchar_t** out);
  int32_t GetCustomStampThumbnailDir(const wchar_t** out);
  int32_t GetDynamicStampRootDir(const wchar_t** out);
  int32_t GetDynamicStampSourcesDir(const wchar_t** out);
  int32_t GetDynamicStampThumbnailDir(const wchar_t** out);
  int32_t Load();
  int32_t GetStampFileNameByStampId(uint32_t id, const wchar_t** out);
  int32_t GetStampIdByStampFileName(const wchar_t* name, uint32_t* out);
  int32_t GetStampCategoryByStampId(uint32_t id, BLStampCategory* out);
  int32_t DeleteStamp(uint32_t id);
  int32_t GetTrueBussinesStampName(const wchar_t* name, const wchar_t** out);
  int32_t CreateCustomStampAnnotationCreator(const wchar_t* path, BLCustomStampAnnotationCreator** out);
  int32_t AddCustomStampByCreator(BLCustomStampAnnotationCreator* creator);
  int32_t CreateDynamicStampAnnotationCreator(BLDynamicStampAnnotationCreator** out);
  int32_t AddDynamicStampByCreator(BLDynamicStampAnnotationCreator* creator);

  // The stamp files (run on the worker; failures raise ServiceObjectException).
  void CreateAndSaveCustomStamp(BLCustomStampAnnotationCreator* creator);
  void CreateAndSaveDynamicStamp(BLDynamicStampAnnotationCreator* creator);
  void SaveSrcAndThumbnail(review::StampTable& table, BLDocument* document, GBitmap* preview,
                           const boost::filesystem::path& sources, const std::wstring& stem,
                           const boost::filesystem::path& thumbnails);
  int32_t SaveSrcAndThumbnail(BLDocument* document, GBitmap* preview, const boost::filesystem::path& stampFile,
                              const boost::filesystem::path& previewFile);
  static int32_t SetStampNameIntoDocInfo(BLDocument* document, const wchar_t* name);
  static void InsertDynamicStampXObjectToSrcDocument(BLDocument* document, BLDynamicStampAnnotationCreator* creator);
  void LoadUsersStore(const boost::filesystem::path& folder, uint32_t& counter, review::StampTable& table);

 private:
  struct Found {
    const review::StampItem* item = nullptr;
    BLStampCategory category = BLStampCategory_Business;
  };
  Found FindById(uint32_t id) const;
  Found FindByName(const wchar_t* name) const;
  void InitFileSystem();
  void InitDocManager();
  void LoadRoutine();
  void LoadBusiness();

  review::Ptr<SLFileSystem> fileSystem_;
  review::Ptr<BLDocManager> docManager_;
  review::StampTable custom_;
  review::StampTable dynamic_;
  // Deleted items, and those a failed load read, stay until the store goes:
  // a name read on another thread never points into freed memory.
  std::vector<std::shared_ptr<review::StampItem>> deleted_;
  mutable std::recursive_mutex lock_;
  std::atomic<bool> loading_{false};
  std::atomic<bool> loaded_{false};
  uint32_t counter_ = 0;
  task::TaskQueueT<task::LifoQueue> queue_{"stamp-annotation-store-thread"};
};
