/*
 * Copies one glyph from a Type 1 font program into another, together with the subroutines it
 * calls, and lists the glyph names of a program. A program is first freed of segment headers,
 * split at its eexec part and decrypted, and then scanned for its subroutines, its charstrings and
 * the offsets where they can be edited. Carry walks the wanted glyph to find the subroutines it
 * needs and gives them free numbers in the target. AppendType1Glyph then edits the private text
 * and encrypts it again. Input that cannot be parsed or carried over gives false or an empty
 * result, not a partly edited program.
 */
#include "fonts/resources/Type1Growth.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>

namespace Core {

namespace {

// The multiplier and addend of the Type 1 cipher. Type1Decrypt and Type1Encrypt must use the same
// pair, or neither undoes the other.
constexpr unsigned kC1 = 52845, kC2 = 22719;
constexpr std::size_t kEexecLead = 4;  // random bytes before the private text
// The default holds when the private text has no /lenIV. A lenIV of -1 means charstrings stored
// unencrypted.
constexpr int kDefaultLenIV = 4, kMostLenIV = 64;
constexpr int kMostDepth = 10;  // subroutine nesting Type 1 interpreters allow
// Subroutines 0 to 3 have fixed roles in Type 1 fonts (flex and hint replacement), so they keep
// their numbers. The same bound limits the callothersubr numbers that Walk accepts.
constexpr int kConventionSubrs = 4;
// Charstring tokens a glyph's walk may read, calls counted each time.
constexpr std::size_t kMostSteps = 1 << 20;
constexpr std::uint8_t kPfbMark = 0x80, kPfbAscii = 1, kPfbBinary = 2;
constexpr std::size_t kPfbHeader = 6;

bool IsSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }
bool IsDelimiter(std::uint8_t c) {
  return IsSpace(c) || c == '/' || c == '[' || c == ']' || c == '{' || c == '}' || c == '(' || c == ')' ||
         c == '<' || c == '>' || c == '%';
}
// The digit's value, or -1 for a byte that is no hex digit; callers test the sign.
int HexValue(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// PFB segments joined; other bytes as they are.
ByteString Unsegmented(const ByteString& bytes) {
  if (bytes.size() < kPfbHeader || bytes[0] != kPfbMark) return bytes;
  ByteString out;
  std::size_t at = 0;
  // A segment starts with the mark, a type byte and a four-byte length. The end marker has another
  // type, so it stops the loop.
  while (at + kPfbHeader <= bytes.size() && bytes[at] == kPfbMark &&
         (bytes[at + 1] == kPfbAscii || bytes[at + 1] == kPfbBinary)) {
    // The length is little-endian: bytes 00 02 00 00 mean 512.
    const std::size_t length = bytes[at + 2] | (bytes[at + 3] << 8) | (bytes[at + 4] << 16) |
                               (static_cast<std::size_t>(bytes[at + 5]) << 24);
    at += kPfbHeader;
    // The loop condition keeps at within the size, so this subtraction cannot wrap. The empty
    // result makes Split fail, as it holds no eexec.
    if (length > bytes.size() - at) return {};
    out.append(bytes, at, length);
    at += length;
  }
  return out;
}

// A program split at its eexec part; the private text decrypted.
struct Parts {
  // The clear part runs through the eexec word and the line end after it, so joining clear,
  // encrypted and trailer rebuilds a program.
  ByteString clear, trailer;
  ByteString lead;     // the decrypted random bytes
  std::string text;    // the private part, decrypted
};

std::size_t Find(const ByteString& bytes, std::string_view what, std::size_t from = 0) {
  const auto it = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())), bytes.end(),
                              what.begin(), what.end());
  return it == bytes.end() ? ByteString::npos : static_cast<std::size_t>(it - bytes.begin());
}

bool Split(const ByteString& given, Parts& out) {
  const ByteString bytes = Unsegmented(given);
  std::size_t eexec = Find(bytes, "eexec");
  if (eexec == ByteString::npos) return false;
  std::size_t start = eexec + std::strlen("eexec");
  // At most two bytes are skipped, a carriage return and one more, because binary encrypted data
  // can itself contain bytes that look like white space.
  if (start < bytes.size() && bytes[start] == '\r') ++start;
  if (start < bytes.size() && (bytes[start] == '\n' || bytes[start] == ' ' || bytes[start] == '\t')) ++start;
  // The trailer: zeros and line ends before the last cleartomark.
  std::size_t end = bytes.size();
  const std::string_view mark = "cleartomark";
  for (std::size_t at = Find(bytes, mark, start); at != ByteString::npos; at = Find(bytes, mark, at + 1)) end = at;
  if (end != bytes.size()) {
    std::size_t zeros = 0;
    while (end > start && (bytes[end - 1] == '0' || IsSpace(bytes[end - 1]))) {
      zeros += bytes[end - 1] == '0';
      --end;
    }
    // A trailer has its zeros; without them the mark lies in the encrypted part.
    if (zeros == 0) end = bytes.size();
  }
  // The encrypted part must be longer than its lead; the hex test below also reads these four
  // bytes without a further check.
  if (end <= start + kEexecLead) return false;
  ByteString encrypted(bytes, start, end - start);
  bool hex = true;
  // The Type 1 format requires a binary eexec part to have a non-hex byte among its first four, so
  // four hex digits mean the hex form.
  for (std::size_t i = 0; i < kEexecLead; ++i) hex = hex && HexValue(encrypted[i]) >= 0;
  if (hex) {
    ByteString binary;
    int high = -1;
    for (std::uint8_t c : encrypted) {
      // White space between digits is skipped and any other byte ends the data. The digits 4 and f
      // give 79; an odd last digit is dropped.
      const int v = HexValue(c);
      if (v < 0) {
        if (IsSpace(c)) continue;
        break;
      }
      if (high < 0) {
        high = v;
      } else {
        binary.push_back(static_cast<std::uint8_t>(high * 16 + v));
        high = -1;
      }
    }
    encrypted = binary;
  }
  const ByteString plain = Type1Decrypt(encrypted, kEexecKey);
  if (plain.size() <= kEexecLead) return false;
  out.clear.assign(bytes, 0, start);
  out.trailer.assign(bytes, end, ByteString::npos);
  out.lead.assign(plain, 0, kEexecLead);
  out.text.assign(plain.begin() + kEexecLead, plain.end());
  return true;
}

// A scanner over the private text's tokens.
struct Scanner {
  // Held by reference, so the text must outlive the scanner and stay unchanged while offsets taken
  // from it are in use.
  const std::string& text;
  std::size_t at = 0;

  void SkipSpace() {
    while (at < text.size()) {
      if (text[at] == '%') {
        while (at < text.size() && text[at] != '\n' && text[at] != '\r') ++at;
      } else if (IsSpace(static_cast<std::uint8_t>(text[at]))) {
        ++at;
      } else {
        break;
      }
    }
  }
  // The next token (a name keeps its slash); empty at the end.
  std::string Token() {
    SkipSpace();
    const std::size_t from = at;
    if (at < text.size() && text[at] == '/') ++at;
    while (at < text.size() && !IsDelimiter(static_cast<std::uint8_t>(text[at]))) ++at;
    // A delimiter standing alone becomes a token of one character. Without this step the token
    // would be empty, which callers take for the end of the text.
    if (at == from && at < text.size()) ++at;
    return text.substr(from, at - from);
  }
  std::string Peek() {
    const std::size_t keep = at;
    std::string token = Token();
    at = keep;
    return token;
  }
  // Consumes the token even when it is no integer. Tokens over nine characters are refused, which
  // keeps the value within a 32-bit long.
  std::optional<long> Integer() {
    const std::string token = Token();
    if (token.empty() || token.size() > 9) return std::nullopt;
    long value = 0;
    std::size_t i = token[0] == '-' ? 1 : 0;
    if (i == token.size()) return std::nullopt;
    for (; i < token.size(); ++i) {
      if (token[i] < '0' || token[i] > '9') return std::nullopt;
      value = value * 10 + (token[i] - '0');
    }
    return token[0] == '-' ? -value : value;
  }
  // n binary bytes after the one space that ends the RD token.
  std::optional<std::string> Binary(long n) {
    // The bytes are cut out by count, since they may look like delimiters or words. The test of at
    // comes first so that size - at - 1 cannot wrap.
    if (n < 0 || at >= text.size() || static_cast<std::size_t>(n) > text.size() - at - 1) return std::nullopt;
    const std::string out = text.substr(at + 1, static_cast<std::size_t>(n));
    at += 1 + static_cast<std::size_t>(n);
    return out;
  }
};

// What ReadPrivate finds in the private text. The At and End fields are offsets into that text:
// where a count stands, and where new entries can be inserted.
struct Private {
  int lenIV = kDefaultLenIV;
  std::map<long, std::string> subrs;  // encrypted as stored
  long subrCount = 0;
  std::size_t subrCountAt = 0, subrCountLength = 0, subrsEnd = 0;
  bool hasSubrs = false;
  // Fonts choose their own names for these words, such as "-|" and "|". The first entry read
  // replaces the defaults, so that added entries use words the program defines.
  std::string rd = "RD", np = "NP", nd = "ND";
  std::map<std::string, std::string> charstrings;
  long charstringCount = 0;
  std::size_t charstringCountAt = 0, charstringCountLength = 0, charstringsEnd = 0;
};

// Accepts a match only if a delimiter or the end of the text follows, so "/Subrs" is not found
// inside a longer name that begins with it.
std::size_t FindToken(const std::string& text, const std::string& token, std::size_t from) {
  for (std::size_t at = text.find(token, from); at != std::string::npos; at = text.find(token, at + 1)) {
    const std::size_t after = at + token.size();
    if (after >= text.size() || IsDelimiter(static_cast<std::uint8_t>(text[after]))) return at;
  }
  return std::string::npos;
}

// Reads "N" and records where it stands.
bool CountAt(Scanner& scan, long& count, std::size_t& at, std::size_t& length) {
  scan.SkipSpace();
  // Taken after the white space, so that at and length cover the digits alone and a replacement
  // leaves the spacing as it was.
  at = scan.at;
  const std::optional<long> n = scan.Integer();
  if (!n || *n < 0) return false;
  count = *n;
  length = scan.at - at;
  return true;
}

// The rest of an entry after its binary: the put or def words, up to the
// next entry.
void SkipEntryEnd(Scanner& scan, const char* next, std::string& word) {
  std::string end;
  // Gathers words until one that closes an entry. For "noaccess put" it takes both and word
  // becomes "noaccess put"; if nothing is gathered, word keeps its old value.
  while (!scan.Peek().empty() && scan.Peek() != next && scan.Peek()[0] != '/' && scan.Peek() != "end") {
    const std::string token = scan.Token();
    end += end.empty() ? token : " " + token;
    if (token == "NP" || token == "|" || token == "put" || token == "ND" || token == "|-" || token == "def") break;
  }
  if (!end.empty()) word = end;
}

bool ReadPrivate(const std::string& text, Private& out) {
  if (const std::size_t at = FindToken(text, "/lenIV", 0); at != std::string::npos) {
    Scanner scan{text, at + std::strlen("/lenIV")};
    const std::optional<long> n = scan.Integer();
    if (!n || *n < -1 || *n > kMostLenIV) return false;
    out.lenIV = static_cast<int>(*n);
  }
  std::size_t searchFrom = 0;
  // A program may have no /Subrs; hasSubrs then stays false and the search for /CharStrings starts
  // at the beginning.
  if (const std::size_t at = FindToken(text, "/Subrs", 0); at != std::string::npos) {
    Scanner scan{text, at + std::strlen("/Subrs")};
    if (!CountAt(scan, out.subrCount, out.subrCountAt, out.subrCountLength) || scan.Token() != "array") return false;
    out.hasSubrs = true;
    bool first = true;
    while (scan.Peek() == "dup") {
      scan.Token();
      const std::optional<long> index = scan.Integer(), length = scan.Integer();
      if (!index || !length || *index < 0) return false;
      const std::string rd = scan.Token();
      const std::optional<std::string> bytes = scan.Binary(*length);
      // A subroutine number that occurs twice fails the read. Gaps are allowed, so the declared
      // count may exceed the number of entries.
      if (!bytes || out.subrs.count(*index)) return false;
      out.subrs[*index] = *bytes;
      std::string np;
      SkipEntryEnd(scan, "dup", np);
      if (first) {
        out.rd = rd;
        if (!np.empty()) out.np = np;
        first = false;
      }
    }
    // Just behind the last entry's closing word, or behind "array" if there are no entries.
    // Searching for /CharStrings from here also keeps subroutine bytes from being mistaken for
    // that name.
    out.subrsEnd = scan.at;
    searchFrom = scan.at;
  }
  const std::size_t at = FindToken(text, "/CharStrings", searchFrom);
  if (at == std::string::npos) return false;
  Scanner scan{text, at + std::strlen("/CharStrings")};
  if (!CountAt(scan, out.charstringCount, out.charstringCountAt, out.charstringCountLength) ||
      scan.Token() != "dict" || scan.Token() != "dup" || scan.Token() != "begin")
    return false;
  bool first = true;
  while (!scan.Peek().empty() && scan.Peek()[0] == '/') {
    const std::string name = scan.Token().substr(1);
    const std::optional<long> length = scan.Integer();
    if (!length) return false;
    const std::string rd = scan.Token();
    const std::optional<std::string> bytes = scan.Binary(*length);
    if (!bytes || name.empty() || out.charstrings.count(name)) return false;
    out.charstrings[name] = *bytes;
    std::string nd;
    SkipEntryEnd(scan, "/", nd);
    if (first) {
      // The subroutines' word takes precedence; the charstrings supply it only when no subroutine
      // was read.
      if (out.subrs.empty()) out.rd = rd;
      if (!nd.empty()) out.nd = nd;
      first = false;
    }
  }
  if (scan.Peek() != "end") return false;
  scan.SkipSpace();
  // Stands on the "e" of "end", so an entry inserted here becomes the last one in the dictionary.
  out.charstringsEnd = scan.at;
  return true;
}

ByteString Bytes(const std::string& s) { return ByteString(s.begin(), s.end()); }

// A charstring's plain bytes; nullopt when shorter than lenIV.
std::optional<ByteString> PlainCharstring(const std::string& stored, int lenIV) {
  if (lenIV < 0) return Bytes(stored);
  if (stored.size() < static_cast<std::size_t>(lenIV)) return std::nullopt;
  const ByteString plain = Type1Decrypt(Bytes(stored), kCharstringKey);
  return ByteString(plain, static_cast<std::size_t>(lenIV));
}
// The inverse of PlainCharstring. The lenIV lead bytes are zeros before encryption, and a reader
// drops them again: with lenIV 4, ten plain bytes are stored as fourteen.
std::string StoredCharstring(const ByteString& plain, int lenIV) {
  if (lenIV < 0) return std::string(plain.begin(), plain.end());
  ByteString withLead(static_cast<std::size_t>(lenIV), 0);
  withLead += plain;
  const ByteString encrypted = Type1Encrypt(withLead, kCharstringKey);
  return std::string(encrypted.begin(), encrypted.end());
}

// One token of a Type 1 charstring.
struct CsToken {
  // Position and length in the charstring, which let Rewritten copy an unchanged token byte for
  // byte.
  std::size_t at = 0, length = 0;
  bool number = false;
  long value = 0;
  int op = -1;  // 0-31, escaped ones as 32 + second byte
};
constexpr int kEscape = 12, kEscaped = 32;
constexpr int kCallsubr = 10, kReturn = 11, kEndchar = 14;
constexpr int kSeac = kEscaped + 6, kDiv = kEscaped + 12, kCallothersubr = kEscaped + 16, kPop = kEscaped + 17,
              kSetcurrentpoint = kEscaped + 33;

// Returns false if the last token is cut short. Two-byte numbers cover 108 to 1131 and their
// negatives: 254 followed by 255 is -(3 * 256) - 255 - 108 = -1131.
bool Tokens(const ByteString& cs, std::vector<CsToken>& out) {
  std::size_t i = 0;
  while (i < cs.size()) {
    CsToken t;
    t.at = i;
    const std::uint8_t v = cs[i];
    if (v >= 32) {
      t.number = true;
      if (v <= 246) {
        t.value = v - 139;
        i += 1;
      } else if (v <= 254) {
        if (i + 1 >= cs.size()) return false;
        const long w = cs[i + 1];
        t.value = v <= 250 ? (v - 247) * 256 + w + 108 : -(v - 251) * 256 - w - 108;
        i += 2;
      } else {
        if (i + 4 >= cs.size()) return false;
        t.value = static_cast<std::int32_t>((static_cast<std::uint32_t>(cs[i + 1]) << 24) | (cs[i + 2] << 16) |
                                            (cs[i + 3] << 8) | cs[i + 4]);
        i += 5;
      }
    } else if (v == kEscape) {
      if (i + 1 >= cs.size()) return false;
      t.op = kEscaped + cs[i + 1];
      i += 2;
    } else {
      t.op = v;
      i += 1;
    }
    t.length = i - t.at;
    out.push_back(t);
  }
  return true;
}

// Uses the shortest form that Tokens reads back to the same value. 1000 becomes 250, 124: (1000 -
// 108) / 256 is 3 and the remainder is 124.
void PutNumber(ByteString& out, long v) {
  if (v >= -107 && v <= 107) {
    out.push_back(static_cast<std::uint8_t>(v + 139));
  } else if (v >= 108 && v <= 1131) {
    out.push_back(static_cast<std::uint8_t>((v - 108) / 256 + 247));
    out.push_back(static_cast<std::uint8_t>((v - 108) % 256));
  } else if (v >= -1131 && v <= -108) {
    out.push_back(static_cast<std::uint8_t>((-v - 108) / 256 + 251));
    out.push_back(static_cast<std::uint8_t>((-v - 108) % 256));
  } else {
    const auto u = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
    out.push_back(255);
    for (int k = 3; k >= 0; --k) out.push_back(static_cast<std::uint8_t>(u >> (8 * k)));
  }
}

// The walk of the source glyph through the subroutines it calls.
struct Carry {
  Carry(const Private& from, const Private& to) : source(from), target(to) {}
  const Private& source;
  const Private& target;
  // The next free number in the target; the caller must set it before Walk.
  long nextSubr = 0;
  std::map<long, long> moved;  // source subr -> its number in the target
  // Per charstring (-1 the glyph, else a source subr), the tokens that are
  // subroutine numbers.
  std::map<long, std::set<std::size_t>> numbers;
  std::map<long, std::vector<CsToken>> tokens;
  std::map<long, ByteString> plain;

  // A stack entry that remembers which token of which charstring pushed it. When callsubr uses it,
  // that token is the one to renumber, even if it stands far from the call.
  struct Value {
    long value = 0;
    long owner = 0;
    std::size_t token = 0;
    bool literal = false;
  };
  // The charstring's operand stack, and the PostScript stack that callothersubr fills and pop
  // reads. Both are shared by nested calls, so a subroutine sees its caller's operands.
  std::vector<Value> stack, ps;
  std::size_t steps = 0;
  bool ended = false;  // endchar met, in the glyph or a subroutine it called

  // Follows a charstring without drawing it and returns true if it ends properly and all its calls
  // could be resolved. The stacks are tracked only as far as needed to know the number at each
  // callsubr.
  bool Walk(long id, const ByteString& cs, int depth) {
    if (depth > kMostDepth) return false;
    if (!tokens.count(id)) {
      std::vector<CsToken> list;
      if (!Tokens(cs, list)) return false;
      tokens[id] = list;
      plain[id] = cs;
    }
    const std::vector<CsToken> list = tokens[id];
    for (std::size_t n = 0; n < list.size(); ++n) {
      const CsToken& t = list[n];
      // Depth alone does not bound the work, since subroutines that call others several times
      // multiply the steps at each level.
      if (++steps > kMostSteps) return false;
      if (t.number) {
        stack.push_back({t.value, id, n, true});
        continue;
      }
      switch (t.op) {
        case kReturn:
          return true;
        case kEndchar:
          stack.clear();
          ended = true;
          return true;
        // This operator builds an accented glyph out of two other glyphs, which would not be
        // carried along, so such a glyph is refused.
        case kSeac:
          return false;
        case kDiv: {
          if (stack.size() < 2) return false;
          // The quotient is not computed. The pushed value is not literal, so a later callsubr
          // that takes it as its number fails.
          stack.resize(stack.size() - 2);
          stack.push_back({});
          break;
        }
        case kCallothersubr: {
          // The top holds the routine's number and below it the argument count. In "5 1 3
          // callothersubr pop callsubr" the 5 moves to ps, pop brings it back with its owner and
          // token, and callsubr can still mark that 5 for renumbering.
          if (stack.size() < 2 || !stack.back().literal) return false;
          const long other = stack.back().value;
          stack.pop_back();
          if (!stack.back().literal) return false;
          const long count = stack.back().value;
          stack.pop_back();
          if (other < 0 || other >= kConventionSubrs || count < 0 || static_cast<std::size_t>(count) > stack.size())
            return false;
          for (long k = 0; k < count; ++k) {
            ps.push_back(stack.back());
            stack.pop_back();
          }
          break;
        }
        case kPop:
          if (ps.empty()) return false;
          stack.push_back(ps.back());
          ps.pop_back();
          break;
        case kSetcurrentpoint:
          stack.clear();
          break;
        case kCallsubr: {
          if (stack.empty() || !stack.back().literal) return false;
          const Value index = stack.back();
          stack.pop_back();
          if (!Call(index, depth)) return false;
          // A subroutine may end the glyph (accents drawn by a shared tail).
          if (ended) return true;
          break;
        }
        default:
          // The remaining operators, such as those for paths and hints, leave no operands behind.
          stack.clear();
          break;
      }
    }
    // A charstring must end with return or endchar.
    return false;
  }

  // Resolves a subroutine in the source, notes that it must move, and walks it in turn. A
  // subroutine that calls itself fails at the depth limit.
  bool Call(const Value& index, int depth) {
    const auto found = source.subrs.find(index.value);
    if (found == source.subrs.end()) return false;
    const std::optional<ByteString> cs = PlainCharstring(found->second, source.lenIV);
    if (!cs) return false;
    if (index.value < kConventionSubrs) {
      // The conventional subroutines stay the program's own, which must be
      // the same code.
      const auto own = target.subrs.find(index.value);
      if (own == target.subrs.end()) return false;
      // Compared after decryption, because the two programs may differ in lenIV and lead bytes
      // while the code is the same.
      const std::optional<ByteString> mine = PlainCharstring(own->second, target.lenIV);
      if (!mine || *mine != *cs) return false;
    } else {
      numbers[index.owner].insert(index.token);
      // Numbers are given in the order of first use. A subroutine called again keeps the one it
      // has.
      if (!moved.count(index.value)) moved[index.value] = nextSubr++;
    }
    return Walk(index.value, *cs, depth + 1);
  }

  // The charstring with its subroutine numbers moved.
  ByteString Rewritten(long id) {
    // Needs a finished Walk, which fills plain, tokens, numbers and moved. A new number may take
    // more bytes: 5 is the byte 144, but moved to 120 it becomes 247, 12.
    ByteString out;
    const ByteString& cs = plain[id];
    const std::vector<CsToken>& list = tokens[id];
    const std::set<std::size_t>& renumber = numbers[id];
    for (std::size_t n = 0; n < list.size(); ++n) {
      const CsToken& t = list[n];
      if (renumber.count(n) && t.value >= kConventionSubrs)
        PutNumber(out, moved.at(t.value));
      else
        out.append(cs, t.at, t.length);
    }
    return out;
  }
};

std::string Entry(const std::string& head, const std::string& bytes, const std::string& rd, const std::string& end) {
  // The length counts the stored bytes, lead included, and exactly one space follows the rd word,
  // as Scanner::Binary expects.
  return head + " " + std::to_string(bytes.size()) + " " + rd + " " + bytes + " " + end + "\n";
}

bool Read(const ByteString& program, Parts& parts, Private& priv) {
  return Split(program, parts) && ReadPrivate(parts.text, priv);
}

}  // namespace

ByteString Type1Decrypt(const ByteString& bytes, unsigned key) {
  ByteString out(bytes.size(), 0);
  unsigned r = key;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t c = bytes[i];
    out[i] = static_cast<std::uint8_t>(c ^ (r >> 8));
    // The state advances with the cipher byte, here the input and in Type1Encrypt the output,
    // which keeps both directions in step. The product stays below 2^32 because c + r is at most
    // 65790.
    r = ((c + r) * kC1 + kC2) & 0xFFFF;
  }
  return out;
}

ByteString Type1Encrypt(const ByteString& plain, unsigned key) {
  ByteString out(plain.size(), 0);
  unsigned r = key;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const std::uint8_t c = static_cast<std::uint8_t>(plain[i] ^ (r >> 8));
    out[i] = c;
    r = ((c + r) * kC1 + kC2) & 0xFFFF;
  }
  return out;
}

bool ReadType1Glyphs(const ByteString& program, std::vector<std::string>& names) {
  Parts parts;
  Private priv;
  if (!Read(program, parts, priv)) return false;
  names.clear();
  // Names come in the map's sorted order, not in the order of the program. On failure the caller's
  // vector is left as it was.
  for (const auto& [name, bytes] : priv.charstrings) names.push_back(name);
  return true;
}

ByteString AppendType1Glyph(const ByteString& program, const ByteString& source, const std::string& name,
                            Type1Lengths& lengths) {
  Parts parts, sourceParts;
  Private priv, from;
  if (!Read(program, parts, priv) || !Read(source, sourceParts, from)) return {};
  const auto glyph = from.charstrings.find(name);
  // The glyph must exist in the source and be absent from the target; an existing glyph is never
  // replaced.
  if (glyph == from.charstrings.end() || priv.charstrings.count(name)) return {};
  const std::optional<ByteString> cs = PlainCharstring(glyph->second, from.lenIV);
  if (!cs) return {};

  Carry carry(from, priv);
  carry.nextSubr = priv.subrs.empty() ? 0 : priv.subrs.rbegin()->first + 1;
  // New numbers start above the stored entries, the declared count and the conventional four. With
  // 41 as the highest entry and a count of 50, the first new number is 50.
  carry.nextSubr = std::max({carry.nextSubr, priv.subrCount, static_cast<long>(kConventionSubrs)});
  // The glyph has the id -1, which cannot clash with a subroutine number, as ReadPrivate refuses
  // negative ones.
  if (!carry.Walk(-1, *cs, 0)) return {};
  // Moved subroutines need an existing array to go into.
  if (!carry.moved.empty() && !priv.hasSubrs) return {};

  // Edits from the back, so earlier positions hold.
  std::string text = parts.text;
  std::string glyphEntry = Entry("/" + name, StoredCharstring(carry.Rewritten(-1), priv.lenIV), priv.rd, priv.nd);
  text.insert(priv.charstringsEnd, glyphEntry);
  text.replace(priv.charstringCountAt, priv.charstringCountLength, std::to_string(priv.charstringCount + 1));
  if (!carry.moved.empty()) {
    // Turned round so that entries are written in ascending order of their new numbers.
    std::map<long, long> byNew;
    for (const auto& [old, now] : carry.moved) byNew[now] = old;
    std::string entries;
    for (const auto& [now, old] : byNew)
      entries += Entry("dup " + std::to_string(now), StoredCharstring(carry.Rewritten(old), priv.lenIV), priv.rd,
                       priv.np);
    // The last entry's put word ends where the scan stopped.
    text.insert(priv.subrsEnd, "\n" + entries);
    // After the walk nextSubr is one past the highest number given. With 50, 51 and 52 added, the
    // array is declared with 53 entries.
    const long count = std::max(priv.subrCount, carry.nextSubr);
    text.replace(priv.subrCountAt, priv.subrCountLength, std::to_string(count));
  }
  // With the old lead the cipher gives the same bytes up to the first edit. Everything after that
  // changes, so the whole private part is encrypted anew.
  ByteString plain = parts.lead;
  plain += Bytes(text);
  const ByteString encrypted = Type1Encrypt(plain, kEexecKey);
  ByteString out = parts.clear;
  out += encrypted;
  out += parts.trailer;
  // Set only on success; the three lengths add up to the size of the result. The encrypted part is
  // written as binary without segment headers, even if the input was hex or segmented.
  lengths.clear = parts.clear.size();
  lengths.encrypted = encrypted.size();
  lengths.trailer = parts.trailer.size();
  return out;
}

}  // namespace Core
