// Named notifications inside the process: a notification is an atom with a
// sender and a data pointer; responders attach to an atom with a context and
// a callback and are called synchronously on the sending thread.
#pragma once

#include <cstdint>

#include "service-common/so_declare.h"

extern "C" {

struct NSNotificationData {
  uint32_t id;            // notification atom, never 0
  ServiceObject* sender;  // may be null
  void* data;             // meaning belongs to the notification
};

struct NSResponderData {
  uint32_t id;
  ServiceObject* sender;
  void* data;
  bool* handled;  // set to true to stop the delivery to later responders
  void* context;  // what the responder gave when it attached
};

typedef void (*NSResponderCallback)(NSResponderData* data);

}  // extern "C"

SO_INTERFACE_BEGIN(NSRespondersStorage)
SO_METHOD(0, AttachResponder, (uint32_t, void*, NSResponderCallback))
SO_METHOD(1, DetachResponder, (uint32_t, void*))
SO_INTERFACE_END(NSRespondersStorage)

SO_INTERFACE_BEGIN(NSSignaler)
SO_METHOD(0, Notify, (const NSNotificationData*, bool*))
SO_METHOD(1, GetRespondersStorage, (NSRespondersStorage**))
SO_METHOD(2, CleanupRespondersStorage, ())
SO_INTERFACE_END(NSSignaler)
