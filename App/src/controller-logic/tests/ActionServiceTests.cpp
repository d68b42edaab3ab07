// The PDF action service of the controller-logic module through the real
// provider: the walk of an action with its /Next chain and inserted
// children, the handler table, and the GoTo handler on a test view.
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "ActionTestSupport.h"
#include "Actions.h"
#include "support-proxy/atom_of.h"

namespace {

using at::ActionDoc;
using at::ActionW;
using at::Recorder;
using at::Uri;
using ct::Code;
using ct::Ptr;
using Log = std::vector<std::string>;

// The tests assume that separate calls reach one handler table: Record registers through one call,
// and a later Execute made through another runs that recorder.
Ptr<BLPDActionService> Actions() { return ct::Service<BLPDActionService>("BLPDActionService"); }

// Puts a recorder over the URI handler for the test and the built-in one
// back afterwards.
class ActionWalk : public ::testing::Test {
 protected:
  // May be called again within a test: the new recorder replaces the old one but writes to the
  // same log, which is not cleared here. The pointer from Make dies at the end of the statement,
  // so the recorder lives on only by the reference the service keeps.
  void Record(std::map<std::string, int32_t> results = {}) {
    ASSERT_EQ(Actions()->RegisterPDActionHandler(SL::AtomOf("URI"), Recorder::Make(&log, std::move(results)).get()), 0);
  }
  // Runs even after a failed ASSERT ends the test body. A recorder left in the table would keep a
  // pointer to a log that is destroyed with the fixture.
  void TearDown() override {
    Actions()->RegisterPDActionHandler(SL::AtomOf("URI"), controller_logic::CreatePDActionURIHandler().get());
  }
  Log log;
};

// A with Next [B C], B with Next D, behind a link.
const std::vector<std::string> kTree = {at::LinkTo(6), Uri("A", "[7 0 R 8 0 R]"), Uri("B", "9 0 R"), Uri("C"),
                                        Uri("D")};

// Runs the qpdf command on the text as an independent reading of the file. Error output is merged
// in, so a failed run shows up in the message of the failing check; when the command cannot be
// started the result is empty. Calls share one file name, each overwriting the last.
std::string Qpdf(const std::string& pdf, const std::string& key) {
  const std::string path = (dt::Library::The().work / "qpdf-oracle.pdf").string();
  // The unnamed stream is closed at the end of this statement, so the whole file is on disk before
  // qpdf opens it.
  std::ofstream(path, std::ios::binary) << pdf;
  std::string out;
  if (FILE* p = popen(("qpdf --json=2 --json-key=" + key + " " + path + " 2>&1").c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// What qpdf reads as the /Next entry of a URI action of the file: the text
// between its key and the next key, "/S".
std::string QpdfNext(const std::string& pdf, int object) {
  const std::string out = Qpdf(pdf, "qpdf");
  const std::size_t at = out.find("\"obj:" + std::to_string(object) + " 0 R\"");
  // A miss is carried along as npos, so one test after the last search covers all three. The
  // search is not bounded to the object: the action named must have a /Next, or one of a later
  // object is found.
  const std::size_t next = at == std::string::npos ? at : out.find("\"/Next\":", at);
  const std::size_t end = next == std::string::npos ? next : out.find("\"/S\"", next);
  if (end == std::string::npos) return "(none in: " + out.substr(0, 200) + ")";
  // 8 is the length of "/Next": with its quotes and colon.
  std::string value = out.substr(next + 8, end - next - 8);
  // The layout goes: newlines, indentation and the spaces after '[' and ','.
  std::string flat;
  for (char c : value) {
    // A space is dropped at the start and after another space, '[' or ',', so the spaces inside "7
    // 0 R" stay. An array spread over several lines becomes ["7 0 R","8 0 R"].
    if (c == '\n' || (c == ' ' && (flat.empty() || flat.back() == ' ' || flat.back() == '[' || flat.back() == ',')))
      continue;
    // The indentation before a closing bracket has left one space, which goes here.
    if (c == ']' && !flat.empty() && flat.back() == ' ') flat.pop_back();
    flat += c;
  }
  value = flat;
  while (!value.empty() && (value.back() == ' ' || value.back() == ',')) value.pop_back();
  if (!value.empty() && value.back() == ',') value.pop_back();
  return value;
}

TEST_F(ActionWalk, ANextTreeRunsDepthFirstInTheOrderOfItsEntries) {
  ActionDoc d(kTree);
  ASSERT_TRUE(d.ok());
  // Checks with qpdf that the file holds the intended tree, so that a wrong order below is the
  // walk's doing and not the test document's.
  EXPECT_EQ(QpdfNext(d.text, 6), "[\"7 0 R\",\"8 0 R\"]");
  EXPECT_EQ(QpdfNext(d.text, 7), "\"9 0 R\"");
  Record();
  auto first = d.LinkAction();
  ASSERT_TRUE(first);
  EXPECT_EQ(Actions()->Execute(d.view.get(), first.get()), 0);
  // D comes before C: what follows B is finished before B's sibling in A's array.
  EXPECT_EQ(log, (Log{"A", "B", "D", "C"}));

  // From the second action on: the first is not run.
  log.clear();
  // The next action of A is B, the first entry of its array. The handle still leads on to C, B's
  // sibling, as the log below shows. The view may be null here because the recorder does not use
  // it.
  _PDActionRec* raw = nullptr;
  ASSERT_EQ(at::Fn<PDActionGetNext_Proc>(PDActionGetNext_Slot)(first.get(), &raw), 0);
  const ActionW second(raw, true);
  EXPECT_EQ(Actions()->Execute(nullptr, second.get()), 0);
  EXPECT_EQ(log, (Log{"B", "D", "C"}));
}

TEST_F(ActionWalk, AFailingActionEndsItsChainButNotTheCall) {
  // Two plain error codes and a raised exception must have the same effect: D, which follows B,
  // and C, its sibling, are both dropped, while the call still answers 0.
  for (int32_t failure : {2, 1, Recorder::kThrows}) {
    SCOPED_TRACE(failure);
    log.clear();
    Record({{"B", failure}});
    ActionDoc d(kTree);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(Actions()->Execute(d.view.get(), d.LinkAction().get()), 0);
    EXPECT_EQ(log, (Log{"A", "B"}));
  }
}

TEST_F(ActionWalk, TypesWithoutAHandlerAreSkipped) {
  // Nothing is logged for the first action, yet its /Next is followed: a missing handler does not
  // end the chain as a failing one does.
  ActionDoc d({at::LinkTo(6), "<< /S /SubmitForm /F (https://example.org/) /Next 7 0 R >>", Uri("after")});
  ASSERT_TRUE(d.ok());
  Record();
  EXPECT_EQ(Actions()->Execute(d.view.get(), d.LinkAction().get()), 0);
  EXPECT_EQ(log, (Log{"after"}));
}

TEST_F(ActionWalk, InsertedChildrenRunBeforeTheNextSiblingAndKeepTheirFailures) {
  ActionDoc d(kTree);
  ASSERT_TRUE(d.ok());
  auto first = d.LinkAction();
  // X and Y become children of A by insertion, apart from the /Next entries B and C that the file
  // gives it.
  for (const char* name : {"X", "Y"}) {
    auto child = d.NewUri(name);
    ASSERT_TRUE(child);
    ASSERT_EQ(at::Fn<PDActionInsertChild_Proc>(PDActionInsertChild_Slot)(first.get(), child.get()), 0);
  }
  Record();
  EXPECT_EQ(Actions()->Execute(d.view.get(), first.get()), 0);
  EXPECT_EQ(log, (Log{"A", "X", "Y", "B", "D", "C"}));
  // X failing skips Y, its sibling, and nothing of the level above.
  log.clear();
  // The same tree is run a second time, so a run must leave the inserted children in place.
  Record({{"X", 2}});
  EXPECT_EQ(Actions()->Execute(d.view.get(), first.get()), 0);
  EXPECT_EQ(log, (Log{"A", "X", "B", "D", "C"}));
}

TEST_F(ActionWalk, NestingStopsAtItsDepthLimit) {
  ActionDoc d(kTree);
  ASSERT_TRUE(d.ok());
  auto first = d.LinkAction();
  // Must stay above kMaxActionDepth, or the limit would not be reached and the count below would
  // not hold.
  constexpr int kLevels = 10000;
  ActionW parent = first;
  // Each new action goes under the one before, giving one action per level.
  for (int k = 1; k <= kLevels; ++k) {
    auto child = d.NewUri("level " + std::to_string(k));
    ASSERT_EQ(at::Fn<PDActionInsertChild_Proc>(PDActionInsertChild_Slot)(parent.get(), child.get()), 0);
    // The inserted node moved into the parent's tree: its handle is found there.
    _PDActionRec* raw = nullptr;
    ASSERT_EQ(at::Fn<PDActionGetLastChild_Proc>(PDActionGetLastChild_Slot)(parent.get(), &raw), 0);
    parent = ActionW(raw, true);
  }
  Record();
  EXPECT_EQ(Actions()->Execute(d.view.get(), first.get()), 0);
  // One for A, one for each level down to the limit, and three for B, D and C. Only what lies
  // deeper is cut; the rest of the walk goes on.
  ASSERT_EQ(log.size(), std::size_t(1 + controller_logic::kMaxActionDepth + 3));
  // A is at index 0, so index k holds "level k".
  EXPECT_EQ(log[controller_logic::kMaxActionDepth], "level " + std::to_string(controller_logic::kMaxActionDepth));
  EXPECT_EQ((Log(log.end() - 3, log.end())), (Log{"B", "D", "C"}));
}

TEST_F(ActionWalk, CyclesAndLongChainsEnd) {
  // A and B name each other.
  ActionDoc cycle({at::LinkTo(6), Uri("A", "7 0 R"), Uri("B", "6 0 R")});
  ASSERT_TRUE(cycle.ok());
  Record();
  EXPECT_EQ(Actions()->Execute(cycle.view.get(), cycle.LinkAction().get()), 0);
  EXPECT_EQ(log, (Log{"A", "B"}));

  // Long enough that a walk using a stack frame per link would need 100,000 of them.
  constexpr int kLength = 100000;
  std::vector<std::string> objects = {at::LinkTo(6)};
  // Action k is object 6 + k, as the link is object 5, so its successor is 7 + k. The last one
  // gets no /Next.
  for (int k = 0; k < kLength; ++k)
    objects.push_back(Uri("c" + std::to_string(k), k + 1 < kLength ? std::to_string(7 + k) + " 0 R" : ""));
  ActionDoc chain(objects);
  ASSERT_TRUE(chain.ok());
  log.clear();
  EXPECT_EQ(Actions()->Execute(chain.view.get(), chain.LinkAction().get()), 0);
  ASSERT_EQ(log.size(), std::size_t(kLength));
  EXPECT_EQ(log.back(), "c" + std::to_string(kLength - 1));

  // Each action's /Next an array of one, nested 10,000 deep, and a second
  // entry after the innermost: all run, depth first.
  constexpr int kDepth = 10000;
  std::vector<std::string> nested = {at::LinkTo(6)};
  for (int k = 0; k < kDepth; ++k) {
    const std::string next = k + 1 < kDepth ? "[" + std::to_string(7 + k) + " 0 R]" : "";
    nested.push_back(Uri("n" + std::to_string(k), next));
  }
  // Replaces n0, object 6, to give it a second entry: "last", object 10006, directly after n9999
  // at 10005. As a sibling of n1 it may run only once the whole nesting below n1 is done, hence
  // the last place in the log.
  nested[1] = Uri("n0", "[7 0 R " + std::to_string(6 + kDepth) + " 0 R]");
  nested.push_back(Uri("last"));
  ActionDoc deep(nested);
  ASSERT_TRUE(deep.ok());
  log.clear();
  EXPECT_EQ(Actions()->Execute(deep.view.get(), deep.LinkAction().get()), 0);
  ASSERT_EQ(log.size(), std::size_t(kDepth + 1));
  EXPECT_EQ(log[1], "n1");
  EXPECT_EQ(log[kDepth - 1], "n" + std::to_string(kDepth - 1));
  EXPECT_EQ(log.back(), "last");
}

TEST(ActionService, TheTableRefusesTheNoTypeAtomAndNullArguments) {
  auto service = Actions();
  ASSERT_TRUE(service);
  std::vector<std::string> log;
  auto recorder = Recorder::Make(&log);
  EXPECT_EQ(Code([&] { return service->RegisterPDActionHandler(0xFFFFFFFFu, recorder.get()); }), 3);
  EXPECT_EQ(Code([&] { return service->RegisterPDActionHandler(SL::AtomOf("GoTo"), nullptr); }), 3);
  EXPECT_EQ(Code([&] { return service->UnregisterPDActionHandler(0xFFFFFFFFu); }), 3);
  EXPECT_EQ(Code([&] { return service->Execute(nullptr, nullptr); }), 3);
  // Succeeds only because a GoTo handler is already registered. The repeat answers 8, as nothing
  // is left to remove, and the built-in handler is then put back for the tests that follow.
  EXPECT_EQ(service->UnregisterPDActionHandler(SL::AtomOf("GoTo")), 0);
  EXPECT_EQ(Code([&] { return service->UnregisterPDActionHandler(SL::AtomOf("GoTo")); }), 8);
  EXPECT_EQ(service->RegisterPDActionHandler(SL::AtomOf("GoTo"), controller_logic::CreatePDActionGoToHandler().get()), 0);
  // Each handler is its own object, registered under its type by the module.
  EXPECT_STREQ(service->so_name, "BLPDActionService");
  EXPECT_EQ(service->so_size, 3 * sizeof(void*));
}

// Pages 3, 4 and 5 behind the catalog and the page tree; the first page has
// a link whose action is object 7.
std::string ThreePages(const std::string& action) {
  // The position in the list gives the object number, starting at 1; the link is sixth and the
  // action seventh.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [6 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>", at::LinkTo(7), action};
  return ct::PdfOfObjects(objects);
}

// The index among qpdf's pages of the page object named.
int QpdfPageIndex(const std::string& pdf, const std::string& ref) {
  const std::string out = Qpdf(pdf, "pages");
  const std::string key = "\"object\": \"";
  int index = 0;
  // Counts "object" entries until one matches, which suits pages that list no other such entry.
  // The comparison starts right after the opening quote and includes the closing one, so "5 0 R"
  // does not match "15 0 R". Without a match the result is -1.
  for (std::size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1), ++index)
    if (out.compare(at + key.size(), ref.size() + 1, ref + "\"") == 0) return index;
  return -1;
}

TEST(ActionGoTo, TheViewGoesToThePageTheDestinationNames) {
  // ThreePages writes seven objects, so /Next names one that does not exist. The run through the
  // service at the end must still answer 0.
  const std::string pdf = ThreePages("<< /S /GoTo /D [5 0 R /Fit] /Next 8 0 R >>");
  auto doc = ct::TestDocument::FromText(pdf + "");
  ASSERT_TRUE(doc && doc->ok());
  _PDPageRec* rawPage = nullptr;
  ASSERT_EQ(doc->GetPage(0, &rawPage), 0);
  const ZUVI::Page page(rawPage, true);
  _PDAnnotRec* rawAnnot = nullptr;
  ASSERT_EQ(at::Fn<PDPageGetAnnot_Proc>(PDPageGetAnnot_Slot)(page.get(), 0, &rawAnnot), 0);
  const at::AnnotW annot(rawAnnot, true);
  _PDActionRec* rawAction = nullptr;
  ASSERT_EQ(at::Fn<PDLinkAnnotGetAction_Proc>(PDLinkAnnotGetAction_Slot)(annot.get(), &rawAction), 0);
  const ActionW action(rawAction, true);
  // The view needs the document to turn a destination into the page index it records.
  auto view = at::ActionView::Make(Ptr<BLDocument>(doc.get()));
  const int expected = QpdfPageIndex(pdf, "5 0 R");
  // Object 5 is the third of /Kids, so index 2. Fixing the number keeps a misread qpdf output from
  // becoming the expected value.
  ASSERT_EQ(expected, 2);

  auto handler = controller_logic::CreatePDActionGoToHandler();
  EXPECT_EQ(handler->Execute(view.get(), action.get()), 0);
  EXPECT_EQ(view->pages, (std::vector<int32_t>{expected}));
  EXPECT_EQ(Code([&] { return handler->Execute(nullptr, action.get()); }), 3);
  EXPECT_EQ(Code([&] { return handler->Execute(view.get(), nullptr); }), 3);
  // Through the service, as a link runs it.
  EXPECT_EQ(Actions()->Execute(view.get(), action.get()), 0);
  // One entry from the direct call and one from the service; the two refused calls added none.
  EXPECT_EQ(view->pages.size(), 2u);
}

TEST(ActionGoTo, WithoutADestinationTheViewRefuses) {
  const std::string pdf = ThreePages("<< /S /GoTo >>");
  auto doc = ct::TestDocument::FromText(pdf);
  ASSERT_TRUE(doc && doc->ok());
  _PDPageRec* rawPage = nullptr;
  ASSERT_EQ(doc->GetPage(0, &rawPage), 0);
  const ZUVI::Page page(rawPage, true);
  _PDAnnotRec* rawAnnot = nullptr;
  ASSERT_EQ(at::Fn<PDPageGetAnnot_Proc>(PDPageGetAnnot_Slot)(page.get(), 0, &rawAnnot), 0);
  const at::AnnotW annot(rawAnnot, true);
  _PDActionRec* rawAction = nullptr;
  at::Fn<PDLinkAnnotGetAction_Proc>(PDLinkAnnotGetAction_Slot)(annot.get(), &rawAction);
  const ActionW action(rawAction, true);
  // Stands in for a check of the call's result above: the action must exist, so that the refusal
  // below concerns the missing /D and not a null action.
  ASSERT_TRUE(action);
  auto view = at::ActionView::Make(Ptr<BLDocument>(doc.get()));
  auto handler = controller_logic::CreatePDActionGoToHandler();
  // ActionView answers 3 to a null destination before it records a page, which agrees with both
  // checks here.
  EXPECT_EQ(Code([&] { return handler->Execute(view.get(), action.get()); }), 3);
  EXPECT_TRUE(view->pages.empty());
}

}  // namespace
