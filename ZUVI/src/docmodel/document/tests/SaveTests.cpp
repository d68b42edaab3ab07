#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "OrloTest.h"
#include "TestSupport.h"
#include "fresh_process.h"
#include "document/DocumentSave.h"
#include "file-save/SaveContext.h"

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
  int objects = 0;

  bool IsCancelled() override { return cancelled_; }
  bool GetOptSaveSettings(SOptSaveSettings* s) override {
    if (optimise && s) s->removalFlags = flags;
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
// current file reads.
void ExpectPagesReadable(TestDocument& doc) {
  auto fresh = Load(Narrow(doc.GetPath()));
  ASSERT_EQ(doc.GetPageCount(), fresh->GetPageCount());
  for (int i = 0; i < doc.GetPageCount(); ++i) {
    auto a = doc.GetPage_DontLoad(i), b = fresh->GetPage_DontLoad(i);
    a->Load();
    b->Load();
    EXPECT_TRUE(a->IsLoaded());
    auto sa = a->LockSequence_Read();
    const ByteString ba = sa ? sa->Save() : ByteString();
    a->UnlockSequence_Read();
    auto sb = b->LockSequence_Read();
    const ByteString bb = sb ? sb->Save() : ByteString();
    b->UnlockSequence_Read();
    EXPECT_TRUE(ba == bb) << "page " << i;
  }
}

// The document's file object reads every object as a fresh open of path.
void ExpectReadsAsFile(TestDocument& doc, const std::string& path) {
  auto fresh = savetest::Open(path);
  ASSERT_TRUE(fresh);
  int compared = 0;
  savetest::ExpectSameObjects(doc.GetPDFFile(), *fresh, &compared);
  EXPECT_GT(compared, 3);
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
    // Only the destination is left: no temporary file beside it.
    EXPECT_EQ(Listing(dir).size(), c.inPlace ? 1u : 2u);
  }
}

// A copy, a save that would grow and a failed save leave the file object
// describing the file it reads, even with a header at an offset.
TEST(DocumentSave, CopyGrowingAndFailedSavesKeepTheFileState) {
  const std::string corpus = std::getenv("ORLO_CORPUS_DIR") ? std::getenv("ORLO_CORPUS_DIR") : "";
  const std::string offset = corpus + "/pdf20/PDF 2.0 with offset start.pdf";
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
