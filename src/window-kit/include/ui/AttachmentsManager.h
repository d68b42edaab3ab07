// The embedded files of one open document as the attachments list shows
// them: a cache of their records by name, extraction to a private
// temporary folder for opening, saving to a chosen path, and the undoable
// document commands that add, remove and re-describe them. One thread at a
// time (the attachments view's main thread).
#pragma once

#include "ui/WindowKitApi.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/unordered_map.hpp>

#include "bl/BLDocument.h"
#include "service-common/service_object.h"

struct _PDFileSpecRec;

namespace UI {

struct AttachmentInfo {
  // The last component of the path, backslashes read as separators.
  std::wstring fileName;
  std::wstring path;
  std::wstring description;
  uint64_t size = 0;
  // Local time; not-a-date-time when the file gives none or one that
  // cannot be shown.
  boost::posix_time::ptime creationDate{boost::posix_time::not_a_date_time};
  boost::posix_time::ptime modificationDate{boost::posix_time::not_a_date_time};
};

class WINDOW_KIT_API AttachmentsManager {
 public:
  // The enumeration callback's answer when it cannot read on.
  static constexpr int kEnumStop = 3;
  // OpenAttachment's answer for a file it will not hand to the desktop: one
  // that could start a program, or one the user did not agree to open.
  static constexpr int kOpenRefused = 0x2000B;
  // The name an extracted copy takes when the stored one is not a plain
  // file name.
  static constexpr const wchar_t* kFallbackFileName = L"attachment";

  // Asked, with the file name, before a checked copy goes to the desktop's
  // opener; true opens it. Without one nothing is opened.
  using OpenConsent = std::function<bool(const std::wstring& fileName)>;

  explicit AttachmentsManager(const SODetails::ServiceObjectWeakReference& document);
  ~AttachmentsManager();
  AttachmentsManager(const AttachmentsManager&) = delete;
  AttachmentsManager& operator=(const AttachmentsManager&) = delete;

  // Reads the document's embedded files into the cache, adding and
  // replacing records; records of files that went stay until Reset.
  void UpdateAttachments();
  static int EnumProc(const wchar_t* name, _PDFileSpecRec* fileSpec, AttachmentsManager* manager);
  // Empties the cache and deletes the temporary folder with every copy.
  void Reset();

  // The cached names, in no particular order.
  std::vector<std::wstring> EnumAttachments() const;
  // False when the name is not cached; the record is copied when info is
  // given.
  bool GetAttachmentInfo(const std::wstring& name, AttachmentInfo* info) const;
  SODetails::BasicServiceObjectPtr<BLDocument> GetDocument() const;

  // The document commands; none of them touches the cache.
  void NewAttachmentFromFile(const std::wstring& filePath);
  void RemoveAttachment(const std::wstring& name);
  void SetAttachmentDescription(const std::wstring& name, const std::wstring& description);

  // Writes the embedded file to path: 0, or ServiceObjectException with the
  // document model's code, the path left alone when the file does not
  // decode. 0 without a document.
  int SaveAttachment(const std::wstring& name, const std::wstring& path);
  // Extracts the file once (again after its copy went), checks it and asks
  // before handing it to the desktop; 0 for a name that is not cached.
  int OpenAttachment(const std::wstring& name);
  // Hands a path to the desktop shell: 2 without the services or the shell.
  int OpenAttachmentPath(const std::wstring& path);

  void SetOpenConsent(OpenConsent consent) { consent_ = std::move(consent); }
  const std::string& TempFolder() const { return tempFolder; }
  // The name a stored file name is extracted under.
  static std::wstring SafeFileName(const std::wstring& fileName);

 private:
  std::wstring CopyPathFor(const std::wstring& name, const AttachmentInfo& info);
  // One write of the embedded file; a failed one inside the manager's
  // folder leaves nothing there.
  void WriteAttachment(const std::wstring& name, const std::wstring& path);

  std::string tempFolder;
  SODetails::ServiceObjectWeakReference document;
  boost::unordered_map<std::wstring, AttachmentInfo> attachments;
  boost::unordered_map<std::wstring, std::wstring> openedFiles;
  OpenConsent consent_;
  unsigned copies_ = 0;
};

}  // namespace UI

namespace UiCommon {

// A byte count as the attachments list shows it ("1.50 Kb", "2 Kb",
// "1024 bytes"); empty beyond 1024 Tb.
WINDOW_KIT_API std::wstring FormatFileSize(unsigned long long size);

}  // namespace UiCommon
