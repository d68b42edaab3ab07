/*
 * Keeps the bytes of a copied annotation for the clipboard and hands out the user's name. Set
 * replaces the whole content and Get copies it out; zero bytes inside the data survive because
 * lengths are always explicit.
 */
#include "AnnotClipboardData.h"

#include <cstring>

#include "service-common/so_result.h"
#include "support-proxy/UserSupport.h"

namespace {

// Read once while the module loads: a paste never sees a later change of the
// login name.
const std::wstring g_currentUserName = UserSupport::GetCurrentUserNameW();

}  // namespace

int32_t AnnotClipboardData::Set(const void* bytes, unsigned long count) {
  if (!bytes && count != 0) return SOResult::kInvalidArgument;
  if (count == 0) {
    bytes_.clear();
    return SOResult::kOk;
  }
  bytes_.assign(static_cast<const char*>(bytes), count);
  return SOResult::kOk;
}

// The size is written even when the buffer is too small. With 10 bytes held, a null buffer of
// capacity 0 yields kBufferTooSmall and size 10; a second call with capacity 10 gets the bytes.
int32_t AnnotClipboardData::Get(void* buffer, unsigned long capacity, unsigned long* size) {
  if (!size || (!buffer && capacity != 0)) return SOResult::kInvalidArgument;
  *size = bytes_.size();
  if (bytes_.size() > capacity) return SOResult::kBufferTooSmall;
  if (!bytes_.empty()) std::memcpy(buffer, bytes_.data(), bytes_.size());
  return SOResult::kOk;
}

SODetails::BasicServiceObjectPtr<BLAnnotClipboardData> CreateAnnotClipboardData() {
  auto made = AnnotClipboardData::CreateInstance();
  return SODetails::BasicServiceObjectPtr<BLAnnotClipboardData>::Attach(
      static_cast<BLAnnotClipboardData*>(made.Detach()));
}

const wchar_t* GetCurrentUserName() { return g_currentUserName.c_str(); }
