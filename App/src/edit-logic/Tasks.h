// The page tasks: split a document by size or by page lists, extract pages
// into a new file, and write a page's images to files. None of them changes
// the user's document: one with unsaved changes is read through a saved,
// privately reopened copy, so the result matches what the user sees.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ZUVI/Wrappers.h"
#include "bl/BLDocument.h"
#include "bl/PageTasks.h"
#include "service-common/service_object.h"
#include "task/BLTaskBasic.h"

namespace edit_logic {

namespace page_tasks {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

// A fresh path in the application's temporary folder; nothing is made.
std::wstring GetTempFilePath();
// A full copy of the document at `path`; the document keeps its file and
// its modified state. A null document writes nothing.
void SaveCopyDocument(const Ptr<BLDocument>& document, const std::wstring& path);
// Opens a private copy that no window shows and that removes its file when
// it goes.
Ptr<BLDocument> LoadTempDocument(const std::wstring& path, const std::wstring& password);
// The password callback of that open: hands over the text at `data`.
int DocAuthProc(void* data, const wchar_t** password);

// A title as a part of a file name: no folder separators or control
// characters, and never a name that means a folder.
std::wstring SafeFileTitle(const std::wstring& title);
// The title without its last extension.
std::wstring TitleStem(const std::wstring& title);
// The extension of a path, dot included; ".pdf" when it has none.
std::wstring ExtensionOf(const std::wstring& path);
// The open-document action of a written file, as the progress carries it.
std::wstring OpenDocumentAction(const std::wstring& path);

// The document a task reads: the user's document, or its temporary copy.
struct WorkDocument {
  Ptr<BLDocument> user;
  Ptr<BLDocument> work;
  std::wstring title;
};
// False when the document is gone or its copy could not be reopened.
bool PrepareWorkDocument(const SODetails::ServiceObjectWeakReference& weak, WorkDocument* out);

}  // namespace page_tasks

class SplitTaskIpml : public BLTaskBasic<SplitTaskIpml> {
 public:
  explicit SplitTaskIpml(void* record);
  int32_t ExecuteTask(TaskController* controller);
  void SplitDocument(TaskController* controller, const page_tasks::Ptr<BLDocument>& work, uint32_t pagesPerPart,
                     uint32_t firstNumber, const std::filesystem::path& folder, const std::wstring& baseName);

 private:
  std::wstring folder_;
  uint32_t firstNumber_ = 0;
  uint32_t pagesPerPart_ = 0;
  SODetails::ServiceObjectWeakReference document_;
};

class ExtractTaskIpml : public BLTaskBasic<ExtractTaskIpml> {
 public:
  explicit ExtractTaskIpml(void* record);
  int32_t ExecuteTask(TaskController* controller);
  void ExtractPages(TaskController* controller, const page_tasks::Ptr<BLDocument>& work,
                    std::vector<uint32_t> pages, const std::filesystem::path& folder, const std::wstring& title);
  static std::wstring GeneratePath(const std::wstring& title, const std::wstring& extension,
                                   const std::filesystem::path& folder);

 private:
  std::vector<uint32_t> pages_;
  std::wstring folder_;
  SODetails::ServiceObjectWeakReference document_;
};

class SplitDocumentByRangeTaskIpml : public BLTaskBasic<SplitDocumentByRangeTaskIpml> {
 public:
  explicit SplitDocumentByRangeTaskIpml(void* record);
  int32_t ExecuteTask(TaskController* controller);
  void SplitDocument(TaskController* controller, const page_tasks::Ptr<BLDocument>& work,
                     std::vector<std::vector<uint32_t>> lists, uint32_t firstNumber,
                     const std::filesystem::path& folder, const std::wstring& baseName);

 private:
  std::wstring folder_;
  uint32_t firstNumber_ = 0;
  std::vector<std::vector<uint32_t>> lists_;
  SODetails::ServiceObjectWeakReference document_;
};

class ExtractImagesTaskIpml : public BLTaskBasic<ExtractImagesTaskIpml> {
 public:
  using ElementList = std::vector<ZUVI::_Detail::WrapperBase<_PDEElementRec*, ZUVI::_Detail::PDEElementTraits>>;

  explicit ExtractImagesTaskIpml(void* record);
  int32_t ExecuteTask(TaskController* controller);
  bool _ExtractImages(TaskController* controller, const page_tasks::Ptr<BLDocument>& work,
                      const std::vector<uint32_t>& pages, const std::filesystem::path& folder);
  bool _ExtractImagesFromPages(const page_tasks::Ptr<BLDocument>& work, uint32_t page,
                               const std::filesystem::path& folder, TaskController* controller);
  static void _FindElements(_PDEContentRec* content, ElementList* out);
  std::wstring _GetImageFilePath(const std::filesystem::path& folder, uint32_t page, uint32_t image) const;
  void _OpenFolder();

 private:
  std::wstring extension_;
  bool openFolder_ = false;
  std::vector<uint32_t> pages_;
  std::wstring folder_;
  SODetails::ServiceObjectWeakReference document_;
};

}  // namespace edit_logic
