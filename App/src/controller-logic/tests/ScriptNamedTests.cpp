// JavaScript actions through the real scripting service in a document's
// script context, named actions on a test view and gateway, and form resets.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <map>

#include "ActionTestSupport.h"
#include "Actions.h"
#include "ProbedScriptLogic.h"
#include "bl/BLScripting.h"
#include "support-proxy/typed-settings/Options.h"

namespace {

// Every test of this program runs the probed build of the scripting module.
class ProbedScriptLogic : public ::testing::Environment {
 public:
  // A fatal failure here makes googletest skip the tests, so none of them runs against another
  // build of the module.
  void SetUp() override { ASSERT_TRUE(probed_script_logic::Use()); }
};
::testing::Environment* const kProbedScriptLogic = ::testing::AddGlobalTestEnvironment(new ProbedScriptLogic);

using at::ActionDoc;
using at::TestGateway;
using ct::Code;
using ct::Ptr;

// The service runs an action with its /Next chain and returns 0 even when a script in it fails, so
// tests that need the failure code call the handler directly.
Ptr<BLPDActionService> Actions() { return ct::Service<BLPDActionService>("BLPDActionService"); }

// A string literal of PDF text.
std::string Js(const std::string& script, const std::string& next = "") {
  // The script goes in unescaped, so callers write PDF escapes themselves: "\\(" in C++ is \( in
  // the file. Js("x", "7 0 R") gives << /S /JavaScript /JS (x) /Next 7 0 R >>.
  return "<< /S /JavaScript /JS (" + script + ")" + (next.empty() ? "" : " /Next " + next) + " >>";
}

// A document with a script context of its own, whose globals the test reads.
struct Scripted : ActionDoc {
  // The tests here pass a link to object 6 first, so the second string is object 6, the link's
  // action, and the third and fourth are 7 and 8, the targets of /Next and /JS references.
  explicit Scripted(const std::vector<std::string>& objects, bool withContext = true) : ActionDoc(objects) {
    js = ct::Service<JSService>("JSService");
    auto logic = ct::Service<ScriptLogicService>("ScriptLogicService");
    // An early return leaves context empty, which a test sees by asserting s.context. Global needs
    // both js and context to be set.
    if (!js || !logic || logic->Initialize() != 0) return;
    JSContext* raw = nullptr;
    logic->CreateContextForDocument(&raw);
    context = Ptr<JSContext>::Attach(raw);
    // Without withContext the context still exists but the document does not know it. The handler
    // then finds none, while Global can still show that no variable was set.
    if (withContext && doc) doc->SetScriptContext(context);
  }
  // The global's value as text, or "(none)".
  std::string Global(const wchar_t* name) {
    _JSLockRec* lock = nullptr;
    js->Lock(&lock);
    // The context is entered under the service's lock, and the two are given back in reverse order
    // below. Nothing returns in between, so a missing value cannot leave the lock held.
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
      // The text is replaced only when the conversion succeeds, so a missing global or a failed
      // ToString both read as "(none)". The buffer has room for 63 characters and a closing zero.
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
  // The old value is read in the initializer, before the body overwrites it. The destructor puts
  // it back even when a failed ASSERT leaves the test early.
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
  // The page move is object 7, reached only through the script's /Next, so a count of 1 shows that
  // the chain went on after the script.
  EXPECT_EQ(s.view->nextPages, 1);
}

TEST(ActionJavaScript, DisabledMissingOrBrokenScriptsRunNothing) {
  auto handler = controller_logic::CreatePDActionJavaScriptHandler();
  {
    // The option must stay off until Execute has returned. The block ends its life there, so the
    // cases below run with the earlier setting again.
    Options off(false);
    Scripted s({at::LinkTo(6), Js("var answer = 1;")});
    ASSERT_TRUE(s.ok() && s.context);
    // A disabled script counts as success, 0, unlike a missing context or a broken script, which
    // give 2.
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
  // The script is broken here too, yet the answer is 3 and not 2: the missing view is reported
  // ahead of the script's own failure.
  EXPECT_EQ(Code([&] { return handler->Execute(nullptr, broken.LinkAction().get()); }), 3);
  // A script with NUL characters ends at the first; one that throws fails.
  Scripted nul({at::LinkTo(6), Js(std::string("var answer = 5;\\000 syntax error"))});
  ASSERT_TRUE(nul.ok());
  // "\\000" reaches the PDF as the octal escape \000, a NUL. The words after it would not compile,
  // so 0 shows that they were cut off.
  EXPECT_EQ(handler->Execute(nul.view.get(), nul.LinkAction().get()), 0);
  EXPECT_EQ(nul.Global(L"answer"), "5");
  Scripted throws({at::LinkTo(6), Js("throw new Error\\(1\\);")});
  ASSERT_TRUE(throws.ok());
  // This script compiles and fails only when run; the handler gives 2 for both kinds of failure.
  EXPECT_EQ(Code([&] { return handler->Execute(throws.view.get(), throws.LinkAction().get()); }), 2);
}

TEST(ActionJavaScript, ScriptStreamsFullOfNulCharacters) {
  // A stream's text ends at its first NUL: nothing before it runs nothing
  // and the chain goes on; a UTF-16 text, whose bytes are half NULs, runs.
  std::string utf16 = "\xFE\xFF";
  // After the big-endian byte order mark, an ASCII character becomes a zero byte and itself: 'v'
  // is 00 76. The one-character string is needed because the literal "\0" would append nothing.
  for (char c : std::string("var answer = 11;")) utf16 += std::string(1, '\0') + c;
  const struct {
    std::string script;
    const char* answer;
  } cases[] = {
      {std::string(3, '\0') + "var answer = 9;", "(none)"},
      {"var answer = 9;" + std::string(std::size_t{1} << 20, '\0') + "syntax error", "9"},
      {utf16, "11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // size() counts embedded NULs, as /Length must. The second case has 15 + 1048576 + 12 =
    // 1048603 bytes, and the UTF-16 one 2 + 2 * 16 = 34.
    const std::string stream =
        "<< /Length " + std::to_string(c.script.size()) + " >>\nstream\n" + c.script + "\nendstream";
    Scripted s({at::LinkTo(6), "<< /S /JavaScript /JS 7 0 R /Next 8 0 R >>", stream, "<< /S /Named /N /NextPage >>"});
    ASSERT_TRUE(s.ok() && s.context);
    EXPECT_EQ(Actions()->Execute(s.view.get(), s.LinkAction().get()), 0);
    EXPECT_EQ(s.Global(L"answer"), c.answer);
    EXPECT_EQ(s.view->nextPages, 1);
  }
}

TEST(ActionJavaScript, AnEndlessScriptEndsItsChain) {
  Scripted s({at::LinkTo(6), Js("for\\(;;\\){}", "7 0 R"), "<< /S /Named /N /NextPage >>"});
  ASSERT_TRUE(s.ok() && s.context);
  const auto setLimits = probed_script_logic::Loaded().setLimits;
  ASSERT_NE(setLimits, nullptr);
  constexpr uint32_t kBudgetMs = 200;
  // The loop has no end of its own, so this budget is what lets Execute return.
  setLimits(kBudgetMs, 0);
  EXPECT_EQ(Actions()->Execute(s.view.get(), s.LinkAction().get()), 0);
  setLimits(0, 0);
  // A script stopped by the limit ends the chain, whereas the empty script in the test above lets
  // it go on.
  EXPECT_EQ(s.view->nextPages, 0);
}

TEST(ActionJavaScript, AHundredMegabyteScriptEndsItsChainWithoutRunning) {
  // A comment of 100 MB after an assignment, in a stream: never run.
  constexpr std::size_t kScriptBytes = std::size_t{100} << 20;
  // The trailing // makes the filler a comment, so the script is valid at any length. An unset
  // answer therefore points to its size and not to a syntax error.
  std::string script = "var answer = 1; //";
  // The size includes the 18 characters already there: 104857600 bytes in total, 104857582 of them
  // filler.
  script.resize(kScriptBytes, 'x');
  const std::string stream = "<< /Length " + std::to_string(script.size()) + " >>\nstream\n" + script + "\nendstream";
  // Assigning an empty string lets go of the 100 MB buffer before the document is built; clear()
  // would usually keep the capacity.
  script = std::string();
  Scripted s({at::LinkTo(6), "<< /S /JavaScript /JS 7 0 R /Next 8 0 R >>", stream, "<< /S /Named /N /NextPage >>"});
  ASSERT_TRUE(s.ok() && s.context);
  auto handler = controller_logic::CreatePDActionJavaScriptHandler();
  EXPECT_EQ(Code([&] { return handler->Execute(s.view.get(), s.LinkAction().get()); }), 2);
  // The same failure through the service: the result is 0, and only the page count shows that the
  // chain stopped.
  EXPECT_EQ(Actions()->Execute(s.view.get(), s.LinkAction().get()), 0);
  EXPECT_EQ(s.view->nextPages, 0);
  EXPECT_EQ(s.Global(L"answer"), "(none)");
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
    // A new gateway for each case starts the print and save counts at zero.
    d.view->gateway = TestGateway::Make(kUIChoiceNone);
    EXPECT_EQ(handler->Execute(d.view.get(), d.LinkAction().get()), 0);
    EXPECT_EQ(d.view->gateway->prints, c.prints);
    EXPECT_EQ(d.view->gateway->saves, c.saves);
    EXPECT_EQ(d.view->nextPages, c.next);
    EXPECT_EQ(d.view->prevPages, c.prev);
    EXPECT_TRUE(d.view->gateway->texts.empty());
    EXPECT_EQ(Code([&] { return handler->Execute(nullptr, d.LinkAction().get()); }), 3);
  }
  // These views have no gateway, which printing and saving need, so both give 2. The page commands
  // count on the view itself and work without one, as the script chains above show.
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
  // A view without a document is a failure, 2, while a null view or action is a bad argument, 3.
  auto bare = at::ActionView::Make(Ptr<BLDocument>());
  EXPECT_EQ(Code([&] { return handler->Execute(bare.get(), d.LinkAction().get()); }), 2);
  // The forms interface reads the action's list and resets (a document
  // without those fields has nothing to change).
  EXPECT_EQ(handler->Execute(d.view.get(), d.LinkAction().get()), 0);
}

// A one-page form: a link whose action is object 9 over four fields, each
// with a value that differs from its default: text fields a, c and d and
// the check box b, on "Yes" where its default is "Off".
std::string FormPdf(const std::string& action) {
  // Position gives the object number: the catalog is 1, the link 4, fields a to d are 5 to 8, the
  // action 9, the font 10 and the check box's appearance 11. Inserting an object shifts the
  // references here and the numbers in objectOf.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R 7 0 R 8 0 R] "
      "/DR << /Font << /Helv 10 0 R >> >> /DA (/Helv 0 Tf 0 g) >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] >>",
      at::LinkTo(9),
      "<< /T (a) /FT /Tx /V (typed a) /DV (default a) /Subtype /Widget /Rect [10 100 90 120] /P 3 0 R "
      "/DA (/Helv 10 Tf 0 g) >>",
      "<< /T (b) /FT /Btn /V /Yes /DV /Off /AS /Yes /Subtype /Widget /Rect [100 100 115 115] /P 3 0 R "
      "/AP << /N << /Yes 11 0 R /Off 11 0 R >> >> >>",
      "<< /T (c) /FT /Tx /V (typed c) /DV (default c) /Subtype /Widget /Rect [10 130 90 150] /P 3 0 R "
      "/DA (/Helv 10 Tf 0 g) >>",
      "<< /T (d) /FT /Tx /V (typed d) /DV (default d) /Subtype /Widget /Rect [10 160 90 180] /P 3 0 R "
      "/DA (/Helv 10 Tf 0 g) >>",
      action,
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 15 15] /Length 0 >>\nstream\n\nendstream"};
  return ct::PdfOfObjects(objects);
}

nlohmann::json QpdfObjects(const std::string& path) {
  std::string text;
  // Error output joins the same pipe, so a message from qpdf, or from the shell when qpdf is
  // absent, spoils the JSON and the result is null.
  if (FILE* pipe = popen(("qpdf --json=2 --json-key=qpdf '" + path + "' 2>&1").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
  }
  const auto json = nlohmann::json::parse(text, nullptr, false);
  // Parsing without exceptions yields a discarded value on bad text. In version 2 of qpdf's JSON
  // the "qpdf" array holds a header first and the objects second, hence index 1.
  return json.is_discarded() || !json.contains("qpdf") ? nlohmann::json() : json["qpdf"][1];
}

TEST(ActionResetForm, TheListedOrTheOtherOrEveryFieldGoesBackToItsDefaultInTheSavedFile) {
  const std::map<std::string, int> objectOf = {{"a", 5}, {"b", 6}, {"c", 7}, {"d", 8}};
  const struct {
    const char* action;
    std::vector<std::string> reset;
  } cases[] = {
      {"<< /S /ResetForm /Fields [(a) (b)] >>", {"a", "b"}},
      {"<< /S /ResetForm /Fields [(a) (b)] /Flags 1 >>", {"c", "d"}},
      {"<< /S /ResetForm /Fields [6 0 R (c)] /Flags 0 >>", {"b", "c"}},
      {"<< /S /ResetForm >>", {"a", "b", "c", "d"}},
      // Missing fields reset nothing, and the exclude sense over them everything.
      {"<< /S /ResetForm /Fields [(nosuch) (a.b)] >>", {}},
      {"<< /S /ResetForm /Fields [(nosuch)] /Flags 1 >>", {"a", "b", "c", "d"}},
  };
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    const std::string pdf = FormPdf(c.action);
    auto doc = ct::TestDocument::FromText(pdf);
    ASSERT_TRUE(doc && doc->ok());
    _PDPageRec* rawPage = nullptr;
    ASSERT_EQ(doc->GetPage(0, &rawPage), 0);
    const ZUVI::Page page(rawPage, true);
    // The link among the page's annotations, in the model's order.
    at::ActionW action;
    int32_t count = 0;
    at::Fn<PDPageGetNumAnnots_Proc>(PDPageGetNumAnnots_Slot)(page.get(), &count);
    // The search stops at the first annotation that yields a link action; the others are passed
    // over by their nonzero code or empty action.
    for (int32_t k = 0; k < count && !action; ++k) {
      _PDAnnotRec* rawAnnot = nullptr;
      at::Fn<PDPageGetAnnot_Proc>(PDPageGetAnnot_Slot)(page.get(), k, &rawAnnot);
      const at::AnnotW annot(rawAnnot, true);
      _PDActionRec* rawAction = nullptr;
      if (at::Fn<PDLinkAnnotGetAction_Proc>(PDLinkAnnotGetAction_Slot)(annot.get(), &rawAction) == 0)
        action = at::ActionW(rawAction, true);
    }
    ASSERT_TRUE(action);
    auto view = at::ActionView::Make(Ptr<BLDocument>(doc.get()));
    EXPECT_EQ(controller_logic::CreateBLPDActionResetFormHandler()->Execute(view.get(), action.get()), 0);

    const std::string saved = (dt::Library::The().work / ("reset-" + std::to_string(++serial) + ".pdf")).string();
    const std::wstring wide = conv::a2w(saved);
    // The parameters keep only a pointer to the path, so wide must outlive the save. The reset is
    // checked in this saved copy, not in the open document.
    const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), PDSaveCopy, nullptr, wide.c_str(), nullptr, nullptr,
                                     nullptr};
    ASSERT_EQ(at::Fn<PDDocSave_Proc>(PDDocSave_Slot)(doc->doc(), &params), 0);
    const auto objects = QpdfObjects(saved);
    ASSERT_TRUE(objects.is_object()) << "qpdf reads no objects from " << saved;
    for (const auto& [name, number] : objectOf) {
      SCOPED_TRACE(name);
      const std::string key = "obj:" + std::to_string(number) + " 0 R";
      ASSERT_TRUE(objects.contains(key));
      const auto& field = objects[key]["value"];
      // The const operator[] below requires the key to exist, so /DV is asserted before it is
      // read.
      ASSERT_TRUE(field.contains("/DV"));
      const bool reset = std::find(c.reset.begin(), c.reset.end(), name) != c.reset.end();
      if (reset) {
        // A missing /V reads as null and fails the comparison without throwing.
        EXPECT_EQ(field.value("/V", nlohmann::json()), field["/DV"]);
        if (name == "b") {
          // The check box has its appearance state apart from its value, so a reset must move /AS
          // to /Off along with /V.
          EXPECT_EQ(field.value("/AS", nlohmann::json()), "/Off");
        }
      } else {
        // qpdf writes a text string with the prefix "u:" and a name with its slash, so field a is
        // expected as "u:typed a" and the check box as "/Yes".
        const std::string typed = name == "b" ? "/Yes" : "u:typed " + name;
        EXPECT_EQ(field.value("/V", nlohmann::json()), typed);
        if (name == "b") {
          EXPECT_EQ(field.value("/AS", nlohmann::json()), "/Yes");
        }
      }
    }
  }
}

}  // namespace
