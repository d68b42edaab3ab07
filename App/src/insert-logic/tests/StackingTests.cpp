// The stacking commands and the page background index on real files: the
// element's place in the page's sequences after do and undo, the modified
// flag, failures that leave the page alone, and the order a saved copy
// keeps.
#include "Fixtures.h"
#include "SequenceElementPositionCmd.h"
#include "service-common/so_result.h"

namespace {

using namespace ilt;

// The code expected when the element is not among those of the page named in the record.
constexpr int kElementNotFound = 8;
// Both the width of a square and the step between neighbours, so squares touch without
// overlapping, and dividing a left edge by it gives the name back.
constexpr int kSquare = 10;

// A square path whose left edge names it: 'a' at x = 0, 'b' at 10 ...
std::string Square(char name) {
  // 'c' gives (2 * 10) and so "20 0 10 10 re f ". The trailing space lets pieces be joined without
  // their operators running together.
  return std::to_string((name - 'a') * kSquare) + " 0 10 10 re f ";
}
std::string Squares(const std::string& names) {
  std::string out;
  for (const char c : names) out += Square(c);
  return out;
}
std::string Group(const std::string& names) { return "/P BMC " + Squares(names) + "EMC "; }
// Differs from Group in its tag and property list. The subtype can be changed to make an artifact
// that is not a background.
std::string BackgroundGroup(const std::string& names, const char* subtype = "Background") {
  return std::string("/Artifact << /Type /Pagination /Subtype /") + subtype + " >> BDC " + Squares(names) + "EMC ";
}

// One page a content stream.
std::string PagesPdf(const std::vector<std::string>& contents) {
  // Objects are numbered from 1 in vector order: catalog, page tree, information. The page tree
  // stays blank until the loop has gathered its kids.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "", "<< /Title (Stacking) >>"};
  std::string kids;
  for (size_t i = 0; i < contents.size(); ++i) {
    // Two objects a page, the page and then its stream: the first page is object 4 with contents
    // in 5, the second 6 and 7.
    const int page = int(objects.size()) + 1;
    kids += std::to_string(page) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents " + std::to_string(page + 1) +
                      " 0 R >>");
    // The length counts the content alone, not the line breaks that set it off from the stream
    // keywords.
    objects.push_back("<< /Length " + std::to_string(contents[i].size()) + " >>\nstream\n" + contents[i] +
                      "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>";
  return mlt::PdfOfObjects(objects);
}

// Declared ahead because the two call each other: a container's label is made of the labels inside
// it.
std::string LabelOf(const ElementRef& element);

std::string LabelsOf(const insert::ContentRef& content) {
  int32_t count = 0;
  ZUVI_READ(PDEContentGetNumElements)(content.get(), &count);
  std::string out;
  for (int32_t i = 0; i < count; ++i) {
    _PDEElementRec* raw = nullptr;
    ZUVI_READ(PDEContentGetElement)(content.get(), i, &raw);
    out += LabelOf(ElementRef(raw, true));
  }
  return out;
}

// Paths by their name, groups as [...], the background as B[...].
std::string LabelOf(const ElementRef& element) {
  // Starts as a type that is neither container nor path, so an element whose type is not read
  // comes out as "?".
  int32_t type = PDEElementOther;
  ZUVI_READ(PDEElementGetType)(element.get(), &type);
  if (type == PDEElementContainer) {
    _PDEContentRec* raw = nullptr;
    ZUVI_READ(PDEContainerGetContent)(element.get(), &raw);
    uint32_t tag = SL::kNoAtom;
    ZUVI_READ(PDEContainerGetTag)(element.get(), &tag);
    // Only the tag is looked at, so an artifact of any subtype is shown as B[...].
    return std::string(tag == Atom("Artifact") ? "B[" : "[") + LabelsOf(insert::ContentRef(raw, true)) + "]";
  }
  if (type != PDEElementPath) return "?";
  // Half a unit is added before the cut to a whole number, so a left edge read as 19.8 becomes 20
  // and gives 'c'; without it 19 / 10 would give 'b'.
  return std::string(1, char('a' + int(insert::BoxOf(element.get()).Left() + 0.5f) / kSquare));
}

std::string Order(const Ptr<BLDocument>& document, unsigned page) {
  const ZUVI::Page handle = insert::PageOf(document, page);
  return LabelsOf(handle.GetReadContent());
}

// Asks about a single page, which lets a test see that an edit to one page leaves the flag of
// another alone.
bool Modified(const Ptr<BLDocument>& document, unsigned page) {
  uint8_t modified = 0;
  ZUVI_DOC(PDPageIsModified)(insert::PageOf(document, page).get(), &modified);
  return modified != 0;
}

// Has no SetUp that opens a file: each test hands Open the contents of its own pages, one string a
// page, and then moves elements through Run.
class Stacking : public ::testing::Test {
 protected:
  void Open(const std::vector<std::string>& pages) {
    ASSERT_TRUE(mlt::LibraryStarted());
    InitInsert();
    path = mlt::WriteFile("stacking.pdf", PagesPdf(pages));
    document = mlt::Open(path);
    ASSERT_TRUE(document);
  }
  int Run(const char* name, unsigned page, const ElementRef& element) {
    // The record lives only for this call, while undo and redo come later, so the command cannot
    // depend on it afterwards.
    ElementPositionParams record{document.get(), page, element.get()};
    return Code([&] { return document->Do(Atom(name), &record, nullptr); });
  }
  std::string path;
  Ptr<BLDocument> document;
};

// Each case is a page of one document, and its index in the table is its page number.
TEST_F(Stacking, MovesAndUndoes) {
  struct Case {
    const char* name;
    std::string content;
    const char* command;
    int top;     // index of the element in the top-level sequence
    int inside;  // or, when not negative, in the group at `top`
    std::string done;
  };
  // An element taken from a group leaves it for the page's top level: 'b' in [abc]de ends as
  // [ac]deb. With a background, the back is the place right after it as it stands once the element
  // is out: in abB[x]c, taking 'a' moves the background to index 1 and 'a' lands at 2, giving
  // bB[x]ac.
  const Case cases[] = {
      {"to front from the middle", Squares("abcde"), "ToFrontElement", 2, -1, "abdec"},
      {"to front out of a group", Group("abc") + Squares("de"), "ToFrontElement", 0, 1, "[ac]deb"},
      {"to front when already last", Squares("abc"), "ToFrontElement", 2, -1, "abc"},
      {"to back without a background", Squares("abcd"), "ToBackElement", 3, -1, "dabc"},
      {"to back when already first", Squares("abc"), "ToBackElement", 0, -1, "abc"},
      // Just above the background, which would hide it when it fills the page.
      {"to back over the background", BackgroundGroup("x") + Squares("ab"), "ToBackElement", 2, -1, "B[x]ba"},
      {"to back from before the background", Squares("a") + Squares("b") + BackgroundGroup("x") + Squares("c"),
       "ToBackElement", 0, -1, "bB[x]ac"},
      {"to back out of a group", Squares("a") + Group("bcd"), "ToBackElement", 1, 2, "da[bc]"},
  };
  std::vector<std::string> pages;
  for (const Case& c : cases) pages.push_back(c.content);
  Open(pages);
  for (unsigned page = 0; page < std::size(cases); ++page) {
    const Case& c = cases[page];
    SCOPED_TRACE(c.name);
    const std::string before = Order(document, page);
    ElementRef element = c.inside < 0 ? ElementsOf(document, page)[size_t(c.top)]
                                      : ElementsInside(document, page, c.top)[size_t(c.inside)];
    // Earlier cases have already changed other pages, so this also shows that the flag belongs to
    // the page.
    EXPECT_FALSE(Modified(document, page));
    const int depth = UndoDepth(document);
    ASSERT_EQ(Run(c.command, page, element), 0);
    EXPECT_EQ(Order(document, page), c.done);
    // Holds for the cases already in place too: their order stays the same, yet the page counts as
    // modified and an undo step is added.
    EXPECT_TRUE(Modified(document, page));
    EXPECT_EQ(UndoDepth(document), depth + 1);
    document->Undo();
    EXPECT_EQ(Order(document, page), before);
    // Leaves every page in its final order, which the saved copy is compared with after the loop.
    document->Redo();
    EXPECT_EQ(Order(document, page), c.done);
  }
  // The saved file draws in the order the commands left.
  const std::string saved = SaveCopy(document, "stacking-saved.pdf");
  ASSERT_FALSE(saved.empty());
  const auto reread = mlt::Open(saved);
  ASSERT_TRUE(reread);
  for (unsigned page = 0; page < std::size(cases); ++page) EXPECT_EQ(Order(reread, page), cases[page].done) << page;
}

TEST_F(Stacking, RefusesAnElementOfAnotherPageAndAMissingRecord) {
  Open({Squares("abc"), Squares("de")});
  // A real element, but of the second page, while the commands below name the first.
  const ElementRef stranger = ElementsOf(document, 1)[0];
  const int depth = UndoDepth(document);
  EXPECT_EQ(Run("ToFrontElement", 0, stranger), kElementNotFound);
  EXPECT_EQ(Run("ToBackElement", 0, stranger), kElementNotFound);
  EXPECT_EQ(Order(document, 0), "abc");
  EXPECT_EQ(Order(document, 1), "de");
  // The refusal must come before anything is touched: no flag, no undo step, no change of order on
  // either page.
  EXPECT_FALSE(Modified(document, 0));
  EXPECT_EQ(UndoDepth(document), depth);
  EXPECT_NE(Code([&] { return document->Do(Atom("ToFrontElement"), nullptr, nullptr); }), 0);
}

TEST_F(Stacking, BackgroundIndex) {
  struct Case {
    const char* name;
    std::string content;
    // Zero has two meanings: the background comes first, or there is none.
    int index;
  };
  // Only the page's top level counts, so a background inside a group gives 0. With two of them the
  // later one wins: in B[x]aB[y]b they stand at 0 and 2, and the answer is 2.
  const Case cases[] = {
      {"no background", Squares("abc"), 0},
      {"background first", BackgroundGroup("x") + Squares("ab"), 0},
      {"background at 3 of 10", Squares("abc") + BackgroundGroup("x") + Squares("defghi"), 3},
      {"another subtype", Squares("a") + BackgroundGroup("x", "PageNumber"), 0},
      {"an artifact without properties", Squares("a") + "/Artifact BMC " + Squares("x") + "EMC", 0},
      {"two backgrounds", BackgroundGroup("x") + Squares("a") + BackgroundGroup("y") + Squares("b"), 2},
      {"nested in a group", Squares("a") + "/P BMC " + BackgroundGroup("x") + "EMC", 0},
  };
  std::vector<std::string> pages;
  for (const Case& c : cases) pages.push_back(c.content);
  Open(pages);
  for (unsigned page = 0; page < std::size(cases); ++page) {
    EXPECT_EQ(Background::GetBackgroundIndex(document.get(), page), cases[page].index) << cases[page].name;
  }
}

TEST_F(Stacking, ThousandsToFrontAndBack) {
  constexpr int kMany = 10000;
  std::string content;
  // The squares all lie in the same place, so labels could not tell them apart; the checks below
  // compare the elements themselves.
  for (int i = 0; i < kMany; ++i) content += "0 0 1 1 re f ";
  Open({BackgroundGroup("x") + content});
  const auto elements = ElementsOf(document, 0);
  // One more than kMany, for the background group at index 0.
  ASSERT_EQ(elements.size(), size_t(kMany + 1));
  const ElementRef last = elements.back();
  const ElementRef middle = elements[kMany / 2];
  ASSERT_EQ(Run("ToBackElement", 0, last), 0);
  // The first move shifted this element's index by one, but the reference taken earlier still has
  // to find it.
  ASSERT_EQ(Run("ToFrontElement", 0, middle), 0);
  const auto after = ElementsOf(document, 0);
  ASSERT_EQ(after.size(), size_t(kMany + 1));
  // Index 1 is the lowest place above the background, which keeps index 0.
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(after[1].get(), last.get()));
  EXPECT_TRUE(ZUVI_READ(PDEElementEqual)(after.back().get(), middle.get()));
}

}  // namespace
