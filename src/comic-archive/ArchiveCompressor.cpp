/*
 * Unpacks comic archives into one flat folder of page files, with a ZIP and a RAR reader following
 * the same scheme. Each extraction makes the page folder, then walks the entries in archive order
 * and filters each by kind, declared size and usable name. Data goes block by block through an
 * EntryFile, while one Budget per extraction counts entries and bytes. Skipped or damaged entries
 * let the walk go on; a limit or a protected entry ends it. An archive must be opened before it is
 * extracted, and both readers share the name rules of EntryFileName.
 */
#include "comic-archive/ArchiveCompressor.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace comic {

namespace {

constexpr size_t kMaxFileNameBytes = 255;
constexpr size_t kZipBlock = 4096;
constexpr size_t kRarBlock = 64 * 1024;
constexpr int kUnixHost = 3;
constexpr unsigned kEncryptedFlag = 1;
constexpr int kDosYearBase = 1900;

// Length of the UTF-8 sequence starting at s[i]; 0 when it is not a valid one.
size_t Utf8Length(const std::string& s, size_t i) {
  // Example: E2 82 AC gives n = 3 and a first value of 2, then 130, then 8364 (0x20AC), which is
  // above the minimum 0x800, so the length is 3.
  const auto c = static_cast<unsigned char>(s[i]);
  size_t n = 0;
  unsigned min = 0;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) n = 2, min = 0x80;
  else if ((c & 0xF0) == 0xE0) n = 3, min = 0x800;
  else if ((c & 0xF8) == 0xF0) n = 4, min = 0x10000;
  else return 0;
  // A sequence cut off by the end of the string is refused here, before the loop reads past it.
  if (i + n > s.size()) return 0;
  unsigned value = c & (0xFF >> (n + 1));
  for (size_t k = 1; k < n; ++k) {
    const auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    value = (value << 6) | (cc & 0x3F);
  }
  // Refuses overlong forms, such as C0 80 for zero, as well as surrogates and values beyond the
  // Unicode range.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return n;
}

// The page folder of an archive inside the destination; empty when it
// cannot be made as a real folder.
std::string PageFolder(const std::string& destination, const std::string& archive) {
  const fs::path folder = fs::path(destination) / fs::path(archive).stem();
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The status is taken without following links, so a symbolic link under the folder's name is
  // refused even if it leads to a directory. This check also decides the outcome when
  // create_directories fails.
  if (fs::symlink_status(folder, ec).type() != fs::file_type::directory) return {};
  return folder.string();
}

// One entry's file: written beside its target under a temporary name and
// renamed over it once whole, so a damaged entry leaves nothing and a link
// planted under the target's name is replaced, never followed.
class EntryFile {
 public:
  // target_ reads the member folder_, not the parameter, which has already been moved from;
  // folder_ must therefore stay declared before target_.
  EntryFile(std::string folder, std::string name) : folder_(std::move(folder)), target_(folder_ + "/" + name) {}
  ~EntryFile() { Abort(); }

  bool Open() {
    // The temporary file has to be in the target's own folder, because rename works only within
    // one file system.
    std::string pattern = folder_ + "/.entry-XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) return false;
    // Recorded only once the file exists, so Abort never unlinks a name that was not created.
    temp_ = pattern;
    return true;
  }
  bool Write(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    // write may take only part of the data, so the loop advances by what was accepted. A result of
    // zero counts as failure, otherwise the loop could spin forever.
    while (size > 0) {
      const ssize_t n = ::write(fd_, p, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      size -= size_t(n);
    }
    return true;
  }
  void SetTime(time_t when) {
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ::futimens(fd_, times);
  }
  bool Commit() {
    // Closed before the rename because some write errors show up only at close. After a failure
    // temp_ stays set, and the destructor removes the file.
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!closed || ::rename(temp_.c_str(), target_.c_str()) != 0) return false;
    temp_.clear();
    return true;
  }
  // Can be called repeatedly; after a successful Commit both members are already reset and it does
  // nothing.
  void Abort() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
  }
  bool TargetExists() const {
    std::error_code ec;
    // A dangling link counts as existing, and so does a status that cannot be read, so without
    // overwriting such a name is left alone.
    return fs::symlink_status(target_, ec).type() != fs::file_type::not_found;
  }

 private:
  std::string folder_;
  std::string target_;
  std::string temp_;
  int fd_ = -1;
};

// Counts what an extraction has written against the limits.
class Budget {
 public:
  explicit Budget(const ArchiveLimits& limits) : limits_(limits) {}
  bool AddEntry() { return ++entries_ <= limits_.maxEntries; }
  bool Fits(uint64_t declared) const { return declared <= limits_.maxEntryBytes; }
  // Counts bytes after they were written, so a limit can be passed by at most one block.
  // entryBytes is the caller's counter for the current entry; total_ also keeps the bytes of
  // entries that were later dropped.
  bool Add(uint64_t& entryBytes, size_t n) {
    entryBytes += n;
    total_ += n;
    return entryBytes <= limits_.maxEntryBytes && total_ <= limits_.maxTotalBytes;
  }

 private:
  const ArchiveLimits& limits_;
  uint64_t entries_ = 0;
  uint64_t total_ = 0;
};

time_t ZipTime(const tm_unz& date) {
  std::tm t{};
  // Accepts a full year or one already counted from 1900: 2024 becomes 124, and 124 stays 124.
  t.tm_year = int(date.tm_year) >= kDosYearBase ? int(date.tm_year) - kDosYearBase : int(date.tm_year);
  t.tm_mon = int(date.tm_mon);
  t.tm_mday = int(date.tm_mday);
  t.tm_hour = int(date.tm_hour);
  t.tm_min = int(date.tm_min);
  t.tm_sec = int(date.tm_sec);
  // ZIP dates carry no zone, so they are read as local time and mktime works out whether daylight
  // saving applied.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// What the walk of one archive found: go on, or stop with failure.
enum class Step { kNext, kFail };

}  // namespace

ArchiveCompressor::~ArchiveCompressor() = default;
bool ArchiveCompressor::openFile(const std::string&) { return false; }
bool ArchiveCompressor::decompressFileTo(const std::string&, bool) { return false; }
bool ArchiveCompressor::closeFile() { return false; }

// The reader comes with default limits and no archive open. setLimits must be called before an
// extraction to affect it.
std::unique_ptr<ArchiveCompressor> ArchiveCompressorFactory::createCompressor(int type) {
  if (type == kZipArchiveType) return std::make_unique<ZipArchive>();
  if (type == kRarArchiveType) return std::make_unique<RarArchive>();
  return nullptr;
}

std::string EntryFileName(const std::string& entryName) {
  std::string name = entryName;
  for (char& c : name)
    if (c == '\\') c = '/';
  const size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return {};
  std::string out;
  for (size_t i = 0; i < name.size();) {
    const size_t n = Utf8Length(name, i);
    const auto c = static_cast<unsigned char>(name[i]);
    // An invalid byte is consumed alone and becomes one "_", so decoding can resume at the very
    // next byte.
    const size_t piece = n == 0 || c < 0x20 || c == 0x7F ? 1 : n;
    const std::string text = piece == n && c >= 0x20 && c != 0x7F ? name.substr(i, n) : std::string("_");
    // Stops before a piece that would not fit, so a character is never split: with 254 bytes
    // written, a two-byte character ends the name at 254.
    if (out.size() + text.size() > kMaxFileNameBytes) break;
    out += text;
    i += piece;
  }
  return out;
}

bool NaturalLess(const std::string& a, const std::string& b) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      size_t ie = i, je = j;
      while (ie < a.size() && digit(a[ie])) ++ie;
      while (je < b.size() && digit(b[je])) ++je;
      // Leading zeros are skipped but one digit is kept, so "000" compares as "0".
      size_t is = i, js = j;
      while (is + 1 < ie && a[is] == '0') ++is;
      while (js + 1 < je && b[js] == '0') ++js;
      // Without leading zeros the longer run is the larger number, so "page9" comes before
      // "page10". Comparing as text means no run is too long to overflow.
      if (ie - is != je - js) return ie - is < je - js;
      const int c = a.compare(is, ie - is, b, js, je - js);
      if (c != 0) return c < 0;
      i = ie;
      j = je;
      continue;
    }
    const char x = fold(a[i]), y = fold(b[j]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    ++i;
    ++j;
  }
  // When one name runs out first, the shorter one sorts first.
  if (i < a.size() || j < b.size()) return i == a.size() && j < b.size();
  // Names equal so far, such as "007" and "7" or "A" and "a", fall back to plain byte order, so
  // two different names never compare as equal.
  return a < b;
}

// ---- ZIP ----

ZipArchive::~ZipArchive() { UnzipCloseFile(); }

bool ZipArchive::UnzipOpenFile(const std::string& path) {
  UnzipCloseFile();
  _unzFile = unzOpen(path.c_str());
  if (!_unzFile) return false;
  _zipFilePath = path;
  return true;
}

// Succeeds when nothing is open, so UnzipOpenFile and the destructor can call it unconditionally.
bool ZipArchive::UnzipCloseFile() {
  _password.clear();
  if (!_unzFile) return true;
  const int rc = unzClose(static_cast<unzFile>(_unzFile));
  _unzFile = nullptr;
  return rc == UNZ_OK;
}

bool ZipArchive::UnzipFileTo(const std::string& destination, bool overWrite) {
  auto* zip = static_cast<unzFile>(_unzFile);
  if (!zip) return false;
  unz_global_info global{};
  // The archive's own count is checked before any folder is made; the Budget still counts the
  // entries actually walked.
  if (unzGetGlobalInfo(zip, &global) != UNZ_OK || global.number_entry > limits_.maxEntries) return false;
  const std::string folder = PageFolder(destination, _zipFilePath);
  if (folder.empty()) return false;
  Budget budget(limits_);
  // A walk that cannot start fails on its first entry.
  unzGoToFirstFile(zip);
  auto entry = [&]() -> Step {
    if (!budget.AddEntry()) return Step::kFail;
    unz_file_info info{};
    // A ZIP name length is a 16-bit field, so 65535 bytes plus the terminator always fit.
    char name[UINT16_MAX + 1] = {};
    if (unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return Step::kFail;
    if ((info.flag & kEncryptedFlag) && _password.empty()) return Step::kFail;
    const std::string entryName(name);
    if (entryName.empty() || entryName.back() == '/' || entryName.back() == '\\') return Step::kNext;
    // The high 16 bits hold the Unix mode. For example, 0x81A40000 gives type 0x8000, a regular
    // file; links and other special types are skipped, while a mode of zero passes as not
    // recorded.
    const unsigned mode = (info.external_fa >> 16) & S_IFMT;
    if ((info.version >> 8) == kUnixHost && mode != 0 && mode != S_IFREG) return Step::kNext;
    // Tests only the declared size, to refuse early; budget.Add below measures what is really
    // unpacked.
    if (!budget.Fits(info.uncompressed_size)) return Step::kFail;
    if (info.uncompressed_size == 0) return Step::kNext;
    const std::string fileName = EntryFileName(entryName);
    if (fileName.empty()) return Step::kNext;
    EntryFile file(folder, fileName);
    // Flattening can give two entries one name, such as a/01.jpg and b/01.jpg. Without overwriting
    // the first stays; with it the later one replaces it.
    if (!overWrite && file.TargetExists()) return Step::kNext;
    const int opened =
        _password.empty() ? unzOpenCurrentFile(zip) : unzOpenCurrentFilePassword(zip, _password.c_str());
    if (opened != UNZ_OK) return Step::kFail;
    if (!file.Open()) {
      unzCloseCurrentFile(zip);
      return Step::kNext;
    }
    char block[kZipBlock];
    uint64_t written = 0;
    bool whole = true;
    for (;;) {
      const int n = unzReadCurrentFile(zip, block, sizeof block);
      if (n == 0) break;
      if (n < 0 || !file.Write(block, size_t(n))) {
        whole = false;
        break;
      }
      // Returning here destroys the uncommitted EntryFile, which removes the partial page.
      if (!budget.Add(written, size_t(n))) {
        unzCloseCurrentFile(zip);
        return Step::kFail;
      }
    }
    // The checksum is compared here: a damaged entry is dropped.
    if (unzCloseCurrentFile(zip) != UNZ_OK) whole = false;
    if (!whole) {
      std::fprintf(stderr, "OrloPDF: %s: failed to read the entry %s\n", _zipFilePath.c_str(), fileName.c_str());
      return Step::kNext;
    }
    // Set after the last write, which would change the time again, and before Commit, which closes
    // the descriptor.
    file.SetTime(ZipTime(info.tmu_date));
    file.Commit();
    return Step::kNext;
  };
  do {
    if (entry() == Step::kFail) return false;
  } while (unzGoToNextFile(zip) == UNZ_OK);
  return true;
}

// ---- RAR ----

namespace {

struct ReadArchive {
  archive* a = archive_read_new();
  explicit ReadArchive(const std::string& path) {
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    opened = archive_read_open_filename(a, path.c_str(), kRarBlock) == ARCHIVE_OK;
  }
  ~ReadArchive() { archive_read_free(a); }
  ReadArchive(const ReadArchive&) = delete;
  ReadArchive& operator=(const ReadArchive&) = delete;
  bool opened = false;
};

// The next header; false at the end. A first header that cannot be read
// means the file is no archive of these formats.
bool NextHeader(ReadArchive& r, archive_entry** e, bool first, bool* failed) {
  // A warning still delivers a usable entry. The entry belongs to the archive and is valid only
  // until the next header is read.
  const int rc = archive_read_next_header(r.a, e);
  if (rc == ARCHIVE_OK || rc == ARCHIVE_WARN) return true;
  *failed = rc != ARCHIVE_EOF && first;
  return false;
}

const char* EntryName(archive_entry* e) {
  const char* name = archive_entry_pathname(e);
  // The first call gives null when the name cannot be converted to the current locale, so the
  // UTF-8 form is tried. That may be null too, and callers check for it.
  return name ? name : archive_entry_pathname_utf8(e);
}

}  // namespace

RarArchive::~RarArchive() = default;

bool RarArchive::unrarOpenFile(const std::string& path) {
  filename_ = path;
  return true;
}

bool RarArchive::unrarListFiles(std::vector<std::string>* names) {
  ReadArchive r(filename_);
  if (!r.opened) return false;
  archive_entry* e = nullptr;
  bool failed = false;
  for (bool first = true; NextHeader(r, &e, first, &failed); first = false) {
    // The limit applies to the whole vector, including names it held before the call.
    if (names->size() >= limits_.maxEntries) return false;
    const char* name = EntryName(e);
    // An entry without a name keeps its place as an empty string, so positions still match the
    // archive.
    names->push_back(name ? name : "");
    if (archive_read_data_skip(r.a) != ARCHIVE_OK) return false;
  }
  return !failed;
}

bool RarArchive::unrarFileTo(const std::string& destination, bool overWrite) {
  // Every pass opens the file afresh, because the archive is read forward only and the walk must
  // begin at the first entry.
  ReadArchive r(filename_);
  if (!r.opened) return false;
  const std::string folder = PageFolder(destination, filename_);
  if (folder.empty()) return false;
  Budget budget(limits_);
  archive_entry* e = nullptr;
  bool failed = false;
  auto entry = [&]() -> Step {
    if (!budget.AddEntry()) return Step::kFail;
    // Protected archives are not supported.
    if (archive_entry_is_encrypted(e)) return Step::kFail;
    if (archive_entry_filetype(e) != AE_IFREG) return Step::kNext;
    // A RAR entry may leave its size unset; then only the bytes counted during reading can stop
    // it.
    if (archive_entry_size_is_set(e)) {
      const auto declared = archive_entry_size(e);
      if (declared < 0 || !budget.Fits(uint64_t(declared))) return Step::kFail;
      if (declared == 0) return Step::kNext;
    }
    const char* name = EntryName(e);
    const std::string fileName = name ? EntryFileName(name) : std::string();
    if (fileName.empty()) return Step::kNext;
    EntryFile file(folder, fileName);
    if ((!overWrite && file.TargetExists()) || !file.Open()) return Step::kNext;
    char block[kRarBlock];
    uint64_t written = 0;
    for (;;) {
      const la_ssize_t n = archive_read_data(r.a, block, sizeof block);
      if (n == 0) break;
      if (n < 0 || !file.Write(block, size_t(n))) {
        std::fprintf(stderr, "OrloPDF: %s: failed to read the entry %s\n", filename_.c_str(), fileName.c_str());
        // The rest of a damaged entry is left unread, since reading the next header skips it.
        return Step::kNext;
      }
      if (!budget.Add(written, size_t(n))) return Step::kFail;
    }
    // Catches an empty entry whose size was not declared, giving the same result as a declared
    // zero: no file is left.
    if (written == 0) return Step::kNext;
    file.SetTime(archive_entry_mtime(e));
    file.Commit();
    return Step::kNext;
  };
  for (bool first = true; NextHeader(r, &e, first, &failed); first = false)
    if (entry() == Step::kFail) return false;
  return !failed;
}

}  // namespace comic
