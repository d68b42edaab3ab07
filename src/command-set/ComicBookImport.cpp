// The import of a comic-book archive: unpacked into the temporary folder,
// its images handed to the conversion plug-in's image-to-PDF command, the
// PDF opened and the archive kept in the recent-documents list.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bl/BLService.h"
#include "bl/DocManager.h"
#include "bl/RecentDocumentList.h"
#include "comic-archive/ArchiveCompressor.h"
#include "pk/Foundation.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "support-proxy/path_helper.h"
#include "ui-command-base/CommandBase.h"
#include "ui/AppCommandParams.h"
#include "ui/LocalizedControls.h"
#include "ui/MainWindowController.h"
#include "ui/PageRenderWindow.h"
#include "ui/ViewCommandState.h"

namespace fs = std::filesystem;

namespace UI {

namespace {

constexpr int32_t kNotInitialized = 2;
constexpr const char* kSourceFile = __FILE__;
constexpr int kRecentListLine = 1;
// The document model's code for a file it cannot read as a document.
constexpr uint32_t kCannotOpenDocumentCode = 0x20004;
constexpr const char* kFailedMessageKey = "OpenDocumentFailedMessage";
// A converted archive lives in the temporary folder: the mode in which the
// window offers neither saving under a name nor the panels that edit.
constexpr int32_t kConvertedDocumentViewState = 0;
constexpr int kNoArchiveType = -1;

using SL::AtomOf;

const uint32_t atom_CommandShowMessageBox = AtomOf("CommandShowMessageBox");
const uint32_t atom_CommandCreatePDFFromImageFiles = AtomOf("CommandCreatePDFFromImageFiles");

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

int ArchiveTypeOf(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  if (!ext.empty()) ext = Lower(ext.substr(1));
  if (ext == "cbz") return comic::kZipArchiveType;
  if (ext == "cbr") return comic::kRarArchiveType;
  return kNoArchiveType;
}

// The text with each "%n%" replaced by the n-th value, as plain text.
std::string Positional(std::string text, const std::vector<std::string>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string mark = "%" + std::to_string(i + 1) + "%";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + values[i].size()))
      text.replace(at, mark.size(), values[i]);
  }
  return text;
}

class CommandCreatePDFFromComicBookFile : public CommandBaseMac {
 public:
  using CommandBaseMac::CommandBaseMac;

  // The parameter: a const std::string* naming the archive. Answers null.
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    const auto* archive = static_cast<const std::string*>(param);
    if (!archive) return {};
    const std::string& path = *archive;
    const std::wstring widePath = conv::details::utf2w_conv(path).str();
    const fs::path extraction =
        conv::WideToPath(PathHelper::GetTemporaryDirectory()) / std::to_string(_WideStringHash(widePath));
    const fs::path pages = extraction / fs::path(path).stem();

    std::vector<std::string> files;
    bool listed = false;
    const int type = ArchiveTypeOf(path);
    std::unique_ptr<comic::ArchiveCompressor> reader =
        type == kNoArchiveType ? nullptr : comic::ArchiveCompressorFactory::createCompressor(type);
    if (reader && reader->openFile(path)) {
      std::error_code ec;
      fs::create_directories(extraction, ec);
      fs::permissions(extraction, fs::perms::owner_all, ec);
      if (reader->decompressFileTo(extraction.string(), true)) {
        listed = true;
        for (const auto& entry : fs::directory_iterator(pages, ec)) files.push_back(entry.path().filename().string());
        // The listing has no order of its own: pages come in natural name
        // order, 2.png before 10.png.
        std::sort(files.begin(), files.end(), comic::NaturalLess);
        for (std::string& file : files) file = (pages / file).string();
      } else {
        // What was unpacked before the stop goes; a PDF made earlier stays.
        fs::remove_all(pages, ec);
      }
      reader->closeFile();
    }
    if (!listed) {
      _showFailure(path);
      return {};
    }

    const std::string destination = pages.string() + ".pdf";
    MainWindowStoreProtocol* store = GetMainWindowStore();
    auto* window =
        dynamic_cast<MainWindowController*>(store ? store->windowControllerByFilePath(destination, true) : nullptr);
    const bool converted = window == nullptr;
    ui::Ref<ui::Object> opened;
    if (converted) {
      CommandManagerMac* global = GetParentCommandManager();
      if (!global) return {};
      CreatePDFFromImageFilesParams request{destination, files, true};
      opened = global->ExecuteCommandByClassName(atom_CommandCreatePDFFromImageFiles, &request);
      window = dynamic_cast<MainWindowController*>(opened.get());
      if (!window) return {};
    }
    PDFDocumentViewController* view = window->PDFViewController();
    if (!view) return {};
    view->setViewStateMode(kConvertedDocumentViewState);
    window->updateViewStateMode();
    if (converted) _addToRecentDocumentList(path, view->getDocumentWeak());
    return {};
  }

  void _addToRecentDocumentList(const std::string& path, SODetails::BasicServiceObjectPtr<BLDocument> document) {
    if (path.empty() || !document) return;
    auto hub = SP::GetServiceAs<BLService>("BLService");
    BLDocManager* rawManager = nullptr;
    if (hub) hub->GetDocManager(&rawManager);
    auto manager = SODetails::BasicServiceObjectPtr<BLDocManager>::Attach(rawManager);
    BLRecentDocumentList* rawList = nullptr;
    if (manager) manager->GetRecentDocumentList(&rawList);
    auto list = SODetails::BasicServiceObjectPtr<BLRecentDocumentList>::Attach(rawList);
    if (!list)
      throw ServiceObjectException(kNotInitialized, L"Not initialized",
                                   "-[CommandCreatePDFFromComicBookFile _addToRecentDocumentList:document:]",
                                   kSourceFile, kRecentListLine);
    try {
      list->AddItem(conv::details::utf2w_conv(path).str().c_str(), document.get());
    } catch (const ServiceObjectException&) {
      // A list that refuses the archive changes nothing of the import.
    }
  }

 private:
  void _showFailure(const std::string& path) {
    std::u16string format;
    try {
      if (UiLocalizer* localizer = GetUiLocalizer())
        format = localizer->localizingNameForKey(kFailedMessageKey).value_or(u"");
    } catch (const pk::Exception&) {
      format.clear();
    }
    const std::string text = Positional(pk::UTF8(format), {path, std::to_string(kCannotOpenDocumentCode)});
    const std::wstring wide = conv::details::utf2w_conv(text).str();
    ShowMessageBoxParams box{wide.c_str(), kUIAlertCritical, kUIButtonsOK, nullptr};
    if (CommandManagerMac* global = GetParentCommandManager())
      global->ExecuteCommandByClassName(atom_CommandShowMessageBox, &box);
  }
};

ORLO_COMMAND_CLASS(CommandCreatePDFFromComicBookFile, CommandBaseMac);

}  // namespace

}  // namespace UI
