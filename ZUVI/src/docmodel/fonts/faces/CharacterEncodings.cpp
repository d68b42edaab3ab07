#include "fonts/faces/CharacterEncodings.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "util/TextConversion.h"

const wchar_t* const ENCODINGS_GROUP = L"Encodings";

namespace {
std::mutex g_bundleMutex;
std::shared_ptr<CharacterEncodings> g_EncodingsPtr;
}  // namespace

CharacterEncodings::CharacterEncodings(std::wstring resourcesDirectory)
    : resourcesDirectory_(std::move(resourcesDirectory)) {}

std::unique_ptr<std::istream> CharacterEncodings::_OpenResourceStream(const std::wstring& folder,
                                                                      const std::wstring& file) const {
  const std::filesystem::path path = std::filesystem::path(WideCharToUtf8(resourcesDirectory_)) /
                                     WideCharToUtf8(folder) / WideCharToUtf8(file);
  auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
  in->unsetf(std::ios::skipws);
  return in;
}

const CharacterEncodings::Encoding& CharacterEncodings::GetEncoding(const std::wstring& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = encodings_.find(name);
  if (found != encodings_.end()) return found->second;
  auto in = _OpenResourceStream(ENCODINGS_GROUP, name);
  Encoding& table = encodings_[name];
  while (in->good()) {
    unsigned char code[4];
    if (!in->read(reinterpret_cast<char*>(code), 4)) break;
    // A short last record keeps the value bytes that are there.
    unsigned char value[2] = {0, 0};
    in->read(reinterpret_cast<char*>(value), 2);
    const std::uint32_t c = std::uint32_t{code[0]} | std::uint32_t{code[1]} << 8 | std::uint32_t{code[2]} << 16 |
                            std::uint32_t{code[3]} << 24;
    table[c] = static_cast<wchar_t>(value[0] | value[1] << 8);
  }
  return table;
}

const CharacterEncodings::GlyphList& CharacterEncodings::GetAdobeSingleGlyphList() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!glyphList_.empty()) return glyphList_;
  auto in = _OpenResourceStream(ENCODINGS_GROUP, L"AdobeSingleGlyphList");
  // Read in one go and sized once: the first simple font of a process waits
  // for this list.
  std::ostringstream whole;
  whole << in->rdbuf();
  const std::string data = std::move(whole).str();
  // Each record ends with a line feed (a value byte may be one too).
  glyphList_.reserve(size_t(std::count(data.begin(), data.end(), '\n')) + 1);
  const char* it = data.data();
  const char* const end = it + data.size();
  while (it != end) {
    const char* equals = static_cast<const char*>(std::memchr(it, '=', size_t(end - it)));
    if (!equals) break;  // cut inside the name
    std::string name(it, equals);
    it = equals + 1;
    if (it == end) break;
    const auto high = static_cast<unsigned char>(*it++);
    if (it == end) break;  // cut inside the value
    const auto low = static_cast<unsigned char>(*it++);
    glyphList_[std::move(name)] = static_cast<std::uint16_t>(high << 8 | low);
    if (it == end) break;  // the end byte is missing: the record still counts
    ++it;
  }
  return glyphList_;
}

void ResourceBundle::InitResourceBundle(const std::wstring& resourcesDirectory) {
  auto fresh = std::make_shared<CharacterEncodings>(resourcesDirectory);
  std::lock_guard<std::mutex> lock(g_bundleMutex);
  g_EncodingsPtr = std::move(fresh);
}

void ResourceBundle::DoneResourceBundle() {
  std::shared_ptr<CharacterEncodings> old;
  std::lock_guard<std::mutex> lock(g_bundleMutex);
  old.swap(g_EncodingsPtr);
}

std::shared_ptr<CharacterEncodings> ResourceBundle::GetEncodingMap() {
  std::lock_guard<std::mutex> lock(g_bundleMutex);
  return g_EncodingsPtr;
}
