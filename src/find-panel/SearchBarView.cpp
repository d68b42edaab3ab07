/*
 * Builds the search panel and runs one text search at a time in the document view it finds through
 * its host. A run goes from startSearch through the view's events, which are brought to the main
 * thread: matches collect per page, each finished page with matches goes to a worker that builds
 * its tree node, and the node returns to the main thread for the outline. The session number and
 * the tree epoch let late nodes be recognised and dropped. Create only lays out the controls;
 * initialize must follow before the progress bar and the frame tracking exist. Ending a run also
 * returns the document lock it took.
 */
#include "SearchBarView.h"

#include <algorithm>
#include <utility>

#include "pk/Event.h"
#include "notice-hub/NotificationCenter.h"
#include "pk/NotificationCenter.h"
#include "pk/RunLoop.h"
#include "pk/Window.h"
#include "support-proxy/atom_of.h"
#include "ui/LocalizedControls.h"
#include "ui/MainWindowController.h"
#include "ui/PageRenderWindow.h"
#include "ui/WindowKitSupport.h"

namespace UI {

namespace {

using DocPtr = SODetails::BasicServiceObjectPtr<BLDocument>;
using ViewPtr = SODetails::BasicServiceObjectPtr<BLDocumentView>;

// These names are set as the buttons' actions and matched again in RespondsToAction and
// TryToPerform, so a new action needs all three places.
constexpr const char* kStartSearch = "startSearch:";
constexpr const char* kClearSearchResults = "clearSearchResults:";

constexpr const char* kCaseKey = "CheckBoxCaseSensitiveSearchCaption";
constexpr const char* kClearAllKey = "ButtonClearAllSearchedResultsCaption";
constexpr const char* kNewSearchKey = "ButtonNewSearchCaption";
constexpr const char* kStopSearchKey = "ButtonStopSearchCaption";
constexpr const char* kProgressKey = "LabelSearchProgressBarSearchingPageOfTotalCaption";
constexpr const char* kTotalFoundKey = "LabelTotalFoundNotes";
constexpr const char* kResultCaptionKey = "LabelSearchResultCaption";
// More than a caption: DoSearchCompleted compares the label with this text to see that a run ended
// without a reported count.
constexpr const char* kNoFoundKey = "LabelNoFoundNotes";
constexpr const char* kPanelCaptionKey = "PanelSearchCaption";

constexpr double kFieldHeight = 22;
constexpr double kButtonHeight = 24;
constexpr double kButtonWidth = 110;
constexpr double kLabelHeight = 17;
constexpr double kCheckBoxHeight = 18;
// The bar runs from 0 to this value, and a page's share is this value divided by the page count: 8
// pages give steps of 12.5.
constexpr double kMaxProgress = 100;

// The event atoms key the subscriptions; the first two are the completion
// events, which a reset keeps.
struct EventAtoms {
  uint32_t buildCompleted = SL::AtomOf("OnSearchBuildCompleted");
  uint32_t cancelled = SL::AtomOf("OnSearchCancelled");
  uint32_t matchesFound = SL::AtomOf("OnSearchMatchesFound");
  uint32_t started = SL::AtomOf("OnSearchStarted");
  uint32_t matchFound = SL::AtomOf("OnSearchMatchFound");
  uint32_t rebuild = SL::AtomOf("OnSearchRebuild");
  uint32_t pageComplete = SL::AtomOf("OnSearchPageComplete");
};
const EventAtoms& Events() {
  // Built on the first call and shared afterwards, so subscribing and unsubscribing use the same
  // keys.
  static const EventAtoms atoms;
  return atoms;
}
// Makes the atoms exist as soon as this file's statics are initialised, instead of at the first
// search.
[[maybe_unused]] const EventAtoms& kEventAtomsAtLoad = Events();

// Carries the progress bar's stop notice to its panel.
struct ProgressObserver : ui::Object {
  static const ui::Class* Cls() {
    // One runtime class serves every observer; it is created on first use and kept for the life of
    // the process.
    static const ui::Class* cls =
        new ui::Class("SearchBarProgressObserver", ui::Object::RootClass(),
                      {{ui::Selector(kOnProgressStopped), "v@:", [](ui::Object* self, ui::Invocation&) {
                          // The pointer is null once deinitialize has cut the link, so a late stop
                          // notice does nothing.
                          if (auto* panel = static_cast<ProgressObserver*>(self)->panel) panel->onProgressStopped();
                        }}},
                      {ProgressBarDelegateProtocol()});
    return cls;
  }
  explicit ProgressObserver(SearchBarView* owner) : ui::Object(Cls()), panel(owner) {}
  SearchBarView* panel;
};

// Only the first slash divides: "Page/of" gives "Page" and "of", while "a/b/c" gives "a" and
// "b/c". The slash itself is in neither half.
std::pair<std::u16string, std::u16string> SplitAtSlash(const std::u16string& text) {
  const size_t slash = text.find(u'/');
  // Without a "/" the whole caption is the first half.
  if (slash == std::u16string::npos) return {text, u""};
  return {text.substr(0, slash), text.substr(slash + 1)};
}

}  // namespace

// ---- _SearchField ----

bool _SearchField::PerformKeyEquivalent(const pk::Event& e) {
  if (e.type == pk::EventType::KeyDown && (e.modifierFlags & pk::kCommandKeyMask)) {
    pk::Window* window = GetWindow();
    auto* editor = window ? dynamic_cast<pk::TextView*>(window->FirstResponder()) : nullptr;
    // The shortcuts apply only while this field's own editor has the focus; another text view in
    // the window keeps its keys through the base class.
    if (editor && editor == CurrentEditor()) {
      switch (e.keyCode) {
        // One key serves both directions: it undoes while that is possible and otherwise redoes.
        // The key counts as handled even when neither is possible; without an undo manager it goes
        // on to the base class.
        case kKeyZ: {
          pk::UndoManager* undo = editor->GetUndoManager();
          if (!undo) break;
          if (undo->CanUndo())
            undo->Undo();
          else if (undo->CanRedo())
            undo->Redo();
          return true;
        }
        case kKeyX: editor->Cut(); return true;
        case kKeyC: editor->Copy(); return true;
        case kKeyV: editor->Paste(); return true;
        default: break;
      }
    }
  }
  return pk::SearchField::PerformKeyEquivalent(e);
}

// ---- SearchBarView ----

ui::Ref<SearchBarView> SearchBarView::Create(pk::Rect frame) {
  auto view = ui::Ref<SearchBarView>::Adopt(new SearchBarView(frame));
  view->BuildControls();
  return view;
}

SearchBarView::SearchBarView(pk::Rect frame) : pk::View(frame) { SetIdentifier("SearchPanel"); }

// The worker's tasks hold a bare pointer to this panel, so the queue has to be gone before the
// members are. The last two lines also cover a panel that was never initialized, and the
// completion subscriptions that SearchReset leaves in place.
SearchBarView::~SearchBarView() {
  if (initialized_) deinitialize();
  UnsubscribeAllEvents();
  taskQueue_.reset();
}

void SearchBarView::BuildControls() {
  const pk::Rect b = Bounds();
  const double w = b.size.width, h = b.size.height;
  // The space below the controls is the flexible part, so they keep their distance from the top
  // edge when the panel's height changes.
  const unsigned top = pk::kViewMinYMargin;
  searchField_ = ui::Ref<_SearchField>::Adopt(
      new _SearchField({{kMargin, h - kMargin - kFieldHeight}, {std::max(0.0, w - 2 * kMargin), kFieldHeight}}));
  searchField_->SetIdentifier("searchField");
  searchField_->SetAutoresizingMask(top);
  const double checkY = searchField_->Frame().origin.y - kGap - kCheckBoxHeight;
  caseSensitive_ = ui::Ref<pk::Button>::Adopt(new pk::Button({{kCheckBoxX, checkY}, {kCheckBoxWidth, kCheckBoxHeight}}));
  caseSensitive_->SetButtonType(pk::ButtonType::Switch);
  caseSensitive_->SetIdentifier("caseSensitive");
  caseSensitive_->SetAutoresizingMask(top);
  const double buttonY = checkY - kGap - kButtonHeight;
  searchButton_ = ui::Ref<pk::Button>::Adopt(new pk::Button({{kMargin, buttonY}, {kButtonWidth, kButtonHeight}}));
  searchButton_->SetIdentifier("searchButton");
  searchButton_->SetTarget(this);
  searchButton_->SetAction(ui::Selector(kStartSearch));
  searchButton_->SetAutoresizingMask(top);
  // The x of 0 is provisional: initialize and viewFrameDidChange place this button from the right
  // edge, and its flexible left margin holds it there in between.
  clearAll_ = ui::Ref<pk::Button>::Adopt(new pk::Button({{0, buttonY}, {kButtonWidth, kButtonHeight}}));
  clearAll_->SetIdentifier("clearAllResults");
  clearAll_->SetTarget(this);
  clearAll_->SetAction(ui::Selector(kClearSearchResults));
  clearAll_->SetAutoresizingMask(top | pk::kViewMinXMargin);
  resultLabel_ = pk::TextField::Label(u"", {{kMargin, 0}, {std::max(0.0, w - 2 * kMargin), kLabelHeight}});
  resultLabel_->SetIdentifier("resultLabel");
  resultLabel_->SetAutoresizingMask(top);
  scroll_ = ui::Ref<pk::ScrollView>::Adopt(new pk::ScrollView({{kMargin, kMargin}, {std::max(0.0, w - 2 * kMargin), 0}}));
  scroll_->SetHasVerticalScroller(true);
  scroll_->SetHasHorizontalScroller(true);
  scroll_->SetAutoresizingMask(pk::kViewWidthSizable | pk::kViewHeightSizable);
  outline_ = SearchResultsOutlineView::Create({{0, 0}, {std::max(0.0, w - 2 * kMargin), 0}});
  // The host is looked up at each call, so the outline follows a later setDocumentHost or a move
  // to another window.
  outline_->setSelectionHost([this] { return documentHost(); });
  scroll_->SetDocumentView(outline_.get());
  for (pk::View* v : {static_cast<pk::View*>(searchField_.get()), static_cast<pk::View*>(caseSensitive_.get()),
                      static_cast<pk::View*>(searchButton_.get()), static_cast<pk::View*>(clearAll_.get()),
                      static_cast<pk::View*>(resultLabel_.get()), static_cast<pk::View*>(scroll_.get())})
    AddSubview(v);
}

void SearchBarView::initialize() {
  if (initialized_) return;
  initialized_ = true;
  SetWantsLayer(true);
  SetLayerBackgroundColor(kBackground.ToARGB());
  progress_ = ProgressBar::Create();
  // The bar's view is not a subview yet. Its hidden flag is what ShowProgressBar and
  // HideProgressBar test to know whether it is on display.
  if (pk::View* view = progress_->GetView()) {
    view->SetAutoresizingMask(pk::kViewNotSizable);
    view->SetHidden(true);
  }
  progress_->_setProgressMinValue(0);
  progress_->_setProgressMaxValue(kMaxProgress);
  // The notice centre gets this small object instead of the panel, so deinitialize can cut the
  // link by clearing one pointer.
  progressObserver_ = ui::Ref<ui::Object>::Adopt(new ProgressObserver(this));
  progress_->notificationCenter()->AddObserver(progressObserver_.get());
  frameToken_ = pk::NotificationCenter::Default().AddObserver(pk::kViewFrameDidChangeNotification, this,
                                                              [this](const pk::Notification&) { viewFrameDidChange(); });
  // Must be set before localize, which chooses the label's text by this flag.
  isSetLabelSearchResultCaption_ = true;
  localize();
  caseSensitive_->SizeToFit();
  // The order matters from here: the result label is placed under the search button, the results
  // are sized from the label, so the button has to move first.
  pk::Rect button = searchButton_->Frame();
  button.origin.y -= kGap;
  searchButton_->SetFrame(button);
  const double w = Frame().size.width;
  clearAll_->SetFrameOrigin({w - kClearRightMargin - clearAll_->Frame().size.width, clearAll_->Frame().origin.y - kGap});
  PlaceResultLabelDefault();
  SizeResultsView();
  searchField_->SetFrameOrigin({kMargin, resultLabel_->Frame().origin.y - kGap});
  // The field stays at the top: the layout below puts it there whenever
  // the panel has a size.
  caseSensitive_->SetFrameOrigin({kCheckBoxX, caseSensitive_->Frame().origin.y});
  searchField_->SetDelegate(this);
  searchField_->SetSendsWholeSearchString(true);
  searchButton_->SetEnabled(false);
  caseSensitive_->SetEnabled(false);
  clearAll_->SetEnabled(false);
  RefreshSearchButtonCell(false);
  started_ = false;
  isNewSearch_ = true;
  pageCount_ = kNoPageCount;
  progressStep_ = 0;
  matchesExists_ = false;
  sessionId_ = kNoSession;
  clearInProcess_ = false;
  isSetLabelSearchResultCaption_ = true;
  viewFrameDidChange();
}

// Undoes initialize and does nothing without it. The search is stopped first, while the progress
// bar and its observer still exist; clearing initialized_ last allows a later initialize to build
// them anew.
void SearchBarView::deinitialize() {
  if (!initialized_) return;
  SearchReset();
  if (frameToken_) pk::NotificationCenter::Default().RemoveObserver(frameToken_);
  frameToken_ = 0;
  if (progress_) {
    if (auto* observer = static_cast<ProgressObserver*>(progressObserver_.get())) observer->panel = nullptr;
    progress_->notificationCenter()->RemoveObserver(progressObserver_.get());
    if (pk::View* view = progress_->GetView()) view->RemoveFromSuperview();
  }
  progressObserver_ = {};
  progress_ = {};
  initialized_ = false;
}

bool SearchBarView::RespondsToAction(const ui::Selector& action) const {
  return action.Name() == kStartSearch || action.Name() == kClearSearchResults || pk::View::RespondsToAction(action);
}

bool SearchBarView::TryToPerform(const ui::Selector& action, ui::Object* sender) {
  if (action.Name() == kStartSearch) {
    startSearch();
    return true;
  }
  if (action.Name() == kClearSearchResults) {
    clearSearchResults();
    return true;
  }
  return pk::View::TryToPerform(action, sender);
}

void SearchBarView::setDocumentHost(std::function<PageRenderWindow*()> host) { host_ = std::move(host); }

// A host function that was set decides alone, even when it returns null. Otherwise the controller
// is sought as the window's next responder, so a panel outside a window has no document, and
// callers must expect null.
PageRenderWindow* SearchBarView::documentHost() const {
  if (host_) return host_();
  pk::Window* window = GetWindow();
  auto* controller = window ? dynamic_cast<MainWindowController*>(window->NextResponder()) : nullptr;
  return controller ? controller->getPDFDocumentViewController().get() : nullptr;
}

bool SearchBarView::hasWorker() const {
  std::lock_guard lock(access_);
  return taskQueue_ != nullptr;
}

bool SearchBarView::FieldEmpty() const { return !searchField_ || searchField_->StringValue().empty(); }

// On the main thread the work runs at once, inside the caller; from another thread it is posted.
// The alive token is tested when the posted work runs, not when it is queued, because the panel
// may be destroyed in between.
void SearchBarView::OnMain(std::function<void()> fn) {
  if (pk::IsMainThread()) {
    fn();
    return;
  }
  std::weak_ptr<Alive> alive = alive_;
  pk::PostToMainThread([alive, fn = std::move(fn)] {
    if (alive.lock()) fn();
  });
}

std::u16string SearchBarView::Text(const char* key) const { return LocalizedText(key); }

void SearchBarView::SetResultLabel(const char* key) {
  if (resultLabel_) resultLabel_->SetStringValue(Text(key));
}

void SearchBarView::RefreshSearchButtonCell(bool enabled) {
  // The platform's search field has no magnifier button of its own to
  // click: its state is kept for the field's look, and Return reaches
  // startSearch through the editing delegate alone (a field action would
  // send it a second time, stopping what the first call started).
  magnifierEnabled_ = enabled;
}

// Without a document host the title is the one for a new search, whatever the run state says.
void SearchBarView::RetitleSearchButton() {
  if (!searchButton_) return;
  const bool newSearch = !documentHost() || isNewSearch_;
  searchButton_->SetTitle(Text(newSearch ? kNewSearchKey : kStopSearchKey));
}

// Can run again when the language changes: it also renews the two caption halves and the count
// text that later events use, and the page titles already in the tree. It does nothing until a
// localizer is set.
void SearchBarView::localize() {
  if (!GetUiLocalizer() || !searchField_) return;
  caseSensitive_->SetTitle(Text(kCaseKey));
  clearAll_->SetTitle(Text(kClearAllKey));
  RetitleSearchButton();
  std::tie(progressFirst_, progressLast_) = SplitAtSlash(Text(kProgressKey));
  resultLocalized_ = Text(kTotalFoundKey);
  SetResultLabel(isSetLabelSearchResultCaption_ ? kResultCaptionKey : kNoFoundKey);
  const bool fieldEnabled = searchField_->IsEnabled();
  searchField_->SetPlaceholderString(Text(kPanelCaptionKey));
  RefreshSearchButtonCell(fieldEnabled && !FieldEmpty());
  if (SearchDataSource* source = outline_ ? outline_->searchDataSource() : nullptr) {
    source->localizePageNodeTitles();
    outline_->reloadData();
  }
}

// ---- layout ----

void SearchBarView::PlaceResultLabelDefault() {
  const double y = searchButton_->Frame().origin.y - resultLabel_->Frame().size.height - kGap;
  resultLabel_->SetFrameOrigin({kMargin, y});
}

void SearchBarView::SizeResultsView() {
  // The results fill the space below the label: a label at y 300 leaves a height of 276, and one
  // at y 10 would give a negative height, so 0 is used.
  const double height = std::max(0.0, resultLabel_->Frame().origin.y - 24);
  scroll_->SetFrameSize({scroll_->Frame().size.width, height});
  scroll_->Tile();
}

void SearchBarView::SizeProgressBar() {
  pk::View* view = progress_ ? progress_->GetView() : nullptr;
  if (!view) return;
  // The bar is as wide as the field but not narrower than its own minimum, plus one gap: a minimum
  // of 200 beside a field of 180 gives 200 and the gap.
  const double width = std::max<double>(progress_->minWidth(), searchField_->Frame().size.width) + kGap;
  view->SetFrameSize({width, view->Frame().size.height});
}

void SearchBarView::viewFrameDidChange() {
  const double w = Frame().size.width, h = Frame().size.height;
  // A panel with no width yet keeps its layout; computing from 0 would put the clear button left
  // of the panel.
  if (w == 0) return;
  pk::Rect field = searchField_->Frame();
  searchField_->SetFrame({{kMargin, h - kMargin - field.size.height}, {std::max(0.0, w - 2 * kMargin), field.size.height}});
  scroll_->SetFrame({{kMargin, kMargin}, {std::max(0.0, w - 2 * kMargin), std::max(0.0, resultLabel_->Frame().origin.y - kGap)}});
  // Replaces the height just set with the one derived from the label, so the call above settles
  // only the origin and the width.
  SizeResultsView();
  clearAll_->SetFrameOrigin({w - kClearRightMargin - clearAll_->Frame().size.width, clearAll_->Frame().origin.y});
  SizeProgressBar();
  caseSensitive_->SetFrameSize({kCheckBoxWidth, caseSensitive_->Frame().size.height});
}

void SearchBarView::ShowProgressBar() {
  pk::View* view = progress_ ? progress_->GetView() : nullptr;
  // A bar already on display is left alone, so a repeated start event neither adds it twice nor
  // moves the label again.
  if (!view || !view->IsHidden()) return;
  AddSubview(view);
  // The bar takes the label's place under the search button, the label moves below the bar, and
  // the results shrink to fit. HideProgressBar reverses this.
  view->SetFrameOrigin({kMargin, searchButton_->Frame().origin.y - view->Frame().size.height - kGap});
  view->SetAutoresizingMask(pk::kViewMinYMargin);
  SizeProgressBar();
  view->SetHidden(false);
  resultLabel_->SetFrameOrigin({kMargin, view->Frame().origin.y - resultLabel_->Frame().size.height - kGap});
  SizeResultsView();
  // The page count is read once per showing; HideProgressBar forgets it, so the next run asks its
  // own document.
  if (pageCount_ == kNoPageCount) {
    PageRenderWindow* host = documentHost();
    if (DocPtr document = host ? host->GetDocumentWeak() : DocPtr()) {
      unsigned count = kNoPageCount;
      try {
        document->GetNumPages(&count);
      } catch (const ServiceObjectException&) {
        count = kNoPageCount;
      }
      pageCount_ = count;
      // An empty document would divide by zero, so its step stays as it was.
      if (pageCount_ != kNoPageCount && pageCount_ != 0) progressStep_ = float(kMaxProgress / pageCount_);
    }
  }
}

void SearchBarView::HideProgressBar() {
  pk::View* view = progress_ ? progress_->GetView() : nullptr;
  if (!view || view->IsHidden()) return;
  PlaceResultLabelDefault();
  SizeResultsView();
  view->SetHidden(true);
  view->RemoveFromSuperview();
  pageCount_ = kNoPageCount;
  progressStep_ = 0;
}

void SearchBarView::UpdateProgressBar(uint32_t page) {
  // Pages count from 0, so a page equal to the count is already out of range. Nothing is shown
  // while the count is unknown.
  if (!progress_ || pageCount_ == kNoPageCount || pageCount_ <= page) return;
  const std::u16string caption = progressFirst_ + u" " + WindowKitUtf16(std::to_string(uint64_t(page) + 1)) + u" " +
                                 progressLast_ + u" " + WindowKitUtf16(std::to_string(pageCount_));
  // For page index 3 of 8 the step is 12.5, the value 4 times that, 50, and the caption shows 4
  // and 8.
  progress_->setProgressValue(float(page + 1) * progressStep_, &caption);
}

// ---- subscriptions ----

void SearchBarView::SubscribeEvents() {
  PageRenderWindow* host = documentHost();
  ViewPtr view = host ? host->GetDocumentViewWeak() : ViewPtr();
  if (!view) return;
  const EventAtoms& a = Events();
  std::weak_ptr<Alive> alive = alive_;
  // Every handler reaches the panel on the main thread, and only while it
  // lives.
  auto on = [this, alive](std::function<void()> fn) {
    if (!alive.lock()) return;
    OnMain(std::move(fn));
  };
  // Storing under the atom replaces the entry of an earlier run, so the completion events that
  // outlived a reset are not held twice.
  subscriptions_[a.matchesFound] =
      view->SubscribeEvent_OnSearchMatchesFound([on, this](unsigned count) { on([this, count] { onSearchMatchesFound(count); }); });
  subscriptions_[a.started] = view->SubscribeEvent_OnSearchStarted([on, this] { on([this] { onSearchStarted(); }); });
  subscriptions_[a.buildCompleted] =
      view->SubscribeEvent_OnSearchBuildCompleted([on, this] { on([this] { onSearchBuildCompleted(); }); });
  subscriptions_[a.cancelled] = view->SubscribeEvent_OnSearchCancelled([on, this] { on([this] { onSearchCancelled(); }); });
  subscriptions_[a.matchFound] = view->SubscribeEvent_OnSearchMatchFound([on, this](BLSearchMatch* match) {
    if (!match) return;
    // The handler may run after this callback has returned, so the match travels in a service
    // object pointer and the page range below as a copy, not as the raw arguments.
    SODetails::BasicServiceObjectPtr<BLSearchMatch> held(match);
    on([this, held] { onSearchMatchFound(held.get()); });
  });
  subscriptions_[a.rebuild] = view->SubscribeEvent_OnSearchRebuild([on, this](const _BLPageRange* pages) {
    if (!pages) return;
    const _BLPageRange copy = *pages;
    on([this, copy] { onSearchRebuild(&copy); });
  });
  subscriptions_[a.pageComplete] =
      view->SubscribeEvent_OnSearchPageComplete([on, this](unsigned page) { on([this, page] { onSearchPageComplete(page); }); });
}

// The build-completed and cancelled subscriptions stay, because a stopped run still has to reach
// SearchCompleted through onSearchCancelled.
void SearchBarView::UnsubscribeProcessEvents() {
  const EventAtoms& a = Events();
  for (uint32_t atom : {a.matchesFound, a.started, a.matchFound, a.rebuild, a.pageComplete}) subscriptions_.erase(atom);
}

void SearchBarView::UnsubscribeAllEvents() { subscriptions_.clear(); }

// ---- document lock ----

void SearchBarView::LockDocument() {
  PageRenderWindow* host = documentHost();
  // One lock per panel at a time: a run that starts while the flag is set does not lock again, so
  // a single unlock is enough.
  if (locked_) return;
  if (DocPtr document = host ? host->GetDocumentWeak() : DocPtr()) {
    document->LockDocument(kWriteLock);
    locked_ = true;
  }
}

void SearchBarView::UnlockDocument() {
  PageRenderWindow* host = documentHost();
  DocPtr document = host ? host->GetDocumentWeak() : DocPtr();
  // Only the lock this panel took: another holder's stays.
  const bool mine = std::exchange(locked_, false);
  if (!document || !mine) return;
  unsigned state = 0;
  document->GetLockedState(&state);
  if (state & kWriteLock) document->UnlockDocument(kWriteLock);
}

// ---- search runs ----

void SearchBarView::startSearch() {
  // SearchReset takes this mutex again on the same thread, so it has to be a recursive one.
  std::lock_guard lock(access_);
  const size_t length = searchField_ ? searchField_->StringValue().size() : 0;
  auto finish = [&] {
    const bool on = isNewSearch_ && length != 0;
    caseSensitive_->SetEnabled(on);
    RefreshSearchButtonCell(on);
    if (isNewSearch_ && length == 0) searchButton_->SetEnabled(false);
  };
  // The same button stops a run. awaiting_ stays set here on purpose: the cancelled event that
  // follows then passes the test in onSearchCancelled, and SearchCompleted restores the title and
  // gives the lock back.
  if (!isNewSearch_) {
    stopRequested_ = true;
    SearchReset();
    isNewSearch_ = true;
    finish();
    return;
  }
  // After a stop, isNewSearch_ is already true while started_ remains set until the old run has
  // reported its end; a new run is refused until then.
  if (started_) return;
  outline_->setSearchText(searchField_->StringValue());
  PageRenderWindow* host = documentHost();
  ViewPtr view = host ? host->GetDocumentViewWeak() : ViewPtr();
  if (!view) {
    finish();
    return;
  }
  if (length == 0) return;
  // Pages still being built for the previous run carry the old number and are dropped: a node made
  // under 4 no longer counts once this is 5.
  ++sessionId_;
  // These flags and the subscriptions must be in place before Search, since an event raised on the
  // main thread is handled at once, and its handler tests them.
  awaiting_ = true;
  stopRequested_ = false;
  LockDocument();
  clearUISearchResults();
  SubscribeEvents();
  const std::wstring text = WindowKitWide(outline_->searchText());
  view->Search(text.c_str(), static_cast<unsigned long>(text.size()), caseSensitive_->State() == pk::kOnState,
               kSearchForward);
  isNewSearch_ = false;
  RetitleSearchButton();
  // The label says that nothing was found from the start; onSearchMatchesFound overwrites it with
  // a count, so a run without matches needs no further step.
  SetResultLabel(kNoFoundKey);
  isSetLabelSearchResultCaption_ = false;
  finish();
}

void SearchBarView::SearchReset() { SearchReset(true); }

void SearchBarView::SearchReset(bool dropPageTasks) {
  // The mutex is held while the queue below waits for its running task. AddPageNodeFor therefore
  // must not take it, nor wait for the main thread, or both sides would block.
  std::lock_guard lock(access_);
  UnsubscribeProcessEvents();
  PageRenderWindow* host = documentHost();
  if (host && host->IsDocumenOpen()) {
    if (ViewPtr view = host->GetDocumentViewWeak()) {
      try {
        view->SearchReset();
      } catch (const ServiceObjectException&) {
        // A view that cannot stop has nothing running.
      }
    }
  }
  // Waits for a page task that is running; those still waiting are dropped.
  // A run that completed keeps its worker: the pages it found are still on
  // their way to the tree, and the next run's number makes them harmless
  // once another search starts.
  if (dropPageTasks) taskQueue_.reset();
  results_.clear();
  if (searchButton_) searchButton_->SetEnabled(!FieldEmpty());
}

void SearchBarView::SearchCompleted(bool dropPageTasks) {
  // Cleared before the reset, so that the cancellation the reset itself causes is ignored by
  // onSearchCancelled instead of completing the run a second time.
  awaiting_ = false;
  stopRequested_ = false;
  SearchReset(dropPageTasks);
  DoSearchCompleted();
  try {
    UnlockDocument();
  } catch (const ServiceObjectException&) {
    // A document that went has no lock left to give back.
  }
  matchesExists_ = false;
}

void SearchBarView::DoSearchCompleted() {
  isNewSearch_ = true;
  if (searchButton_) searchButton_->SetTitle(Text(kNewSearchKey));
  const bool on = !FieldEmpty();
  if (caseSensitive_) caseSensitive_->SetEnabled(on);
  RefreshSearchButtonCell(on);
  HideProgressBar();
  // A run without a count can be cleared too, which brings the neutral caption back.
  if (resultLabel_ && resultLabel_->StringValue() == Text(kNoFoundKey)) clearAll_->SetEnabled(true);
  started_ = false;
  // Not from inside the event handler; and only for this run: a search
  // started before the timer fires keeps its subscriptions.
  const uint64_t run = sessionId_;
  std::weak_ptr<Alive> alive = alive_;
  pk::Timer::Schedule(kSubscriptionsDropDelay, false, [this, alive, run](pk::Timer&) {
    if (!alive.lock() || sessionId_ != run || started_ || !isNewSearch_) return;
    UnsubscribeAllEvents();
  });
}

void SearchBarView::reset() {
  // Marks the coming cancellation as asked for. Without it, onSearchCancelled would ignore the
  // event, as started_ is already false by then, and the document lock would not be given back
  // there.
  if (awaiting_) stopRequested_ = true;
  SearchReset();
  if (searchField_) searchField_->SetStringValue(u"");
  clearUISearchResults();
  if (outline_) outline_->setSearchText(u"");
  ControlTextDidChange(searchField_.get());
  if (searchButton_) searchButton_->SetEnabled(false);
  DoSearchCompleted();
}

void SearchBarView::clearSearchResults() {
  // The worker reads this flag and gives up its page early, which shortens the wait in
  // SearchReset. It has to be cleared on the failing path as well, or later matches and pages
  // would all be ignored.
  clearInProcess_ = true;
  try {
    if (awaiting_) stopRequested_ = true;
    SearchReset();
    isNewSearch_ = true;
    caseSensitive_->SetEnabled(true);
    RefreshSearchButtonCell(true);
    clearUISearchResults();
    outline_->setSearchText(u"");
    ControlTextDidChange(searchField_.get());
    searchButton_->SetEnabled(false);
    // Unlike reset, clearing keeps the typed text, so the same search can be started again at
    // once.
    searchButton_->SetEnabled(!FieldEmpty());
  } catch (...) {
    clearInProcess_ = false;
    throw;
  }
  clearInProcess_ = false;
}

void SearchBarView::clearUISearchResults() {
  // Nodes built for the tree as it was never reach the emptied one.
  ++treeEpoch_;
  if (outline_) outline_->clearSearchResults();
  if (clearAll_) clearAll_->SetEnabled(false);
  if (progress_) progress_->setProgressValue(0, nullptr);
  SetResultLabel(kResultCaptionKey);
  isSetLabelSearchResultCaption_ = true;
}

void SearchBarView::setEnabledComponents(bool enabled) {
  if (!searchField_) return;
  searchField_->SetEnabled(enabled);
  RefreshSearchButtonCell(enabled && !FieldEmpty());
  resultLabel_->SetEnabled(enabled);
  outline_->SetEnabled(enabled);
  // These three go off whichever way the switch is thrown. Typing brings back the check box and
  // the search button, and a found match the clear button.
  clearAll_->SetEnabled(false);
  caseSensitive_->SetEnabled(false);
  searchButton_->SetEnabled(false);
}

void SearchBarView::onProgressStopped() {
  // This only asks for the stop; the flags, the title and the lock follow when the cancelled event
  // arrives.
  if (awaiting_) stopRequested_ = true;
  SearchReset();
}

void SearchBarView::ControlTextDidChange(pk::TextField*) {
  // During a run the button serves to stop it, so emptying the field must not disable it.
  if (started_ || !searchField_) return;
  const bool on = !FieldEmpty();
  caseSensitive_->SetEnabled(on);
  searchButton_->SetEnabled(on);
  RefreshSearchButtonCell(on);
}

void SearchBarView::ControlTextDidEndEditing(pk::TextField* field, pk::TextMovement movement) {
  if (field == searchField_.get() && movement == pk::TextMovement::Return && !started_) startSearch();
}

// ---- events ----

void SearchBarView::onSearchStarted() {
  started_ = true;
  ShowProgressBar();
}

void SearchBarView::onSearchMatchFound(BLSearchMatch* match) {
  // Matches count only between the started event and the end of the run, and not while a clear is
  // under way.
  if (!match || clearInProcess_ || !started_) return;
  matchesExists_ = true;
  if (clearAll_ && !clearAll_->IsEnabled()) clearAll_->SetEnabled(true);
  std::lock_guard lock(access_);
  try {
    // Matches gather here until onSearchPageComplete hands them over as that page's batch.
    results_.push_back(std::make_shared<Search::Match>(match));
  } catch (const ServiceObjectException&) {
    // A match that cannot be wrapped is left out.
  }
}

void SearchBarView::onSearchPageComplete(uint32_t page) {
  if (clearInProcess_ || !started_ || page == Search::kNoPage) return;
  UpdateProgressBar(page);
  HandOverPage(page);
}

void SearchBarView::onSearchMatchesFound(uint32_t count) {
  if (!started_ || !matchesExists_ || count == 0 || !resultLabel_) return;
  // A count of 12 and a caption of "notes found" show as "12 notes found".
  resultLabel_->SetStringValue(WindowKitUtf16(std::to_string(count)) + u" " + resultLocalized_);
}

void SearchBarView::onSearchBuildCompleted() {
  // The worker is kept, because the last pages may still be waiting in it; a cancelled run drops
  // them instead.
  if (awaiting_) SearchCompleted(false);
}
void SearchBarView::onSearchCancelled() {
  // The view also reports the cancellation of the reset that ends every
  // run, later: one that no stop of this run asked for must not end the
  // next run before it started.
  if (!awaiting_ || (!started_ && !stopRequested_)) return;
  SearchCompleted(true);
}
void SearchBarView::onSearchRebuild(const _BLPageRange*) {}

void SearchBarView::HandOverPage(uint32_t page) {
  std::lock_guard lock(access_);
  if (results_.empty() || !matchesExists_) return;
  // The worker starts with the first page that has matches. Its queue is last in, first out: if
  // pages 1 and 2 wait behind page 0, page 2 is built before page 1, so nodes can reach
  // insertPageNode out of page order.
  if (!taskQueue_) taskQueue_ = std::make_unique<task::TaskQueueT<task::LifoQueue>>(kWorkerName);
  // The batch moves into shared storage that the task owns, and results_ is emptied explicitly so
  // that the next page starts with none.
  auto queue = std::make_shared<Search::MatchQueue>(std::move(results_));
  results_.clear();
  PageRenderWindow* host = documentHost();
  DocPtr document = host ? host->GetDocumentWeak() : DocPtr();
  // The waiting task refers to the document weakly and locks it only when it runs; if the document
  // is gone by then, the page is skipped.
  SODetails::ServiceObjectWeakReference weak(document.get());
  const uint64_t session = sessionId_;
  const uint64_t epoch = treeEpoch_;
  taskQueue_->AddTask([this, page, queue, weak, session, epoch] { AddPageNodeFor(page, queue, weak, session, epoch); });
}

void SearchBarView::AddPageNodeFor(uint32_t page, const std::shared_ptr<Search::MatchQueue>& results,
                                   const SODetails::ServiceObjectWeakReference& document, uint64_t session,
                                   uint64_t epoch) {
  SODetails::BasicServiceObjectPtr<ServiceObject> held = document.Lock();
  // Not the no-matches flag: a completed run clears it while its last pages
  // may still be waiting here.
  if (!held || session != sessionId_ || clearInProcess_) return;
  ui::Ref<BasePageNode> node;
  try {
    node = BuildPageNode(page, *results, static_cast<BLDocument*>(held.get()),
                         [this, session] { return clearInProcess_.load() || session != sessionId_; });
  } catch (const ServiceObjectException&) {
    // A page that cannot be built is left out; the other pages are separate tasks and go on.
    return;
  } catch (const std::exception&) {
    return;
  }
  if (!node || clearInProcess_) return;
  std::weak_ptr<Alive> alive = alive_;
  pk::PostToMainThread([this, alive, node, session, epoch] {
    // Tested again on the main thread, since a new run, a clear or the panel's end may have come
    // between the posting and this moment.
    if (!alive.lock() || session != sessionId_ || epoch != treeEpoch_) return;
    AddPageNode(node);
  });
}

void SearchBarView::AddPageNode(const ui::Ref<BasePageNode>& node) {
  if (clearInProcess_ || !outline_ || !node) return;
  if (SearchDataSource* source = outline_->searchDataSource()) source->insertPageNode(node.get());
  outline_->reloadData();
}

}  // namespace UI
