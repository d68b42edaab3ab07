#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "DocumentTestSupport.h"
#include "SyntheticText.h"

using namespace Core;
using doctest::BlockSpec;
using doctest::Data;
using doctest::SetPageText;
using doctest::TestDocument;
using doctest::Walk;
using It = PageContainer::CharIterator;
using Index = It::SymbolIndex;

namespace {

// Page 0 without text; page 1 with two blocks (two paragraphs, the first of
// two lines; then one paragraph); page 2 with one block whose first word has
// three parts, the middle one without symbols.
void ThreePages(TestDocument& doc) {
  ASSERT_TRUE(doc.Load(Data("three-nested-blank.pdf"), FileInfoCtx{}, nullptr));
  BlockSpec a;
  a.paragraphs = {{{L"ab", L"c"}, {L"de"}}, {{L"f"}}};
  BlockSpec b;
  b.topLeft = Math::Point(0, 600);
  b.paragraphs = {{{L"gh"}}};
  SetPageText(doc, 1, {a, b});
  BlockSpec c;
  c.paragraphs = {{{L"i||j", L"k"}}};
  SetPageText(doc, 2, {c});
}

std::string Str(const It& it) {
  const Index& i = it.GetIndexes();
  return std::to_string(i.page) + "," + std::to_string(i.textBlock) + "," + std::to_string(i.paragraph) + "," +
         std::to_string(i.word) + "," + std::to_string(i.wordPart) + "," + std::to_string(i.symbol);
}

}  // namespace

TEST(CharIterator, WalksTheDocumentBothWays) {
  TestDocument doc;
  ThreePages(doc);
  const std::wstring text = L"ab c de f gh ij k ";
  const It begin = doc.CharsBegin();
  const It end = doc.CharsEnd();
  EXPECT_EQ(Str(begin), "1,0,0,0,0,0");
  EXPECT_EQ(Str(end), "3,0,0,0,0,0");
  EXPECT_EQ(end.GetPage(), 2);
  EXPECT_EQ(Walk(begin, end), text);
  EXPECT_EQ(end - begin, int(text.size()));
  EXPECT_EQ(begin - end, -int(text.size()));

  std::wstring back;
  It it = end;
  for (int guard = 0; it != begin && guard < 100; ++guard) back.insert(back.begin(), (*--it).GetValue());
  EXPECT_EQ(back, text);

  std::wstring reversed;
  for (PageContainer::CharReverseIterator r(end); r != PageContainer::CharReverseIterator(begin); ++r)
    reversed += r->GetValue();
  // A reverse step of n moves the base n characters back.
  EXPECT_EQ((PageContainer::CharReverseIterator(end) + 3).ToBase(), end - 3);
  EXPECT_EQ(reversed, std::wstring(text.rbegin(), text.rend()));

  // The part without symbols is stepped over: j is part 2, its space part 3.
  EXPECT_EQ(Str(begin + 13), "2,0,0,0,0,0");
  EXPECT_EQ(Str(begin + 14), "2,0,0,0,2,0");
  EXPECT_EQ(Str(begin + 15), "2,0,0,0,3,0");
  EXPECT_EQ(Str((begin + 15) - 1), "2,0,0,0,2,0");
  EXPECT_EQ(Str((begin + 14) - 1), "2,0,0,0,0,0");
}

TEST(CharIterator, EndsAndPageBounds) {
  TestDocument doc;
  ThreePages(doc);
  const It begin = doc.CharsBegin();
  const It end = doc.CharsEnd();
  // Forward from the last character reaches the end; back from the end gives
  // that character again.
  It last = end;
  --last;
  EXPECT_EQ(Str(last), "2,0,0,1,1,0");
  EXPECT_TRUE(last.IsSpaceChar());
  It next = last;
  EXPECT_EQ(++next, end);
  EXPECT_EQ(++next, end) << "forward from the end stays there";

  // Back from the first character: the last character of that same page.
  It before = begin;
  --before;
  EXPECT_EQ(before, doc.CharsEnd(1));
  EXPECT_EQ(Str(doc.CharsEnd(1)), "1,1,0,0,1,0");

  // CharsEnd(page) is inclusive: the difference is the count minus one.
  EXPECT_EQ(doc.CharsEnd(1) - doc.CharsBegin(1), 13 - 1);
  EXPECT_EQ(doc.CharsEnd(2) - doc.CharsBegin(2), 5 - 1);
  EXPECT_EQ(doc.CharsEnd(0), doc.CharsBegin(0)) << "a page without text";
  for (int bad : {-1, 3, 1000}) EXPECT_EQ(doc.CharsEnd(bad), end) << bad;

  EXPECT_THROW(*end, std::out_of_range);
  EXPECT_THROW(*It(), std::out_of_range);
  EXPECT_EQ(It().GetCurPage(), nullptr);
  EXPECT_FALSE(It().IsAvaliable());
  EXPECT_TRUE(end.IsAvaliable());
}

TEST(CharIterator, CharactersOfOneParagraph) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("three-nested-blank.pdf"), FileInfoCtx{}, nullptr));
  BlockSpec spec;
  spec.paragraphs = {{{L"ab", L"c"}}};
  SetPageText(doc, 2, {spec});
  // The first two pages have no text.
  It it = doc.CharsBegin();
  EXPECT_EQ(Str(it), "2,0,0,0,0,0");

  struct Row {
    wchar_t value;
    bool space, wordLast, paragraphLast, wordFirst, partLast, pageLast;
  };
  const Row rows[] = {
      {L'a', false, false, false, true, false, false},
      {L'b', false, false, false, false, true, false},
      {L' ', true, true, false, false, true, false},
      {L'c', false, false, false, true, true, false},
      {L' ', true, true, true, false, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Str(it));
    EXPECT_EQ(it->GetValue(), row.value);
    EXPECT_EQ(it.IsSpaceChar(), row.space);
    EXPECT_EQ(it.IsWordsLastChar(), row.wordLast);
    EXPECT_EQ(it.IsParagraphsLastChar(), row.paragraphLast);
    EXPECT_EQ(it.IsTextBlocksLastChar(), row.paragraphLast);
    EXPECT_EQ(it.IsPagesLastChar(), row.pageLast);
    EXPECT_EQ(it.IsWordsFirstChar(), row.wordFirst);
    EXPECT_EQ(it.IsWordPartsLastChar(), row.partLast);
    EXPECT_EQ(it.GetCurPhrase(), it->GetPhrase().get());
    EXPECT_EQ(it.GetCurPart() == nullptr, row.space);
    ++it;
  }
  EXPECT_EQ(it, doc.CharsEnd());
  EXPECT_TRUE(doc.CharsBegin().IsPagesFirstChar());
}

TEST(CharIterator, OrderEqualityAndIndexes) {
  TestDocument doc;
  ThreePages(doc);
  PageContainer other;
  // Equality and order read the indexes only.
  EXPECT_EQ(It(nullptr, Index(1, 0, 0, 0, 0, 0)), doc.CharsBegin());
  EXPECT_EQ(It(&other, Index(1, 0, 0, 0, 0, 0)), doc.CharsBegin());
  const Index order[] = {{0, 5, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 7}, {1, 0, 0, 0, 1, 0},
                         {1, 0, 0, 1, 0, 0}, {1, 0, 1, 0, 0, 0}, {1, 1, 0, 0, 0, 0}};
  for (size_t i = 0; i + 1 < std::size(order); ++i) {
    const It a(nullptr, order[i]), b(nullptr, order[i + 1]);
    EXPECT_TRUE(a < b) << i;
    EXPECT_TRUE(b > a) << i;
    EXPECT_FALSE(b < a) << i;
    EXPECT_NE(a, b) << i;
  }
  const It x(nullptr, Index(1, 2, 3, 4, 5, 6));
  EXPECT_TRUE(x.IsWordPartsEqual(It(nullptr, Index(1, 2, 3, 4, 5, 0))));
  EXPECT_FALSE(x.IsWordPartsEqual(It(nullptr, Index(1, 2, 3, 4, 0, 6))));
  EXPECT_TRUE(x.IsParagraphEqual(It(nullptr, Index(1, 2, 3, 0, 0, 0))));
  EXPECT_FALSE(x.IsPageEqual(It(nullptr, Index(0, 2, 3, 4, 5, 6))));
  EXPECT_EQ(x.GetTextBlock() * 100000 + x.GetParagraph() * 10000 + x.GetWord() * 1000 + x.GetWordPart() * 10 +
                x.GetSymbol(),
            234056);
  Index index = x.GetIndexes();
  index.WordPartIndex() = 9;
  index.PageIndex() = 2;
  EXPECT_EQ(index.wordPart, 9);
  EXPECT_EQ(index.page, 2);
  EXPECT_EQ(index.TextBlockIndex(), 2);

  // Counted moves, both ways.
  It it = doc.CharsBegin();
  EXPECT_EQ((it + 5) - it, 5);
  EXPECT_EQ((it + 5) - 5, it);
  EXPECT_EQ(it + -1, it - 1);
  It moved = it + 9;
  moved -= 4;
  EXPECT_EQ(moved, it + 5);
  EXPECT_EQ(It(it).operator-(-2), it + 2);
}

TEST(CharIterator, DocumentWithoutText) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("three-nested-blank.pdf"), FileInfoCtx{}, nullptr));
  It begin = doc.CharsBegin();
  EXPECT_EQ(begin, doc.CharsEnd());
  --begin;
  EXPECT_EQ(begin, doc.CharsEnd());
  ++begin;
  EXPECT_EQ(begin, doc.CharsEnd());
  EXPECT_EQ(doc.CharsEnd() - doc.CharsBegin(), 0);
  // The pages were loaded to find text.
  for (int i = 0; i < doc.GetPageCount(); ++i) EXPECT_TRUE(doc.GetPage_DontLoad(i)->IsLoaded()) << i;
}

// The blocks the pages build from their content as they load, not set by
// the test: each page shows "page N" in one block.
TEST(CharIterator, WalksTheBlocksBuiltFromTheContent) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("three-nested.pdf"), FileInfoCtx{}, nullptr));
  EXPECT_EQ(Str(doc.CharsBegin()), "0,0,0,0,0,0");
  for (int p = 0; p < doc.GetPageCount(); ++p) {
    const std::wstring n = std::to_wstring(p + 1);
    auto page = doc.GetPage(p);
    page->Load();
    ASSERT_EQ(page->GetTextBlocksCount(), 1) << p;
    EXPECT_EQ(page->GetTextBlock(0)->GetText(), L"page " + n + L"\r\n");
    // The page's end is its last word's space.
    EXPECT_EQ(Walk(doc.CharsBegin(p), doc.CharsEnd(p)), L"page " + n) << p;
  }
  EXPECT_EQ(Walk(doc.CharsBegin(), doc.CharsEnd()), L"page 1 page 2 page 3 ");
}

TEST(CharIterator, CurrentPageAndModel) {
  TestDocument doc;
  ThreePages(doc);
  const It end = doc.CharsEnd();
  EXPECT_EQ(end.GetCurPage(), doc.GetPage_DontLoad(2).get());
  EXPECT_EQ(end.GetCurrentUsePageNumber(), 2);
  const It j(nullptr, Index(2, 0, 0, 0, 2, 0));
  PageContainer none;
  EXPECT_EQ(It(&none, Index(0, 0, 0, 0, 0, 0)).GetCurPage(), nullptr) << "no page in an empty list";
  It k = doc.CharsBegin() + 16;
  EXPECT_EQ(k->GetValue(), L'k');
  ASSERT_NE(k.GetCurWord(), nullptr);
  EXPECT_EQ(k.GetCurWord()->GetWordPartsCount(), 1);
  EXPECT_EQ(k.GetCurTextBlock(), doc.GetPage_DontLoad(2)->GetTextBlock(0));
  EXPECT_EQ(k.GetCurParagraph(), &doc.GetPage_DontLoad(2)->GetTextBlock(0)->GetParagraph(0));
  EXPECT_EQ(k.SymbolsEnd(), 1);
  EXPECT_EQ(j.GetCurWord(), nullptr) << "unbound";
}

TEST(CharIterator, ThreadSpecificPointerLeavesTheContainerAlone) {
  PageContainer container;
  PageContainer::ThreadSpecificPtr ptr;
  ptr.reset(&container);
  EXPECT_EQ(ptr.get(), &container);
  PageContainer* seen = &container;
  std::thread([&] {
    seen = ptr.get();
    // Set and left at thread exit: the cleanup must not delete it.
    ptr.reset(&container);
  }).join();
  EXPECT_EQ(seen, nullptr);
  // Replaced and reset: the container on the stack is not deleted (the
  // address sanitizer reports a delete of it).
  ptr.reset(nullptr);
  EXPECT_EQ(ptr.get(), nullptr);
  EXPECT_EQ(container.GetCount(), 0);
}

// Blocks without paragraphs and paragraphs without words break the text
// model's promise; positions the model does not have come from callers.
// Stepping over either ends, and reading gives an error, not a crash.
TEST(CharIterator, DamagedModelsAndPositionsEndWithoutHanging) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("three-nested-blank.pdf"), FileInfoCtx{}, nullptr));
  auto empty = std::make_shared<TextBlock>(Math::Point(0, 700), 10, 0, false);
  auto wordless = std::make_shared<TextBlock>(Math::Point(0, 600), 10, 0, false);
  wordless->Add(TextParagraph(TextParagraph::ParagraphInfo{}));
  doc.GetPage_DontLoad(1)->Load();
  doc.GetPage_DontLoad(1)->SetTextBlocks({empty, wordless});
  BlockSpec spec;
  spec.paragraphs = {{{L"xy"}}};
  SetPageText(doc, 2, {spec});

  std::wstring text;
  int steps = 0;
  for (It it = doc.CharsBegin(); it != doc.CharsEnd() && steps < 100; ++it, ++steps)
    if (it.GetCurWord()) text += it->GetValue();
  EXPECT_EQ(text, L"xy ");
  EXPECT_LT(steps, 100);

  const Index damaged[] = {{0, 99, -3, 7, 2, 5}, {-5, 0, 0, 0, 0, 0}, {1, 0, 5, 5, 5, 5},
                           {2, 0, 0, 0, 9, 9}, {2, 0, 0, 0, 0, -4}, {7, 1, 1, 1, 1, 1}};
  for (const Index& index : damaged) {
    It it = doc.CharsBegin();
    it.SetIndexes(index);
    SCOPED_TRACE(std::to_string(index.page) + " " + std::to_string(index.textBlock));
    It back = it;
    for (int i = 0; i < 10; ++i) --back;
    EXPECT_NO_THROW({
      it.UpperChar();
      it.UnderChar();
      it.LineBegin();
      it.LineEnd();
      it.PageEnd();
      it.PrevWord();
      it.NextWord();
      (void)(it - doc.CharsBegin());
    });
    int n = 0;
    while (it != doc.CharsEnd() && n < 100) ++it, ++n;
    EXPECT_EQ(it, doc.CharsEnd());
  }
}
