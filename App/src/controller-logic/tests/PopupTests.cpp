// The pop-up note context and its undoable change on a real document and
// command stack over data/annots.pdf; every state is saved and read back
// with qpdf.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "AnnotService.h"
#include "CommandTesting.h"
#include "TestSupport.h"
#include "ZUVI/Page.h"
#include "ZUVI/TableClient.h"
#include "ZUVI/Wrappers.h"
#include "bl/BLTextSelection.h"
#include "service-common/ServiceProviderClient.h"
#include "support/FileSystem.h"
#include "support-proxy/conv.h"

namespace {

namespace fs = std::filesystem;
using mlt::Ptr;
using AnnotW = ZUVI::_Detail::WrapperBase<_PDAnnotRec*, ZUVI::_Detail::PDAnnotTraits>;

// Result code that the direct creation function gives when the annotation it receives is a link.
constexpr int32_t kNotMarkup = 0x2000A;
constexpr int kCommands = 1000;

// Folds the two ways a call can report an error, a returned result and a thrown
// ServiceObjectException, into one int, so a test can compare the code without knowing which way
// was taken. An exception of another type passes through.
template <class F>
int Code(F&& call) {
  try {
    return int(call());
  } catch (const ServiceObjectException& e) {
    return int(e.GetCode());
  }
}


uint32_t Atom(const char* name) { return mlt::Atom(name); }

// The original is only copied or read with qpdf, so expected values taken from it hold whatever a
// test does to its own copy.
std::string Fixture() { return std::string(ORLO_CONTROLLER_DATA_DIR) + "/annots.pdf"; }

// A copy of the fixture in the work folder, opened as a real document.
Ptr<BLDocument> OpenCopy(const std::string& name) {
  const std::string path = mlt::WorkFolder() + "/" + name;
  // Overwriting lets a repeated run start from the fixture again. The tests use different names,
  // so none of them opens another's copy.
  fs::copy_file(Fixture(), path, fs::copy_options::overwrite_existing);
  return mlt::Open(path);
}

// Writes the document's present state to the given path and answers the result code, 0 on success.
// The document stays open with its undo history, so a test can save after each step, even to the
// same path.
int Save(BLDocument* doc, const std::string& path) {
  auto service = SP::GetServiceAs<SLFileSystemService>("FileSystemService");
  SLFileSystem* raw = nullptr;
  if (service) service->GetDefaultFileSystem(&raw);
  // Takes over the reference handed out above, so it is released when the function ends.
  const auto fileSystem = Ptr<ServiceObject>::Attach(raw);
  const std::wstring wide = conv::a2w(path);
  // A copy: a save under the document's own name would clear its undo
  // history.
  const _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), PDSaveCopy, fileSystem.get(), wide.c_str(), nullptr, nullptr,
                                   nullptr};
  // The parameters hold only raw pointers to the file system and the path text, so both locals
  // have to live until this call returns.
  return Code([&] { return doc->Save(&params); });
}

// Runs the qpdf tool and parses what it prints, giving a reading of the file that does not go
// through the library under test. When the pipe cannot be opened or nothing is printed, the result
// is a null value, which NoteIn turns into a note that is not found.
nlohmann::json Qpdf(const std::string& path) {
  std::string text;
  if (FILE* pipe = popen(("qpdf --json=2 '" + path + "'").c_str(), "r")) {
    char buffer[4096];
    // Appends exactly the n bytes read, so a short last block brings in no leftovers from the
    // block before. A read of 0 bytes ends the loop.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
  }
  return text.empty() ? nlohmann::json() : nlohmann::json::parse(text);
}

// A note as qpdf reads it from a saved file: the page's n-th annotation
// that is a Text note, with its pop-up's rectangle.
struct SavedNote {
  // Stays false for null JSON and for a page without a Text note; the other fields then keep their
  // defaults.
  bool found = false;
  std::string title, contents, created;
  bool hasContents = false;
  std::vector<double> rect, popupRect, colour;
  // PDF takes a missing /CA as fully opaque, so a note without the key reads as 1.
  double opacity = 1;
};
// In qpdf's JSON a text string carries the prefix "u:", so "u:Alice" becomes "Alice". A string
// without the prefix is returned unchanged.
std::string TextOf(const nlohmann::json& v) {
  const std::string s = v.get<std::string>();
  return s.rfind("u:", 0) == 0 ? s.substr(2) : s;
}
// Walks from the trailer's /Root through /Pages and /Kids to the page, then through its /Annots to
// the first Text note. The page index is applied directly to the top /Kids array, so the file
// needs a flat page tree, and each annotation has to be an indirect reference.
SavedNote NoteIn(const nlohmann::json& json, unsigned pageIndex) {
  SavedNote note;
  if (json.is_null()) return note;
  const auto& objects = json["qpdf"][1];
  // Resolves a reference such as "5 0 R" through the key "obj:5 0 R". The object table is const,
  // so a lookup cannot add a missing key: the reference has to exist.
  auto value = [&](const std::string& ref) { return objects["obj:" + ref]["value"]; };
  const auto catalog = value(objects["trailer"]["value"]["/Root"].get<std::string>());
  const auto kids = value(catalog["/Pages"].get<std::string>())["/Kids"];
  const auto page = value(kids[pageIndex].get<std::string>());
  for (const auto& ref : page["/Annots"]) {
    const auto a = value(ref.get<std::string>());
    // Links, pop-ups and other kinds are passed over; the loop stops after the first Text note.
    if (a["/Subtype"] != "/Text") continue;
    note.found = true;
    if (a.contains("/T")) note.title = TextOf(a["/T"]);
    if (a.contains("/Contents")) {
      note.hasContents = true;
      note.contents = TextOf(a["/Contents"]);
    }
    if (a.contains("/CreationDate")) note.created = TextOf(a["/CreationDate"]);
    if (a.contains("/CA")) note.opacity = a["/CA"].get<double>();
    if (a.contains("/C")) note.colour = a["/C"].get<std::vector<double>>();
    note.rect = a["/Rect"].get<std::vector<double>>();
    // The pop-up is an object of its own, so its rectangle comes from there and not from the
    // note's /Rect.
    note.popupRect = value(a["/Popup"].get<std::string>())["/Rect"].get<std::vector<double>>();
    break;
  }
  return note;
}

// Orders two opposite corners as left, bottom, right, top, so rectangles compare equal whichever
// corners they were given by. Both {70, 30, 220, 120} and {220, 120, 70, 30} give 70, 30, 220,
// 120.
std::vector<double> Normal(const SLRectF& r) {
  return {std::min(r.x1, r.x2), std::min(r.y1, r.y2), std::max(r.x1, r.x2), std::max(r.y1, r.y2)};
}

// Bundles the handles a context is made from: the page, the annotation at an index on it and that
// annotation's pop-up. The document is a plain pointer, so a Note does not keep it open.
struct Note {
  Note(BLDocument* doc, unsigned page, int index) : doc(doc), page(page) {
    _PDPageRec* rawPage = nullptr;
    doc->GetPage(page, &rawPage);
    pageHandle = ZUVI::Page(rawPage, true);
    _PDAnnotRec* raw = nullptr;
    ZUVI_DOC(PDPageGetAnnot)(pageHandle.get(), index, &raw);
    annot = AnnotW(raw, true);
    _PDAnnotRec* rawPopup = nullptr;
    // Asked only when the annotation was found; otherwise the pop-up handle stays empty and the
    // test's own check reports it.
    if (annot) ZUVI_DOC(PDMarkupAnnotGetPopup)(annot.get(), &rawPopup);
    popup = AnnotW(rawPopup, true);
  }
  // A context through the annotation service, as the note window gets it.
  Ptr<PopupAnnotationContext> Context() {
    auto service = SP::GetServiceAs<BLPDAnnotService>("BLPDAnnotService");
    EXPECT_TRUE(service);
    // The parameters point into this Note, at its cursor and its handles, so it has to stay alive
    // during the call. Each call makes a separate context, which lets a test hold several on one
    // note.
    const PopupAnnotationParams params{page, doc, &cursor, annot.get(), popup.get()};
    PopupAnnotationContext* raw = nullptr;
    EXPECT_EQ(service->CreatePopupAnnotationContext(&params, &raw), 0);
    return Ptr<PopupAnnotationContext>::Attach(raw);
  }
  BLDocument* doc;
  unsigned page;
  ZUVI::Page pageHandle;
  AnnotW annot, popup;
  // Two different values other than zero, so a position that was dropped or swapped on its way
  // into the context shows up.
  SLPointI cursor{7, 9};
};

// Writes a missing text as "(null)", so that a comparison can tell it from an empty text.
std::wstring Content(const Ptr<PopupAnnotationContext>& c) {
  const wchar_t* text = nullptr;
  c->GetContent(&text);
  return text ? text : L"(null)";
}

// The undo count comes first: one command run gives {1, 0}, and undoing it gives {0, 1}.
std::pair<unsigned, unsigned> StackSize(BLDocument* doc) {
  unsigned undo = 0, redo = 0;
  doc->GetCommandsStackSize(&undo, &redo);
  return {undo, redo};
}

// Runs the change through the document's command stack. A refused command may throw, and that is
// dropped here on purpose: callers judge the outcome by the stack size, the events and the saved
// file.
void RunChange(BLDocument* doc, const Ptr<PopupAnnotationContext>& context) {
  ResultHolder* raw = nullptr;
  try {
    doc->Do(Atom("PopupAnnotationChange"), context.get(), &raw);
  } catch (const ServiceObjectException&) {
  }
  // The temporary releases the result holder at once, since no test looks at it.
  Ptr<ServiceObject>::Attach(reinterpret_cast<ServiceObject*>(raw));
}

// Compares the context's getters with the values qpdf reads from the fixture, then checks the null
// arguments and a note that lacks both texts.
TEST(ControllerPopupContext, HoldsWhatTheDocumentHas) {
  auto doc = OpenCopy("context.pdf");
  ASSERT_TRUE(doc);
  const auto saved = NoteIn(Qpdf(Fixture()), 0);
  ASSERT_TRUE(saved.found);
  // Annotation 4 has to be the first Text note of page 0, because that is the one NoteIn reads the
  // expected values from.
  Note note(doc.get(), 0, 4);
  ASSERT_TRUE(note.annot && note.popup);
  auto c = note.Context();
  ASSERT_TRUE(c);
  const wchar_t* title = nullptr;
  EXPECT_EQ(c->GetTitle(&title), 0);
  ASSERT_TRUE(title);
  EXPECT_EQ(conv::w2a(title), saved.title);
  EXPECT_EQ(conv::w2a(Content(c)), saved.contents);
  float opacity = 0;
  c->GetOpacity(&opacity);
  EXPECT_FLOAT_EQ(opacity, float(saved.opacity));
  unsigned colour = 0;
  c->GetColor(&colour);
  ASSERT_EQ(saved.colour.size(), 3u);
  // The file stores components from 0 to 1, the context packs them as bytes with red highest. For
  // example {1, 0.5, 0} gives 255, 127 and 0, so 0xFF7F00. The mask leaves the top byte out of the
  // comparison.
  EXPECT_EQ(colour & 0xFFFFFFu, (unsigned(saved.colour[0] * 255) << 16) | (unsigned(saved.colour[1] * 255) << 8) |
                        unsigned(saved.colour[2] * 255));
  SLDateTime date{};
  c->GetCreationDate(&date);
  char created[64];
  // Rebuilds the PDF date string from the fields, padded with zeros: 5 March 2024, 07:08:09
  // becomes "D:20240305070809Z". The fixture's date has to be written in this same form, ending in
  // Z.
  std::snprintf(created, sizeof created, "D:%04d%02d%02d%02d%02d%02dZ", date.year, date.month, date.day, date.hour,
                date.minute, date.second);
  EXPECT_EQ(created, saved.created);
  SLRectF rect{};
  c->GetRect(&rect);
  EXPECT_EQ(Normal(rect), saved.popupRect);
  // Starts at a wrong value, so the expected 0 can only come from the call.
  unsigned page = 9;
  c->GetPageIndex(&page);
  EXPECT_EQ(page, 0u);
  SLPointI at{0, 0};
  c->GetCursorPosition(&at);
  EXPECT_EQ(at.x, 7);
  EXPECT_EQ(at.y, 9);
  BLDocument* rawDoc = nullptr;
  EXPECT_EQ(c->GetDocument(&rawDoc), 0);
  // The getter hands out a reference of its own, which the temporary gives back after the
  // comparison.
  EXPECT_EQ(Ptr<BLDocument>::Attach(rawDoc).get(), doc.get());
  _PDAnnotRec* rawAnnot = nullptr;
  c->GetAnnotation(&rawAnnot);
  const AnnotW annot(rawAnnot, true);
  // Asks the library whether both handles mean the same annotation, instead of comparing the
  // handle values.
  EXPECT_TRUE(ZUVI_DOC(PDAnnotEqual)(annot.get(), note.annot.get()));
  bool flag = true;
  c->IsReadOnly(&flag);
  EXPECT_FALSE(flag);
  c->HasPendingChanges(&flag);
  EXPECT_FALSE(flag);

  // Null out-pointers and a null other context.
  EXPECT_EQ(Code([&] { return c->GetTitle(nullptr); }), 3);
  // Code accepts the 3 either returned or thrown.
  EXPECT_EQ(Code([&] { return c->GetRect(nullptr); }), 3);
  EXPECT_EQ(Code([&] { return c->Compare(nullptr, &flag); }), 3);

  // The note of page index 6 has neither title nor contents.
  Note bare(doc.get(), 6, 0);
  auto empty = bare.Context();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->GetTitle(&title), 0);
  // The variable still held the first note's title, so null here shows that the getter really
  // wrote it.
  EXPECT_EQ(title, nullptr);
  EXPECT_EQ(Content(empty), L"(null)");
}

// The service and the direct function treat the same bad input differently: the service answers 0
// with a null context, while the function gives an error code.
TEST(ControllerPopupContext, RefusesWhatIsNoNote) {
  auto doc = OpenCopy("refuses.pdf");
  ASSERT_TRUE(doc);
  Note note(doc.get(), 0, 4);
  Note link(doc.get(), 0, 0);
  SLPointI at{0, 0};
  // A link is no markup annotation: no context, through the service and
  // directly.
  auto service = SP::GetServiceAs<BLPDAnnotService>("BLPDAnnotService");
  const PopupAnnotationParams linkParams{0, doc.get(), &at, link.annot.get(), note.popup.get()};
  // A marker that is not null shows that the service clears the output even when it makes nothing.
  // It must not be dereferenced or attached.
  PopupAnnotationContext* raw = reinterpret_cast<PopupAnnotationContext*>(1);
  EXPECT_EQ(service->CreatePopupAnnotationContext(&linkParams, &raw), 0);
  EXPECT_EQ(raw, nullptr);
  const PopupAnnotationParams noPopup{0, doc.get(), &at, note.annot.get(), nullptr};
  raw = reinterpret_cast<PopupAnnotationContext*>(1);
  EXPECT_EQ(service->CreatePopupAnnotationContext(&noPopup, &raw), 0);
  EXPECT_EQ(raw, nullptr);
  // A null context returned without an error would give 1 here and so fail the comparison with the
  // expected code.
  EXPECT_EQ(Code([&] { return controller_logic::CreatePopupAnnotationContext(linkParams, false) ? 0 : 1; }),
            kNotMarkup);
  EXPECT_EQ(Code([&] { return controller_logic::CreatePopupAnnotationContext(noPopup, false) ? 0 : 1; }), 3);
}

// Follows a context through its life: refusals before an edit, edits written to the file,
// comparison with other contexts, and the answers after its document is closed.
TEST(ControllerPopupContext, EditsCommitsAndComparisons) {
  auto doc = OpenCopy("edits.pdf");
  ASSERT_TRUE(doc);
  Note note(doc.get(), 0, 4);
  auto c = note.Context();
  ASSERT_TRUE(c);
  // Nothing to write yet.
  EXPECT_EQ(Code([&] { return c->CommitChanges(); }), 2);
  // A length of 0 is refused even with a text, and a null text is refused even with a length. The
  // empty note therefore has to be passed as one zero character.
  EXPECT_EQ(Code([&] { return c->SetContent(L"x", 0); }), 3);
  EXPECT_EQ(Code([&] { return c->SetContent(nullptr, 1); }), 3);
  // Moving the cursor does not count as an edit, so nothing becomes pending.
  c->SetCursorPosition(SLPointI{1, 2});
  bool pending = true;
  c->HasPendingChanges(&pending);
  EXPECT_FALSE(pending);
  // A longer text, then a shorter one: exactly the shorter is kept and
  // written.
  EXPECT_EQ(c->SetContent(L"a much longer note", 18), 0);
  EXPECT_EQ(c->SetContent(L"short", 5), 0);
  EXPECT_EQ(Content(c), L"short");
  EXPECT_EQ(c->CommitChanges(), 0);
  c->HasPendingChanges(&pending);
  EXPECT_TRUE(pending) << "pending for the rest of its life";
  const std::string path = mlt::WorkFolder() + "/edits-saved.pdf";
  // Committing writes to the open document only; the save is what lets qpdf see it.
  ASSERT_EQ(Save(doc.get(), path), 0);
  auto saved = NoteIn(Qpdf(path), 0);
  EXPECT_EQ(saved.contents, "short");
  EXPECT_EQ(saved.title, "Alice");
  // One zero character is the empty note: the file gets no contents text.
  EXPECT_EQ(c->SetContent(L"", 1), 0);
  EXPECT_EQ(c->CommitChanges(), 0);
  ASSERT_EQ(Save(doc.get(), path), 0);
  saved = NoteIn(Qpdf(path), 0);
  // NoteIn gives an empty string for a missing /Contents as well as for an empty one, so either
  // form in the file passes.
  EXPECT_EQ(saved.contents, "");
  EXPECT_EQ(saved.contents.find('\0'), std::string::npos);

  // Two contexts on one note compare equal whatever their texts; other
  // notes and other documents do not.
  auto again = note.Context();
  again->SetContent(L"different", 9);
  Note other(doc.get(), 3, 1);
  auto third = other.Context();
  auto otherDoc = OpenCopy("edits-other.pdf");
  // Same page and index as the first note but in another document, so position alone cannot make
  // the two contexts equal.
  Note elsewhere(otherDoc.get(), 0, 4);
  auto fourth = elsewhere.Context();
  struct Row {
    const char* what;
    PopupAnnotationContext* b;
    bool equal;
  } rows[] = {{"same note", again.get(), true}, {"another note", third.get(), false},
              {"another document", fourth.get(), false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Starts as the opposite of the expected answer, so a call that writes nothing fails.
    bool equal = !row.equal;
    EXPECT_EQ(c->Compare(row.b, &equal), 0);
    EXPECT_EQ(equal, row.equal);
  }
  // A closed document: every operation answers 2, and a live context
  // compares unequal with it.
  otherDoc.reset();
  // Replaces the handles that belonged to the closed document. The context made from them is kept,
  // to show how it behaves without its document.
  elsewhere = Note(doc.get(), 0, 4);
  bool equal = true;
  EXPECT_EQ(c->Compare(fourth.get(), &equal), 0);
  EXPECT_FALSE(equal);
  const wchar_t* text = nullptr;
  SLRectF rect{};
  BLDocument* rawDoc = nullptr;
  EXPECT_EQ(Code([&] { return fourth->GetDocument(&rawDoc); }), 2);
  EXPECT_EQ(Code([&] { return fourth->GetContent(&text); }), 2);
  EXPECT_EQ(Code([&] { return fourth->GetRect(&rect); }), 2);
  EXPECT_EQ(Code([&] { return fourth->SetContent(L"x", 1); }), 2);
  EXPECT_EQ(Code([&] { return fourth->SetRect(rect); }), 2);
  EXPECT_EQ(Code([&] { return fourth->CommitChanges(); }), 2);
  // The direction matters: a live context asked about a closed one answers 0 and unequal, while
  // the closed one, when asked, answers 2.
  EXPECT_EQ(Code([&] { return fourth->Compare(c.get(), &equal); }), 2);
}

// Counts the document's annotation-changed events.
struct Changes {
  // The handler captures this object's address, so the object has to stay where it is while
  // subscribed.
  explicit Changes(BLDocument* doc) {
    subs += doc->SubscribeEvent_OnAnnotChanged([this](PDAnnotOperation op, unsigned page, _PDAnnotRec*) {
      seen.push_back({int(op), page});
    });
  }
  // Hands over the events so far and leaves the list empty, so each step of a test sees only its
  // own.
  std::vector<std::pair<int, unsigned>> Take() { return std::exchange(seen, {}); }
  std::vector<std::pair<int, unsigned>> seen;
  // Declared after the list, so it is destroyed first, before the list its handler writes to.
  SOEvent::Subscriptions subs;
};

TEST(ControllerPopupChange, DoUndoRedoAsSavedAndReadByQpdf) {
  auto doc = OpenCopy("change.pdf");
  ASSERT_TRUE(doc);
  Changes changes(doc.get());
  const std::string path = mlt::WorkFolder() + "/change-saved.pdf";
  auto saved = [&] {
    EXPECT_EQ(Save(doc.get(), path), 0);
    return NoteIn(Qpdf(path), 0);
  };
  const auto original = NoteIn(Qpdf(Fixture()), 0);
  Note note(doc.get(), 0, 4);
  auto c = note.Context();
  ASSERT_TRUE(c);
  // The expected record of one step: a single event with operation value 2 for page index 0.
  const std::vector<std::pair<int, unsigned>> once = {{2, 0u}};

  // Without pending changes: no run, no entry.
  RunChange(doc.get(), c);
  EXPECT_EQ(StackSize(doc.get()), std::make_pair(0u, 0u));
  EXPECT_TRUE(changes.Take().empty());

  const SLRectF moved{70, 30, 220, 120};
  c->SetContent(L"New note", 8);
  c->SetRect(moved);
  RunChange(doc.get(), c);
  EXPECT_EQ(StackSize(doc.get()), std::make_pair(1u, 0u));
  // Text and rectangle changed together still make one undo entry and one event.
  EXPECT_EQ(changes.Take(), once);
  auto now = saved();
  EXPECT_EQ(now.contents, "New note");
  EXPECT_EQ(now.popupRect, Normal(moved));
  EXPECT_EQ(now.title, original.title);

  doc->Undo();
  EXPECT_EQ(changes.Take(), once);
  now = saved();
  // Undo has to bring back both the text and the rectangle, and the title must survive each
  // direction.
  EXPECT_EQ(now.contents, original.contents);
  EXPECT_EQ(now.popupRect, original.popupRect);
  EXPECT_EQ(now.title, original.title);
  EXPECT_EQ(StackSize(doc.get()), std::make_pair(0u, 1u));

  doc->Redo();
  EXPECT_EQ(changes.Take(), once);
  now = saved();
  EXPECT_EQ(now.contents, "New note");
  EXPECT_EQ(now.popupRect, Normal(moved));
  EXPECT_EQ(now.title, original.title);
}

// Starts from a note without contents or title. Undo has to return to that state without leaving a
// stray zero character or adding a title.
TEST(ControllerPopupChange, EmptyContentsComeBackEmpty) {
  auto doc = OpenCopy("empty.pdf");
  ASSERT_TRUE(doc);
  const std::string path = mlt::WorkFolder() + "/empty-saved.pdf";
  Note note(doc.get(), 6, 0);
  auto c = note.Context();
  ASSERT_TRUE(c);
  c->SetContent(L"Filled", 6);
  RunChange(doc.get(), c);
  ASSERT_EQ(Save(doc.get(), path), 0);
  EXPECT_EQ(NoteIn(Qpdf(path), 6).contents, "Filled");
  doc->Undo();
  ASSERT_EQ(Save(doc.get(), path), 0);
  const auto back = NoteIn(Qpdf(path), 6);
  EXPECT_EQ(back.contents, "");
  EXPECT_EQ(back.contents.find('\0'), std::string::npos);
  EXPECT_EQ(back.title, "") << "no title was written";
}

// Fails PDAnnotSetContents for one text, for every caller of the table.
int32_t (*g_realSetContents)(_PDAnnotRec*, const wchar_t*, uint32_t) = nullptr;
// Stands in for the library function in its table. It refuses only the exact text "refused" and
// passes everything else on, so other writes during the test still work. The text is compared by
// its length, not up to a terminator.
int32_t FailingSetContents(_PDAnnotRec* annot, const wchar_t* text, uint32_t length) {
  if (text && length && std::wstring(text, length) == L"refused") return PDResultAccessDenied;
  return g_realSetContents(annot, text, length);
}

// Makes the contents write fail in the middle of a change and expects no trace of it: no undo
// entry, no event, and the old text and rectangle in the saved file.
TEST(ControllerPopupChange, AFailedWriteLeavesTheNoteAsItWas) {
  auto doc = OpenCopy("failed.pdf");
  ASSERT_TRUE(doc);
  const std::string path = mlt::WorkFolder() + "/failed-saved.pdf";
  const auto original = NoteIn(Qpdf(Fixture()), 0);
  Note note(doc.get(), 0, 4);
  auto c = note.Context();
  ASSERT_TRUE(c);
  Changes changes(doc.get());
  // The real function has to be kept before its slot is overwritten, because the replacement
  // forwards to it.
  g_realSetContents = ZUVI_DOC(PDAnnotSetContents);
  g_DocmodelHFT[PDAnnotSetContents_Slot] = reinterpret_cast<void*>(&FailingSetContents);
  // The rectangle is changed too, so the test would notice a change that is left half done when
  // the text is refused.
  c->SetRect(SLRectF{1, 2, 3, 4});
  c->SetContent(L"refused", 7);
  RunChange(doc.get(), c);
  // The slot is put back before the checks and the save. RunChange catches the service exception,
  // so a refused write still reaches this line.
  g_DocmodelHFT[PDAnnotSetContents_Slot] = reinterpret_cast<void*>(g_realSetContents);
  EXPECT_EQ(StackSize(doc.get()), std::make_pair(0u, 0u));
  EXPECT_TRUE(changes.Take().empty());
  ASSERT_EQ(Save(doc.get(), path), 0);
  const auto now = NoteIn(Qpdf(path), 0);
  EXPECT_EQ(now.contents, original.contents);
  EXPECT_EQ(now.popupRect, original.popupRect);
}

TEST(ControllerPopupChange, ManyCommandsMadeAndDropped) {
  auto doc = OpenCopy("many.pdf");
  ASSERT_TRUE(doc);
  Note note(doc.get(), 0, 4);
  // Each run is refused for want of changes: the command is made, captures
  // the note and is dropped. LeakSanitizer checks the references.
  auto c = note.Context();
  ASSERT_TRUE(c);
  for (int k = 0; k < kCommands; ++k) RunChange(doc.get(), c);
  EXPECT_EQ(StackSize(doc.get()), std::make_pair(0u, 0u));
  // A command without a context is never made.
  RunChange(doc.get(), Ptr<PopupAnnotationContext>());
  EXPECT_EQ(StackSize(doc.get()), std::make_pair(0u, 0u));
  c.reset();
  doc.reset();
}

// Hands the command to the shared checker, which needs a way to make its data and a way to
// describe the note's state.
TEST(ControllerPopupChange, PassesTheCommandChecks) {
  auto doc = OpenCopy("checked.pdf");
  ASSERT_TRUE(doc);
  Note note(doc.get(), 0, 4);
  // The checker receives raw pointers, so this list keeps each context alive until the test ends.
  std::vector<Ptr<PopupAnnotationContext>> contexts;
  command_testing::Kind kind;
  kind.command = Atom("PopupAnnotationChange");
  // Gives a fresh context with pending edits on each call, since a context without them would make
  // the command refuse to run.
  kind.params = [&]() -> void* {
    contexts.push_back(note.Context());
    contexts.back()->SetContent(L"Checked", 7);
    contexts.back()->SetRect(SLRectF{61, 21, 201, 101});
    return contexts.back().get();
  };
  kind.snapshot = [&] {
    uint32_t size = 0;
    // The first call, without a buffer, only asks for the size; the second fills a buffer of that
    // size and is skipped when there is no text.
    ZUVI_DOC(PDAnnotGetContents)(note.annot.get(), nullptr, 0, &size);
    std::wstring text(size, L'\0');
    if (size) ZUVI_DOC(PDAnnotGetContents)(note.annot.get(), text.data(), size, &size);
    SLRectF r{};
    // Reads the pop-up's rectangle, the one the command changes. Values are written with six
    // decimals, 61 as "61.000000", so equal states give equal strings.
    ZUVI_DOC(PDAnnotGetRect)(note.popup.get(), &r);
    return conv::w2a(text) + "|" + std::to_string(r.x1) + "," + std::to_string(r.y1) + "," + std::to_string(r.x2) +
           "," + std::to_string(r.y2);
  };
  const auto report = command_testing::Check(kind);
  // Each problem becomes a failure of its own, so one run lists them all.
  for (const auto& p : report.problems) ADD_FAILURE() << p;
  EXPECT_TRUE(report.ok());
}

}  // namespace
