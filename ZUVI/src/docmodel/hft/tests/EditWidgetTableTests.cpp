// Text and choice widgets through the forms table, on the form fixture:
// keystrokes that change what a widget shows and not the saved value, hits
// and character quads in page space (also turned by 90 degrees), lines,
// top lines and scrolling, options and selections, and the drop-down list
// of a combo box where it opens.
#include <nlohmann/json.hpp>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "DocTableSupport.h"
#include "hft/WidgetScroll.h"
#include "support-proxy/atoms.h"

namespace fs = std::filesystem;
using namespace doctable;
using nlohmann::json;
using DazedIver::widgets::PDChoiceWidgetAnnotDoesNeedScroll;
using DazedIver::widgets::PDTextWidgetAnnotDoesNeedScroll;

namespace {

constexpr float kSlack = 0.01f;

// The form fixture with its page's widgets joined to their fields.
struct Form {
  _PDDocRec* doc = nullptr;
  _PDPageRec* page = nullptr;
  std::vector<_AFPDFieldRec*> fields;
  std::vector<_PDAnnotRec*> widgets;

  explicit Form(const fs::path& path) {
    doc = Open(path);
    EXPECT_NE(doc, nullptr) << path;
    if (!doc) return;
    PD(PDDocAcquirePage)(doc, 0, &page);
    int32_t annots = 0;
    PD(PDPageGetNumAnnots)(page, &annots);
  }
  ~Form() {
    for (auto* w : widgets) PD(PDAnnotRelease)(w);
    for (auto* f : fields) PF(AFPDFieldRelease)(f);
    if (page) PD(PDPageRelease)(page);
    if (doc) PD(PDDocClose)(doc);
  }
  _AFPDFieldRec* Field(const wchar_t* name) {
    _AFPDFieldRec* f = nullptr;
    EXPECT_EQ(PF(PDDocFindAFField)(doc, name, &f), PDResultOK);
    if (f) fields.push_back(f);
    return f;
  }
  // The field's first widget.
  _PDAnnotRec* Widget(const wchar_t* name) {
    _AFPDFieldRec* f = Field(name);
    _PDAnnotRec* w = nullptr;
    if (f) {
      EXPECT_EQ(PF(AFPDFieldGetWidget)(f, 0, &w), PDResultOK);
    }
    if (w) widgets.push_back(w);
    return w;
  }
  bool Modified() const {
    uint8_t m = 0;
    EXPECT_EQ(PD(PDDocIsModified)(doc, &m), PDResultOK);
    return m != 0;
  }
};

std::wstring ShownText(_PDAnnotRec* w, bool choice = false) {
  uint32_t size = 0;
  auto get = choice ? PF(PDChoiceWidgetAnnotGetText) : PF(PDTextWidgetAnnotGetText);
  const int32_t first = get(w, nullptr, 0, &size);
  EXPECT_EQ(first, size ? PDResultBufferTooSmall : PDResultOK);
  std::wstring text(size, L'\0');
  if (size) {
    EXPECT_EQ(get(w, text.data(), size, &size), PDResultOK);
  }
  return text;
}

SLQuad Quad(_PDAnnotRec* w, int32_t i) {
  SLQuad q{};
  EXPECT_EQ(PF(PDTextWidgetAnnotGetCharQuad)(w, i, &q), PDResultOK);
  return q;
}

// A point a share of the way along a quad's baseline, half way up.
SLPointF Along(const SLQuad& q, float share) {
  // p1 top left, p2 top right, p3 bottom left, p4 bottom right.
  const float bx = q.p3.x + (q.p4.x - q.p3.x) * share, by = q.p3.y + (q.p4.y - q.p3.y) * share;
  return SLPointF{bx + (q.p1.x - q.p3.x) / 2, by + (q.p1.y - q.p3.y) / 2};
}

int32_t Hit(_PDAnnotRec* w, SLPointF p) {
  int32_t i = -7;
  EXPECT_EQ(PF(PDTextWidgetAnnotHitTestChar)(w, &p, &i), PDResultOK);
  return i;
}

SLRectF RectOf(_PDAnnotRec* w) {
  SLRectF r{};
  EXPECT_EQ(PD(PDAnnotGetRect)(w, &r), PDResultOK);
  return r;
}

bool Inside(const SLQuad& q, const SLRectF& r) {
  const float l = std::min(r.x1, r.x2) - kSlack, rr = std::max(r.x1, r.x2) + kSlack;
  const float b = std::min(r.y1, r.y2) - kSlack, t = std::max(r.y1, r.y2) + kSlack;
  for (const SLPointF& p : {q.p1, q.p2, q.p3, q.p4})
    if (p.x < l || p.x > rr || p.y < b || p.y > t) return false;
  return true;
}

// Each character's quad inside the widget; its left third hits it, its
// right third the next position, the last character's the end of the text.
void CheckCharacters(_PDAnnotRec* w, const std::string& what) {
  const int32_t n = int32_t(ShownText(w).size());
  ASSERT_GT(n, 0) << what;
  const SLRectF rect = RectOf(w);
  for (int32_t i = 0; i < n; ++i) {
    const SLQuad q = Quad(w, i);
    EXPECT_TRUE(Inside(q, rect)) << what << " character " << i;
    EXPECT_EQ(Hit(w, Along(q, 1.0f / 6)), i) << what << " character " << i;
    EXPECT_EQ(Hit(w, Along(q, 5.0f / 6)), i + 1) << what << " character " << i;
  }
}

// The option rows met from the top of the widget down, in page space.
std::vector<int32_t> RowsDownwards(_PDAnnotRec* w) {
  const SLRectF r = RectOf(w);
  const float x = (r.x1 + r.x2) / 2;
  std::vector<int32_t> seen;
  for (float y = std::max(r.y1, r.y2) - 0.25f; y > std::min(r.y1, r.y2); y -= 0.5f) {
    const SLPointF p{x, y};
    int32_t i = -1;
    const int32_t result = PF(PDChoiceWidgetAnnotHitTestOption)(w, &p, &i);
    EXPECT_TRUE(result == PDResultOK || result == PDResultNotFound) << result;
    if (result == PDResultOK && (seen.empty() || seen.back() != i)) seen.push_back(i);
  }
  return seen;
}

std::map<std::string, json> QpdfFields(const fs::path& path) {
  const ToolRun q = RunTool({"qpdf", "--json=2", "--json-key=acroform", path.string()});
  const json j = json::parse(q.out, nullptr, false);
  std::map<std::string, json> byName;
  if (!j.is_object()) return byName;
  for (const auto& f : j["acroform"]["fields"]) byName[f["fullname"]] = f;
  return byName;
}

}  // namespace

TEST(EditWidgetTable, TheKindsAndArgumentsAreCheckedFirst) {
  Form f(Fixture("form-kinds.pdf"));
  _PDAnnotRec* text = f.Widget(L"address.home.city");
  _PDAnnotRec* list = f.Widget(L"list");
  _PDAnnotRec* box = f.Widget(L"agree");
  ASSERT_TRUE(text && list && box);
  _PDAnnotRec* link = nullptr;
  PDLinkAnnotCreateParams params{};
  params.rect = SLRectF{0, 0, 10, 10};
  uint32_t linkAtom = 0;
  ASSERT_EQ(SLGetAtomFromString("Link", &linkAtom), 0);
  ASSERT_EQ(PD(PDAnnotCreate)(f.doc, linkAtom, &params, &link), PDResultOK);
  int32_t i = 0;
  uint32_t size = 0;
  float spacing = 0;
  SLQuad q{};
  const SLPointF p{60, 330};
  wchar_t buffer[4];
  // Text functions on a choice widget and a button, and the reverse.
  for (_PDAnnotRec* other : {list, box, link}) {
    EXPECT_EQ(PF(PDTextWidgetAnnotGetNumLines)(other, &i), PDResultWrongKind);
    EXPECT_EQ(PF(PDTextWidgetAnnotKeystroke)(other, 0, 0, L"x", 1), PDResultWrongKind);
    EXPECT_EQ(PF(PDTextWidgetAnnotSetMaxLength)(other, 3), PDResultWrongKind);
  }
  for (_PDAnnotRec* other : {text, box, link}) {
    EXPECT_EQ(PF(PDChoiceWidgetAnnotGetNumOptions)(other, &i), PDResultWrongKind);
    EXPECT_EQ(PF(PDChoiceWidgetAnnotSetSelection)(other, 0), PDResultWrongKind);
    EXPECT_EQ(PF(PDChoiceWidgetAnnotHitTestOption)(other, &p, &i), PDResultWrongKind);
  }
  // Nulls: handles, out-parameters, texts with a length, buffers with room.
  EXPECT_EQ(PF(PDTextWidgetAnnotGetTopLine)(nullptr, &i), PDResultInvalidArgument);
  EXPECT_EQ(PF(PDTextWidgetAnnotGetTopLine)(text, nullptr), PDResultInvalidArgument);
  EXPECT_EQ(PF(PDTextWidgetAnnotKeystroke)(text, 0, 0, nullptr, 2), PDResultInvalidArgument);
  EXPECT_EQ(PF(PDTextWidgetAnnotSetText)(text, nullptr, 1), PDResultInvalidArgument);
  EXPECT_EQ(PF(PDTextWidgetAnnotGetText)(text, nullptr, 4, &size), PDResultInvalidArgument);
  EXPECT_EQ(PF(PDTextWidgetAnnotGetText)(text, buffer, 4, nullptr), PDResultInvalidArgument);
  EXPECT_EQ(PF(PDTextWidgetAnnotHitTestChar)(text, nullptr, &i), PDResultInvalidArgument);
  EXPECT_EQ(PF(PDTextWidgetAnnotGetCharQuad)(text, 0, nullptr), PDResultInvalidArgument);
  EXPECT_EQ(PF(PDTextWidgetAnnotGetLineSpacing)(text, nullptr), PDResultInvalidArgument);
  EXPECT_EQ(PF(PDChoiceWidgetAnnotGetText)(list, nullptr, 1, &size), PDResultInvalidArgument);
  EXPECT_EQ(PF(PDChoiceWidgetAnnotCreateComboDropdownList)(list, nullptr), PDResultInvalidArgument);
  // The text buffer rule: the size always, 10 when it does not fit.
  EXPECT_EQ(PF(PDTextWidgetAnnotGetText)(text, buffer, 4, &size), PDResultBufferTooSmall);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(ShownText(text), L"Berlin");
  // Indexes out of range are the layout's to answer: no failure, no read
  // outside it.
  for (int32_t index : {-1, 6, INT_MAX, INT_MIN}) {
    EXPECT_EQ(PF(PDTextWidgetAnnotGetCharQuad)(text, index, &q), PDResultOK) << index;
    EXPECT_EQ(PF(PDTextWidgetAnnotGetLineWithChar)(text, index, &i), PDResultOK) << index;
    EXPECT_EQ(PF(PDTextWidgetAnnotGetFirstCharOnLine)(text, index, &i), PDResultOK) << index;
  }
  EXPECT_EQ(PF(PDTextWidgetAnnotGetLineSpacing)(text, &spacing), PDResultOK);
  EXPECT_FLOAT_EQ(spacing, 10);
  PD(PDAnnotRelease)(link);
}

TEST(EditWidgetTable, KeystrokesChangeTheShownTextAndNotTheSavedValue) {
  const fs::path out = WorkDir() / "keystrokes.pdf";
  const fs::path committed = WorkDir() / "keystrokes-committed.pdf";
  {
    Form f(Fixture("form-kinds.pdf"));
    _PDAnnotRec* city = f.Widget(L"address.home.city");
    _PDAnnotRec* zip = f.Widget(L"zip");
    ASSERT_TRUE(city && zip);
    ASSERT_EQ(PD(PDDocSetModified)(f.doc, 0), PDResultOK);
    struct Case {
      int32_t start, end;
      const wchar_t* typed;
      const wchar_t* shown;
    };
    // On "Berlin": a range replaced, appends at and past the end, a range
    // reversed or from a negative start, a deletion alone.
    const Case cases[] = {{2, 4, L"XY", L"BeXYin"},    {6, 6, L"!", L"BeXYin!"},  {99, 3, L"?", L"BeXYin!?"},
                          {5, 2, L"", L"BeXYi"},       {-1, 0, L"z", L"BeXYiz"}, {0, INT_MAX, L"", L""},
                          {0, 0, L"Paris", L"Paris"}, {1, 3, L"", L"Pis"}};
    for (const Case& c : cases) {
      EXPECT_EQ(PF(PDTextWidgetAnnotKeystroke)(city, c.start, c.end, c.typed, uint32_t(wcslen(c.typed))),
                PDResultOK);
      EXPECT_EQ(ShownText(city), c.shown) << c.start << ".." << c.end;
    }
    EXPECT_FALSE(f.Modified());
    // MaxLen 5 on "12345": nothing fits; one deleted, then one of three.
    uint32_t max = 0;
    EXPECT_EQ(PF(PDTextWidgetAnnotGetMaxLength)(zip, &max), PDResultOK);
    EXPECT_EQ(max, 5u);
    EXPECT_EQ(PF(PDTextWidgetAnnotKeystroke)(zip, 5, 5, L"6", 1), PDResultOK);
    EXPECT_EQ(ShownText(zip), L"12345");
    EXPECT_EQ(PF(PDTextWidgetAnnotKeystroke)(zip, 4, 5, L"", 0), PDResultOK);
    EXPECT_EQ(PF(PDTextWidgetAnnotKeystroke)(zip, 4, 4, L"abc", 3), PDResultOK);
    EXPECT_EQ(ShownText(zip), L"1234a");
    // A smaller limit cuts the text; 0 lifts it.
    EXPECT_EQ(PF(PDTextWidgetAnnotSetMaxLength)(zip, 3), PDResultOK);
    EXPECT_EQ(ShownText(zip), L"123");
    EXPECT_TRUE(f.Modified());
    EXPECT_EQ(PF(PDTextWidgetAnnotSetMaxLength)(zip, 0), PDResultOK);
    EXPECT_EQ(PF(PDTextWidgetAnnotGetMaxLength)(zip, &max), PDResultOK);
    EXPECT_EQ(max, 0u);
    EXPECT_EQ(PF(PDTextWidgetAnnotKeystroke)(zip, 3, 3, L"4567", 4), PDResultOK);
    EXPECT_EQ(ShownText(zip), L"1234567");
    // SetText shows a text without committing it either.
    EXPECT_EQ(PF(PDTextWidgetAnnotSetText)(zip, L"999", 3), PDResultOK);
    EXPECT_EQ(ShownText(zip), L"999");
    ASSERT_EQ(Save(f.doc, out, PDSaveCopy), PDResultOK);
    ASSERT_EQ(PF(AFPDFieldSetValue)(f.Field(L"address.home.city"), L"Pis", 3, city), PDResultOK);
    ASSERT_EQ(Save(f.doc, committed, PDSaveCopy), PDResultOK);
  }
  auto before = QpdfFields(out);
  ASSERT_EQ(before.count("address.home.city"), 1u);
  EXPECT_EQ(before["address.home.city"]["value"], "u:Berlin");
  EXPECT_EQ(before["zip"]["value"], "u:12345");
  auto after = QpdfFields(committed);
  EXPECT_EQ(after["address.home.city"]["value"], "u:Pis");
  EXPECT_EQ(RunTool({"qpdf", "--check", committed.string()}).status, 0);
}

// In a multi-line field a point past a row's end stands before its break,
// and the right third of the text's last letter at the text's end.
TEST(EditWidgetTable, TheLastRowsLastLetterIsHitToTheEndOfTheText) {
  Form f(Fixture("form-kinds.pdf"));
  _PDAnnotRec* notes = f.Widget(L"notes");
  ASSERT_TRUE(notes);
  const std::wstring text = ShownText(notes);
  const size_t brk = text.find_first_of(L"\r\n");
  ASSERT_NE(brk, std::wstring::npos);
  const SLQuad first = Quad(notes, int32_t(brk) - 1);
  const SLPointF pastFirstRow{first.p2.x + 30, (first.p1.y + first.p3.y) / 2};
  EXPECT_EQ(Hit(notes, pastFirstRow), int32_t(brk));
  const int32_t n = int32_t(text.size());
  EXPECT_EQ(Hit(notes, Along(Quad(notes, n - 1), 5.0f / 6)), n);
  EXPECT_EQ(Hit(notes, Along(Quad(notes, n - 1), 1.0f / 6)), n - 1);
}

TEST(EditWidgetTable, CharactersAreHitAndBoundedInPageSpaceAlsoTurned) {
  Form f(Fixture("form-kinds.pdf"));
  _PDAnnotRec* city = f.Widget(L"address.home.city");
  _PDAnnotRec* total = f.Widget(L"total");
  ASSERT_TRUE(city && total);
  CheckCharacters(city, "city");
  // Turned by 90 degrees, a text that fits the 20 units across.
  ASSERT_EQ(PF(PDWidgetAnnotSetRotate)(total, 90), PDResultOK);
  ASSERT_EQ(PF(PDTextWidgetAnnotSetText)(total, L"a1", 2), PDResultOK);
  CheckCharacters(total, "total turned");
  // The turned text runs up the page.
  EXPECT_GT(Quad(total, 1).p3.y, Quad(total, 0).p3.y + 1);
  EXPECT_NEAR(Quad(total, 1).p3.x, Quad(total, 0).p3.x, kSlack);
}

TEST(EditWidgetTable, MultiLineTextScrollsByTopLine) {
  Form f(Fixture("form-kinds.pdf"));
  _PDAnnotRec* notes = f.Widget(L"notes");
  ASSERT_TRUE(notes);
  int32_t n = 0;
  ASSERT_EQ(PF(PDTextWidgetAnnotGetNumLines)(notes, &n), PDResultOK);
  EXPECT_EQ(n, 2);
  uint8_t scroll = 1;
  EXPECT_EQ(PDTextWidgetAnnotDoesNeedScroll(notes, &scroll), PDResultOK);
  EXPECT_EQ(scroll, 0);
  // Twenty lines of four characters each, a break ending each but the last.
  std::wstring text;
  for (int i = 0; i < 20; ++i) text += (i ? L"\r" : L"") + std::wstring(L"l") + wchar_t(L'a' + i) + L"x";
  ASSERT_EQ(PF(PDTextWidgetAnnotSetText)(notes, text.c_str(), uint32_t(text.size())), PDResultOK);
  ASSERT_EQ(PF(PDTextWidgetAnnotGetNumLines)(notes, &n), PDResultOK);
  EXPECT_EQ(n, 20);
  int32_t visible = 0;
  ASSERT_EQ(PF(PDTextWidgetAnnotGetNumVisibleLines)(notes, &visible), PDResultOK);
  // Rows of 10 in the 100 high box, less its inset.
  EXPECT_EQ(visible, 9);
  EXPECT_EQ(PDTextWidgetAnnotDoesNeedScroll(notes, &scroll), PDResultOK);
  EXPECT_EQ(scroll, 1);
  int32_t i = 0;
  for (int32_t line : {0, 1, 7, 19}) {
    EXPECT_EQ(PF(PDTextWidgetAnnotGetFirstCharOnLine)(notes, line, &i), PDResultOK);
    EXPECT_EQ(i, 4 * line) << line;
    EXPECT_EQ(PF(PDTextWidgetAnnotGetLineWithChar)(notes, 4 * line + 2, &i), PDResultOK);
    EXPECT_EQ(i, line);
  }
  // A top line taken; the line count itself is ignored.
  int32_t top = -1;
  EXPECT_EQ(PF(PDTextWidgetAnnotSetTopLine)(notes, 5), PDResultOK);
  EXPECT_EQ(PF(PDTextWidgetAnnotGetTopLine)(notes, &top), PDResultOK);
  EXPECT_EQ(top, 5);
  EXPECT_EQ(PF(PDTextWidgetAnnotSetTopLine)(notes, 20), PDResultOK);
  EXPECT_EQ(PF(PDTextWidgetAnnotSetTopLine)(notes, -1), PDResultOK);
  EXPECT_EQ(PF(PDTextWidgetAnnotGetTopLine)(notes, &top), PDResultOK);
  EXPECT_EQ(top, 5);
  // The top row of the widget now shows line 5: its first character.
  const SLRectF r = RectOf(notes);
  const SLPointF first{std::min(r.x1, r.x2) + 3.5f, std::max(r.y1, r.y2) - 6};
  EXPECT_EQ(Hit(notes, first), 4 * 5);
  float spacing = 0;
  EXPECT_EQ(PF(PDTextWidgetAnnotGetLineSpacing)(notes, &spacing), PDResultOK);
  EXPECT_FLOAT_EQ(spacing, 10);
}

TEST(EditWidgetTable, OptionsSelectionsAndListScrolling) {
  Form f(Fixture("form-kinds.pdf"));
  _AFPDFieldRec* listField = f.Field(L"list");
  _PDAnnotRec* list = f.Widget(L"list");
  _PDAnnotRec* pick = f.Widget(L"pick");
  ASSERT_TRUE(listField && list && pick);
  int32_t n = 0, sel = 7;
  EXPECT_EQ(PF(PDChoiceWidgetAnnotGetNumOptions)(list, &n), PDResultOK);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(PF(PDChoiceWidgetAnnotGetSelection)(list, &sel), PDResultOK);
  EXPECT_EQ(sel, 1);
  EXPECT_EQ(RowsDownwards(list), (std::vector<int32_t>{0, 1, 2}));
  ASSERT_EQ(PD(PDDocSetModified)(f.doc, 0), PDResultOK);
  EXPECT_EQ(PF(PDChoiceWidgetAnnotSetSelection)(list, 3), PDResultIndexOutOfRange);
  EXPECT_EQ(PF(PDChoiceWidgetAnnotSetSelection)(list, -1), PDResultIndexOutOfRange);
  EXPECT_FALSE(f.Modified());
  EXPECT_EQ(PF(PDChoiceWidgetAnnotSetSelection)(list, 2), PDResultOK);
  EXPECT_EQ(PF(PDChoiceWidgetAnnotGetSelection)(list, &sel), PDResultOK);
  EXPECT_EQ(sel, 2);
  EXPECT_TRUE(f.Modified());
  uint8_t scroll = 1;
  EXPECT_EQ(PDChoiceWidgetAnnotDoesNeedScroll(list, &scroll), PDResultOK);
  EXPECT_EQ(scroll, 0);
  // Seven more options: five rows of 10 show in the 60 high list.
  for (int i = 0; i < 7; ++i) {
    const std::wstring v = L"more" + std::to_wstring(i);
    ASSERT_EQ(PF(AFPDChoiceFieldInsertOption)(listField, 3 + i, v.c_str(), uint32_t(v.size()), v.c_str(),
                                              uint32_t(v.size())),
              PDResultOK);
  }
  ASSERT_EQ(PF(AFPDFieldUpdateWidgets)(listField), PDResultOK);
  EXPECT_EQ(PF(PDChoiceWidgetAnnotGetNumLines)(list, &n), PDResultOK);
  EXPECT_EQ(n, 10);
  int32_t visible = 0;
  EXPECT_EQ(PF(PDChoiceWidgetAnnotGetNumVisibleLines)(list, &visible), PDResultOK);
  EXPECT_EQ(visible, 5);
  EXPECT_EQ(PDChoiceWidgetAnnotDoesNeedScroll(list, &scroll), PDResultOK);
  EXPECT_EQ(scroll, 1);
  int32_t top = -1;
  EXPECT_EQ(PF(PDChoiceWidgetAnnotSetTopLine)(list, 4), PDResultOK);
  EXPECT_EQ(PF(PDChoiceWidgetAnnotSetTopLine)(list, 10), PDResultOK);
  EXPECT_EQ(PF(PDChoiceWidgetAnnotGetTopLine)(list, &top), PDResultOK);
  EXPECT_EQ(top, 4);
  // Five rows and the part of a sixth that the 58 units leave.
  EXPECT_EQ(RowsDownwards(list), (std::vector<int32_t>{4, 5, 6, 7, 8, 9}));
  float spacing = 0;
  EXPECT_EQ(PF(PDChoiceWidgetAnnotGetLineSpacing)(list, &spacing), PDResultOK);
  EXPECT_FLOAT_EQ(spacing, 10);

  // A combo box: no rows to hit; its edit text takes keystrokes.
  EXPECT_EQ(RowsDownwards(pick), std::vector<int32_t>{});
  const SLPointF p{250, 590};
  int32_t i = 0;
  EXPECT_EQ(PF(PDChoiceWidgetAnnotHitTestOption)(pick, &p, &i), PDResultNotFound);
  EXPECT_EQ(ShownText(pick, true), L"Banana");
  EXPECT_EQ(PF(PDChoiceWidgetAnnotKeystroke)(pick, 6, 6, L"s", 1), PDResultOK);
  EXPECT_EQ(ShownText(pick, true), L"Bananas");
  SLQuad q{};
  EXPECT_EQ(PF(PDChoiceWidgetAnnotGetCharQuad)(pick, 0, &q), PDResultOK);
  EXPECT_TRUE(Inside(q, RectOf(pick)));
  const SLPointF start = Along(q, 1.0f / 6);
  EXPECT_EQ(PF(PDChoiceWidgetAnnotHitTestChar)(pick, &start, &i), PDResultOK);
  EXPECT_EQ(i, 0);
  // A text set is laid out before the next layout question.
  EXPECT_EQ(PF(PDChoiceWidgetAnnotSetText)(pick, L"Kiwifruits", 10), PDResultOK);
  EXPECT_EQ(ShownText(pick, true), L"Kiwifruits");
  EXPECT_EQ(PF(PDChoiceWidgetAnnotGetCharQuad)(pick, 9, &q), PDResultOK);
  EXPECT_TRUE(Inside(q, RectOf(pick)));
  const SLPointF last = Along(q, 1.0f / 6);
  EXPECT_EQ(PF(PDChoiceWidgetAnnotHitTestChar)(pick, &last, &i), PDResultOK);
  EXPECT_EQ(i, 9);
}

TEST(EditWidgetTable, TheComboDropDownOpensBelowTheBoxInItsOwnFrame) {
  Form f(Fixture("form-kinds.pdf"));
  _PDAnnotRec* list = f.Widget(L"list");
  _PDAnnotRec* pick = f.Widget(L"pick");
  ASSERT_TRUE(list && pick);
  _PDAnnotRec* drop = nullptr;
  EXPECT_EQ(PF(PDChoiceWidgetAnnotCreateComboDropdownList)(list, &drop), PDResultWrongKind);
  EXPECT_EQ(drop, nullptr);
  ASSERT_EQ(PD(PDDocSetModified)(f.doc, 0), PDResultOK);
  struct Case {
    int32_t turn;
    SLRectF expected;
  };
  // The box [200 580 300 600]; three rows of 10 and an inset of 2 round
  // them: below it unturned, right of it (its lower edge) turned by 90.
  const Case cases[] = {{0, {200, 546, 300, 580}}, {90, {300, 580, 334, 600}}};
  for (const Case& c : cases) {
    ASSERT_EQ(PF(PDWidgetAnnotSetRotate)(pick, c.turn), PDResultOK);
    ASSERT_EQ(PD(PDDocSetModified)(f.doc, 0), PDResultOK);
    ASSERT_EQ(PF(PDChoiceWidgetAnnotCreateComboDropdownList)(pick, &drop), PDResultOK);
    ASSERT_NE(drop, nullptr);
    EXPECT_FALSE(f.Modified()) << c.turn;
    const SLRectF r = RectOf(drop);
    EXPECT_NEAR(std::min(r.x1, r.x2), c.expected.x1, kSlack) << c.turn;
    EXPECT_NEAR(std::max(r.x1, r.x2), c.expected.x2, kSlack) << c.turn;
    EXPECT_NEAR(std::min(r.y1, r.y2), c.expected.y1, kSlack) << c.turn;
    EXPECT_NEAR(std::max(r.y1, r.y2), c.expected.y2, kSlack) << c.turn;
    int32_t turn = -1;
    EXPECT_EQ(PF(PDWidgetAnnotGetRotate)(drop, &turn), PDResultOK);
    EXPECT_EQ(turn, c.turn);
    // The list is a list: its rows are hit, the combo's selection marked.
    int32_t sel = -1;
    EXPECT_EQ(PF(PDChoiceWidgetAnnotGetSelection)(drop, &sel), PDResultOK);
    EXPECT_EQ(sel, 1);
    if (c.turn == 0) {
      EXPECT_EQ(RowsDownwards(drop), (std::vector<int32_t>{0, 1, 2}));
    }
    uint8_t has = 0;
    EXPECT_EQ(PF(PDWidgetAnnotHasBgColor)(drop, &has), PDResultOK);
    EXPECT_EQ(has, 1);
    // Not one of the field's widgets.
    int32_t widgets = 0;
    EXPECT_EQ(PF(AFPDFieldGetNumWidgets)(f.Field(L"pick"), &widgets), PDResultOK);
    EXPECT_EQ(widgets, 1);
    PD(PDAnnotRelease)(drop);
  }
}
