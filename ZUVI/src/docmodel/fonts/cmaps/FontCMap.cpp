#include "fonts/cmaps/FontCMap.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "fonts/cmaps/CMapParser.h"
#include "objects/PDFObject.h"
#include "support-proxy/path_helper.h"
#include "util/Exception.h"
#include "util/TextConversion.h"
#include "support-proxy/conv.h"

namespace Core {
namespace {

// Code of the errors this file raises (as the tokenizer's).
constexpr int kCMapErrorCode = 0;
// Fewest new Unicode entries worth packing into the runs before a parse ends.
constexpr std::size_t kFewestToPack = 4096;
// Fewest runs of one code length worth an index.
constexpr std::size_t kFewestIndexedRuns = 16;
// Longest stretch of runs walked one by one; longer ones are halved.
constexpr std::ptrdiff_t kLongestScan = 8;

std::mutex g_resourcesMutex;
std::wstring g_resourcesDirectory;

std::filesystem::path ResourcesDirectory() {
  {
    std::lock_guard<std::mutex> lock(g_resourcesMutex);
    if (!g_resourcesDirectory.empty()) return conv::WideToPath(g_resourcesDirectory);
  }
  return conv::WideToPath(PathHelper::GetCoreResourcesDirectory());
}

// A predefined CMap's file, read whole when opened and lent to the parser as
// one window. The parser's cursor takes its bytes from the windows a stream
// lends and reads a stream that lends none a byte a call: a collection's map
// (some 300 KB) took a file stream call per byte, and every drawing thread's
// first CJK font waited for it.
class FileStream : public InputStream {
 public:
  explicit FileStream(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    open_ = in.is_open();
    char block[kReadBlock];
    while (open_ && (in.read(block, sizeof block) || in.gcount() > 0))
      bytes_.insert(bytes_.end(), block, block + in.gcount());
  }
  bool IsOpen() const { return open_; }
  uint64_t Read(uint8_t* buffer, uint64_t length) override {
    const uint64_t n = std::min<uint64_t>(length, Left());
    if (n > 0) std::memcpy(buffer, bytes_.data() + pos_, std::size_t(n));
    pos_ += std::size_t(n);
    return n;
  }
  void Finalize() override {}
  bool Borrow(const uint8_t*& data, uint64_t& available) override {
    data = bytes_.data() + pos_;
    available = Left();
    return true;
  }
  void Consume(uint64_t n) override { pos_ += std::size_t(std::min<uint64_t>(n, Left())); }
  bool BorrowRest(const uint8_t*& data, uint64_t& available, uint64_t limit) override {
    return Borrow(data, available) && available <= limit;
  }

 private:
  static constexpr std::size_t kReadBlock = std::size_t(64) << 10;
  uint64_t Left() const { return uint64_t(bytes_.size() - pos_); }

  bool open_ = false;
  std::vector<uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Removes the key it pushed when the load it guards ends.
class LoadingGuard {
 public:
  LoadingGuard(std::vector<std::string>& loading, const std::string& key) : loading_(loading) {
    if (loading_.size() >= std::size_t(kMaxCMapNesting))
      throw Exception("CMap: base CMaps nested too deeply", kCMapErrorCode);
    if (std::find(loading_.begin(), loading_.end(), key) != loading_.end())
      throw Exception("CMap: circular base CMap " + key, kCMapErrorCode);
    loading_.push_back(key);
  }
  ~LoadingGuard() { loading_.pop_back(); }
  LoadingGuard(const LoadingGuard&) = delete;
  LoadingGuard& operator=(const LoadingGuard&) = delete;

 private:
  std::vector<std::string>& loading_;
};

std::uint8_t ByteAt(const std::string& code, std::size_t i) { return std::uint8_t(code[i]); }

// The high bound at a position; a high code shorter than the low code leaves
// the missing positions at the low code's byte.
std::uint8_t HighAt(const std::string& low, const std::string& high, std::size_t i) {
  return i < high.size() ? ByteAt(high, i) : ByteAt(low, i);
}

// The next code of the range walk: the last byte runs fastest, every byte
// stays within its own bounds and never wraps past 0xFF. False at the end.
bool NextCode(std::string& code, const std::string& low, const std::string& high) {
  if (code.empty()) return false;
  std::size_t pos = code.size() - 1;
  for (;;) {
    unsigned next = unsigned(ByteAt(code, pos)) + 1;
    if (next <= 0xFF && next <= HighAt(low, high, pos)) {
      code[pos] = char(next);
      return true;
    }
    if (pos == 0) return false;
    code[pos] = low[pos];
    --pos;
  }
}

// The next Unicode text of a bfrange: the last character goes up by one,
// carrying only when a character wraps from the largest 32-bit value. False
// when every character wrapped.
bool NextText(std::wstring& text) {
  if (text.empty()) return true;
  for (std::size_t i = text.size(); i-- > 0;) {
    std::uint32_t c = std::uint32_t(text[i]) + 1;
    text[i] = wchar_t(c);
    if (c != 0) return true;
  }
  return false;
}

}  // namespace

std::uint32_t _ByteStringToUInt(const std::string& code) {
  if (code.size() > 4) throw std::runtime_error("cid value too big");
  std::uint32_t value = 0;
  for (char c : code) value = (value << 8) | std::uint8_t(c);
  return std::uint64_t(code.size()) << 32 | value;
}

bool IsSafeCMapName(const std::string& name) {
  if (name.empty() || name.size() > kMaxCMapNameLength || name[0] == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
  });
}

bool FontCMap::Load(PDFObject* object, PDFFile& file, bool used) {
  if (!object) return false;
  if (object->GetType() == PDF_Obj_Stream) {
    auto* stream = static_cast<PDFObjectStream*>(object);
    LoadingGuard guard(m_Loading, "stream " + std::to_string(reinterpret_cast<std::uintptr_t>(stream)));
    const PDFObjectDict* dict = stream->GetDict();
    if (dict && !used) {
      if (auto* name = dict->FindDirectP<PDFObjectName>(file, "CMapName")) m_Name = name->GetName();
      if (PDFObject* info = dict->Find("CIDSystemInfo")) LoadCIDSystemInfo(info, file);
      if (auto* mode = dict->FindDirectP<PDFObjectInt>(file, "WMode")) m_WMode = std::int32_t(mode->GetInt());
    }
    if (dict) {
      if (PDFObject* base = dict->Find("UseCMap")) Load(base->GetDirectObj(file), file, true);
    }
    std::shared_ptr<InputStream> input = stream->OpenRead(file, Stream_Buffer_Decoded);
    if (!input) return false;
    return Parse(input, &file, used);
  }
  if (object->GetType() == PDF_Obj_Name)
    return LoadNamed(static_cast<PDFObjectName*>(object)->GetName(), &file, used);
  return false;
}

bool FontCMap::LoadNamed(const std::string& name, PDFFile* file, bool used) {
  if (!used) m_Name = name;
  if (name == "Identity-H" || name == "Identity-V") {
    m_Identity = true;
    if (name == "Identity-V") m_WMode = 1;
    return true;
  }
  return LoadPredefined(name, file, used);
}

std::shared_ptr<const FontCMap> FontCMap::LoadShared(const std::string& name, PDFFile* file) {
  // A collection's map is the same for every font of every document that
  // draws from the collection, and holds tens of thousands of entries.
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const FontCMap>> loaded;
  const std::string key = ResourcesDirectory().string() + '\n' + name;
  std::lock_guard<std::mutex> lock(mutex);
  if (auto it = loaded.find(key); it != loaded.end()) return it->second;
  auto cmap = std::make_shared<FontCMap>();
  if (!cmap->LoadNamed(name, file, false)) return nullptr;
  loaded.emplace(key, cmap);
  return cmap;
}

bool FontCMap::HasPredefined(const std::string& name) {
  if (!IsSafeCMapName(name)) return false;
  std::error_code error;
  return std::filesystem::is_regular_file(ResourcesDirectory() / "CMap" / name, error);
}

namespace {

// The names numbered for stand-ins, and each one's map once asked for.
struct LaterMaps {
  std::mutex lock;
  std::array<std::string, FontCMap::kLaterNumbers> names;
  std::uint32_t count = 0;
  // Null until read; the map read (held by LoadShared's table, which keeps
  // every map it read), or NotLoaded().
  std::array<std::atomic<const FontCMap*>, FontCMap::kLaterNumbers> maps{};
};

LaterMaps& Later() {
  static LaterMaps later;
  return later;
}

// Stands for a map that was asked for and did not load.
const FontCMap* NotLoaded() {
  static const FontCMap none;
  return &none;
}

}  // namespace

std::uint32_t FontCMap::LaterNumber(const std::string& name) {
  LaterMaps& later = Later();
  std::lock_guard<std::mutex> lock(later.lock);
  for (std::uint32_t number = 0; number < later.count; ++number)
    if (later.names[number] == name) return number;
  if (later.count == kLaterNumbers) return kNoLaterNumber;
  later.names[later.count] = name;
  return later.count++;
}

wchar_t FontCMap::LaterText(std::uint32_t number, std::uint32_t cid) {
  if (number >= kLaterNumbers || cid >> kLaterCidBits != 0) return 0;
  return wchar_t(kLaterTextBand | number << kLaterCidBits | cid);
}

wchar_t FontCMap::ReadLaterText(wchar_t value) {
  const std::uint32_t number = (std::uint32_t(value) & kLaterTextMask) >> kLaterCidBits;
  const std::uint32_t cid = std::uint32_t(value) & ((1u << kLaterCidBits) - 1);
  LaterMaps& later = Later();
  const FontCMap* map = later.maps[number].load(std::memory_order_acquire);
  if (!map) {
    std::string name;
    {
      std::lock_guard<std::mutex> lock(later.lock);
      if (number >= later.count) return value;
      name = later.names[number];
    }
    // Read outside the names' lock: LoadShared has its own, and two threads
    // reading at once get the same map.
    std::shared_ptr<const FontCMap> read;
    try {
      read = LoadShared(name, nullptr);
    } catch (const std::exception&) {
      // as a map that is not there
    }
    map = read ? read.get() : NotLoaded();
    later.maps[number].store(map, std::memory_order_release);
  }
  if (map == NotLoaded()) return wchar_t(cid);
  return map->UIntCidToUnicode(cid);
}

void FontCMap::SetResourcesDirectory(const std::wstring& directory) {
  std::lock_guard<std::mutex> lock(g_resourcesMutex);
  g_resourcesDirectory = directory;
}

bool FontCMap::LoadPredefined(const std::string& name, PDFFile* file, bool used) {
  // The name comes from the file and becomes a path: only plain names are
  // looked up, so that "../" or a device cannot be reached through it.
  if (!IsSafeCMapName(name)) return false;
  LoadingGuard guard(m_Loading, "name " + name);
  const std::filesystem::path path = ResourcesDirectory() / "CMap" / name;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    if (file && IsExtendedCMap(name)) file->m_ExtendedCMapMissing();
    return false;
  }
  auto stream = std::make_shared<FileStream>(path);
  if (!stream->IsOpen()) return false;
  return Parse(stream, file, used);
}

bool FontCMap::Parse(const std::shared_ptr<InputStream>& stream, PDFFile* file, bool used) {
  // A damaged map keeps what was read before the fault, packed as well.
  try {
    ParseCMap(stream, this, file, used);
  } catch (...) {
    PackUnicode();
    throw;
  }
  PackUnicode();
  return true;
}

void FontCMap::LoadCIDSystemInfo(PDFObject* object, PDFFile& file) {
  if (!object) return;
  if (auto* dict = object->GetDirect<PDFObjectDict>(file)) {
    LoadRegistry(*dict, file);
    LoadOrdering(*dict, file);
    LoadSupplement(*dict, file);
  }
}

void FontCMap::LoadRegistry(const PDFObjectDict& dict, PDFFile& file) {
  if (auto* s = dict.FindDirectP<PDFObjectString>(file, "Registry")) m_Registry = s->GetAsciiString();
}

void FontCMap::LoadOrdering(const PDFObjectDict& dict, PDFFile& file) {
  if (auto* s = dict.FindDirectP<PDFObjectString>(file, "Ordering")) m_Ordering = s->GetAsciiString();
}

void FontCMap::LoadSupplement(const PDFObjectDict& dict, PDFFile& file) {
  if (auto* n = dict.FindDirectP<PDFObjectNumber>(file, "Supplement")) m_Supplement = std::int32_t(n->GetInt());
}

void FontCMap::Clear() {
  m_Identity = false;
  m_Name.clear();
  m_Registry.clear();
  m_Ordering.clear();
  m_Supplement = 0;
  m_WMode = 0;
  m_CodeSpaces.clear();
  m_CidMap.clear();
  for (auto& runs : m_UnicodeRuns) std::vector<UnicodeRun>().swap(runs);
  for (auto& index : m_RunIndex) index = RunIndex();
  m_RunCodes = 0;
  std::unordered_map<std::uint64_t, std::uint32_t>().swap(m_Unicode);
  std::vector<wchar_t>().swap(m_PoolUnits);
  std::vector<std::uint32_t>().swap(m_PoolEnds);
  m_LongUnicode.clear();
  m_CodeTable.reset();
}

void FontCMap::CheckRoom() const {
  if (m_CidMap.size() + GetUnicodeEntries() >= kMaxCMapEntries)
    throw Exception("CMap: more than " + std::to_string(kMaxCMapEntries) + " code entries", kCMapErrorCode);
}

void FontCMap::AddCodeSpace(const Code& low, const Code& high) {
  if (m_CodeSpaces.size() >= kMaxCMapEntries) CheckRoom();
  m_CodeTable.reset();
  m_CodeSpaces.emplace(low, high);
}

void FontCMap::AddCidChar(const Code& code, std::uint32_t cid) {
  m_CodeTable.reset();
  auto it = m_CidMap.find(code);
  if (it != m_CidMap.end()) {
    it->second = cid;
    return;
  }
  CheckRoom();
  m_CidMap.emplace(code, cid);
}

void FontCMap::AddNotDefChar(const Code& code, std::uint32_t cid) { AddCidChar(code, cid); }

void FontCMap::AddCidRange(const Code& low, const Code& high, std::uint32_t cid) {
  Code code = low;
  do AddCidChar(code, cid++);
  while (NextCode(code, low, high));
}

void FontCMap::AddNotDefRange(const Code& low, const Code& high, std::uint32_t cid) {
  Code code = low;
  do AddCidChar(code, cid);
  while (NextCode(code, low, high));
}

std::uint64_t FontCMap::PackCode(const Code& code) {
  std::uint64_t value = 0;
  for (const char byte : code) value = value << 8 | std::uint8_t(byte);
  return std::uint64_t(code.size()) << 32 | value;
}

FontCMap::Code FontCMap::UnpackCode(std::uint64_t packed) {
  const std::size_t length = std::size_t(packed >> 32);
  Code code(length, '\0');
  for (std::size_t i = 0; i < length; ++i) code[length - 1 - i] = char((packed >> (8 * i)) & 0xFF);
  return code;
}

std::wstring FontCMap::PooledText(std::size_t index, std::uint32_t step) const {
  const std::size_t begin = index == 0 ? 0 : m_PoolEnds[index - 1];
  std::wstring units(m_PoolUnits.begin() + std::ptrdiff_t(begin), m_PoolUnits.begin() + m_PoolEnds[index]);
  if (step != 0 && !units.empty()) units.back() = wchar_t(std::uint32_t(units.back()) + step);
  return units;
}

bool FontCMap::FollowsOn(std::uint32_t a, std::uint32_t stepA, std::uint32_t b) const {
  if ((a & kPooledText) != (b & kPooledText)) return false;
  if (!(a & kPooledText)) return a + stepA + 1 == b;
  const std::wstring before = TextOf(a, stepA + 1);
  if (before.empty()) return false;
  const std::size_t index = b & ~kPooledText;
  const std::size_t begin = index == 0 ? 0 : m_PoolEnds[index - 1];
  return std::equal(before.begin(), before.end(), m_PoolUnits.begin() + std::ptrdiff_t(begin),
                    m_PoolUnits.begin() + m_PoolEnds[index]);
}

bool FontCMap::FindUnicode(std::uint64_t packed, std::uint32_t& text, std::uint32_t& step) const {
  step = 0;
  if (!m_Unicode.empty()) {
    if (auto it = m_Unicode.find(packed); it != m_Unicode.end()) {
      text = it->second;
      return true;
    }
  }
  const auto& runs = m_UnicodeRuns[std::size_t(packed >> 32)];
  const RunIndex& index = m_RunIndex[std::size_t(packed >> 32)];
  const auto value = std::uint32_t(packed);
  if (!index.texts.empty()) {
    if (value < index.low || value - index.low >= index.texts.size()) return false;
    const std::uint32_t entry = index.texts[value - index.low];
    if (entry == kNoText) return false;
    if (!(entry & kPooledText)) {
      text = entry;
      return true;
    }
    const UnicodeRun& run = runs[entry & ~kPooledText];
    text = run.text;
    step = value - run.first;
    return true;
  }
  auto from = runs.begin(), to = runs.end();
  if (!index.starts.empty()) {
    if (value < index.low) return false;
    const std::size_t block = (value - index.low) >> index.shift;
    if (block + 1 >= index.starts.size()) return false;
    // The run that holds the code, if one does, is the first to end at or
    // after it: not before this block's first, not after the next one's.
    from = runs.begin() + index.starts[block];
    to = runs.begin() + std::min<std::size_t>(index.starts[block + 1] + std::size_t(1), runs.size());
  }
  auto it = from;
  if (to - from > kLongestScan) {
    it = std::lower_bound(from, to, value, [](const UnicodeRun& run, std::uint32_t v) { return run.last < v; });
  } else {
    while (it != to && it->last < value) ++it;
  }
  if (it == to || it->first > value) return false;
  text = it->text;
  step = value - it->first;
  if (!(text & kPooledText)) text += std::exchange(step, 0);
  return true;
}

void FontCMap::PackUnicode() {
  if (m_Unicode.empty()) return;
  std::array<std::vector<UnicodeRun>, kPackedCodeBytes + 1> added;
  for (const auto& [packed, text] : m_Unicode)
    added[std::size_t(packed >> 32)].push_back({std::uint32_t(packed), std::uint32_t(packed), text});
  for (std::size_t length = 0; length < added.size(); ++length) {
    std::vector<UnicodeRun>& fresh = added[length];
    if (fresh.empty()) continue;
    std::sort(fresh.begin(), fresh.end(), [](const UnicodeRun& a, const UnicodeRun& b) { return a.first < b.first; });
    // Both lists are in code order and never share a code (a code keeps its
    // first text), so one merge keeps the order; neighbours join as they go.
    const std::vector<UnicodeRun>& old = m_UnicodeRuns[length];
    std::vector<UnicodeRun> merged;
    merged.reserve(old.size() + fresh.size());
    auto append = [&](const UnicodeRun& run) {
      if (!merged.empty()) {
        UnicodeRun& back = merged.back();
        if (back.last + 1 == run.first && FollowsOn(back.text, back.last - back.first, run.text)) {
          back.last = run.last;
          return;
        }
      }
      merged.push_back(run);
    };
    auto a = old.begin();
    auto b = fresh.begin();
    while (a != old.end() || b != fresh.end()) {
      if (b == fresh.end() || (a != old.end() && a->first < b->first))
        append(*a++);
      else
        append(*b++);
    }
    merged.shrink_to_fit();
    m_UnicodeRuns[length] = std::move(merged);
    m_RunIndex[length] = IndexRuns(m_UnicodeRuns[length]);
  }
  m_RunCodes += m_Unicode.size();
  std::unordered_map<std::uint64_t, std::uint32_t>().swap(m_Unicode);
  // The texts of codes that joined a run are the run's first text raised:
  // only the first texts stay in the pool.
  std::vector<wchar_t> units;
  std::vector<std::uint32_t> ends;
  for (auto& runs : m_UnicodeRuns) {
    for (UnicodeRun& run : runs) {
      if (!(run.text & kPooledText)) continue;
      const std::size_t index = run.text & ~kPooledText;
      const std::size_t begin = index == 0 ? 0 : m_PoolEnds[index - 1];
      units.insert(units.end(), m_PoolUnits.begin() + std::ptrdiff_t(begin), m_PoolUnits.begin() + m_PoolEnds[index]);
      run.text = kPooledText | std::uint32_t(ends.size());
      ends.push_back(std::uint32_t(units.size()));
    }
  }
  units.shrink_to_fit();
  ends.shrink_to_fit();
  m_PoolUnits = std::move(units);
  m_PoolEnds = std::move(ends);
}

FontCMap::RunIndex FontCMap::IndexRuns(const std::vector<UnicodeRun>& runs) {
  RunIndex index;
  // A few runs are searched whole.
  if (runs.size() < kFewestIndexedRuns) return index;
  index.low = runs.front().first;
  const std::uint64_t span = std::uint64_t(runs.back().last) - index.low;
  std::uint64_t codes = 0;
  for (const UnicodeRun& run : runs) codes += std::uint64_t(run.last - run.first) + 1;
  if (span < 3 * codes) {
    index.texts.assign(std::size_t(span) + 1, kNoText);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const UnicodeRun& run = runs[i];
      for (std::uint64_t value = run.first; value <= run.last; ++value)
        index.texts[std::size_t(value - index.low)] =
            run.text & kPooledText ? kPooledText | std::uint32_t(i) : run.text + std::uint32_t(value - run.first);
    }
    return index;
  }
  const std::uint64_t blocks = runs.size();
  while ((span >> index.shift) + 1 > blocks) ++index.shift;
  const std::size_t count = std::size_t(span >> index.shift) + 1;
  index.starts.reserve(count + 1);
  std::size_t run = 0;
  for (std::size_t block = 0; block < count; ++block) {
    const std::uint64_t start = index.low + (std::uint64_t(block) << index.shift);
    while (run < runs.size() && runs[run].last < start) ++run;
    index.starts.push_back(std::uint32_t(run));
  }
  index.starts.push_back(std::uint32_t(runs.size()));
  return index;
}

bool FontCMap::HasUnicode(const Code& code) const {
  std::uint32_t text = 0, step = 0;
  return code.size() > kPackedCodeBytes ? m_LongUnicode.count(code) != 0 : FindUnicode(PackCode(code), text, step);
}

void FontCMap::AddUnicodeChar(const Code& code, const std::wstring& text) {
  // The first text given a code stands.
  if (HasUnicode(code)) return;
  CheckRoom();
  if (code.size() > kPackedCodeBytes) {
    m_LongUnicode.emplace(code, text);
    return;
  }
  // Packing costs a pass over the runs: it waits until the new entries are
  // a fair share of them.
  if (m_Unicode.size() >= std::max(kFewestToPack, m_RunCodes / 2)) PackUnicode();
  if (text.size() == 1 && std::uint32_t(text[0]) < kPooledText) {
    m_Unicode.emplace(PackCode(code), std::uint32_t(text[0]));
    return;
  }
  m_Unicode.emplace(PackCode(code), kPooledText | std::uint32_t(m_PoolEnds.size()));
  m_PoolUnits.insert(m_PoolUnits.end(), text.begin(), text.end());
  m_PoolEnds.push_back(std::uint32_t(m_PoolUnits.size()));
}

void FontCMap::AddUnicodeRange(const Code& low, const Code& high, const std::wstring& text) {
  Code code = low;
  std::wstring current = text;
  do {
    AddUnicodeChar(code, current);
    if (!NextText(current)) return;
  } while (NextCode(code, low, high));
}

void FontCMap::AddUnicodeRange(const Code& low, const Code& high, const std::vector<std::wstring>& texts) {
  Code code = low;
  for (const std::wstring& text : texts) {
    AddUnicodeChar(code, text);
    if (!NextCode(code, low, high)) return;
  }
}

std::vector<const FontCMap::CodeRange*> FontCMap::MatchCode(
    std::uint8_t byte, std::size_t position, const std::vector<const CodeRange*>& candidates) const {
  std::vector<const CodeRange*> matches;
  for (const CodeRange* range : candidates) {
    const Code& low = range->first;
    if (low.size() > position && byte >= ByteAt(low, position) && byte <= HighAt(low, range->second, position))
      matches.push_back(range);
  }
  return matches;
}

// Per first byte: no codespace range starts with it (a code of that byte
// alone, CID 0), every range that does is one byte long, some are two bytes
// long (the second byte decides), or some are longer (the ranges are walked).
struct FontCMap::CodeTable {
  enum Lead : std::uint8_t { kUnmatched = 0, kOneByte = 1, kTwoBytes = 2, kLonger = 3 };
  // The second bytes that make a two-byte code after a first byte, with the
  // CIDs of those codes.
  struct Row {
    std::array<bool, 256> pair{};
    std::array<std::uint32_t, 256> cid{};
  };
  std::array<std::uint8_t, 256> lead{};
  // The CID of the one-byte code of each first byte some range starts with.
  std::array<std::uint32_t, 256> single{};
  std::array<std::uint16_t, 256> row{};
  std::vector<Row> rows;
};

void FontCMap::MakeCodeTable() {
  m_CodeTable.reset();
  if (m_Identity) return;
  auto table = std::make_shared<CodeTable>();
  for (unsigned first = 0; first < 256; ++first) {
    bool any = false, two = false, longer = false;
    for (const CodeRange& range : m_CodeSpaces) {
      const Code& low = range.first;
      if (low.empty() || first < ByteAt(low, 0) || first > HighAt(low, range.second, 0)) continue;
      any = true;
      if (low.size() == 2) two = true;
      if (low.size() > 2) longer = true;
    }
    if (!any) continue;
    const auto single = m_CidMap.find(Code(1, char(first)));
    table->single[first] = single == m_CidMap.end() ? 0 : single->second;
    if (longer) {
      table->lead[first] = CodeTable::kLonger;
      continue;
    }
    if (!two) {
      table->lead[first] = CodeTable::kOneByte;
      continue;
    }
    table->lead[first] = CodeTable::kTwoBytes;
    table->row[first] = std::uint16_t(table->rows.size());
    CodeTable::Row& row = table->rows.emplace_back();
    for (const CodeRange& range : m_CodeSpaces) {
      const Code& low = range.first;
      if (low.size() != 2 || first < ByteAt(low, 0) || first > HighAt(low, range.second, 0)) continue;
      for (unsigned second = ByteAt(low, 1); second <= HighAt(low, range.second, 1); ++second) row.pair[second] = true;
    }
  }
  for (const auto& [code, cid] : m_CidMap) {
    if (code.size() != 2 || table->lead[ByteAt(code, 0)] != CodeTable::kTwoBytes) continue;
    table->rows[table->row[ByteAt(code, 0)]].cid[ByteAt(code, 1)] = cid;
  }
  m_CodeTable = std::move(table);
}

std::size_t FontCMap::ReadCode(const char* bytes, std::size_t size, std::uint32_t& cid) const {
  if (size == 0) return 0;
  const auto first = std::uint8_t(bytes[0]);
  if (m_Identity) {
    if (size < 2) return 0;
    cid = std::uint32_t(first) * 256 + std::uint8_t(bytes[1]);
    return 2;
  }
  if (!m_CodeTable) return WalkCode(bytes, size, cid);
  const CodeTable& table = *m_CodeTable;
  switch (table.lead[first]) {
    case CodeTable::kUnmatched:
      cid = 0;
      return 1;
    case CodeTable::kOneByte:
      cid = table.single[first];
      return 1;
    case CodeTable::kTwoBytes: {
      const CodeTable::Row& row = table.rows[table.row[first]];
      if (size < 2 || !row.pair[std::uint8_t(bytes[1])]) {
        cid = table.single[first];
        return 1;
      }
      cid = row.cid[std::uint8_t(bytes[1])];
      return 2;
    }
    default:
      return WalkCode(bytes, size, cid);
  }
}

std::size_t FontCMap::WalkCode(const char* bytes, std::size_t size, std::uint32_t& cid) const {
  std::vector<const CodeRange*> candidates;
  candidates.reserve(m_CodeSpaces.size());
  for (const CodeRange& range : m_CodeSpaces) candidates.push_back(&range);
  std::size_t accepted = 0;
  while (accepted < size) {
    std::vector<const CodeRange*> narrowed = MatchCode(std::uint8_t(bytes[accepted]), accepted, candidates);
    if (narrowed.empty()) break;
    candidates = std::move(narrowed);
    ++accepted;
  }
  if (accepted == 0) {
    cid = 0;
    return 1;
  }
  auto it = m_CidMap.find(Code(bytes, accepted));
  cid = it == m_CidMap.end() ? 0 : it->second;
  return accepted;
}

std::vector<FontCMap::CodeCid> FontCMap::CidToGid(const Code& bytes) const {
  std::vector<CodeCid> result;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::uint32_t cid = 0;
    const std::size_t length = ReadCode(bytes.data() + start, bytes.size() - start, cid);
    if (length == 0) break;
    result.emplace_back(bytes.substr(start, length), cid);
    start += length;
  }
  return result;
}

std::vector<FontCMap::CodeCid> FontCMap::GetNotDefCidToGid(const Code& bytes) const { return {{bytes, 0}}; }

FontCMap::Code FontCMap::GidToCid(std::uint32_t cid) const {
  if (m_Identity) return Code{char((cid / 256) % 256), char(cid % 256)};
  for (const auto& [code, value] : m_CidMap)
    if (value == cid) return code;
  return {};
}

std::wstring FontCMap::CidToUnicode(const Code& code) const {
  if (m_Identity) {
    if (code.empty()) return {};
    unsigned second = code.size() > 1 ? ByteAt(code, 1) : 0;
    return std::wstring(1, wchar_t(unsigned(ByteAt(code, 0)) * 256 + second));
  }
  if (code.size() > kPackedCodeBytes) {
    auto it = m_LongUnicode.find(code);
    return it == m_LongUnicode.end() ? std::wstring() : it->second;
  }
  std::uint32_t text = 0, step = 0;
  return FindUnicode(PackCode(code), text, step) ? TextOf(text, step) : std::wstring();
}

wchar_t FontCMap::UIntCidToUnicode(std::uint32_t number) const {
  if (m_Identity) return wchar_t(number & 0xFFFF);
  // The codes of the number, two bytes first (the collections' CIDs), each
  // looked up directly: a walk of the whole map per character made pages of
  // CJK text take minutes. A code too long for a number fails as reading it
  // does.
  if (!m_LongUnicode.empty()) throw std::runtime_error("cid value too big");
  for (std::size_t length : {2u, 1u, 3u, 4u}) {
    if (length < 4 && (number >> (8 * length)) != 0) continue;
    std::uint32_t text = 0, step = 0;
    if (!FindUnicode(std::uint64_t(length) << 32 | number, text, step)) continue;
    if (!(text & kPooledText)) return wchar_t(text);
    return FirstCharacter(TextOf(text, step));
  }
  return 0;
}

FontCMap::Code FontCMap::UnicodeToCid(wchar_t character) const {
  if (m_Identity) {
    std::uint32_t c = std::uint32_t(character) & 0xFFFF;
    return Code{char(c >> 8), char(c & 0xFF)};
  }
  // A character outside the Basic Multilingual Plane is mapped as its
  // surrogate pair.
  const std::wstring units = CharacterUnits(character);
  const bool single = units.size() == 1 && std::uint32_t(units[0]) < kPooledText;
  for (std::size_t length = 0; length < m_UnicodeRuns.size(); ++length) {
    for (const UnicodeRun& run : m_UnicodeRuns[length]) {
      std::uint64_t value = 0;
      if (single) {
        if (run.text & kPooledText || std::uint32_t(units[0]) < run.text ||
            std::uint32_t(units[0]) - run.text > run.last - run.first)
          continue;
        value = run.first + (std::uint32_t(units[0]) - run.text);
      } else {
        if (!(run.text & kPooledText)) continue;
        const std::wstring head = TextOf(run.text);
        if (head.size() != units.size() || !std::equal(units.begin(), units.end() - 1, head.begin())) continue;
        const std::uint32_t step = std::uint32_t(units.back()) - std::uint32_t(head.back());
        if (step > run.last - run.first) continue;
        value = run.first + step;
      }
      return UnpackCode(std::uint64_t(length) << 32 | value);
    }
  }
  if (single) {
    for (const auto& [packed, text] : m_Unicode)
      if (text == std::uint32_t(units[0])) return UnpackCode(packed);
  } else {
    for (const auto& [packed, text] : m_Unicode)
      if (text & kPooledText && TextOf(text) == units) return UnpackCode(packed);
  }
  for (const auto& [code, text] : m_LongUnicode)
    if (text == units) return code;
  return {};
}

std::uint32_t FontCMap::UnicodeToUIntCid(wchar_t character) const {
  return _ByteStringToUInt(UnicodeToCid(character));
}

FontCMap::Code FontCMap::GetFirstCharCode() const {
  if (m_Identity) return Code(2, '\0');
  return m_CidMap.empty() ? Code() : m_CidMap.begin()->first;
}

}  // namespace Core
