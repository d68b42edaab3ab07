// Load and save progress as a caller's monitor sees it: real files opened and
// saved through the file layer, the document's own stages driven here, and
// the stage texts in English or from a catalogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../../../../../Support/src/locale-service/tests/LocaleBundle.h"
#include "ScratchFolder.h"
#include "file-save/PDFFileWriter.h"
#include "file/PDFFile.h"
#include "hft/ProgressContexts.h"
#include "io/CoreFile.h"
#include "support-proxy/locale/Translate.h"
#include "util/TextConversion.h"

using DazedIver::DocumentSaveResultToErrorCodeCvt;
using DazedIver::LoadContext;
using DazedIver::SaveContext;
using locale_bundle::InChild;
using locale_bundle::RunCurrentTestInBundle;

namespace {

const std::string kThreePages = std::string(HFT_TEST_DATA) + "/three-pages-nested.pdf";
// The text Num gives for 0xFFFFFFFF, which a stage with nothing to count sends as both range ends
// and sometimes as its value.
const std::string kNone = "FFFFFFFF";

// Writes down every call, in order.
struct Recorder {
  std::vector<std::string> calls;
  SLProgressRangeRec range{0, 0};
  // With -1 the answer is never true; with 0 it is true from the first question; with 2 the first
  // two questions get false and the third and later ones true.
  int cancel_after = -1;  // answer true from this question on
  int questions = 0;

  static Recorder& Of(void* data) { return *static_cast<Recorder*>(data); }
  static std::string Num(uint32_t v) {
    char buf[16];
    // For 0xFFFFFFFF the format holds no conversion, so the extra argument is simply ignored. The
    // longest other number has ten digits, which fits the buffer.
    std::snprintf(buf, sizeof buf, v == 0xFFFFFFFFu ? "FFFFFFFF" : "%u", v);
    return buf;
  }
  void Add(std::string s) { calls.push_back(std::move(s)); }

  // The callbacks are plain function pointers, so the lambdas capture nothing and find their
  // Recorder through the data pointer. Whoever passes this record on must pass the address of the
  // same Recorder as the data, or Of casts a wrong pointer.
  _SLProgressMonitorRec Record() {
    _SLProgressMonitorRec r{};
    r.size = sizeof r;
    r.beginOperation = [](void* d) { Of(d).Add("begin"); return 0; };
    r.endOperation = [](void* d, int result) { Of(d).Add("end " + std::to_string(result)); return 0; };
    r.setRange = [](void* d, uint32_t min, uint32_t max) {
      Of(d).range = {min, max};
      Of(d).Add("range " + Num(min) + " " + Num(max));
      return 0;
    };
    r.getRange = [](void* d, SLProgressRangeRec* out) { *out = Of(d).range; };
    r.setCurrentValue = [](void* d, uint32_t v) { Of(d).Add("value " + Num(v)); return 0; };
    // Always 0, so the rising values the tests expect cannot come from reading the monitor back;
    // the context has to keep count itself.
    r.getCurrentValue = [](void*) -> uint32_t { return 0; };
    r.setText = [](void* d, const wchar_t* text) { Of(d).Add("text " + WideCharToUtf8(text)); };
    r.isCancelled = [](void* d) {
      Recorder& me = Of(d);
      // The comparison comes before the increment, so questions is the zero-based number of the
      // question being answered. Questions are counted but not added to calls, so they never show
      // up in an expected list.
      const bool stop = me.cancel_after >= 0 && me.questions >= me.cancel_after;
      ++me.questions;
      return stop;
    };
    return r;
  }
};

// The page count as qpdf reads it.
int QpdfPageCount(const std::string& path) {
  FILE* p = popen(("qpdf --show-npages '" + path + "' 2>/dev/null").c_str(), "r");
  if (!p) return -1;
  int n = -1;
  // popen succeeds once the shell starts, even if qpdf is not installed. There is then no output
  // to parse, and the caller gets -1.
  if (std::fscanf(p, "%d", &n) != 1) n = -1;
  pclose(p);
  return n;
}

// The document's stages after the file layer's, as opening goes on.
void DriveDocumentStages(LoadContext& ctx, int pages) {
  ctx.AuthenticateUserPassword();
  ctx.LoadRoot();
  ctx.LoadPagesTree();
  ctx.LoadFileInfo();
  ctx.LoadPagesStart(unsigned(pages));
  // One call for each page; with three pages the monitor sees the values 0, 1 and 2.
  for (int i = 0; i < pages; ++i) ctx.PageIsLoad();
  ctx.LoadPagesEnd();
  ctx.LoadAttachments();
  ctx.LoadOutlineHierarchy();
  ctx.LoadDocumentLevelScripts();
  ctx.LoadAcroForm();
  ctx.LoadOCProperties();
}

// Joins two sources of reports on one context: the file layer reports its own stages during Load,
// and the later stages are called by hand. The calls come back as a copy, while rec keeps the
// question count for the caller to check.
std::vector<std::string> OpenThreePages(Recorder& rec) {
  const _SLProgressMonitorRec monitor = rec.Record();
  LoadContext ctx(&monitor, &rec);
  ctx.LoadStart();
  Core::PDFFile file;
  file.Load(MultiByteToWideCharWrapper(kThreePages), &ctx);
  const int pages = QpdfPageCount(kThreePages);
  // An EXPECT, because gtest's ASSERT macros return without a value and so cannot be used in a
  // function that returns one.
  EXPECT_EQ(pages, 3) << "qpdf is needed to count the pages";
  DriveDocumentStages(ctx, pages);
  ctx.LoadEnd(0);
  std::vector<std::string> calls;
  for (const std::string& c : rec.calls) calls.push_back(c);
  return calls;
}

TEST(LoadProgress, OpeningAFileOfThreePagesReportsEveryStageInOrder) {
  // Outside the child the test only hands itself over and returns, so everything below runs solely
  // where InChild() is true.
  if (!InChild()) return RunCurrentTestInBundle({}, true, {"locale-service.so"});
  Recorder rec;
  // Loading stops at the value of the last page, 2 of 3, and then resets the range to none before
  // the attachments. The save stages differ: they close with the total itself.
  const std::vector<std::string> expected = {
      "begin",
      "text Loading XRef table ...",
      "text Loading encryption ...",
      "text Waiting for user authentication ...",
      "text Loading document structure ...",
      "text Loading pages tree ...",
      "text Loading document information ...",
      "text Loading pages ...",
      "range 0 3",
      "value 0",
      "value 1",
      "value 2",
      "text Pages loaded.",
      "range " + kNone + " " + kNone,
      "text Loading attachments ...",
      "text Loading bookmarks ...",
      "text Loading document scripts ...",
      "text Loading forms ...",
      "text Loading optional content ...",
      "end 0"};
  EXPECT_EQ(OpenThreePages(rec), expected);
  EXPECT_GE(rec.questions, 2);  // the file layer asked before each of its stages
}

TEST(LoadProgress, StageTextsComeFromTheCatalogue) {
  if (!InChild()) return RunCurrentTestInBundle({{"de", "de", "progress-de"}});
  auto* holder = localization::translate_impl::LocaleHolder::Instance();
  ASSERT_TRUE(holder && *holder);
  // The locale must be set before the file is opened, since the recorder stores each text as it
  // arrives.
  ASSERT_EQ((*holder)->SetCurrentLocale("de", nullptr), 0);
  Recorder rec;
  const std::vector<std::string> calls = OpenThreePages(rec);
  auto has = [&](const std::string& s) { return std::find(calls.begin(), calls.end(), s) != calls.end(); };
  // The catalogue's texts end in a single ellipsis character and the English ones in three dots,
  // so an exact match also tells which source a text came from.
  EXPECT_TRUE(has("text XRef-Tabelle wird geladen \u2026"));
  EXPECT_TRUE(has("text Seiten werden geladen \u2026"));
  EXPECT_TRUE(has("text Seiten geladen."));
  EXPECT_TRUE(has("text Loading encryption ..."));  // not in the catalogue: English
}

TEST(LoadProgress, CancelledAtTheFirstQuestionEndsWithThirteen) {
  Recorder rec;
  rec.cancel_after = 0;
  const _SLProgressMonitorRec monitor = rec.Record();
  LoadContext ctx(&monitor, &rec);
  ctx.LoadStart();
  Core::PDFFile file;
  file.Load(MultiByteToWideCharWrapper(kThreePages), &ctx);
  ASSERT_TRUE(ctx.IsCancelled());
  ctx.LoadEnd(PDResultCancelled);
  // No stage text stands between the two calls, so the file layer has to ask before it announces
  // its first stage.
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"begin", "end 13"}));
}

TEST(LoadProgress, AMonitorWithoutCallbacksIsSkipped) {
  _SLProgressMonitorRec empty{};
  empty.size = sizeof empty;
  // Two cases: a record whose callbacks are all null, and no record at all. The casts give both
  // list elements one type, without which the loop could not deduce it.
  for (const _SLProgressMonitorRec* monitor : {static_cast<const _SLProgressMonitorRec*>(&empty), static_cast<const _SLProgressMonitorRec*>(nullptr)}) {
    LoadContext load(monitor, nullptr);
    load.LoadStart();
    Core::PDFFile file;
    file.Load(MultiByteToWideCharWrapper(kThreePages), &load);
    DriveDocumentStages(load, 3);
    EXPECT_FALSE(load.IsCancelled());
    load.LoadEnd(0);
    SaveContext save(monitor, nullptr, nullptr);
    save.StartSaving();
    // Fewer steps follow than are announced here, none of 2 pages and 1 of 3 entries, and the
    // context has to accept that.
    save.StartPageSaving(2);
    save.EndPageSaving();
    save.StartXrefSaving(3);
    save.XrefEntySaved();
    save.XrefSaved();
    save.EndSaving(0);
    EXPECT_FALSE(save.IsCancelled());
  }
}

TEST(SaveProgress, SavingARealFileReportsHeaderObjectsAndCrossReferences) {
  if (!InChild()) return RunCurrentTestInBundle({}, true, {"locale-service.so"});
  Core::PDFFile file;
  file.Load(MultiByteToWideCharWrapper(kThreePages), nullptr);
  const orlo_test::ScratchFolder dir("orlo-progress");
  const std::string out_path = (dir.path() / "out.pdf").string();

  Recorder rec;
  const _SLProgressMonitorRec monitor = rec.Record();
  SaveContext ctx(&monitor, &rec, nullptr);
  ctx.StartSaving();
  {
    Core::CCore_File out;
    ASSERT_TRUE(out.Create(MultiByteToWideCharWrapper(out_path)));
    Core::PDFFileWriter writer(file);
    writer.Save(out, &ctx);
    out.Close();
  }
  ctx.EndFileSaving();
  ctx.EndSaving(DocumentSaveResultToErrorCodeCvt::Call(0));

  // Split the record at the stage texts and check each stage's numbers.
  const std::vector<std::string>& c = rec.calls;
  // Gives the index of the first exact match, because the checks below reach a stage's range and
  // values by their offset from its text.
  auto at = [&](const std::string& s) { return size_t(std::find(c.begin(), c.end(), s) - c.begin()); };
  ASSERT_EQ(c.front(), "begin");
  const size_t header = at("text Saving header ..."), header_done = at("text Header saved.");
  const size_t objects = at("text Saving objects ..."), objects_done = at("text Objects saved.");
  const size_t xref = at("text Saving XRef table ...");
  ASSERT_LT(header, header_done);
  ASSERT_LT(header_done, objects);
  ASSERT_LT(objects, objects_done);
  ASSERT_LT(objects_done, xref);
  EXPECT_EQ(c[header + 1], "range " + kNone + " " + kNone);
  EXPECT_EQ(c[header + 2], "value " + kNone);

  // Objects: range (0, n), 0, then 0 ... n-1, then n at the end.
  const std::string& range = c[objects + 1];
  // rfind limited to position 0 is a test for a prefix. That prefix is eight characters long, so
  // substr(8) leaves the upper end: "range 0 7" gives 7.
  ASSERT_EQ(range.rfind("range 0 ", 0), 0u) << range;
  const unsigned n = unsigned(std::stoul(range.substr(8)));
  EXPECT_GE(n, 7u);  // the seven objects of the file
  EXPECT_EQ(c[objects + 2], "value 0");
  // One value per object written, counted from 0 (the writer may write an
  // object more than it announced, such as an object stream of its own).
  ASSERT_GE(objects_done, objects + 3 + n);
  // The value 0 comes twice, once when the stage starts at objects + 2 and once for the first
  // object at objects + 3. With n = 7 the values 0 to 6 fill objects + 3 to objects + 9, and any
  // extra object continues with 7.
  for (size_t i = objects + 3; i < objects_done; ++i)
    EXPECT_EQ(c[i], "value " + std::to_string(i - objects - 3));
  // The closing value follows the "Objects saved." text and is the announced n, even if more
  // objects were written.
  EXPECT_EQ(c[objects_done + 1], "value " + std::to_string(n));

  // Cross-references: the same counting, and a fixed 100 at the end.
  const std::string& xrange = c[xref + 1];
  ASSERT_EQ(xrange.rfind("range 0 ", 0), 0u) << xrange;
  const unsigned m = unsigned(std::stoul(xrange.substr(8)));
  EXPECT_EQ(c[xref + 2], "value 0");
  // This stage is closed by a value, not a text. The search takes the first "value 100", which is
  // the closing one only while at most 100 entries are counted (0 to 99), so a much larger fixture
  // would need another way to find the end.
  const size_t xref_done = size_t(std::find(c.begin() + xref, c.end(), "value 100") - c.begin());
  ASSERT_GE(xref_done, xref + 3 + m);
  for (size_t i = xref + 3; i < xref_done; ++i) EXPECT_EQ(c[i], "value " + std::to_string(i - xref - 3));
  EXPECT_EQ(std::vector<std::string>(c.end() - 3, c.end()),
            (std::vector<std::string>{"text File saved.", "text Document saved.", "end 0"}));
}

TEST(SaveProgress, PagesAttachmentsStructureAndAFailedSave) {
  Recorder rec;
  const _SLProgressMonitorRec monitor = rec.Record();
  SaveContext ctx(&monitor, &rec, nullptr);
  ctx.StartPageSaving(2);
  // The number given is reported as it stands: 1 here gives "value 1", and AttachmentSaved(0)
  // gives a second "value 0" after the one from the stage's start.
  ctx.PageSaved(1);
  ctx.EndPageSaving();
  ctx.StartAttachmentSaving(1);
  ctx.AttachmentSaved(0);
  ctx.EndAttachmentSaving();
  ctx.StartDocumentStructureSaving();
  ctx.EndDocumentStructureSaving();
  ctx.PreparingToXrefSaving();
  ctx.StartSignatureSaving();
  ctx.SignatureSaved();
  // Core result 4 becomes 0x20006, which the recorder writes in decimal as "end 131078". A result
  // other than success also changes the last text to the failure one.
  ctx.EndSaving(DocumentSaveResultToErrorCodeCvt::Call(4));
  const std::vector<std::string> expected = {"text Saving pages ...",
                                             "range 0 2",
                                             "value 0",
                                             "value 1",
                                             "text Pages saved.",
                                             "value 2",
                                             "text Saving attachments ...",
                                             "range 0 1",
                                             "value 0",
                                             "value 0",
                                             "text Attachments saved.",
                                             "value 1",
                                             "text Saving document structure ...",
                                             "range " + kNone + " " + kNone,
                                             "value " + kNone,
                                             "text Document structure saved.",
                                             "text Signing document ...",
                                             "range " + kNone + " " + kNone,
                                             "value " + kNone,
                                             "text Document signed.",
                                             "text Document save failed",
                                             "end " + std::to_string(0x20006)};
  EXPECT_EQ(rec.calls, expected);
}

TEST(SaveProgress, OptimisedSettingsReachTheCoreWithTheirResolution) {
  SOptSaveSettings core;
  // A marker value, to show that a context without settings answers false and leaves the caller's
  // record untouched.
  core.removalFlags = 99;
  SaveContext none(nullptr, nullptr, nullptr);
  EXPECT_FALSE(none.GetOptSaveSettings(&core));
  EXPECT_EQ(core.removalFlags, 99u);

  // The 25 must arrive as removalFlags and the 150 as resolution; the 2 is not checked.
  PDOptSaveSettings given{25, 2, 150};
  SaveContext with(nullptr, nullptr, &given);
  given.flags = 0;  // the context keeps its own copy
  ASSERT_TRUE(with.GetOptSaveSettings(&core));
  EXPECT_EQ(core.removalFlags, 25u);
  EXPECT_EQ(core.resolution, 150u);
  EXPECT_FALSE(with.GetOptSaveSettings(nullptr));
}

TEST(SaveProgress, CoreSaveResultsBecomeResultCodes) {
  // The keys are long long because 0x80000000 does not fit a signed 32-bit int. It has a code of
  // its own, while its neighbour 0x7FFFFFFF, the negative -2 and the unlisted 7 all fall to the
  // general 19. Result 3 gives 13, the code a cancelled load ends with.
  const std::vector<std::pair<long long, int>> table = {
      {0, 0},        {1, 0x20009},  {2, 0x20007},          {3, 13}, {4, 0x20006}, {5, 0x20008},
      {6, 0x2000C},  {0x80000000LL, 0x20005}, {7, 19},     {-2, 19}, {0x7FFFFFFFLL, 19}};
  for (auto [core, code] : table) EXPECT_EQ(DocumentSaveResultToErrorCodeCvt::Call(core), code) << core;
}

}  // namespace
