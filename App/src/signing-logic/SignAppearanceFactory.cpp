/*
 * Makes and stores signature appearances: turns an image or a document's first page into a PDF,
 * renders a thumbnail, writes and reads a JSON parameter file, and imports a PDF as an icon. The
 * document work starts from BLService, whose manager opens the source; the result is then saved
 * through the default file system, drawn to a bitmap or imported. Missing services come back as
 * codes, while a missing document model or a failed save throws ServiceObjectException, so callers
 * must handle both. Texts and paths handed out point into the factory's members and last until the
 * same method replaces them.
 */
#include "SignAppearanceFactory.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "ZUVI/Page.h"
#include "ZUVI/TableClient.h"
#include "bl/BLDocumentView.h"
#include "bl/BLService.h"
#include "bl/DocManager.h"
#include "pdview/PageRenderService.h"
#include "render-service/GBitmap.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/conv.h"
#include "support-proxy/settings/brand_proxy.h"
#include "support/FileSystem.h"

namespace fs = std::filesystem;

namespace signing {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr uint32_t kOpenFlags = BLDocOpen_NoProgress;
// A full save to the path: neither incremental nor a copy.
constexpr uint32_t kFullSave = 2;
constexpr int32_t kThumbWidth = 200;
constexpr int32_t kThumbHeight = 158;
constexpr uint32_t kThumbBackground = 0xFFFFFFFFu;
constexpr mode_t kUserOnly = 0700;

[[noreturn]] void Raise(int32_t code, const wchar_t* message, const char* function, int line) {
  throw ServiceObjectException(code, message, function, __FILE__, line);
}

std::string Utf8(const std::wstring& s) { return conv::details::w2utf_conv(s).str(); }
std::wstring Wide(const std::string& s) { return conv::details::utf2w_conv(s).str(); }

// The signature appearances are the user's own: their folder, when a writer
// finds it missing, is made readable by the user only.
void PrepareFolderOf(const std::wstring& path) {
  const std::wstring folder = AppearancesFolder();
  // Only a file directly inside the appearances folder leads to its creation; for a destination
  // elsewhere no folder is made.
  if (folder.empty() || fs::path(path).parent_path() != fs::path(folder)) return;
  std::error_code ec;
  if (fs::exists(folder, ec)) return;
  // The parents get default permissions. The last folder is left to mkdir because
  // create_directories takes no mode, and setting the mode at creation leaves no moment in which
  // others could enter.
  fs::create_directories(fs::path(folder).parent_path(), ec);
  ::mkdir(fs::path(folder).c_str(), kUserOnly);
}

Ptr<BLDocManager> DocManagerOf(const Ptr<BLService>& hub) {
  BLDocManager* raw = nullptr;
  hub->GetDocManager(&raw);
  return Ptr<BLDocManager>::Attach(raw);
}

// Success is judged by the pointer alone: raw starts as null, so when no document is delivered the
// caller gets an empty pointer to test.
Ptr<BLDocument> Open(BLDocManager& manager, const wchar_t* path, PDPasswordProc password, void* data) {
  BLDocument* raw = nullptr;
  const _BLDocManagerOpenDocumentExCtx context{path, L"", kOpenFlags, password, data, &raw, nullptr};
  manager.OpenDocumentEx(&context);
  return Ptr<BLDocument>::Attach(raw);
}

Ptr<SLFileSystem> DefaultFileSystem() {
  const auto service = SP::GetServiceAs<SLFileSystemService>("FileSystemService");
  if (!service) return {};
  SLFileSystem* raw = nullptr;
  service->GetDefaultFileSystem(&raw);
  return Ptr<SLFileSystem>::Attach(raw);
}

// Accepts a null document and raises kFailed for it, so a caller may pass the result of Open
// unchecked. The function name is the caller's, so that the exception names the public operation.
_PDDocRec* ModelOf(BLDocument* document, const char* function) {
  _PDDocRec* pd = nullptr;
  if (document) document->GetPDDoc(&pd);
  if (!pd) Raise(SOResult::kFailed, L"Not initialized", function, __LINE__);
  return pd;
}

void Save(_PDDocRec* pd, const Ptr<SLFileSystem>& fileSystem, const wchar_t* path, const char* function) {
  // Has to come before the save, which may be the first write into the appearances folder.
  PrepareFolderOf(path);
  const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), kFullSave, fileSystem.get(), path, nullptr, nullptr,
                                   nullptr};
  const int32_t result = ZUVI_DOC(PDDocSave)(pd, &params);
  if (result != PDResultOK) Raise(result, L"Save document failed.", function, __LINE__);
}

std::wstring SetPath(const fs::path& folder, const std::wstring& base, const std::wstring& suffix,
                     const wchar_t* extension) {
  return (folder / (base + suffix + extension)).wstring();
}

}  // namespace

std::wstring AppearancesFolder() {
  const wchar_t* user = KnownFoldersProxy::UserFolder();
  // Without this, an empty user folder would yield the relative path plugins/sign_appearances,
  // which depends on the current directory.
  if (!user || !*user) return {};
  return (fs::path(user) / "plugins" / "sign_appearances").wstring();
}

// Looks for a base name that is free for all three files and answers pointers into pdfPath_,
// pngPath_ and datPath_, which the next call overwrites. No file is created, so a name stays
// available until something is written under it.
int32_t SignAppearanceFactory::GeneratePathes(const wchar_t* name, const wchar_t** pdf, const wchar_t** png,
                                              const wchar_t** dat) {
  if (!pdf || !png || !dat) return SOResult::kInvalidArgument;
  const fs::path folder = AppearancesFolder();
  const std::wstring base = name && *name ? name : kDefaultAppearanceName;
  std::wstring suffix;
  auto make = [&] {
    pdfPath_ = SetPath(folder, base, suffix, L".pdf");
    pngPath_ = SetPath(folder, base, suffix, L".png");
    datPath_ = SetPath(folder, base, suffix, L".dat");
  };
  make();
  std::error_code ec;
  // One existing file of the three is enough to move on, so a new set never mixes with the remains
  // of another. If only "Appearance.png" exists, all three paths become "Appearance (1)" plus
  // their extension. A lookup that fails with an error counts as a free name.
  for (int n = 1; fs::exists(pdfPath_, ec) || fs::exists(pngPath_, ec) || fs::exists(datPath_, ec); ++n) {
    suffix = L" (" + std::to_wstring(n) + L")";
    make();
  }
  *pdf = pdfPath_.c_str();
  *png = pngPath_.c_str();
  *dat = datPath_.c_str();
  return SOResult::kOk;
}

int32_t SignAppearanceFactory::SaveAppearanceParams(AppearanceParams* params, const wchar_t* path) {
  if (!params || !path) return SOResult::kInvalidArgument;
  // The stream creates the file but no folders, so the folder must exist before it is opened.
  PrepareFolderOf(path);
  std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
  if (!out) return SOResult::kAccessDenied;
  // nlohmann's object keeps its keys in alphabetical order.
  const nlohmann::json record = {
      {"name", Utf8(params->name ? params->name : L"")},
      {"borderColor", params->borderColor},
      {"borderWidth", params->borderWidth},
      {"borderStyle", params->borderStyle},
      {"backgroundColor", params->backgroundColor},
      {"isVisible", params->isVisible != 0},
      {"fontSize", params->fontSize},
      {"fontName", Utf8(params->fontName ? params->fontName : L"")},
      {"fontColor", params->fontColor},
      {"rotate", params->rotate},
  };
  // The record is wrapped in an array of one because LoadAppearanceParams reads element 0.
  out << nlohmann::json::array({record}).dump();
  return SOResult::kOk;
}

// The name and fontName set in params point into name_ and fontName_, so they hold only until the
// next load or the end of the factory. A caller that needs them longer must copy them.
int32_t SignAppearanceFactory::LoadAppearanceParams(AppearanceParams* params, const wchar_t* path) {
  if (!params || !path) return SOResult::kInvalidArgument;
  std::ifstream in(fs::path(path), std::ios::binary);
  if (!in) return kAppearanceUnreadable;
  // The last argument turns parse exceptions off: malformed text, an empty file included, gives a
  // discarded value and is answered with a code.
  const nlohmann::json file = nlohmann::json::parse(std::istreambuf_iterator<char>(in), {}, nullptr, false);
  if (file.is_discarded()) return kAppearanceUnreadable;
  if (file.is_array() && file.empty()) return kAppearanceEmptyFile;
  // Anything else of the wrong shape raises the reader's type error.
  const nlohmann::json& record = file.at(0);
  // A key that is missing throws instead of falling back to a default. Reading 64 bits first lets
  // a colour stored as unsigned through, and the cast keeps its low 32 bits: 4294901760 becomes
  // -65536.
  auto integer = [&](const char* key) { return static_cast<int32_t>(record.at(key).get<int64_t>()); };
  name_ = Wide(record.at("name").get<std::string>());
  params->name = name_.c_str();
  params->borderColor = integer("borderColor");
  params->borderWidth = integer("borderWidth");
  params->borderStyle = integer("borderStyle");
  params->backgroundColor = integer("backgroundColor");
  params->isVisible = record.at("isVisible").get<bool>() ? 1 : 0;
  params->fontSize = integer("fontSize");
  fontName_ = Wide(record.at("fontName").get<std::string>());
  params->fontName = fontName_.c_str();
  params->fontColor = integer("fontColor");
  params->rotate = integer("rotate");
  return SOResult::kOk;
}

int32_t SignAppearanceFactory::CreateDocumentMiniature(const wchar_t* pdf, const wchar_t* png) {
  if (!pdf || !png) return SOResult::kInvalidArgument;
  const auto hub = SP::GetServiceAs<BLService>("BLService");
  if (!hub) return kAppearanceNoService;
  const auto manager = DocManagerOf(hub);
  if (!manager) return kAppearanceNoService;
  const auto document = Open(*manager, pdf, nullptr, nullptr);
  if (!document) return kAppearanceNoService;
  _PDPageRec* rawPage = nullptr;
  document->GetPage(0, &rawPage);
  // The page and the render context are declared after the document, so they are released before
  // it.
  const ZUVI::Page page(rawPage, true);
  BLDrawingService* rawDrawing = nullptr;
  hub->GetDrawingService(&rawDrawing);
  const auto drawing = Ptr<BLDrawingService>::Attach(rawDrawing);
  if (!drawing) return kAppearanceNoService;
  PageRenderContext* rawContext = nullptr;
  document->GetRenderSharedData(&rawContext);
  const auto context = Ptr<PageRenderContext>::Attach(rawContext);
  const BLThumbParams thumb{kThumbWidth, kThumbHeight, kThumbBackground, nullptr};
  GBitmap* rawBitmap = nullptr;
  drawing->CreatePageThumbnail(page.get(), context.get(), &thumb, nullptr, &rawBitmap);
  const auto bitmap = Ptr<GBitmap>::Attach(rawBitmap);
  if (!bitmap) return kAppearanceNoThumbnail;
  // Reached only with a finished bitmap, so a failed rendering creates no folder.
  PrepareFolderOf(png);
  bitmap->SaveToFile(png);
  return SOResult::kOk;
}

int32_t SignAppearanceFactory::CreateOnePageDocument(const wchar_t* source, const wchar_t* destination,
                                                     PDPasswordProc password, void* data) {
  constexpr const char* kFunction = "CreateOnePageDocument";
  if (!source || !destination) return SOResult::kInvalidArgument;
  const auto hub = SP::GetServiceAs<BLService>("BLService");
  if (!hub) return kAppearanceNoService;
  const auto manager = DocManagerOf(hub);
  if (!manager) return kAppearanceNoService;
  const auto opened = Open(*manager, source, password, data);
  if (!opened) return kAppearanceNoSource;
  _PDDocRec* sourceModel = nullptr;
  opened->GetPDDoc(&sourceModel);
  BLDocument* rawNew = nullptr;
  manager->CreateDocument(&rawNew);
  const auto created = Ptr<BLDocument>::Attach(rawNew);
  if (!created) return kAppearanceNoSource;
  uint32_t first = 0;
  // The same range serves twice: page 0 of the source for the insertion, then page 0 of the new
  // document for the deletion. The copy lands at index 1 behind the blank page and moves to 0 when
  // that page goes. Deleting first would take away the page that the insertion position refers to.
  const _PDPageRange firstPage{&first, 1};
  // After the blank starting page, then without it.
  created->InsertPages(0, sourceModel, &firstPage, nullptr, nullptr);
  created->DeletePages(&firstPage, nullptr, nullptr);
  const auto fileSystem = DefaultFileSystem();
  if (!fileSystem) return kAppearanceNoService;
  // The destination is first touched here, so a failure in the earlier steps leaves an existing
  // file there as it was.
  Save(ModelOf(created.get(), kFunction), fileSystem, destination, kFunction);
  return SOResult::kOk;
}

int32_t SignAppearanceFactory::ConvertImageToPDF(const wchar_t* image, const wchar_t* pdf) {
  constexpr const char* kFunction = "ConvertImageToPDF";
  if (!image || !pdf) return SOResult::kInvalidArgument;
  const auto hub = SP::GetServiceAs<BLService>("BLService");
  if (!hub) return kAppearanceNoConverter;
  const auto manager = DocManagerOf(hub);
  if (!manager) return kAppearanceNoConverter;
  // The conversion is an open followed by a full save: the manager opens the image as a document.
  // A failed open is not answered here but raised by ModelOf below, after the file system check.
  const auto opened = Open(*manager, image, nullptr, nullptr);
  const auto fileSystem = DefaultFileSystem();
  if (!fileSystem) return kAppearanceNoConverter;
  Save(ModelOf(opened.get(), kFunction), fileSystem, pdf, kFunction);
  return SOResult::kOk;
}

int32_t SignAppearanceFactory::ImportIcon(_PDEXObjectRec** out, const wchar_t* pdf, BLDocument* target) {
  constexpr const char* kFunction = "ImportIcon";
  if (!pdf || !target) return SOResult::kInvalidArgument;
  // Takes a reference of its own, so the target stays alive through the import and the caller's
  // reference is left untouched.
  const Ptr<BLDocument> held(target);
  const auto hub = SP::GetServiceAs<BLService>("BLService");
  if (!hub) return kAppearanceNoService;
  const auto manager = DocManagerOf(hub);
  if (!manager) return kAppearanceNoService;
  const auto opened = Open(*manager, pdf, nullptr, nullptr);
  // Both models are obtained before anything is written, so an appearance PDF that did not open
  // raises while the target is still unchanged.
  _PDDocRec* appearance = ModelOf(opened.get(), kFunction);
  _PDDocRec* into = ModelOf(held.get(), kFunction);
  return ZUVI_WRITE(PDDocImportIcon)(appearance, into, 0, out);
}

int32_t SignAppearanceFactory::SaveSignatureApppearance(const wchar_t*) {
  const wchar_t *pdf = nullptr, *png = nullptr, *dat = nullptr;
  GeneratePathes(kDefaultAppearanceName, &pdf, &png, &dat);
  // Copied because the three pointers refer to members that another GeneratePathes call would
  // replace.
  const std::wstring pdfPath = pdf, pngPath = png, datPath = dat;
  try {
    CreateDocumentMiniature(pdfPath.c_str(), pngPath.c_str());
  } catch (const ServiceObjectException&) {
  }
  AppearanceParams empty{L"", 0, 0, 0, 0, 0, 0, 0, L"", 0};
  // Separate from the thumbnail step, so that a ServiceObjectException there does not keep the
  // parameter file from being written.
  try {
    SaveAppearanceParams(&empty, datPath.c_str());
  } catch (const ServiceObjectException&) {
  }
  return SOResult::kOk;
}

}  // namespace signing
