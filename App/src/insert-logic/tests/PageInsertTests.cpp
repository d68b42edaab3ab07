// Pages inserted into a five-page document from a file, as copies and as
// blank pages, through the document's command stack: each edit saved and
// read back with qpdf, pdfinfo, pdftotext and pikepdf, undo giving the
// original back and redo the very same page objects.
#include <string>
#include <vector>

#include "PageFileSupport.h"
#include "bl/InsertPageCommands.h"
#include "service-common/so_result.h"
#include "support-proxy/conv.h"

namespace {

using namespace ilt;

// Positions name the zero-based page to insert after: position 1 puts new pages behind the second
// page. Going before page one therefore needs this value of its own, since 0 already means after
// the first.
constexpr uint32_t kFront = kInsertBeforeFirstPage;
// The fixture's page count, and as a zero-based position the first one past the end: kFive - 1 is
// the last valid position, kFive itself must be refused.
constexpr unsigned kFive = 5;
const SLRectF kBlankBox{0, 0, 200, 100};

std::wstring Wide(const std::string& path) { return conv::details::utf2w_conv(path).str(); }

// Goes through the document's own stack, so a run that succeeds adds an undo step. Gives 0 for
// success, otherwise the code of the refusal.
int RunCommand(const Ptr<BLDocument>& document, const char* name, void* record) {
  return Code([&] { return document->Do(Atom(name), record, nullptr); });
}

unsigned PageCount(const Ptr<BLDocument>& document) {
  unsigned n = 0;
  document->GetNumPages(&n);
  return n;
}

// Every page gets an art box of its own, held only by that page object: a
// page made anew has none of it.
std::vector<float> MarkPages(const Ptr<BLDocument>& document) {
  std::vector<float> marks;
  for (unsigned k = 0; k < PageCount(document); ++k) {
    // The far corner grows with the index, so no two pages share a mark: page 0 gets 2, page 6
    // gets 8. Whole numbers this small are exact in a float, which lets the tests compare marks
    // for equality.
    const SLRectF mark{1, 1, 2.0f + float(k), 2.0f + float(k)};
    ZUVI_DOC(PDPageSetArtBox)(insert::PageOf(document, k).get(), &mark);
    marks.push_back(mark.x2);
  }
  return marks;
}
// Reads back what MarkPages wrote, in the current page order. A page rebuilt from its source, or
// one put back in the wrong place, makes the list differ.
std::vector<float> Marks(const Ptr<BLDocument>& document) {
  std::vector<float> marks;
  for (unsigned k = 0; k < PageCount(document); ++k) {
    SLRectF box{};
    ZUVI_DOC(PDPageGetArtBox)(insert::PageOf(document, k).get(), &box);
    // The larger x is the marked corner whichever way round the box comes back.
    marks.push_back(std::max(box.x1, box.x2));
  }
  return marks;
}

// Gives each test a freshly opened five-page document, the baseline its saved copy reads back as,
// and a record of the notices the document sends. The baseline is taken before any edit, so every
// later comparison with `original` means that text and notes are back as they were.
class PageInsert : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    ASSERT_TRUE(InitInsert());
    document = mlt::Open(DataFile("five-pages.pdf"));
    ASSERT_TRUE(document);
    // Notices of other page operations are passed over, so the count stays a count of insertions
    // alone.
    subscriptions += document->SubscribeEvent_OnPagesChanged([this](PDPageOperation operation, const _PDPageRange*) {
      if (operation == PDPagesInserted) ++insertNotices;
    });
    // Keeps each value in order, not just the latest, so a redo that reported true twice or
    // flickered through false would show.
    subscriptions += document->SubscribeEvent_OnModifiedStateChanged([this](bool on) { modifiedNotices.push_back(on); });
    original = SaveAndRead(document, "insert-original");
    // SaveAndRead gives an empty list after a failure, so the size has to be settled before the
    // next line indexes into it. The note on the second page matters later: a duplicate of that
    // page is expected to carry it too.
    ASSERT_EQ(original.size(), kFive);
    ASSERT_EQ(original[1].notes, 1);
  }
  // The callbacks write to members of this fixture, so they are dropped while those members still
  // exist.
  void TearDown() override { subscriptions = SOEvent::Subscriptions(); }

  // Pages by label: 1 to 5 the document's, -1 to -3 the source's, 0 blank.
  std::vector<SavedPage> Expected(std::initializer_list<int> labels) const {
    std::vector<SavedPage> out;
    for (int label : labels) {
      // Labels count from 1 and the vector from 0: label 2 is original[1], note included.
      if (label > 0) out.push_back(original[label - 1]);
      if (label < 0) out.push_back({"Source " + std::to_string(-label), 0});
      if (label == 0) out.push_back({"", 0});
    }
    return out;
  }

  // Done and saved; then undone and redone twice: the original back after
  // each undo, the same page objects and one insertion notice per redo.
  void DoUndoRedo(const char* name, void* record, const std::vector<SavedPage>& expected, const std::string& tag) {
    // Depth is compared with its value at the start, so the helper can run several times on one
    // document.
    const int depth = UndoDepth(document);
    ASSERT_EQ(RunCommand(document, name, record), 0) << tag;
    ASSERT_EQ(UndoDepth(document), depth + 1) << tag;
    EXPECT_EQ(SaveAndRead(document, tag), expected) << tag;
    // Marked after the save and before the first undo: the page objects the undo takes out then
    // carry their marks, and a redo that built new pages would come back without them. The
    // comparisons of saved copies see only text and notes, so the marks do not upset them.
    const auto marks = MarkPages(document);
    // The second round shows that an undo following a redo leaves the pages fit to be put back
    // once more.
    for (int round = 0; round < 2; ++round) {
      document->Undo();
      EXPECT_EQ(SaveAndRead(document, tag + "-undone"), original) << tag;
      // Cleared after the undo, so that what is counted below comes from the redo alone.
      insertNotices = 0;
      // As after a save: the redo alone must make the document differ,
      // and say so to the window (which enables Save by it).
      document->SetModified(false);
      // Has to follow SetModified(false), which may itself send a notice that would be taken for
      // one of the redo's.
      modifiedNotices.clear();
      document->Redo();
      EXPECT_EQ(insertNotices, 1) << tag;
      EXPECT_EQ(modifiedNotices, std::vector<bool>{true}) << tag;
      EXPECT_EQ(Marks(document), marks) << tag;
      EXPECT_EQ(SaveAndRead(document, tag + "-redone"), expected) << tag;
    }
    // Ends on the original pages, because the next caller's positions and its comparisons with
    // `original` start from them.
    document->Undo();
  }

  Ptr<BLDocument> document;
  SOEvent::Subscriptions subscriptions;
  int insertNotices = 0;
  std::vector<bool> modifiedNotices;
  std::vector<SavedPage> original;
};

TEST_F(PageInsert, PagesGoAfterThePositionAndComeOutOnUndo) {
  const std::wstring source = Wide(DataFile("source-three.pdf"));
  // Zero-based page indexes, in the order the pages should arrive: {2, 0} from the source gives
  // its third page, then its first. The records hold bare pointers into these vectors, which must
  // therefore outlive the runs.
  std::vector<uint32_t> second{1, 0}, third{2}, backwards{2, 0};
  InsertBlankPagesParams front{nullptr, kBlankBox, 2, kFront};
  InsertDuplicatePagesParams last{nullptr, nullptr, second.data(), 2, kFive - 1};
  // The list does not count once every page is asked for.
  InsertPagesFromFileParams all{nullptr, source.c_str(), nullptr, true, third.data(), 1, 1};
  InsertPagesFromFileParams listed{nullptr, source.c_str(), nullptr, false, backwards.data(), 2, kFront};
  struct Case {
    const char* name;
    void* record;
    // The record types differ, so each case carries the addresses of the fields to fill in, and
    // one loop can serve them all. `source` stays null where no open source document is to be set.
    BLDocument** target;
    BLDocument** source;
    std::vector<SavedPage> expected;
    const char* tag;
  } cases[] = {
      {"InsertBlankPages", &front, &front.target, nullptr, Expected({0, 0, 1, 2, 3, 4, 5}), "blank-front"},
      {"InsertDuplicatePages", &last, &last.target, &last.source, Expected({1, 2, 3, 4, 5, 2, 1}), "dup-last"},
      {"InsertPagesFromFile", &all, &all.target, nullptr, Expected({1, 2, -1, -2, -3, 3, 4, 5}), "file-all"},
      {"InsertPagesFromFile", &listed, &listed.target, nullptr, Expected({-3, -1, 1, 2, 3, 4, 5}), "file-list"},
  };
  for (auto& c : cases) {
    *c.target = document.get();
    // Source and target are the same document here: the pages are copied from the very document
    // they go into.
    if (c.source) *c.source = document.get();
    DoUndoRedo(c.name, c.record, c.expected, c.tag);
  }
}

TEST_F(PageInsert, AnOpenSourceIsUsedAndThePathNeverOpened) {
  const auto source = mlt::Open(DataFile("source-three.pdf"));
  ASSERT_TRUE(source);
  std::vector<uint32_t> pages{1};
  // The path leads nowhere, so success is possible only if the open document is used. Index 1 is
  // the source's second page and position 0 puts it after the first page, hence 1, -2, 2, 3, 4, 5.
  InsertPagesFromFileParams record{document.get(), L"/no/such/file.pdf", source.get(), false, pages.data(), 1, 0};
  DoUndoRedo("InsertPagesFromFile", &record, Expected({1, -2, 2, 3, 4, 5}), "file-open-source");
}

// A refused or failed first run pushes nothing and changes nothing.
TEST_F(PageInsert, BadRecordsAndSourcesAreRefused) {
  const auto small = mlt::Open(DataFile("source-three.pdf"));
  ASSERT_TRUE(small);
  // Both indexes in `beyond` lie past the five pages, and 7 lies past the source's three. The two
  // refusals differ: duplicating gives kInvalidArgument, inserting from a file kIndexOutOfRange.
  std::vector<uint32_t> one{0}, beyond{kFive, 9}, pastSource{7};
  const std::wstring source = Wide(DataFile("source-three.pdf")), text = Wide(DataFile("make_fixtures.py")),
                     missing = Wide(DataFile("missing.pdf")), locked = Wide(DataFile("locked.pdf")),
                     empty = Wide(DataFile("no-pages.pdf"));
  BLDocument* doc = document.get();
  // Each record spoils one thing and keeps the rest valid, so the code can be traced to it. Those
  // without a target use kFront, which is no page index that could be refused first. 0xFFFFFFFE
  // must count as an ordinary position past the end, not as a way of saying front.
  InsertBlankPagesParams blankAtCount{doc, kBlankBox, 1, kFive}, blankNearFront{doc, kBlankBox, 1, 0xFFFFFFFEu},
      blankNone{doc, kBlankBox, 0, 0}, blankNoTarget{nullptr, kBlankBox, 1, kFront};
  InsertDuplicatePagesParams dupNoSource{doc, nullptr, one.data(), 1, 0}, dupNoList{doc, doc, nullptr, 1, 0},
      dupEmpty{doc, doc, one.data(), 0, 0}, dupBeyond{doc, doc, beyond.data(), 2, 0},
      dupAtCount{doc, doc, one.data(), 1, kFive};
  InsertPagesFromFileParams fileNoList{doc, source.c_str(), nullptr, false, nullptr, 1, 0},
      fileEmpty{doc, source.c_str(), nullptr, false, one.data(), 0, 0},
      fileAtCount{doc, source.c_str(), nullptr, false, one.data(), 1, kFive},
      fileMissing{doc, missing.c_str(), nullptr, false, one.data(), 1, 0},
      fileText{doc, text.c_str(), nullptr, false, one.data(), 1, 0},
      fileLocked{doc, locked.c_str(), nullptr, false, one.data(), 1, 0},
      fileNoPages{doc, empty.c_str(), nullptr, true, one.data(), 1, 0},
      filePastSource{doc, L"", small.get(), false, pastSource.data(), 1, 0},
      fileNoTarget{nullptr, source.c_str(), nullptr, false, one.data(), 1, kFront};
  // Stands for no real result: it marks the cases where a failure is required but its code is left
  // open, a missing file and a locked one.
  constexpr int kAnyFailure = -2;
  struct Case {
    const char* name;
    void* record;
    int code;
  } cases[] = {
      {"InsertBlankPages", &blankAtCount, SOResult::kIndexOutOfRange},
      {"InsertBlankPages", &blankNearFront, SOResult::kIndexOutOfRange},
      {"InsertBlankPages", &blankNone, SOResult::kInvalidArgument},
      {"InsertBlankPages", &blankNoTarget, SOResult::kFailed},
      {"InsertBlankPages", nullptr, SOResult::kInvalidArgument},
      {"InsertDuplicatePages", &dupNoSource, SOResult::kInvalidArgument},
      {"InsertDuplicatePages", &dupNoList, SOResult::kInvalidArgument},
      {"InsertDuplicatePages", &dupEmpty, SOResult::kInvalidArgument},
      {"InsertDuplicatePages", &dupBeyond, SOResult::kInvalidArgument},
      {"InsertDuplicatePages", &dupAtCount, SOResult::kIndexOutOfRange},
      {"InsertDuplicatePages", nullptr, SOResult::kInvalidArgument},
      {"InsertPagesFromFile", &fileNoList, SOResult::kInvalidArgument},
      {"InsertPagesFromFile", &fileEmpty, SOResult::kInvalidArgument},
      {"InsertPagesFromFile", &fileAtCount, SOResult::kIndexOutOfRange},
      {"InsertPagesFromFile", &fileMissing, kAnyFailure},
      {"InsertPagesFromFile", &fileText, PDResultOpenFailed},
      {"InsertPagesFromFile", &fileLocked, kAnyFailure},
      // The model opens no document without pages.
      {"InsertPagesFromFile", &fileNoPages, PDResultOpenFailed},
      {"InsertPagesFromFile", &filePastSource, SOResult::kIndexOutOfRange},
      {"InsertPagesFromFile", &fileNoTarget, SOResult::kFailed},
      {"InsertPagesFromFile", nullptr, SOResult::kInvalidArgument},
  };
  // All cases share one document, so any that left something behind would spoil the checks after
  // it. The number printed on failure is the index in the table.
  for (const auto& c : cases) {
    const int code = RunCommand(document, c.name, c.record);
    if (c.code == kAnyFailure)
      EXPECT_NE(code, 0) << (&c - cases);
    else
      EXPECT_EQ(code, c.code) << (&c - cases);
    // Zero rather than a relative depth, because nothing has succeeded on this document before.
    EXPECT_EQ(UndoDepth(document), 0) << (&c - cases);
    EXPECT_EQ(PageCount(document), kFive) << (&c - cases);
  }
  // The count checked in the loop would miss a page swapped or altered; this comparison of text
  // and notes covers all the cases at once.
  EXPECT_EQ(SaveAndRead(document, "insert-refused"), original);
}

TEST_F(PageInsert, TenThousandBlankPagesComeAndGo) {
  // Position 2 is after the third page, so the insertion lands inside the document: 5 + 10000 =
  // 10005 pages, then five again.
  InsertBlankPagesParams record{document.get(), kBlankBox, 10000, 2};
  ASSERT_EQ(RunCommand(document, "InsertBlankPages", &record), 0);
  EXPECT_EQ(PageCount(document), 10005u);
  document->Undo();
  EXPECT_EQ(SaveAndRead(document, "insert-many-undone"), original);
}

// Commands made by the manager: the texts of their runs, and runs after
// the target closed.
TEST(PageInsertRuns, TellTheirProgressAndLeaveAClosedTargetAlone) {
  ASSERT_TRUE(mlt::LibraryStarted());
  ASSERT_TRUE(InitInsert());
  // The controller writes through a pointer to this vector, so it is declared first and outlives
  // it.
  std::vector<std::wstring> texts;
  const auto task = TextsTask(&texts);
  const std::wstring source = Wide(DataFile("source-three.pdf"));
  std::vector<uint32_t> one{0};
  // Declared outside the block so that the commands outlive both the target and the records they
  // were made from.
  std::vector<Ptr<Command>> made;
  {
    // Closed at the end of this block, which the runs after it rely on: the commands must not keep
    // the document open themselves.
    const auto target = mlt::Open(DataFile("five-pages.pdf"));
    ASSERT_TRUE(target);
    InsertBlankPagesParams blank{target.get(), kBlankBox, 1, 0};
    InsertDuplicatePagesParams dup{target.get(), target.get(), one.data(), 1, 0};
    InsertPagesFromFileParams file{target.get(), source.c_str(), nullptr, false, one.data(), 1, 0};
    for (const auto& [name, record] : {std::pair<const char*, void*>{"InsertBlankPages", &blank},
                                       {"InsertDuplicatePages", &dup}, {"InsertPagesFromFile", &file}}) {
      made.push_back(MakeCommand(name, record));
      ASSERT_TRUE(made.back()) << name;
      // Emptied before each run, so the comparison covers exactly the texts of that run, in order.
      texts.clear();
      EXPECT_EQ(RunTask(made.back(), CommandTaskDo, task.get()), 0) << name;
      EXPECT_EQ(texts, (std::vector<std::wstring>{L"Inserting pages...", L"Pages have been inserted."})) << name;
      texts.clear();
      EXPECT_EQ(RunTask(made.back(), CommandTaskUndo, task.get()), 0) << name;
      EXPECT_EQ(texts, (std::vector<std::wstring>{L"Canceling insert pages...", L"Insert pages has been canceled."}))
          << name;
      // These commands are on no stack, so each is undone by hand before the next is made, and
      // every one starts from five pages.
      EXPECT_EQ(PageCount(target), kFive) << name;
    }
  }
  // Each command has been done and undone once, so it has had a live target before. With that
  // target gone, both directions must report kFailed.
  for (const auto& command : made) {
    EXPECT_EQ(RunTask(command, CommandTaskDo, task.get()), SOResult::kFailed);
    EXPECT_EQ(RunTask(command, CommandTaskUndo, task.get()), SOResult::kFailed);
  }
}

}  // namespace
