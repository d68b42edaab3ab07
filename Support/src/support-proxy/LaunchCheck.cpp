/*
 * Judges whether opening a file could start a program, and whether text holds control characters
 * or marks that change writing direction. CouldStartProgram looks at the file type first, then the
 * execute bits, then the name's ending and the first bytes. A file whose status cannot be read, or
 * that cannot be opened, counts as able to start.
 */
#include "support-proxy/launch_check.h"

#include <cctype>
#include <fstream>
#include <system_error>

namespace launch_check {

namespace {

namespace fs = std::filesystem;

const char* const kRunnableEndings[] = {".desktop", ".sh",  ".bash", ".py",  ".pl",  ".rb",       ".jar", ".exe",
                                        ".com",     ".bat", ".cmd",  ".msi", ".ps1", ".vbs", ".appimage", ".run"};

constexpr char32_t kDelete = 0x7F;
constexpr char32_t kFirstPrintable = 0x20;
constexpr char32_t kLastC1 = 0x9F;
constexpr char32_t kFirstBidiEmbedding = 0x202A;
constexpr char32_t kLastBidiEmbedding = 0x202E;
constexpr char32_t kFirstBidiIsolate = 0x2066;
constexpr char32_t kLastBidiIsolate = 0x2069;
constexpr char32_t kLeftToRightMark = 0x200E;
constexpr char32_t kRightToLeftMark = 0x200F;
constexpr char32_t kArabicLetterMark = 0x061C;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

bool HasControl(const std::wstring& text) {
  for (const wchar_t c : text) {
    // The unsigned form lets the range tests work on plain code points; tab and newline fall below
    // 0x20 and count as control characters too.
    const auto u = static_cast<char32_t>(c);
    if (u < kFirstPrintable || (u >= kDelete && u <= kLastC1) ||
        (u >= kFirstBidiEmbedding && u <= kLastBidiEmbedding) || (u >= kFirstBidiIsolate && u <= kLastBidiIsolate) ||
        u == kLeftToRightMark || u == kRightToLeftMark || u == kArabicLetterMark)
      return true;
  }
  return false;
}

bool HasRunnableEnding(const std::string& path) {
  const std::string lower = Lower(path);
  for (const char* ending : kRunnableEndings) {
    const std::string e(ending);
    // For "Run.SH" the last three of six characters, from offset 3, are compared with ".sh". The
    // size test comes first because the subtraction would wrap for a shorter name.
    if (lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0) return true;
  }
  return false;
}

bool HasProgramHeader(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return true;
  char head[4] = {0, 0, 0, 0};
  in.read(head, sizeof head);
  // A file may hold fewer than four bytes, so each signature is tested only when enough bytes were
  // read.
  const std::streamsize got = in.gcount();
  if (got >= 2 && head[0] == '#' && head[1] == '!') return true;
  if (got >= 2 && head[0] == 'M' && head[1] == 'Z') return true;
  if (got >= 4 && head[0] == '\x7f' && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') return true;
  return false;
}

bool CouldStartProgram(const fs::path& file) {
  std::error_code ec;
  // Links are not followed, so a symbolic link is not a regular file here and gives true whatever
  // it points to.
  const fs::file_status status = fs::symlink_status(file, ec);
  if (ec || !fs::is_regular_file(status)) return true;
  const auto anyExec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  if ((status.permissions() & anyExec) != fs::perms::none) return true;
  return HasRunnableEnding(file.string()) || HasProgramHeader(file);
}

}  // namespace launch_check
