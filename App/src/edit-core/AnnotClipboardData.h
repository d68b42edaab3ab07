// The clipboard data object of one copied annotation, and the author name
// given to annotations pasted from such data.
#pragma once

#include <string>

#include "bl/AnnotClipboardData.h"
#include "service-common/service_object.h"

class AnnotClipboardData : public SOImpl::CppBLAnnotClipboardDataBase<AnnotClipboardData> {
 public:
  int32_t Set(const void* bytes, unsigned long count);
  int32_t Get(void* buffer, unsigned long capacity, unsigned long* size);

 private:
  std::string bytes_;
};

// A new, empty object; the caller owns the one reference.
SODetails::BasicServiceObjectPtr<BLAnnotClipboardData> CreateAnnotClipboardData();

// The login name of the user, taken once while the module loads; an empty
// string, never null, when the platform gives none.
const wchar_t* GetCurrentUserName();
