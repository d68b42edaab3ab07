// The update check as a service object: whether the update service offers a
// newer version than the running one, and where to download it, told to a
// completion callback after a synchronous or a background check.
#pragma once

#include <cstdint>

#include "service-common/so_declare.h"

extern "C" {
struct UpdateInfo {
  bool newVersionAvailable;
  const char* downloadLink;     // UTF-8, zero-terminated; null without a newer version
  uint32_t downloadLinkLength;  // bytes without the terminator
};
// The record may be null: the check got no usable answer.
typedef void (*UpdateCompletionHandler)(const UpdateInfo* info, void* userContext);
}

SO_INTERFACE_BEGIN(Updater)
SO_METHOD(0, IsNewVerisonAvalible, (bool*))
SO_METHOD(1, CheckForUpdatesSync, (UpdateCompletionHandler, void*))
SO_METHOD(2, CheckForUpdatesAsync, (UpdateCompletionHandler, void*))
SO_INTERFACE_END(Updater)

SO_CHECK_METHOD_POSITION(Updater, IsNewVerisonAvalible, 0);
SO_CHECK_METHOD_POSITION(Updater, CheckForUpdatesSync, 1);
SO_CHECK_METHOD_POSITION(Updater, CheckForUpdatesAsync, 2);

// A new updater with its own controller; the pointer holds its one reference.
SODetails::BasicServiceObjectPtr<Updater> CreateUpdater();

namespace updater {
// Ends every background check still running: its thread is joined and its
// completion is dropped. Main thread; before the module goes away.
void EndRunningChecks();
}  // namespace updater
