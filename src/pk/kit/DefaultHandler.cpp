/*
 * Maps a file extension to the desktop entry that opens it, by reading and editing mimeapps.list
 * files. A query goes from extension to MIME type, then through the files of ListFiles in order
 * until one names an entry, and that entry is turned back into an application identifier. A change
 * follows the same path the other way but touches just the user's file in the config folder, the
 * first one that queries look at, so a new choice wins over the later files. An empty string
 * stands for "none" between the steps. No state is kept: each call reads the environment and the
 * files again.
 */
#include "pk/DefaultHandler.h"

#include <QMimeDatabase>
#include <QMimeType>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "atomic-file/AtomicFile.h"
#include "pk/Foundation.h"
#include "pk/Responder.h"

namespace pk {

namespace {

constexpr const char kListName[] = "mimeapps.list";
constexpr const char kEntrySuffix[] = ".desktop";
// A mimeapps.list is a few kilobytes; anything past this is not one.
constexpr size_t kMaxListBytes = 1 << 20;

// Goes through unsigned char because std::tolower is undefined for negative values, which a plain
// char holds for bytes above 0x7F.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

std::string Home() {
  const char* h = std::getenv("HOME");
  return h ? h : "";
}

// An unset, empty or relative value gives the fallback, since the results are used as the start of
// absolute paths.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && v[0] == '/') ? std::string(v) : fallback;
}

// Empty parts are dropped: "a;;b;" gives a and b. ListFiles relies on this when it reads d[0].
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep))
    if (!part.empty()) out.push_back(part);
  return out;
}

std::string ConfigHome() { return EnvOr("XDG_CONFIG_HOME", Home() + "/.config"); }

// The files in the XDG order.
std::vector<std::string> ListFiles() {
  // The user's own file comes first. SetDefaultDesktopEntryForType writes this same path, so the
  // two must stay in step.
  std::vector<std::string> files = {ConfigHome() + "/" + kListName};
  for (const auto& d : Split(EnvOr("XDG_CONFIG_DIRS", "/etc/xdg"), ':'))
    if (d[0] == '/') files.push_back(d + "/" + kListName);
  files.push_back(EnvOr("XDG_DATA_HOME", Home() + "/.local/share") + "/applications/" + kListName);
  for (const auto& d : Split(EnvOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':'))
    if (d[0] == '/') files.push_back(d + "/applications/" + kListName);
  return files;
}

// A file that is text: no NUL, valid enough to keep line by line.
bool LooksLikeText(const std::string& text) { return text.find('\0') == std::string::npos; }

// Stripping \r as well lets lines of a file with CRLF endings compare equal to plain ones.
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The default list of the type in one file's text; false when absent.
bool DefaultIn(const std::string& text, const std::string& mimeType, std::string* entry) {
  bool inSection = false;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::string t = Trim(line);
    if (!t.empty() && t[0] == '[') {
      // Any other header switches the section off, so a type listed under another heading is not
      // taken for a default.
      inSection = t == kDefaultApplicationsSection;
      continue;
    }
    if (!inSection) continue;
    const size_t eq = t.find('=');
    if (eq == std::string::npos || Trim(t.substr(0, eq)) != mimeType) continue;
    // The value is a list in order of preference and the first name wins:
    // "application/pdf=a.desktop;b.desktop;" gives a.desktop.
    const auto entries = Split(Trim(t.substr(eq + 1)), ';');
    // A key with no value does not count as an answer: the search goes on to later lines and then
    // to the next file.
    if (entries.empty()) continue;
    *entry = entries.front();
    return true;
  }
  return false;
}

}  // namespace

std::string MimeTypeForExtension(const std::string& extension) {
  if (extension.empty() || extension.find('/') != std::string::npos) return {};
  const QMimeDatabase db;
  // MatchExtension judges by the name alone, so the made-up "file.pdf" need not exist and nothing
  // is opened.
  const QMimeType type = db.mimeTypeForFile(QString::fromStdString("file." + extension), QMimeDatabase::MatchExtension);
  // The default type is the catch-all for unknown names. Treating it as no type keeps an unknown
  // extension from setting a handler for all unknown data.
  if (!type.isValid() || type.isDefault()) return {};
  return type.name().toStdString();
}

std::string DesktopEntryForIdentifier(const std::string& id) {
  const std::string lower = Lower(id);
  // The platform viewer has no desktop entry. The empty result makes SetDefaultDesktopEntryForType
  // remove the user's line for the type.
  if (lower.empty() || lower == kPlatformViewerIdentifier) return {};
  if (lower == Lower(Application::BundleIdentifier())) return kOurDesktopEntry;
  // Desktop entries are plain names: nothing that walks folders.
  if (id.find('/') != std::string::npos || id.find('\n') != std::string::npos) return {};
  // Built from id, not from lower: file names are case-sensitive, so the caller's spelling has to
  // survive.
  return id + kEntrySuffix;
}

std::string IdentifierForDesktopEntry(const std::string& entry) {
  if (entry == kOurDesktopEntry) return Lower(Application::BundleIdentifier());
  // sizeof counts the closing NUL, hence the minus one. The size test below is strict, so a bare
  // ".desktop" is returned whole and not as an empty identifier.
  const size_t n = sizeof kEntrySuffix - 1;
  if (entry.size() > n && entry.compare(entry.size() - n, n, kEntrySuffix) == 0) return entry.substr(0, entry.size() - n);
  return entry;
}

std::string DefaultDesktopEntryForType(const std::string& mimeType) {
  if (mimeType.empty()) return {};
  for (const auto& file : ListFiles()) {
    std::string text;
    const int rc = atomic_file::ReadWholeFile(file, &text, kMaxListBytes);
    // A missing file or folder is normal here and hands the question to the next file.
    if (rc == ENOENT || rc == ENOTDIR) continue;
    // An unreadable file ends the search: a later file's answer could contradict what this one
    // says.
    if (rc != 0 || !LooksLikeText(text)) {
      Log("pk: " + file + " cannot be read: the default application reads as unset");
      return {};
    }
    std::string entry;
    if (DefaultIn(text, mimeType, &entry)) return entry;
  }
  return {};
}

bool SetDefaultDesktopEntryForType(const std::string& mimeType, const std::string& entry) {
  // These characters would break the line format: "=" ends the key, a bracket can look like a
  // header, and ";" would split one entry into two.
  if (mimeType.empty() || mimeType.find_first_of("=\n[]") != std::string::npos ||
      entry.find_first_of(";\n/") != std::string::npos)
    return false;
  const std::string folder = ConfigHome();
  const std::string file = folder + "/" + kListName;
  std::string text;
  const int rc = atomic_file::ReadWholeFile(file, &text, kMaxListBytes);
  // ENOENT leaves text empty and the file is created below. Other errors must stop here, or the
  // rewrite would replace the user's whole list with one line.
  if (rc != 0 && rc != ENOENT) {
    Log("pk: " + file + " cannot be read: the default application is left as it is");
    return false;
  }
  if (!LooksLikeText(text)) {
    Log("pk: " + file + " is not a text file: the default application is left as it is");
    return false;
  }
  // Line by line: only the type's line in the defaults section changes.
  std::vector<std::string> lines;
  {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
  }
  const std::string newLine = mimeType + "=" + entry + ";";
  bool inSection = false, done = false;
  // Where the first defaults section ends, as an index into lines; npos means no such section has
  // ended yet.
  size_t sectionEnd = std::string::npos;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string t = Trim(lines[i]);
    if (!t.empty() && t[0] == '[') {
      if (inSection && sectionEnd == std::string::npos) sectionEnd = i;
      inSection = t == kDefaultApplicationsSection;
      continue;
    }
    if (!inSection || done) continue;
    const size_t eq = t.find('=');
    if (eq == std::string::npos || Trim(t.substr(0, eq)) != mimeType) continue;
    if (entry.empty()) {
      lines.erase(lines.begin() + long(i));
      // Steps back so that the line which moved into this slot is not skipped. i is at least 1
      // here, because the section's header comes before it, so it cannot wrap.
      --i;
    } else {
      lines[i] = newLine;
    }
    done = true;
  }
  // A section that is last in the file has no following header to end it.
  if (inSection && sectionEnd == std::string::npos) sectionEnd = lines.size();
  if (!done && !entry.empty()) {
    if (sectionEnd == std::string::npos) {
      if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
      lines.push_back(kDefaultApplicationsSection);
      lines.push_back(newLine);
    } else {
      // At the end of the section's own lines, before any blank ones.
      size_t at = sectionEnd;
      while (at > 0 && Trim(lines[at - 1]).empty()) --at;
      lines.insert(lines.begin() + long(at), newLine);
    }
  }
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  // Nothing is written when the choice already stands. A last line without a newline gains one
  // above and so counts as a change.
  if (out == text) return true;
  const auto result = atomic_file::WriteAtomically(folder, file, file + ".orlopdf-new", out);
  if (!result.ok) Log("pk: " + result.failedPath + " cannot be written");
  return result.ok;
}

std::string DefaultApplicationForExtension(const std::string& extension) {
  const std::string entry = DefaultDesktopEntryForType(MimeTypeForExtension(extension));
  return entry.empty() ? std::string() : IdentifierForDesktopEntry(entry);
}

bool IsDefaultApplicationForExtension(const std::string& id, const std::string& extension) {
  const std::string current = DefaultApplicationForExtension(extension);
  return !current.empty() && current == id;
}

bool SetDefaultApplicationForExtension(const std::string& id, const std::string& extension) {
  const std::string type = MimeTypeForExtension(extension);
  const bool ok = !type.empty() && SetDefaultDesktopEntryForType(type, DesktopEntryForIdentifier(id));
  RefreshFileBrowser();
  return ok;
}

void RefreshFileBrowser() {}

}  // namespace pk
