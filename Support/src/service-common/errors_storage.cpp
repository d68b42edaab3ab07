// The per-thread error store shared by every module of the process. Each
// module compiles this code; the store itself is one block of the atom
// table's singleton storage, so a failure recorded by one module is read by
// whichever module's object the caller asks.
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "service-common/service_object.h"
#include "service-common/service_object_impl.h"
#include "singleton_storage.h"
#include "support/atom_table.h"

namespace SODetails {

struct ServiceObjectCppImplBase<ServiceObjectTraits>::ErrorsStorage {
  std::map<std::thread::id, ServiceObjectException> errors;
  std::recursive_mutex mutex;
};

namespace {
constexpr uint32_t kErrorsStorageId = 0xFFFFFFFFu;
constexpr uint32_t kErrorsStorageSize = sizeof(ImplBase::ErrorsStorage);

void ZeroInfo(ServiceObjectErrorInfo* info) { *info = ServiceObjectErrorInfo{0, nullptr, nullptr, nullptr, 0}; }
}  // namespace

std::atomic<ImplBase::ErrorsStorage*> ImplBase::_ErrorsStoragePtr{nullptr};

void ImplBase::__ConstructErrorsStorage(void* block) {
  if (!block) return;
  new (block) ErrorsStorage();
}

void ImplBase::__DestructErrorsStorage(void* block) {
  _ErrorsStoragePtr.exchange(nullptr);
  if (!block) return;
  static_cast<ErrorsStorage*>(block)->~ErrorsStorage();
}

// The address is confirmed through the singleton storage on every use rather
// than trusted from this module's cache: the block may have been destroyed by
// the storage's clean-up, and only the creating module hears of that.
ImplBase::ErrorsStorage* ImplBase::GetErrorsStorage() {
  static const char* const kDestroyed = "Fail to get ErrorsStorage instance! Is is already destroyed!";
  if (SingletonStorage::IsAvailable() != 0) throw std::runtime_error(kDestroyed);
  void* block = nullptr;
  int rc = SingletonStorage::Get(kErrorsStorageId, kErrorsStorageSize, &block);
  if (rc == SOResult::kNotFound) {
    SingletonStorage::Create(kErrorsStorageId, kErrorsStorageSize, &__ConstructErrorsStorage,
                             &__DestructErrorsStorage);
    block = nullptr;
    rc = SingletonStorage::Get(kErrorsStorageId, kErrorsStorageSize, &block);
  }
  if (rc == SingletonResult::kSizeMismatch) throw std::runtime_error("Fail to get ErrorsStorage instance! Incorrect StaticDataID!");
  if (!block) throw std::runtime_error(kDestroyed);
  auto* storage = static_cast<ErrorsStorage*>(block);
  _ErrorsStoragePtr.exchange(storage);
  return storage;
}

void ImplBase::SetLastErrorInfo(ServiceObjectException&& record) {
  if (SingletonStorage::IsAvailable() != 0) return;
  ErrorsStorage* storage = GetErrorsStorage();
  std::lock_guard lock(storage->mutex);
  ServiceObjectException& entry = storage->errors[std::this_thread::get_id()];
  if (&entry != &record) entry.Swap(record);
}

void ImplBase::CheckMethodImplReturnCode(int32_t code, const wchar_t* interfaceName, const wchar_t* methodName,
                                         const char* function, const char* file, uint32_t line) {
  if (code == SOResult::kOk || code == SOResult::kNotPresent || code == SOResult::kBufferTooSmall || !interfaceName ||
      !methodName)
    return;
  std::wstring message = interfaceName;
  message += L"::";
  message += methodName;
  message += L"() failed, code: ";
  message += std::to_wstring(code);
  SetLastErrorInfo(ServiceObjectException(code, std::move(message), function ? function : "", file ? file : "",
                                          line));
}

int32_t ImplBase::_static_GetLastErrorInfo(ServiceObject*, ServiceObjectErrorInfo* info, void** nested) {
  if (!info) return SOResult::kInvalidArgument;
  if (SingletonStorage::IsAvailable() != 0) {
    ZeroInfo(info);
    return SOResult::kNotFound;
  }
  ErrorsStorage* storage = GetErrorsStorage();
  ServiceObjectException* entry = nullptr;
  {
    std::lock_guard lock(storage->mutex);
    auto it = storage->errors.find(std::this_thread::get_id());
    if (it != storage->errors.end()) entry = &it->second;
  }
  if (!entry) {
    ZeroInfo(info);
    return SOResult::kNotFound;
  }
  if (nested) *nested = entry;
  // Only this thread overwrites its entry, and map entries never move.
  const ServiceObjectException& inner = entry->Innermost();
  info->code = inner.GetCode();
  info->message = inner.GetMessage().c_str();
  info->function = inner.GetFunction().c_str();
  info->file = inner.GetFile().c_str();
  info->line = inner.GetLine();
  return SOResult::kOk;
}

// A thrown exception is a copy of the record: the record itself is rewritten
// by the thread's next failure, which may happen while the exception is
// still being handled.
void CheckReturnCode(ServiceObject& object, int32_t code) {
  if (code == SOResult::kOk || code == SOResult::kNotPresent || code == SOResult::kBufferTooSmall) return;
  if (!object.so_GetLastErrorInfo) return;
  ServiceObjectErrorInfo info{0, nullptr, nullptr, nullptr, 0};
  void* nested = nullptr;
  if (object.so_GetLastErrorInfo(&object, &info, &nested) != 0) return;
  throw ServiceObjectException(info.code, info.message ? info.message : L"", info.function ? info.function : "",
                               info.file ? info.file : "", info.line);
}

}  // namespace SODetails
