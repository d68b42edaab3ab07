// The catalog, name trees, actions, destinations, page labels and the
// document information.
#include <gtest/gtest.h>

#include <cwctype>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

#include "document-structure/Destination.h"
#include "document-structure/FileInfo.h"
#include "document-structure/NameTree.h"
#include "document-structure/PDFAction.h"
#include "document-structure/PDFPageLabels.h"
#include "StructureTestSupport.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace Core::testing {
namespace {

// A catalog without /Type loads. A /Type that is anything but /Catalog fails with code 36, and so
// does a /Pages given as a direct dictionary. Optional entries of a wrong kind do not fail the
// load; they are ignored.
TEST(Catalog, LoadFailuresAndLenientEntries) {
  struct Case {
    const char* catalog;
    int code;  // 0: loads
  } cases[] = {
      {"<< /Pages 2 0 R >>", 0},
      {"<< /Type /Outlines /Pages 2 0 R >>", 36},
      {"<< /Type 5 /Pages 2 0 R >>", 36},
      {"<< /Type /Catalog /Pages << /Type /Pages >> >>", 36},
      {"<< /Type /Catalog /Pages 2 0 R /PageLabels [1 2] /NeedsRendering 3 /Metadata << >> >>", 0},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.objects[1] = c.catalog;
    f.objects[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
    auto file = f.Load();
    try {
      auto root = Catalog(*file);
      // Reached only when nothing was thrown, so a case with a code fails here if its catalog
      // loads after all.
      EXPECT_EQ(c.code, 0) << c.catalog;
      // Both catalogs that load leave these members unset. The first has no such entries; the last
      // gives each in a wrong kind: an array for PageLabels, an integer for NeedsRendering, a
      // direct dictionary for Metadata.
      EXPECT_FALSE(root->m_PageLabelsDict || root->m_PageLabelsRef || root->m_Metadata || root->m_NeedsRendering);
    } catch (const Exception& e) {
      EXPECT_EQ(e.GetCode(), c.code) << c.catalog;
    }
  }
}

// The catalog mixes entries that must survive a save with entries that must go. Unknown keys such
// as /Private come through unchanged, while null values, defaults and values of a wrong kind are
// dropped.
TEST(Catalog, SaveKeepsEntriesAndMakesDirectValuesIndirect) {
  Fixture f;
  f.objects[1] =
      "<< /Type /Catalog /Pages 2 0 R /ViewerPreferences << /HideToolbar true >> /Threads << >> "
      "/OpenAction /Bad /Private 7 /Nothing null /NeedsRendering false /Lang (de) /PageMode /UseOutlines "
      "/Names << /AP 3 0 R /EmbeddedFiles 3 0 R /Custom 9 >> >>";
  f.objects[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
  f.objects[3] = "<< /Names [(a) 1] >>";
  auto file = f.Load();
  auto root = Catalog(*file);
  // The argument is the page tree reference for the new catalog; the reference returned names the
  // object the catalog was written to.
  auto first = root->Save(PDFObjectReference(2, 0));
  PDFObjectDict& saved = Dict(*file, first->GetNumber());
  EXPECT_EQ(IntOf(saved.Find("Private")), 7);
  EXPECT_FALSE(saved.Find("Nothing"));
  // An absent NeedsRendering already means false, so writing false would add nothing.
  EXPECT_FALSE(saved.Find("NeedsRendering"));
  // /Bad is a name, but an open action has to be a destination array or an action dictionary.
  EXPECT_FALSE(saved.Find("OpenAction"));
  EXPECT_FALSE(saved.Find("Threads"));  // a dictionary where an array belongs
  EXPECT_TRUE(saved.Find("Lang"));
  // RefNumber gives 0 for a value that is no reference, so any other number shows that the direct
  // dictionary was moved into an object of its own.
  const unsigned prefs = RefNumber(saved.Find("ViewerPreferences"));
  ASSERT_NE(prefs, 0u);
  PDFObjectDict& names = Dict(*file, RefNumber(saved.Find("Names")));
  EXPECT_TRUE(names.Find("AP"));  // the standard key, kept
  EXPECT_TRUE(names.Find("EmbeddedFiles"));
  EXPECT_EQ(IntOf(names.Find("Custom")), 9);
  // Saving again writes a new catalog object but goes on using the ViewerPreferences object of the
  // first save, so repeated saves do not pile up copies of it.
  auto second = root->Save(PDFObjectReference(2, 0));
  EXPECT_NE(second->GetNumber(), first->GetNumber());
  EXPECT_EQ(RefNumber(Dict(*file, second->GetNumber()).Find("ViewerPreferences")), prefs);
}

// Node 3 names itself among its kids and node 6 names node 3 again, so a loader that did not
// remember the nodes it had visited would never end. Node 4 has unsorted and repeated keys and a
// /Limits that leaves out (a); its keys must all be found even so.
TEST(NameTree, LoadsEveryNodeOnceAndSavesOneFlatNode) {
  Fixture f;
  f.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  f.objects[3] = "<< /Kids [4 0 R 5 0 R 3 0 R 6 0 R] >>";
  f.objects[4] = "<< /Limits [(b) (b)] /Names [(b) 1 (a) 2 (b) 3] >>";
  f.objects[5] = "<< /Names [/Intro 4 <FEFF00E9> 5 12 6 (odd)] >>";
  f.objects[6] = "<< /Kids [3 0 R] >>";
  auto file = f.Load();
  NameTree tree;
  // The temporary reference lives until the end of this statement, so it is valid for the length
  // of Load and no longer.
  tree.Load(file->GetObjByID(3) ? &*std::make_unique<PDFObjectReference>(3, 0) : nullptr, *file);
  // 12 is no key: it and its value are skipped; (odd) is left without a value.
  ASSERT_EQ(tree.GetMap().size(), 5u);
  EXPECT_EQ(IntOf(tree.Find(L"a").get()), 2);
  // The key (b) stands twice in node 4, first with 1 and then with 3; the later pair wins.
  EXPECT_EQ(IntOf(tree.Find(L"b").get()), 3);
  // /Intro is a name and not a string, yet it counts as a key.
  EXPECT_EQ(IntOf(tree.Find(L"Intro").get()), 4);
  // The key bytes FEFF 00E9 are UTF-16 with a byte order mark, so keys are looked up as decoded
  // text and not as raw bytes.
  EXPECT_EQ(IntOf(tree.Find(L"\u00e9").get()), 5);
  EXPECT_EQ(tree.Find(L"odd")->GetType(), PDF_Obj_Null);
  std::unique_ptr<PDFObjectReference> saved(tree.Save(*file));
  PDFObjectDict& node = Dict(*file, saved->GetNumber());
  // Names is the only entry: the saved node has neither Kids nor Limits, however the loaded tree
  // was split. Five keys with their values make the 10 elements.
  EXPECT_EQ(node.Count(), 1u);
  EXPECT_EQ(static_cast<PDFObjectArray*>(node.Find("Names"))->Count(), 10u);
  auto other = std::make_shared<PDFObjectInt>(2);
  // The new object equals the value under (a), which is also the integer 2, but it is another
  // object. Removal by value goes by identity, so (a) must stay.
  tree.Remove(std::shared_ptr<PDFObject>(other));
  EXPECT_TRUE(tree.Find(L"a"));
  tree.Clear();
  // A cleared tree has nothing to write and gives null in place of a reference.
  EXPECT_EQ(tree.Save(*file), nullptr);
}

// A tree is read when it is first asked for, so the first call may come from several threads at
// once, and through a const CPDF_Names. The read has to be complete before any of them gets the
// tree.
TEST(NameTree, CatalogTreesAreReadOnceAtTheirFirstUse) {
  Fixture f;
  f.objects[1] = "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 3 0 R /JavaScript 4 0 R >> >>";
  f.objects[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
  f.objects[3] = "<< /Kids [5 0 R] >>";
  f.objects[4] = "<< /Names [(script) 7] >>";
  f.objects[5] = "<< /Names [(a) 1 (b) 2] >>";
  auto file = f.Load();
  auto root = Catalog(*file);
  // Threads that meet an unread tree together all see it whole.
  constexpr int kThreads = 8;
  // Each thread writes only its own element, so the vector needs no lock; it is read after the
  // joins.
  std::vector<int> found(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      const CPDF_Names& names = *root->m_Names;
      const auto b = names.GetTree(CPDF_Names::Dests).Find(L"b");
      // -1 marks a thread that did not find (b), which tells an unread or half-read tree from a
      // wrong value.
      found[t] = b ? static_cast<int>(IntOf(b.get())) : -1;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(found, std::vector<int>(kThreads, 2));
  // A change made after the first read is not undone by a read again.
  EXPECT_TRUE(root->m_Names->GetDests().Remove(L"a"));
  // Had the tree been read from the file again, object 5 would have brought (a) back.
  EXPECT_FALSE(root->m_Names->GetDests().Find(L"a"));
  EXPECT_EQ(root->m_Names->GetDests().GetMap().size(), 1u);
  EXPECT_EQ(root->m_Names->GetJavaScript().GetMap().size(), 1u);
  // /Names has no /EmbeddedFiles, so that tree can be asked for but is empty.
  EXPECT_TRUE(root->m_Names->GetEmbeddedFiles().Empty());
}

// Objects 3 to 100002 have one kid each, the next object, and 100003 holds the only key. A loader
// that called itself once per level could run out of stack here, so the depth is the point of the
// test.
TEST(NameTree, DeepKidsChainLoads) {
  const int depth = 100000;
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  for (int i = 0; i < depth; ++i) pdf.Obj(3 + i, "<< /Kids [" + std::to_string(4 + i) + " 0 R] >>");
  pdf.Obj(3 + depth, "<< /Names [(deep) 1] >>");
  pdf.ClassicXref("/Root 1 0 R");
  auto file = pdf.Load();
  NameTree tree;
  PDFObjectReference top(3, 0);
  tree.Load(&top, *file);
  EXPECT_EQ(IntOf(tree.Find(L"deep").get()), 1);
}

// The page may be a reference or an integer; a first element that is neither gives type None,
// written back as [-1]. An array without a second element, or whose second element is no known fit
// name, throws. Names are case-sensitive, so /fit fails.
TEST(Destination, ReadAndWrite) {
  struct Case {
    const char* array;
    int type;          // -2: throws
    const char* back;  // the array written back
  } cases[] = {
      {"[3 0 R /XYZ null null null]", XYZ, "[3 0 R /XYZ null null null]"},
      {"[3 0 R /XYZ 100]", XYZ, "[3 0 R /XYZ 100.0 null null]"},
      {"[4 /Fit]", Fit, "[4 /Fit]"},
      {"[3 0 R /FitR 10 20 300 400]", FitR, "[3 0 R /FitR 10.0 20.0 300.0 400.0]"},
      {"[3 0 R /FitH 5 0 R]", FitH, "[3 0 R /FitH null]"},
      {"[/XYZ 3 0 R 0 0 0]", None, "[-1]"},
      {"[3 0 R]", -2, ""},
      {"[3 0 R (XYZ)]", -2, ""},
      {"[3 0 R /fit]", -2, ""},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    f.objects[2] = c.array;
    // Object 5 has two uses. It is the array the written one is compared with, and in the /FitH
    // case it is also what the parameter 5 0 R points to. It holds an array and no number there,
    // so the coordinate is written back as null.
    f.objects[5] = c.back;
    // A case that throws has nothing to write back, and its empty text must not become the body of
    // an object.
    if (!*c.back) f.objects.erase(5);
    auto file = f.Load();
    try {
      CPDF_Destination d(*file, *file->GetObjByID(2));
      // A case that should throw but does not stops here.
      ASSERT_NE(c.type, -2) << c.array;
      EXPECT_EQ(d.GetType(), c.type) << c.array;
      std::unique_ptr<PDFObjectArray> back(d.SaveAsArray());
      // Parameters left out come back as null: [3 0 R /XYZ 100] gives only the first of three and
      // is written as 100.0 null null.
      EXPECT_TRUE(back->IsEqual(file->GetObjByID(5))) << c.array;
    } catch (const Exception& e) {
      EXPECT_EQ(c.type, -2) << c.array;
      EXPECT_EQ(e.GetCode(), 40);
    }
  }
}

// The links hold two cycles, 6 back to 4 and 5 back to 3. With both cut, the chain from 3 is 3, 4,
// 6, 5: the /Next of 4 is followed to its end before the second entry in the array of 3.
Fixture ActionFixture() {
  Fixture f;
  f.objects[1] = "<< /Type /Catalog /Pages 2 0 R /Dests 20 0 R >>";
  f.objects[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
  f.objects[3] = "<< /S /URI /URI (http://a) /Next [4 0 R 5 0 R] /Private 1 >>";
  f.objects[4] = "<< /S /Thread /Next 6 0 R >>";
  f.objects[5] = "<< /S /thread /Next 3 0 R >>";  // back to the first: the chain ends
  f.objects[6] = "<< /Next 4 0 R >>";
  // Four forms of a named destination: a dictionary with /D, a bare array, a value of a wrong kind
  // and a dictionary without /D.
  f.objects[20] = "<< /d1 << /D [2 0 R /Fit] >> /d2 [2 0 R /XYZ 1 2 3] /d3 5 /d4 << /X 1 >> >>";
  return f;
}

TEST(ActionTree, LoadsChainDepthFirstAndCutsCycles) {
  auto file = ActionFixture().Load();
  auto root = Catalog(*file);
  PDFObjectReference first(3, 0);
  auto tree = PDFActionTree::CreateTree(*root, &first);
  std::vector<PDFAction::Type> kinds;
  for (auto* n = tree->GetTree().GetRoot()->first; n; n = n->next) kinds.push_back(n->value->GetType());
  // These are the objects 3, 4, 6 and 5. Object 6 has no /S and object 5 writes /thread in lower
  // case, so both count as Other.
  EXPECT_EQ(kinds, (std::vector<PDFAction::Type>{PDFAction::URI, PDFAction::Thread, PDFAction::Other,
                                                 PDFAction::Other}));
  int changes = 0;
  tree->AddChangeHandler([&] { ++changes; });
  tree->AddJavaScript(L"app.alert(1)");
  tree->DeleteNode(tree->GetTree().GetRoot()->first->next);
  tree->ApplyChanges();
  // Adding, deleting and applying bring the count to 3, so applying calls the handler as well as
  // the edits do.
  EXPECT_EQ(changes, 3);
  std::unique_ptr<PDFObjectReference> saved(tree->Save());
  std::vector<std::string> written;
  // The saved actions form one plain chain in which each /Next is a single reference, although
  // object 3 was loaded with an array. The walk ends at the action that has no /Next.
  for (const PDFObject* r = saved.get(); r;) {
    PDFObjectDict& d = Dict(*file, RefNumber(r));
    EXPECT_EQ(static_cast<PDFObjectName*>(d.Find("Type"))->GetName(), "Action");
    const PDFObject* s = d.Find("S");
    written.push_back(s ? static_cast<const PDFObjectName*>(s)->GetName() : "");
    r = d.Find("Next");
  }
  // The Thread action was deleted; the action without S stays one.
  EXPECT_EQ(written, (std::vector<std::string>{"URI", "", "thread", "JavaScript"}));
  // A key that means nothing to a URI action survives loading and saving.
  EXPECT_EQ(IntOf(Dict(*file, saved->GetNumber()).Find("Private")), 1);
  tree->Clear();
  EXPECT_EQ(tree->Save(), nullptr);
}

TEST(ActionTree, NamedDestinations) {
  auto file = ActionFixture().Load();
  auto root = Catalog(*file);
  ASSERT_TRUE(root->m_NamedDests);
  std::unique_ptr<CPDF_Destination> d1(root->m_NamedDests->Find("d1"));
  ASSERT_TRUE(d1);
  EXPECT_EQ(d1->GetType(), Fit);
  std::unique_ptr<CPDF_Destination> d2(root->m_NamedDests->Find("d2"));
  // The numbers after /XYZ are left, top and zoom, so 3 is the zoom.
  EXPECT_EQ(d2->GetZoom(), 3.0f);
  // A value of a wrong kind gives null just as an unknown name does, but a dictionary without /D
  // throws. A caller has to be ready for both.
  EXPECT_EQ(root->m_NamedDests->Find("d3"), nullptr);
  EXPECT_EQ(root->m_NamedDests->Find("none"), nullptr);
  EXPECT_THROW(root->m_NamedDests->Find("d4"), Exception);
}

// The labels of a tree whose Nums array is `nums`, beside the file that
// holds the tree.
struct LabelsOf {
  // The page count is passed in and not taken from a page tree, so a case can pair any tree with
  // any number of pages.
  LabelsOf(const std::string& nums, int pages) {
    Fixture f;
    f.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    f.objects[3] = "<< /Nums " + nums + " >>";
    file = f.Load();
    labels = std::make_unique<PDFPageLabels>(*file, Dict(*file, 3), pages);
  }
  // Declared before labels so that it is destroyed after it: members go in reverse order, and
  // labels was built from this file.
  std::unique_ptr<PDFFile> file;
  std::unique_ptr<PDFPageLabels> labels;
};

TEST(PageLabels, Ranges) {
  struct Case {
    // Keys count pages from 0. In the first case key 4 starts a new run at page 5, so the six
    // pages read i to iv and then 1, 2. Pages before the first key are labelled with their page
    // numbers.
    const char* nums;
    // The page count ends the last run. A key past it adds nothing, as with key 9 for 2 pages.
    int pages;
    std::vector<std::wstring> labels;  // empty: not loaded
  } cases[] = {
      {"[0 << /S /r >> 4 << /S /D >>]", 6, {L"i", L"ii", L"iii", L"iv", L"1", L"2"}},
      {"[2 << /S /D /St 5 >>]", 4, {L"1", L"2", L"5", L"6"}},
      {"[0 << /P (A-) >>]", 2, {L"A-", L"A-"}},
      {"[0 << >>]", 2, {L"1", L"2"}},
      {"[0 << /S /A /St 26 >>]", 2, {L"Z", L"AA"}},
      {"[0 << /S /a /St 2147483647 >>]", 1, {L"1"}},
      {"[0 << /S /R /St 2147483647 >>]", 1, {L"1"}},
      {"[0 << /S /D /St 2147483647 >>]", 2, {L"2147483647", L"2147483648"}},
      // Past the largest integer the number is not written: the page's is.
      {"[0 << /S /D /St 9223372036854775806 >>]", 3, {L"9223372036854775806", L"9223372036854775807", L"3"}},
      {"[0 << /S /D >> 9 << /S /r >>]", 2, {L"1", L"2"}},
      {"[0 << /Type /Wrong /S 5 /P 7 >>]", 1, {L"1"}},
      // Keys out of order: each run's labels follow the last, as the tree lists them.
      {"[0 << /S /D >> 3 << /S /r >> 1 << /P (x) >>]", 4, {L"1", L"2", L"3", L"x", L"x", L"x"}},
      {"[0 << /S /D >> 1]", 2, {}},
  };
  // A number too large for its style gives way to the page number: /St 2147483647 reads as 1 in
  // letters or Roman numerals, while the decimal style still writes it.
  for (const auto& c : cases) {
    const LabelsOf made(c.nums, c.pages);
    const PDFPageLabels& labels = *made.labels;
    EXPECT_EQ(labels.IsLoaded(), !c.labels.empty()) << c.nums;
    // This asks for as many labels as the case lists, even past the last page. With keys 0, 3, 1
    // and 4 pages the runs have 3 labels, none (3 back to 1) and 3 (1 up to 4), six in all.
    for (size_t i = 0; i < c.labels.size(); ++i) EXPECT_EQ(labels.GetPageLabel(int(i) + 1), c.labels[i]) << c.nums;
    if (c.labels.empty()) {
      // Labels that did not load, here because key 1 has no dictionary, give no text for a page,
      // but a lookup still reads its text as a page number. A leading blank is accepted;
      // 99999999999 does not fit a 32-bit int and gives -1, like text that is no number.
      EXPECT_EQ(labels.GetPageLabel(1), L"");
      EXPECT_EQ(labels.GetPageNum(L" 12"), 12);
      EXPECT_EQ(labels.GetPageNum(L"ab"), -1);
      EXPECT_EQ(labels.GetPageNum(L"99999999999"), -1);
    }
  }
}

TEST(PageLabels, Lookup) {
  const LabelsOf made("[0 << /P (x) >>]", 3);
  const PDFPageLabels& labels = *made.labels;
  // All three pages have the label x; the lowest page is the answer.
  EXPECT_EQ(labels.GetPageNum(L"x"), 1);
  EXPECT_EQ(labels.GetPageNum(L"y"), -1);
  // Pages 0 and 4 lie outside the three pages, and the number itself comes back as the label.
  EXPECT_EQ(labels.GetPageLabel(0), L"0");
  EXPECT_EQ(labels.GetPageLabel(4), L"4");
}

// The page of the first label equal to `label`, found by making every label
// in turn: the answer a lookup must give.
int WalkedPageOf(const PDFPageLabels& labels, int count, const std::wstring& label) {
  // Going up from page 1 makes the lowest page win where labels repeat. count is the number of
  // labels, which can be larger than the number of pages when keys are out of order.
  for (int page = 1; page <= count; ++page)
    if (labels.GetPageLabel(page) == label) return page;
  return -1;
}

// Texts near a label: forms a style never writes, a numeric part cut or
// grown, leading zeros, the other letter case.
std::vector<std::wstring> NearMisses(const std::wstring& label) {
  // For "iv" these include "ivi", "iv0", "0iv" and "iviv". The label itself is in the list too, so
  // lookups that must succeed are tried as well.
  std::vector<std::wstring> near = {label, label + L"i", label + L"I", label + L"0", L"0" + label,
                                    label + L"a", label + label};
  // An empty label has nothing to cut or swap: substr(1) would throw and back() would be
  // undefined.
  if (!label.empty()) {
    near.push_back(label.substr(0, label.size() - 1));
    near.push_back(label.substr(1));
    std::wstring swapped = label;
    wchar_t& last = swapped.back();
    // Only the last letter changes case, so "iv" becomes "iV", a mix that no style writes.
    last = std::iswupper(wint_t(last)) ? wchar_t(std::towlower(wint_t(last))) : wchar_t(std::towupper(wint_t(last)));
    near.push_back(swapped);
  }
  return near;
}

// Numerals in unusual forms, signs and blanks, and numbers on both sides of the 32-bit and 64-bit
// limits. The last one is 2^64 + 1: a parser that let it wrap around would take it for 1.
const wchar_t* const kOddTexts[] = {
    L"",     L"0",    L"00",   L"-1",   L"-0",   L"+1",   L" 1",  L"1 ",  L"iiii", L"IIII", L"iv",  L"IV", L"vv",
    L"IC",   L"MMMM", L"a",    L"aa",   L"ab",   L"A",    L"Z",   L"ZZ",  L"AAA",  L"x",    L"A-",  L"A-0",
    L"A-01", L"7",    L"71",   L"77",   L"701",  L"2147483647", L"2147483648", L"9223372036854775807",
    L"9223372036854775808",    L"-9223372036854775808",  L"18446744073709551617",
};

void ExpectLookupsAsTheWalk(const PDFPageLabels& labels, int count, const std::string& nums) {
  std::vector<std::wstring> probes(std::begin(kOddTexts), std::end(kOddTexts));
  // The range starts one before the first page and ends one after the last label, so the texts
  // given for numbers out of range are looked up too.
  for (int page = 0; page <= count + 1; ++page) {
    for (std::wstring& near : NearMisses(labels.GetPageLabel(page))) probes.push_back(std::move(near));
  }
  // A failed assertion returns from this helper only: the first wrong probe ends the checks of
  // this tree, and the caller goes on with the next.
  for (const std::wstring& probe : probes)
    ASSERT_EQ(labels.GetPageNum(probe), WalkedPageOf(labels, count, probe))
        << nums << " looking up \"" << WideCharToUtf8(probe) << "\"";
}

TEST(PageLabels, LookupFindsTheFirstPageTheWalkFinds) {
  struct Case {
    const char* nums;
    int pages;
    // Needed only for keys out of order. With keys 0, 5, 2 and 6 pages the runs have 5, 0 and 4
    // labels, 9 together.
    int labels = 0;  // 0: as many as pages
  } cases[] = {
      {"[0 << /S /r >> 4 << /S /D >>]", 6},
      {"[0 << /S /R /St 3 >> 2 << /S /r /St 3 >> 4 << /S /R >>]", 6},
      // A run of one label, and labels repeated in later runs.
      {"[0 << /P (A-) >> 2 << /S /D >> 4 << /S /D >> 6 << /P (A-) /S /D >>]", 9},
      {"[0 << >>]", 4},
      {"[1 << /S /Q >> 3 << /S /Q /P (x) >>]", 5},
      // Prefixes that are digits or numerals themselves.
      {"[0 << /P (1) /S /D >> 3 << /P (7) /S /D /St 0 >> 6 << /P (i) /S /r >> 9 << /P (1) >>]", 12},
      {"[0 << /P (I) /S /R >> 3 << /P (a) /S /a >> 6 << /P (2) >> 8 << /S /D /St 20 >>]", 11},
      // Starts other than 1: zero, negative, past the numerals and letters written.
      {"[0 << /S /D /St -3 >> 5 << /S /r /St -1 >> 8 << /S /A /St 0 >> 10 << /S /a /St 25 >>]", 14},
      {"[0 << /S /R /St 3998 >> 3 << /S /r /St 63998 >> 7 << /S /A /St 1662 >> 10 << /S /a /St 1663 >>]", 13},
      {"[0 << /S /D /St 2147483646 >> 4 << /P (x) /S /R /St 2147483647 >>]", 6},
      {"[0 << /S /A /St 26 >> 3 << /S /a /St 27 >>]", 6},
      {"[0 << /S /D /St 9223372036854775806 >> 3 << /S /D /St -9223372036854775807 >>]", 5},
      // A style given as no name is no style; a prefix given as no string is none.
      {"[0 << /S 5 /P (q) >> 2 << /P 9 /S /D >>]", 4},
      // Keys out of order: more labels than pages, the later ones past the last page.
      {"[0 << /S /D >> 3 << /S /r >> 1 << /P (x) >>]", 4, 6},
      {"[0 << /S /D >> 5 << /S /D >> 2 << /S /D >>]", 6, 9},
  };
  for (const auto& c : cases) {
    const LabelsOf made(c.nums, c.pages);
    ASSERT_TRUE(made.labels->IsLoaded()) << c.nums;
    ExpectLookupsAsTheWalk(*made.labels, c.labels ? c.labels : c.pages, c.nums);
  }
}

// Trees made at random from the forms above, each looked up as the walk does.
TEST(PageLabels, LookupOfMadeUpTreesFindsWhatTheWalkFinds) {
  const char* const styles[] = {"", "/S /D ", "/S /R ", "/S /r ", "/S /A ", "/S /a ", "/S /Q "};
  const char* const prefixes[] = {"", "/P (A-) ", "/P (1) ", "/P (i) ", "/P (I) ", "/P (a) ", "/P () "};
  const char* const starts[] = {"", "/St 1 ", "/St 0 ", "/St -2 ", "/St 4 ", "/St 26 ", "/St 3999 ", "/St 64000 "};
  // The seed is fixed, so a tree that fails comes up again in the next run.
  std::mt19937 random(11);
  // The parameter is a reference so that it binds to the array itself; passed by value it would be
  // a pointer, and std::size would not compile.
  auto pick = [&random](auto& from) { return from[random() % std::size(from)]; };
  for (int round = 0; round < 200; ++round) {
    const int pages = 1 + int(random() % 40);
    std::string nums = "[";
    // The first key is 0 to 2, which may leave pages before the first run or even reach the page
    // count: one page and key 2 leave "[]", which must load as well. Keys only grow, so there are
    // as many labels as pages.
    for (int key = int(random() % 3); key < pages; key += 1 + int(random() % 12))
      nums += std::to_string(key) + " << " + pick(styles) + pick(prefixes) + pick(starts) + ">> ";
    nums += "]";
    const LabelsOf made(nums, pages);
    ASSERT_TRUE(made.labels->IsLoaded()) << nums;
    ExpectLookupsAsTheWalk(*made.labels, pages, nums);
  }
}

TEST(FileInfo, ReadsAndWritesBack) {
  Fixture f;
  f.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  f.objects[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
  f.objects[3] = "<< /Title 4 0 R /Author 5 /Trapped /True /CreationDate (D:20200102030405Z) /Custom (c) >>";
  f.objects[4] = "<FEFF00C4>";
  f.trailer = "/Root 1 0 R /Info 3 0 R";
  TestPdf pdf;
  pdf.Data() = "";
  auto file = f.Load();
  // The major version is in the low byte and the minor in the high one: 0x0701 is 1.7, and
  // SetVersion(1, 4) gives 0x0401.
  ASSERT_EQ(file->GetVersion(), 0x0701);
  file->SetVersion(1, 4);
  FileInfo info(*file, Dict(*file, 3), FileInfoCtx{});
  // The title is reached through a reference and decoded from UTF-16, while the author, an
  // integer, reads as empty.
  EXPECT_EQ(info.Get_Title(), L"\u00c4");
  EXPECT_EQ(info.Get_Author(), L"");
  EXPECT_EQ(info.Get_Trapped(), L"True");
  EXPECT_EQ(info.Get_PDF_Version(), 0x0401);
  // Save changes object 3 itself and brings the version back to 1.7. With only the middle text
  // given, that text ends up as both Creator and Producer.
  info.Save(FileInfoCtx{L"", L"Orlo", L""});
  EXPECT_EQ(info.Get_PDF_Version(), 0x0701);
  PDFObjectDict& saved = Dict(*file, 3);
  // A field that reads as empty loses its entry; no empty string is written for it.
  EXPECT_FALSE(saved.Find("Author"));
  EXPECT_EQ(static_cast<PDFObjectString*>(saved.Find("Creator"))->GetTextString(), L"Orlo");
  EXPECT_EQ(static_cast<PDFObjectString*>(saved.Find("Producer"))->GetTextString(), L"Orlo");
  // An existing creation date is kept character for character; the ModDate checked below is the
  // date that Save adds.
  EXPECT_EQ(static_cast<PDFObjectString*>(saved.Find("CreationDate"))->GetAsciiString(), "D:20200102030405Z");
  EXPECT_EQ(static_cast<PDFObjectName*>(saved.Find("Trapped"))->GetName(), "True");
  EXPECT_TRUE(saved.Find("Custom"));
  EXPECT_TRUE(saved.Find("ModDate"));
}

// With no /Info to start from, Save makes the dictionary as an indirect object and enters it in
// the trailer. It also writes a CreationDate, as there is no earlier one to keep.
TEST(FileInfo, WithoutInfoAddsOneToTheTrailer) {
  Fixture f;
  f.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  f.objects[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
  auto file = f.Load();
  FileInfo info(*file, FileInfoCtx{});
  info.Save(FileInfoCtx{});
  const PDFObject* trailerInfo = file->GetXrefTable()->GetInfo();
  ASSERT_TRUE(trailerInfo);
  EXPECT_TRUE(Dict(*file, RefNumber(trailerInfo)).Find("CreationDate"));
}

}  // namespace
}  // namespace Core::testing
