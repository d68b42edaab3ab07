// The application's windows: one main window per open document, the boxes
// of files that do not open, and the end when the last window closes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pk/Window.h"
#include "ui/DocumentScrollView.h"
#include "ui/PageRenderWindow.h"

namespace app {

class Application;

// One main window: its document area and the render window behind it.
class DocumentWindow : public pk::WindowDelegate {
 public:
  DocumentWindow(Application* app, pk::Rect rect);
  ~DocumentWindow() override;
  int Open(const std::string& path);
  void Show();
  pk::Window* GetWindow() const { return window_.get(); }
  UI::PDFDocumentScrollView* ScrollView() const { return scroll_.get(); }
  const std::shared_ptr<UI::PageRenderWindow>& RenderWindow() const { return render_; }
  const std::string& Path() const { return path_; }
  void WindowWillClose(pk::Window*) override;
  // The file of the document was removed or renamed on disk.
  void OnHostFileRemoveOrRename();

 private:
  Application* app_;
  ui::Ref<pk::Window> window_;
  ui::Ref<UI::PDFDocumentScrollView> scroll_;
  std::shared_ptr<UI::PageRenderWindow> render_;
  std::string path_;
};

class Application {
 public:
  static constexpr int kExitOk = 0;
  static constexpr int kExitFailed = 1;

  // lastClosed runs when the last window went (the program ends there).
  explicit Application(std::function<void()> lastClosed);
  ~Application();
  // Opens a window per file (a file already open is raised; none: one
  // empty window). A file that does not open gets a box captioned "Orlo
  // PDF" naming it and the reason, and the same line on standard error.
  // Answers the exit status: kExitFailed when a file did not open.
  int Launch(const std::vector<std::string>& files);
  const std::vector<std::unique_ptr<DocumentWindow>>& Windows() const { return windows_; }
  void Closed(DocumentWindow* w);

 private:
  DocumentWindow* Find(const std::string& path);
  pk::Rect NextRect();
  std::function<void()> lastClosed_;
  std::vector<std::unique_ptr<DocumentWindow>> windows_;
  std::vector<std::unique_ptr<DocumentWindow>> closing_;
  int placed_ = 0;
};

}  // namespace app
