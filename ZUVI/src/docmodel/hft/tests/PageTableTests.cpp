// Pages and change notifications through the document table.
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "DocTableSupport.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atoms.h"

namespace fs = std::filesystem;
using namespace doctable;

namespace {

// What pages-changed callbacks received.
struct PagesLog {
  std::vector<std::pair<int32_t, std::vector<uint32_t>>> calls;
  // The indexes are copied out during the call, so the log does not depend on the caller's array
  // afterwards. The data pointer is the PagesLog given when attaching, which must outlive the
  // raises.
  static void Record(int32_t operation, const _PDPageRange* pages, void* data) {
    std::vector<uint32_t> indexes(pages->indexes, pages->indexes + pages->count);
    static_cast<PagesLog*>(data)->calls.emplace_back(operation, std::move(indexes));
  }
};

// The range points into the vector instead of copying it, so the vector must stay alive and must
// not grow while the range is in use. An empty vector gives a count of 0.
_PDPageRange Range(std::vector<uint32_t>& v) { return _PDPageRange{v.data(), uint32_t(v.size())}; }

// Starts at -1, so a count that was not written cannot pass for a real one.
int32_t Count(_PDDocRec* doc) {
  int32_t count = -1;
  EXPECT_EQ(PD(PDDocGetNumPages)(doc, &count), PDResultOK);
  return count;
}

std::vector<std::string> Pages(std::initializer_list<const char*> texts) { return {texts.begin(), texts.end()}; }

// Page order is judged from the saved file and not from the model: the document is written as a
// copy, checked by qpdf and its page texts read back. A page without text reads as an empty
// string.
std::vector<std::string> SavedTexts(_PDDocRec* doc, const char* name) {
  const fs::path out = WorkDir() / name;
  EXPECT_EQ(Save(doc, out, PDSaveCopy), PDResultOK);
  EXPECT_EQ(RunTool({"qpdf", "--check", out.string()}).status, 0) << out;
  return PageTexts(out);
}

// Corners in the order left, top, right, bottom, with y growing upwards: a page 300 wide and 200
// high.
const SLRectF kBox{0, 200, 300, 0};

TEST(DocumentPages, AcquireCountAndHandleLifetime) {
  _PDDocRec* doc = Open(Fixture("ten-pages.pdf"));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Count(doc), 10);
  int32_t count = 0;
  EXPECT_EQ(PD(PDDocGetNumPages)(doc, nullptr), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDDocGetNumPages)(nullptr, &count), PDResultInvalidArgument);
  // A marker value that is not dereferenced. It is still there after the failing calls, which
  // shows that they leave the out pointer alone.
  _PDPageRec* page = reinterpret_cast<_PDPageRec*>(0x1);
  // With ten pages, 10 is the first index past the end. Too large and negative indexes give
  // different codes, 9 and 2.
  struct {
    int32_t index, result;
  } cases[] = {{10, 9}, {INT_MAX, 9}, {-1, 2}, {INT_MIN, 2}};
  for (const auto& c : cases) EXPECT_EQ(PD(PDDocAcquirePage)(doc, c.index, &page), c.result) << c.index;
  EXPECT_EQ(page, reinterpret_cast<_PDPageRec*>(0x1));
  EXPECT_EQ(PD(PDDocAcquirePage)(doc, 0, nullptr), PDResultInvalidArgument);

  ASSERT_EQ(PD(PDDocAcquirePage)(doc, 7, &page), PDResultOK);
  _PDPageRec* other = nullptr;
  ASSERT_EQ(PD(PDDocAcquirePage)(doc, 7, &other), PDResultOK);
  EXPECT_NE(page, other);  // two records for one page
  PD(PDPageRelease)(other);
  // The page keeps its document alive after the caller closed it.
  EXPECT_EQ(PD(PDDocClose)(doc), PDResultOK);
  _PDDocRec* owner = nullptr;
  ASSERT_EQ(PD(PDPageGetDoc)(page, &owner), PDResultOK);
  EXPECT_EQ(owner, doc);
  int32_t index = -1;
  EXPECT_EQ(PD(PDPageGetIndex)(page, &index), PDResultOK);
  EXPECT_EQ(index, 7);
  EXPECT_EQ(Count(owner), 10);
  // This release comes last because the page is what still holds the document; the count above was
  // read through it after the close.
  PD(PDPageRelease)(page);
  EXPECT_EQ(PD(PDDocClose)(nullptr), PDResultInvalidArgument);
}

TEST(DocumentPages, EditsReportTheirIndexesAndSaveInThatOrder) {
  _PDDocRec* doc = Open(Fixture("ten-pages.pdf"));
  _PDDocRec* letters = Open(Fixture("letters.pdf"));
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(letters, nullptr);
  PagesLog log;
  ASSERT_EQ(PD(PDDocAttachPagesChangedCallback)(doc, &PagesLog::Record, &log), PDResultOK);

  // Index 1 is named twice but its page goes once: pages 0 2 4 5 6 7 8 9 remain. The report
  // repeats the list as it was passed, duplicate included.
  std::vector<uint32_t> deleted{1, 1, 3};
  auto range = Range(deleted);
  ASSERT_EQ(PD(PDDocDeletePages)(doc, &range, nullptr, nullptr), PDResultOK);
  // Inserted after index 4 in the order of the range, so Letter B lands at 5 and Letter A at 6: 0
  // 2 4 5 6 B A 7 8 9.
  std::vector<uint32_t> source{1, 0};
  range = Range(source);
  ASSERT_EQ(PD(PDDocInsertPages)(doc, 4, letters, &range, nullptr, nullptr), PDResultOK);
  // Indexes 5 and 7 now hold Letter B and Page 7. They go behind index 2, giving 0 2 4 B 7 5 6 A 8
  // 9.
  std::vector<uint32_t> moved{5, 7};
  range = Range(moved);
  ASSERT_EQ(PD(PDDocMovePages)(doc, 2, &range, nullptr, nullptr), PDResultOK);
  _PDPageRec* created = nullptr;
  // A position equal to the page count appends, here as index 10. The later call with -1 puts its
  // two pages in front of everything.
  ASSERT_EQ(PD(PDDocCreatePage)(doc, Count(doc), &kBox, &created), PDResultOK);
  int32_t index = -1;
  PD(PDPageGetIndex)(created, &index);
  EXPECT_EQ(index, 10);
  PD(PDPageRelease)(created);
  ASSERT_EQ(PD(PDDocCreatePages)(doc, -1, 2, &kBox), PDResultOK);

  using Call = std::pair<int32_t, std::vector<uint32_t>>;
  // The first number is the operation: 0 for pages put in, 1 for deleted, 2 for moved. Insertions
  // report the new indexes (after 4 gives 5 and 6), while a move reports its target first and then
  // the indexes it was given.
  const std::vector<Call> expected{{1, {1, 1, 3}}, {0, {5, 6}}, {2, {2, 5, 7}}, {0, {10}}, {0, {0, 1}}};
  EXPECT_EQ(log.calls, expected);
  EXPECT_EQ(SavedTexts(doc, "edited.pdf"), Pages({"", "", "Page 0", "Page 2", "Page 4", "Letter B", "Page 7",
                                                  "Page 5", "Page 6", "Letter A", "Page 8", "Page 9", ""}));
  PD(PDDocClose)(letters);
  PD(PDDocClose)(doc);
}

TEST(DocumentPages, MovesKeepTheRangeOrderAfterTheTarget) {
  // The target counts in the order before the move. In the second case pages 1 and 3 land behind
  // page 8, although taking them out shifts that page to index 6. A target of -1 means the front,
  // 10 the end, and a target inside the range itself, as in the last case, is allowed.
  struct Case {
    std::vector<uint32_t> indexes;
    int32_t target;
    std::vector<std::string> order;
  } cases[] = {
      {{5, 7}, 2, {"0", "1", "2", "5", "7", "3", "4", "6", "8", "9"}},
      {{1, 3}, 8, {"0", "2", "4", "5", "6", "7", "8", "1", "3", "9"}},
      {{9, 0}, -1, {"9", "0", "1", "2", "3", "4", "5", "6", "7", "8"}},
      {{0}, 10, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}},
      {{4}, 4, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
  };
  for (auto& c : cases) {
    // Each case opens the file anew, since the expected orders start from an unmoved document.
    _PDDocRec* doc = Open(Fixture("ten-pages.pdf"));
    ASSERT_NE(doc, nullptr);
    auto range = Range(c.indexes);
    ASSERT_EQ(PD(PDDocMovePages)(doc, c.target, &range, nullptr, nullptr), PDResultOK) << c.target;
    std::vector<std::string> expected;
    for (const auto& k : c.order) expected.push_back("Page " + k);
    EXPECT_EQ(SavedTexts(doc, "moved.pdf"), expected) << c.target;
    PD(PDDocClose)(doc);
  }
}

TEST(DocumentPages, BadIndexesAndPagesChangeNothing) {
  _PDDocRec* doc = Open(Fixture("ten-pages.pdf"));
  _PDDocRec* letters = Open(Fixture("letters.pdf"));
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(letters, nullptr);
  PagesLog log;
  // Attached before the failing calls, so that any report one of them made would show in the log.
  PD(PDDocAttachPagesChangedCallback)(doc, &PagesLog::Record, &log);
  _PDPageRec* page = nullptr;
  // With ten pages the positions accepted run from -1 to 10, so -2 and 11 are the nearest values
  // outside.
  for (int32_t after : {-2, 11, INT_MAX, INT_MIN}) {
    EXPECT_EQ(PD(PDDocCreatePage)(doc, after, &kBox, &page), PDResultIndexOutOfRange) << after;
    EXPECT_EQ(PD(PDDocCreatePages)(doc, after, 1, &kBox), PDResultIndexOutOfRange) << after;
    std::vector<uint32_t> one{0};
    auto range = Range(one);
    EXPECT_EQ(PD(PDDocInsertPages)(doc, after, letters, &range, nullptr, nullptr), PDResultIndexOutOfRange);
    EXPECT_EQ(PD(PDDocMovePages)(doc, after, &range, nullptr, nullptr), PDResultIndexOutOfRange) << after;
  }
  // One bad index refuses the whole list, and the valid 0 beside it is not touched. The value
  // 0xFFFFFFFF would read as -1, the front position, if it were taken as signed.
  for (uint32_t bad : {10u, uint32_t(INT_MAX), 0xFFFFFFFFu}) {
    std::vector<uint32_t> list{0, bad};
    auto range = Range(list);
    EXPECT_EQ(PD(PDDocDeletePages)(doc, &range, nullptr, nullptr), PDResultIndexOutOfRange) << bad;
    EXPECT_EQ(PD(PDDocMovePages)(doc, 3, &range, nullptr, nullptr), PDResultIndexOutOfRange) << bad;
  }
  // Source indexes are checked against the source document: 2 would exist in the ten-page file but
  // is one past the end of the two-page one.
  std::vector<uint32_t> pastSource{2};
  auto range = Range(pastSource);
  EXPECT_EQ(PD(PDDocInsertPages)(doc, 0, letters, &range, nullptr, nullptr), PDResultIndexOutOfRange);
  // Null and empty arguments.
  std::vector<uint32_t> none;
  auto empty = Range(none);
  EXPECT_EQ(PD(PDDocCreatePage)(doc, 0, nullptr, &page), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDDocCreatePage)(doc, 0, &kBox, nullptr), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDDocCreatePages)(doc, 0, 0, &kBox), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDDocDeletePages)(doc, nullptr, nullptr, nullptr), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDDocInsertPages)(doc, 0, letters, &empty, nullptr, nullptr), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDDocInsertPages)(doc, 0, nullptr, &range, nullptr, nullptr), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDDocMovePages)(doc, 0, &empty, nullptr, nullptr), PDResultInvalidArgument);

  // A page still listed, or another document's page, is not put in again.
  _PDPageRec* listed = nullptr;
  _PDPageRec* foreign = nullptr;
  ASSERT_EQ(PD(PDDocAcquirePage)(doc, 2, &listed), PDResultOK);
  ASSERT_EQ(PD(PDDocAcquirePage)(letters, 0, &foreign), PDResultOK);
  EXPECT_EQ(PD(PDDocInsertPage)(doc, listed, 5), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDDocInsertPage)(doc, foreign, 5), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDDocInsertPage)(doc, nullptr, 5), PDResultInvalidArgument);
  // All the refused calls above must leave no trace: no report, the same count and a file that
  // still saves with ten pages.
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(Count(doc), 10);
  EXPECT_EQ(SavedTexts(doc, "unchanged.pdf").size(), 10u);

  // Undoing a deletion puts the page object back, without a report.
  std::vector<uint32_t> two{2};
  // The handle in listed outlives the deletion. Its index look-up then answers not found and also
  // writes -1 over the 0 that was there.
  auto del = Range(two);
  ASSERT_EQ(PD(PDDocDeletePages)(doc, &del, nullptr, nullptr), PDResultOK);
  int32_t index = 0;
  EXPECT_EQ(PD(PDPageGetIndex)(listed, &index), PDResultNotFound);
  EXPECT_EQ(index, -1);
  // Nine pages are left, so 10 is out of range. Position 8 is the last page, and inserting after
  // it makes the returned page index 9.
  EXPECT_EQ(PD(PDDocInsertPage)(doc, listed, 10), PDResultIndexOutOfRange);
  ASSERT_EQ(PD(PDDocInsertPage)(doc, listed, 8), PDResultOK);
  // The one call logged is the deletion; putting the page back added none.
  EXPECT_EQ(log.calls.size(), 1u);
  PD(PDPageGetIndex)(listed, &index);
  EXPECT_EQ(index, 9);
  EXPECT_EQ(SavedTexts(doc, "undone.pdf").back(), "Page 2");
  PD(PDPageRelease)(listed);
  PD(PDPageRelease)(foreign);
  PD(PDDocClose)(letters);
  PD(PDDocClose)(doc);
}

TEST(DocumentPages, EveryPageDeletedThenOneCreated) {
  // In a document without pages both 0 and -1 are accepted positions, 0 because it equals the
  // count. Either way the new page gets index 0.
  for (int32_t after : {0, -1}) {
    _PDDocRec* doc = Open(Fixture("letters.pdf"));
    ASSERT_NE(doc, nullptr);
    std::vector<uint32_t> all{0, 1};
    auto range = Range(all);
    ASSERT_EQ(PD(PDDocDeletePages)(doc, &range, nullptr, nullptr), PDResultOK);
    EXPECT_EQ(Count(doc), 0);
    _PDPageRec* page = reinterpret_cast<_PDPageRec*>(0x1);
    EXPECT_EQ(PD(PDDocAcquirePage)(doc, 0, &page), PDResultIndexOutOfRange);
    const fs::path empty = WorkDir() / "no-pages.pdf";
    // Saving a document without pages is refused with a code of its own, so a page has to be
    // created before the file can be written.
    EXPECT_EQ(Save(doc, empty), PDResultNoPages);
    EXPECT_EQ(PD(PDDocCreatePage)(doc, 1, &kBox, &page), PDResultIndexOutOfRange);
    // Attached after the deletion, so the log holds the creation alone.
    PagesLog log;
    PD(PDDocAttachPagesChangedCallback)(doc, &PagesLog::Record, &log);
    ASSERT_EQ(PD(PDDocCreatePage)(doc, after, &kBox, &page), PDResultOK) << after;
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].second, std::vector<uint32_t>{0});
    const fs::path out = WorkDir() / "one-new-page.pdf";
    ASSERT_EQ(Save(doc, out), PDResultOK) << after;
    EXPECT_EQ(RunTool({"qpdf", "--check", out.string()}).status, 0);
    EXPECT_EQ(RunTool({"qpdf", "--show-npages", out.string()}).out, "1\n");
    PD(PDPageRelease)(page);
    PD(PDDocClose)(doc);
  }
}

TEST(Page, BoxesRotationUserUnitAndModified) {
  _PDDocRec* doc = Open(Fixture("ten-pages.pdf"));
  ASSERT_NE(doc, nullptr);
  _PDPageRec* page = nullptr;
  ASSERT_EQ(PD(PDDocAcquirePage)(doc, 1, &page), PDResultOK);
  SLRectF box{};
  ASSERT_EQ(PD(PDPageGetMediaBox)(page, &box), PDResultOK);
  EXPECT_EQ(box.x1, 0);
  EXPECT_EQ(box.y1, 200);
  EXPECT_EQ(box.x2, 300);
  EXPECT_EQ(box.y2, 0);
  // Starts at 1 so that the 0 expected for an untouched page must have been written by the call.
  uint8_t modified = 1;
  PD(PDPageIsModified)(page, &modified);
  EXPECT_EQ(modified, 0);
  // Any two corners; read back normalised.
  const SLRectF crop{250, 10, 20, 180};
  ASSERT_EQ(PD(PDPageSetCropBox)(page, &crop), PDResultOK);
  ASSERT_EQ(PD(PDPageGetCropBox)(page, &box), PDResultOK);
  // Corners (250, 10) and (20, 180) come back as left 20, top 180, right 250, bottom 10: the
  // smaller x first, but the larger y first.
  EXPECT_EQ(box.x1, 20);
  EXPECT_EQ(box.y1, 180);
  EXPECT_EQ(box.x2, 250);
  EXPECT_EQ(box.y2, 10);
  for (auto get : {PD(PDPageGetMediaBox), PD(PDPageGetCropBox), PD(PDPageGetTrimBox), PD(PDPageGetArtBox),
                   PD(PDPageGetBleedBox)}) {
    EXPECT_EQ(get(page, nullptr), PDResultInvalidArgument);
    EXPECT_EQ(get(nullptr, &box), PDResultInvalidArgument);
  }
  EXPECT_EQ(PD(PDPageSetTrimBox)(page, nullptr), PDResultInvalidArgument);

  // Any multiple of 90 is accepted and read back between 0 and 270. For example -450 plus two full
  // turns is 270, and 450 less one turn is 90.
  struct {
    int32_t stored, read;
  } rotations[] = {{-90, 270}, {450, 90}, {360, 0}, {-450, 270}, {180, 180}, {0, 0}};
  for (const auto& r : rotations) {
    ASSERT_EQ(PD(PDPageSetRotate)(page, r.stored), PDResultOK);
    int32_t degrees = -1;
    ASSERT_EQ(PD(PDPageGetRotate)(page, &degrees), PDResultOK);
    EXPECT_EQ(degrees, r.read) << r.stored;
  }
  // Leaves the page at 90 for the pdfinfo check below, because the loop above ended on 0.
  ASSERT_EQ(PD(PDPageSetRotate)(page, 90), PDResultOK);
  float unit = 0;
  ASSERT_EQ(PD(PDPageGetUserUnitSize)(page, &unit), PDResultOK);
  EXPECT_EQ(unit, 1.0f);
  ASSERT_EQ(PD(PDPageSetUserUnitSize)(page, 2.5f), PDResultOK);
  PD(PDPageGetUserUnitSize)(page, &unit);
  EXPECT_EQ(unit, 2.5f);
  EXPECT_EQ(PD(PDPageGetUserUnitSize)(page, nullptr), PDResultInvalidArgument);
  ASSERT_EQ(PD(PDPageSetModified)(page, 1), PDResultOK);
  PD(PDPageIsModified)(page, &modified);
  EXPECT_EQ(modified, 1);

  const fs::path out = WorkDir() / "boxes.pdf";
  ASSERT_EQ(Save(doc, out, PDSaveCopy), PDResultOK);
  // pdfinfo counts pages from 1, so index 1 is its page 2. It prints a box as left, bottom, right,
  // top, which is why 10 comes before 180 here.
  const ToolRun info = RunTool({"pdfinfo", "-f", "2", "-l", "2", "-box", out.string()});
  const std::string shown = Squeezed(info.out);
  EXPECT_NE(shown.find("Page 2 rot: 90"), std::string::npos) << info.out;
  EXPECT_NE(shown.find("Page 2 CropBox: 20.00 10.00 250.00 180.00"), std::string::npos) << info.out;
  PD(PDPageRelease)(page);
  PD(PDDocClose)(doc);
}

// The stored bytes of a page's content and of the forms and images its
// resources name: each object once, however often it is named (a form naming
// itself included), and inherited resources counted.
TEST(Page, ContentSizeCountsContentFormsAndImagesOnce) {
  // A 1 by 1 grey image needs one byte of pixels, but the streams below hold 50 and 40. What
  // counts is the stored length, not the size the dictionary implies.
  const std::string image = "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8";
  // Objects are numbered from 1 in list order, and the references rely on it. One inserted in the
  // middle would shift all the numbers after it.
  const fs::path file = WriteObjects(
      "content-size.pdf",
      {"<< /Type /Catalog /Pages 2 0 R >>",
       "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /Resources << /XObject << /I 9 0 R >> >> >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents [6 0 R 7 0 R]"
       " /Resources << /XObject << /F 8 0 R /I 9 0 R /Again 8 0 R >> >> >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 11 0 R >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << >> >>",
       Stream("", std::string(10, ' ')),
       Stream("", std::string(20, ' ')),
       Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /N 10 0 R /Self 8 0 R >> >>",
              std::string(30, ' ')),
       Stream(image, std::string(50, 'x')),
       Stream(image, std::string(40, 'x')),
       Stream("", std::string(5, ' '))});
  _PDDocRec* doc = Open(file);
  ASSERT_NE(doc, nullptr);
  // Page 1 has contents 6 and 7 (10 + 20), form 8 (30), the image 10 inside it (40) and image 9
  // (50), 150 in all; Again and Self name form 8 once more and add nothing. Page 2 has content 11
  // (5) and the inherited image 9 (50). Page 3 has no content, and its own empty resources hide
  // the inherited ones.
  const uint64_t expected[] = {10 + 20 + 30 + 40 + 50, 5 + 50, 0};
  for (int32_t k = 0; k < 3; ++k) {
    _PDPageRec* page = nullptr;
    ASSERT_EQ(PD(PDDocAcquirePage)(doc, k, &page), PDResultOK);
    // Starts at 1 because the third page expects 0.
    uint64_t bytes = 1;
    EXPECT_EQ(PD(PDPageGetContentSize)(page, &bytes), PDResultOK);
    EXPECT_EQ(bytes, expected[k]) << "page " << k + 1;
    EXPECT_EQ(PD(PDPageGetContentSize)(page, nullptr), PDResultInvalidArgument);
    PD(PDPageRelease)(page);
  }
  uint64_t bytes = 0;
  EXPECT_EQ(PD(PDPageGetContentSize)(nullptr, &bytes), PDResultInvalidArgument);
  PD(PDDocClose)(doc);
}

// ------------------------------------------------------------ notices

struct Counter {
  // Atomic because one of the tests below raises from eight threads at once, and a raise in one
  // thread can call another thread's counter.
  std::atomic<int> calls{0};
  static void Pages(int32_t, const _PDPageRange*, void* data) { ++static_cast<Counter*>(data)->calls; }
  static void OC(void* data) { ++static_cast<Counter*>(data)->calls; }
};

// The page's annotations as qpdf reads the file's /Annots: a highlight and a
// square, each with its pop-up (pop-ups belong to their markup, not the list).
TEST(PageAnnots, CountHandlesAndGettersOnACorpusFile) {
  _PDDocRec* doc = Open(fs::path(ORLO_CORPUS_DIR) / "pdfium" / "annotation_highlight_square_with_ap.pdf");
  ASSERT_NE(doc, nullptr);
  _PDPageRec* page = nullptr;
  ASSERT_EQ(PD(PDDocAcquirePage)(doc, 0, &page), PDResultOK);
  int32_t count = -1;
  ASSERT_EQ(PD(PDPageGetNumAnnots)(page, &count), PDResultOK);
  ASSERT_EQ(count, 2);
  constexpr float kTolerance = 1e-3f;
  // The Print bit of a PDF annotation's /F flags.
  constexpr int32_t kPrint = 4;
  struct {
    const char* subtype;
    SLRectF rect;  // left, top, right, bottom
  } expected[] = {{"Highlight", {67.7299f, 721.292f, 136.325f, 704.296f}},
                  {"Square", {123.722f, 659.823f, 244.392f, 560.616f}}};
  // The handles are kept beyond the loop, to be compared and then used once more after the
  // document has gone.
  std::vector<_PDAnnotRec*> handles;
  for (int32_t k = 0; k < count; ++k) {
    _PDAnnotRec* annot = nullptr;
    ASSERT_EQ(PD(PDPageGetAnnot)(page, k, &annot), PDResultOK) << k;
    ASSERT_NE(annot, nullptr);
    handles.push_back(annot);
    uint32_t subtype = 0, want = 0;
    // Subtypes are atoms, so the expected name is turned into its atom and the numbers are
    // compared.
    ASSERT_EQ(SLGetAtomFromString(expected[k].subtype, &want), 0);
    EXPECT_EQ(PD(PDAnnotGetSubtype)(annot, &subtype), PDResultOK);
    EXPECT_EQ(subtype, want) << expected[k].subtype;
    int32_t flags = 0;
    EXPECT_EQ(PD(PDAnnotGetFlags)(annot, &flags), PDResultOK);
    EXPECT_EQ(flags, kPrint);
    SLRectF rect{};
    EXPECT_EQ(PD(PDAnnotGetRect)(annot, &rect), PDResultOK);
    EXPECT_NEAR(rect.x1, expected[k].rect.x1, kTolerance);
    EXPECT_NEAR(rect.y1, expected[k].rect.y1, kTolerance);
    EXPECT_NEAR(rect.x2, expected[k].rect.x2, kTolerance);
    EXPECT_NEAR(rect.y2, expected[k].rect.y2, kTolerance);
    uint32_t state = 0;
    EXPECT_EQ(PD(PDAnnotGetAppearanceState)(annot, &state), PDResultOK);
    // These annotations name no appearance state. The value read here is passed on as the state in
    // the appearance calls that follow.
    EXPECT_EQ(state, SL::kNoAtom);
    _PDEXObjectRec* form = nullptr;
    EXPECT_EQ(PR(PDAnnotGetAppearance)(annot, 0, state, &form), PDResultOK);
    EXPECT_NE(form, nullptr) << expected[k].subtype;
    // Each appearance handed out is a handle the caller has to release.
    PR(PDEXObjectRelease)(form);
    // No rollover appearance: the normal one stands in. No such state name:
    // nothing.
    EXPECT_EQ(PR(PDAnnotGetAppearance)(annot, 1, state, &form), PDResultOK);
    EXPECT_NE(form, nullptr);
    PR(PDEXObjectRelease)(form);
    uint32_t other = 0;
    ASSERT_EQ(SLGetAtomFromString("NoSuchState", &other), 0);
    // A state without an appearance is not an error: the call answers OK and sets the form to
    // null, so callers must check both.
    EXPECT_EQ(PR(PDAnnotGetAppearance)(annot, 0, other, &form), PDResultOK);
    EXPECT_EQ(form, nullptr);

    EXPECT_EQ(PD(PDAnnotGetFlags)(annot, nullptr), PDResultInvalidArgument);
    EXPECT_EQ(PD(PDAnnotGetRect)(annot, nullptr), PDResultInvalidArgument);
    EXPECT_EQ(PD(PDAnnotGetSubtype)(annot, nullptr), PDResultInvalidArgument);
    EXPECT_EQ(PD(PDAnnotGetAppearanceState)(annot, nullptr), PDResultInvalidArgument);
    EXPECT_EQ(PR(PDAnnotGetAppearance)(annot, 0, state, nullptr), PDResultInvalidArgument);
  }
  // Two handles of one annotation are equal; of two annotations, not.
  _PDAnnotRec* again = nullptr;
  ASSERT_EQ(PD(PDPageGetAnnot)(page, 1, &again), PDResultOK);
  // Each request makes a new handle, so comparing pointers does not tell whether two handles mean
  // the same annotation; PDAnnotEqual does.
  EXPECT_NE(again, handles[1]);
  EXPECT_TRUE(PD(PDAnnotEqual)(again, handles[1]));
  EXPECT_FALSE(PD(PDAnnotEqual)(handles[0], handles[1]));
  PD(PDAnnotRelease)(again);

  for (int32_t index : {count, -1, INT_MAX, INT_MIN}) {
    // Here a failing call overwrites the marker with null, unlike PDDocAcquirePage, which leaves
    // the out pointer as it was.
    _PDAnnotRec* annot = reinterpret_cast<_PDAnnotRec*>(0x1);
    EXPECT_EQ(PD(PDPageGetAnnot)(page, index, &annot), PDResultIndexOutOfRange) << index;
    EXPECT_EQ(annot, nullptr);
  }

  // Once the document is gone a handle only answers that it is.
  EXPECT_EQ(PD(PDDocClose)(doc), PDResultOK);
  // The page keeps the document alive after the close, so it must go as well before the handles
  // can report a missing object. The annotation handles themselves do not hold the document.
  PD(PDPageRelease)(page);
  int32_t flags = 0;
  EXPECT_EQ(PD(PDAnnotGetFlags)(handles[0], &flags), PDResultMissingObject);
  SLRectF rect{};
  EXPECT_EQ(PD(PDAnnotGetRect)(handles[0], &rect), PDResultMissingObject);
  _PDEXObjectRec* form = nullptr;
  EXPECT_EQ(PR(PDAnnotGetAppearance)(handles[0], 0, SL::kNoAtom, &form), PDResultMissingObject);
  // Handles that outlived their document still have to be released.
  for (_PDAnnotRec* h : handles) PD(PDAnnotRelease)(h);
}

TEST(DocumentNotices, AttachDetachAndRaise) {
  _PDDocRec* doc = Open(Fixture("letters.pdf"));
  ASSERT_NE(doc, nullptr);
  Counter a, b;
  EXPECT_EQ(PD(PDDocAttachOCConfigChangedCallback)(doc, nullptr, &a), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDDocAttachOCConfigChangedCallback)(nullptr, &Counter::OC, &a), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDDocDetachOCConfigChangedCallback)(doc, nullptr, &a), PDResultInvalidArgument);
  ASSERT_EQ(PD(PDDocAttachOCConfigChangedCallback)(doc, &Counter::OC, &a), PDResultOK);
  // Attaching the same callback and data again adds a second slot, so one raise calls a twice.
  ASSERT_EQ(PD(PDDocAttachOCConfigChangedCallback)(doc, &Counter::OC, &a), PDResultOK);
  ASSERT_EQ(PD(PDDocAttachOCConfigChangedCallback)(doc, &Counter::OC, &b), PDResultOK);
  PD(PDDocNotifyOCConfigChanged)(doc);
  EXPECT_EQ(a.calls, 2);
  EXPECT_EQ(b.calls, 1);
  // Detaching takes away every slot with this callback and data: a stays at 2 after the next
  // raise, while b goes from 1 to 2.
  EXPECT_EQ(PD(PDDocDetachOCConfigChangedCallback)(doc, &Counter::OC, &a), PDResultOK);
  EXPECT_EQ(PD(PDDocDetachPagesChangedCallback)(doc, &Counter::Pages, &a), PDResultOK);  // never attached
  PD(PDDocNotifyOCConfigChanged)(doc);
  EXPECT_EQ(a.calls, 2);
  EXPECT_EQ(b.calls, 2);
  EXPECT_EQ(PD(PDDocNotifyOCConfigChanged)(nullptr), PDResultInvalidArgument);

  struct Content {
    int calls = 0;
    // Starts at a marker value, so that the null area expected below must have come from the
    // callback.
    const SLRectF* area = reinterpret_cast<const SLRectF*>(0x1);
    uint32_t page = 0, value = 0;
    static void Cb(uint32_t page, const SLRectF* area, uint32_t value, void* data) {
      auto* c = static_cast<Content*>(data);
      ++c->calls;
      c->area = area;
      c->page = page;
      c->value = value;
    }
  } content;
  PD(PDDocAttachPageContentChangedCallback)(doc, &Content::Cb, &content);
  // The values are passed on as they are: this document has two pages, yet page 7 is reported
  // without complaint.
  EXPECT_EQ(PD(PDDocNotifyPageContentChanged)(doc, 7, nullptr, 0xDEADBEEF), PDResultOK);
  EXPECT_EQ(content.calls, 1);
  EXPECT_EQ(content.area, nullptr);
  EXPECT_EQ(content.page, 7u);
  EXPECT_EQ(content.value, 0xDEADBEEFu);

  struct Annot {
    int calls = 0;
    static void Cb(int32_t, uint32_t, _PDAnnotRec*, void* data) { ++static_cast<Annot*>(data)->calls; }
  } annot;
  PD(PDDocAttachAnnotChangedCallback)(doc, &Annot::Cb, &annot);
  // A null annotation is refused before any callback runs.
  EXPECT_EQ(PD(PDDocNotifyAnnotChanged)(doc, 0, 0, nullptr), PDResultInvalidArgument);
  EXPECT_EQ(annot.calls, 0);

  struct Attachment {
    std::wstring name;
    int32_t operation = -1;
    static void Cb(const wchar_t* name, int32_t operation, void* data) {
      // Assigning to the wstring copies the name, so the pointer need not stay valid after the
      // callback.
      static_cast<Attachment*>(data)->name = name;
      static_cast<Attachment*>(data)->operation = operation;
    }
  } attachment;
  PD(PDDocAttachAttachmentChangedCallback)(doc, &Attachment::Cb, &attachment);
  EXPECT_EQ(PD(PDDocNotifyAttachmentChanged)(doc, L"a.txt", 2), PDResultOK);
  EXPECT_EQ(attachment.name, L"a.txt");
  EXPECT_EQ(attachment.operation, 2);
  // Neither sorted nor within the document's two pages; the range must arrive unchanged and in
  // this order.
  std::vector<uint32_t> some{4, 2};
  auto range = Range(some);
  PagesLog log;
  PD(PDDocAttachPagesChangedCallback)(doc, &PagesLog::Record, &log);
  EXPECT_EQ(PD(PDDocNotifyPagesChanged)(doc, 2, &range), PDResultOK);
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(log.calls[0].second, some);
  EXPECT_EQ(PD(PDDocNotifyBookmarksChanged)(nullptr), PDResultInvalidArgument);
  PD(PDDocClose)(doc);
}

TEST(DocumentNotices, BookmarkChangesReachTheSignalServiceResponders) {
  _PDDocRec* doc = Open(Fixture("letters.pdf"));
  ASSERT_NE(doc, nullptr);
  uint32_t atom = 0;
  SLGetAtomFromString("PDDoc_BookmarksChanged_Notification", &atom);
  int calls = 0;
  void* payload = nullptr;
  {
    // The responder listens for the atom as long as it lives. The block ends it before the second
    // raise, which is why calls stays at 1. The data it gets is the document handle itself.
    ns::DirectResponder<> responder(atom, [&](SODetails::BasicServiceObjectPtr<ServiceObject>, void* data, bool*) {
      ++calls;
      payload = data;
    });
    ASSERT_EQ(responder.Status(), 0);
    EXPECT_EQ(PD(PDDocNotifyBookmarksChanged)(doc), PDResultOK);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(payload, doc);
  }
  // Nobody listening is no error.
  EXPECT_EQ(PD(PDDocNotifyBookmarksChanged)(doc), PDResultOK);
  EXPECT_EQ(calls, 1);
  PD(PDDocClose)(doc);
}

TEST(DocumentNotices, CommittedFieldValueGivesOperationFourAndAHandleReleasedAfterwards) {
  _PDDocRec* doc = Open(Fixture("letters.pdf"));
  ASSERT_NE(doc, nullptr);
  struct Seen {
    int32_t operation = -1;
    uint32_t page = 0;
    _PDAnnotRec* handle = nullptr;
    int32_t count = 0;
    long owners = 0;
    static void Cb(int32_t operation, uint32_t page, _PDAnnotRec* annot, void* data) {
      auto* s = static_cast<Seen*>(data);
      s->operation = operation;
      s->page = page;
      s->handle = annot;
      s->count = annot ? annot->RefCount() : 0;
    }
  } seen;
  PD(PDDocAttachAnnotChangedCallback)(doc, &Seen::Cb, &seen);
  // The forms model hands the annotation over shared; the model object is a
  // stand-in that only its owner count is read from.
  auto owner = std::make_shared<int>(0);
  // The aliasing constructor shares owner's count but points at the int as if it were an
  // annotation. Reading through that pointer would be undefined, so this test may do no more than
  // count its owners.
  std::shared_ptr<Core::Annotation> annotation(owner, reinterpret_cast<Core::Annotation*>(owner.get()));
  doc->m_WidgetValueChanged(annotation);
  EXPECT_EQ(seen.operation, PDAnnotValueCommitted);
  // A committed value comes with 0xFFFFFFFF in place of a page index.
  EXPECT_EQ(seen.page, 0xFFFFFFFFu);
  ASSERT_NE(seen.handle, nullptr);
  // Inside the callback the handle has a single reference, held by the raising side. The callback
  // takes none of its own, so afterwards seen.handle may be compared with null but not used.
  EXPECT_EQ(seen.count, 1);
  // Drops the test's own share. If the released handle had kept one, the count would be 2 and not
  // 1.
  annotation.reset();
  EXPECT_EQ(owner.use_count(), 1);  // the handle went after the callbacks
  // A null annotation is still announced, with a null handle and the same operation, so callbacks
  // have to allow for it.
  doc->m_WidgetValueChanged(nullptr);
  EXPECT_EQ(seen.handle, nullptr);
  EXPECT_EQ(seen.operation, PDAnnotValueCommitted);
  PD(PDDocClose)(doc);
}

// Carries page-loaded reports from the loader thread to the test thread. The lists are written
// under the lock, and the tests read them through Wait, under the lock, or when no more writes are
// expected.
struct Loaded {
  std::mutex lock;
  std::condition_variable done;
  std::vector<uint32_t> indexes;
  std::vector<std::thread::id> threads;
  bool closeDoc = false;
  _PDDocRec* doc = nullptr;
  static void Cb(uint32_t index, void* data) {
    auto* l = static_cast<Loaded*>(data);
    std::lock_guard<std::mutex> guard(l->lock);
    l->indexes.push_back(index);
    l->threads.push_back(std::this_thread::get_id());
    // The close runs on the loader thread, in the middle of the raise, and with this lock held. It
    // works because the raise holds the document until its callbacks are done.
    if (l->closeDoc) PD(PDDocClose)(l->doc);
    l->done.notify_all();
  }
  // The condition is tested before sleeping, so a report that came before the call is not missed.
  // After 20 seconds it returns false, and a lost report fails the test instead of hanging it.
  bool Wait(size_t n) {
    std::unique_lock<std::mutex> guard(lock);
    return done.wait_for(guard, std::chrono::seconds(20), [&] { return indexes.size() >= n; });
  }
};

// A resources folder of the test's own: the staged one, but for one CMap
// file taken away.
fs::path ResourcesWithout(const std::string& removed) {
  // CMap is made as a real folder and filled with links, because a link to the whole folder could
  // not leave out one file. The other entries are linked as they are.
  const fs::path staged = StagedResources();
  // An empty name matches no file, so that folder is complete. Creating a link that already exists
  // throws, so each name can be used once per work folder.
  const fs::path dir = WorkDir() / ("resources-without-" + (removed.empty() ? std::string("nothing") : removed));
  fs::create_directories(dir / "CMap");
  for (const auto& entry : fs::directory_iterator(staged))
    if (entry.path().filename() != "CMap") fs::create_symlink(entry.path(), dir / entry.path().filename());
  for (const auto& entry : fs::directory_iterator(staged / "CMap"))
    if (entry.path().filename() != removed) fs::create_symlink(entry.path(), dir / "CMap" / entry.path().filename());
  return dir;
}

TEST(DocumentNotices, ExtendedFontsPackIsNeededOnceAPageLoadsWithoutItsCMap) {
  struct Row {
    const char* removed;
    uint8_t needs;
  } rows[] = {{"", 0}, {"Adobe-Japan1-UCS2", 1}, {"UniJIS-UTF16-H", 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.removed);
    // The resources folder is handed over at Init, so the library is ended and started again for
    // each row.
    PD(PDDone)();
    ASSERT_EQ(Init(W(ResourcesWithout(r.removed)), TempFolder()), PDResultOK);
    _PDDocRec* doc = Open(Fixture("japanese.pdf"));
    ASSERT_NE(doc, nullptr);
    // Starts at 9, which is neither answer, so both the 0 here and the later value must have been
    // written.
    uint8_t needs = 9;
    EXPECT_EQ(PD(PDDocNeedsExtendedFontsPack)(doc, &needs), PDResultOK);
    EXPECT_EQ(needs, 0);  // nothing loaded yet
    Loaded loaded;
    PD(PDDocAttachPageLoadedCallback)(doc, &Loaded::Cb, &loaded);
    // GetPage_DontLoad gives the page object without loading it, and the request leaves the work
    // to the loader thread. The answer is asked for again after Wait, when the page has been
    // loaded.
    doc->GetPageLoader().RequestPage(doc->GetPage_DontLoad(0));
    ASSERT_TRUE(loaded.Wait(1));
    EXPECT_EQ(PD(PDDocNeedsExtendedFontsPack)(doc, &needs), PDResultOK);
    EXPECT_EQ(needs, r.needs);
    PD(PDDocClose)(doc);
  }
  // Brings back the staged resources, since the tests that follow share this process and its
  // library state.
  PD(PDDone)();
  ASSERT_EQ(Init(StagedResources(), TempFolder()), PDResultOK);
}

// The caller closes the document and ends the library while the loader's
// raise still holds the document: the library must wait for it, or the
// document's fonts are dropped after FreeType has gone.
TEST(DocumentNotices, EndingTheLibraryWaitsForADocumentStillHeldByItsLoader) {
  struct Lingering {
    // Loaded::Cb wakes the test thread first, and the sleep comes after its lock is released. For
    // about 100 milliseconds the raise therefore still holds the document while the test closes it
    // and ends the library.
    static void Cb(uint32_t index, void* data) {
      Loaded::Cb(index, data);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    _PDDocRec* doc = Open(Fixture("japanese.pdf"));
    ASSERT_NE(doc, nullptr);
    // Local to the round, yet the loader thread writes to it. It stays valid because the callback
    // has finished with it before the sleep, and PDDone waits for the raise.
    Loaded loaded;
    PD(PDDocAttachPageLoadedCallback)(doc, &Lingering::Cb, &loaded);
    doc->GetPageLoader().RequestPage(doc->GetPage_DontLoad(0));
    ASSERT_TRUE(loaded.Wait(1));
    PD(PDDocClose)(doc);
    PD(PDDone)();
    ASSERT_EQ(Init(StagedResources(), TempFolder()), PDResultOK);
  }
}

TEST(DocumentNotices, PageLoadedRunsOnTheLoaderThreadAndNotForDeletedPages) {
  _PDDocRec* doc = Open(Fixture("ten-pages.pdf"));
  ASSERT_NE(doc, nullptr);
  Loaded loaded;
  PD(PDDocAttachPageLoadedCallback)(doc, &Loaded::Cb, &loaded);
  // A page that left the document first: no callback when it loads.
  auto gone = doc->GetPage_DontLoad(2);
  // The page object was taken before this deletion, so it can still be requested although the
  // document no longer lists it.
  std::vector<uint32_t> two{2};
  auto range = Range(two);
  ASSERT_EQ(PD(PDDocDeletePages)(doc, &range, nullptr, nullptr), PDResultOK);
  doc->GetPageLoader().RequestPage(gone);
  // Index 5 counts after the deletion, so this is the page that was at 6 before. The callback
  // reports the current index.
  doc->GetPageLoader().RequestPage(doc->GetPage_DontLoad(5));
  ASSERT_TRUE(loaded.Wait(1));
  // Wait returns at the first report. The pause gives an unwanted one for the deleted page time to
  // arrive before the list is compared.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  {
    std::lock_guard<std::mutex> guard(loaded.lock);
    EXPECT_EQ(loaded.indexes, std::vector<uint32_t>{5});
    EXPECT_NE(loaded.threads[0], std::this_thread::get_id());
  }
  PD(PDDocClose)(doc);
}

TEST(DocumentNotices, ACallbackClosingTheDocumentOnTheLoaderThread) {
  _PDDocRec* doc = Open(Fixture("ten-pages.pdf"));
  ASSERT_NE(doc, nullptr);
  Loaded loaded;
  // Both fields are set before the request, because the loader thread reads them. The callback
  // does the closing, so this test has no close of its own.
  loaded.closeDoc = true;
  loaded.doc = doc;
  PD(PDDocAttachPageLoadedCallback)(doc, &Loaded::Cb, &loaded);
  // A weak pointer, so the test does not keep the page alive itself. The lock below makes a strong
  // one just for the request.
  std::weak_ptr<Core::Page> page = doc->GetPage_DontLoad(3);
  doc->GetPageLoader().RequestPage(page.lock());
  ASSERT_TRUE(loaded.Wait(1));
  // The document, and with it the page, goes once the raise is over.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waits by polling, because the last reference goes after the callback has returned and nothing
  // announces it. The deadline keeps a leaked page from hanging the test.
  while (!page.expired() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(page.expired());
}

TEST(DocumentNotices, ThreadsAttachDetachAndRaiseTogether) {
  _PDDocRec* doc = Open(Fixture("letters.pdf"));
  ASSERT_NE(doc, nullptr);
  Counter counters[8];
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // Each thread attaches its own counter, raises and detaches, while all eight work on the
      // same document's list.
      for (int k = 0; k < 200; ++k) {
        PD(PDDocAttachOCConfigChangedCallback)(doc, &Counter::OC, &counters[t]);
        PD(PDDocNotifyOCConfigChanged)(doc);
        PD(PDDocDetachOCConfigChangedCallback)(doc, &Counter::OC, &counters[t]);
      }
    });
  }
  for (auto& th : threads) th.join();
  // A thread's own counter is attached during each of its 200 raises, so 200 is the least it can
  // reach. Raises by other threads may add to it, so no exact number can be expected.
  for (auto& c : counters) EXPECT_GE(c.calls, 200);
  Counter after;
  PD(PDDocAttachOCConfigChangedCallback)(doc, &Counter::OC, &after);
  PD(PDDocNotifyOCConfigChanged)(doc);
  EXPECT_EQ(after.calls, 1);  // every other slot was detached
  PD(PDDocClose)(doc);
}

}  // namespace
