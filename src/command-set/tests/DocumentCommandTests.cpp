// Opening, saving and closing documents through the window's and the
// application's commands, over real main windows and documents on the
// offscreen platform; the prompt and the boxes are answered as a user would.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CommandTestSupport.h"
#include "WindowKitTestSupport.h"
#include "bl/BLDocument.h"
#include "pk/Alert.h"
#include "pk/PanelTestDriver.h"
#include "pk/Responder.h"
#include "pk/TestDriver.h"
#include "support-proxy/conv.h"
#include "support-proxy/typed-settings/Options.h"
#include "ui/MainWindowController.h"
#include "ui/PasswordSheet.h"

namespace {

namespace fs = std::filesystem;
using cst::Atom;

[[maybe_unused]] std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A file whose cross-reference table points beside every object: it opens
// repaired, and so changed.
std::string RepairedPdf(const std::string& name) {
  std::string pdf = wkt::ColourPdf(300, 200, 0.8, 0.1, 0.1);
  pdf.insert(pdf.find("1 0 obj"), "          ");
  return wkt::WriteFile(name, pdf);
}

// The texts of a window's labels and fields, one line each.
[[maybe_unused]] void CollectTexts(pk::View* view, std::string* out) {
  if (!view) return;
  if (auto* field = dynamic_cast<pk::TextField*>(view)) *out += pk::UTF8(field->StringValue()) + "\n";
  for (const auto& sub : view->Subviews()) CollectTexts(sub.get(), out);
}

class DocumentCommands : public testing::Test {
 protected:
  void Open(const std::string& path) {
    controller = UI::MainWindowController::initWithProtocol(nullptr);
    controller->initialize();
    controller->getMainWindow()->MakeKeyAndOrderFront();
    ASSERT_EQ(controller->OpenDocument(path), 0);
    pk::test::RunUntilIdle();
  }
  void TearDown() override {
    pk::test::ClearModalAnswers();
    pk::test::ClearPanelAnswers();
    if (controller) {
      if (View()->isDocumentModified()) View()->setDocumentModified(false);
      controller->deinitialize();
    }
  }

 public:
  UI::PDFDocumentViewController* View() const { return controller->PDFViewController(); }
  UI::CommandManagerMac* Manager() const { return controller->getCommandManager(); }
  UI::CommandMac* Command(const char* name) const { return Manager()->CommandByClassName(Atom(name)); }
  bool Enabled(const char* name) const { return Command(name)->IsEnabled(); }
  ui::Ref<ui::Object> Run(const char* name, void* param = nullptr) {
    return Manager()->ExecuteCommandByClassName(Atom(name), param);
  }
  bool Modified() const { return View()->isDocumentModified(); }

  ui::Ref<UI::MainWindowController> controller;
};

TEST_F(DocumentCommands, SaveFollowsTheModifiedFlag) {
  Open(RepairedPdf("save-follows.pdf"));
  EXPECT_TRUE(Modified()) << "a repaired file counts as changed";
  EXPECT_TRUE(Enabled("CommandSaveDocument"));
  EXPECT_TRUE(Enabled("CommandSaveAsDocument"));
}

}  // namespace
