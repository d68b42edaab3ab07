#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <csignal>
#include <thread>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "OracleHarness.h"
#include "DocumentTestSupport.h"
#include "OrloTest.h"
#include "PendingSignature.h"
#include "Pkcs12Certificate.h"
#include "TestSupport.h"
#include "fresh_process.h"
#include "document/PageContent.h"
#include "document/DocumentSave.h"
#include "file-save/FileReplacement.h"
#include "file/SaveContext.h"
#include "file-save/SignatureToolkit.h"
#include "file/PDFObjectStream.h"
#include "resources/Resource.h"
#include "util/Geometry.h"

using namespace Core;
using doctest::TestDocument;
using savetest::Quote;
using savetest::ReadAll;
using savetest::RunTool;
using savetest::TempDir;
using savetest::W;

namespace {

std::string Narrow(const std::wstring& s) { return WideCharToMultiByteWrapper(s); }

std::string Fixture(const std::string& name) { return std::string(DOCUMENT_TEST_DATA) + "/" + name; }

// A copy of a fixture in dir, so that a save may replace it.
std::string CopyOf(const TempDir& dir, const std::string& name) {
  const std::string to = dir / name;
  std::filesystem::copy_file(Fixture(name), to, std::filesystem::copy_options::overwrite_existing);
  return to;
}

std::vector<std::string> Listing(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Records the stages of a save; cancels when the named stage has been seen
// the given number of times; asks for an optimised save when flags are set.
class SaveStages : public ISaveContext {
 public:
  explicit SaveStages(std::string cancelAt = "", int after = 1) : cancelAt_(std::move(cancelAt)), after_(after) {}
  bool optimise = false;
  uint32_t flags = 0;
  uint32_t resolution = 0;
  int objects = 0;

  bool IsCancelled() override { return cancelled_; }
  bool GetOptSaveSettings(SOptSaveSettings* s) override {
    if (optimise && s) {
      s->removalFlags = flags;
      s->resolution = resolution;
    }
    return optimise;
  }
  void StartPageSaving(unsigned) override { Stage("StartPageSaving"); }
  void PageSaved(unsigned) override { Stage("PageSaved"); }
  void EndPageSaving() override { Stage("EndPageSaving"); }
  void StartDocumentStructureSaving() override { Stage("StartDocumentStructureSaving"); }
  void EndDocumentStructureSaving() override { Stage("EndDocumentStructureSaving"); }
  void StartFileSaving() override { Stage("StartFileSaving"); }
  void ObjectSaved() override {
    ++objects;
    Stage("ObjectSaved");
  }
  void EndObjectsSaving() override { Stage("EndObjectsSaving"); }
  void XrefSaved() override { Stage("XrefSaved"); }
  void EndFileSaving() override { Stage("EndFileSaving"); }

 private:
  void Stage(const std::string& name) {
    if (name == cancelAt_ && --after_ == 0) cancelled_ = true;
  }
  std::string cancelAt_;
  int after_;
  bool cancelled_ = false;
};

std::unique_ptr<TestDocument> Load(const std::string& path) {
  auto doc = std::make_unique<TestDocument>();
  EXPECT_TRUE(doc->Load(W(path), FileInfoCtx{}, nullptr)) << path;
  return doc;
}

// Every page loads and its content is what a fresh open of the document's
// current file reads, resource names aside.
void ExpectPagesReadable(TestDocument& doc) {
  auto fresh = Load(Narrow(doc.GetPath()));
  ASSERT_EQ(doc.GetPageCount(), fresh->GetPageCount());
  for (int i = 0; i < doc.GetPageCount(); ++i) {
    auto a = doc.GetPage_DontLoad(i), b = fresh->GetPage_DontLoad(i);
    a->Load();
    b->Load();
    EXPECT_TRUE(a->IsLoaded());
    auto sa = a->LockSequence_Read();
    const ByteString ba = sa ? SavePageContent(*sa, a->GetRepository(), a->GetDocument().GetPDFFile()) : ByteString();
    a->UnlockSequence_Read();
    auto sb = b->LockSequence_Read();
    const ByteString bb = sb ? SavePageContent(*sb, b->GetRepository(), b->GetDocument().GetPDFFile()) : ByteString();
    b->UnlockSequence_Read();
    EXPECT_EQ(doctest::WithoutResourceNames(std::string(ba.begin(), ba.end())),
              doctest::WithoutResourceNames(std::string(bb.begin(), bb.end())))
        << "page " << i;
  }
}

// The document's file object reads every object as a fresh open of path.
void ExpectReadsAsFile(TestDocument& doc, const std::string& path) {
  auto fresh = savetest::Open(path);
  ASSERT_TRUE(fresh);
  int compared = 0;
  savetest::ExpectSameObjects(doc.GetPDFFile(), *fresh, &compared);
  EXPECT_GE(compared, 3);
  EXPECT_EQ(doc.GetPDFFile().GetStartXref(), fresh->GetStartXref());
  EXPECT_EQ(doc.GetPDFFile().GetHeaderOffset(), fresh->GetHeaderOffset());
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

}  // namespace

// Full, incremental, in place and to another path; the document then reads
// the written file, and the old one is left alone.
TEST(DocumentSave, FullIncrementalInPlaceAndElsewhere) {
  struct Case {
    const char* name;
    bool incremental;
    bool inPlace;
  } cases[] = {{"full elsewhere", false, false}, {"full in place", false, true},
               {"update elsewhere", true, false}, {"update in place", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string in = CopyOf(dir, "three-nested.pdf");
    const std::string original = ReadAll(in);
    const std::string out = c.inPlace ? in : dir / "out.pdf";
    auto doc = Load(in);
    doc->GetPage_DontLoad(1)->SetChanged(true);
    ASSERT_EQ(doc->Save(W(out), c.incremental, nullptr, FileInfoCtx{}), kSaveOK);
    EXPECT_EQ(Narrow(doc->GetPath()), out);
    if (!c.inPlace) {
      EXPECT_EQ(ReadAll(in), original);
    }
    const std::string saved = ReadAll(out);
    std::string report;
    EXPECT_TRUE(savetest::QpdfChecks(out, "", &report)) << report;
    if (c.incremental) {
      EXPECT_EQ(saved.compare(0, original.size(), original), 0) << "the original is no prefix";
    } else {
      EXPECT_EQ(saved.compare(0, 9, "%PDF-1.7\n"), 0);
      EXPECT_EQ(CountOf(saved, "startxref"), 1);
    }
    ExpectReadsAsFile(*doc, out);
    ExpectPagesReadable(*doc);
    // The empty outline the document made for itself is not written, and
    // is there again after the save.
    EXPECT_EQ(savetest::Open(out)->GetCatalog()->Find("Outlines"), nullptr);
    EXPECT_TRUE(doc->GetOutlineHierarchy());
    // Only the destination is left: no temporary file beside it.
    EXPECT_EQ(Listing(dir).size(), c.inPlace ? 1u : 2u);
  }
}

// A copy, a save that would grow and a failed save leave the file object
// describing the file it reads, even with a header at an offset.
TEST(DocumentSave, CopyGrowingAndFailedSavesKeepTheFileState) {
  const std::string offset = orlo_oracle::CorpusDir().string() + "/pdf20/PDF 2.0 with offset start.pdf";
  std::vector<std::string> files{Fixture("three-nested.pdf"), Fixture("outlines.pdf")};
  if (std::filesystem::exists(offset)) files.push_back(offset);
  else if (orlo_test::UnderCi()) ADD_FAILURE() << "the corpus file " << offset << " is missing";
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    TempDir dir;
    const std::string in = dir / "in.pdf";
    std::filesystem::copy_file(file, in);
    const std::string original = ReadAll(in);
    {
      auto doc = Load(in);
      const int64_t header = doc->GetPDFFile().GetHeaderOffset();
      ASSERT_EQ(doc->SaveCopy(W(dir / "copy.pdf"), true, nullptr, FileInfoCtx{}), kSaveOK);
      EXPECT_EQ(Narrow(doc->GetPath()), in);
      EXPECT_EQ(doc->GetPDFFile().GetHeaderOffset(), header);
      ExpectReadsAsFile(*doc, in);
      // A copy is always written in full.
      EXPECT_NE(ReadAll(dir / "copy.pdf").compare(0, 5, "%PDF-"), 1);
      EXPECT_EQ(CountOf(ReadAll(dir / "copy.pdf"), "startxref"), 1);
      EXPECT_TRUE(savetest::QpdfChecks(dir / "copy.pdf"));
      // Then saved incrementally: the original bytes, then the update.
      ASSERT_EQ(doc->Save(W(in), true, nullptr, FileInfoCtx{}), kSaveOK);
      EXPECT_EQ(ReadAll(in).compare(0, original.size(), original), 0);
      EXPECT_EQ(doc->GetPDFFile().GetHeaderOffset(), header);
      ExpectReadsAsFile(*doc, in);
      EXPECT_TRUE(savetest::QpdfChecks(in));
    }
    std::filesystem::copy_file(file, in, std::filesystem::copy_options::overwrite_existing);
    {
      // Cancelled while the file is written.
      auto doc = Load(in);
      SaveStages cancel("ObjectSaved", 2);
      EXPECT_EQ(doc->Save(W(in), false, &cancel, FileInfoCtx{}), kSaveCancelled);
      ExpectReadsAsFile(*doc, in);
      ExpectPagesReadable(*doc);
      EXPECT_EQ(ReadAll(in), original);
    }
  }
}

// Cancelling anywhere up to the last object written gives 3 and leaves the
// original as it was, with nothing beside it; from the end of the objects on
// the save completes.
TEST(DocumentSave, CancellingKeepsTheOriginal) {
  // The number of objects one full save of the fixture reports.
  int objects = 0;
  {
    TempDir dir;
    auto doc = Load(CopyOf(dir, "three-nested.pdf"));
    SaveStages count;
    ASSERT_EQ(doc->Save(W(dir / "three-nested.pdf"), false, &count, FileInfoCtx{}), kSaveOK);
    objects = count.objects;
    ASSERT_GT(objects, 3);
  }
  struct Case {
    std::string stage;
    int after;
    int result;
  } cases[] = {{"StartPageSaving", 1, kSaveCancelled},
               {"PageSaved", 2, kSaveCancelled},
               {"EndDocumentStructureSaving", 1, kSaveCancelled},
               {"ObjectSaved", 1, kSaveCancelled},
               {"ObjectSaved", objects - 1, kSaveCancelled},
               {"EndObjectsSaving", 1, kSaveOK},
               {"XrefSaved", 1, kSaveOK}};
  for (bool incremental : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.stage + " " + std::to_string(c.after) + (incremental ? " update" : " full"));
      TempDir dir;
      const std::string in = CopyOf(dir, "three-nested.pdf");
      const std::string original = ReadAll(in);
      auto doc = Load(in);
      doc->GetPage_DontLoad(0)->SetChanged(true);
      SaveStages cancel(c.stage, c.after);
      // An update walks the same objects; its last one comes at a different count.
      const int expected = incremental && c.stage == "ObjectSaved" && c.after > 1 ? -1 : c.result;
      const int result = doc->Save(W(in), incremental, &cancel, FileInfoCtx{});
      if (expected >= 0) {
        EXPECT_EQ(result, expected);
      }
      if (result == kSaveCancelled) {
        EXPECT_EQ(ReadAll(in), original);
        EXPECT_EQ(Listing(dir), std::vector<std::string>{"three-nested.pdf"});
      } else {
        EXPECT_EQ(result, kSaveOK);
        EXPECT_TRUE(savetest::QpdfChecks(in));
      }
      ExpectPagesReadable(*doc);
    }
  }
}

// Cancelled between two pages: the pages committed so far stay committed in
// memory, the later ones stay changed, the file is untouched.
TEST(DocumentSave, CancelBetweenPagesKeepsTheCommittedPages) {
  TempDir dir;
  const std::string in = CopyOf(dir, "three-nested.pdf");
  const std::string original = ReadAll(in);
  auto doc = Load(in);
  std::vector<uint32_t> contents;
  for (int i = 0; i < 3; ++i) {
    doc->GetPage_DontLoad(i)->SetChanged(true);
    contents.push_back(ReferenceOf(doc->GetPage_DontLoad(i)->GetPDFPage()->GetContents().get())->GetNumber());
  }
  SaveStages cancel("PageSaved", 1);
  EXPECT_EQ(doc->Save(W(in), false, &cancel, FileInfoCtx{}), kSaveCancelled);
  EXPECT_EQ(ReadAll(in), original);
  auto page0 = doc->GetPage_DontLoad(0);
  EXPECT_FALSE(page0->IsChanged());
  EXPECT_NE(ReferenceOf(page0->GetPDFPage()->GetContents().get())->GetNumber(), contents[0]);
  for (int i = 1; i < 3; ++i) {
    EXPECT_TRUE(doc->GetPage_DontLoad(i)->IsChanged());
    EXPECT_EQ(ReferenceOf(doc->GetPage_DontLoad(i)->GetPDFPage()->GetContents().get())->GetNumber(), contents[size_t(i)]);
  }
  // Saved again, every page goes out.
  EXPECT_EQ(doc->Save(W(in), false, nullptr, FileInfoCtx{}), kSaveOK);
  ExpectReadsAsFile(*doc, in);
  ExpectPagesReadable(*doc);
}

// Destinations that can't take a save, and links that are followed.
TEST(DocumentSave, Destinations) {
  TempDir dir;
  const std::string in = CopyOf(dir, "three-nested.pdf");
  const std::string original = ReadAll(in);
  std::filesystem::create_directory(dir / "folder");
  const struct {
    std::string path;
    int result;
  } bad[] = {{dir / "folder", kSaveCantCreate}, {dir / "missing/out.pdf", kSaveCantCreate}, {"", kSaveCantCreate}};
  for (const auto& c : bad) {
    SCOPED_TRACE(c.path);
    auto doc = Load(in);
    EXPECT_EQ(doc->Save(W(c.path), false, nullptr, FileInfoCtx{}), c.result);
    EXPECT_EQ(doc->SaveCopy(W(c.path), false, nullptr, FileInfoCtx{}), c.result);
    EXPECT_EQ(ReadAll(in), original);
    ExpectPagesReadable(*doc);
  }
  // A link to the file: the file is replaced, the link stays, its mode too.
  ASSERT_EQ(::chmod(in.c_str(), 0640), 0);
  std::filesystem::create_symlink("three-nested.pdf", dir / "link.pdf");
  {
    auto doc = Load(in);
    EXPECT_EQ(doc->Save(W(dir / "link.pdf"), false, nullptr, FileInfoCtx{}), kSaveOK);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.pdf"));
    EXPECT_NE(ReadAll(in), original);
    struct stat st {};
    ASSERT_EQ(::stat(in.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ExpectReadsAsFile(*doc, in);
  }
  // A link that never ends.
  std::filesystem::create_symlink("loop2.pdf", dir / "loop1.pdf");
  std::filesystem::create_symlink("loop1.pdf", dir / "loop2.pdf");
  auto doc = Load(in);
  EXPECT_EQ(doc->Save(W(dir / "loop1.pdf"), false, nullptr, FileInfoCtx{}), kSaveCantCreate);
  // Incremental and optimised at once: nothing is written.
  SaveStages optimised;
  optimised.optimise = true;
  const std::string before = ReadAll(in);
  EXPECT_EQ(doc->Save(W(in), true, &optimised, FileInfoCtx{}), kSaveWriteFailed);
  EXPECT_EQ(ReadAll(in), before);
}

// A file size limit makes the temporary file fail part-way (4); a folder the
// user can't write refuses the new file (1). Both in child processes; the
// original stays as it was.
int SaveInChild(const std::string& in, const std::string& out, bool limit, bool dropRoot) {
  if (dropRoot) testenv::DropPrivileges();
  if (limit) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit l;
    l.rlim_cur = l.rlim_max = 600;
    ::setrlimit(RLIMIT_FSIZE, &l);
  }
  TestDocument doc;
  if (!doc.Load(W(in), FileInfoCtx{}, nullptr)) return 100;
  return doc.Save(W(out), false, nullptr, FileInfoCtx{});
}

TEST(DocumentSave, FullDiskAndReadOnlyTarget) {
  TempDir dir;
  const std::string in = CopyOf(dir, "pages-200.pdf");
  const std::string original = ReadAll(in);
  EXPECT_EXIT(std::_Exit(SaveInChild(in, in, true, false)), ::testing::ExitedWithCode(kSaveWriteFailed), "");
  EXPECT_EQ(ReadAll(in), original);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  EXPECT_EXIT(std::_Exit(SaveInChild(in, in, false, true)), ::testing::ExitedWithCode(kSaveCantCreate), "");
  EXPECT_EXIT(std::_Exit(SaveInChild(in, dir / "new.pdf", false, true)), ::testing::ExitedWithCode(kSaveCantCreate),
              "");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  EXPECT_EQ(ReadAll(in), original);
  EXPECT_EQ(Listing(dir), std::vector<std::string>{"pages-200.pdf"});
}

// An optimised result larger than the file: the file stays as it was; to
// another path, the current file is copied there and the document moves.
TEST(DocumentSave, OptimisedSaveThatWouldGrow) {
  TempDir dir;
  const std::string in = CopyOf(dir, "tiny.pdf");
  const std::string original = ReadAll(in);
  SaveStages optimised;
  optimised.optimise = true;
  auto doc = Load(in);
  EXPECT_EQ(doc->Save(W(in), false, &optimised, FileInfoCtx{}), kSaveOK);
  EXPECT_EQ(ReadAll(in), original);
  ExpectReadsAsFile(*doc, in);
  EXPECT_EQ(doc->Save(W(dir / "moved.pdf"), false, &optimised, FileInfoCtx{}), kSaveOK);
  EXPECT_EQ(ReadAll(dir / "moved.pdf"), original);
  EXPECT_EQ(Narrow(doc->GetPath()), dir / "moved.pdf");
  ExpectReadsAsFile(*doc, dir / "moved.pdf");
  ExpectPagesReadable(*doc);
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"moved.pdf", "tiny.pdf"}));
}

// Each optimisation flag removes its entry from the written catalog and
// from the document; the others stay.
TEST(DocumentSave, OptimisationFlags) {
  const struct {
    uint32_t flags;
    std::vector<std::string> gone;
  } cases[] = {{0, {}},
               {SOptSaveSettings::RemoveMetadata, {"Metadata"}},
               {SOptSaveSettings::RemoveOutlines, {"Outlines"}},
               {SOptSaveSettings::RemoveEmbeddedFiles, {"Names"}},
               {SOptSaveSettings::RemoveStructureTree, {"StructTreeRoot"}},
               {15, {"Metadata", "Outlines", "Names", "StructTreeRoot"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    TempDir dir;
    auto doc = Load(CopyOf(dir, "optimise.pdf"));
    SaveStages optimised;
    optimised.optimise = true;
    optimised.flags = c.flags;
    ASSERT_EQ(doc->Save(W(dir / "out.pdf"), false, &optimised, FileInfoCtx{}), kSaveOK);
    EXPECT_TRUE(savetest::QpdfChecks(dir / "out.pdf"));
    auto saved = savetest::Open(dir / "out.pdf");
    const PDFObjectDict* catalog = saved->GetCatalog();
    ASSERT_TRUE(catalog);
    for (const char* key : {"Metadata", "Outlines", "Names", "StructTreeRoot"}) {
      const bool gone = std::find(c.gone.begin(), c.gone.end(), key) != c.gone.end();
      EXPECT_EQ(catalog->Find(key) == nullptr, gone) << key;
    }
    // The outline hierarchy is rebuilt after the save, empty when removed.
    ASSERT_TRUE(doc->GetOutlineHierarchy());
    EXPECT_EQ(doc->GetOutlineHierarchy()->GetFirstChild(nullptr) == nullptr,
              (c.flags & SOptSaveSettings::RemoveOutlines) != 0);
  }
}

// Downsampling brings every image drawn above the target down to it, not
// just to the nearest halving, and leaves the picture as it was: colours,
// the soft mask over its image, the stencil mask's painted half. pdfimages
// measures what was written, pdftoppm draws both files.
TEST(DocumentSave, ImagesAreDownsampledToTheTargetResolution) {
  if (RunTool("command -v pdfimages && command -v pdftoppm").status != 0)
    ORLO_SKIP_OR_FAIL("pdfimages or pdftoppm missing");
  constexpr uint32_t kTarget = 96;
  // The fixture's page, in points: at 72 dpi in pixels.
  constexpr int kPageWidth = 612, kPageHeight = 792;
  TempDir dir;
  const std::string in = CopyOf(dir, "downsample.pdf"), out = dir / "out.pdf";
  auto doc = Load(in);
  SaveStages optimised;
  optimised.optimise = true;
  optimised.flags = SOptSaveSettings::DownsampleImages;
  optimised.resolution = kTarget;
  ASSERT_EQ(doc->Save(W(out), false, &optimised, FileInfoCtx{}), kSaveOK);
  EXPECT_TRUE(savetest::QpdfChecks(out));

  // type, width, height, colour, bits, x-ppi, y-ppi as pdfimages -list
  // gives them, in the order the page draws them.
  const std::vector<std::string> expected = {
      "image 96 96 rgb 8 96 96",       // 300 ppi: halved to 150, then down to 96
      "smask 96 96 gray 8 96 96",      // the same size as its image
      "image 144 144 cmyk 8 96 96",    // 100 ppi: no halving, still down to 96
      "image 60 60 gray 8 80 80",      // already below the target
      "stencil 192 192 - 1 96 96"};    // 300 ppi
  std::vector<std::string> listed;
  std::istringstream lines(RunTool("pdfimages -list " + Quote(out)).output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream cols(line);
    std::vector<std::string> c;
    for (std::string col; cols >> col;) c.push_back(col);
    // The heading and its rule are no image's row.
    if (c.size() < 14 || !std::isdigit(uint8_t(c[0][0]))) continue;
    listed.push_back(c[2] + " " + c[3] + " " + c[4] + " " + c[5] + " " + c[7] + " " + c[12] + " " + c[13]);
  }
  EXPECT_EQ(listed, expected);

  // One pixel per point; the probes sit well inside each uniform area.
  auto render = [&](const std::string& pdf, const std::string& name) {
    RunTool("pdftoppm -r 72 -singlefile " + Quote(pdf) + " " + Quote(dir / name));
    return ReadAll(dir / (name + ".ppm"));
  };
  const std::string before = render(in, "before"), after = render(out, "after");
  const std::string header = "P6\n" + std::to_string(kPageWidth) + " " + std::to_string(kPageHeight) + "\n255\n";
  ASSERT_EQ(before.compare(0, header.size(), header), 0);
  ASSERT_EQ(after.compare(0, header.size(), header), 0);
  auto pixel = [&](const std::string& ppm, int x, int y) {
    const size_t at = header.size() + (size_t(kPageHeight - y) * kPageWidth + size_t(x)) * 3;
    return std::vector<int>{uint8_t(ppm[at]), uint8_t(ppm[at + 1]), uint8_t(ppm[at + 2])};
  };
  constexpr int kSlack = 8;
  const struct {
    const char* what;
    int x, y;
    std::vector<int> colour;  // empty: as the original draws it
  } probes[] = {{"red half", 54, 738, {255, 0, 0}},     {"blue half", 90, 738, {0, 0, 255}},
                {"masked half", 72, 702, {255, 255, 255}}, {"cyan", 254, 702, {}},
                {"grey", 427, 727, {}},                  {"painted stencil", 72, 472, {255, 0, 0}},
                {"unpainted stencil", 144, 472, {255, 255, 255}}};
  for (const auto& p : probes) {
    SCOPED_TRACE(p.what);
    const std::vector<int> was = pixel(before, p.x, p.y), now = pixel(after, p.x, p.y);
    for (int k = 0; k < 3; ++k) {
      if (!p.colour.empty()) {
        EXPECT_NEAR(was[k], p.colour[size_t(k)], kSlack) << "the original, channel " << k;
      }
      EXPECT_NEAR(now[k], was[k], kSlack) << "channel " << k;
    }
  }
}

// A signed document asked for a full save is updated: the signed bytes stay
// a prefix and the signature still verifies.
TEST(DocumentSave, SignedDocumentsAreUpdated) {
  SignatureToolkit::Init();
  TempDir dir;
  ASSERT_TRUE(savetest::MakeTestSigner(dir, dir / "signer.p12"));
  savetest::Pkcs12Certificate cert(dir / "signer.p12", "secret");
  ASSERT_TRUE(cert.Valid());
  const std::string signedPath = dir / "signed.pdf";
  {
    auto file = savetest::Open(savetest::Data("simple.pdf"));
    PDFObjectHexSignature contents(std::string(1897, '\0'));
    PDFObjectArraySignature byteRange;
    savetest::AddPendingSignature(*file, contents, byteRange);
    savetest::SaveTo(*file, signedPath, savetest::Kind::Full);
    CCore_File handle;
    ASSERT_TRUE(handle.Open(W(signedPath), false));
    ByteString signature;
    std::vector<int64_t> range;
    ASSERT_TRUE(SignatureToolkit::Sign(handle, &cert, contents.GetWrittenPosition(), byteRange.GetWrittenPosition(),
                                       signature, range));
  }
  auto verified = [](const std::string& path) {
    return RunTool("pdfsig " + Quote(path)).output.find("Signature is Valid") != std::string::npos;
  };
  ASSERT_TRUE(verified(signedPath));
  const std::string original = ReadAll(signedPath);
  auto doc = Load(signedPath);
  doc->GetPage_DontLoad(0)->SetChanged(true);
  ASSERT_EQ(doc->Save(W(signedPath), false, nullptr, FileInfoCtx{}), kSaveOK);
  const std::string saved = ReadAll(signedPath);
  EXPECT_GT(saved.size(), original.size());
  EXPECT_EQ(saved.compare(0, original.size(), original), 0);
  EXPECT_TRUE(verified(signedPath)) << RunTool("pdfsig " + Quote(signedPath)).output;
  EXPECT_TRUE(savetest::QpdfChecks(signedPath));
}

// A bookmark edit reads back in qpdf after an update; undone after that
// save and saved again, the outline is the original.
TEST(DocumentSave, OutlineEditsAndUndoAcrossSaves) {
  TempDir dir;
  const std::string in = CopyOf(dir, "outlines.pdf");
  auto outline = [](const std::string& path) { return RunTool("qpdf --json --json-key=outlines " + Quote(path)).output; };
  const std::string before = outline(in);
  ASSERT_NE(before.find("\"One\""), std::string::npos);
  auto doc = Load(in);
  PDFOutlineHierarchy* h = doc->GetOutlineHierarchy();
  ASSERT_TRUE(h);
  std::unique_ptr<RollableAction> rename(h->CreateChangeTitleAction(h->GetFirstChild(nullptr), L"Renamed"));
  std::unique_ptr<MultipleAction> remove(h->CreateRemoveAction(h->GetLastChild(nullptr)));
  rename->Do(doc.get());
  remove->Do(doc.get());
  ASSERT_EQ(doc->Save(W(in), true, nullptr, FileInfoCtx{}), kSaveOK);
  const std::string edited = outline(in);
  EXPECT_NE(edited.find("\"Renamed\""), std::string::npos) << edited;
  EXPECT_EQ(edited.find("\"Two\""), std::string::npos) << edited;
  remove->Undo(doc.get());
  rename->Undo(doc.get());
  ASSERT_EQ(doc->Save(W(in), true, nullptr, FileInfoCtx{}), kSaveOK);
  EXPECT_EQ(outline(in), before);
  EXPECT_TRUE(savetest::QpdfChecks(in));
}

// An outline that failed to load is written back as read; an optimised save
// that removes outlines still removes it.
TEST(DocumentSave, BrokenOutlineIsWrittenBackAsRead) {
  for (bool remove : {false, true}) {
    SCOPED_TRACE(remove ? "removed" : "kept");
    TempDir dir;
    auto doc = Load(CopyOf(dir, "outlines-broken.pdf"));
    SaveStages context;
    context.optimise = remove;
    context.flags = remove ? uint32_t(SOptSaveSettings::RemoveOutlines) : 0u;
    ASSERT_EQ(doc->Save(W(dir / "out.pdf"), false, &context, FileInfoCtx{}), kSaveOK);
    auto saved = savetest::Open(dir / "out.pdf");
    const PDFObject* outlines = saved->GetCatalog()->Find("Outlines");
    if (remove) {
      EXPECT_EQ(outlines, nullptr);
    } else {
      ASSERT_TRUE(outlines);
      const auto* array = outlines->GetDirect<PDFObjectArray>(*saved);
      ASSERT_TRUE(array);
      EXPECT_EQ(array->Count(), 3u);
    }
  }
}

// After Init, temporary files of saves go to the library's folder.
TEST(DocumentSave, TemporaryFilesUseTheLibraryFolder) {
  TempDir dir;
  SetLibraryTempFolder(W(dir / "tmp"));
  std::wstring path;
  {
    _TempFile temp;
    ASSERT_TRUE(temp.Valid());
    path = temp.GetPath();
    EXPECT_EQ(Narrow(path).rfind(dir / "tmp/", 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "tmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  EXPECT_FALSE(std::filesystem::exists(Narrow(path)));
  // A folder that can't be made: no temporary file, and a save gives 2.
  SetLibraryTempFolder(W(dir / "file.pdf/tmp"));
  const std::string in = CopyOf(dir, "tiny.pdf");
  std::filesystem::copy_file(in, dir / "file.pdf");
  {
    _TempFile temp;
    EXPECT_FALSE(temp.Valid());
  }
  // A save writes its new bytes beside the destination, so it needs no
  // temporary folder.
  auto doc = Load(in);
  EXPECT_EQ(doc->Save(W(in), false, nullptr, FileInfoCtx{}), kSaveOK);
  SetLibraryTempFolder(std::wstring());
}

// A file the reader had to repair can't be updated: an update is written in
// full, which other readers then read without a repair.
TEST(DocumentSave, RepairedFilesAreWrittenInFull) {
  int repaired = 0;
  for (const char* name : {"no-header.pdf", "missing-endobj.pdf", "bad-generation.pdf"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::string in = dir / "in.pdf";
    std::filesystem::copy_file(std::string(DAMAGED_TEST_DATA) + "/" + name, in);
    const std::string original = ReadAll(in);
    auto doc = Load(in);
    if (!doc->GetPDFFile().IsRepaired()) continue;
    ++repaired;
    ASSERT_EQ(doc->Save(W(in), true, nullptr, FileInfoCtx{}), kSaveOK);
    const std::string saved = ReadAll(in);
    EXPECT_NE(saved.compare(0, original.size(), original), 0);
    EXPECT_EQ(saved.compare(0, 9, "%PDF-1.7\n"), 0);
    EXPECT_EQ(CountOf(saved, "startxref"), 1);
    EXPECT_TRUE(savetest::QpdfChecks(in));
    ExpectReadsAsFile(*doc, in);
  }
  EXPECT_GT(repaired, 0);
}

// Leaves typed /Pages that hold content and a page size (a fuzzed page
// tree): qpdf lists them as pages and poppler draws them, and so the
// document opens with them and every save keeps them as pages.
TEST(DocumentSave, LeavesTypedPagesAreKeptAsPages) {
  for (bool incremental : {false, true}) {
    SCOPED_TRACE(incremental ? "update" : "full");
    TempDir dir;
    auto doc = Load(std::string(DOCUMENT_TEST_DATA) + "/leaves-typed-pages.pdf");
    ASSERT_EQ(doc->GetPageCount(), 2);
    // The file layer counts them too: its saves compare what they wrote with it.
    EXPECT_EQ(doc->GetPDFFile().CountPages(), 2);
    const std::string out = dir / "out.pdf";
    ASSERT_EQ(doc->Save(W(out), incremental, nullptr, FileInfoCtx{}), kSaveOK);
    EXPECT_TRUE(savetest::QpdfChecks(out));
    const std::string pages = RunTool("qpdf --show-pages " + Quote(out)).output;
    EXPECT_EQ(CountOf(pages, "content:"), 2) << pages;
    auto again = Load(out);
    EXPECT_EQ(again->GetPageCount(), 2);
  }
}

// A save, in full and then as an update, while the page loader and another
// thread load pages: every page read meanwhile holds what the file holds
// (resource names aside), and the save ends.
TEST(DocumentSaveThreads, SaveWhilePagesLoad) {
  TempDir dir;
  const std::string in = CopyOf(dir, "pages-200.pdf");
  std::vector<std::string> expected;
  {
    auto reference = Load(in);
    for (int i = 0; i < reference->GetPageCount(); ++i) {
      auto page = reference->GetPage_DontLoad(i);
      page->Load();
      auto s = page->LockSequence_Read();
      const ByteString b =
          s ? SavePageContent(*s, page->GetRepository(), page->GetDocument().GetPDFFile()) : ByteString();
      page->UnlockSequence_Read();
      expected.push_back(doctest::WithoutResourceNames(std::string(b.begin(), b.end())));
    }
  }
  auto doc = Load(in);
  const int count = doc->GetPageCount();
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, wrong{0};
  std::thread requester([&] {
    while (!done)
      for (int i = 0; i < count && !done; ++i) doc->GetPage(i);
  });
  std::thread reader([&] {
    for (int round = 0; !done; ++round) {
      for (int i = round % 7; i < count && !done; i += 7) {
        auto page = doc->GetPage_DontLoad(i);
        page->Load();
        auto s = page->LockSequence_Read();
        const ByteString b =
          s ? SavePageContent(*s, page->GetRepository(), page->GetDocument().GetPDFFile()) : ByteString();
        page->UnlockSequence_Read();
        // A rewritten page names its font anew.
        if (doctest::WithoutResourceNames(std::string(b.begin(), b.end())) != expected[size_t(i)]) ++wrong;
        ++reads;
        doc->UnloadPage(i);
      }
    }
  });
  for (bool incremental : {false, true}) {
    for (int i = 0; i < count; i += 50) doc->GetPage_DontLoad(i)->SetChanged(true);
    EXPECT_EQ(doc->Save(W(in), incremental, nullptr, FileInfoCtx{}), kSaveOK);
  }
  done = true;
  requester.join();
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_TRUE(savetest::QpdfChecks(in));
  ExpectReadsAsFile(*doc, in);
}

// A full folder for the destination: the new file beside the target can't
// be written (4); the original stays, nothing is left.
TEST(DocumentSave, FullDestinationFolder) {
  TempDir dir;
  const std::string mount = dir / "small";
  std::filesystem::create_directory(mount);
  if (std::system(("mount -t tmpfs -o size=80k tmpfs " + Quote(mount) + " 2>/dev/null").c_str()) != 0) {
    // Mounting needs a privilege that some containers withhold even from
    // root; the file-size limit test covers a full disk there, but under CI
    // the mount has to work.
    ORLO_SKIP_OR_FAIL("mounting a small tmpfs is not allowed here");
  }
  struct Unmount {
    std::string path;
    ~Unmount() { std::system(("umount " + Quote(path)).c_str()); }
  } unmount{mount};
  const std::string in = mount + "/pages-200.pdf";
  std::filesystem::copy_file(Fixture("pages-200.pdf"), in);
  const std::string original = ReadAll(in);
  auto doc = Load(in);
  doc->GetPage_DontLoad(3)->SetChanged(true);
  EXPECT_EQ(doc->Save(W(in), true, nullptr, FileInfoCtx{}), kSaveWriteFailed);
  EXPECT_EQ(ReadAll(in), original);
  // The commit's changes stay in the document; its file state is the file's.
  auto fresh = savetest::Open(in);
  EXPECT_EQ(doc->GetPDFFile().GetStartXref(), fresh->GetStartXref());
  EXPECT_EQ(doc->GetPDFFile().GetXrefsOffsets(), fresh->GetXrefsOffsets());
  ExpectPagesReadable(*doc);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(mount)) ++entries;
  EXPECT_EQ(entries, 1u);
}

// A document that never loaded has nothing to save.
TEST(DocumentSave, DocumentThatDidNotLoad) {
  TempDir dir;
  TestDocument doc;
  EXPECT_THROW(doc.Load(W(dir / "missing.pdf"), FileInfoCtx{}, nullptr), Exception);
  EXPECT_EQ(doc.Save(W(dir / "out.pdf"), false, nullptr, FileInfoCtx{}), kSaveNoPages);
  EXPECT_EQ(doc.SaveCopy(W(dir / "out.pdf"), false, nullptr, FileInfoCtx{}), kSaveNoPages);
  EXPECT_TRUE(Listing(dir).empty());
}

namespace {

// Loads in, changes a page and saves over in, with the process killed at
// the stage named: a context stage (the commit's first, or the nth object
// written) or a stage of the file replacement.
void SaveKilledAt(const std::string& in, const std::string& contextStage, int after,
                  std::optional<FileReplacement::Stage> stage) {
  class Killer : public ISaveContext {
   public:
    Killer(std::string at, int after) : at_(std::move(at)), after_(after) {}
    bool IsCancelled() override { return false; }
    void StartPageSaving(unsigned) override { Stage("StartPageSaving"); }
    void ObjectSaved() override { Stage("ObjectSaved"); }

   private:
    void Stage(const std::string& name) {
      if (name == at_ && --after_ == 0) std::raise(SIGKILL);
    }
    std::string at_;
    int after_;
  } killer(contextStage, after);
  if (stage)
    FileReplacement::SetStageObserver([stage](FileReplacement::Stage now) {
      if (now == *stage) std::raise(SIGKILL);
    });
  TestDocument doc;
  if (!doc.Load(W(in), FileInfoCtx{}, nullptr)) std::_Exit(100);
  doc.GetPage_DontLoad(1)->SetChanged(true);
  doc.Save(W(in), false, &killer, FileInfoCtx{});
  std::_Exit(0);
}

int PagesOf(const std::string& path) {
  return std::atoi(RunTool("qpdf --show-npages " + Quote(path)).output.c_str());
}

}  // namespace

// A save killed at any point leaves the old file or the complete new one,
// never a mix; what it left beside the file goes with the next save there.
TEST(DocumentSave, KilledSavesLeaveTheOldFileOrTheNewOne) {
  using Stage = FileReplacement::Stage;
  const struct {
    const char* name;
    const char* contextStage;
    int after;
    std::optional<Stage> stage;
    bool replaced;
  } cases[] = {
      {"before the commit", "StartPageSaving", 1, std::nullopt, false},
      {"while writing", "ObjectSaved", 5, std::nullopt, false},
      {"written, not yet checked", "", 0, Stage::Written, false},
      {"before the rename", "", 0, Stage::BeforeRename, false},
      {"after the rename", "", 0, Stage::Renamed, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string in = CopyOf(dir, "pages-200.pdf");
    const std::string original = ReadAll(in);
    EXPECT_EXIT(SaveKilledAt(in, c.contextStage, c.after, c.stage), ::testing::KilledBySignal(SIGKILL), "");
    if (c.replaced) {
      EXPECT_NE(ReadAll(in), original);
      EXPECT_TRUE(savetest::QpdfChecks(in));
      EXPECT_EQ(PagesOf(in), 200);
    } else {
      EXPECT_EQ(ReadAll(in), original);
    }
    // The next save removes the killed one's leftover and succeeds.
    auto doc = Load(in);
    EXPECT_EQ(doc->Save(W(in), false, nullptr, FileInfoCtx{}), kSaveOK);
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"pages-200.pdf"});
    EXPECT_EQ(PagesOf(in), 200);
  }
}

// A leftover that another save still writes (it holds its lock) is not
// taken away; files of other names are never touched.
TEST(DocumentSave, LeftoversOfOtherSavesStay) {
  TempDir dir;
  const std::string in = CopyOf(dir, "tiny.pdf");
  FileReplacement busy;
  ASSERT_TRUE(busy.Begin(W(in)));
  std::ofstream(dir / "tiny.pdf.save-notes.txt") << "mine";
  std::ofstream(dir / "other.pdf.save-abcdef") << "other";
  auto doc = Load(in);
  EXPECT_EQ(doc->Save(W(in), false, nullptr, FileInfoCtx{}), kSaveOK);
  EXPECT_TRUE(std::filesystem::exists(busy.Sibling()));
  EXPECT_TRUE(std::filesystem::exists(dir / "tiny.pdf.save-notes.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir / "other.pdf.save-abcdef"));
  busy.Abandon();
  EXPECT_FALSE(std::filesystem::exists(busy.Sibling().empty() ? dir / "none" : busy.Sibling()));
}

// A copy tells a cancel (3) from a failure (4), and refuses to overwrite
// the document's own file.
int CopyInChild(const std::string& in, const std::string& out) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit l;
  l.rlim_cur = l.rlim_max = 600;
  ::setrlimit(RLIMIT_FSIZE, &l);
  TestDocument doc;
  if (!doc.Load(W(in), FileInfoCtx{}, nullptr)) return 100;
  return doc.SaveCopy(W(out), false, nullptr, FileInfoCtx{});
}

TEST(DocumentSave, CopyTellsCancelFromFailure) {
  TempDir dir;
  const std::string in = CopyOf(dir, "pages-200.pdf");
  const std::string original = ReadAll(in);
  auto doc = Load(in);
  SaveStages cancel("ObjectSaved", 2);
  EXPECT_EQ(doc->SaveCopy(W(dir / "copy.pdf"), false, &cancel, FileInfoCtx{}), kSaveCancelled);
  EXPECT_EXIT(std::_Exit(CopyInChild(in, dir / "copy.pdf")), ::testing::ExitedWithCode(kSaveWriteFailed), "");
  EXPECT_EQ(doc->SaveCopy(W(in), false, nullptr, FileInfoCtx{}), kSaveCantCreate);
  EXPECT_EQ(ReadAll(in), original);
  EXPECT_EQ(Listing(dir), std::vector<std::string>{"pages-200.pdf"});
  ExpectPagesReadable(*doc);
}

// "File saved." is told once, when the destination holds the new bytes.
TEST(DocumentSave, FileSavedIsToldOnceAfterTheRename) {
  class Told : public ISaveContext {
   public:
    explicit Told(std::string path) : path_(std::move(path)) {}
    bool IsCancelled() override { return false; }
    void EndFileSaving() override {
      ++count;
      finished = ReadAll(path_);
    }
    int count = 0;
    std::string finished;

   private:
    std::string path_;
  };
  TempDir dir;
  const std::string in = CopyOf(dir, "three-nested.pdf");
  auto doc = Load(in);
  Told saved(in);
  ASSERT_EQ(doc->Save(W(in), false, &saved, FileInfoCtx{}), kSaveOK);
  EXPECT_EQ(saved.count, 1);
  EXPECT_EQ(saved.finished, ReadAll(in));
  Told copied(dir / "copy.pdf");
  ASSERT_EQ(doc->SaveCopy(W(dir / "copy.pdf"), false, &copied, FileInfoCtx{}), kSaveOK);
  EXPECT_EQ(copied.count, 1);
  EXPECT_EQ(copied.finished, ReadAll(dir / "copy.pdf"));
}

// An object of a damaged file that can't be read goes out as null; the
// page survives, and the result reads in qpdf.
TEST(DocumentSave, UnreadableObjectsAreSavedAsNull) {
  TempDir dir;
  const std::string in = dir / "in.pdf";
  std::filesystem::copy_file(std::string(DAMAGED_TEST_DATA) + "/unreadable-annotation.pdf", in);
  auto doc = Load(in);
  ASSERT_EQ(doc->Save(W(dir / "out.pdf"), false, nullptr, FileInfoCtx{}), kSaveOK);
  EXPECT_TRUE(savetest::QpdfChecks(dir / "out.pdf"));
  EXPECT_EQ(PagesOf(dir / "out.pdf"), 1);
  EXPECT_EQ(RunTool("qpdf --show-object=5 " + Quote(dir / "out.pdf")).output, "null\n");
}

// The read-back check: a catalog and at least as many pages as asked.
TEST(DocumentSave, SavedFileCheck) {
  bool secured = false;
  EXPECT_EQ(CheckSavedFile(W(Fixture("three-nested.pdf")), 3, L"", secured), "");
  EXPECT_FALSE(secured);
  EXPECT_EQ(CheckSavedFile(W(Fixture("three-nested.pdf")), 4, L"", secured), "the saved file lost pages: 3 of 4");
  EXPECT_NE(CheckSavedFile(W(std::string(DAMAGED_TEST_DATA) + "/no-catalog.pdf"), 1, L"", secured), "");
}
