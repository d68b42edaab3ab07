// One CMap (ISO 32000-1, 9.7.5 and 9.10.3): codespace ranges, character codes
// to CIDs, character codes to Unicode text, the writing mode and the
// character collection. It serves as the Encoding CMap and the collection CMap
// of composite fonts and as the ToUnicode map of any font. A character code is
// the string of its bytes, first byte first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Core {

class InputStream;
class PDFFile;
class PDFObject;
class PDFObjectDict;

// Most code entries (both tables together, bases included) one CMap may hold.
// The largest predefined CMap has about 123,000.
constexpr std::size_t kMaxCMapEntries = std::size_t(1) << 20;
// Deepest chain of base CMaps (usecmap, /UseCMap).
constexpr int kMaxCMapNesting = 16;
// Longest predefined CMap name looked up in the resources folder.
constexpr std::size_t kMaxCMapNameLength = 64;

struct CodeRangeHash {
  std::size_t operator()(const std::pair<std::string, std::string>& range) const {
    return std::hash<std::string>()(range.first) * 31 + std::hash<std::string>()(range.second);
  }
};

class FontCMap {
 public:
  using Code = std::string;
  using CodeRange = std::pair<Code, Code>;
  using CodeCid = std::pair<Code, std::uint32_t>;

  // Fills the CMap from a stream or a name (resolved by the caller). used: the
  // CMap is the base of another one, whose header values stand. False when
  // nothing could be read; what was filled before stays. Throws
  // Core::Exception for a damaged CMap text, an oversized CMap and a base
  // chain that is circular or too deep.
  bool Load(PDFObject* object, PDFFile& file, bool used);
  // Load of a name (Identity-H, Identity-V or a predefined CMap); the file,
  // when there is one, is told of a missing file of the extended pack.
  bool LoadNamed(const std::string& name, PDFFile* file, bool used);
  // The predefined CMap of that name as Load reads it, read once per
  // process and resources folder and shared from then on (read-only); null
  // when it does not load, which is not kept: the next file asks again and
  // hears the same notices. A null file hears none. Throws as Load does.
  static std::shared_ptr<const FontCMap> LoadShared(const std::string& name, PDFFile* file);
  // Whether the resources folder holds a file for the predefined CMap of
  // that name (a name Load would look up there), without reading it.
  static bool HasPredefined(const std::string& name);
  // Texts of a collection's map before it is read. Content keeps the text
  // of every glyph, but drawing reads none: a glyph of a font whose text
  // only its collection's map gives holds a stand-in instead, a value no
  // character has, and the map is read when that text is first asked for.
  // LaterNumber numbers a map's name for the stand-ins (kNoLaterNumber once
  // kLaterNumbers names have one); LaterText is the stand-in for a CID's
  // text in that map (0: none, for a CID above 0xFFFF or no number);
  // ReadLaterText the text it stands for, the map read through LoadShared
  // at the first call: the CID itself when the map does not load, as a
  // font without its collection reads it. Safe from any thread.
  static constexpr std::uint32_t kLaterNumbers = 16;
  static constexpr std::uint32_t kNoLaterNumber = kLaterNumbers;
  static std::uint32_t LaterNumber(const std::string& name);
  static wchar_t LaterText(std::uint32_t number, std::uint32_t cid);
  static bool IsLaterText(wchar_t value) { return (std::uint32_t(value) & ~kLaterTextMask) == kLaterTextBand; }
  static wchar_t ReadLaterText(wchar_t value);
  // The folder whose "CMap" folder holds the named CMaps: the document
  // model's resources folder once it has started (an empty value goes back to
  // the program's own resources). Set before documents load.
  static void SetResourcesDirectory(const std::wstring& directory);
  // file: the one told of missing base CMaps of the extended pack (null:
  // none is told).
  bool Parse(const std::shared_ptr<InputStream>& stream, PDFFile* file, bool used);
  void LoadCIDSystemInfo(PDFObject* object, PDFFile& file);
  void LoadRegistry(const PDFObjectDict& dict, PDFFile& file);
  void LoadOrdering(const PDFObjectDict& dict, PDFFile& file);
  void LoadSupplement(const PDFObjectDict& dict, PDFFile& file);
  void Clear();

  // Filled by the CMap parser.
  void AddCodeSpace(const Code& low, const Code& high);
  void AddCidChar(const Code& code, std::uint32_t cid);
  void AddNotDefChar(const Code& code, std::uint32_t cid);
  void AddCidRange(const Code& low, const Code& high, std::uint32_t cid);
  void AddNotDefRange(const Code& low, const Code& high, std::uint32_t cid);
  void AddUnicodeChar(const Code& code, const std::wstring& text);
  void AddUnicodeRange(const Code& low, const Code& high, const std::wstring& text);
  void AddUnicodeRange(const Code& low, const Code& high, const std::vector<std::wstring>& texts);

  std::vector<CodeCid> CidToGid(const Code& bytes) const;
  // The first code of bytes[0, size) as CidToGid splits it, and its CID:
  // the code's length, 0 when no code is left (an Identity CMap's odd last
  // byte). Without allocating once the code table is made.
  std::size_t ReadCode(const char* bytes, std::size_t size, std::uint32_t& cid) const;
  // Makes the tables that split and resolve codes of one and two bytes
  // without walking the codespace ranges (longer ranges still walk them).
  // Worth it for a CMap that splits every string shown, the Encoding of a
  // composite font; a later entry drops the tables.
  void MakeCodeTable();
  std::vector<const CodeRange*> MatchCode(std::uint8_t byte, std::size_t position,
                                          const std::vector<const CodeRange*>& candidates) const;
  std::vector<CodeCid> GetNotDefCidToGid(const Code& bytes) const;
  Code GidToCid(std::uint32_t cid) const;
  std::wstring CidToUnicode(const Code& code) const;
  wchar_t UIntCidToUnicode(std::uint32_t code) const;
  Code UnicodeToCid(wchar_t character) const;
  std::uint32_t UnicodeToUIntCid(wchar_t character) const;
  Code GetFirstCharCode() const;

  // Header values and tables, read-only.
  bool IsIdentity() const { return m_Identity; }
  const std::string& GetName() const { return m_Name; }
  const std::string& GetRegistry() const { return m_Registry; }
  const std::string& GetOrdering() const { return m_Ordering; }
  std::int32_t GetSupplement() const { return m_Supplement; }
  std::int32_t GetWritingMode() const { return m_WMode; }
  const std::unordered_set<CodeRange, CodeRangeHash>& GetCodeSpaces() const { return m_CodeSpaces; }
  const std::unordered_map<Code, std::uint32_t>& GetCidMap() const { return m_CidMap; }
  // The Unicode entries: how many, whether a code has one, and each of them
  // in turn, f(code, text), in no set order.
  std::size_t GetUnicodeEntries() const { return m_RunCodes + m_Unicode.size() + m_LongUnicode.size(); }
  bool HasUnicode(const Code& code) const;
  template <class F>
  void ForEachUnicode(F f) const {
    // Some callers walk a whole collection for one character: a text of
    // one unit is not made anew for each code.
    std::wstring unit(1, L'\0');
    for (std::size_t length = 0; length < m_UnicodeRuns.size(); ++length) {
      for (const UnicodeRun& run : m_UnicodeRuns[length]) {
        for (std::uint64_t value = run.first; value <= run.last; ++value) {
          const Code code = UnpackCode(std::uint64_t(length) << 32 | value);
          if (run.text & kPooledText) {
            f(code, TextOf(run, std::uint32_t(value)));
          } else {
            unit[0] = wchar_t(run.text + std::uint32_t(value - run.first));
            f(code, unit);
          }
        }
      }
    }
    for (const auto& [packed, text] : m_Unicode) f(UnpackCode(packed), TextOf(text));
    for (const auto& [code, text] : m_LongUnicode) f(code, text);
  }

  // The parser sets the header values of CMap text.
  void SetName(const std::string& name) { m_Name = name; }
  void SetRegistry(const std::string& registry) { m_Registry = registry; }
  void SetOrdering(const std::string& ordering) { m_Ordering = ordering; }
  void SetSupplement(std::int32_t supplement) { m_Supplement = supplement; }
  void SetWritingMode(std::int32_t mode) { m_WMode = mode; }

 private:
  // Stand-ins are kLaterTextBand with the number above the CID's 16 bits:
  // far above every character and every surrogate, in a band the texts of
  // sound maps never reach.
  static constexpr std::uint32_t kLaterTextBand = 0xFDC00000u;
  static constexpr std::uint32_t kLaterTextMask = 0x000FFFFFu;
  static constexpr unsigned kLaterCidBits = 16;
  static_assert(kLaterNumbers << kLaterCidBits <= kLaterTextMask + 1);

  bool LoadPredefined(const std::string& name, PDFFile* file, bool used);
  void CheckRoom() const;
  // ReadCode by walking the codespace ranges.
  std::size_t WalkCode(const char* bytes, std::size_t size, std::uint32_t& cid) const;

  struct CodeTable;

  bool m_Identity = false;
  std::string m_Name;
  std::string m_Registry;
  std::string m_Ordering;
  std::int32_t m_Supplement = 0;
  std::int32_t m_WMode = 0;
  std::unordered_set<CodeRange, CodeRangeHash> m_CodeSpaces;
  std::unordered_map<Code, std::uint32_t> m_CidMap;
  // The Unicode entries, kept small: a ToUnicode map lists a text for
  // every code a font uses (tens of thousands in a CJK font), and a
  // table of strings to strings cost about a hundred bytes an entry. A code
  // of up to four bytes is packed with its length (PackCode); a text of one
  // code unit is kept in place, any other in the pool (m_PoolUnits), the
  // entry holding its index with kPooledText set. Codes of more than four
  // bytes (no CID number can be read from them) are kept as they come.
  static constexpr std::uint32_t kPooledText = 0x80000000u;
  static constexpr std::size_t kPackedCodeBytes = 4;
  static std::uint64_t PackCode(const Code& code);
  static Code UnpackCode(std::uint64_t packed);
  // Codes a run apart whose texts go up a run apart in their last unit (a
  // bfrange, or neighbouring bfchar entries) share one entry holding the
  // text of its first code. A collection's map of 30,000 codes takes about
  // 14,000 runs of 12 bytes, where a hash node and its bucket took 40.
  struct UnicodeRun {
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t text;
  };
  // A text as an entry holds it, its last unit raised by step (modulo 2^32,
  // as a bfrange's texts go up); a run's text for one of its codes.
  std::wstring TextOf(std::uint32_t text, std::uint32_t step = 0) const {
    return text & kPooledText ? PooledText(text & ~kPooledText, step) : std::wstring(1, wchar_t(text + step));
  }
  std::wstring PooledText(std::size_t index, std::uint32_t step) const;
  std::wstring TextOf(const UnicodeRun& run, std::uint32_t value) const { return TextOf(run.text, value - run.first); }
  // The text of a packed code: from the entries added since the runs were
  // last packed, else from the runs (text and step as TextOf takes them).
  // False when the code has none.
  bool FindUnicode(std::uint64_t packed, std::uint32_t& text, std::uint32_t& step) const;
  // Whether text b is text a (as TextOf takes it) raised by one.
  bool FollowsOn(std::uint32_t a, std::uint32_t stepA, std::uint32_t b) const;
  // Moves the entries added since into the runs and lets go of their table.
  void PackUnicode();
  // Runs by code length (0 to kPackedCodeBytes), in code order, none
  // overlapping; read-only lookups binary-search them.
  std::array<std::vector<UnicodeRun>, kPackedCodeBytes + 1> m_UnicodeRuns;
  // Where to look in one length's runs. Codes that fill at least a third
  // of their span (a collection's CIDs) have a text each in texts, from
  // low on: a unit, kPooledText with the run's index, or kNoText. Sparser
  // ones are split from low on into blocks of 2^shift, about one a run;
  // starts[b] is the first run that ends in block b or after it. A binary
  // search of the whole list took some 50 ns a lookup where the hash table
  // it replaced took 4.
  struct RunIndex {
    std::uint32_t low = 0;
    std::uint32_t shift = 0;
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> texts;
  };
  static constexpr std::uint32_t kNoText = 0xFFFFFFFFu;
  std::array<RunIndex, kPackedCodeBytes + 1> m_RunIndex;
  static RunIndex IndexRuns(const std::vector<UnicodeRun>& runs);
  std::size_t m_RunCodes = 0;
  // Entries added since the runs were last packed (Parse packs them at its
  // end, and AddUnicodeChar whenever they pile up).
  std::unordered_map<std::uint64_t, std::uint32_t> m_Unicode;
  // Texts of other than one unit, end to end; text i ends at m_PoolEnds[i].
  // Packing keeps only the texts the runs start with.
  std::vector<wchar_t> m_PoolUnits;
  std::vector<std::uint32_t> m_PoolEnds;
  std::unordered_map<Code, std::wstring> m_LongUnicode;
  // What is being loaded right now (names and streams), to stop cycles.
  std::vector<std::string> m_Loading;
  // Made by MakeCodeTable, read-only after; shared by copies.
  std::shared_ptr<const CodeTable> m_CodeTable;
};

// A code's bytes read big-endian; throws "cid value too big" for five or more.
std::uint32_t _ByteStringToUInt(const std::string& code);
// Whether a predefined CMap name belongs to the extended language pack.
bool IsExtendedCMap(const std::string& name);
// Whether a CMap name taken from a file may be looked up in the resources
// folder: letters, digits, '-', '_', '.', not starting with '.', at most
// kMaxCMapNameLength bytes.
bool IsSafeCMapName(const std::string& name);

}  // namespace Core
