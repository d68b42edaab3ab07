// The page commands on real files through the document's command stack:
// each edit saved and read back with qpdf, pdfinfo, pdftotext and pikepdf,
// undo saving the original again and redo the same page objects; the
// progress parts on their own with a recording task.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CommandTestSupport.h"
#include "EditPages.h"
#include "bl/PageCommands.h"
#include "bl/internal/PagesCmdCommon.h"
#include "commands-manager/Command.h"
#include "commands-manager/CommandsManager.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "task/TaskController.h"


namespace elt {
namespace {

// The page count of ten-pages.pdf, which SetUp checks. It also serves as the first index past the
// end: MovePages must refuse it as a target, and the list of 100000 bad indexes starts from it.
constexpr unsigned kTen = 10;

// Everything a run tells its task, one line per call.
struct ProgressLog {
  // Calls from the task's controller in the order they came. A state change is written as its
  // number and a sign, so SetProgressState(26, false) becomes "26-"; the other calls leave only a
  // word here.
  std::vector<std::string> calls;
  std::vector<float> values;
  std::vector<std::wstring> texts;
  // Read afresh by each IsCancel call, so a test can set it in the middle of a run.
  bool cancel = false;
};

// Writes to a log it does not own. The log must outlive the controller and each task or proxy that
// holds it.
class RecordingProgress : public SOImpl::CppProgressNotificationControllerBase<RecordingProgress> {
 public:
  explicit RecordingProgress(ProgressLog* log) : log_(log) {}
  int32_t SetProgressText(const wchar_t* t) {
    // The text is copied into the log, so the caller's buffer may go after the call. A null text
    // would be undefined behaviour here.
    log_->texts.push_back(t);
    log_->calls.push_back("text");
    return 0;
  }
  int32_t SetProgressAction(const wchar_t*) {
    log_->calls.push_back("action");
    return 0;
  }
  int32_t SetProgress(float p) {
    log_->values.push_back(p);
    log_->calls.push_back("value");
    return 0;
  }
  int32_t SetProgressState(unsigned bits, bool on) {
    log_->calls.push_back(std::to_string(bits) + (on ? "+" : "-"));
    return 0;
  }

 private:
  ProgressLog* log_;
};

// A task stub that is not async and drops its result. It and its progress controller share one
// log, which keeps the order of all calls in a single list.
class RecordingTask : public SOImpl::CppTaskControllerBase<RecordingTask> {
 public:
  explicit RecordingTask(ProgressLog* log) : log_(log) {
    // Detach gives up the new object's reference and Attach takes it over without adding one, so
    // progress_ ends as the single owner. Make hands out the task in the same way.
    progress_ = Ptr<ProgressNotificationController>::Attach(
        static_cast<ProgressNotificationController*>(RecordingProgress::CreateInstance(log).Detach()));
  }
  static Ptr<TaskController> Make(ProgressLog* log) {
    return Ptr<TaskController>::Attach(static_cast<TaskController*>(CreateInstance(log).Detach()));
  }
  int32_t IsCancel(bool* c) {
    *c = log_->cancel;
    return 0;
  }
  int32_t IsAsync(bool* a) {
    *a = false;
    return 0;
  }
  int32_t SetResult(ResultHolder*) { return 0; }
  // Copying the Ptr adds a reference and Detach passes that one to the caller. The task keeps its
  // own, so the controller can be asked for again and again.
  int32_t GetProgressController(ProgressNotificationController** out) {
    *out = Ptr<ProgressNotificationController>(progress_).Detach();
    return 0;
  }

 private:
  ProgressLog* log_;
  Ptr<ProgressNotificationController> progress_;
};

TEST(PageProgress, TheMonitorReportsWholeStepsAndGathersSmallOnes) {
  ProgressLog log;
  const auto task = RecordingTask::Make(&log);
  PagesCmdCommon::ProgressMonitorProxy proxy(task.get());
  const _SLProgressMonitorRec* m = proxy.Monitor();
  void* self = proxy.Data();
  // The client data is the monitor record's own address. The callbacks get back from it to the
  // proxy, so each call below has to pass self.
  ASSERT_EQ(static_cast<const void*>(m), self);
  // The record offers no getCurrentValue, so code that uses it must test this member before a
  // call.
  EXPECT_EQ(m->getCurrentValue, nullptr);

  // Before any range a value stands for nothing.
  m->setCurrentValue(self, 1);
  EXPECT_TRUE(log.values.empty());
  m->beginOperation(self);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"5+", "26-"}));

  // An empty range (0 to 0, 7 to 7) or the value 0xFFFFFFFF gives nothing to divide by. The proxy
  // then sends "2-", keeps 0xFFFFFFFF as its minimum to mark that no range is set, and drops the
  // values that follow.
  struct Case {
    uint32_t min, max;
    bool usable;
  } unusable[] = {{0, 0, false}, {0xFFFFFFFFu, 0xFFFFFFFFu, false}, {7, 7, false}};
  for (const auto& c : unusable) {
    log.calls.clear();
    m->setRange(self, c.min, c.max);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"2-"})) << c.min;
    SLProgressRangeRec range{};
    m->getRange(self, &range);
    EXPECT_EQ(range.min, 0xFFFFFFFFu);
    // Five values are sent because the unusable state has to hold for each later value as well as
    // for the first.
    for (int i = 0; i < 5; ++i) m->setCurrentValue(self, i);
    EXPECT_TRUE(log.values.empty()) << c.min;
  }

  m->setRange(self, 0, 4);
  // A value counts as a finished step, so i is reported as (i + 1) / 4 * 100: value 0 gives 25 and
  // value 3 gives 100.
  for (uint32_t i = 0; i < 4; ++i) m->setCurrentValue(self, i);
  EXPECT_EQ(log.values, (std::vector<float>{25, 50, 75, 100}));

  log.values.clear();
  log.calls.clear();
  m->setRange(self, 0, 1000);
  // A usable range switches the state the other way, "2+" in place of "2-".
  EXPECT_EQ(log.calls, (std::vector<std::string>{"2+"}));
  // With 1000 steps one value is worth 0.1 percent, too little to report alone. Values 0 to 2 stay
  // silent and value 3 sends 0.3; the next four send one more report, 0.6.
  for (uint32_t i = 0; i < 3; ++i) m->setCurrentValue(self, i);
  EXPECT_TRUE(log.values.empty());
  m->setCurrentValue(self, 3);
  ASSERT_EQ(log.values.size(), 1u);
  EXPECT_NEAR(log.values[0], 0.3f, 1e-4f);
  for (uint32_t i = 4; i < 8; ++i) m->setCurrentValue(self, i);
  ASSERT_EQ(log.values.size(), 2u);
  EXPECT_NEAR(log.values[1], 0.6f, 1e-4f);
  // One report for four values makes 1000 / 4 = 250 reports, and 250 times 0.3 is 75. This is why
  // the last value expected is 75 and not 100.
  for (uint32_t i = 8; i < 1000; ++i) m->setCurrentValue(self, i);
  EXPECT_NEAR(log.values.back(), 75.0f, 0.05f);
  EXPECT_EQ(log.values.size(), 250u);

  log.calls.clear();
  m->endOperation(self, 19);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"8+", "19-"}));
  m->setText(self, L"Half");
  EXPECT_EQ(log.texts.back(), L"Half");
  EXPECT_FALSE(m->isCancelled(self));
  log.cancel = true;
  EXPECT_TRUE(m->isCancelled(self));
}

// The inner scope destroys the proxy before the log is compared, so the closing "8+" and "19-" are
// already in it. They match what endOperation sends in the test above.
TEST(PageProgress, TheRunProxyReportsByPositionAndEndsTheRun) {
  ProgressLog log;
  const auto task = RecordingTask::Make(&log);
  {
    PagesCmdCommon::ProgressProxy progress(task);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"40-"}));
    progress.SetText(L"Working");
    progress.rangeMin = 0;
    progress.rangeMax = 4;
    // Index 1 in the range 0 to 4 is reported as 1 / 4 * 100 = 25.
    progress.SetIndex(1);
    // NaN and a negative share must add no value, and neither must the index given after rangeMax
    // falls to 0, where the range is empty. Just two of the five position calls reach log.values.
    progress.SetPercent(std::numeric_limits<float>::quiet_NaN());
    progress.SetPercent(-0.01f);
    progress.rangeMax = 0;
    progress.SetIndex(3);
    // A share above 1 is passed on without a cap: 1.5 becomes 150.
    progress.SetPercent(1.5f);
  }
  EXPECT_EQ(log.calls, (std::vector<std::string>{"40-", "text", "4+", "value", "1+", "value", "1+", "8+", "19-"}));
  EXPECT_EQ(log.values, (std::vector<float>{25, 150}));
  // Without a controller nothing is called.
  ProgressLog none;
  { PagesCmdCommon::ProgressProxy progress{Ptr<TaskController>()}; progress.SetText(L"x"); progress.SetIndex(1); }
  EXPECT_TRUE(none.calls.empty());
}

// ---- Saved files as the reference tools read them ----

// One page of a saved file: its text, rotation, boxes and notes.
struct SavedPage {
  std::string text;
  int rot = 0;
  // Box corners as whole numbers with single spaces, such as "0 0 200 100", so that boxes compare
  // as plain text.
  std::string media, crop;
  int annots = 0;
  // Compares each field, so one EXPECT_EQ on two page lists covers order, text, rotation, boxes
  // and notes together.
  bool operator==(const SavedPage&) const = default;
};
// Lets GoogleTest print the fields of differing pages when a comparison fails.
std::ostream& operator<<(std::ostream& os, const SavedPage& p) {
  return os << "{" << p.text << " rot " << p.rot << " media " << p.media << " crop " << p.crop << " notes " << p.annots
            << "}";
}

// Prints one count for each page on a single line, split by spaces. A page without an /Annots
// entry counts as 0, so the numbers stay in step with the pages.
constexpr const char* kNotesPerPage =
    "import pikepdf, sys\n"
    "pdf = pikepdf.open(sys.argv[1])\n"
    "print(' '.join(str(len(p.obj.get('/Annots', []))) for p in pdf.pages))";

std::string Trim(std::string s) {
  // The form feed is in the set because pdftotext ends a page with one. Text made of nothing but
  // these characters becomes "", which is how a blank page is matched.
  const auto first = s.find_first_not_of(" \n\t\f");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \n\t\f") - first + 1);
}

// Saves a copy and reads it back page by page; qpdf must find it sound.
std::vector<SavedPage> SaveAndRead(OpenedDocument& doc, const std::string& tag) {
  // The tag names the file, so a tag used twice in the same temporary directory replaces the
  // earlier copy.
  const std::string path = ::testing::TempDir() + "/pages-" + tag + ".pdf";
  const std::wstring wide = conv::details::utf2w_conv(path).str();
  const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), PDSaveCopy, nullptr, wide.c_str(), nullptr, nullptr,
                                   nullptr};
  // FailureOf gives code -1 when nothing was thrown, here and in the other tests.
  EXPECT_EQ(FailureOf([&] { doc->Save(&params); }).code, -1) << tag;
  std::string out;
  EXPECT_EQ(Run({"qpdf", "--check", path}, &out), 0) << tag << out;
  // The count comes from the open document and sizes the list. It is compared further down with
  // the count pdfinfo reads from the file, so a page lost or added while saving shows up.
  unsigned n = 0;
  doc->GetNumPages(&n);
  std::vector<SavedPage> pages(n);
  out.clear();
  EXPECT_EQ(Run({"pdfinfo", "-f", "1", "-l", std::to_string(n), "-box", path}, &out), 0) << out;
  std::istringstream lines(out);
  unsigned count = 0;
  // A line such as "Page 3 rot: 90" splits into k = 3, the label "rot:" and the rest " 90". Lines
  // without a number after "Page", or with one outside 1 to n, are skipped, which keeps pages[k -
  // 1] in bounds.
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string first, label;
    unsigned k = 0;
    words >> first;
    if (first == "Pages:") words >> count;
    if (first != "Page" || !(words >> k >> label) || k < 1 || k > n) continue;
    std::string rest;
    std::getline(words, rest);
    std::istringstream nums(rest);
    std::string box;
    // Rounding removes the decimals that pdfinfo prints and small float differences: 841.89
    // becomes 842. Reading stops at the first word that is not a number.
    for (double v; nums >> v;) box += std::to_string(int(std::lround(v))) + " ";
    if (label == "rot:") pages[k - 1].rot = std::stoi(rest);
    if (label == "MediaBox:") pages[k - 1].media = Trim(box);
    if (label == "CropBox:") pages[k - 1].crop = Trim(box);
  }
  EXPECT_EQ(count, n) << tag;
  // One call for each page keeps its text apart from its neighbours'. pdftotext counts pages from
  // 1, hence k + 1.
  for (unsigned k = 0; k < n; ++k) {
    out.clear();
    Run({"pdftotext", "-f", std::to_string(k + 1), "-l", std::to_string(k + 1), path, "-"}, &out);
    pages[k].text = Trim(out);
  }
  out.clear();
  EXPECT_EQ(Run({"/usr/bin/python3", "-c", kNotesPerPage, path}, &out), 0) << out;
  std::istringstream notes(out);
  // The reading is done in the loop condition. The test k < n must stand first, or pages[k] would
  // be reached past the end.
  for (unsigned k = 0; k < n && notes >> pages[k].annots; ++k) {
  }
  return pages;
}

// The fixture's pages by their text; a blank page of 200 x 100 is "".
std::vector<SavedPage> Expected(const std::vector<SavedPage>& original, const std::vector<std::string>& texts) {
  std::vector<SavedPage> out;
  for (const std::string& text : texts) {
    // Starts as an upright blank page of 200 x 100 without notes, and stays so when no original
    // has this text. The blank page tests must therefore insert pages of just that size.
    SavedPage page{text, 0, "0 0 200 100", "0 0 200 100", 0};
    // The whole text must match, so "Page 1" does not pick up "Page 10". A match brings along the
    // original's rotation, boxes and notes, which an edit that moves or keeps a page must not
    // lose.
    for (const SavedPage& o : original)
      if (o.text == text) page = o;
    // Pages of source-three.pdf are not among the originals, so their 300 x 300 boxes are set
    // here.
    if (text.rfind("Source", 0) == 0) page = {text, 0, "0 0 300 300", "0 0 300 300", 0};
    out.push_back(page);
  }
  return out;
}

std::vector<std::string> Labels(std::initializer_list<int> numbers) {
  std::vector<std::string> out;
  // The sign picks the kind of page: 3 gives "Page 3", 0 gives a blank page and -2 gives "Source
  // 2".
  for (int n : numbers) out.push_back(n > 0 ? "Page " + std::to_string(n) : n == 0 ? "" : "Source " + std::to_string(-n));
  return out;
}

// Gives every page an art box of its own, kept in memory only by that page
// object: a page made anew from the file or copied has another one.
void MarkPages(OpenedDocument& doc) {
  unsigned n = 0;
  doc->GetNumPages(&n);
  for (unsigned k = 0; k < n; ++k) {
    // Page k gets a box ending at 2 + k, so no two pages share a mark and a change of order shows
    // as well.
    const SLRectF mark{1, 1, 2.0f + float(k), 2.0f + float(k)};
    ZUVI_DOC(PDPageSetArtBox)(doc.Page(k).get(), &mark);
  }
}
std::vector<float> Marks(OpenedDocument& doc) {
  std::vector<float> out;
  unsigned n = 0;
  doc->GetNumPages(&n);
  for (unsigned k = 0; k < n; ++k) {
    SLRectF box{};
    ZUVI_DOC(PDPageGetArtBox)(doc.Page(k).get(), &box);
    // Takes the larger x, so the result does not depend on which corner the document returns
    // first.
    out.push_back(std::max(box.x1, box.x2));
  }
  return out;
}

class PageCommands : public ::testing::Test {
 protected:
  // Makes sure the fixture has something to lose: a note on page index 2, a rotation on 4 and a
  // box away from the origin on 6. Without them an undo that dropped such data would still pass.
  // The saved copy also becomes the reference for later comparisons.
  void SetUp() override {
    original = SaveAndRead(doc, "original");
    ASSERT_EQ(original.size(), kTen);
    ASSERT_EQ(original[2].annots, 1);
    ASSERT_EQ(original[4].rot, 90);
    ASSERT_EQ(original[6].media, "100 100 400 500");
  }
  // Done, saved and checked; undone, saved as the original; redone, the
  // same page objects back and saved as the edit.
  void DoUndoRedo(const char* name, void* record, const std::vector<SavedPage>& expected, const std::string& tag) {
    // An edit must add exactly one undo step, however many pages it touches.
    const unsigned before = doc.UndoCount();
    ASSERT_EQ(FailureOf([&] { doc.Do(name, record); }).code, -1) << tag;
    ASSERT_EQ(doc.UndoCount(), before + 1);
    EXPECT_EQ(SaveAndRead(doc, tag), expected) << tag;
    // The marks go on after the edit and before the undo, so they sit on the very page objects
    // that redo has to bring back. SavedPage holds no art box, so they do not disturb the
    // comparisons of saved files.
    MarkPages(doc);
    const auto edited = Marks(doc);
    doc->Undo();
    EXPECT_EQ(SaveAndRead(doc, tag + "-undone"), original) << tag;
    // The edit is left in place at the end. A test that runs several cases calls Undo itself,
    // because each case is compared with the original.
    doc->Redo();
    EXPECT_EQ(Marks(doc), edited) << tag;
    EXPECT_EQ(SaveAndRead(doc, tag + "-redone"), expected) << tag;
  }

  OpenedDocument doc{Fixture("ten-pages.pdf")};
  std::vector<SavedPage> original;
};

TEST_F(PageCommands, DeleteKeepsThePagesForUndo) {
  // The list is unsorted, repeats 3 and has 40 past the end. Indexes 1, 3 and 5 remain, which are
  // Page 2, Page 4 and Page 6.
  std::vector<uint32_t> pages{3, 1, 5, 3, 40};
  _DeletePagesCtx record{doc.get(), pages.data(), uint32_t(pages.size())};
  DoUndoRedo("DeletePages", &record, Expected(original, Labels({1, 3, 5, 7, 8, 9, 10})), "delete");
}

TEST_F(PageCommands, RotateSetsOneAngleAndUndoGivesTheOldOnesBack) {
  // Angles are brought into 0 to 359: -90 is stored as 270 and 450 as 90. The angle replaces the
  // old one: index 4 already has 90, and asking for 180 must give 180, not 270.
  struct Case {
    int32_t asked;
    int stored;
  } cases[] = {{180, 180}, {-90, 270}, {450, 90}};
  for (const auto& c : cases) {
    std::vector<uint32_t> pages{4, 0, 4};
    _RotatePagesCtx record{doc.get(), pages.data(), uint32_t(pages.size()), c.asked};
    auto expected = original;
    expected[0].rot = expected[4].rot = c.stored;
    DoUndoRedo("RotatePages", &record, expected, "rotate" + std::to_string(c.stored));
    doc->Undo();
  }
}

// Pages land behind the target page in the order of the list, and -1 means the front. Moving {4,
// 3} to target 0 gives Page 1, Page 5, Page 4. In the last case only 2 and 7 remain, so Page 3 and
// Page 8 follow Page 6.
TEST_F(PageCommands, MovesFollowTheListOrderAndUndoReversesThem) {
  struct Case {
    std::vector<uint32_t> pages;
    int32_t target;
    std::vector<std::string> expected;
  } cases[] = {
      {{0, 1}, 3, Labels({3, 4, 1, 2, 5, 6, 7, 8, 9, 10})},
      {{9}, -1, Labels({10, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
      {{4, 3}, 0, Labels({1, 5, 4, 2, 3, 6, 7, 8, 9, 10})},
      // Repeats, the target page itself and pages past the end leave the
      // list.
      {{2, 2, 5, 12, 7}, 5, Labels({1, 2, 4, 5, 6, 3, 8, 7, 9, 10})},
  };
  for (auto& c : cases) {
    _MovePagesCtx record{doc.get(), c.pages.data(), uint32_t(c.pages.size()), c.target};
    DoUndoRedo("MovePages", &record, Expected(original, c.expected), "move" + std::to_string(c.target));
    doc->Undo();
  }
}

TEST_F(PageCommands, PageSizeSetsBothBoxesAndUndoRestoresFlagsToo) {
  // Index 10 is the first one past the end and 6 is given twice, so both the holder and the
  // command have to reduce the list to 1 and 6.
  std::vector<uint32_t> pages{6, 1, 6, 10};
  PagesSizeParams record{doc.get(), {pages.data(), uint32_t(pages.size())}, {0, 0, 595, 842}};
  // The holder over the kept pages: each once, none past the end.
  PagesCmdCommon::PageStatesHolder holder(doc.ptr(), pages.data(), uint32_t(pages.size()));
  EXPECT_EQ(holder.Pages(), (std::set<uint32_t>{1, 6}));
  ASSERT_FALSE(doc.PageModified(1));
  // StoreStates must run before the edit, since it records the modified flags as they are at that
  // moment.
  holder.StoreStates();
  EXPECT_EQ(holder.States(), (std::map<uint32_t, bool>{{1, false}, {6, false}}));
  doc.Do("PagesSize", &record);
  EXPECT_TRUE(doc.PageModified(1));
  EXPECT_TRUE(doc.PageModified(6));
  EXPECT_FALSE(doc.PageModified(2));
  // Brings the document back to the original before DoUndoRedo runs the same record as a new
  // command.
  doc->Undo();
  // Page index 6 started with a media box of 100 100 400 500, so this also shows that the old
  // origin is replaced and not just the width and height.
  auto expected = original;
  expected[1].media = expected[1].crop = expected[6].media = expected[6].crop = "0 0 595 842";
  DoUndoRedo("PagesSize", &record, expected, "size");
}

// In the second case indexes 1 and 5 go and one blank page comes in. It stands between Page 5 and
// Page 7, where the highest replaced page was, and not behind Page 1.
TEST_F(PageCommands, BlankPagesTakeThePlaceOfTheHighestReplacedPage) {
  struct Case {
    std::vector<uint32_t> pages;
    uint32_t count;
    std::vector<std::string> expected;
  } cases[] = {
      {{2, 3, 4}, 2, Labels({1, 2, 0, 0, 6, 7, 8, 9, 10})},
      {{1, 5, 1}, 1, Labels({1, 3, 4, 5, 0, 7, 8, 9, 10})},
  };
  for (auto& c : cases) {
    ReplaceBlankPagesParams record{doc.get(), {0, 0, 200, 100}, c.count, {c.pages.data(), uint32_t(c.pages.size())}};
    DoUndoRedo("ReplaceBlankPages", &record, Expected(original, c.expected), "blank" + std::to_string(c.count));
    doc->Undo();
  }
}

TEST_F(PageCommands, DuplicatesOfThisDocumentReplacePages) {
  // Index 14 is past the ten pages and adds nothing when the document is its own source, so two
  // pages go and one copy comes in, nine in all. With another document as source,
  // BadRecordsAreRefused expects such an index to fail.
  std::vector<uint32_t> source{0, 14};
  std::vector<uint32_t> pages{3, 4};
  ReplaceDuplicatePagesParams record{doc.get(), doc.get(), {source.data(), 2}, {pages.data(), 2}};
  auto expected = Expected(original, Labels({1, 2, 3, 1, 6, 7, 8, 9, 10}));
  DoUndoRedo("ReplaceDuplicatePages", &record, expected, "duplicate");
}

TEST_F(PageCommands, PagesFromAFileReplacePages) {
  const std::string path = Fixture("source-three.pdf");
  const std::wstring wide = conv::details::utf2w_conv(path).str();
  std::vector<uint32_t> source{0, 1, 2};
  // Page 3 and Page 6 go, and the three source pages stand together where Page 6 was.
  std::vector<uint32_t> pages{2, 5};
  ReplacePagesFromFileParams record{doc.get(), wide.c_str(), nullptr, {source.data(), 3}, {pages.data(), 2}, false};
  DoUndoRedo("ReplacePagesFromFile", &record, Expected(original, Labels({1, 2, 4, 5, -1, -2, -3, 7, 8, 9, 10})),
             "file");
  doc->Undo();
  // All its pages, whatever the list says; an open source document.
  OpenedDocument other(path);
  std::vector<uint32_t> first{0};
  // No page of the document has index 30, so nothing is removed. The expected order then has the
  // source pages right behind Page 1.
  std::vector<uint32_t> beyond{30};
  // The path does not exist, so this passes only if the open document is used in its place. The
  // final true brings in all three source pages although the list names just the first.
  ReplacePagesFromFileParams all{doc.get(), L"/no/such/file.pdf", other.get(), {first.data(), 1}, {beyond.data(), 1},
                                 true};
  DoUndoRedo("ReplacePagesFromFile", &all, Expected(original, Labels({1, -1, -2, -3, 2, 3, 4, 5, 6, 7, 8, 9, 10})),
             "file-all");
  doc->Undo();
  // A redo opens no file: the source may be gone by then.
  const std::string copy = ::testing::TempDir() + "/pages-source-copy.pdf";
  // Works on a copy, because the source is deleted below and the fixture has to stay for other
  // tests.
  std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
  const std::wstring wideCopy = conv::details::utf2w_conv(copy).str();
  ReplacePagesFromFileParams gone{doc.get(), wideCopy.c_str(), nullptr, {source.data(), 3}, {pages.data(), 2}, false};
  doc.Do("ReplacePagesFromFile", &gone);
  doc->Undo();
  // Removed between undo and redo, so the redo can succeed only with pages the command has kept.
  std::filesystem::remove(copy);
  doc->Redo();
  EXPECT_EQ(SaveAndRead(doc, "file-gone"), Expected(original, Labels({1, 2, 4, 5, -1, -2, -3, 7, 8, 9, 10})));
}

// A bad record pushes nothing and changes nothing.
TEST_F(PageCommands, BadRecordsAreRefused) {
  std::vector<uint32_t> one{1};
  // Eleven entries for ten pages, as 9 is given twice. A check that compared the list length with
  // the page count would miss that this removes every page; distinct pages have to be counted.
  std::vector<uint32_t> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9};
  std::vector<uint32_t> src{0, 5};
  const std::wstring text = conv::details::utf2w_conv(Fixture("make_fixtures.py")).str();
  const std::wstring missing = conv::details::utf2w_conv(Fixture("missing.pdf")).str();
  _RotatePagesCtx rotateNull{doc.get(), nullptr, 1, 90}, rotateEmpty{doc.get(), one.data(), 0, 90},
      rotateOdd{doc.get(), one.data(), 1, 45}, rotateNoDoc{nullptr, one.data(), 1, 90};
  _DeletePagesCtx deleteAll{doc.get(), all.data(), uint32_t(all.size())}, deleteNull{doc.get(), nullptr, 3};
  // Valid targets run from -1 to 9 here, so -2 and 10 are the nearest values outside on each side.
  _MovePagesCtx moveLow{doc.get(), one.data(), 1, -2}, moveHigh{doc.get(), one.data(), 1, int32_t(kTen)},
      moveNoDoc{nullptr, one.data(), 1, 0};
  PagesSizeParams sizeEmpty{doc.get(), {one.data(), 0}, {0, 0, 10, 10}}, sizeNoDoc{nullptr, {one.data(), 1}, {}};
  ReplaceBlankPagesParams blankNone{doc.get(), {0, 0, 10, 10}, 0, {one.data(), 1}},
      blankNull{doc.get(), {0, 0, 10, 10}, 1, {nullptr, 1}};
  ReplaceDuplicatePagesParams dupNoSource{doc.get(), nullptr, {src.data(), 2}, {one.data(), 1}},
      dupBeyond{doc.get(), nullptr, {src.data(), 2}, {one.data(), 1}};
  OpenedDocument small(Fixture("three-pages.pdf"));
  // Set here because small is opened after the record is built. Index 5 of src is past its three
  // pages.
  dupBeyond.source = small.get();
  // A source that needs a password: the command offers none.
  const std::string locked = ::testing::TempDir() + "/pages-source-locked.pdf";
  std::string ignored;
  // The name needs elt:: because ::testing::Test has a member Run that would hide the helper
  // inside a test body.
  ASSERT_EQ(elt::Run({"qpdf", "--encrypt", "user", "owner", "256", "--", Fixture("three-pages.pdf"), locked}, &ignored), 0);
  const std::wstring wideLocked = conv::details::utf2w_conv(locked).str();
  ReplacePagesFromFileParams fileText{doc.get(), text.c_str(), nullptr, {src.data(), 1}, {one.data(), 1}, false},
      fileMissing{doc.get(), missing.c_str(), nullptr, {src.data(), 1}, {one.data(), 1}, false},
      fileBeyond{doc.get(), nullptr, small.get(), {src.data(), 2}, {one.data(), 1}, false},
      fileNoList{doc.get(), text.c_str(), nullptr, {nullptr, 1}, {one.data(), 1}, false},
      fileLocked{doc.get(), wideLocked.c_str(), nullptr, {src.data(), 1}, {one.data(), 1}, false};
  struct Case {
    const char* name;
    void* record;
    // The failure code expected, with one special value: -2 accepts any failure, used for the
    // missing file.
    int code;
  } cases[] = {
      {"RotatePages", &rotateNull, SOResult::kInvalidArgument},
      {"RotatePages", &rotateEmpty, SOResult::kInvalidArgument},
      {"RotatePages", &rotateOdd, SOResult::kInvalidArgument},
      {"RotatePages", &rotateNoDoc, SOResult::kInvalidArgument},
      {"DeletePages", &deleteAll, SOResult::kInvalidArgument},
      {"DeletePages", &deleteNull, SOResult::kInvalidArgument},
      {"MovePages", &moveLow, SOResult::kInvalidArgument},
      {"MovePages", &moveHigh, SOResult::kInvalidArgument},
      {"MovePages", &moveNoDoc, SOResult::kInvalidArgument},
      {"PagesSize", &sizeEmpty, SOResult::kInvalidArgument},
      {"PagesSize", &sizeNoDoc, SOResult::kInvalidArgument},
      {"ReplaceBlankPages", &blankNone, SOResult::kInvalidArgument},
      {"ReplaceBlankPages", &blankNull, SOResult::kInvalidArgument},
      {"ReplaceDuplicatePages", &dupNoSource, SOResult::kInvalidArgument},
      {"ReplaceDuplicatePages", &dupBeyond, SOResult::kIndexOutOfRange},
      {"ReplacePagesFromFile", &fileText, PDResultOpenFailed},
      {"ReplacePagesFromFile", &fileMissing, -2},
      {"ReplacePagesFromFile", &fileBeyond, SOResult::kIndexOutOfRange},
      {"ReplacePagesFromFile", &fileNoList, SOResult::kInvalidArgument},
      {"ReplacePagesFromFile", &fileLocked, SOResult::kOpenFailed},
  };
  for (const auto& c : cases) {
    const Failure f = FailureOf([&] { doc.Do(c.name, c.record); });
    if (c.code == -2) {
      EXPECT_NE(f.code, -1) << c.name;
    } else {
      EXPECT_EQ(f.code, c.code) << c.name << " " << (&c - cases);
    }
    // The message is compared just for invalid arguments that failed as expected, and blankNone is
    // left out of that check.
    if (c.code == SOResult::kInvalidArgument && f.code == c.code && c.record != &blankNone) {
      EXPECT_EQ(f.message, L"Bad param") << c.name;
    }
    // Nothing has been done on this document before, so a refused record must leave the undo count
    // at 0 each time.
    EXPECT_EQ(doc.UndoCount(), 0u) << c.name << " " << (&c - cases);
  }
  EXPECT_EQ(SaveAndRead(doc, "refused"), original);
}

// Lists of indexes past the end make commands that change nothing.
TEST_F(PageCommands, IndexesPastTheEndChangeNothing) {
  std::vector<uint32_t> beyond(100000);
  // Starts at index 10, so none of the 100000 entries names a real page.
  for (uint32_t i = 0; i < beyond.size(); ++i) beyond[i] = kTen + i;
  _RotatePagesCtx rotate{doc.get(), beyond.data(), uint32_t(beyond.size()), 90};
  _DeletePagesCtx remove{doc.get(), beyond.data(), uint32_t(beyond.size())};
  _MovePagesCtx move{doc.get(), beyond.data(), uint32_t(beyond.size()), 2};
  PagesSizeParams size{doc.get(), {beyond.data(), uint32_t(beyond.size())}, {0, 0, 10, 10}};
  doc.Do("RotatePages", &rotate);
  doc.Do("DeletePages", &remove);
  doc.Do("MovePages", &move);
  doc.Do("PagesSize", &size);
  EXPECT_EQ(SaveAndRead(doc, "beyond"), original);
  // One undo for each of the four commands above, so undoing a command without any valid page is
  // tried as well.
  for (int i = 0; i < 4; ++i) doc->Undo();
  EXPECT_EQ(SaveAndRead(doc, "beyond-undone"), original);
}

// The command made by the manager and run with a recording task.
struct Made {
  Ptr<Command> command;
  // Joins both ways of failing into one number: the code Execute returns, or the code of the
  // exception it throws. Callers check that command is set before they come here, since it is used
  // without a test.
  int Run(CommandTaskType type, TaskController* controller) {
    Task* raw = nullptr;
    command->GetCommandTask(type, &raw);
    const auto task = Ptr<Task>::Attach(raw);
    try {
      return task->Execute(controller);
    } catch (const ServiceObjectException& e) {
      return e.GetCode();
    }
  }
};
// Makes the command without the document's undo stack. The tests themselves must run Do before
// Undo and undo each command before the next one changes the page order.
Made Make(const char* name, void* record) {
  auto manager = SP::GetServiceAs<CommandsManager>("CommandsManager");
  Command* raw = nullptr;
  manager->CreateCommand(SL::AtomOf(name), record, &raw);
  return Made{Ptr<Command>::Attach(raw)};
}

TEST_F(PageCommands, RunsTellTheirProgressInOrder) {
  ProgressLog log;
  const auto task = RecordingTask::Make(&log);
  std::vector<uint32_t> pages{0, 1, 2};
  _RotatePagesCtx record{doc.get(), pages.data(), 3, 90};
  Made rotate = Make("RotatePages", &record);
  ASSERT_TRUE(rotate.command);
  Task* none = nullptr;
  // The value 2 is neither do nor undo. The call must report kNotPresent and leave the output
  // pointer null.
  EXPECT_EQ(rotate.command->GetCommandTask(static_cast<CommandTaskType>(2), &none), SOResult::kNotPresent);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(rotate.Run(CommandTaskDo, task.get()), 0);
  EXPECT_EQ(log.texts, (std::vector<std::wstring>{L"Rotating pages...", L"Pages have been rotated."}));
  ASSERT_EQ(log.values.size(), 3u);
  // Index 1 of 3 gives 33.333 and index 2 gives 66.667. The end of the run is told by the closing
  // states and not by a value of 100.
  EXPECT_NEAR(log.values[1], 33.333f, 0.01f);
  EXPECT_NEAR(log.values[2], 66.667f, 0.01f);
  EXPECT_EQ(log.calls.front(), "40-");
  EXPECT_EQ(log.calls[log.calls.size() - 2], "8+");
  EXPECT_EQ(log.calls.back(), "19-");
  // Assigning a fresh log empties it in place. The task holds a pointer to this object, so its
  // address must stay the same.
  log = ProgressLog{};
  EXPECT_EQ(rotate.Run(CommandTaskUndo, task.get()), 0);
  EXPECT_EQ(log.texts, (std::vector<std::wstring>{L"Canceling rotate pages...", L"Rotate pages has been canceled."}));

  struct Texts {
    const char* name;
    void* record;
    std::vector<std::wstring> done, undone;
  };
  std::vector<uint32_t> two{2, 5};
  std::vector<uint32_t> src{0};
  _DeletePagesCtx del{doc.get(), two.data(), 2};
  _MovePagesCtx move{doc.get(), two.data(), 2, 0};
  PagesSizeParams size{doc.get(), {two.data(), 2}, {0, 0, 100, 100}};
  ReplaceBlankPagesParams blank{doc.get(), {0, 0, 100, 100}, 1, {two.data(), 2}};
  ReplaceDuplicatePagesParams dup{doc.get(), doc.get(), {src.data(), 1}, {two.data(), 2}};
  const std::vector<std::wstring> replaced{L"Replacing pages...", L"Pages have been replaced."};
  const std::vector<std::wstring> unreplaced{L"Canceling replace pages...", L"Replace pages has been canceled."};
  _PagesBackgroundColorCtx color{doc.get(), two.data(), 2, 0x336699u};
  const Texts cases[] = {
      {"PagesBackgroundColor", &color, {L"Changing pages background...", L"Background have been changed."},
       {L"Canceling change pages background...", L"Change background has been canceled."}},
      {"DeletePages", &del, {L"Removing pages...", L"Pages have been removed."},
       {L"Canceling remove pages...", L"Remove pages has been canceled."}},
      {"MovePages", &move, {L"Moving pages...", L"Pages have been moved."},
       {L"Canceling move pages...", L"Move pages has been canceled."}},
      {"PagesSize", &size, {L"Changing pages size...", L"Pages size have been changed."},
       {L"Canceling change pages size...", L"Change pages size has been canceled."}},
      {"ReplaceBlankPages", &blank, replaced, unreplaced},
      {"ReplaceDuplicatePages", &dup, replaced, unreplaced},
  };
  // Each command is undone before the next is made, so indexes 2 and 5 mean the same pages
  // throughout and the file saved at the end must equal the original.
  for (const auto& c : cases) {
    Made made = Make(c.name, c.record);
    ASSERT_TRUE(made.command) << c.name;
    log = ProgressLog{};
    EXPECT_EQ(made.Run(CommandTaskDo, task.get()), 0) << c.name;
    EXPECT_EQ(log.texts, c.done) << c.name;
    log = ProgressLog{};
    EXPECT_EQ(made.Run(CommandTaskUndo, task.get()), 0) << c.name;
    EXPECT_EQ(log.texts, c.undone) << c.name;
  }
  EXPECT_EQ(SaveAndRead(doc, "progress-undone"), original);
}

TEST(PageCommandsGone, ADocumentClosedBeforeARunIsNotTouched) {
  ProgressLog log;
  const auto task = RecordingTask::Make(&log);
  std::vector<uint32_t> pages{1};
  // Declared outside the scope so that the commands outlive the document. The records end with
  // that scope too, so the runs below cannot rely on them.
  std::vector<Made> made;
  {
    OpenedDocument doc(Fixture("ten-pages.pdf"));
    _RotatePagesCtx rotate{doc.get(), pages.data(), 1, 90};
    _DeletePagesCtx del{doc.get(), pages.data(), 1};
    _MovePagesCtx move{doc.get(), pages.data(), 1, 3};
    PagesSizeParams size{doc.get(), {pages.data(), 1}, {0, 0, 10, 10}};
    ReplaceBlankPagesParams blank{doc.get(), {0, 0, 10, 10}, 1, {pages.data(), 1}};
    ReplacePagesFromFileParams file{doc.get(), L"x.pdf", nullptr, {pages.data(), 1}, {pages.data(), 1}, false};
    made = {Make("RotatePages", &rotate), Make("DeletePages", &del), Make("MovePages", &move),
            Make("PagesSize", &size), Make("ReplaceBlankPages", &blank), Make("ReplacePagesFromFile", &file)};
  }
  for (Made& m : made) {
    ASSERT_TRUE(m.command);
    // ReplacePagesFromFile was given a path that is never prepared, yet it must return kFailed
    // like the rest: the closed document has to be noticed before a file is opened.
    EXPECT_EQ(m.Run(CommandTaskDo, task.get()), SOResult::kFailed);
    EXPECT_EQ(m.Run(CommandTaskUndo, task.get()), SOResult::kFailed);
  }
}

TEST(PageDeleter, KeepsEachPageOnceAndPutsItBack) {
  OpenedDocument doc(Fixture("ten-pages.pdf"));
  struct Case {
    std::vector<uint32_t> pages;
    std::vector<std::string> left;
  } cases[] = {
      {{3, 1, 3}, Labels({1, 3, 5, 6, 7, 8, 9, 10})},
      {{0}, Labels({2, 3, 4, 5, 6, 7, 8, 9, 10})},
  };
  for (auto& c : cases) {
    // Marked anew for each case. Equal marks after the undo then prove that the same page objects
    // came back, in their old places.
    MarkPages(doc);
    const auto before = Marks(doc);
    edit_logic::PagesDeleter deleter;
    // The range only points at the list, which stays alive in cases until the undo is finished.
    deleter.Init(doc.ptr(), _PDPageRange{c.pages.data(), uint32_t(c.pages.size())});
    std::vector<unsigned> changed;
    std::vector<int32_t> operations;
    ASSERT_EQ(deleter.Do(), 0);
    // Repeats count once: {3, 1, 3} keeps two pages.
    EXPECT_EQ(deleter.Kept().size(), std::set<uint32_t>(c.pages.begin(), c.pages.end()).size());
    unsigned n = 0;
    doc->GetNumPages(&n);
    std::vector<std::string> left;
    for (unsigned k = 0; k < n; ++k) {
      // Narrowing character by character is enough because the fixture's labels are plain ASCII.
      const std::wstring text = doc.Text(k);
      left.push_back(std::string(text.begin(), text.end()));
    }
    for (auto& l : left) l = Trim(l);
    EXPECT_EQ(left, c.left);
    ASSERT_EQ(deleter.Undo(), 0);
    EXPECT_EQ(Marks(doc), before);
    // After an undo the pages belong to the document again, so the deleter must hold none.
    EXPECT_TRUE(deleter.Kept().empty());
  }
  // A closed document: 2, and what is kept stays kept.
  edit_logic::PagesDeleter orphan;
  {
    // The document closes at the end of this scope while the deleter lives on with the page it
    // took out.
    OpenedDocument other(Fixture("ten-pages.pdf"));
    std::vector<uint32_t> one{4};
    orphan.Init(other.ptr(), _PDPageRange{one.data(), 1});
    ASSERT_EQ(orphan.Do(), 0);
  }
  EXPECT_EQ(orphan.Undo(), SOResult::kFailed);
  EXPECT_EQ(orphan.Kept().size(), 1u);
}

TEST(PageCommandsLarge, AllButOnePageOfThreeThousandDeletedAndUndone) {
  OpenedDocument doc(ManyPages(3000));
  MarkPages(doc);
  const auto before = Marks(doc);
  std::vector<uint32_t> pages;
  // Starts at 1 because a command that removes every page is refused. Index 0 is the page left
  // over.
  for (uint32_t i = 1; i < 3000; ++i) pages.push_back(i);
  _DeletePagesCtx record{doc.get(), pages.data(), uint32_t(pages.size())};
  doc.Do("DeletePages", &record);
  unsigned n = 0;
  doc->GetNumPages(&n);
  EXPECT_EQ(n, 1u);
  doc->Undo();
  // The marks run from 2 to 3001, whole numbers a float holds exactly, so equality is a fair test
  // for all 3000 pages.
  EXPECT_EQ(Marks(doc), before);
  // These generated pages are labelled from 0, so index 2999 reads "Page 2999", unlike
  // ten-pages.pdf, where index 0 is "Page 1".
  EXPECT_EQ(doc.Text(2999), L"Page 2999");
}

}  // namespace
}  // namespace elt
