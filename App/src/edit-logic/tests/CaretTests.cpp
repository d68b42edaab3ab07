// The text caret against the real document model, font host and command
// stack: moves, the selection and its operations, typing, deleting, the
// attribute changes and the clipboard, with undo and redo.
#include <gtest/gtest.h>

#include <memory>

#include "Caret.h"
#include "CommandTestSupport.h"
#include "support-proxy/Clipboard.h"

namespace elt {
namespace {

constexpr PDFontStyle kBold = 1;

Ptr<BLFontHost> HostOf(OpenedDocument& doc) {
  BLFontHost* raw = nullptr;
  doc->GetFontHost(&raw);
  return Ptr<BLFontHost>::Attach(raw);
}

std::shared_ptr<BL::Caret> CaretOn(OpenedDocument& doc) {
  auto host = HostOf(doc);
  EXPECT_TRUE(host);
  return std::make_shared<BL::Caret>(doc.ptr(), host);
}

TEST(Caret, MovesSelectsAndOffersOperations) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  auto caret = CaretOn(doc);
  std::vector<unsigned> operations;
  int moved = 0;
  caret->OnOperationsChanged.connect([&](unsigned v) { operations.push_back(v); });
  caret->OnPositionChanged.connect([&](const ZUVI::CharIterator&) { ++moved; });
  EXPECT_EQ(caret->AvailableOperations(), BL::kCaretOpsWithoutSelection);
  EXPECT_FALSE(caret->HasSelection());

  caret->MoveTo(doc.At(1, 0));
  EXPECT_EQ(moved, 1);
  caret->MoveRight();
  EXPECT_TRUE(caret->GetPosition() == doc.At(1, 1));
  EXPECT_FALSE(caret->HasSelection());
  caret->MoveLeft();
  {
    BL::Caret::AutoSelect extend(caret, 1);
    caret->MoveToWordEnd();
  }
  EXPECT_FALSE(caret->IsSelecting());
  EXPECT_TRUE(caret->HasSelection());
  EXPECT_EQ(caret->GetSelectedText(), L"Alpha ");
  ASSERT_EQ(operations.size(), 1u);
  EXPECT_EQ(operations[0], BL::kCaretOpsWithSelection);
  // A plain move collapses the selection.
  caret->MoveToLineBegin();
  EXPECT_FALSE(caret->HasSelection());
  EXPECT_EQ(operations.back(), BL::kCaretOpsWithoutSelection);
  EXPECT_EQ(caret->HeldPages().size(), 1u);

  // Page moves stay on the page; the document's ends are its first and
  // last characters.
  caret->MoveToPageEnd();
  EXPECT_TRUE(caret->GetPosition() == doc.At(1, int(doc.Text(1).size())));
  caret->MoveToPageBegin();
  EXPECT_TRUE(caret->GetPosition() == doc.At(1, 0));
  caret->MoveToDocBegin();
  EXPECT_TRUE(caret->GetPosition() == doc.At(0, 0));
  caret->MoveLeft();
  EXPECT_TRUE(caret->GetPosition() == doc.At(0, 0));
  caret->MoveToDocEnd();
  ZUVI::CharIterator last = ZUVI::CharIteratorFactory::CreateEndDocument(doc.pd());
  --last;
  EXPECT_TRUE(caret->GetPosition() == last);
  caret->MoveRight();
  EXPECT_TRUE(caret->GetPosition() == last);

  // A selection from the first page to the last text (on the middle page:
  // the last page has none) holds both pages.
  caret->SelectRange(doc.At(0, 0), last);
  EXPECT_EQ(caret->HeldPages().size(), 2u);
  EXPECT_FALSE(doc.PageModified(1));
}

TEST(Caret, SelectsAWholeWordWithoutItsSpace) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  auto caret = CaretOn(doc);
  caret->SelectWholeWordAt(doc.At(1, 7));
  EXPECT_EQ(caret->GetSelectedText(), L"beta");
  EXPECT_TRUE(caret->GetSelectionStart() == doc.At(1, 6));
}

TEST(Caret, TypesReplacesAndDeletesUndoably) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  const std::wstring before = doc.Text(1);
  auto caret = CaretOn(doc);
  caret->MoveTo(doc.At(1, 5));
  caret->Type(L'X');
  EXPECT_EQ(doc.Text(1).substr(0, 7), L"AlphaX ");
  EXPECT_TRUE(caret->GetPosition() == doc.At(1, 6));
  EXPECT_FALSE(caret->HasSelection());
  EXPECT_EQ(doc.UndoCount(), 1u);

  // Typing over a selection replaces it in one command.
  caret->SelectRange(doc.At(1, 0), doc.At(1, 5));
  caret->StartSelecting();
  caret->Type(L'Q');
  EXPECT_FALSE(caret->IsSelecting());
  EXPECT_EQ(doc.Text(1).substr(0, 3), L"QX ");
  EXPECT_EQ(doc.UndoCount(), 2u);

  caret->Delete(true);
  EXPECT_EQ(doc.Text(1).substr(0, 2), L"X ");
  EXPECT_TRUE(caret->GetPosition() == doc.At(1, 0));
  caret->Delete(false);
  EXPECT_EQ(doc.Text(1).substr(0, 1), L" ");
  EXPECT_EQ(doc.UndoCount(), 4u);

  // Backspace at the page's first character reaches no earlier page.
  caret->Delete(true);
  EXPECT_EQ(doc.UndoCount(), 4u);
  EXPECT_FALSE(doc.Text(0).empty());

  for (int k = 0; k < 4; ++k) doc->Undo();
  EXPECT_EQ(doc.Text(1), before);
  doc->Redo();
  EXPECT_EQ(doc.Text(1).substr(0, 7), L"AlphaX ");
}

TEST(Caret, DeletesASelectionBackToItsBegin) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  auto caret = CaretOn(doc);
  std::vector<unsigned> operations;
  caret->OnOperationsChanged.connect([&](unsigned v) { operations.push_back(v); });
  // Made from right to left.
  caret->SelectRange(doc.At(1, 11), doc.At(1, 6));
  caret->Delete(false);
  EXPECT_EQ(doc.Text(1).substr(0, 12), L"Alpha gamma ");
  EXPECT_TRUE(caret->GetPosition() == doc.At(1, 6));
  EXPECT_FALSE(caret->HasSelection());
  EXPECT_EQ(operations.back(), BL::kCaretOpsWithoutSelection);
}

TEST(Caret, ChangesStyleAndSizeOfTheSelectionOnly) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  auto caret = CaretOn(doc);
  caret->MoveTo(doc.At(1, 2));
  caret->SetFontStyle(kBold);
  caret->SetFontSize(30);
  EXPECT_EQ(doc.UndoCount(), 0u);

  const float size = FontOf(doc.At(1, 7)).size;
  caret->SelectRange(doc.At(1, 10), doc.At(1, 6));
  caret->SetFontStyle(kBold);
  EXPECT_EQ(FontOf(doc.At(1, 7)).style, kBold);
  EXPECT_NE(FontOf(doc.At(1, 0)).style, kBold);
  caret->SetFontSize(size + 2);
  EXPECT_FLOAT_EQ(FontOf(doc.At(1, 7)).size, size + 2);
  // The selection keeps its characters and its direction.
  EXPECT_EQ(caret->GetSelectedText(), L"beta");
  EXPECT_TRUE(caret->GetPosition() < caret->GetSelectionStart());
  EXPECT_EQ(doc.UndoCount(), 2u);
  doc->Undo();
  EXPECT_FLOAT_EQ(FontOf(doc.At(1, 7)).size, size);
  doc->Undo();
  EXPECT_NE(FontOf(doc.At(1, 7)).style, kBold);
}

TEST(Caret, PushesTheFontAtTheCaretToTheHost) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  auto host = HostOf(doc);
  auto caret = std::make_shared<BL::Caret>(doc.ptr(), host);
  caret->MoveTo(doc.At(1, 1));
  BLFontContext selected{};
  host->GetSelectedFont(&selected);
  const BLFontContext there = FontOf(doc.At(1, 1));
  EXPECT_EQ(selected.familyAtom, there.familyAtom);
  EXPECT_FLOAT_EQ(selected.size, there.size);
  EXPECT_TRUE(caret->IsKnownFont(there.familyAtom, there.format));
  // The push itself changes no text.
  EXPECT_EQ(doc.UndoCount(), 0u);
  // A change of the host's font without a selection changes no text either.
  host->SetFontSize(there.size + 5);
  EXPECT_EQ(doc.UndoCount(), 0u);
}

TEST(Caret, TellsOfAFallbackFont) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  auto caret = CaretOn(doc);
  std::vector<int> notices;
  caret->OnUserNotification.connect([&](int code) { notices.push_back(code); });
  caret->MoveTo(doc.At(1, 0));
  caret->Type(static_cast<wchar_t>(0x4E2D));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], BL::kFontFallbackNotice);
  EXPECT_EQ(doc.Text(1)[0], static_cast<wchar_t>(0x4E2D));
}

TEST(Caret, CopiesAndPastesPlainTextWithParagraphBreaks) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  auto caret = CaretOn(doc);
  caret->SelectRange(doc.At(1, 0), doc.At(1, 5));
  caret->CopyToClipboard();
  {
    Clipboard clipboard;
    EXPECT_EQ(clipboard.GetUnicodeText(), L"Alpha");
    clipboard.Clear();
    clipboard.PutUnicodeText(L"one\r\ntwo\nthree");
  }
  caret->MoveTo(doc.At(1, 0));
  caret->PasteFromClipboard();
  // Each pasted line is a paragraph of its own: the walk reads the breaks
  // as spaces, and the lines begin where the words do.
  EXPECT_EQ(doc.Text(1).substr(0, 14), L"one two threeA");
  for (const int lineStart : {4, 8}) {
    _PDECharIteratorRec* raw = nullptr;
    ZUVI_READ(PDECharIteratorGetLineBegin)(doc.At(1, lineStart).getHandle(), &raw);
    EXPECT_TRUE(ZUVI::CharIterator(raw, true) == doc.At(1, lineStart)) << lineStart;
  }
  EXPECT_EQ(doc.UndoCount(), 1u);
  doc->Undo();
  EXPECT_EQ(doc.Text(1).substr(0, 5), L"Alpha");
}

TEST(Caret, MergesTwoBlocksOfOnePage) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  auto caret = CaretOn(doc);
  ASSERT_GE(doc.TextBlocks(1), 2);
  caret->MoveTo(doc.At(1, 2));
  EXPECT_FALSE(caret->CanMergeTextBlocks());
  const int second = int(doc.Text(1).find(L"Delta"));
  ASSERT_GT(second, 0);
  caret->SelectRange(doc.At(1, 0), doc.At(1, second + 1));
  ASSERT_TRUE(caret->CanMergeTextBlocks());
  const int blocks = doc.TextBlocks(1);
  caret->MergeTextBlocks();
  EXPECT_EQ(doc.TextBlocks(1), blocks - 1);
  EXPECT_TRUE(caret->HasSelection());
  // Across pages there is nothing to merge.
  caret->SelectRange(doc.At(0, 0), doc.At(1, 0));
  EXPECT_FALSE(caret->CanMergeTextBlocks());
}

}  // namespace
}  // namespace elt
