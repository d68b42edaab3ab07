// "UIInvoker": runs a plain callback on the main thread, waiting for its
// result, at once, or after a delay. Jobs hold their invoker weakly: a job
// whose invoker is gone when its turn comes is dropped without running.
#pragma once

#include <cstdint>

#include "service-common/service_object.h"
#include "service-common/so_declare.h"

typedef int32_t (*UIInvokeSyncFunction)(void* arg);
typedef void (*UIInvokeAsyncFunction)(void* arg);

SO_INTERFACE_BEGIN(UIInvoker)
// 3 for a null function or result pointer; inline on the main thread.
SO_METHOD(0, UIInvokeSync, (UIInvokeSyncFunction, void*, int32_t*))
// 3 for a null function; never inline.
SO_METHOD(1, UIInvokeAsync, (UIInvokeAsyncFunction, void*))
// 3 for a null function; the delay is in milliseconds.
SO_METHOD(2, UIInvokeAsyncLater, (UIInvokeAsyncFunction, void*, uint32_t))
SO_INTERFACE_END(UIInvoker)

SO_CHECK_METHOD_POSITION(UIInvoker, UIInvokeSync, 0);
SO_CHECK_METHOD_POSITION(UIInvoker, UIInvokeAsync, 1);
SO_CHECK_METHOD_POSITION(UIInvoker, UIInvokeAsyncLater, 2);

// Exported by ui-bridge: a new invoker with one reference for the caller.
SO_EXPORT SODetails::BasicServiceObjectPtr<UIInvoker> CreateUIInvoker();
