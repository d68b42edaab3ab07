// What the peers read from the widgets a save writes: the committed values
// qpdf reads, the default appearances pikepdf finds, where mutool and
// pdftotext find the characters of a turned widget, and the marks pdftoppm
// draws.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AnnotationTestSupport.h"
#include "TestSupport.h"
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

// The pixels of the first page drawn by pdftoppm at 72 dpi, y down; with
// the machine's fonts, not the empty configuration the tests' core has, so
// that it finds a face for the standard fonts.
struct Pixels {
  int width = 0, height = 0;
  std::string data;
  bool Inked(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const size_t o = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return std::min({uint8_t(data[o]), uint8_t(data[o + 1]), uint8_t(data[o + 2])}) < 160;
  }
  // Inked pixels in a box of page space (y up), the page 200 high.
  int InkIn(float l, float b, float r, float t) const {
    int n = 0;
    for (int y = int(200 - t); y < int(200 - b); ++y)
      for (int x = int(l); x < int(r); ++x) n += Inked(x, y);
    return n;
  }
};

Pixels Draw(const std::string& pdf, const std::string& stem) {
  Pixels p;
  if (RunTool("env -u FONTCONFIG_FILE pdftoppm -r 72 -singlefile " + Quote(pdf) + " " + Quote(stem)).status != 0) return p;
  std::string bytes = savetest::ReadAll(stem + ".ppm");
  std::istringstream in(bytes);
  std::string magic;
  int max = 0;
  in >> magic >> p.width >> p.height >> max;
  if (magic != "P6" || max != 255) return Pixels{};
  p.data = bytes.substr(size_t(in.tellg()) + 1);
  return p;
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

}  // namespace
