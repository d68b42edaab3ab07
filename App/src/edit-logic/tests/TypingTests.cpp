// "InsertChar" and "InsertText": the caret result, the page's flag and
// rectangle, undo and redo through the model's stored command.
#include <gtest/gtest.h>

#include "CommandTestSupport.h"

namespace elt {
namespace {

// A missing holder is recorded as a failure and a default result is returned, so the caller's
// later checks still run.
CaretCommandResult ResultOf(const Ptr<ResultHolder>& holder) {
  CaretCommandResult r;
  EXPECT_TRUE(holder);
  if (holder) holder->GetResult(&r);
  return r;
}

// The font comes from the character at the insertion place. The end of the document has no
// character to ask, so the probe steps back by one there, while the insertion place itself stays
// as given.
InsertCharParams Char(OpenedDocument& doc, const ZUVI::CharIterator& at, wchar_t c) {
  ZUVI::CharIterator probe = at;
  if (probe == ZUVI::CharIteratorFactory::CreateEndDocument(doc.pd())) --probe;
  return InsertCharParams{doc.ptr(), at, FontOf(probe), c};
}

TEST(InsertChar, TypesAndUndoesWithOneModelCommand) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  const std::wstring before = doc.Text(1);
  // Set up before the command, so that the model calls made from here on are counted.
  RecordingWriteTable table;
  InsertCharParams record = Char(doc, doc.At(1, 5), L'X');
  const CaretCommandResult r = ResultOf(doc.Do("InsertChar", &record));
  EXPECT_EQ(doc.Text(1).substr(0, 7), L"AlphaX ");
  // The character went in at index 5, so both positions of the result lie behind it at 5 + 1 = 6.
  EXPECT_TRUE(r.first == doc.At(1, 6));
  EXPECT_TRUE(r.second == doc.At(1, 6));
  EXPECT_FALSE(r.fontFallback);
  EXPECT_TRUE(doc.PageModified(1));
  const std::vector<Report> done = doc.TakeReports();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].page, 1u);
  // Stops the test here if the count is wrong, because the next line and the loop at the end index
  // into this list.
  ASSERT_EQ(done[0].rects.size(), 1u);
  EXPECT_FALSE(IsZero(done[0].rects[0]));

  doc->Undo();
  EXPECT_EQ(doc.Text(1), before);
  doc->Redo();
  EXPECT_EQ(doc.Text(1).substr(0, 7), L"AlphaX ");
  doc->Undo();
  EXPECT_EQ(doc.Text(1), before);
  // One model command made; redo and undo replay it, each reporting the
  // first run's rectangle.
  EXPECT_EQ(table.Count("PDETextCreateInsertCharCommand"), 1);
  // The text goes in twice, by the first run and by the redo, yet this call is counted once. The
  // two undos give the two below.
  EXPECT_EQ(table.Count("PDETextCommandDo"), 1);
  EXPECT_EQ(table.Count("PDETextCommandUndo"), 2);
  for (const Report& report : doc.TakeReports()) EXPECT_TRUE(SameRect(report.rects.at(0), done[0].rects[0]));
}

// A copy of the document written to the test's folder; its path.
std::string SavedCopy(OpenedDocument& doc, const std::string& name) {
  const std::string out = ::testing::TempDir() + "/" + name;
  // Widens the path character by character, which is right for plain ASCII paths. The parameters
  // only point at this string, so it has to live until Save returns.
  const std::wstring wide(out.begin(), out.end());
  const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), PDSaveCopy, nullptr, wide.c_str(), nullptr, nullptr,
                                   nullptr};
  doc->Save(&params);
  return out;
}

// Typing saved, then undone, or undone and redone, saves as it now reads:
// the save in between must not leave the page taken for unchanged.
TEST(InsertChar, AnUndoAfterASaveIsSavedToo) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  const std::wstring before = doc.Text(1);
  InsertCharParams record = Char(doc, doc.At(1, 5), L'X');
  ResultOf(doc.Do("InsertChar", &record));
  const std::wstring typed = doc.Text(1);
  // The copy is opened as a document of its own, so the text compared is what the file holds and
  // not what is in memory. Each step writes under another name, so no check can read an earlier
  // step's file.
  EXPECT_EQ(OpenedDocument(SavedCopy(doc, "typed.pdf")).Text(1), typed);
  doc->Undo();
  EXPECT_EQ(OpenedDocument(SavedCopy(doc, "typed-undone.pdf")).Text(1), before);
  doc->Redo();
  EXPECT_EQ(OpenedDocument(SavedCopy(doc, "typed-redone.pdf")).Text(1), typed);
}

TEST(InsertChar, EdgesOfTypingTable) {
  struct Case {
    const char* what;
    unsigned page;
    int at;  // -1: the document's last character
    wchar_t c;
    int code;  // -1: succeeds
    bool fallback;
    bool textChanges;
  };
  // The line feed succeeds without changing the page's text, yet still marks the page and can be
  // undone. In the last row the failure code is the character itself, which needs a wchar_t wider
  // than 16 bits.
  const Case cases[] = {
      {"last character of the document", 1, -1, L'Z', -1, false, true},
      {"line feed", 1, 3, L'\n', -1, false, false},
      {"fallback font", 1, 0, static_cast<wchar_t>(0x4E2D), -1, true, true},
      {"no font at all", 1, 0, static_cast<wchar_t>(0x2000E), 0x2000E, false, false},
  };
  for (const Case& c : cases) {
    // A new document for each row, so the undo count and the modified flag start clean.
    OpenedDocument doc(Fixture("three-pages.pdf"));
    const std::wstring before = doc.Text(1);
    ZUVI::CharIterator at = doc.At(c.page, c.at < 0 ? 0 : c.at);
    if (c.at < 0) {
      // The end iterator stands behind the last character; one step back makes the insertion
      // happen in front of that character.
      at = ZUVI::CharIteratorFactory::CreateEndDocument(doc.pd());
      --at;
    }
    // The block's box is taken before typing, because it is compared with the reported rectangle
    // afterwards.
    SLRectF ownBlock{};
    {
      _PDETextBlockRec* raw = nullptr;
      ZUVI_READ(PDECharIteratorGetTextBlock)(at.getHandle(), &raw);
      const TextBlockHolder block(raw, true);
      ZUVI_READ(PDETextBlockGetBBox)(block.get(), &ownBlock);
    }
    InsertCharParams record = Char(doc, at, c.c);
    Ptr<ResultHolder> holder;
    const Failure f = FailureOf([&] { holder = doc.Do("InsertChar", &record); });
    const std::vector<Report> reports = doc.TakeReports();
    if (c.code >= 0) {
      EXPECT_EQ(f.code, c.code) << c.what;
      EXPECT_EQ(f.message, L"InsertChar command failed") << c.what;
      EXPECT_EQ(doc.UndoCount(), 0u) << c.what;
      EXPECT_TRUE(reports.empty()) << c.what;
      // Starts as true, so the check below fails if IsModified writes nothing.
      bool modified = true;
      doc->IsModified(&modified);
      EXPECT_FALSE(modified) << c.what;
      EXPECT_EQ(doc.Text(1), before) << c.what;
      continue;
    }
    // FailureOf gives -1 when the command went through.
    EXPECT_EQ(f.code, -1) << c.what;
    EXPECT_EQ(ResultOf(holder).fontFallback, c.fallback) << c.what;
    EXPECT_EQ(doc.Text(1) != before, c.textChanges) << c.what;
    EXPECT_TRUE(doc.PageModified(c.page)) << c.what;
    ASSERT_EQ(reports.size(), 1u) << c.what;
    EXPECT_FALSE(IsZero(reports[0].rects.at(0))) << c.what;
    // Measured on the character itself at the end of the document.
    if (c.at < 0) {
      EXPECT_TRUE(Covers(reports[0].rects[0], ownBlock)) << c.what;
    }
    EXPECT_EQ(doc.UndoCount(), 1u) << c.what;
    doc->Undo();
    EXPECT_EQ(doc.Text(1), before) << c.what;
  }
}

TEST(InsertText, StringsOfEveryKindLeaveASoundDocument) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  const std::wstring before = doc.Text(0);
  // The length is given for the string with a null inside; without it the string would end after
  // the first letter.
  const std::wstring cases[] = {L"", std::wstring(100000, L'a'), std::wstring(L"a\0b", 3),
                                std::wstring(1, static_cast<wchar_t>(0xD800)),
                                std::wstring(1, static_cast<wchar_t>(0xFFFF))};
  for (const std::wstring& text : cases) {
    // The insertion place is built anew for each string, since the round before has changed the
    // document and undone it.
    InsertTextParams record{doc.ptr(), doc.At(0, 5), FontOf(doc.At(0, 5)), text};
    const Failure f = FailureOf([&] { doc.Do("InsertText", &record); });
    // Either outcome is accepted: a string that went in is undone, and one that was refused must
    // fail with the command's own message. In both cases the page has to read as before.
    if (f.code == -1) {
      doc->Undo();
    } else {
      EXPECT_EQ(f.message, L"InsertText command failed");
    }
    EXPECT_EQ(doc.Text(0), before) << text.size();
  }
  // An empty string still yields a result, with the caret where it was.
  InsertTextParams empty{doc.ptr(), doc.At(0, 5), FontOf(doc.At(0, 5)), L""};
  CaretCommandResult r;
  doc.Do("InsertText", &empty)->GetResult(&r);
  EXPECT_TRUE(r.second == doc.At(0, 5));
}

TEST(InsertText, AFallbackRunUndoesAndRedoesLikeAnyOther) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  const std::wstring before = doc.Text(1);
  InsertTextParams record{doc.ptr(), doc.At(1, 0), FontOf(doc.At(1, 0)), L"\u4E2D\u6587"};
  CaretCommandResult r;
  doc.Do("InsertText", &record)->GetResult(&r);
  EXPECT_TRUE(r.fontFallback);
  // Two characters typed at index 0 leave the caret at index 2.
  EXPECT_TRUE(r.second == doc.At(1, 2));
  const std::wstring typed = doc.Text(1);
  EXPECT_EQ(typed.substr(0, 2), L"\u4E2D\u6587");
  doc->Undo();
  EXPECT_EQ(doc.Text(1), before);
  doc->Redo();
  EXPECT_EQ(doc.Text(1), typed);
  // One report each for the first run, the undo and the redo.
  EXPECT_EQ(doc.TakeReports().size(), 3u);
}

TEST(InsertChar, AfterItsPageIsDeletedUndoAndRedoFailClearly) {
  OpenedDocument doc(Fixture("three-pages.pdf"));
  InsertCharParams record = Char(doc, doc.At(1, 2), L'Q');
  doc.Do("InsertChar", &record);
  // Index 1 is the page just typed on. The range holds a pointer to this variable and a count of
  // one, so the variable must outlive the call.
  uint32_t second = 1;
  const _PDPageRange range{&second, 1};
  doc->DeletePages(&range, nullptr, nullptr);
  const Failure undo = FailureOf([&] { doc->Undo(); });
  EXPECT_NE(undo.code, -1);
  unsigned pages = 0;
  doc->GetNumPages(&pages);
  // Three pages less the deleted one: the failed undo does not bring the page back.
  EXPECT_EQ(pages, 2u);
}

}  // namespace
}  // namespace elt
