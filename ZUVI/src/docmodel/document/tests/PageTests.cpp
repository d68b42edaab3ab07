#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DocumentTestSupport.h"
#include "document/DocumentSave.h"
#include "document/SequenceLocks.h"
#include "file/PDFObjectStream.h"
#include "io/CoreFile.h"
#include "resources/ColorSpace.h"

using namespace Core;
using doctest::Data;
using doctest::TestDocument;

namespace {

std::string SequenceBytes(Page& page) {
  SequenceReadLock lock(page);
  std::string out;
  if (lock.GetSequence()) {
    const ByteString b = SavePageContent(*lock.GetSequence(), page.GetRepository(), page.GetDocument().GetPDFFile());
    out.assign(b.begin(), b.end());
  }
  return out;
}

// Content with its font names left out: a write names resources anew, in
// the order the page's repository meets them.
// The content writer puts each Tf on a line of its own.
std::string Unnamed(const std::string& content) {
  std::string out;
  size_t at = 0;
  while (at < content.size()) {
    size_t end = content.find('\n', at);
    end = end == std::string::npos ? content.size() : end + 1;
    std::string line = content.substr(at, end - at);
    const size_t space = line.find(' ');
    if (line.rfind('/', 0) == 0 && space != std::string::npos && line.find(" Tf") != std::string::npos)
      line.replace(0, space, "/_");
    out += line;
    at = end;
  }
  return out;
}

// The page's content stream as the file holds it, decoded; "" without one.
std::string StoredContent(Page& page) {
  PDFFile& file = page.GetDocument().GetPDFFile();
  const auto contents = page.GetPDFPage()->GetContents();
  PDFObject* object = contents ? contents->GetDirectObj(file) : nullptr;
  if (!object || object->GetType() != PDF_Obj_Stream) return "";
  return static_cast<PDFObjectStream*>(object)->GetDataAsString(file);
}

// The text of the blocks the page built as it loaded.
std::wstring BlocksText(Page& page) {
  SequenceReadLock lock(page);
  std::wstring out;
  for (const auto& block : page.GetTextBlocks()) out += block->GetText();
  return out;
}

size_t SequenceCount(Page& page) {
  SequenceReadLock lock(page);
  return lock.GetSequence() ? lock.GetSequence()->m_Elements.size() : size_t(-1);
}

// Writes the document's pages and saves the whole file to a new path.
std::wstring SaveAll(TestDocument& doc, const std::string& name) {
  for (int i = 0; i < doc.GetPageCount(); ++i) doc.GetPage_DontLoad(i)->GetPDFPage()->Save();
  const auto path = doctest::ScratchDir() / name;
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::remove(path);
  EXPECT_EQ(doc.SaveCopy(path.wstring(), false, nullptr, FileInfoCtx{}), kSaveOK);
  const std::string check = "qpdf --check '" + path.string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0) << path;
  return path.wstring();
}

}  // namespace

TEST(PageLoad, ContentArrayThatDrawsNothingLoadsEmpty) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("content-array.pdf"), FileInfoCtx{}, nullptr));
  auto page = doc.GetPage_DontLoad(0);
  // Unloaded, the page has content bytes ...
  EXPECT_FALSE(page->IsContentEmpty());
  page->Load();
  ASSERT_TRUE(page->IsLoaded());
  // ... but the q and cm of the first stream and the Q of the second draw
  // nothing, so the tree holds no element and the page is empty.
  EXPECT_FALSE(page->IsContentFailed());
  EXPECT_EQ(SequenceCount(*page), 0u);
  EXPECT_EQ(SequenceBytes(*page), "");
  EXPECT_TRUE(page->IsContentEmpty());
}

TEST(PageLoad, PageWithoutContents) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("content-array.pdf"), FileInfoCtx{}, nullptr));
  auto page = doc.GetPage_DontLoad(1);
  EXPECT_TRUE(page->IsContentEmpty());
  page->Load();
  EXPECT_TRUE(page->IsLoaded());
  EXPECT_EQ(SequenceCount(*page), 0u);
  EXPECT_TRUE(page->IsContentEmpty());
  EXPECT_FALSE(page->IsContentFailed());
}

TEST(PageLoad, UndecodableContentLoadsEmpty) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("bad-content.pdf"), FileInfoCtx{}, nullptr));
  auto bad = doc.GetPage_DontLoad(0);
  EXPECT_NO_THROW(bad->Load());
  EXPECT_TRUE(bad->IsLoaded());
  EXPECT_TRUE(bad->IsContentFailed());
  // Every refused edit names why.
  EXPECT_NE(bad->GetContentFailure(), "");
  EXPECT_EQ(SequenceCount(*bad), 0u);
  auto good = doc.GetPage_DontLoad(1);
  good->Load();
  // No Tf: the text is shown in Times at the size in force, 0. Times could
  // not write its codes back as they were, so the page also keeps its
  // content as read for a save.
  EXPECT_EQ(SequenceBytes(*good), "BT\n/F0 0 Tf\n(ok) Tj\nET\n");
  EXPECT_TRUE(good->IsContentFailed());
  EXPECT_EQ(good->GetContentFailure(), "text is shown before any font is set");
}

TEST(PageLoad, UnloadAndReload) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("three-nested.pdf"), FileInfoCtx{}, nullptr));
  auto page = doc.GetPage_DontLoad(0);
  page->Load();
  // Loading leaves the text as read; building the blocks, on their first
  // ask, splits the space into a show of its own. The saved page holds what
  // the model writes.
  EXPECT_EQ(Unnamed(SequenceBytes(*page)), "BT\n/_ 12 Tf\n1 0 0 1 72 720 Tm\n(page 1) Tj\nET\n");
  EXPECT_EQ(BlocksText(*page), L"page 1\r\n");
  const std::string written = Unnamed(SequenceBytes(*page));
  EXPECT_EQ(written, "BT\n/_ 12 Tf\n1 0 0 1 72 720 Tm\n(page) Tj\n( ) Tj\n(1) Tj\nET\n");
  page->SetChanged(true);
  page->Unload();
  EXPECT_TRUE(page->IsLoaded());
  page->Save(nullptr);
  EXPECT_FALSE(page->IsChanged());
  EXPECT_EQ(Unnamed(StoredContent(*page)), written);
  page->Unload();
  EXPECT_FALSE(page->IsLoaded());
  EXPECT_FALSE(page->LockSequence_Read());
  page->UnlockSequence_Read();
  page->Load();
  EXPECT_FALSE(page->IsContentFailed());
  EXPECT_EQ(Unnamed(SequenceBytes(*page)), written);
  EXPECT_EQ(BlocksText(*page), L"page 1\r\n");
}

TEST(PageGeometry, Table) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("content-array.pdf"), FileInfoCtx{}, nullptr));
  auto rotated = doc.GetPage_DontLoad(0);  // CropBox 300 x 400, Rotate 90
  auto outside = doc.GetPage_DontLoad(1);  // CropBox outside the MediaBox
  EXPECT_EQ(rotated->GetSize(), Math::Size(400, 300));
  EXPECT_EQ(rotated->GetSingleRect(), Math::Rectangle(0, 400, 300, 0));
  EXPECT_EQ(outside->GetSingleRect(), Math::Rectangle(0, 792, 612, 0));
  const Math::Size mm = outside->GetMillimeterSize();
  EXPECT_NEAR(mm.width, 215.9, 1e-3);
  EXPECT_NEAR(mm.height, 279.4, 1e-3);
  const Math::Size cm = outside->GetCentimeterSize();
  EXPECT_NEAR(cm.width, 21.59, 1e-4);
  // No operation sets the pixels per unit.
  EXPECT_EQ(outside->GetNormalizeSize(), Math::Size(0, 0));
  rotated->SetRotate(-90);
  EXPECT_EQ(rotated->GetSize(), Math::Size(300, 400));

  const std::pair<int, bool> sideways[] = {{0, false},   {89, false},  {90, true},   {179, true}, {180, false},
                                           {269, false}, {270, true},  {359, true},  {-90, false}, {-270, false}};
  for (const auto& [r, s] : sideways) EXPECT_EQ(Page::IsSideways(r), s) << r;
}

namespace {
// The one entry of the page's /Font group, as a direct object.
const PDFObject* OnlyFont(Page& page, PDFFile& file) {
  const auto resources = page.GetPDFPage()->GetResources();
  const auto* dict = resources ? resources->GetDirect<PDFObjectDict>(file) : nullptr;
  const auto* fonts = dict ? dict->FindDirectP<PDFObjectDict>(file, "Font") : nullptr;
  if (!fonts || fonts->Count() != 1) return nullptr;
  const PDFObject* font = fonts->Entries().front().second;
  return font ? font->GetDirectObj(file) : nullptr;
}
}  // namespace

TEST(PageSave, ChangedPageKeepsContentAndResources) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("three-nested.pdf"), FileInfoCtx{}, nullptr));
  auto page = doc.GetPage_DontLoad(1);
  page->Load();
  ASSERT_FALSE(page->IsContentFailed());
  const std::string written = Unnamed(SequenceBytes(*page));
  const auto oldContents = page->GetPDFPage()->GetContents();
  const PDFObject* oldFont = OnlyFont(*page, doc.GetPDFFile());
  ASSERT_TRUE(oldFont);
  page->SetChanged(true);
  page->Save(nullptr);
  const auto newContents = page->GetPDFPage()->GetContents();
  ASSERT_TRUE(newContents);
  EXPECT_FALSE(newContents->IsEqual(oldContents.get()));
  // The content is written anew and names its font anew, but the font is
  // the one it was read with.
  const PDFObject* newFont = OnlyFont(*page, doc.GetPDFFile());
  ASSERT_TRUE(newFont);
  EXPECT_TRUE(newFont->IsEqual(oldFont));

  const auto saved = SaveAll(doc, "changed.pdf");
  TestDocument again;
  ASSERT_TRUE(again.Load(saved, FileInfoCtx{}, nullptr));
  auto reread = again.GetPage_DontLoad(1);
  reread->Load();
  EXPECT_FALSE(reread->IsContentFailed());
  EXPECT_EQ(Unnamed(SequenceBytes(*reread)), written);
  EXPECT_EQ(BlocksText(*reread), L"page 2\r\n");
  const PDFObject* rereadFont = OnlyFont(*reread, again.GetPDFFile());
  ASSERT_TRUE(rereadFont);
  EXPECT_TRUE(rereadFont->IsEqual(oldFont));
}

TEST(PageSave, EmptiedPageSavesEmptyContent) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("three-nested.pdf"), FileInfoCtx{}, nullptr));
  const std::string third = StoredContent(*doc.GetPage_DontLoad(2));
  ASSERT_FALSE(third.empty());
  auto page = doc.GetPage_DontLoad(0);
  page->Load();
  SequenceWriteLock(*page).GetSequence()->m_Elements.clear();
  page->SetChanged(true);
  page->Save(nullptr);
  const auto saved = SaveAll(doc, "emptied.pdf");
  TestDocument again;
  ASSERT_TRUE(again.Load(saved, FileInfoCtx{}, nullptr));
  auto reread = again.GetPage_DontLoad(0);
  EXPECT_TRUE(reread->IsContentEmpty());
  reread->Load();
  EXPECT_EQ(SequenceBytes(*reread), "");
  // The other pages are as they were, byte for byte.
  auto other = again.GetPage_DontLoad(2);
  EXPECT_EQ(StoredContent(*other), third);
  other->Load();
  EXPECT_EQ(BlocksText(*other), L"page 3\r\n");
}

TEST(PageSave, FailedPageKeepsContentsAndResources) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("bad-content.pdf"), FileInfoCtx{}, nullptr));
  auto page = doc.GetPage_DontLoad(0);
  page->Load();
  ASSERT_TRUE(page->IsContentFailed());
  const auto contents = page->GetPDFPage()->GetContents();
  const auto resources = page->GetPDFPage()->GetResources();
  page->SetChanged(true);
  page->Save(nullptr);
  EXPECT_FALSE(page->IsChanged());
  EXPECT_EQ(page->GetPDFPage()->GetContents(), contents);
  EXPECT_EQ(page->GetPDFPage()->GetResources(), resources);
}

TEST(PageSave, UnchangedPageIsNotRewritten) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("three-nested.pdf"), FileInfoCtx{}, nullptr));
  auto page = doc.GetPage_DontLoad(0);
  page->Load();
  // Building the blocks as the page loads splits its phrases, yet leaves
  // the page unchanged.
  ASSERT_GT(page->GetTextBlocksCount(), 0);
  EXPECT_FALSE(page->IsChanged());
  const auto contents = page->GetPDFPage()->GetContents();
  page->Save(nullptr);
  page->SaveAnnots(nullptr);
  EXPECT_EQ(page->GetPDFPage()->GetContents(), contents);
  EXPECT_FALSE(page->GetPDFPage()->IsChanged());

  // Through a whole save: every page loaded, none changed, each keeps the
  // bytes it was read with.
  std::vector<std::string> before;
  for (int i = 0; i < doc.GetPageCount(); ++i) {
    doc.GetPage_DontLoad(i)->Load();
    before.push_back(StoredContent(*doc.GetPage_DontLoad(i)));
  }
  const auto path = doctest::ScratchDir() / "unchanged.pdf";
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::remove(path);
  ASSERT_EQ(doc.SaveCopy(path.wstring(), false, nullptr, FileInfoCtx{}), kSaveOK);
  TestDocument again;
  ASSERT_TRUE(again.Load(path.wstring(), FileInfoCtx{}, nullptr));
  ASSERT_EQ(again.GetPageCount(), int(before.size()));
  for (int i = 0; i < again.GetPageCount(); ++i) EXPECT_EQ(StoredContent(*again.GetPage_DontLoad(i)), before[size_t(i)]) << i;
}

TEST(PageThreads, SequenceLocksExcludeWritersFromReaders) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("three-nested.pdf"), FileInfoCtx{}, nullptr));
  auto page = doc.GetPage_DontLoad(0);
  page->Load();
  std::atomic<bool> writing{false};
  std::atomic<int> overlaps{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        if (t % 4 == 0) {
          SequenceWriteLock lock(*page);
          writing = true;
          lock.GetSequence()->m_Elements.push_back(std::make_shared<PageContentBytes>(ByteString()));
          writing = false;
        } else {
          SequenceReadLock lock(*page);
          if (writing) ++overlaps;
          (void)lock.GetSequence()->m_Elements.size();
        }
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(SequenceCount(*page), 1u + 2u * 200u);
}

// A thread that holds a page's content and loads the page again while a
// purge has marked it for dropping and an unloading waits for that content:
// the load returns, the unloading then completes.
TEST(PageThreads, ALoadUnderTheThreadsOwnHoldDoesNotWaitForAnUnloading) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("three-nested.pdf"), FileInfoCtx{}, nullptr));
  auto page = doc.GetPage_DontLoad(0);
  page->Load();
  std::atomic<bool> holding{false}, unloading{false}, loaded{false}, release{false};
  std::thread holder([&] {
    SequenceReadLock lock(*page);
    holding = true;
    while (!unloading) std::this_thread::yield();
    // Long enough for the unloading to take the page lock and wait for the
    // content lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    page->Load();
    loaded = true;
    while (!release) std::this_thread::yield();
  });
  while (!holding) std::this_thread::yield();
  page->MarkDropping();
  std::thread unloader([&] {
    unloading = true;
    page->Unload();
  });
  constexpr auto kPatience = std::chrono::seconds(10);
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!loaded && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!loaded) {
    // The two threads wait for each other for good: nothing can be joined.
    std::fprintf(stderr, "the load under its own hold waited for the unloading\n");
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
  }
  release = true;
  holder.join();
  unloader.join();
  page->EndDropping();
  EXPECT_FALSE(page->IsLoaded()) << "the unloading completed once the content was let go";
}

namespace {
std::wstring ResourcesData(const std::string& name) {
  const std::string p = std::string(RESOURCES_TEST_DATA) + "/" + name;
  return std::wstring(p.begin(), p.end());
}
std::shared_ptr<ColorSpace> PageColorSpace(Page& page, const std::string& name) {
  return std::dynamic_pointer_cast<ColorSpace>(page.GetRepository()->GetResource(name, Resource::kColorSpace));
}
}  // namespace

TEST(PageResources, LoadedPageReadsItsColourSpacesThroughTheDocumentRepository) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(ResourcesData("colorspaces.pdf"), FileInfoCtx{}, nullptr));
  auto page = doc.GetPage_DontLoad(0);
  ASSERT_TRUE(page->GetRepository());
  EXPECT_EQ(&page->GetRepository()->GetDocumentRepository(), doc.GetRepository().get());
  EXPECT_EQ(page->GetRepository()->GetPdfFile(), &doc.GetPDFFile());
  // The dictionary is read when the page loads, not before.
  EXPECT_FALSE(PageColorSpace(*page, "CS1"));

  page->Load();
  const auto indexed = PageColorSpace(*page, "CS1");
  ASSERT_TRUE(indexed);
  EXPECT_EQ(indexed->GetFamily(), ColorSpaceFamily_Indexed);
  EXPECT_EQ(indexed->GetComponentsCount(), 1);
  const auto cal = PageColorSpace(*page, "CS0");
  ASSERT_TRUE(cal);
  EXPECT_EQ(cal->GetFamily(), ColorSpaceFamily_CalRGB);
  EXPECT_EQ(cal->GetComponentsCount(), 3);
  EXPECT_EQ(PageColorSpace(*page, "CS1"), indexed);
  EXPECT_FALSE(PageColorSpace(*page, "CS9"));
  // The six spaces the content sets are loaded with it; CS2 and CS5, which
  // it does not name, are not.
  EXPECT_EQ(page->GetRepository()->Group(Resource::kColorSpace).size(), 6u);
  EXPECT_FALSE(page->GetRepository()->Group(Resource::kColorSpace).count("CS2"));

  // Unloading drops the names the page held; the next load reads them again.
  page->Unload();
  EXPECT_TRUE(page->GetRepository()->Group(Resource::kColorSpace).empty());
  page->Load();
  const auto again = PageColorSpace(*page, "CS1");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->GetFamily(), ColorSpaceFamily_Indexed);
}

TEST(PageResources, APageMakesItsRepositoryWhenFirstNeeded) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("three-nested.pdf"), FileInfoCtx{}, nullptr));
  ASSERT_EQ(doc.GetPageCount(), 3);
  // Opening the document makes none, so a long file's pages cost no
  // repository each until they are drawn or read.
  for (int i = 0; i < doc.GetPageCount(); ++i) EXPECT_FALSE(doc.GetPage_DontLoad(i)->HasRepository()) << i;
  auto page = doc.GetPage_DontLoad(0);
  page->Load();
  EXPECT_TRUE(page->HasRepository());
  EXPECT_FALSE(doc.GetPage_DontLoad(1)->HasRepository());
  // The content's font was named through the repository it loaded with: the
  // one every later ask gets.
  const auto repository = page->GetRepository();
  EXPECT_EQ(page->GetRepository(), repository);
  EXPECT_EQ(repository->Group(Resource::kFont).size(), 1u);
  EXPECT_EQ(Unnamed(SequenceBytes(*page)), "BT\n/_ 12 Tf\n1 0 0 1 72 720 Tm\n(page 1) Tj\nET\n");
  // A page asked for its repository before it loads reads into that one.
  auto second = doc.GetPage_DontLoad(1);
  const auto early = second->GetRepository();
  ASSERT_TRUE(early);
  EXPECT_EQ(&early->GetDocumentRepository(), doc.GetRepository().get());
  EXPECT_TRUE(early->Group(Resource::kFont).empty());
  second->Load();
  EXPECT_EQ(second->GetRepository(), early);
  EXPECT_EQ(early->Group(Resource::kFont).size(), 1u);
  // A changed page never loaded saves nothing and makes none; one that
  // loaded still writes its content with its font.
  auto third = doc.GetPage_DontLoad(2);
  third->SetChanged(true);
  third->Save(nullptr);
  EXPECT_FALSE(third->HasRepository());
  page->SetChanged(true);
  page->Save(nullptr);
  EXPECT_EQ(Unnamed(StoredContent(*page)), Unnamed(SequenceBytes(*page)));
  EXPECT_TRUE(page->GetPDFPage()->GetResources());
}

// A page's annotation list waits for the first ask: a save or an unload of
// pages never asked for keeps every annotation the file holds.
TEST(PageAnnotations, PagesNeverAskedForTheirAnnotationsKeepThemThroughASave) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("form.pdf"), FileInfoCtx{}, nullptr));
  ASSERT_EQ(doc.GetPageCount(), 3);
  auto first = doc.GetPage_DontLoad(0);
  first->SaveAnnots(nullptr);
  first->Unload();
  EXPECT_FALSE(first->GetPDFPage()->IsChanged());
  // The second page is asked, unloaded and asked again.
  auto second = doc.GetPage_DontLoad(1);
  second->Load();
  EXPECT_EQ(second->CountLiveAnnotations(), 1);
  second->Unload();
  EXPECT_EQ(second->CountLiveAnnotations(), 1);
  const auto path = doctest::ScratchDir() / "annotations-unasked.pdf";
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::remove(path);
  ASSERT_EQ(doc.SaveCopy(path.wstring(), false, nullptr, FileInfoCtx{}), kSaveOK);
  TestDocument again;
  ASSERT_TRUE(again.Load(path.wstring(), FileInfoCtx{}, nullptr));
  ASSERT_EQ(again.GetPageCount(), 3);
  for (int i = 0; i < again.GetPageCount(); ++i) {
    auto page = again.GetPage_DontLoad(i);
    ASSERT_EQ(page->CountLiveAnnotations(), 1) << i;
    EXPECT_EQ(page->LiveAnnotationAt(0)->GetType(), Annotation::Widget) << i;
  }
}

TEST(PageResources, ChangedPageKeepsTheColourSpacesItsContentSets) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(ResourcesData("colorspaces.pdf"), FileInfoCtx{}, nullptr));
  auto page = doc.GetPage_DontLoad(0);
  page->Load();
  ASSERT_FALSE(page->IsContentFailed());
  ASSERT_TRUE(PageColorSpace(*page, "CS1"));
  const auto oldResources = page->GetPDFPage()->GetResources();
  ASSERT_TRUE(oldResources);
  PDFFile& file = doc.GetPDFFile();
  const auto* oldSpaces = oldResources->GetDirect<PDFObjectDict>(file)->FindDirectP<PDFObjectDict>(file, "ColorSpace");
  ASSERT_TRUE(oldSpaces);
  page->SetChanged(true);
  page->Save(nullptr);
  // The content is written anew with its resources: each space it sets is
  // there under a name of its own and loads as the same family; CS2, CS5 and
  // the graphics state, which no operator uses, are not written.
  const auto resources = page->GetPDFPage()->GetResources();
  ASSERT_TRUE(resources);
  const auto* dict = resources->GetDirect<PDFObjectDict>(file);
  ASSERT_TRUE(dict);
  EXPECT_FALSE(dict->Find("ExtGState"));
  const auto* spaces = dict->FindDirectP<PDFObjectDict>(file, "ColorSpace");
  ASSERT_TRUE(spaces);
  const auto families = [&](std::vector<const PDFObject*> entries) {
    std::multiset<int> out;
    for (const PDFObject* e : entries) {
      const auto space = doc.GetRepository()->LoadColorSpaceResource(e, nullptr);
      out.insert(space ? int(space->GetFamily()) : -1);
    }
    return out;
  };
  std::vector<const PDFObject*> used, written;
  for (const char* name : {"CS0", "CS1", "CS3", "CS4", "CS6", "CS7"}) used.push_back(oldSpaces->Find(name));
  for (const auto& entry : spaces->Entries()) written.push_back(entry.second);
  EXPECT_EQ(families(written), families(used));
  EXPECT_FALSE(families(used).count(-1));
}
