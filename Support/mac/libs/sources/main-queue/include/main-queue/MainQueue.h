// The process's one main queue: work handed to the main thread from any
// thread. Jobs run one at a time, on the main thread only, when its drainer
// (the user interface's event loop, or a test) runs what is due: immediate
// jobs in the order they were posted, delayed ones once their due time has
// come on the queue's clock.
//
// The main thread is the process's initial thread. The clock is the steady
// clock unless a test switches the queue to its virtual clock, which moves
// only when told to.
#pragma once

#include <cstddef>
#include <cstdint>

#define MAIN_QUEUE_API __attribute__((visibility("default")))

extern "C" {

typedef void (*MainQueueFunction)(void* context);
// Called, on the posting thread, whenever the queue got work that may be due
// sooner than before; the drainer then asks for the next due time again.
typedef void (*MainQueueWakeUp)(void* context);

// Results.
enum {
  kMainQueueOk = 0,
  kMainQueueNullFunction = 3,
  kMainQueueNotMainThread = 11,
};

// Queues fn(context) behind everything already queued; never runs it inline.
MAIN_QUEUE_API int MainQueuePost(MainQueueFunction fn, void* context);
// Runs fn(context) on the main thread and returns once it ran: inline when
// called on the main thread, else queued and waited for.
MAIN_QUEUE_API int MainQueuePostAndWait(MainQueueFunction fn, void* context);
// Queues fn(context) to run once delayNs nanoseconds have passed on the
// queue's clock. The due time saturates instead of overflowing.
MAIN_QUEUE_API int MainQueuePostAfter(uint64_t delayNs, MainQueueFunction fn, void* context);
// Non-zero on the main thread (where every queued job runs).
MAIN_QUEUE_API int MainQueueIsCurrent(void);

// For the drainer. Runs the jobs that are due now and were queued before the
// call (work they queue waits for the next call), answers how many ran, or -1
// off the main thread. Nested calls from a running job are allowed.
MAIN_QUEUE_API long MainQueueRunDue(void);
// The due time of the earliest queued job on the queue's clock; 0 (and
// *dueNs untouched) when nothing is queued.
MAIN_QUEUE_API int MainQueueNextDueTime(uint64_t* dueNs);
// Jobs waiting, due or not.
MAIN_QUEUE_API size_t MainQueuePending(void);
// One hook; null removes it.
MAIN_QUEUE_API void MainQueueSetWakeUp(MainQueueWakeUp hook, void* context);

// The queue's clock in nanoseconds.
MAIN_QUEUE_API uint64_t MainQueueNow(void);
// Switches to the virtual clock, standing at nowNs (tests).
MAIN_QUEUE_API void MainQueueUseVirtualClock(uint64_t nowNs);
// Moves the virtual clock on (saturating) and wakes the drainer; ignored on
// the steady clock.
MAIN_QUEUE_API void MainQueueAdvanceClock(uint64_t ns);
}
