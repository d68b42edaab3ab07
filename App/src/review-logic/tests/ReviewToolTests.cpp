// The review module reached as its plug-in reaches it, its stamp folders in
// a home of the test's own, and the note, pencil and shape tools on a real document
// view of a real document, fed input events as the window feeds them; the
// saved files are read back with qpdf and pikepdf.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "NoteTool.h"
#include "ReviewTestSupport.h"
#include "StampFolders.h"
#include "support-proxy/UserSupport.h"
#include "support-proxy/conv.h"

namespace {

namespace fs = std::filesystem;
using rvt::Atom;
using rvt::Ptr;

// Handed to the pencil by address as its activation data. The shape tool takes a kind atom in the
// same way, and the note tool takes nothing.
constexpr uint32_t kOpaqueRed = 0xFFFF0000u;
// The clicked point is the low corner of the note's rectangle, in page points: a click that maps
// to (100, 200) must be saved as 100 200 118 218.
constexpr float kNoteSide = 18.0f;
// Added on each side of the stroke's bounding box, so even a stroke of one point has a rectangle,
// 24 points by 24.
constexpr float kInkMargin = 12.0f;

// Each test starts with the service looked up but not initialised. A test that needs tools or
// stamp folders calls Up() first, and TearDown undoes it. Tests that expect another answer than 0
// call Init themselves and keep `up` in step by hand.
class Review : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, but TearDown still runs. It may then find `init`
  // null, which holds because `up` is still false and DeInit is not called.
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    ASSERT_FALSE(rvt::Home().empty());
    init = rvt::InitReview();
    ASSERT_TRUE(init);
  }
  // The order matters: DeInit needs the object, so it comes before the reference is dropped, and
  // the registration goes last. What Init enters belongs to the process and not to the fixture, so
  // without DeInit the next test would start with the tools already registered.
  void TearDown() override {
    if (up) rvt::Code([&] { return init->DeInit(); });
    init.reset();
    rvt::UnregisterInitReview();
  }
  // ASSERT returns from this helper alone, so after a failed Init the calling test runs on, with
  // the failure recorded. `up` is set after the check, so TearDown does not pair a DeInit with an
  // Init that failed.
  void Up() {
    ASSERT_EQ(rvt::Code([&] { return init->Init(); }), 0);
    up = true;
  }
  // The file name is the same on each call, so a test that needs a second, different document at
  // the same time has to write it under another name.
  std::string Plain(int pages) { return mlt::WriteFile("plain.pdf", mlt::PlainPdf(pages)); }

  Ptr<InitService> init;
  bool up = false;
};

// The author expected on what the tools make, converted from the wide string so that it compares
// with the text fields of Annots().
std::string User() { return conv::details::w2utf_conv(UserSupport::GetCurrentUserNameW()).str(); }

// Fields are split at white space and keep their position: 0 page, 1 subtype, 2 to 5 rectangle, 6
// author, 7 and 8 line endings, 9 modification date. Empty text gives no rows, so the row count is
// the number of annotations in the file.
std::vector<std::vector<std::string>> Rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> row;
    for (std::string w; words >> w;) row.push_back(w);
    rows.push_back(row);
  }
  return rows;
}

// Reads fields 2 to 5 without a bounds check, so callers assert the row's size first. The corners
// keep the file's order and may be swapped, which is why the rectangle helpers compare through min
// and max.
SLRectF RectOf(const std::vector<std::string>& row) {
  return SLRectF{std::stof(row[2]), std::stof(row[3]), std::stof(row[4]), std::stof(row[5])};
}

// ---------------------------------------------------------------- start-up

TEST_F(Review, InitRegistersTheToolsOnceAndDeInitTakesThemAway) {
  const char* tools[] = {"AddTextAnnot", "AddPencilAnnot", "AddShapeAnnot", "AddStampAnnot"};
  // Down before up removes nothing and succeeds.
  EXPECT_EQ(rvt::Code([&] { return init->DeInit(); }), 0);
  // Checked ahead of Up(), so that finding the tools later proves that this Init registered them
  // and not an earlier test.
  for (const char* tool : tools) EXPECT_FALSE(rvt::CreateTool(tool)) << tool;
  Up();
  EXPECT_EQ(rvt::Code([&] { return init->Init(); }), 0) << "a second Init";
  for (const char* tool : tools) {
    const auto made = rvt::CreateTool(tool);
    ASSERT_TRUE(made) << tool;
    // The atom is compared with the one asked for, so a factory that answers with some other tool
    // is noticed. The null call further down must give 3 and not write through the pointer.
    unsigned name = 0;
    EXPECT_EQ(rvt::Code([&] { return made->GetToolName(&name); }), 0);
    EXPECT_EQ(name, Atom(tool));
    EXPECT_EQ(rvt::Code([&] { return made->GetToolName(nullptr); }), 3);
  }
  // One DeInit after two Inits: the lists were entered once, so nothing is
  // left behind.
  EXPECT_EQ(rvt::Code([&] { return init->DeInit(); }), 0);
  // The test has already brought the module down, so TearDown must not do it again. The later Up()
  // sets the flag once more.
  up = false;
  for (const char* tool : tools) EXPECT_FALSE(rvt::CreateTool(tool)) << tool;
  // And they come back.
  Up();
  EXPECT_TRUE(rvt::CreateTool("AddTextAnnot"));
}

// ---------------------------------------------------------------- stamp folders

fs::path StampRoot() { return fs::path(rvt::Home()) / ".orlopdf" / "StampsStore"; }

// Paths relative to StampRoot(). Both stamp kinds have the same two subfolders. BusinessStamp is
// not listed, because it lies beside the program and Init does not make it.
const char* const kUserFolders[] = {"",
                                    "CustomStamps",
                                    "CustomStamps/Thumbnail",
                                    "CustomStamps/Sources",
                                    "DynamicStamps",
                                    "DynamicStamps/Thumbnail",
                                    "DynamicStamps/Sources"};

// A logic layer whose hub answers no object: Init makes the stamp folders,
// applies the lists, which reach their registries through the hub and so
// enter nothing, and gives 2 without raising. In a child process: the
// lists' applied state is the process's.
TEST_F(Review, InitWithoutAHubMakesTheFoldersAndGivesTwo) {
  // In this style the child runs the test binary anew up to the death test instead of going on
  // from a fork, so it has a SetUp and a process state of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // One bit for each check, so the exit code tells which failed: 5 would be the wrong Init answer
  // (1) together with a tool made (4), and 0 is the pass. The null hub is unregistered before the
  // tool is asked for, so a missing tool shows that Init entered nothing. The child leaves through
  // _Exit and so never reaches TearDown.
  constexpr int kInitAnswered = 1, kNoFolders = 2, kToolMade = 4;
  EXPECT_EXIT(
      {
        int failures = 0;
        fs::remove_all(StampRoot());
        ServiceProviderRegService("BLService", "NullHub", ORLO_NULL_HUB_MODULE, "single", 0);
        if (rvt::Code([&] { return init->Init(); }) != 2) failures |= kInitAnswered;
        for (const char* folder : kUserFolders)
          if (!fs::is_directory(StampRoot() / folder)) failures |= kNoFolders;
        ServiceProviderUnregService("BLService", "NullHub", ORLO_NULL_HUB_MODULE, "single");
        if (rvt::CreateTool("AddTextAnnot")) failures |= kToolMade;
        std::_Exit(failures);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Review, InitMakesTheUserStampTreeButNotTheBusinessFolder) {
  Up();
  for (const char* folder : kUserFolders) EXPECT_TRUE(fs::is_directory(StampRoot() / folder)) << folder;
  // The path functions are compared with paths built from the test's home, so a function that
  // looked in the real user's home would fail here.
  EXPECT_EQ(review::userStampRootDir().wstring(), StampRoot().wstring());
  EXPECT_EQ(review::customStampSourcesDir().wstring(), (StampRoot() / "CustomStamps" / "Sources").wstring());
  EXPECT_EQ(review::dynamicStampThumbnailDir().wstring(), (StampRoot() / "DynamicStamps" / "Thumbnail").wstring());
  // The business folder lies beside the running program and is only read.
  const fs::path business(review::businessStampDir().wstring());
  // The path is worked out whether or not the folder exists. The last check holds as long as no
  // such folder is put beside the test program.
  EXPECT_EQ(business.filename(), "BusinessStamp");
  EXPECT_EQ(business.parent_path().filename(), "resources");
  EXPECT_FALSE(fs::exists(business)) << business;
}

TEST_F(Review, AMissingCustomStampsFolderIsMadeWithItsTwoFolders) {
  Up();
  fs::remove_all(StampRoot() / "CustomStamps");
  // A witness in the sibling tree: making the missing folder again must not empty or replace the
  // folders that are still there.
  std::ofstream(StampRoot() / "DynamicStamps" / "Sources" / "kept.pdf") << "kept";
  review::CreateStampDir();
  for (const char* folder : kUserFolders) EXPECT_TRUE(fs::is_directory(StampRoot() / folder)) << folder;
  EXPECT_TRUE(fs::exists(StampRoot() / "DynamicStamps" / "Sources" / "kept.pdf"));
}

TEST_F(Review, AFileNamedStampsStoreIsLeftAlone) {
  fs::remove_all(StampRoot());
  // An ofstream creates a file but no folders, so the parent has to exist before the plain file
  // can take the StampsStore name.
  fs::create_directories(StampRoot().parent_path());
  std::ofstream(StampRoot()) << "not a folder";
  // Up() demands 0, so a file in the way of the stamp folders does not count as a failed Init.
  Up();
  EXPECT_TRUE(fs::is_regular_file(StampRoot()));
  std::ifstream in(StampRoot());
  std::string text;
  // Reading the text back shows more than the file's presence does: opening it for writing would
  // have truncated it.
  std::getline(in, text);
  EXPECT_EQ(text, "not a folder");
}

TEST_F(Review, EachFolderHasOneWideStringForTheProcess) {
  const auto& raw = review::_GetStampRawPatches();
  // EXPECT_EQ on wide character pointers compares addresses and not text. The test thus asks for
  // the same buffer on every call, so that a caller may keep the pointer. The content is compared
  // separately through std::wstring.
  const wchar_t* first = raw.customStampThumbnailDir();
  EXPECT_EQ(raw.customStampThumbnailDir(), first);
  EXPECT_EQ(std::wstring(first), review::customStampThumbnailDir().wstring());
  EXPECT_NE(raw.dynamicStampSourcesDir(), first);
  EXPECT_EQ(raw.businessStampDir(), raw.businessStampDir());
}

// A data folder that is a plain file: nothing can be made, nothing raises
// out of the folder step, the file stays.
TEST_F(Review, AHomeWhoseDataFolderIsAFile) {
  fs::remove_all(fs::path(rvt::Home()) / ".orlopdf");
  std::ofstream(fs::path(rvt::Home()) / ".orlopdf") << "plain";
  // The answer is left unchecked because either outcome is allowed. Code() catches
  // ServiceObjectException and nothing else, so another exception type would still fail the test.
  rvt::Code([&] { return init->Init(); });
  // Set by hand because Up() would insist on 0. TearDown then brings the module down whatever Init
  // answered.
  up = true;
  EXPECT_TRUE(fs::is_regular_file(fs::path(rvt::Home()) / ".orlopdf"));
}

// ---------------------------------------------------------------- note tool

struct Zone {
  const char* tz;
  std::tm utc;  // the moment, in UTC
  // Year, month, day, hour, minute, second and offset in hours. Unlike std::tm, months count from
  // 1 and years are whole, so month 5 and year 126 in `utc` stand against 6 and 2026 here.
  SLDateTime want;
};

// A plain TEST, since NoteDate is called directly and needs neither the service nor a view.
TEST(NoteDate, LocalTimeWithWholeHourOffsetsOtherwiseUtc) {
  // In the first row 07:05:07 UTC in June becomes 09:05:07 in Berlin with offset 2. The New York
  // row goes back over midnight at the turn of the year: 03:00 on 1 January less five hours is
  // 22:00 on 31 December, so day, month and year all change.
  const Zone zones[] = {
      {"Europe/Berlin", {7, 5, 7, 3, 5, 126, 0, 0, 0, 0, nullptr}, {2026, 6, 3, 9, 5, 7, 2}},
      // 22:30 UTC on 3 June is already 4 June in Berlin.
      {"Europe/Berlin", {0, 30, 22, 3, 5, 126, 0, 0, 0, 0, nullptr}, {2026, 6, 4, 0, 30, 0, 2}},
      {"America/New_York", {0, 0, 3, 1, 0, 126, 0, 0, 0, 0, nullptr}, {2025, 12, 31, 22, 0, 0, -5}},
      // Half an hour off whole hours: the moment in UTC, offset 0.
      {"Asia/Kolkata", {7, 5, 7, 3, 5, 126, 0, 0, 0, 0, nullptr}, {2026, 6, 3, 7, 5, 7, 0}},
      {"UTC", {59, 59, 23, 31, 11, 126, 0, 0, 0, 0, nullptr}, {2026, 12, 31, 23, 59, 59, 0}},
  };
  const char* old = std::getenv("TZ");
  // Copied at once, because the text getenv points to may not survive the setenv calls in the
  // loop. Afterwards `old` serves just to tell whether the variable was set.
  const std::string saved = old ? old : "";
  for (const Zone& z : zones) {
    SCOPED_TRACE(z.tz);
    setenv("TZ", z.tz, 1);
    // Makes the C library read the changed TZ before the local time is worked out.
    tzset();
    // A copy, because timegm may normalise the structure it is given and the table is const.
    // timegm reads the fields as UTC whatever TZ says, so the moment does not shift with the zone
    // under test.
    std::tm utc = z.utc;
    const SLDateTime got = review::NoteDate(timegm(&utc));
    EXPECT_EQ(got.year, z.want.year);
    EXPECT_EQ(got.month, z.want.month);
    EXPECT_EQ(got.day, z.want.day);
    EXPECT_EQ(got.hour, z.want.hour);
    EXPECT_EQ(got.minute, z.want.minute);
    EXPECT_EQ(got.second, z.want.second);
    EXPECT_EQ(got.utcOffsetHours, z.want.utcOffsetHours);
  }
  // A variable that was unset is removed again and not set to empty text, since the two can select
  // different zones.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST_F(Review, ANoteIsPlacedOnReleaseAndTheToolIsDone) {
  Up();
  rvt::Viewed v(Plain(2));
  ASSERT_TRUE(v.ok());
  ASSERT_EQ(rvt::Code([&] { return v.view->SetActiveTool(Atom("AddTextAnnot"), nullptr); }), 0);
  ASSERT_EQ(v.ToolName(), Atom("AddTextAnnot"));
  const SLPointI at = v.ToView(0, SLPointF{100, 200});
  // View points are whole pixels, so the trip from page to view and back does not return exactly
  // (100, 200). The wide tolerance covers that rounding, and the saved rectangle is then held
  // against `mapped` to within 0.01.
  const SLPointF mapped = v.ToPage(0, at);
  EXPECT_NEAR(mapped.x, 100, 1.5);
  EXPECT_NEAR(mapped.y, 200, 1.5);
  // A press of any button and a right release place nothing; the tool stays.
  EXPECT_EQ(v.Dispatch(kBLInputButtonDown, kBLInputRightButton, at), 0);
  EXPECT_EQ(v.Dispatch(kBLInputButtonUp, kBLInputRightButton, at), 0);
  EXPECT_EQ(v.Dispatch(kBLInputButtonDown, kBLInputLeftButton, at), 0);
  EXPECT_EQ(v.AnnotCount(0), 0);
  EXPECT_EQ(v.ToolName(), Atom("AddTextAnnot"));
  // A release beside the pages places nothing either.
  EXPECT_EQ(v.Dispatch(kBLInputButtonUp, kBLInputLeftButton, SLPointI{-50, -50}), 0);
  EXPECT_EQ(v.AnnotCount(0) + v.AnnotCount(1), 0);
  EXPECT_EQ(v.ToolName(), Atom("AddTextAnnot"));

  // The two clock readings bracket the release, so the saved date can be checked without knowing
  // the exact second. Both bounds are inclusive because all three are whole seconds.
  const std::time_t before = std::time(nullptr);
  EXPECT_EQ(v.Dispatch(kBLInputButtonUp, kBLInputLeftButton, at), 0);
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(v.AnnotCount(0), 1);
  EXPECT_NE(v.ToolName(), Atom("AddTextAnnot")) << "one note per activation";

  const std::string saved = rvt::SaveCopy(v.document, "note.pdf");
  ASSERT_FALSE(saved.empty());
  const auto rows = Rows(rvt::Annots(saved));
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 10u);
  EXPECT_EQ(rows[0][1], "/Text");
  // Corner 1 is the clicked point and corner 2 lies kNoteSide further along both axes. Page y
  // grows upwards, so on the page the note extends right and up from the click.
  const SLRectF r = RectOf(rows[0]);
  EXPECT_NEAR(r.x1, mapped.x, 0.01);
  EXPECT_NEAR(r.y1, mapped.y, 0.01);
  EXPECT_NEAR(r.x2, mapped.x + kNoteSide, 0.01);
  EXPECT_NEAR(r.y2, mapped.y + kNoteSide, 0.01);
  EXPECT_EQ(rows[0][6], User());
  const long long modified = std::stoll(rows[0][9]);
  EXPECT_GE(modified, static_cast<long long>(before));
  EXPECT_LE(modified, static_cast<long long>(after));

  // A single Undo must take the note away, so placing it and giving it its rectangle, author and
  // date have to form one step.
  EXPECT_EQ(rvt::Code([&] { return v.document->Undo(); }), 0);
  EXPECT_EQ(v.AnnotCount(0), 0);
  EXPECT_EQ(rvt::Code([&] { return v.document->Redo(); }), 0);
  EXPECT_EQ(v.AnnotCount(0), 1);
}

// Kolkata is five and a half hours ahead of UTC. Local time stored with an offset of 5 would name
// a moment 1800 seconds away, far outside the before and after readings.
TEST_F(Review, ANotesDateNamesTheRightInstantInAHalfHourZone) {
  setenv("TZ", "Asia/Kolkata", 1);
  tzset();
  Up();
  rvt::Viewed v(Plain(1));
  ASSERT_TRUE(v.ok());
  ASSERT_EQ(rvt::Code([&] { return v.view->SetActiveTool(Atom("AddTextAnnot"), nullptr); }), 0);
  const SLPointI at = v.ToView(0, SLPointF{300, 400});
  const std::time_t before = std::time(nullptr);
  // No press comes first: the note tool acts on the left release alone.
  EXPECT_EQ(v.Dispatch(kBLInputButtonUp, kBLInputLeftButton, at), 0);
  const std::time_t after = std::time(nullptr);
  const auto rows = Rows(rvt::Annots(rvt::SaveCopy(v.document, "note-kolkata.pdf")));
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 10u);
  const long long modified = std::stoll(rows[0][9]);
  EXPECT_GE(modified, static_cast<long long>(before));
  EXPECT_LE(modified, static_cast<long long>(after));
}

TEST_F(Review, ANoteToolWithoutItsViewAnswersTwo) {
  Up();
  const auto tool = rvt::CreateTool("AddTextAnnot");
  ASSERT_TRUE(tool);
  // Type, button, x, y and flags. The event goes straight to the tool, because a call through the
  // view would not show the tool's own answer code.
  const BLInputEvent up{kBLInputButtonUp, kBLInputLeftButton, 10, 10, 0};
  bool handled = false;
  EXPECT_EQ(rvt::Code([&] { return tool->HandleEvent(&up, &handled); }), 2) << "never initialised";
  EXPECT_EQ(rvt::Code([&] { return tool->Initialize(nullptr, nullptr); }), 3);
  // Starts as true so that the false checked below must have been written by the call. `handled`
  // is set to true further down for the opposite reason, to show that Removed leaves it alone.
  bool finished = true;
  EXPECT_EQ(rvt::Code([&] { return tool->IsFinished(&finished); }), 0);
  EXPECT_FALSE(finished);
  EXPECT_EQ(rvt::Code([&] { return tool->IsFinished(nullptr); }), 3);
  handled = true;
  EXPECT_EQ(rvt::Code([&] { return tool->Removed(&handled); }), 1);
  EXPECT_TRUE(handled) << "left as it was";
  EXPECT_EQ(rvt::Code([&] { return tool->RestoreSelection(); }), 1);
  {
    rvt::Viewed v(Plain(1));
    ASSERT_TRUE(v.ok());
    // The tool is initialised on a view that ends with this scope. It must notice that the view is
    // gone and answer 2, and not reach through a stale pointer.
    EXPECT_EQ(rvt::Code([&] { return tool->Initialize(v.view.get(), nullptr); }), 0);
  }
  EXPECT_EQ(rvt::Code([&] { return tool->HandleEvent(&up, &handled); }), 2) << "the view is gone";
  // Terminate gives 0 here even with the view gone, while the pencil and shape tools answer 2 in
  // the same state.
  EXPECT_EQ(rvt::Code([&] { return tool->Terminate(); }), 0);
}

// ---------------------------------------------------------------- pencil

class Pencil : public Review {
 protected:
  void Start(rvt::Viewed& v, uint32_t colour = kOpaqueRed) {
    // Kept in the fixture and not in a local, so the address given to the view stays valid after
    // Start returns.
    colour_ = colour;
    ASSERT_EQ(rvt::Code([&] { return v.view->SetActiveTool(Atom("AddPencilAnnot"), &colour_); }), 0);
    ASSERT_EQ(v.ToolName(), Atom("AddPencilAnnot"));
  }
  // A drag through page points of page 0; the page-space points the tool
  // saw.
  std::vector<SLPointF> Drag(rvt::Viewed& v, const std::vector<SLPointF>& points) {
    std::vector<SLPointF> seen;
    for (std::size_t k = 0; k < points.size(); ++k) {
      const SLPointI at = v.ToView(0, points[k]);
      seen.push_back(v.ToPage(0, at));
      const uint32_t type = k == 0 ? kBLInputButtonDown : kBLInputPointerMove;
      EXPECT_EQ(v.Dispatch(type, kBLInputLeftButton, at, kBLInputFlagLeftButton), 0);
    }
    EXPECT_EQ(v.Dispatch(kBLInputButtonUp, kBLInputLeftButton, v.ToView(0, points.back())), 0);
    return seen;
  }
  // Starts from the first point and not from zeros, which would pull the box to the page origin.
  // The list must not be empty.
  static SLRectF Box(const std::vector<SLPointF>& points) {
    SLRectF r{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const auto& p : points) {
      r.x1 = std::min(r.x1, p.x);
      r.y1 = std::min(r.y1, p.y);
      r.x2 = std::max(r.x2, p.x);
      r.y2 = std::max(r.y2, p.y);
    }
    return r;
  }
  // With a single point at (300, 300) the box has no size and the expected rectangle is 288 288
  // 312 312.
  static void ExpectInkRect(const std::vector<std::string>& row, const std::vector<SLPointF>& points) {
    ASSERT_EQ(row.size(), 10u);
    EXPECT_EQ(row[1], "/Ink");
    const SLRectF got = RectOf(row), box = Box(points);
    EXPECT_NEAR(std::min(got.x1, got.x2), box.x1 - kInkMargin, 0.01);
    EXPECT_NEAR(std::min(got.y1, got.y2), box.y1 - kInkMargin, 0.01);
    EXPECT_NEAR(std::max(got.x1, got.x2), box.x2 + kInkMargin, 0.01);
    EXPECT_NEAR(std::max(got.y1, got.y2), box.y2 + kInkMargin, 0.01);
    EXPECT_EQ(row[6], User());
  }
  uint32_t colour_ = kOpaqueRed;
};

TEST_F(Pencil, EachDragIsOneInkAnnotationAndUndoTakesTheLastOnly) {
  Up();
  rvt::Viewed v(Plain(1));
  ASSERT_TRUE(v.ok());
  Start(v);
  const auto first = Drag(v, {{100, 100}, {150, 120}, {200, 180}});
  const auto second = Drag(v, {{300, 300}});  // a click: a stroke of one point
  const auto third = Drag(v, {{400, 500}, {420, 520}, {380, 560}, {450, 600}});
  ASSERT_EQ(v.AnnotCount(0), 3);
  EXPECT_EQ(v.ToolName(), Atom("AddPencilAnnot")) << "the pencil stays";
  const auto rows = Rows(rvt::Annots(rvt::SaveCopy(v.document, "ink.pdf")));
  // The row checks below rely on the annotations being saved in the order they were drawn.
  ASSERT_EQ(rows.size(), 3u);
  ExpectInkRect(rows[0], first);
  ExpectInkRect(rows[1], second);
  ExpectInkRect(rows[2], third);
  EXPECT_EQ(rvt::Code([&] { return v.document->Undo(); }), 0);
  const auto after = Rows(rvt::Annots(rvt::SaveCopy(v.document, "ink-undone.pdf")));
  ASSERT_EQ(after.size(), 2u);
  // The last remaining row is the second stroke, so Undo took the third one and left the others
  // unchanged.
  ExpectInkRect(after[1], second);
  EXPECT_EQ(rvt::Code([&] { return v.document->Redo(); }), 0);
  EXPECT_EQ(v.AnnotCount(0), 3);
}

TEST_F(Pencil, ADragLeavingThePageKeepsItsPointsOnThatPage) {
  Up();
  rvt::Viewed v(Plain(1));
  ASSERT_TRUE(v.ok());
  Start(v, 0x80FF0000u);
  // The page is 612 by 792 points, so the last two points lie outside it. Ink is not clamped: the
  // right edge is expected near 700 plus the margin, about 712. Shapes, by contrast, end on the
  // crop box.
  const auto seen = Drag(v, {{500, 700}, {580, 760}, {650, 830}, {700, 900}});
  ASSERT_EQ(v.AnnotCount(0), 1);
  const auto rows = Rows(rvt::Annots(rvt::SaveCopy(v.document, "ink-off.pdf")));
  ASSERT_EQ(rows.size(), 1u);
  ExpectInkRect(rows[0], seen);
  EXPECT_GT(RectOf(rows[0]).x2, 612.0f);
}

TEST_F(Pencil, PressesOffThePagesAndOtherButtonsStartNothing) {
  Up();
  rvt::Viewed v(Plain(2));
  ASSERT_TRUE(v.ok());
  Start(v);
  const SLPointI off{-40, -40};
  unsigned page = 0;
  v.view->GetPageAtPoint(&off, &page);
  // Guards the test itself: 0xFFFFFFFF is the answer for no page, and if the point lay on a page
  // the checks below would prove nothing. `page` starts as 0 so that the value must come from the
  // call.
  ASSERT_EQ(page, 0xFFFFFFFFu);
  EXPECT_EQ(v.Dispatch(kBLInputButtonDown, kBLInputLeftButton, off), 0);
  // The press decides whether a stroke exists. Moving onto a page and releasing there must not
  // start one late.
  EXPECT_EQ(v.Dispatch(kBLInputPointerMove, kBLInputLeftButton, v.ToView(0, {100, 100}), kBLInputFlagLeftButton), 0);
  EXPECT_EQ(v.Dispatch(kBLInputButtonUp, kBLInputLeftButton, v.ToView(0, {100, 100})), 0);
  // In the gap between the two pages.
  const SLPointI below = v.ToView(0, {300, 0}), above = v.ToView(1, {300, 792});
  const SLPointI gap{below.x, (below.y + above.y) / 2};
  v.view->GetPageAtPoint(&gap, &page);
  ASSERT_EQ(page, 0xFFFFFFFFu) << below.y << " " << above.y;
  EXPECT_EQ(v.Dispatch(kBLInputButtonDown, kBLInputLeftButton, gap), 0);
  EXPECT_EQ(v.Dispatch(kBLInputPointerMove, kBLInputLeftButton, v.ToView(1, {100, 700}), kBLInputFlagLeftButton), 0);
  EXPECT_EQ(v.Dispatch(kBLInputButtonUp, kBLInputLeftButton, v.ToView(1, {100, 700})), 0);
  const SLPointI on = v.ToView(0, {200, 200});
  EXPECT_EQ(v.Dispatch(kBLInputButtonDown, kBLInputRightButton, on), 0);
  EXPECT_EQ(v.Dispatch(kBLInputButtonUp, kBLInputRightButton, on), 0);
  EXPECT_EQ(v.AnnotCount(0) + v.AnnotCount(1), 0);
}

TEST_F(Pencil, ALongStrokeIsOneAnnotation) {
  Up();
  rvt::Viewed v(Plain(1));
  ASSERT_TRUE(v.ok());
  Start(v);
  constexpr int kPoints = 100000;
  const SLPointI start = v.ToView(0, {100, 100});
  EXPECT_EQ(v.Dispatch(kBLInputButtonDown, kBLInputLeftButton, start), 0);
  // The moves sweep a square of 200 by 200 pixels row by row: k = 12345 gives x + 145 and y + 61.
  // That is 40000 positions, so the path covers them two and a half times and repeats points.
  for (int k = 1; k < kPoints; ++k)
    v.Dispatch(kBLInputPointerMove, kBLInputLeftButton, SLPointI{start.x + k % 200, start.y + (k / 200) % 200},
               kBLInputFlagLeftButton);
  EXPECT_EQ(v.Dispatch(kBLInputButtonUp, kBLInputLeftButton, start), 0);
  EXPECT_EQ(v.AnnotCount(0), 1);
}

TEST_F(Pencil, AToolWhoseViewIsGoneAnswersTwo) {
  Up();
  const auto tool = rvt::CreateTool("AddPencilAnnot");
  ASSERT_TRUE(tool);
  uint32_t colour = kOpaqueRed;
  const BLInputEvent down{kBLInputButtonDown, kBLInputLeftButton, 100, 100, 0};
  bool handled = false;
  {
    rvt::Viewed v(Plain(1));
    ASSERT_TRUE(v.ok());
    // The pencil refuses to start without a colour, whereas the note tool accepts null data. After
    // both refusals the same tool can still be initialised.
    EXPECT_EQ(rvt::Code([&] { return tool->Initialize(v.view.get(), nullptr); }), 3);
    EXPECT_EQ(rvt::Code([&] { return tool->Initialize(nullptr, &colour); }), 3);
    EXPECT_EQ(rvt::Code([&] { return tool->Initialize(v.view.get(), &colour); }), 0);
    // Leaves a stroke open with no release, so the view goes away in the middle of a drag.
    EXPECT_EQ(rvt::Code([&] { return tool->HandleEvent(&down, &handled); }), 0);
    EXPECT_EQ(rvt::Code([&] { return tool->HandleEvent(nullptr, &handled); }), 3);
    EXPECT_EQ(rvt::Code([&] { return tool->Removed(&handled); }), 0);
    EXPECT_TRUE(handled);
    bool finished = true;
    EXPECT_EQ(rvt::Code([&] { return tool->IsFinished(&finished); }), 0);
    EXPECT_FALSE(finished);
    EXPECT_EQ(rvt::Code([&] { return tool->FocusAnnot(0, nullptr, &handled); }), 1);
  }
  EXPECT_EQ(rvt::Code([&] { return tool->HandleEvent(&down, &handled); }), 2);
  EXPECT_EQ(rvt::Code([&] { return tool->Terminate(); }), 2);
}

// ---------------------------------------------------------------- shapes

class Shape : public Review {
 protected:
  // The view keeps a tool that is already active, so a new kind starts
  // from the hand.
  int Start(rvt::Viewed& v, const char* kind) {
    kind_ = Atom(kind);
    if (rvt::Code([&] { return v.view->SetActiveTool(Atom("Hand"), nullptr); }) != 0) return -1;
    return rvt::Code([&] { return v.view->SetActiveTool(Atom("AddShapeAnnot"), &kind_); });
  }
  // A press, moves through the points and a release at the last, in page
  // points of page 0.
  static void Drag(rvt::Viewed& v, const std::vector<SLPointF>& points) {
    EXPECT_EQ(v.Dispatch(kBLInputButtonDown, kBLInputLeftButton, v.ToView(0, points.front())), 0);
    for (std::size_t k = 1; k < points.size(); ++k)
      EXPECT_EQ(v.Dispatch(kBLInputPointerMove, kBLInputLeftButton, v.ToView(0, points[k]), kBLInputFlagLeftButton),
                0);
    EXPECT_EQ(v.Dispatch(kBLInputButtonUp, kBLInputLeftButton, v.ToView(0, points.back())), 0);
  }
  // The exact page points of the view pixels nearest to them.
  static SLPointF Snapped(rvt::Viewed& v, SLPointF p) { return v.ToPage(0, v.ToView(0, p)); }
  // The saved corners are sorted before the comparison but `want` is not, so callers must pass it
  // with x1 and y1 as the smaller values.
  static void ExpectRect(const std::vector<std::string>& row, SLRectF want, const char* what) {
    ASSERT_GE(row.size(), 6u) << what;
    const SLRectF got = RectOf(row);
    EXPECT_NEAR(std::min(got.x1, got.x2), want.x1, 0.01) << what;
    EXPECT_NEAR(std::min(got.y1, got.y2), want.y1, 0.01) << what;
    EXPECT_NEAR(std::max(got.x1, got.x2), want.x2, 0.01) << what;
    EXPECT_NEAR(std::max(got.y1, got.y2), want.y2, 0.01) << what;
  }
  uint32_t kind_ = 0;
};

TEST_F(Shape, EachKindIsOneAnnotationAndUndoRedoTakesThemAll) {
  Up();
  rvt::Viewed v(Plain(1));
  ASSERT_TRUE(v.ok());
  struct Row {
    const char* kind;
    const char* subtype;
    const char* start;
    const char* end;
  };
  const Row rows[] = {{"Square", "/Square", "-", "-"},           {"Circle", "/Circle", "-", "-"},
                      {"Line", "/Line", "/None", "/None"},       {"Arrow", "/Line", "/None", "/OpenArrow"},
                      {"DoubleArrow", "/Line", "/OpenArrow", "/OpenArrow"},
                      {"IsoscelesTriangle", "/PolyLine", "-", "-"}, {"BlockArrow", "/PolyLine", "-", "-"},
                      {"Brace", "/PolyLine", "-", "-"},          {"Multiply", "/PolyLine", "-", "-"},
                      {"Explosion", "/PolyLine", "-", "-"},      {"Star", "/PolyLine", "-", "-"}};
  // The drag goes right and down the page, from about (100, 600) to (200, 500). The expected
  // rectangle therefore mixes the two ends: left and top from `from`, right and bottom from `to`.
  const SLPointF from = Snapped(v, {100, 600}), to = Snapped(v, {200, 500});
  for (const Row& r : rows) {
    ASSERT_EQ(Start(v, r.kind), 0) << r.kind;
    Drag(v, {from, {150, 550}, to});
    EXPECT_EQ(v.ToolName(), Atom("AddShapeAnnot")) << "the tool stays";
  }
  ASSERT_EQ(v.AnnotCount(0), int(std::size(rows)));
  const auto saved = Rows(rvt::Annots(rvt::SaveCopy(v.document, "shapes.pdf")));
  ASSERT_EQ(saved.size(), std::size(rows));
  for (std::size_t k = 0; k < std::size(rows); ++k) {
    const Row& r = rows[k];
    ASSERT_EQ(saved[k].size(), 10u) << r.kind;
    EXPECT_EQ(saved[k][1], r.subtype) << r.kind;
    EXPECT_EQ(saved[k][6], User()) << r.kind;
    EXPECT_EQ(saved[k][7], r.start) << r.kind;
    EXPECT_EQ(saved[k][8], r.end) << r.kind;
    if (std::strcmp(r.subtype, "/Line") != 0) ExpectRect(saved[k], {from.x, to.y, to.x, from.y}, r.kind);
  }
  // One Undo for each shape must empty the page, so no shape may take two steps.
  for (std::size_t k = 0; k < std::size(rows); ++k) EXPECT_EQ(rvt::Code([&] { return v.document->Undo(); }), 0);
  EXPECT_EQ(v.AnnotCount(0), 0);
  for (std::size_t k = 0; k < std::size(rows); ++k) EXPECT_EQ(rvt::Code([&] { return v.document->Redo(); }), 0);
  EXPECT_EQ(v.AnnotCount(0), int(std::size(rows)));
  // Compares every field, the date included: Redo has to bring back the same annotations and not
  // make them again with a new time.
  EXPECT_EQ(Rows(rvt::Annots(rvt::SaveCopy(v.document, "shapes-redone.pdf"))), saved);
}

TEST_F(Shape, AClickGivesTheDefaultSizeInsideTheCropBox) {
  Up();
  rvt::Viewed v(Plain(1));
  ASSERT_TRUE(v.ok());
  ASSERT_EQ(Start(v, "Square"), 0);
  constexpr float d = 61.2f;  // a tenth of the 612-point width
  struct Case {
    const char* what;
    SLPointF at;
    float dx, dy;
  };
  // The default shape opens right and down, and each axis turns round when it would leave the crop
  // box. At x 600 the right edge would be 661.2, beyond 612, so it opens left. At y 30 the bottom
  // would be -31.2, so it opens upwards.
  const Case cases[] = {{"room everywhere", {100, 700}, d, -d},
                        {"near the right edge", {600, 700}, -d, -d},
                        {"near the bottom edge", {100, 30}, d, d}};
  std::vector<SLRectF> want;
  for (const Case& c : cases) {
    const SLPointF p = Snapped(v, c.at);
    Drag(v, {p});
    // Works from the snapped point, because the tool sees the pixel and not the page point asked
    // for, and sorts the corners as ExpectRect needs.
    want.push_back(SLRectF{std::min(p.x, p.x + c.dx), std::min(p.y, p.y + c.dy), std::max(p.x, p.x + c.dx),
                           std::max(p.y, p.y + c.dy)});
  }
  const auto saved = Rows(rvt::Annots(rvt::SaveCopy(v.document, "clicks.pdf")));
  ASSERT_EQ(saved.size(), std::size(cases));
  for (std::size_t k = 0; k < std::size(cases); ++k) ExpectRect(saved[k], want[k], cases[k].what);
}

TEST_F(Shape, AnInvertedCropBoxIsTakenNormalised) {
  Up();
  // The position in the list is the object number, so the title dictionary holds place 3 and the
  // page is object 4, as /Kids says. Adding an object in between would break the references.
  const std::string path = mlt::WriteFile(
      "inverted.pdf", mlt::PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                                         "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", "<< /Title (Inverted) >>",
                                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                                         "/CropBox [612 792 0 0] >>"}));
  rvt::Viewed v(path);
  ASSERT_TRUE(v.ok());
  ASSERT_EQ(Start(v, "Circle"), 0);
  const SLPointF p = Snapped(v, {100, 700});
  Drag(v, {p});
  const SLPointF from = Snapped(v, {300, 300});
  // The drag ends beyond the right and bottom edges, so (700, -50) is clamped to (612, 0).
  // Clamping against the swapped corners as written could not give this rectangle.
  Drag(v, {from, {350, 250}, {700, -50}});
  const auto saved = Rows(rvt::Annots(rvt::SaveCopy(v.document, "inverted-saved.pdf")));
  ASSERT_EQ(saved.size(), 2u);
  ExpectRect(saved[0], {p.x, p.y - 61.2f, p.x + 61.2f, p.y}, "a click");
  ExpectRect(saved[1], {from.x, 0, 612, from.y}, "a drag clamped to the crop box");
}

TEST_F(Shape, ADragLeavingThePageEndsOnTheCropBoxEdge) {
  Up();
  rvt::Viewed v(Plain(1));
  ASSERT_TRUE(v.ok());
  ASSERT_EQ(Start(v, "Square"), 0);
  const SLPointF from = Snapped(v, {500, 600});
  // The drag ends at (800, 950), which is clamped to the top right corner (612, 792). The points
  // passed on the way leave no trace in the result.
  Drag(v, {from, {560, 700}, {700, 900}, {800, 950}});
  const auto saved = Rows(rvt::Annots(rvt::SaveCopy(v.document, "off-page.pdf")));
  ASSERT_EQ(saved.size(), 1u);
  ExpectRect(saved[0], {from.x, from.y, 612, 792}, "clamped to the page");
}

TEST_F(Shape, RefusedKindsOtherButtonsAndKeys) {
  Up();
  rvt::Viewed v(Plain(2));
  ASSERT_TRUE(v.ok());
  // These atoms name kinds of annotation but not kinds of shape, and activation answers 2 for
  // them.
  EXPECT_EQ(Start(v, "PolyLine"), 2);
  EXPECT_EQ(Start(v, "Ink"), 2);
  kind_ = 0xFFFFFFFFu;
  EXPECT_EQ(rvt::Code([&] { return v.view->SetActiveTool(Atom("AddShapeAnnot"), &kind_); }), 2);

  // A second tool driven directly, since the view would hide the `handled` flag that tells whether
  // an event goes on.
  const auto tool = rvt::CreateTool("AddShapeAnnot");
  ASSERT_TRUE(tool);
  uint32_t star = Atom("Star");
  EXPECT_EQ(rvt::Code([&] { return tool->Initialize(v.view.get(), nullptr); }), 3);
  EXPECT_EQ(rvt::Code([&] { return tool->Initialize(nullptr, &star); }), 3);
  ASSERT_EQ(rvt::Code([&] { return tool->Initialize(v.view.get(), &star); }), 0);
  const SLPointI on = v.ToView(0, {200, 200});
  bool handled = false;
  const BLInputEvent right{kBLInputButtonDown, kBLInputRightButton, on.x, on.y, 0};
  EXPECT_EQ(rvt::Code([&] { return tool->HandleEvent(&right, &handled); }), 0);
  EXPECT_TRUE(handled) << "a right-button press is taken";
  const BLInputEvent key{kBLInputKeyDown, 0, on.x, on.y, 0};
  // Set to true first, so the false below must have been written by the tool and is not left over.
  handled = true;
  EXPECT_EQ(rvt::Code([&] { return tool->HandleEvent(&key, &handled); }), 0);
  EXPECT_FALSE(handled) << "keys go on to the view";
  EXPECT_EQ(rvt::Code([&] { return tool->HandleEvent(nullptr, &handled); }), 3);
  unsigned name = 0;
  EXPECT_EQ(rvt::Code([&] { return tool->GetToolName(&name); }), 0);
  EXPECT_EQ(name, Atom("AddShapeAnnot"));
  EXPECT_EQ(rvt::Code([&] { return tool->FocusAnnot(0, nullptr, &handled); }), 1);
  EXPECT_EQ(rvt::Code([&] { return tool->Terminate(); }), 0);
  v.view->Invalidate();

  // Presses off the pages or between them, and zero-size drags of an
  // outline, make nothing.
  ASSERT_EQ(Start(v, "Star"), 0);
  const SLPointI off{-40, -40};
  EXPECT_EQ(v.Dispatch(kBLInputButtonDown, kBLInputLeftButton, off), 0);
  EXPECT_EQ(v.Dispatch(kBLInputButtonUp, kBLInputLeftButton, v.ToView(0, {300, 300})), 0);
  EXPECT_EQ(v.AnnotCount(0) + v.AnnotCount(1), 0);
}

// Pages that go or have no area under a drag: nothing crashes, nothing lands
// on another page, and what is made carries the user as its author.
TEST_F(Shape, APageDeletedMidDragOrAnEmptyCropBoxBreaksNothing) {
  Up();
  const std::string empty = mlt::WriteFile(
      "empty-crop.pdf", mlt::PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>",
                                           "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", "<< /Title (Empty) >>",
                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                                           "/CropBox [300 400 300 400] >>"}));
  struct Case {
    const char* tool;
    const char* kind;  // for the shape tool
  };
  const Case cases[] = {{"AddPencilAnnot", nullptr}, {"AddShapeAnnot", "Square"}, {"AddShapeAnnot", "Star"},
                        {"AddShapeAnnot", "Arrow"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind ? c.kind : c.tool);
    // Both tools take the address of a uint32_t, so one variable serves as either the kind or the
    // colour. It is declared outside the two blocks and so outlives the views that were given its
    // address.
    uint32_t data = c.kind ? Atom(c.kind) : kOpaqueRed;
    // The last page goes while the pointer is down on it.
    {
      rvt::Viewed v(Plain(2));
      ASSERT_TRUE(v.ok());
      ASSERT_EQ(rvt::Code([&] { return v.view->SetActiveTool(Atom("Hand"), nullptr); }), 0);
      ASSERT_EQ(rvt::Code([&] { return v.view->SetActiveTool(Atom(c.tool), &data); }), 0);
      EXPECT_EQ(v.Dispatch(kBLInputButtonDown, kBLInputLeftButton, v.ToView(1, {100, 600})), 0);
      EXPECT_EQ(v.Dispatch(kBLInputPointerMove, kBLInputLeftButton, v.ToView(1, {150, 550}), kBLInputFlagLeftButton),
                0);
      // The range is a pointer to page indexes and their number, so `last` has to live until
      // DeletePages returns. Index 1 is the second page, where the drag is still open.
      uint32_t last = 1;
      const _PDPageRange range{&last, 1};
      ASSERT_EQ(rvt::Code([&] { return v.document->DeletePages(&range, nullptr, nullptr); }), 0);
      // The answers of the last two events are not checked. The tool may refuse them or ignore
      // them, and what counts is the saved file. They aim at page 0 because page 1 no longer
      // exists.
      v.Dispatch(kBLInputPointerMove, kBLInputLeftButton, v.ToView(0, {200, 500}), kBLInputFlagLeftButton);
      v.Dispatch(kBLInputButtonUp, kBLInputLeftButton, v.ToView(0, {200, 500}));
      // Nothing lands on the page that took the deleted page's place.
      EXPECT_EQ(rvt::Annots(rvt::SaveCopy(v.document, "deleted.pdf")), "");
    }
    // A click and a drag on a page whose crop box is a point.
    {
      rvt::Viewed v(empty);
      ASSERT_TRUE(v.ok());
      ASSERT_EQ(rvt::Code([&] { return v.view->SetActiveTool(Atom(c.tool), &data); }), 0);
      const SLPointI at = v.ToView(0, {300, 400});
      v.Dispatch(kBLInputButtonDown, kBLInputLeftButton, at);
      v.Dispatch(kBLInputButtonUp, kBLInputLeftButton, at);
      v.Dispatch(kBLInputButtonDown, kBLInputLeftButton, at);
      // The offset is in view pixels, so the pointer clearly moves although the crop box itself
      // has no area.
      v.Dispatch(kBLInputPointerMove, kBLInputLeftButton, SLPointI{at.x + 40, at.y + 40}, kBLInputFlagLeftButton);
      v.Dispatch(kBLInputButtonUp, kBLInputLeftButton, SLPointI{at.x + 40, at.y + 40});
      const std::string saved = rvt::SaveCopy(v.document, "empty-crop-saved.pdf");
      ASSERT_FALSE(saved.empty());
      // The model takes such a box as the media box: a click and a drag.
      const auto rows = Rows(rvt::Annots(saved));
      EXPECT_EQ(rows.size(), 2u);
      for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 10u);
        EXPECT_EQ(row[6], User());
      }
    }
  }
}

TEST_F(Shape, AToolWhoseViewIsGoneAnswersTwo) {
  Up();
  const auto tool = rvt::CreateTool("AddShapeAnnot");
  ASSERT_TRUE(tool);
  uint32_t kind = Atom("Arrow");
  const BLInputEvent down{kBLInputButtonDown, kBLInputLeftButton, 100, 100, 0};
  bool handled = false;
  {
    rvt::Viewed v(Plain(1));
    ASSERT_TRUE(v.ok());
    ASSERT_EQ(rvt::Code([&] { return tool->Initialize(v.view.get(), &kind); }), 0);
    // The press leaves a drag open when the view goes. Afterwards both a further event and
    // Terminate must answer 2, as with the pencil.
    EXPECT_EQ(rvt::Code([&] { return tool->HandleEvent(&down, &handled); }), 0);
  }
  EXPECT_EQ(rvt::Code([&] { return tool->HandleEvent(&down, &handled); }), 2);
  EXPECT_EQ(rvt::Code([&] { return tool->Terminate(); }), 2);
}

}  // namespace
