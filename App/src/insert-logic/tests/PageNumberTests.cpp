// Page numbers written on the five-page document and taken away again:
// the texts of the formats, the place of each position on pages shown
// turned or with a crop box stored upside down, as pdftotext finds them on
// the saved file, the marked-content sequence pikepdf finds at the end of
// the page, and removal that knows page numbers by that mark alone.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "PageFileSupport.h"
#include "PagesNumbersCmd.h"
#include "bl/InsertPageCommands.h"
#include "service-common/so_result.h"

namespace {

using namespace ilt;

constexpr unsigned kFive = 5;
constexpr float kMargin = 10;
// pdftotext measures glyphs by the font's ascent and descent, the model by
// its own text box: they differ by a little.
constexpr float kTolerance = 2.5f;

int RunCommand(const Ptr<BLDocument>& document, const char* name, void* record) {
  return Code([&] { return document->Do(Atom(name), record, nullptr); });
}

struct Box {
  float left = 0, top = 0, right = 0, bottom = 0;
};
Box BoxOf(const std::string& text) {
  Box b;
  char comma = 0;
  std::istringstream(text) >> b.left >> comma >> b.top >> comma >> b.right >> comma >> b.bottom;
  return b;
}

// One page as page_numbers.py reads it.
struct NumberedPage {
  int numbers = 0;
  bool last = false;
  Box crop;
  std::vector<std::pair<std::string, Box>> words;
};
std::vector<NumberedPage> ReadNumbers(const std::string& path) {
  std::vector<NumberedPage> pages;
  std::istringstream lines(
      ToolOutput({"/usr/bin/python3", std::string(ORLO_INSERT_TEST_DIR) + "/page_numbers.py", path}));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    NumberedPage page;
    std::string last, crop;
    words >> page.numbers >> last >> crop;
    page.last = last == "last";
    page.crop = BoxOf(crop);
    for (std::string word; words >> word;) {
      const auto colon = word.rfind(':');
      page.words.push_back({word.substr(0, colon), BoxOf(word.substr(colon + 1))});
    }
    pages.push_back(page);
  }
  return pages;
}

InsertPageNumberParams Numbering(BLDocument* document, std::vector<uint32_t>& pages, int32_t position,
                                 int32_t format, uint32_t start = 1, const char* family = "Nimbus Sans") {
  return InsertPageNumberParams{document,
                                pages.data(),
                                static_cast<uint32_t>(pages.size()),
                                start,
                                BLFontContext{Atom(family), 0, 0, kMargin, 0x00336699},
                                position,
                                format};
}

TEST(PageNumberText, FormatsAndPositionsAsTheyAreMeant) {
  struct Text {
    int32_t format;
    uint32_t page, start, count;
    const wchar_t* text;
  } texts[] = {
      {kNumberPlain, 0, 1, 5, L"1"},
      {kNumberSlashTotal, 4, 10, 12, L"14/21"},
      {kNumberDashed, 6, 1, 20, L"-7-"},
      {kNumberPageOfTotal, 6, 1, 20, L"Page 7 of 20"},
      {kNumberOfTotal, 2, 1, 20, L"3 of 20"},
      {kNumberPage, 0, 0, 1, L"Page 0"},
      {6, 0, 1, 5, L""},
      {100, 0, 1, 5, L""},
      {-1, 0, 1, 5, L""},
      // A start number near the top does not wrap round.
      {kNumberOfTotal, 3, 0xFFFFFFFEu, 5, L"4294967297 of 4294967298"},
  };
  for (const auto& t : texts)
    EXPECT_EQ(insert::MakeNumString(t.format, t.page, t.start, t.count), t.text) << t.format << " " << t.page;

  struct Ring {
    int32_t position, rotation, effective;
  } rings[] = {{0, 0, 0}, {0, 90, 6}, {0, 270, 2}, {4, 180, 0}, {8, 0, 0}, {-1, 0, 7}, {-9, 90, 5}};
  for (const auto& r : rings)
    EXPECT_EQ(insert::EffectivePosition(r.position, r.rotation), r.effective) << r.position << " " << r.rotation;
  EXPECT_TRUE(insert::GetTransform(8, SL::RectF(0, 0, 100, 100), SL::RectF(0, 0, 10, 10)) ==
              SL::Matrix());
}

class PageNumbers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    ASSERT_TRUE(InitInsert());
    Open("five-pages.pdf");
  }
  void Open(const char* name) {
    subscriptions = SOEvent::Subscriptions();
    document = mlt::Open(DataFile(name));
    ASSERT_TRUE(document);
    subscriptions += document->SubscribeEvent_OnPageContentChanged(
        [this](unsigned, const SLRectF*, unsigned long) { ++contentNotices; });
    original = SaveAndRead(document, std::string("numbers-original-") + name);
    ASSERT_FALSE(original.empty());
  }
  void TearDown() override { subscriptions = SOEvent::Subscriptions(); }

  Ptr<BLDocument> document;
  SOEvent::Subscriptions subscriptions;
  int contentNotices = 0;
  std::vector<SavedPage> original;
};

// Each position as the page is shown: turned pages and an upside-down crop
// box put the number where the position names, 10 units from its edges.
TEST_F(PageNumbers, EachPositionIsWhereThePageShowsIt) {
  enum Across { kCentre, kRight, kLeft };
  enum Down { kTop, kMiddle, kBottom };
  const std::pair<Across, Down> seen[] = {{kCentre, kTop},    {kRight, kTop},     {kRight, kMiddle},
                                          {kRight, kBottom},  {kCentre, kBottom}, {kLeft, kBottom},
                                          {kLeft, kMiddle},   {kLeft, kTop}};
  struct Case {
    uint32_t page;
    int32_t position;
    int seenAs;
  } cases[] = {{0, 0, 0}, {0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {0, 4, 4}, {0, 5, 5}, {0, 6, 6}, {0, 7, 7},
               {0, 8, 0}, {0, -1, 7}, {2, 0, 0}, {2, 3, 3}, {3, 0, 0}, {3, 6, 6}, {4, 3, 3}, {4, 7, 7}};
  for (const auto& c : cases) {
    const std::string tag = "numbers-" + std::to_string(c.page) + "-" + std::to_string(c.position);
    std::vector<uint32_t> pages{c.page};
    auto record = Numbering(document.get(), pages, c.position, kNumberSlashTotal);
    ASSERT_EQ(RunCommand(document, "InsertPageNumber", &record), 0) << tag;
    const std::string path = SaveCopy(document, tag + ".pdf");
    ASSERT_FALSE(path.empty());
    const auto read = ReadNumbers(path);
    ASSERT_EQ(read.size(), kFive);
    const NumberedPage& page = read[c.page];
    EXPECT_EQ(page.numbers, 1) << tag;
    EXPECT_TRUE(page.last) << tag;
    const std::string number = std::to_string(c.page + 1) + "/5";
    const Box* word = nullptr;
    for (const auto& [text, box] : page.words)
      if (text == number) word = &box;
    ASSERT_NE(word, nullptr) << tag;
    const Box& crop = page.crop;
    const auto [across, down] = seen[c.seenAs];
    // How far the word is from where its position puts it, across and down.
    const float offAcross = across == kCentre ? (word->left + word->right - crop.left - crop.right) / 2
                            : across == kRight ? crop.right - word->right - kMargin
                                               : word->left - crop.left - kMargin;
    const float offDown = down == kMiddle ? (word->top + word->bottom - crop.top - crop.bottom) / 2
                          : down == kTop  ? word->top - crop.top - kMargin
                                          : crop.bottom - word->bottom - kMargin;
    EXPECT_NEAR(offAcross, 0, kTolerance) << tag;
    EXPECT_NEAR(offDown, 0, kTolerance) << tag;
    document->Undo();
    EXPECT_EQ(SaveAndRead(document, tag + "-undone"), original) << tag;
  }
}

TEST_F(PageNumbers, OneRemovalTakesEveryNumberAndItsUndoPutsThemBack) {
  std::vector<uint32_t> listed{0, 1, 1, 7};
  auto record = Numbering(document.get(), listed, kNumberBottomCentre, kNumberPageOfTotal);
  ASSERT_EQ(RunCommand(document, "InsertPageNumber", &record), 0);
  ASSERT_EQ(RunCommand(document, "InsertPageNumber", &record), 0);
  auto counts = [&](const std::string& tag) {
    std::vector<int> out;
    for (const auto& page : ReadNumbers(SaveCopy(document, tag + ".pdf"))) out.push_back(page.numbers);
    return out;
  };
  // A page listed twice is numbered once per run.
  EXPECT_EQ(counts("numbers-twice"), (std::vector<int>{2, 2, 0, 0, 0}));
  // pdftotext reads two numbers drawn on one another as one.
  EXPECT_EQ(SaveAndRead(document, "numbers-twice-text")[1].text, "Page 2\n\nPage 2 of 5");
  std::vector<uint32_t> removed{1, 0, 3};
  RemovePageNumbersParams removal{document.get(), removed.data(), 3};
  contentNotices = 0;
  // As after a save: the removal alone must make the document differ,
  // and say so to the window (which enables Save by it).
  document->SetModified(false);
  std::vector<bool> told;
  subscriptions += document->SubscribeEvent_OnModifiedStateChanged([&](bool on) { told.push_back(on); });
  ASSERT_EQ(RunCommand(document, "RemovePageNumbers", &removal), 0);
  EXPECT_EQ(told, std::vector<bool>{true});
  // Page 3 had none: nothing to report for it.
  EXPECT_EQ(contentNotices, 2);
  EXPECT_EQ(counts("numbers-removed"), (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(SaveAndRead(document, "numbers-removed-text"), original);
  document->SetModified(false);
  told.clear();
  document->Undo();
  EXPECT_EQ(told, std::vector<bool>{true});
  EXPECT_EQ(counts("numbers-restored"), (std::vector<int>{2, 2, 0, 0, 0}));
  EXPECT_EQ(UndoDepth(document), 2);
  document->Undo();
  document->Undo();
  EXPECT_EQ(SaveAndRead(document, "numbers-all-undone"), original);
  document->Redo();
  EXPECT_EQ(counts("numbers-redone"), (std::vector<int>{1, 1, 0, 0, 0}));
}

TEST_F(PageNumbers, RemovalKnowsTheOldSubtypeAndKeepsOtherArtifacts) {
  Open("artifacts.pdf");
  auto has = [](const std::string& text, const char* word) { return text.find(word) != std::string::npos; };
  ASSERT_TRUE(has(original[0].text, "Old 1")) << original[0];
  std::vector<uint32_t> first{0};
  RemovePageNumbersParams removal{document.get(), first.data(), 1};
  ASSERT_EQ(RunCommand(document, "RemovePageNumbers", &removal), 0);
  const std::string left = SaveAndRead(document, "artifacts-removed")[0].text;
  EXPECT_FALSE(has(left, "Old 1")) << left;
  for (const char* kept : {"Head", "Body", "Mark"}) EXPECT_TRUE(has(left, kept)) << left;
  document->Undo();
  EXPECT_EQ(SaveAndRead(document, "artifacts-restored"), original);
}

// Per page, the colour operators inside its page numbers as
// page_numbers.py --colours gives them.
std::vector<std::string> NumberColours(const std::string& path) {
  std::vector<std::string> pages;
  std::istringstream lines(
      ToolOutput({"/usr/bin/python3", std::string(ORLO_INSERT_TEST_DIR) + "/page_numbers.py", "--colours", path}));
  for (std::string line; std::getline(lines, line);) pages.push_back(line);
  return pages;
}

// The four runs show the texts a user reads in the progress, and the number
// is drawn in the record's colour, whatever its top byte: grey where red,
// green and blue are equal.
TEST_F(PageNumbers, RunsTellTheirProgressAndDrawInTheRecordsColour) {
  std::vector<std::wstring> texts;
  const auto task = TextsTask(&texts);
  const struct {
    uint32_t colour;
    const char* drawn;
  } cases[] = {{0xFF336699u, "rg,0.2000,0.4000,0.6000 RG,0.2000,0.4000,0.6000"},
               {0x00808080u, "g,0.5020 G,0.5020"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drawn);
    std::vector<uint32_t> pages{0, 2};
    auto record = Numbering(document.get(), pages, kNumberBottomCentre, kNumberPlain);
    record.Font.color = c.colour;
    const auto insert = MakeCommand("InsertPageNumber", &record);
    ASSERT_TRUE(insert);
    texts.clear();
    EXPECT_EQ(RunTask(insert, CommandTaskDo, task.get()), 0);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Inserting pages numbers...", L"Pages numbers have been changed."}));
    EXPECT_EQ(NumberColours(SaveCopy(document, "numbers-colour.pdf")),
              (std::vector<std::string>{c.drawn, "", c.drawn, "", ""}));

    RemovePageNumbersParams removal{document.get(), pages.data(), static_cast<uint32_t>(pages.size())};
    const auto remove = MakeCommand("RemovePageNumbers", &removal);
    ASSERT_TRUE(remove);
    texts.clear();
    EXPECT_EQ(RunTask(remove, CommandTaskDo, task.get()), 0);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Removing pages numbers...", L"Pages numbers have been removed."}));
    texts.clear();
    EXPECT_EQ(RunTask(remove, CommandTaskUndo, task.get()), 0);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Canceling remove pages numbers...",
                                                L"Remove pages numbers has been canceled."}));
    texts.clear();
    EXPECT_EQ(RunTask(insert, CommandTaskUndo, task.get()), 0);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Canceling change pages numbers...",
                                                L"Change pages numbers has been canceled."}));
    EXPECT_EQ(SaveAndRead(document, "numbers-colour-undone"), original);
  }
}

TEST_F(PageNumbers, BadRecordsAreRefusedAndOddOnesStillNumber) {
  std::vector<uint32_t> one{0}, beyond{kFive, 40};
  auto noList = Numbering(document.get(), one, 0, 0);
  noList.Pages = nullptr;
  auto empty = Numbering(document.get(), one, 0, 0);
  empty.PageCount = 0;
  auto noDocument = Numbering(nullptr, one, 0, 0);
  RemovePageNumbersParams removeNoList{document.get(), nullptr, 1}, removeEmpty{document.get(), one.data(), 0},
      removeNoDocument{nullptr, one.data(), 1};
  const std::pair<const char*, void*> refused[] = {
      {"InsertPageNumber", &noList},        {"InsertPageNumber", &empty},      {"InsertPageNumber", &noDocument},
      {"InsertPageNumber", nullptr},        {"RemovePageNumbers", &removeNoList}, {"RemovePageNumbers", &removeEmpty},
      {"RemovePageNumbers", &removeNoDocument}, {"RemovePageNumbers", nullptr}};
  for (const auto& [name, record] : refused) {
    EXPECT_EQ(RunCommand(document, name, record), SOResult::kInvalidArgument) << name << " " << record;
    EXPECT_EQ(UndoDepth(document), 0) << name;
  }
  // Pages past the end are passed over.
  auto past = Numbering(document.get(), beyond, 0, 0);
  contentNotices = 0;
  EXPECT_EQ(RunCommand(document, "InsertPageNumber", &past), 0);
  EXPECT_EQ(contentNotices, 0);
  EXPECT_EQ(SaveAndRead(document, "numbers-past"), original);
  // An unknown family falls back to one that is there; a start number near
  // the top is written whole.
  auto odd = Numbering(document.get(), one, kNumberTopLeft, kNumberPlain, 0xFFFFFFFFu, "No Such Family");
  ASSERT_EQ(RunCommand(document, "InsertPageNumber", &odd), 0);
  EXPECT_EQ(SaveAndRead(document, "numbers-odd")[0].text, "4294967295\n\nPage 1");
}

}  // namespace
