// The scripting services of documents, forms and start-up: one JavaScript
// engine per process ("JSService"), the document scripting on top of it
// ("ScriptLogicService"), and the objects they hand out.
//
// Calling rules:
// - `JSService::Lock` gives a lock record that `Unlock` takes back; the lock
//   is reentrant on its thread and serialises every use of the engine. Every
//   method takes it as well, so a call outside Lock/Unlock is still safe.
// - `JSContext::Enter`/`Exit` nest per thread. `NewObject`, `CompileScript`
//   and `NewClassInstance` work in the context entered last on the calling
//   thread (2 without one).
// - Objects and values keep their script values alive until released. An
//   object of one context is refused (3) where another context's object is
//   expected.
// - Texts are wide (UTF-32). Characters above 0x10FFFF, and lone surrogates
//   on the way out, become U+FFFD.
// - A text that does not compile gives a null script and 0; a script, getter
//   or conversion that throws answers 2 and logs the error. Each `Run` and
//   `CompileScript` (and each call that can run script code) has a time
//   budget; the engine's heap is capped.
#pragma once

#include <cstdint>

#include "service-common/so_declare.h"

struct JSContext;
struct JSObject;
struct JSValue;
struct JSScript;
// The lock record of JSService::Lock; its contents belong to the engine.
struct _JSLockRec;

// The type codes of JSValue::GetType. Callers preset -1, which no value gives.
namespace JSValueType {
inline constexpr int32_t kUndefined = 0;
inline constexpr int32_t kNull = 1;
inline constexpr int32_t kBoolean = 2;
inline constexpr int32_t kNumber = 3;
inline constexpr int32_t kString = 4;
inline constexpr int32_t kObject = 5;
inline constexpr int32_t kFunction = 6;
inline constexpr int32_t kSymbol = 7;
}  // namespace JSValueType

// NewString's length for a zero-terminated text.
inline constexpr int32_t kJSZeroTerminated = -1;

SO_INTERFACE_BEGIN(JSService)
SO_RESERVED(0, 1)
SO_METHOD(1, Lock, (_JSLockRec**))
SO_METHOD(2, Unlock, (_JSLockRec*))
SO_METHOD(3, NewBoolean, (bool, JSValue**))
SO_METHOD(4, NewInt32, (int32_t, JSValue**))
SO_RESERVED(5, 2)
// text, its length in characters (kJSZeroTerminated: up to the terminator)
SO_METHOD(6, NewString, (const wchar_t*, int32_t, JSValue**))
SO_RESERVED(7, 2)
SO_METHOD(8, NewObject, (JSObject**))
SO_RESERVED(9, 2)
// zero-terminated text; a text that does not compile gives a null script
SO_METHOD(10, CompileScript, (const wchar_t*, JSScript**))
SO_INTERFACE_END(JSService)

SO_INTERFACE_BEGIN(ScriptLogicService)
// Brings the engine up; answers 0 again once it is up.
SO_METHOD(0, Initialize, ())
// A new context, a global environment of its own with the host objects.
SO_METHOD(1, CreateContextForDocument, (JSContext**))
SO_RESERVED(2, 1)
// An instance of a host class ("Field") in the entered context; 8 for an
// unknown class name.
SO_METHOD(3, NewClassInstance, (const wchar_t*, JSObject**))
SO_INTERFACE_END(ScriptLogicService)

SO_INTERFACE_BEGIN(JSContext)
SO_METHOD(0, Enter, ())
// 2 when the context is not the one entered last on the calling thread.
SO_METHOD(1, Exit, ())
SO_METHOD(2, GetGlobal, (JSObject**))
SO_INTERFACE_END(JSContext)

SO_INTERFACE_BEGIN(JSObject)
SO_METHOD(0, ToValue, (JSValue**))
SO_METHOD(1, Set, (const wchar_t*, JSValue*))
// The property's value; null (and 0) when the object has no such property.
SO_METHOD(2, Get, (const wchar_t*, JSValue**))
SO_RESERVED(3, 1)
// Internal fields: native pointers no script can see; 9 for an index past
// the object's fields.
SO_METHOD(4, SetInternalField, (int, void*))
SO_METHOD(5, GetInternalField, (int, void**))
// The prototype as a value (null when there is none). A context's global
// object answers the prototype its context made, whatever a script set.
SO_METHOD(6, GetPrototype, (JSValue**))
SO_INTERFACE_END(JSObject)

SO_INTERFACE_BEGIN(JSValue)
SO_METHOD(0, GetType, (int32_t*))
SO_METHOD(1, ToBoolean, (bool*))
SO_RESERVED(2, 4)
// (buffer, capacity, length): the text without terminator. A missing or too
// small buffer answers 10 with the length in characters.
SO_METHOD(3, ToString, (wchar_t*, uint32_t, uint32_t*))
SO_RESERVED(4, 1)
SO_METHOD(5, ToObject, (JSObject**))
SO_INTERFACE_END(JSValue)

SO_INTERFACE_BEGIN(JSScript)
// Runs the script in its context; the completion value when asked for.
SO_METHOD(0, Run, (JSValue**))
SO_INTERFACE_END(JSScript)

SO_CHECK_METHOD_POSITION(JSService, Lock, 1);
SO_CHECK_METHOD_POSITION(JSService, Unlock, 2);
SO_CHECK_METHOD_POSITION(JSService, NewBoolean, 3);
SO_CHECK_METHOD_POSITION(JSService, NewInt32, 4);
SO_CHECK_METHOD_POSITION(JSService, NewString, 7);
SO_CHECK_METHOD_POSITION(JSService, NewObject, 10);
SO_CHECK_METHOD_POSITION(JSService, CompileScript, 13);
SO_CHECK_METHOD_POSITION(ScriptLogicService, Initialize, 0);
SO_CHECK_METHOD_POSITION(ScriptLogicService, CreateContextForDocument, 1);
SO_CHECK_METHOD_POSITION(ScriptLogicService, NewClassInstance, 3);
SO_CHECK_METHOD_POSITION(JSContext, Enter, 0);
SO_CHECK_METHOD_POSITION(JSContext, Exit, 1);
SO_CHECK_METHOD_POSITION(JSContext, GetGlobal, 2);
SO_CHECK_METHOD_POSITION(JSObject, ToValue, 0);
SO_CHECK_METHOD_POSITION(JSObject, Set, 1);
SO_CHECK_METHOD_POSITION(JSObject, Get, 2);
SO_CHECK_METHOD_POSITION(JSObject, SetInternalField, 4);
SO_CHECK_METHOD_POSITION(JSObject, GetInternalField, 5);
SO_CHECK_METHOD_POSITION(JSObject, GetPrototype, 6);
SO_CHECK_METHOD_POSITION(JSValue, GetType, 0);
SO_CHECK_METHOD_POSITION(JSValue, ToBoolean, 1);
SO_CHECK_METHOD_POSITION(JSValue, ToString, 6);
SO_CHECK_METHOD_POSITION(JSValue, ToObject, 8);
SO_CHECK_METHOD_POSITION(JSScript, Run, 0);
