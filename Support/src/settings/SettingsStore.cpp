/*
 * Turns a tree of settings sections into JSON text and back, and keeps one such tree in step with
 * its file. Reading first tries a strict scanner that builds the tree directly; when that gives no
 * answer, the text goes through a JSON document, which either yields a tree or throws with the
 * reason. ScopeStore loads the file on first use and gives each change a number. A save copies the
 * tree to text under the tree's lock, then writes the file with that lock released. The save lock
 * is taken before the tree lock, and callers collect log lines instead of logging under a lock.
 */
#include "SettingsStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

#include "atomic-file/AtomicFile.h"
#include "service-common/service_object.h"
#include "support-proxy/conv.h"

namespace settings_store {

using nlohmann::json;

namespace {

// Both readers compare this text and the version exactly. A file with another value counts as
// damaged and is moved aside on load, so changing either one alone drops existing settings.
constexpr const char* kFormat = "OrloPDF settings";
constexpr int kVersion = 1;
// Each section level is an object inside an array inside an object.
constexpr size_t kMaxJsonDepth = 3 * kMaxSectionDepth + 8;

std::wstring Widen(const std::string& s) { return conv::a2w(s); }

std::wstring ErrnoText(int err) { return Widen(std::strerror(err)); }

// ---- lossless text encoding ----

bool IsScalarValue(wchar_t c) {
  // Where wchar_t is signed, the cast turns a negative value into a huge one, so it fails the
  // range test too.
  const auto u = static_cast<uint32_t>(c);
  return u < 0x110000 && (u < 0xD800 || u > 0xDFFF);
}

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // For example 0x20AC gives E2, 82, AC: the top 4 bits, then two groups of 6.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Text that is valid Unicode is written as a JSON string; anything else (a
// lone surrogate, say) as the array of its character codes, so every stored
// text reads back as it was written.
json EncodeText(const std::wstring& text) {
  // The two forms are never mixed, so one bad character switches the whole text to codes. An empty
  // text stays a string.
  bool scalar = true;
  for (wchar_t c : text) scalar = scalar && IsScalarValue(c);
  if (!scalar) {
    // For example the letter A followed by 0xD800 becomes [65, 55296].
    json units = json::array();
    for (wchar_t c : text) units.push_back(static_cast<uint32_t>(c));
    return units;
  }
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) AppendUtf8(out, static_cast<uint32_t>(c));
  return out;
}

// The parser has checked that strings are valid UTF-8.
std::wstring DecodeUtf8(const std::string& s) {
  std::wstring out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    uint32_t c = b;
    size_t n = 0;
    // The lead byte gives n, the count of bytes that follow, and the first bits of c. E2 82 AC
    // starts with c = 2 and n = 2, and the loop below shifts in 6 bits per byte to reach 0x20AC.
    if (b >= 0xF0) c = b & 0x07, n = 3;
    else if (b >= 0xE0) c = b & 0x0F, n = 2;
    else if (b >= 0xC0) c = b & 0x1F, n = 1;
    // Keeps s[i + k] inside the string: the last byte of the sequence is at i + n, which must be
    // below the size.
    if (n && i + n >= s.size()) throw std::runtime_error("truncated UTF-8 sequence");
    for (size_t k = 1; k <= n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(static_cast<wchar_t>(c));
    i += n + 1;
  }
  return out;
}

// Inverse of EncodeText. Codes from an array are taken as they are, surrogates included, since the
// array form exists for exactly those texts.
std::wstring DecodeText(const json& j) {
  if (j.is_string()) return DecodeUtf8(j.get_ref<const std::string&>());
  if (!j.is_array()) throw std::runtime_error("a text is neither a string nor a list of character codes");
  std::wstring out;
  out.reserve(j.size());
  for (const json& u : j) {
    // The JSON parser stores whole numbers without a minus sign as unsigned, so -1 and 1.0 are
    // refused here. The upper bound keeps the conversion to 32 bits from dropping bits.
    if (!u.is_number_unsigned() || u.get<uint64_t>() > 0xFFFFFFFFu) throw std::runtime_error("bad character code");
    out.push_back(static_cast<wchar_t>(u.get<uint32_t>()));
  }
  return out;
}

// Two lowercase digits per byte, high half first, so 0x0A becomes "0a" and no bytes give an empty
// string. BytesOf reverses it.
std::string HexOf(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// Answers -1 for anything else. Accepts both cases, although HexOf writes lowercase.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Throws on bad input. QuickReader::Value must therefore check the digits itself before calling
// this.
std::vector<uint8_t> BytesOf(const std::string& hex) {
  if (hex.size() % 2) throw std::runtime_error("odd number of hexadecimal digits");
  std::vector<uint8_t> out(hex.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    const int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) throw std::runtime_error("bad hexadecimal digit");
    // For example "3f" gives 3 << 4 | 15 = 63.
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return out;
}

// ---- tree <-> JSON ----

json EncodeValue(const std::wstring& key, const StoredValue& v) {
  // The type number is stored beside the value because the reader chooses the field to fill from
  // it.
  json j = {{"key", EncodeText(key)}, {"type", v.type}};
  switch (v.type) {
    case 1: j["value"] = v.i; break;
    case 2: j["value"] = v.u; break;
    case 3: j["value"] = EncodeText(v.text); break;
    // This is the form of type 4. Reading accepts types 1 to 4 only, so a value put in the tree
    // must have one of those.
    default: j["value"] = HexOf(v.bytes); break;
  }
  return j;
}

// Adds to an object the caller has begun, so the root can carry the format and version and a child
// its name beside the same two arrays. Recurses once per section level; each child pointer must be
// non-null.
void EncodeSection(const Section& s, json& into) {
  json values = json::array();
  for (const auto& [key, v] : s.values) values.push_back(EncodeValue(key, v));
  json sections = json::array();
  for (const auto& [name, child] : s.children) {
    json c = {{"name", EncodeText(name)}};
    EncodeSection(*child, c);
    sections.push_back(std::move(c));
  }
  into["values"] = std::move(values);
  into["sections"] = std::move(sections);
}

// The reference points into the given object, which must outlive it.
const json& Member(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) throw std::runtime_error(std::string("missing \"") + name + "\"");
  return *it;
}

// Fills only the field that belongs to the type; the others keep their zero or empty defaults, so
// comparing two StoredValues is not upset by leftovers.
StoredValue DecodeValue(const json& j) {
  StoredValue v;
  const json& type = Member(j, "type");
  const json& value = Member(j, "value");
  if (!type.is_number_integer()) throw std::runtime_error("bad value type");
  v.type = type.get<int32_t>();
  switch (v.type) {
    case 1:
      if (!value.is_number_integer() || value.get<int64_t>() < INT32_MIN || value.get<int64_t>() > INT32_MAX)
        throw std::runtime_error("bad integer value");
      v.i = value.get<int32_t>();
      break;
    case 2:
      // A negative number is not stored as unsigned and fails the first test; 4294967295 is the
      // largest that passes.
      if (!value.is_number_unsigned() || value.get<uint64_t>() > UINT32_MAX)
        throw std::runtime_error("bad unsigned value");
      v.u = value.get<uint32_t>();
      break;
    case 3: v.text = DecodeText(value); break;
    case 4:
      if (!value.is_string()) throw std::runtime_error("bad byte value");
      v.bytes = BytesOf(value.get_ref<const std::string&>());
      break;
    default: throw std::runtime_error("unknown value type");
  }
  return v;
}

// May throw with s partly filled; ParseFully then drops the whole tree.
void DecodeSection(const json& j, Section& s) {
  if (!j.is_object()) throw std::runtime_error("a section is not an object");
  const json& values = Member(j, "values");
  const json& sections = Member(j, "sections");
  if (!values.is_array() || !sections.is_array()) throw std::runtime_error("bad section");
  for (const json& v : values) {
    if (!v.is_object()) throw std::runtime_error("a value is not an object");
    // When a key occurs twice, the later value wins. QuickReader::Value does the same, which keeps
    // the two readings equal.
    s.values[DecodeText(Member(v, "key"))] = DecodeValue(v);
  }
  for (const json& c : sections) {
    if (!c.is_object()) throw std::runtime_error("a section is not an object");
    auto child = std::make_unique<Section>();
    DecodeSection(c, *child);
    // A repeated section name replaces the earlier section whole; the two are not merged.
    s.children[DecodeText(Member(c, "name"))] = std::move(child);
  }
}

// ---- the quick reading ----

// Reads the layout Serialize writes, straight into the tree. Every answer is
// either the tree the JSON document would give or "not sure" (false), never
// a third thing: numbers are only integers of up to 18 digits, strings only
// valid UTF-8 without escaped surrogates, objects only the members this
// layout has, each once, and sections at most kMaxSectionDepth deep.
class QuickReader {
 public:
  // Keeps pointers into the text without copying it, so the text must outlive the reader.
  explicit QuickReader(const std::string& text) : p_(text.data()), end_(text.data() + text.size()) {}

  std::unique_ptr<Section> Root() {
    auto root = std::make_unique<Section>();
    bool format = false, version = false, values = false, sections = false;
    // Members may come in any order. A repeated one finds its flag already set, drops through to
    // the final return false and ends the quick reading.
    const bool read = Object([&](std::string_view name) {
      if (name == "format" && !format) {
        std::string text;
        return format = String(text) && text == kFormat;
      }
      if (name == "version" && !version) {
        Integer n;
        return version = Number(n) && !n.negative && n.magnitude == uint64_t(kVersion);
      }
      if (name == "values" && !values) return values = Values(*root);
      // The root's own children are at depth 1, the same count SplitSection uses for path names.
      if (name == "sections" && !sections) return sections = Sections(*root, 1);
      return false;
    });
    // Skips the newline Serialize puts at the end; anything else left over makes the answer null.
    Space();
    if (!read || !format || !version || !values || !sections || p_ != end_) return nullptr;
    return root;
  }

 private:
  // The sign is kept apart so that each type can apply its own range once it is known.
  struct Integer {
    bool negative = false;
    uint64_t magnitude = 0;
  };
  // A value member's value, read before its type may be known.
  struct RawValue {
    enum Kind { kNone, kString, kInteger, kCodes } kind = kNone;
    std::string text;
    Integer integer;
    std::wstring codes;
  };
  // The largest 18-digit number, 999999999999999999, is below 2^63, so an accepted magnitude also
  // fits int64_t with either sign.
  static constexpr int kMaxDigits = 18;

  void Space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }
  // On a mismatch only white space has been passed, so the caller can go on to test for another
  // character.
  bool Take(char c) {
    Space();
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  bool Peek(char c) {
    Space();
    return p_ != end_ && *p_ == c;
  }

  // { "name": value, ... } with member(name) reading each value.
  template <class F>
  bool Object(F&& member) {
    if (!Take('{')) return false;
    if (Take('}')) return true;
    // One buffer serves all names of this object, so the view given to member is good only until
    // the next name is read.
    std::string name;
    do {
      // After a comma another name must follow, so a trailing comma before the closing brace fails
      // here.
      if (!String(name) || !Take(':') || !member(std::string_view(name))) return false;
    } while (Take(','));
    return Take('}');
  }
  // [ item, ... ] with item() reading each.
  template <class F>
  bool Array(F&& item) {
    if (!Take('[')) return false;
    if (Take(']')) return true;
    do {
      if (!item()) return false;
    } while (Take(','));
    return Take(']');
  }

  // One well-formed UTF-8 sequence at p_ appended to out.
  bool Utf8Sequence(std::string& out) {
    const auto b = static_cast<unsigned char>(*p_);
    int more = 0;
    // The lead byte narrows the range of the second byte. E0 80 80 (overlong) fails because 80 is
    // below A0, ED A0 80 (a surrogate) because A0 is above 9F, and F4 90 80 80 (above 0x10FFFF)
    // because 90 is above 8F.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) more = 1;
    else if (b == 0xE0) more = 2, lo = 0xA0;
    else if (b >= 0xE1 && b <= 0xEC) more = 2;
    else if (b == 0xED) more = 2, hi = 0x9F;
    else if (b >= 0xEE && b <= 0xEF) more = 2;
    else if (b == 0xF0) more = 3, lo = 0x90;
    else if (b >= 0xF1 && b <= 0xF3) more = 3;
    else if (b == 0xF4) more = 3, hi = 0x8F;
    else return false;
    // The sequence takes more + 1 bytes, so exactly more bytes left is still too few.
    if (end_ - p_ <= more) return false;
    for (int k = 1; k <= more; ++k) {
      const auto c = static_cast<unsigned char>(p_[k]);
      if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return false;
    }
    out.append(p_, size_t(more) + 1);
    p_ += more + 1;
    return true;
  }

  bool String(std::string& out) {
    out.clear();
    if (!Take('"')) return false;
    while (p_ < end_) {
      // Plain ASCII is appended in runs; the loop stops only for the closing quote, a backslash, a
      // control character, a non-ASCII byte or the end of the text.
      const char* run = p_;
      while (p_ < end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20 &&
             static_cast<unsigned char>(*p_) < 0x80)
        ++p_;
      out.append(run, size_t(p_ - run));
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      // JSON allows control characters in a string only as escapes.
      if (c < 0x20) return false;
      if (c >= 0x80) {
        if (!Utf8Sequence(out)) return false;
        continue;
      }
      // A backslash.
      if (end_ - p_ < 2) return false;
      const char e = p_[1];
      p_ += 2;
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          if (end_ - p_ < 4) return false;
          uint32_t u = 0;
          for (int k = 0; k < 4; ++k) {
            const int d = HexDigit(p_[k]);
            if (d < 0) return false;
            u = u << 4 | uint32_t(d);
          }
          p_ += 4;
          // Surrogate pairs are left to the JSON document.
          if (u >= 0xD800 && u <= 0xDFFF) return false;
          AppendUtf8(out, u);
          break;
        }
        default: return false;
      }
    }
    return false;
  }

  bool Number(Integer& n) {
    Space();
    n = Integer{};
    if (p_ < end_ && *p_ == '-') n.negative = true, ++p_;
    const char* digits = p_;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') n.magnitude = n.magnitude * 10 + uint64_t(*p_++ - '0');
    // Too many digits may have wrapped the magnitude, which is harmless for an unsigned type since
    // the count refuses the number here. "0" passes, while "07" is refused, as in JSON.
    const ptrdiff_t count = p_ - digits;
    if (count == 0 || count > kMaxDigits || (count > 1 && *digits == '0')) return false;
    // A fraction or an exponent makes a number that is not an integer.
    return p_ == end_ || (*p_ != '.' && *p_ != 'e' && *p_ != 'E');
  }

  // A text: a string, or the list of its character codes.
  bool Text(std::wstring& out) {
    if (Peek('"')) {
      std::string utf8;
      if (!String(utf8)) return false;
      // String lets through only whole sequences, so the truncation error in DecodeUtf8 cannot
      // arise.
      out = DecodeUtf8(utf8);
      return true;
    }
    out.clear();
    return Array([&] {
      Integer n;
      if (!Number(n) || n.negative || n.magnitude > 0xFFFFFFFFu) return false;
      out.push_back(static_cast<wchar_t>(n.magnitude));
      return true;
    });
  }

  // Picks the kind from the first character, since "value" may stand before "type". true, null or
  // an object reach Number and fail there for want of a digit.
  bool Raw(RawValue& v) {
    if (Peek('"')) {
      v.kind = RawValue::kString;
      return String(v.text);
    }
    if (Peek('[')) {
      v.kind = RawValue::kCodes;
      return Text(v.codes);
    }
    v.kind = RawValue::kInteger;
    return Number(v.integer);
  }

  bool Value(Section& s) {
    std::wstring key;
    Integer type;
    RawValue raw;
    bool hasKey = false, hasType = false, hasValue = false;
    const bool read = Object([&](std::string_view name) {
      if (name == "key" && !hasKey) return hasKey = Text(key);
      if (name == "type" && !hasType) return hasType = Number(type);
      if (name == "value" && !hasValue) return hasValue = Raw(raw);
      return false;
    });
    // The switch below looks at the magnitude alone, so without the sign test a type of -1 would
    // pass as 1.
    if (!read || !hasKey || !hasType || !hasValue || type.negative) return false;
    StoredValue v;
    v.type = static_cast<int32_t>(type.magnitude);
    const Integer& n = raw.integer;
    switch (type.magnitude) {
      case 1: {
        if (raw.kind != RawValue::kInteger) return false;
        const int64_t i = n.negative ? -int64_t(n.magnitude) : int64_t(n.magnitude);
        if (i < INT32_MIN || i > INT32_MAX) return false;
        v.i = static_cast<int32_t>(i);
        break;
      }
      case 2:
        if (raw.kind != RawValue::kInteger || n.negative || n.magnitude > UINT32_MAX) return false;
        v.u = static_cast<uint32_t>(n.magnitude);
        break;
      case 3:
        if (raw.kind == RawValue::kString) v.text = DecodeUtf8(raw.text);
        else if (raw.kind == RawValue::kCodes) v.text = std::move(raw.codes);
        else return false;
        break;
      case 4:
        if (raw.kind != RawValue::kString || raw.text.size() % 2) return false;
        // Checked here so that BytesOf cannot throw: an exception would leave Parse before
        // ParseFully had its turn.
        for (char c : raw.text)
          if (HexDigit(c) < 0) return false;
        v.bytes = BytesOf(raw.text);
        break;
      default: return false;
    }
    s.values[key] = std::move(v);
    return true;
  }

  bool Values(Section& s) {
    return Array([&] { return Value(s); });
  }

  bool Sections(Section& s, size_t depth) {
    return Array([&] {
      // Tested per item, not per array: a section at depth 256 still has its own "sections" array,
      // read with depth 257, and that is accepted as long as it is empty.
      if (depth > kMaxSectionDepth) return false;
      auto child = std::make_unique<Section>();
      std::wstring name;
      bool hasName = false, values = false, sections = false;
      const bool read = Object([&](std::string_view member) {
        if (member == "name" && !hasName) return hasName = Text(name);
        if (member == "values" && !values) return values = Values(*child);
        if (member == "sections" && !sections) return sections = Sections(*child, depth + 1);
        return false;
      });
      if (!read || !hasName || !values || !sections) return false;
      s.children[name] = std::move(child);
      return true;
    });
  }

  const char* p_;
  const char* const end_;
};

// ---- files ----

std::string TemporaryPrefix(const std::string& file_name) { return "." + file_name + ".tmp-"; }

// Writes a new file beside the old one and renames it over the old one, so
// the file is always either the old or the new text, whenever the process
// stops.
bool WriteAtomically(const std::string& folder, const std::string& path, const std::string& temporary,
                     const std::string& text, std::wstring* error) {
  // On failure *error is set, so error must not be null; on success it is left alone.
  const atomic_file::WriteResult r = atomic_file::WriteAtomically(folder, path, temporary, text);
  if (r.ok) return true;
  *error = (r.failedPath == temporary ? L"cannot create " : L"cannot write ") + Widen(r.failedPath) + L": " +
           ErrnoText(r.error);
  return false;
}

using atomic_file::MoveAside;
using atomic_file::ReadWholeFile;

}  // namespace

// Null and "" both give an empty path, the root. Empty names are kept: a path of A and a trailing
// backslash gives "A" and "".
std::optional<SectionPath> SplitSection(const wchar_t* section) {
  SectionPath path;
  if (!section || !*section) return path;
  const std::wstring_view text(section);
  size_t start = 0;
  for (;;) {
    const size_t slash = text.find(L'\\', start);
    path.emplace_back(text.substr(start, slash == std::wstring_view::npos ? std::wstring_view::npos : slash - start));
    // Stops at the first name beyond the limit, so a very long text is not split to its end.
    if (path.size() > kMaxSectionDepth) return std::nullopt;
    if (slash == std::wstring_view::npos) break;
    start = slash + 1;
  }
  return path;
}

// Unlike SplitSection, null here finds nothing, and only "" means the root. The result points into
// the tree, so inside a ScopeStore it may be used only while the lock is held.
const Section* FindSection(const Section& root, const wchar_t* section) {
  if (!section) return nullptr;
  const Section* s = &root;
  if (!*section) return s;
  std::wstring_view rest(section);
  for (size_t depth = 1;; ++depth) {
    if (depth > kMaxSectionDepth) return nullptr;
    const size_t slash = rest.find(L'\\');
    // Without a further backslash, slash is npos and substr takes all that is left, the last name.
    const auto it = s->children.find(rest.substr(0, slash));
    if (it == s->children.end()) return nullptr;
    s = it->second.get();
    if (slash == std::wstring_view::npos) return s;
    rest.remove_prefix(slash + 1);
  }
}

std::string Serialize(const Section& root) {
  json j = {{"format", kFormat}, {"version", kVersion}};
  EncodeSection(root, j);
  // dump throws on invalid UTF-8, which EncodeText rules out by writing such texts as codes.
  return j.dump(1, '\t') + "\n";
}

std::unique_ptr<Section> ParseQuickly(const std::string& text) { return QuickReader(text).Root(); }

// A file as this program writes it is read quickly; a damaged one, or JSON
// of another layout, through the JSON document, which names what is wrong.
std::unique_ptr<Section> Parse(const std::string& text) {
  if (auto root = ParseQuickly(text)) return root;
  return ParseFully(text);
}

std::unique_ptr<Section> ParseFully(const std::string& text) {
  json j;
  try {
    // The depth is checked while parsing, so DecodeSection never recurses over a deeper document.
    // The runtime_error is not a json::exception and passes the catch below unchanged.
    j = json::parse(text, [](int depth, json::parse_event_t, json&) {
      if (static_cast<size_t>(depth) > kMaxJsonDepth) throw std::runtime_error("sections nested too deeply");
      return true;
    });
  } catch (const json::exception& e) {
    // Library errors are turned into runtime_error, so callers have one type to expect.
    throw std::runtime_error(e.what());
  }
  if (!j.is_object()) throw std::runtime_error("not a settings file");
  const json& format = Member(j, "format");
  if (!format.is_string() || format.get_ref<const std::string&>() != kFormat)
    throw std::runtime_error("not a settings file");
  const json& version = Member(j, "version");
  if (!version.is_number_integer() || version.get<int>() != kVersion)
    throw std::runtime_error("unknown settings file version");
  auto root = std::make_unique<Section>();
  try {
    // The root is read like any section; members DecodeSection does not ask for, such as "format",
    // are ignored.
    DecodeSection(j, *root);
  } catch (const json::exception& e) {
    throw std::runtime_error(e.what());
  }
  return root;
}

// Touches no file. The path is built from the members because the parameters have been moved from,
// which relies on folder_ and file_name_ being declared before path_.
ScopeStore::ScopeStore(std::string folder, std::string file_name)
    : folder_(std::move(folder)),
      file_name_(std::move(file_name)),
      path_(folder_.empty() ? std::string() : folder_ + "/" + file_name_) {}

// A temporary file left by a process that was stopped during a save.
void ScopeStore::RemoveStaleTemporaries() {
  DIR* dir = ::opendir(folder_.c_str());
  if (!dir) return;
  const std::string prefix = TemporaryPrefix(file_name_);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // Names continue with the process number, a dash and a counter, so "1234-7" yields 1234.
    // Without digits the result is 0 and the file is left alone.
    const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    // Zero and negative numbers would make kill address process groups instead of one process.
    if (pid <= 0 || pid == ::getpid()) continue;
    // Signal 0 only asks whether the process exists. Any error other than ESRCH, such as EPERM,
    // may mean it is still running, so its file stays.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlink((folder_ + "/" + name).c_str());
  }
  ::closedir(dir);
}

// The caller holds mutex_, as Read and Modify do.
void ScopeStore::EnsureLoaded(LogLines& log) {
  if (loaded_) return;
  // Set before the attempt, so a failed load is neither repeated nor logged again; root_ then
  // stays the empty tree it began as.
  loaded_ = true;
  if (path_.empty()) {
    writable_ = false;
    not_writable_reason_ = L"there is no user-data folder";
    log.push_back({2, L"Settings are kept in memory only: there is no user-data folder"});
    return;
  }
  RemoveStaleTemporaries();
  std::string text;
  const int err = ReadWholeFile(path_, &text);
  // No file yet is the normal first start: the tree is empty and writable, and the first change
  // creates the file.
  if (err == ENOENT) return;
  if (err != 0) {
    // What cannot be read is never overwritten.
    writable_ = false;
    not_writable_reason_ = L"the settings file " + Widen(path_) + L" cannot be read";
    log.push_back({1, L"Cannot read the settings file " + Widen(path_) + L": " + ErrnoText(err) +
                          L"; changes to these settings are not saved"});
    return;
  }
  try {
    // If Parse throws, the assignment does not happen and root_ remains the empty tree.
    root_ = Parse(text);
  } catch (const std::exception& e) {
    std::string moved_to;
    // Once the damaged file is out of the way, writable_ stays true and the next change writes a
    // new file at the old path.
    if (MoveAside(path_, &moved_to)) {
      log.push_back({2, L"The settings file " + Widen(path_) + L" is damaged (" + Widen(e.what()) +
                            L"); it was moved to " + Widen(moved_to) + L" and the settings start empty"});
    } else {
      // Blocks every later save, so the damaged file is kept as it is.
      writable_ = false;
      not_writable_reason_ = L"the damaged settings file " + Widen(path_) + L" could not be moved aside";
      log.push_back({1, L"The settings file " + Widen(path_) + L" is damaged (" + Widen(e.what()) +
                            L") and could not be moved aside: " + ErrnoText(errno) +
                            L"; changes to these settings are not saved"});
    }
  }
}

// Must be called without mutex_, which it takes after save_mutex_; the opposite order could
// deadlock with another save.
int ScopeStore::SaveUpTo(uint64_t generation, LogLines& log) {
  std::lock_guard save(save_mutex_);
  // A save that ran while this one waited may have covered the change. If changes 5 and 6 are both
  // made before the first save takes its text, that save sets saved_ to 6 and the other returns
  // without writing.
  if (saved_ >= generation) return SOResult::kOk;
  std::string text;
  uint64_t snapshot = 0;
  {
    std::lock_guard lock(mutex_);
    // The change itself remains in memory and is seen by later reads; only the save is reported as
    // failed.
    if (!writable_) {
      log.push_back({1, L"A settings change is not saved: " + not_writable_reason_});
      return SOResult::kFailed;
    }
    text = Serialize(*root_);
    // Read under the same lock as the text, so the number matches what was serialized. It can be
    // higher than generation when other changes came in meanwhile.
    snapshot = changes_;
  }
  // The counter keeps names apart within this store, and the process number lets
  // RemoveStaleTemporaries tell whether the writer is still running.
  const std::string temporary =
      folder_ + "/" + TemporaryPrefix(file_name_) + std::to_string(::getpid()) + "-" + std::to_string(++temporaries_);
  std::wstring error;
  if (!WriteAtomically(folder_, path_, temporary, text, &error)) {
    log.push_back({1, L"A settings change is not saved: " + error});
    return SOResult::kFailed;
  }
  // Reached only after a successful write. After a failure saved_ stays behind, and the next
  // change writes the whole tree, including what was not saved before.
  saved_ = snapshot;
  return SOResult::kOk;
}

}  // namespace settings_store
