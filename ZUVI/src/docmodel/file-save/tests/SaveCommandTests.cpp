#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"

using namespace savetest;

namespace {

RunResult Save(const std::string& arguments) { return RunTool(std::string(SAVE_COMMAND) + " " + arguments); }

}  // namespace

TEST(SaveCommand, FullIncrementalAndEncryptedSaves) {
  TempDir dir;
  const std::string in = Quote(Data("many.pdf"));
  RunResult r = Save(in + " " + Quote(dir / "full.pdf"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("full.pdf: "), std::string::npos);
  std::string report;
  EXPECT_TRUE(QpdfChecks(dir / "full.pdf", "", &report)) << report;

  r = Save("--incremental " + in + " " + Quote(dir / "inc.pdf"));
  EXPECT_EQ(r.status, 0) << r.output;
  const std::string before = ReadAll(Data("many.pdf"));
  EXPECT_EQ(ReadAll(dir / "inc.pdf").compare(0, before.size(), before), 0);

  r = Save("--encrypt 4-rc4 'us er' owner " + in + " " + Quote(dir / "enc.pdf"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(QpdfChecks(dir / "enc.pdf", "us er", &report)) << report;
  EXPECT_TRUE(QpdfChecks(dir / "enc.pdf", "owner", &report)) << report;
  EXPECT_NE(report.find("R = 4"), std::string::npos);

  // Opened with its password and saved again, in full and as an update.
  for (const char* kind : {"", "--incremental "}) {
    r = Save(std::string(kind) + "--password 'us er' " + Quote(dir / "enc.pdf") + " " + Quote(dir / "again.pdf"));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(QpdfChecks(dir / "again.pdf", "us er", &report)) << report;
  }
}

TEST(SaveCommand, ClearErrors) {
  TempDir dir;
  const std::string in = Quote(Data("simple.pdf"));
  struct Case {
    std::string arguments;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"", 2, "usage:"},
      {in, 2, "usage:"},
      {"--encrypt 7 u o " + in + " " + Quote(dir / "x.pdf"), 2, "usage:"},
      {"--frobnicate " + in + " " + Quote(dir / "x.pdf"), 2, "usage:"},
      {Quote(dir / "missing.pdf") + " " + Quote(dir / "x.pdf"), 1, "save failed"},
      {in + " " + Quote(dir / "no/such/folder/out.pdf"), 1, "can't be created"},
      {"--password wrong " + Quote(Data("rc4-noid.pdf")) + " " + Quote(dir / "x.pdf"), 1, "password is not correct"},
      // A device is no file a save can replace.
      {in + " /dev/full", 1, "can't be created"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const RunResult r = Save(c.arguments);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "x.pdf"));
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

TEST(SaveCommand, FailedSaveLeavesNoPartialFile) {
  TempDir dir;
  const std::string out = dir / "partial.pdf";
  // Writes beyond 512 bytes fail, as on a full disk.
  const RunResult r = RunTool("sh -c \"trap '' XFSZ; ulimit -f 1; exec " + std::string(SAVE_COMMAND) + " " +
                              Quote(Data("many.pdf")) + " " + Quote(out) + "\"");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("(code 6)"), std::string::npos) << r.output;
  EXPECT_FALSE(std::filesystem::exists(out));
}

namespace {

std::string Damaged(const std::string& name) { return std::string(ORLO_TEST_DATA_DIR) + "/damaged/" + name; }

int QpdfPages(const std::string& path) {
  const RunResult r = RunTool("qpdf --show-npages " + Quote(path));
  return r.status == 0 || r.status == 3 ? std::atoi(r.output.c_str()) : -1;
}

}  // namespace

// Damaged files that are read with their one page: both saves keep it, and
// qpdf reads the result without complaint.
TEST(SaveCommand, DamagedFilesKeepTheirDocument) {
  TempDir dir;
  for (const char* name : {"missing-endobj.pdf", "no-header.pdf", "root-not-dict.pdf", "xref-stream-no-catalog.pdf",
                           "bad-generation.pdf", "unbalanced-string.pdf", "huge-size.pdf", "top-number.pdf", "trailer-integers.pdf", "dangling-next-number.pdf", "bad-numbers.pdf", "huge-length.pdf"}) {
    for (const char* kind : {"", "--incremental "}) {
      SCOPED_TRACE(std::string(kind) + name);
      const std::string out = dir / "saved.pdf";
      const RunResult r = Save(kind + Quote(Damaged(name)) + " " + Quote(out));
      ASSERT_EQ(r.status, 0) << r.output;
      std::string report;
      EXPECT_TRUE(QpdfChecks(out, "", &report)) << report;
      EXPECT_EQ(QpdfPages(out), 1);
      const std::string saved = ReadAll(out);
      // Neither a wrapped negative number nor an object number past 2^31 - 1.
      EXPECT_EQ(saved.find("4294967201 0 R"), std::string::npos);
      EXPECT_EQ(saved.find("2147483648 0 obj"), std::string::npos);
      std::filesystem::remove(out);
    }
  }
}

// A file without a catalog is no document to save: the save fails with a
// clear error, makes no file and leaves an existing one as it was.
TEST(SaveCommand, SaveWithoutCatalogFailsAndLeavesTheDestination) {
  TempDir dir;
  const std::string in = Quote(Damaged("no-catalog.pdf"));
  const std::string old = dir / "old.pdf";
  std::filesystem::copy_file(Data("simple.pdf"), old);
  for (const char* kind : {"", "--incremental "}) {
    SCOPED_TRACE(kind);
    RunResult r = Save(kind + in + " " + Quote(dir / "new.pdf"));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Document Catalog root entry not found"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "new.pdf"));
    r = Save(kind + in + " " + Quote(old));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(ReadAll(old), ReadAll(Data("simple.pdf")));
  }
  // Nothing but the old file is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
  // A good save replaces the old file.
  const RunResult r = Save(Quote(Damaged("missing-endobj.pdf")) + " " + Quote(old));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(QpdfPages(old), 1);
}
