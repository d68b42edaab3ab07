// The search controller: the matches of the document's search engine in page
// order, one current match, and the selection that shows it. The engine's
// notifications arrive on its worker thread and are handled on the main
// thread through the responders.
#include "pdview/SearchController.h"

#include <atomic>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ZUVI/CharIterator.h"
#include "pdview/UIResponders.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/atoms.h"

namespace pdview {

namespace {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr unsigned kAllPages = 0xFFFFFFFFu;
constexpr unsigned kNoPage = 0xFFFFFFFFu;
constexpr const char* kSourceFile = "App/src/view-logic/SearchController.cpp";

ServiceObjectException NotInitialized(const char* function) {
  return ServiceObjectException(SOResult::kFailed, L"Not initialized", function, kSourceFile, __LINE__);
}

enum AtomIndex { kStart, kMatchFound, kCancelled, kBuildComplete, kRebuild, kPageComplete, kTextSelection, kAtomCount };

struct Atoms {
  uint32_t value[kAtomCount];
  Atoms() {
    const char* names[kAtomCount] = {kSearchEngineSearchStart,         kSearchEngineMatchFound,
                                     kSearchEngineSearchCancelled,     kSearchEngineSearchBuildComplete,
                                     kSearchEngineSearchRebuild,       kSearchEnginePageComplete,
                                     "BLTextSelectionService"};
    for (int i = 0; i < kAtomCount; ++i) {
      value[i] = SL::kNoAtom;
      SLGetAtomFromString(names[i], &value[i]);
    }
  }
};
const Atoms gAtoms;

// The engine's parameters with the characters they point to.
class SearchParamsWrapper {
 public:
  SearchParamsWrapper(const std::wstring& text, bool matchCase, unsigned startPage)
      : units_(text.begin(), text.end()) {
    params_.startPage = startPage;
    params_.matchCase = matchCase;
    params_.textLength = static_cast<uint32_t>(text.size());
    if (!text.empty()) {
      units_.push_back(0);
      params_.text = units_.data();
    }
  }
  const SearchParams* get() const { return &params_; }
  bool matchCase() const { return params_.matchCase; }

 private:
  std::vector<wchar_t> units_;
  SearchParams params_{0, nullptr, 0, false};
};

// A match's two ends, each with its own reference.
struct Match {
  explicit Match(BLSearchMatch& match) {
    _PDECharIteratorRec* handle = nullptr;
    match.GetBegin(&handle);
    begin = ZUVI::CharIterator(handle, true);
    if (!handle) throw NotInitialized("Match");
    handle = nullptr;
    match.GetEnd(&handle);
    end = ZUVI::CharIterator(handle, true);
    if (!handle) throw NotInitialized("Match");
  }
  static unsigned GetOwnerPageNumber(BLSearchMatch& match) {
    unsigned page = kNoPage;
    match.GetOwnerPageNumber(&page);
    if (page == kNoPage) throw NotInitialized("GetOwnerPageNumber");
    return page;
  }
  ZUVI::CharIterator begin;
  ZUVI::CharIterator end;
};

// The stamp a match gets when it is caught: the search it belongs to.
using Generation = std::atomic<uint64_t>;

class BLSearchControllerImpl : public SOImpl::CppBLSearchControllerBase<BLSearchControllerImpl> {
 public:
  BLSearchControllerImpl(Ptr<UIInvoker> invoker, Ptr<BLDocument> document, Ptr<BLSearchEngine> engine)
      : invoker_(std::move(invoker)), document_(std::move(document)), engine_(std::move(engine)) {
    if (!invoker_ || !engine_) throw NotInitialized("BLSearchControllerImpl");
    NSRespondersStorage* storage = nullptr;
    engine_->GetRespondersStorage(&storage);
    storage_ = Ptr<NSRespondersStorage>::Attach(storage);
    if (!storage_) throw NotInitialized("BLSearchControllerImpl");
    wrapper_ = std::make_unique<UI::Invoker>(invoker_);

    using Handler = void (BLSearchControllerImpl::*)(Ptr<ServiceObject>, void*, bool*);
    auto push = [this](uint32_t atom, Handler handler, ns::CatchData onCatch = {}) {
      holder_->Push(
          wrapper_.get(), atom,
          [this, handler](Ptr<ServiceObject> sender, void* data, bool* handled) {
            (this->*handler)(std::move(sender), data, handled);
          },
          storage_, std::move(onCatch));
    };
    push(gAtoms.value[kStart], &BLSearchControllerImpl::SearchStartEventHandler);
    // Each match carries the search it was caught in, so that matches of an
    // earlier search still on their way are told apart.
    push(gAtoms.value[kMatchFound], &BLSearchControllerImpl::SearchMatchFoundEventHandler,
         [generation = generation_](void*) -> std::shared_ptr<void> {
           return std::make_shared<uint64_t>(generation->load());
         });
    push(gAtoms.value[kCancelled], &BLSearchControllerImpl::SearchCancelledEventHandler);
    push(gAtoms.value[kBuildComplete], &BLSearchControllerImpl::SearchBuildCompleteEventHandler);
    // The range lives only while the engine sends it.
    push(gAtoms.value[kRebuild], &BLSearchControllerImpl::SearchRebuildEventHandler,
         [](void* data) -> std::shared_ptr<void> {
           if (!data) return nullptr;
           return std::make_shared<_BLPageRange>(*static_cast<const _BLPageRange*>(data));
         });
    push(gAtoms.value[kPageComplete], &BLSearchControllerImpl::SearchPageCompleteEventHandler);
  }

  // The responders go first, so that no delivery reaches a half-destroyed
  // controller and no catch reads the wrapper after it is gone; then the
  // invoker, so that the wrapper frees the deliveries that will never run.
  ~BLSearchControllerImpl() {
    try {
      engine_->SearchCancel();
    } catch (...) {
    }
    holder_.reset();
    invoker_.reset();
    wrapper_.reset();
  }

  int32_t Search(const wchar_t* text, unsigned long length, bool matchCase, SearchDirection direction,
                 unsigned int startPage) {
    // The engine counts characters in 32 bits.
    if (!text || length == 0 || length > std::numeric_limits<uint32_t>::max()) return SOResult::kInvalidArgument;
    std::lock_guard lock(mutex_);
    reset_ = false;
    std::wstring wanted(text, length);
    const bool continuing = wanted == text_ && (!params_ || params_->matchCase() == matchCase);
    if (continuing) {
      if (matches_.size() < 2) return SOResult::kOk;
      Shift(direction);
      const Ptr<BLSelection> selection = MakeSelection();
      SO_FIRE_EVENT(BLSearchController, OnNeedSelection, selection.get());
      return SOResult::kOk;
    }
    if (params_) {
      engine_->SearchReset();
      params_.reset();
    }
    matches_.clear();
    current_ = matches_.end();
    // The engine's worker has ended (or is about to be joined by the new
    // start): every match caught from here on belongs to the new search.
    generation_->fetch_add(1);
    text_ = std::move(wanted);
    params_ = std::make_unique<SearchParamsWrapper>(text_, matchCase, startPage);
    return engine_->SearchStart(params_->get());
  }

  int32_t NeedResearch(unsigned int page) {
    std::lock_guard lock(mutex_);
    PrepareToResearch(page);
    reset_ = false;
    return engine_->NeedResearch(page);
  }

  // Views call NeedResearch from the threads that change pages, so the reset
  // takes the lock too.
  int32_t SearchReset() {
    std::lock_guard lock(mutex_);
    reset_ = true;
    engine_->SearchReset();
    text_.clear();
    matches_.clear();
    current_ = matches_.end();
    params_.reset();
    return SOResult::kOk;
  }

 private:
  using Matches = std::multimap<unsigned, Ptr<BLSearchMatch>>;

  void Shift(SearchDirection direction) {
    if (direction == kSearchForward) {
      if (current_ == matches_.end() || std::next(current_) == matches_.end())
        current_ = matches_.begin();
      else
        ++current_;
    } else {
      if (current_ == matches_.end() || current_ == matches_.begin())
        current_ = std::prev(matches_.end());
      else
        --current_;
    }
  }

  Ptr<BLSelection> MakeSelection() {
    if (!selection_) {
      SP::ServiceObjectPtr object = SP::GetService(gAtoms.value[kTextSelection]);
      if (!object) throw NotInitialized("MakeSelection");
      selection_ = Ptr<BLTextSelectionService>(static_cast<BLTextSelectionService*>(object.get()));
    }
    if (current_ == matches_.end()) return {};
    const Match match(*current_->second);
    BLSelection* made = nullptr;
    selection_->CreateTextSelection(document_.get(), match.begin.getHandle(), match.end.getHandle(), &made);
    return Ptr<BLSelection>::Attach(made);
  }

  void PrepareToResearch(unsigned page) {
    if (page == kAllPages) {
      matches_.clear();
      current_ = matches_.end();
      return;
    }
    if (matches_.empty()) return;
    if (current_ == matches_.end()) current_ = matches_.begin();
    const auto lower = matches_.lower_bound(page);
    if (lower == matches_.end()) return;
    const auto upper = matches_.upper_bound(page);
    // A forward step then reaches the first new match of the page, or the
    // first match after it. With nothing before the page, the position goes
    // to what follows the removed matches, never to a removed one.
    current_ = lower != matches_.begin() ? std::prev(lower) : upper;
    matches_.erase(lower, upper);
  }

  void SearchStartEventHandler(Ptr<ServiceObject>, void*, bool*) { SO_FIRE_EVENT(BLSearchController, OnSearchStarted); }

  void SearchMatchFoundEventHandler(Ptr<ServiceObject> sender, void* data, bool*) {
    if (reset_) return;
    std::lock_guard lock(mutex_);
    const auto* stamp = static_cast<const uint64_t*>(data);
    if (stamp && *stamp != generation_->load()) return;
    Ptr<BLSearchMatch> match(static_cast<BLSearchMatch*>(sender.get()));
    if (!match) return;
    const unsigned page = Match::GetOwnerPageNumber(*match);
    matches_.emplace(page, match);  // behind the matches already held for the page
    const unsigned count = static_cast<unsigned>(matches_.size());
    SO_FIRE_EVENT(BLSearchController, OnSearchMatchFound, match.get());
    SO_FIRE_EVENT(BLSearchController, OnMatchesFound, count);
    // A subscriber may have searched again meanwhile; the first match is
    // only made current while it is still the only one.
    if (count == 1 && matches_.size() == 1) {
      current_ = matches_.begin();
      const Ptr<BLSelection> selection = MakeSelection();
      SO_FIRE_EVENT(BLSearchController, OnNeedSelection, selection.get());
    }
  }

  void SearchCancelledEventHandler(Ptr<ServiceObject>, void*, bool*) {
    SO_FIRE_EVENT(BLSearchController, OnSearchCancelled);
  }

  void SearchBuildCompleteEventHandler(Ptr<ServiceObject>, void*, bool*) {
    {
      std::lock_guard lock(mutex_);
      params_.reset();
    }
    SO_FIRE_EVENT(BLSearchController, OnSearchBuildCompleted);
  }

  void SearchRebuildEventHandler(Ptr<ServiceObject>, void* data, bool*) {
    SO_FIRE_EVENT(BLSearchController, OnSearchRebuild, static_cast<const _BLPageRange*>(data));
  }

  void SearchPageCompleteEventHandler(Ptr<ServiceObject>, void* data, bool*) {
    SO_FIRE_EVENT(BLSearchController, OnSearchPageComplete,
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(data)));
  }

  Ptr<UIInvoker> invoker_;
  Ptr<BLDocument> document_;
  Ptr<BLSearchEngine> engine_;
  std::unique_ptr<UI::Invoker> wrapper_;
  std::recursive_mutex mutex_;
  std::wstring text_;
  std::unique_ptr<SearchParamsWrapper> params_;
  Matches matches_;
  Matches::iterator current_ = matches_.end();
  std::shared_ptr<Generation> generation_ = std::make_shared<Generation>(0);
  Ptr<NSRespondersStorage> storage_;
  Ptr<BLTextSelectionService> selection_;
  std::atomic<bool> reset_{false};
  std::unique_ptr<ns::UIRespondersHolder> holder_ = std::make_unique<ns::UIRespondersHolder>();
};

}  // namespace

Ptr<BLSearchController> CreateSearchController(Ptr<UIInvoker> invoker, Ptr<BLDocument> document,
                                               Ptr<BLSearchEngine> engine) {
  auto made = BLSearchControllerImpl::CreateInstance(std::move(invoker), std::move(document), std::move(engine));
  return Ptr<BLSearchController>::Attach(static_cast<BLSearchController*>(made.Detach()));
}

}  // namespace pdview
