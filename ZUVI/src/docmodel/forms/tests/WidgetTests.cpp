// Widget appearances: frames and borders, the default appearance, variable
// text layout and editing, and the widgets of the field kinds with the
// values their fields commit.
#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AnnotationTestSupport.h"
#include "content/Phrase.h"
#include "content/TextObject.h"
#include "content/VectorImage.h"
#include "content/Images.h"
#include "file/PDFObjectStream.h"
#include "forms/AcroForm.h"
#include "forms/FieldKinds.h"
#include "forms/FormField.h"
#include "forms/WidgetKinds.h"
#include "objects/PDFObject.h"
#include "resources/Color.h"
#include "resources/XObject.h"

namespace {

using namespace Core;
using annottest::NameOf;
using annottest::OnePage;
using annottest::RawFile;
using annottest::StringOf;
using annottest::TempFolder;
using annottest::TestDocument;

constexpr float kTolerance = 0.01f;

struct Opened {
  TempFolder folder;
  TestDocument doc;
  std::shared_ptr<AcroForm> form;
};

const char* const kHelv = "<< /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";

// One field per object 4, 5, ...; each widget merged with its field.
std::unique_ptr<Opened> Open(const std::vector<std::string>& fields, const std::string& formExtra = "") {
  auto o = std::make_unique<Opened>();
  std::string annots = "[", list = "[";
  for (size_t i = 0; i < fields.size(); ++i) {
    annots += std::to_string(4 + i) + " 0 R ";
    list += std::to_string(4 + i) + " 0 R ";
  }
  annots += "]";
  list += "]";
  const std::string path = o->folder.Write(
      "in.pdf", OnePage(annots, fields, "/AcroForm << /Fields " + list + " /DR " + kHelv + " " + formExtra + " >>"));
  EXPECT_TRUE(o->doc.Open(path));
  o->doc.Annots();
  o->form = o->doc.GetAcroForm();
  return o;
}

template <class W>
std::shared_ptr<W> Widget(Opened& o, int field, int index = 0) {
  auto f = o.form->GetField(field);
  if (!f || f->GetWidgets().size() <= size_t(index)) return nullptr;
  return std::dynamic_pointer_cast<W>(f->GetWidgets()[size_t(index)]);
}

std::string Text(const std::string& rect, const std::string& extra) {
  return "<< /FT /Tx /T (t) /Subtype /Widget /Rect " + rect + " /DA (/Helv 12 Tf 0 g) " + extra + " >>";
}

TEST(WidgetAppearance, DefaultAppearanceIsParsedWithItsFont) {
  auto o = Open({Text("[0 0 100 20]", "/V (x)")});
  auto w = Widget<TextWidgetAnnotation>(*o, 0);
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->IsTextStateValid());
  EXPECT_TRUE(w->GetTextParams().font.GetFontResource());
  EXPECT_FLOAT_EQ(w->GetTextParams().font.GetSize(), 12);
}

}  // namespace

namespace {

TEST(WidgetAppearance, MadeFormWidgetsParseTheirFonts) {
  TestDocument doc;
  ASSERT_TRUE(doc.Open(std::string(FORMS_TEST_DATA) + "/made-form.pdf"));
  doc.Annots();
  auto form = doc.GetAcroForm();
  ASSERT_TRUE(form);
  auto field = form->FindField(std::wstring(L"name"));
  ASSERT_TRUE(field);
  ASSERT_EQ(field->GetWidgets().size(), 1u);
  auto w = field->GetWidgets()[0];
  field->Commit(L"Hello", nullptr);
  EXPECT_TRUE(w->IsTextStateValid());
  EXPECT_TRUE(w->GetTextParams().font.GetFontResource());
  const auto image = w->GetAppearanceStream();
  ASSERT_TRUE(image);
  const auto xobject = std::dynamic_pointer_cast<XObjectForm>(image->GetXObject());
  ASSERT_TRUE(xobject);
  EXPECT_NE(w->CreateAppearanceString(xobject->GetRepository()).find(" 12 Tf"), std::string::npos);

  // Each widget's appearance holds its own copy of the form's /Helv: the
  // DAs written back still name the form's font, which stays the only one.
  for (const wchar_t* name : {L"multi", L"pw"}) form->FindField(std::wstring(name))->Commit(L"x y", nullptr);
  TempFolder folder;
  const std::string out = folder.Path("out.pdf");
  ASSERT_EQ(doc.SaveAs(out, false), kSaveOK);
  RawFile raw(out);
  const auto* acro = raw.File().GetCatalog()->FindDirectP<PDFObjectDict>(raw.File(), "AcroForm");
  ASSERT_TRUE(acro);
  const auto* dr = acro->FindDirectP<PDFObjectDict>(raw.File(), "DR");
  const auto* fonts = dr ? dr->FindDirectP<PDFObjectDict>(raw.File(), "Font") : nullptr;
  ASSERT_TRUE(fonts);
  std::vector<std::string> names;
  for (const auto& [key, value] : fonts->Entries()) names.push_back(key);
  EXPECT_EQ(names, std::vector<std::string>{"Helv"});
  const auto* fields = acro->FindDirectP<PDFObjectArray>(raw.File(), "Fields");
  ASSERT_TRUE(fields);
  for (size_t i = 0; i < fields->Count(); ++i) {
    const auto* f = fields->Get(i)->GetDirect<PDFObjectDict>(raw.File());
    const std::string da = f ? StringOf(f, "DA") : std::string();
    if (!da.empty()) {
      EXPECT_NE(da.find("/Helv "), std::string::npos) << da;
    }
  }
}

}  // namespace

namespace {

TEST(VariableTextLayout, RowsBreaksCombAndPasswordOfCommittedValues) {
  // Multi-line 200 x 60, comb with MaxLen 10 in 100 x 20, password.
  auto o = Open({"<< /FT /Tx /T (m) /Ff 4096 /Subtype /Widget /Rect [0 0 200 60] /DA (/Helv 12 Tf 0 g) >>",
                 "<< /FT /Tx /T (c) /Ff 16777216 /MaxLen 10 /Subtype /Widget /Rect [0 0 100 20] "
                 "/DA (/Helv 12 Tf 0 g) >>",
                 "<< /FT /Tx /T (p) /Ff 8192 /Subtype /Widget /Rect [0 0 100 20] /DA (/Helv 12 Tf 0 g) >>"});
  o->form->GetField(0)->Commit(L"a\r\nb\rc\n", nullptr);
  auto m = Widget<TextWidgetAnnotation>(*o, 0);
  ASSERT_TRUE(m);
  const auto rows = m->GetInternal()->m_Phrases;
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0]->GetSymbolsCount(), 3);  // a, CR and LF
  EXPECT_EQ(m->GetLineWithSymbol(m->GetSymbolsCount()), 3u);
  for (size_t i = 1; i < rows.size(); ++i)
    EXPECT_NEAR(rows[i - 1]->GetPhraseMatrix().F() - rows[i]->GetPhraseMatrix().F(), 12, kTolerance);

  o->form->GetField(1)->Commit(L"12", nullptr);
  auto c = Widget<TextWidgetAnnotation>(*o, 1);
  const auto cells = c->GetInternal()->m_Phrases;
  ASSERT_GE(cells.size(), 2u);
  // Each character centred in its own cell of the inset box.
  const float cell = (100 - 4) / 10.0f;
  for (int i = 0; i < 2; ++i) {
    const Math::Rectangle r = cells[size_t(i)]->GetRect();
    EXPECT_NEAR((r.Left() + r.Right()) / 2, 2 + cell * (float(i) + 0.5f), kTolerance);
  }

  o->form->GetField(2)->Commit(L"ab cd", nullptr);
  auto p = Widget<TextWidgetAnnotation>(*o, 2);
  EXPECT_EQ(p->GetInternal()->m_Phrases[0]->Get_Text(), L"*****");
}

TEST(VariableTextEditing, LimitUndoAndDeleteAtTheEnds) {
  auto o = Open({"<< /FT /Tx /T (t) /MaxLen 5 /Subtype /Widget /Rect [0 0 100 20] /DA (/Helv 12 Tf 0 g) >>"});
  auto w = Widget<TextWidgetAnnotation>(*o, 0);
  ASSERT_TRUE(w);
  o->form->GetField(0)->Commit(L"abcd", nullptr);
  w->SetCaretPosition(1u);
  w->SetSelectorPosition(1u);
  w->Insert(std::wstring(L"XYZ"));
  EXPECT_EQ(w->GetText(), L"aXbcd");
  w->Undo();
  EXPECT_EQ(w->GetText(), L"abcd");
  EXPECT_EQ(w->GetCaretPosition(), 1u);
  // Forward at the end and backward at the start take nothing, also with
  // the caret past the end (where it stands before anything placed it, and
  // after moving right from the end).
  w->GoToLast(false);
  w->Delete(false);
  EXPECT_EQ(w->GetText(), L"abcd");
  w->SetCaretPosition(VariableText::kEnd);
  w->SetSelectorPosition(VariableText::kEnd);
  w->Delete(false);
  EXPECT_EQ(w->GetText(), L"abcd");
  w->GoToLast(false);
  w->GoRight(false);
  w->Delete(false);
  EXPECT_EQ(w->GetText(), L"abcd");
  w->Delete(true);
  EXPECT_EQ(w->GetText(), L"abc");
  w->Undo();
  w->GoToFirst(false);
  w->Delete(true);
  EXPECT_EQ(w->GetText(), L"abcd");
  w->Delete(false);
  EXPECT_EQ(w->GetText(), L"bcd");
  w->Undo();
  w->Redo();
  EXPECT_EQ(w->GetText(), L"bcd");
}

TEST(WidgetAppearance, DegenerateBoxesAndBadDefaultAppearances) {
  // Zero width, a border wider than half the height, a DA without Tf and
  // one with a negative size: laid out without non-finite numbers.
  auto o = Open({Text("[0 0 0 20]", ""), Text("[0 0 100 6]", "/MK << /BC [0 0 0] >> /BS << /W 10 >>"),
                 "<< /FT /Tx /T (n) /Subtype /Widget /Rect [0 0 100 20] /DA (0 g /Do BI) >>",
                 "<< /FT /Tx /T (s) /Subtype /Widget /Rect [0 0 100 20] /DA (/Helv -12 Tf) >>"});
  for (int i = 0; i < 4; ++i) {
    o->form->GetField(i)->Commit(std::wstring(1000, L'w'), nullptr);
    auto w = Widget<TextWidgetAnnotation>(*o, i);
    ASSERT_TRUE(w) << i;
    for (const auto& row : w->GetInternal()->m_Phrases) {
      const Math::Matrix& m = row->GetPhraseMatrix();
      for (float v : {m.A(), m.B(), m.C(), m.D(), m.E(), m.F()}) EXPECT_TRUE(std::isfinite(v)) << i;
      EXPECT_NE(m.A() * m.D() - m.B() * m.C(), 0.0f) << i;
    }
  }
}

}  // namespace

namespace {

// The marks a button's appearance in one state shows.
std::wstring MarksIn(ButtonWidgetAnnotation& w, const std::string& state) {
  std::wstring marks;
  const auto image = w.GetAppearance().GetNormalAppearance(state);
  const auto form = image ? std::dynamic_pointer_cast<XObjectForm>(image->GetXObject()) : nullptr;
  if (!form || !form->GetSequence()) return marks;
  for (const auto& e : form->GetSequence()->m_Elements)
    if (const auto text = std::dynamic_pointer_cast<TextObject>(e))
      for (const auto& row : text->m_Phrases) marks += row->Get_Text();
  return marks;
}

TEST(ButtonWidgets, RadioStatesFollowTheValueAndACheckBoxWithoutStatesGainsItsMark) {
  TempFolder folder;
  const std::string off = "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 0 >>\nstream\n\nendstream";
  // A radio group (no toggling to off) of widgets on "a", on "b" and one
  // whose only state is "Off"; a check box with no appearance.
  const std::string path = folder.Write(
      "in.pdf",
      OnePage("[5 0 R 6 0 R 7 0 R 9 0 R]",
              {"<< /FT /Btn /Ff 49152 /T (r) /Kids [5 0 R 6 0 R 7 0 R] /V /a /DA (/Helv 0 Tf 0 g) >>",
               "<< /Subtype /Widget /Parent 4 0 R /Rect [0 0 20 20] /AP << /N << /a 8 0 R /Off 8 0 R >> >> /AS /a >>",
               "<< /Subtype /Widget /Parent 4 0 R /Rect [0 30 20 50] /AP << /N << /b 8 0 R /Off 8 0 R >> >> /AS /Off >>",
               "<< /Subtype /Widget /Parent 4 0 R /Rect [0 60 20 80] /AP << /N << /Off 8 0 R >> >> /AS /Off >>", off,
               "<< /FT /Btn /T (c) /Subtype /Widget /Rect [30 0 50 20] /DA (/Helv 0 Tf 0 g) /MK << /BC [0] >> >>"},
              std::string("/AcroForm << /Fields [4 0 R 9 0 R] /DR ") + kHelv + " >>"));
  TestDocument doc;
  ASSERT_TRUE(doc.Open(path));
  doc.Annots();
  auto form = doc.GetAcroForm();
  ASSERT_TRUE(form);
  auto* radio = dynamic_cast<ButtonFormField*>(form->GetField(0).get());
  ASSERT_TRUE(radio);
  ASSERT_EQ(radio->GetWidgets().size(), 3u);
  std::vector<std::shared_ptr<ButtonWidgetAnnotation>> w;
  for (const auto& x : radio->GetWidgets()) w.push_back(std::dynamic_pointer_cast<ButtonWidgetAnnotation>(x));
  ASSERT_TRUE(w[0] && w[1] && w[2]);

  radio->CommitState("b", nullptr);
  EXPECT_EQ(radio->GetValueName(), "b");
  EXPECT_EQ(w[0]->GetAppearanceState(), "Off");
  EXPECT_EQ(w[1]->GetAppearanceState(), "b");
  EXPECT_EQ(w[2]->GetAppearanceState(), "Off");
  // Toggling: on from off, but never back to off, and a widget with no
  // other state stays where it is.
  w[0]->ToggleState();
  EXPECT_EQ(w[0]->GetAppearanceState(), "a");
  w[0]->ToggleState();
  EXPECT_EQ(w[0]->GetAppearanceState(), "a");
  w[2]->ToggleState();
  EXPECT_EQ(w[2]->GetAppearanceState(), "Off");

  auto* check = dynamic_cast<ButtonFormField*>(form->GetField(1).get());
  ASSERT_TRUE(check);
  auto box = std::dynamic_pointer_cast<ButtonWidgetAnnotation>(check->GetWidgets().at(0));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->GetStateNames(), (std::set<std::string>{"Off", "Yes"}));
  check->CommitState("Yes", nullptr);
  EXPECT_EQ(box->GetAppearanceState(), "Yes");
  EXPECT_EQ(MarksIn(*box, "Yes"), L"4");
  EXPECT_EQ(MarksIn(*box, "Off"), L"");
  check->CommitState("Off", nullptr);
  EXPECT_EQ(box->GetAppearanceState(), "Off");
}

}  // namespace

namespace {

TEST(WidgetAppearance, RotationTurnsTheBoxAndMapsItOntoTheRectangle) {
  // A 20 x 100 rectangle at (100, 200): where the widget's origin and the
  // end of its box's bottom edge land on the page, for each turn.
  struct Case {
    int r;
    float boxWidth, x0, y0, x1, y1;
  };
  const Case cases[] = {{0, 20, 100, 200, 120, 200},
                        {90, 100, 120, 200, 120, 300},
                        {180, 20, 120, 300, 100, 300},
                        {270, 100, 100, 300, 100, 200},
                        {-90, 100, 100, 300, 100, 200}};
  std::vector<std::string> fields;
  for (const Case& c : cases) fields.push_back(Text("[100 200 120 300]", "/MK << /R " + std::to_string(c.r) + " >>"));
  auto o = Open(fields);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    auto w = Widget<TextWidgetAnnotation>(*o, int(i));
    ASSERT_TRUE(w) << c.r;
    const Math::Rectangle box = w->RotatedBox();
    EXPECT_NEAR(box.Width(), c.boxWidth, kTolerance) << c.r;
    EXPECT_NEAR(box.Height(), 120 - c.boxWidth, kTolerance) << c.r;
    const Math::Matrix m = w->GetPageToWidgetMapping();
    Math::Point origin(0, 0), end(c.boxWidth, 0);
    m.Apply(origin);
    m.Apply(end);
    EXPECT_NEAR(origin.x, c.x0, kTolerance) << c.r;
    EXPECT_NEAR(origin.y, c.y0, kTolerance) << c.r;
    EXPECT_NEAR(end.x, c.x1, kTolerance) << c.r;
    EXPECT_NEAR(end.y, c.y1, kTolerance) << c.r;
    // A page point inside the rectangle hits the value's first character
    // when it lies at the start of the turned text.
    o->form->GetField(int(i))->Commit(L"abc", nullptr);
    Math::Point start(c.x0 + (c.x1 - c.x0) * 0.02f, c.y0 + (c.y1 - c.y0) * 0.02f);
    Math::Point inward = start;
    Math::Matrix(m).GetInverse().Apply(inward);
    EXPECT_GT(inward.x, 0) << c.r;
    EXPECT_LT(inward.x, c.boxWidth) << c.r;
  }
  // An oblique turn still maps without a singular matrix.
  auto odd = Open({Text("[100 200 120 300]", "/MK << /R 45 >>")});
  const Math::Matrix m = Widget<TextWidgetAnnotation>(*odd, 0)->GetPageToWidgetMapping();
  EXPECT_NE(m.A() * m.D() - m.B() * m.C(), 0.0f);
}

}  // namespace

namespace {

std::string Choice(const std::string& rect, unsigned flags, const std::string& options, const std::string& extra) {
  return "<< /FT /Ch /T (c) /Subtype /Widget /Ff " + std::to_string(flags) + " /Rect " + rect + " /Opt [" + options +
         "] /DA (/Helv 0 Tf 0 g) /MK << /BC [0] >> /BS << /W 1 >> " + extra + " >>";
}

const char* const kSixOptions = "(a) (b) (c) (d) (e) (f)";

TEST(ChoiceWidgets, ListGeometryScrollsAndFollowsTheSelection) {
  auto o = Open({Choice("[0 0 100 50]", 0, kSixOptions, ""),
                 Choice("[0 0 100 50]", 0, kSixOptions, "/BS << /W 1 /S /B >>"),
                 Choice("[0 0 40 50]", 0, "(wwwwwwwwwwwwwwwwwwwwwwww)", "")});
  auto w = Widget<ChoiceWidgetAnnotation>(*o, 0);
  ASSERT_TRUE(w);
  w->Rebuild();
  // Size 10 (automatic), inset 2, content 46 high: four rows fit, five are
  // laid out, and the scroll strip takes min(96 / 1.5, 12) of the width.
  EXPECT_EQ(w->GetVisibleCount(), 4);
  EXPECT_TRUE(w->HasListScroll());
  ASSERT_TRUE(w->GetOptions());
  EXPECT_EQ(w->GetOptions()->m_Phrases.size(), 5u);
  EXPECT_NEAR(w->GetOptions()->m_Phrases[0]->m_TextParams.font.GetSize(), 10, kTolerance);
  w->SetSel(5);
  EXPECT_EQ(w->GetTopIndex(), 2);
  const Math::Rectangle sel = w->GetSelectionRect();
  EXPECT_NEAR(std::min(sel.Left(), sel.Right()), 2, kTolerance);
  EXPECT_NEAR(sel.Width(), 96 - 12, kTolerance);
  EXPECT_EQ(w->GetOptions()->m_Phrases[0]->Get_Text(), L"c");
  // A selection cleared leaves the top alone and shows the field's value.
  w->SetSel(-1);
  EXPECT_EQ(w->GetTopIndex(), 2);
  EXPECT_EQ(w->GetSelection(), -1);
  EXPECT_EQ(w->GetText(), o->form->GetField(0)->GetValue());
  // The same top again rebuilds nothing.
  const auto rows = w->GetOptions();
  w->SetTopIndex(2);
  EXPECT_EQ(w->GetOptions(), rows);
  // A list's text matches no option: nothing happens.
  w->SetSel(std::wstring(L"zz"));
  EXPECT_EQ(w->GetSelection(), -1);

  // A beveled border insets by one more: the first row's baseline sits at
  // H - fs + e in the 50 high box.
  auto beveled = Widget<ChoiceWidgetAnnotation>(*o, 1);
  beveled->Rebuild();
  EXPECT_NEAR(beveled->GetOptions()->m_Phrases[0]->GetPhraseMatrix().F(), (50 - 2 * 3) - 10 + 3, kTolerance);

  // The widest row twice the content width at the automatic size: laid out
  // at 5, and the widget's size stays automatic.
  auto wide = Widget<ChoiceWidgetAnnotation>(*o, 2);
  auto* field = dynamic_cast<ChoiceFormField*>(o->form->GetField(2).get());
  ASSERT_TRUE(wide && field);
  wide->Rebuild();
  // The row is laid out at the size that makes it as wide as the content.
  const auto& row = *wide->GetOptions()->m_Phrases[0];
  EXPECT_LT(row.m_TextParams.font.GetSize(), 10);
  EXPECT_NEAR(row.GetRect().Width(), 40 - 4, 0.05);
  EXPECT_FLOAT_EQ(wide->GetTextParams().font.GetSize(), 0);
}

TEST(ChoiceWidgets, UndoneSelectionsReselectByDisplayText) {
  // Two options share the display text "b": undoing goes to the first.
  auto o = Open({Choice("[0 0 100 80]", 0, "(a) [(x) (b)] [(y) (b)] (c)", "/V (a)")});
  auto w = Widget<ChoiceWidgetAnnotation>(*o, 0);
  ASSERT_TRUE(w);
  w->SetSelection(2);
  EXPECT_EQ(w->GetSelection(), 2);
  w->SetSelection(3);
  w->Undo();
  EXPECT_EQ(w->GetSelection(), 1);
  w->Redo();
  EXPECT_EQ(w->GetSelection(), 3);
  w->Undo();
  w->Undo();
  EXPECT_EQ(w->GetSelection(), 0);
  EXPECT_FALSE(w->CanUndo());
}

TEST(ChoiceWidgets, RowsAndTheComboButtonAreHitInPageSpace) {
  auto o = Open({Choice("[10 20 110 80]", 0, "(a) (b) (c)", ""), Choice("[10 20 110 40]", 0x20000, "(a) (b)", "")});
  auto list = Widget<ChoiceWidgetAnnotation>(*o, 0);
  auto combo = Widget<ChoiceWidgetAnnotation>(*o, 1);
  ASSERT_TRUE(list && combo);
  // From the top down: the rows in order, then nothing below the last.
  std::vector<int> seen;
  for (float y = 79; y > 20; y -= 0.5f) {
    const int i = list->GetOptionAtPoint(Math::Point(50, y));
    if (i >= 0 && (seen.empty() || seen.back() != i)) seen.push_back(i);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(list->GetOptionAtPoint(Math::Point(50, 22)), -1);
  EXPECT_LT(list->SetSelection(Math::Point(50, 22)), 0);
  EXPECT_EQ(list->GetSelection(), -1);
  // A combo box has no rows; its button is the 12 units left of the border.
  EXPECT_EQ(combo->GetOptionAtPoint(Math::Point(50, 30)), -1);
  for (const auto& [x, in] : std::vector<std::pair<float, bool>>{{96.5f, false}, {97.5f, true}, {108.5f, true},
                                                                {109.5f, false}})
    EXPECT_EQ(combo->HitTestComboButton(Math::Point(x, 30)), in) << x;
}

TEST(ChoiceWidgets, DropDownListsHangFromTheirTopEdge) {
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "(o" + std::to_string(i) + ") ";
  auto o = Open({Choice("[0 100 100 120]", 0x20000, "(a) (b) (c)", "/DA (/Helv 10 Tf 0 g)"),
                 Choice("[0 100 100 120]", 0x20000, twenty, "/DA (/Helv 10 Tf 0 g)"),
                 Choice("[0 100 100 120]", 0x20000, "", "/DA (/Helv 10 Tf 0 g)")});
  // Rows of 10, at most 100, 5 without options; an inset of 2 round them.
  const float heights[] = {30, 100, 5};
  for (int i = 0; i < 3; ++i) {
    auto combo = Widget<ChoiceWidgetAnnotation>(*o, i);
    ASSERT_TRUE(combo) << i;
    ChoiceWidgetAnnotation list(*combo, true);
    EXPECT_FALSE(list.IsComboBox());
    EXPECT_TRUE(list.IsDropDown());
    list.SetRect(Math::Rectangle(0, 100, 100, 96));
    list.Rebuild();
    Math::Rectangle r = list.GetRect();
    r.Normalize();
    EXPECT_NEAR(r.Top(), 100, kTolerance) << i;
    EXPECT_NEAR(r.Height(), heights[i] + 4, kTolerance) << i;
    EXPECT_NEAR(r.Width(), 100, kTolerance) << i;
  }
}

TEST(TextWidgets, FlagAndQuaddingSettersRebuild) {
  auto o = Open({"<< /FT /Tx /T (t) /Subtype /Widget /Rect [0 0 100 40] /DA (/Helv 0 Tf 0 g) /V (ab) >>"});
  auto w = Widget<TextWidgetAnnotation>(*o, 0);
  ASSERT_TRUE(w);
  const auto field = o->form->GetField(0);
  w->SetChanged(false);
  w->SetMultiline(true);
  EXPECT_TRUE(field->GetFlags() & 0x1000);
  EXPECT_TRUE(w->IsChanged());
  EXPECT_NEAR(w->GetInternal()->m_Phrases[0]->m_TextParams.font.GetSize(), 12, kTolerance);
  w->SetPasswordField(true);
  EXPECT_EQ(w->GetInternal()->m_Phrases[0]->Get_Text(), L"**");
  w->SetPasswordField(false);
  EXPECT_FALSE(field->GetFlags() & 0x2000);
  const float left = w->GetCharQuad(0).BottomLeft().x;
  w->SetQuadding(VariableText::Right);
  EXPECT_EQ(dynamic_cast<TextFormField*>(field.get())->GetQuadding(), VariableText::Right);
  EXPECT_GT(w->GetCharQuad(0).BottomLeft().x, left + 50);
  w->SetMultiline(false);
  EXPECT_FALSE(field->GetFlags() & 0x1000);
  // No limit is 0 on the field as well: no /MaxLen to write.
  w->SetMaxLen(0);
  EXPECT_EQ(dynamic_cast<TextFormField*>(field.get())->GetMaxLen(), TextFormField::kNoMaxLen);
}

}  // namespace

namespace {

TEST(ButtonWidgets, ACheckBoxWhoseStatesHoldNoStreamsDrawsItsOwnOnACommit) {
  // As pdfTeX's hyperref writes them: the on-state an empty dictionary.
  auto o = Open({"<< /FT /Btn /T (tick) /Subtype /Widget /Rect [0 0 20 20] /DA (/ZaDb 10 Tf 0 g) /V /Off /AS /Off"
                 " /MK << /BC [0] /CA (4) >> /AP << /N << /Yes << >> >> >> >>"});
  auto* field = dynamic_cast<ButtonFormField*>(o->form->GetField(0).get());
  ASSERT_TRUE(field);
  auto box = std::dynamic_pointer_cast<ButtonWidgetAnnotation>(field->GetWidgets().at(0));
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->GetAppearance().GetNames().empty());
  EXPECT_EQ(box->GetValue(), "Yes");
  field->CommitState("Yes", nullptr);
  EXPECT_EQ(box->GetAppearance().GetNames(), (std::set<std::string>{"Yes"}));
  EXPECT_EQ(MarksIn(*box, "Yes"), L"4");
  EXPECT_EQ(box->GetAppearanceState(), "Yes");
  // Saved under its state's name, not as the one appearance of every state.
  const std::string out = o->folder.Path("out.pdf");
  ASSERT_EQ(o->doc.SaveAs(out, false), kSaveOK);
  RawFile raw(out);
  const auto* acro = raw.File().GetCatalog()->FindDirectP<PDFObjectDict>(raw.File(), "AcroForm");
  const auto* fields = acro ? acro->FindDirectP<PDFObjectArray>(raw.File(), "Fields") : nullptr;
  ASSERT_TRUE(fields && fields->Count() == 1);
  const auto* widget = fields->Get(0)->GetDirect<PDFObjectDict>(raw.File());
  const auto* ap = widget ? widget->FindDirectP<PDFObjectDict>(raw.File(), "AP") : nullptr;
  const auto* normal = ap ? ap->FindDirectP<PDFObjectDict>(raw.File(), "N") : nullptr;
  ASSERT_TRUE(normal);
  EXPECT_TRUE(normal->Find("Yes"));
}

}  // namespace

namespace {

TEST(WidgetAppearance, AWidgetOfNoKnownKindDrawsItsFrameOnlyWithoutAnAppearance) {
  TempFolder folder;
  const std::string ap = "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 0 >>\nstream\n\nendstream";
  const std::string path = folder.Write(
      "in.pdf", OnePage("[4 0 R 5 0 R]",
                        {"<< /FT /Zz /T (a) /Subtype /Widget /Rect [0 0 40 20] /MK << /BC [1 0 0] >> /BS << /W 2 >> >>",
                         "<< /FT /Zz /T (b) /Subtype /Widget /Rect [50 0 90 20] /AP << /N 6 0 R >> >>", ap},
                        std::string("/AcroForm << /Fields [4 0 R 5 0 R] /DR ") + kHelv + " >>"));
  TestDocument doc;
  ASSERT_TRUE(doc.Open(path));
  doc.Annots();
  auto form = doc.GetAcroForm();
  ASSERT_TRUE(form);
  auto drawn = form->GetField(0)->GetWidgets().at(0);
  auto kept = form->GetField(1)->GetWidgets().at(0);
  const auto& drawnWidget = *drawn;
  ASSERT_EQ(typeid(drawnWidget), typeid(WidgetAnnotation));
  const auto before = kept->GetAppearanceStream();
  ASSERT_TRUE(before);
  drawn->SetBorderColor(Color::CreateRgb(0xFF0000u));
  kept->SetBorderColor(Color::CreateRgb(0xFF0000u));
  // The file's appearance stays the one shown.
  EXPECT_EQ(kept->GetAppearanceStream(), before);
  const auto image = drawn->GetAppearanceStream();
  ASSERT_TRUE(image);
  const auto xobject = std::dynamic_pointer_cast<XObjectForm>(image->GetXObject());
  ASSERT_TRUE(xobject && xobject->GetSequence());
  int strokes = 0;
  for (const auto& e : xobject->GetSequence()->m_Elements)
    if (const auto v = std::dynamic_pointer_cast<VectorImage>(e))
      if (v->m_Params.strokeColor) {
        ++strokes;
        EXPECT_FLOAT_EQ(v->m_Params.lineWidth, 2);
      }
  EXPECT_EQ(strokes, 1);
}

}  // namespace

namespace {

TEST(WidgetAppearance, BorderWidthsAreCappedByTheBox) {
  // Width, box height, background: the line width drawn and how.
  struct Case {
    int width;
    int height;
    bool background;
    float line;
    int paint;
  };
  const Case cases[] = {{1, 20, false, 1, PaintMode_Stroke},
                        {10, 12, false, 6, PaintMode_Stroke},
                        {2, 20, true, 2, PaintMode_FillStroke}};
  std::vector<std::string> fields;
  for (const Case& c : cases)
    fields.push_back("<< /FT /Tx /T (t) /Subtype /Widget /Rect [0 0 100 " + std::to_string(c.height) +
                     "] /DA (/Helv 0 Tf 0 g) /MK << /BC [0]" + (c.background ? " /BG [1 1 0]" : "") +
                     " >> /BS << /W " + std::to_string(c.width) + " >> >>");
  auto o = Open(fields);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    auto w = Widget<TextWidgetAnnotation>(*o, int(i));
    ASSERT_TRUE(w) << i;
    w->Rebuild();
    const auto form = std::dynamic_pointer_cast<XObjectForm>(w->GetAppearanceStream()->GetXObject());
    ASSERT_TRUE(form && form->GetSequence()) << i;
    std::shared_ptr<VectorImage> frame;
    for (const auto& e : form->GetSequence()->m_Elements)
      if ((frame = std::dynamic_pointer_cast<VectorImage>(e))) break;
    ASSERT_TRUE(frame) << i;
    EXPECT_FLOAT_EQ(frame->m_Params.lineWidth, c.line) << i;
    EXPECT_EQ(frame->m_PaintMode, c.paint) << i;
  }
}

}  // namespace

namespace {

// The text a content tree shows, its phrases' in order.
std::wstring ShownText(const PageElementSequence& sequence) {
  std::wstring out;
  for (const auto& e : sequence.m_Elements) {
    if (const auto text = std::dynamic_pointer_cast<TextObject>(e))
      for (const auto& phrase : text->m_Phrases) out += phrase->Get_Text();
    else if (const auto inner = std::dynamic_pointer_cast<PageElementSequence>(e))
      out += ShownText(*inner);
  }
  return out;
}

// A one-page form in FOLDER of the widget object WIDGET (object 4) and,
// unless STREAM is null, its normal appearance of that content (object 5)
// over BBOX.
std::string WriteOneWidgetForm(TempFolder& folder, const std::string& widget, const char* bbox, const char* stream,
                               const char* formExtra) {
  std::vector<std::string> objects = {widget};
  if (stream)
    objects.push_back("<< /Type /XObject /Subtype /Form /BBox " + std::string(bbox) + " /Resources " +
                      std::string(kHelv) + " /Length " + std::to_string(std::string(stream).size()) +
                      " >>\nstream\n" + stream + "\nendstream");
  return folder.Write("in.pdf", OnePage("[4 0 R]", objects,
                                        std::string("/AcroForm << /Fields [4 0 R] /DR ") + kHelv + " " + formExtra +
                                            " >>"));
}

// The text the normal appearance of widget W shows.
std::wstring ShownByAppearance(WidgetAnnotation& w) {
  const auto image = w.GetAppearanceStream();
  if (!image) return L"(no appearance)";
  const auto xobject = std::dynamic_pointer_cast<XObjectForm>(image->GetXObject());
  if (!xobject || !xobject->GetSequence()) return L"(no content)";
  return ShownText(*xobject->GetSequence());
}

// A field whose appearance is missing or paints nothing, as on the forms
// that ask the reader to draw their fields, shows its value in an
// appearance built at load; an appearance that paints is the file's to
// show, on such a form too, as it holds the value formatted. The load
// changes no widget, so that an unedited save writes the file's appearance
// back.
TEST(TextWidgets, AFormAskingForAppearancesShowsTheValuesBuiltAtLoad) {
  struct Case {
    const char* formExtra;
    const char* stream;  // the normal appearance's content; nullptr: no /AP
    const wchar_t* shown;
  };
  const Case cases[] = {
      {"/NeedAppearances true", "/Tx BMC EMC", L"7"},
      {"/NeedAppearances true", "/Tx BMC BT /Helv 12 Tf 2 5 Td (7.00) Tj ET EMC", L"7.00"},
      {"", "/Tx BMC EMC", L"7"},
      {"", "", L"7"},
      {"", nullptr, L"7"},
      {"/NeedAppearances false", "/Tx BMC BT /Helv 12 Tf 2 5 Td (old) Tj ET EMC", L"old"},
      {"/NeedAppearances false", "/Tx BMC q 0 0 1 rg 0 0 10 10 re f Q EMC", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.formExtra) + " | " + (c.stream ? c.stream : "no AP"));
    TempFolder folder;
    const std::string path = WriteOneWidgetForm(
        folder, Text("[0 0 100 20]", c.stream ? "/V (7) /AP << /N 5 0 R >>" : "/V (7)"), "[0 0 100 20]", c.stream,
        c.formExtra);
    TestDocument doc;
    ASSERT_TRUE(doc.Open(path));
    doc.Annots();
    auto form = doc.GetAcroForm();
    ASSERT_TRUE(form);
    auto w = std::dynamic_pointer_cast<TextWidgetAnnotation>(form->GetField(0)->GetWidgets().at(0));
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->IsChanged());
    EXPECT_EQ(ShownByAppearance(*w), c.shown);
  }
}

}  // namespace

namespace {

// The choice fields of such forms likewise: a combo box shows its value's
// text, a list box its rows with the chosen one highlighted and scrolled
// into view, as a choice made in them draws them; an appearance that paints
// stays the file's.
TEST(ChoiceWidgets, AFormAskingForAppearancesShowsTheValuesBuiltAtLoad) {
  constexpr unsigned kComboFlags = 0x20000;
  constexpr unsigned kEditableComboFlags = 0x60000;
  constexpr unsigned kListFlags = 0;
  constexpr int kNoRow = -1;
  struct Case {
    unsigned flags;
    const char* rect;
    const char* options;
    const char* value;  // the field's /V, "" for none
    const char* formExtra;
    const char* stream;  // the normal appearance's content; nullptr: no /AP
    const wchar_t* shown;
    int highlighted;  // the shown row under the highlight, kNoRow for none
  };
  const Case cases[] = {
      {kComboFlags, "[0 0 100 20]", "(a) (b) (c)", "(b)", "/NeedAppearances true", "/Tx BMC EMC", L"b", kNoRow},
      {kComboFlags, "[0 0 100 20]", "(a) (b) (c)", "(b)", "", "", L"b", kNoRow},
      {kComboFlags, "[0 0 100 20]", "(a) (b) (c)", "(b)", "", nullptr, L"b", kNoRow},
      {kEditableComboFlags, "[0 0 100 20]", "(a) (b)", "(typed)", "/NeedAppearances true", "/Tx BMC EMC", L"typed",
       kNoRow},
      {kComboFlags, "[0 0 100 20]", "(a) (b) (c)", "(b)", "/NeedAppearances true",
       "/Tx BMC BT /Helv 12 Tf 2 5 Td (a) Tj ET EMC", L"a", kNoRow},
      {kListFlags, "[0 0 100 50]", "(a) (b) (c)", "(b)", "/NeedAppearances true", "/Tx BMC EMC", L"abc", 1},
      {kListFlags, "[0 0 100 50]", "(a) (b) (c)", "", "/NeedAppearances true", "/Tx BMC EMC", L"abc", kNoRow},
      // Four of six rows fit: the chosen last one is scrolled into view.
      {kListFlags, "[0 0 100 50]", kSixOptions, "(f)", "", nullptr, L"cdef", 3},
      {kListFlags, "[0 0 100 50]", "(a) (b) (c)", "(b)", "/NeedAppearances true",
       "/Tx BMC BT /Helv 12 Tf 2 5 Td (c) Tj ET EMC", L"c", kNoRow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " V " + c.value + " | " + c.formExtra + " | " +
                 (c.stream ? c.stream : "no AP"));
    std::string extra = std::string(*c.value ? "/V " : "") + c.value;
    if (c.stream) extra += " /AP << /N 5 0 R >>";
    TempFolder folder;
    const std::string path =
        WriteOneWidgetForm(folder, Choice(c.rect, c.flags, c.options, extra), c.rect, c.stream, c.formExtra);
    TestDocument doc;
    ASSERT_TRUE(doc.Open(path));
    doc.Annots();
    auto form = doc.GetAcroForm();
    ASSERT_TRUE(form);
    auto w = std::dynamic_pointer_cast<ChoiceWidgetAnnotation>(form->GetField(0)->GetWidgets().at(0));
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->IsChanged());
    EXPECT_EQ(ShownByAppearance(*w), c.shown);
    if (c.stream) {
      // Saved unedited, the widget keeps the file's appearance.
      const std::string out = folder.Path("out.pdf");
      ASSERT_EQ(doc.SaveAs(out, false), kSaveOK);
      RawFile raw(out);
      const auto* annots = raw.Annots();
      ASSERT_TRUE(annots && annots->Count() == 1);
      const auto* saved = annots->Get(0)->GetDirect<PDFObjectDict>(raw.File());
      const auto* ap = saved ? saved->FindDirectP<PDFObjectDict>(raw.File(), "AP") : nullptr;
      const PDFObject* normal = ap && ap->Find("N") ? ap->Find("N")->GetDirectObj(raw.File()) : nullptr;
      ASSERT_TRUE(normal && normal->GetType() == PDF_Obj_Stream);
      auto* stream = const_cast<PDFObjectStream*>(static_cast<const PDFObjectStream*>(normal));
      EXPECT_EQ(stream->GetDataAsString(raw.File()), c.stream);
    }
    if (c.highlighted == kNoRow) {
      EXPECT_FALSE(w->GetSelectionRect().Height() > 0);
      continue;
    }
    ASSERT_TRUE(w->GetOptions());
    ASSERT_LT(size_t(c.highlighted), w->GetOptions()->m_Phrases.size());
    const Math::Rectangle row = w->GetOptions()->m_Phrases[size_t(c.highlighted)]->GetRect();
    const Math::Rectangle sel = w->GetSelectionRect();
    EXPECT_NEAR(std::max(sel.Top(), sel.Bottom()), std::max(row.Top(), row.Bottom()), kTolerance);
    EXPECT_NEAR(std::min(sel.Top(), sel.Bottom()), std::min(row.Top(), row.Bottom()), kTolerance);
  }
}

}  // namespace
