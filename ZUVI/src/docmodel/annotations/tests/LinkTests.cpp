// Link annotations: what a link reads of its actions, destination,
// highlighting, quadrilaterals and border, the border it draws and what a
// save writes.
#include <gtest/gtest.h>

#include <thread>

#include "AnnotationTestSupport.h"
#include "annotations/AnnotationsManager.h"
#include "annotations/BorderStyle.h"
#include "annotations/LinkAnnotation.h"
#include "content/Images.h"
#include "content/PageElement.h"
#include "content/VectorImage.h"
#include "document-structure/Destination.h"
#include "document-structure/PDFAction.h"
#include "resources/XObject.h"

namespace Core {
namespace {

using annottest::NameOf;
using annottest::OnePage;
using annottest::RawFile;
using annottest::TempFolder;
using annottest::TestDocument;

// Two places for named destinations: /n1 is a name found in the catalog's /Dests dictionary, (s1)
// a string found in the name tree under /Names. Object 3 is the page.
const char kDests[] = "/Dests << /n1 [3 0 R /FitH 50] >> /Names << /Dests << /Names [(s1) [3 0 R /Fit]] >> >>";

// Null when the page has no link or the first one is of another class, so callers assert the
// result before use.
std::shared_ptr<LinkAnnotation> FirstLink(TestDocument& doc) {
  const auto& links = doc.Annots().GetLinks();
  return links.empty() ? nullptr : std::dynamic_pointer_cast<LinkAnnotation>(links[0]);
}

// Collects only the path elements of the normal appearance, in drawing order. An absent appearance
// and one without paths both give an empty list, which the tests read as "draws nothing".
std::vector<std::shared_ptr<VectorImage>> Paths(LinkAnnotation& link) {
  std::vector<std::shared_ptr<VectorImage>> out;
  auto image = link.GetAppearance().GetNormalAppearance(link.GetAppearanceState());
  auto form = image ? std::dynamic_pointer_cast<XObjectForm>(image->GetXObject()) : nullptr;
  if (!form || !form->GetSequence()) return out;
  for (const auto& e : form->GetSequence()->m_Elements)
    if (auto path = std::dynamic_pointer_cast<VectorImage>(e)) out.push_back(path);
  return out;
}

std::vector<Math::Point> PointsOf(const VectorImage& path) {
  std::vector<Math::Point> points;
  path.m_Path->GetPoints(points);
  return points;
}

// Each case puts one set of keys into a link and checks what the getters return after loading.
TEST(Links, LoadActionsDestinationsAndKeys) {
  // /A takes precedence: the first case has both keys and reports no destination. Only whole
  // groups of eight numbers make a quadrilateral, so twelve give one and seven give none. A name
  // that /H does not know reads as None, the same as no /H at all.
  struct Case {
    const char* dict;
    int fit;          // the destination's; -2 none
    int actions;      // the chain's length; -1 no chain
    ELink_Highlighting_Mode mode;
    size_t quads;
  } cases[] = {
      {"/A << /S /URI /URI (http://a) >> /Dest [3 0 R /Fit]", -2, 1, ELink_Highlighting_Mode::None, 0},
      {"/Dest /n1 /H /I", FitH, -1, ELink_Highlighting_Mode::Invert, 0},
      {"/Dest (s1) /H /O", Fit, -1, ELink_Highlighting_Mode::Outline, 0},
      {"/Dest /missing /H /P", -2, -1, ELink_Highlighting_Mode::Push, 0},
      {"/Dest 6 0 R /H /X", -2, -1, ELink_Highlighting_Mode::None, 0},
      {"/A 6 0 R /QuadPoints [1 2 3 4 5 6 7 8 9 10 11 12]", -2, -1, ELink_Highlighting_Mode::None, 1},
      {"/A << /S /GoTo /D /n1 /Next << /S /Named /N /NextPage >> >> /QuadPoints [1 2 3 4 5 6 7]", -2, 2,
       ELink_Highlighting_Mode::None, 0},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    TestDocument doc;
    // The link is object 4; the string and the array after it are objects 5 and 6. Object 6 is
    // what the cases use as an action that is no dictionary.
    ASSERT_TRUE(doc.Open(folder.Write(
        "link.pdf", OnePage("[4 0 R]",
                            {std::string("<< /Subtype /Link /Rect [10 10 110 30] ") + c.dict + " >>", "(x)",
                             "[3 0 R /Fit]"},
                            kDests))));
    auto link = FirstLink(doc);
    ASSERT_TRUE(link) << c.dict;
    EXPECT_EQ(link->GetDestination() ? link->GetDestination()->GetType() : -2, c.fit) << c.dict;
    // Starts at -1 so that a link without a chain differs from one with an empty chain, which
    // would count 0.
    int actions = -1;
    if (auto tree = link->GetActionTree()) {
      actions = 0;
      // The actions of a chain are siblings below the root, with /Next as the next sibling. The
      // GoTo followed by a Named action therefore counts 2.
      for (auto* n = tree->GetTree().GetRoot()->first; n; n = n->next) ++actions;
    }
    EXPECT_EQ(actions, c.actions) << c.dict;
    EXPECT_EQ(link->GetHighlightingMode(), c.mode) << c.dict;
    EXPECT_EQ(link->GetQuadPoints().size(), c.quads) << c.dict;
    // Loading must not set the change mark, or a later save would rewrite links nobody touched.
    EXPECT_FALSE(link->IsChanged()) << c.dict;
  }
}

// Checks which of /BS and /Border decides the style, what holds when both are absent, and that the
// drawn border agrees with the width.
TEST(Links, BorderStyles) {
  // A dash array in /Border makes the style Dashed. With both keys the /BS wins, so the last case
  // has width 3 and not 1. With neither the border is solid and 1 wide. The pattern reads as a
  // single 3 wherever none is given, even for solid borders.
  struct Case {
    const char* keys;
    float width;
    EBorderStyle style;
    std::vector<float> dash;
  } cases[] = {
      {"/Border [0 0 2 [3 1]]", 2, Dashed, {3, 1}},
      {"/Border [0 0 0]", 0, Solid, {3}},
      {"", 1, Solid, {3}},
      {"/BS << /W 3 /S /B >> /Border [0 0 1]", 3, Beveled, {3}},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    TestDocument doc;
    ASSERT_TRUE(doc.Open(folder.Write(
        "link.pdf", OnePage("[4 0 R]", {std::string("<< /Subtype /Link /Rect [0 0 100 20] ") + c.keys + " >>"}))));
    auto link = FirstLink(doc);
    ASSERT_TRUE(link && link->GetBorderStyle()) << c.keys;
    EXPECT_EQ(link->GetBorderStyle()->GetWidth(), c.width) << c.keys;
    EXPECT_EQ(link->GetBorderStyle()->GetStyle(), c.style) << c.keys;
    EXPECT_EQ(link->GetBorderStyle()->GetDashPattern(), c.dash) << c.keys;
    // A border of width 0 draws nothing.
    EXPECT_EQ(Paths(*link).empty(), c.width == 0) << c.keys;
  }
  {
    // /BS that is no dictionary: no style, the /Border width draws.
    TempFolder folder;
    TestDocument doc;
    ASSERT_TRUE(doc.Open(folder.Write(
        "link.pdf", OnePage("[4 0 R]", {"<< /Subtype /Link /Rect [0 0 100 20] /BS 5 /Border [0 0 2] >>"}))));
    auto link = FirstLink(doc);
    ASSERT_TRUE(link);
    // The style object is absent, yet the width getter still answers from /Border, so a caller
    // must not take a null style for a link without a border.
    EXPECT_FALSE(link->GetBorderStyle());
    EXPECT_EQ(link->GetBorderWidth(), 2.0f);
  }
}

// Follows one link through three border kinds and checks number, order and paint mode of the paths
// that each draws.
TEST(Links, DrawnBorder) {
  TempFolder folder;
  TestDocument doc;
  ASSERT_TRUE(doc.Open(folder.Write(
      "link.pdf", OnePage("[4 0 R]", {"<< /Subtype /Link /Rect [0 0 100 10] /C [1 0 0] /BS << /W 8 >> >>"}))));
  auto link = FirstLink(doc);
  ASSERT_TRUE(link);
  // Capped at half the height, stroked in the annotation colour.
  auto paths = Paths(*link);
  ASSERT_EQ(paths.size(), 1u);
  // The rectangle is 10 high, so the asked width of 8 is cut to 10 / 2 = 5. A wider line would
  // have its two horizontal sides overlap.
  EXPECT_EQ(paths[0]->m_Params.lineWidth, 5.0f);
  EXPECT_EQ(paths[0]->m_PaintMode, PaintMode_Stroke);
  EXPECT_EQ(paths[0]->m_Params.strokeColor, link->GetColor());

  auto underline = std::make_shared<BorderStyle>(2.0f);
  underline->SetBorderStyle(Underline);
  // The paths read next already show the new style; no separate call to redraw is made.
  link->SetBorderStyle(underline, true);
  paths = Paths(*link);
  // An underline keeps two paths: the first is not painted at all, the second is the visible line.
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0]->m_PaintMode, PaintMode_None);
  EXPECT_EQ(paths[1]->m_PaintMode, PaintMode_Stroke);
  const auto line = PointsOf(*paths[1]);
  ASSERT_EQ(line.size(), 2u);
  // Both ends lie at half the width of 2 above the bottom edge, so the lower side of the line
  // meets the edge. The length is the full width of the rectangle.
  EXPECT_EQ(line[0].y, 1.0f);
  EXPECT_EQ(line[1].y, 1.0f);
  EXPECT_EQ(line[1].x - line[0].x, 100.0f);

  auto beveled = std::make_shared<BorderStyle>(1.0f);
  beveled->SetBorderStyle(Beveled);
  link->SetBorderStyle(beveled, true);
  paths = Paths(*link);
  // The edge comes first and the two filled bevel shapes follow.
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[1]->m_PaintMode, PaintMode_Fill);
  EXPECT_EQ(paths[2]->m_PaintMode, PaintMode_Fill);
}

// Two saves of the same input: one where no link was touched, which must add no link or action
// objects, and one where each link was changed in a different way and a new one was appended.
TEST(Links, SaveWritesOnlyWhatChanged) {
  TempFolder folder;
  // Objects 4 and 5 are links and 6 is an action shared by reference. The third link stands
  // directly in the annotation array and has no object number of its own.
  const std::string in = folder.Write(
      "links.pdf",
      OnePage("[4 0 R 5 0 R << /Subtype /Link /Rect [0 0 5 5] /Dest [3 0 R /Fit] >>]",
              {"<< /Subtype /Link /Rect [10 10 110 30] /A 6 0 R /StructParent 3 /QuadPoints [1 2 3 4 5 6 7 8] >>",
               "<< /Subtype /Link /Rect [10 40 110 60] /Dest /n1 >>",
               "<< /S /URI /URI (http://example.com) >>"},
              kDests));
  {
    // Nothing changed: nothing written, no new action object.
    TestDocument doc;
    ASSERT_TRUE(doc.Open(in));
    doc.Annots();
    const std::string out = folder.Path("same.pdf");
    // Marks the list but none of its links, so the save has to deal with the annotations while
    // each link still counts as untouched.
    doc.Annots().SetChanged(true);
    ASSERT_EQ(doc.SaveAs(out, true), kSaveOK);
    RawFile raw(out);
    const unsigned size = raw.File().GetXrefTable()->GetSize();
    // The input uses objects 1 to 6, so what the save added starts at 7. The size must exceed 7,
    // or the loop below would have nothing to look at.
    ASSERT_GT(size, 7u);
    for (unsigned n = 7; n < size; ++n) {
      const PDFObjectDict* d = raw.Dict(n);
      // An action would show by its /S key and a link by its subtype. Either would mean that an
      // untouched link had been written again.
      EXPECT_FALSE(d && (d->Find("S") || NameOf(d, "Subtype") == "Link")) << n;
    }
  }
  TestDocument doc;
  ASSERT_TRUE(doc.Open(in));
  const auto& links = doc.Annots().GetLinks();
  ASSERT_EQ(links.size(), 3u);
  auto first = std::dynamic_pointer_cast<LinkAnnotation>(links[0]);
  auto second = std::dynamic_pointer_cast<LinkAnnotation>(links[1]);
  auto direct = std::dynamic_pointer_cast<LinkAnnotation>(links[2]);
  std::vector<Math::Tetragon> quads = first->GetQuadPoints();
  // The values are the same as before, but the setter still marks the link as changed: its saved
  // dictionary gains the /H that the input did not have.
  first->SetQuadPoints(quads, false);
  second->SetHighlightingMode(ELink_Highlighting_Mode::Push, false);
  // Changes the link without an object number, which the save then has to turn into an indirect
  // object.
  direct->SetBorderWidth(0, true);
  auto made = std::dynamic_pointer_cast<LinkAnnotation>(
      AnnotationsManager::CreateAnnotation(Annotation::Link, *doc.GetRoot(), *doc.GetRepository()));
  ASSERT_TRUE(made);
  // Left, top, right, bottom: the box reaches from y = 80 up to y = 100.
  made->SetRect(Math::Rectangle(0.0f, 100.0f, 50.0f, 80.0f));
  doc.Annots().AddLink(made, AnnotationsManager::kAppend);
  const std::string out = folder.Path("changed.pdf");
  ASSERT_EQ(doc.SaveAs(out, false), kSaveOK);

  RawFile raw(out);
  const auto* annots = raw.Annots();
  ASSERT_TRUE(annots);
  // The three links of the input, in their old order, and the appended one. The indexes below
  // depend on this order.
  ASSERT_EQ(annots->Count(), 4u);
  std::vector<const PDFObjectDict*> dicts;
  for (const PDFObject* e : annots->Elements()) dicts.push_back(e->GetDirect<PDFObjectDict>(raw.File()));
  for (const auto* d : dicts) ASSERT_TRUE(d);
  // The quadrilateral comes back in the file's order; the chain is written
  // anew; what the link does not hold stays.
  const auto* q = dicts[0]->FindDirectP<PDFObjectArray>(raw.File(), "QuadPoints");
  ASSERT_TRUE(q && q->Count() == 8u);
  for (size_t i = 0; i < 8; ++i)
    EXPECT_EQ(static_cast<const PDFObjectNumber*>(q->Get(i))->GetReal(), float(i + 1));
  const auto* action = dicts[0]->FindDirectP<PDFObjectDict>(raw.File(), "A");
  ASSERT_TRUE(action);
  EXPECT_EQ(NameOf(action, "S"), "URI");
  // The link class does not model this key, so its presence shows that the rewrite starts from the
  // dictionary that was read.
  EXPECT_TRUE(dicts[0]->Find("StructParent"));
  // The input had no /H. The mode None is written out as /N rather than left away.
  EXPECT_EQ(NameOf(dicts[0], "H"), "N");
  // A named destination is written as the array it names.
  const auto* dest = dicts[1]->FindDirectP<PDFObjectArray>(raw.File(), "Dest");
  // Three entries because /n1 stands for [3 0 R /FitH 50]: page, kind and position.
  ASSERT_TRUE(dest && dest->Count() == 3u);
  EXPECT_EQ(static_cast<const PDFObjectName*>(dest->Get(1))->GetName(), "FitH");
  EXPECT_EQ(NameOf(dicts[1], "H"), "P");
  // The direct link that changed became an object of its own.
  EXPECT_EQ(annots->Get(2)->GetType(), PDF_Obj_Reference);
  const auto* bs = dicts[2]->FindDirectP<PDFObjectDict>(raw.File(), "BS");
  ASSERT_TRUE(bs);
  // Width 0 must be written explicitly, since a link without any border key reads back with a
  // width of 1.
  EXPECT_EQ(static_cast<const PDFObjectNumber*>(bs->Find("W"))->GetReal(), 0.0f);
  EXPECT_EQ(NameOf(dicts[3], "Subtype"), "Link");
  EXPECT_EQ(NameOf(dicts[3], "H"), "N");
}

// A loaded chain is read when first asked for: readers on several threads
// at once all get the one chain, and a chain set before anyone asked
// replaces the loaded one, in what is read and in what a save writes.
TEST(Links, ChainReadWhenFirstAskedFor) {
  // The first link has an inline action that continues in object 6, the second refers to object 6
  // alone.
  TempFolder folder;
  const std::string in = folder.Write(
      "chain.pdf", OnePage("[4 0 R 5 0 R]",
                           {"<< /Subtype /Link /Rect [10 10 110 30] /A << /S /GoTo /D /n1 /Next 6 0 R >> >>",
                            "<< /Subtype /Link /Rect [10 40 110 60] /A 6 0 R >>", "<< /S /URI /URI (http://a) >>"},
                           kDests));
  TestDocument doc;
  ASSERT_TRUE(doc.Open(in));
  const auto& links = doc.Annots().GetLinks();
  ASSERT_EQ(links.size(), 2u);
  auto asked = std::dynamic_pointer_cast<LinkAnnotation>(links[0]);
  auto replaced = std::dynamic_pointer_cast<LinkAnnotation>(links[1]);
  // Tests only the pointers. Asking either link for its chain here would load it early and leave
  // nothing to race for below.
  ASSERT_TRUE(asked && replaced);

  constexpr int kReaders = 8;
  // Sized before the threads start, so each thread writes to its own slot and the vector never
  // moves while they run.
  std::vector<std::shared_ptr<PDFActionTree>> seen(kReaders);
  std::vector<std::thread> readers;
  // The index is captured by value because the loop variable changes while earlier threads may
  // still be running.
  for (int i = 0; i < kReaders; ++i) readers.emplace_back([&, i] { seen[size_t(i)] = asked->GetActionTree(); });
  // All threads are joined before the results are read; until then the slots may still be written.
  for (auto& reader : readers) reader.join();
  ASSERT_TRUE(seen[0]);
  // Compares the pointers, so two equal chains read separately would fail.
  for (const auto& tree : seen) EXPECT_EQ(tree, seen[0]);
  int actions = 0;
  for (auto* n = seen[0]->GetTree().GetRoot()->first; n; n = n->next) ++actions;
  EXPECT_EQ(actions, 2);
  EXPECT_EQ(seen[0]->GetTopAction()->GetType(), PDFAction::GoTo);

  // Sets the null chain before anyone asked. The getter must then return null and not go back to
  // the file for the loaded one, so "set to nothing" and "not read yet" have to be different
  // states.
  replaced->SetActionTree(nullptr, false);
  EXPECT_EQ(replaced->GetActionTree(), nullptr);
  const std::string out = folder.Path("chain-out.pdf");
  ASSERT_EQ(doc.SaveAs(out, false), kSaveOK);
  RawFile raw(out);
  const auto* annots = raw.Annots();
  ASSERT_TRUE(annots && annots->Count() == 2u);
  const auto* saved = annots->Get(1)->GetDirect<PDFObjectDict>(raw.File());
  ASSERT_TRUE(saved);
  EXPECT_EQ(NameOf(saved, "Subtype"), "Link");
  // The input had /A in this dictionary, so the rewrite has to remove the key and not just skip
  // writing it.
  EXPECT_EQ(saved->Find("A"), nullptr);
}

// A one-page file whose annotations 5 (a link) and 6 (a note) are packed in
// object stream 4, with a cross-reference stream.
std::string PackedAnnotations() {
  // Element i becomes object 5 + i, at index i of the object stream.
  const std::vector<std::string> packed = {"<< /Subtype /Link /Rect [10 10 110 30] /A << /S /URI /URI (http://a) >> >>",
                                           "<< /Subtype /Text /Rect [0 0 20 20] /Contents (note) >>"};
  std::string header, body;
  for (size_t i = 0; i < packed.size(); ++i) {
    // The header holds pairs of object number and offset. The offset is taken before the text is
    // added and counts from the start of the body, which is why /First is the length of the
    // header.
    header += std::to_string(5 + i) + " " + std::to_string(body.size()) + " ";
    body += packed[i] + " ";
  }
  // These become objects 1 to 4 in this order; the last one is the object stream with the two
  // packed annotations.
  const std::vector<std::string> plain = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R] >>",
      "<< /Type /ObjStm /N 2 /First " + std::to_string(header.size()) + " /Length " +
          std::to_string(header.size() + body.size()) + " >>\nstream\n" + header + body + "\nendstream"};
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < plain.size(); ++i) {
    // Recorded before the object is written, so it points at the "n 0 obj" line, as the
    // cross-reference needs.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + plain[i] + "\nendobj\n";
  }
  // Serves twice: as the startxref value and as the offset in the stream's own row.
  const size_t xref = out.size();
  // One row of four bytes, matching /W [1 2 1]: the type, a two-byte field with the high byte
  // first, and the index. An offset of 300 gives the bytes 1 and 44. Two bytes reach up to 65535,
  // which is enough for this small file.
  auto entry = [](int type, size_t field, int index) {
    return std::string{char(type), char(field >> 8 & 255), char(field & 255), char(index)};
  };
  // Row n describes object n: a free entry for 0, file offsets for 1 to 4, stream 4 with index 0
  // and 1 for 5 and 6, and the stream itself for 7. That makes the 8 rows that /Size states.
  std::string rows = entry(0, 0, 255);
  for (size_t offset : offsets) rows += entry(1, offset, 0);
  rows += entry(2, 4, 0) + entry(2, 4, 1) + entry(1, xref, 0);
  out += "7 0 obj\n<< /Type /XRef /Size 8 /Root 1 0 R /W [1 2 1] /Length " + std::to_string(rows.size()) +
         " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// A link copies out what it keeps, so its dictionary is read for the load
// alone and the file's cache does not keep it; a note beside it in the same
// stream is kept. The link still reads whole, and a save writes it again
// from the file.
TEST(Links, PackedLinkDictionariesAreReadWithoutTheCacheKeepingThem) {
  TempFolder folder;
  const std::string in = folder.Write("packed.pdf", PackedAnnotations());
  const std::string out = folder.Path("packed-saved.pdf");
  {
    TestDocument doc;
    ASSERT_TRUE(doc.Open(in));
    const auto& links = doc.Annots().GetLinks();
    ASSERT_EQ(links.size(), 1u);
    // The constructor takes left, top, right, bottom, so /Rect [10 10 110 30] has 30 as its second
    // value.
    EXPECT_TRUE(links[0]->GetRect() == Math::Rectangle(10.0f, 30.0f, 110.0f, 10.0f));
    auto link = std::dynamic_pointer_cast<LinkAnnotation>(links[0]);
    // Asked before the cache is looked at, so the check below also shows that reading the chain
    // leaves no dictionary of the link behind.
    ASSERT_TRUE(link && link->GetActionTree());
    EXPECT_EQ(doc.Annots().GetMarkups().size(), 1u);
    const CsIndirect_Objects& cache = doc.GetPDFFile().GetIndirects();
    // Looks up what is held already. The link's dictionary must be absent even though the link is
    // in use, while the note beside it is present.
    EXPECT_EQ(cache.FindLoadedObject(5), nullptr);
    EXPECT_NE(cache.FindLoadedObject(6), nullptr);
    ASSERT_EQ(doc.SaveAs(out, false), kSaveOK);
  }
  RawFile raw(out);
  const auto* annots = raw.Annots();
  ASSERT_TRUE(annots && annots->Count() == 2u);
  const auto* saved = annots->Get(0)->GetDirect<PDFObjectDict>(raw.File());
  ASSERT_TRUE(saved);
  // Nothing was marked as changed and the dictionary was not held, so its content had to be
  // fetched from the input again for the save.
  EXPECT_EQ(NameOf(saved, "Subtype"), "Link");
  const auto* action = saved->FindDirectP<PDFObjectDict>(raw.File(), "A");
  ASSERT_TRUE(action);
  EXPECT_EQ(NameOf(action, "S"), "URI");
}

// Links whose destination cannot be read stay on the page as unknown elements, other bad values
// are ignored, and a save keeps them all. A page with a very large number of links goes through
// the same steps.
TEST(Links, BadValuesKeepTheElement) {
  TempFolder folder;
  std::string many = "[";
  for (int i = 0; i < 10000; ++i) many += "<< /Subtype /Link /Rect [0 0 1 1] >> ";
  many += "]";
  // The annotations are objects 4 to 7. The two actions, 8 and 9, name each other as /Next.
  const std::string in = folder.Write(
      "bad.pdf", OnePage("[4 0 R 5 0 R 6 0 R 7 0 R]",
                         {"<< /Subtype /Link /Rect [0 0 10 10] /Dest [3 0 R (Fit)] >>",   // broken: kept
                          "<< /Subtype /Link /Rect [0 0 10 10] /A 8 0 R >>",              // a looping chain
                          "<< /Subtype /Link /Rect [0 0 10 10] /A (no) /PA 3 >>",
                          "<< /Subtype /Link /Rect [0 0 10 10] /Dest [3 0 R] >>",         // broken: kept
                          "<< /S /URI /URI (a) /Next 9 0 R >>", "<< /S /GoTo /Next 8 0 R >>"}));
  TestDocument doc;
  ASSERT_TRUE(doc.Open(in));
  auto& list = doc.Annots();
  // Objects 5 and 6 load as links; 4 and 7, with their broken destinations, go to the other list.
  EXPECT_EQ(list.GetLinks().size(), 2u);
  EXPECT_EQ(list.GetUnknownDrawed().size(), 2u);
  // The first loaded link is object 5, because object 4 before it did not become a link.
  auto looping = std::dynamic_pointer_cast<LinkAnnotation>(list.GetLinks()[0]);
  ASSERT_TRUE(looping && looping->GetActionTree());
  int actions = 0;
  for (auto* n = looping->GetActionTree()->GetTree().GetRoot()->first; n; n = n->next) ++actions;
  // Reading follows 8 to 9 and stops where 9 leads back to 8, so each action is in the chain once.
  EXPECT_EQ(actions, 2);
  list.AddLink(AnnotationsManager::CreateAnnotation(Annotation::Link, *doc.GetRoot(), *doc.GetRepository()), 0);
  const std::string out = folder.Path("bad-out.pdf");
  ASSERT_EQ(doc.SaveAs(out, false), kSaveOK);
  RawFile raw(out);
  // The four annotations of the input, the two broken ones among them, and the link inserted at
  // the front.
  EXPECT_EQ(raw.AnnotsText().size(), 5u);

  // Many links on a page load and save.
  TestDocument big;
  ASSERT_TRUE(big.Open(folder.Write("many.pdf", OnePage(many, {}))));
  EXPECT_EQ(big.Annots().GetLinks().size(), 10000u);
  // Marks the list, so the save has to handle the annotation array with its 10000 direct
  // dictionaries.
  big.Annots().SetChanged(true);
  ASSERT_EQ(big.SaveAs(folder.Path("many-out.pdf"), false), kSaveOK);
  RawFile manyOut(folder.Path("many-out.pdf"));
  EXPECT_EQ(manyOut.AnnotsText().size(), 10000u);
}

}  // namespace
}  // namespace Core
