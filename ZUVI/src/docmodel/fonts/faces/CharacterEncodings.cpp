#include "fonts/faces/CharacterEncodings.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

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

GlyphNameList::GlyphNameList(std::string data) : data_(std::move(data)) {
  // Offsets are 32-bit; a list that large is no glyph list.
  if (data_.size() > std::numeric_limits<std::uint32_t>::max()) {
    data_.clear();
    return;
  }
  const char* const begin = data_.data();
  const char* it = begin;
  const char* const end = it + data_.size();
  // Room for about as many records as a list of this size holds: growing
  // the list from nothing copied the whole of it a dozen times over.
  constexpr std::size_t kTypicalRecordBytes = 12;
  records_.reserve(data_.size() / kTypicalRecordBytes);
  while (it != end) {
    const char* equals = static_cast<const char*>(std::memchr(it, '=', size_t(end - it)));
    if (!equals) break;  // cut inside the name
    const auto offset = std::uint32_t(it - begin);
    const auto length = std::uint32_t(equals - it);
    it = equals + 1;
    if (it == end) break;
    const auto high = static_cast<unsigned char>(*it++);
    if (it == end) break;  // cut inside the value
    const auto low = static_cast<unsigned char>(*it++);
    records_.push_back({offset, length, static_cast<std::uint16_t>(high << 8 | low)});
    if (it == end) break;  // the end byte is missing: the record still counts
    ++it;
  }
  // The staged list comes sorted with each name once; any other is sorted
  // here, the last of equal names kept.
  const auto less = [this](const Record& a, const Record& b) { return NameOf(a) < NameOf(b); };
  if (std::adjacent_find(records_.begin(), records_.end(),
                         [&](const Record& a, const Record& b) { return !less(a, b); }) == records_.end())
    return;
  std::stable_sort(records_.begin(), records_.end(), less);
  std::vector<Record> unique;
  unique.reserve(records_.size());
  for (const Record& r : records_) {
    if (!unique.empty() && NameOf(unique.back()) == NameOf(r)) unique.back() = r;
    else unique.push_back(r);
  }
  records_ = std::move(unique);
}

std::optional<std::uint16_t> GlyphNameList::Find(std::string_view name) const {
  const auto it = std::lower_bound(records_.begin(), records_.end(), name,
                                   [this](const Record& r, std::string_view n) { return NameOf(r) < n; });
  if (it == records_.end() || NameOf(*it) != name) return std::nullopt;
  return it->value;
}

const CharacterEncodings::GlyphList& CharacterEncodings::GetAdobeSingleGlyphList() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!glyphList_.empty()) return glyphList_;
  auto in = _OpenResourceStream(ENCODINGS_GROUP, L"AdobeSingleGlyphList");
  // Read in one go and indexed, not copied name by name into a map: the
  // first simple font of a process waits for this list.
  std::string whole;
  if (in->seekg(0, std::ios::end)) {
    const std::streamoff size = in->tellg();
    if (size > 0 && in->seekg(0)) {
      whole.resize(static_cast<std::size_t>(size));
      in->read(whole.data(), size);
      whole.resize(static_cast<std::size_t>(in->gcount()));
    }
  }
  glyphList_ = GlyphNameList(std::move(whole));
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
