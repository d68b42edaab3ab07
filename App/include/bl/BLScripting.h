// The scripting module's objects as the document view uses them: it enters a
// document's script context, reads an object of the global object by name,
// takes its prototype and keeps a pointer in one of its internal fields. Only
// these positions are fixed; the rest belongs to the scripting module.
#pragma once

#include <cstdint>

#include "service-common/so_declare.h"
#include "support/ScriptServices.h"

struct JSObject;
struct JSValue;

SO_INTERFACE_BEGIN(JSContext)
SO_METHOD(0, Enter, ())
SO_METHOD(1, Exit, ())
SO_METHOD(2, GetGlobal, (JSObject**))
SO_INTERFACE_END(JSContext)

SO_INTERFACE_BEGIN(JSObject)
SO_RESERVED(0, 2)
SO_METHOD(1, Get, (const wchar_t*, JSValue**))
SO_RESERVED(2, 1)
SO_METHOD(3, SetInternalField, (int, void*))
SO_RESERVED(4, 1)
SO_METHOD(5, GetPrototype, (JSValue**))
SO_INTERFACE_END(JSObject)

SO_INTERFACE_BEGIN(JSValue)
SO_RESERVED(0, 8)
SO_METHOD(1, ToObject, (JSObject**))
SO_INTERFACE_END(JSValue)

SO_CHECK_METHOD_POSITION(JSContext, Enter, 0);
SO_CHECK_METHOD_POSITION(JSContext, Exit, 1);
SO_CHECK_METHOD_POSITION(JSContext, GetGlobal, 2);
SO_CHECK_METHOD_POSITION(JSObject, Get, 2);
SO_CHECK_METHOD_POSITION(JSObject, SetInternalField, 4);
SO_CHECK_METHOD_POSITION(JSObject, GetPrototype, 6);
SO_CHECK_METHOD_POSITION(JSValue, ToObject, 8);
