/*
 * Runs Document::Load over sample files, and over a few files written on the spot, and checks the
 * results, the thrown codes and the state left behind. TestDocument supplies the password answers.
 * RecordingContext notes the stages Load passes and can cancel at one of them, so a test can see
 * both how far a load came and what it kept. Structural failures arrive as a Core::Exception with
 * a code, while a cancel or a refused password normally makes Load return false. The page tests
 * then work on a loaded document: lookup by index or reference, unloading, scripts and size at
 * scale.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MinimalPdf.h"
#include "DocumentTestSupport.h"

using namespace Core;
using doctest::Data;
using doctest::RecordingContext;
using doctest::TestDocument;

namespace {

// Gives the code of the exception Load throws, or 0 when it throws none. Load's own answer is
// dropped, so 0 covers both true and false; callers compare with a specific non-zero code. No
// password callback is set, so a file that needs a password also ends in 0.
int LoadCode(const std::wstring& path) {
  TestDocument doc;
  try {
    doc.Load(path, FileInfoCtx{}, nullptr);
  } catch (const Exception& e) {
    return e.GetCode();
  }
  return 0;
}

// Same as Data, but for the security samples. Bytes are widened one at a time, so the folder path
// has to be plain ASCII.
std::wstring Security(const std::string& name) {
  const std::string p = std::string(SECURITY_TEST_DATA) + "/" + name;
  return std::wstring(p.begin(), p.end());
}

}  // namespace

TEST(DocumentLoad, NestedTreeReportsStagesInOrder) {
  TestDocument doc;
  RecordingContext ctx;
  ASSERT_TRUE(doc.Load(Data("three-nested.pdf"), FileInfoCtx{}, &ctx));
  EXPECT_TRUE(doc.IsLoaded());
  EXPECT_EQ(doc.GetPageCount(), 3);
  // The page count, not the root's three intermediate nodes... which here are
  // three as well: the 200-page file below tells them apart.
  EXPECT_EQ(ctx.pagesStart, 3u);
  EXPECT_EQ(ctx.pagesLoaded, 3);
  // PageIsLoad stands here once although three pages report it: RecordingContext folds repeats of
  // that stage in a row and counts them in pagesLoaded instead. Other stages would show up twice
  // if they were reported twice.
  const std::vector<std::string> expected{"LoadStart", "AuthenticateUserPassword", "LoadRoot", "LoadPagesTree",
                                          "LoadFileInfo", "LoadPagesStart", "PageIsLoad", "LoadPagesEnd",
                                          "LoadAttachments", "LoadOutlineHierarchy", "LoadDocumentLevelScripts",
                                          "LoadAcroForm", "LoadOCProperties"};
  EXPECT_EQ(ctx.stages, expected);
  ASSERT_TRUE(doc.GetRoot());
  ASSERT_TRUE(doc.GetPageTree());
  ASSERT_TRUE(doc.GetRepository());
  // The repository points back at this very document and its file, so the addresses are compared,
  // not the contents.
  EXPECT_EQ(doc.GetRepository()->GetDocument(), &doc);
  EXPECT_EQ(doc.GetRepository()->GetPdfFile(), &doc.GetPDFFile());
  EXPECT_TRUE(doc.GetFileInfo());
  EXPECT_TRUE(doc.GetPageLabels());
  EXPECT_TRUE(doc.GetEmbeddedFileManager());
  EXPECT_FALSE(doc.IsSecured());
}

TEST(DocumentLoad, PagesStartGetsThePageCountUnderIntermediateNodes) {
  TestDocument doc;
  RecordingContext ctx;
  ASSERT_TRUE(doc.Load(Data("pages-200.pdf"), FileInfoCtx{}, &ctx));
  // The root has 10 direct kids but 200 leaves below them, so a count taken from the root's kids
  // would show up as 10 in pagesStart.
  EXPECT_EQ(doc.GetPageTree()->GetRootNode()->GetNodesCount(), 10);
  EXPECT_EQ(ctx.pagesStart, 200u);
  EXPECT_EQ(ctx.pagesLoaded, 200);
  EXPECT_EQ(doc.GetPageCount(), 200);
  // Page order follows the tree's leaves.
  const auto pages = doc.GetPageTree()->GetRootNode()->GetPages();
  // Samples the indexes 0, 37, 74, 111, 148 and 185. The pointers are compared, so each list entry
  // has to hold the tree's own leaf, not an equal one.
  for (int i = 0; i < 200; i += 37) EXPECT_EQ(doc.GetPage_DontLoad(i)->GetPDFPage(), pages[size_t(i)]);
}

// The context only raises a flag inside the callback; Load notices it at its next check. That is
// why the outcome depends on what comes after the stage: with no page in the list yet, the missing
// pages win and Load throws, and after the last stage the flag goes unseen and Load succeeds.
TEST(DocumentLoad, CancelAtEachStage) {
  struct Case {
    const char* stage;
    int expectedCode;  // 0: Load answers `result`
    bool result;
  };
  const Case cases[] = {
      {"LoadStart", 0, false},
      {"AuthenticateUserPassword", 0, false},
      {"LoadRoot", 0, false},
      {"LoadPagesTree", 0, false},
      {"LoadFileInfo", 0, false},
      // No page yet when the walk stops: a document without pages.
      {"LoadPagesStart", Document::kNoPages, false},
      {"PageIsLoad", 0, false},
      {"LoadPagesEnd", 0, false},
      {"LoadAttachments", 0, false},
      {"LoadOutlineHierarchy", 0, false},
      {"LoadDocumentLevelScripts", 0, false},
      {"LoadAcroForm", 0, false},
      // Nothing checks after the last stage.
      {"LoadOCProperties", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    TestDocument doc;
    // The cancel flag in a RecordingContext is never reset, so each case needs a new one, along
    // with a new document.
    RecordingContext ctx(c.stage);
    // A non-zero code means the case must throw; Load's return value plays no part there.
    if (c.expectedCode) {
      try {
        doc.Load(Data("three-nested.pdf"), FileInfoCtx{}, &ctx);
        ADD_FAILURE() << "no exception";
      } catch (const Exception& e) {
        EXPECT_EQ(e.GetCode(), c.expectedCode);
      }
      EXPECT_FALSE(doc.IsLoaded());
      continue;
    }
    EXPECT_EQ(doc.Load(Data("three-nested.pdf"), FileInfoCtx{}, &ctx), c.result);
    EXPECT_EQ(doc.IsLoaded(), c.result);
    // The cancelled stage is the last one recorded, so no later stage was started after the
    // cancel.
    EXPECT_EQ(ctx.stages.back(), c.stage);
  }
}

TEST(DocumentLoad, CancelAfterSecondPageKeepsTwoPages) {
  TestDocument doc;
  // The countdown goes from 2 to 1 at the first page and reaches 0 at the second, which raises the
  // flag there.
  RecordingContext ctx("PageIsLoad", 2);
  EXPECT_FALSE(doc.Load(Data("pages-200.pdf"), FileInfoCtx{}, &ctx));
  // Pages already in the list survive the cancel, even though the document does not count as
  // loaded.
  EXPECT_EQ(doc.GetPageCount(), 2);
  EXPECT_FALSE(doc.IsLoaded());
  // Attachments come after the pages in the stage order, so their manager was not created.
  EXPECT_FALSE(doc.GetEmbeddedFileManager());
}

TEST(DocumentLoad, StructureFailuresGiveTheirCodes) {
  const std::pair<const char*, int> cases[] = {
      {"no-pages-entry.pdf", Document::kNoPagesRoot}, {"pages-null.pdf", Document::kPagesRootNull},
      {"pages-not-dict.pdf", Document::kPagesRootNotDict}, {"no-leaves.pdf", Document::kNoPages},
      {"missing-leaves.pdf", Document::kNoPages},
  };
  for (const auto& [file, code] : cases) {
    SCOPED_TRACE(file);
    // A Load that merely returned false would give 0 here and fail the comparison, so this asks
    // for a real exception.
    EXPECT_EQ(LoadCode(Data(file)), code);
  }
}

// A document without a usable page must throw even if the user cancels during the walk; a plain
// false would hide the damaged file behind the cancel.
TEST(DocumentLoad, NoPagesEvenWhenCancelledInTheWalk) {
  for (const char* stage : {"LoadPagesStart", "PageIsLoad"}) {
    SCOPED_TRACE(stage);
    TestDocument doc;
    RecordingContext ctx(stage);
    try {
      doc.Load(Data("missing-leaves.pdf"), FileInfoCtx{}, &ctx);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.GetCode(), Document::kNoPages);
    }
  }
}

TEST(DocumentLoad, CatalogMissingEvenAfterRepair) {
  // A file whose trailer names no catalog and holds none.
  const auto dir = doctest::ScratchDir();
  std::filesystem::create_directories(dir);
  const auto path = dir / "no-catalog.pdf";
  {
    // The block ends with the file closed, because buffered bytes may not reach the disk before
    // fclose and LoadCode reads the file by its path.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    const std::string body =
        "%PDF-1.4\n1 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
        "xref\n0 2\n0000000000 65535 f \n0000000009 00000 n \ntrailer\n<< /Size 2 >>\nstartxref\n57\n%%EOF\n";
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
  }
  EXPECT_EQ(LoadCode(path.wstring()), Document::kNoCatalog);
}

TEST(DocumentLoad, BrokenTrailerRootFoundByRepair) {
  // The cross-reference entry of the catalog (object 1) points into the
  // header: the repair scan finds the catalog where it is.
  const auto dir = doctest::ScratchDir();
  std::filesystem::create_directories(dir);
  const auto path = dir / "broken-root.pdf";
  std::FILE* in = std::fopen((std::string(DOCUMENT_TEST_DATA) + "/three-nested.pdf").c_str(), "rb");
  ASSERT_TRUE(in);
  std::string data;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) data.append(buffer, n);
  std::fclose(in);
  const auto at = data.find("0000000000 65535 f \n");
  ASSERT_NE(at, std::string::npos);
  // A cross-reference entry is 20 bytes long, so at + 20 skips the free entry of object 0 and
  // lands on the ten offset digits of object 1. Ten digits replace ten, so nothing after them
  // moves and the other offsets stay valid.
  data.replace(at + 20, 10, "0000000003");
  std::FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(data.data(), 1, data.size(), out);
  std::fclose(out);
  TestDocument doc;
  ASSERT_TRUE(doc.Load(path.wstring(), FileInfoCtx{}, nullptr));
  // Shows that the repair path was taken; the page count alone could not tell it from an ordinary
  // load.
  EXPECT_TRUE(doc.GetPDFFile().IsRepaired());
  EXPECT_EQ(doc.GetPageCount(), 3);
}

TEST(DocumentLoad, Passwords) {
  // The empty password opens r6-empty without a question.
  {
    TestDocument doc;
    // Any call of this callback would make TestDocument throw code 99, so a needless question
    // fails the test loudly.
    doc.passwordCallback = [](std::wstring&) { return 99; };
    EXPECT_TRUE(doc.Load(Security("r6-empty.pdf"), FileInfoCtx{}, nullptr));
    EXPECT_EQ(doc.passwordQuestions, 0);
    // Opening with the empty password does not make the file count as unprotected.
    EXPECT_TRUE(doc.IsSecured());
    EXPECT_GT(doc.GetPageCount(), 0);
  }
  // Wrong, then right.
  {
    TestDocument doc;
    int asked = 0;
    doc.passwordCallback = [&](std::wstring& p) {
      p = ++asked == 1 ? L"wrong" : L"user6";
      return 0;
    };
    EXPECT_TRUE(doc.Load(Security("r6-user.pdf"), FileInfoCtx{}, nullptr));
    // The empty password tried first is not a question; only the two callback calls are counted.
    EXPECT_EQ(doc.passwordQuestions, 2);
  }
  // Three wrong answers: 11.
  {
    TestDocument doc;
    doc.passwordCallback = [](std::wstring& p) {
      p = L"wrong";
      return 0;
    };
    try {
      doc.Load(Security("r6-user.pdf"), FileInfoCtx{}, nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.GetCode(), TestDocument::kWrongPassword);
    }
    EXPECT_EQ(doc.passwordQuestions, 3);
  }
  // A cancel, and no callback at all: false, not loaded.
  {
    TestDocument doc;
    doc.passwordCallback = [](std::wstring&) { return TestDocument::kCancelled; };
    EXPECT_FALSE(doc.Load(Security("r6-user.pdf"), FileInfoCtx{}, nullptr));
    EXPECT_FALSE(doc.IsLoaded());
    // Without a callback, authentication gives up once the empty password has failed, and Load
    // answers false instead of throwing.
    TestDocument bare;
    EXPECT_FALSE(bare.Load(Security("r6-user.pdf"), FileInfoCtx{}, nullptr));
  }
}

TEST(DocumentLoad, OptionalStructuresThatDoNotStopTheLoad) {
  {
    TestDocument doc;
    // Before Load these getters give null, so a caller has to test them.
    EXPECT_FALSE(doc.GetAcroForm());
    EXPECT_FALSE(doc.GetOCProperty());
    EXPECT_FALSE(doc.GetEmbeddedFileManager());
    ASSERT_TRUE(doc.Load(Data("acroform-int.pdf"), FileInfoCtx{}, nullptr));
    // An AcroForm entry that is an integer leaves no form object at all, yet the load succeeds.
    // The next block shows the other empty case: a form object that exists but has no dictionary.
    // Callers must check both levels.
    EXPECT_FALSE(doc.GetAcroForm());
  }
  {
    TestDocument doc;
    ASSERT_TRUE(doc.Load(Data("three-nested.pdf"), FileInfoCtx{}, nullptr));
    ASSERT_TRUE(doc.GetAcroForm());
    EXPECT_FALSE(doc.GetAcroForm()->GetDictionary());
  }
  {
    TestDocument doc;
    ASSERT_TRUE(doc.Load(Data("acroform-dict.pdf"), FileInfoCtx{}, nullptr));
    ASSERT_TRUE(doc.GetAcroForm());
    EXPECT_TRUE(doc.GetAcroForm()->GetDictionary());
  }
  for (const auto& [file, signed_] : {std::pair{"signed.pdf", true}, std::pair{"unsigned.pdf", false},
                                      std::pair{"acroform-dict.pdf", false}}) {
    TestDocument doc;
    ASSERT_TRUE(doc.Load(Data(file), FileInfoCtx{}, nullptr));
    ASSERT_TRUE(doc.GetAcroForm());
    // A form with a dictionary is not enough; the answer turns true only for the signed sample.
    EXPECT_EQ(doc.GetAcroForm()->HasSignedSignatures(), signed_) << file;
  }
  {
    TestDocument doc;
    ASSERT_TRUE(doc.Load(Data("ocproperties-int.pdf"), FileInfoCtx{}, nullptr));
    EXPECT_FALSE(doc.GetOCProperty());
  }
  {
    TestDocument doc;
    ASSERT_TRUE(doc.Load(Data("labels-not-dict.pdf"), FileInfoCtx{}, nullptr));
    ASSERT_TRUE(doc.GetPageLabels());
    // Empty labels, not the decimal ones of a loaded tree.
    EXPECT_EQ(doc.GetPageLabels()->GetPageLabel(1), L"");
  }
  {
    TestDocument doc;
    ASSERT_TRUE(doc.Load(Data("annots-int.pdf"), FileInfoCtx{}, nullptr));
    auto page = doc.GetPage_DontLoad(0);
    page->Load();
    EXPECT_TRUE(page->IsLoaded());
    // Annots that is no array gives an empty list, loaded once.
    EXPECT_TRUE(page->GetAnnotations().IsLoaded());
    EXPECT_TRUE(page->GetAnnotations().GetMarkups().empty());
    EXPECT_TRUE(page->GetAnnotations().GetKeptElements().empty());
  }
}

TEST(DocumentLoad, Outlines) {
  {
    // Without Outlines: a new empty outline dictionary, one new object.
    TestDocument doc;
    ASSERT_TRUE(doc.Load(Data("three-nested.pdf"), FileInfoCtx{}, nullptr));
    ASSERT_TRUE(doc.GetOutlineHierarchy());
    ASSERT_TRUE(doc.GetRoot()->m_Outlines);
    ASSERT_EQ(doc.GetRoot()->m_Outlines->GetType(), PDF_Obj_Reference);
    const auto* ref = static_cast<const PDFObjectReference*>(doc.GetRoot()->m_Outlines.get());
    // The new object's number is not below the size of the cross-reference table, so it cannot
    // collide with an object the table already lists.
    EXPECT_GE(ref->GetNumber(), doc.GetPDFFile().GetXrefTable()->GetSize());
    const auto* dict = doc.GetPDFFile().GetObjByRef(*ref)->GetDirect<PDFObjectDict>(doc.GetPDFFile());
    ASSERT_TRUE(dict);
    EXPECT_EQ(static_cast<const PDFObjectName*>(dict->Find("Type"))->m_Name, "Outlines");
    // Removal has to clear both the hierarchy and the catalog's entry; otherwise the catalog would
    // still refer to the removed outline.
    doc.RemoveOutlineHierarchy();
    EXPECT_FALSE(doc.GetOutlineHierarchy());
    EXPECT_FALSE(doc.GetRoot()->m_Outlines);
  }
  {
    // A direct dictionary stays, without a hierarchy.
    TestDocument doc;
    ASSERT_TRUE(doc.Load(Data("outlines-direct.pdf"), FileInfoCtx{}, nullptr));
    EXPECT_FALSE(doc.GetOutlineHierarchy());
    ASSERT_TRUE(doc.GetRoot()->m_Outlines);
    EXPECT_EQ(doc.GetRoot()->m_Outlines->GetType(), PDF_Obj_Dict);
  }
  {
    // An outline that is no dictionary is replaced by an empty one; the old
    // value is kept.
    TestDocument doc;
    ASSERT_TRUE(doc.Load(Data("outlines-broken.pdf"), FileInfoCtx{}, nullptr));
    ASSERT_TRUE(doc.GetOutlineHierarchy());
    ASSERT_EQ(doc.m_ClearedOutlines.size(), 1u);
    // The sample's catalog referred to object 90. That reference moves to m_ClearedOutlines, and
    // the catalog gets one with a different number.
    EXPECT_EQ(static_cast<const PDFObjectReference*>(doc.m_ClearedOutlines[0].get())->GetNumber(), 90u);
    EXPECT_NE(static_cast<const PDFObjectReference*>(doc.GetRoot()->m_Outlines.get())->GetNumber(), 90u);
  }
}

TEST(DocumentPages, ListAccess) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("content-array.pdf"), FileInfoCtx{}, nullptr));
  ASSERT_EQ(doc.GetPageCount(), 2);
  // One below the range, the first index past the end of two pages, and one far outside. Lookups
  // answer null or an empty size, and UnloadPage must simply return.
  for (int bad : {-1, 2, 1 << 30}) {
    EXPECT_FALSE(doc.GetPage(bad));
    EXPECT_FALSE(doc.GetPage_DontLoad(bad));
    EXPECT_TRUE(doc.GetPageSize(bad).IsEmpty());
    doc.UnloadPage(bad);
  }
  auto p0 = doc.GetPage_DontLoad(0);
  EXPECT_EQ(doc.GetPageIndex(p0), 0);
  // The typed null pointers here and below pick the overload; a bare nullptr could match either
  // one.
  EXPECT_EQ(doc.GetPageIndex(std::shared_ptr<Page>()), -1);
  EXPECT_EQ(doc.GetPageIndex(&doc.GetPage_DontLoad(1)->GetPDFPage()->GetReference()), 1);
  PDFObjectReference absent(999, 0);
  EXPECT_EQ(doc.GetPageIndex(&absent), -1);
  EXPECT_EQ(doc.GetPageIndex(static_cast<const PDFObjectReference*>(nullptr)), -1);
  // CropBox 300 x 400 turned a quarter.
  EXPECT_EQ(doc.GetPageSize(0), Math::Size(400, 300));
}

TEST(DocumentPages, UnloadUniquePagesSparesOnlyHeldPages) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("pages-200.pdf"), FileInfoCtx{}, nullptr));
  for (int i : {0, 1, 2, 3}) doc.GetPage_DontLoad(i)->Load();
  // This extra shared pointer is what spares page 2. It must be taken before the unload; the
  // temporaries in the loop above are already gone by then.
  auto held = doc.GetPage_DontLoad(2);
  doc.UnloadUniquePages();
  // The first page is no different: a heavy one would be carried all along.
  EXPECT_FALSE(doc.GetPage_DontLoad(0)->IsLoaded());
  EXPECT_FALSE(doc.GetPage_DontLoad(1)->IsLoaded());
  EXPECT_TRUE(held->IsLoaded());
  EXPECT_FALSE(doc.GetPage_DontLoad(3)->IsLoaded());

  // The same holds when page 0 is the only page loaded: it gets no special treatment.
  TestDocument one;
  ASSERT_TRUE(one.Load(Data("outlines-direct.pdf"), FileInfoCtx{}, nullptr));
  one.GetPage_DontLoad(0)->Load();
  one.UnloadUniquePages();
  EXPECT_FALSE(one.GetPage_DontLoad(0)->IsLoaded());
}

TEST(DocumentPages, UnloadPageKeepsChangedPages) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("three-nested.pdf"), FileInfoCtx{}, nullptr));
  auto page = doc.GetPage_DontLoad(1);
  page->Load();
  // A changed page holds edits that reading the file again would not bring back, so UnloadPage
  // leaves it loaded.
  page->SetChanged(true);
  doc.UnloadPage(1);
  EXPECT_TRUE(page->IsLoaded());
  // The mark goes one way: passing false does not take it back.
  page->SetChanged(false);
  EXPECT_TRUE(page->IsChanged());
}

TEST(DocumentPages, ScriptsMap) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("scripts.pdf"), FileInfoCtx{}, nullptr));
  // "b" names an integer, not an action: skipped.
  ASSERT_EQ(doc.GetScriptCount(), 1u);
  EXPECT_TRUE(doc.GetScript(L"a"));
  EXPECT_FALSE(doc.GetScript(L"b"));
  // Removal hands the action to the caller and takes it out of the map, so a second removal of the
  // same name gives null.
  auto a = doc.RemoveScript(L"a");
  EXPECT_TRUE(a);
  EXPECT_EQ(doc.GetScriptCount(), 0u);
  EXPECT_FALSE(doc.RemoveScript(L"a"));
}

TEST(DocumentLoad, HundredThousandPages) {
  const auto dir = doctest::ScratchDir();
  std::filesystem::create_directories(dir);
  const auto path = dir / "pages-100000.pdf";
  constexpr int kPages = 100000;
  {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    // Objects 1 and 2 are the catalog and the page tree root, so page i is object i + 3: page 0 is
    // "3 0 R".
    for (int i = 0; i < kPages; ++i) kids += std::to_string(i + 3) + " 0 R ";
    objects.push_back("<< /Type /Pages /Count " + std::to_string(kPages) + " /Kids [" + kids + "] >>");
    for (int i = 0; i < kPages; ++i)
      objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 " + std::to_string(100 + i % 7) + "] >>");
    const std::string body = testpdf::MinimalPdf(objects, "%PDF-1.4\n");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
  }
  TestDocument doc;
  RecordingContext ctx;
  ASSERT_TRUE(doc.Load(path.wstring(), FileInfoCtx{}, &ctx));
  EXPECT_EQ(doc.GetPageCount(), kPages);
  EXPECT_EQ(ctx.pagesStart, unsigned(kPages));
  EXPECT_EQ(ctx.pagesLoaded, kPages);
  // Heights cycle from 100 to 106, so neighbouring pages differ and a lookup off by one is
  // noticed. For the last page 99999 % 7 is 4, which gives 100 x 104.
  EXPECT_EQ(doc.GetPageSize(kPages - 1), Math::Size(100, float(100 + (kPages - 1) % 7)));
  doc.GetPage(kPages - 1)->Load();
  EXPECT_TRUE(doc.GetPage_DontLoad(kPages - 1)->IsLoaded());
  // Removes the large file at once. If an ASSERT ends the test earlier, it stays until the scratch
  // folder goes with the process.
  std::filesystem::remove(path);
}
