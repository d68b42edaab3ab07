// What every corpus test of ours shares with the Python corpus checks
// (orlo_oracle.py): where the corpus is, which of its files a shard takes,
// and the verdict rule.
//
// The verdict rule lives here and nowhere else in the C++ tests. A file the
// reference tool reads and we fail on (refuse, raise, crash, differ) is a
// failure. The only exceptions are the entries of the check's committed
// known-list, each with the exact outcome it has today and why; a listed
// file whose outcome changes (it passes now, or fails differently) fails
// the check too, so the list never goes stale. Files the reference tool does
// not read are excluded, with their reason, and do not count: the check must
// still compare at least its minimum of files.
//
// Usage:
//
//   orlo_oracle::Check check("image-corpus", ORLO_KNOWN_IMAGES);
//   if (const std::string why = check.Unavailable(); !why.empty()) ORLO_SKIP_OR_FAIL(why);
//   for (const auto& file : check.Files())
//     check.Record(file.name, CompareOne(file.path));   // Pass(), Fail(...), Exclude(...)
//   orlo_oracle::ExpectVerdict(check, kLeastFiles);
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "OrloTest.h"

namespace orlo_oracle {

namespace fs = std::filesystem;

// The environment variable that names the corpus folder, as for the Python
// checks; the shard a test takes, when the suite runs it in parts.
inline constexpr const char* kCorpusVariable = "ORLO_CORPUS_DIR";
inline constexpr const char* kShardVariable = "ORLO_SHARD";
inline constexpr const char* kShardsVariable = "ORLO_SHARDS";
// What a check compares at the least, whatever it asks: a check that
// excludes every file passes nothing.
inline constexpr int kLeastFiles = 1;

// The corpus folder: ORLO_CORPUS_DIR in the environment, else the folder the
// build was configured with, else the one beside the checkout.
inline fs::path CorpusDir() {
  if (const char* dir = std::getenv(kCorpusVariable); dir && *dir) return fs::path(dir);
#ifdef ORLO_CORPUS_DIR
  return fs::path(ORLO_CORPUS_DIR);
#else
  // This header sits in tests/support of the source tree.
  return fs::path(__FILE__).parent_path().parent_path().parent_path() / ".." / "shared" / "corpus";
#endif
}

struct CorpusFile {
  fs::path path;
  std::string name;  // below the corpus folder, '/' between folders: what known-lists name
};

// A file is a PDF of the corpus by its ".pdf" ending, as for the Python checks.
inline bool IsPdfName(const fs::path& path) { return path.extension() == ".pdf"; }

struct Listing {
  std::vector<CorpusFile> files;
  std::vector<std::string> problems;  // each a reason the check cannot run as asked
  bool unavailable = false;           // the folder itself is missing, unreadable or holds no PDF
};

// Every PDF below root, sorted by name; a missing, unreadable or PDF-less
// folder and every unreadable file is a problem.
inline Listing ListCorpus(const fs::path& root) {
  Listing listing;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    listing.unavailable = true;
    listing.problems.push_back("the corpus folder " + root.string() + " (" + kCorpusVariable + ") does not exist");
    return listing;
  }
  std::size_t others = 0;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
  if (ec) {
    listing.unavailable = true;
    listing.problems.push_back("the corpus folder " + root.string() + " is not readable: " + ec.message());
    return listing;
  }
  for (; it != end; it.increment(ec)) {
    if (ec) {
      listing.problems.push_back("cannot list " + root.string() + ": " + ec.message());
      break;
    }
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    if (!IsPdfName(it->path())) {
      ++others;
      continue;
    }
    const std::string name = it->path().lexically_relative(root).generic_string();
    if (!std::ifstream(it->path(), std::ios::binary)) {
      listing.problems.push_back(name + ": the file is not readable");
      continue;
    }
    listing.files.push_back({it->path(), name});
  }
  std::sort(listing.files.begin(), listing.files.end(),
            [](const CorpusFile& a, const CorpusFile& b) { return a.name < b.name; });
  if (listing.files.empty() && listing.problems.empty()) {
    listing.unavailable = true;
    listing.problems.push_back("the corpus folder " + root.string() + " holds no PDF file (" +
                               std::to_string(others) + " other files)");
  }
  return listing;
}

struct ShardSpec {
  int index = 0;
  int count = 1;
};

// Every count-th item from the index-th on: deterministic, disjoint, complete.
template <class T>
std::vector<T> Shard(const std::vector<T>& items, ShardSpec shard) {
  std::vector<T> mine;
  for (std::size_t k = 0; k < items.size(); ++k)
    if (shard.count > 0 && int(k % std::size_t(shard.count)) == shard.index) mine.push_back(items[k]);
  return mine;
}

// ORLO_SHARD and ORLO_SHARDS, or the whole corpus when neither is set.
inline ShardSpec ShardFromEnvironment(std::string* problem) {
  ShardSpec shard;
  const char* index = std::getenv(kShardVariable);
  const char* count = std::getenv(kShardsVariable);
  if (!(index && *index) && !(count && *count)) return shard;
  char* rest = nullptr;
  errno = 0;
  const long i = index ? std::strtol(index, &rest, 10) : -1;
  const bool indexOk = index && *index && !*rest && errno == 0;
  errno = 0;
  const long n = count ? std::strtol(count, &rest, 10) : -1;
  const bool countOk = count && *count && !*rest && errno == 0;
  if (!indexOk || !countOk || n < 1 || n > 1 << 16 || i < 0 || i >= n) {
    if (problem)
      *problem = std::string("cannot run: ") + kShardVariable + "=" + (index ? index : "") + " " + kShardsVariable +
                 "=" + (count ? count : "") + " is no shard (want 0 <= " + kShardVariable + " < " +
                 kShardsVariable + ")";
    return shard;
  }
  shard.index = int(i);
  shard.count = int(n);
  return shard;
}

struct KnownEntry {
  std::string outcome;
  std::string reason;
};

inline std::string Trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

// name | outcome | reason, one entry a line; # starts a comment line.
inline std::map<std::string, KnownEntry> ReadKnownList(const fs::path& path, std::vector<std::string>& problems) {
  std::map<std::string, KnownEntry> entries;
  std::ifstream in(path);
  if (!in) {
    problems.push_back("cannot run: known-list " + path.string() + " is not readable");
    return entries;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string trimmed = Trimmed(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1)
      fields.push_back(Trimmed(std::string_view(line).substr(from, bar - from)));
    fields.push_back(Trimmed(std::string_view(line).substr(from)));
    const std::string where = path.string() + ":" + std::to_string(number);
    if (fields.size() != 3 || fields[0].empty() || fields[1].empty() || fields[2].empty()) {
      problems.push_back("cannot run: " + where + ": want 'name | outcome | reason'");
      continue;
    }
    if (!entries.emplace(fields[0], KnownEntry{fields[1], fields[2]}).second)
      problems.push_back("cannot run: " + where + ": " + fields[0] + " is listed twice");
  }
  return entries;
}

// What one file gave: compared and agreed, failed with an outcome word (the
// word a known-list matches; detail is printed, never matched), or left out.
struct Outcome {
  enum class Kind { Pass, Fail, Exclude };
  Kind kind = Kind::Pass;
  std::string word;
  std::string detail;
};

inline Outcome Pass() { return {}; }
inline Outcome Fail(std::string word, std::string detail) {
  return {Outcome::Kind::Fail, std::move(word), std::move(detail)};
}
inline Outcome Exclude(std::string reason) { return {Outcome::Kind::Exclude, {}, std::move(reason)}; }

class Check {
 public:
  // name names the check in every message; knownList is the path of its
  // known-list (empty: the check has none, and every failure counts).
  explicit Check(std::string name, fs::path knownList = {}) : name_(std::move(name)), knownPath_(std::move(knownList)) {
    if (!knownPath_.empty()) known_ = ReadKnownList(knownPath_, problems_);
    std::string shardProblem;
    shard_ = ShardFromEnvironment(&shardProblem);
    if (!shardProblem.empty()) problems_.push_back(shardProblem);
    listing_ = ListCorpus(CorpusDir());
    for (const auto& p : listing_.problems) problems_.push_back("cannot run: " + p);
  }

  // Why the corpus cannot be read at all (empty when it can): a test skips
  // on a developer's machine and fails under CI (ORLO_SKIP_OR_FAIL).
  std::string Unavailable() const {
    return listing_.unavailable ? name_ + ": " + listing_.problems.front() : std::string();
  }

  // This shard's files. Known-list entries are checked against the whole
  // listing: an entry naming a file the corpus does not hold fails.
  std::vector<CorpusFile> Files() {
    if (!listing_.files.empty() && !knownChecked_)
      for (const auto& entry : known_) {
        // The listing is sorted by name.
        const auto at = std::lower_bound(listing_.files.begin(), listing_.files.end(), entry.first,
                                         [](const CorpusFile& f, const std::string& n) { return f.name < n; });
        if (at == listing_.files.end() || at->name != entry.first)
          problems_.push_back(entry.first + ": listed in " + knownPath_.filename().string() +
                              " but not among the corpus's files");
      }
    knownChecked_ = true;
    return Shard(listing_.files, shard_);
  }

  void Record(const std::string& name, const Outcome& outcome) {
    const auto known = known_.find(name);
    switch (outcome.kind) {
      case Outcome::Kind::Pass:
        if (known != known_.end())
          problems_.push_back(name + ": passes now, but is listed as '" + known->second.outcome + "' (" +
                              known->second.reason + "): take it off the list");
        else
          ++compared_;
        break;
      case Outcome::Kind::Fail:
        if (known != known_.end() && known->second.outcome == outcome.word) {
          ++knownSeen_;
          notes_.push_back("known " + name + ": " + outcome.word + " (" + known->second.reason + ")");
        } else if (known != known_.end()) {
          problems_.push_back(name + ": " + outcome.word + ": " + outcome.detail + " (listed as '" +
                              known->second.outcome + "': " + known->second.reason + ")");
        } else {
          problems_.push_back(name + ": " + outcome.word + ": " + outcome.detail);
        }
        break;
      case Outcome::Kind::Exclude:
        ++excluded_;
        notes_.push_back("excluded " + name + ": " + outcome.detail);
        // Left out now, where it failed before: the list no longer says what happens.
        if (known != known_.end())
          problems_.push_back(name + ": excluded now (" + outcome.detail + "), but listed as '" +
                              known->second.outcome + "' (" + known->second.reason + "): take it off the list");
        break;
    }
  }

  // Something the check needs is missing (a reference tool, say).
  void CannotRun(const std::string& why) { problems_.push_back("cannot run: " + why); }

  int compared() const { return compared_; }

  // Prints the notes and the tally; returns the problems, each naming the
  // check (none: the check passes). minCompared counts after exclusions
  // and known entries.
  std::vector<std::string> Finish(int minCompared) {
    const int need = std::max(minCompared, kLeastFiles);
    const bool cannotRun = std::any_of(problems_.begin(), problems_.end(),
                                       [](const std::string& p) { return p.rfind("cannot run", 0) == 0; });
    if (compared_ < need && !cannotRun)
      problems_.push_back("only " + std::to_string(compared_) + " files compared (" + std::to_string(excluded_) +
                          " excluded, " + std::to_string(knownSeen_) + " known), " + std::to_string(need) +
                          " expected");
    for (const auto& n : notes_) std::printf("%s\n", n.c_str());
    std::printf("%s: %d compared, %d excluded, %d known, %zu failing\n", name_.c_str(), compared_, excluded_,
                knownSeen_, problems_.size());
    std::vector<std::string> out;
    for (const auto& p : problems_) out.push_back(name_ + ": " + p);
    return out;
  }

 private:
  std::string name_;
  fs::path knownPath_;
  std::map<std::string, KnownEntry> known_;
  ShardSpec shard_;
  Listing listing_;
  std::vector<std::string> problems_;
  std::vector<std::string> notes_;
  int compared_ = 0, excluded_ = 0, knownSeen_ = 0;
  bool knownChecked_ = false;
};

// The check's verdict as test failures, one per problem.
inline void ExpectVerdict(Check& check, int minCompared) {
  for (const auto& problem : check.Finish(minCompared)) ADD_FAILURE() << problem;
}

}  // namespace orlo_oracle
