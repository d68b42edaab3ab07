// Form scripts on real documents opened as the document manager opens them:
// the field events with their event object, the field value command on the
// document's undo stack, the widget events through the action service, and
// the widget objects' own history.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FieldEvents.h"
#include "FormFieldSetValueCommand.h"
#include "JsScopes.h"
#include "ProbedScriptLogic.h"
#include "ScriptSupport.h"
#include "TestSupport.h"
#include "WidgetEvents.h"
#include "WidgetObj.h"
#include "ZUVI/Page.h"
#include "bl/AutoReg.h"
#include "bl/DocManager.h"
#include "main-queue/MainQueue.h"
#include "DocumentViewStub.h"
#include "support-proxy/conv.h"
#include "support-proxy/typed-settings/Options.h"

namespace fs = std::filesystem;
using form_plugin::Ptr;

namespace {

// Every test of this program runs the probed build of the scripting module.
class ProbedScriptLogic : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(probed_script_logic::Use()); }
};
::testing::Environment* const kProbedScriptLogic = ::testing::AddGlobalTestEnvironment(new ProbedScriptLogic);

const std::string kData = ORLO_FORM_TEST_DATA;

uint32_t SetValueAtom() { return mlt::Atom("FormField.SetValue"); }

// The plug-in's command list, registered once for the program.
void RegisterCommands() {
  static const bool done = [] {
    _AutoReg::Runtime<_AutoReg_Command::Registrator>::_Do(&_AutoReg::FactoryItem<_AutoReg_Command::Registrator>::Register,
                                                         false, true);
    return true;
  }();
  (void)done;
}

FormFieldHandle Field(BLDocument* document, const std::wstring& name) {
  _PDDocRec* doc = nullptr;
  document->GetPDDoc(&doc);
  _AFPDFieldRec* raw = nullptr;
  if (doc) ZUVI_FORMS(PDDocFindAFField)(doc, name.c_str(), &raw);
  return FormFieldHandle(raw, true);
}

std::wstring Value(BLDocument* document, const std::wstring& name) {
  return form_plugin::FieldValue(Field(document, name).get());
}

void SetValue(const Ptr<BLDocument>& document, const std::wstring& name, const std::wstring& value) {
  FormFieldSetValueParams params{document, Field(document.get(), name), value};
  ASSERT_TRUE(params.field) << conv::w2a(name);
  ResultHolder* result = nullptr;
  document->Do(SetValueAtom(), &params, &result);
  if (result) result->so_Release(result);
}

// A file opened as the user opens one: by the document manager, which
// closes it again when the test is done with it.
class ManagedDocument {
 public:
  explicit ManagedDocument(const std::string& path) {
    manager_ = SP::GetServiceAs<BLDocManager>("DocManager");
    if (!manager_) return;
    const std::wstring wide = conv::a2w(path);
    BLDocument* raw = nullptr;
    uint32_t id = 0;
    const _BLDocManagerOpenDocumentExCtx ctx{wide.c_str(), L"", BLDocOpen_NoProgress | BLDocOpen_NoRecent,
                                             nullptr, nullptr, &raw, &id};
    manager_->OpenDocumentEx(&ctx);
    document = Ptr<BLDocument>::Attach(raw);
  }
  ~ManagedDocument() {
    try {
      if (manager_ && document) manager_->CloseDocument(false, document.get());
    } catch (const ServiceObjectException&) {
    }
  }
  ManagedDocument(const ManagedDocument&) = delete;
  ManagedDocument& operator=(const ManagedDocument&) = delete;

  Ptr<BLDocument> document;

 private:
  Ptr<BLDocManager> manager_;
};

std::pair<unsigned, unsigned> StackSize(BLDocument* document) {
  unsigned undo = 0, redo = 0;
  document->GetCommandsStackSize(&undo, &redo);
  return {undo, redo};
}

// A PDF string literal of a script.
std::string Literal(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

std::string Js(const std::string& text) { return "<< /S /JavaScript /JS " + Literal(text) + " >>"; }

// A one-page form of text fields; each field is (name, value, its AA entries)
// and the calculation order lists `order` (indices into fields).
struct TextFieldSpec {
  std::string name;
  std::string value;
  std::string actions;
  std::string extra;
};

Ptr<BLDocument> MakeForm(const std::string& file, const std::vector<TextFieldSpec>& fields,
                         const std::vector<int>& order, const std::string& moreObjects = "",
                         const std::vector<std::string>& extraObjects = {}, const std::string& annotsOnly = "") {
  // 1 catalog, 2 pages, 3 info, 4 page, 5.. fields (each its own widget).
  std::vector<std::string> objects(4);
  std::string refs, annots, co;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string ref = std::to_string(5 + i) + " 0 R ";
    refs += ref;
    annots += ref;
  }
  for (int i : order) co += std::to_string(5 + i) + " 0 R ";
  objects[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + refs + moreObjects + "] /CO [" + co +
               "] /DA (/Helv 10 Tf 0 g) >> >>";
  objects[1] = "<< /Type /Pages /Kids [4 0 R] /Count 1 >>";
  objects[2] = "<< /Title (Form) >>";
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + moreObjects + annotsOnly + "] >>";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto& f = fields[i];
    const std::string y = std::to_string(700 - 30 * static_cast<int>(i));
    objects.push_back("<< /FT /Tx /T " + Literal(f.name) + " /V " + Literal(f.value) +
                      " /Type /Annot /Subtype /Widget /P 4 0 R /F 4 /Rect [50 " + y + " 250 " +
                      std::to_string(700 - 30 * static_cast<int>(i) + 20) + "] /DA (/Helv 10 Tf 0 g)" +
                      (f.actions.empty() ? "" : " /AA << " + f.actions + " >>") + f.extra + " >>");
  }
  for (const auto& o : extraObjects) objects.push_back(o);
  const std::string path = mlt::WriteFile(file, mlt::PdfOfObjects(objects));
  auto document = mlt::Open(path);
  EXPECT_TRUE(document) << file;
  return document;
}

class ScriptsSwitch {
 public:
  explicit ScriptsSwitch(bool on) : old_(__TypeSettingOptions::Instance()->General.EnableJavaScript.Value()) {
    __TypeSettingOptions::Instance()->General.EnableJavaScript.Value(on);
  }
  ~ScriptsSwitch() { __TypeSettingOptions::Instance()->General.EnableJavaScript.Value(old_); }

 private:
  bool old_;
};

// The engine's time budget lowered for one scope, so that endless scripts
// end quickly.
class LoweredBudget {
 public:
  static constexpr uint32_t kBudgetMs = 200;
  LoweredBudget() : limits_(probed_script_logic::Loaded().setLimits) {
    EXPECT_TRUE(limits_);
    if (limits_) limits_(kBudgetMs, 0);
  }
  ~LoweredBudget() {
    if (limits_) limits_(0, 0);
  }

 private:
  void (*limits_)(uint32_t, uint64_t) = nullptr;
};

// --- field events ---

TEST(FieldEvents, KeystrokeValidateFormatAndTheirDefaults) {
  auto document = MakeForm(
      "events.pdf",
      {{"plain", "p", "", ""},
       {"refuse", "", "/K " + Js("event.rc = event.change != 'x';"), ""},
       {"rewrite", "", "/K " + Js("event.change = event.change.toUpperCase() + event.selStart + ',' + event.selEnd;"),
        ""},
       {"other", "", "/K << /S /URI /URI (https://example.com/) >>", ""},
       {"check", "", "/V " + Js("event.rc = event.value != 'bad'; event.value = '[' + event.value + ']';"), ""},
       {"throws", "", "/V " + Js("event.value = 'changed'; throw new Error('no');"), ""},
       {"shown", "", "/F " + Js("AFNumber_Format(2,0,0,0,'',true);"), ""},
       {"seen", "", "/K " + Js("event.change = [event.type, event.name, event.targetName, event.target.name,"
                               " event.value, event.willCommit, event.rc].join('|');"),
        ""}},
      {});
  ASSERT_TRUE(document);
  auto field = [&](const char* name) { return Field(document.get(), conv::a2w(name)); };
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "scripts on" : "scripts off");
    ScriptsSwitch scripts(on);
    std::wstring change = L"ab";
    EXPECT_TRUE(FieldTriggerEvents::OnModify(document, field("plain"), L"", change, 0, 0, false));
    EXPECT_EQ(change, L"ab");
    change = L"x";
    EXPECT_EQ(FieldTriggerEvents::OnModify(document, field("refuse"), L"abc", change, 1, 1, false), !on);
    change = L"q";
    EXPECT_TRUE(FieldTriggerEvents::OnModify(document, field("rewrite"), L"abcdefgh", change, 7, 3, false));
    EXPECT_EQ(change, on ? L"Q3,7" : L"q");
    change = L"z";
    EXPECT_TRUE(FieldTriggerEvents::OnModify(document, field("other"), L"", change, 0, 0, false));
    EXPECT_EQ(change, L"z");
    change = L"";
    EXPECT_TRUE(FieldTriggerEvents::OnModify(document, field("seen"), L"v1", change, 0, 0, true));
    EXPECT_EQ(change, on ? L"Field|Keystroke|seen|seen|v1|true|true" : L"");

    std::wstring value = L"bad";
    EXPECT_EQ(FieldTriggerEvents::OnValidate(document, field("check"), value), !on);
    EXPECT_EQ(value, on ? L"[bad]" : L"bad");
    value = L"ok";
    EXPECT_TRUE(FieldTriggerEvents::OnValidate(document, field("throws"), value));
    EXPECT_EQ(value, L"ok");
    value = L"1234.5";
    FieldTriggerEvents::OnFormat(document, field("shown"), value);
    EXPECT_EQ(value, on ? L"1,234.50" : L"1234.5");
  }
  // Without a document, and so without its script context, the events keep
  // their defaults and raise nothing.
  const Ptr<BLDocument> none;
  std::wstring change = L"x";
  EXPECT_EQ(mlt::Code([&] { EXPECT_TRUE(FieldTriggerEvents::OnModify(none, field("refuse"), L"", change, 0, 0, true)); }),
            0);
  EXPECT_EQ(change, L"x");
  std::wstring value = L"bad";
  EXPECT_EQ(mlt::Code([&] { EXPECT_TRUE(FieldTriggerEvents::OnValidate(none, field("check"), value)); }), 0);
  EXPECT_EQ(value, L"bad");
  value = L"1234.5";
  EXPECT_EQ(mlt::Code([&] { FieldTriggerEvents::OnFormat(none, field("shown"), value); }), 0);
  EXPECT_EQ(value, L"1234.5");
}

TEST(FieldEvents, CalculateOnePassInOrder) {
  RegisterCommands();
  auto document = MakeForm(
      "calculate.pdf",
      {{"a", "2", "", ""},
       {"first", "", "/C " + Js("event.value = this.getField('a').value * 10;"), ""},
       // Sees the first field's new value already in the document.
       {"second", "", "/C " + Js("event.value = getField('first').value + 1;"), ""},
       {"refused", "r", "/C " + Js("event.value = 'no'; event.rc = false;"), ""},
       {"loops", "l", "/C " + Js("for (;;) {}"), ""},
       {"after", "", "/C " + Js("event.value = 'ran';"), ""},
       {"same", "s", "/C " + Js("event.value = event.value;"), ""},
       {"object", "o", "/C " + Js("event.value = {toString: function () { throw 1; }};"), ""},
       // Two fields calculating each other: one pass, no loop.
       {"x", "", "/C " + Js("event.value = Number(getField('y').value) + 1;"), ""},
       {"y", "", "/C " + Js("event.value = getField('x').value + 1;"), ""}},
      {1, 2, 3, 4, 5, 6, 7, 1, 8, 9});
  ASSERT_TRUE(document);
  // Work queued for the main thread before the pass waits for it and runs
  // once the endless script has been stopped.
  int queued = 0;
  ASSERT_EQ(MainQueuePost([](void* count) { ++*static_cast<int*>(count); }, &queued), kMainQueueOk);
  {
    const LoweredBudget budget;
    FieldTriggerEvents::OnCalculate(document, FormFieldHandle());
  }
  EXPECT_EQ(queued, 0);
  while (MainQueueRunDue() > 0) {
  }
  EXPECT_EQ(queued, 1);
  // The engine's lock is free again: another thread takes it. A lock left
  // taken would block that thread, so it is waited for only so long.
  auto locked = std::make_shared<std::atomic<bool>>(false);
  std::thread([locked] {
    const auto js = form_plugin::ScriptEngine(form_plugin::Hub());
    const js::Lock lock(js.get());
    *locked = true;
  }).detach();
  constexpr auto kLockWait = std::chrono::seconds(10);
  const auto until = std::chrono::steady_clock::now() + kLockWait;
  while (!*locked && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(*locked);
  EXPECT_EQ(Value(document.get(), L"first"), L"20");
  EXPECT_EQ(Value(document.get(), L"second"), L"21");
  EXPECT_EQ(Value(document.get(), L"refused"), L"r");
  EXPECT_EQ(Value(document.get(), L"loops"), L"l");
  EXPECT_EQ(Value(document.get(), L"after"), L"ran");
  EXPECT_EQ(Value(document.get(), L"same"), L"s");
  EXPECT_EQ(Value(document.get(), L"object"), L"o");
  EXPECT_EQ(Value(document.get(), L"x"), L"1");
  EXPECT_EQ(Value(document.get(), L"y"), L"2");

  // Scripts off: nothing is written.
  {
    ScriptsSwitch scripts(false);
    SetValue(document, L"a", L"3");
    EXPECT_EQ(Value(document.get(), L"first"), L"20");
  }
  // A document without a form: nothing to do, nothing raised.
  auto plain = mlt::Open(mlt::WriteFile("plain.pdf", mlt::PlainPdf()));
  ASSERT_TRUE(plain);
  EXPECT_EQ(mlt::Code([&] { FieldTriggerEvents::OnCalculate(plain, FormFieldHandle()); }), 0);
  const auto failure = mlt::FailureOf([&] { FieldTriggerEvents::OnCalculate(Ptr<BLDocument>(), FormFieldHandle()); });
  EXPECT_EQ(failure.code, 2);
  EXPECT_EQ(failure.message, L"Not initialized");
  EXPECT_EQ(failure.function, "OnCalculate");
}

// Events with nothing to run ask nothing of the engine: an empty calculation
// order, a field without a keystroke action or with one of another type.
// Each ends while another holder keeps the engine locked, and no script runs.
TEST(FieldEvents, NothingToRunLeavesTheEngineAlone) {
  auto document = MakeForm("nothing-to-run.pdf",
                           {{"c", "old", "/C " + Js("event.value = 'new';"), ""},
                            {"plain", "", "", ""},
                            {"link", "", "/K << /S /URI /URI (https://example.com/) >>", ""}},
                           {});
  ASSERT_TRUE(document);
  const auto js = form_plugin::ScriptEngine(form_plugin::Hub());
  ASSERT_TRUE(js);
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  auto change = std::make_shared<std::wstring>();
  auto modify = [document, change](const wchar_t* name) {
    return [document, change, name] {
      *change = L"k";
      EXPECT_TRUE(FieldTriggerEvents::OnModify(document, Field(document.get(), name), L"", *change, 0, 0, true));
    };
  };
  const Case cases[] = {
      {"empty calculation order", [document] { FieldTriggerEvents::OnCalculate(document, FormFieldHandle()); }},
      {"no keystroke action", modify(L"plain")},
      {"a keystroke link", modify(L"link")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread event;
    {
      const js::Lock lock(js.get());
      event = std::thread([&c, done] {
        c.call();
        *done = true;
      });
      constexpr auto kEventWait = std::chrono::seconds(10);
      const auto until = std::chrono::steady_clock::now() + kEventWait;
      while (!*done && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_TRUE(*done);
    }
    event.join();
  }
  EXPECT_EQ(Value(document.get(), L"c"), L"old");
  EXPECT_EQ(*change, L"k");
}

// A calculated value equal to the field's own is not written: the document
// stays unmodified, where a different value modifies it.
TEST(FieldEvents, AnEqualCalculatedValueIsNotWritten) {
  for (const bool differs : {false, true}) {
    SCOPED_TRACE(differs ? "different value" : "equal value");
    auto document = MakeForm(differs ? "calc-differs.pdf" : "calc-equal.pdf",
                             {{"c", "same", "/C " + Js(differs ? "event.value = 'other';" : "event.value = 'sa' + 'me';"),
                               ""}},
                             {0});
    ASSERT_TRUE(document);
    _PDDocRec* doc = nullptr;
    document->GetPDDoc(&doc);
    ZUVI_DOC(PDDocSetModified)(doc, 0);
    FieldTriggerEvents::OnCalculate(document, FormFieldHandle());
    uint8_t modified = 0;
    ZUVI_DOC(PDDocIsModified)(doc, &modified);
    EXPECT_EQ(modified != 0, differs);
    EXPECT_EQ(Value(document.get(), L"c"), differs ? L"other" : L"same");
  }
}

// A script that asks for a calculation pass of its own finds its own event
// again afterwards, inside a pass and outside one.
TEST(FieldEvents, CalculateNowKeepsTheCallersEvent) {
  auto document = MakeForm(
      "calculate-now.pdf",
      {{"a", "1", "", ""},
       {"sum", "s", "/C " + Js("this.calculateNow(); event.value = getField('a').value + 1;"), ""},
       {"seen", "", "/K " + Js("calculateNow(); event.change = event.name + '|' + getField('sum').value;"), ""}},
      {1});
  ASSERT_TRUE(document);
  FieldTriggerEvents::OnCalculate(document, FormFieldHandle());
  EXPECT_EQ(Value(document.get(), L"sum"), L"2");
  std::wstring change;
  EXPECT_TRUE(FieldTriggerEvents::OnModify(document, Field(document.get(), L"seen"), L"", change, 0, 0, false));
  EXPECT_EQ(change, L"Keystroke|2");
}

// A field that a script kept after its event ends answers an error, never a
// freed field; getField of a long or unknown name gives null.
TEST(FieldEvents, KeptTargetsAndBadNames) {
  auto document = MakeForm("kept.pdf",
                           {{"keep", "k", "/K " + Js("kept = event.target; event.change = kept.name;"), ""},
                            {"probe", "", "/K " + Js("var r; try { r = kept.value; } catch (e) { r = 'gone'; }"
                                                     " event.change = r + '|' + getField(new Array(10001).join('x'))"
                                                     " + '|' + getField('nothere') + '|' + numFields;"),
                             ""},
                            {"huge", "", "/V " + Js("var s = 'x'; for (var i = 0; i < 25; i++) s += s; event.value = s;"), ""},
                            {"deep", "", "/V " + Js("function f() { return f(); } event.value = 'set'; f();"), ""}},
                           {});
  ASSERT_TRUE(document);
  // An answer too long for any field, and a script that recurses without
  // end, leave the value as it was.
  const LoweredBudget budget;
  std::wstring value = L"small";
  EXPECT_TRUE(FieldTriggerEvents::OnValidate(document, Field(document.get(), L"huge"), value));
  EXPECT_EQ(value, L"small");
  EXPECT_TRUE(FieldTriggerEvents::OnValidate(document, Field(document.get(), L"deep"), value));
  EXPECT_EQ(value, L"small");
  std::wstring change;
  FieldTriggerEvents::OnModify(document, Field(document.get(), L"keep"), L"", change, 0, 0, false);
  EXPECT_EQ(change, L"keep");
  change.clear();
  FieldTriggerEvents::OnModify(document, Field(document.get(), L"probe"), L"", change, 0, 0, false);
  EXPECT_EQ(change, L"gone|null|null|4");
}

// A field without a name runs its events with an empty name and is found by
// no name; a signature field takes no value from a script.
TEST(FieldEvents, NamelessFieldsAndSignatures) {
  auto document = MakeForm(
      "nameless.pdf", {{"out", "", "", ""}}, {1, 1}, "6 0 R 7 0 R ",
      {"<< /FT /Tx /V (v) /Type /Annot /Subtype /Widget /P 4 0 R /F 4 /Rect [50 500 250 520] /AA << /C " +
           Js("event.value = event.value + '+' + event.targetName + '|' + event.target.name;") + " /K " +
           Js("event.change = [event.targetName, event.target.name, String(getField('')),"
              " String(getField(event.target.name))].join('|');"
              " var s = getField('sig'); s.value = 'forged'; getField('out').value = s.type + ':' + s.valueAsString;") +
           " >> >>",
       "<< /FT /Sig /T (sig) /Type /Annot /Subtype /Widget /P 4 0 R /F 4 /Rect [300 700 400 720] >>"});
  ASSERT_TRUE(document);
  _PDDocRec* doc = nullptr;
  document->GetPDDoc(&doc);
  _AFPDFieldRec* raw = nullptr;
  ZUVI_FORMS(PDDocGetAFField)(doc, 1, &raw);
  const FormFieldHandle nameless(raw, true);
  ASSERT_TRUE(nameless);
  // Named twice in the calculation order: calculated twice in one pass.
  FieldTriggerEvents::OnCalculate(document, FormFieldHandle());
  EXPECT_EQ(form_plugin::FieldValue(nameless.get()), L"v+|+|");
  std::wstring change = L"c";
  EXPECT_TRUE(FieldTriggerEvents::OnModify(document, nameless, L"", change, 0, 0, false));
  EXPECT_EQ(change, L"||null|null");
  EXPECT_EQ(Value(document.get(), L"out"), L"signature:");
}

// Runs a script in the document's context and gives its completion value.
std::wstring Eval(BLDocument* document, const std::wstring& source) {
  const form_plugin::ScriptSession session(document, "Eval", __FILE__);
  JSScript* raw = nullptr;
  session.js->CompileScript(source.c_str(), &raw);
  const auto script = Ptr<JSScript>::Attach(raw);
  if (!script) return L"<no script>";
  JSValue* rawValue = nullptr;
  try {
    script->Run(&rawValue);
  } catch (const ServiceObjectException&) {
    return L"<failed>";
  }
  const auto value = Ptr<JSValue>::Attach(rawValue);
  return value ? form_plugin::Text(value.get()) : L"<none>";
}

void LoadWidgets(BLDocument* document) {
  _PDPageRec* rawPage = nullptr;
  document->GetPage(0, &rawPage);
  const ZUVI::Page page(rawPage, true);
  int32_t annots = 0;
  if (page) ZUVI_DOC(PDPageGetNumAnnots)(page.get(), &annots);
}

TEST(FieldMembers, WhatScriptsReadAndWrite) {
  auto document = mlt::Open(kData + "/hyperref-form.pdf");
  ASSERT_TRUE(document);
  auto d = document.get();
  LoadWidgets(d);
  // Values that read as numbers add up; the text stays at hand.
  EXPECT_EQ(Eval(d, L"getField('a').value + getField('b').value"), L"2");
  EXPECT_EQ(Eval(d, L"getField('a').valueAsString + getField('b').valueAsString"), L"11");
  EXPECT_EQ(Eval(d, L"var f = getField('total'); [f.name, f.type, f.readonly, f.required, f.display,"
                    L" f.defaultValue].join('|')"),
            L"total|text|true|false|0|");
  EXPECT_EQ(Eval(d, L"[getField('agree').type, getField('colour').type, getField('size').type,"
                    L" getField('go').type].join('|')"),
            L"checkbox|radiobutton|combobox|button");
  EXPECT_EQ(Eval(d, L"var s = getField('size'); [s.numItems, s.getItemAt(0), s.getItemAt(-1, false)].join('|')"),
            L"3|small|large");
  EXPECT_EQ(Eval(d, L"var c = getField('agree'); var before = c.isBoxChecked(0); c.checkThisBox(0);"
                    L" [before, c.isBoxChecked(0), c.value].join('|')"),
            L"false|true|Yes");
  EXPECT_EQ(Eval(d, L"var c = getField('agree'); c.checkThisBox(0, false); c.value"), L"Off");
  EXPECT_EQ(Eval(d, L"var n = getField('note'); n.textColor = color.red; n.required = true;"
                    L" [color.equal(n.textColor, color.red), n.required].join('|')"),
            L"true|true");
  EXPECT_EQ(Eval(d, L"var n = getField('note'); n.display = 1; n.display"), L"0");
  // Assigning a value sets it without a command; push buttons and
  // signatures take none.
  EXPECT_EQ(Eval(d, L"getField('note').value = 'set'; getField('go').value = 'x'; getField('go').valueAsString"),
            L"");
  EXPECT_EQ(Value(d, L"note"), L"set");
  EXPECT_EQ(StackSize(d), std::make_pair(0u, 0u));
  // The document: its fields by tree order, one calculation pass, reset.
  EXPECT_EQ(Eval(d, L"[numFields, getNthFieldName(0), getNthFieldName(1)].join('|')"), L"13|a|b");
  EXPECT_EQ(Eval(d, L"try { getNthFieldName(99); } catch (e) { e.name }"), L"RangeError");
  EXPECT_EQ(Eval(d, L"getField('a').value = '4'; calculateNow(); getField('total').value"), L"5");
  EXPECT_EQ(Eval(d, L"resetForm(); getField('a').valueAsString + '|' + getField('note').valueAsString"), L"|");
  EXPECT_EQ(Eval(d, L"getField('a').value = '7'; resetForm(['b']); getField('a').value"), L"7");
}

TEST(FieldMembers, AfterTheDocumentGoesScriptsFindNoFields) {
  auto document = mlt::Open(kData + "/hyperref-form.pdf");
  ASSERT_TRUE(document);
  auto context = form_plugin::ScriptContext(document.get());
  ASSERT_TRUE(context);
  const auto js = form_plugin::ScriptEngine(form_plugin::Hub());
  auto run = [&](const wchar_t* source) {
    const js::Lock lock(js.get());
    const js::ContextScope scope(context.get());
    JSScript* raw = nullptr;
    js->CompileScript(source, &raw);
    const auto script = Ptr<JSScript>::Attach(raw);
    JSValue* value = nullptr;
    script->Run(&value);
    return form_plugin::Text(Ptr<JSValue>::Attach(value).get());
  };
  EXPECT_EQ(run(L"kept = getField('a'); removed = getField('note'); getField('a').valueAsString"), L"1");
  // A removed field is not found again; one found before still answers.
  _PDDocRec* doc = nullptr;
  document->GetPDDoc(&doc);
  ZUVI_FORMS(PDDocRemoveAFField)(doc, Field(document.get(), L"note").get());
  EXPECT_EQ(run(L"String(getField('note')) + '|' + removed.valueAsString"), L"null|");
  document.reset();
  EXPECT_EQ(run(L"String(getField('a')) + '|' + numFields"), L"null|0");
  // A field found before keeps answering from its own handle.
  EXPECT_EQ(run(L"var r; try { r = kept.name; } catch (e) { r = e.name; } r"), L"");
}

// --- the field value command ---

TEST(FieldValueCommand, HyperrefFormCalculatesUndoesAndRedoes) {
  RegisterCommands();
  const ManagedDocument managed(kData + "/hyperref-form.pdf");
  const auto& document = managed.document;
  ASSERT_TRUE(document);
  auto d = document.get();
  SetValue(document, L"a", L"2");
  SetValue(document, L"b", L"3");
  EXPECT_EQ(Value(d, L"total"), L"5");
  EXPECT_EQ(Value(d, L"prd"), L"6");
  EXPECT_EQ(Value(d, L"avg"), L"2.5");
  EXPECT_EQ(Value(d, L"min"), L"2");
  // Calculated after total and prd, from their new values.
  EXPECT_EQ(Value(d, L"max"), L"6");
  EXPECT_EQ(StackSize(d), std::make_pair(2u, 0u));

  d->Undo();
  EXPECT_EQ(Value(d, L"b"), L"1");
  EXPECT_EQ(Value(d, L"total"), L"3");
  d->Undo();
  EXPECT_EQ(Value(d, L"a"), L"1");
  EXPECT_EQ(Value(d, L"total"), L"2");
  d->Redo();
  EXPECT_EQ(Value(d, L"a"), L"2");
  EXPECT_EQ(Value(d, L"total"), L"3");
  d->Redo();
  EXPECT_EQ(Value(d, L"total"), L"5");

  // An equal value is still a step; undoing it keeps the value.
  SetValue(document, L"b", L"3");
  EXPECT_EQ(StackSize(d), std::make_pair(3u, 0u));
  d->Undo();
  EXPECT_EQ(Value(d, L"b"), L"3");
  // An empty value clears the field; undo brings it back.
  SetValue(document, L"note", L"");
  SetValue(document, L"note", L"abc");
  SetValue(document, L"note", L"");
  EXPECT_EQ(Value(d, L"note"), L"");
  d->Undo();
  EXPECT_EQ(Value(d, L"note"), L"abc");

  // Every field kind takes its value this way.
  SetValue(document, L"agree", L"Yes");
  EXPECT_EQ(Value(d, L"agree"), L"Yes");
  SetValue(document, L"size", L"large");
  EXPECT_EQ(Value(d, L"size"), L"large");
  SetValue(document, L"colour", L"green");
  EXPECT_EQ(Value(d, L"colour"), L"green");
  d->Undo();
  d->Undo();
  d->Undo();
  EXPECT_EQ(Value(d, L"agree"), L"Off");
}

// Field values as qpdf reads them from a file: full name to value.
std::map<std::string, std::string> QpdfValues(const std::string& path) {
  std::string out;
  mlt::RunTool({"qpdf", "--json=2", "--json-key=acroform", "--no-warn", path}, &out);
  std::map<std::string, std::string> values;
  const auto start = out.find('{');
  if (start == std::string::npos) return values;
  const auto json = nlohmann::json::parse(out.substr(start), nullptr, false);
  if (json.is_discarded()) return values;
  for (const auto& f : json["acroform"]["fields"]) {
    const auto& v = f["value"];
    values[f["fullname"].get<std::string>()] = v.is_string() ? v.get<std::string>() : v.dump();
  }
  return values;
}

std::wstring SaveCopy(BLDocument* document, const std::string& name) {
  const std::string path = mlt::WorkFolder() + "/" + name;
  const std::wstring wide = conv::a2w(path);
  const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), PDSaveCopy, nullptr, wide.c_str(), nullptr,
                                   nullptr, nullptr};
  EXPECT_EQ(mlt::Code([&] { document->Save(&params); }), 0);
  return wide;
}

TEST(FieldValueCommand, SavedCopiesHoldTheNewValuesThenTheOriginalOnes) {
  RegisterCommands();
  const std::string source = kData + "/hyperref-form.pdf";
  const auto original = QpdfValues(source);
  ASSERT_EQ(original.at("a"), "u:1");
  auto document = mlt::Open(source);
  ASSERT_TRUE(document);
  SetValue(document, L"a", L"2");
  SetValue(document, L"b", L"3");
  SetValue(document, L"agree", L"Yes");
  SaveCopy(document.get(), "after-commands.pdf");
  // A copy keeps the undo history.
  EXPECT_EQ(StackSize(document.get()), std::make_pair(3u, 0u));
  auto saved = QpdfValues(mlt::WorkFolder() + "/after-commands.pdf");
  EXPECT_EQ(saved["a"], "u:2");
  EXPECT_EQ(saved["b"], "u:3");
  EXPECT_EQ(saved["total"], "u:5");
  EXPECT_EQ(saved["prd"], "u:6");
  EXPECT_EQ(saved["agree"], "/Yes");
  for (int i = 0; i < 3; ++i) document->Undo();
  SaveCopy(document.get(), "after-undo.pdf");
  auto restored = QpdfValues(mlt::WorkFolder() + "/after-undo.pdf");
  // The calculated fields keep their values from the calculation at undo.
  for (const char* name : {"a", "b", "agree", "when", "note", "size", "colour"})
    EXPECT_EQ(restored[name], original.at(name)) << name;
  EXPECT_EQ(restored["total"], "u:2");
  for (const char* file : {"after-commands.pdf", "after-undo.pdf"}) {
    std::string out;
    EXPECT_EQ(mlt::RunTool({"qpdf", "--check", mlt::WorkFolder() + "/" + file}, &out), 0) << out;
  }
}

TEST(FieldValueCommand, FactoryTasksAndSignatures) {
  RegisterCommands();
  // "runs" counts the calculation passes.
  auto document = MakeForm("signature.pdf", {{"runs", "0", "/C " + Js("event.value = Number(event.value) + 1;"), ""}},
                           {0}, "6 0 R ",
                           {"<< /FT /Sig /T (sig) /Type /Annot /Subtype /Widget /P 4 0 R /F 4 /Rect [300 700 400 720] >>"});
  ASSERT_TRUE(document);
  // Through the document: the signature refuses the value, the form still
  // recalculates, and the step is there to undo.
  SetValue(document, L"sig", L"forged");
  EXPECT_EQ(StackSize(document.get()), std::make_pair(1u, 0u));
  EXPECT_EQ(Value(document.get(), L"runs"), L"1");
  document->Undo();
  EXPECT_EQ(Value(document.get(), L"runs"), L"2");
  document->Redo();
  EXPECT_EQ(Value(document.get(), L"runs"), L"3");
  SaveCopy(document.get(), "signature-after.pdf");
  EXPECT_EQ(QpdfValues(mlt::WorkFolder() + "/signature-after.pdf")["sig"], "null");
  std::string check;
  EXPECT_EQ(mlt::RunTool({"qpdf", "--check", mlt::WorkFolder() + "/signature-after.pdf"}, &check), 0) << check;

  FormFieldSetValueParams params{document, Field(document.get(), L"sig"), L"forged"};
  ASSERT_TRUE(params.field);
  const CommandParams command{17, SetValueAtom(), &params};
  auto factory = _AutoReg_Command::Factory<FormFieldSetValueCommand>::CreateInstance();
  auto* f = static_cast<CommandFactory*>(factory.get());
  Command* raw = nullptr;
  EXPECT_EQ(mlt::Code([&] { f->CreateCommand(0, nullptr, &raw); }), 3);
  f->CreateCommand(0, &command, &raw);
  ASSERT_TRUE(raw);
  auto made = Ptr<Command>::Attach(raw);
  unsigned id = 0, name = 0;
  made->GetUniqueCommandID(&id);
  made->GetCommandName(&name);
  EXPECT_EQ(id, 17u);
  EXPECT_EQ(name, SetValueAtom());
  Task* task = nullptr;
  EXPECT_EQ(made->GetCommandTask(static_cast<CommandTaskType>(2), &task), 1);
  EXPECT_EQ(task, nullptr);
  // The signature keeps no value: the command stores the empty text.
  auto* impl = static_cast<FormFieldSetValueCommand*>(made.get());
  impl->Commit();
  EXPECT_EQ(Value(document.get(), L"sig"), L"");
  impl->Commit();
  EXPECT_EQ(Value(document.get(), L"sig"), L"");
}

// Field values as pikepdf reads them: "name=value" lines of the top-level
// fields.
std::string PikepdfValues(const std::string& path) {
  std::string out;
  mlt::RunTool({"/usr/bin/python3", "-c",
                "import sys, pikepdf\n"
                "with pikepdf.open(sys.argv[1]) as p:\n"
                "    for f in p.Root.AcroForm.Fields: print(f'{f.T}={f.get(\"/V\")}')",
                path},
               &out);
  return out;
}

TEST(FieldValueCommand, ReportlabFormTakesEveryKind) {
  RegisterCommands();
  const std::string source = kData + "/reportlab-form.pdf";
  const std::string original = PikepdfValues(source);
  ASSERT_EQ(original, "name=Ann\nmember=/Off\nplan=/basic\ncity=Oslo\ndays=Mon\n");
  auto document = mlt::Open(source);
  ASSERT_TRUE(document);
  const std::pair<const wchar_t*, const wchar_t*> values[] = {
      {L"name", L"Bob"}, {L"member", L"Yes"}, {L"plan", L"full"}, {L"city", L"Rome"}, {L"days", L"Wed"}};
  for (const auto& [name, value] : values) {
    SetValue(document, name, value);
    EXPECT_EQ(Value(document.get(), name), value) << conv::w2a(name);
  }
  SaveCopy(document.get(), "reportlab-after.pdf");
  EXPECT_EQ(PikepdfValues(mlt::WorkFolder() + "/reportlab-after.pdf"),
            "name=Bob\nmember=/Yes\nplan=/full\ncity=Rome\ndays=Wed\n");
  for (std::size_t i = 0; i < std::size(values); ++i) document->Undo();
  SaveCopy(document.get(), "reportlab-undone.pdf");
  EXPECT_EQ(PikepdfValues(mlt::WorkFolder() + "/reportlab-undone.pdf"), original);
  for (const char* file : {"reportlab-after.pdf", "reportlab-undone.pdf"}) {
    std::string out;
    EXPECT_EQ(mlt::RunTool({"qpdf", "--check", mlt::WorkFolder() + "/" + file}, &out), 0) << out;
  }
}

// A LibreOffice form (libreoffice-form.pdf, from libreoffice-form.fodt by
// `soffice --headless --convert-to pdf`): currency, numeric, date and time
// fields whose format and keystroke scripts are the producer's own calls.
TEST(FieldValueCommand, LibreOfficeFormRunsItsOwnScripts) {
  RegisterCommands();
  const std::string source = kData + "/libreoffice-form.pdf";
  const std::string original = PikepdfValues(source);
  ASSERT_EQ(original, "price=1234.5\ncount=7\nday=\nhour=\n");
  auto document = mlt::Open(source);
  ASSERT_TRUE(document);
  struct Case {
    const wchar_t* field;
    const wchar_t* typed;
    bool accepted;  // at commit
    const wchar_t* shown;
  };
  const Case cases[] = {
      // The producer writes its currency symbol as "\u24", which is no
      // JavaScript escape: that field's scripts do not compile, so the value
      // is shown as stored and every keystroke is taken.
      {L"price", L"1234.5", true, L"1234.5"},
      {L"price", L"12a", true, L"12a"},
      {L"count", L"7", true, L"7.0"},
      {L"count", L"-1234.56", true, L"-1,234.6"},
      {L"count", L"1.2.3", false, L"1.2.3"},
      {L"day", L"3/7/14", true, L"03/07/14"},
      {L"day", L"2/30/14", false, L"2/30/14"},
      {L"hour", L"2:05", true, L"02:05"},
      {L"hour", L"25:00", false, L"25:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(conv::w2a(c.field) + " " + conv::w2a(c.typed));
    const FormFieldHandle field = Field(document.get(), c.field);
    ASSERT_TRUE(field);
    std::wstring change;
    EXPECT_EQ(FieldTriggerEvents::OnModify(document, field, c.typed, change, 0, 0, true), c.accepted);
    std::wstring value = c.typed;
    FieldTriggerEvents::OnFormat(document, field, value);
    EXPECT_EQ(value, c.shown);
  }

  const std::pair<const wchar_t*, const wchar_t*> values[] = {
      {L"price", L"99.9"}, {L"count", L"3"}, {L"day", L"03/07/14"}, {L"hour", L"14:05"}};
  for (const auto& [name, value] : values) SetValue(document, name, value);
  SaveCopy(document.get(), "libreoffice-after.pdf");
  EXPECT_EQ(PikepdfValues(mlt::WorkFolder() + "/libreoffice-after.pdf"),
            "price=99.9\ncount=3\nday=03/07/14\nhour=14:05\n");
  for (std::size_t i = 0; i < std::size(values); ++i) document->Undo();
  SaveCopy(document.get(), "libreoffice-undone.pdf");
  // The date and time fields held an empty text, and hold it again.
  EXPECT_EQ(PikepdfValues(mlt::WorkFolder() + "/libreoffice-undone.pdf"), original);
  for (const char* file : {"libreoffice-after.pdf", "libreoffice-undone.pdf"}) {
    std::string out;
    EXPECT_EQ(mlt::RunTool({"qpdf", "--check", mlt::WorkFolder() + "/" + file}, &out), 0) << out;
  }
}

// --- widget events ---

class RecordingGateway : public SOImpl::CppBLUIGatewayBase<RecordingGateway> {
 public:
  int32_t GetUIInvoker(UIInvoker**) { return 1; }
  int32_t ShowMessageBox(const wchar_t* text, const wchar_t* caption, UIAlertIcon, UIAlertButtons, UIChoice* choice) {
    if (!text || !choice) return 3;
    texts.push_back(text);
    captions.push_back(caption ? caption : L"");
    *choice = kUIChoiceNo;
    return 0;
  }
  int32_t ShowPrintDialog() { return 1; }
  int32_t ShowSaveAsDialog() { return 1; }
  int32_t ShowMailDialog(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) { return 1; }
  std::vector<std::wstring> texts;
  std::vector<std::wstring> captions;
};

class FormView : public pdview::DocumentViewStub<FormView> {
 public:
  explicit FormView(Ptr<BLDocument> document) : document_(std::move(document)) {
    auto made = RecordingGateway::CreateInstance();
    gateway = Ptr<RecordingGateway>::Attach(static_cast<RecordingGateway*>(static_cast<BLUIGateway*>(made.Detach())));
  }
  int32_t GetDocument(BLDocument** out) {
    if (!out) return 3;
    *out = Ptr<BLDocument>(document_).Detach();
    return 0;
  }
  int32_t GetUIGateway(BLUIGateway** out) {
    if (!out) return 3;
    *out = Ptr<BLUIGateway>(gateway.get()).Detach();
    return 0;
  }
  // As the document view shows an alert: the gateway's message box.
  int32_t ShowAlert(const wchar_t* text, const wchar_t* caption, UIAlertIcon icon, UIAlertButtons buttons,
                    UIChoice* choice) {
    return gateway->ShowMessageBox(text, caption, icon, buttons, choice);
  }
  Ptr<RecordingGateway> gateway;

 private:
  Ptr<BLDocument> document_;
};

Ptr<FormView> MakeView(Ptr<BLDocument> document) {
  auto made = FormView::CreateInstance(std::move(document));
  return Ptr<FormView>::Attach(static_cast<FormView*>(static_cast<BLDocumentView*>(made.Detach())));
}

WidgetTriggerEvents::Widget WidgetOf(BLDocument* document, const std::wstring& name) {
  // A field knows its widgets once their page is read.
  _PDPageRec* rawPage = nullptr;
  document->GetPage(0, &rawPage);
  const ZUVI::Page page(rawPage, true);
  int32_t annots = 0;
  if (page) ZUVI_DOC(PDPageGetNumAnnots)(page.get(), &annots);
  const auto field = Field(document, name);
  _PDAnnotRec* raw = nullptr;
  if (field) ZUVI_FORMS(AFPDFieldGetWidget)(field.get(), 0, &raw);
  return WidgetTriggerEvents::Widget(raw, true);
}

// Sets the app object's view, as the document view does when it opens.
void BindView(BLDocument* document, BLDocumentView* view) {
  const auto js = form_plugin::ScriptEngine(form_plugin::Hub());
  const js::Lock lock(js.get());
  const auto context = form_plugin::ScriptContext(document);
  ASSERT_TRUE(context);
  const js::ContextScope scope(context.get());
  JSObject* rawGlobal = nullptr;
  context->GetGlobal(&rawGlobal);
  const auto global = Ptr<JSObject>::Attach(rawGlobal);
  JSValue* rawApp = nullptr;
  global->Get(L"app", &rawApp);
  const auto app = Ptr<JSValue>::Attach(rawApp);
  JSObject* rawObject = nullptr;
  app->ToObject(&rawObject);
  Ptr<JSObject>::Attach(rawObject)->SetInternalField(0, view);
}

TEST(WidgetEvents, MouseUpSetsAnotherFieldAndUriAsksFirst) {
  auto document = MakeForm(
      "widgets.pdf",
      {{"button", "", "/U " + Js("this.getField('out').value = [event.type, event.name, event.targetName,"
                                 " event.target.name, event.value, event.modifier, event.shift].join('|');"),
        ""},
       {"out", "", "", ""},
       {"link", "", "/U << /S /URI /URI (https://example.com/form) >>", ""},
       {"range", "", "/V " + Js("AFRange_Validate(true,0,true,100);"), ""},
       {"quiet", "", "", ""}},
      {});
  ASSERT_TRUE(document);
  auto view = MakeView(document);
  BindView(document.get(), view.get());
  const WidgetTriggerEvents::View v(view.get());
  WidgetTriggerEvents::PerformMouseUp(v, WidgetOf(document.get(), L"button"));
  EXPECT_EQ(Value(document.get(), L"out"), L"Field|Mouse Up|button|button||false|false");
  // No action: nothing happens and no script runs.
  WidgetTriggerEvents::PerformMouseDown(v, WidgetOf(document.get(), L"button"));
  WidgetTriggerEvents::PerformFocus(v, WidgetOf(document.get(), L"quiet"));
  EXPECT_TRUE(view->gateway->texts.empty());
  // A link leaves the document only once the user agrees; this user does not.
  WidgetTriggerEvents::PerformMouseUp(v, WidgetOf(document.get(), L"link"));
  ASSERT_EQ(view->gateway->texts.size(), 1u);
  EXPECT_NE(view->gateway->texts[0].find(L"https://example.com/form"), std::wstring::npos);
  // The event was published for the link all the same.
  EXPECT_EQ(Eval(document.get(), L"[event.name, event.targetName, typeof event.target].join('|')"),
            L"Mouse Up|link|object");
  // app.alert reaches the view: one alert for a value out of range.
  std::wstring value = L"101";
  EXPECT_FALSE(FieldTriggerEvents::OnValidate(document, Field(document.get(), L"range"), value));
  ASSERT_EQ(view->gateway->texts.size(), 2u);
  EXPECT_NE(view->gateway->texts[1].find(L"100"), std::wstring::npos);
  // The message is the box's text and the title its caption; the answer is
  // the button chosen (No: 3).
  EXPECT_EQ(Eval(document.get(), L"app.alert({cMsg: 'body', cTitle: 'head', nType: 2})"), L"3");
  ASSERT_EQ(view->gateway->texts.size(), 3u);
  EXPECT_EQ(view->gateway->texts[2], L"body");
  EXPECT_EQ(view->gateway->captions[2], L"head");
}

// A widget's annotation by its index on the first page.
WidgetTriggerEvents::Widget AnnotAt(BLDocument* document, int32_t index) {
  _PDPageRec* rawPage = nullptr;
  document->GetPage(0, &rawPage);
  const ZUVI::Page page(rawPage, true);
  _PDAnnotRec* raw = nullptr;
  if (page) ZUVI_DOC(PDPageGetAnnot)(page.get(), index, &raw);
  return WidgetTriggerEvents::Widget(raw, true);
}

// A field without a name or export value, and a widget whose field was
// removed, still publish their event: empty names, and a target of their own.
TEST(WidgetEvents, NamelessAndFieldlessWidgets) {
  const std::string report = "getField('out').value = [event.name, event.targetName, event.value, typeof event.target,"
                             " (function () { try { return event.target.name; } catch (e) { return 'threw'; } })()]"
                             ".join('|');";
  auto document = MakeForm("nameless-widgets.pdf", {{"out", "", "", ""}, {"gone", "", "/D " + Js(report), ""}}, {},
                           "7 0 R ",
                           {"<< /FT /Tx /Type /Annot /Subtype /Widget /P 4 0 R /F 4 /Rect [50 500 250 520]"
                            " /AA << /U " + Js(report) + " >> >>"});
  ASSERT_TRUE(document);
  auto view = MakeView(document);
  const WidgetTriggerEvents::View v(view.get());
  WidgetTriggerEvents::PerformMouseUp(v, AnnotAt(document.get(), 2));
  EXPECT_EQ(Value(document.get(), L"out"), L"Mouse Up|||object|");
  const auto widget = WidgetOf(document.get(), L"gone");
  ASSERT_TRUE(widget);
  _PDDocRec* doc = nullptr;
  document->GetPDDoc(&doc);
  ZUVI_FORMS(PDDocRemoveAFField)(doc, Field(document.get(), L"gone").get());
  WidgetTriggerEvents::PerformMouseDown(v, widget);
  EXPECT_EQ(Value(document.get(), L"out"), L"Mouse Down|||object|threw");
}

TEST(WidgetEvents, WithoutAScriptContextTheLockIsGivenBack) {
  auto document = MakeForm("no-context.pdf", {{"button", "", "/U " + Js("1;"), ""}}, {});
  ASSERT_TRUE(document);
  // A view of another document object whose script context is missing.
  class Contextless : public pdview::DocumentViewStub<Contextless> {
   public:
    int32_t GetDocument(BLDocument** out) {
      *out = nullptr;
      return 0;
    }
  };
  auto made = Contextless::CreateInstance();
  const WidgetTriggerEvents::View view(static_cast<BLDocumentView*>(made.get()));
  const auto failure =
      mlt::FailureOf([&] { WidgetTriggerEvents::PerformMouseUp(view, WidgetOf(document.get(), L"button")); });
  EXPECT_EQ(failure.code, 2);
  EXPECT_EQ(failure.message, L"Not initialized");
  EXPECT_EQ(failure.function, "_PerformWidgetEvent");
  std::atomic<bool> locked{false};
  std::thread other([&] {
    const auto js = form_plugin::ScriptEngine(form_plugin::Hub());
    const js::Lock lock(js.get());
    locked = true;
  });
  other.join();
  EXPECT_TRUE(locked);
}

// --- widget objects ---

class Counted : public WidgetCommand {
 public:
  explicit Counted(std::vector<int>* log, int id) : log_(log), id_(id) {}
  void Do() override { log_->push_back(id_); }
  void Redo() override { log_->push_back(id_); }
  void Undo() override { log_->push_back(-id_); }

 private:
  std::vector<int>* log_;
  int id_;
};

TEST(WidgetObjects, HistoryWithCursorAndSignal) {
  auto document = MakeForm("widget-object.pdf", {{"t", "x", "", " /MK << /BC [1 0 0] /BG [0 0 1] /R 90 >>"}}, {});
  ASSERT_TRUE(document);
  WidgetObj object(document, 0, WidgetOf(document.get(), L"t"));
  std::vector<std::pair<bool, bool>> signals;
  std::vector<int> log;
  boost::signals2::scoped_connection connection =
      object.UndoRedoChanged.connect([&](bool u, bool r) { signals.emplace_back(u, r); });

  object.ClearUndoRedoStack();
  EXPECT_EQ(signals.back(), std::make_pair(false, false));
  for (int i = 1; i <= 3; ++i) object.DoCommand(std::make_shared<Counted>(&log, i));
  object.Undo();
  object.Undo();
  EXPECT_TRUE(object.CanUndo());
  EXPECT_TRUE(object.CanRedo());
  EXPECT_EQ(signals.back(), std::make_pair(true, true));
  object.Undo();
  EXPECT_EQ(signals.back(), std::make_pair(false, true));
  object.Redo();
  EXPECT_EQ(signals.back(), std::make_pair(true, true));
  object.DoCommand(std::make_shared<Counted>(&log, 4));
  EXPECT_EQ(signals.back(), std::make_pair(true, false));
  EXPECT_FALSE(object.CanRedo());
  object.Undo();
  object.Undo();
  EXPECT_FALSE(object.CanUndo());
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3, -3, -2, -1, 1, 4, -4, -1}));

  // No length limit: a thousand commands undone one by one.
  object.ClearUndoRedoStack();
  log.clear();
  for (int i = 1; i <= 1000; ++i) object.DoCommand(std::make_shared<Counted>(&log, i));
  int undone = 0;
  while (object.CanUndo()) {
    object.Undo();
    ++undone;
  }
  EXPECT_EQ(undone, 1000);
  EXPECT_EQ(log.back(), -1);

  // Geometry and look of the widget.
  const SLRectF rect = object.GetRect();
  EXPECT_FLOAT_EQ(rect.x1, 50);
  EXPECT_EQ(object.GetRotate(), 90);
  EXPECT_EQ(object.GetBorderColor() & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(object.GetBackgroundColor() & 0xFFFFFF, 0x0000FFu);
}

// A command whose Do throws leaves the history as it was.
TEST(WidgetObjects, FailingDoChangesNothing) {
  auto document = MakeForm("widget-throw.pdf", {{"t", "x", "", ""}}, {});
  ASSERT_TRUE(document);
  WidgetObj object(document, 0, WidgetOf(document.get(), L"t"));
  class Throws : public WidgetCommand {
    void Do() override { throw std::runtime_error("refused"); }
    void Redo() override {}
    void Undo() override {}
  };
  EXPECT_THROW(object.DoCommand(std::make_shared<Throws>()), std::runtime_error);
  EXPECT_FALSE(object.CanUndo());
  // A failing Undo leaves the cursor moved back and announces nothing.
  class UndoThrows : public WidgetCommand {
    void Do() override {}
    void Redo() override {}
    void Undo() override { throw std::runtime_error("refused"); }
  };
  int signals = 0;
  boost::signals2::scoped_connection connection = object.UndoRedoChanged.connect([&](bool, bool) { ++signals; });
  object.DoCommand(std::make_shared<UndoThrows>());
  EXPECT_EQ(signals, 1);
  EXPECT_THROW(object.Undo(), std::runtime_error);
  EXPECT_EQ(signals, 1);
  EXPECT_FALSE(object.CanUndo());
  EXPECT_TRUE(object.CanRedo());
  std::wstring value = L"v";
  EXPECT_TRUE(object.OnValidate(value));
  object.OnFormat(value);
  EXPECT_EQ(value, L"v");
}

}  // namespace
