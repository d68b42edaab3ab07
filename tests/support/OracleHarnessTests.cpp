// The rules of the C++ oracle harness, on corpus folders the test makes.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "OracleHarness.h"

namespace {

namespace fs = std::filesystem;
using orlo_oracle::Check;
using orlo_oracle::Exclude;
using orlo_oracle::Fail;
using orlo_oracle::Pass;

// A folder of its own for each test, named by ORLO_CORPUS_DIR while it lives.
class Corpus {
 public:
  // Build this before any Check: a Check reads the environment and lists the folder in its
  // constructor. The shard variables are cleared so that a suite run in parts still gives these
  // tests the whole listing.
  explicit Corpus(const std::string& tag)
      : root_(fs::path(::testing::TempDir()) / ("orlo-oracle-" + tag + "-" + std::to_string(getpid()))) {
    // A folder left by an earlier process with the same id would add files to the listing.
    fs::remove_all(root_);
    fs::create_directories(root_);
    ::setenv(orlo_oracle::kCorpusVariable, root_.c_str(), 1);
    ::unsetenv(orlo_oracle::kShardVariable);
    ::unsetenv(orlo_oracle::kShardsVariable);
  }
  ~Corpus() {
    ::unsetenv(orlo_oracle::kCorpusVariable);
    ::unsetenv(orlo_oracle::kShardVariable);
    ::unsetenv(orlo_oracle::kShardsVariable);
    fs::remove_all(root_);
    // The list lies outside root_, so removing the folder does not take it along.
    fs::remove(KnownListPath());
  }
  const fs::path& root() const { return root_; }
  void Add(const std::string& name) {
    // A name such as "b/two.pdf" needs its folder first, as opening a stream creates none.
    fs::create_directories((root_ / name).parent_path());
    // The harness only tests that a file opens, so a header line is content enough.
    std::ofstream(root_ / name) << "%PDF-1.7\n";
  }
  // Beside the corpus, not in it, so that it is no file of the corpus.
  fs::path KnownList(const std::string& text) const {
    // Each call overwrites the same file. A Check reads its list while it is constructed, so one
    // built earlier keeps the entries it read.
    const fs::path path = KnownListPath();
    std::ofstream(path) << text;
    return path;
  }

 private:
  fs::path KnownListPath() const { return root_.string() + "-known.txt"; }

  fs::path root_;
};

std::vector<std::string> Names(const std::vector<orlo_oracle::CorpusFile>& files) {
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.name);
  return names;
}

// A substring is enough, since Finish puts the check's name before each problem.
bool Mentions(const std::vector<std::string>& problems, const std::string& text) {
  return std::any_of(problems.begin(), problems.end(),
                     [&](const std::string& p) { return p.find(text) != std::string::npos; });
}

TEST(OracleHarness, ListsPdfsOnlySortedByTheirNameBelowTheCorpus) {
  Corpus corpus("listing");
  // "Upper.PDF" is left out because the ending is compared with its case. The names are added out
  // of order to show the sorting.
  for (const char* name : {"b/two.pdf", "a.pdf", "b/one.pdf", "notes.txt", "c/image.png", "Upper.PDF"})
    corpus.Add(name);
  Check check("listing");
  EXPECT_EQ(check.Unavailable(), "");
  EXPECT_EQ(Names(check.Files()), (std::vector<std::string>{"a.pdf", "b/one.pdf", "b/two.pdf"}));
}

TEST(OracleHarness, MissingOrPdfLessCorpusIsUnavailable) {
  Corpus corpus("missing");
  corpus.Add("readme.txt");
  Check empty("empty");
  // The one other file is readme.txt, counted but not listed.
  EXPECT_NE(empty.Unavailable().find("holds no PDF file (1 other files)"), std::string::npos) << empty.Unavailable();
  EXPECT_TRUE(Mentions(empty.Finish(1), "no PDF file"));
  ::setenv(orlo_oracle::kCorpusVariable, (corpus.root() / "nowhere").c_str(), 1);
  // The variable is read again here, while the check above keeps the listing it made.
  Check missing("missing");
  EXPECT_NE(missing.Unavailable().find("does not exist"), std::string::npos) << missing.Unavailable();
}

TEST(OracleHarness, ShardsAreDisjointAndCoverTheListing) {
  Corpus corpus("shards");
  // Sorted as text the names run f0, f1, f10, f2 and so on. Three shards take every third
  // position, which gives 4, 4 and 3 files.
  for (int k = 0; k < 11; ++k) corpus.Add("f" + std::to_string(k) + ".pdf");
  std::vector<std::string> all;
  for (int shard = 0; shard < 3; ++shard) {
    ::setenv(orlo_oracle::kShardVariable, std::to_string(shard).c_str(), 1);
    ::setenv(orlo_oracle::kShardsVariable, "3", 1);
    Check check("shards");
    const auto names = Names(check.Files());
    EXPECT_EQ(names, Names(check.Files())) << "the same shard twice";
    all.insert(all.end(), names.begin(), names.end());
  }
  // adjacent_find sees only neighbouring duplicates, so the names of all shards are sorted
  // together first.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a file in two shards";
  EXPECT_EQ(all.size(), 11u);
  ::setenv(orlo_oracle::kShardVariable, "3", 1);
  // ORLO_SHARDS is still 3 here, so index 3 is one past the last shard. The Check is still
  // constructed and reports the bad pair through Finish.
  Check outside("shards");
  outside.Files();
  EXPECT_TRUE(Mentions(outside.Finish(1), "is no shard"));
}

// One file for each way an outcome can meet the known-list: pass, fail and exclude, each listed
// and unlisted, plus a listed failure whose word has changed.
TEST(OracleHarness, VerdictRule) {
  Corpus corpus("verdict");
  for (const char* name : {"ok.pdf", "known.pdf", "changed.pdf", "fixed.pdf", "new.pdf", "odd.pdf", "gone.pdf"})
    corpus.Add(name);
  const fs::path known = corpus.KnownList(
      "# name | outcome | reason\n"
      "known.pdf | refuse | an xref we cannot repair\n"
      "changed.pdf | refuse | was refused\n"
      "fixed.pdf | differ | was off by one\n"
      "gone.pdf | raise | page 1 raised\n");
  Check check("verdict", known);
  // Files also compares the list with the corpus. All four listed names exist, so it adds no
  // problem to the count below.
  ASSERT_EQ(check.Files().size(), 7u);
  check.Record("ok.pdf", Pass());
  check.Record("known.pdf", Fail("refuse", "no xref"));  // as listed: no failure
  check.Record("changed.pdf", Fail("raise", "page 2"));  // fails differently
  check.Record("fixed.pdf", Pass());                     // passes now: the list is stale
  check.Record("new.pdf", Fail("differ", "3 samples"));  // not listed
  check.Record("odd.pdf", Exclude("the reference does not read it"));
  check.Record("gone.pdf", Exclude("no image to compare"));  // listed, but left out now
  // Only ok.pdf counts. A listed file that passes, like fixed.pdf, is a problem and not a
  // comparison.
  EXPECT_EQ(check.compared(), 1);
  const auto problems = check.Finish(1);
  // The four are changed, fixed, new and gone. The minimum of 1 is met by ok.pdf, so no fifth
  // problem about too few files joins them.
  EXPECT_EQ(problems.size(), 4u);
  EXPECT_TRUE(Mentions(problems, "gone.pdf: excluded now"));
  EXPECT_TRUE(Mentions(problems, "changed.pdf: raise: page 2 (listed as 'refuse'"));
  EXPECT_TRUE(Mentions(problems, "fixed.pdf: passes now"));
  EXPECT_TRUE(Mentions(problems, "new.pdf: differ: 3 samples"));
  // A failure with the listed word goes to the printed notes, not to the problems.
  EXPECT_FALSE(Mentions(problems, "known.pdf"));
}

TEST(OracleHarness, MinimumCountsAfterExclusionsAndKnownEntries) {
  Corpus corpus("minimum");
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) corpus.Add(name);
  Check check("minimum", corpus.KnownList("b.pdf | refuse | damaged\n"));
  check.Files();
  check.Record("a.pdf", Pass());
  check.Record("b.pdf", Fail("refuse", "damaged"));
  check.Record("c.pdf", Exclude("not read by the reference"));
  // Three files are recorded but only a.pdf is compared, one short of the 2 asked for.
  EXPECT_TRUE(Mentions(check.Finish(2), "only 1 files compared (1 excluded, 1 known), 2 expected"));
  // Every file excluded: nothing passes, whatever the check asks for.
  Check none("none");
  for (const auto& f : none.Files()) none.Record(f.name, Exclude("left out"));
  // Finish raises the 0 to kLeastFiles, so a check that compared nothing still fails.
  EXPECT_TRUE(Mentions(none.Finish(0), "only 0 files compared"));
}

TEST(OracleHarness, KnownListFaultsFailTheCheck) {
  Corpus corpus("known");
  corpus.Add("a.pdf");
  Check gone("gone", corpus.KnownList("missing.pdf | refuse | a file that left the corpus\n"));
  // The search for listed names missing from the corpus happens in this call, not in the
  // constructor.
  gone.Files();
  gone.Record("a.pdf", Pass());
  EXPECT_TRUE(Mentions(gone.Finish(1), "missing.pdf: listed in"));
  // Two fields instead of three: the line is reported and dropped, so a.pdf counts as unlisted
  // when it passes.
  Check malformed("malformed", corpus.KnownList("a.pdf | refuse\n"));
  malformed.Files();
  malformed.Record("a.pdf", Pass());
  EXPECT_TRUE(Mentions(malformed.Finish(1), "want 'name | outcome | reason'"));
  // Nothing creates this path. A list that is named but cannot be opened is a problem, unlike an
  // empty path, which means the check has no list.
  Check unreadable("unreadable", corpus.root() / "no-such-list.txt");
  unreadable.Files();
  unreadable.Record("a.pdf", Pass());
  EXPECT_TRUE(Mentions(unreadable.Finish(1), "is not readable"));
}

}  // namespace
