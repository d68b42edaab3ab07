/*
 * Runs four jobs on a document: splitting it into parts of equal size, splitting it by page lists,
 * extracting pages into a new file and saving the images of chosen pages. A constructor copies
 * what it needs from the caller's record and keeps the document by weak reference. ExecuteTask has
 * PrepareWorkDocument pick the open document or, when it has unsaved changes, a temporary copy.
 * Pages are gathered into a new document that is saved in full; images are written one file at a
 * time. A missing document gives a failure code, a failed save an exception.
 */
#include "Tasks.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "ZUVI/Wrappers.h"
#include "bl/AutoReg.h"
#include "bl/BLService.h"
#include "bl/DocManager.h"
#include "bl/internal/ElementBitmap.h"
#include "bl/internal/PagesCmdCommon.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "support-proxy/locale/Translate.h"
#include "support-proxy/settings/brand_proxy.h"
#include "support/FileSystem.h"
#include "support/HostServices.h"
#include "ui/UIService.h"

using namespace edit_logic;

ORLO_AUTOREG_TASK(ExtractTaskIpml, "ExtractPagesTask")
ORLO_AUTOREG_TASK(SplitTaskIpml, "SplitDocumentTask")
ORLO_AUTOREG_TASK(SplitDocumentByRangeTaskIpml, "SplitDocumentByRangeTask")
ORLO_AUTOREG_TASK(ExtractImagesTaskIpml, "ExtractImagesTask")

namespace edit_logic {
namespace page_tasks {

namespace {

constexpr const char kSource[] = "App/src/edit-logic/Tasks";
constexpr const wchar_t kNotInitialized[] = L"Not initialized";
constexpr const wchar_t kSaveFailed[] = L"Save document failed.";
constexpr const wchar_t kExtractFailed[] = L"Extract pages failed.";
// WithArgument fills in the %1% after translation, so a translated text has to keep the mark to
// show the folder.
constexpr const wchar_t kSplitting[] = L"Splitting pages to %1%...";
constexpr const wchar_t kSplitted[] = L"Pages have been splitted.";
constexpr const wchar_t kExtracting[] = L"Extracting pages to %1%...";
constexpr const wchar_t kExtracted[] = L"Pages have been extracted and saved as";
constexpr const wchar_t kExtractingImages[] = L"Extracting images to %1%...";
constexpr const wchar_t kImagesExtracted[] = L"Images have been extracted and saved";
constexpr const wchar_t kDefaultExtension[] = L".pdf";
constexpr const wchar_t kDefaultTitle[] = L"Document";

// A copy: the document stays bound to its own file and keeps its state.
constexpr uint32_t kCopySave = PDSaveCopy;
// A full save to a new path: neither incremental nor a copy.
constexpr uint32_t kFullSave = 0x2;
static_assert((kFullSave & (PDSaveIncremental | PDSaveCopy)) == 0);
constexpr uint32_t kTempOpen = BLDocOpen_NoProgress | BLDocOpen_TempFile;
constexpr size_t kPasswordLimit = 8192;
constexpr wchar_t kReplacement = L'_';
constexpr wchar_t kFirstPrintable = L' ';
constexpr wchar_t kDelete = 0x7F;

// Interned with the module; the tasks look these services up by atom.
struct Atoms {
  uint32_t tasks = SL::kNoAtom, render = SL::kNoAtom, hub = SL::kNoAtom, files = SL::kNoAtom;
  // The atoms of PagesCmdCommon are interned here too; DefaultFileSystem looks its service up by
  // one of them.
  Atoms() {
    SLGetAtomFromString("TasksRepository", &tasks);
    SLGetAtomFromString("PageRenderService", &render);
    SLGetAtomFromString("BLService", &hub);
    SLGetAtomFromString("FileSystemService", &files);
    PagesCmdCommon::InternAtoms();
  }
};
const Atoms kAtoms;

// Replaces the first mark and no further ones; a text without a mark comes back unchanged. The
// inserted value is not searched, so a folder name containing %1% stays as it is.
std::wstring WithArgument(std::wstring text, const std::wstring& value) {
  const std::wstring mark = L"%1%";
  if (const auto at = text.find(mark); at != std::wstring::npos) text.replace(at, mark.size(), value);
  return text;
}

std::wstring Wide(const std::filesystem::path& path) { return conv::PathToWide(path); }

// Throws when the service or its manager is missing, so callers can use the result without a test.
// The function argument names the caller in the exception, and the service's atom is looked up
// once, on the first call.
Ptr<BLDocManager> DocManagerOf(const char* function) {
  static const uint32_t hub = [] {
    uint32_t atom = SL::kNoAtom;
    SLGetAtomFromString("BLService", &atom);
    return atom;
  }();
  const auto service = Ptr<BLService>(static_cast<BLService*>(SP::GetService(hub).get()));
  if (!service) throw ServiceObjectException(SOResult::kFailed, kNotInitialized, function, kSource, __LINE__);
  BLDocManager* raw = nullptr;
  service->GetDocManager(&raw);
  auto manager = Ptr<BLDocManager>::Attach(raw);
  if (!manager) throw ServiceObjectException(SOResult::kFailed, kNotInitialized, function, kSource, __LINE__);
  return manager;
}

// The default local file system, or none when the service is missing.
Ptr<SLFileSystem> DefaultFileSystem() {
  const auto service =
      Ptr<SLFileSystemService>(static_cast<SLFileSystemService*>(SP::GetService(PagesCmdCommon::atom_FileSystemService).get()));
  // The result is then empty, and SavePart and ExtractPages pass a null file system, as
  // SaveCopyDocument does outright.
  if (!service) return {};
  SLFileSystem* raw = nullptr;
  service->GetDefaultFileSystem(&raw);
  return Ptr<SLFileSystem>::Attach(raw);
}

// The handle is neither wrapped nor counted here, so the caller has to hold the document pointer
// for as long as it uses the handle.
_PDDocRec* HandleOf(const Ptr<BLDocument>& document) {
  _PDDocRec* handle = nullptr;
  document->GetPDDoc(&handle);
  return handle;
}

std::wstring FilePathOf(const Ptr<BLDocument>& document) {
  const wchar_t* path = nullptr;
  document->GetFilePath(&path);
  return path ? path : L"";
}

uint32_t PageCountOf(BLDocument* document) {
  unsigned count = 0;
  document->GetNumPages(&count);
  return count;
}

// A new document holding `pages` of `source`, in that order.
Ptr<BLDocument> DocumentOfPages(_PDDocRec* source, std::vector<uint32_t> pages) {
  auto made = PagesCmdCommon::CreateDocument();
  const _PDPageRange inserted{pages.data(), static_cast<uint32_t>(pages.size())};
  made->InsertPages(0, source, &inserted, nullptr, nullptr);
  uint32_t blank = 0;
  const _PDPageRange first{&blank, 1};
  made->DeletePages(&first, nullptr, nullptr);
  return made;
}

// A full save through the document model, so the part document is not
// bound to the path and announces nothing.
void SavePart(const Ptr<BLDocument>& part, const std::wstring& path, const char* function) {
  const auto fileSystem = DefaultFileSystem();
  const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), kFullSave, fileSystem.get(), path.c_str(),
                                   nullptr, nullptr, nullptr};
  const int32_t saved = ZUVI_DOC(PDDocSave)(HandleOf(part), &params);
  // The model's own result code travels in the exception, so the caller can tell one save failure
  // from another.
  if (saved != PDResultOK) throw ServiceObjectException(saved, kSaveFailed, function, kSource, __LINE__);
}

std::wstring Decimal(uint64_t n) { return std::to_wstring(n); }

std::string Utf8(const std::wstring& text) { return conv::details::w2utf_conv(text).str(); }
std::wstring FromUtf8(const std::string& text) { return conv::details::utf2w_conv(text).str(); }

// A JSON string with every character outside printable ASCII escaped.
std::string Quoted(const std::wstring& text) {
  return nlohmann::json(Utf8(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// Makes a name and creates no file. A new GUID per call keeps the copies apart, while the
// temporary folder is asked for once and then remembered.
std::wstring GetTempFilePath() {
  static const std::filesystem::path folder = conv::WideToPath(KnownFoldersProxy::TempFolder());
  return Wide(folder / conv::WideToPath(SLGuid::_GenerateW() + kDefaultExtension));
}

void SaveCopyDocument(const Ptr<BLDocument>& document, const std::wstring& path) {
  if (!document) return;
  const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), kCopySave, nullptr, path.c_str(),
                                   nullptr, nullptr, nullptr};
  const int32_t saved = ZUVI_DOC(PDDocSave)(HandleOf(document), &params);
  if (saved != PDResultOK) throw ServiceObjectException(saved, kSaveFailed, "SaveCopyDocument", kSource, __LINE__);
}

// Callback for opening a document with a password; data is the text that LoadTempDocument passed
// along. It hands out a pointer into that text, not a copy, so the text must live until the open
// call has returned. An empty password leaves the output untouched.
int DocAuthProc(void* data, const wchar_t** password) {
  const auto* text = static_cast<const wchar_t*>(data);
  if (text && password) {
    const size_t length = std::find(text, text + kPasswordLimit, L'\0') - text;
    if (length > 0) *password = text;
  }
  return 0;
}

// With an empty password neither the callback nor its data is passed. The result can be an empty
// pointer, which PrepareWorkDocument tests for.
Ptr<BLDocument> LoadTempDocument(const std::wstring& path, const std::wstring& password) {
  const auto manager = DocManagerOf("LoadTempDocument");
  BLDocument* opened = nullptr;
  uint32_t request = 0;
  const bool withPassword = !password.empty();
  const _BLDocManagerOpenDocumentExCtx ctx{path.c_str(),
                                           L"",
                                           kTempOpen,
                                           withPassword ? &DocAuthProc : nullptr,
                                           withPassword ? const_cast<wchar_t*>(password.c_str()) : nullptr,
                                           &opened,
                                           &request};
  manager->OpenDocumentEx(&ctx);
  return Ptr<BLDocument>::Attach(opened);
}

// "Q1/Q2" becomes "Q1_Q2", since a slash in a title would otherwise name a subfolder. Control
// characters are replaced one for one. An empty title, and the names "." and ".." that stand for
// folders, become Document.
std::wstring SafeFileTitle(const std::wstring& title) {
  std::wstring safe = title;
  for (wchar_t& c : safe)
    if (c == L'/' || c < kFirstPrintable || c == kDelete) c = kReplacement;
  if (safe.empty() || safe == L"." || safe == L"..") return kDefaultTitle;
  return safe;
}

// "report.v2.pdf" gives "report.v2", while ".pdf" and "..." come back whole, so a title that is
// not empty keeps a stem that is not empty.
std::wstring TitleStem(const std::wstring& title) {
  // A dot with only dots before it starts a name, not an extension.
  const auto dot = title.rfind(L'.');
  if (dot == std::wstring::npos || title.find_first_not_of(L'.') >= dot) return title;
  return title.substr(0, dot);
}

// Keeps the dot and the case: "a.PDF" gives ".PDF". A path without an extension, an empty path and
// a bare final dot give .pdf.
std::wstring ExtensionOf(const std::wstring& path) {
  const std::wstring extension = Wide(conv::WideToPath(path).extension());
  return extension.empty() || extension == L"." ? kDefaultExtension : extension;
}

// Builds the JSON text that ExtractPages attaches to its progress as an action. The name and the
// path go through Quoted, so quotes and backslashes in them cannot break the text.
std::wstring OpenDocumentAction(const std::wstring& path) {
  const std::wstring name = Wide(conv::WideToPath(path).filename());
  const std::string text = "{\n"
                           "    \"ActionName\" : \"DocumentOpen\",\n"
                           "    \"ActionDisplayName\" : " + Quoted(name) + ",\n"
                           "    \"ActionTitle\" : " + Quoted(path) + ",\n"
                           "    \"ActionParams\" : {\n"
                           "        \"path\" : " + Quoted(path) + "\n"
                           "    }\n"
                           "}\n";
  return FromUtf8(text);
}

// An unmodified document is worked on directly. A modified one is saved as a temporary copy and
// reopened, so the output contains the unsaved edits while the user's own document keeps its file
// and state. Returns false when the document is gone or the copy opens to nothing; errors while
// saving or opening are thrown. The user pointer in out keeps the document alive during the run.
bool PrepareWorkDocument(const SODetails::ServiceObjectWeakReference& weak, WorkDocument* out) {
  const auto held = weak.Lock();
  out->user = Ptr<BLDocument>(static_cast<BLDocument*>(held.get()));
  if (!out->user) return false;
  const wchar_t* title = nullptr;
  out->user->GetTitle(&title);
  out->title = title ? title : L"";
  bool modified = false;
  out->user->IsModified(&modified);
  if (!modified) {
    out->work = out->user;
    return true;
  }
  const std::wstring path = GetTempFilePath();
  SaveCopyDocument(out->user, path);
  const wchar_t* password = nullptr;
  out->user->GetPassword(&password);
  const std::wstring copied = password ? password : L"";
  // A copy that could not be reopened has no document to remove it.
  const auto drop = [&] {
    // This form of remove does not throw, so a failed removal cannot replace the error that is
    // being passed on.
    std::error_code ignored;
    std::filesystem::remove(conv::WideToPath(path), ignored);
  };
  try {
    out->work = LoadTempDocument(path, copied);
  } catch (...) {
    drop();
    throw;
  }
  if (!out->work) drop();
  return static_cast<bool>(out->work);
}

}  // namespace page_tasks

using page_tasks::Ptr;

namespace {

// A null document gives an empty reference. Its Lock yields nothing later, so the run returns
// kFailed and the constructor need not throw.
SODetails::ServiceObjectWeakReference WeakOf(BLDocument* document) {
  return document ? SODetails::ServiceObjectWeakReference(static_cast<ServiceObject*>(document))
                  : SODetails::ServiceObjectWeakReference();
}

std::wstring FolderText(const wchar_t* folder) { return folder && *folder ? folder : L""; }

// On a document of four pages the list 2, 9, 2, 0 becomes 2, 2, 0: pages the document lacks are
// dropped, while order and repeats stay, so a page listed twice comes out twice.
std::vector<uint32_t> KeptPages(BLDocument* document, const uint32_t* pages, uint32_t count) {
  std::vector<uint32_t> kept;
  if (!document || !pages) return kept;
  unsigned total = 0;
  document->GetNumPages(&total);
  for (uint32_t i = 0; i < count; ++i)
    if (pages[i] < total) kept.push_back(pages[i]);
  return kept;
}

}  // namespace

SplitTaskIpml::SplitTaskIpml(void* record) {
  const auto* ctx = static_cast<const _BLSplitDocumentTaskCtx*>(record);
  if (!ctx) return;
  folder_ = FolderText(ctx->folder);
  firstNumber_ = ctx->firstNumber;
  pagesPerPart_ = ctx->pagesPerPart;
  document_ = WeakOf(ctx->document);
}

int32_t SplitTaskIpml::ExecuteTask(TaskController* controller) {
  // Checked before the part size, so a missing document is reported as kFailed whatever the size
  // is. This lock ends with the line; PrepareWorkDocument takes its own.
  if (!document_.Lock()) return SOResult::kFailed;
  // No part size makes no parts: refused before anything is copied or written.
  if (pagesPerPart_ == 0) return SOResult::kInvalidArgument;
  page_tasks::WorkDocument doc;
  if (!page_tasks::PrepareWorkDocument(document_, &doc)) return SOResult::kFailed;
  // The title "Plan.pdf" gives the base "Plan", so that the files are called Plan_split_1 and so
  // on, without the old extension in the middle.
  const std::wstring base = page_tasks::TitleStem(page_tasks::SafeFileTitle(doc.title));
  SplitDocument(controller, doc.work, pagesPerPart_, firstNumber_, conv::WideToPath(folder_),
                page_tasks::SafeFileTitle(base));
  return SOResult::kOk;
}

void SplitTaskIpml::SplitDocument(TaskController* controller, const Ptr<BLDocument>& work, uint32_t pagesPerPart,
                                  uint32_t firstNumber, const std::filesystem::path& folder,
                                  const std::wstring& baseName) {
  PagesCmdCommon::ProgressProxy progress{Ptr<TaskController>(controller)};
  progress.SetText(page_tasks::WithArgument(localization::Translate(page_tasks::kSplitting), page_tasks::Wide(folder)));
  const uint64_t n = page_tasks::PageCountOf(work.get());
  const std::wstring extension = page_tasks::ExtensionOf(page_tasks::FilePathOf(work));
  const std::wstring basePath = page_tasks::Wide(folder / conv::WideToPath(baseName));
  _PDDocRec* source = page_tasks::HandleOf(work);
  // In 64 bits: a part size near 2^32 would wrap the count to no part.
  const uint64_t k = pagesPerPart;
  // Rounds up: ten pages in parts of four give (3 + 10) / 4 = 3. With no pages the result is 0, so
  // the loop does not run and n - 1 is not evaluated.
  const uint64_t parts = (k - 1 + n) / k;
  progress.rangeMin = 0;
  progress.rangeMax = static_cast<uint32_t>(parts);
  for (uint64_t i = 0; i < parts; ++i) {
    const uint64_t first = std::min(i * k, n - 1);
    // The limit shortens the last part: ten pages in parts of four give 0 to 3, 4 to 7 and 8 to 9,
    // where 11 is cut to 9. The end is inclusive.
    const uint64_t last = std::min(i * k + k - 1, n - 1);
    std::vector<uint32_t> pages;
    for (uint64_t p = first; p <= last; ++p) pages.push_back(static_cast<uint32_t>(p));
    const auto part = page_tasks::DocumentOfPages(source, std::move(pages));
    // With firstNumber 5 the first file ends in _split_5. The sum is taken in 64 bits, so the
    // numbers run on past the 32-bit limit instead of wrapping to 0.
    const std::wstring path = basePath + L"_split_" + page_tasks::Decimal(uint64_t{firstNumber} + i) + extension;
    // When a save fails, the exception ends the loop; the parts written earlier stay in the
    // folder.
    page_tasks::SavePart(part, path, "SplitDocument");
    progress.SetIndex(static_cast<unsigned>(i));
  }
  progress.SetText(localization::Translate(page_tasks::kSplitted));
}

ExtractTaskIpml::ExtractTaskIpml(void* record) {
  const auto* ctx = static_cast<const _BLExtractPagesTaskCtx*>(record);
  if (!ctx) return;
  // A record without a document keeps no pages; its run finds no document.
  pages_ = KeptPages(ctx->document, ctx->pages, ctx->pageCount);
  folder_ = FolderText(ctx->folder);
  document_ = WeakOf(ctx->document);
}

int32_t ExtractTaskIpml::ExecuteTask(TaskController* controller) {
  page_tasks::WorkDocument doc;
  if (!page_tasks::PrepareWorkDocument(document_, &doc)) return SOResult::kFailed;
  ExtractPages(controller, doc.work, pages_, conv::WideToPath(folder_), page_tasks::SafeFileTitle(doc.title));
  return SOResult::kOk;
}

// For the title Plan it tries Plan_extract.pdf, then Plan_extract_1.pdf, Plan_extract_2.pdf and so
// on until a name is not in use. symlink_status looks at a link itself, so a link whose target is
// missing counts as taken too.
std::wstring ExtractTaskIpml::GeneratePath(const std::wstring& title, const std::wstring& extension,
                                           const std::filesystem::path& folder) {
  const std::wstring base = page_tasks::Wide(folder / conv::WideToPath(title));
  std::wstring candidate = base + L"_extract" + extension;
  std::error_code error;
  for (uint64_t n = 1; std::filesystem::symlink_status(conv::WideToPath(candidate), error).type() !=
                           std::filesystem::file_type::not_found;
       ++n) {
    candidate = base + L"_extract_" + page_tasks::Decimal(n) + extension;
  }
  return candidate;
}

void ExtractTaskIpml::ExtractPages(TaskController* controller, const Ptr<BLDocument>& work, std::vector<uint32_t> pages,
                                   const std::filesystem::path& folder, const std::wstring& title) {
  // An empty folder is skipped, as no directory can be made from an empty path.
  if (!folder.empty() && !std::filesystem::exists(folder)) std::filesystem::create_directories(folder);
  _PDDocRec* source = page_tasks::HandleOf(work);
  const std::wstring extension = page_tasks::ExtensionOf(page_tasks::FilePathOf(work));
  const std::wstring path = GeneratePath(title, extension, folder);
  PagesCmdCommon::ProgressProxy progress{Ptr<TaskController>(controller)};
  progress.SetText(page_tasks::WithArgument(localization::Translate(page_tasks::kExtracting), path));
  auto made = page_tasks::DocumentOfPages(source, std::move(pages));
  const auto fileSystem = page_tasks::DefaultFileSystem();
  const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), page_tasks::kFullSave, fileSystem.get(),
                                   path.c_str(), nullptr, nullptr, nullptr};
  const int32_t saved = made->Save(&params);
  if (saved != SOResult::kOk) {
    // Set before the throw, so that the progress shows the failure and not the text of a running
    // extraction.
    progress.SetText(localization::Translate(page_tasks::kExtractFailed));
    throw ServiceObjectException(saved, page_tasks::kExtractFailed, "ExtractPages", page_tasks::kSource, __LINE__);
  }
  // Drops the task's reference to the new document before its file is offered to the user
  // interface for opening.
  made = Ptr<BLDocument>();
  progress.SetText(localization::Translate(page_tasks::kExtracted));
  progress.SetAction(page_tasks::OpenDocumentAction(path));
  static const uint32_t uiService = [] {
    uint32_t atom = SL::kNoAtom;
    SLGetAtomFromString("UIService", &atom);
    return atom;
  }();
  // No user interface in this process: the file stays written, unopened.
  int result = 0;
  unsigned extra = 0;
  // Asked for without throwing: the file is already written at this point, so a missing service
  // must not turn the run into a failure.
  const auto service = Ptr<UIService>(static_cast<UIService*>(SP::GetService_NoThrow(uiService, &result, &extra).get()));
  if (service) {
    const UI::OpenDocumentCtx request(path.c_str(), false, L"", false, L"", L"");
    service->OpenDocument(request.get());
  }
}

SplitDocumentByRangeTaskIpml::SplitDocumentByRangeTaskIpml(void* record) {
  const auto* ctx = static_cast<const _BLSplitDocumentByRangeTaskCtx*>(record);
  if (!ctx) return;
  folder_ = FolderText(ctx->folder);
  document_ = WeakOf(ctx->document);
  firstNumber_ = ctx->firstNumber;
  // A record without a document or ranges makes no lists. On three pages, the ranges {0, 1}, {50}
  // and {2} leave two lists: the one without a valid page is dropped, so no part is made from it
  // and the numbering has no gap.
  for (uint32_t i = 0; ctx->document && ctx->ranges && i < ctx->rangeCount; ++i) {
    auto kept = KeptPages(ctx->document, ctx->ranges[i].indexes, ctx->ranges[i].count);
    if (!kept.empty()) lists_.push_back(std::move(kept));
  }
}

int32_t SplitDocumentByRangeTaskIpml::ExecuteTask(TaskController* controller) {
  page_tasks::WorkDocument doc;
  if (!page_tasks::PrepareWorkDocument(document_, &doc)) return SOResult::kFailed;
  const std::wstring base = page_tasks::SafeFileTitle(page_tasks::TitleStem(page_tasks::SafeFileTitle(doc.title)));
  SplitDocument(controller, doc.work, lists_, firstNumber_, conv::WideToPath(folder_), base);
  return SOResult::kOk;
}

// Writes one file per list, in the order of the lists. They are taken by value because each is
// moved into DocumentOfPages; the task's own lists_ stay intact.
void SplitDocumentByRangeTaskIpml::SplitDocument(TaskController* controller, const Ptr<BLDocument>& work,
                                                 std::vector<std::vector<uint32_t>> lists, uint32_t firstNumber,
                                                 const std::filesystem::path& folder, const std::wstring& baseName) {
  PagesCmdCommon::ProgressProxy progress{Ptr<TaskController>(controller)};
  progress.SetText(page_tasks::WithArgument(localization::Translate(page_tasks::kSplitting), page_tasks::Wide(folder)));
  const std::wstring extension = page_tasks::ExtensionOf(page_tasks::FilePathOf(work));
  const std::wstring stem = page_tasks::Wide(folder / conv::WideToPath(baseName));
  _PDDocRec* source = page_tasks::HandleOf(work);
  uint64_t number = firstNumber;
  for (auto& list : lists) {
    const auto part = page_tasks::DocumentOfPages(source, std::move(list));
    const std::wstring path = stem + L"_split_" + page_tasks::Decimal(number++) + extension;
    page_tasks::SavePart(part, path, "SplitDocument");
  }
  progress.SetText(localization::Translate(page_tasks::kSplitted));
}

namespace {

const wchar_t* ImageExtension(BLImageFormat format) {
  switch (format) {
    case BLImageFormat_JPEG: return L"jpeg";
    case BLImageFormat_GIF: return L"gif";
    case BLImageFormat_BMP: return L"bmp";
    case BLImageFormat_TIFF: return L"tiff";
    default: return L"png";
  }
}

using ContentHolder = ZUVI::_Detail::WrapperBase<_PDEContentRec*, ZUVI::_Detail::PDEContentTraits>;
using ElementHolder = ZUVI::_Detail::WrapperBase<_PDEElementRec*, ZUVI::_Detail::PDEElementTraits>;
using PageHolder = ZUVI::_Detail::WrapperBase<_PDPageRec*, ZUVI::_Detail::PDPageTraits>;

}  // namespace

ExtractImagesTaskIpml::ExtractImagesTaskIpml(void* record) {
  // Set before the record is looked at, so that a null record still leaves a usable extension.
  extension_ = ImageExtension(BLImageFormat_PNG);
  const auto* ctx = static_cast<const _BLExtractImagesTaskCtx*>(record);
  if (!ctx) return;
  folder_ = FolderText(ctx->folder);
  document_ = WeakOf(ctx->document);
  pages_ = KeptPages(ctx->document, ctx->pages, ctx->pageCount);
  openFolder_ = ctx->openFolder;
  extension_ = ImageExtension(ctx->format);
}

int32_t ExtractImagesTaskIpml::ExecuteTask(TaskController* controller) {
  page_tasks::WorkDocument doc;
  if (!page_tasks::PrepareWorkDocument(document_, &doc)) return SOResult::kFailed;
  // The folder opens when the caller asked for it and at least one page had images. A run that
  // finds none still returns kOk.
  if (_ExtractImages(controller, doc.work, pages_, conv::WideToPath(folder_)) && openFolder_) _OpenFolder();
  return SOResult::kOk;
}

bool ExtractImagesTaskIpml::_ExtractImages(TaskController* controller, const Ptr<BLDocument>& work,
                                           const std::vector<uint32_t>& pages, const std::filesystem::path& folder) {
  PagesCmdCommon::ProgressProxy progress{Ptr<TaskController>(controller)};
  progress.SetText(
      page_tasks::WithArgument(localization::Translate(page_tasks::kExtractingImages), page_tasks::Wide(folder)));
  std::error_code missing;
  if (!folder.empty() && !std::filesystem::exists(folder, missing)) std::filesystem::create_directories(folder);
  progress.rangeMin = 0;
  progress.rangeMax = static_cast<uint32_t>(pages.size());
  bool found = false;
  for (size_t i = 0; i < pages.size(); ++i) {
    // The page call stands first so that || cannot skip it: with found on the left, the pages
    // after the first hit would not be searched.
    found = _ExtractImagesFromPages(work, pages[i], folder, controller) || found;
    progress.SetIndex(static_cast<unsigned>(i));
  }
  if (found) {
    progress.SetText(localization::Translate(page_tasks::kImagesExtracted));
    return true;
  }
  // Without images the success text is not set; the controller's reporter, if there is one, gets
  // the final message state instead.
  if (const auto reporter = PagesCmdCommon::ProgressOf(controller))
    reporter->SetProgressState(ProgressState::kFinalMessage, true);
  return false;
}

// Collects the page's image elements first and writes them afterwards. True means that such
// elements were found; a page whose content cannot be taken for writing counts as having none.
bool ExtractImagesTaskIpml::_ExtractImagesFromPages(const Ptr<BLDocument>& work, uint32_t page,
                                                    const std::filesystem::path& folder, TaskController*) {
  _PDPageRec* rawPage = nullptr;
  work->GetPage(page, &rawPage);
  const PageHolder held(rawPage, true);
  _PDEContentRec* rawContent = nullptr;
  // The content taken for writing holds the page's write lock until the
  // images are written: no edit of the page runs meanwhile.
  if (ZUVI_WRITE(PDPageGetContent)(held.get(), &rawContent) != PDResultOK || !rawContent) return false;
  const ContentHolder content(rawContent, true);
  ElementList elements;
  _FindElements(content.get(), &elements);
  if (elements.empty()) return false;
  // File names count pages from one: page index 0 gives Page_1.
  const uint32_t number = page + 1;
  uint32_t image = 1;
  for (const auto& element : elements) {
    const auto bitmap = BL::GetBitmap(element.get());
    // Passed over before the counter moves on, so an element without a bitmap leaves no gap in the
    // file numbers.
    if (!bitmap) continue;
    const std::wstring path = _GetImageFilePath(folder, number, image);
    try {
      // The writer is given the path and nothing else, so the extension is how the chosen format
      // reaches it.
      bitmap->SaveToFile(path.c_str());
    } catch (const std::exception& e) {
      // The bitmap writer reports through the library's own exception; the
      // task's error needs it as a service failure with its text.
      throw ServiceObjectException(SOResult::kFailed, page_tasks::FromUtf8(e.what()), "_ExtractImagesFromPages",
                                   page_tasks::kSource, __LINE__);
    }
    ++image;
  }
  return true;
}

// Last element first, so image 1 is the one drawn last; a container's
// images stand in its place, a form's are not entered.
void ExtractImagesTaskIpml::_FindElements(_PDEContentRec* content, ElementList* out) {
  int32_t count = 0;
  if (ZUVI_READ(PDEContentGetNumElements)(content, &count) != PDResultOK) return;
  // For an image A, a container with B and C, and an image D, the list becomes D, C, B, A: the
  // recursion walks the container backwards as well.
  for (int32_t i = count - 1; i >= 0; --i) {
    _PDEElementRec* rawElement = nullptr;
    if (ZUVI_READ(PDEContentGetElement)(content, i, &rawElement) != PDResultOK || !rawElement) continue;
    const ElementHolder element(rawElement, true);
    PDEElementType type = -1;
    if (ZUVI_READ(PDEElementGetType)(element.get(), &type) != PDResultOK) continue;
    if (type == BL::kElementContainer) {
      _PDEContentRec* inner = nullptr;
      if (ZUVI_READ(PDEContainerGetContent)(element.get(), &inner) == PDResultOK && inner) {
        const ContentHolder held(inner, true);
        _FindElements(held.get(), out);
      }
    } else if (type == BL::kElementInlineImage || (type == BL::kElementXObject && BL::ImageXObjectOf(element.get()))) {
      // The list gets its own wrapper of the element, which stays usable after the holder of the
      // surrounding content is gone.
      out->push_back(element);
    }
  }
}

std::wstring ExtractImagesTaskIpml::_GetImageFilePath(const std::filesystem::path& folder, uint32_t page,
                                                      uint32_t image) const {
  const std::wstring name = L"Page_" + std::to_wstring(page) + L"_Image_" + std::to_wstring(image) + L"." + extension_;
  return page_tasks::Wide(folder / conv::WideToPath(name));
}

// A missing service or shell ends the method quietly, since the images are on disk already. The
// shell takes the folder as UTF-8, hence the conversion.
void ExtractImagesTaskIpml::_OpenFolder() {
  static const uint32_t atom = [] {
    uint32_t a = SL::kNoAtom;
    SLGetAtomFromString("SLMacServices", &a);
    return a;
  }();
  const auto services = Ptr<SLMacServices>(static_cast<SLMacServices*>(SP::GetService(atom).get()));
  if (!services) return;
  SLShell* raw = nullptr;
  services->GetShell(&raw);
  const auto shell = Ptr<SLShell>::Attach(raw);
  if (!shell) return;
  shell->OpenFile(page_tasks::Utf8(folder_).c_str());
}

}  // namespace edit_logic
