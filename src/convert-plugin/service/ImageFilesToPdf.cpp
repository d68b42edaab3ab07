/*
 * Builds a PDF with a page for each image that can be placed, sized to that image, and offers this
 * as a function and as an application command. Both go through MakeImagesPdf, which creates a
 * document, loads and adds the images in order and saves at the end. The command takes its files
 * and destination from a parameter or from the system's file panels, then hands the written path
 * to the parent command manager to be opened. The destination is passed by reference because it
 * may be chosen only midway.
 */
#include "ImageFilesToPdf.h"

#include <cstdio>
#include <filesystem>
#include <functional>

#include "ZUVI/TableClient.h"
#include "bl/BLDocument.h"
#include "bl/BLService.h"
#include "bl/DocManager.h"
#include "graphics/internal/RenderService.h"
#include "pk/Event.h"
#include "pk/Panels.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "support-proxy/settings/brand_proxy.h"
#include "ui-command-base/CommandBase.h"
#include "ui/AppCommandParams.h"
#include "ui/BLUIGateway.h"
#include "ui/LocalizedControls.h"

namespace converter {

namespace {

constexpr const char* kCommandName = "CommandCreatePDFFromImageFiles";
constexpr int32_t kAtEnd = -1;
constexpr int32_t kModified = 1;
constexpr uint32_t kFullSave = 0;
constexpr const char* kNotWrittenKey = "ImagesPdfNotWrittenMessage";
// What the image reader takes.
constexpr const char* kImageTypes[] = {"png", "jpg", "jpeg", "bmp", "gif", "tif", "tiff"};

template <class T>
using Ptr = SODetails::BasicServiceObjectPtr<T>;

using SL::AtomOf;

// Each raw pointer is attached as soon as it is handed out, so the early returns release what was
// obtained. An empty result tells MakeImagesPdf that there is nothing to write into.
Ptr<BLDocument> NewDocument() {
  auto hub = SP::GetServiceAs<BLService>("BLService");
  if (!hub) return {};
  BLDocManager* rawManager = nullptr;
  hub->GetDocManager(&rawManager);
  auto manager = Ptr<BLDocManager>::Attach(rawManager);
  if (!manager) return {};
  BLDocument* raw = nullptr;
  manager->CreateDocument(&raw);
  return Ptr<BLDocument>::Attach(raw);
}

// The image's page: the new document's own first page for the first one,
// a new page after the others for the rest.
bool AddImagePage(BLDocument& document, unsigned made, GBitmap* bitmap) {
  SLSizeI size{0, 0};
  bitmap->GetSize(&size);
  // An image without area is turned down before an element or a page is made for it.
  if (size.width <= 0 || size.height <= 0) return false;
  _PDEElementRec* element = nullptr;
  document.CreateImageXObjectElement(bitmap, &element);
  if (!element) return false;
  const float w = float(size.width), h = float(size.height);
  // PDF draws an image into the unit square, so the matrix scales that square to the page. An 800
  // by 600 image gives {800, 0, 0, 600, 0, 0}, which takes the corner (1, 1) to (800, 600): one
  // pixel per page unit.
  const SLMatrix matrix{w, 0, 0, h, 0, 0};
  ZUVI_WRITE(PDEElementSetMatrix)(element, &matrix);
  const SLRectF box{0, 0, w, h};
  _PDPageRec* page = nullptr;
  // Page 0 is used as long as no image has been placed, so the PDF does not start with a blank
  // page. It already has a size, which is why both boxes are set here, while CreatePage receives
  // the box directly.
  if (made == 0) {
    document.GetPage(0, &page);
    if (page) {
      ZUVI_DOC(PDPageSetMediaBox)(page, &box);
      ZUVI_DOC(PDPageSetCropBox)(page, &box);
    }
  } else {
    document.CreatePage(made, &box, &page);
  }
  bool placed = false;
  if (page) {
    _PDEContentRec* content = nullptr;
    ZUVI_WRITE(PDPageGetContent)(page, &content);
    if (content) {
      // Zero means success, and only then does the caller count the page.
      placed = ZUVI_WRITE(PDEContentInsertElement)(content, kAtEnd, element) == 0;
      ZUVI_READ(PDEContentRelease)(content);
    }
    ZUVI_DOC(PDPageSetModified)(page, kModified);
    ZUVI_DOC(PDPageRelease)(page);
  }
  // Gives up this function's own hold on the element, whether or not it was placed.
  ZUVI_READ(PDEElementRelease)(element);
  return placed;
}

// The image of a file, or none when it does not load.
Ptr<GBitmap> LoadImage(RenderService& render, const std::string& file) {
  try {
    GBitmap* raw = nullptr;
    render.CreateBitmapFromFile(conv::details::utf2w_conv(file).str().c_str(), &raw);
    return Ptr<GBitmap>::Attach(raw);
  } catch (...) {
    // The graphics layer's own failures pass the service as they are.
    return {};
  }
}

// The parameter: a UI::CreatePDFFromImageFilesParams*. Answers the main
// window controller that opened the PDF, or null.
// Without a parameter the user chooses the images and then where the PDF
// goes, the name offered being the first image's.
class CommandCreatePDFFromImageFiles : public UI::CommandBaseMac {
 public:
  using UI::CommandBaseMac::CommandBaseMac;
  bool IsEnabled() const override { return true; }
  ui::Ref<ui::Object> ExecuteCommandWithParam(void* param) override {
    // The pointer is untyped and nothing checks it: callers must pass exactly this type or null.
    const auto* request = static_cast<const UI::CreatePDFFromImageFilesParams*>(param);
    std::string destination;
    std::vector<std::string> images;
    bool recent = false;
    if (request) {
      // An incomplete parameter ends the command; it does not fall back to the panels.
      if (request->destination.empty() || request->imageFiles.empty()) return {};
      destination = request->destination;
      images = request->imageFiles;
      recent = request->openAsRecent;
    } else {
      images = ChooseImages();
      if (images.empty()) return {};
    }
    // Asked only once an image made a page.
    std::function<std::string()> ask;
    if (!request) {
      // The list cannot be empty here, as both branches above return in that case. "/pics/cat.png"
      // offers the name "cat".
      const std::string name = std::filesystem::path(images.front()).stem().string();
      ask = [name] { return ChooseDestination(name); };
    }
    // The call may change destination: with ask set it holds the user's choice afterwards, and
    // both the report and the opening below use that value.
    switch (MakeImagesPdf(destination, images, ask)) {
      case ImagesPdfResult::kWritten:
        break;
      case ImagesPdfResult::kNoPage:
      case ImagesPdfResult::kNoDestination:
        // Nothing loaded as an image, or the user chose no place: nothing
        // was written, nothing to say.
        return {};
      case ImagesPdfResult::kNotWritten:
        // Opened, a file that is not there would only fail again.
        ReportNotWritten(destination);
        return {};
    }
    UI::CommandManagerMac* global = GetParentCommandManager();
    // The PDF is already written at this point; without a manager it is just not opened.
    if (!global) return {};
    static const uint32_t recentOpen = AtomOf("CommandAppOpenDocumentByPathIsRecentTrue");
    static const uint32_t plainOpen = AtomOf("CommandAppOpenDocumentByPath");
    // The command receives the address of a local string, valid only until this function returns.
    return global->ExecuteCommandByClassName(recent ? recentOpen : plainOpen, &destination);
  }

 private:
  static std::vector<std::string> ChooseImages() {
    auto panel = pk::OpenPanel::Create();
    panel->SetCanChooseFiles(true);
    panel->SetCanChooseDirectories(false);
    panel->SetAllowsMultipleSelection(true);
    // The filter applies to the panel alone. Files named by a parameter skip it and are sorted out
    // when LoadImage tries them.
    panel->SetAllowedFileTypes({std::begin(kImageTypes), std::end(kImageTypes)});
    if (panel->RunModal() != pk::kFileHandlingPanelOKButton) return {};
    return panel->Paths();
  }

  // An empty answer means the user cancelled, and MakeImagesPdf turns it into kNoDestination.
  static std::string ChooseDestination(const std::string& name) {
    auto panel = pk::SavePanel::Create();
    panel->SetCanCreateDirectories(true);
    panel->SetAllowedFileTypes({"pdf"});
    panel->SetNameFieldStringValue(name);
    if (panel->RunModal() != pk::kFileHandlingPanelOKButton) return {};
    return panel->Path();
  }

  static void ReportNotWritten(const std::string& destination) {
    // Printed first, because each step after it may give up early.
    std::fprintf(stderr, "OrloPDF: the PDF of the images was not written to %s\n", destination.c_str());
    UI::UiLocalizer* localizer = UI::GetUiLocalizer();
    if (!localizer) return;
    std::string text = pk::UTF8(localizer->localizingNameForKey(kNotWrittenKey).value_or(u""));
    // The first "%1%" gives way to the path: in "Could not write %1%." it sits at index 16, and
    // its three characters are replaced. A text without it is shown as it is.
    const size_t at = text.find("%1%");
    if (at != std::string::npos) text.replace(at, 3, destination);
    const std::wstring wide = conv::details::utf2w_conv(text).str();
    try {
      auto gateway = SP::GetServiceAs<BLUIGateway>("BLUIGateway");
      if (!gateway) return;
      const wchar_t* product = BrandProxy::Raw::GetProductName();
      UIChoice choice = kUIChoiceNone;
      gateway->ShowMessageBox(wide.c_str(), product ? product : L"", kUIAlertCritical, kUIButtonsOK, &choice);
    } catch (const ServiceObjectException&) {
      // No desktop: the line on standard error is all there is.
    }
  }
};

}  // namespace

bool WriteImagesPdf(const std::string& destination, const std::vector<std::string>& imageFiles) {
  // A copy, as MakeImagesPdf takes a string it may change. No ask is passed, so an empty
  // destination gives false.
  std::string path = destination;
  return MakeImagesPdf(path, imageFiles) == ImagesPdfResult::kWritten;
}

ImagesPdfResult MakeImagesPdf(std::string& destination, const std::vector<std::string>& imageFiles,
                              const std::function<std::string()>& ask) {
  try {
    Ptr<BLDocument> document = NewDocument();
    auto render = SP::GetServiceAs<RenderService>("RenderService");
    if (!document || !render) return ImagesPdfResult::kNotWritten;
    // Counts placed pages, not files, and doubles as the index of the next page. With three files
    // of which the second does not load, it goes 0, 1, 1, 2 and the PDF has two pages.
    unsigned made = 0;
    for (const std::string& file : imageFiles) {
      Ptr<GBitmap> bitmap = LoadImage(*render, file);
      if (!bitmap) continue;
      // The inner try confines a failure to one image; in the outer one it would end the whole
      // PDF.
      try {
        if (AddImagePage(*document, made, bitmap.get())) ++made;
      } catch (const ServiceObjectException&) {
        // An image the document cannot take is left out like one that
        // does not load.
      }
    }
    if (made == 0) return ImagesPdfResult::kNoPage;
    // Whatever ask returns replaces the destination given, so the empty check has to follow it.
    if (ask) destination = ask();
    if (destination.empty()) return ImagesPdfResult::kNoDestination;
    const std::wstring path = conv::details::utf2w_conv(destination).str();
    // The record keeps a bare pointer into path, which therefore has to live until Save returns.
    const _PDDocSaveParamsRec save{sizeof save, kFullSave, nullptr, path.c_str(), nullptr, nullptr, nullptr};
    return document->Save(&save) == 0 ? ImagesPdfResult::kWritten : ImagesPdfResult::kNotWritten;
  } catch (const ServiceObjectException& e) {
    std::fprintf(stderr, "OrloPDF: %s was not written: %s\n", destination.c_str(),
                 conv::details::w2utf_conv(e.GetMessage()).str().c_str());
    return ImagesPdfResult::kNotWritten;
  }
}

const ui::Class* ImageCommandClass() {
  // The static makes the registration happen once, on the first call; later calls return the same
  // class.
  static const ui::Class* const cls = UI::RegisterCommandType<CommandCreatePDFFromImageFiles>(
      new ui::Class(kCommandName, UI::CommandBaseMac::BaseClass(), {}));
  return cls;
}

}  // namespace converter
