// Main-thread jobs given as callable objects, over a "UIInvoker". Each job
// travels in a record that the main-thread trampoline frees once the job ran;
// records of jobs that can no longer run, because the invoker went away with
// this wrapper, are freed by the wrapper.
//
//   UI::Invoker invoker(nullptr);  // asks "BLUIGateway" for an invoker
//   invoker.UIInvokeAsync([view] { view->Update(); });
#pragma once

#include <pthread.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "service-common/ServiceProviderClient.h"
#include "ui/BLUIGateway.h"
#include "ui/UIInvoker.h"

namespace UI {

inline constexpr uint32_t kInvokeRecordMarker = 0x4E494E49;

// The thread that made the wrapper.
class AppleThreadIDImpl {
 public:
  AppleThreadIDImpl() : thread_(pthread_self()) {}
  bool NeedInvoke() const { return !pthread_equal(pthread_self(), thread_); }

 private:
  pthread_t thread_;
};

struct UIEngineTraits {};

namespace detail {

struct RecordHeader {
  uint32_t marker;
  uint32_t size;
};

// The asynchronous records a wrapper queued that have not run yet.
struct PendingRecords {
  std::mutex mutex;
  std::set<RecordHeader*> records;
  void (*destroy)(RecordHeader*) = nullptr;
};

struct AsyncRecord : RecordHeader {
  std::function<void()> fn;
  std::shared_ptr<PendingRecords> pending;
};

struct SyncRecord : RecordHeader {
  std::function<int32_t()> fn;
  bool* ran;
};

}  // namespace detail

template <class I, class Traits, class ThreadID>
class UIInvokeWrapper : public ThreadID {
 public:
  // An empty pointer asks the "BLUIGateway" service for a new invoker, and
  // the answer is written back into it.
  explicit UIInvokeWrapper(SODetails::BasicServiceObjectPtr<I> invoker) {
    if (!invoker) {
      SP::ServiceObjectPtr object = SP::GetService("BLUIGateway");
      if (!object) throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "Invoker", __FILE__, __LINE__);
      I* made = nullptr;
      static_cast<BLUIGateway*>(object.get())->GetUIInvoker(&made);
      invoker = SODetails::BasicServiceObjectPtr<I>::Attach(made);
      if (!invoker) throw ServiceObjectException(SOResult::kFailed, L"Not initialized", "Invoker", __FILE__, __LINE__);
    }
    invoker_ = std::move(invoker);
    pending_->destroy = [](detail::RecordHeader* r) { delete static_cast<detail::AsyncRecord*>(r); };
  }
  UIInvokeWrapper(const UIInvokeWrapper&) = delete;
  UIInvokeWrapper& operator=(const UIInvokeWrapper&) = delete;

  ~UIInvokeWrapper() {
    SODetails::ServiceObjectWeakReference weak(invoker_.get());
    invoker_.reset();
    if (!weak || weak.IsAlive()) return;
    // The invoker is gone, so its queued jobs are dropped unrun: nobody but
    // this wrapper will free their records.
    std::set<detail::RecordHeader*> left;
    {
      std::lock_guard lock(pending_->mutex);
      left.swap(pending_->records);
    }
    for (auto* r : left) pending_->destroy(r);
  }

  bool IsValid() const { return static_cast<bool>(invoker_); }
  using ThreadID::NeedInvoke;

  // The callable's result, or 0 for an empty callable, no invoker or a job
  // that was dropped.
  int32_t UIInvokeSync(std::function<int32_t()> fn) {
    if (!fn || !invoker_) return 0;
    bool ran = false;
    auto* record = new detail::SyncRecord{{kInvokeRecordMarker, sizeof(detail::SyncRecord)}, std::move(fn), &ran};
    int32_t result = 0;
    try {
      invoker_->UIInvokeSync(&_UIInvokeCallbackSync, record, &result);
    } catch (...) {
      if (!ran) delete record;
      throw;
    }
    if (!ran) delete record;
    return result;
  }

  void UIInvokeAsync(std::function<void()> fn) { Queue(std::move(fn), nullptr); }

  void UIInvokeAsyncLater(std::function<void()> fn, uint32_t delayMs) { Queue(std::move(fn), &delayMs); }

  // The trampolines the main thread runs; a record without the marker is
  // left alone.
  static int32_t _UIInvokeCallbackSync(void* arg) {
    auto* header = static_cast<detail::RecordHeader*>(arg);
    if (!header || header->marker != kInvokeRecordMarker) return 0;
    auto* record = static_cast<detail::SyncRecord*>(header);
    *record->ran = true;
    std::unique_ptr<detail::SyncRecord> owned(record);
    return owned->fn();
  }

  static void _UIInvokeCallbackAsync(void* arg) {
    auto* header = static_cast<detail::RecordHeader*>(arg);
    if (!header || header->marker != kInvokeRecordMarker) return;
    std::unique_ptr<detail::AsyncRecord> owned(static_cast<detail::AsyncRecord*>(header));
    {
      std::lock_guard lock(owned->pending->mutex);
      owned->pending->records.erase(header);
    }
    owned->fn();
  }

 private:
  void Queue(std::function<void()> fn, const uint32_t* delayMs) {
    if (!fn || !invoker_) return;
    auto* record =
        new detail::AsyncRecord{{kInvokeRecordMarker, sizeof(detail::AsyncRecord)}, std::move(fn), pending_};
    {
      std::lock_guard lock(pending_->mutex);
      pending_->records.insert(record);
    }
    int32_t r = SOResult::kNotPresent;
    try {
      r = delayMs ? invoker_->UIInvokeAsyncLater(&_UIInvokeCallbackAsync, record, *delayMs)
                  : invoker_->UIInvokeAsync(&_UIInvokeCallbackAsync, record);
    } catch (...) {
      Forget(record);
      throw;
    }
    // An invoker without the operation queued nothing.
    if (r != SOResult::kOk) Forget(record);
  }

  void Forget(detail::AsyncRecord* record) {
    {
      std::lock_guard lock(pending_->mutex);
      pending_->records.erase(record);
    }
    delete record;
  }

  SODetails::BasicServiceObjectPtr<I> invoker_;
  std::shared_ptr<detail::PendingRecords> pending_ = std::make_shared<detail::PendingRecords>();
};

using Invoker = UIInvokeWrapper<UIInvoker, UIEngineTraits, AppleThreadIDImpl>;

}  // namespace UI
