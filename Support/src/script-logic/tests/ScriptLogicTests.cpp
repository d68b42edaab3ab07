// The scripting services as their callers use them: the engine against
// nodejs, the event object's round trip, contexts and internal fields, the
// lock across threads, and the sandbox against hostile scripts.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "OrloTest.h"
#include "ProbedScriptLogic.h"
#include "ScriptProxies.h"
#include "support-proxy/conv.h"

namespace fs = std::filesystem;
using namespace scripttest;

namespace {

using Hooks = probed_script_logic::Probe;

// Every test of this program runs the probed build of the module.
class ProbedModule : public ::testing::Environment {
 public:
  // googletest sets up global environments before the first test, so the probed build is chosen
  // before a test can load the module through Js().
  void SetUp() override { ASSERT_TRUE(probed_script_logic::Use()); }
};
::testing::Environment* const kProbedModule = ::testing::AddGlobalTestEnvironment(new ProbedModule);

// Lowered limits, so that hostile scripts end quickly.
constexpr uint32_t kTestBudgetMs = 200;
// 24 MiB, or 25,165,824 bytes; the operand is 64 bits wide before the shift.
constexpr uint64_t kTestHeapBytes = uint64_t{24} << 20;

// The hooks can be asked for once the module is loaded, hence the call to Js() first. A missing
// hook is reported but does not end the test, because a function that returns a value cannot use a
// fatal assertion.
Hooks TheHooks() {
  Js();  // loads the module
  Hooks hooks = probed_script_logic::Loaded();
  EXPECT_TRUE(hooks.setLimits && hooks.state);
  return hooks;
}

// Lowers the limits for one test and restores the defaults after it.
class LoweredLimits {
 public:
  // The limits hold from construction to the end of the enclosing block. A null hook is skipped
  // here, as TheHooks has already reported it.
  LoweredLimits(uint32_t budgetMs = kTestBudgetMs, uint64_t heapBytes = kTestHeapBytes) : hooks_(TheHooks()) {
    if (hooks_.setLimits) hooks_.setLimits(budgetMs, heapBytes);
  }
  // Passing 0 and 0 brings back the defaults, not the limits that were in force before. After a
  // nested guard ends, the outer guard's limits are therefore gone and must be set again.
  ~LoweredLimits() {
    if (hooks_.setLimits) hooks_.setLimits(0, 0);
  }

 private:
  Hooks hooks_;
};

// Turns a thrown service exception into its code, and gives 0 when the call returns normally. The
// call's own return value is dropped, and exceptions of other types pass through.
int CodeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ServiceObjectException& e) {
    return e.GetCode();
  }
  return 0;
}

// Encodes one code point per wchar_t, which is 32 bits wide here. U+4E2D takes the three-byte
// branch and becomes E4 B8 AD; U+1F600 takes the last one and becomes F0 9F 98 80.
std::string Utf8(const std::wstring& w) {
  std::string out;
  for (wchar_t wc : w) {
    // Made unsigned first, so that a negative wchar_t does not pass the test for a single byte.
    const uint32_t c = static_cast<uint32_t>(wc);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Empty lines are dropped just as the nodejs printer drops them, which keeps both lists in step by
// index. A file that cannot be opened gives an empty list.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// Runs the command through the shell and collects its standard output; errors are included if the
// command redirects them. The exit status is dropped and a failed start gives an empty text, so
// callers judge by the output.
std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// The shell's own lookup answers with exit status 0 when the tool is found; its output is
// discarded to keep the test log readable.
bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The placeholder stands for a null result from Eval and cannot be mistaken for an undefined one,
// which reads as undefined.
std::wstring RunText(JSService* js, const std::wstring& source) {
  auto value = Eval(js, source);
  return value ? Text(value.get()) : L"<no script>";
}

// Passes the length explicitly, so a text with a NUL inside arrives whole.
Ptr<JSValue> Str(JSService* js, const std::wstring& s) {
  JSValue* v = nullptr;
  js->NewString(s.data(), static_cast<int32_t>(s.size()), &v);
  return Own(v);
}

// The pointer starts as null, so a property that does not exist gives an empty result the caller
// can test.
Ptr<JSValue> Get(JSObject* object, const wchar_t* name) {
  JSValue* v = nullptr;
  object->Get(name, &v);
  return Own(v);
}

Ptr<JSObject> Global(JSContext* context) {
  JSObject* global = nullptr;
  context->GetGlobal(&global);
  return Own(global);
}

// The value must not be null. The object is held on its own, so callers may pass a value that ends
// with the same statement.
Ptr<JSObject> AsObject(JSValue* value) {
  JSObject* object = nullptr;
  value->ToObject(&object);
  return Own(object);
}

// Runs the common script in the context that is entered at the time. The assertions return from
// this helper alone; the calling test goes on.
void RunCommonJs(JSService* js) {
  std::ifstream in(ORLO_STAGED_COMMON_JS);
  std::stringstream text;
  text << in.rdbuf();
  ASSERT_FALSE(text.str().empty());
  JSScript* script = nullptr;
  // A syntax error answers 0 with a null script, so the pointer needs its own check.
  ASSERT_EQ(js->CompileScript(conv::a2w(text.str()).c_str(), &script), 0);
  ASSERT_NE(script, nullptr);
  auto owned = Own(script);
  ASSERT_EQ(owned->Run(nullptr), 0);
}

// Pins down what callers are built against: one object per service, and the size recorded in
// so_size for each kind of object.
TEST(ScriptServices, RecordsAndOneObjectPerService) {
  auto js = Js();
  auto logic = Logic();
  ASSERT_TRUE(js);
  ASSERT_TRUE(logic);
  // Asking again must give the same address, not a second engine.
  EXPECT_EQ(js.get(), Js().get());
  EXPECT_EQ(logic.get(), Logic().get());
  // Sizes are counted in pointers: 14 of them are 112 bytes where a pointer has eight.
  EXPECT_EQ(js->so_size, 14 * sizeof(void*));
  EXPECT_EQ(logic->so_size, 4 * sizeof(void*));
  // Called twice because a repeated initialisation must succeed too.
  EXPECT_EQ(logic->Initialize(), 0);
  EXPECT_EQ(logic->Initialize(), 0);

  auto context = NewContext();
  ASSERT_TRUE(context);
  EXPECT_EQ(context->so_size, 3 * sizeof(void*));
  LockScope lock(js.get());
  ContextScope scope(context.get());
  auto global = Global(context.get());
  EXPECT_EQ(global->so_size, 7 * sizeof(void*));
  auto value = Eval(js.get(), L"1");
  EXPECT_EQ(value->so_size, 9 * sizeof(void*));
  // Reserved positions answer 1 without a call.
  JSScript* script = nullptr;
  js->CompileScript(L"1", &script);
  auto owned = Own(script);
  EXPECT_EQ(owned->so_size, 1 * sizeof(void*));
}

// Where the engine is known to differ from ECMAScript, with the reason.
const std::map<std::string, std::string> kKnownDeviations = {
    {"9007199254740993", "duktape rounds a decimal exactly halfway between two doubles up, not to even"},
};

// The engine's results are ECMAScript's: what nodejs prints for String(expr).
TEST(ScriptEngine, ExpressionsGiveWhatNodePrints) {
  // The comparison needs nodejs as its reference.
  if (!HaveTool("node")) ORLO_SKIP_OR_FAIL("nodejs is not installed");
  // The process id keeps test programs that run at the same time from overwriting each other's
  // file.
  const fs::path printer = fs::temp_directory_path() / ("script-exprs-" + std::to_string(getpid()) + ".js");
  {
    // The inner block closes the stream, which writes the file out before nodejs reads it.
    std::ofstream out(printer);
    // The parentheses make a leading brace an object literal, and the line break keeps a trailing
    // // comment from swallowing the closing one. Each result is printed as JSON so that a line
    // break inside it still leaves one line per expression.
    out << "const fs = require('fs');\n"
           "for (const e of fs.readFileSync(process.argv[2], 'utf8').split('\\n').filter((l) => l.length)) {\n"
           "  let r; try { r = String((0, eval)('(' + e + '\\n)')); } catch (x) { r = 'THREW ' + x; }\n"
           "  console.log(JSON.stringify(r));\n"
           "}\n";
  }
  // The output is read to its end before the call returns, so the printer file can be removed
  // right after.
  const std::string nodeOut =
      CommandOutput("node '" + printer.string() + "' '" + std::string(ORLO_SCRIPT_EXPRESSIONS) + "'");
  fs::remove(printer);
  const auto expressions = Lines(ORLO_SCRIPT_EXPRESSIONS);
  std::vector<std::string> expected;
  std::istringstream nodeLines(nodeOut);
  // Parsing undoes the JSON quoting and gives the plain result text.
  for (std::string line; std::getline(nodeLines, line);) expected.push_back(nlohmann::json::parse(line));
  // Without a minimum, an unreadable or shortened table would pass with little or nothing
  // compared.
  ASSERT_GE(expressions.size(), 150u);
  // Results are paired by position, so a printer that stopped half way must fail here and not
  // shift the pairs.
  ASSERT_EQ(expected.size(), expressions.size());

  auto js = Js();
  auto context = NewContext();
  LockScope lock(js.get());
  ContextScope scope(context.get());
  for (size_t i = 0; i < expressions.size(); ++i) {
    // Wrapped exactly as in the printer, so both engines evaluate the same text.
    const std::wstring got = RunText(js.get(), L"(" + conv::a2w(expressions[i]) + L"\n)");
    // The lookup is by the exact text of the expression's line.
    if (kKnownDeviations.count(expressions[i])) {
      // Listed deviations must still deviate, or the list is out of date.
      EXPECT_NE(Utf8(got), expected[i]) << expressions[i] << ": " << kKnownDeviations.at(expressions[i]);
      continue;
    }
    EXPECT_EQ(Utf8(got), expected[i]) << expressions[i];
  }
}

// The event object of the field events: built natively, rewritten by the
// script, read back natively.
TEST(ScriptEvents, EventObjectRoundTrip) {
  auto js = Js();
  auto logic = Logic();
  auto context = NewContext();
  LockScope lock(js.get());
  ContextScope scope(context.get());

  JSObject* raw = nullptr;
  ASSERT_EQ(js->NewObject(&raw), 0);
  auto event = Own(raw);
  // The value is passed by ownership and let go when the lambda returns, so the event has to keep
  // it alive by itself.
  auto set = [&](const wchar_t* name, Ptr<JSValue> v) { EXPECT_EQ(event->Set(name, v.get()), 0) << name; };
  auto boolean = [&](bool b) {
    JSValue* v = nullptr;
    js->NewBoolean(b, &v);
    return Own(v);
  };
  auto int32 = [&](int32_t n) {
    JSValue* v = nullptr;
    js->NewInt32(n, &v);
    return Own(v);
  };
  set(L"type", Str(js.get(), L"Field"));
  set(L"name", Str(js.get(), L"Keystroke"));
  JSObject* target = nullptr;
  ASSERT_EQ(logic->NewClassInstance(L"Field", &target), 0);
  auto field = Own(target);
  // Its address serves as the marker in the field; the number in it is never used.
  int handle = 0;
  EXPECT_EQ(field->SetInternalField(0, &handle), 0);
  JSValue* targetValue = nullptr;
  ASSERT_EQ(field->ToValue(&targetValue), 0);
  set(L"target", Own(targetValue));
  set(L"targetName", Str(js.get(), L"amount"));
  set(L"value", Str(js.get(), L"12"));
  set(L"rc", boolean(true));
  set(L"change", Str(js.get(), L"ab"));
  set(L"willCommit", boolean(false));
  set(L"selStart", int32(3));
  set(L"selEnd", int32(7));
  JSValue* eventValue = nullptr;
  // The same object is published as a global, while the native side keeps its own hold on it for
  // reading back later.
  ASSERT_EQ(event->ToValue(&eventValue), 0);
  auto global = Global(context.get());
  EXPECT_EQ(global->Set(L"event", Own(eventValue).get()), 0);

  const auto seen = RunText(js.get(),
                            L"[event.type, event.name, typeof event.target, event.targetName, event.value, "
                            L"event.rc, event.change, event.willCommit, event.selStart, event.selEnd].join('|')");
  EXPECT_EQ(seen, L"Field|Keystroke|object|amount|12|true|ab|false|3|7");
  // 7 - 3 is 4, which is not above 5, so rc turns from true to false. The value gains one plain
  // character and one surrogate pair.
  Eval(js.get(), L"event.rc = event.selEnd - event.selStart > 5; event.value = event.value + '\\u4e2d\\ud83d\\ude00';"
                 L"event.change = event.change.toUpperCase() + 'x';");

  auto rc = Get(event.get(), L"rc");
  ASSERT_TRUE(rc);
  // Starts as the opposite of the expected answer, so a call that writes nothing fails the test.
  bool truth = true;
  EXPECT_EQ(rc->ToBoolean(&truth), 0);
  EXPECT_FALSE(truth);
  auto value = Get(event.get(), L"value");
  ASSERT_TRUE(value);
  uint32_t length = 0;
  // A null buffer asks for the length: the answer is 10 and the count is written. The script sees
  // five UTF-16 units, but the pair is one wchar_t here, which makes four.
  EXPECT_EQ(value->ToString(nullptr, 0, &length), 10);
  EXPECT_EQ(length, 4u);  // "12", U+4E2D, U+1F600
  std::wstring text(length, L'?');
  uint32_t short_ = 0;
  // With room for one character too few, the needed length is reported and the buffer stays
  // untouched, as the question marks show.
  EXPECT_EQ(value->ToString(text.data(), length - 1, &short_), 10);
  EXPECT_EQ(short_, 4u);
  EXPECT_EQ(text, L"????");
  // A buffer of the exact length is enough; no room is needed for a terminator.
  EXPECT_EQ(value->ToString(text.data(), length, &length), 0);
  EXPECT_EQ(text, std::wstring(L"12\x4E2D") + wchar_t(0x1F600));
  int32_t type = -1;
  EXPECT_EQ(value->GetType(&type), 0);
  EXPECT_EQ(type, JSValueType::kString);
  EXPECT_EQ(Text(Get(event.get(), L"change").get()), L"ABx");
  // The target is still the native's field.
  auto targetAgain = Get(event.get(), L"target");
  auto targetObject = AsObject(targetAgain.get());
  void* back = nullptr;
  // The field still holds the address stored before the script ran.
  EXPECT_EQ(targetObject->GetInternalField(0, &back), 0);
  EXPECT_EQ(back, &handle);
  // Absent properties are null; types of other values are not -1.
  EXPECT_FALSE(Get(event.get(), L"modifier"));
  // The type is reset to -1 in each round, so a value left over from the previous one cannot pass.
  for (const wchar_t* name : {L"rc", L"selStart", L"target", L"type"}) {
    type = -1;
    EXPECT_EQ(Get(event.get(), name)->GetType(&type), 0);
    EXPECT_NE(type, -1) << name;
  }
  // A property that exists but is undefined gives a real value of that type, unlike the absent one
  // above, which gives null.
  Eval(js.get(), L"event.value = undefined");
  auto undefinedValue = Get(event.get(), L"value");
  ASSERT_TRUE(undefinedValue);
  type = -1;
  undefinedValue->GetType(&type);
  EXPECT_EQ(type, JSValueType::kUndefined);
}

// Binds native addresses to two contexts of one engine, then checks that neither context sees the
// other's changes and that scripts can neither see, replace nor imitate the bound objects.
TEST(ScriptContexts, SeparateGlobalsSharedCommonScriptAndHiddenFields) {
  auto js = Js();
  auto first = NewContext();
  auto second = NewContext();
  LockScope lock(js.get());
  // Three locals whose distinct addresses show which object a field belongs to.
  int document = 0;
  int view = 0;
  int app = 0;
  // Both contexts are prepared in the same way under one lock, with one entered at a time.
  for (auto* context : {first.get(), second.get()}) {
    ContextScope scope(context);
    RunCommonJs(js.get());
    auto global = Global(context);
    // The document's fields sit on the prototype of the global object, not on the global itself.
    // The lambda turns the out-pointer into a return value for Own.
    auto prototype = AsObject(Own([&] {
                                JSValue* p = nullptr;
                                global->GetPrototype(&p);
                                return p;
                              }())
                                  .get());
    ASSERT_TRUE(prototype);
    EXPECT_EQ(prototype->SetInternalField(0, &document), 0);
    EXPECT_EQ(prototype->SetInternalField(1, &view), 0);
    // The prototype has two fields, 0 and 1, so index 2 is refused with 9; app below has just one.
    EXPECT_EQ(CodeOf([&] { prototype->SetInternalField(2, &view); }), 9);
    auto appObject = AsObject(Get(global.get(), L"app").get());
    ASSERT_TRUE(appObject);
    EXPECT_EQ(appObject->SetInternalField(0, &app), 0);
    EXPECT_EQ(CodeOf([&] { appObject->SetInternalField(1, &app); }), 9);
  }
  {
    ContextScope scope(first.get());
    // Declared in the first context; the second must not see it.
    Eval(js.get(), L"var mine = 'first'");
    EXPECT_EQ(RunText(js.get(), L"typeof orloCommon + ' ' + orloCommon.version"), L"object 1");
  }
  {
    ContextScope scope(second.get());
    EXPECT_EQ(RunText(js.get(), L"typeof mine"), L"undefined");
    EXPECT_EQ(RunText(js.get(), L"typeof orloCommon"), L"object");
    // Built-ins are the context's own too.
    Eval(js.get(), L"Array.prototype.mark = 1");
  }
  {
    ContextScope scope(first.get());
    // The second context has just changed its own Array.prototype, which must not show here.
    EXPECT_EQ(RunText(js.get(), L"typeof [].mark"), L"undefined");
    // Scripts see no fields, cannot replace app, and cannot forge the binding.
    // Their members are the document's and app's, no more.
    EXPECT_EQ(RunText(js.get(), L"Object.getOwnPropertyNames(Object.getPrototypeOf(this)).sort() + ' ' + "
                                L"Object.getOwnPropertyNames(app).sort() + ' ' + "
                                L"(Object.getOwnPropertySymbols ? Object.getOwnPropertySymbols(app).length : 0)"),
              L"calculateNow,getField,getNthFieldName,mailDoc,numFields,print,resetForm,submitForm "
              L"alert,beep,platform,viewerType,viewerVersion 0");
    // Outside strict mode the assignment and the delete are ignored silently. In strict mode the
    // same assignment throws a TypeError, and app is still an object.
    EXPECT_EQ(RunText(js.get(), L"app = 5; delete app; (function () { 'use strict'; try { app = 1; } catch (e) "
                                L"{ return e.name + ' ' + typeof app; } })()"),
              L"TypeError object");
    // The output must show app's three plain values and nothing of the bound addresses.
    EXPECT_EQ(RunText(js.get(), L"JSON.stringify(app) + JSON.stringify(Object.getPrototypeOf(this))"),
              L"{\"viewerType\":\"Reader\",\"viewerVersion\":10,\"platform\":\"UNIX\"}{}");
    // The script swaps the global's prototype for app. The native read must still reach the
    // document's object, whose two fields prove it, since app has no field 1.
    Eval(js.get(), L"Object.setPrototypeOf(this, app)");
    auto global = Global(first.get());
    JSValue* p = nullptr;
    ASSERT_EQ(global->GetPrototype(&p), 0);
    auto prototype = AsObject(Own(p).get());
    void* field = nullptr;
    EXPECT_EQ(prototype->GetInternalField(0, &field), 0);
    EXPECT_EQ(field, &document);
    EXPECT_EQ(prototype->GetInternalField(1, &field), 0);
    EXPECT_EQ(field, &view);
    auto appObject = AsObject(Get(global.get(), L"app").get());
    EXPECT_EQ(appObject->GetInternalField(0, &field), 0);
    EXPECT_EQ(field, &app);
    // A look-alike object that a script makes has no fields.
    auto fake = AsObject(Eval(js.get(), L"Object.create(app)").get());
    // It inherits app's properties, but an inherited binding would let a script pass its own
    // object off as app.
    EXPECT_EQ(CodeOf([&] { fake->GetInternalField(0, &field); }), 9);
  }
}

// Bad arguments answer a code; none crashes or hangs.
TEST(ScriptServices, BadInput) {
  // Goes through the error codes: 2 without a context, 3 for a bad argument, 8 for an unknown
  // class and 9 for a field index out of range.
  auto js = Js();
  auto logic = Logic();
  auto context = NewContext();
  LockScope lock(js.get());

  // Without an entered context.
  JSObject* object = nullptr;
  // The lock is held but no context is entered yet, so there is nowhere to create the object.
  EXPECT_EQ(CodeOf([&] { js->NewObject(&object); }), 2);
  JSScript* script = nullptr;
  EXPECT_EQ(CodeOf([&] { js->CompileScript(L"1", &script); }), 2);
  EXPECT_EQ(CodeOf([&] { logic->NewClassInstance(L"Field", &object); }), 2);
  // Leaving a context that was not entered is refused as well.
  EXPECT_EQ(CodeOf([&] { context->Exit(); }), 2);

  ContextScope scope(context.get());
  JSValue* value = nullptr;
  // Null names and out-pointers.
  EXPECT_EQ(CodeOf([&] { js->NewString(nullptr, 0, &value); }), 3);
  // A negative length is an error unless it is kJSZeroTerminated.
  EXPECT_EQ(CodeOf([&] { js->NewString(L"x", -2, &value); }), 3);
  EXPECT_EQ(CodeOf([&] { js->NewBoolean(true, nullptr); }), 3);
  EXPECT_EQ(CodeOf([&] { js->CompileScript(nullptr, &script); }), 3);
  EXPECT_EQ(CodeOf([&] { js->CompileScript(L"1", nullptr); }), 3);
  EXPECT_EQ(CodeOf([&] { js->Lock(nullptr); }), 3);
  EXPECT_EQ(CodeOf([&] { js->Unlock(nullptr); }), 3);
  EXPECT_EQ(CodeOf([&] { logic->NewClassInstance(nullptr, &object); }), 3);
  EXPECT_EQ(CodeOf([&] { logic->CreateContextForDocument(nullptr); }), 3);
  auto global = Global(context.get());
  EXPECT_EQ(CodeOf([&] { global->Get(nullptr, &value); }), 3);
  EXPECT_EQ(CodeOf([&] { global->Get(L"x", nullptr); }), 3);
  EXPECT_EQ(CodeOf([&] { global->Set(L"x", nullptr); }), 3);
  EXPECT_EQ(CodeOf([&] { global->GetInternalField(0, nullptr); }), 3);
  auto one = Str(js.get(), L"1");
  EXPECT_EQ(CodeOf([&] { one->ToString(nullptr, 0, nullptr); }), 3);
  EXPECT_EQ(CodeOf([&] { one->GetType(nullptr); }), 3);
  // Unknown classes; internal-field indexes out of range.
  EXPECT_EQ(CodeOf([&] { logic->NewClassInstance(L"Doc", &object); }), 8);
  EXPECT_EQ(CodeOf([&] { logic->NewClassInstance(L"", &object); }), 8);
  logic->NewClassInstance(L"Field", &object);
  auto field = Own(object);
  void* p = nullptr;
  // A Field has one internal field, so -1 and 1 are the nearest indexes on either side of it.
  EXPECT_EQ(CodeOf([&] { field->SetInternalField(-1, &p); }), 9);
  EXPECT_EQ(CodeOf([&] { field->SetInternalField(1, &p); }), 9);
  EXPECT_EQ(CodeOf([&] { field->GetInternalField(-1, &p); }), 9);
  // The global object has no fields of its own; those of the document belong to its prototype.
  EXPECT_EQ(CodeOf([&] { global->SetInternalField(0, &p); }), 9);
  // Reading a missing field gives its empty value.
  EXPECT_EQ(field->GetInternalField(0, &p), 0);
  EXPECT_EQ(p, nullptr);

  // Texts: empty, embedded NUL, lone surrogates, values above 0x10FFFF.
  EXPECT_EQ(RunText(js.get(), L""), L"undefined");
  const std::wstring odd{L'a', L'\0', L'b', wchar_t(0xD800), L'c', wchar_t(0x110000), wchar_t(-5), wchar_t(0x10FFFF)};
  // The lone surrogate and the two values outside Unicode come back as U+FFFD, while the NUL and
  // U+10FFFF survive.
  auto oddValue = Str(js.get(), odd);
  EXPECT_EQ(Text(oddValue.get()), (std::wstring{L'a', L'\0', L'b', 0xFFFD, L'c', 0xFFFD, 0xFFFD, 0x10FFFF}));
  global->Set(L"odd", oddValue.get());
  // Seven of the eight characters take one UTF-16 unit and U+10FFFF takes two, which makes 9. Code
  // 55296 is 0xD800: the engine keeps the lone surrogate, and it is replaced when the text is read
  // natively.
  EXPECT_EQ(RunText(js.get(), L"odd.length + ' ' + odd.charCodeAt(1) + ' ' + odd.charCodeAt(3)"), L"9 0 55296");
  // A low half at the start and a high half at the end are both unpaired.
  EXPECT_EQ(Text(Eval(js.get(), L"'\\udc00x\\ud800'").get()), (std::wstring{0xFFFD, L'x', 0xFFFD}));
  EXPECT_EQ(RunText(js.get(), L"'a\\u0000b'.length"), L"3");
  JSValue* zeroTerminated = nullptr;
  ASSERT_EQ(js->NewString(L"abc", kJSZeroTerminated, &zeroTerminated), 0);
  EXPECT_EQ(Text(Own(zeroTerminated).get()), L"abc");
  // A text that does not compile: a null script and 0.
  script = reinterpret_cast<JSScript*>(&p);
  // The pointer held a non-null address before, so a null afterwards shows that the call wrote it.
  EXPECT_EQ(js->CompileScript(L"var = ;", &script), 0);
  EXPECT_EQ(script, nullptr);
  // Built from a number because a string literal cannot name a lone surrogate.
  std::wstring lone(1, wchar_t(0xD800));
  EXPECT_EQ(js->CompileScript((L"'" + lone + L"'").c_str(), &script), 0);
  auto loneScript = Own(script);
  ASSERT_TRUE(loneScript);

  // Values of one context used in another.
  auto other = NewContext();
  {
    // Entered on top of the first context, which is current again when this block ends.
    ContextScope otherScope(other.get());
    auto otherGlobal = Global(other.get());
    JSValue* otherGlobalValue = nullptr;
    otherGlobal->ToValue(&otherGlobalValue);
    auto leaked = Own(otherGlobalValue);
    // An object belongs to its context, so storing it in another one is refused with 3 and leaves
    // no property behind.
    EXPECT_EQ(CodeOf([&] { global->Set(L"stolen", leaked.get()); }), 3);
    // Primitives travel.
    EXPECT_EQ(global->Set(L"plain", Str(js.get(), L"ok").get()), 0);
  }
  // Checks both outcomes at once: stolen was not created, and plain holds ok.
  EXPECT_EQ(RunText(js.get(), L"typeof stolen + plain"), L"undefinedok");
  // A foreign object is no value of ours.
  EXPECT_EQ(CodeOf([&] { global->Set(L"x", reinterpret_cast<JSValue*>(global.get())); }), 3);

  // Unlock with another thread's record: refused, the lock stays held.
  _JSLockRec* mine = nullptr;
  // This thread already holds the lock through the guard above, so this is a second hold with its
  // own record.
  js->Lock(&mine);
  int code = 0;
  // Joined at once, so the code is written before it is read.
  std::thread([&] { code = CodeOf([&] { js->Unlock(mine); }); }).join();
  EXPECT_EQ(code, 3);
  // The refused attempt must not have used up the record: its owner can still release it.
  EXPECT_EQ(js->Unlock(mine), 0);
  // The record is spent now, so using it again is refused; the guard's own hold remains.
  EXPECT_EQ(CodeOf([&] { js->Unlock(mine); }), 3);
}

// Exact memory behaviour may differ, so the string may be taken or refused. What matters is that
// the refusal is an orderly code and that a small script still runs.
TEST(ScriptServices, LargeTextsStayBounded) {
  auto js = Js();
  auto context = NewContext();
  LockScope lock(js.get());
  ContextScope scope(context.get());
  // 100 MB texts: a comment and a string; either compiles or gives a null
  // script, and the engine works afterwards.
  std::wstring big(100u << 20, L'a');
  // The two slashes turn the whole text into one line comment.
  big[0] = L'/';
  big[1] = L'/';
  JSScript* script = nullptr;
  EXPECT_EQ(js->CompileScript(big.c_str(), &script), 0);
  Own(script);
  JSValue* value = nullptr;
  const int code = CodeOf([&] { js->NewString(big.c_str(), static_cast<int32_t>(big.size()), &value); });
  auto bigValue = Own(value);
  if (code == 0) {
    uint32_t length = 0;
    // If the string was accepted, its full length must be reported and not a shortened one.
    EXPECT_EQ(bigValue->ToString(nullptr, 0, &length), 10);
    EXPECT_EQ(length, big.size());
  } else {
    EXPECT_EQ(code, 2);
  }
  // Lets go of the large value before the engine is tried again.
  bigValue.reset();
  big.clear();
  // Clearing alone keeps the capacity; this asks for the memory to be returned.
  big.shrink_to_fit();
  // Shows that the engine is still usable after either outcome.
  EXPECT_EQ(RunText(js.get(), L"6 * 7"), L"42");
}

// The lock is the engine's alone: another thread's Lock returns only after
// the holder's last Unlock, however often the holder took it again.
TEST(ScriptLock, ThreadWaitsForTheLastUnlock) {
  auto js = Js();
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> order;
  // Appends under the mutex, so the list gives one common order for both threads, and wakes the
  // wait below.
  auto note = [&](const std::string& what) {
    std::lock_guard g(m);
    order.push_back(what);
    cv.notify_all();
  };
  _JSLockRec* outer = nullptr;
  _JSLockRec* inner = nullptr;
  // Taken twice on one thread, with a record for each hold; one release must not be enough.
  ASSERT_EQ(js->Lock(&outer), 0);
  ASSERT_EQ(js->Lock(&inner), 0);
  std::atomic<pid_t> waiterTid{0};
  std::thread waiter([&] {
    // The kernel's thread number names the directory under /proc/self/task. It is stored before
    // the note, so it is set once the main thread has seen the note.
    waiterTid = static_cast<pid_t>(syscall(SYS_gettid));
    note("waiting");
    _JSLockRec* record = nullptr;
    js->Lock(&record);
    note("locked");
    js->Unlock(record);
  });
  {
    std::unique_lock g(m);
    cv.wait(g, [&] { return !order.empty(); });
  }
  // Until the waiter sleeps in the lock (its task state in /proc), so that
  // a lock that let it through would show in the order.
  const std::string stat = "/proc/self/task/" + std::to_string(waiterTid.load()) + "/stat";
  // The number of tries is bounded, so a waiter that never sleeps cannot hang the test.
  for (int i = 0; i < 100000; ++i) {
    std::ifstream in(stat);
    std::string s;
    std::getline(in, s);
    // The line reads like 123 (name) S, and the name may itself contain blanks and brackets. The
    // last closing bracket is therefore the anchor, and the state letter stands two places behind
    // it.
    const auto close = s.rfind(')');
    if (close != std::string::npos && close + 2 < s.size() && s[close + 2] == 'S') break;
    std::this_thread::yield();
  }
  // Noted before the release: a note written afterwards could come behind the waiter's and blur
  // the order.
  note("inner unlock");
  js->Unlock(inner);
  // Gives the waiter many chances to slip in after the first release, where it must still be kept
  // out.
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  note("outer unlock");
  js->Unlock(outer);
  waiter.join();
  // An entry of locked before the outer unlock would mean that one release had freed the whole
  // lock.
  EXPECT_EQ(order, (std::vector<std::string>{"waiting", "inner unlock", "outer unlock", "locked"}));
}

TEST(ScriptLock, EightThreadsOnTheirOwnContexts) {
  // Eight threads share the engine, each with a context of its own, and keep handing the lock to
  // one another.
  auto js = Js();
  constexpr int kThreads = 8;
  constexpr int kRounds = 20;
  std::vector<std::wstring> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto context = NewContext();
      for (int r = 0; r < kRounds; ++r) {
        // Taken anew in each round, so other threads can run between two rounds. The context guard
        // is declared second and therefore ends first.
        LockScope lock(js.get());
        ContextScope scope(context.get());
        // Distinct starting values make a mix-up between contexts visible: thread 3 starts at
        // 3000, and after 20 rounds it must read 3020:19.
        if (r == 0) Eval(js.get(), L"var n = " + std::to_wstring(t * 1000));
        Eval(js.get(), L"n = n + 1");
        auto global = Global(context.get());
        JSValue* v = nullptr;
        js->NewInt32(r, &v);
        global->Set(L"last", Own(v).get());
      }
      LockScope lock(js.get());
      ContextScope scope(context.get());
      // Each thread writes its own slot of a vector sized beforehand, so the results need no lock
      // of their own.
      results[t] = RunText(js.get(), L"n + ':' + last");
    });
  }
  // The threads use locals of this test by reference, so they must end before the results are
  // read.
  for (auto& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(results[t], std::to_wstring(t * 1000 + kRounds) + L":" + std::to_wstring(kRounds - 1));
}

// Scripts come from PDF files: each of these ends with an error, and the
// engine works afterwards.
TEST(ScriptSandbox, HostileScriptsEnd) {
  // Declared first, so the limits stay lowered while the scripts run.
  LoweredLimits limits;
  auto js = Js();
  auto context = NewContext();
  LockScope lock(js.get());
  ContextScope scope(context.get());
  // Pairs of a name for the failure message and the script itself.
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"endless loop", L"for (;;) {}"},
      {L"loop that catches", L"for (;;) { try { for (;;) {} } catch (e) {} }"},
      {L"loop in finally", L"try { for (;;) {} } finally { for (;;) {} }"},
      {L"growing array", L"(function () { var a = [], s = 'x'; for (var i = 0; i < 17; i++) s += s; "
                        L"for (;;) a.push(s + a.length); })()"},
      {L"long join", L"new Array(100000000).join('x').length"},
      {L"growing string", L"(function () { var s = 'x'; for (;;) s = s + s; })()"},
      {L"native walk", L"Array.prototype.indexOf.call({length: 2147483647}, 1)"},
      {L"catastrophic regexp", L"/(a+)+b/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa')"},
      // The matcher is stopped with an error the script may catch; the run still ends.
      {L"regexp that catches", L"for (;;) { try { /(a+)+b/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'); } catch (e) {} }"},
      {L"getter loop", L"var o = {}; Object.defineProperty(o, 'v', {get: function () { for (;;) {} }}); o.v"},
  };
  for (const auto& [what, source] : cases) {
    JSScript* script = nullptr;
    // The scripts are valid and must compile; it is running them that has to be stopped.
    ASSERT_EQ(js->CompileScript(source.c_str(), &script), 0) << what.c_str();
    ASSERT_NE(script, nullptr);
    auto owned = Own(script);
    // Loops, memory growth and long native calls end with the same code 2, whether or not the
    // script tries to catch the error.
    EXPECT_EQ(CodeOf([&] { owned->Run(nullptr); }), 2) << Utf8(what);
    // A small script after each case shows that the stop left nothing behind that blocks the next
    // run.
    EXPECT_EQ(RunText(js.get(), L"[1, 2, 3].join('')"), L"123") << Utf8(what);
  }
  {
    // 200 ms times 1000 is 200 seconds, so the recursion below is ended by its depth and not by
    // the clock.
    LoweredLimits roomy(kTestBudgetMs * 1000);
    // Deep recursion is a RangeError the script can see, in script and native frames.
    EXPECT_EQ(RunText(js.get(), L"(function () { function f(n) { return f(n + 1) + 1; } "
                                L"try { f(0); } catch (e) { return e.name; } })()"),
              L"RangeError");
    EXPECT_EQ(RunText(js.get(), L"(function () { var o = {}; o.toString = function () { return String(o); }; "
                                L"try { String(o); } catch (e) { return e.name; } })()"),
              L"RangeError");
    // The nesting is built by a plain loop, so the deep recursion happens inside the native
    // stringify.
    EXPECT_EQ(RunText(js.get(), L"(function () { var a = []; for (var i = 0; i < 100000; i++) a = [a]; "
                                L"try { JSON.stringify(a); } catch (e) { return e.name; } })()"),
              L"RangeError");
  }
  // The inner guard has put the defaults back at the end of its block, so the low limits are set
  // again.
  LoweredLimits again;
  // A native read that runs a script's getter is under the budget too.
  auto global = Global(context.get());
  // The object with the endless getter is a global left by the last case above.
  auto o = AsObject(Get(global.get(), L"o").get());
  JSValue* v = nullptr;
  EXPECT_EQ(CodeOf([&] { o->Get(L"v", &v); }), 2);
  EXPECT_EQ(RunText(js.get(), L"'still ' + 'here'"), L"still here");
}

TEST(ScriptSandbox, NoHostReachesOutside) {
  auto js = Js();
  auto context = NewContext();
  LockScope lock(js.get());
  ContextScope scope(context.get());
  // Asking for typeof does not throw on an unknown name, so the whole list can be checked in one
  // script.
  EXPECT_EQ(RunText(js.get(), L"[typeof require, typeof print, typeof load, typeof Duktape, typeof XMLHttpRequest, "
                              L"typeof fetch, typeof process, typeof module, typeof exports, typeof alert, "
                              L"typeof CBOR, typeof TextDecoder, typeof performance].join()"),
            L"undefined,function,undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,"
            L"undefined,undefined,undefined");
  // "print" is the document's, and like mailing and submitting it sends nothing.
  EXPECT_EQ(RunText(js.get(), L"[print(), mailDoc(true), submitForm('https://example.com/')].join()"), L",,");
  // The sandbox must not have taken away the ordinary built-ins either.
  EXPECT_EQ(RunText(js.get(), L"typeof Math.max + typeof JSON.parse + typeof app"), L"functionfunctionobject");
}

// The probe runs the expression table twice; between the two marker writes
// the trace shows no file, network or process call.
TEST(ScriptSandbox, TraceShowsNoSystemAccess) {
  // The check is made from outside the process, so it needs the tracer.
  if (!HaveTool("strace")) ORLO_SKIP_OR_FAIL("strace is not installed");
  const fs::path trace = fs::temp_directory_path() / ("script-trace-" + std::to_string(getpid()) + ".txt");
  const std::string probe = std::string(ORLO_STAGE_DIR) + "/tests/script-sandbox-probe";
  // The leak check cannot run under a tracer.
  const std::string command = "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=%file,%network,%process,write -o '" + trace.string() + "' '" +
                              probe + "' '" + ORLO_SCRIPT_EXPRESSIONS + "' 2>&1";
  // The probe reports its count on the error stream, which the command merges into this output.
  const std::string out = CommandOutput(command);
  EXPECT_NE(out.find("0 of "), std::string::npos) << out;
  const auto lines = Lines(trace.string());
  // The trace has been read into memory, so the file can go before an assertion may end the test.
  fs::remove(trace);
  int begin = -1;
  int end = -1;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    // The markers show up as arguments of write calls, which is why write is traced along with the
    // other groups.
    if (lines[i].find("ORLO-MARK-BEGIN") != std::string::npos) begin = i;
    if (lines[i].find("ORLO-MARK-END") != std::string::npos) end = i;
  }
  ASSERT_GE(begin, 0) << out;
  ASSERT_GT(end, begin);
  // Looks strictly between the two markers. The failure is not fatal, so all the calls found are
  // listed.
  for (int i = begin + 1; i < end; ++i) ADD_FAILURE() << "system call during the scripts: " << lines[i];
}

// Made and released objects leave nothing behind: the heap stays under a
// cap that a leak would break, and the native tables shrink back.
TEST(ScriptMemory, MillionObjectsKeepTheHeapBounded) {
  // Allows 10 seconds and an 8 MiB heap, so the million objects below fit only if released ones
  // are reclaimed.
  LoweredLimits limits(kTestBudgetMs * 50, uint64_t{8} << 20);
  Hooks hooks = TheHooks();
  auto js = Js();
  auto logic = Logic();
  auto context = NewContext();
  LockScope lock(js.get());
  ContextScope scope(context.get());
  // A value that only a native holder keeps: it outlives every collection.
  auto kept = Eval(js.get(), L"({k: 'kept'})");
  ASSERT_TRUE(kept);
  uint64_t heapBefore = 0, hostBefore = 0, pinsBefore = 0;
  // The counts are taken after kept exists, so that its own entries do not look like a leak later.
  hooks.state(&heapBefore, &hostBefore, &pinsBefore);
  constexpr int kObjects = 1000000;
  int failed = 0;
  for (int i = 0; i < kObjects; ++i) {
    JSObject* object = nullptr;
    // Alternates between 500,000 plain objects and 500,000 Field instances, which carry an
    // internal field.
    if (i % 2) {
      if (js->NewObject(&object) != 0) ++failed;
    } else {
      if (logic->NewClassInstance(L"Field", &object) != 0) ++failed;
    }
    // Released at once, so at most one object of the loop is held natively at a time.
    if (object) object->so_Release(object);
  }
  EXPECT_EQ(failed, 0);
  // Garbage that only the full collection finds: cycles made by scripts.
  EXPECT_EQ(RunText(js.get(), L"for (var i = 0; i < 100000; i++) { var a = {}, b = {a: a}; a.b = b; } 'done'"),
            L"done");
  // After all the collections the kept object must still have its property.
  EXPECT_EQ(Text(Get(AsObject(kept.get()).get(), L"k").get()), L"kept");
  uint64_t heapAfter = 0, hostAfter = 0, pinsAfter = 0;
  hooks.state(&heapAfter, &hostAfter, &pinsAfter);
  // Allows for one host entry more than before; a leak would add them by the hundred thousand.
  EXPECT_LE(hostAfter, hostBefore + 1);
  EXPECT_EQ(pinsAfter, pinsBefore);
  // The same 8 MiB that the limit above allows.
  EXPECT_LT(heapAfter, uint64_t{8} << 20);
}

// Objects may be released after the providers are cleaned up. In a child
// process: the clean-up unloads modules whose objects the providers leave
// to the end of the process, which the leak check would report.
TEST(ScriptShutdown, ObjectsReleasedAfterCleanup) {
  // The two pointers are declared outside the inner block, so they outlive the engine pointer, the
  // context and both guards. The value is read once after the clean-up and then both are released.
  // The child leaves through _Exit, which skips the exit handlers, and its status is 0 only if the
  // clean-up reported success and the text was still right.
  EXPECT_EXIT(
      {
        Ptr<JSObject> global;
        Ptr<JSValue> value;
        {
          auto js = Js();
          auto context = NewContext();
          LockScope lock(js.get());
          ContextScope scope(context.get());
          global = Global(context.get());
          value = Eval(js.get(), L"({k: 1})");
        }
        const bool cleaned = ServiceProviderCleanup() == SPResult::kCleanedUp;
        const bool text = Text(value.get()) == L"[object Object]";
        value.reset();
        global.reset();
        std::_Exit(cleaned && text ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
