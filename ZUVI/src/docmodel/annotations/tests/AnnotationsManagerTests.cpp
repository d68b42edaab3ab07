// The page's annotation list: sorting /Annots into lists, replies, kept
// elements, the rebuilt array, and damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "AnnotationTestSupport.h"
#include "annotations/CaretAnnotation.h"

using namespace Core;
using namespace annottest;

namespace {

// Turns a list into object numbers, so a test can compare membership and order with one literal
// vector. There is an overload for each element type because a vector of derived shared pointers
// does not convert to a vector of base ones.
std::vector<unsigned> Numbers(const std::vector<std::shared_ptr<MarkupAnnotation>>& list) {
  std::vector<unsigned> out;
  // An annotation without a reference to itself gives 0 instead of being left out, so the result
  // has as many entries as the list and positions still match.
  for (const auto& m : list) out.push_back(m->GetSelfRef() ? m->GetSelfRef()->GetNumber() : 0);
  return out;
}

std::vector<unsigned> Numbers(const std::vector<std::shared_ptr<Annotation>>& list) {
  std::vector<unsigned> out;
  for (const auto& m : list) out.push_back(m->GetSelfRef() ? m->GetSelfRef()->GetNumber() : 0);
  return out;
}

// Reduces each kept element to text in the form the tests also expect from RawFile::AnnotsText():
// "7 R" for a reference, "direct" for anything else. The generation number is dropped, and direct
// elements cannot be told apart.
std::vector<std::string> Kept(const AnnotationsManager& list) {
  std::vector<std::string> out;
  for (const auto& e : list.GetKeptElements())
    out.push_back(e->GetType() == PDF_Obj_Reference ? std::to_string(e->AsReference()->GetNumber()) + " R"
                                                     : "direct");
  return out;
}

// The pop-up made here matters to the counts in the tests: an added caret contributes two entries
// to a rebuilt /Annots, itself and its pop-up.
std::shared_ptr<CaretAnnotation> NewCaret(Document& doc) {
  auto caret = std::make_shared<CaretAnnotation>(*doc.GetRepository());
  caret->SetRect(Math::Rectangle(10.0f, 30.0f, 30.0f, 10.0f));
  caret->SetContents(L"added");
  caret->CreatePopup(false);
  return caret;
}

// A page of every kind of element: objects 4 ... 16.
std::string MixedPage() {
  // The first string in the list becomes object 4, so the string at index i is object 4 + i, and
  // every reference depends on that order. An entry put in the middle shifts all later numbers; a
  // new kind of element is best added at the end, with the expected lists and counts updated.
  return OnePage("[4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R]",
                 {
                     "<< /Subtype /Text /Rect [0 0 10 10] /Popup 5 0 R >>",            // 4 a note
                     "<< /Subtype /Popup /Rect [0 0 50 50] /Parent 4 0 R >>",          // 5 its pop-up
                     "<< /Subtype /Link /Rect [0 0 10 10] >>",                          // 6
                     "<< /Subtype /3D /Rect [0 0 10 10] >>",                            // 7
                     "<< /Subtype /Caret /Rect [0 0 10 10] /Popup 9 0 R /NM (top) >>",  // 8
                     "<< /Subtype /Popup /Rect [0 0 50 50] /Parent 8 0 R >>",          // 9
                     "<< /Subtype /Widget /Rect [0 0 10 10] /FT /Btn >>",              // 10
                     "<< /Subtype /Popup /Rect [0 0 50 50] /Parent 10 0 R >>",         // 11
                     "<< /Subtype /Caret /Rect [0 0 10 10] /IRT 8 0 R >>",             // 12 a reply
                     "<< /Subtype /Caret /Rect [0 0 10 10] /IRT 8 0 R /RT /Group >>",  // 13 a member
                     "<< /Subtype /Caret /Rect [0 0 10 10] /IRT 12 0 R /RT /R >>",     // 14 a reply's reply
                     "<< /Subtype /Caret /Rect [0 0 10 10] /IRT 99 0 R >>",            // 15 answers nothing
                     "<< /Subtype /Popup /Rect [0 0 50 50] >>",                        // 16 no parent
                 });
}

}  // namespace

TEST(AnnotationsManager, SortsElementsIntoLists) {
  TempFolder folder;
  TestDocument doc;
  ASSERT_TRUE(doc.Open(folder.Write("mixed.pdf", MixedPage())));
  AnnotationsManager& list = doc.Annots();
  // 13 has an /IRT but stays a top-level markup because its /RT is /Group. 12 has no /RT and 14
  // has /R, and both count as replies; 15 is still listed as a reply though object 99 does not
  // exist.
  EXPECT_EQ(Numbers(list.GetMarkups()), (std::vector<unsigned>{4, 8, 13}));
  EXPECT_EQ(Numbers(list.GetReplies()), (std::vector<unsigned>{12, 14, 15}));
  EXPECT_EQ(Numbers(list.GetUnknownDrawed()), (std::vector<unsigned>{7, 10}));
  EXPECT_EQ(Numbers(list.GetLinks()), (std::vector<unsigned>{6}));
  // The widget 10 is among the drawn unknowns, not the widgets. The kept elements overlap that
  // list: 7 and 10 are in both, while the pop-ups 11, whose parent is no markup, and 16, which has
  // no parent, are only kept.
  EXPECT_TRUE(list.GetWidgets().empty());
  // The note's pop-up is listed through the note.
  EXPECT_EQ(Kept(list), (std::vector<std::string>{"7 R", "10 R", "11 R", "16 R"}));
  EXPECT_EQ(list.GetMarkups()[0]->GetOwnPopup()->GetSelfRef()->GetNumber(), 5u);
  // The reply tree is 8 -> 12 -> 14, each level reached through the child list of the one above.
  // The group member 13 is not a child of 8, which is why exactly one child is expected; it points
  // to 8 through GetInReplyTo() instead.
  const auto top = list.GetMarkups()[1];
  ASSERT_EQ(top->GetChildAnnots().size(), 1u);
  EXPECT_EQ(top->GetChildAnnots()[0]->GetSelfRef()->GetNumber(), 12u);
  ASSERT_EQ(top->GetChildAnnots()[0]->GetChildAnnots().size(), 1u);
  EXPECT_EQ(top->GetChildAnnots()[0]->GetChildAnnots()[0]->GetSelfRef()->GetNumber(), 14u);
  EXPECT_EQ(list.GetMarkups()[2]->GetInReplyTo(), top);
  ASSERT_TRUE(top->GetPopup()->GetSelfRef());
  EXPECT_EQ(top->GetPopup()->GetSelfRef()->GetNumber(), 9u);

  // A reply found through the tree by name.
  auto extra = NewCaret(doc);
  // Counts handler calls. Only the successful lookup of the /NM value "top" may raise it; the
  // failed one for "nobody" must return false without notifying. Adding a reply this way leaves
  // the list's own IsChanged() false.
  int fired = 0;
  auto connection = list.ConnectChangeMarkupsHandler([&] { ++fired; });
  EXPECT_TRUE(list.AddChildToMarkup(L"top", extra));
  EXPECT_FALSE(list.AddChildToMarkup(L"nobody", extra));
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(list.IsChanged());
  EXPECT_EQ(top->GetChildAnnots().size(), 2u);
  // Takes the extra reply out again, so that the array saved below holds only the 13 original
  // elements and the one caret added next.
  top->GetChildAnnots().pop_back();

  // A new caret, saved: every element once, the new ones listed.
  list.AddMarkup(NewCaret(doc), AnnotationsManager::kAppend);
  EXPECT_EQ(fired, 2);
  const std::string out = folder.Path("mixed-out.pdf");
  ASSERT_EQ(doc.SaveAs(out, true), kSaveOK);
  RawFile raw(out);
  const auto written = raw.AnnotsText();
  // 13 elements from the file plus the new caret and its pop-up make 15. The loop after it asks
  // for each old number exactly once, so an element that is both drawn and kept, such as 7, must
  // not be written twice.
  ASSERT_EQ(written.size(), 15u);
  for (unsigned n = 4; n <= 16; ++n)
    EXPECT_EQ(std::count(written.begin(), written.end(), std::to_string(n) + " R"), 1) << n;
  // Fixes the order of the rebuilt array at its start: a pop-up comes directly before its markup
  // (5 then 4, 9 then 8), and markups keep their list order.
  EXPECT_EQ(std::vector<std::string>(written.begin(), written.begin() + 5),
            (std::vector<std::string>{"5 R", "4 R", "9 R", "8 R", "13 R"}));
  // The array ends with the link and then the kept elements in their order. The five entries
  // between the two checked ranges are the replies 12, 14 and 15 and the two new ones, whose order
  // is left open.
  EXPECT_EQ(std::vector<std::string>(written.end() - 5, written.end()),
            (std::vector<std::string>{"6 R", "7 R", "10 R", "11 R", "16 R"}));
  // Only the new caret and its pop-up are new objects; the others stand.
  EXPECT_EQ(NameOf(raw.Dict(12), "Subtype"), "Caret");
  // Object 12 had no /Popup in the source page, while a caret from NewCaret() has one. Finding the
  // key here would mean the new caret had been written under an old number.
  EXPECT_EQ(raw.Dict(12)->Find("Popup"), nullptr);
}

TEST(AnnotationsManager, UnloadAndLoadAgainGiveTheSameLists) {
  TempFolder folder;
  TestDocument doc;
  ASSERT_TRUE(doc.Open(folder.Write("mixed.pdf", MixedPage())));
  auto page = doc.GetPage(0);
  // Loaded here, so that the page loader's thread is done with the list
  // before this test unloads it behind the page's back.
  page->Load();
  // Copies of the numbers are taken, not references to the lists, because the lists themselves are
  // emptied and filled again. Comparing numbers also lets the test pass when reloading makes new
  // annotation objects.
  const auto markups = Numbers(page->GetAnnotations().GetMarkups());
  const auto kept = Kept(page->GetAnnotations());
  AnnotationsManager& list = page->GetAnnotations();
  list.Unload();
  EXPECT_FALSE(list.IsLoaded());
  // Asking the page for its annotations and reading them is enough to bring the lists back; the
  // test makes no explicit load call after Unload().
  EXPECT_EQ(Numbers(page->GetAnnotations().GetMarkups()), markups);
  EXPECT_EQ(Kept(page->GetAnnotations()), kept);
}

TEST(AnnotationsManager, AddingAndDeleting) {
  TempFolder folder;
  TestDocument doc;
  ASSERT_TRUE(doc.Open(folder.Write("mixed.pdf", MixedPage())));
  AnnotationsManager& list = doc.Annots();
  // The shared pointer keeps the markup alive across its deletion, so that the very same object
  // can be handed back to AddMarkup().
  auto top = list.GetMarkups()[0];
  EXPECT_TRUE(list.DeleteMarkup(top));
  EXPECT_TRUE(top->GetMarkedAsDeleted());
  EXPECT_TRUE(list.HasMarkups());
  // Adding the deleted markup again clears its mark and returns it to its old place. The expected
  // order is 4, 8, 13 even though index 1 is asked for; a plain removal and insertion at 1 would
  // give 8, 4, 13.
  list.AddMarkup(top, 1);
  EXPECT_FALSE(top->GetMarkedAsDeleted());
  EXPECT_EQ(Numbers(list.GetMarkups()), (std::vector<unsigned>{4, 8, 13}));

  auto loaded = list.GetLinks().at(0);
  auto a = std::make_shared<Annotation>(*doc.GetRepository(), Annotation::Other);
  auto b = std::make_shared<Annotation>(*doc.GetRepository(), Annotation::Other);
  auto c = std::make_shared<Annotation>(*doc.GetRepository(), Annotation::Other);
  int links = 0;
  auto connection = list.ConnectChangeLinksHandler([&] { ++links; });
  // Starting from the one loaded link: appending gives loaded, a; index 0 gives b, loaded, a;
  // index 57 is past the end and acts as an append, giving b, loaded, a, c. Each call notifies
  // once. The vectors are compared by pointer, as the new links have no number to tell them apart
  // by.
  list.AddLink(a, AnnotationsManager::kAppend);
  list.AddLink(b, 0);
  list.AddLink(c, 57);
  EXPECT_EQ(list.GetLinks(), (std::vector<std::shared_ptr<Annotation>>{b, loaded, a, c}));
  EXPECT_EQ(links, 3);
  list.DeleteLink(loaded);
  list.DeleteLink(b);
  list.DeleteLink(a);
  list.DeleteLink(c);
  // Removing every link, the loaded one included, must leave the list reporting none, yet still
  // changed, since the file's /Annots names a link that is gone.
  EXPECT_FALSE(list.HasLinks());
  EXPECT_TRUE(list.IsChanged());

  // A type the factory does not make yields a null pointer, not an exception, so callers have to
  // test the result.
  EXPECT_EQ(AnnotationsManager::CreateAnnotation(Annotation::FreeText, *doc.GetRoot(), *doc.GetRepository()), nullptr);
  // Pairs of the type asked for and the type reported. They differ in one case: a Polygon is made
  // as an annotation whose GetType() is PolyLine, so code that compares the type after creation
  // must allow for it.
  const std::pair<Annotation::Type, Annotation::Type> made[] = {
      {Annotation::Text, Annotation::Text},         {Annotation::Stamp, Annotation::Stamp},
      {Annotation::Square, Annotation::Square},     {Annotation::Circle, Annotation::Circle},
      {Annotation::Ink, Annotation::Ink},           {Annotation::Line, Annotation::Line},
      {Annotation::PolyLine, Annotation::PolyLine}, {Annotation::Polygon, Annotation::PolyLine},
      {Annotation::Redact, Annotation::Redact},     {Annotation::TextMarkup, Annotation::TextMarkup},
      {Annotation::Link, Annotation::Link}};
  for (const auto& [asked, type] : made) {
    const auto annotation = AnnotationsManager::CreateAnnotation(asked, *doc.GetRoot(), *doc.GetRepository());
    ASSERT_TRUE(annotation) << asked;
    EXPECT_EQ(annotation->GetType(), type);
  }
  EXPECT_EQ(AnnotationsManager::CreateAnnotation(Annotation::Caret, *doc.GetRoot(), *doc.GetRepository())->GetType(),
            Annotation::Caret);
}

TEST(AnnotationsManager, SavesOnlyWhatChanged) {
  TempFolder folder;
  // An indirect Annots: unchanged, the same reference comes back.
  {
    TestDocument doc;
    ASSERT_TRUE(doc.Open(folder.Write("indirect.pdf",
                                      OnePage("4 0 R", {"[5 0 R]", "<< /Subtype /Caret /Rect [0 0 10 10] /Popup 6 0 R >>",
                                                        "<< /Subtype /Popup /Rect [0 0 1 1] /Parent 5 0 R >>"}))));
    AnnotationsManager& list = doc.Annots();
    // Save() hands over a reference that the caller owns, hence the unique_ptr. Here it names
    // object 4, the array, and not the caret 5, and the page must not be marked as changed by the
    // call.
    std::unique_ptr<PDFObjectReference> same(list.Save(&doc.GetPDFFile(), nullptr));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->GetNumber(), 4u);
    EXPECT_FALSE(doc.GetPage(0)->GetPDFPage()->IsChanged());
  }
  // A direct Annots and an unchanged list: nothing to set on the page.
  {
    TestDocument doc;
    ASSERT_TRUE(doc.Open(folder.Write("direct.pdf", OnePage("[4 0 R]", {"<< /Subtype /Caret /Rect [0 0 10 10] >>"}))));
    // With a direct array there is no object to refer to, so null is the normal answer for an
    // unchanged list and does not signal a failure.
    std::unique_ptr<PDFObjectReference> none(doc.Annots().Save(&doc.GetPDFFile(), nullptr));
    EXPECT_EQ(none, nullptr);
  }
}

// A direct dictionary in Annots: kept direct while unchanged, an object once
// changed, and then listed by the rebuilt array.
TEST(AnnotationsManager, DirectDictionaries) {
  TempFolder folder;
  // The caret is written straight into the array and has no object number. Its pop-up, object 4,
  // is named only by the caret and is not listed in /Annots; object 5 is an element to be kept.
  const std::string path = folder.Write(
      "inline.pdf", OnePage("[<< /Subtype /Caret /Rect [0 0 10 10] /Popup 4 0 R /NM (inline) >> 5 0 R]",
                            {"<< /Subtype /Popup /Rect [0 0 1 1] >>", "<< /Subtype /3D /Rect [0 0 10 10] >>"}));
  {
    TestDocument doc;
    ASSERT_TRUE(doc.Open(path));
    ASSERT_EQ(doc.Annots().GetMarkups().size(), 1u);
    doc.Annots().AddMarkup(NewCaret(doc), AnnotationsManager::kAppend);
    const std::string out = folder.Path("inline-added.pdf");
    ASSERT_EQ(doc.SaveAs(out, false), kSaveOK);
    RawFile raw(out);
    const auto written = raw.AnnotsText();
    // Five entries: the direct caret, its pop-up 4 that was not listed before, the new caret with
    // its pop-up, and 5. The direct caret is at index 1 because its pop-up goes in front of it.
    ASSERT_EQ(written.size(), 5u);
    EXPECT_EQ(written[1], "direct");
    EXPECT_EQ(std::count(written.begin(), written.end(), "direct"), 1);
  }
  {
    // Opens the source path again, so the caret added in the first block plays no part here.
    TestDocument doc;
    ASSERT_TRUE(doc.Open(path));
    doc.Annots().GetMarkups()[0]->SetContents(L"edited");
    const std::string out = folder.Path("inline-edited.pdf");
    ASSERT_EQ(doc.SaveAs(out, true), kSaveOK);
    RawFile raw(out);
    const auto* annots = raw.Annots();
    ASSERT_TRUE(annots);
    bool found = false;
    // The number given to the edited caret is not known in advance, so the array is searched by
    // resolving each entry and looking at its /Subtype. The found flag keeps the test from passing
    // when the loop meets no caret at all.
    for (size_t i = 0; i < annots->Count(); ++i) {
      const auto* dict = annots->Get(i)->GetDirect<PDFObjectDict>(raw.File());
      if (dict && NameOf(dict, "Subtype") == "Caret") {
        EXPECT_EQ(annots->Get(i)->GetType(), PDF_Obj_Reference);
        EXPECT_EQ(StringOf(dict, "Contents"), "edited");
        found = true;
      }
    }
    EXPECT_TRUE(found);
    const auto written = raw.AnnotsText();
    EXPECT_EQ(std::count(written.begin(), written.end(), "5 R"), 1);
  }
}

// Every annotation written anew: each pop-up once, under its own parent,
// where several name one parent that names none of them, and where two
// markups name one pop-up.
TEST(AnnotationsManager, RewriteKeepsEachPopupOnceUnderItsOwnParent) {
  TempFolder folder;
  TestDocument doc;
  ASSERT_TRUE(doc.Open(std::string(ANNOTATIONS_TEST_DATA) + "/popups-one-parent.pdf"));
  AnnotationsManager& list = doc.Annots();
  for (const auto* group : {&list.GetMarkups(), &list.GetReplies()})
    for (const auto& m : *group) {
      // Marks each markup, and its own pop-up where it has one, as changed, so that the save has
      // to write them from the model and cannot leave the old objects as they are.
      m->SetChanged(true);
      if (const auto& popup = m->GetOwnPopup()) popup->SetChanged(true);
    }
  const std::string out = folder.Path("rewritten.pdf");
  ASSERT_EQ(doc.SaveAs(out, false), kSaveOK);

  RawFile raw(out);
  const auto* annots = raw.Annots();
  ASSERT_TRUE(annots);
  std::map<std::string, int> kinds;
  std::map<unsigned, unsigned> parents;
  std::set<unsigned> listed;
  for (size_t i = 0; i < annots->Count(); ++i) {
    const PDFObject* e = annots->Get(i);
    ASSERT_EQ(e->GetType(), PDF_Obj_Reference);
    // insert() returns false in .second for a number already seen, so this line catches an
    // annotation listed twice, and the message names it.
    EXPECT_TRUE(listed.insert(e->AsReference()->GetNumber()).second) << e->AsReference()->GetNumber();
    const auto* dict = e->GetDirect<PDFObjectDict>(raw.File());
    ASSERT_TRUE(dict);
    ++kinds[NameOf(dict, "Subtype")];
    if (NameOf(dict, "Subtype") != "Popup") continue;
    const PDFObject* parent = dict->Find("Parent");
    ASSERT_TRUE(parent && parent->GetType() == PDF_Obj_Reference);
    parents[e->AsReference()->GetNumber()] = parent->AsReference()->GetNumber();
  }
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"Circle", 1}, {"Popup", 4}, {"Square", 1}, {"Text", 1}}));
  // Maps pop-up number to parent number. The pop-ups 5, 6 and 10 share parent 4 and 8 belongs to
  // 7; a rewrite that gave one of them to another markup would change a value here even if the
  // counts by kind still matched.
  EXPECT_EQ(parents, (std::map<unsigned, unsigned>{{5, 4}, {6, 4}, {8, 7}, {10, 4}}));
}

TEST(AnnotationsManager, FormThatIsANumberStillListsAnnotations) {
  TempFolder folder;
  // The last argument puts an integer where the form dictionary belongs. The widget must then be
  // treated like the one on the mixed page, as a drawn unknown, and loading must go on to list the
  // caret.
  const std::string path = folder.Write(
      "numberform.pdf", OnePage("[4 0 R 5 0 R]",
                                {"<< /Subtype /Caret /Rect [0 0 10 10] >>", "<< /Subtype /Widget /Rect [0 0 10 10] >>"},
                                "/AcroForm 5"));
  TestDocument doc;
  ASSERT_TRUE(doc.Open(path));
  EXPECT_EQ(doc.Annots().GetMarkups().size(), 1u);
  EXPECT_EQ(doc.Annots().GetUnknownDrawed().size(), 1u);
  doc.Annots().AddMarkup(NewCaret(doc), AnnotationsManager::kAppend);
  const std::string out = folder.Path("numberform-out.pdf");
  ASSERT_EQ(doc.SaveAs(out, true), kSaveOK);
  RawFile raw(out);
  const auto written = raw.AnnotsText();
  EXPECT_EQ(std::count(written.begin(), written.end(), "4 R"), 1);
  EXPECT_EQ(std::count(written.begin(), written.end(), "5 R"), 1);
  // The two original elements plus the new caret and its pop-up. Together with the two counts
  // above, this rules out both a lost widget and a duplicate.
  EXPECT_EQ(written.size(), 4u);
}

TEST(AnnotationsManager, ChangedListOutlivesThePagePurge) {
  TempFolder folder;
  const std::string path = folder.Write(
      "two.pdf", BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R] >>",
                           "<< /Subtype /Caret /Rect [0 0 10 10] >>"}));
  TestDocument doc;
  ASSERT_TRUE(doc.Open(path));
  {
    // The inner scope drops the test's own pointer to the page before UnloadUniquePages() runs;
    // held longer, it would keep the page in use and the purge would not be put to the test. Index
    // 1 is the second page, object 4.
    auto page = doc.GetPage(1);
    page->Load();
    page->GetAnnotations().GetMarkups()[0]->SetContents(L"kept edit");
  }
  // Purged with its page, the list would be read again from the file.
  doc.UnloadUniquePages();
  const std::string out = folder.Path("two-out.pdf");
  ASSERT_EQ(doc.SaveAs(out, true), kSaveOK);
  RawFile raw(out);
  // The edit must reach the file under the caret's original number, 5, although nothing in the
  // test has touched the page since the purge.
  EXPECT_EQ(StringOf(raw.Dict(5), "Contents"), "kept edit");
}

TEST(AnnotationsManager, NamesRoundTripByteForByte) {
  TempFolder folder;
  // In a PDF name, # and two hex digits stand for one byte, so /Gr#E9 holds the single byte E9.
  // That byte is not valid UTF-8 by itself, and a conversion to text and back could alter it.
  const std::string path = folder.Write(
      "names.pdf", OnePage("[4 0 R 5 0 R]", {"<< /Subtype /Caret /Rect [0 0 10 10] /RT /Gr#E9 /IRT 5 0 R "
                                             "/AS /St#E4te /Sy /P /RD [1 1 1 1] /ExData 7 /StructParent 3 >>",
                                             "<< /Subtype /Caret /Rect [0 0 10 10] >>"}));
  TestDocument doc;
  ASSERT_TRUE(doc.Open(path));
  // Both lists are walked, so the test does not depend on where the caret with the unusual /RT is
  // sorted. Marking everything changed makes the save write the names out again.
  for (const auto* group : {&doc.Annots().GetMarkups(), &doc.Annots().GetReplies()})
    for (const auto& m : *group) m->SetChanged(true);
  const std::string out = folder.Path("names-out.pdf");
  ASSERT_EQ(doc.SaveAs(out, false), kSaveOK);
  RawFile raw(out);
  const PDFObjectDict* caret = nullptr;
  // The number may differ after this kind of save, so the caret is recognised by /RD, which only
  // the first of the two has. The search stops at the first match.
  for (unsigned n = 1; n < 20 && !caret; ++n)
    if (const auto* d = raw.Dict(n); d && d->Find("RD")) caret = d;
  ASSERT_TRUE(caret);
  EXPECT_EQ(NameOf(caret, "RT"), "Gr\xE9");
  // The C++ escape ends after E4 because t is not a hex digit. A following letter from a to f
  // would be taken into the escape, and the literal would have to be split.
  EXPECT_EQ(NameOf(caret, "AS"), "St\xE4te");
  EXPECT_EQ(NameOf(caret, "Sy"), "P");
  EXPECT_NE(caret->Find("ExData"), nullptr);
  EXPECT_NE(caret->Find("StructParent"), nullptr);
  ASSERT_NE(caret->Find("IRT"), nullptr);
}

// Damaged input: nothing is lost, nothing crashes, and a rebuilt array
// still holds every element it held.
TEST(AnnotationsManager, BadInput) {
  struct Case {
    const char* what;
    std::string annots;
    std::vector<std::string> objects;
  };
  const std::string caret = "<< /Subtype /Caret ";
  // As on the other pages, the first object string is number 4. In the /Rect case, for example,
  // five carets take 4 to 8, so the array that /Rect 9 0 R refers to is the sixth string. The text
  // in front is only printed when a check fails.
  const Case cases[] = {
      {"Annots not an array", "4 0 R", {"17"}},
      {"numbers, null, dangling", "[1 null 99 0 R 4 0 R]", {caret + "/Rect [0 0 1 1] >>"}},
      {"no Subtype, a string Subtype", "[4 0 R 5 0 R]", {"<< /Rect [0 0 1 1] >>", "<< /Subtype (Caret) /Rect [0 0 1 1] >>"}},
      {"Rect missing, indirect, short, long, names",
       "[4 0 R 5 0 R 6 0 R 7 0 R 8 0 R]",
       {caret + ">>", caret + "/Rect 9 0 R >>", caret + "/Rect [1 2] >>", caret + "/Rect [1 2 3 4 5] >>",
        caret + "/Rect [/a /b /c /d] >>", "[0 0 1 1]"}},
      {"AP a name, odd Border, F a reference, bad M",
       "[4 0 R 5 0 R]",
       {caret + "/Rect [0 0 1 1] /AP /N /Border [1 2 3 [3] 5] /F 6 0 R /M (D:99999999999999+99'99') >>",
        caret + "/Rect [0 0 1 1] /M 5 /CreationDate [1] /CA /x /RT (Group) /IRT 3 >>", "(four)"}},
      {"Popup naming itself", "[4 0 R]", {caret + "/Rect [0 0 1 1] /Popup 4 0 R >>"}},
      {"two markups, one pop-up", "[4 0 R 5 0 R 6 0 R]",
       {caret + "/Rect [0 0 1 1] /Popup 6 0 R >>", caret + "/Rect [0 0 1 1] /Popup 6 0 R >>",
        "<< /Subtype /Popup /Rect [0 0 1 1] /Parent 4 0 R >>"}},
      {"a pop-up naming another annotation", "[4 0 R 5 0 R]",
       {caret + "/Rect [0 0 1 1] /Popup 5 0 R >>", caret + "/Rect [0 0 2 2] >>"}},
      {"group members naming each other", "[4 0 R 5 0 R]",
       {caret + "/Rect [0 0 1 1] /IRT 5 0 R /RT /Group >>", caret + "/Rect [0 0 1 1] /IRT 4 0 R /RT /Group >>"}},
      {"replies naming each other", "[4 0 R 5 0 R]",
       {caret + "/Rect [0 0 1 1] /IRT 5 0 R >>", caret + "/Rect [0 0 1 1] /IRT 4 0 R >>"}},
      {"one element listed twice", "[4 0 R 4 0 R]", {caret + "/Rect [0 0 1 1] >>"}},
  };
  TempFolder folder;
  int counter = 0;
  for (const auto& c : cases) {
    const std::string path = folder.Write("bad" + std::to_string(counter) + ".pdf", OnePage(c.annots, c.objects));
    const std::string out = folder.Path("bad" + std::to_string(counter++) + "-out.pdf");
    // The array as it stands in the source file, read apart from the document model, is the
    // yardstick for the saved one. The reader is closed again before the document opens the same
    // path.
    std::vector<std::string> before;
    {
      RawFile in(path);
      before = in.AnnotsText();
    }
    TestDocument doc;
    ASSERT_TRUE(doc.Open(path)) << c.what;
    AnnotationsManager* list = nullptr;
    ASSERT_NO_THROW(list = &doc.Annots()) << c.what;
    for (const auto* group : {&list->GetMarkups(), &list->GetReplies()})
      for (const auto& m : *group) {
        // Marking the markup changed makes the save write it from whatever was understood of the
        // damaged entries. The calls after it discard their results: they are there to run the
        // reading of labels and dates and the walk of the reply tree, which has to end even where
        // two replies name each other.
        m->SetChanged(true);
        (void)m->GetTextLabel();
        (void)m->GetModificationDate();
        (void)m->IsChangedTree();
      }
    // Changes the list itself, so that /Annots must be rebuilt in every case and not just carried
    // over.
    list->AddMarkup(NewCaret(doc), AnnotationsManager::kAppend);
    ASSERT_EQ(doc.SaveAs(out, true), kSaveOK) << c.what;
    RawFile raw(out);
    const auto after = raw.AnnotsText();
    for (const auto& element : before) {
      if (element == "direct") continue;
      // Exactly one, even when the source lists a reference twice: [4 0 R 4 0 R] yields "4 R"
      // twice in before, and once is expected after. A dangling reference such as 99 must stay
      // listed too.
      EXPECT_EQ(std::count(after.begin(), after.end(), element), 1) << c.what << ": " << element;
    }
    // Direct elements have no number to follow, so only their total is compared, and it may grow
    // but not shrink.
    EXPECT_GE(std::count(after.begin(), after.end(), "direct"), std::count(before.begin(), before.end(), "direct"))
        << c.what;
    // No annotation was written over another's object.
    for (const auto& element : before)
      if (element != "direct") {
        // stoul() reads the digits and stops at the space, so "4 R" gives 4. The test of was below
        // passes over numbers that have no dictionary in the source, such as 99.
        const unsigned n = unsigned(std::stoul(element));
        RawFile in(path);
        const auto* was = in.Dict(n);
        if (was && NameOf(was, "Subtype") == "Caret") {
          EXPECT_EQ(NameOf(raw.Dict(n), "Subtype"), "Caret") << c.what;
        }
      }
  }
}

TEST(AnnotationsManager, RectangleKeptAsAnObjectOfItsOwn) {
  // A stamp, a link and an annotation of a kind the model does not edit,
  // each with its /Rect an indirect array: all three are read and placed.
  TempFolder folder;
  TestDocument doc;
  ASSERT_TRUE(doc.Open(folder.Write("indirect-rect.pdf",
                                    OnePage("[4 0 R 5 0 R 6 0 R]",
                                            {"<< /Type /Annot /Subtype /Stamp /Rect 7 0 R >>",
                                             "<< /Type /Annot /Subtype /Link /Rect 7 0 R >>",
                                             "<< /Type /Annot /Subtype /Projection /Rect 7 0 R >>",
                                             "[ 10 20 110 70 ]"}))));
  AnnotationsManager& list = doc.Annots();
  ASSERT_EQ(Numbers(list.GetMarkups()), (std::vector<unsigned>{4}));
  ASSERT_EQ(Numbers(list.GetLinks()), (std::vector<unsigned>{5}));
  ASSERT_EQ(Numbers(list.GetUnknownDrawed()), (std::vector<unsigned>{6}));
  // The braced list needs one common pointer type, so the markup pointer is cast to its base; the
  // other two already are Annotation pointers. The lists keep ownership.
  for (Annotation* a : {static_cast<Annotation*>(list.GetMarkups()[0].get()), list.GetLinks()[0].get(),
                        list.GetUnknownDrawed()[0].get()}) {
    const Math::Rectangle& r = a->GetRect();
    EXPECT_EQ(r.Left(), 10);
    EXPECT_EQ(r.Bottom(), 20);
    EXPECT_EQ(r.Right(), 110);
    EXPECT_EQ(r.Top(), 70);
  }
}

TEST(AnnotationsManager, HugeListsAndDeepChains) {
  constexpr int kCount = 100000;
  TempFolder folder;
  for (const bool chain : {false, true}) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 4 0 R >>"};
    std::string annots = "[";
    // Four objects come before the annotations, the fourth being this array, so annotation i is
    // object 5 + i. In the chain its /IRT names 4 + i, the one before it: object 6 answers 5, 7
    // answers 6, and so on.
    for (int i = 0; i < kCount; ++i) annots += std::to_string(5 + i) + " 0 R ";
    objects.push_back(annots + "]");
    for (int i = 0; i < kCount; ++i)
      objects.push_back(chain && i > 0 ? "<< /Subtype /Caret /Rect [0 0 1 1] /IRT " + std::to_string(4 + i) + " 0 R >>"
                                       : std::string("<< /Subtype /3D /Rect [0 0 1 1] >>"));
    const std::string path = folder.Write(chain ? "chain.pdf" : "many.pdf", BuildPdf(objects));
    TestDocument doc;
    ASSERT_TRUE(doc.Open(path));
    AnnotationsManager& list = doc.Annots();
    if (chain) {
      // The first element is a /3D annotation in both rounds, so the chain has 99999 replies. Work
      // that recursed once per link would need that many stack frames, which is what the long
      // chain puts to the test.
      EXPECT_EQ(list.GetReplies().size(), size_t(kCount - 1));
      for (const auto& m : list.GetReplies()) m->SetChanged(true);
      EXPECT_FALSE(list.GetReplies().back()->GetTextLabel().size());
    } else {
      EXPECT_EQ(list.GetUnknownDrawed().size(), size_t(kCount));
      EXPECT_EQ(list.GetKeptElements().size(), size_t(kCount));
    }
    list.AddMarkup(NewCaret(doc), AnnotationsManager::kAppend);
    const std::string out = folder.Path(chain ? "chain-out.pdf" : "many-out.pdf");
    ASSERT_EQ(doc.SaveAs(out, true), kSaveOK);
    RawFile raw(out);
    // The unchanged list gives 100000 + 2 = 100002 entries. In the chain every reply was marked
    // changed, and the expected total has one further entry for each of them: 100000 + 2 + 99999 =
    // 200001.
    ASSERT_TRUE(raw.Annots());
    // Every element once, the new caret and its pop-up.
    EXPECT_EQ(raw.Annots()->Count(), size_t(kCount + 2 + (chain ? kCount - 1 : 0)));
  }
}
