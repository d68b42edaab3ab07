// Readers of the comic-book archives: ZIP (cbz) over minizip and RAR (cbr)
// over libarchive. Extraction flattens an archive into one folder,
// <destination>/<archive name without extension>/<entry's last name>, so no
// entry name can place a file anywhere else. Data is streamed to the file,
// never held whole; an archive that goes past the limits stops the
// extraction, because a small archive can declare or unpack more than the
// disk holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace comic {

struct ArchiveLimits {
  static constexpr uint64_t kMiB = uint64_t(1) << 20;
  uint64_t maxEntries = 10000;
  uint64_t maxEntryBytes = 512 * kMiB;
  uint64_t maxTotalBytes = 4096 * kMiB;
};

// The archive types of createCompressor:.
inline constexpr int kZipArchiveType = 0;
inline constexpr int kRarArchiveType = 1;

// Every operation answers false in the base.
class ArchiveCompressor {
 public:
  virtual ~ArchiveCompressor();
  virtual bool openFile(const std::string& path);
  // False when the archive cannot be read through, holds a protected entry
  // or goes past the limits; files already written stay for the caller.
  virtual bool decompressFileTo(const std::string& folder, bool overWrite);
  virtual bool closeFile();

  void setLimits(const ArchiveLimits& limits) { limits_ = limits; }
  const ArchiveLimits& limits() const { return limits_; }

 protected:
  ArchiveLimits limits_;
};

class ArchiveCompressorFactory {
 public:
  // Null for a type it does not know.
  static std::unique_ptr<ArchiveCompressor> createCompressor(int type);
};

class ZipArchive : public ArchiveCompressor {
 public:
  ZipArchive() = default;
  ~ZipArchive() override;
  bool openFile(const std::string& path) override { return UnzipOpenFile(path); }
  bool decompressFileTo(const std::string& folder, bool overWrite) override { return UnzipFileTo(folder, overWrite); }
  bool closeFile() override { return UnzipCloseFile(); }

  bool UnzipOpenFile(const std::string& path);
  bool UnzipFileTo(const std::string& folder, bool overWrite);
  bool UnzipCloseFile();

 private:
  void* _unzFile = nullptr;
  std::string _zipFilePath;
  std::string _password;
};

class RarArchive : public ArchiveCompressor {
 public:
  RarArchive() = default;
  ~RarArchive() override;
  bool openFile(const std::string& path) override { return unrarOpenFile(path); }
  bool decompressFileTo(const std::string& folder, bool overWrite) override { return unrarFileTo(folder, overWrite); }
  bool closeFile() override { return unrarCloseFile(); }

  // Keeps the path; nothing is opened until a pass needs it.
  bool unrarOpenFile(const std::string& path);
  bool unrarFileTo(const std::string& folder, bool overWrite);
  bool unrarCloseFile() { return true; }
  // The entry names in archive order; false when the archive cannot be
  // read through.
  bool unrarListFiles(std::vector<std::string>* names);
  const std::string& filename() const { return filename_; }

 private:
  std::string filename_;
};

// The file name an entry is written under: its last path component ("\"
// counts as a separator), with control characters and bytes that are not
// UTF-8 made "_", cut to 255 bytes; empty when there is none to use ("",
// ".", "..").
std::string EntryFileName(const std::string& entryName);

// Names in natural order: runs of digits compare as numbers, the rest
// byte by byte with ASCII letters folded.
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace comic
