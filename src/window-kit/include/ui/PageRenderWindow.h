// The render window: the object behind the document area of one main
// window. It opens and closes the window's document through the document
// manager (asking for a password when the file needs one), owns the
// document's view, paints it onto the scroll view's draw view and tells the
// window when the file goes away on disk. Main thread only.
#pragma once

#include "ui/WindowKitApi.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bl/BLDocument.h"
#include "bl/BLDocumentView.h"
#include "bl/BLInputService.h"
#include "service-common/service_object.h"

class GPlatformView;

namespace UI {

// The draw view and its frame (left, top, right, bottom in points).
struct DrawContext {
  GPlatformView* view = nullptr;
  SLRectI frame{0, 0, 0, 0};
};

// Told of the document manager's open, close and save notices for the
// document its window shows, and asked whether a path is its window's.
class WINDOW_KIT_API IDocumentLifetimeController {
 public:
  virtual ~IDocumentLifetimeController() = default;
  virtual void KeepTrackOf(const std::wstring& path) = 0;
  // Whether the path whose _WideStringHash is given is the one tracked.
  virtual bool ItI(uint32_t hash) = 0;
  virtual void NoTrack() = 0;
  virtual void OnPrepareToOpen() = 0;
  virtual void OnOpend(SODetails::BasicServiceObjectPtr<BLDocument> document) = 0;
  virtual void OnPrepareToClose() = 0;
  virtual void OnClosed() = 0;
  virtual void OnSaved() = 0;
  virtual void OnError(const ServiceObjectErrorInfo& error) = 0;
};

// The hash that lifetime controllers compare paths with.
WINDOW_KIT_API uint32_t _WideStringHash(const std::wstring& text);

class WINDOW_KIT_API IDocumentController {
 public:
  virtual ~IDocumentController() = default;
  virtual SODetails::BasicServiceObjectPtr<BLDocument> GetDocumentWeak() const = 0;
  virtual int OpenDocumentSync(const std::string& path) = 0;
  // Hands the open to the document manager's task pool: 0 when it is under
  // way (the document shows when it has loaded), else the open's code.
  virtual int OpenDocumentAsync(const std::string& path) = 0;
  virtual bool IsDocumenOpen() const = 0;
  virtual int CloseDocument(bool async) = 0;
  // An empty controller is ignored.
  virtual void AttachDocumentLifetimeController(std::shared_ptr<IDocumentLifetimeController> controller) = 0;
  virtual unsigned GetDocumentPageCount() const = 0;
  virtual unsigned GetFocusPage() const = 0;
  virtual std::wstring GetFilePath() const = 0;
  // False and nothing without a document.
  virtual bool IsDocumentModified() const = 0;
  virtual void SetDocumentModified(bool modified) = 0;
};

class WINDOW_KIT_API IViewDrawer {
 public:
  // The scroll view's callbacks; the render window owns them once handed
  // over.
  class WINDOW_KIT_API ViewDrawerInitializeParams {
   public:
    virtual ~ViewDrawerInitializeParams() = default;
    std::function<void()> invalidate;
    std::function<DrawContext()> drawContext;
  };
  virtual ~IViewDrawer() = default;
  virtual void InitializeViewDrawer(std::unique_ptr<ViewDrawerInitializeParams> params) = 0;
  virtual void DrawView(const SLRectI& dirty) = 0;
};

class WINDOW_KIT_API IViewBehaviorController {
 public:
  virtual ~IViewBehaviorController() = default;
  virtual void OnViewSizeChanged(const SLSizeI& size) = 0;
  virtual void UpdateBackground() = 0;
  virtual void SetPageViewType(BLZoomType type) = 0;
  virtual void SetZoom(float zoom, const SLPointI* about) = 0;
  virtual float ScaleFactor() const = 0;
  virtual BLZoomType PageViewType() const = 0;
  // Kept for the next view as well.
  virtual void SetViewLayout(uint32_t layout) = 0;
  // Runs a PDF action (with those that follow it) in the view; nothing
  // without a view or an action service.
  virtual void ExecuteAction(_PDActionRec* action) = 0;
  virtual void GoToDestination(_PDDestRec* destination) = 0;
};

// The selection and highlight of a window's document view.
class WINDOW_KIT_API IPfdViewSelectionController {
 public:
  virtual ~IPfdViewSelectionController() = default;
  // Null without a view or a selection.
  virtual SODetails::BasicServiceObjectPtr<BLSelection> GetSelection() const = 0;
  virtual void ResetSelection() = 0;
  // Null takes the highlight away.
  virtual void SetHighlight(BLSelection* selection) = 0;
  virtual void SetSelection(BLSelection* selection) = 0;
  // Scrolls the view to the selection.
  virtual void GoToSelection() = 0;
};

class WINDOW_KIT_API PageRenderWindow : public IDocumentController,
                                        public IViewDrawer,
                                        public IViewBehaviorController,
                                        public IPfdViewSelectionController {
 public:
  // Called with the platform path of the open file when it is removed or
  // renamed on disk.
  using FileGoneHandler = std::function<void(const std::string& path)>;

  PageRenderWindow();
  ~PageRenderWindow() override;
  PageRenderWindow(const PageRenderWindow&) = delete;
  PageRenderWindow& operator=(const PageRenderWindow&) = delete;

  SODetails::BasicServiceObjectPtr<BLDocument> GetDocumentWeak() const override;
  // 0 opened; 2 wrong state or nothing opened; 11 wrong password; 13
  // cancelled; else the document manager's code.
  int OpenDocumentSync(const std::string& path) override;
  // The same road for a file chosen from the recent-documents list.
  int OpenRecentDocumentSync(const std::string& path);
  // While the open runs the window refuses other opens (2); when it ends
  // without a document (failed, cancelled, wrong password) the window is
  // empty again and able to open.
  int OpenDocumentAsync(const std::string& path) override;
  bool IsDocumenOpen() const override;
  // 1 for an asynchronous close (not supported), 2 without a document.
  int CloseDocument(bool async) override;
  void AttachDocumentLifetimeController(std::shared_ptr<IDocumentLifetimeController> controller) override;
  unsigned GetDocumentPageCount() const override;
  unsigned GetFocusPage() const override;
  std::wstring GetFilePath() const override;
  bool IsDocumentModified() const override;
  void SetDocumentModified(bool modified) override;

  void InitializeViewDrawer(std::unique_ptr<ViewDrawerInitializeParams> params) override;
  void DrawView(const SLRectI& dirty) override;

  void OnViewSizeChanged(const SLSizeI& size) override;
  void UpdateBackground() override;
  void SetPageViewType(BLZoomType type) override;
  void SetZoom(float zoom, const SLPointI* about) override;
  float ScaleFactor() const override;
  BLZoomType PageViewType() const override;
  void SetViewLayout(uint32_t layout) override;
  // The layout last set or reported by the view; 0xFFFFFFFF for none.
  uint32_t GetViewLayout() const;
  void ExecuteAction(_PDActionRec* action) override;
  void GoToDestination(_PDDestRec* destination) override;

  SODetails::BasicServiceObjectPtr<BLDocumentView> GetDocumentViewWeak() const;
  uint32_t GetDocumentId() const;

  // IPfdViewSelectionController: the view's; nothing without a view.
  SODetails::BasicServiceObjectPtr<BLSelection> GetSelection() const override;
  void ResetSelection() override;
  void SetHighlight(BLSelection* selection) override;
  void SetSelection(BLSelection* selection) override;
  void GoToSelection() override;
  void ProcessScrollEvent(BLScrollBarType bar, BLScrollEvent event, int position);
  void DispatchEvent(const BLInputEvent& event);
  // The event offered to the view's tools alone; whether one took it.
  bool OfferToTools(BLInputEvent event);

  void SetFileGoneHandler(FileGoneHandler handler);
  // Fired after a view was created and after it was released.
  void Subscribe2OnDocumentViewCreated(std::function<void()> fn);
  void Subscribe2OnDocumentViewDestroyed(std::function<void()> fn);

  // Whether an asynchronous open is under way.
  bool IsOpening() const;
  // The code the last open ended with (an asynchronous one when it ended).
  int LastOpenResult() const;
  // The innermost failure message of the last open that failed (empty when
  // it gave none).
  std::wstring LastOpenMessage() const;
  // Whether pages are rendering (the repaint timer runs).
  bool IsAnimating() const;
  // The caret's blink state (tests).
  bool CaretShown() const;

  struct Impl;

 private:
  int Open(const std::string& path, uint32_t extraFlags);
  std::shared_ptr<Impl> impl_;
};

}  // namespace UI
