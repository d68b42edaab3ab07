// Free-text annotations: the keys read from sound and damaged dictionaries
// and written back, the text state taken from DA (its own or the form's),
// the rebuilt appearance (text box, border kinds) and the setters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "AnnotationTestSupport.h"
#include "annotations/BorderStyle.h"
#include "annotations/FreeTextAnnotation.h"
#include "content/Images.h"
#include "content/PageElement.h"
#include "content/TextObject.h"
#include "content/VectorImage.h"
#include "fonts/resources/FontResource.h"
#include "forms/AcroForm.h"
#include "resources/Color.h"
#include "resources/XObject.h"

using namespace Core;
using namespace annottest;

namespace {

// Rounds to three decimals so that float noise does not break the text comparisons: 5.50004 prints
// as 5.5. Values closer to zero than 1e-4 print as plain 0, since rounding a tiny negative one
// would give "-0".
std::string Num(float v) {
  std::ostringstream out;
  out << (std::fabs(v) < 1e-4f ? 0.0f : std::round(v * 1000.0f) / 1000.0f);
  return out.str();
}

// Gives the path in PDF operator order, for example "re 1 1 198 48" or "m 0 1 l 200 1", so one
// string comparison covers both the kind of each element and its numbers. Element kinds not named
// here, such as curves, come out as "?" and make the comparison fail instead of being dropped.
std::string PathText(const VectorImage& path) {
  std::string out;
  // The separator goes in front of each operator but the first, so the result has no space at its
  // end and can be compared whole.
  auto put = [&](const char* op, const float* v, int n) {
    out += out.empty() ? "" : " ";
    out += op;
    for (int i = 0; i < n; ++i) out += " " + Num(v[i]);
  };
  for (const CPath_Element* e : path.m_Path->GetElements()) {
    switch (e->m_Kind) {
      case kPathMove: put("m", static_cast<const CPE_Move*>(e)->v, 2); break;
      case kPathLine: put("l", static_cast<const CPE_Line*>(e)->v, 2); break;
      case kPathRect: put("re", static_cast<const CPE_Rect*>(e)->v, 4); break;
      case kPathCloser: put("h", nullptr, 0); break;
      default: put("?", nullptr, 0); break;
    }
  }
  return out;
}

// Uses the order of a PDF /Rect: left, bottom, right, top. The constructor of Math::Rectangle
// takes left, top, right, bottom, so the two must not be mixed up when expected values are
// written.
std::string RectText(const Math::Rectangle& r) {
  return Num(r.Left()) + " " + Num(r.Bottom()) + " " + Num(r.Right()) + " " + Num(r.Top());
}

// Null both for a null image and for one whose XObject is not a form, so a caller that
// dereferences the result relies on the appearance being there.
std::shared_ptr<XObjectForm> FormOf(const std::shared_ptr<RasterImage>& image) {
  return image ? std::dynamic_pointer_cast<XObjectForm>(image->GetXObject()) : nullptr;
}

// Returns a copy of the list, which keeps its elements alive even if the annotation is rebuilt
// afterwards. An annotation without a drawn form gives an empty list, so the size checks in the
// tests fail cleanly instead of reading through null.
std::vector<std::shared_ptr<PageElement>> Elements(FreeTextAnnotation& a) {
  auto form = FormOf(a.GetAppearanceStream());
  return form && form->GetSequence() ? form->GetSequence()->m_Elements : std::vector<std::shared_ptr<PageElement>>{};
}

// The index counts all elements of the list in page order, the ones that are only kept as read
// included, and not just the markups. Null past the end or when the element is no free text.
std::shared_ptr<FreeTextAnnotation> At(AnnotationsManager& list, size_t index) {
  const auto& elements = list.GetElements();
  return index < elements.size() ? std::dynamic_pointer_cast<FreeTextAnnotation>(elements[index].annotation) : nullptr;
}

// The value as text: names, numbers and strings, arrays in brackets.
std::string ValueText(const PDFObject* v, PDFFile& file) {
  // "none" means the key is absent, "null" that it is there but leads to no object.
  if (!v) return "none";
  v = v->GetDirectObj(file);
  if (!v) return "null";
  if (v->GetType() == PDF_Obj_Name) return "/" + static_cast<const PDFObjectName*>(v)->GetName();
  if (PDFObjectNumber::Accepts(v->GetType())) return Num(static_cast<const PDFObjectNumber*>(v)->GetReal());
  if (PDFObjectString::Accepts(v->GetType())) return "(" + static_cast<const PDFObjectString*>(v)->GetAsciiString() + ")";
  if (v->GetType() == PDF_Obj_Array) {
    const auto* a = static_cast<const PDFObjectArray*>(v);
    std::string out = "[";
    // Each element goes through the same function, so references inside an array are resolved too
    // and nested arrays keep their own brackets.
    for (size_t i = 0; i < a->Count(); ++i) out += (i ? " " : "") + ValueText(a->Get(i), file);
    return out + "]";
  }
  return "?";
}

// Left open on purpose: each test appends its keys and the closing " >>". The 200 by 50 rectangle
// is the base of the box and border numbers expected below.
const std::string kFree = "<< /Type /Annot /Subtype /FreeText /Rect [0 0 200 50] /Contents (Hello free text) ";

}  // namespace

// Loads each case, checks what the getters report for some of them, marks all markups as changed,
// saves, and then compares the keys in the written dictionaries with the table.
TEST(FreeText, KeysLoadAndSaveBack) {
  TempFolder folder;
  struct Case {
    const char* keys;
    // Expected after a rewrite, per key: Q, CL, RD, IT, LE, DS.
    const char* q;
    const char* cl;
    const char* rd;
    const char* it;
    const char* le;
    const char* ds;
  };
  // Values equal to the default are left out on writing: /Q 0 and /RD [0 0 0 0] both give "none".
  // Numbers are normalised: /Q 2.7 is cut to 2, /RD [3 4 1 2] is sorted into [1 2 3 4] and the
  // short /RD [1 2] is filled up to [0 0 1 2]. Five /CL numbers count as four, a start and an end
  // without a knee. An unknown name for /IT or /LE is dropped, while a value of the wrong type
  // stays in the dictionary.
  const Case cases[] = {
      {"/DA (/Helv 12 Tf) /Q 1 /CL [10 20 30 40 50 60] /RD [1 2 3 4] /IT /FreeTextTypeWriter /LE /Square /DS (font: 12pt)",
       "1", "[10 20 30 40 50 60]", "[1 2 3 4]", "/FreeTextTypeWriter", "/Square", "(font: 12pt)"},
      {"/DA <2F48656C7620313220546620> /Q 0 /CL [10 20 30 40] /RD [3 4 1 2] /IT /FreeTextCallout /LE /Bogus",
       "none", "[10 20 30 40]", "[1 2 3 4]", "/FreeTextCallout", "none", "none"},
      // Values of another type than the one read stay as read.
      {"/DA (/Helv 12 Tf) /Q 2.7 /CL [10 20] /RD [0 0 0 0] /IT /Unknown /LE [/Square /None]", "2", "none", "none",
       "none", "[/Square /None]", "none"},
      // A bad knee keeps the start only; a bad end keeps start and knee but no callout.
      {"/DA (/Helv 12 Tf) /Q (x) /CL [10 20 (a) 40 50 60] /RD 7", "(x)", "none", "7", "none", "none", "none"},
      {"/DA (/Helv 12 Tf) /CL [10 20 30 40 50 /x] /RD [1 2]", "none", "none", "[0 0 1 2]", "none", "none", "none"},
      {"/DA (/Helv 12 Tf) /CL [10 20 30 40 50] /LE 5", "none", "[10 20 30 40]", "none", "none", "5", "none"},
  };
  std::vector<std::string> objects;
  std::string annots = "[";
  // The objects handed to OnePage are numbered from 4, so case i is object 4 + i and also element
  // i of the list.
  for (size_t i = 0; i < std::size(cases); ++i) {
    objects.push_back(kFree + cases[i].keys + " >>");
    annots += std::to_string(4 + i) + " 0 R ";
  }
  // No DA: not loaded, kept as read.
  objects.push_back(kFree + "/Q 1 >>");
  // With six cases this is object 10, the last entry of the array, which is why the checks below
  // reach it with back().
  annots += std::to_string(4 + std::size(cases)) + " 0 R]";
  const std::string input = folder.Write("free.pdf", OnePage(annots, objects));
  const std::string output = folder.Path("out.pdf");
  {
    TestDocument doc;
    ASSERT_TRUE(doc.Open(input));
    AnnotationsManager& list = doc.Annots();
    // Only annotations that loaded count as markups. The one without DA appears in the elements
    // alone, with the role Kept.
    ASSERT_EQ(list.GetMarkups().size(), std::size(cases));
    EXPECT_EQ(list.GetElements().back().role, AnnotationsManager::Role::Kept);

    auto first = At(list, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetQuadding(), kQuaddingCentred);
    Math::Point start, end, knee;
    ASSERT_TRUE(first->GetCallout(&start, &end));
    ASSERT_TRUE(first->GetCalloutKnee(&knee));
    EXPECT_EQ(start, Math::Point(10, 20));
    EXPECT_EQ(knee, Math::Point(30, 40));
    EXPECT_EQ(end, Math::Point(50, 60));
    EXPECT_EQ(RectText(first->GetRectDifferences()), "1 2 3 4");
    EXPECT_EQ(first->GetRichTextStyle(), L"font: 12pt");
    EXPECT_EQ(first->GetLineEnding(), LineEnding::Square);
    EXPECT_EQ(first->GetIntent(), FreeTextAnnotation::TypeWriter);

    auto second = At(list, 1);
    // DA was given as a hexadecimal string here; the getter returns its decoded text with the
    // space at the end still in place.
    EXPECT_EQ(second->GetDefaultAppearance(), "/Helv 12 Tf ");
    // Four /CL numbers hold no knee. A null pointer merely asks whether there is one.
    EXPECT_FALSE(second->GetCalloutKnee(nullptr));
    EXPECT_EQ(second->GetLineEnding(), LineEnding::None);

    // The third /CL value is no number, so reading stops within the knee. A start without an end
    // is no callout, and both getters report false.
    auto badKnee = At(list, 3);
    EXPECT_FALSE(badKnee->GetCallout(&start, nullptr));
    EXPECT_FALSE(badKnee->GetCalloutKnee(nullptr));
    // Here start and knee are read and only the last coordinate is bad, so the callout as a whole
    // is absent.
    auto badEnd = At(list, 4);
    EXPECT_FALSE(badEnd->GetCallout(nullptr, nullptr));
    // The knee is kept; it shows once a callout is set.
    const Math::Point a(1, 1), b(2, 2);
    badEnd->SetCallout(&a, &b);
    ASSERT_TRUE(badEnd->GetCalloutKnee(&knee));
    EXPECT_EQ(knee, Math::Point(30, 40));
    // The callout is taken away again because the table expects no /CL for this case after the
    // save.
    badEnd->SetCallout(nullptr, nullptr);

    // Without the change mark a save need not write a dictionary anew, and the table below
    // describes rewritten ones.
    for (const auto& m : list.GetMarkups()) m->SetChanged(true);
    ASSERT_EQ(doc.SaveAs(output, false), 0);
  }
  // Reads the saved dictionaries themselves, so the checks see what was written and not what the
  // annotation class would make of it on loading.
  RawFile raw(output);
  std::vector<const PDFObjectDict*> written;
  const auto* array = raw.Annots();
  ASSERT_TRUE(array);
  for (size_t i = 0; i < array->Count(); ++i) {
    const auto* d = array->Get(i)->GetDirect<PDFObjectDict>(raw.File());
    // Other subtypes are skipped, so written[i] lines up with cases[i] whatever else the array
    // holds.
    if (NameOf(d, "Subtype") == "FreeText") written.push_back(d);
  }
  // The one that did not load is written back too.
  ASSERT_EQ(written.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].keys);
    const PDFObjectDict* d = written[i];
    EXPECT_EQ(ValueText(d->Find("Q"), raw.File()), cases[i].q);
    EXPECT_EQ(ValueText(d->Find("CL"), raw.File()), cases[i].cl);
    EXPECT_EQ(ValueText(d->Find("RD"), raw.File()), cases[i].rd);
    EXPECT_EQ(ValueText(d->Find("IT"), raw.File()), cases[i].it);
    EXPECT_EQ(ValueText(d->Find("LE"), raw.File()), cases[i].le);
    EXPECT_EQ(ValueText(d->Find("DS"), raw.File()), cases[i].ds);
    // DA is written from the parsed state: a font and its size.
    EXPECT_NE(StringOf(d, "DA").find(" 12 Tf"), std::string::npos) << StringOf(d, "DA");
    // The input had no AP, so an entry here shows that an appearance was built and stored.
    EXPECT_TRUE(d->Find("AP"));
  }
  // The kept annotation comes back with its own /Q, and no DA was made up for it.
  EXPECT_EQ(ValueText(written.back()->Find("Q"), raw.File()), "1");
  EXPECT_EQ(ValueText(written.back()->Find("DA"), raw.File()), "none");
}

TEST(FreeText, AppearanceTextBoxAndBorders) {
  TempFolder folder;
  // Objects 4 to 11 are elements 0 to 7 of the list, the indexes used by the checks below.
  const std::string input = folder.Write(
      "borders.pdf",
      OnePage("[4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R]",
              {
                  kFree + "/DA (/Helv 12 Tf 0 0 1 rg) /RD [5 5 5 5] >>",                      // 4
                  kFree + "/DA (/Helv 12 Tf) /BS << /W 2 /S /S >> >>",                        // 5
                  kFree + "/DA (/Helv 12 Tf) /BS << /W 2 /S /U >> >>",                        // 6
                  kFree + "/DA (/Helv 12 Tf) /BS << /W 0 /S /S >> >>",                        // 7
                  kFree + "/DA (/Helv 12 Tf) /Border [0 0 0] >>",                             // 8
                  kFree + "/DA (/Helv 12 Tf) /Border [0 0 3 [2 1]] >>",                       // 9
                  "<< /Subtype /FreeText /Rect [0 0 200 50] /DA (/Helv 9 Tf) /BS << /W 1 >> >>",  // 10
                  kFree + "/DA (/Helv 12 Tf) /BS << /W 2 /S /B >> >>",                        // 11
              }));
  TestDocument doc;
  ASSERT_TRUE(doc.Open(input));
  AnnotationsManager& list = doc.Annots();

  auto boxed = At(list, 0);
  ASSERT_TRUE(boxed);
  // The form covers the whole annotation rectangle. /RD moves only the text box inwards, by 5 on
  // each side: 0 + 5, 0 + 5, 200 - 5, 50 - 5.
  EXPECT_EQ(RectText(FormOf(boxed->GetAppearanceStream())->GetBBox()), "0 0 200 50");
  ASSERT_TRUE(boxed->GetTextLayout());
  EXPECT_EQ(RectText(boxed->GetTextLayout()->GetBound()), "5 5 195 45");
  EXPECT_FLOAT_EQ(boxed->GetTextParams().font.GetSize(), 12.0f);
  ASSERT_TRUE(boxed->GetGraphicsParams().fillColor);
  // The colour operator in DA, 0 0 1 rg, ends up as the fill colour. The mask removes the top
  // byte, so only red, green and blue are compared.
  EXPECT_EQ(boxed->GetGraphicsParams().fillColor->ToRgb(RenderingIntent_Perceptual) & 0xFFFFFFu, 0x0000FFu);
  // Without BS, the default /Border of width 1 around the text box.
  auto elements = Elements(*boxed);
  ASSERT_EQ(elements.size(), 2u);
  const auto border = std::dynamic_pointer_cast<VectorImage>(elements[0]);
  ASSERT_TRUE(border);
  // The line runs half its width inside the text box, so its outer edge meets the box: 5 + 0.5 for
  // the corner, 190 - 1 and 40 - 1 for the size.
  EXPECT_EQ(PathText(*border), "re 5.5 5.5 189 39");
  const auto text = std::dynamic_pointer_cast<TextObject>(elements[1]);
  ASSERT_TRUE(text);
  const Math::Rectangle bound = text->Bound();
  // The text may pass its box by up to half a unit at the left, the right and the top. The bottom
  // is not checked.
  EXPECT_GE(bound.Left(), 5.0f - 0.5f);
  EXPECT_LE(bound.Right(), 195.0f + 0.5f);
  EXPECT_LE(bound.Top(), 45.0f + 0.5f);

  struct Border {
    size_t index;
    const char* path;
    float width;
    std::vector<float> dash;
  };
  // Rectangles are inset by half the line width: width 2 gives 1 1 198 48, width 3 gives 1.5 1.5
  // 197 47. The underline lies half its width above the bottom edge, at y = 1, and spans the full
  // 200. The dash 2 1 comes from the fourth entry of /Border.
  const Border borders[] = {
      {1, "re 1 1 198 48", 2, {}},
      {2, "m 0 1 l 200 1", 2, {3}},
      {5, "re 1.5 1.5 197 47", 3, {2, 1}},
      {7, "re 1 1 198 48", 2, {}},
  };
  for (const auto& b : borders) {
    SCOPED_TRACE(b.index);
    auto a = At(list, b.index);
    ASSERT_TRUE(a);
    a->RebuildAppearance();
    auto e = Elements(*a);
    // The number of elements depends on the border kind, but the border path comes first and the
    // text last, so only those two places are read.
    ASSERT_GE(e.size(), 2u);
    const auto path = std::dynamic_pointer_cast<VectorImage>(e[0]);
    ASSERT_TRUE(path);
    EXPECT_EQ(PathText(*path), b.path);
    EXPECT_FLOAT_EQ(path->m_Params.lineWidth, b.width);
    EXPECT_EQ(path->m_Params.dashPattern, b.dash);
    EXPECT_TRUE(std::dynamic_pointer_cast<TextObject>(e.back()));
  }
  // Beveled: the edge and two bevel fills, then the text.
  EXPECT_EQ(Elements(*At(list, 7)).size(), 4u);
  // Widths 0 draw no border.
  for (size_t index : {3u, 4u}) {
    // One element has width 0 in /BS, the other in /Border. In both cases the text is the single
    // element left.
    auto a = At(list, index);
    a->RebuildAppearance();
    EXPECT_EQ(Elements(*a).size(), 1u) << index;
  }
  // Without contents: the border only, and no layout.
  auto empty = At(list, 6);
  empty->RebuildAppearance();
  ASSERT_EQ(Elements(*empty).size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<VectorImage>(Elements(*empty)[0]));
  EXPECT_FALSE(empty->GetTextLayout());
}

// Covers where the font of a DA comes from, when a setter marks the annotation as changed, and how
// a new annotation gets its object. The saved file must then name each font in the form's
// resources.
TEST(FreeText, FormDefaultsSettersAndNewAnnotations) {
  TempFolder folder;
  const std::string input = folder.Write(
      "form.pdf", OnePage("[4 0 R 5 0 R]",
                          {
                              kFree + "/DA () >>",                                   // 4
                              kFree + "/DA (/Nowhere 10 Tf) >>",                     // 5
                              "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",  // 6
                          },
                          "/AcroForm << /Fields [] /DA (/Cour 9 Tf 1 0 0 rg) /DR << /Font << /Cour 6 0 R >> >> >>"));
  const std::string output = folder.Path("out.pdf");
  // Declared outside the block because it is checked after the document is closed.
  unsigned added = 0;
  {
    TestDocument doc;
    ASSERT_TRUE(doc.Open(input));
    AnnotationsManager& list = doc.Annots();
    // An empty DA takes the form's.
    auto fromForm = At(list, 0);
    ASSERT_TRUE(fromForm);
    EXPECT_FLOAT_EQ(fromForm->GetTextParams().font.GetSize(), 9.0f);
    ASSERT_TRUE(fromForm->GetTextParams().font.GetFontResource());
    // A font found nowhere draws in Helvetica at its size.
    auto nowhere = At(list, 1);
    ASSERT_TRUE(nowhere->GetTextParams().font.GetFontResource());
    EXPECT_FLOAT_EQ(nowhere->GetTextParams().font.GetSize(), 10.0f);

    // Setters change only on a new value.
    nowhere->SetChanged(false);
    const Math::Point s(1, 2), e(3, 4), k(5, 6), k2(7, 8);
    nowhere->SetCallout(&s, &e);
    EXPECT_TRUE(nowhere->IsChanged());
    nowhere->SetChanged(false);
    // The same callout again, and then three values that equal what the annotation already has:
    // left alignment, no rectangle differences and no knee. None of them may set the mark.
    nowhere->SetCallout(&s, &e);
    nowhere->SetQuadding(kQuaddingLeft);
    nowhere->SetRectDifferences(Math::Rectangle(0.0f, 0.0f, 0.0f, 0.0f));
    nowhere->SetCalloutKnee(nullptr);
    EXPECT_FALSE(nowhere->IsChanged());
    nowhere->SetCalloutKnee(&k);
    // The second knee replaces the first. Both show only because a callout was set before: without
    // one GetCalloutKnee reports false.
    nowhere->SetCalloutKnee(&k2);
    Math::Point knee;
    ASSERT_TRUE(nowhere->GetCalloutKnee(&knee));
    EXPECT_EQ(knee, k2);
    // A new DA is parsed again and drawn.
    nowhere->SetDefaultAppearance("/Cour 20 Tf");
    EXPECT_FLOAT_EQ(nowhere->GetTextParams().font.GetSize(), 20.0f);
    // No call to RebuildAppearance is needed in between; the setter lays the text out again by
    // itself.
    ASSERT_TRUE(nowhere->GetTextLayout());
    EXPECT_FLOAT_EQ(nowhere->GetTextLayout()->GetFontSize(), 20.0f);

    // A new one: Save returns the reference of the object it added.
    auto made = std::make_shared<FreeTextAnnotation>(*doc.GetRepository(), doc.GetAcroForm().get());
    // Left, top, right, bottom: a box 100 wide and 40 high.
    made->GetRect() = Math::Rectangle(10.0f, 60.0f, 110.0f, 20.0f);
    made->SetDefaultAppearance("/Helv 14 Tf");
    made->SetContents(L"made");
    made->AddDefaultPopup(false);
    PDFObjectArray array;
    // The caller owns the returned reference, hence the unique_ptr. Its number must be the one the
    // annotation now holds as its own.
    std::unique_ptr<PDFObjectReference> reference(made->Save(&array, nullptr, nullptr));
    ASSERT_TRUE(reference);
    ASSERT_TRUE(made->GetSelfRef());
    EXPECT_EQ(reference->GetNumber(), made->GetSelfRef()->GetNumber());
    added = reference->GetNumber();
    // Saving clears the change mark that the setters above had set.
    EXPECT_FALSE(made->IsChanged());
    list.AddMarkup(made, AnnotationsManager::kAppend);
    // Without the mark the empty DA would stay in the file, and the search for a slash below would
    // fail on it.
    fromForm->SetChanged(true);
    ASSERT_EQ(doc.SaveAs(output, false), 0);
  }
  RawFile raw(output);
  const auto* annots = raw.Annots();
  ASSERT_TRUE(annots);
  // Each DA names its font in the form's DR.
  const auto* catalog = raw.File().GetCatalog();
  const auto* form = catalog->FindDirectP<PDFObjectDict>(raw.File(), "AcroForm");
  const auto* dr = form ? form->FindDirectP<PDFObjectDict>(raw.File(), "DR") : nullptr;
  const auto* fonts = dr ? dr->FindDirectP<PDFObjectDict>(raw.File(), "Font") : nullptr;
  ASSERT_TRUE(fonts);
  int freeTexts = 0;
  std::vector<std::string> names;
  for (size_t i = 0; i < annots->Count(); ++i) {
    const auto* d = annots->Get(i)->GetDirect<PDFObjectDict>(raw.File());
    // The array may hold other kinds too, such as the popup added to the new annotation.
    if (NameOf(d, "Subtype") != "FreeText") continue;
    ++freeTexts;
    const std::string da = StringOf(d, "DA");
    SCOPED_TRACE(da);
    const size_t slash = da.find('/');
    ASSERT_NE(slash, std::string::npos);
    // Takes the text between the slash and the next space: "/Cour 20 Tf" gives "Cour".
    const std::string name = da.substr(slash + 1, da.find(' ', slash) - slash - 1);
    EXPECT_TRUE(fonts->Find(name)) << name;
    names.push_back(name);
  }
  // The two loaded annotations and the new one.
  EXPECT_EQ(freeTexts, 3);
  // A font the DR names keeps its name there: no second entry for it.
  EXPECT_EQ(std::count(names.begin(), names.end(), "Cour"), 2);
  EXPECT_NE(added, 0u);
}

// Feeds extreme sizes, numbers and nesting through loading, drawing and saving. The main demand is
// that every annotation survives: all six load, and all six load again from the output.
TEST(FreeText, DamagedValuesDrawAndSave) {
  TempFolder folder;
  std::string deep;
  // Puts 100000 saves of the graphics state, none of them restored, in front of the font operator,
  // so the DA parser has to get through them to find it.
  for (int i = 0; i < 100000; ++i) deep += "q ";
  std::string callout = "[";
  // A /CL with 100000 numbers, where at most six have a meaning.
  for (int i = 0; i < 100000; ++i) callout += std::to_string(i) + " ";
  callout += "]";
  const std::string words = "/Contents (bad input text that wraps across the box) ";
  const std::string input = folder.Write(
      "damaged.pdf",
      OnePage("[4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R]",
              {
                  "<< /Subtype /FreeText /Rect [0 0 100 50] " + words + "/DA (" + deep + "/Helv 1e30 Tf) >>",
                  "<< /Subtype /FreeText /Rect [0 0 100 50] " + words +
                      "/DA (/Helv -5 Tf 1 0 0 rg) /RD [1e30 -1e30 80 90] >>",
                  "<< /Subtype /FreeText /Rect [1e38 -1e38 3 4] " + words + "/DA (/Helv 12 Tf) /CL " + callout + " >>",
                  "<< /Subtype /FreeText /Rect [0 0 100 50] " + words +
                      "/DA (BT /Helv 12 Tf \\(x\\) Tj) /BS << /W 1e9 /S /B >> /Q 1e20 >>",
                  "<< /Subtype /FreeText /Rect [0 0 100 50] " + words +
                      "/DA (/Helv 12 Tf) /BS << /W -3 /S /D /D [0 0] >> /DS 10 0 R >>",
                  "<< /Subtype /FreeText /Rect [0 0 100 50] /Contents (" + std::string(20000, 'x') +
                      ") /DA (/Helv 12 Tf) /RD [0 0 100 50] >>",
                  "<< /Length 5 >>\nstream\n\xFE\xFF\x00" "a\x00\nendstream",
              }));
  const std::string output = folder.Path("out.pdf");
  {
    TestDocument doc;
    ASSERT_TRUE(doc.Open(input));
    AnnotationsManager& list = doc.Annots();
    // Damaged values alone must not stop an annotation from loading, as long as it has a DA.
    ASSERT_EQ(list.GetMarkups().size(), 6u);
    // A negative size draws upright at its magnitude.
    EXPECT_FLOAT_EQ(At(list, 1)->GetTextParams().font.GetSize(), 5.0f);
    // No room for text: the border alone, no layout.
    EXPECT_FALSE(At(list, 5)->GetTextLayout());
    // Rebuilding and marking every one makes both the drawing and the writing run on the damaged
    // values, not just the loading.
    for (const auto& m : list.GetMarkups()) {
      auto free = std::dynamic_pointer_cast<FreeTextAnnotation>(m);
      ASSERT_TRUE(free);
      free->RebuildAppearance();
      free->SetChanged(true);
    }
    ASSERT_EQ(doc.SaveAs(output, false), 0);
  }
  TestDocument again;
  ASSERT_TRUE(again.Open(output));
  // A free text without DA would not count as a markup, so the number also shows that each one was
  // written with a DA.
  EXPECT_EQ(again.Annots().GetMarkups().size(), 6u);
}
