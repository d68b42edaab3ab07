// Every move of the text caret from chosen positions of a three-page
// fixture ("Hello world again", "second line here", "third one ends"; a
// page without text; "last page"), with and without auto-selection. The
// document model ends each line with a space of its own: the first line is
// 0 to 17, the second 18 to 34, the third 35 to 49, the last page 50 to 59.
#include <functional>

#include "TextCopy.h"
#include "TextSelectionSupport.h"

namespace {

using tst::At;
using tst::IndexOf;
using tst::SelectCaret;

constexpr int kDocEnd = 60;  // past the last page's closing space at 59
constexpr int kPage1End = -2;  // the end position of the first page

struct MoveRow {
  const char* what;
  int from;
  void (SelectCaret::*move)();
  int caret;    // where the caret lands
  int signals;  // caret-moved signals fired
};

TEST(ControllerCaretMoves, EveryMoveLandsWhereTheModelSays) {
  auto doc = tst::OpenFixture("lines.pdf");
  ASSERT_TRUE(doc && doc->ok());
  ASSERT_EQ(IndexOf(doc, tst::DocEnd(doc)), kDocEnd);
  _PDPageRec* raw = nullptr;
  ASSERT_EQ(doc->GetPage(0, &raw), 0);
  const ZUVI::Page first(raw, true);
  const auto page1End = ZUVI::CharIteratorFactory::CreateEndPage(first.get());

  const MoveRow rows[] = {
      {"left from the first character", 0, &SelectCaret::MoveLeft, 0, 0},
      {"left inside a word", 7, &SelectCaret::MoveLeft, 6, 1},
      {"right inside a word", 7, &SelectCaret::MoveRight, 8, 1},
      {"right from the last character", 59, &SelectCaret::MoveRight, 59, 0},
      {"previous word from inside the second word", 8, &SelectCaret::MoveToPrevWord, 0, 2},
      {"previous word from the first word", 2, &SelectCaret::MoveToPrevWord, 0, 1},
      {"previous word from the next line", 21, &SelectCaret::MoveToPrevWord, 12, 2},
      {"next word", 7, &SelectCaret::MoveToNextWord, 12, 1},
      {"next word across a line", 14, &SelectCaret::MoveToNextWord, 18, 1},
      {"next word in the last word", 56, &SelectCaret::MoveToNextWord, 56, 0},
      {"word begin", 9, &SelectCaret::MoveToWordBegin, 6, 1},
      {"up on the first line", 2, &SelectCaret::MoveUp, 2, 0},
      {"down to the second line", 2, &SelectCaret::MoveDown, 20, 1},
      {"up to the first line", 20, &SelectCaret::MoveUp, 2, 1},
      {"down on the last line", 56, &SelectCaret::MoveDown, 56, 0},
      {"line begin", 21, &SelectCaret::MoveToLineBegin, 18, 1},
      {"line end", 21, &SelectCaret::MoveToLineEnd, 34, 1},
      // Lines this far apart are blocks of their own.
      {"block begin", 40, &SelectCaret::MoveToBlockBegin, 35, 1},
      {"block end", 5, &SelectCaret::MoveToBlockEnd, 17, 1},
      {"page begin", 53, &SelectCaret::MoveToPageBegin, 50, 1},
      {"page end", 21, &SelectCaret::MoveToPageEnd, kPage1End, 1},
      {"document begin", 53, &SelectCaret::MoveToDocBegin, 0, 1},
      {"document end is its last character", 3, &SelectCaret::MoveToDocEnd, 59, 1},
  };
  for (bool autoSelect : {false, true}) {
    for (const MoveRow& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (autoSelect ? ", auto-selecting" : ""));
      auto caret = tst::NewCaret(doc);
      caret->MoveTo(At(doc, row.from));
      int signals = 0;
      std::vector<unsigned> operations;
      caret->caretMoved.connect([&](const ZUVI::CharIterator&) { ++signals; });
      caret->operationsChanged.connect([&](unsigned v) { operations.push_back(v); });
      {
        SelectCaret::AutoSelect guard(caret, autoSelect ? 1 : 0);
        EXPECT_EQ(caret->IsAutoSelect(), autoSelect);
        (caret.get()->*row.move)();
      }
      EXPECT_FALSE(caret->IsAutoSelect());
      if (row.caret == kPage1End) {
        EXPECT_TRUE(caret->Caret() == page1End);
      } else {
        EXPECT_EQ(IndexOf(doc, caret->Caret()), row.caret);
      }
      const bool moved = row.caret != row.from;
      // Without the flag the anchor follows; with it the anchor stays.
      if (autoSelect || !row.signals) {
        EXPECT_EQ(IndexOf(doc, caret->Anchor()), row.from);
      } else {
        EXPECT_TRUE(caret->Anchor() == caret->Caret());
      }
      EXPECT_EQ(signals, row.signals);
      const bool selecting = autoSelect && moved;
      EXPECT_EQ(caret->AvailableOperations(), selecting ? 1u : 0u);
      EXPECT_EQ(operations, selecting ? std::vector<unsigned>{1} : std::vector<unsigned>{});
    }
  }
}

TEST(ControllerCaretMoves, WholeWordsAndRanges) {
  auto doc = tst::OpenFixture("lines.pdf");
  ASSERT_TRUE(doc && doc->ok());
  auto caret = tst::NewCaret(doc);
  // Any letter of "world" gives the same word, and nothing after it.
  for (int k = 6; k <= 10; ++k) {
    SCOPED_TRACE(k);
    caret->SelectWholeWordAt(At(doc, k));
    EXPECT_EQ(IndexOf(doc, caret->Anchor()), 6);
    EXPECT_EQ(IndexOf(doc, caret->Caret()), 11);
    EXPECT_EQ(controller_logic::SelectedText(*caret), L"world");
  }
  // A range is taken as given, whatever the flag, and keeps its order.
  int signals = 0;
  caret->caretMoved.connect([&](const ZUVI::CharIterator&) { ++signals; });
  caret->SelectRange(At(doc, 20), At(doc, 3));
  EXPECT_EQ(IndexOf(doc, caret->Anchor()), 20);
  EXPECT_EQ(IndexOf(doc, caret->Caret()), 3);
  EXPECT_EQ(signals, 1);
  EXPECT_EQ(controller_logic::SelectedText(*caret), L"lo world again se");
  // After the guard a move collapses the selection again.
  {
    SelectCaret::AutoSelect guard(caret, 1);
    caret->MoveRight();
    caret->MoveRight();
  }
  EXPECT_EQ(IndexOf(doc, caret->Anchor()), 20);
  caret->MoveRight();
  EXPECT_EQ(IndexOf(doc, caret->Anchor()), 6);
  EXPECT_EQ(caret->AvailableOperations(), 0u);
  // A guard needs a caret to hold.
  EXPECT_EQ(ct::Code([] {
              SelectCaret::AutoSelect guard(std::shared_ptr<SelectCaret>(), 1);
              return 0;
            }),
            2);
  SelectCaret::AutoSelect nothing(std::shared_ptr<SelectCaret>(), 0);
}

TEST(ControllerCaretMoves, AnUnplacedCaretDoesNotMove) {
  auto doc = tst::OpenFixture("lines.pdf");
  ASSERT_TRUE(doc && doc->ok());
  auto caret = tst::NewCaret(doc);
  int signals = 0;
  caret->caretMoved.connect([&](const ZUVI::CharIterator&) { ++signals; });
  for (auto move : {&SelectCaret::MoveLeft, &SelectCaret::MoveRight, &SelectCaret::MoveToPrevWord,
                    &SelectCaret::MoveToNextWord, &SelectCaret::MoveUp, &SelectCaret::MoveDown,
                    &SelectCaret::MoveToLineEnd, &SelectCaret::MoveToBlockBegin, &SelectCaret::MoveToPageEnd})
    (caret.get()->*move)();
  EXPECT_EQ(signals, 0);
  EXPECT_FALSE(caret->Caret());
  // The document moves still work from nowhere.
  caret->MoveToDocEnd();
  EXPECT_EQ(IndexOf(doc, caret->Caret()), 59);
  // Held pages follow the selection: the last page alone.
  EXPECT_EQ(caret->HeldPages().size(), 1u);
}

}  // namespace
