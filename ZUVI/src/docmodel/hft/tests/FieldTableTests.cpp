// Form fields through the forms table: the tree of a fixture that holds a
// field of each kind, the buffer and kind rules, field actions, options,
// the calculation order, resets, the field lists of reset-form actions, new
// fields saved full and incremental and read back, and handles that outlive
// their document.
#include <nlohmann/json.hpp>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "DocTableSupport.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"

namespace fs = std::filesystem;
using namespace doctable;
using nlohmann::json;

namespace {

// Turns a kind, state or action name into the atom the tables expect. The atom starts as kNoAtom,
// so a lookup that fails without writing hands back that value after the failed expectation, and
// the test goes on.
uint32_t Atom(const char* name) {
  uint32_t atom = SL::kNoAtom;
  EXPECT_EQ(SLGetAtomFromString(name, &atom), 0) << name;
  return atom;
}

// Reads an atom back as text for comparison. kNoAtom, a failed lookup and a null string each give
// an empty string, since building a std::string from a null pointer is undefined.
std::string AtomText(uint32_t atom) {
  const char* s = nullptr;
  if (atom == SL::kNoAtom || SLGetStringFromAtom(atom, &s) != 0 || !s) return std::string();
  return s;
}

// A getter's text by the buffer rule.
template <class Get>
std::wstring Text(Get get) {
  // The size query passes a real address with a capacity of 0, because getters differ in how they
  // treat a null buffer. Its result is not checked: it depends on whether the text is empty.
  wchar_t none = 0;
  uint32_t size = 0;
  get(&none, 0, &size);
  // The size counts no terminator. For "Text1" the first call reports 5, the string gets five
  // characters, and the second call must succeed with a capacity of exactly 5.
  std::wstring text(size, L'\0');
  if (size) {
    EXPECT_EQ(get(text.data(), size, &size), PDResultOK);
  }
  return text;
}

// The field's own name, not its full path: for the field found as "address.home.city" this gives
// "city".
std::wstring Name(_AFPDFieldRec* f) {
  return Text([&](wchar_t* b, uint32_t c, uint32_t* n) { return PF(AFPDFieldGetName)(f, b, c, n); });
}
// The field's value by the same two calls. A field that refuses to give a value leaves the size at
// 0 or fails the second call's expectation, so tests of refusals call the getter directly.
std::wstring Value(_AFPDFieldRec* f) {
  return Text([&](wchar_t* b, uint32_t c, uint32_t* n) { return PF(AFPDFieldGetValue)(f, b, c, n); });
}

// An open document with its pages loaded (widgets join their fields as
// their pages load), closed at the end.
struct Doc {
  // Both members are owned here. Field, widget and action handles are not tracked, so each test
  // releases those itself, before this object closes the document.
  _PDDocRec* doc = nullptr;
  std::vector<_PDPageRec*> pages;

  // A failed open is recorded but cannot stop the test from inside a constructor. The object then
  // keeps a null document and no pages, which the destructor allows for.
  explicit Doc(const fs::path& path) {
    doc = Open(path);
    EXPECT_NE(doc, nullptr) << path;
    if (!doc) return;
    int32_t n = 0;
    PD(PDDocGetNumPages)(doc, &n);
    for (int32_t i = 0; i < n; ++i) {
      _PDPageRec* page = nullptr;
      PD(PDDocAcquirePage)(doc, i, &page);
      // The number is thrown away. The call is made for its effect, as part of loading the page so
      // that fields know their widgets; without it, lookups by widget index would have less to
      // rest on.
      int32_t annots = 0;
      PD(PDPageGetNumAnnots)(page, &annots);
      pages.push_back(page);
    }
  }
  // Pages go first and the document last, since a page handle belongs to an open document.
  ~Doc() {
    for (auto* p : pages) PD(PDPageRelease)(p);
    if (doc) PD(PDDocClose)(doc);
  }
  // The caller owns the handle. An unknown name is no error to the lookup, which returns OK with a
  // null field, so the result alone would not show a misspelt name; the second expectation does.
  _AFPDFieldRec* Find(const wchar_t* name) const {
    _AFPDFieldRec* f = nullptr;
    EXPECT_EQ(PF(PDDocFindAFField)(doc, name, &f), PDResultOK);
    EXPECT_NE(f, nullptr) << conv::w2a(name);
    return f;
  }
};

// The last argument of the create call is read according to the action's kind; for a script it is
// the text itself. No length goes with it, so the text must end in a terminator. The caller
// releases the action.
_PDActionRec* Script(_PDDocRec* doc, const wchar_t* script) {
  _PDActionRec* a = nullptr;
  EXPECT_EQ(PD(PDActionCreate)(doc, Atom("JavaScript"), &a, script), PDResultOK);
  return a;
}

// Makes an action that is not a script, for checking refusals. The length is given apart from the
// text and leaves out the terminator: the array has 21 bytes, the length is 20.
_PDActionRec* Uri(_PDDocRec* doc) {
  static const char kUri[] = "https://example.org/";
  const _PDActionURIData data{kUri, uint32_t(sizeof(kUri) - 1)};
  _PDActionRec* a = nullptr;
  EXPECT_EQ(PD(PDActionCreate)(doc, Atom("URI"), &a, &data), PDResultOK);
  return a;
}

// Reads a saved file back through the separate dump program, so a check rests on the file and not
// on the state in memory. Output that is no JSON gives a discarded value instead of an exception,
// which is why callers ask is_object() before they look inside.
json FormTable(const fs::path& path) {
  // Drawing the new fields' appearances starts the font catalogue, whose
  // fontconfig leak is not ours (lsan.supp matches it on whole stacks).
  setenv("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0", 1);
  // The final 1 replaces a value that is already set. The change is to this process's environment
  // and stays in force after the function returns. The source folder is joined into the text at
  // compile time.
  setenv("LSAN_OPTIONS", "suppressions=" ORLO_SOURCE_DIR "/tests/support/lsan.supp:print_suppressions=0", 1);
  const ToolRun run = RunTool({ZUVI_DUMP, "form-table", path.string()});
  EXPECT_EQ(run.status, 0) << path << run.out;
  return json::parse(run.out, nullptr, false);
}

// Searches by full name and returns a pointer into the dump, or null. The dump must outlive the
// pointer, so a call on a temporary result of FormTable would leave it dangling.
const json* FieldNamed(const json& dump, const std::string& full) {
  for (const auto& f : dump["fields"])
    if (f["fullname"] == full) return &f;
  return nullptr;
}

}  // namespace

// A missing form is not an error for counting or resetting, but it is for anything that needs an
// entry: index 0 gives MissingObject here, where a form with too few fields gives IndexOutOfRange.
// The count starts at -1 to show that 0 was really written.
TEST(FieldTable, ADocumentWithoutAFormHasNoFields) {
  Doc d(Fixture("ten-pages.pdf"));
  int32_t count = -1;
  EXPECT_EQ(PF(PDDocGetNumAFFields)(d.doc, &count), PDResultOK);
  EXPECT_EQ(count, 0);
  _AFPDFieldRec* f = nullptr;
  EXPECT_EQ(PF(PDDocGetAFField)(d.doc, 0, &f), PDResultMissingObject);
  EXPECT_EQ(PF(AFCalculationOrderGetNumFields)(d.doc, &count), PDResultMissingObject);
  EXPECT_EQ(PF(AFResetForm)(d.doc, nullptr, 1), PDResultOK);
  // The field is null as well, yet the answer is MissingObject and not InvalidArgument: the
  // missing form is noticed first.
  EXPECT_EQ(PF(PDDocRemoveAFField)(d.doc, nullptr), PDResultMissingObject);
}

// A file without /AcroForm has an empty form: the first field and its
// widget are made there and saved with a new /AcroForm; a field made and
// removed again leaves the file without one. A catalog entry that is no
// dictionary refuses fields.
TEST(FieldTable, TheFirstFieldOfAFileWithoutAFormMakesTheForm) {
  const fs::path made = WorkDir() / "first-field.pdf", removed = WorkDir() / "no-field-left.pdf";
  {
    // The block closes the document before the saved file is examined. The copy is written while
    // the text field is the only one, so the button made and removed afterwards cannot reach it.
    Doc d(Fixture("ten-pages.pdf"));
    _AFPDFieldRec* f = nullptr;
    ASSERT_EQ(PF(AFPDCreateTextField)(d.doc, nullptr, 0, &f), PDResultOK);
    ASSERT_NE(f, nullptr);
    // No name was given; the form numbers new fields by kind, and the first text field becomes
    // "Text1".
    EXPECT_EQ(Name(f), L"Text1");
    const SLRectF rect{100, 100, 250, 120};
    _PDAnnotRec* w = nullptr;
    ASSERT_EQ(PF(PDCreateTextWidgetAnnot)(d.doc, f, &rect, &w), PDResultOK);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(PD(PDPageAddAnnot)(d.pages[0], 0, w), PDResultOK);
    int32_t count = 0;
    EXPECT_EQ(PF(PDDocGetNumAFFields)(d.doc, &count), PDResultOK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(Save(d.doc, made, PDSaveCopy), PDResultOK);
    _AFPDFieldRec* gone = nullptr;
    ASSERT_EQ(PF(AFPDCreateButtonField)(d.doc, nullptr, 0, &gone), PDResultOK);
    ASSERT_EQ(PF(PDDocRemoveAFField)(d.doc, gone), PDResultOK);
    // Removing a field from the document does not consume the caller's handle, which still has to
    // be released.
    PF(AFPDFieldRelease)(gone);
    PD(PDAnnotRelease)(w);
    PF(AFPDFieldRelease)(f);
  }
  EXPECT_EQ(RunTool({"qpdf", "--check", made.string()}).status, 0);
  const json dump = FormTable(made);
  ASSERT_TRUE(dump.is_object());
  const json* text = FieldNamed(dump, "Text1");
  ASSERT_NE(text, nullptr) << dump.dump();
  {
    // Here the field is removed before the save. The expectation below that hasacroform is false
    // checks that not even an empty form is written.
    Doc d(Fixture("ten-pages.pdf"));
    _AFPDFieldRec* f = nullptr;
    ASSERT_EQ(PF(AFPDCreateButtonField)(d.doc, nullptr, 0, &f), PDResultOK);
    ASSERT_EQ(PF(PDDocRemoveAFField)(d.doc, f), PDResultOK);
    PF(AFPDFieldRelease)(f);
    ASSERT_EQ(Save(d.doc, removed, PDSaveCopy), PDResultOK);
  }
  EXPECT_EQ(RunTool({"qpdf", "--check", removed.string()}).status, 0);
  const ToolRun catalog = RunTool({"qpdf", "--json", "--json-key=acroform", removed.string()});
  ASSERT_EQ(catalog.status, 0) << catalog.out;
  const json acro = json::parse(catalog.out, nullptr, false);
  ASSERT_TRUE(acro.is_object()) << catalog.out;
  EXPECT_EQ(acro["acroform"]["hasacroform"], false) << catalog.out;
  {
    Doc d(Fixture("form-refused.pdf"));
    _AFPDFieldRec* f = nullptr;
    EXPECT_EQ(PF(AFPDCreateTextField)(d.doc, nullptr, 0, &f), PDResultMissingObject);
    EXPECT_EQ(f, nullptr);
  }
}

// Walks the fixture's tree by name, by index and by parent. The order matters: the document must
// still count as unmodified after the refused appends, so the calls that really change something,
// from SetFlags on, come later.
TEST(FieldTable, TheTreeNamesKindsAndFlags) {
  Doc d(Fixture("form-kinds.pdf"));
  int32_t count = 0;
  ASSERT_EQ(PF(PDDocGetNumAFFields)(d.doc, &count), PDResultOK);
  EXPECT_EQ(count, 10);
  _AFPDFieldRec* f = nullptr;
  // The count itself is the first index past the end, 10 for valid indexes 0 to 9. The negative
  // and the largest value check that neither sign nor overflow gets round the range test.
  for (int32_t bad : {-1, count, INT_MAX}) EXPECT_EQ(PF(PDDocGetAFField)(d.doc, bad, &f), PDResultIndexOutOfRange);

  // Three parts: the grandchild below the child below the top-level field.
  _AFPDFieldRec* city = d.Find(L"address.home.city");
  EXPECT_EQ(Name(city), L"city");
  EXPECT_EQ(Value(city), L"Berlin");
  // A deliberately odd non-null start value. The search answers OK for a path that leads nowhere,
  // and only the null it writes tells the caller that nothing was found.
  _AFPDFieldRec* none = reinterpret_cast<_AFPDFieldRec*>(1);
  EXPECT_EQ(PF(PDDocFindAFField)(d.doc, L"address.nowhere.city", &none), PDResultOK);
  EXPECT_EQ(none, nullptr);

  _AFPDFieldRec* address = d.Find(L"address");
  uint8_t terminal = 1;
  EXPECT_EQ(PF(AFPDFieldIsTerminal)(address, &terminal), PDResultOK);
  EXPECT_EQ(terminal, 0);
  // The same child is fetched by name and by index. Handles are compared with AFPDFieldEqual and
  // not as pointers, because two lookups may give two handles for one field; each is released at
  // the end.
  _AFPDFieldRec* home = nullptr;
  EXPECT_EQ(PF(AFPDFieldGetChildByName)(address, L"home", 4, &home), PDResultOK);
  _AFPDFieldRec* again = nullptr;
  EXPECT_EQ(PF(AFPDFieldGetChildByIndex)(address, 0, &again), PDResultOK);
  EXPECT_TRUE(PF(AFPDFieldEqual)(home, again));
  EXPECT_FALSE(PF(AFPDFieldEqual)(home, nullptr));
  // The field has a single child, so 1 is already out of range.
  for (int32_t bad : {-1, 1, INT_MAX})
    EXPECT_EQ(PF(AFPDFieldGetChildByIndex)(address, bad, &f), PDResultIndexOutOfRange);

  // Kinds report the atoms the atom service gives for their names; a plain
  // node writes nothing.
  const struct {
    const wchar_t* field;
    const char* kind;
  } kinds[] = {{L"agree", "Btn"}, {L"notes", "Tx"}, {L"pick", "Ch"}, {L"approval", "Sig"}};
  for (const auto& k : kinds) {
    _AFPDFieldRec* field = d.Find(k.field);
    uint32_t atom = SL::kNoAtom;
    EXPECT_EQ(PF(AFPDFieldGetType)(field, &atom), PDResultOK);
    EXPECT_EQ(atom, Atom(k.kind)) << k.kind;
    PF(AFPDFieldRelease)(field);
  }
  // OK does not mean that a kind was written. A caller must set the variable beforehand and look
  // whether it changed, as this marker value does.
  uint32_t untouched = 12345;
  EXPECT_EQ(PF(AFPDFieldGetType)(address, &untouched), PDResultOK);
  EXPECT_EQ(untouched, 12345u);

  // A field under itself or its own descendant is refused; nothing changes.
  EXPECT_EQ(PF(AFPDFieldAppendChild)(address, address), PDResultInvalidArgument);
  // The first argument is the new parent. With address above home above city, these two lines try
  // the top field under its child and its grandchild, so a check of the direct parent alone would
  // miss the second cycle.
  EXPECT_EQ(PF(AFPDFieldAppendChild)(home, address), PDResultInvalidArgument);
  EXPECT_EQ(PF(AFPDFieldAppendChild)(city, address), PDResultInvalidArgument);
  int32_t kids = 0;
  EXPECT_EQ(PF(AFPDFieldGetNumChildren)(home, &kids), PDResultOK);
  EXPECT_EQ(kids, 1);
  // Starts at 1 so that the 0 has to come from the document. Everything up to here was a read or a
  // refused change.
  uint8_t modified = 1;
  PD(PDDocIsModified)(d.doc, &modified);
  EXPECT_EQ(modified, 0);

  uint32_t flags = 0;
  _AFPDFieldRec* notes = d.Find(L"notes");
  EXPECT_EQ(PF(AFPDFieldGetFlags)(notes, &flags), PDResultOK);
  EXPECT_EQ(flags, 4096u);
  // All 32 bits come back as they were given: the setter keeps bits without a meaning for this
  // kind, and the top bit survives as an unsigned value.
  EXPECT_EQ(PF(AFPDFieldSetFlags)(notes, 0xFFFFFFFFu), PDResultOK);
  EXPECT_EQ(PF(AFPDFieldGetFlags)(notes, &flags), PDResultOK);
  EXPECT_EQ(flags, 0xFFFFFFFFu);
  PD(PDDocIsModified)(d.doc, &modified);
  EXPECT_EQ(modified, 1);

  int32_t widgets = 0;
  _AFPDFieldRec* colour = d.Find(L"colour");
  EXPECT_EQ(PF(AFPDFieldGetNumWidgets)(colour, &widgets), PDResultOK);
  EXPECT_EQ(widgets, 2);
  _PDAnnotRec* w = nullptr;
  for (int32_t bad : {-1, 2, INT_MAX}) EXPECT_EQ(PF(AFPDFieldGetWidget)(colour, bad, &w), PDResultIndexOutOfRange);
  ASSERT_EQ(PF(AFPDFieldGetWidget)(colour, 1, &w), PDResultOK);
  // The radio group's own widget gives its value; another field's refuses.
  EXPECT_EQ(PF(AFPDFieldSetValue)(colour, L"red", 3, w), PDResultOK);
  EXPECT_EQ(Value(colour), L"red");
  // The widget passed with a value must be one of the field's own. This one belongs to colour, so
  // setting notes through it is refused.
  EXPECT_EQ(PF(AFPDFieldSetValue)(notes, L"x", 1, w), PDResultWrongKind);
  // A link is no widget.
  _PDAnnotRec* link = nullptr;
  PDLinkAnnotCreateParams params{};
  params.rect = SLRectF{0, 0, 10, 10};
  ASSERT_EQ(PD(PDAnnotCreate)(d.doc, Atom("Link"), &params, &link), PDResultOK);
  EXPECT_EQ(PF(AFPDFieldAppendWidget)(notes, link), PDResultWrongKind);
  EXPECT_EQ(PF(AFPDFieldSetValue)(colour, L"red", 3, link), PDResultWrongKind);
  PD(PDAnnotRelease)(link);
  PD(PDAnnotRelease)(w);
  // Each successful lookup gave its own handle, so home and again are both released although they
  // stand for one field. The field that was not found is null and is left out.
  for (auto* h : {city, address, home, again, notes, colour}) PF(AFPDFieldRelease)(h);
}

TEST(FieldTable, TextsFollowTheBufferRule) {
  Doc d(Fixture("form-kinds.pdf"));
  _AFPDFieldRec* notes = d.Find(L"notes");
  _AFPDFieldRec* zip = d.Find(L"zip");
  _AFPDFieldRec* sig = d.Find(L"approval");
  uint32_t size = 0;
  // Two characters are too few for the five of "notes", which forces the short buffer case in the
  // calls below.
  wchar_t small[2];
  // Names: the size always; 10 short of room; a null buffer with room is 3
  // for the name and mapping name, 10 for the alternate name.
  EXPECT_EQ(PF(AFPDFieldGetName)(notes, small, 2, &size), PDResultBufferTooSmall);
  // The size is the length that would be needed, not the number of characters that fitted.
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(PF(AFPDFieldGetName)(notes, nullptr, 10, &size), PDResultInvalidArgument);
  EXPECT_EQ(PF(AFPDFieldGetMappingName)(notes, nullptr, 10, &size), PDResultInvalidArgument);
  EXPECT_EQ(PF(AFPDFieldGetUIName)(notes, nullptr, 20, &size), PDResultBufferTooSmall);
  // The alternate name is 10 characters long and the stated capacity of 20 would hold it, so the
  // refusal comes from the null buffer and not from the length. The size is written all the same.
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(Text([&](wchar_t* b, uint32_t c, uint32_t* n) { return PF(AFPDFieldGetMappingName)(notes, b, c, n); }),
            L"NOTES");
  // A null size pointer is refused even with a usable buffer.
  EXPECT_EQ(PF(AFPDFieldGetName)(notes, small, 2, nullptr), PDResultInvalidArgument);
  // Name setters refuse a null text and an empty one.
  EXPECT_EQ(PF(AFPDFieldSetName)(notes, nullptr, 3), PDResultInvalidArgument);
  // An empty text is refused for a name although the pointer is valid. Values differ: below, a
  // length of 0 clears them.
  EXPECT_EQ(PF(AFPDFieldSetUIName)(notes, L"x", 0), PDResultInvalidArgument);

  // Values: a null buffer of no room gives the size and 10, or 0 for an
  // empty value; one with room is 3.
  EXPECT_EQ(PF(AFPDFieldGetValue)(zip, nullptr, 0, &size), PDResultBufferTooSmall);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(PF(AFPDFieldGetValue)(zip, nullptr, 8, &size), PDResultInvalidArgument);
  // A null text is accepted at length 0 and empties the value. Afterwards the size query returns
  // OK instead of BufferTooSmall, as there is nothing left to copy. The same null with length 2 is
  // an error.
  EXPECT_EQ(PF(AFPDFieldSetValue)(zip, nullptr, 0, nullptr), PDResultOK);
  EXPECT_EQ(PF(AFPDFieldGetValue)(zip, nullptr, 0, &size), PDResultOK);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(PF(AFPDFieldSetValue)(zip, nullptr, 2, nullptr), PDResultInvalidArgument);
  // A signature field has no value to read or set; its export value is empty.
  EXPECT_EQ(PF(AFPDFieldGetValue)(sig, small, 2, &size), PDResultWrongKind);
  // A signature field refuses a value in both directions, while its export value below is readable
  // and merely empty.
  EXPECT_EQ(PF(AFPDFieldSetValue)(sig, L"x", 1, nullptr), PDResultWrongKind);
  EXPECT_EQ(PF(AFPDFieldGetExportValue)(sig, small, 2, &size), PDResultOK);
  EXPECT_EQ(size, 0u);

  // Kind checks come before anything changes.
  int32_t q = -1;
  EXPECT_EQ(PF(AFPDChoiceFieldGetQuadding)(notes, &q), PDResultWrongKind);
  EXPECT_EQ(PF(AFPDTextFieldGetQuadding)(notes, &q), PDResultOK);
  EXPECT_EQ(q, 2);
  EXPECT_EQ(PF(AFPDTextFieldSetDefaultValue)(sig, L"x", 1), PDResultWrongKind);
  uint32_t atom = 0;
  EXPECT_EQ(PF(AFPDButtonFieldGetDefaultValue)(notes, &atom), PDResultWrongKind);
  for (auto* h : {notes, zip, sig}) PF(AFPDFieldRelease)(h);
}

// The one handle variable is used for several getters. Each non-null action they return belongs to
// the test and is released before the next call overwrites the variable.
TEST(FieldTable, FieldActionsTakeOnlyJavaScript) {
  Doc d(Fixture("form-kinds.pdf"));
  _AFPDFieldRec* total = d.Find(L"total");
  _PDActionRec* a = nullptr;
  ASSERT_EQ(PF(AFPDFieldGetCalculateAction)(total, &a), PDResultOK);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Text([&](wchar_t* b, uint32_t c, uint32_t* n) { return PD(PDActionJavaScriptGetScript)(a, b, c, n); }),
            L"event.value = 1;");
  PD(PDActionRelease)(a);

  _PDActionRec* js = Script(d.doc, L"AFNumber_Format(2);");
  _PDActionRec* uri = Uri(d.doc);
  EXPECT_EQ(PF(AFPDFieldSetFormatAction)(total, js), PDResultOK);
  // Refused because it is no script. The read that follows still finds the script set one line
  // earlier, so a refusal leaves the stored action as it was.
  EXPECT_EQ(PF(AFPDFieldSetFormatAction)(total, uri), PDResultWrongKind);
  ASSERT_EQ(PF(AFPDFieldGetFormatAction)(total, &a), PDResultOK);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Text([&](wchar_t* b, uint32_t c, uint32_t* n) { return PD(PDActionJavaScriptGetScript)(a, b, c, n); }),
            L"AFNumber_Format(2);");
  PD(PDActionRelease)(a);
  // A null action removes the stored one. Reading a slot with no action is not an error: the
  // getter returns OK and writes null over the marker pointer.
  EXPECT_EQ(PF(AFPDFieldSetFormatAction)(total, nullptr), PDResultOK);
  a = reinterpret_cast<_PDActionRec*>(1);
  EXPECT_EQ(PF(AFPDFieldGetFormatAction)(total, &a), PDResultOK);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(PF(AFPDFieldGetModifyAction)(total, nullptr), PDResultInvalidArgument);
  PD(PDActionRelease)(js);
  PD(PDActionRelease)(uri);
  PF(AFPDFieldRelease)(total);
}

// Follows one option list through inserts, searches and removals. The expected indexes build on
// each other, so an insert added or moved here shifts the numbers in the later checks.
TEST(FieldTable, OptionsInsertFindAndRemove) {
  Doc d(Fixture("form-kinds.pdf"));
  _AFPDFieldRec* pick = d.Find(L"pick");
  int32_t n = 0;
  ASSERT_EQ(PF(AFPDChoiceFieldGetNumOptions)(pick, &n), PDResultOK);
  ASSERT_EQ(n, 3);
  // One reader for both texts of an option: the flag picks the getter, and the buffer handling
  // stays in Text.
  auto option = [&](int32_t i, bool exportValue) {
    return Text([&](wchar_t* b, uint32_t c, uint32_t* s) {
      return exportValue ? PF(AFPDChoiceFieldGetOptionExportValue)(pick, i, b, c, s)
                         : PF(AFPDChoiceFieldGetOptionValue)(pick, i, b, c, s);
    });
  };
  EXPECT_EQ(option(1, false), L"Banana");
  EXPECT_EQ(option(1, true), L"b");
  // This option answers with the same text it shows, while the one at 1 has a separate export
  // value, "b" for "Banana".
  EXPECT_EQ(option(2, true), L"Cherry");
  // Index 100 appends as the fourth.
  EXPECT_EQ(PF(AFPDChoiceFieldInsertOption)(pick, 100, L"Date", 4, L"d", 1), PDResultOK);
  // An insert at the front moves the others up by one. The list is now Apricot at 0, the three old
  // options at 1 to 3 and Date at 4, which is why Cherry is found at 3 and export value "b" at 2
  // below.
  EXPECT_EQ(PF(AFPDChoiceFieldInsertOption)(pick, 0, L"Apricot", 7, L"ap", 2), PDResultOK);
  ASSERT_EQ(PF(AFPDChoiceFieldGetNumOptions)(pick, &n), PDResultOK);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(option(4, false), L"Date");
  EXPECT_EQ(option(0, false), L"Apricot");
  int32_t at = -1;
  EXPECT_EQ(PF(AFPDChoiceFieldFindOptionByValue)(pick, L"Cherry", 6, &at), PDResultOK);
  EXPECT_EQ(at, 3);
  EXPECT_EQ(PF(AFPDChoiceFieldFindOptionByExportValue)(pick, L"b", 1, &at), PDResultOK);
  EXPECT_EQ(at, 2);
  // Exact: a trailing space is another text.
  EXPECT_EQ(PF(AFPDChoiceFieldFindOptionByValue)(pick, L"Cherry ", 7, &at), PDResultNotFound);
  wchar_t buffer[8];
  uint32_t size = 0;
  // With five options the valid indexes are 0 to 4. Reading and removing refuse the same three
  // values, and the buffer is large enough that only the index can be the reason.
  for (int32_t bad : {-1, 5, INT_MAX}) {
    EXPECT_EQ(PF(AFPDChoiceFieldGetOptionValue)(pick, bad, buffer, 8, &size), PDResultIndexOutOfRange);
    EXPECT_EQ(PF(AFPDChoiceFieldRemoveOption)(pick, bad), PDResultIndexOutOfRange);
  }
  EXPECT_EQ(PF(AFPDChoiceFieldRemoveOption)(pick, 0), PDResultOK);
  EXPECT_EQ(PF(AFPDChoiceFieldRemoveAllOptions)(pick), PDResultOK);
  ASSERT_EQ(PF(AFPDChoiceFieldGetNumOptions)(pick, &n), PDResultOK);
  EXPECT_EQ(n, 0);
  PF(AFPDFieldRelease)(pick);
}

// First the order as a list without duplicates, then resets by field list, then the functions that
// refuse or are stubs. A handle fetched from the order is released at once because the variable is
// used again.
TEST(FieldTable, CalculationOrderAndResets) {
  Doc d(Fixture("form-kinds.pdf"));
  int32_t n = 0;
  ASSERT_EQ(PF(AFCalculationOrderGetNumFields)(d.doc, &n), PDResultOK);
  ASSERT_EQ(n, 1);
  _AFPDFieldRec* total = d.Find(L"total");
  _AFPDFieldRec* zip = d.Find(L"zip");
  _AFPDFieldRec* first = nullptr;
  ASSERT_EQ(PF(AFCalculationOrderGetField)(d.doc, 0, &first), PDResultOK);
  EXPECT_TRUE(PF(AFPDFieldEqual)(first, total));
  PF(AFPDFieldRelease)(first);
  for (int32_t bad : {-1, 1, INT_MAX})
    EXPECT_EQ(PF(AFCalculationOrderGetField)(d.doc, bad, &first), PDResultIndexOutOfRange);
  // A field stands in the calculation order at most once. A second insert is reported and not
  // ignored, just as a second removal gives NotFound.
  EXPECT_EQ(PF(AFCalculationOrderInsertField)(d.doc, total), PDResultAlreadyPresent);
  EXPECT_EQ(PF(AFCalculationOrderInsertField)(d.doc, zip), PDResultOK);
  EXPECT_EQ(PF(AFCalculationOrderInsertField)(d.doc, zip), PDResultAlreadyPresent);
  EXPECT_EQ(PF(AFCalculationOrderRemoveField)(d.doc, total), PDResultOK);
  EXPECT_EQ(PF(AFCalculationOrderRemoveField)(d.doc, total), PDResultNotFound);
  ASSERT_EQ(PF(AFCalculationOrderGetField)(d.doc, 0, &first), PDResultOK);
  // Only zip is left once total has been removed, so it answers to index 0.
  EXPECT_TRUE(PF(AFPDFieldEqual)(first, zip));
  PF(AFPDFieldRelease)(first);

  // Reset: with no list and the exclude flag clear nothing; with it set
  // everything; a list with the flag clear only the listed fields, with it
  // set all others.
  _AFPDFieldRec* notes = d.Find(L"notes");
  _AFPDFieldRec* list = d.Find(L"list");
  // Moves both fields away from their defaults, "none" for notes and "X" for list. It must run
  // again before a reset whose effect is to be seen, or a field still at its default would look as
  // if it had just been reset.
  auto setAll = [&] {
    EXPECT_EQ(PF(AFPDFieldSetValue)(notes, L"typed", 5, nullptr), PDResultOK);
    EXPECT_EQ(PF(AFPDFieldSetValue)(list, L"Z", 1, nullptr), PDResultOK);
  };
  setAll();
  // Without a list the flag decides everything: 0 resets the listed fields, of which there are
  // none, so "typed" stays; 1 resets all but the listed ones, which is every field.
  EXPECT_EQ(PF(AFResetForm)(d.doc, nullptr, 0), PDResultOK);
  EXPECT_EQ(Value(notes), L"typed");
  EXPECT_EQ(PF(AFResetForm)(d.doc, nullptr, 1), PDResultOK);
  EXPECT_EQ(Value(notes), L"none");
  EXPECT_EQ(Value(list), L"X");
  setAll();
  _AFActionFieldsDataRec* data = nullptr;
  // The list takes an array of handles and a count; here the address of one handle serves as an
  // array of one. With flag 0 notes returns to "none" and list keeps "Z"; with flag 1 it is the
  // other way round.
  ASSERT_EQ(PF(AFCreateActionFieldsData)(d.doc, &notes, 1, &data), PDResultOK);
  EXPECT_EQ(PF(AFResetForm)(d.doc, data, 0), PDResultOK);
  EXPECT_EQ(Value(notes), L"none");
  EXPECT_EQ(Value(list), L"Z");
  setAll();
  EXPECT_EQ(PF(AFResetForm)(d.doc, data, 1), PDResultOK);
  EXPECT_EQ(Value(notes), L"typed");
  EXPECT_EQ(Value(list), L"X");
  // One list served both resets, so a reset does not take it over and the test releases it.
  PF(AFActionFieldsDataRelease)(data);
  // A null array is an error only when the count promises entries. With a count of 0 it makes a
  // valid empty list, which is released like any other.
  EXPECT_EQ(PF(AFCreateActionFieldsData)(d.doc, nullptr, 1, &data), PDResultInvalidArgument);
  ASSERT_EQ(PF(AFCreateActionFieldsData)(d.doc, nullptr, 0, &data), PDResultOK);
  PF(AFActionFieldsDataRelease)(data);

  // Only reset-form actions carry field lists.
  _PDActionRec* js = Script(d.doc, L"1;");
  int32_t flags = 0;
  EXPECT_EQ(PF(AFPDActionResetFormGetFlags)(js, &flags), PDResultWrongKind);
  EXPECT_EQ(PF(AFPDActionResetFormGetFieldsData)(js, &data), PDResultWrongKind);
  // The two getters look at the action and refuse a script. The two setters do not get that far:
  // they answer NotImplemented for this script and even for nulls.
  EXPECT_EQ(PF(AFPDActionResetFormSetFlags)(js, 0), PDResultNotImplemented);
  EXPECT_EQ(PF(AFPDActionResetFormSetFieldsData)(nullptr, nullptr), PDResultNotImplemented);
  PD(PDActionRelease)(js);
  // Stubs that check their arguments first.
  EXPECT_EQ(PF(AFPDFieldGetParent)(notes, nullptr), PDResultInvalidArgument);
  // The variable is only a valid place to write to. With null in its stead the answer is
  // InvalidArgument, so the arguments are examined before the stub gives up.
  EXPECT_EQ(PF(AFPDFieldGetParent)(notes, &first), PDResultNotImplemented);
  uint32_t size = 0;
  EXPECT_EQ(PF(AFExportFDF)(nullptr, nullptr, &size), PDResultInvalidArgument);
  EXPECT_EQ(PF(AFExportFDF)(d.doc, nullptr, &size), PDResultNotImplemented);
  EXPECT_EQ(PF(AFImportFDF)(d.doc, nullptr), PDResultInvalidArgument);
  for (auto* h : {total, zip, notes, list}) PF(AFPDFieldRelease)(h);
}

TEST(FieldTable, NewFieldsSaveFullAndIncremental) {
  const fs::path source = WorkDir() / "fields-new.pdf";
  // The incremental save further down writes into the file that was opened, so the test works on a
  // copy and the shared fixture keeps its content. Overwriting lets the test run again in the same
  // folder.
  fs::copy_file(Fixture("form-empty.pdf"), source, fs::copy_options::overwrite_existing);
  const fs::path full = WorkDir() / "fields-new-full.pdf";
  {
    Doc d(source);
    _AFPDFieldRec *group = nullptr, *text = nullptr, *box = nullptr, *choice = nullptr, *nested = nullptr;
    // The order of creation fixes the generated names. The group takes the first text number, so
    // the second text field is "Text2", the name looked up in the saved files.
    ASSERT_EQ(PF(AFPDCreateTextField)(d.doc, nullptr, 0, &group), PDResultOK);
    ASSERT_EQ(PF(AFPDCreateTextField)(d.doc, nullptr, 0x1000, &text), PDResultOK);
    ASSERT_EQ(PF(AFPDCreateButtonField)(d.doc, nullptr, 0, &box), PDResultOK);
    ASSERT_EQ(PF(AFPDCreateChoiceField)(d.doc, nullptr, 0x20000, &choice), PDResultOK);
    // Made under the group and not at the top level. The group then has one child, and of the five
    // fields made the document counts four: the nested field and its group count once.
    ASSERT_EQ(PF(AFPDCreateTextField)(d.doc, group, 2, &nested), PDResultOK);
    const std::wstring nestedName = Name(nested);
    int32_t kids = 0;
    ASSERT_EQ(PF(AFPDFieldGetNumChildren)(group, &kids), PDResultOK);
    EXPECT_EQ(kids, 1);
    int32_t count = 0;
    ASSERT_EQ(PF(PDDocGetNumAFFields)(d.doc, &count), PDResultOK);
    EXPECT_EQ(count, 4);
    // Renaming the parent changes the full name of the child. The saved files are therefore
    // searched for a name that begins with "person.".
    ASSERT_EQ(PF(AFPDFieldSetName)(group, L"person", 6), PDResultOK);
    ASSERT_EQ(PF(AFPDFieldSetUIName)(text, L"Remarks", 7), PDResultOK);
    ASSERT_EQ(PF(AFPDFieldSetMappingName)(text, L"REM", 3), PDResultOK);
    ASSERT_EQ(PF(AFPDFieldSetValue)(text, L"hello", 5, nullptr), PDResultOK);
    ASSERT_EQ(PF(AFPDTextFieldSetDefaultValue)(text, L"dflt", 4), PDResultOK);
    ASSERT_EQ(PF(AFPDTextFieldSetQuadding)(text, 2), PDResultOK);
    ASSERT_EQ(PF(AFPDChoiceFieldInsertOption)(choice, 0, L"One", 3, L"1", 1), PDResultOK);
    ASSERT_EQ(PF(AFPDChoiceFieldInsertOption)(choice, 1, L"Two", 3, L"2", 1), PDResultOK);
    ASSERT_EQ(PF(AFPDChoiceFieldSetDefaultValue)(choice, L"One", 3), PDResultOK);
    ASSERT_EQ(PF(AFPDChoiceFieldSetQuadding)(choice, 1), PDResultOK);
    // A button's default is a state name and travels as an atom, where text and choice fields take
    // characters.
    ASSERT_EQ(PF(AFPDButtonFieldSetDefaultValue)(box, Atom("Yes")), PDResultOK);
    uint32_t atom = 0;
    ASSERT_EQ(PF(AFPDButtonFieldGetDefaultValue)(box, &atom), PDResultOK);
    EXPECT_EQ(AtomText(atom), "Yes");
    ASSERT_EQ(PF(AFPDFieldSetValue)(nested, L"deep", 4, nullptr), PDResultOK);
    _PDActionRec* js = Script(d.doc, L"event.value = 2;");
    ASSERT_EQ(PF(AFPDFieldSetCalculateAction)(text, js), PDResultOK);
    ASSERT_EQ(PF(AFPDFieldSetModifyAction)(text, js), PDResultOK);
    ASSERT_EQ(PF(AFPDFieldSetValidateAction)(text, js), PDResultOK);
    ASSERT_EQ(PF(AFPDFieldSetFormatAction)(text, js), PDResultOK);
    // One action filled all four slots, and the test drops its handle before saving. The saved
    // files must still contain the four scripts, so the field does not depend on this handle.
    PD(PDActionRelease)(js);
    ASSERT_EQ(PF(AFCalculationOrderInsertField)(d.doc, text), PDResultOK);
    uint8_t modified = 0;
    PD(PDDocIsModified)(d.doc, &modified);
    EXPECT_EQ(modified, 1);
    // The copy is saved first, and it must not mark the changes as done: the incremental save
    // after it still has to write all of them, as the same checks on both files show.
    ASSERT_EQ(Save(d.doc, full, PDSaveCopy), PDResultOK);
    ASSERT_EQ(Save(d.doc, source, PDSaveIncremental), PDResultOK);
    // A search from the end limited to position 0 is a test for a prefix. The number after "Text"
    // is left open.
    EXPECT_EQ(nestedName.rfind(L"Text", 0), 0u);
    for (auto* h : {group, text, box, choice, nested}) PF(AFPDFieldRelease)(h);
  }
  // Both ways of saving must give the same form, so one set of checks runs on the complete copy
  // and on the file that was extended in place.
  for (const fs::path& saved : {full, source}) {
    EXPECT_EQ(RunTool({"qpdf", "--check", saved.string()}).status, 0) << saved;
    const json dump = FormTable(saved);
    ASSERT_TRUE(dump.is_object()) << saved;
    const json* text = FieldNamed(dump, "Text2");
    ASSERT_NE(text, nullptr) << dump.dump();
    EXPECT_EQ((*text)["fieldflags"], 0x1000);
    EXPECT_EQ((*text)["value"], "hello");
    EXPECT_EQ((*text)["defaultvalue"], "dflt");
    EXPECT_EQ((*text)["quadding"], 2);
    EXPECT_EQ((*text)["alternativename"], "Remarks");
    EXPECT_EQ((*text)["mappingname"], "REM");
    EXPECT_EQ(dump["calculationorder"], json::array({"Text2"}));
    const json* nested = nullptr;
    // Found by prefix because the last part is a generated name whose number the test does not
    // fix. The pointer refers into the dump, which lives until the end of this pass.
    for (const auto& f : dump["fields"])
      if (f["fullname"].get<std::string>().rfind("person.", 0) == 0) nested = &f;
    ASSERT_NE(nested, nullptr) << dump.dump();
    EXPECT_EQ((*nested)["value"], "deep");
    EXPECT_EQ((*nested)["fieldflags"], 2);
    const json* choice = FieldNamed(dump, "Choice1");
    ASSERT_NE(choice, nullptr);
    // Each pair holds the export value first and the shown text second, the reverse of the insert
    // call, which takes "One" before "1".
    EXPECT_EQ((*choice)["choices"], json::parse(R"([["1","One"],["2","Two"]])"));
    EXPECT_EQ((*choice)["defaultvalue"], "One");
    EXPECT_EQ((*choice)["quadding"], 1);
    const json* box = FieldNamed(dump, "Button1");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ((*box)["defaultvalue"], "Yes");
    // The four actions are in the file under the field's AA.
    const ToolRun objects = RunTool({"qpdf", "--json=2", "--json-key=qpdf", saved.string()});
    const json j = json::parse(objects.out, nullptr, false);
    int scripts = 0;
    // The second element of the qpdf array maps object names to objects. Streams have no "value",
    // and many values are not dictionaries, so both are skipped before a key is looked up.
    for (const auto& [key, value] : j["qpdf"][1].items()) {
      if (!value.contains("value") || !value["value"].is_object()) continue;
      const auto& dict = value["value"];
      // In this format qpdf marks a text string with "u:". Presence is tested before reading,
      // since the indexing operator of a constant JSON object needs an existing key. One field
      // with all four entries adds 4 to the sum.
      if (dict.contains("/T") && dict["/T"] == "u:Text2" && dict.contains("/AA"))
        for (const char* k : {"/K", "/F", "/V", "/C"}) scripts += dict["/AA"].contains(k) ? 1 : 0;
    }
    EXPECT_EQ(scripts, 4) << saved;
  }
  // A reset of the saved file gives the defaults back.
  {
    // Reopens the saved copy, so the default comes from the file. "hello" becomes "dflt", and the
    // result goes to a third file to show that the reset value is saved too.
    Doc d(full);
    _AFPDFieldRec* text = d.Find(L"Text2");
    EXPECT_EQ(PF(AFResetForm)(d.doc, nullptr, 1), PDResultOK);
    EXPECT_EQ(Value(text), L"dflt");
    const fs::path reset = WorkDir() / "fields-reset.pdf";
    ASSERT_EQ(Save(d.doc, reset, PDSaveCopy), PDResultOK);
    PF(AFPDFieldRelease)(text);
    const json dump = FormTable(reset);
    const json* t = FieldNamed(dump, "Text2");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ((*t)["value"], "dflt");
  }
}

TEST(FieldTable, HandlesAfterTheDocumentIsGone) {
  // Opened by hand and not through Doc, since this test has to close the document while its field
  // and action handles are still held.
  _PDDocRec* doc = Open(Fixture("form-kinds.pdf"));
  ASSERT_NE(doc, nullptr);
  _AFPDFieldRec* notes = nullptr;
  ASSERT_EQ(PF(PDDocFindAFField)(doc, L"notes", &notes), PDResultOK);
  _PDActionRec* js = Script(doc, L"1;");
  // From here on the handles refer to a closed document. Calls on them must answer MissingObject,
  // and releasing them must still work, so the two releases stay at the end.
  PD(PDDocClose)(doc);
  uint32_t flags = 0, size = 0;
  wchar_t buffer[8];
  EXPECT_EQ(PF(AFPDFieldGetFlags)(notes, &flags), PDResultMissingObject);
  EXPECT_EQ(PF(AFPDFieldGetValue)(notes, buffer, 8, &size), PDResultMissingObject);
  EXPECT_EQ(PF(AFPDFieldSetValue)(notes, L"x", 1, nullptr), PDResultMissingObject);
  EXPECT_EQ(PF(AFPDFieldSetFormatAction)(notes, nullptr), PDResultMissingObject);
  // On an open document a script gives WrongKind here; now the missing document is answered first.
  // The cast only reuses the variable as the signed output the function wants.
  EXPECT_EQ(PF(AFPDActionResetFormGetFlags)(js, reinterpret_cast<int32_t*>(&flags)), PDResultMissingObject);
  PD(PDActionRelease)(js);
  PF(AFPDFieldRelease)(notes);
}

namespace {

// The caller owns the widget handle and releases it. If the index is refused, the expectation
// fails and null is returned.
_PDAnnotRec* WidgetOf(_AFPDFieldRec* field, int32_t index) {
  _PDAnnotRec* w = nullptr;
  EXPECT_EQ(PF(AFPDFieldGetWidget)(field, index, &w), PDResultOK);
  return w;
}

// The name of the appearance a widget shows at present, such as "Off" or "Yes". The result of the
// call is not checked; if no state is written, the text is empty.
std::string State(_PDAnnotRec* w) {
  uint32_t atom = SL::kNoAtom;
  PD(PDAnnotGetAppearanceState)(w, &atom);
  return AtomText(atom);
}

}  // namespace

// Kinds are checked at two levels. The link is an annotation but no widget, so the general widget
// functions refuse it; the text field's widget passes those and is refused by the button
// functions.
TEST(WidgetTable, KindsAreCheckedFirst) {
  Doc d(Fixture("form-kinds.pdf"));
  _PDAnnotRec* link = nullptr;
  PDLinkAnnotCreateParams params{};
  params.rect = SLRectF{0, 0, 10, 10};
  ASSERT_EQ(PD(PDAnnotCreate)(d.doc, Atom("Link"), &params, &link), PDResultOK);
  _AFPDFieldRec* notes = d.Find(L"notes");
  _PDAnnotRec* text = WidgetOf(notes, 0);
  int32_t i = 0;
  uint32_t u = 0;
  uint8_t b = 0;
  PDBorderStyle border{};
  _PDActionRec* a = nullptr;
  _AFPDFieldRec* f = nullptr;
  EXPECT_EQ(PF(PDWidgetAnnotGetHighlight)(link, &i), PDResultWrongKind);
  EXPECT_EQ(PF(PDWidgetAnnotSetRotate)(link, 90), PDResultWrongKind);
  EXPECT_EQ(PF(PDWidgetAnnotGetBorderStyle)(link, &border), PDResultWrongKind);
  EXPECT_EQ(PF(PDWidgetAnnotHasBgColor)(link, &b), PDResultWrongKind);
  EXPECT_EQ(PF(PDWidgetAnnotGetMouseDownAction)(link, &a), PDResultWrongKind);
  EXPECT_EQ(PF(PDWidgetAnnotGetParent)(link, &f), PDResultWrongKind);
  EXPECT_EQ(PF(PDButtonWidgetAnnotToggle)(link), PDResultWrongKind);
  // Button functions on a text field's widget.
  EXPECT_EQ(PF(PDButtonWidgetAnnotToggle)(text), PDResultWrongKind);
  EXPECT_EQ(PF(PDButtonWidgetAnnotGetCheckValue)(text, &u), PDResultWrongKind);
  EXPECT_EQ(PF(PDButtonWidgetAnnotSetCaption)(text, L"x", 1), PDResultWrongKind);
  // The widget is of the wrong kind too, but the null output pointer is answered first.
  EXPECT_EQ(PF(PDButtonWidgetAnnotGetAction)(text, nullptr), PDResultInvalidArgument);
  // Not provided: 1 whatever they get.
  EXPECT_EQ(PF(PDButtonWidgetAnnotSetRolloverCaption)(nullptr, nullptr, 0), PDResultNotImplemented);
  EXPECT_EQ(PF(PDButtonWidgetAnnotGetDownCaption)(text, nullptr, 0, nullptr), PDResultNotImplemented);
  ASSERT_EQ(PF(PDWidgetAnnotGetParent)(text, &f), PDResultOK);
  // The widget leads back to its field through a new handle, equal to the one the search gave but
  // released separately.
  EXPECT_TRUE(PF(AFPDFieldEqual)(f, notes));
  PF(AFPDFieldRelease)(f);
  PD(PDAnnotRelease)(link);
  PD(PDAnnotRelease)(text);
  PF(AFPDFieldRelease)(notes);
}

TEST(WidgetTable, ColoursBordersAndActions) {
  Doc d(Fixture("form-kinds.pdf"));
  _AFPDFieldRec* notes = d.Find(L"notes");
  _PDAnnotRec* w = WidgetOf(notes, 0);
  uint32_t colour = 0;
  uint8_t has = 1;
  // A border colour that was never set is an error to read. The background differs: further down
  // it reads as white with OK although there is none, so only HasBgColor tells the two cases
  // apart.
  EXPECT_EQ(PF(PDWidgetAnnotGetBorderColor)(w, &colour), PDResultMissingObject);
  EXPECT_EQ(PF(PDWidgetAnnotSetBgColor)(w, 0x00FF0000u), PDResultOK);
  EXPECT_EQ(PF(PDWidgetAnnotGetBgColor)(w, &colour), PDResultOK);
  // The top byte of the input is dropped and the colour reads back opaque: 0x00FF0000 becomes
  // 0xFFFF0000, and the border's 0x120000FF becomes 0xFF0000FF.
  EXPECT_EQ(colour, 0xFFFF0000u);
  // Zero removes the background. It is not stored as a colour, as the next check shows.
  EXPECT_EQ(PF(PDWidgetAnnotSetBgColor)(w, 0), PDResultOK);
  EXPECT_EQ(PF(PDWidgetAnnotHasBgColor)(w, &has), PDResultOK);
  EXPECT_EQ(has, 0);
  EXPECT_EQ(PF(PDWidgetAnnotGetBgColor)(w, &colour), PDResultOK);
  EXPECT_EQ(colour, 0xFFFFFFFFu);
  EXPECT_EQ(PF(PDWidgetAnnotSetBorderColor)(w, 0x120000FFu), PDResultOK);
  EXPECT_EQ(PF(PDWidgetAnnotGetBorderColor)(w, &colour), PDResultOK);
  EXPECT_EQ(colour, 0xFF0000FFu);

  // Twelve dash lengths: the record holds ten, and ten are kept.
  PDBorderStyle in{2.5f, 1, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
  EXPECT_EQ(PF(PDWidgetAnnotSetBorderStyle)(w, &in), PDResultOK);
  PDBorderStyle out{};
  EXPECT_EQ(PF(PDWidgetAnnotGetBorderStyle)(w, &out), PDResultOK);
  EXPECT_FLOAT_EQ(out.width, 2.5f);
  EXPECT_EQ(out.style, 1);
  EXPECT_EQ(out.dashCount, 10u);
  // The last of the ten lengths is compared to show that the list was cut at its end and the kept
  // values did not shift.
  EXPECT_FLOAT_EQ(out.dashes[9], 10.0f);
  // Nothing but the style differs from the record accepted above, so the refusal can only come
  // from the style's range.
  in.style = 5;
  EXPECT_EQ(PF(PDWidgetAnnotSetBorderStyle)(w, &in), PDResultInvalidArgument);

  int32_t mode = -1;
  EXPECT_EQ(PF(PDWidgetAnnotGetHighlight)(w, &mode), PDResultOK);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(PF(PDWidgetAnnotSetHighlight)(w, 3), PDResultOK);
  EXPECT_EQ(PF(PDWidgetAnnotGetHighlight)(w, &mode), PDResultOK);
  EXPECT_EQ(mode, 3);
  EXPECT_EQ(PF(PDWidgetAnnotSetRotate)(w, 90), PDResultOK);
  EXPECT_EQ(PF(PDWidgetAnnotGetRotate)(w, &mode), PDResultOK);
  EXPECT_EQ(mode, 90);

  // The getter's handle is separate from the one that was set, and both are released. After null
  // is set, the getter writes null over the marker and still returns OK.
  _PDActionRec* js = Script(d.doc, L"app.beep();");
  EXPECT_EQ(PF(PDWidgetAnnotSetMouseDownAction)(w, js), PDResultOK);
  _PDActionRec* a = nullptr;
  EXPECT_EQ(PF(PDWidgetAnnotGetMouseDownAction)(w, &a), PDResultOK);
  EXPECT_NE(a, nullptr);
  PD(PDActionRelease)(a);
  EXPECT_EQ(PF(PDWidgetAnnotSetMouseDownAction)(w, nullptr), PDResultOK);
  a = reinterpret_cast<_PDActionRec*>(1);
  EXPECT_EQ(PF(PDWidgetAnnotGetMouseDownAction)(w, &a), PDResultOK);
  EXPECT_EQ(a, nullptr);
  PD(PDActionRelease)(js);
  PD(PDAnnotRelease)(w);
  PF(AFPDFieldRelease)(notes);
}

// Uses three buttons in different states: a check box that is on, one that is off, and the second
// button of a radio group. Later steps rely on names set earlier, so the order of the checks
// counts.
TEST(WidgetTable, CheckValuesAndToggles) {
  Doc d(Fixture("form-kinds.pdf"));
  _AFPDFieldRec* agree = d.Find(L"agree");
  _AFPDFieldRec* caf = d.Find(L"caf");
  _AFPDFieldRec* colour = d.Find(L"colour");
  _PDAnnotRec* on = WidgetOf(agree, 0);
  _PDAnnotRec* off = WidgetOf(caf, 0);
  _PDAnnotRec* radio = WidgetOf(colour, 1);
  uint32_t atom = 0;
  // The Latin-1 on-state keeps its bytes.
  ASSERT_EQ(PF(PDButtonWidgetAnnotGetCheckValue)(off, &atom), PDResultOK);
  // Four bytes, the last one 0xE9. Had the name been converted to UTF-8 on the way, the text would
  // have five bytes and differ.
  EXPECT_EQ(AtomText(atom), "Caf\xE9");
  // A box that is on takes the new name as its state; one that is off stays off.
  EXPECT_EQ(PF(PDButtonWidgetAnnotSetCheckValue)(on, Atom("Oui")), PDResultOK);
  EXPECT_EQ(State(on), "Oui");
  EXPECT_EQ(PF(PDButtonWidgetAnnotSetCheckValue)(off, Atom("Yes")), PDResultOK);
  EXPECT_EQ(State(off), "Off");
  ASSERT_EQ(PF(PDButtonWidgetAnnotGetCheckValue)(off, &atom), PDResultOK);
  EXPECT_EQ(AtomText(atom), "Yes");
  // A check box alternates; a radio button whose other state is Off stays on.
  EXPECT_EQ(PF(PDButtonWidgetAnnotToggle)(off), PDResultOK);
  // Toggling turns the box on under the check value it was given a few lines above. The state goes
  // from "Off" to "Yes" and back to "Off", while the check value itself remains.
  EXPECT_EQ(State(off), "Yes");
  EXPECT_EQ(PF(PDButtonWidgetAnnotToggle)(off), PDResultOK);
  EXPECT_EQ(State(off), "Off");
  EXPECT_EQ(PF(PDButtonWidgetAnnotToggle)(radio), PDResultOK);
  EXPECT_EQ(State(radio), "blue");

  EXPECT_EQ(PF(PDButtonWidgetAnnotSetCaption)(on, L"Agree", 5), PDResultOK);
  uint32_t size = 0;
  wchar_t buffer[8];
  // "Agree" needs five characters and the call offers two; the needed size is still written.
  EXPECT_EQ(PF(PDButtonWidgetAnnotGetCaption)(on, buffer, 2, &size), PDResultBufferTooSmall);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(PF(PDButtonWidgetAnnotGetCaption)(on, nullptr, 8, &size), PDResultInvalidArgument);
  // A null caption is refused even at length 0, unlike a field value, where the same arguments
  // clear it.
  EXPECT_EQ(PF(PDButtonWidgetAnnotSetCaption)(on, nullptr, 0), PDResultInvalidArgument);
  // The two alignments differ so that a mix-up would show: reading 0.25 as alignY would fail. The
  // record read into starts zeroed, so the values checked come from the widget.
  const PDIconFit fit{'A', 'A', 0.25f, 0.75f, 1};
  EXPECT_EQ(PF(PDButtonWidgetAnnotSetIconFit)(on, &fit), PDResultOK);
  PDIconFit back{};
  EXPECT_EQ(PF(PDButtonWidgetAnnotGetIconFit)(on, &back), PDResultOK);
  EXPECT_EQ(back.scaleWhen, 'A');
  EXPECT_EQ(back.scaleHow, 'A');
  EXPECT_FLOAT_EQ(back.alignY, 0.75f);
  EXPECT_EQ(back.fitBounds, 1);
  // A missing icon is no error: the marker pointer is overwritten with null and the result is OK.
  _PDEXObjectRec* icon = reinterpret_cast<_PDEXObjectRec*>(1);
  EXPECT_EQ(PF(PDButtonWidgetAnnotGetDownIcon)(on, &icon), PDResultOK);
  EXPECT_EQ(icon, nullptr);
  for (auto* w : {on, off, radio}) PD(PDAnnotRelease)(w);
  for (auto* f : {agree, caf, colour}) PF(AFPDFieldRelease)(f);
}

// Makes one widget of each kind, saves both ways, and reads the files with two programs: qpdf for
// values and states, the dump for colours and check values.
TEST(WidgetTable, NewWidgetsOnAPageSaveAndReadBack) {
  const fs::path source = WorkDir() / "widgets-new.pdf";
  fs::copy_file(Fixture("form-empty.pdf"), source, fs::copy_options::overwrite_existing);
  const fs::path full = WorkDir() / "widgets-new-full.pdf";
  {
    Doc d(source);
    _AFPDFieldRec *text = nullptr, *box = nullptr, *choice = nullptr;
    ASSERT_EQ(PF(AFPDCreateTextField)(d.doc, nullptr, 0, &text), PDResultOK);
    ASSERT_EQ(PF(AFPDCreateButtonField)(d.doc, nullptr, 0, &box), PDResultOK);
    ASSERT_EQ(PF(AFPDCreateChoiceField)(d.doc, nullptr, 0x20000, &choice), PDResultOK);
    _PDAnnotRec *tw = nullptr, *bw = nullptr, *cw = nullptr;
    // The rectangle is normalised.
    const SLRectF turned{100, 50, 0, 200};
    ASSERT_EQ(PF(PDCreateTextWidgetAnnot)(d.doc, text, &turned, &tw), PDResultOK);
    SLRectF r{};
    ASSERT_EQ(PD(PDAnnotGetRect)(tw, &r), PDResultOK);
    // The rectangle was given as 100, 50, 0, 200 and comes back as left 0, top 200, right 100,
    // bottom 50. The first corner is the upper left one, so y1 is the larger y.
    EXPECT_FLOAT_EQ(r.x1, 0);
    EXPECT_FLOAT_EQ(r.y1, 200);
    EXPECT_FLOAT_EQ(r.x2, 100);
    EXPECT_FLOAT_EQ(r.y2, 50);
    const SLRectF boxRect{50, 700, 70, 680};
    const SLRectF choiceRect{50, 600, 200, 580};
    ASSERT_EQ(PF(PDCreateButtonWidgetAnnot)(d.doc, box, &boxRect, &bw), PDResultOK);
    ASSERT_EQ(PF(PDCreateChoiceWidgetAnnot)(d.doc, choice, &choiceRect, &cw), PDResultOK);
    // The refused call gets the variable of the widget made above. That widget is used and
    // released later, so the call must leave the variable alone.
    EXPECT_EQ(PF(PDCreateTextWidgetAnnot)(d.doc, nullptr, &turned, &tw), PDResultInvalidArgument);
    ASSERT_EQ(PF(PDButtonWidgetAnnotSetCheckValue)(bw, Atom("Caf\xE9")), PDResultOK);
    ASSERT_EQ(PF(AFPDFieldSetValue)(text, L"typed", 5, nullptr), PDResultOK);
    ASSERT_EQ(PF(AFPDChoiceFieldInsertOption)(choice, 0, L"One", 3, L"1", 1), PDResultOK);
    // The option is chosen by its shown text, not by its export value "1", and the saved value is
    // that text as well.
    ASSERT_EQ(PF(AFPDFieldSetValue)(choice, L"One", 3, nullptr), PDResultOK);
    ASSERT_EQ(PF(PDWidgetAnnotSetBorderColor)(tw, 0xFF0000FFu), PDResultOK);
    for (auto* w : {tw, bw, cw}) ASSERT_EQ(PD(PDPageAddAnnot)(d.pages[0], -1, w), PDResultOK);
    // The new box is off until this call. Toggling puts the check value set above into its state,
    // so the name must be set first for the saved state to carry it.
    ASSERT_EQ(PF(PDButtonWidgetAnnotToggle)(bw), PDResultOK);
    ASSERT_EQ(Save(d.doc, full, PDSaveCopy), PDResultOK);
    ASSERT_EQ(Save(d.doc, source, PDSaveIncremental), PDResultOK);
    for (auto* w : {tw, bw, cw}) PD(PDAnnotRelease)(w);
    for (auto* f : {text, box, choice}) PF(AFPDFieldRelease)(f);
  }
  for (const fs::path& saved : {full, source}) {
    EXPECT_EQ(RunTool({"qpdf", "--check", saved.string()}).status, 0) << saved;
    const ToolRun q = RunTool({"qpdf", "--json=2", "--json-key=acroform", saved.string()});
    // qpdf writes a name's bytes as they are, not as UTF-8: read as Latin-1.
    std::string latin1;
    // The bytes are taken as unsigned, since a signed 0xE9 would be negative and pass for ASCII.
    // Bytes from 0x80 on become two: for 0xE9 the first is 0xC0 | 3 = 0xC3, the second 0x80 | 0x29
    // = 0xA9, the UTF-8 form of that letter.
    for (unsigned char c : q.out) {
      if (c < 0x80) {
        latin1 += char(c);
      } else {
        latin1 += char(0xC0 | (c >> 6));
        latin1 += char(0x80 | (c & 0x3F));
      }
    }
    const json j = json::parse(latin1, nullptr, false);
    ASSERT_TRUE(j.is_object()) << saved;
    std::map<std::string, json> byName;
    // Indexing this map with an unknown name would add an empty entry. The count checks below
    // therefore come before each field is read, and a missing field is reported as such.
    for (const auto& f : j["acroform"]["fields"]) byName[f["fullname"]] = f;
    ASSERT_EQ(byName.count("Text1"), 1u) << q.out;
    EXPECT_EQ(byName["Text1"]["value"], "u:typed");
    ASSERT_EQ(byName.count("Button1"), 1u) << q.out;
    // The state has the leading slash qpdf puts before names, and the letter compares as UTF-8
    // after the conversion above.
    EXPECT_EQ(byName["Button1"]["annotation"]["appearancestate"], "/Caf\u00e9");
    ASSERT_EQ(byName.count("Choice1"), 1u) << q.out;
    EXPECT_EQ(byName["Choice1"]["fieldflags"], 0x20000);
    EXPECT_EQ(byName["Choice1"]["value"], "u:One");
    const json dump = FormTable(saved);
    const json* text = FieldNamed(dump, "Text1");
    ASSERT_NE(text, nullptr);
    ASSERT_EQ((*text)["widgets"].size(), 1u);
    EXPECT_EQ((*text)["widgets"][0]["bordercolor"], 0xFF0000FFu);
    const json* box = FieldNamed(dump, "Button1");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ((*box)["widgets"][0]["checkvalue"], "Caf\u00e9");
  }
}

namespace {

// Counts how often an identity is released. Its address is the context pointer that CountRelease
// gets back.
struct IdentityLog {
  int releases = 0;
};

void CountRelease(void* data) { ++static_cast<IdentityLog*>(data)->releases; }

// Reports failure instead of signing. The test that uses it never saves the document, and its
// checks need no signature.
int32_t NoSignature(void*, const uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t*) { return PDResultFailed; }

// Gives a fixed certificate of three bytes by the usual buffer rule: the size is written first,
// then a null or short buffer is turned down before anything is copied.
int32_t ThreeBytes(void*, uint8_t* out, uint32_t capacity, uint32_t* size) {
  static const uint8_t kBytes[] = {1, 2, 3};
  *size = sizeof(kBytes);
  if (!out || capacity < sizeof(kBytes)) return PDResultBufferTooSmall;
  std::copy(kBytes, kBytes + sizeof(kBytes), out);
  return PDResultOK;
}

}  // namespace

// Takes a signature field from blank to prepared, cleared and prepared again without saving.
// Preparing stores the reason and the identity; the certificate can be read at once through the
// identity's callback.
TEST(SignatureTable, BlankFieldsAndPreparedSignatures) {
  Doc d(Fixture("form-kinds.pdf"));
  _AFPDFieldRec* sig = d.Find(L"approval");
  _AFPDFieldRec* notes = d.Find(L"notes");
  uint8_t flag = 7;
  EXPECT_EQ(PF(AFPDDocIsSigned)(d.doc, &flag), PDResultOK);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(PF(AFPDSignFieldIsBlank)(sig, &flag), PDResultOK);
  EXPECT_EQ(flag, 1);
  // A blank field: Verify writes nothing, DocModifiedAfterSign false, no
  // certificate.
  flag = 7;
  EXPECT_EQ(PF(AFPDSignFieldVerify)(sig, &flag), PDResultWrongKind);
  // The flag was set to 7 beforehand, so this shows that the refused call wrote nothing. A caller
  // must look at the result before the flag.
  EXPECT_EQ(flag, 7);
  EXPECT_EQ(PF(AFPDSignFieldDocModifiedAfterSign)(sig, &flag), PDResultOK);
  EXPECT_EQ(flag, 0);
  uint8_t bytes[8];
  uint32_t size = 0;
  EXPECT_EQ(PF(AFPDSignFieldGetCertificate)(sig, bytes, 8, &size), PDResultWrongKind);
  int32_t revision = -1;
  EXPECT_EQ(PF(AFPDSignFieldGetRevision)(sig, &revision), PDResultOK);
  EXPECT_EQ(revision, 0);
  // Other kinds are refused.
  EXPECT_EQ(PF(AFPDSignFieldIsBlank)(notes, &flag), PDResultWrongKind);
  EXPECT_EQ(PF(AFPDSignFieldClear)(notes), PDResultWrongKind);
  // A byte range of no pairs names no signed version.
  EXPECT_EQ(PF(AFPDSignFieldSaveSignedVersion)(sig, W(WorkDir() / "none.pdf").c_str()), PDResultWriteFailed);

  // Outlives the document, which releases the last identity it was given.
  static IdentityLog log;
  // The log is static and would keep its count if the test ran twice in one process.
  log.releases = 0;
  const AFPDSignIdentity identity{&log, NoSignature, ThreeBytes, CountRelease};
  ASSERT_EQ(PF(AFPDSignFieldSign)(sig, &identity, L"Approved"), PDResultOK);
  wchar_t reason[16];
  ASSERT_EQ(PF(AFPDSignFieldGetReason)(sig, reason, 16, &size), PDResultOK);
  // The buffer is not initialised, so the text is built from the reported size and not by looking
  // for a terminator.
  EXPECT_EQ(std::wstring(reason, size), L"Approved");
  ASSERT_EQ(PF(AFPDSignFieldGetCertificate)(sig, bytes, 8, &size), PDResultOK);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(bytes[2], 3);
  // Two bytes of room for a certificate of three.
  EXPECT_EQ(PF(AFPDSignFieldGetCertificate)(sig, bytes, 2, &size), PDResultBufferTooSmall);
  // Clearing releases the identity once.
  EXPECT_EQ(log.releases, 0);
  ASSERT_EQ(PF(AFPDSignFieldClear)(sig), PDResultOK);
  EXPECT_EQ(log.releases, 1);
  ASSERT_EQ(PF(AFPDSignFieldGetReason)(sig, reason, 16, &size), PDResultOK);
  EXPECT_EQ(size, 0u);

  // The identity given again is released when the field goes.
  ASSERT_EQ(PF(AFPDSignFieldSign)(sig, &identity, L"Again"), PDResultOK);
  PF(AFPDFieldRelease)(sig);
  PF(AFPDFieldRelease)(notes);
}

namespace {

// A signer over a key and certificate made for the test: a detached
// PKCS#7 signature of the data, and the certificate's DER.
struct OpenSslSigner {
  // Raw OpenSSL pointers that the test sets and frees. The release callback does not free them,
  // because the certificate is compared again after the identity has been released.
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  int releases = 0;

  // OpenSSL's encoder is called twice: with null it only reports the length, then it writes. It
  // moves the pointer it is given, so it gets a copy of the address. A failed encoding yields an
  // empty vector.
  static std::vector<uint8_t> Der(PKCS7* p7) {
    std::vector<uint8_t> out;
    const int n = i2d_PKCS7(p7, nullptr);
    if (n <= 0) return out;
    out.resize(size_t(n));
    unsigned char* at = out.data();
    i2d_PKCS7(p7, &at);
    return out;
  }
  // The certificate must be loaded. Used both by the callback and by the test, so the certificate
  // read from the saved file is compared with the same encoding.
  std::vector<uint8_t> CertDer() const {
    std::vector<uint8_t> out(size_t(i2d_X509(cert, nullptr)));
    unsigned char* at = out.data();
    i2d_X509(cert, &at);
    return out;
  }
  // The buffer rule shared by both callbacks: the size is always reported, and nothing is copied
  // unless all of it fits.
  static int32_t Copy(const std::vector<uint8_t>& bytes, uint8_t* out, uint32_t capacity, uint32_t* size) {
    *size = uint32_t(bytes.size());
    if (!out || capacity < bytes.size()) return PDResultBufferTooSmall;
    std::copy(bytes.begin(), bytes.end(), out);
    return PDResultOK;
  }
  // Static, so that it fits a plain function pointer; the signer arrives as the context. The
  // signature is made before the room is checked, so a call that only asks for the size does the
  // full work, and the next call signs again.
  static int32_t Sign(void* self, const uint8_t* data, uint32_t length, uint8_t* out, uint32_t capacity,
                      uint32_t* size) {
    auto* s = static_cast<OpenSslSigner*>(self);
    BIO* in = BIO_new_mem_buf(data, int(length));
    // Detached leaves the signed data out of the result, since it is the document itself. Binary
    // keeps line ends from being translated, which would make the signature cover other bytes than
    // those in the file.
    PKCS7* p7 = PKCS7_sign(s->cert, s->key, nullptr, in, PKCS7_DETACHED | PKCS7_BINARY);
    BIO_free(in);
    if (!p7) return PDResultFailed;
    const auto der = Der(p7);
    PKCS7_free(p7);
    return Copy(der, out, capacity, size);
  }
  static int32_t Certificate(void* self, uint8_t* out, uint32_t capacity, uint32_t* size) {
    return Copy(static_cast<OpenSslSigner*>(self)->CertDer(), out, capacity, size);
  }
  static void Release(void* self) { ++static_cast<OpenSslSigner*>(self)->releases; }
};

}  // namespace

// Signs a field with a real key, has another program judge the file, and reads it back. Then it
// changes the file after signing and restores the signed revision. Each step works on the file
// left by the one before.
TEST(SignatureTable, AFieldSignedOnSaveIsValidForPdfsig) {
  const fs::path keyPath = WorkDir() / "signer-key.pem", certPath = WorkDir() / "signer-cert.pem";
  // Makes a self-signed certificate and its key for this run. The key is written without a pass
  // phrase, so it can be loaded below without asking for one.
  ASSERT_EQ(RunTool({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=Orlo Test Signer",
                     "-days", "2", "-keyout", keyPath.string(), "-out", certPath.string()})
                .status,
            0);
  static OpenSslSigner signer;
  FILE* kf = std::fopen(keyPath.c_str(), "r");
  FILE* cf = std::fopen(certPath.c_str(), "r");
  ASSERT_TRUE(kf && cf);
  signer.key = PEM_read_PrivateKey(kf, nullptr, nullptr, nullptr);
  signer.cert = PEM_read_X509(cf, nullptr, nullptr, nullptr);
  std::fclose(kf);
  std::fclose(cf);
  ASSERT_TRUE(signer.key && signer.cert);

  const fs::path signedPath = WorkDir() / "signed.pdf";
  {
    Doc d(Fixture("form-kinds.pdf"));
    _AFPDFieldRec* sig = d.Find(L"approval");
    const AFPDSignIdentity identity{&signer, &OpenSslSigner::Sign, &OpenSslSigner::Certificate,
                                    &OpenSslSigner::Release};
    ASSERT_EQ(PF(AFPDSignFieldSign)(sig, &identity, L"Checked"), PDResultOK);
    // Signatures are made by a save of the document itself, not of a copy.
    ASSERT_EQ(Save(d.doc, signedPath), PDResultOK);
    PF(AFPDFieldRelease)(sig);
  }
  // A separate program judges the file, so the result does not rest on the library checking its
  // own work. The second text it must print says that the signature covers the whole file.
  const ToolRun check = RunTool({"pdfsig", signedPath.string()});
  EXPECT_NE(check.out.find("Signature is Valid."), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("Total document signed"), std::string::npos) << check.out;
  {
    Doc d(signedPath);
    _AFPDFieldRec* sig = d.Find(L"approval");
    uint8_t flag = 0;
    EXPECT_EQ(PF(AFPDSignFieldVerify)(sig, &flag), PDResultOK);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(PF(AFPDSignFieldDocModifiedAfterSign)(sig, &flag), PDResultOK);
    EXPECT_EQ(flag, 0);
    // Large enough for the certificate in one call. The vector is then cut to the reported size,
    // as the comparison below includes the length.
    std::vector<uint8_t> der(8192);
    uint32_t size = 0;
    ASSERT_EQ(PF(AFPDSignFieldGetCertificate)(sig, der.data(), uint32_t(der.size()), &size), PDResultOK);
    der.resize(size);
    EXPECT_EQ(der, signer.CertDer());
    wchar_t reason[16];
    ASSERT_EQ(PF(AFPDSignFieldGetReason)(sig, reason, 16, &size), PDResultOK);
    EXPECT_EQ(std::wstring(reason, size), L"Checked");
    int32_t revision = 0;
    EXPECT_EQ(PF(AFPDSignFieldGetRevision)(sig, &revision), PDResultOK);
    // The signed field reports revision 1, where a blank one reports 0.
    EXPECT_EQ(revision, 1);
    uint8_t isSigned = 0;
    EXPECT_EQ(PF(AFPDDocIsSigned)(d.doc, &isSigned), PDResultOK);
    EXPECT_EQ(isSigned, 1);
    PF(AFPDFieldRelease)(sig);
  }
  // The first document gave the identity back when it closed. The second was opened from the file
  // and never had one, so the count stays at one.
  EXPECT_EQ(signer.releases, 1);
  // One more change, saved incrementally: the signature still verifies but
  // no longer covers the whole file; its revision can be written out whole.
  {
    Doc d(signedPath);
    _AFPDFieldRec* zip = d.Find(L"zip");
    ASSERT_EQ(PF(AFPDFieldSetValue)(zip, L"54321", 5, nullptr), PDResultOK);
    // An incremental save appends to the file and leaves the signed bytes where they were. A full
    // rewrite would move them and break the signature.
    ASSERT_EQ(Save(d.doc, signedPath, PDSaveIncremental), PDResultOK);
    PF(AFPDFieldRelease)(zip);
  }
  const ToolRun after = RunTool({"pdfsig", signedPath.string()});
  // The text must now be missing, because the appended change lies outside the signed range.
  EXPECT_EQ(after.out.find("Total document signed"), std::string::npos) << after.out;
  const fs::path revisionPath = WorkDir() / "signed-revision.pdf";
  {
    Doc d(signedPath);
    _AFPDFieldRec* sig = d.Find(L"approval");
    uint8_t flag = 0;
    EXPECT_EQ(PF(AFPDSignFieldVerify)(sig, &flag), PDResultOK);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(PF(AFPDSignFieldDocModifiedAfterSign)(sig, &flag), PDResultOK);
    // Two separate questions with two answers: the signature is still correct for the bytes it
    // covers, and the document has changed since.
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(PF(AFPDSignFieldSaveSignedVersion)(sig, W(revisionPath).c_str()), PDResultOK);
    // The folder does not exist, so the same call that just succeeded reports WriteFailed.
    EXPECT_EQ(PF(AFPDSignFieldSaveSignedVersion)(sig, W(WorkDir() / "no-such-folder" / "x.pdf").c_str()),
              PDResultWriteFailed);
    PF(AFPDFieldRelease)(sig);
  }
  // The written revision stops where the signature's coverage ends, so the later change is gone
  // and the whole file counts as signed again.
  const ToolRun revision = RunTool({"pdfsig", revisionPath.string()});
  EXPECT_NE(revision.out.find("Signature is Valid."), std::string::npos) << revision.out;
  EXPECT_NE(revision.out.find("Total document signed"), std::string::npos) << revision.out;
  // Freed here by the test itself, after the last use of the certificate.
  EVP_PKEY_free(signer.key);
  X509_free(signer.cert);
}
