// The script handler's calls of the scripting service in their order, with
// a stand-in service: the lock and the entered context are given back on
// every way out.
#include <dlfcn.h>

#include "ActionTestSupport.h"
#include "Actions.h"

namespace {

using at::ActionDoc;
using ct::Code;
using ct::Ptr;

struct Fixture {
  Fixture() {
    static const bool registered = [] {
      EXPECT_EQ(ServiceProviderRegService("JSService", "FakeJSService", "../tests/fixtures/controller-logic-fake-js.so",
                                          "single", 0),
                0);
      return true;
    }();
    (void)registered;
    module = dlopen((std::string(ORLO_STAGE_DIR) + "/tests/fixtures/controller-logic-fake-js.so").c_str(), RTLD_NOW);
  }
  ~Fixture() {
    if (module) dlclose(module);
  }
  std::string Log() {
    auto fn = module ? reinterpret_cast<const char* (*)()>(dlsym(module, "fake_js_log")) : nullptr;
    return fn ? fn() : "(no fixture)";
  }
  Ptr<JSContext> NewContext() {
    auto fn = module ? reinterpret_cast<JSContext* (*)()>(dlsym(module, "fake_js_make_context")) : nullptr;
    return fn ? Ptr<JSContext>::Attach(fn()) : Ptr<JSContext>();
  }
  void* module = nullptr;
};

TEST(ActionJavaScriptOrder, LockEnterCompileRunExitUnlock) {
  Fixture f;
  ASSERT_TRUE(f.module);
  auto handler = controller_logic::CreatePDActionJavaScriptHandler();
  for (const char* script : {"ok", "fail"}) {
    SCOPED_TRACE(script);
    ActionDoc d({at::LinkTo(6), std::string("<< /S /JavaScript /JS (") + script + ") >>"});
    ASSERT_TRUE(d.ok());
    d.doc->SetScriptContext(f.NewContext());
    f.Log();
    EXPECT_EQ(Code([&] { return handler->Execute(d.view.get(), d.LinkAction().get()); }),
              std::string(script) == "fail" ? 2 : 0);
    EXPECT_EQ(f.Log(), "Lock;Enter;Compile;Run;Exit;Unlock;");
  }
  // Without a context nothing is entered or compiled, and the lock goes back.
  ActionDoc d({at::LinkTo(6), "<< /S /JavaScript /JS (ok) >>"});
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(Code([&] { return handler->Execute(d.view.get(), d.LinkAction().get()); }), 2);
  EXPECT_EQ(f.Log(), "Lock;Unlock;");
}

}  // namespace
