// Widget appearances: frames and borders, the default appearance, variable
// text layout and editing, and the widgets of the field kinds with the
// values their fields commit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AnnotationTestSupport.h"
#include "content/Phrase.h"
#include "content/TextObject.h"
#include "content/VectorImage.h"
#include "content/Images.h"
#include "forms/AcroForm.h"
#include "forms/FieldKinds.h"
#include "forms/FormField.h"
#include "forms/WidgetKinds.h"
#include "objects/PDFObject.h"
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
}

}  // namespace
