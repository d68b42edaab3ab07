// Actions, destinations, bookmarks, optional content and attachments through
// the document table, over small files written here, checked with qpdf and
// poppler's pdfdetach.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "MinimalPdf.h"
#include "DocTableSupport.h"
#include "support-proxy/atoms.h"

namespace {

using namespace doctable;
namespace fs = std::filesystem;

// A classic file of the given object bodies, numbered from 1, the catalogue
// first.
fs::path WritePdf(const std::string& name, const std::vector<std::string>& bodies) {
  // The bodies go in by position, so the first string becomes object 1, and a reference such as "3
  // 0 R" inside a body names the third string. Inserting a body in the middle of a list shifts the
  // numbers that the later ones are referred to by.
  const std::string out = testpdf::MinimalPdf(bodies);
  const fs::path path = WorkDir() / name;
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete before the path is returned. Binary mode keeps line ends as they are, since a
  // translated newline would move the byte offsets a PDF relies on.
  std::ofstream(path, std::ios::binary) << out;
  return path;
}

// With two pages, indexes 0 and 1 are valid and 2 is the first one out of range, which the
// destination cases use. It has no outline, no attachments and no optional content, so tests start
// from nothing and see only what they add.
const std::vector<std::string> kTwoPages = {
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
};

// A failed lookup is recorded as a test failure and gives 0, so the caller goes on with an atom
// that is wrong but defined.
uint32_t Atom(const char* name) {
  uint32_t atom = 0;
  EXPECT_EQ(SLGetAtomFromString(name, &atom), 0);
  return atom;
}

// A failed lookup or a null string becomes "", so a comparison with the wanted name fails cleanly
// instead of building a std::string from a null pointer.
std::string AtomName(uint32_t atom) {
  const char* s = nullptr;
  return SLGetStringFromAtom(atom, &s) == 0 && s ? s : "";
}

// Owns one open document and closes it at the end of the scope. Tests that need handles to outlive
// their document create it with new and delete it midway. It must not be copied, since both copies
// would close the same handle.
struct Doc {
  // A constructor can't use ASSERT, because that returns from the function, so a failed open is
  // recorded and construction goes on with a null doc. Tests that can't continue without a
  // document check doc themselves.
  explicit Doc(const fs::path& path) : doc(Open(path)) { EXPECT_NE(doc, nullptr) << path; }
  ~Doc() {
    if (doc) PD(PDDocClose)(doc);
  }
  // Tests call Clear first, then the step, then this, so the answer covers that step alone and not
  // earlier edits.
  bool Modified() {
    uint8_t m = 0;
    EXPECT_EQ(PD(PDDocIsModified)(doc, &m), PDResultOK);
    return m != 0;
  }
  void Clear() { EXPECT_EQ(PD(PDDocSetModified)(doc, 0), PDResultOK); }
  _PDDocRec* doc;
};

// Makes a URI action outside any bookmark. The caller owns the handle and releases it.
_PDActionRec* Uri(_PDDocRec* doc, const std::string& uri) {
  // The struct borrows the string's characters, so uri has to live until the create call returns.
  // The length counts bytes without a terminator.
  _PDActionURIData data{uri.c_str(), uint32_t(uri.size())};
  _PDActionRec* a = nullptr;
  // What the last argument points to depends on the type atom: this struct for URI, a
  // _PDActionLaunchData for Launch, the address of a destination handle for GoTo, and a terminated
  // wide string for JavaScript.
  EXPECT_EQ(PD(PDActionCreate)(doc, Atom("URI"), &a, &data), PDResultOK);
  return a;
}

// Makes a destination by page index (the 1 passed as third argument). The four default parameters
// differ from one another, so a swapped or missing field shows up when read back. The caller
// releases the result.
_PDDestRec* Dest(_PDDocRec* doc, int32_t fit, int32_t page, SLRectF params = {10, 20, 300, 400}) {
  _PDDestRec* d = nullptr;
  EXPECT_EQ(PD(PDDestCreate)(doc, fit, 1, page, &params, &d), PDResultOK);
  return d;
}

// Reads in two calls: the first passes no buffer and a size of 0 to learn the length, the second
// fills a string of exactly that size. The result of the first call isn't checked, as it may
// report a buffer that is too small.
std::string UriOf(_PDActionRec* a) {
  uint32_t n = 0;
  PD(PDActionURIGetURI)(a, nullptr, 0, &n);
  std::string s(n, '\0');
  EXPECT_EQ(PD(PDActionURIGetURI)(a, s.data(), n, &n), PDResultOK);
  return s;
}

// ------------------------------------------------------------ destinations

TEST(StructureDestinations, CreateReadAndBadInput) {
  Doc d(WritePdf("dest.pdf", kTwoPages));
  _PDDestRec* dest = nullptr;
  // A row gives the arguments and the expected result; params says whether the rectangle or null
  // is passed. Fits 2 and 6 accept null because they take no parameters, while fit 1 needs them.
  // Fits 0 and 9 lie just outside 1 to 8. By index, pages 2, -1 and INT_MAX fail in a two-page
  // file, but by number INT_MAX is accepted, so a page number isn't checked against the page
  // count.
  struct Case {
    int32_t fit, byIndex, page;
    bool params;
    int32_t result;
  } cases[] = {
      {2, 1, 0, false, PDResultOK},           {6, 1, 1, false, PDResultOK},
      {1, 1, 0, false, PDResultInvalidArgument}, {0, 1, 0, true, PDResultInvalidArgument},
      {9, 1, 0, true, PDResultInvalidArgument},  {2, 1, 2, true, PDResultFailed},
      {2, 1, -1, true, PDResultFailed},          {2, 1, INT_MAX, true, PDResultFailed},
      {2, 0, INT_MAX, true, PDResultOK},
  };
  const SLRectF r{10, 20, 300, 400};
  for (const auto& c : cases) {
    // Reset for each row, otherwise a handle left from an earlier success would satisfy or break
    // the check below.
    dest = nullptr;
    EXPECT_EQ(PD(PDDestCreate)(d.doc, c.fit, c.byIndex, c.page, c.params ? &r : nullptr, &dest), c.result)
        << c.fit << " " << c.page;
    // The handle is filled exactly when the call succeeds; a refused create has to leave it null.
    EXPECT_EQ(dest != nullptr, c.result == PDResultOK);
    // Runs for the refused rows too, so the release has to accept null. Other clean-up in these
    // tests relies on the same rule.
    PD(PDDestRelease)(dest);
  }
  // Every fit type reads back its type and the parameters it uses.
  for (int32_t fit = 1; fit <= 8; ++fit) {
    _PDDestRec* x = Dest(d.doc, fit, 1);
    // Both start at values that can't be the expected answer (fit starts at 1, the page is 1), so
    // a getter that succeeds without writing is noticed.
    int32_t type = 0, page = -2;
    EXPECT_EQ(PD(PDDestGetType)(x, &type), PDResultOK);
    EXPECT_EQ(type, fit);
    EXPECT_EQ(PD(PDDestGetPageIndex)(d.doc, x, &page), PDResultOK);
    EXPECT_EQ(page, 1);
    // Filled with -1 to tell fields the getter writes from those it leaves alone. Fit 5 writes the
    // four of them, fits 2 and 6 leave x1 at -1, and for the remaining types the first parameter,
    // 10, is checked.
    SLRectF out{-1, -1, -1, -1};
    EXPECT_EQ(PD(PDDestGetParams)(x, &out), PDResultOK);
    if (fit == 5) {
      EXPECT_EQ(out.x1, 10);
      EXPECT_EQ(out.y1, 20);
      EXPECT_EQ(out.x2, 300);
      EXPECT_EQ(out.y2, 400);
    } else if (fit == 2 || fit == 6) {
      EXPECT_EQ(out.x1, -1);
    } else {
      EXPECT_EQ(out.x1, 10);
    }
    PD(PDDestRelease)(x);
  }
  // By number: the number minus 1.
  SLRectF none{};
  // Here the third argument is 0, so 5 is a page number. It reads back as index 4 although the
  // file has two pages, which shows the index is worked out from the number and not looked up.
  ASSERT_EQ(PD(PDDestCreate)(d.doc, 2, 0, 5, &none, &dest), PDResultOK);
  int32_t page = 0;
  EXPECT_EQ(PD(PDDestGetPageIndex)(d.doc, dest, &page), PDResultOK);
  EXPECT_EQ(page, 4);
  // The document is required even for a destination whose index follows from its own number.
  EXPECT_EQ(PD(PDDestGetPageIndex)(nullptr, dest, &page), PDResultInvalidArgument);
  PD(PDDestRelease)(dest);
}

// ------------------------------------------------------------ actions

TEST(StructureActions, CreateTypesAndTypedAccess) {
  Doc d(WritePdf("actions.pdf", kTwoPages));
  _PDActionRec* a = nullptr;
  int dummy = 0;
  // Creation covers a limited set of types, and these two are not in it. Named actions that are
  // already in a file can still be read, as the test with the looping action chain does.
  EXPECT_EQ(PD(PDActionCreate)(d.doc, Atom("Named"), &a, &dummy), PDResultNotFound);
  EXPECT_EQ(PD(PDActionCreate)(d.doc, Atom("SubmitForm"), &a, &dummy), PDResultNotFound);
  _PDActionURIData empty{"", 0};
  EXPECT_EQ(PD(PDActionCreate)(d.doc, Atom("URI"), &a, &empty), PDResultMissingObject);
  // The text is there but its length is 0. The length decides, so this counts as no URI at all.
  _PDActionURIData zero{"http://x.test", 0};
  EXPECT_EQ(PD(PDActionCreate)(d.doc, Atom("URI"), &a, &zero), PDResultMissingObject);
  _PDActionLaunchData noPath{L"", 0};
  EXPECT_EQ(PD(PDActionCreate)(d.doc, Atom("Launch"), &a, &noPath), PDResultMissingObject);
  // The same zero-length data now gives the invalid-argument result, so the null document is
  // noticed before the data is looked at.
  EXPECT_EQ(PD(PDActionCreate)(nullptr, Atom("URI"), &a, &zero), PDResultInvalidArgument);
  // Covers the refused creates above in one check: none of them may have written to the out
  // handle.
  EXPECT_EQ(a, nullptr);

  _PDActionRec* uri = Uri(d.doc, "http://example.test/a");
  uint32_t type = 0;
  EXPECT_EQ(PD(PDActionGetType)(uri, &type), PDResultOK);
  EXPECT_EQ(AtomName(type), "URI");
  // One short: 10 and the length; exact: the bytes without a terminator.
  char buffer[32];
  // The fill makes a stray terminator visible: the URI takes 21 bytes, so buffer[21] must still be
  // 'x' after the exact read.
  std::memset(buffer, 'x', sizeof buffer);
  uint32_t n = 0;
  EXPECT_EQ(PD(PDActionURIGetURI)(uri, buffer, 20, &n), PDResultBufferTooSmall);
  EXPECT_EQ(n, 21u);
  EXPECT_EQ(PD(PDActionURIGetURI)(uri, buffer, 21, &n), PDResultOK);
  // Compares 22 characters, the 21 of the URI and the untouched 'x' behind them.
  EXPECT_EQ(std::string(buffer, 22), std::string("http://example.test/ax"));
  // A null pointer with a length other than 0 is refused, and the next call proves that the action
  // can still be set afterwards.
  EXPECT_EQ(PD(PDActionURISetURI)(uri, nullptr, 3), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDActionURISetURI)(uri, "mailto:a@b", 10), PDResultOK);
  EXPECT_EQ(UriOf(uri), "mailto:a@b");
  // Wrong type, and the parent of a top-level action: the root.
  uint32_t atom = 0;
  // The named-action calls check the type of the action they get, so a URI action is refused and
  // not misread.
  EXPECT_EQ(PD(PDActionNamedGetName)(uri, &atom), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDActionNamedSetName)(uri, 0xFFFFFFFFu), PDResultInvalidArgument);
  _PDActionRec* root = nullptr;
  // A new action already sits in a tree of its own under a root node. That root is only a holder:
  // it can be asked whether it is the root, but it has no type, can't be removed and can't have a
  // sibling.
  EXPECT_EQ(PD(PDActionGetParent)(uri, &root), PDResultOK);
  ASSERT_NE(root, nullptr);
  uint8_t isRoot = 0;
  EXPECT_EQ(PD(PDActionIsRoot)(root, &isRoot), PDResultOK);
  EXPECT_EQ(isRoot, 1);
  EXPECT_EQ(PD(PDActionGetType)(root, &type), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDActionRemove)(root), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDActionInsertNext)(root, uri), PDResultInvalidArgument);

  // GoTo: the getter copies, the setter copies the given destination.
  _PDDestRec* first = Dest(d.doc, 2, 0);
  _PDActionRec* go = nullptr;
  // For GoTo the create data is the address of the handle variable, not the handle itself, hence
  // &first.
  ASSERT_EQ(PD(PDActionCreate)(d.doc, Atom("GoTo"), &go, &first), PDResultOK);
  // Differs from first in both fit and page (1 and 1 against 2 and 0), so reading the old
  // destination back would fail both checks below.
  _PDDestRec* second = Dest(d.doc, 1, 1);
  EXPECT_EQ(PD(PDActionGoToSetDest)(go, second), PDResultOK);
  _PDDestRec* read = nullptr;
  EXPECT_EQ(PD(PDActionGoToGetDest)(go, &read), PDResultOK);
  int32_t page = -1, fit = 0;
  PD(PDDestGetPageIndex)(d.doc, read, &page);
  PD(PDDestGetType)(read, &fit);
  EXPECT_EQ(page, 1);
  EXPECT_EQ(fit, 1);
  // The three destination handles are released while the action still exists. Each has its own
  // reference, so the order among them doesn't matter.
  PD(PDDestRelease)(read);
  PD(PDDestRelease)(second);
  PD(PDDestRelease)(first);

  // JavaScript and Launch.
  _PDActionRec* js = nullptr;
  // JavaScript takes a bare terminated string. Launch and URI take a struct with a length instead.
  ASSERT_EQ(PD(PDActionCreate)(d.doc, Atom("JavaScript"), &js, L"app.alert(1);"), PDResultOK);
  wchar_t wide[32];
  // Two different refusals: a null buffer that claims room for 4 is an invalid argument, while a
  // real buffer of size 0 is merely too small and still reports the 13 characters needed.
  EXPECT_EQ(PD(PDActionJavaScriptGetScript)(js, nullptr, 4, &n), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDActionJavaScriptGetScript)(js, wide, 0, &n), PDResultBufferTooSmall);
  EXPECT_EQ(n, 13u);
  EXPECT_EQ(PD(PDActionJavaScriptGetScript)(js, wide, n, &n), PDResultOK);
  EXPECT_EQ(std::wstring(wide, n), L"app.alert(1);");
  // Length 10 covers "/tmp/x.pdf" and stops before "-and-more", so the path read back proves that
  // the length is honoured when the text runs on.
  _PDActionLaunchData path{L"/tmp/x.pdf-and-more", 10};
  _PDActionRec* launch = nullptr;
  ASSERT_EQ(PD(PDActionCreate)(d.doc, Atom("Launch"), &launch, &path), PDResultOK);
  _PDFileSpecRec* spec = nullptr;
  EXPECT_EQ(PD(PDActionLaunchGetFileSpec)(launch, &spec), PDResultOK);
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(PD(PDFileSpecGetPath)(spec, wide, 32, &n), PDResultOK);
  EXPECT_EQ(std::wstring(wide, n), L"/tmp/x.pdf");
  PD(PDFileSpecRelease)(spec);

  // The stubs of other types.
  EXPECT_EQ(PD(PDActionGoToRGetDest)(nullptr, nullptr), PDResultNotImplemented);
  EXPECT_EQ(PD(PDActionCreateNext)(uri, 0, nullptr), PDResultInvalidArgument);
  _PDActionRec* made = nullptr;
  EXPECT_EQ(PD(PDActionCreateChild)(uri, 0, &made), PDResultNotImplemented);

  // Handles of the root and of an action below it are counted separately, so the list can release
  // them in any order. The document is still open here and closes at the end of the scope.
  for (auto* h : {uri, root, go, js, launch}) PD(PDActionRelease)(h);
}

// Follows one action tree through insertion, moving, removal and the closing of its document, and
// checks after each change which handles still answer. The handles in nodes are collected early on
// purpose, so later steps can test old handles against the changed tree.
TEST(StructureActions, TreesRemovedNodesAndClosedDocuments) {
  // On the heap so that the document can be closed midway while handles into it are still held.
  auto* d = new Doc(WritePdf("trees.pdf", kTwoPages));
  _PDActionRec* a = Uri(d->doc, "http://a.test");
  _PDActionRec* b = Uri(d->doc, "http://b.test");
  // Onto itself: the node once more; the chain of another tree: copied.
  EXPECT_EQ(PD(PDActionInsertNext)(a, a), PDResultOK);
  // Goes directly behind a, in front of the repeated a from the line above. That gives a, b, a,
  // the order the walk below expects.
  EXPECT_EQ(PD(PDActionInsertNext)(a, b), PDResultOK);
  std::vector<std::string> chain;
  _PDActionRec* walk = nullptr;
  _PDActionRec* parent = nullptr;
  PD(PDActionGetParent)(a, &parent);
  PD(PDActionGetFirstChild)(parent, &walk);
  std::vector<_PDActionRec*> nodes;
  // Keeps the handles instead of releasing them: nodes[0] is a once more, nodes[1] the copy of b,
  // nodes[2] the second a. Later steps use them by these positions.
  while (walk) {
    chain.push_back(UriOf(walk));
    nodes.push_back(walk);
    _PDActionRec* next = nullptr;
    PD(PDActionGetNext)(walk, &next);
    walk = next;
  }
  EXPECT_EQ(chain, (std::vector<std::string>{"http://a.test", "http://b.test", "http://a.test"}));
  // The tree b came from is unchanged; a node below itself is refused.
  _PDActionRec* bNext = reinterpret_cast<_PDActionRec*>(1);
  EXPECT_EQ(PD(PDActionGetNext)(b, &bNext), PDResultOK);
  EXPECT_EQ(bNext, nullptr);
  // Both calls would make a loop in the tree: a below itself, and the root below its own child.
  EXPECT_EQ(PD(PDActionInsertChild)(a, a), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDActionInsertChild)(nodes[0], parent), PDResultInvalidArgument);
  // Moved below a: b's handle has left its tree.
  EXPECT_EQ(PD(PDActionInsertChild)(a, b), PDResultOK);
  uint32_t type = 0;
  EXPECT_EQ(PD(PDActionGetType)(b, &type), PDResultInvalidArgument);
  _PDActionRec* child = nullptr;
  EXPECT_EQ(PD(PDActionGetFirstChild)(a, &child), PDResultOK);
  EXPECT_EQ(UriOf(child), "http://b.test");
  // Removed: every handle on the node or below it answers 3.
  EXPECT_EQ(PD(PDActionRemove)(a), PDResultOK);
  // The removal reaches a's own handle and that of its child, while nodes[1], a sibling, keeps
  // working. Removing a node therefore doesn't take the rest of the chain with it.
  EXPECT_EQ(PD(PDActionGetType)(a, &type), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDActionGetType)(child, &type), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDActionGetType)(nodes[1], &type), PDResultOK);
  // Of another document: refused.
  Doc other(WritePdf("trees-other.pdf", kTwoPages));
  // Actions can't cross documents, by copy or by move. The refusals leave foreign valid for its
  // own release at the end.
  _PDActionRec* foreign = Uri(other.doc, "http://c.test");
  EXPECT_EQ(PD(PDActionInsertNext)(nodes[1], foreign), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDActionInsertChild)(nodes[1], foreign), PDResultInvalidArgument);
  // Once the document is gone: 2; Acquire and Release still work.
  delete d;
  // A closed document gives a different result from a removed node (missing object, not invalid
  // argument), so callers can tell the two apart.
  EXPECT_EQ(PD(PDActionGetType)(nodes[1], &type), PDResultMissingObject);
  // Acquire hands back the same pointer with one more reference, which the next line gives back.
  // The loop below then drops the references from the walk.
  EXPECT_EQ(PD(PDActionAcquire)(nodes[1]), nodes[1]);
  PD(PDActionRelease)(nodes[1]);
  // Runs after the document was deleted, so a handle has to stay releasable without it. The parent
  // and child handles in the next loop depend on this as well.
  for (auto* h : nodes) PD(PDActionRelease)(h);
  for (auto* h : {a, b, parent, child, foreign}) PD(PDActionRelease)(h);
}

// ------------------------------------------------------------ bookmarks

struct Bm {
  _PDBookmarkRec* h = nullptr;
  // h may still be null, as after a getter that found no item, so this relies on the release
  // accepting null.
  ~Bm() { PD(PDBookmarkRelease)(h); }
};

// Asks for the length first, then reads into a string of that size. The length leaves out the
// terminator, so the result compares directly with a literal. For the root, which has no title, n
// stays 0 and the result is empty.
std::wstring Title(_PDBookmarkRec* b) {
  uint32_t n = 0;
  PD(PDBookmarkGetTitle)(b, nullptr, 0, &n);
  std::wstring t(n, L'\0');
  EXPECT_EQ(PD(PDBookmarkGetTitle)(b, t.data(), n, &n), PDResultOK);
  return t;
}

// Titles of the children of b, in order.
std::vector<std::wstring> Children(_PDBookmarkRec* b) {
  std::vector<std::wstring> out;
  _PDBookmarkRec* c = nullptr;
  PD(PDBookmarkGetFirstChild)(b, &c);
  while (c) {
    out.push_back(Title(c));
    _PDBookmarkRec* next = nullptr;
    // The next sibling has to be fetched before c is released, since c is what leads to it.
    PD(PDBookmarkGetNext)(c, &next);
    PD(PDBookmarkRelease)(c);
    c = next;
  }
  return out;
}

// Adds the new item in front of the existing children, so siblings are made in reverse of the
// order wanted. The caller owns the handle, mostly by placing it in a Bm.
_PDBookmarkRec* Child(_PDBookmarkRec* parent, const wchar_t* title) {
  _PDBookmarkRec* made = nullptr;
  EXPECT_EQ(PD(PDBookmarkCreateChild)(parent, title, uint32_t(std::wcslen(title)), &made), PDResultOK);
  return made;
}

// The sign carries the state: an open item gives the number of visible descendants, a closed one
// gives a negative number, such as -1 for a collapsed item with one child.
int32_t CountOf(_PDBookmarkRec* b) {
  int32_t n = 0;
  EXPECT_EQ(PD(PDBookmarkGetVisibleChildrenCount)(b, &n), PDResultOK);
  return n;
}

// Returns what the tool printed and drops its exit status. Checks that need the status call
// RunTool directly.
std::string Qpdf(const std::vector<std::string>& args) {
  std::vector<std::string> all{"qpdf"};
  all.insert(all.end(), args.begin(), args.end());
  return RunTool(all).out;
}

TEST(StructureBookmarks, EditSaveAndReadBack) {
  const fs::path source = WritePdf("outline-src.pdf", kTwoPages);
  Doc d(source);
  Bm root;
  // The file has no outline, yet a root handle is returned, so items can be added without creating
  // the outline first.
  ASSERT_EQ(PD(PDBookmarkGetRoot)(d.doc, &root.h), PDResultOK);
  ASSERT_NE(root.h, nullptr);
  Bm none;
  EXPECT_EQ(PD(PDBookmarkGetFirstChild)(root.h, &none.h), PDResultOK);
  EXPECT_EQ(none.h, nullptr);
  // The root answers 3 to what needs an item, 0 to the title.
  uint8_t flag = 0;
  // Starts at 7 because the title call on the root reports success without touching the length. A
  // 0 here would look the same as an empty title.
  uint32_t n = 7;
  EXPECT_EQ(PD(PDBookmarkIsExpanded)(root.h, &flag), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDBookmarkRemove)(root.h), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDBookmarkGetTitle)(root.h, nullptr, 0, &n), PDResultOK);
  EXPECT_EQ(n, 7u);

  d.Clear();
  // Made second, B lands in front of A. Its title mixes a Latin letter, a CJK character and one
  // beyond U+FFFF, which takes a surrogate pair in UTF-16, so a lossy conversion on the way to the
  // file and back would show.
  Bm a{Child(root.h, L"A")}, b{Child(root.h, L"B \u00c4\u65e5\U0001F600")};
  EXPECT_TRUE(d.Modified());
  EXPECT_EQ(Children(root.h), (std::vector<std::wstring>{L"B \u00c4\u65e5\U0001F600", L"A"}));
  Bm parent;
  // The parent of a top-level item comes back as null and not as the root. Actions differ here:
  // the parent of a top-level action is its root node.
  EXPECT_EQ(PD(PDBookmarkGetParent)(a.h, &parent.h), PDResultOK);
  EXPECT_EQ(parent.h, nullptr);
  // Two bad titles: null with a length of 1, and text with a length of 0. Neither may create an
  // item or fill the out handle.
  EXPECT_EQ(PD(PDBookmarkCreateChild)(a.h, nullptr, 1, &parent.h), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDBookmarkCreateNext)(a.h, L"X", 0, &parent.h), PDResultInvalidArgument);
  // Under A: C1, C2; X moved into second place; C2's child G.
  Bm c2{Child(a.h, L"C2")}, c1{Child(a.h, L"C1")}, x;
  // Made beside A at the top level, then moved below it. The tab reads back as a space, but the
  // saved file keeps it, as the search for "X\tY" in the qpdf output shows.
  ASSERT_EQ(PD(PDBookmarkCreateNext)(a.h, L"X\tY", 3, &x.h), PDResultOK);
  EXPECT_EQ(Title(x.h), L"X Y");
  // An existing item doesn't go to the front as a new child does: it lands behind the first child,
  // giving C1, X Y, C2.
  EXPECT_EQ(PD(PDBookmarkInsertChild)(a.h, x.h), PDResultOK);
  EXPECT_EQ(Children(a.h), (std::vector<std::wstring>{L"C1", L"X Y", L"C2"}));
  Bm g{Child(c2.h, L"G")};
  // Below itself or its own descendant: 3, nothing moved.
  EXPECT_EQ(PD(PDBookmarkInsertChild)(g.h, a.h), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDBookmarkInsertNext)(g.h, c2.h), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDBookmarkInsertNext)(a.h, a.h), PDResultInvalidArgument);
  EXPECT_EQ(Children(a.h), (std::vector<std::wstring>{L"C1", L"X Y", L"C2"}));
  // Of two documents: 3.
  Doc other(WritePdf("outline-other.pdf", kTwoPages));
  Bm otherRoot, foreign;
  PD(PDBookmarkGetRoot)(other.doc, &otherRoot.h);
  foreign.h = Child(otherRoot.h, L"F");
  // Tried in both directions, since either the target or the moved item can be the one from the
  // other document.
  EXPECT_EQ(PD(PDBookmarkInsertNext)(a.h, foreign.h), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDBookmarkInsertChild)(foreign.h, a.h), PDResultInvalidArgument);

  // Counts: A open with C1, X, C2, G visible once C2 opens.
  EXPECT_EQ(PD(PDBookmarkExpand)(c2.h), PDResultOK);
  EXPECT_EQ(PD(PDBookmarkExpand)(a.h), PDResultOK);
  EXPECT_EQ(CountOf(a.h), 4);
  EXPECT_EQ(PD(PDBookmarkCollapse)(c2.h), PDResultOK);
  // Collapsing hides G: C2 turns to -1 and A drops from 4 to 3. Opening C2 again brings both back,
  // so a change has to travel up to the open ancestors.
  EXPECT_EQ(CountOf(c2.h), -1);
  EXPECT_EQ(CountOf(a.h), 3);
  EXPECT_EQ(PD(PDBookmarkExpand)(c2.h), PDResultOK);
  EXPECT_EQ(CountOf(a.h), 4);
  EXPECT_EQ(PD(PDBookmarkIsExpanded)(a.h, &flag), PDResultOK);
  EXPECT_EQ(flag, 1);

  // Colour and style.
  uint32_t color = 0;
  // An item without a colour reads as 0xFF000000. A colour that was set comes back bit for bit,
  // including its top byte, so setting 0 on B stays distinct from having none.
  EXPECT_EQ(PD(PDBookmarkGetTextColor)(a.h, &color), PDResultOK);
  EXPECT_EQ(color, 0xFF000000u);
  EXPECT_EQ(PD(PDBookmarkSetTextColor)(a.h, 0x00FF8000u), PDResultOK);
  EXPECT_EQ(PD(PDBookmarkGetTextColor)(a.h, &color), PDResultOK);
  EXPECT_EQ(color, 0x00FF8000u);
  EXPECT_EQ(PD(PDBookmarkSetTextColor)(b.h, 0), PDResultOK);
  EXPECT_EQ(PD(PDBookmarkGetTextColor)(b.h, &color), PDResultOK);
  EXPECT_EQ(color, 0u);
  int32_t style = 0;
  // This value should turn up in the saved file as "/F": 3, which is searched for below.
  EXPECT_EQ(PD(PDBookmarkSetTextStyle)(a.h, 3), PDResultOK);
  EXPECT_EQ(PD(PDBookmarkGetTextStyle)(a.h, &style), PDResultOK);
  EXPECT_EQ(style, 3);

  // Destinations and actions; null removes.
  _PDDestRec* dest = Dest(d.doc, 3, 1, {0, 150, 0, 0});
  EXPECT_EQ(PD(PDBookmarkSetDest)(c1.h, dest), PDResultOK);
  // Released directly after being set and still readable below, so the bookmark doesn't depend on
  // the caller's handle.
  PD(PDDestRelease)(dest);
  _PDDestRec* back = nullptr;
  EXPECT_EQ(PD(PDBookmarkGetDest)(c1.h, &back), PDResultOK);
  int32_t page = -1;
  PD(PDDestGetPageIndex)(d.doc, back, &page);
  EXPECT_EQ(page, 1);
  PD(PDDestRelease)(back);
  dest = Dest(d.doc, 2, 0);
  EXPECT_EQ(PD(PDBookmarkSetDest)(x.h, dest), PDResultOK);
  PD(PDDestRelease)(dest);
  EXPECT_EQ(PD(PDBookmarkSetDest)(x.h, nullptr), PDResultOK);
  // back still holds the old pointer released above, so the null check also proves that the getter
  // overwrites it when there is no destination.
  EXPECT_EQ(PD(PDBookmarkGetDest)(x.h, &back), PDResultOK);
  EXPECT_EQ(back, nullptr);
  _PDActionRec* u = Uri(d.doc, "http://one.test");
  _PDActionRec* v = Uri(d.doc, "http://two.test");
  // Chains v behind u before the bookmark gets them. Finding v's URI and a /Next entry in the
  // saved file shows that the whole chain was stored and not just the first action.
  EXPECT_EQ(PD(PDActionInsertNext)(u, v), PDResultOK);
  EXPECT_EQ(PD(PDBookmarkSetActions)(b.h, u), PDResultOK);
  _PDActionRec* foreignAction = Uri(other.doc, "http://other.test");
  // The refused call must leave B's earlier actions in place; reading one.test back right after
  // confirms it.
  EXPECT_EQ(PD(PDBookmarkSetActions)(b.h, foreignAction), PDResultInvalidArgument);
  PD(PDActionRelease)(foreignAction);
  _PDActionRec* got = nullptr;
  EXPECT_EQ(PD(PDBookmarkGetActions)(b.h, &got), PDResultOK);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(UriOf(got), "http://one.test");
  PD(PDActionRelease)(got);
  // The chain given to B is set on G as well and then cleared. B's actions must survive that, as
  // the saved file still has to contain them.
  EXPECT_EQ(PD(PDBookmarkSetActions)(g.h, u), PDResultOK);
  EXPECT_EQ(PD(PDBookmarkSetActions)(g.h, nullptr), PDResultOK);
  EXPECT_EQ(PD(PDBookmarkGetActions)(g.h, &got), PDResultOK);
  EXPECT_EQ(got, nullptr);
  PD(PDActionRelease)(u);
  PD(PDActionRelease)(v);

  // Removed: its handles and those of its subtree answer 3.
  Bm doomed{Child(root.h, L"Doomed")}, below{Child(doomed.h, L"Below")};
  EXPECT_EQ(PD(PDBookmarkRemove)(doomed.h), PDResultOK);
  EXPECT_EQ(PD(PDBookmarkGetTitle)(below.h, nullptr, 0, &n), PDResultInvalidArgument);
  // A second removal through the same handle is refused, as the item has already left the tree.
  EXPECT_EQ(PD(PDBookmarkRemove)(doomed.h), PDResultInvalidArgument);
  uint8_t equal = 0;
  Bm first;
  PD(PDBookmarkGetFirstChild)(root.h, &first.h);
  // first.h and b.h were obtained in different ways, so this compares the items behind the handles
  // and not merely the pointers.
  EXPECT_EQ(PD(PDBookmarkEqual)(first.h, b.h, &equal), PDResultOK);
  EXPECT_EQ(equal, 1);

  // Saved in full and as an update: qpdf reads the tree, counts and entries.
  for (uint32_t flags : {uint32_t(PDSaveIncremental | PDSaveCopy), 0u}) {
    const fs::path out = WorkDir() / (flags ? "outline-inc.pdf" : "outline-full.pdf");
    ASSERT_EQ(Save(d.doc, out, flags), PDResultOK) << flags;
    EXPECT_EQ(RunTool({"qpdf", "--check", out.string()}).status, 0) << out;
    const std::string json = Qpdf({"--json=2", "--json-key=outlines", out.string()});
    // The searched text is JSON, so the tab appears as a backslash and t, and the title of B as
    // UTF-8 bytes.
    for (const char* want : {"\"title\": \"C1\"", "\"title\": \"X\\tY\"", "\"title\": \"G\"",
                             "\"title\": \"B \xc3\x84\xe6\x97\xa5\xf0\x9f\x98\x80\"", "\"destpageposfrom1\": 2"})
      EXPECT_NE(json.find(want), std::string::npos) << want << "\n" << json;
    EXPECT_EQ(json.find("Doomed"), std::string::npos);
    const std::string objects = Qpdf({"--json=2", "--json-key=qpdf", out.string()});
    // In this JSON form qpdf marks text strings with a leading "u:".
    EXPECT_NE(objects.find("\"/URI\": \"u:http://two.test\""), std::string::npos);
    EXPECT_NE(objects.find("\"/Next\""), std::string::npos);
    EXPECT_NE(objects.find("\"/F\": 3"), std::string::npos);
    // A's own count, as C2 was opened again before saving. The outline's 6 below is the two
    // top-level items B and A plus the four visible under A.
    EXPECT_NE(objects.find("\"/Count\": 4"), std::string::npos);
    EXPECT_NE(objects.find("\"/Count\": 6"), std::string::npos) << "the outline's own count";
    // Reopened, the same tree.
    Doc again(out);
    Bm r2;
    ASSERT_EQ(PD(PDBookmarkGetRoot)(again.doc, &r2.h), PDResultOK);
    EXPECT_EQ(Children(r2.h), (std::vector<std::wstring>{L"B \u00c4\u65e5\U0001F600", L"A"}));
    Bm a2;
    // A was made first and so sits last among the top-level items.
    PD(PDBookmarkGetLastChild)(r2.h, &a2.h);
    EXPECT_EQ(Children(a2.h), (std::vector<std::wstring>{L"C1", L"X Y", L"C2"}));
    EXPECT_EQ(CountOf(a2.h), 4);
  }
}

// qpdf's objects of a file ("obj:N G R" to the value, a stream's to its
// dictionary).
std::map<std::string, nlohmann::json> QpdfObjects(const fs::path& file) {
  std::map<std::string, nlohmann::json> out;
  // Parsing without exceptions turns bad tool output into an empty map, and the title lookups in
  // the caller then fail with a message.
  const auto j = nlohmann::json::parse(Qpdf({"--json=2", "--json-key=qpdf", file.string()}), nullptr, false);
  if (j.is_discarded()) return out;
  // The "qpdf" value is an array of two: general data first, then the objects under their names.
  for (const auto& [key, v] : j["qpdf"][1].items()) {
    if (key.rfind("obj:", 0) != 0) continue;
    // Cutting off "obj:" leaves "N G R", the same text a reference has as a value, so a reference
    // can be used directly as a key into this map.
    out[key.substr(4)] = v.contains("value") ? v["value"] : v["stream"]["dict"];
  }
  return out;
}

// Every fit type, a Launch and a JavaScript action on bookmarks, saved in
// full and as an update: qpdf reads each /Dest as made (page, name,
// parameters) and each action's entries; reopened, the table reads them back.
TEST(StructureBookmarks, FitTypesAndActionsSurviveSaves) {
  Doc d(WritePdf("fits-src.pdf", kTwoPages));
  Bm root;
  ASSERT_EQ(PD(PDBookmarkGetRoot)(d.doc, &root.h), PDResultOK);
  // The position is the fit type number, so fit 5 is FitR. Entry 0 is a filler because the types
  // start at 1; the parameter table below is indexed in the same way.
  const char* const names[] = {"", "XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
  // The parameters each fit writes of {10, 20, 300, 400}.
  const std::vector<double> written[] = {{}, {10, 20, 300}, {}, {10}, {10}, {10, 20, 300, 400}, {}, {10}, {10}};
  // Made last first: each child goes in front.
  for (int32_t fit = 8; fit >= 1; --fit) {
    const std::wstring title = L"F" + std::to_wstring(fit);
    Bm item{Child(root.h, title.c_str())};
    // Odd types point to page index 1 and even ones to 0, so a mix-up of the two pages would be
    // noticed.
    _PDDestRec* dest = Dest(d.doc, fit, fit % 2);
    ASSERT_EQ(PD(PDBookmarkSetDest)(item.h, dest), PDResultOK) << fit;
    PD(PDDestRelease)(dest);
  }
  // Made after the F items and so placed in front of them, Script before Launch. The title list at
  // the end expects Script, Launch, F1 to F8.
  Bm launch{Child(root.h, L"Launch")}, script{Child(root.h, L"Script")};
  // The 19 characters include a space, which has to come through the saved path unchanged.
  _PDActionLaunchData path{L"/tmp/other file.pdf", 19};
  _PDActionRec* la = nullptr;
  ASSERT_EQ(PD(PDActionCreate)(d.doc, Atom("Launch"), &la, &path), PDResultOK);
  ASSERT_EQ(PD(PDBookmarkSetActions)(launch.h, la), PDResultOK);
  _PDActionRec* js = nullptr;
  // The accented letter lies outside ASCII, so the script's text encoding is tested as well.
  ASSERT_EQ(PD(PDActionCreate)(d.doc, Atom("JavaScript"), &js, L"app.alert(\"\u00e9\");"), PDResultOK);
  ASSERT_EQ(PD(PDBookmarkSetActions)(script.h, js), PDResultOK);
  PD(PDActionRelease)(la);
  PD(PDActionRelease)(js);

  for (uint32_t flags : {uint32_t(PDSaveIncremental | PDSaveCopy), 0u}) {
    const fs::path out = WorkDir() / (flags ? "fits-inc.pdf" : "fits-full.pdf");
    ASSERT_EQ(Save(d.doc, out, flags), PDResultOK) << flags;
    EXPECT_EQ(RunTool({"qpdf", "--check", out.string()}).status, 0) << out;
    // The entry of a page holds the reference of its page object, which is what the first element
    // of a written destination has to equal.
    const auto pages = nlohmann::json::parse(Qpdf({"--json=2", "--json-key=pages", out.string()}))["pages"];
    ASSERT_EQ(pages.size(), 2u);
    const auto objects = QpdfObjects(out);
    // Object numbers may differ between the two ways of saving, so outline items are found by
    // title and not by number.
    std::map<std::string, nlohmann::json> byTitle;
    for (const auto& [ref, v] : objects)
      if (v.is_object() && v.contains("/Title") && v["/Title"].is_string())
        byTitle[v["/Title"].get<std::string>()] = v;
    // Replaces a reference by the object it names and returns other values as they are, so the
    // checks work whether the saver writes a value in place or as its own object. It follows a
    // single step and not a chain.
    auto resolved = [&](const nlohmann::json& v) {
      if (v.is_string()) {
        const std::string s = v.get<std::string>();
        if (s.size() > 2 && s.compare(s.size() - 2, 2, " R") == 0 && objects.count(s)) return objects.at(s);
      }
      return v;
    };
    for (int32_t fit = 1; fit <= 8; ++fit) {
      const std::string title = "u:F" + std::to_string(fit);
      ASSERT_TRUE(byTitle.count(title)) << title << " in " << out;
      const auto dest = resolved(byTitle[title]["/Dest"]);
      ASSERT_TRUE(dest.is_array()) << title << " " << byTitle[title].dump();
      // The page and the fit name come before the parameters: FitH has 3 elements, XYZ has 5 and
      // FitR has 6.
      ASSERT_EQ(dest.size(), 2 + written[fit].size()) << title << " " << dest.dump();
      // Compared without resolving, since both sides should be the same reference text.
      EXPECT_EQ(dest[0], pages[fit % 2]["object"]) << title;
      EXPECT_EQ(dest[1], std::string("/") + names[fit]) << title;
      for (size_t i = 0; i < written[fit].size(); ++i) {
        ASSERT_TRUE(dest[2 + i].is_number()) << title << " " << dest.dump();
        EXPECT_EQ(dest[2 + i].get<double>(), written[fit][i]) << title << " " << i;
      }
    }
    const auto launchAction = resolved(byTitle["u:Launch"]["/A"]);
    EXPECT_EQ(launchAction["/S"], "/Launch") << launchAction.dump();
    const auto file = resolved(launchAction["/F"]);
    // A file specification may be a plain string or a dictionary. In a dictionary /UF, the Unicode
    // name, is preferred over /F.
    const auto fileName = file.is_object() ? resolved(file.contains("/UF") ? file["/UF"] : file["/F"]) : file;
    EXPECT_EQ(fileName, "u:/tmp/other file.pdf") << launchAction.dump();
    const auto scriptAction = resolved(byTitle["u:Script"]["/A"]);
    EXPECT_EQ(scriptAction["/S"], "/JavaScript") << scriptAction.dump();
    EXPECT_EQ(resolved(scriptAction["/JS"]), "u:app.alert(\"\xc3\xa9\");") << scriptAction.dump();

    // Reopened: the types, pages and parameters as made.
    Doc again(out);
    Bm r2;
    ASSERT_EQ(PD(PDBookmarkGetRoot)(again.doc, &r2.h), PDResultOK);
    _PDBookmarkRec* item = nullptr;
    PD(PDBookmarkGetFirstChild)(r2.h, &item);
    std::vector<std::wstring> titles;
    while (item) {
      const std::wstring title = Title(item);
      titles.push_back(title);
      _PDDestRec* dest = nullptr;
      EXPECT_EQ(PD(PDBookmarkGetDest)(item, &dest), PDResultOK);
      _PDActionRec* action = nullptr;
      EXPECT_EQ(PD(PDBookmarkGetActions)(item, &action), PDResultOK);
      // Titles with an F carry their fit type as the number behind it, so "F5" is checked against
      // the row for 5. The other two items, Launch and Script, carry actions.
      if (title[0] == L'F') {
        const int32_t fit = std::stoi(title.substr(1));
        ASSERT_NE(dest, nullptr);
        int32_t type = 0, page = -1;
        EXPECT_EQ(PD(PDDestGetType)(dest, &type), PDResultOK);
        EXPECT_EQ(PD(PDDestGetPageIndex)(again.doc, dest, &page), PDResultOK);
        EXPECT_EQ(type, fit);
        EXPECT_EQ(page, fit % 2);
        SLRectF p{-1, -1, -1, -1};
        EXPECT_EQ(PD(PDDestGetParams)(dest, &p), PDResultOK);
        const float got[] = {p.x1, p.y1, p.x2, p.y2};
        // Compares just the parameters this type writes. The expected values are whole numbers, so
        // float and double match exactly.
        for (size_t i = 0; i < written[fit].size(); ++i) EXPECT_EQ(got[i], written[fit][i]) << fit << " " << i;
      } else {
        // An item with an action must not gain a destination through the save.
        EXPECT_EQ(dest, nullptr);
        ASSERT_NE(action, nullptr) << std::string(title.begin(), title.end());
        uint32_t type = 0;
        EXPECT_EQ(PD(PDActionGetType)(action, &type), PDResultOK);
        wchar_t text[64];
        uint32_t n = 0;
        if (title == L"Launch") {
          EXPECT_EQ(AtomName(type), "Launch");
          _PDFileSpecRec* spec = nullptr;
          ASSERT_EQ(PD(PDActionLaunchGetFileSpec)(action, &spec), PDResultOK);
          ASSERT_NE(spec, nullptr);
          EXPECT_EQ(PD(PDFileSpecGetPath)(spec, text, 64, &n), PDResultOK);
          EXPECT_EQ(std::wstring(text, n), L"/tmp/other file.pdf");
          PD(PDFileSpecRelease)(spec);
        } else {
          EXPECT_EQ(AtomName(type), "JavaScript");
          EXPECT_EQ(PD(PDActionJavaScriptGetScript)(action, text, 64, &n), PDResultOK);
          EXPECT_EQ(std::wstring(text, n), L"app.alert(\"\u00e9\");");
        }
      }
      // In a pass one of the two is usually null, so both releases rely on null being accepted.
      PD(PDDestRelease)(dest);
      PD(PDActionRelease)(action);
      _PDBookmarkRec* next = nullptr;
      PD(PDBookmarkGetNext)(item, &next);
      PD(PDBookmarkRelease)(item);
      item = next;
    }
    EXPECT_EQ(titles, (std::vector<std::wstring>{L"Script", L"Launch", L"F1", L"F2", L"F3", L"F4", L"F5", L"F6",
                                                 L"F7", L"F8"}));
  }
}

// Builds a single chain of nested items and steps down it one level at a time. Recursion over the
// levels, in the test or below it, could use up the stack at this depth.
TEST(StructureBookmarks, DeepOutlineAndClosedDocument) {
  // An outline 100,000 deep: read, walked and closed without recursion.
  constexpr int kDepth = 100000;
  // These four take the numbers 1 to 4, so item i becomes object 5 + i. The outline root is object
  // 4, which fits the first item's parent number of 5 - 1.
  std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
                                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
                                     "<< /Type /Outlines /First 5 0 R /Last 5 0 R >>"};
  for (int i = 0; i < kDepth; ++i) {
    // Item 0 is object 5 with parent 4 and child 6. The last item gets no /First or /Last, which
    // ends the chain.
    const int self = 5 + i;
    std::string body = "<< /Title (d" + std::to_string(i) + ") /Parent " + std::to_string(self - 1) + " 0 R";
    if (i + 1 < kDepth)
      body += " /First " + std::to_string(self + 1) + " 0 R /Last " + std::to_string(self + 1) + " 0 R";
    bodies.push_back(body + " >>");
  }
  auto* d = new Doc(WritePdf("deep-outline.pdf", bodies));
  Bm root;
  ASSERT_EQ(PD(PDBookmarkGetRoot)(d->doc, &root.h), PDResultOK);
  _PDBookmarkRec* at = nullptr;
  PD(PDBookmarkGetFirstChild)(root.h, &at);
  int depth = 0;
  while (at) {
    ++depth;
    _PDBookmarkRec* next = nullptr;
    PD(PDBookmarkGetFirstChild)(at, &next);
    // Stops before the release, so at still holds the deepest item. It is needed to test a handle
    // after the document is closed.
    if (!next) break;
    PD(PDBookmarkRelease)(at);
    at = next;
  }
  EXPECT_EQ(depth, kDepth);
  // Closing frees the entire deep tree while one handle into it is still held.
  delete d;
  uint32_t n = 0;
  EXPECT_EQ(PD(PDBookmarkGetTitle)(at, nullptr, 0, &n), PDResultMissingObject);
  PD(PDBookmarkRelease)(at);
}

// An item's actions whose Next chain leads back: read once each, in order.
TEST(StructureBookmarks, ActionChainWithACycleEnds) {
  // Object 6, the URI action, leads to object 7, the Named one, which leads back to 6. A reader
  // that followed /Next without remembering what it had seen would not finish.
  Doc d(WritePdf("next-cycle.pdf", {"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
                                    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
                                    "<< /Type /Outlines /First 5 0 R /Last 5 0 R /Count 1 >>",
                                    "<< /Title (A) /Parent 4 0 R /A 6 0 R >>",
                                    "<< /S /URI /URI (http://x.test) /Next 7 0 R >>",
                                    "<< /S /Named /N /NextPage /Next 6 0 R >>"}));
  Bm root, a;
  ASSERT_EQ(PD(PDBookmarkGetRoot)(d.doc, &root.h), PDResultOK);
  ASSERT_EQ(PD(PDBookmarkGetFirstChild)(root.h, &a.h), PDResultOK);
  _PDActionRec* action = nullptr;
  ASSERT_EQ(PD(PDBookmarkGetActions)(a.h, &action), PDResultOK);
  std::vector<std::string> seen;
  while (action) {
    uint32_t type = 0;
    EXPECT_EQ(PD(PDActionGetType)(action, &type), PDResultOK);
    std::string entry = AtomName(type);
    uint32_t name = 0;
    // Adds the name to the entry, so the expected list also checks that the name of a Named action
    // is read from the file.
    if (entry == "Named" && PD(PDActionNamedGetName)(action, &name) == PDResultOK) entry += ":" + AtomName(name);
    seen.push_back(entry);
    _PDActionRec* next = nullptr;
    PD(PDActionGetNext)(action, &next);
    PD(PDActionRelease)(action);
    action = next;
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"URI", "Named:NextPage"}));
}

// ------------------------------------------------------------ attachments

struct Listed {
  std::vector<std::wstring> names;
  int32_t answer = 0;
  _PDDocRec* removeFrom = nullptr;
};

// Returning 0 lets the enumeration go on; the tests also return other values to see it end with
// them.
int32_t ListName(const wchar_t* name, _PDFileSpecRec* spec, void* data) {
  auto& l = *static_cast<Listed*>(data);
  l.names.push_back(name);
  // The callback owns the specification it is given and has to release it on each call.
  PD(PDFileSpecRelease)(spec);
  if (l.removeFrom) {
    // Both calls repeat for each name visited. From the second time on, "b" is already gone and
    // "aa" is already there, so their results are not checked.
    PD(PDDocRemoveAttachment)(l.removeFrom, L"b");
    PD(PDDocNewAttachmentFromFile)(l.removeFrom, L"aa", L"/dev/null");
  }
  return l.answer;
}

TEST(StructureAttachments, AddUpdateRemoveSaveAndEnumerate) {
  const fs::path bin = WorkDir() / "payload.bin", emptyFile = WorkDir() / "empty.bin", text = WorkDir() / "t.txt";
  std::string bytes;
  // Since 7 and 256 share no factor, the bytes run through all 256 values, zero included, so a
  // copy that stops at a zero byte or alters line ends would show.
  for (int i = 0; i < 5000; ++i) bytes += char(i * 7);
  std::ofstream(bin, std::ios::binary) << bytes;
  // Opening and closing the stream is enough to create a file of length 0.
  std::ofstream(emptyFile, std::ios::binary);
  std::ofstream(text) << "new text";
  const fs::path source = WritePdf("attach-src.pdf", kTwoPages);
  // The same steps run on a plain file and on an encrypted one, so the data also has to survive
  // encryption when saved. Output names differ between the passes to keep their files apart.
  for (const bool encrypted : {false, true}) {
    const fs::path input =
        encrypted ? fs::path(SECURITY_TEST_DATA) / "r6-empty.pdf" : source;
    Doc d(input);
    ASSERT_NE(d.doc, nullptr);
    d.Clear();
    // modifies says whether the document must count as changed. The two refused steps, a name
    // already taken and a source that doesn't exist, must leave it unmarked.
    struct Step {
      const wchar_t* name;
      fs::path from;
      int32_t result;
      bool modifies;
    } steps[] = {
        {L"b", bin, PDResultOK, true},
        {L"a", emptyFile, PDResultOK, true},
        {L"\u00e9t\u00e9 \u65e5.bin", bin, PDResultOK, true},
        {L"b", emptyFile, PDResultAlreadyPresent, false},
        {L"missing", WorkDir() / "no-such-file", PDResultFailed, false},
    };
    for (const auto& s : steps) {
      d.Clear();
      EXPECT_EQ(PD(PDDocNewAttachmentFromFile)(d.doc, s.name, W(s.from).c_str()), s.result);
      EXPECT_EQ(d.Modified(), s.modifies);
    }
    EXPECT_EQ(PD(PDDocNewAttachmentFromFile)(d.doc, nullptr, L"/x"), PDResultInvalidArgument);
    EXPECT_EQ(PD(PDDocNewAttachmentFromFile)(d.doc, L"x", nullptr), PDResultInvalidArgument);
    // Two 32-bit values filled with 9 to show that both are written: the first receives 5000 and
    // the second has to become 0.
    uint32_t size[2] = {9, 9};
    EXPECT_EQ(PD(PDDocGetAttachmentFileSize)(d.doc, L"b", size), PDResultOK);
    EXPECT_EQ(size[0], 5000u);
    EXPECT_EQ(size[1], 0u);
    EXPECT_EQ(PD(PDDocGetAttachmentFileSize)(d.doc, L"unknown", size), PDResultNotFound);
    _PDFileSpecRec* spec = reinterpret_cast<_PDFileSpecRec*>(1);
    // An unknown name is no error here, it just gives a null handle. The size call above reports
    // it as not found.
    EXPECT_EQ(PD(PDDocGetAttachment)(d.doc, L"unknown", &spec), PDResultOK);
    EXPECT_EQ(spec, nullptr);
    // Updated from an unreadable file: 0x20005, nothing changed.
    d.Clear();
    EXPECT_EQ(PD(PDDocUpdateAttachmentFromFile)(d.doc, L"b", W(WorkDir() / "nope").c_str()), PDResultReadBackFailed);
    EXPECT_FALSE(d.Modified());
    // "a" was empty until now. The new content is compared after saving, when pdfdetach extracts
    // the first attachment.
    EXPECT_EQ(PD(PDDocUpdateAttachmentFromFile)(d.doc, L"a", W(text).c_str()), PDResultOK);
    EXPECT_TRUE(d.Modified());
    // Enumerated in name order; a callback answering 13 ends it with 13; one
    // that changes the list works on the names taken first.
    Listed all;
    EXPECT_EQ(PD(PDDocEnumAttachments)(d.doc, &ListName, &all), PDResultOK);
    // They were added as b, a and the accented name, so this order comes from sorting, with the
    // accented letter behind the ASCII ones.
    EXPECT_EQ(all.names, (std::vector<std::wstring>{L"a", L"b", L"\u00e9t\u00e9 \u65e5.bin"}));
    Listed stop;
    stop.answer = PDResultCancelled;
    EXPECT_EQ(PD(PDDocEnumAttachments)(d.doc, &ListName, &stop), PDResultCancelled);
    // A single name means the enumeration stopped at the first answer that wasn't 0.
    EXPECT_EQ(stop.names.size(), 1u);
    Listed seven;
    seven.answer = 7;
    // The callback's own value comes back unchanged, even one that is not a result code used
    // elsewhere here.
    EXPECT_EQ(PD(PDDocEnumAttachments)(d.doc, &ListName, &seven), 7);
    // An embedded file added under an existing name replaces it; removing marks.
    _PDFileSpecRec* made = nullptr;
    ASSERT_EQ(PD(PDFileSpecCreate)(0, W(bin).c_str(), &made), PDResultOK);
    d.Clear();
    EXPECT_EQ(PD(PDDocAddAttachment)(d.doc, L"x", made), PDResultOK);
    EXPECT_TRUE(d.Modified());
    d.Clear();
    // Removing a name that exists marks the document. Removing it again also succeeds but changes
    // nothing, so the mark stays off.
    EXPECT_EQ(PD(PDDocRemoveAttachment)(d.doc, L"x"), PDResultOK);
    EXPECT_TRUE(d.Modified());
    d.Clear();
    EXPECT_EQ(PD(PDDocRemoveAttachment)(d.doc, L"x"), PDResultOK);
    EXPECT_FALSE(d.Modified());
    // The caller's handle outlasts both the adding and the removing, and is released separately.
    PD(PDFileSpecRelease)(made);
    // Written out: the data; into a missing folder: 0x20008.
    const fs::path target = WorkDir() / (encrypted ? "saved-r6.bin" : "saved.bin");
    EXPECT_EQ(PD(PDDocSaveAttachmentToFile)(d.doc, L"b", W(target).c_str()), PDResultOK);
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print thousands of binary bytes.
    EXPECT_TRUE(ReadBytes(target) == bytes);
    EXPECT_EQ(PD(PDDocSaveAttachmentToFile)(d.doc, L"b", W(WorkDir() / "no" / "dir.bin").c_str()),
              PDResultCopyFailed);
    EXPECT_EQ(PD(PDDocSaveAttachmentToFile)(d.doc, L"zz", W(target).c_str()), PDResultNotFound);

    const fs::path out = WorkDir() / (encrypted ? "attach-r6.pdf" : "attach-plain.pdf");
    ASSERT_EQ(Save(d.doc, out), PDResultOK);
    const std::string listing = Qpdf({"--list-attachments", out.string()});
    // The attachment whose source file could not be read must not have left an entry behind.
    EXPECT_EQ(listing.find("missing"), std::string::npos);
    for (const char* name : {"a ->", "b ->", "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5.bin ->"})
      EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
    const fs::path detached = WorkDir() / (encrypted ? "detached-r6.bin" : "detached.bin");
    const fs::path detachedA = WorkDir() / (encrypted ? "detached-a-r6.bin" : "detached-a.bin");
    // pdfdetach counts from 1 in list order, so 2 is "b" and 1 is "a".
    EXPECT_EQ(RunTool({"pdfdetach", "-save", "2", "-o", detached.string(), out.string()}).status, 0);
    EXPECT_TRUE(ReadBytes(detached) == bytes);
    EXPECT_EQ(RunTool({"pdfdetach", "-save", "1", "-o", detachedA.string(), out.string()}).status, 0);
    EXPECT_EQ(ReadBytes(detachedA), "new text");
    // A callback that removes one not yet reached and adds another: the
    // names taken first, less the removed one.
    Listed changing;
    // On reaching "a" the callback removes "b" and adds "aa". "b" is then skipped, and "aa" isn't
    // visited because it was not among the names taken at the start. This runs after the save, so
    // the file checked above isn't affected.
    changing.removeFrom = d.doc;
    EXPECT_EQ(PD(PDDocEnumAttachments)(d.doc, &ListName, &changing), PDResultOK);
    EXPECT_EQ(changing.names, (std::vector<std::wstring>{L"a", L"\u00e9t\u00e9 \u65e5.bin"}));
    _PDFileSpecRec* added = nullptr;
    // Confirms that the callback's addition did take place, although the enumeration didn't report
    // it.
    EXPECT_EQ(PD(PDDocGetAttachment)(d.doc, L"aa", &added), PDResultOK);
    EXPECT_NE(added, nullptr);
    PD(PDFileSpecRelease)(added);
  }
}

// "D:YYYYMMDDHHmmSS[+-HH'mm']" as the fields the table gives ("year/month/day
// hour:minute:second offset"); an absent offset reads as 0.
std::string DateFields(const std::string& pdfDate) {
  // Drops the leading "D:" if there is one, so the positions used below count from the first digit
  // of the year.
  std::string digits = pdfDate.substr(pdfDate.rfind("D:", 0) == 0 ? 2 : 0);
  // A PDF date may end early. A field beyond the end takes its fallback, so a string with just a
  // year gives month 1, day 1 and time 0. Going through a number also drops leading zeros, "05"
  // becoming 5, to match the other overload.
  auto part = [&](size_t at, size_t n, int fallback) {
    return digits.size() >= at + n ? std::stoi(digits.substr(at, n)) : fallback;
  };
  int offset = 0;
  // The fourteen digits of date and time come first, so a sign can stand at position 14. The two
  // digits behind it give the hours; minutes of the offset are left out, as the table's structure
  // is compared by hours alone.
  if (digits.size() > 14 && (digits[14] == '+' || digits[14] == '-')) {
    offset = std::stoi(digits.substr(15, 2));
    if (digits[14] == '-') offset = -offset;
  }
  std::ostringstream out;
  out << part(0, 4, 0) << "/" << part(4, 2, 1) << "/" << part(6, 2, 1) << " " << part(8, 2, 0) << ":"
      << part(10, 2, 0) << ":" << part(12, 2, 0) << " " << offset;
  return out.str();
}

// Writes the table's structure in the same form as the overload for strings, so the two can be
// compared as text.
std::string DateFields(const SLDateTime& d) {
  std::ostringstream out;
  out << d.year << "/" << d.month << "/" << d.day << " " << d.hour << ":" << d.minute << ":" << d.second << " "
      << d.utcOffsetHours;
  return out.str();
}

TEST(StructureAttachments, PublicFileMatchesPdfdetach) {
  const fs::path corpus = fs::path(ORLO_CORPUS_DIR) / "pdfium";
  Doc d(corpus / "embedded_attachments.pdf");
  ASSERT_NE(d.doc, nullptr);
  const fs::path dir = WorkDir() / "detach-all";
  fs::create_directories(dir);
  // The files pdfdetach extracts serve as the reference for both content and size.
  ASSERT_EQ(RunTool({"pdfdetach", "-saveall", "-o", dir.string(), (corpus / "embedded_attachments.pdf").string()})
                .status,
            0);
  Listed all;
  ASSERT_EQ(PD(PDDocEnumAttachments)(d.doc, &ListName, &all), PDResultOK);
  // Without this check an empty enumeration would let the loops below pass without testing
  // anything.
  ASSERT_FALSE(all.names.empty());
  for (const auto& name : all.names) {
    const fs::path target = WorkDir() / ("one-" + fs::path(name).string());
    EXPECT_EQ(PD(PDDocSaveAttachmentToFile)(d.doc, name.c_str(), W(target).c_str()), PDResultOK);
    const fs::path theirs = dir / fs::path(name);
    EXPECT_TRUE(ReadBytes(target) == ReadBytes(theirs)) << theirs;
    uint32_t size[2] = {0, 0};
    EXPECT_EQ(PD(PDDocGetAttachmentFileSize)(d.doc, name.c_str(), size), PDResultOK);
    EXPECT_EQ(size[0], uint32_t(fs::file_size(theirs)));
  }
  // The dates as qpdf lists them.
  std::istringstream verbose(
      Qpdf({"--list-attachments", "--verbose", (corpus / "embedded_attachments.pdf").string()}));
  std::map<std::string, std::pair<std::string, std::string>> dates;
  std::string line, current;
  while (std::getline(verbose, line)) {
    // A line that starts an attachment isn't indented and has " -> " behind the name. The indented
    // lines after it belong to that attachment until the next such line.
    if (!line.empty() && line[0] != ' ' && line.find(" -> ") != std::string::npos) {
      current = line.substr(0, line.find(" -> "));
    } else if (const auto at = line.find("creation date: "); at != std::string::npos) {
      // 15 is the length of "creation date: ", and 19 further down that of "modification date: ",
      // so what remains is the date itself.
      dates[current].first = DateFields(line.substr(at + 15));
    } else if (const auto at = line.find("modification date: "); at != std::string::npos) {
      dates[current].second = DateFields(line.substr(at + 19));
    }
  }
  // An entry arises only when a date line is found, so equal sizes mean that qpdf gave dates for
  // as many names as the table listed.
  ASSERT_EQ(dates.size(), all.names.size());
  for (const auto& name : all.names) {
    const std::string narrow = fs::path(name).string();
    ASSERT_TRUE(dates.count(narrow)) << narrow;
    SLDateTime created{}, modified{};
    EXPECT_EQ(PD(PDDocGetAttachmentCreateDate)(d.doc, name.c_str(), &created), PDResultOK);
    EXPECT_EQ(PD(PDDocGetAttachmentModDate)(d.doc, name.c_str(), &modified), PDResultOK);
    EXPECT_EQ(DateFields(created), dates[narrow].first) << narrow;
    EXPECT_EQ(DateFields(modified), dates[narrow].second) << narrow;
  }
  // The damaged siblings give a result, never a crash.
  for (const char* damaged : {"embedded_attachments_invalid_data.pdf", "embedded_attachments_invalid_types.pdf"}) {
    Doc bad(corpus / damaged);
    // Doc has already recorded a failed open as a test failure; this just avoids calls on a null
    // document.
    if (!bad.doc) continue;
    Listed names;
    const int32_t listed = PD(PDDocEnumAttachments)(bad.doc, &ListName, &names);
    // Either a full listing or a missing-object result is acceptable for a damaged file. The test
    // is about getting a defined answer, not about which names come out.
    EXPECT_TRUE(listed == PDResultOK || listed == PDResultMissingObject) << damaged << " " << listed;
    for (const auto& name : names.names) {
      // filename() drops folder parts from a name stored in the file, so the output lands directly
      // in the work folder.
      const fs::path target = WorkDir() / ("damaged-" + fs::path(name).filename().string());
      const int32_t r = PD(PDDocSaveAttachmentToFile)(bad.doc, name.c_str(), W(target).c_str());
      EXPECT_TRUE(r == PDResultOK || r == PDResultCopyFailed || r == PDResultNotFound) << r;
    }
  }
}

TEST(StructureFileSpecs, KindsPathsAndDescriptions) {
  _PDFileSpecRec* url = nullptr;
  _PDFileSpecRec* plain = nullptr;
  // File specifications are made without a document, so this test opens none.
  ASSERT_EQ(PD(PDFileSpecCreate)(Atom("URL"), L"http://x.test/a", &url), PDResultOK);
  ASSERT_EQ(PD(PDFileSpecCreate)(Atom("DOS"), L"/tmp/a.txt", &plain), PDResultOK);
  // plain already holds a handle. The refused create must leave it alone, since the lines below go
  // on using it.
  EXPECT_EQ(PD(PDFileSpecCreate)(0, nullptr, &plain), PDResultInvalidArgument);
  uint32_t fsAtom = 0;
  EXPECT_EQ(PD(PDFileSpecGetFileSystem)(url, &fsAtom), PDResultOK);
  EXPECT_EQ(fsAtom, Atom("URL"));
  EXPECT_EQ(PD(PDFileSpecGetFileSystem)(plain, &fsAtom), PDResultOK);
  // Of the two names given at creation only URL reads back; a specification made with DOS answers
  // 0xFFFFFFFF. Setting URL later does take effect.
  EXPECT_EQ(fsAtom, 0xFFFFFFFFu);
  EXPECT_EQ(PD(PDFileSpecSetFileSystem)(plain, Atom("URL")), PDResultOK);
  EXPECT_EQ(PD(PDFileSpecGetFileSystem)(plain, &fsAtom), PDResultOK);
  EXPECT_EQ(fsAtom, Atom("URL"));
  wchar_t buffer[32];
  uint32_t n = 0;
  // The same pair of refusals as for scripts: null with a size other than 0 is invalid, and a size
  // of 0 is too small but reports the 15 characters needed.
  EXPECT_EQ(PD(PDFileSpecGetPath)(url, nullptr, 1, &n), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDFileSpecGetPath)(url, buffer, 0, &n), PDResultBufferTooSmall);
  EXPECT_EQ(n, 15u);
  EXPECT_EQ(PD(PDFileSpecSetPath)(url, nullptr, 2), PDResultInvalidArgument);
  // The length 4 cuts the text after "desc".
  EXPECT_EQ(PD(PDFileSpecSetDesc)(url, L"desc-more", 4), PDResultOK);
  EXPECT_EQ(PD(PDFileSpecGetDesc)(url, buffer, 32, &n), PDResultOK);
  EXPECT_EQ(std::wstring(buffer, n), L"desc");
  PD(PDFileSpecRelease)(url);
  PD(PDFileSpecRelease)(plain);
}

// ------------------------------------------------------------ optional content

const std::vector<std::string> kLayers = {
    "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [4 0 R 5 0 R 6 0 R 7 0 R] /D << /BaseState /OFF "
    "/ON [4 0 R] /OFF [5 0 R] /Order [4 0 R [(Label) 5 0 R [6 0 R]] 7 0 R] /RBGroups [[6 0 R 7 0 R]] >> >> >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
    "<< /Type /OCG /Name (A) >>",
    "<< /Type /OCG /Name (B) >>",
    "<< /Type /OCG /Name (C) >>",
    "<< /Type /OCG /Name (D) >>",
};

// Releases an order node at the end of the scope, null included. Its h is filled directly or
// through its address, and like Bm it must not be copied or have a held handle written over.
struct Node {
  _PDOCOrderNodeRec* h = nullptr;
  ~Node() { PD(PDOCOrderNodeRelease)(h); }
};

// Returns a new reference, so the caller puts it in a Node or releases it. A wrong index or kind
// fails here and gives null.
_PDOCOrderNodeRec* ChildAt(_PDOCOrderNodeRec* array, int32_t i) {
  _PDOCOrderNodeRec* c = nullptr;
  EXPECT_EQ(PD(PDOCOrderNodeArrayGetChild)(array, i, &c), PDResultOK);
  return c;
}

_PDOCGRec* GroupOf(_PDOCOrderNodeRec* leaf) {
  _PDOCGRec* g = nullptr;
  EXPECT_EQ(PD(PDOCOrderNodeOCGGetOCG)(leaf, &g), PDResultOK);
  return g;
}

// The buffer holds 16 characters, enough for the group names used here; a longer one would fail
// the check. The length bounds the copy, so no terminator is needed.
std::wstring NameOf(_PDOCGRec* g) {
  wchar_t b[16];
  uint32_t n = 0;
  EXPECT_EQ(PD(PDOCGGetName)(g, b, 16, &n), PDResultOK);
  return std::wstring(b, n);
}

// "name=state" per group leaf of the order tree, walked in order.
std::string States(_PDOCConfigRec* config) {
  Node order;
  EXPECT_EQ(PD(PDOCConfigGetOrder)(config, &order.h), PDResultOK);
  std::string out;
  // An explicit stack instead of recursion. Each entry holds its own reference, so the top node is
  // acquired once more, apart from the one that order releases.
  std::vector<_PDOCOrderNodeRec*> pending{PD(PDOCOrderNodeAcquire)(order.h)};
  while (!pending.empty()) {
    _PDOCOrderNodeRec* n = pending.back();
    pending.pop_back();
    // The kinds as used here: 0 is an array, 1 a label and 2 a group.
    int32_t type = -1;
    PD(PDOCOrderNodeGetType)(n, &type);
    if (type == 0) {
      int32_t count = 0;
      PD(PDOCOrderNodeArrayGetNumChildren)(n, &count);
      // Pushed last to first, so the first child is popped first and the output follows the order
      // of the file.
      for (int32_t i = count - 1; i >= 0; --i) pending.push_back(ChildAt(n, i));
    } else if (type == 2) {
      _PDOCGRec* g = GroupOf(n);
      // Starts at 9 so that a state which was never written would show in the text.
      uint8_t on = 9;
      EXPECT_EQ(PD(PDOCConfigGetOCGState)(config, g, &on), PDResultOK);
      // Uses just the first letter of the name, so a group renamed from A to Alpha still prints as
      // "A".
      out += std::string(1, char(NameOf(g)[0])) + "=" + std::to_string(on) + " ";
      PD(PDOCGRelease)(g);
    } else {
      out += "label ";
    }
    PD(PDOCOrderNodeRelease)(n);
  }
  return out;
}

TEST(StructureOptionalContent, OrderStatesRadioGroupsAndSave) {
  const fs::path path = WritePdf("layers.pdf", kLayers);
  Doc d(path);
  _PDOCConfigRec* config = nullptr;
  ASSERT_EQ(PD(PDDocGetOCConfig)(d.doc, &config), PDResultOK);
  ASSERT_NE(config, nullptr);
  // C and D are in neither the /ON nor the /OFF list, so they take the base state, which is off.
  // The inner arrays print nothing themselves; only their contents appear.
  EXPECT_EQ(States(config), "A=1 label B=0 C=0 D=0 ");
  Node order;
  ASSERT_EQ(PD(PDOCConfigGetOrder)(config, &order.h), PDResultOK);
  int32_t count = 0;
  EXPECT_EQ(PD(PDOCOrderNodeArrayGetNumChildren)(order.h, &count), PDResultOK);
  // Group A, the array that starts with the label, and group D. That makes 3 the first index out
  // of range below.
  EXPECT_EQ(count, 3);
  _PDOCOrderNodeRec* out = nullptr;
  for (int32_t bad : {-1, 3, INT_MAX})
    EXPECT_EQ(PD(PDOCOrderNodeArrayGetChild)(order.h, bad, &out), PDResultIndexOutOfRange) << bad;
  Node a{ChildAt(order.h, 0)}, inner{ChildAt(order.h, 1)}, dNode{ChildAt(order.h, 2)};
  // In the inner array the label is at 0, group B at 1 and the array holding C at 2.
  Node label{ChildAt(inner.h, 0)}, cArray{ChildAt(inner.h, 2)};
  Node c{ChildAt(cArray.h, 0)};
  // Wrong kinds.
  EXPECT_EQ(PD(PDOCOrderNodeLabelSetText)(order.h, L"x", 1), PDResultWrongKind);
  EXPECT_EQ(PD(PDOCOrderNodeArrayGetNumChildren)(a.h, &count), PDResultWrongKind);
  // The node is a label and the group is null. The result is the one for a bad argument, so null
  // is noticed before the kind.
  EXPECT_EQ(PD(PDOCOrderNodeOCGSetOCG)(label.h, nullptr), PDResultInvalidArgument);
  wchar_t text[16];
  uint32_t n = 0;
  EXPECT_EQ(PD(PDOCOrderNodeLabelGetText)(label.h, text, 16, &n), PDResultOK);
  EXPECT_EQ(std::wstring(text, n), L"Label");
  // The same group from two order nodes is equal.
  _PDOCGRec* g1 = GroupOf(a.h);
  // A second handle to the same node leads to a second group handle, so the comparison below can't
  // pass on equal node handles alone.
  Node again{ChildAt(order.h, 0)};
  _PDOCGRec* g2 = GroupOf(again.h);
  EXPECT_TRUE(PD(PDOCGIsEqual)(g1, g2));
  _PDOCGRec* gc = GroupOf(c.h);
  _PDOCGRec* gd = GroupOf(dNode.h);
  EXPECT_FALSE(PD(PDOCGIsEqual)(g1, gc));
  // A radio group: one on turns the other off.
  d.Clear();
  // C and D form the radio group. Turning C on leaves D off, and turning D on afterwards switches
  // C off, while A and B stay as they are.
  EXPECT_EQ(PD(PDOCConfigSetOCGState)(config, gc, 1), PDResultOK);
  EXPECT_TRUE(d.Modified());
  EXPECT_EQ(States(config), "A=1 label B=0 C=1 D=0 ");
  EXPECT_EQ(PD(PDOCConfigSetOCGState)(config, gd, 1), PDResultOK);
  EXPECT_EQ(States(config), "A=1 label B=0 C=0 D=1 ");
  // A is in no radio group. It is turned off here so that the saved state differs from the
  // original file.
  EXPECT_EQ(PD(PDOCConfigSetOCGState)(config, g1, 0), PDResultOK);
  // Names, new nodes and refusals: below itself, too deep.
  EXPECT_EQ(PD(PDOCGSetName)(g1, L"Alpha", 5), PDResultOK);
  // Null text gives an empty label and not a failure. A group node without a group is refused, as
  // the check before saving shows.
  Node made{PD(PDOCOrderNodeLabelCreate)(nullptr)};
  EXPECT_EQ(PD(PDOCOrderNodeLabelGetText)(made.h, text, 16, &n), PDResultOK);
  EXPECT_EQ(n, 0u);
  Node appended{PD(PDOCOrderNodeLabelCreate)(L"Tail")};
  // An index past the end appends, so "Tail" becomes the fourth child. In the reopened file it is
  // the last label.
  EXPECT_EQ(PD(PDOCOrderNodeArrayInsertChild)(order.h, 99, appended.h), PDResultOK);
  // inner is a child of order, so this would close a loop; the next line tries order inside
  // itself.
  EXPECT_EQ(PD(PDOCOrderNodeArrayInsertChild)(inner.h, 0, order.h), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDOCOrderNodeArrayAppendChild)(order.h, order.h), PDResultInvalidArgument);
  Node chain{PD(PDOCOrderNodeArrayCreate)()};
  // tip holds a reference of its own, apart from the one in chain. In the loop the parent takes
  // next in, the old tip is released, and the reference from creating next moves on to tip.
  _PDOCOrderNodeRec* tip = PD(PDOCOrderNodeAcquire)(chain.h);
  for (int i = 0; i < 70; ++i) {
    _PDOCOrderNodeRec* next = PD(PDOCOrderNodeArrayCreate)();
    EXPECT_EQ(PD(PDOCOrderNodeArrayAppendChild)(tip, next), PDResultOK);
    PD(PDOCOrderNodeRelease)(tip);
    tip = next;
  }
  PD(PDOCOrderNodeRelease)(tip);
  // With 70 arrays below it the chain is too deep and is refused as a whole. The count after it is
  // still 4: the three original children and "Tail".
  EXPECT_EQ(PD(PDOCOrderNodeArrayAppendChild)(order.h, chain.h), PDResultInvalidArgument);
  EXPECT_EQ(PD(PDOCOrderNodeArrayGetNumChildren)(order.h, &count), PDResultOK);
  EXPECT_EQ(count, 4);
  // Group C now has two leaves, this one at the front and the one in the nested array. Both show
  // the same state in the reopened file.
  Node leaf{PD(PDOCOrderNodeOCGCreate)(gc)};
  EXPECT_EQ(PD(PDOCOrderNodeArrayInsertChild)(order.h, 0, leaf.h), PDResultOK);
  EXPECT_EQ(PD(PDOCOrderNodeOCGCreate)(nullptr), nullptr);

  const fs::path saved = WorkDir() / "layers-saved.pdf";
  ASSERT_EQ(Save(d.doc, saved), PDResultOK);
  EXPECT_EQ(RunTool({"qpdf", "--check", saved.string()}).status, 0);
  // Released before reopening because config is used again for the second document and would
  // otherwise lose its reference.
  for (auto* g : {g1, g2, gc, gd}) PD(PDOCGRelease)(g);
  PD(PDOCConfigRelease)(config);

  Doc reopened(saved);
  ASSERT_EQ(PD(PDDocGetOCConfig)(reopened.doc, &config), PDResultOK);
  ASSERT_NE(config, nullptr);
  // In order: the added C, the renamed A now off, the label, B, the original C, D on from the
  // radio group, and the added "Tail".
  EXPECT_EQ(States(config), "C=0 A=0 label B=0 C=0 D=1 label ");
  Node o2;
  PD(PDOCConfigGetOrder)(config, &o2.h);
  // Index 1, since the leaf for C was put in front of it.
  Node first2{ChildAt(o2.h, 1)};
  _PDOCGRec* renamed = GroupOf(first2.h);
  EXPECT_EQ(NameOf(renamed), L"Alpha");
  PD(PDOCGRelease)(renamed);
  PD(PDOCConfigRelease)(config);
}

// Memberships of form XObjects under each policy and a visibility
// expression, before and after a group's state changes.
TEST(StructureOptionalContent, MembershipsFollowThePolicyTable) {
  // Completes the dictionary that each form's body opens with its own /OC entry, then adds an
  // empty stream to match /Length 0.
  const std::string form = " /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 0 >>\nstream\n\nendstream";
  const std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [4 0 R 5 0 R] /D << /ON [4 0 R] /OFF [5 0 R] "
      "/Order [4 0 R 5 0 R] >> >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 6 0 R /Resources << /XObject << "
      "/F1 7 0 R /F2 8 0 R /F3 9 0 R /F4 10 0 R /F5 11 0 R /F6 12 0 R >> >> >>",
      "<< /Type /OCG /Name (A) >>",
      "<< /Type /OCG /Name (B) >>",
      "<< /Length 41 >>\nstream\n/F1 Do /F2 Do /F3 Do /F4 Do /F5 Do /F6 Do\nendstream",
      "<< /OC << /Type /OCMD /OCGs [4 0 R 5 0 R] /P /AllOn >>" + form,
      "<< /OC << /Type /OCMD /OCGs [4 0 R 5 0 R] /P /AllOff >>" + form,
      "<< /OC << /Type /OCMD /OCGs [4 0 R 5 0 R] /P /AnyOn >>" + form,
      "<< /OC << /Type /OCMD /OCGs [4 0 R 5 0 R] /P /AnyOff >>" + form,
      "<< /OC << /Type /OCMD /VE [/And 4 0 R [/Not 5 0 R]] >>" + form,
      "<< /OC 5 0 R" + form,
  };
  Doc d(WritePdf("memberships.pdf", bodies));
  _PDOCConfigRec* config = nullptr;
  ASSERT_EQ(PD(PDDocGetOCConfig)(d.doc, &config), PDResultOK);
  ASSERT_NE(config, nullptr);
  Node order;
  ASSERT_EQ(PD(PDOCConfigGetOrder)(config, &order.h), PDResultOK);
  Node bLeaf{ChildAt(order.h, 1)};
  _PDOCGRec* b = GroupOf(bLeaf.h);
  _PDPageRec* page = nullptr;
  ASSERT_EQ(PD(PDDocAcquirePage)(d.doc, 0, &page), PDResultOK);
  _PDEContentRec* content = nullptr;
  ASSERT_EQ(PR(PDPageGetReadOnlyContent)(page, &content), PDResultOK);
  // Filled in the order the page draws F1 to F6, so position i here is also the digit at position
  // i in the strings below.
  std::vector<_PDOCMDRec*> memberships;
  for (int32_t i = 0; i < 6; ++i) {
    _PDEElementRec* e = nullptr;
    ASSERT_EQ(PR(PDEContentGetElement)(content, i, &e), PDResultOK);
    _PDEXObjectRec* x = nullptr;
    ASSERT_EQ(PR(PDEXObjectElementGetXObject)(e, &x), PDResultOK);
    _PDOCMDRec* m = nullptr;
    EXPECT_EQ(PR(PDEFormXObjectGetOCMD)(x, &m), PDResultOK);
    // The sixth form's /OC names a group directly and not a membership dictionary, yet a
    // membership handle is expected for it too.
    EXPECT_NE(m, nullptr) << i;
    memberships.push_back(m);
    // The element and its XObject are released at once; the membership is kept and still has to
    // answer further down.
    PR(PDEXObjectRelease)(x);
    PR(PDEElementRelease)(e);
  }
  auto visible = [&] {
    std::string out;
    for (_PDOCMDRec* m : memberships) {
      uint8_t v = 9;
      EXPECT_EQ(PD(PDOCMDIsVisible)(m, config, &v), PDResultOK);
      out += char('0' + v);
    }
    return out;
  };
  // A on, B off: AllOn, AllOff, AnyOn, AnyOff, A and not B, B alone.
  EXPECT_EQ(visible(), "001110");
  ASSERT_EQ(PD(PDOCConfigSetOCGState)(config, b, 1), PDResultOK);
  // With both on, the first, third and last turn visible and the others hide. The memberships were
  // fetched before the change, so they have to use the current state.
  EXPECT_EQ(visible(), "101001");
  for (_PDOCMDRec* m : memberships) PD(PDOCMDRelease)(m);
  PR(PDEContentRelease)(content);
  PD(PDPageRelease)(page);
  PD(PDOCGRelease)(b);
  PD(PDOCConfigRelease)(config);
}

// A marked-content container under /OC and an image XObject with /OC: their
// memberships read through the content table follow the group states.
TEST(StructureOptionalContent, ContainerAndImageMembershipsFollowTheStates) {
  const std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [4 0 R 5 0 R] /D << /ON [4 0 R] /OFF [5 0 R] "
      "/Order [4 0 R 5 0 R] >> >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 6 0 R /Resources << /XObject << "
      "/Im1 7 0 R >> /Properties << /MC0 5 0 R /MC1 8 0 R >> >> >>",
      "<< /Type /OCG /Name (A) >>",
      "<< /Type /OCG /Name (B) >>",
      "<< /Length 67 >>\nstream\n/OC /MC0 BDC 0 0 5 5 re f EMC /Im1 Do /OC /MC1 BDC 0 0 5 5 re f EMC\n"
      "endstream",
      "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
      "/OC << /Type /OCMD /OCGs [4 0 R 5 0 R] /P /AllOn >> /Length 1 >>\nstream\n\x80\nendstream",
      "<< /Type /OCMD /OCGs [4 0 R 5 0 R] /P /AnyOff >>",
  };
  // On the heap so that the last part can ask the kept handles after the document is closed.
  auto* d = new Doc(WritePdf("container-image-oc.pdf", bodies));
  _PDOCConfigRec* config = nullptr;
  ASSERT_EQ(PD(PDDocGetOCConfig)(d->doc, &config), PDResultOK);
  ASSERT_NE(config, nullptr);
  Node order;
  ASSERT_EQ(PD(PDOCConfigGetOrder)(config, &order.h), PDResultOK);
  Node aLeaf{ChildAt(order.h, 0)}, bLeaf{ChildAt(order.h, 1)};
  _PDOCGRec* a = GroupOf(aLeaf.h);
  _PDOCGRec* b = GroupOf(bLeaf.h);
  _PDPageRec* page = nullptr;
  ASSERT_EQ(PD(PDDocAcquirePage)(d->doc, 0, &page), PDResultOK);
  _PDEContentRec* content = nullptr;
  ASSERT_EQ(PR(PDPageGetReadOnlyContent)(page, &content), PDResultOK);
  std::vector<_PDOCMDRec*> memberships;
  std::vector<_PDEElementRec*> elements;
  // The page draws a marked container, the image and a second container, in this order. A failed
  // kind check stops the test before a handle goes to a call meant for another kind.
  const PDEElementType kinds[] = {PDEElementContainer, PDEElementXObject, PDEElementContainer};
  for (int32_t i = 0; i < 3; ++i) {
    _PDEElementRec* e = nullptr;
    ASSERT_EQ(PR(PDEContentGetElement)(content, i, &e), PDResultOK);
    PDEElementType type{};
    ASSERT_EQ(PR(PDEElementGetType)(e, &type), PDResultOK);
    ASSERT_EQ(type, kinds[i]) << i;
    _PDOCMDRec* m = nullptr;
    // A container answers for its membership itself, while the image is reached through its
    // element's XObject.
    if (type == PDEElementContainer) {
      EXPECT_EQ(PR(PDEContainerGetOCMD)(e, &m), PDResultOK);
    } else {
      _PDEXObjectRec* x = nullptr;
      ASSERT_EQ(PR(PDEXObjectElementGetXObject)(e, &x), PDResultOK);
      EXPECT_EQ(PR(PDEImageXObjectGetOCMD)(x, &m), PDResultOK);
      PR(PDEXObjectRelease)(x);
    }
    EXPECT_NE(m, nullptr) << i;
    memberships.push_back(m);
    elements.push_back(e);
  }
  // Each membership, and the element's own answer, which must agree.
  auto visible = [&] {
    std::string out;
    for (size_t i = 0; i < memberships.size(); ++i) {
      // Both start at 9, so an answer that wasn't written appears as 9 in the string.
      uint8_t v = 9, e = 9;
      EXPECT_EQ(PD(PDOCMDIsVisible)(memberships[i], config, &v), PDResultOK);
      EXPECT_EQ(PR(PDOCConfigIsElementVisible)(config, elements[i], &e), PDResultOK);
      EXPECT_EQ(v, e) << i;
      out += char('0' + v);
    }
    return out;
  };
  // B alone, A and B all on, any off: A on and B off, then B on, then A off.
  EXPECT_EQ(visible(), "001");
  ASSERT_EQ(PD(PDOCConfigSetOCGState)(config, b, 1), PDResultOK);
  EXPECT_EQ(visible(), "110");
  ASSERT_EQ(PD(PDOCConfigSetOCGState)(config, a, 0), PDResultOK);
  // With A off and B on, the image alone is hidden, as it needs both.
  EXPECT_EQ(visible(), "101");
  // Content and page go before the document closes. The memberships, elements, groups and the
  // configuration are held beyond it.
  PR(PDEContentRelease)(content);
  PD(PDPageRelease)(page);
  // Once the document is gone, its configuration answers 2.
  delete d;
  for (size_t i = 0; i < memberships.size(); ++i) {
    uint8_t v = 9, e = 9;
    EXPECT_EQ(PD(PDOCMDIsVisible)(memberships[i], config, &v), PDResultMissingObject);
    EXPECT_EQ(PR(PDOCConfigIsElementVisible)(config, elements[i], &e), PDResultMissingObject);
    // 9 + 9: neither call may write to its out value when it fails.
    EXPECT_EQ(v + e, 18);
    PD(PDOCMDRelease)(memberships[i]);
    PR(PDEElementRelease)(elements[i]);
  }
  PD(PDOCGRelease)(a);
  PD(PDOCGRelease)(b);
  PD(PDOCConfigRelease)(config);
}

// Labels of the arrays down the order tree's first-array chain: "L0 L1 ...".
std::vector<std::wstring> ChainLabels(_PDOCConfigRec* config) {
  std::vector<std::wstring> labels;
  Node order;
  EXPECT_EQ(PD(PDOCConfigGetOrder)(config, &order.h), PDResultOK);
  // Holds a reference of its own besides the one in order. Without an order the loop doesn't run
  // and the list is empty.
  _PDOCOrderNodeRec* at = order.h ? PD(PDOCOrderNodeAcquire)(order.h) : nullptr;
  while (at) {
    int32_t count = 0;
    PD(PDOCOrderNodeArrayGetNumChildren)(at, &count);
    _PDOCOrderNodeRec* next = nullptr;
    for (int32_t i = 0; i < count; ++i) {
      Node c{ChildAt(at, i)};
      int32_t type = -1;
      PD(PDOCOrderNodeGetType)(c.h, &type);
      if (type == 1) {
        wchar_t text[16];
        uint32_t n = 0;
        if (PD(PDOCOrderNodeLabelGetText)(c.h, text, 16, &n) == PDResultOK) labels.emplace_back(text, n);
      } else if (type == 0 && !next) {
        // c releases its reference at the end of this pass, so the array to go down into has to be
        // acquired here. The first one found is taken, and the remaining children are still read
        // for labels.
        next = PD(PDOCOrderNodeAcquire)(c.h);
      }
    }
    PD(PDOCOrderNodeRelease)(at);
    at = next;
  }
  return labels;
}

// An /Order 10,000 arrays deep, each array an object of its own: read to
// the loader's 64 levels, walked without recursion, saved so that qpdf
// finds the file sound and the reopened file reads the same 64 levels.
TEST(StructureOptionalContent, OrderTenThousandArraysDeep) {
  constexpr int kDepth = 10000;
  constexpr size_t kLoaderLevels = 64;
  // These are objects 1 to 4, so array i is object 5 + i and points on to 6 + i. The last array
  // has no such reference.
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [4 0 R] /D << /Order 5 0 R >> >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
      "<< /Type /OCG /Name (A) >>"};
  for (int i = 0; i < kDepth; ++i) {
    // Array i holds the group, the label "Li" and the next array, so the labels read back tell how
    // many levels were loaded.
    std::string body = "[4 0 R (L" + std::to_string(i) + ")";
    if (i + 1 < kDepth) body += " " + std::to_string(6 + i) + " 0 R";
    bodies.push_back(body + "]");
  }
  std::vector<std::wstring> expected;
  // L0 to L63: the levels kept are the outermost 64.
  for (size_t i = 0; i < kLoaderLevels; ++i) expected.push_back(L"L" + std::to_wstring(i));
  Doc d(WritePdf("deep-order.pdf", bodies));
  _PDOCConfigRec* config = nullptr;
  ASSERT_EQ(PD(PDDocGetOCConfig)(d.doc, &config), PDResultOK);
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(ChainLabels(config), expected);
  // A state change makes the save write the configuration anew.
  Node order;
  ASSERT_EQ(PD(PDOCConfigGetOrder)(config, &order.h), PDResultOK);
  // The group is the first element of the top array, so it can be reached without going down the
  // chain.
  Node leaf{ChildAt(order.h, 0)};
  _PDOCGRec* a = GroupOf(leaf.h);
  ASSERT_EQ(PD(PDOCConfigSetOCGState)(config, a, 0), PDResultOK);
  PD(PDOCGRelease)(a);
  PD(PDOCConfigRelease)(config);
  const fs::path saved = WorkDir() / "deep-order-saved.pdf";
  ASSERT_EQ(Save(d.doc, saved), PDResultOK);
  const ToolRun check = RunTool({"qpdf", "--check", saved.string()});
  // The tool's own output is attached, so a failure shows what it found wrong.
  EXPECT_EQ(check.status, 0) << check.out;
  Doc reopened(saved);
  ASSERT_EQ(PD(PDDocGetOCConfig)(reopened.doc, &config), PDResultOK);
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(ChainLabels(config), expected);
  PD(PDOCConfigRelease)(config);
}

// One object of arrays nested 10,000 deep: qpdf refuses the file, and our
// parser refuses the object, without running out of stack.
TEST(StructureOptionalContent, OneObjectNestedTenThousandDeepIsRefused) {
  constexpr int kDepth = 10000;
  std::string order;
  for (int i = 0; i < kDepth; ++i) order += "[4 0 R ";
  for (int i = 0; i < kDepth; ++i) order += "]";
  // The nested arrays sit in object 5, referred to as /D, and not in the catalogue. When that
  // object is refused, the catalogue, the pages and the group can still be read.
  const fs::path path = WritePdf(
      "deep-order-one.pdf", {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [4 0 R] /D 5 0 R >> >>",
                             "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>", "<< /Type /OCG /Name (A) >>",
                             "<< /Order " + order + " >>"});
  EXPECT_NE(RunTool({"qpdf", "--check", path.string()}).status, 0);
  // The file opens; the configuration is read without its order.
  Doc d(path);
  ASSERT_NE(d.doc, nullptr);
  _PDOCConfigRec* config = nullptr;
  ASSERT_EQ(PD(PDDocGetOCConfig)(d.doc, &config), PDResultOK);
  ASSERT_NE(config, nullptr);
  Node read;
  EXPECT_EQ(PD(PDOCConfigGetOrder)(config, &read.h), PDResultOK);
  int32_t count = 0;
  // The order may come back as null or as an empty array. Both pass, since count stays 0 unless
  // children are reported.
  if (read.h) {
    EXPECT_EQ(PD(PDOCOrderNodeArrayGetNumChildren)(read.h, &count), PDResultOK);
  }
  EXPECT_EQ(count, 0);
  PD(PDOCConfigRelease)(config);
}

TEST(StructureOptionalContent, NoOptionalContentAndClosedDocument) {
  Doc plain(WritePdf("no-layers.pdf", kTwoPages));
  // Not null to begin with, so the check proves that a document without layers sets it to null
  // while still reporting success.
  _PDOCConfigRec* config = reinterpret_cast<_PDOCConfigRec*>(1);
  EXPECT_EQ(PD(PDDocGetOCConfig)(plain.doc, &config), PDResultOK);
  EXPECT_EQ(config, nullptr);
  auto* d = new Doc(WritePdf("layers-closed.pdf", kLayers));
  ASSERT_EQ(PD(PDDocGetOCConfig)(d->doc, &config), PDResultOK);
  Node order;
  PD(PDOCConfigGetOrder)(config, &order.h);
  Node a{ChildAt(order.h, 0)};
  _PDOCGRec* g = GroupOf(a.h);
  // The configuration, the two order nodes and the group are still held, and each of the three
  // kinds has to answer that its document is missing.
  delete d;
  int32_t count = 0;
  uint32_t n = 0;
  uint8_t on = 0;
  EXPECT_EQ(PD(PDOCOrderNodeArrayGetNumChildren)(order.h, &count), PDResultMissingObject);
  EXPECT_EQ(PD(PDOCGGetName)(g, nullptr, 0, &n), PDResultMissingObject);
  EXPECT_EQ(PD(PDOCConfigGetOCGState)(config, g, &on), PDResultMissingObject);
  // Releasing after the close has to work here too, and the two nodes follow at the end of the
  // scope.
  PD(PDOCGRelease)(g);
  PD(PDOCConfigRelease)(config);
}

}  // namespace
