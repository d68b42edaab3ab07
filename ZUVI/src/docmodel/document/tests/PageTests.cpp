#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "DocumentTestSupport.h"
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
  CCore_File out;
  EXPECT_TRUE(out.Create(path.wstring()));
  EXPECT_TRUE(doc.GetPDFFile().Save(out, nullptr));
  out.Close();
  const std::string check = "qpdf --check '" + path.string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0) << path;
  return path.wstring();
}

}  // namespace

TEST(PageLoad, ContentIsOnePassThroughElement) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("content-array.pdf"), FileInfoCtx{}, nullptr));
  auto page = doc.GetPage_DontLoad(0);
  EXPECT_FALSE(page->IsContentEmpty());
  page->Load();
  ASSERT_TRUE(page->IsLoaded());
  EXPECT_EQ(SequenceCount(*page), 1u);
  // An array's streams, decoded and joined by a newline.
  EXPECT_EQ(SequenceBytes(*page), "q 1 0 0 1 0 0 cm\nQ");
  EXPECT_FALSE(page->IsContentEmpty());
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
  EXPECT_EQ(SequenceCount(*bad), 0u);
  auto good = doc.GetPage_DontLoad(1);
  good->Load();
  EXPECT_FALSE(good->IsContentFailed());
  EXPECT_EQ(SequenceBytes(*good), "BT (ok) Tj ET");
}

TEST(PageLoad, UnloadAndReload) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("three-nested.pdf"), FileInfoCtx{}, nullptr));
  auto page = doc.GetPage_DontLoad(0);
  page->Load();
  page->SetChanged(true);
  page->Unload();
  EXPECT_TRUE(page->IsLoaded());
  page->Save(nullptr);
  EXPECT_FALSE(page->IsChanged());
  page->Unload();
  EXPECT_FALSE(page->IsLoaded());
  EXPECT_FALSE(page->LockSequence_Read());
  page->UnlockSequence_Read();
  page->Load();
  EXPECT_EQ(SequenceBytes(*page), "BT /F1 12 Tf 72 720 Td (page 1) Tj ET");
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

TEST(PageSave, ChangedPassThroughKeepsContentAndResources) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("three-nested.pdf"), FileInfoCtx{}, nullptr));
  auto page = doc.GetPage_DontLoad(1);
  page->Load();
  const auto oldContents = page->GetPDFPage()->GetContents();
  const auto oldResources = page->GetPDFPage()->GetResources();
  page->SetChanged(true);
  page->Save(nullptr);
  const auto newContents = page->GetPDFPage()->GetContents();
  ASSERT_TRUE(newContents);
  EXPECT_FALSE(newContents->IsEqual(oldContents.get()));
  ASSERT_TRUE(page->GetPDFPage()->GetResources());
  EXPECT_TRUE(page->GetPDFPage()->GetResources()->GetDirectObj(doc.GetPDFFile())->IsEqual(
      oldResources->GetDirectObj(doc.GetPDFFile())));

  const auto saved = SaveAll(doc, "changed.pdf");
  TestDocument again;
  ASSERT_TRUE(again.Load(saved, FileInfoCtx{}, nullptr));
  auto reread = again.GetPage_DontLoad(1);
  reread->Load();
  EXPECT_EQ(SequenceBytes(*reread), "BT /F1 12 Tf 72 720 Td (page 2) Tj ET");
  ASSERT_TRUE(reread->GetPDFPage()->GetResources());
  EXPECT_TRUE(reread->GetPDFPage()->GetResources()->GetDirect<PDFObjectDict>(again.GetPDFFile())->Find("Font"));
}

TEST(PageSave, EmptiedPageSavesEmptyContent) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(Data("three-nested.pdf"), FileInfoCtx{}, nullptr));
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
  // The other pages are as they were.
  auto other = again.GetPage_DontLoad(2);
  other->Load();
  EXPECT_EQ(SequenceBytes(*other), "BT /F1 12 Tf 72 720 Td (page 3) Tj ET");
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
  const auto contents = page->GetPDFPage()->GetContents();
  page->Save(nullptr);
  page->SaveAnnots(nullptr);
  EXPECT_EQ(page->GetPDFPage()->GetContents(), contents);
  EXPECT_FALSE(page->GetPDFPage()->IsChanged());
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
  EXPECT_EQ(page->GetRepository()->Group(Resource::kColorSpace).size(), 2u);

  // Unloading drops the names the page held; the next load reads them again.
  page->Unload();
  EXPECT_TRUE(page->GetRepository()->Group(Resource::kColorSpace).empty());
  page->Load();
  const auto again = PageColorSpace(*page, "CS1");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->GetFamily(), ColorSpaceFamily_Indexed);
}

TEST(PageResources, ChangedPageKeepsResourcesItsRepositoryCannotLoad) {
  TestDocument doc;
  ASSERT_TRUE(doc.Load(ResourcesData("colorspaces.pdf"), FileInfoCtx{}, nullptr));
  auto page = doc.GetPage_DontLoad(0);
  page->Load();
  ASSERT_TRUE(PageColorSpace(*page, "CS1"));
  const auto oldResources = page->GetPDFPage()->GetResources();
  ASSERT_TRUE(oldResources);
  page->SetChanged(true);
  page->Save(nullptr);
  // The pass-through content may use every name it was read with, the
  // graphics state too, which no repository loads yet.
  const auto resources = page->GetPDFPage()->GetResources();
  ASSERT_TRUE(resources);
  const auto* dict = resources->GetDirect<PDFObjectDict>(doc.GetPDFFile());
  ASSERT_TRUE(dict);
  EXPECT_TRUE(dict->Find("ExtGState"));
  EXPECT_TRUE(resources->GetDirectObj(doc.GetPDFFile())->IsEqual(oldResources->GetDirectObj(doc.GetPDFFile())));
}
