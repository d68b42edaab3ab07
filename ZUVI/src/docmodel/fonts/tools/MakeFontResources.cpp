// Build tool for the resources of the font code.
//
//   make-font-resources encodings GLYPHLIST EXPERT_ENCODING OUTDIR
//     writes the encoding tables and "AdobeSingleGlyphList" into OUTDIR:
//     the glyph list from the single-code-point entries of Adobe's
//     glyphlist.txt; the CJK, Mac OS Roman and Latin-1 tables through glibc
//     iconv; AdobeStandard and MSSymbol from the codes of the Times-Roman and
//     Symbol metrics, AdobeExpert from a PostScript ExpertEncoding resource,
//     both through the glyph list.
//   make-font-resources pfb IN.t1 OUT.pfb
//     wraps a Type 1 program with a binary eexec part (as URW's .t1 files
//     are) into the segmented binary form: text, binary, text, end.
//   make-font-resources drawing IN.pfb OUT.pfb
//     the same program for FreeType to open, with nothing encrypted: the
//     private part (Private dictionary, subroutines, charstrings) moved into
//     the text before "currentfile eexec", its charstrings and subroutines
//     stored plain (lenIV -1), and only "mark currentfile closefile" left in
//     the eexec part. Decrypting, which each byte waits on the one before
//     for, was two thirds of the time to open the face. The outlines are
//     the same bytes.
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct GlyphMetric {
  const char* name;
  int width;
  int code;
};
struct GlyphMetricTable {
  const GlyphMetric* rows;
  std::size_t count;
};
#include "fonts/faces/StandardFontWidths.inc"

constexpr int kTimesRoman = 0;
constexpr int kSymbol = 12;

using Table = std::map<std::uint32_t, std::uint16_t>;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::map<std::string, std::uint16_t> ReadGlyphList(const std::string& text, std::string& notice) {
  std::map<std::string, std::uint16_t> list;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '#') {
      notice += line + "\n";
      continue;
    }
    const auto semi = line.find(';');
    if (semi == std::string::npos) continue;
    const std::string value = line.substr(semi + 1);
    if (value.find(' ') != std::string::npos) continue;  // a sequence of code points
    const unsigned long u = std::stoul(value, nullptr, 16);
    if (u > 0xFFFF) continue;
    list[line.substr(0, semi)] = static_cast<std::uint16_t>(u);
  }
  return list;
}

void WriteTable(const std::string& path, const Table& table) {
  std::string bytes;
  for (const auto& [code, unicode] : table) {
    for (int s = 0; s < 32; s += 8) bytes += static_cast<char>(code >> s & 0xFF);
    bytes += static_cast<char>(unicode & 0xFF);
    bytes += static_cast<char>(unicode >> 8);
  }
  WriteAll(path, bytes);
}

// One code point from the bytes, or none.
bool Convert(iconv_t cd, const unsigned char* bytes, std::size_t length, std::uint32_t& out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[4];
  std::memcpy(in, bytes, length);
  char result[16];
  char* inp = in;
  char* outp = result;
  std::size_t inLeft = length, outLeft = sizeof result;
  if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return false;
  char* flushp = outp;
  iconv(cd, nullptr, nullptr, &flushp, &outLeft);
  if (flushp - result != 4) return false;
  std::uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = u << 8 | static_cast<unsigned char>(result[i]);
  out = u;
  return true;
}

Table IconvTable(const char* charset, bool doubleByte) {
  iconv_t cd = iconv_open("UTF-32LE", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv lacks ") + charset);
  Table table;
  std::uint32_t u = 0;
  for (std::uint32_t c = 0; c <= 0xFF; ++c) {
    const unsigned char b[1] = {static_cast<unsigned char>(c)};
    if (Convert(cd, b, 1, u) && u <= 0xFFFF) table[c] = static_cast<std::uint16_t>(u);
  }
  if (doubleByte) {
    for (std::uint32_t c = 0x8100; c <= 0xFFFF; ++c) {
      const unsigned char b[2] = {static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c)};
      if (Convert(cd, b, 2, u) && u <= 0xFFFF && u != 0xFFFD) table[c] = static_cast<std::uint16_t>(u);
    }
  }
  iconv_close(cd);
  return table;
}

Table FromNames(const std::vector<std::pair<std::uint32_t, std::string>>& names,
                const std::map<std::string, std::uint16_t>& glyphs) {
  Table table;
  for (const auto& [code, name] : names) {
    auto it = glyphs.find(name);
    if (it != glyphs.end()) table[code] = it->second;
  }
  return table;
}

std::vector<std::pair<std::uint32_t, std::string>> MetricCodes(int font, std::uint32_t offset) {
  std::vector<std::pair<std::uint32_t, std::string>> names;
  const GlyphMetricTable& t = kStandardFontWidths[font];
  for (std::size_t i = 0; i < t.count; ++i)
    if (t.rows[i].code >= 0) names.emplace_back(offset + static_cast<std::uint32_t>(t.rows[i].code), t.rows[i].name);
  return names;
}

std::vector<std::pair<std::uint32_t, std::string>> PostScriptEncoding(const std::string& text) {
  std::vector<std::pair<std::uint32_t, std::string>> names;
  std::string clean;
  bool comment = false;
  for (char c : text) {
    if (c == '%') comment = true;
    if (c == '\n' || c == '\r') comment = false;
    if (!comment) clean += c;
  }
  const auto open = clean.find('[');
  const auto close = clean.find(']', open);
  if (open == std::string::npos || close == std::string::npos) throw std::runtime_error("no encoding array");
  std::istringstream in(clean.substr(open + 1, close - open - 1));
  std::string token;
  std::uint32_t code = 0;
  while (in >> token) {
    if (token[0] != '/') throw std::runtime_error("unexpected token " + token);
    if (token != "/.notdef") names.emplace_back(code, token.substr(1));
    ++code;
  }
  if (code != 256) throw std::runtime_error("encoding without 256 entries");
  return names;
}

int Encodings(const std::string& glyphListPath, const std::string& expertPath, const std::string& out) {
  std::string notice;
  const auto glyphs = ReadGlyphList(ReadAll(glyphListPath), notice);
  std::string list;
  for (const auto& [name, u] : glyphs) {
    list += name;
    list += '=';
    list += static_cast<char>(u >> 8);
    list += static_cast<char>(u & 0xFF);
    list += '\n';
  }
  WriteAll(out + "/AdobeSingleGlyphList", list);
  WriteAll(out + "/AdobeSingleGlyphList.NOTICE",
           "AdobeSingleGlyphList holds the single-code-point entries of Adobe's glyph list\n"
           "(glyphlist.txt), converted to a binary form. Its notice:\n\n" + notice);
  WriteTable(out + "/SJISEncoding", IconvTable("SHIFT_JIS", true));
  WriteTable(out + "/GB2312Encoding", IconvTable("EUC-CN", true));
  WriteTable(out + "/Big5Encoding", IconvTable("BIG5", true));
  WriteTable(out + "/WansungEncoding", IconvTable("CP949", true));
  WriteTable(out + "/JohabEncoding", IconvTable("JOHAB", true));
  WriteTable(out + "/AppleRomanEncoding", IconvTable("MACINTOSH", false));
  WriteTable(out + "/AdobeLatin1Encoding", IconvTable("ISO-8859-1", false));
  WriteTable(out + "/AdobeStandardEncoding", FromNames(MetricCodes(kTimesRoman, 0), glyphs));
  WriteTable(out + "/MSSymbolEncoding", FromNames(MetricCodes(kSymbol, 0xF000), glyphs));
  WriteTable(out + "/AdobeExpertEncoding", FromNames(PostScriptEncoding(ReadAll(expertPath)), glyphs));
  return 0;
}

void Segment(std::string& out, int type, const std::string& bytes) {
  out += static_cast<char>(0x80);
  out += static_cast<char>(type);
  const auto n = static_cast<std::uint32_t>(bytes.size());
  for (int s = 0; s < 32; s += 8) out += static_cast<char>(n >> s & 0xFF);
  out += bytes;
}

int Pfb(const std::string& in, const std::string& outPath) {
  const std::string t1 = ReadAll(in);
  const std::string marker = "currentfile eexec";
  auto textEnd = t1.find(marker);
  if (textEnd == std::string::npos) throw std::runtime_error(in + ": no eexec part");
  textEnd += marker.size();
  // One line end: CR, LF or CR LF; the binary part may start with either byte.
  if (t1.compare(textEnd, 2, "\r\n") == 0)
    textEnd += 2;
  else if (textEnd < t1.size() && (t1[textEnd] == '\r' || t1[textEnd] == '\n'))
    ++textEnd;
  // The trailer: lines of 64 zeros, then cleartomark.
  const auto trailer = t1.find(std::string(64, '0'), textEnd);
  if (trailer == std::string::npos) throw std::runtime_error(in + ": no trailer");
  std::string out;
  Segment(out, 1, t1.substr(0, textEnd));
  Segment(out, 2, t1.substr(textEnd, trailer - textEnd));
  Segment(out, 1, t1.substr(trailer));
  out += static_cast<char>(0x80);
  out += static_cast<char>(3);
  WriteAll(outPath, out);
  return 0;
}

// The Type 1 encryption (eexec and charstrings): the key of each byte is
// the cipher byte before it.
constexpr std::uint16_t kEexecKey = 55665;
constexpr std::uint16_t kCharstringKey = 4330;
constexpr std::uint16_t kCipherMultiplier = 52845;
constexpr std::uint16_t kCipherIncrement = 22719;
// Random bytes before the eexec part and, by default, before each charstring.
constexpr std::size_t kLeadBytes = 4;

// Worked in unsigned arithmetic: the product of two 16-bit values overflows
// the int they would be promoted to.
std::uint16_t NextKey(std::uint8_t cipher, std::uint16_t key) {
  return static_cast<std::uint16_t>((std::uint32_t(cipher) + key) * std::uint32_t(kCipherMultiplier) + kCipherIncrement);
}

std::string Decrypt(const std::string& cipher, std::uint16_t key) {
  std::string plain(cipher.size(), '\0');
  for (std::size_t i = 0; i < cipher.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(cipher[i]);
    plain[i] = static_cast<char>(c ^ (key >> 8));
    key = NextKey(c, key);
  }
  return plain;
}

std::string Encrypt(const std::string& plain, std::uint16_t key) {
  std::string cipher(plain.size(), '\0');
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(plain[i]) ^ (key >> 8));
    cipher[i] = static_cast<char>(c);
    key = NextKey(c, key);
  }
  return cipher;
}

struct PfbSegment {
  int type;
  std::string bytes;
};

std::vector<PfbSegment> ReadSegments(const std::string& pfb, const std::string& name) {
  constexpr int kEndSegment = 3;
  constexpr std::size_t kHeadBytes = 6;
  std::vector<PfbSegment> segments;
  std::size_t at = 0;
  while (true) {
    if (pfb.size() - at < 2 || static_cast<std::uint8_t>(pfb[at]) != 0x80)
      throw std::runtime_error(name + ": not a segmented program");
    const int type = pfb[at + 1];
    if (type == kEndSegment) break;
    if (pfb.size() - at < kHeadBytes) throw std::runtime_error(name + ": cut short");
    std::uint32_t n = 0;
    for (int s = 0; s < 4; ++s) n |= std::uint32_t(static_cast<std::uint8_t>(pfb[at + 2 + s])) << (8 * s);
    if (pfb.size() - at - kHeadBytes < n) throw std::runtime_error(name + ": cut short");
    segments.push_back({type, pfb.substr(at + kHeadBytes, n)});
    at += kHeadBytes + n;
  }
  if (segments.size() != 3 || segments[1].type != 2) throw std::runtime_error(name + ": not text, binary, text");
  return segments;
}

// The private part with each "N RD <N bytes>" (or "-|") of the subroutines
// and charstrings decrypted and its lead bytes dropped, and "/lenIV -1 def"
// as the Private dictionary's first entry.
std::string PlainCharstrings(const std::string& plain, const std::string& name) {
  if (plain.find("/lenIV") != std::string::npos) throw std::runtime_error(name + ": sets lenIV already");
  const std::string open = "/Private ";
  const std::string begin = " dict dup begin";
  const auto privateAt = plain.find(open);
  const auto beginAt = privateAt == std::string::npos ? privateAt : plain.find(begin, privateAt);
  if (beginAt == std::string::npos) throw std::runtime_error(name + ": no Private dictionary");
  const std::string count = plain.substr(privateAt + open.size(), beginAt - privateAt - open.size());
  if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos)
    throw std::runtime_error(name + ": no Private dictionary size");
  std::string out = plain.substr(0, privateAt + open.size());
  out += std::to_string(std::stoul(count) + 1) + begin + "\n/lenIV -1 def";
  std::size_t at = beginAt + begin.size();
  std::size_t strings = 0;
  while (true) {
    std::size_t token = std::string::npos;
    for (const char* t : {" RD ", " -| "}) token = std::min(token, plain.find(t, at));
    if (token == std::string::npos) break;
    std::size_t digits = token;
    while (digits > at && plain[digits - 1] >= '0' && plain[digits - 1] <= '9') --digits;
    if (digits == token) throw std::runtime_error(name + ": a binary string without its length");
    const std::size_t length = std::stoul(plain.substr(digits, token - digits));
    const std::size_t data = token + 4;
    if (length < kLeadBytes || plain.size() - data < length) throw std::runtime_error(name + ": a charstring cut short");
    const std::string charstring = Decrypt(plain.substr(data, length), kCharstringKey).substr(kLeadBytes);
    out.append(plain, at, digits - at);
    out += std::to_string(charstring.size()) + plain.substr(token, 4) + charstring;
    at = data + length;
    ++strings;
  }
  if (strings == 0) throw std::runtime_error(name + ": no charstrings");
  out.append(plain, at, std::string::npos);
  return out;
}

int Drawing(const std::string& in, const std::string& outPath) {
  std::vector<PfbSegment> segments = ReadSegments(ReadAll(in), in);
  if (segments[1].bytes.size() < kLeadBytes) throw std::runtime_error(in + ": no eexec part");
  const std::string plain = Decrypt(segments[1].bytes, kEexecKey);
  const std::string privatePart = PlainCharstrings(plain.substr(kLeadBytes), in);
  const std::string closing = "mark currentfile closefile";
  const std::string eexec = "currentfile eexec";
  const auto closingAt = privatePart.rfind(closing);
  const auto eexecAt = segments[0].bytes.rfind(eexec);
  if (closingAt == std::string::npos || eexecAt == std::string::npos)
    throw std::runtime_error(in + ": no eexec part to empty");
  segments[0].bytes.insert(eexecAt, privatePart.substr(0, closingAt));
  // The lead bytes are kept: any four do, and these are the program's own.
  segments[1].bytes = Encrypt(plain.substr(0, kLeadBytes) + privatePart.substr(closingAt), kEexecKey);
  std::string out;
  for (const PfbSegment& s : segments) Segment(out, s.type, s.bytes);
  out += static_cast<char>(0x80);
  out += static_cast<char>(3);
  WriteAll(outPath, out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "encodings" && argc == 5) return Encodings(argv[2], argv[3], argv[4]);
    if (mode == "pfb" && argc == 4) return Pfb(argv[2], argv[3]);
    if (mode == "drawing" && argc == 4) return Drawing(argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::cerr << "make-font-resources: " << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: make-font-resources encodings GLYPHLIST EXPERT OUTDIR | pfb IN.t1 OUT.pfb | drawing IN.pfb OUT.pfb\n";
  return 2;
}
