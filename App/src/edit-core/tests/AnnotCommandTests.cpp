// The annotation commands run by name through the document's command stack,
// on files whose annotations are written out and read back with qpdf and
// pikepdf after every step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "ZUVI/Page.h"
#include "ZUVI/Wrappers.h"
#include "bl/AnnotCommands.h"
#include "bl/BLService.h"
#include "commands-manager/CommandsManager.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_event.h"
#include "support-proxy/conv.h"

namespace {

// Size of the array a name is read into. The read is told one less, so the last element keeps the
// zero it was initialised with.
constexpr uint32_t kNameBuffer = 64;
using mlt::Ptr;
using AnnotW = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;

// Page 0: notes T and N, two replies R1 and R2 answering N, a link and a
// check-box widget. Page 1 is empty.
std::string ThreadPdf() {
  // Objects are numbered from 1 by their place in this list, and the references rely on it: 4 0 R
  // is page 0, 6 0 R is T, 7 0 R is N, 11 0 R is the widget. A string added in the middle shifts
  // the numbers after it.
  return mlt::PdfOfObjects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [11 0 R] >> >>",
      "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>",
      "<< /Title (Thread) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] >>",
      "<< /Type /Annot /Subtype /Text /NM (T) /Rect [10 10 30 30] /Contents (top) >>",
      "<< /Type /Annot /Subtype /Text /NM (N) /Rect [40 10 60 30] /Contents (note) >>",
      "<< /Type /Annot /Subtype /Text /NM (R1) /Rect [70 10 90 30] /IRT 7 0 R /Contents (one) >>",
      "<< /Type /Annot /Subtype /Text /NM (R2) /Rect [100 10 120 30] /IRT 7 0 R /Contents (two) >>",
      "<< /Type /Annot /Subtype /Link /NM (L) /Rect [10 100 110 120] /Border [0 0 0] >>",
      "<< /Type /Annot /Subtype /Widget /NM (W) /FT /Btn /T (box) /Rect [10 200 30 220] /F 4 /P 4 0 R >>",
  });
}

std::string Tool(const std::string& name) { return std::string(ORLO_STAGE_DIR) + "/bin/" + name; }

// Opens a fresh copy of the thread file for each test, records the notices the document raises,
// and keeps the saved state from before any command. Tests run a command, then compare the live
// model, the notices and the text of a saved copy.
class AnnotCommands : public ::testing::Test {
 protected:
  // The order matters: the service must be up before the document is opened, and the handlers must
  // be subscribed before a test runs its first command. A failed ASSERT here ends the set-up, and
  // the test body is then skipped.
  void SetUp() override {
    ASSERT_TRUE(mlt::LibraryStarted());
    // The hub brings edit-core up, which registers the commands.
    ASSERT_TRUE(SP::GetServiceAs<BLService>("BLService"));
    const std::string base = mlt::WriteFile("annot-thread.pdf", ThreadPdf());
    // The file goes through the model's own writer once, as the editor's
    // tools leave it: stamps added on every page.
    path = mlt::WorkFolder() + "/annot-thread-stamps.pdf";
    std::string out;
    // The tool is built with the sanitizers; fontconfig keeps its caches to
    // the end.
    ASSERT_EQ(mlt::RunTool({"env", "ASAN_OPTIONS=detect_leaks=0", Tool("zuvi-dump"), "annots", "--add-stamps", base,
                            path},
                           &out),
              0)
        << out;
    document = mlt::Open(path);
    ASSERT_TRUE(document);
    // The annotation handle is dropped; just the operation and the page are kept. Both handlers
    // capture this, so they must not outlive the fixture's vectors.
    subscriptions += document->SubscribeEvent_OnAnnotChanged(
        [this](PDAnnotOperation op, unsigned page, _PDAnnotRec*) { annotNotices.push_back({op, page}); });
    subscriptions += document->SubscribeEvent_OnPageContentChanged(
        [this](unsigned, const SLRectF* rects, unsigned long count) {
          // Rectangles are laid end to end, so one notice with two rectangles and two notices with
          // one each look the same to the tests.
          for (unsigned long i = 0; i < count; ++i) contentRects.push_back(rects[i]);
        });
    // The baseline the undo checks compare with. It is taken through the same save and read-back
    // as the later states, so equal annotations give equal text.
    initial = Saved("initial");
  }
  // Drops the handlers while the vectors they write to still exist. Members are destroyed in
  // reverse order of declaration, so without this the vectors would go before the subscriptions.
  void TearDown() override { subscriptions = SOEvent::Subscriptions(); }

  _PDDocRec* Pd() const {
    _PDDocRec* doc = nullptr;
    document->GetPDDoc(&doc);
    return doc;
  }
  ZUVI::Page Page(unsigned index) const {
    _PDPageRec* raw = nullptr;
    document->GetPage(index, &raw);
    return ZUVI::Page(raw, true);
  }
  int Count(unsigned page) const {
    // The result code is not looked at. A call that fails without writing leaves -1, which differs
    // from an empty page's 0 and makes the index loops run no times.
    int32_t n = -1;
    ZUVI_DOC(PDPageGetNumAnnots)(Page(page).get(), &n);
    return n;
  }
  AnnotW Annot(unsigned page, int index) const {
    _PDAnnotRec* raw = nullptr;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns one.
    EXPECT_EQ(ZUVI_DOC(PDPageGetAnnot)(Page(page).get(), index, &raw), PDResultOK);
    return AnnotW(raw, true);
  }
  // The model's index of page 0's annotation named `name` (its /NM), -1
  // when it has none.
  int IndexOf(const std::wstring& name) const {
    for (int i = 0; i < Count(0); ++i) {
      wchar_t buffer[kNameBuffer] = {};
      uint32_t length = 0;
      const AnnotW annot = Annot(0, i);
      if (ZUVI_DOC(PDAnnotGetName)(annot.get(), buffer, kNameBuffer - 1, &length) == PDResultOK &&
          std::wstring(buffer) == name)
        return i;
    }
    return -1;
  }
  // Searches by identity instead of by name, which is how the notes made by NewText are found:
  // they are given no name. PDAnnotEqual decides, since Annot fetches its own handle on every
  // pass.
  int IndexOf(_PDAnnotRec* wanted) const {
    for (int i = 0; i < Count(0); ++i)
      if (ZUVI_DOC(PDAnnotEqual)(Annot(0, i).get(), wanted)) return i;
    return -1;
  }
  // How many markups of page 0 the model says answer `annot`.
  int Replies(_PDAnnotRec* annot) const {
    int32_t count = -1;
    // Asks for the count alone, with no array and size 0. When there are replies, "buffer too
    // small" is therefore an expected answer and the count still holds; other codes give -1.
    const int32_t r = ZUVI_DOC(PDPageGetMarkupAnnotIndexesInReplyTo)(Page(0).get(), annot, nullptr, 0, &count);
    return r == PDResultOK || r == PDResultBufferTooSmall ? count : -1;
  }
  // A missing name is recorded as a failure, but the test goes on with an empty wrapper.
  AnnotW Named(const std::wstring& name) const {
    const int at = IndexOf(name);
    EXPECT_GE(at, 0) << conv::details::w2utf_conv(name).str();
    return at < 0 ? AnnotW() : Annot(0, at);
  }
  bool PageModified(unsigned page) const {
    uint8_t flag = 0;
    ZUVI_DOC(PDPageIsModified)(Page(page).get(), &flag);
    return flag != 0;
  }
  SLRectF RectOf(_PDAnnotRec* annot) const {
    SLRectF r{};
    ZUVI_DOC(PDAnnotGetRect)(annot, &r);
    return r;
  }
  // Creates a text note in the document without putting it on a page: the page's count stays the
  // same until Annot_Insert or Annot_ReplyTo runs with it.
  AnnotW NewText(const SLRectF& rect, const wchar_t* contents) const {
    const PDTextAnnotCreateParams params{rect, {}, contents, L"tester"};
    _PDAnnotRec* raw = nullptr;
    EXPECT_EQ(ZUVI_DOC(PDAnnotCreate)(Pd(), mlt::Atom("Text"), &params, &raw), PDResultOK);
    return AnnotW(raw, true);
  }
  // The record goes through as void*, so the compiler cannot check it. Its type must be the one
  // the named command reads: AnnotCommandParams, AnnotReplyToParams or AnnotSetRectParams.
  void Do(const char* name, void* record) { document->Do(mlt::Atom(name), record, nullptr); }

  // Writes the document to a new file, checks it with qpdf and gives page 0's
  // annotations as pikepdf reads them.
  std::string Saved(const std::string& tag) {
    // The tag is the file name, so a tag used twice in a test run writes to the same path.
    const std::string out = mlt::WorkFolder() + "/annot-" + tag + ".pdf";
    const std::wstring wide = conv::details::utf2w_conv(out).str();
    // A copy: the document keeps its file and its undo stack.
    const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), PDSaveCopy, nullptr, wide.c_str(), nullptr, nullptr,
                                     nullptr};
    EXPECT_EQ(mlt::Code([&] { document->Save(&params); }), 0) << tag;
    std::string text;
    // qpdf exits with 0 only when it finds neither errors nor warnings, so a file that is merely
    // repairable fails too.
    EXPECT_EQ(mlt::RunTool({"qpdf", "--check", out}, &text), 0) << tag << ": " << text;
    // Clears qpdf's report, so that the returned text is the script's output and can be compared
    // between saves.
    text.clear();
    EXPECT_EQ(mlt::RunTool({"/usr/bin/python3", std::string(ORLO_EDIT_CORE_DATA_DIR) + "/../annots_state.py", out,
                            "0"},
                           &text),
              0)
        << text;
    return text;
  }
  // Splits at line ends and leaves out popups, which the writer may add on its own. Text after the
  // last line end is dropped: "a\n/Popup b\nc" gives just "a".
  std::vector<std::string> Lines(const std::string& text) const {
    std::vector<std::string> lines;
    std::string::size_type from = 0;
    for (auto at = text.find('\n'); at != std::string::npos; from = at + 1, at = text.find('\n', from))
      if (text.compare(from, 7, "/Popup ") != 0) lines.push_back(text.substr(from, at - from));
    return lines;
  }
  // The line of page 0's saved annotation named `name`.
  std::string LineOf(const std::string& text, const std::string& name) const {
    // The spaces on both sides make it a whole-word match: "T" does not match "irt=T ", nor "R1" a
    // longer name. The first matching line wins.
    for (const auto& line : Lines(text))
      if (line.find(" " + name + " ") != std::string::npos) return line;
    return "";
  }

  // Comparable member by member, so a whole list of notices can be checked in one EXPECT_EQ,
  // including that there are no extra ones.
  struct Notice {
    PDAnnotOperation op;
    unsigned page;
    bool operator==(const Notice&) const = default;
  };

  std::string path;
  Ptr<BLDocument> document;
  SOEvent::Subscriptions subscriptions;
  std::vector<Notice> annotNotices;
  std::vector<SLRectF> contentRects;
  std::string initial;
};

// Exact comparison, field by field. The whole numbers used here have exact floating-point values,
// and swapped corners count as different even when they span the same area.
bool Same(const SLRectF& a, const SLRectF& b) { return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2; }

TEST_F(AnnotCommands, InsertGoesToTheEndAndUndoTakesItOff) {
  const int n = Count(0);
  // The source file puts six annotations on page 0; the stamping step may add to that, so the
  // tests work from the counted n and not from a fixed number.
  ASSERT_GE(n, 6);
  const int lineCount = static_cast<int>(Lines(initial).size());
  AnnotW added = NewText({200, 200, 220, 220}, L"added");
  AnnotCommandParams record{document.get(), 0, added.get()};
  const SLRectF addedRect = RectOf(added.get());
  Do("Annot_Insert", &record);
  ASSERT_EQ(Count(0), n + 1);
  EXPECT_TRUE(PageModified(0));
  EXPECT_EQ(annotNotices, (std::vector<Notice>{{kAnnotOperationAdded, 0}}));
  ASSERT_EQ(contentRects.size(), 1u);
  EXPECT_TRUE(Same(contentRects[0], addedRect));
  // Indexes start at 0, so with n + 1 annotations the last one is at n.
  EXPECT_EQ(IndexOf(added.get()), n);
  const std::string done = Saved("insert-do");
  EXPECT_EQ(static_cast<int>(Lines(done).size()), lineCount + 1) << done;

  document->Undo();
  EXPECT_EQ(Count(0), n);
  EXPECT_EQ(annotNotices.back(), (Notice{kAnnotOperationRemoved, 0}));
  // Compares the full text, popup lines included: undo must leave nothing of the note behind.
  EXPECT_EQ(Saved("insert-undo"), initial);
  document->Redo();
  EXPECT_EQ(Count(0), n + 1);
  EXPECT_EQ(annotNotices.back(), (Notice{kAnnotOperationAdded, 0}));
  EXPECT_EQ(IndexOf(added.get()), n);
  EXPECT_EQ(Saved("insert-redo"), done);
}

// A note N answering T, with two replies of its own, all made by the reply
// command: deleting N hands its replies to T, undo gives them back to N.
TEST_F(AnnotCommands, DeletingANoteRelinksItsRepliesAndUndoPutsAllBack) {
  const AnnotW top = Named(L"T");
  const AnnotW note = NewText({150, 300, 168, 318}, L"note");
  // The reply comes before the note it answers. The command also places the reply on the page, so
  // no Annot_Insert is needed first.
  AnnotReplyToParams toTop{document.get(), 0, note.get(), top.get(), kAnnotReplyTypeReply};
  Do("Annot_ReplyTo", &toTop);
  for (float x : {200.0f, 250.0f}) {
    const AnnotW reply = NewText({x, 300, x + 18, 318}, L"reply");
    AnnotReplyToParams toNote{document.get(), 0, reply.get(), note.get(), kAnnotReplyTypeReply};
    Do("Annot_ReplyTo", &toNote);
  }
  ASSERT_EQ(Replies(note.get()), 2);
  ASSERT_EQ(Replies(top.get()), 1);
  const int n = Count(0);
  const int at = IndexOf(note.get());
  ASSERT_GE(at, 0);
  const std::string before = Saved("thread");
  // Counts saved lines by what they answer. The note made here has no name, and replies to it are
  // listed under its subtype, "/Text". The file's own R1 and R2 answer N, so they fall under
  // neither count below.
  auto answering = [&](const std::string& text, const std::string& whom) {
    int k = 0;
    for (const auto& line : Lines(text))
      if (line.find(" irt=" + whom + " ") != std::string::npos) ++k;
    return k;
  };
  EXPECT_EQ(answering(before, "T"), 1) << before;
  EXPECT_EQ(answering(before, "/Text"), 2) << before;
  // Forgets the three notices from building the thread, so the check after the delete sees its
  // notices alone.
  annotNotices.clear();

  AnnotCommandParams record{document.get(), 0, note.get()};
  Do("Annot_Delete", &record);
  EXPECT_EQ(Count(0), n - 1);
  EXPECT_EQ(IndexOf(note.get()), -1);
  // One notice for the note itself; handing its two replies over to T raises none of this kind.
  EXPECT_EQ(annotNotices, (std::vector<Notice>{{kAnnotOperationRemoved, 0}}));
  const std::string gone = Saved("delete-do");
  // Before the delete T had one answer, the note. That one is gone and its two replies have moved
  // up, which makes 2.
  EXPECT_EQ(answering(gone, "T"), 2) << gone;
  EXPECT_EQ(answering(gone, "/Text"), 0) << gone;

  document->Undo();
  EXPECT_EQ(Count(0), n);
  // The note returns to its former place in the page's order, not to the end where a plain insert
  // would put it.
  EXPECT_EQ(IndexOf(note.get()), at);
  EXPECT_EQ(Replies(note.get()), 2);
  EXPECT_EQ(Replies(top.get()), 1);
  EXPECT_EQ(Saved("delete-undo"), before);

  document->Redo();
  EXPECT_EQ(Count(0), n - 1);
  EXPECT_EQ(Saved("delete-redo"), gone);
}

TEST_F(AnnotCommands, LinksAndWidgetsAreDeletedWithoutReplies) {
  for (const char* name : {"L", "W"}) {
    SCOPED_TRACE(name);
    const int at = IndexOf(conv::details::utf2w_conv(name).str());
    ASSERT_GE(at, 0) << initial;
    const int n = Count(0);
    const AnnotW annot = Annot(0, at);
    AnnotCommandParams record{document.get(), 0, annot.get()};
    Do("Annot_Delete", &record);
    EXPECT_EQ(Count(0), n - 1);
    const std::string gone = Saved(std::string("delete-") + name);
    EXPECT_EQ(LineOf(gone, name), "");
    // An annotation the delete has nothing to do with keeps its line unchanged, reply link
    // included.
    EXPECT_EQ(LineOf(gone, "R1"), LineOf(initial, "R1"));
    document->Undo();
    EXPECT_EQ(IndexOf(conv::details::utf2w_conv(name).str()), at);
    // Being back at the initial state also lets the second pass start from the same page as the
    // first.
    EXPECT_EQ(Saved(std::string("delete-undo-") + name), initial);
  }
}

TEST_F(AnnotCommands, SetRectReportsOldThenNewAndUndoRestoresIt) {
  const AnnotW top = Named(L"T");
  const SLRectF before = RectOf(top.get());
  // Shows that opening the file and saving a copy in the set-up leave the page unmarked, so the
  // mark seen later comes from the command.
  ASSERT_FALSE(PageModified(0));
  // Corners in the wrong order come out normalised.
  AnnotSetRectParams record{document.get(), 0, top.get(), {250, 90, 200, 40}};
  Do("Annot_SetRect", &record);
  const SLRectF applied = RectOf(top.get());
  // Only the x pair was reversed: 250 and 200 change places, while y1 = 90 and y2 = 40 stay. The
  // model keeps the larger y first, whereas the saved file lists the lower left corner first, as
  // 200 40 250 90.
  EXPECT_TRUE(Same(applied, SLRectF{200, 90, 250, 40}))
      << applied.x1 << " " << applied.y1 << " " << applied.x2 << " " << applied.y2;
  // A move is reported as changed page content, not as an annotation added or removed.
  EXPECT_TRUE(annotNotices.empty());
  ASSERT_EQ(contentRects.size(), 2u);
  EXPECT_TRUE(Same(contentRects[0], before));
  // Compared with the record as it stands after the command has run, not with the rectangle read
  // back from the note.
  EXPECT_TRUE(Same(contentRects[1], record.rect));
  EXPECT_TRUE(PageModified(0));
  const std::string moved = LineOf(Saved("rect-do"), "T");
  EXPECT_NE(moved.find("rect=200 40 250 90"), std::string::npos) << moved;

  contentRects.clear();
  document->Undo();
  EXPECT_TRUE(Same(RectOf(top.get()), before));
  ASSERT_EQ(contentRects.size(), 2u);
  // On undo the order turns round with the change: the restored rectangle is now the new one and
  // comes second.
  EXPECT_TRUE(Same(contentRects[1], before));
  // Saved since the change: the page stays marked for the next save.
  EXPECT_TRUE(PageModified(0));
  // The writer may give the changed note a popup; the markups are as they were.
  EXPECT_EQ(Lines(Saved("rect-undo")), Lines(initial));
  document->Redo();
  EXPECT_TRUE(Same(RectOf(top.get()), SLRectF{200, 90, 250, 40}));
}

TEST_F(AnnotCommands, ReplySetsTheAnsweredReplyTypeAndUndoGivesTheFormerOne) {
  struct Case {
    uint32_t type;
    const char* rt;
  } cases[] = {{kAnnotReplyTypeGroup, "rt=/Group"}, {kAnnotReplyTypeReply, "rt=/R"}};
  // Each pass ends with an undo that takes the reply off again, so both types start from the same
  // number of annotations.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rt);
    const int n = Count(0);
    const AnnotW top = Named(L"T");
    AnnotW reply = NewText({300, 300, 318, 318}, L"answer");
    AnnotReplyToParams record{document.get(), 0, reply.get(), top.get(), c.type};
    Do("Annot_ReplyTo", &record);
    ASSERT_EQ(Count(0), n + 1);
    EXPECT_EQ(annotNotices.back(), (Notice{kAnnotOperationAdded, 0}));
    const std::string saved = Saved("reply");
    int answers = 0;
    for (const auto& line : Lines(saved))
      if (line.find("irt=T ") != std::string::npos) ++answers;
    EXPECT_EQ(answers, 1) << saved;
    // The reply type is looked for on T's line, the note being answered, and not on the reply's.
    // The message after << is evaluated only on failure, so the second save is normally not made.
    EXPECT_NE(LineOf(Saved("reply-top"), "T").find(c.rt), std::string::npos) << LineOf(Saved("reply-top"), "T");
    document->Undo();
    EXPECT_EQ(Count(0), n);
    EXPECT_EQ(annotNotices.back(), (Notice{kAnnotOperationRemoved, 0}));
    // T had no reply type: undo leaves it with the default one.
    const std::string after = LineOf(Saved("reply-undo"), "T");
    EXPECT_TRUE(after.find("rt=- ") != std::string::npos || after.find("rt=/R ") != std::string::npos) << after;
  }
}

TEST_F(AnnotCommands, BadRecordsChangeNothing) {
  const int n = Count(0);
  const AnnotW top = Named(L"T");
  AnnotW fresh = NewText({1, 1, 2, 2}, L"x");
  // The command passes on what the document raises for the page.
  const int refused = mlt::Code([&] {
    _PDPageRec* raw = nullptr;
    document->GetPage(0xFFFFFFFF, &raw);
  });
  // Without this, a document that accepted the page would turn the matching row into an
  // expectation of success.
  ASSERT_NE(refused, 0);
  struct Case {
    const char* what;
    const char* command;
    AnnotCommandParams record;
    int code;
  } cases[] = {
      {"a page past the last", "Annot_Insert", {document.get(), 2, fresh.get()}, PDResultIndexOutOfRange},
      {"page 0xFFFFFFFF", "Annot_Delete", {document.get(), 0xFFFFFFFF, top.get()}, refused},
      {"no annotation", "Annot_Delete", {document.get(), 0, nullptr}, PDResultInvalidArgument},
      {"no document", "Annot_Insert", {nullptr, 0, fresh.get()}, PDResultInvalidArgument},
  };
  // Not const, because Do takes the record as a plain void*. The count is checked after every row,
  // so a change is pinned to the record that caused it.
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(mlt::Code([&] { Do(c.command, &c.record); }), c.code);
    EXPECT_EQ(Count(0), n);
  }
  // Kept out of the table because this command reads a different record type.
  AnnotReplyToParams noTarget{document.get(), 0, fresh.get(), nullptr, kAnnotReplyTypeGroup};
  EXPECT_EQ(mlt::Code([&] { Do("Annot_ReplyTo", &noTarget); }), PDResultInvalidArgument);
  EXPECT_TRUE(annotNotices.empty());
  // Starting from 1 means the check for 0 can pass only if the call really writes the size. The
  // set-up runs no command, so 0 shows that refused commands are not put on the undo stack.
  unsigned undo = 1, redo = 1;
  document->GetCommandsStackSize(&undo, &redo);
  EXPECT_EQ(undo, 0u);
  EXPECT_EQ(Saved("bad"), initial);
}

// The command as the manager builds it: its name, and no task of a third
// kind.
TEST_F(AnnotCommands, TheCommandOffersDoAndUndoOnly) {
  auto manager = SP::GetServiceAs<CommandsManager>("CommandsManager");
  ASSERT_TRUE(manager);
  const AnnotW top = Named(L"T");
  AnnotSetRectParams record{document.get(), 0, top.get(), {1, 2, 3, 4}};
  Command* raw = nullptr;
  // Goes to the manager instead of the document's Do, so the command is built but not run.
  ASSERT_EQ(manager->CreateCommand(mlt::Atom("Annot_SetRect"), &record, &raw), 0);
  const auto command = Ptr<Command>::Attach(raw);
  unsigned name = 0;
  command->GetCommandName(&name);
  EXPECT_EQ(name, mlt::Atom("Annot_SetRect"));
  Task* task = nullptr;
  // A value that is neither the do nor the undo kind. The refusal must also leave the pointer
  // null, as the next check shows.
  EXPECT_EQ(command->GetCommandTask(static_cast<CommandTaskType>(2), &task), SOResult::kNotPresent);
  EXPECT_EQ(task, nullptr);
  EXPECT_EQ(command->GetCommandTask(CommandTaskDo, &task), SOResult::kOk);
  EXPECT_NE(task, nullptr);
  // The temporary Ptr takes over the task and lets go of it at the end of this statement, so task
  // must not be used afterwards.
  Ptr<Task>::Attach(task);
  // Building it changed nothing.
  EXPECT_EQ(Lines(Saved("made")), Lines(initial));
}

}  // namespace
