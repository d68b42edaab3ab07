// The text caret, text ranges as copied-text selections and the all-text
// selection of a view, on documents of the real document model.
#include <cstdio>

#include "ControllerTestSupport.h"
#include "SelectCaret.h"
#include "TextCopy.h"
#include "support-proxy/atom_of.h"

namespace {

using controller_logic::SelectCaret;
using ct::Code;
using ct::Ptr;
using ct::TestDocument;
using ct::TestView;

ZUVI::CharIterator Begin(const Ptr<TestDocument>& doc) { return ZUVI::CharIteratorFactory::CreateBeginDocument(doc->doc()); }

// The iterator comes in by value, so the caller's own copy stays put. Nothing here checks for the
// end of the document, so steps must stay within the text.
ZUVI::CharIterator Advanced(ZUVI::CharIterator it, int steps) {
  for (int k = 0; k < steps; ++k) ++it;
  return it;
}

// The type check is what makes the downcast valid: only a selection that reports the TextCopy atom
// is treated as a TextCopySelection. A failed GetType or another type gives null, which the tests
// assert against before using the caret. The selection itself must not be null.
std::shared_ptr<SelectCaret> CaretOf(BLSelection* selection) {
  unsigned type = 0;
  if (selection->GetType(&type) != 0 || type != SL::AtomOf("TextCopy")) return nullptr;
  return static_cast<controller_logic::TextCopySelection*>(selection)->Caret();
}

uint32_t PageOf(const ZUVI::CharIterator& it) {
  return ZUVI::CharIteratorSupport::GetPageIndexByCharIterator(it.getHandle());
}

// Attach takes over the reference handed out through raw, so the result releases it. A failure is
// recorded but does not stop the test; callers then see an empty pointer if raw was left null.
Ptr<BLSelection> Range(const Ptr<TestDocument>& doc, const ZUVI::CharIterator& a, const ZUVI::CharIterator& b) {
  BLSelection* raw = nullptr;
  EXPECT_EQ(controller_logic::CreateTextRangeSelection(doc.get(), a.getHandle(), b.getHandle(), &raw), 0);
  return Ptr<BLSelection>::Attach(raw);
}

TEST(ControllerCaret, TextRangesKeepTheirOrderAndOfferCopyWhenNotEmpty) {
  auto doc = TestDocument::FromText(ct::TextPdf({"Hello world"}));
  ASSERT_TRUE(doc && doc->ok());
  const auto first = Begin(doc);
  // With k = 0 both ends are the same place, an empty range with nothing to copy, so 0 operations
  // are expected. With k = 1 the caret stands on "e" and with k = 5 on the space after "Hello";
  // both ranges hold text and report 1.
  for (int k : {0, 1, 5}) {
    SCOPED_TRACE(k);
    const auto other = Advanced(first, k);
    auto forward = Range(doc, first, other);
    ASSERT_TRUE(forward);
    auto caret = CaretOf(forward.get());
    ASSERT_TRUE(caret);
    EXPECT_EQ(caret->AvailableOperations(), k ? 1u : 0u);
    EXPECT_TRUE(caret->Anchor() == first);
    EXPECT_TRUE(caret->Caret() == other);
    EXPECT_FALSE(caret->IsAutoSelect());
    // The selection is the only listener.
    EXPECT_EQ(caret->caretMoved.num_slots(), 1u);
    EXPECT_EQ(caret->operationsChanged.num_slots(), 1u);
    // Reversed: not reordered.
    auto backward = Range(doc, other, first);
    auto reversed = CaretOf(backward.get());
    ASSERT_TRUE(reversed);
    EXPECT_TRUE(reversed->Anchor() == other);
    EXPECT_TRUE(reversed->Caret() == first);
    EXPECT_EQ(reversed->AvailableOperations(), k ? 1u : 0u);
  }
  // The caller's iterators are its own: they did not move.
  EXPECT_TRUE(first == Begin(doc));
}

TEST(ControllerCaret, TextRangesRefuseMissingArguments) {
  auto doc = TestDocument::FromText(ct::TextPdf({"Hi"}));
  ASSERT_TRUE(doc && doc->ok());
  const auto it = Begin(doc);
  BLSelection* out = nullptr;
  // Each of the four calls leaves out one argument and gets code 3. The final check on out shows
  // that no refused call stored a selection.
  EXPECT_EQ(controller_logic::CreateTextRangeSelection(nullptr, it.getHandle(), it.getHandle(), &out), 3);
  EXPECT_EQ(controller_logic::CreateTextRangeSelection(doc.get(), nullptr, it.getHandle(), &out), 3);
  EXPECT_EQ(controller_logic::CreateTextRangeSelection(doc.get(), it.getHandle(), nullptr, &out), 3);
  EXPECT_EQ(controller_logic::CreateTextRangeSelection(doc.get(), it.getHandle(), it.getHandle(), nullptr), 3);
  EXPECT_EQ(out, nullptr);
  // Through the text selection service of the module.
  auto service = ct::Service<BLTextSelectionService>("BLTextSelectionService");
  ASSERT_TRUE(service);
  EXPECT_EQ(Code([&] { return service->CreateTextSelection(doc.get(), nullptr, it.getHandle(), &out); }), 3);
  const auto next = Advanced(it, 1);
  ASSERT_EQ(service->CreateTextSelection(doc.get(), it.getHandle(), next.getHandle(), &out), 0);
  // From here the smart pointer owns the selection that the service stored in out.
  auto made = Ptr<BLSelection>::Attach(out);
  ASSERT_TRUE(made);
  unsigned type = 0;
  EXPECT_EQ(made->GetType(&type), 0);
  EXPECT_EQ(type, SL::AtomOf("TextCopy"));
  // A caret needs a document.
  EXPECT_EQ(Code([] {
              SelectCaret caret{Ptr<BLDocument>()};
              return 0;
            }),
            2);
}

TEST(ControllerCaret, MoveToSignalsTheMoveThenTheOperations) {
  auto doc = TestDocument::FromText(ct::TextPdf({"Hello"}));
  ASSERT_TRUE(doc && doc->ok());
  SelectCaret caret{Ptr<BLDocument>(doc.get())};
  std::vector<std::string> log;
  // The log holds character codes, "H" being 72 and "e" 101, in one list for both signals, so it
  // also proves their order.
  caret.caretMoved.connect([&](const ZUVI::CharIterator& at) { log.push_back("moved " + std::to_string(at.Dereference())); });
  caret.operationsChanged.connect([&](unsigned v) { log.push_back("ops " + std::to_string(v)); });
  const auto h = Begin(doc);
  const auto e = Advanced(h, 1);
  // Without auto-select the anchor follows the caret. The range stays empty, so these two moves
  // log "moved 72" twice and no "ops"; a move to the same place is still signalled.
  caret.MoveTo(h);
  caret.MoveTo(h);
  // With auto-select on, the anchor stays at "H" while the caret goes to "e". The range now holds
  // one character, which logs "moved 101" and then "ops 1".
  caret.SetAutoSelect(true);
  caret.MoveTo(e);
  // Switching auto-select off does not collapse the range: the anchor is still at "H" until the
  // next move.
  caret.SetAutoSelect(false);
  EXPECT_TRUE(caret.Anchor() == h);
  // The caret is already at "e", yet the move matters because it brings the anchor along. The
  // range becomes empty again, hence the final "moved 101" and "ops 0".
  caret.MoveTo(e);
  EXPECT_TRUE(caret.Anchor() == e);
  EXPECT_EQ(log, (std::vector<std::string>{"moved 72", "moved 72", "moved 101", "ops 1", "moved 101", "ops 0"}));
}

TEST(ControllerCaret, TheHeldPagesRunFromTheAnchorsToTheCaretsEitherWay) {
  auto doc = TestDocument::FromText(ct::TextPdf({"one", "two", "three", "four", "five"}));
  ASSERT_TRUE(doc && doc->ok());
  // The first characters of the second and fourth pages.
  _PDPageRec* raw = nullptr;
  // GetPage counts from 0, so 1 is the second page. The variable raw is used again for the fourth
  // page, so each result goes into its own Page first.
  ASSERT_EQ(doc->GetPage(1, &raw), 0);
  const ZUVI::Page second(raw, true);
  ASSERT_EQ(doc->GetPage(3, &raw), 0);
  const ZUVI::Page fourth(raw, true);
  const auto onSecond = ZUVI::CharIteratorFactory::CreateBeginPage(second.get());
  const auto onFourth = ZUVI::CharIteratorFactory::CreateBeginPage(fourth.get());
  ASSERT_EQ(PageOf(onSecond), 1u);
  ASSERT_EQ(PageOf(onFourth), 3u);
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    auto selection = reversed ? Range(doc, onFourth, onSecond) : Range(doc, onSecond, onFourth);
    auto caret = CaretOf(selection.get());
    ASSERT_TRUE(caret);
    std::vector<uint32_t> held;
    for (const auto& page : caret->HeldPages())
      held.push_back(ZUVI::CharIteratorSupport::GetPageIndexByCharIterator(
          ZUVI::CharIteratorFactory::CreateBeginPage(page.get()).getHandle()));
    // The third page, index 2, holds neither end of the range but must be held as well. The order
    // is ascending even when the anchor is on the later page.
    EXPECT_EQ(held, (std::vector<uint32_t>{1, 2, 3}));
  }
}

// The number of characters zuvi-dump's walk lists for a file.
int DumpedChars(const std::string& path) {
  // The tool's own leak report (the font library's caches) is not its answer.
  const std::string command =
      "ASAN_OPTIONS=detect_leaks=0 " + std::string(ORLO_STAGE_DIR) + "/bin/zuvi-dump chars --no-above-below '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  // The caller compares the result with a count that starts at 0, so -1 can never match and a tool
  // that fails to run fails the test.
  if (!pipe) return -1;
  std::string out;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  // The output is read to its end before the pipe is closed. A non-zero exit status discards it,
  // so a partial listing is not counted.
  if (pclose(pipe) != 0) return -1;
  int count = 0;
  // Each character of a page's walk opens with its code; the records around
  // the walk carry theirs after other fields.
  const std::string key = "\"unicode\"";
  for (std::size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
    // Looks back over white space to what stands before the key. In { "unicode": 72, the key opens
    // its record and is counted; after a comma it is a later field and is not.
    std::size_t before = out.find_last_not_of(" \n\t", at - 1);
    if (before != std::string::npos && out[before] == '{') ++count;
  }
  return count;
}

TEST(ControllerCaret, TheAllTextFactorySelectsEveryCharacterWithTheTextCopyTool) {
  std::vector<std::string> files;
  const auto text = dt::Library::The().work / "all-text.pdf";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the loop opens it. The empty middle page makes the selection cross a page without
  // text.
  std::ofstream(text, std::ios::binary) << ct::TextPdf({"Hello world", "", "again"});
  files.push_back(text.string());
  files.push_back(std::string(ORLO_CORPUS_DIR) + "/py-pdf/015-arabic_habibi-rotated.pdf");
  auto factory = controller_logic::CreateDocumentAllTextCopySelectionFactory();
  for (const auto& path : files) {
    SCOPED_TRACE(path);
    auto doc = TestDocument::Open(path);
    ASSERT_TRUE(doc && doc->ok());
    auto view = TestView::Make(Ptr<BLDocument>(doc.get()));
    ASSERT_EQ(factory->CreateAndSetDocumentTextSelection(view.get()), 0);
    ASSERT_TRUE(view->selection);
    EXPECT_EQ(view->toolAtom, SL::AtomOf("TextCopy"));
    ASSERT_TRUE(view->tool);
    unsigned name = 0;
    EXPECT_EQ(view->tool->GetToolName(&name), 0);
    // The tool is created under the atom TextCopy but gives its own name as TextSelect, so the two
    // checks differ on purpose.
    EXPECT_EQ(name, SL::AtomOf("TextSelect"));
    auto caret = CaretOf(view->selection.get());
    ASSERT_TRUE(caret);
    EXPECT_TRUE(caret->Anchor() == Begin(doc));
    EXPECT_TRUE(caret->Caret() == ZUVI::CharIteratorFactory::CreateEndDocument(doc->doc()));
    EXPECT_EQ(caret->AvailableOperations(), 1u);
    int between = 0;
    // The limit ends the loop if stepping from the anchor never meets the caret. A file with more
    // than 100000 characters would stop there and fail the comparison.
    for (auto it = caret->Anchor(); it != caret->Caret() && between < 100000; ++it) ++between;
    EXPECT_EQ(between, DumpedChars(path));
  }
  EXPECT_EQ(Code([&] { return factory->CreateAndSetDocumentTextSelection(nullptr); }), 3);
}

TEST(ControllerCaret, TheAllTextFactoryLeavesAViewWithoutTextAlone) {
  auto factory = controller_logic::CreateDocumentAllTextCopySelectionFactory();
  // Both pages exist but hold no text. The factory reports success, 0, and sets neither selection
  // nor tool.
  auto doc = TestDocument::FromText(ct::TextPdf({"", ""}));
  ASSERT_TRUE(doc && doc->ok());
  auto view = TestView::Make(Ptr<BLDocument>(doc.get()));
  EXPECT_EQ(factory->CreateAndSetDocumentTextSelection(view.get()), 0);
  EXPECT_FALSE(view->selection);
  EXPECT_FALSE(view->tool);
  // A view that has lost its document gives code 2, unlike the missing view above, which gives 3.
  view->DropDocument();
  EXPECT_EQ(Code([&] { return factory->CreateAndSetDocumentTextSelection(view.get()); }), 2);
}

}  // namespace
