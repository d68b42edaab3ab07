// A main window's document view controller: it owns the window's render
// window and wires it to the scroll view, opens and closes the document,
// turns scroller clicks and wheel motion into the document view's scroll
// requests (announcing wheel scrolling to the other panels) and carries the
// view-state mode to the commands. Main thread only.
#pragma once

#include "ui/WindowKitApi.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pk/Responder.h"
#include "ui/CommandManagerMac.h"
#include "ui/DocumentScrollView.h"
#include "ui/PDFScroller.h"
#include "ui/PageRenderWindow.h"

namespace UI {

// Posted on the default notification centre, with no sender, after each
// wheel step: "deltaX", "deltaY" and "position" (numbers).
inline constexpr const char* kPDFViewOnWheelScrolled = "PDFViewOnWheelScrolled";

// The document lifetime notices an observer may answer (messages of its
// class): the error's argument is a const ServiceObjectErrorInfo*, the
// opened one's a const SODetails::ServiceObjectWeakReference* of the
// document; the others take none.
inline constexpr const char* kOnDocumentError = "onDocumentError:";
inline constexpr const char* kOnDocumentPrepareToOpen = "onDocumentPrepareToOpen";
inline constexpr const char* kOnDocumentOpened = "onDocumentOpened:";
inline constexpr const char* kOnPrepareToClose = "onPrepareToClose";
inline constexpr const char* kOnDocumentClosed = "onDocumentClosed";
inline constexpr const char* kOnDocumentSaved = "onDocumentSaved";

// Passes the render window's lifetime notices to an observer object (not
// held), each only when the observer's class answers its message: asked
// once, when the controller is made.
class WINDOW_KIT_API DocumentLifetimeObserverController : public IDocumentLifetimeController {
 public:
  // The mask's bits, in the order of the notices above.
  static constexpr uint32_t kErrorBit = 1;
  static constexpr uint32_t kPrepareToOpenBit = 2;
  static constexpr uint32_t kOpenedBit = 4;
  static constexpr uint32_t kPrepareToCloseBit = 8;
  static constexpr uint32_t kClosedBit = 16;
  static constexpr uint32_t kSavedBit = 32;
  // The tracked hash while nothing is tracked.
  static constexpr uint32_t kNoTrack = 0xFFFFFFFFu;

  explicit DocumentLifetimeObserverController(ui::Object* observer);
  uint32_t Mask() const { return mask_; }
  ui::Object* Observer() const { return observer_; }
  // The observer hears nothing more.
  void Forget() {
    observer_ = nullptr;
    mask_ = 0;
  }

  void KeepTrackOf(const std::wstring& path) override;
  void NoTrack() override;
  bool ItI(uint32_t hash) override;
  void OnError(const ServiceObjectErrorInfo& error) override;
  void OnPrepareToOpen() override;
  void OnOpend(SODetails::BasicServiceObjectPtr<BLDocument> document) override;
  void OnPrepareToClose() override;
  void OnClosed() override;
  void OnSaved() override;

 private:
  void Send(uint32_t bit, const char* message, std::any argument = {});
  ui::Object* observer_;
  uint32_t tracked_ = kNoTrack;
  uint32_t mask_ = 0;
};

using ViewStateMode = int32_t;
// The normal mode: menu and toolbar items may enable their commands.
inline constexpr ViewStateMode kViewStateNormal = 1;

// Carries a view-state mode to the commands whose availability follows it:
// one of the global command manager and three of the window's own.
class WINDOW_KIT_API _PDViewStateStore {
 public:
  explicit _PDViewStateStore(ViewStateMode mode) : mode_(mode) {}
  ViewStateMode GetMode() const { return mode_; }
  void SetMode(ViewStateMode mode) { mode_ = mode; }
  // A null manager, or the global manager itself, touches only the global
  // set.
  void Update(CommandManagerMac* manager) const;

 private:
  ViewStateMode mode_;
};

class WINDOW_KIT_API PDFDocumentViewController : public pk::Responder, public PDFDocumentViewProtocol {
 public:
  // Results beside the render window's open codes.
  static constexpr int kNoOpenOperation = 3;
  // The scrollers' action.
  static constexpr const char* kScrollerAction = "onScrollerSelector:";

  // The scroll view is made here with the frame given, as the interface
  // file would make it.
  static ui::Ref<PDFDocumentViewController> Create(pk::Rect frame);

  void initialize();
  void deinitialize();

  PDFDocumentScrollView* getPDFDocumentView() const { return scroll_.get(); }
  const std::shared_ptr<PageRenderWindow>& RenderWindow() const { return render_; }

  int openDocumentSync(const std::string& path);
  int openRecentDocumentSync(const std::string& path);
  int closeDocumentSync();
  bool isDocumentLoaded() const { return render_ && render_->IsDocumenOpen(); }
  void dispatchEvent(const BLInputEvent& event);

  // The observer (not held) hears the window's document lifetime notices
  // it answers, on the main thread, until it is detached.
  void attachDocumentLifetimeController(ui::Object* observer);
  void detachDocumentLifetimeController(ui::Object* observer);
  // Called on the main thread each time the window has made the document
  // view of a newly opened document; disconnecting the answer ends it.
  boost::signals2::connection subscribe2OnDocumentViewCreated(std::function<void()> fn);
  SODetails::BasicServiceObjectPtr<BLDocument> getDocumentWeak() const;
  SODetails::BasicServiceObjectPtr<BLDocumentView> getDocumentViewWeak() const;
  // 0 without a document.
  unsigned getDocumentPageCount() const { return render_ ? render_->GetDocumentPageCount() : 0; }
  // The zoom type: setting it zooms the view to it at factor 1.0 (type 0:
  // 100 %); setZoom zooms with type 0; a factor that is not finite and
  // positive changes nothing.
  int pageViewType() const { return render_ ? render_->PageViewType() : kBLZoomCustom; }
  void setPageViewType(int type);
  void setZoom(float factor) {
    if (render_) render_->SetZoom(factor, nullptr);
  }
  // 1.0 without a view.
  float scaleFactor() const { return render_ ? render_->ScaleFactor() : 1.0f; }
  // The window's selections; null before initialize.
  IPfdViewSelectionController* getPfdViewSelectionController() const { return render_.get(); }
  // A failing action or destination does nothing visible.
  void executeAction(_PDActionRec* action);
  void goToDestination(_PDDestRec* destination);
  bool isDocumentModified() const { return render_ && render_->IsDocumentModified(); }
  void setDocumentModified(bool modified) {
    if (render_) render_->SetDocumentModified(modified);
  }
  void setViewLayout(uint32_t layout) {
    if (render_) render_->SetViewLayout(layout);
  }
  // 0xFFFFFFFF before initialize.
  uint32_t getViewLayout() const { return render_ ? render_->GetViewLayout() : 0xFFFFFFFFu; }

  ViewStateMode getViewStateMode() const { return viewState_.GetMode(); }
  void setViewStateMode(ViewStateMode mode) { viewState_.SetMode(mode); }
  void updateViewStateMode(CommandManagerMac* manager) const { viewState_.Update(manager); }

  // PDFDocumentViewProtocol.
  void OnWheelScrolled(int dx, int dy) override;
  // The scrollers' action; the sender is one of them.
  void onScrollerSelector(ui::Object* sender);

  bool RespondsToAction(const ui::Selector& action) const override;
  bool TryToPerform(const ui::Selector& action, ui::Object* sender) override;

 protected:
  explicit PDFDocumentViewController(pk::Rect frame);
  ~PDFDocumentViewController() override;

 private:
  void ScrollBarBy(PDFScroller* scroller, int delta);
  int Opened(int result);

  ui::Ref<PDFDocumentScrollView> scroll_;
  std::shared_ptr<PageRenderWindow> render_;
  _PDViewStateStore viewState_{kViewStateNormal};
  std::vector<std::shared_ptr<DocumentLifetimeObserverController>> observers_;
  boost::signals2::signal<void()> viewCreated_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace UI
