// The text search of one document: a worker thread walks the pages' text
// through the document model's character iterators, from a start page with
// wrap-around, and announces progress and hits through a signaler of its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "ZUVI/CharIterator.h"
#include "ZUVI/PDTypes.h"
#include "bl/BLDocument.h"
#include "bl/BLDocumentView.h"
#include "service-common/so_declare.h"
#include "signal-service/Notifications.h"

namespace model_logic {

template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

class BLSearchMatchImpl : public SOImpl::CppBLSearchMatchBase<BLSearchMatchImpl> {
 public:
  BLSearchMatchImpl(const ZUVI::CharIterator& begin, const ZUVI::CharIterator& end, uint32_t page)
      : begin_(begin), end_(end), page_(page) {}

  int32_t IsEmpty(bool* empty);
  int32_t GetBegin(_PDECharIteratorRec** begin);
  int32_t GetEnd(_PDECharIteratorRec** end);
  int32_t GetOwnerPageNumber(unsigned* page);

 private:
  const ZUVI::CharIterator begin_;
  const ZUVI::CharIterator end_;
  const uint32_t page_;
};

class BLSearchEngineImpl : public SOImpl::CppBLSearchEngineBase<BLSearchEngineImpl> {
 public:
  // Each engine asks for a signaler of its own, so its responders hear only
  // this document's search.
  struct GetSearchEngineSignalerServiceStrategy {
    static Ptr<NSSignaler> GetNSSignalerService();
  };

  // The engine's own copy of what to look for; the caller's text need not
  // outlive SearchStart.
  struct SearchParamsWrapper {
    explicit SearchParamsWrapper(const SearchParams& params);
    uint32_t startPage;
    const wchar_t* text;
    uint32_t textLength;
    bool matchCase;

   private:
    std::unique_ptr<wchar_t[]> owned_;
  };

  // Thrown inside the worker to leave the current page once a cancel is seen.
  struct CancelMessage {};

  explicit BLSearchEngineImpl(_PDDocRec* document);
  ~BLSearchEngineImpl();

  int32_t SearchStart(const SearchParams* params);
  int32_t SearchCancel();
  int32_t SearchStop();
  int32_t NeedResearch(unsigned int page);
  int32_t SearchReset();
  int32_t GetRespondersStorage(NSRespondersStorage** storage);

  // The document is closing: the worker ends and no search starts again, so
  // that a holder of the engine never reaches a closed document.
  void DetachDocument();

 private:
  void SearchProcess(bool newSearch);
  void SearchRoutine();
  void SendCancelled();
  void PrepareToSearch();
  void PrepareToResearch(uint32_t page, _BLPageRange* range);
  uint32_t GetTruePageIndex(uint32_t page);
  void RemoveFromPageStore(uint32_t page);
  void SearchAtPage(uint32_t page);
  ZUVI::CharIterator SearchAtRange(const ZUVI::CharIterator& first, const ZUVI::CharIterator& last,
                                   const ZUVI::CharIterator& documentEnd, ZUVI::CharIterator* hitEnd);
  bool MatchesAt(const ZUVI::CharIterator& candidate, const ZUVI::CharIterator& documentEnd,
                 ZUVI::CharIterator* hitEnd);
  bool Equaler(uint32_t patternChar, uint32_t textChar) const;
  void MatchFound(const ZUVI::CharIterator& begin, const ZUVI::CharIterator& end, uint32_t page);
  uint32_t GetNumPages();
  void Notify(uint32_t atom, ServiceObject* object, void* data);
  // Cancels, then joins the worker unless the caller is the worker itself.
  void StopWorker(bool clearQueue);
  bool OnWorkerThread() const;

  _PDDocRec* const document_;
  bool detached_ = false;  // under mutex_
  // Guards the worker thread object; taken before mutex_, never while holding
  // it, so joins happen without the engine's mutex.
  std::mutex threadMutex_;
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> cancel_{false};
  std::deque<uint32_t> pages_;
  std::unique_ptr<SearchParamsWrapper> params_;
  // The parameters the running worker uses: replaced only while no worker runs.
  const SearchParamsWrapper* active_ = nullptr;
  // The pattern as compared when case is ignored.
  std::unique_ptr<uint32_t[]> folded_;
  std::mutex signalerMutex_;
  ns::NSSignalerHolder<GetSearchEngineSignalerServiceStrategy> signaler_;
};

Ptr<BLSearchEngine> CreateSearchEngine(_PDDocRec* document);
// The engine's own object behind the interface.
BLSearchEngineImpl* SearchEngineOf(BLSearchEngine* engine);
Ptr<BLSearchMatch> CreateSearchMatch(const ZUVI::CharIterator& begin, const ZUVI::CharIterator& end, uint32_t page);

}  // namespace model_logic
