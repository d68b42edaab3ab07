// Weak records, late binding and the spin locks of service objects.
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cstring>

#include "service-common/service_object_impl.h"
#include "service-common/so_event.h"
#include "support-proxy/atoms.h"

namespace SODetails {

namespace {
// Names longer than this are hashed by their first 8192 bytes only.
constexpr std::size_t kMaxHashedBytes = 8192;

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

void Sleep(long ns) {
  timespec t{0, ns};
  nanosleep(&t, nullptr);
}

template <class T>
std::atomic_ref<T> Atomic(T& v) {
  return std::atomic_ref<T>(v);
}
}  // namespace

// Returns 0 for a null or empty name and when hashing fails, so 0 does not identify a name.
uint32_t HashName(const char* name) {
  if (!name) return 0;
  const std::size_t len = strnlen(name, kMaxHashedBytes);
  uint32_t hash = 0;
  if (len == 0 || CalculateSequenceHash(name, static_cast<uint32_t>(len), &hash) != 0) return 0;
  return hash;
}

uint32_t ClassSignature(const std::type_info& type) { return HashName(type.name()); }

// Waits longer as attempt `n` grows: 0 to 3 return at once, 4 to 15 pause the processor, 16 to 31
// yield. From 32 on, odd attempts yield and even ones sleep 1000 ns, so a long wait does not burn
// a core.
void WeakLockBackoff(unsigned n) {
  if (n < 4) return;
  if (n < 16) {
    Pause();
  } else if (n < 32 || (n & 1)) {
    sched_yield();
  } else {
    Sleep(1000);
  }
}

// ---- method list -------------------------------------------------------------

std::atomic<ImplBase::SOMethodMetaDataListItem*> ImplBase::_methodListHead{nullptr};

// Pushes without a lock. A failed exchange reloads `head`, so `next` must be set again on each
// round; the release half of the exchange makes the item's fields visible to readers that load the
// head with acquire.
void ImplBase::RegisterMethod(SOMethodMetaDataListItem* item) {
  SOMethodMetaDataListItem* head = _methodListHead.load(std::memory_order_acquire);
  do {
    item->next = head;
  } while (!_methodListHead.compare_exchange_weak(head, item, std::memory_order_acq_rel));
}

ImplBase::SOMethodMetaDataListItem* ImplBase::MethodListHead() {
  return _methodListHead.load(std::memory_order_acquire);
}

// Matches on name hash and class key, without comparing the text of the name. A match that has no
// function ends the search with kNotFound instead of trying older items.
int32_t InvokeByName(ServiceObject* object, const void* classKey, const char* name, va_list* ap) {
  const ImplBase::SOMethodMetaDataListItem* item = ImplBase::MethodListHead();
  if (!item || !name) return SOResult::kNotFound;
  const uint32_t hash = HashName(name);
  for (; item; item = item->next) {
    if (item->hash != hash || item->classKey != classKey) continue;
    if (!item->vstaticF) return SOResult::kNotFound;
    return item->vstaticF(object, ap);
  }
  return SOResult::kNotFound;
}

// ---- weak records ------------------------------------------------------------

WeakServiceObjectImpl::WeakServiceObjectImpl(ServiceObject* obj, int32_t* strong) : WeakServiceObject{} {
  Acquire = &_static_Acquire;
  Release = &_static_Release;
  WeakCount = &_static_WeakCount;
  IsAlive = &_static_IsAlive;
  GetInstance = &_static_GetInstance;
  weakCount = 1;  // the object's own hold
  object = obj;
  lock = 0;
  // This points at the object's own counter, so it may be followed only under the lock and while
  // `object` is not null.
  strongCount = strong;
}

int32_t WeakServiceObjectImpl::_static_Acquire(WeakServiceObject* w) { return Atomic(w->weakCount).fetch_add(1) + 1; }

// Dropping the last weak hold frees the record itself and leaves the object alone.
int32_t WeakServiceObjectImpl::_static_Release(WeakServiceObject* w) {
  const int32_t left = Atomic(w->weakCount).fetch_sub(1) - 1;
  if (left <= 0) {
    delete static_cast<WeakServiceObjectImpl*>(w);
    return 0;
  }
  return left;
}

int32_t WeakServiceObjectImpl::_static_WeakCount(WeakServiceObject* w) { return Atomic(w->weakCount).load(); }

// The answer is a snapshot that may be stale on return; a caller who needs the object must take it
// through GetInstance, which also raises the strong count.
int32_t WeakServiceObjectImpl::_static_IsAlive(WeakServiceObject* w) {
  return Atomic(w->object).load(std::memory_order_acquire) ? 1 : 0;
}

ServiceObject* WeakServiceObjectImpl::_static_GetInstance(WeakServiceObject* w) {
  return static_cast<WeakServiceObjectImpl*>(w)->GetServiceObjectInstance();
}

void WeakServiceObjectImpl::Lock() {
  for (unsigned n = 0; Atomic(lock).exchange(1, std::memory_order_acquire) != 0; ++n) WeakLockBackoff(n);
}

void WeakServiceObjectImpl::Unlock() { Atomic(lock).store(0, std::memory_order_release); }

// A count that reached 0 is never raised again: the thread whose release
// took it there is already destroying the object.
ServiceObject* WeakServiceObjectImpl::GetServiceObjectInstance() {
  if (!Atomic(object).load(std::memory_order_acquire)) return nullptr;
  Lock();
  // Read again under the lock, because PrepareDestruction may have cleared it since the quick test
  // above. While the lock is held it cannot finish detaching the record, so the counter stays
  // readable.
  ServiceObject* o = Atomic(object).load(std::memory_order_acquire);
  bool acquired = false;
  if (o) {
    auto count = Atomic(*strongCount);
    int32_t c = count.load();
    // A failed exchange reloads `c`, so the test for a positive count is repeated: 2 becomes 3,
    // but 0 ends the loop and the caller gets null.
    while (c > 0 && !count.compare_exchange_weak(c, c + 1)) {
    }
    acquired = c > 0;
  }
  Unlock();
  return acquired ? o : nullptr;
}

// Creates the record on first demand, and hands the caller a weak hold that must be released. The
// caller must keep the object alive during the call, since its destruction drops the hold that
// keeps the record in place.
int32_t GetWeakReferenceOf(ServiceObject* object, int32_t* strongCount, WeakServiceObject** slot,
                           WeakServiceObject** out) {
  if (!out) return SOResult::kInvalidArgument;
  auto installed = Atomic(*slot);
  WeakServiceObject* w = installed.load(std::memory_order_acquire);
  if (!w) {
    auto* fresh = new WeakServiceObjectImpl(object, strongCount);
    WeakServiceObject* expected = nullptr;
    // If two threads race to create the record, one installs its own; the other deletes its unused
    // copy and takes the winner's from `expected`.
    if (installed.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) {
      w = fresh;
    } else {
      delete fresh;
      w = expected;
    }
  }
  Atomic(w->weakCount).fetch_add(1);
  *out = w;
  return SOResult::kOk;
}

// Returns true when the object may be destroyed. Otherwise it stores the remaining strong count in
// `*count` and leaves the record attached.
bool PrepareDestruction(int32_t* strongCount, WeakServiceObject** weakSlot, int32_t* count) {
  auto strong = Atomic(*strongCount);
  auto* w = static_cast<WeakServiceObjectImpl*>(Atomic(*weakSlot).load(std::memory_order_acquire));
  if (!w) {
    const int32_t c = strong.load();
    if (c < 1) return true;
    *count = c;
    return false;
  }
  w->Lock();
  const int32_t c = strong.load();
  if (c >= 1) {
    w->Unlock();
    *count = c;
    return false;
  }
  // Cleared before unlocking, so a thread waiting in GetServiceObjectInstance finds null and does
  // not touch the counter of an object being destroyed.
  Atomic(w->object).exchange(nullptr);
  w->Unlock();
  // Gives up the object's own hold, after the unlock because this may free the record and its
  // lock. With one outside reference the count goes from 2 to 1 and the record lives on, reporting
  // the object as gone.
  if (Atomic(w->weakCount).fetch_sub(1) - 1 <= 0) delete w;
  return true;
}

}  // namespace SODetails

// ---- event spin lock -----------------------------------------------------------

void SOEvent::SpinLockTraits::Lock(uint32_t* word) {
  std::atomic_ref<uint32_t> lock(*word);
  // Four immediate retries, then 28 yields, then sleeps of 1 ms. The lock keeps no owner, so a
  // thread that locks it twice waits for itself forever.
  for (unsigned n = 0; lock.exchange(1, std::memory_order_acquire) == 1; ++n) {
    if (n < 4) continue;
    if (n < 32) {
      sched_yield();
    } else {
      timespec t{0, 1000000};
      nanosleep(&t, nullptr);
    }
  }
}

void SOEvent::SpinLockTraits::Unlock(uint32_t* word) {
  // The release store pairs with the acquire exchange in Lock, so the next holder sees what was
  // written under the lock.
  std::atomic_ref<uint32_t>(*word).store(0, std::memory_order_release);
}
