// The annotation commands on a real main window over the annotated fixture
// (a link, a widget, notes and a reply): lookups by position, insertion and
// deletion with the permission and lock checks, navigation with its pop-up,
// replies and the commands on the focused annotation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "CommandTestSupport.h"
#include "WindowKitTestSupport.h"
#include "ZUVI/Page.h"
#include "bl/AnnotCommands.h"
#include "bl/BLTextSelection.h"
#include "pk/TestDriver.h"
#include "support-proxy/UserSupport.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/typed-settings/Options.h"
#include "ui/AnnotCommandContext.h"
#include "ui/MainWindowController.h"

namespace {

using UI::AnnotWrapper;
template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
// The document lock against editing.
constexpr unsigned kWriteLock = 1;
constexpr unsigned kFirstPage = 0, kSecondPage = 1;
// The first page lists link, widget, "First" (red) and "Second"; the reply
// to "First" is kept with its parent.
constexpr int32_t kFirst = 2, kSecond = 3;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr int32_t kReplyTypeGroup = 1, kReplyTypeReply = 0;

std::string FixturePath() { return std::string(ORLO_SOURCE_DIR) + "/src/command-set/tests/data/annots.pdf"; }

std::wstring Contents(_PDAnnotRec* annot) {
  wchar_t buffer[256] = {};
  uint32_t length = 0;
  ZUVI_DOC(PDAnnotGetContents)(annot, buffer, 255, &length);
  return std::wstring(buffer, std::min<uint32_t>(length, 255));
}

std::wstring Title(_PDAnnotRec* annot) {
  wchar_t buffer[256] = {};
  uint32_t length = 0;
  ZUVI_DOC(PDMarkupAnnotGetTitle)(annot, buffer, 255, &length);
  return std::wstring(buffer, std::min<uint32_t>(length, 255));
}

// Left, bottom, right, top.
std::vector<float> Rect(_PDAnnotRec* annot) {
  SLRectF r{};
  ZUVI_DOC(PDAnnotGetRect)(annot, &r);
  return {std::min(r.x1, r.x2), std::min(r.y1, r.y2), std::max(r.x1, r.x2), std::max(r.y1, r.y2)};
}

int32_t ReplyType(_PDAnnotRec* annot) {
  int32_t type = -1;
  ZUVI_DOC(PDMarkupAnnotGetReplyType)(annot, &type);
  return type;
}

AnnotWrapper InReplyTo(_PDAnnotRec* annot) {
  _PDAnnotRec* raw = nullptr;
  ZUVI_DOC(PDMarkupAnnotGetInReplyTo)(annot, &raw);
  return AnnotWrapper(raw, true);
}

std::string Describe(const ServiceObjectException& e) {
  std::string text;
  for (wchar_t c : e.GetMessage()) text += static_cast<char>(c);
  return std::to_string(e.GetCode()) + " " + text;
}

class AnnotCommands : public testing::Test {
 protected:
  void TearDown() override {
    for (auto& [observer, name] : observers) Manager()->RemoveObserver(observer.get(), SL::AtomOf(name));
    view = nullptr;
    document = nullptr;
    if (controller) controller->deinitialize();
  }
  // `withReviewPanel`: a review panel's command class is registered, so the
  // window leaves the open lock to the panel.
  void Open(const std::string& path = FixturePath(), bool withReviewPanel = false) {
    __TypeSettingOptions::Instance()->Layout.PageView.Value(0);
    controller = UI::MainWindowController::initWithProtocol(nullptr);
    controller->initialize();
    controller->getMainWindow()->MakeKeyAndOrderFront();
    controller->PDFViewController()->setPageViewType(0);
    ASSERT_EQ(controller->OpenDocument(path), 0);
    pk::test::RunUntilIdle();
    view = controller->PDFViewController()->getDocumentViewWeak();
    document = controller->PDFViewController()->getDocumentWeak();
    ASSERT_TRUE(view && document);
    // The window's open lock is released once the view exists, as the
    // review panel would: the annotation commands refuse a locked document.
    unsigned state = 0;
    document->GetLockedState(&state);
    ASSERT_EQ(state & kWriteLock, withReviewPanel ? kWriteLock : 0u);
  }
  UI::CommandManagerMac* Manager() const { return controller->getCommandManager(); }
  bool Enabled(const char* name) const { return Manager()->CommandByClassName(SL::AtomOf(name))->IsEnabled(); }
  ui::Ref<ui::Object> Run(const char* name, void* param = nullptr) {
    auto result = Manager()->ExecuteCommandByClassName(SL::AtomOf(name), param);
    pk::test::RunUntilIdle();
    return result;
  }
  // The exception a run throws, as "code message"; "" when none.
  std::string Throws(const char* name, void* param) {
    try {
      Run(name, param);
    } catch (const ServiceObjectException& e) {
      return Describe(e);
    }
    return "";
  }
  ZUVI::Page Page(unsigned index) const {
    _PDPageRec* raw = nullptr;
    document->GetPage(index, &raw);
    return ZUVI::Page(raw, true);
  }
  int32_t Count(unsigned page) const {
    int32_t count = 0;
    ZUVI_DOC(PDPageGetNumAnnots)(Page(page).get(), &count);
    return count;
  }
  AnnotWrapper At(unsigned page, int32_t index) const {
    _PDAnnotRec* raw = nullptr;
    ZUVI_DOC(PDPageGetAnnot)(Page(page).get(), index, &raw);
    return AnnotWrapper(raw, true);
  }
  std::vector<std::wstring> ContentsOf(unsigned page) const {
    std::vector<std::wstring> all;
    for (int32_t i = 0; i < Count(page); ++i) all.push_back(Contents(At(page, i).get()));
    return all;
  }
  // The replies to `parent` anywhere on the page's list.
  std::vector<AnnotWrapper> RepliesTo(unsigned page, const AnnotWrapper& parent) const {
    std::vector<AnnotWrapper> found;
    for (int32_t i = 0; i < Count(page); ++i) {
      AnnotWrapper annot = At(page, i);
      const AnnotWrapper to = InReplyTo(annot.get());
      if (to && ZUVI_DOC(PDAnnotEqual)(to.get(), parent.get())) found.push_back(annot);
    }
    return found;
  }
  std::pair<unsigned, unsigned> Stack() const {
    unsigned undo = 0, redo = 0;
    document->GetCommandsStackSize(&undo, &redo);
    return {undo, redo};
  }
  void Focus(unsigned page, const AnnotWrapper& annot) {
    view->InputHandleFocusAnnot(page, annot.get());
    pk::test::RunUntilIdle();
  }
  ui::Ref<cst::Observer> Observe(const char* name) {
    auto observer = cst::Observer::Make(false);
    Manager()->AddObserver(observer.get(), SL::AtomOf(name));
    observers.emplace_back(observer, name);
    return observer;
  }

  ui::Ref<UI::MainWindowController> controller;
  std::vector<std::pair<ui::Ref<cst::Observer>, const char*>> observers;
  Ptr<BLDocumentView> view;
  Ptr<BLDocument> document;
};

TEST_F(AnnotCommands, LookupsByPageAndPosition) {
  Open();
  // An annotation of the second page looked up on the first: all ones, not
  // nil.
  UI::AnnotCommandContext elsewhere{kFirstPage, At(kSecondPage, 0)};
  const auto missing = Run("CommandGetAnnotIndex", &elsewhere);
  ASSERT_TRUE(dynamic_cast<pk::Value*>(missing.get()));
  EXPECT_EQ(dynamic_cast<pk::Value*>(missing.get())->NumberValue(), double(kAllOnes));
  UI::AnnotCommandContext second{kFirstPage, At(kFirstPage, kSecond)};
  EXPECT_EQ(dynamic_cast<pk::Value*>(Run("CommandGetAnnotIndex", &second).get())->NumberValue(), double(kSecond));

  // Index 2 of three gives the third, whose reference passes to the caller;
  // index 3 is out of range.
  ASSERT_EQ(Count(kSecondPage), 3);
  UI::AnnotIndexRecord third{kSecondPage, 2};
  auto found = Run("CommandGetAnnotByIndex", &third);
  auto* result = dynamic_cast<UI::AnnotHandleResult*>(found.get());
  ASSERT_TRUE(result);
  const AnnotWrapper taken = result->Take();
  EXPECT_EQ(Contents(taken.get()), L"Note 3");
  EXPECT_FALSE(result->Get());
  UI::AnnotIndexRecord beyond{kSecondPage, 3};
  EXPECT_EQ(Throws("CommandGetAnnotByIndex", &beyond), "9 Annot index out of range of annots");

  // Nothing named, a missing record, a page past the end.
  UI::AnnotCommandContext empty{kFirstPage, {}};
  UI::AnnotCommandContext noPage{kAllOnes, At(kFirstPage, 0)};
  UI::AnnotCommandContext farPage{kAllOnes - 1, At(kFirstPage, 0)};
  UI::AnnotIndexRecord allOnes{kAllOnes, kAllOnes}, noIndex{kFirstPage, kAllOnes}, farRecord{kAllOnes - 1, 0};
  EXPECT_FALSE(Run("CommandGetAnnotIndex", nullptr));
  EXPECT_FALSE(Run("CommandGetAnnotIndex", &empty));
  EXPECT_FALSE(Run("CommandGetAnnotIndex", &noPage));
  EXPECT_EQ(Throws("CommandGetAnnotIndex", &farPage), "9 Page index out of range");
  EXPECT_EQ(Throws("CommandGetAnnotByIndex", nullptr), "2 Not initialized");
  EXPECT_FALSE(Run("CommandGetAnnotByIndex", &allOnes));
  EXPECT_FALSE(Run("CommandGetAnnotByIndex", &noIndex));
  EXPECT_EQ(Throws("CommandGetAnnotByIndex", &farRecord), "9 Page index out of range");
}

TEST_F(AnnotCommands, NavigationScrollsOnlyWhenNeededAndOpensThePopUp) {
  // The comments panel's show/hide command, as a recorder that shows the
  // annotations again.
  UI::RegisterCommandClass(cst::RecorderClass("CommandShowHideAnnotations"), SL::AtomOf("CommandShowHideAnnotations"),
                           UI::kWindowCommandManager);
  Open(FixturePath(), true);
  UI::UnregisterCommandClass(SL::AtomOf("CommandShowHideAnnotations"));
  auto* showHide = dynamic_cast<cst::Recorder*>(Manager()->CommandByClassName(SL::AtomOf("CommandShowHideAnnotations")));
  ASSERT_TRUE(showHide);
  showHide->action = [this](cst::Recorder&) { view->SetViewState(0, 1); };
  std::vector<std::pair<SLPointI, std::wstring>> popups;
  const auto subscription = view->SubscribeEvent_OnShowPopupAnnotation([&](PopupAnnotationContext* context) {
    SLPointI at{-1, -1};
    context->GetCursorPosition(&at);
    _PDAnnotRec* raw = nullptr;
    context->GetAnnotation(&raw);
    const AnnotWrapper annot(raw, true);
    popups.emplace_back(at, annot ? Contents(annot.get()) : L"");
  });
  auto device = [&](unsigned page, const SLPointF& p) {
    SLPointI out{0, 0};
    view->MapPointToDevice(page, &p, &out);
    return out;
  };
  float zoom = 0;
  view->GetZoom(&zoom);

  // In view already: nothing scrolls; the pop-up opens at its centre.
  auto centreOf = [](const AnnotWrapper& annot) {
    const std::vector<float> r = Rect(annot.get());
    return SLPointF{(r[0] + r[2]) / 2, (r[1] + r[3]) / 2};
  };
  auto ran = [] { return std::count(cst::Log().begin(), cst::Log().end(), "CommandShowHideAnnotations:run"); };
  const SLPointF secondCentre = centreOf(At(kFirstPage, kSecond));
  const SLPointI before = device(kFirstPage, secondCentre);
  UI::AnnotCommandContext second{kFirstPage, At(kFirstPage, kSecond)};
  EXPECT_FALSE(Run("CommandNavigateToAnnotation", &second));
  const SLPointI after = device(kFirstPage, secondCentre);
  EXPECT_EQ(std::make_pair(after.x, after.y), std::make_pair(before.x, before.y));
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(std::make_pair(popups[0].first.x, popups[0].first.y), std::make_pair(after.x, after.y));
  EXPECT_EQ(popups[0].second, L"Second");
  EXPECT_EQ(ran(), 0);

  // Far away on the next page, with the annotations hidden: they are shown
  // first, then the centre comes to the middle of the view, same zoom.
  view->SetViewState(1, 0);
  const SLPointF thirdCentre = centreOf(At(kSecondPage, 2));
  SLSizeI size{0, 0};
  view->GetViewSize(&size);
  constexpr int kFarAway = 100;
  ASSERT_GT(std::abs(device(kSecondPage, thirdCentre).y - size.height / 2), kFarAway);
  UI::AnnotCommandContext third{kSecondPage, At(kSecondPage, 2)};
  EXPECT_FALSE(Run("CommandNavigateToAnnotation", &third));
  EXPECT_EQ(ran(), 1);
  unsigned state = 1;
  view->GetViewState(&state);
  EXPECT_EQ(state & 1u, 0u);
  const SLPointI centred = device(kSecondPage, thirdCentre);
  EXPECT_LE(std::abs(centred.y - size.height / 2), 2) << centred.y << " of " << size.height;
  float zoomAfter = 0;
  view->GetZoom(&zoomAfter);
  EXPECT_EQ(zoomAfter, zoom);
  ASSERT_EQ(popups.size(), 2u);
  EXPECT_EQ(std::make_pair(popups[1].first.x, popups[1].first.y), std::make_pair(centred.x, centred.y));

  // Corners given the other way round: the same centre.
  const AnnotWrapper note3 = At(kSecondPage, 2);
  SLRectF stored{};
  ZUVI_DOC(PDAnnotGetRect)(note3.get(), &stored);
  const SLRectF inverted{stored.x2, stored.y2, stored.x1, stored.y1};
  ZUVI_DOC(PDAnnotSetRect)(note3.get(), &inverted);
  EXPECT_FALSE(Run("CommandNavigateToAnnotation", &third));
  ASSERT_EQ(popups.size(), 3u);
  EXPECT_EQ(std::make_pair(popups[2].first.x, popups[2].first.y), std::make_pair(centred.x, centred.y));

  // Bad contexts.
  UI::AnnotCommandContext empty{kFirstPage, {}}, noPage{kAllOnes, At(kFirstPage, 0)};
  EXPECT_EQ(Throws("CommandNavigateToAnnotation", nullptr), "3 Bad param");
  EXPECT_EQ(Throws("CommandNavigateToAnnotation", &empty), "2 Not initialized");
  EXPECT_EQ(Throws("CommandNavigateToAnnotation", &noPage), "2 Not initialized");
  EXPECT_EQ(popups.size(), 3u);
}

TEST_F(AnnotCommands, InsertAndDeleteAreUndoable) {
  Open();
  _PDDocRec* doc = nullptr;
  document->GetPDDoc(&doc);
  PDTextAnnotCreateParams params{};
  params.rect = SLRectF{200, 200, 218, 218};
  params.contents = L"Inserted";
  params.author = L"tests";
  _PDAnnotRec* raw = nullptr;
  ASSERT_EQ(ZUVI_DOC(PDAnnotCreate)(doc, SL::AtomOf("Text"), &params, &raw), PDResultOK);
  UI::AnnotCommandContext made{kSecondPage, AnnotWrapper(raw, true)};
  EXPECT_FALSE(Run("CommandAnnotationInsert", &made));
  EXPECT_EQ(ContentsOf(kSecondPage), (std::vector<std::wstring>{L"Note 1", L"Note 2", L"Note 3", L"Inserted"}));

  UI::AnnotCommandContext second{kFirstPage, At(kFirstPage, kSecond)};
  EXPECT_FALSE(Run("CommandDeleteAnnot", &second));
  EXPECT_EQ(Count(kFirstPage), 3);
  EXPECT_EQ(Stack(), std::make_pair(2u, 0u));
  document->Undo();
  document->Undo();
  pk::test::RunUntilIdle();
  EXPECT_EQ(Count(kFirstPage), 4);
  EXPECT_EQ(Count(kSecondPage), 3);

  // A locked document takes neither.
  ASSERT_EQ(document->LockDocument(kWriteLock), 0);
  EXPECT_FALSE(Run("CommandAnnotationInsert", &made));
  EXPECT_FALSE(Run("CommandDeleteAnnot", &second));
  EXPECT_EQ(Count(kFirstPage), 4);
  EXPECT_EQ(Count(kSecondPage), 3);
  document->UnlockDocument(kWriteLock);
  // Nothing named deletes nothing.
  UI::AnnotCommandContext empty{kFirstPage, {}};
  EXPECT_FALSE(Run("CommandDeleteAnnot", &empty));
  EXPECT_FALSE(Run("CommandDeleteAnnot", nullptr));
  EXPECT_EQ(Count(kFirstPage), 4);
}

TEST_F(AnnotCommands, DeletingWithoutTheRightOffersTheDialog) {
  const std::string locked = testing::TempDir() + "annots-no-annotating.pdf";
  const std::string command = "qpdf --encrypt '' owner 256 --annotate=n -- '" + FixturePath() + "' '" + locked + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  Open(locked);
  std::vector<std::pair<BLPermReqObj, BLPermReqOp>> dialogs;
  const auto subscription = view->SubscribeEvent_OnShowPermissionsDialog(
      [&](BLPermReqObj object, BLPermReqOp operation) { dialogs.emplace_back(object, operation); });
  UI::AnnotCommandContext second{kFirstPage, At(kFirstPage, kSecond)};
  EXPECT_FALSE(Run("CommandDeleteAnnot", &second));
  EXPECT_EQ(dialogs, (std::vector<std::pair<BLPermReqObj, BLPermReqOp>>{{4, 2}}));
  EXPECT_EQ(Count(kFirstPage), 4);
  EXPECT_EQ(Stack(), std::make_pair(0u, 0u));
  // Replying is refused the same way.
  UI::AddReplyStickerNoteParams reply;
  reply.pageIndex = kFirstPage;
  reply.annot = At(kFirstPage, kSecond);
  Run("CommandAddReplyStickerNote", &reply);
  EXPECT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(Stack(), std::make_pair(0u, 0u));
}

TEST_F(AnnotCommands, ReplyNotes) {
  Open();
  const AnnotWrapper first = At(kFirstPage, kFirst), second = At(kFirstPage, kSecond);
  const int32_t before = Count(kFirstPage);
  UI::AddReplyStickerNoteParams params;
  params.pageIndex = kFirstPage;
  params.annot = first;
  params.isPrimaryAnnot = 1;
  params.x = 100;
  params.y = 200;
  EXPECT_FALSE(Run("CommandAddReplyStickerNote", &params));
  ASSERT_EQ(Stack(), std::make_pair(1u, 0u));
  auto replies = RepliesTo(kFirstPage, first);
  std::vector<AnnotWrapper> made;
  for (auto& r : replies)
    if (Contents(r.get()).empty()) made.push_back(r);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(Rect(made[0].get()), std::vector<float>({100, 200, 118, 218}));
  EXPECT_EQ(Title(made[0].get()), UserSupport::GetCurrentUserNameW());
  uint32_t colour = 0;
  ZUVI_DOC(PDAnnotGetColor)(made[0].get(), &colour);
  EXPECT_EQ(colour, kRed);
  EXPECT_EQ(ReplyType(first.get()), kReplyTypeGroup);
  uint32_t subtype = 0;
  ZUVI_DOC(PDAnnotGetSubtype)(made[0].get(), &subtype);
  EXPECT_EQ(subtype, SL::AtomOf("Text"));

  // One undo takes it away and gives the parent its reply type back.
  document->Undo();
  pk::test::RunUntilIdle();
  EXPECT_EQ(Count(kFirstPage), before);
  EXPECT_EQ(RepliesTo(kFirstPage, first).size(), replies.size() - 1);
  EXPECT_NE(ReplyType(first.get()), kReplyTypeGroup);

  // A parent without colour gives the colour new notes have; 0 gives the
  // parent "R".
  _PDDocRec* doc = nullptr;
  document->GetPDDoc(&doc);
  PDTextAnnotCreateParams fresh{};
  fresh.contents = L"";
  fresh.author = L"";
  _PDAnnotRec* rawFresh = nullptr;
  ZUVI_DOC(PDAnnotCreate)(doc, SL::AtomOf("Text"), &fresh, &rawFresh);
  const AnnotWrapper plainNote(rawFresh, true);
  uint32_t defaultColour = 0, replyColour = 0;
  ZUVI_DOC(PDAnnotGetColor)(plainNote.get(), &defaultColour);
  params.annot = second;
  params.isPrimaryAnnot = 0;
  Run("CommandAddReplyStickerNote", &params);
  const auto toSecond = RepliesTo(kFirstPage, second);
  ASSERT_EQ(toSecond.size(), 1u);
  ZUVI_DOC(PDAnnotGetColor)(toSecond[0].get(), &replyColour);
  EXPECT_EQ(replyColour, defaultColour);
  EXPECT_EQ(ReplyType(second.get()), kReplyTypeReply);

  // Bad records: none does nothing, an empty parent is refused by the
  // document command and adds nothing.
  EXPECT_FALSE(Run("CommandAddReplyStickerNote", nullptr));
  UI::AddReplyStickerNoteParams orphan;
  orphan.pageIndex = kFirstPage;
  EXPECT_NE(Throws("CommandAddReplyStickerNote", &orphan), "");
  EXPECT_EQ(Stack(), std::make_pair(1u, 0u));
}

// The reply's date: the local time with its whole-hour offset, or the same
// instant in UTC where the zone's offset has minutes.
TEST_F(AnnotCommands, ReplyDatesKeepTheInstant) {
  Open();
  const char* const saved = std::getenv("TZ");
  const std::string restore = saved ? saved : "";
  struct Zone {
    const char* tz;
    bool wholeHours;
  };
  for (const Zone& zone : {Zone{"<+03>-3", true}, Zone{"<+0530>-5:30", false}}) {
    setenv("TZ", zone.tz, 1);
    tzset();
    const AnnotWrapper parent = At(kSecondPage, 0);
    UI::AddReplyStickerNoteParams params;
    params.pageIndex = kSecondPage;
    params.annot = parent;
    const std::time_t at = std::time(nullptr);
    Run("CommandAddReplyStickerNote", &params);
    const auto replies = RepliesTo(kSecondPage, parent);
    ASSERT_EQ(replies.size(), 1u) << zone.tz;
    SLDateTime date{};
    ZUVI_DOC(PDAnnotGetModDate)(replies.back().get(), &date);
    // The instant, read back in whatever zone the document shows it.
    std::tm stored{};
    stored.tm_year = date.year - 1900;
    stored.tm_mon = date.month - 1;
    stored.tm_mday = date.day;
    stored.tm_hour = date.hour;
    stored.tm_min = date.minute;
    stored.tm_sec = date.second;
    const long long instant = (long long)timegm(&stored) - date.utcOffsetHours * 3600LL;
    EXPECT_LE(std::llabs(instant - (long long)at), 2) << zone.tz;
    if (zone.wholeHours) {
      // The local fields with their offset.
      std::tm local{};
      localtime_r(&at, &local);
      EXPECT_EQ(date.utcOffsetHours, 3) << zone.tz;
      EXPECT_EQ(date.day, local.tm_mday);
      EXPECT_EQ(date.hour, local.tm_hour);
      EXPECT_LE(std::abs((date.minute * 60 + date.second) - (local.tm_min * 60 + local.tm_sec)), 2);
    }
    document->Undo();
    pk::test::RunUntilIdle();
  }
  if (saved) setenv("TZ", restore.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST_F(AnnotCommands, FocusedAnnotationCommands) {
  Open();
  auto deleteObserver = Observe("CommandDeleteFocusAnnot");
  auto replyObserver = Observe("CommandAddReplyStickerNote2FocusAnnot");
  // Nothing in focus once the view is there: both off, and running them
  // does nothing.
  EXPECT_FALSE(Enabled("CommandDeleteFocusAnnot"));
  EXPECT_FALSE(Enabled("CommandAddReplyStickerNote2FocusAnnot"));
  EXPECT_FALSE(Run("CommandDeleteFocusAnnot"));
  EXPECT_EQ(Stack(), std::make_pair(0u, 0u));

  const AnnotWrapper second = At(kFirstPage, kSecond);
  const size_t heard = deleteObserver->NullStates() + replyObserver->NullStates();
  Focus(kFirstPage, second);
  EXPECT_TRUE(Enabled("CommandDeleteFocusAnnot"));
  EXPECT_TRUE(Enabled("CommandAddReplyStickerNote2FocusAnnot"));
  EXPECT_GE(deleteObserver->NullStates() + replyObserver->NullStates(), heard + 2);
  Focus(kAllOnes, {});
  EXPECT_FALSE(Enabled("CommandDeleteFocusAnnot"));

  // A reply to a top-level note without replies makes it a group; its
  // corner is the note's top left, truncated.
  const SLRectF odd{100.7f, 50.2f, 120.0f, 70.9f};
  ZUVI_DOC(PDAnnotSetRect)(second.get(), &odd);
  Focus(kFirstPage, second);
  Run("CommandAddReplyStickerNote2FocusAnnot");
  auto replies = RepliesTo(kFirstPage, second);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(Rect(replies[0].get()), std::vector<float>({100, 70, 118, 88}));
  EXPECT_EQ(ReplyType(second.get()), kReplyTypeGroup);
  // Once it has a reply, the next one passes 0: the parent's type is "R".
  Focus(kFirstPage, second);
  Run("CommandAddReplyStickerNote2FocusAnnot");
  EXPECT_EQ(RepliesTo(kFirstPage, second).size(), 2u);
  EXPECT_EQ(ReplyType(second.get()), kReplyTypeReply);
  const AnnotWrapper first = At(kFirstPage, kFirst);
  Focus(kFirstPage, first);
  ASSERT_TRUE(Enabled("CommandDeleteFocusAnnot"));

  // Delete removes exactly the focused annotation.
  Run("CommandDeleteFocusAnnot");
  for (const std::wstring& text : ContentsOf(kFirstPage)) EXPECT_NE(text, L"First");
  const auto left = ContentsOf(kFirstPage);
  EXPECT_EQ(std::count(left.begin(), left.end(), L"Second"), 1);

  // Closing: off, and no annotation is left to act on.
  view = nullptr;
  document = nullptr;
  controller->PDFViewController()->closeDocumentSync();
  pk::test::RunUntilIdle();
  EXPECT_FALSE(Enabled("CommandDeleteFocusAnnot"));
  EXPECT_FALSE(Enabled("CommandAddReplyStickerNote2FocusAnnot"));
  EXPECT_FALSE(Run("CommandDeleteFocusAnnot"));
}

// Damaged rectangles: navigation refuses to go anywhere, a reply is not
// placed, a huge one still gives a reply inside the integers.
TEST_F(AnnotCommands, DamagedRectanglesChangeNothing) {
  Open();
  const AnnotWrapper second = At(kFirstPage, kSecond);
  const SLRectF nan{std::nanf(""), 500, 324, 524};
  ASSERT_EQ(ZUVI_DOC(PDAnnotSetRect)(second.get(), &nan), PDResultOK);
  UI::AnnotCommandContext context{kFirstPage, second};
  EXPECT_EQ(Throws("CommandNavigateToAnnotation", &context), "3 Bad param");
  Focus(kFirstPage, second);
  ASSERT_TRUE(Enabled("CommandAddReplyStickerNote2FocusAnnot"));
  Run("CommandAddReplyStickerNote2FocusAnnot");
  EXPECT_EQ(Stack(), std::make_pair(0u, 0u));
  const SLRectF huge{1e30f, 500, 2e30f, 524};
  ZUVI_DOC(PDAnnotSetRect)(second.get(), &huge);
  Focus(kFirstPage, second);
  Run("CommandAddReplyStickerNote2FocusAnnot");
  EXPECT_EQ(RepliesTo(kFirstPage, second).size(), 1u);
}

// The focus names an annotation, not a position: a change of the page's
// set after the focus leaves Delete on the note the user chose.
TEST_F(AnnotCommands, DeleteFollowsTheFocusedNote) {
  Open();
  std::vector<std::wstring> focused;
  const auto subscription = view->SubscribeEvent_OnInputHandleFocusAnnot([&](unsigned, _PDAnnotRec* annot) {
    focused.push_back(annot ? Contents(annot) : L"");
  });
  // Note 2 in focus, then an earlier note put back in front of it, as an
  // undo does, without the view hearing of it: the recorded position now
  // names Note 1.
  Focus(kSecondPage, At(kSecondPage, 1));
  ASSERT_EQ(focused, std::vector<std::wstring>{L"Note 2"});
  _PDDocRec* doc = nullptr;
  document->GetPDDoc(&doc);
  PDTextAnnotCreateParams params{};
  params.contents = L"Note 0";
  params.author = L"tests";
  _PDAnnotRec* raw = nullptr;
  ASSERT_EQ(ZUVI_DOC(PDAnnotCreate)(doc, SL::AtomOf("Text"), &params, &raw), PDResultOK);
  const AnnotWrapper note0(raw, true);
  ASSERT_EQ(ZUVI_DOC(PDPageAddAnnot)(Page(kSecondPage).get(), 0, note0.get()), PDResultOK);
  ASSERT_EQ(ContentsOf(kSecondPage), (std::vector<std::wstring>{L"Note 0", L"Note 1", L"Note 2", L"Note 3"}));
  Run("CommandDeleteFocusAnnot");
  EXPECT_EQ(ContentsOf(kSecondPage), (std::vector<std::wstring>{L"Note 0", L"Note 1", L"Note 3"}));

  // Undone, Note 2 comes back and the view focuses it: Delete follows the
  // view's last focus.
  document->Undo();
  pk::test::RunUntilIdle();
  ASSERT_EQ(Count(kSecondPage), 4);
  ASSERT_FALSE(focused.empty());
  const std::wstring last = focused.back();
  Run("CommandDeleteFocusAnnot");
  const auto left = ContentsOf(kSecondPage);
  EXPECT_EQ(left.size(), 3u);
  EXPECT_FALSE(last.empty());
  EXPECT_EQ(std::count(left.begin(), left.end(), last), 0) << last;

  // A focused note that has left its page: Delete does nothing.
  Focus(kSecondPage, At(kSecondPage, 0));
  const AnnotWrapper gone = At(kSecondPage, 0);
  AnnotCommandParams record{document.get(), kSecondPage, gone.get()};
  document->Do(SL::AtomOf("Annot_Delete"), &record, nullptr);
  pk::test::RunUntilIdle();
  const auto stack = Stack();
  Run("CommandDeleteFocusAnnot");
  EXPECT_EQ(Stack(), stack);
}

}  // namespace
