#include "SearchEngine.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>

#include "ZUVI/TableClient.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLDocumentView.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/atom_of.h"

namespace model_logic {

namespace {

constexpr uint32_t kAllPages = 0xFFFFFFFFu;
constexpr uint32_t kNoPage = 0xFFFFFFFFu;
constexpr int32_t kNotInitialized = 2;
constexpr const char* kSourceFile = "App/src/model-logic/SearchEngine.cpp";

using SL::AtomOf;

const uint32_t kStartAtom = AtomOf(kSearchEngineSearchStart);
const uint32_t kMatchAtom = AtomOf(kSearchEngineMatchFound);
const uint32_t kPageCompleteAtom = AtomOf(kSearchEnginePageComplete);
const uint32_t kBuildCompleteAtom = AtomOf(kSearchEngineSearchBuildComplete);
const uint32_t kCancelledAtom = AtomOf(kSearchEngineSearchCancelled);
const uint32_t kRebuildAtom = AtomOf(kSearchEngineSearchRebuild);

// The engine whose worker runs on this thread, so that a responder calling
// back into its own engine never joins the thread it runs on.
thread_local const BLSearchEngineImpl* tWorkerOf = nullptr;

[[noreturn]] void Raise(int32_t code, const wchar_t* message, const char* function, int line) {
  throw ServiceObjectException(code, message, function, kSourceFile, line);
}

// Unicode simple case folding: "Ä" and "ä" compare equal, as do "K" and the
// Kelvin sign; a fold never changes the number of characters compared.
uint32_t Fold(uint32_t c) { return static_cast<uint32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)); }

}  // namespace

// ---- match

int32_t BLSearchMatchImpl::IsEmpty(bool* empty) {
  if (!empty) return SOResult::kInvalidArgument;
  *empty = !begin_ || !end_ || begin_ == end_;
  return SOResult::kOk;
}

namespace {
int32_t GiveHandle(const ZUVI::CharIterator& position, _PDECharIteratorRec** out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = position.getHandle();
  if (*out) ZUVI::_Detail::PDECharIteratorTraits::Acquire(*out);
  return SOResult::kOk;
}
}  // namespace

int32_t BLSearchMatchImpl::GetBegin(_PDECharIteratorRec** begin) { return GiveHandle(begin_, begin); }
int32_t BLSearchMatchImpl::GetEnd(_PDECharIteratorRec** end) { return GiveHandle(end_, end); }

int32_t BLSearchMatchImpl::GetOwnerPageNumber(unsigned* page) {
  if (!page) return SOResult::kInvalidArgument;
  *page = page_;
  return SOResult::kOk;
}

Ptr<BLSearchMatch> CreateSearchMatch(const ZUVI::CharIterator& begin, const ZUVI::CharIterator& end, uint32_t page) {
  Ptr<BLSearchMatch> out;
  out = BLSearchMatchImpl::CreateInstance(begin, end, page);
  return out;
}

// ---- engine

Ptr<NSSignaler> BLSearchEngineImpl::GetSearchEngineSignalerServiceStrategy::GetNSSignalerService() {
  SP::ServiceObjectPtr object = SP::GetService("NSSignaler");
  return Ptr<NSSignaler>(static_cast<NSSignaler*>(object.get()));
}

BLSearchEngineImpl::SearchParamsWrapper::SearchParamsWrapper(const SearchParams& params)
    : startPage(params.startPage),
      text(nullptr),
      textLength(params.textLength),
      matchCase(params.matchCase),
      owned_(new wchar_t[params.textLength]) {
  std::memcpy(owned_.get(), params.text, sizeof(wchar_t) * params.textLength);
  text = owned_.get();
}

BLSearchEngineImpl::BLSearchEngineImpl(_PDDocRec* document) : document_(document) {}

BLSearchEngineImpl::~BLSearchEngineImpl() {
  {
    std::lock_guard lock(mutex_);
    cancel_ = true;
    wake_.notify_one();
  }
  std::lock_guard threads(threadMutex_);
  if (!worker_.joinable()) return;
  // The last reference dropped by a responder on the worker itself: the
  // worker cannot be joined from its own thread.
  if (worker_.get_id() == std::this_thread::get_id())
    worker_.detach();
  else
    worker_.join();
}

bool BLSearchEngineImpl::OnWorkerThread() const { return tWorkerOf == this; }

int32_t BLSearchEngineImpl::SearchStart(const SearchParams* params) {
  if (!params || params->startPage == kNoPage || !params->text || params->textLength == 0)
    return SOResult::kInvalidArgument;
  // A responder of this engine cannot start a search on the worker it runs on.
  if (OnWorkerThread()) return SOResult::kFailed;
  auto wrapper = std::make_unique<SearchParamsWrapper>(*params);
  auto folded = std::make_unique<uint32_t[]>(wrapper->textLength);
  for (uint32_t i = 0; i < wrapper->textLength; ++i)
    folded[i] = wrapper->matchCase ? static_cast<uint32_t>(wrapper->text[i]) : Fold(wrapper->text[i]);
  std::lock_guard threads(threadMutex_);
  if (worker_.joinable()) {
    // A worker waiting for research requests never ends by itself.
    SearchCancel();
    worker_.join();
  }
  std::lock_guard lock(mutex_);
  if (detached_) return SOResult::kFailed;
  cancel_ = false;
  params_ = std::move(wrapper);
  folded_ = std::move(folded);
  active_ = params_.get();
  worker_ = std::thread(&BLSearchEngineImpl::SearchProcess, this, true);
  return SOResult::kOk;
}

int32_t BLSearchEngineImpl::SearchCancel() {
  std::lock_guard lock(mutex_);
  if (!cancel_) {
    cancel_ = true;
    wake_.notify_one();
  }
  return SOResult::kOk;
}

void BLSearchEngineImpl::StopWorker(bool clearQueue) {
  auto cancel = [&] {
    SearchCancel();
    if (!clearQueue) return;
    std::lock_guard lock(mutex_);
    pages_.clear();
  };
  if (OnWorkerThread()) return cancel();
  // The cancel and the join under one hold of the thread mutex: a research
  // request in between would start a worker that nobody cancels.
  std::lock_guard threads(threadMutex_);
  cancel();
  if (worker_.joinable()) worker_.join();
}

int32_t BLSearchEngineImpl::SearchStop() {
  StopWorker(false);
  return SOResult::kOk;
}

int32_t BLSearchEngineImpl::SearchReset() {
  StopWorker(true);
  return SOResult::kOk;
}

int32_t BLSearchEngineImpl::NeedResearch(unsigned int page) {
  _BLPageRange range{0, 0};
  if (OnWorkerThread()) {
    // Called back from a responder of the running worker: the pages are
    // queued and its own loop takes them; it cannot restart itself.
    std::lock_guard lock(mutex_);
    if (detached_) return SOResult::kFailed;
    PrepareToResearch(page, &range);
    Notify(kRebuildAtom, nullptr, &range);
    return SOResult::kOk;
  }
  std::lock_guard threads(threadMutex_);
  std::unique_lock lock(mutex_);
  if (detached_) return SOResult::kFailed;
  PrepareToResearch(page, &range);
  Notify(kRebuildAtom, nullptr, &range);
  if (!cancel_) {
    wake_.notify_one();
    return SOResult::kOk;
  }
  if (!params_) return SOResult::kOk;
  if (worker_.joinable()) {
    // An ending worker may still need the mutex to leave its wait.
    lock.unlock();
    worker_.join();
    lock.lock();
  }
  cancel_ = false;
  active_ = params_.get();
  worker_ = std::thread(&BLSearchEngineImpl::SearchProcess, this, false);
  return SOResult::kOk;
}

void BLSearchEngineImpl::DetachDocument() {
  {
    std::lock_guard lock(mutex_);
    detached_ = true;
  }
  StopWorker(true);
}

int32_t BLSearchEngineImpl::GetRespondersStorage(NSRespondersStorage** storage) {
  if (!storage) return SOResult::kInvalidArgument;
  Ptr<NSSignaler> signaler;
  {
    std::lock_guard lock(signalerMutex_);
    signaler = signaler_.GetSignaler();
  }
  return signaler->GetRespondersStorage(storage);
}

void BLSearchEngineImpl::Notify(uint32_t atom, ServiceObject* object, void* data) {
  {
    // The lookup writes the holder once; afterwards every sender only reads it.
    std::lock_guard lock(signalerMutex_);
    if (!signaler_._CheckPtr()) return;
  }
  signaler_.Notify(NSNotificationData{atom, object, data});
}

void BLSearchEngineImpl::SendCancelled() { Notify(kCancelledAtom, nullptr, nullptr); }

void BLSearchEngineImpl::SearchProcess(bool newSearch) {
  tWorkerOf = this;
  try {
    if (newSearch) {
      if (cancel_) return SendCancelled();
      Notify(kStartAtom, nullptr, nullptr);
      if (cancel_) return SendCancelled();
      {
        std::lock_guard lock(mutex_);
        PrepareToSearch();
      }
      if (cancel_) return SendCancelled();
    }
    SearchRoutine();
  } catch (...) {
    // An unreadable page or a failed delivery ends the search; the flag says
    // so, so that a later research request starts a new worker.
    {
      std::lock_guard lock(mutex_);
      cancel_ = true;
    }
    try {
      SendCancelled();
    } catch (...) {
    }
  }
}

void BLSearchEngineImpl::SearchRoutine() {
  for (;;) {
    if (cancel_) return SendCancelled();
    uint32_t page = 0;
    {
      std::unique_lock lock(mutex_);
      while (pages_.empty()) {
        if (cancel_) return SendCancelled();
        Notify(kBuildCompleteAtom, nullptr, nullptr);
        wake_.wait(lock);
      }
      page = pages_.front();
      pages_.pop_front();
    }
    try {
      const uint32_t truePage = GetTruePageIndex(page);
      {
        std::lock_guard lock(mutex_);
        RemoveFromPageStore(truePage);
      }
      SearchAtPage(truePage);
      Notify(kPageCompleteAtom, nullptr, reinterpret_cast<void*>(static_cast<uintptr_t>(truePage)));
    } catch (const CancelMessage&) {
      return SendCancelled();
    }
  }
}

void BLSearchEngineImpl::PrepareToSearch() {
  pages_.clear();
  const uint32_t count = GetNumPages();
  // A start past the last page begins at the first.
  const uint32_t start = active_->startPage >= count ? 0 : active_->startPage;
  for (uint32_t p = start; p < count; ++p) pages_.push_back(p);
  for (uint32_t p = 0; p < start; ++p) pages_.push_back(p);
}

void BLSearchEngineImpl::PrepareToResearch(uint32_t page, _BLPageRange* range) {
  if (page == kAllPages) {
    pages_.clear();
    const uint32_t count = GetNumPages();
    for (uint32_t p = 0; p < count; ++p) pages_.push_back(p);
    *range = {0, count == 0 ? 0 : count - 1};
    return;
  }
  if (std::find(pages_.begin(), pages_.end(), page) != pages_.end()) {
    *range = {0, 0};
    return;
  }
  pages_.push_back(page);
  *range = {page, page};
}

uint32_t BLSearchEngineImpl::GetNumPages() {
  auto fn = ZUVI::_Detail::TableFunction<PDDocGetNumPages_Proc>(g_DocmodelHFT, PDDocGetNumPages_Slot);
  if (!fn) Raise(kNotInitialized, L"Not initialized", "GetNumPages", __LINE__);
  int32_t count = -1;
  const int32_t rc = fn(document_, &count);
  if (rc != 0) Raise(rc, L"", "GetNumPages", __LINE__);
  if (static_cast<uint32_t>(count) == kNoPage) Raise(kNotInitialized, L"Not initialized", "GetNumPages", __LINE__);
  return static_cast<uint32_t>(count);
}

namespace {
ZUVI::Page GetPage(_PDDocRec* document, uint32_t index) {
  auto fn = ZUVI::_Detail::TableFunction<PDDocAcquirePage_Proc>(g_DocmodelHFT, PDDocAcquirePage_Slot);
  if (!fn) Raise(kNotInitialized, L"Not initialized", "GetPage", __LINE__);
  _PDPageRec* raw = nullptr;
  const int32_t rc = fn(document, static_cast<int32_t>(index), &raw);
  ZUVI::Page page(raw, true);
  if (rc != 0) Raise(rc, L"", "GetPage", __LINE__);
  if (!page.get()) Raise(kNotInitialized, L"Not initialized", "GetPage", __LINE__);
  return page;
}
}  // namespace

namespace {
// Building a page's text blocks splits the phrases of its text objects, which
// a thread drawing the page under its own read lock is reading: the build
// must run before this thread takes a read lock, when it takes the page's
// content for itself alone.
void BuildTextBlocksFirst(const ZUVI::Page& page) {
  int32_t count = 0;
  ZUVI_READ(PDPageGetNumTextBlocks)(page.get(), &count);
}
}  // namespace

uint32_t BLSearchEngineImpl::GetTruePageIndex(uint32_t page) {
  const ZUVI::Page acquired = GetPage(document_, page);
  BuildTextBlocksFirst(acquired);
  const ZUVI::ContentWrapper content = acquired.GetReadContent();
  const ZUVI::CharIterator begin = ZUVI::CharIteratorFactory::CreateBeginPage(acquired.get());
  const ZUVI::CharIterator withText = ZUVI::CharIteratorSupport::GoToPageWithText(begin);
  if (withText == ZUVI::CharIteratorFactory::CreateEndDocument(document_)) return kNoPage;
  return ZUVI::CharIteratorSupport::GetPageIndexByCharIterator(withText.getHandle());
}

void BLSearchEngineImpl::RemoveFromPageStore(uint32_t page) {
  const auto found = std::find(pages_.begin(), pages_.end(), page);
  if (found != pages_.end()) pages_.erase(found);
}

void BLSearchEngineImpl::SearchAtPage(uint32_t page) {
  if (page == kNoPage) return;
  const ZUVI::Page acquired = GetPage(document_, page);
  BuildTextBlocksFirst(acquired);
  // The read lock of the page's content, held while its text is walked.
  const ZUVI::ContentWrapper content = acquired.GetReadContent();
  const ZUVI::CharIterator begin = ZUVI::CharIteratorFactory::CreateBeginPage(acquired.get());
  const ZUVI::CharIterator end = ZUVI::CharIteratorFactory::CreateEndPage(acquired.get());
  const ZUVI::CharIterator documentEnd = ZUVI::CharIteratorFactory::CreateEndDocument(document_);
  ZUVI::CharIterator hitEnd;
  ZUVI::CharIterator pos = SearchAtRange(begin, end, documentEnd, &hitEnd);
  while (pos != end) {
    MatchFound(pos, hitEnd, page);
    pos = std::move(hitEnd);
    if (!(pos < end)) return;
    pos = SearchAtRange(pos, end, documentEnd, &hitEnd);
  }
}

ZUVI::CharIterator BLSearchEngineImpl::SearchAtRange(const ZUVI::CharIterator& first, const ZUVI::CharIterator& last,
                                                     const ZUVI::CharIterator& documentEnd,
                                                     ZUVI::CharIterator* hitEnd) {
  if (first == last) return last;
  ZUVI::CharIterator candidate = first;
  const uint32_t head = folded_[0];
  for (;;) {
    while (candidate != last && !Equaler(head, *candidate)) ++candidate;
    if (candidate == last) return last;
    if (cancel_) throw CancelMessage{};
    if (MatchesAt(candidate, documentEnd, hitEnd)) return candidate;
    ++candidate;
  }
}

bool BLSearchEngineImpl::MatchesAt(const ZUVI::CharIterator& candidate, const ZUVI::CharIterator& documentEnd,
                                   ZUVI::CharIterator* hitEnd) {
  ZUVI::CharIterator at = candidate;
  for (uint32_t i = 0; i < active_->textLength; ++i) {
    if (at == documentEnd) return false;
    if (!Equaler(folded_[i], *at)) return false;
    ++at;
  }
  *hitEnd = std::move(at);
  return true;
}

bool BLSearchEngineImpl::Equaler(uint32_t patternChar, uint32_t textChar) const {
  if (cancel_) throw CancelMessage{};
  if (active_->matchCase) return patternChar == textChar;
  // The pattern is folded once at the start.
  return patternChar == Fold(textChar);
}

void BLSearchEngineImpl::MatchFound(const ZUVI::CharIterator& begin, const ZUVI::CharIterator& end, uint32_t page) {
  if (cancel_) return;
  const Ptr<BLSearchMatch> match = CreateSearchMatch(begin, end, page);
  Notify(kMatchAtom, match.get(), nullptr);
}

BLSearchEngineImpl* SearchEngineOf(BLSearchEngine* engine) { return static_cast<BLSearchEngineImpl*>(engine); }

Ptr<BLSearchEngine> CreateSearchEngine(_PDDocRec* document) {
  Ptr<BLSearchEngine> out;
  out = BLSearchEngineImpl::CreateInstance(document);
  return out;
}

}  // namespace model_logic
