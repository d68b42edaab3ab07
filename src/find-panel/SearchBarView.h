// The search panel of the left side bar: a search field, a case check box,
// a button that starts or stops a search, a button that clears the results,
// a result label, a progress bar while a search runs, and the results tree.
// The panel asks its window's document view to search and follows the
// view's search events; each finished page with matches becomes a page node
// on a worker of its own (newest page first) and goes into the tree on the
// main thread. While a search runs the panel holds the document's write
// lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "SearchResults.h"
#include "bl/BLDocumentView.h"
#include "pk/Controls.h"
#include "pk/ScrollViews.h"
#include "pk/TextEditing.h"
#include "service-common/so_event.h"
#include "task/TaskQueue.h"
#include "ui/ModuleKeepers.h"
#include "ui/SideBarNodes.h"
#include "ui/UiLocale.h"

namespace UI {

class PageRenderWindow;

// The search field: Command with Z, X, C and V acts on its editor.
class _SearchField : public pk::SearchField {
 public:
  using pk::SearchField::SearchField;
  bool PerformKeyEquivalent(const pk::Event& e) override;

  static constexpr uint16_t kKeyZ = 6, kKeyX = 7, kKeyC = 8, kKeyV = 9;
};

class SearchBarView : public pk::View, public InitializeProtocol, public LocalizeDelegate, public pk::TextFieldDelegate {
 public:
  static constexpr uint32_t kNoPageCount = 0xFFFFFFFFu;
  static constexpr uint64_t kNoSession = ~uint64_t(0);
  static constexpr uint32_t kWriteLock = 1;
  static constexpr double kMargin = 20;
  static constexpr double kCheckBoxX = 18;
  static constexpr double kGap = 4;
  static constexpr double kClearRightMargin = 15;
  static constexpr double kCheckBoxWidth = 350;
  static constexpr double kSubscriptionsDropDelay = 0.00001;
  static constexpr const char* kWorkerName = "FIND-PANEL-THREAD";
  static constexpr pk::Color kBackground{0.890196, 0.905880, 0.929410, 1.0};

  static ui::Ref<SearchBarView> Create(pk::Rect frame);

  // InitializeProtocol.
  void initialize() override;
  void deinitialize() override;
  void localize() override;

  void startSearch();
  void clearSearchResults();
  void reset();
  void setEnabledComponents(bool enabled);
  void clearUISearchResults();
  void onProgressStopped();
  void viewFrameDidChange();

  // TextFieldDelegate.
  void ControlTextDidChange(pk::TextField* field) override;
  void ControlTextDidEndEditing(pk::TextField* field, pk::TextMovement movement) override;

  // The document view's events.
  void onSearchStarted();
  void onSearchMatchFound(BLSearchMatch* match);
  void onSearchPageComplete(uint32_t page);
  void onSearchMatchesFound(uint32_t count);
  void onSearchBuildCompleted();
  void onSearchCancelled();
  void onSearchRebuild(const _BLPageRange* pages);

  // The window's document side: the main window controller's render window
  // unless a host was set (tests).
  void setDocumentHost(std::function<PageRenderWindow*()> host);
  PageRenderWindow* documentHost() const;

  _SearchField* searchField() const { return searchField_.get(); }
  pk::Button* caseSensitiveCheckBox() const { return caseSensitive_.get(); }
  pk::Button* searchButton() const { return searchButton_.get(); }
  pk::Button* clearSearchResultsButton() const { return clearAll_.get(); }
  pk::TextField* resultLabel() const { return resultLabel_.get(); }
  pk::ScrollView* searchResultView() const { return scroll_.get(); }
  SearchResultsOutlineView* searchResultsOutlineView() const { return outline_.get(); }
  ProgressBar* progressBar() const { return progress_.get(); }

  // What tests read of the run.
  bool isStarted() const { return started_; }
  bool isNewSearch() const { return isNewSearch_; }
  uint64_t sessionId() const { return sessionId_; }
  bool hasWorker() const;
  bool magnifierEnabled() const { return magnifierEnabled_; }
  size_t subscriptionCount() const { return subscriptions_.size(); }

  bool TryToPerform(const ui::Selector& action, ui::Object* sender) override;
  bool RespondsToAction(const ui::Selector& action) const override;

 protected:
  explicit SearchBarView(pk::Rect frame);
  ~SearchBarView() override;

 private:
  struct Alive {};
  void BuildControls();
  void RefreshSearchButtonCell(bool enabled);
  void RetitleSearchButton();
  std::u16string Text(const char* key) const;
  void SetResultLabel(const char* key);
  void ShowProgressBar();
  void HideProgressBar();
  void UpdateProgressBar(uint32_t page);
  void PlaceResultLabelDefault();
  void SizeResultsView();
  void SizeProgressBar();
  void SubscribeEvents();
  void UnsubscribeProcessEvents();
  void UnsubscribeAllEvents();
  void SearchReset();
  void SearchReset(bool dropPageTasks);
  void SearchCompleted(bool dropPageTasks);
  void DoSearchCompleted();
  void LockDocument();
  void UnlockDocument();
  void HandOverPage(uint32_t page);
  void AddPageNodeFor(uint32_t page, const std::shared_ptr<Search::MatchQueue>& results,
                      const SODetails::ServiceObjectWeakReference& document, uint64_t session, uint64_t epoch);
  void AddPageNode(const ui::Ref<BasePageNode>& node);
  bool FieldEmpty() const;
  // Runs fn on the main thread while the panel lives.
  void OnMain(std::function<void()> fn);

  ui::Ref<_SearchField> searchField_;
  ui::Ref<pk::Button> caseSensitive_;
  ui::Ref<pk::Button> searchButton_;
  ui::Ref<pk::Button> clearAll_;
  ui::Ref<pk::TextField> resultLabel_;
  ui::Ref<pk::ScrollView> scroll_;
  ui::Ref<SearchResultsOutlineView> outline_;
  ui::Ref<ProgressBar> progress_;
  std::u16string progressFirst_, progressLast_;
  std::u16string resultLocalized_;
  std::map<uint32_t, std::shared_ptr<SOEvent::SubscriptionBase>> subscriptions_;
  std::deque<Search::MatchPtr> results_;
  std::unique_ptr<task::TaskQueueT<task::LifoQueue>> taskQueue_;
  mutable std::recursive_mutex access_;
  bool started_ = false;
  bool isNewSearch_ = true;
  uint32_t pageCount_ = kNoPageCount;
  float progressStep_ = 0;
  std::atomic<uint64_t> sessionId_{kNoSession};
  std::atomic<bool> matchesExists_{false};
  bool isSetLabelSearchResultCaption_ = true;
  std::atomic<bool> clearInProcess_{false};
  // Counts the emptyings of the tree.
  std::atomic<uint64_t> treeEpoch_{0};
  bool initialized_ = false;
  bool magnifierEnabled_ = false;
  // A run of this panel waits for its completion event.
  bool awaiting_ = false;
  // This run was stopped (button, progress bar, clear, reset): its
  // cancellation ends it.
  bool stopRequested_ = false;
  // The document lock this panel took and has not given back.
  bool locked_ = false;
  uint64_t frameToken_ = 0;
  std::function<PageRenderWindow*()> host_;
  std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
  ui::Ref<ui::Object> progressObserver_;
};

}  // namespace UI
