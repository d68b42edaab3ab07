// JavaScript actions through the real scripting service in a document's
// script context, named actions on a test view and gateway, and form resets.
#include <dlfcn.h>

#include "ActionTestSupport.h"
#include "Actions.h"
#include "bl/BLScripting.h"
#include "support-proxy/typed-settings/Options.h"

namespace {

using at::ActionDoc;
using at::TestGateway;
using ct::Code;
using ct::Ptr;

Ptr<BLPDActionService> Actions() { return ct::Service<BLPDActionService>("BLPDActionService"); }

// A string literal of PDF text.
std::string Js(const std::string& script, const std::string& next = "") {
  return "<< /S /JavaScript /JS (" + script + ")" + (next.empty() ? "" : " /Next " + next) + " >>";
}

// A document with a script context of its own, whose globals the test reads.
struct Scripted : ActionDoc {
  explicit Scripted(const std::vector<std::string>& objects, bool withContext = true) : ActionDoc(objects) {
    js = ct::Service<JSService>("JSService");
    auto logic = ct::Service<ScriptLogicService>("ScriptLogicService");
    if (!js || !logic || logic->Initialize() != 0) return;
    JSContext* raw = nullptr;
    logic->CreateContextForDocument(&raw);
    context = Ptr<JSContext>::Attach(raw);
    if (withContext && doc) doc->SetScriptContext(context);
  }
  // The global's value as text, or "(none)".
  std::string Global(const wchar_t* name) {
    _JSLockRec* lock = nullptr;
    js->Lock(&lock);
    context->Enter();
    std::string out = "(none)";
    JSObject* rawGlobal = nullptr;
    context->GetGlobal(&rawGlobal);
    auto global = Ptr<JSObject>::Attach(rawGlobal);
    JSValue* rawValue = nullptr;
    if (global) global->Get(name, &rawValue);
    auto value = Ptr<JSValue>::Attach(rawValue);
    if (value) {
      wchar_t buf[64] = {};
      uint32_t length = 0;
      if (value->ToString(buf, 63, &length) == 0) out = conv::w2a(std::wstring(buf, length));
    }
    context->Exit();
    js->Unlock(lock);
    return out;
  }
  Ptr<JSService> js;
  Ptr<JSContext> context;
};

struct Options {
  explicit Options(bool enabled) : old(__TypeSettingOptions::Instance()->General.EnableJavaScript.Value()) {
    __TypeSettingOptions::Instance()->General.EnableJavaScript.Value(enabled);
  }
  ~Options() { __TypeSettingOptions::Instance()->General.EnableJavaScript.Value(old); }
  bool old;
};

TEST(ActionJavaScript, AScriptRunsInTheDocumentsContext) {
  Scripted s({at::LinkTo(6), Js("var answer = 6 * 7;", "7 0 R"), "<< /S /Named /N /NextPage >>"});
  ASSERT_TRUE(s.ok() && s.context);
  EXPECT_EQ(Actions()->Execute(s.view.get(), s.LinkAction().get()), 0);
  EXPECT_EQ(s.Global(L"answer"), "42");
  EXPECT_EQ(s.view->nextPages, 1);
}

TEST(ActionJavaScript, DisabledMissingOrBrokenScriptsRunNothing) {
  auto handler = controller_logic::CreatePDActionJavaScriptHandler();
  {
    Options off(false);
    Scripted s({at::LinkTo(6), Js("var answer = 1;")});
    ASSERT_TRUE(s.ok() && s.context);
    EXPECT_EQ(handler->Execute(s.view.get(), s.LinkAction().get()), 0);
    EXPECT_EQ(s.Global(L"answer"), "(none)");
  }
  Scripted noContext({at::LinkTo(6), Js("var answer = 1;")}, false);
  ASSERT_TRUE(noContext.ok());
  EXPECT_EQ(Code([&] { return handler->Execute(noContext.view.get(), noContext.LinkAction().get()); }), 2);
  EXPECT_EQ(noContext.Global(L"answer"), "(none)");
  Scripted broken({at::LinkTo(6), Js("var answer = ;")});
  ASSERT_TRUE(broken.ok());
  EXPECT_EQ(Code([&] { return handler->Execute(broken.view.get(), broken.LinkAction().get()); }), 2);
  EXPECT_EQ(Code([&] { return handler->Execute(nullptr, broken.LinkAction().get()); }), 3);
  // A script with NUL characters ends at the first; one that throws fails.
  Scripted nul({at::LinkTo(6), Js(std::string("var answer = 5;\\000 syntax error"))});
  ASSERT_TRUE(nul.ok());
  EXPECT_EQ(handler->Execute(nul.view.get(), nul.LinkAction().get()), 0);
  EXPECT_EQ(nul.Global(L"answer"), "5");
  Scripted throws({at::LinkTo(6), Js("throw new Error\\(1\\);")});
  ASSERT_TRUE(throws.ok());
  EXPECT_EQ(Code([&] { return handler->Execute(throws.view.get(), throws.LinkAction().get()); }), 2);
}

TEST(ActionJavaScript, AnEndlessScriptEndsItsChain) {
  Scripted s({at::LinkTo(6), Js("for\\(;;\\){}", "7 0 R"), "<< /S /Named /N /NextPage >>"});
  ASSERT_TRUE(s.ok() && s.context);
  using SetLimits = void (*)(uint32_t, uint64_t);
  void* module = dlopen((std::string(ORLO_STAGE_DIR) + "/Frameworks/script-logic.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr);
  auto setLimits = reinterpret_cast<SetLimits>(dlsym(module, "ScriptLogicSetLimitsForTesting"));
  ASSERT_NE(setLimits, nullptr);
  constexpr uint32_t kBudgetMs = 200;
  setLimits(kBudgetMs, 0);
  EXPECT_EQ(Actions()->Execute(s.view.get(), s.LinkAction().get()), 0);
  setLimits(0, 0);
  dlclose(module);
  EXPECT_EQ(s.view->nextPages, 0);
}

TEST(ActionNamed, TheFourCommandsAndTheOthers) {
  const struct {
    const char* name;
    int prints, saves, next, prev;
  } cases[] = {{"Print", 1, 0, 0, 0},    {"SaveAs", 0, 1, 0, 0},   {"NextPage", 0, 0, 1, 0},
               {"PrevPage", 0, 0, 0, 1}, {"FirstPage", 0, 0, 0, 0}, {"NoSuchCommand", 0, 0, 0, 0}};
  auto handler = controller_logic::CreatePDActionNamedHandler();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ActionDoc d({at::LinkTo(6), std::string("<< /S /Named /N /") + c.name + " >>"});
    ASSERT_TRUE(d.ok());
    d.view->gateway = TestGateway::Make(kUIChoiceNone);
    EXPECT_EQ(handler->Execute(d.view.get(), d.LinkAction().get()), 0);
    EXPECT_EQ(d.view->gateway->prints, c.prints);
    EXPECT_EQ(d.view->gateway->saves, c.saves);
    EXPECT_EQ(d.view->nextPages, c.next);
    EXPECT_EQ(d.view->prevPages, c.prev);
    EXPECT_TRUE(d.view->gateway->texts.empty());
    EXPECT_EQ(Code([&] { return handler->Execute(nullptr, d.LinkAction().get()); }), 3);
  }
  for (const char* name : {"Print", "SaveAs"}) {
    ActionDoc d({at::LinkTo(6), std::string("<< /S /Named /N /") + name + " >>"});
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(Code([&] { return handler->Execute(d.view.get(), d.LinkAction().get()); }), 2);
  }
}

TEST(ActionResetForm, ArgumentsDocumentAndTheFormsInterface) {
  ActionDoc d({at::LinkTo(6), "<< /S /ResetForm /Fields [(a) (b)] /Flags 1 >>"});
  ASSERT_TRUE(d.ok());
  auto handler = controller_logic::CreateBLPDActionResetFormHandler();
  EXPECT_EQ(Code([&] { return handler->Execute(nullptr, d.LinkAction().get()); }), 3);
  EXPECT_EQ(Code([&] { return handler->Execute(d.view.get(), nullptr); }), 3);
  auto bare = at::ActionView::Make(Ptr<BLDocument>());
  EXPECT_EQ(Code([&] { return handler->Execute(bare.get(), d.LinkAction().get()); }), 2);
  // The forms interface reads the action's list and resets (a document
  // without those fields has nothing to change).
  EXPECT_EQ(handler->Execute(d.view.get(), d.LinkAction().get()), 0);
}

}  // namespace
