// The application's windows: one main window per open document, the boxes
// of files that do not open, and the end when the last window closes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pk/Window.h"
#include "ui/DocumentScrollView.h"
#include "ui/MainWindowController.h"
#include "ui/PageRenderWindow.h"

namespace app {

class Application;

// One main window: its controller, which holds the document area and the
// render window behind it.
class DocumentWindow {
 public:
  // The index-th window of the program: its place cascades from the
  // screen's top left.
  DocumentWindow(Application* app, int index);
  ~DocumentWindow();
  DocumentWindow(const DocumentWindow&) = delete;
  DocumentWindow& operator=(const DocumentWindow&) = delete;
  int Open(const std::string& path);
  void Show();
  UI::MainWindowController* Controller() const { return controller_.get(); }
  pk::Window* GetWindow() const { return controller_->getMainWindow(); }
  UI::PDFDocumentScrollView* ScrollView() const { return controller_->DocumentScrollView(); }
  const std::shared_ptr<UI::PageRenderWindow>& RenderWindow() const {
    return controller_->getPDFDocumentViewController();
  }
  const std::string& Path() const { return path_; }

 private:
  ui::Ref<UI::MainWindowController> controller_;
  std::string path_;
};

// The window store: every main window controller's delegate.
class Application : public UI::MainWindowProtocol {
 public:
  static constexpr int kExitOk = 0;
  static constexpr int kExitFailed = 1;

  // lastClosed runs when the last window went (the program ends there).
  explicit Application(std::function<void()> lastClosed);
  ~Application() override;
  // Opens a window per file or file:// address (a file already open is
  // raised; none: one empty window). A file that does not open gets a box
  // captioned "Orlo PDF" naming it and the reason, and the same line on
  // standard error.
  // Answers the exit status: kExitFailed when a file did not open.
  int Launch(const std::vector<std::string>& files);
  const std::vector<std::unique_ptr<DocumentWindow>>& Windows() const { return windows_; }
  void Closed(DocumentWindow* w);
  void windowControllerWillClose(UI::MainWindowController* controller) override;
  void windowControllerDidBecomeMain(UI::MainWindowController*) override {}

 private:
  DocumentWindow* Find(const std::string& path);
  int NextIndex();
  std::function<void()> lastClosed_;
  std::vector<std::unique_ptr<DocumentWindow>> windows_;
  std::vector<std::unique_ptr<DocumentWindow>> closing_;
  int placed_ = 0;
};

}  // namespace app
