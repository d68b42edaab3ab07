// What the peers read from the widgets a save writes: the committed values
// qpdf reads, the default appearances pikepdf finds, where mutool and
// pdftotext find the characters of a turned widget, and the marks pdftoppm
// draws.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AnnotationTestSupport.h"
#include "TestSupport.h"
#include "WidgetOracleSupport.h"
#include "fonts/faces/FontFamily.h"
#include "forms/AcroForm.h"
#include "forms/FieldKinds.h"
#include "forms/FormField.h"
#include "forms/WidgetKinds.h"
#include "resources/Repository.h"

namespace {

using namespace Core;
using annottest::OnePage;
using annottest::TempFolder;
using annottest::TestDocument;
using savetest::Quote;
using savetest::RunTool;
using oracletest::Draw;
using oracletest::Pixels;
using oracletest::PdftotextWords;

constexpr float kPositionSlack = 0.5f;
const char* const kHelv = "<< /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";

struct Opened {
  TempFolder folder;
  TestDocument doc;
  std::shared_ptr<AcroForm> form;
  std::string Save(const std::string& name) {
    const std::string out = folder.Path(name);
    EXPECT_EQ(doc.SaveAs(out, false), kSaveOK);
    return out;
  }
};

// One field per object 4, 5, ..., each its own widget on the page unless
// `annots` lists the page's widgets; `extra` objects follow the fields.
std::unique_ptr<Opened> Open(const std::vector<std::string>& fields, const std::vector<std::string>& extra = {},
                             std::string annots = "") {
  auto o = std::make_unique<Opened>();
  std::string list = "[";
  for (size_t i = 0; i < fields.size(); ++i) list += std::to_string(4 + i) + " 0 R ";
  list += "]";
  if (annots.empty()) annots = list;
  std::vector<std::string> objects = fields;
  objects.insert(objects.end(), extra.begin(), extra.end());
  const std::string path = o->folder.Write(
      "in.pdf", OnePage(annots, objects, "/AcroForm << /Fields " + list + " /DR " + kHelv + " /DA (/Helv 0 Tf 0 g) >>"));
  EXPECT_TRUE(o->doc.Open(path));
  o->doc.Annots();
  o->form = o->doc.GetAcroForm();
  return o;
}

// What qpdf prints for an object, in PDF syntax (names with # escapes).
std::string QpdfObject(const std::string& path, int number) {
  return RunTool("qpdf --show-object=" + std::to_string(number) + " " + Quote(path) + " 2>/dev/null").output;
}

// The objects of a file as qpdf's JSON gives them, keyed "obj:N 0 R".
nlohmann::json QpdfObjects(const std::string& path) {
  const auto r = RunTool("qpdf --json=2 --json-key=qpdf " + Quote(path) + " 2>/dev/null");
  const auto json = nlohmann::json::parse(r.output, nullptr, false);
  return json.is_discarded() || !json.contains("qpdf") ? nlohmann::json() : json["qpdf"][1];
}

TEST(WidgetOracles, TextTypedUndoneAndRedoneThenCommittedIsTheValueQpdfReads) {
  auto o = Open({"<< /FT /Tx /T (t) /V (Hello) /Subtype /Widget /Rect [10 10 190 40] /P 3 0 R "
                 "/DA (/Helv 12 Tf 0 g) >>"});
  auto field = o->form->GetField(0);
  ASSERT_TRUE(field);
  auto w = std::dynamic_pointer_cast<TextWidgetAnnotation>(field->GetWidgets().at(0));
  ASSERT_TRUE(w);
  w->Rebuild();
  ASSERT_EQ(w->GetText(), L"Hello");
  w->GoToLast(false);
  w->Insert(std::wstring(L" w\u00f6rld"));
  w->Delete(true);
  EXPECT_EQ(w->GetText(), L"Hello w\u00f6rl");
  w->Undo();
  EXPECT_EQ(w->GetText(), L"Hello w\u00f6rld");
  w->GoToFirst(false);
  w->Delete(false);
  w->Undo();
  w->Redo();
  w->Insert(std::wstring(L"J"));
  w->GoToLast(false);
  w->Insert(std::wstring(L" \u20ac"));
  const std::wstring typed = w->GetText();
  ASSERT_EQ(typed, L"Jello w\u00f6rld \u20ac");
  field->Commit(typed, w);
  EXPECT_EQ(field->GetValue(), typed);

  const std::string out = o->Save("typed.pdf");
  EXPECT_TRUE(savetest::QpdfChecks(out));
  const auto objects = QpdfObjects(out);
  ASSERT_TRUE(objects.is_object()) << out;
  ASSERT_TRUE(objects.contains("obj:4 0 R"));
  EXPECT_EQ(objects["obj:4 0 R"]["value"].value("/V", nlohmann::json()), "u:Jello w\u00f6rld \u20ac");
}

TEST(WidgetOracles, ALatin1OnStateCommittedIsTheValueAndStateByteForByteAndShowsItsMark) {
  // Two check boxes of one field (kids 5 and 6), whose on-states are the
  // Latin-1 names "Café" and "Señor" with appearances of no stream, as
  // pdfTeX writes them: the commit draws their marks.
  auto o = Open({"<< /FT /Btn /T (cb) /V /Off /Kids [5 0 R 6 0 R] >>"},
                {"<< /Subtype /Widget /Parent 4 0 R /Rect [20 20 60 60] /P 3 0 R /DA (/ZaDb 0 Tf 0 g) /AS /Off "
                 "/MK << /BC [0] /CA (4) >> /AP << /N << /Caf#E9 << >> >> >> >>",
                 "<< /Subtype /Widget /Parent 4 0 R /Rect [100 20 140 60] /P 3 0 R /DA (/ZaDb 0 Tf 0 g) /AS /Off "
                 "/MK << /BC [0] /CA (4) >> /AP << /N << /Se#F1or << >> >> >> >>"},
                "[5 0 R 6 0 R]");
  auto* field = dynamic_cast<ButtonFormField*>(o->form->GetField(0).get());
  ASSERT_TRUE(field);
  ASSERT_EQ(field->GetWidgets().size(), 2u);
  field->Commit(L"Caf\u00e9", nullptr);
  EXPECT_EQ(field->GetValueName(), "Caf\xE9");
  const std::string out = o->Save("latin1.pdf");
  EXPECT_TRUE(savetest::QpdfChecks(out));
  EXPECT_NE(QpdfObject(out, 4).find("/V /Caf#e9"), std::string::npos) << QpdfObject(out, 4);
  const std::string first = QpdfObject(out, 5), second = QpdfObject(out, 6);
  EXPECT_NE(first.find("/AS /Caf#e9"), std::string::npos) << first;
  EXPECT_NE(first.find("/Caf#e9 "), first.find("/AS /Caf#e9")) << first;
  EXPECT_NE(second.find("/AS /Off"), std::string::npos) << second;

  // The mark in the middle of the box that is on, none in the other.
  const Pixels page = Draw(out, o->folder.Path("latin1"));
  ASSERT_EQ(page.width, 200);
  EXPECT_GT(page.InkIn(30, 30, 50, 50), 20);
  EXPECT_EQ(page.InkIn(110, 30, 130, 50), 0);
}

struct ToolChar {
  wchar_t c;
  Math::Rectangle box;  // page space, y up
  Math::Point origin;   // where its baseline starts
};

// Each character as mutool finds it, in order.
std::vector<ToolChar> MutoolChars(const std::string& pdf) {
  constexpr float kPage = 200;
  const auto r = RunTool("env -u FONTCONFIG_FILE mutool draw -q -F stext -o - " + Quote(pdf) + " 1");
  std::vector<ToolChar> out;
  const std::string& xml = r.output;
  const auto number = [&](size_t at, const char* key) {
    const size_t p = xml.find(key, at);
    return p == std::string::npos ? NAN : std::stof(xml.substr(p + std::strlen(key)));
  };
  for (size_t at = xml.find("<char "); at != std::string::npos; at = xml.find("<char ", at + 1)) {
    const size_t q = xml.find("quad=\"", at);
    const size_t c = xml.find(" c=\"", at);
    if (q == std::string::npos || c == std::string::npos) break;
    std::istringstream in(xml.substr(q + 6, xml.find('"', q + 6) - q - 6));
    float x[4], y[4];
    for (int k = 0; k < 4; ++k) in >> x[k] >> y[k];
    out.push_back({wchar_t(xml[c + 4]),
                   Math::Rectangle(std::min({x[0], x[1], x[2], x[3]}), kPage - std::min({y[0], y[1], y[2], y[3]}),
                                   std::max({x[0], x[1], x[2], x[3]}), kPage - std::max({y[0], y[1], y[2], y[3]})),
                   Math::Point(number(at, " x=\""), kPage - number(at, " y=\""))});
  }
  return out;
}

TEST(WidgetOracles, TextTurnedByTheWidgetsRotationLiesWhereItsLayoutPutsIt) {
  // Helvetica's descender, 207 of 1000 units: the layout's boxes reach that
  // far below the baseline.
  constexpr float kDescent = 0.207f;
  constexpr float kSize = 12;
  // 40 wide and 160 high on the page: turned by 90 or 270, a box of 160 x 40
  // whose text runs up or down the page, its glyphs' tops to the left or
  // the right.
  for (int turn : {90, 270}) {
    SCOPED_TRACE(turn);
    auto o = Open({"<< /FT /Tx /T (t) /Subtype /Widget /Rect [80 20 120 180] /P 3 0 R /DA (/Helv 12 Tf 0 g) "
                   "/MK << /R " + std::to_string(turn) + " /BC [0] >> >>"});
    auto field = o->form->GetField(0);
    ASSERT_TRUE(field);
    auto w = std::dynamic_pointer_cast<TextWidgetAnnotation>(field->GetWidgets().at(0));
    ASSERT_TRUE(w);
    field->Commit(L"Hello World", nullptr);
    const std::string out = o->Save("turned.pdf");
    const auto chars = MutoolChars(out);
    std::wstring text;
    for (const auto& c : chars) text += c.c;
    ASSERT_EQ(text, L"Hello World");
    // Along the run mutool and the layout agree on each character's extent;
    // across it on the baseline (mutool takes the glyphs' heights from the
    // font's box, the layout from its ascender and descender).
    for (unsigned i = 0; i < chars.size(); ++i) {
      SCOPED_TRACE(i);
      const Math::Rectangle laid = w->GetCharQuad(i).Bound();
      EXPECT_NEAR(chars[i].box.Bottom(), laid.Bottom(), kPositionSlack);
      EXPECT_NEAR(chars[i].box.Top(), laid.Top(), kPositionSlack);
      const float baseline = turn == 90 ? laid.Right() - kDescent * kSize : laid.Left() + kDescent * kSize;
      EXPECT_NEAR(chars[i].origin.x, baseline, kPositionSlack);
      EXPECT_NEAR(chars[i].origin.y, turn == 90 ? laid.Bottom() : laid.Top(), kPositionSlack);
    }
    // pdftotext's words: the same extent along the run, across it round the baseline.
    const auto words = PdftotextWords(out);
    ASSERT_EQ(words.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
      const unsigned first = k == 0 ? 0 : 6, last = k == 0 ? 4 : 10;
      const Math::Rectangle a = w->GetCharQuad(first).Bound(), b = w->GetCharQuad(last).Bound();
      EXPECT_EQ(words[k].first, k == 0 ? "Hello" : "World");
      EXPECT_NEAR(words[k].second.Bottom(), std::min(a.Bottom(), b.Bottom()), kPositionSlack);
      EXPECT_NEAR(words[k].second.Top(), std::max(a.Top(), b.Top()), kPositionSlack);
      EXPECT_LT(words[k].second.Left(), chars[first].origin.x);
      EXPECT_GT(words[k].second.Right(), chars[first].origin.x);
    }
  }
}

TEST(WidgetOracles, ADefaultAppearanceWhoseFontTheFormLacksIsWrittenInAStandardFont) {
  // The form's DR holds Helv only: the text field's DA names a font of no
  // name the form knows, the check box's "ZaDb", the name forms give
  // ZapfDingbats. Saved, each DA names a DR font of the standard face, not
  // the Times the content parser shows unknown fonts in.
  auto o = Open({"<< /FT /Tx /T (t) /Subtype /Widget /Rect [10 100 190 130] /P 3 0 R /DA (/Nope 12 Tf 0 g) >>",
                 "<< /FT /Btn /T (cb) /V /Off /AS /Off /Subtype /Widget /Rect [10 20 40 50] /P 3 0 R "
                 "/DA (/ZaDb 0 Tf 0 g) /MK << /BC [0] /CA (4) >> /AP << /N << /Yes << >> >> >> >>"});
  o->form->GetField(0)->Commit(L"abc", nullptr);
  o->form->GetField(1)->Commit(L"Yes", nullptr);
  const std::string out = o->Save("standard.pdf");
  EXPECT_TRUE(savetest::QpdfChecks(out));
  const auto check = RunTool("/usr/bin/python3 " + Quote(std::string(FORMS_TEST_DIR) + "/da_check.py") + " " +
                             Quote(out));
  EXPECT_EQ(check.status, 0) << check.output;
  annottest::RawFile raw(out);
  const auto* acro = raw.File().GetCatalog()->FindDirectP<PDFObjectDict>(raw.File(), "AcroForm");
  const auto* dr = acro ? acro->FindDirectP<PDFObjectDict>(raw.File(), "DR") : nullptr;
  const auto* fonts = dr ? dr->FindDirectP<PDFObjectDict>(raw.File(), "Font") : nullptr;
  ASSERT_TRUE(fonts);
  const auto* fields = acro->FindDirectP<PDFObjectArray>(raw.File(), "Fields");
  ASSERT_TRUE(fields && fields->Count() == 2);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto* widget = fields->Get(i)->GetDirect<PDFObjectDict>(raw.File());
    const std::string da = annottest::StringOf(widget, "DA");
    const size_t tf = da.find(" Tf"), slash = da.rfind('/', tf);
    ASSERT_NE(slash, std::string::npos) << da;
    const std::string name = da.substr(slash + 1, da.find(' ', slash) - slash - 1);
    const auto* font = fonts->FindDirectP<PDFObjectDict>(raw.File(), name.c_str());
    ASSERT_TRUE(font) << da;
    EXPECT_EQ(annottest::NameOf(font, "BaseFont"), i == 0 ? "Helvetica" : "ZapfDingbats") << da;
  }
}

}  // namespace
