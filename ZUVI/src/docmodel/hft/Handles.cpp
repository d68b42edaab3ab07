// Acquire, Release and Equal of every handle record.
#include "hft/Functions.h"
#include "hft/HandleRecord.h"
#include "objects/ObjectPool.h"

// The new expression passes the size of the record actually created, derived fields included; the
// delete below must give the pool that same size.
void* DazedIver::HandleRecord::operator new(std::size_t size) { return Core::ObjectPool::New(size); }

void DazedIver::HandleRecord::operator delete(void* block, std::size_t size) noexcept {
  Core::ObjectPool::Delete(block, size);
}

// These macros must be defined before the include below, whose list expands them.
#define ZUVI_HANDLE_ACQUIRE(rec, name) \
  extern "C" rec* name(rec* handle) { return ::DazedIver::AcquireHandle(handle); }
#define ZUVI_HANDLE_RELEASE(rec, name) \
  extern "C" void name(rec* handle) { ::DazedIver::ReleaseHandle(handle); }
#define ZUVI_HANDLE_EQUAL(rec, name) \
  extern "C" bool name(rec* a, rec* b) { return ::DazedIver::HandlesEqual(a, b); }
#include "hft/HandleFunctions.inc"
