// Glyphs appended to Type 1 programs from installed Type 1 faces, read back
// through FreeType; programs and glyphs that must be refused.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fonts/resources/Type1Growth.h"

namespace Core {
namespace {

const char* const kRoman = "/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmr10.pfb";
constexpr std::size_t kLead = 4;

// A path that cannot be opened gives an empty string rather than an error, so the caller has to
// test the result before using it.
ByteString Read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return ByteString(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
ByteString B(const std::string& s) { return ByteString(s.begin(), s.end()); }
std::string S(const ByteString& b) { return std::string(b.begin(), b.end()); }

// PFB segments: cleartext, binary, trailer.
std::vector<ByteString> Segments(const ByteString& pfb) {
  std::vector<ByteString> out;
  std::size_t at = 0;
  // Each segment starts with six bytes: 0x80, a type, and a little-endian length; type 3 marks the
  // end of the file. Length bytes 10 02 00 00 (hex) give 0x210 = 528, so the next header lies 534
  // bytes on.
  while (at + 6 <= pfb.size() && pfb[at] == 0x80 && pfb[at + 1] != 3) {
    const std::size_t n = pfb[at + 2] | (pfb[at + 3] << 8) | (pfb[at + 4] << 16) | (std::size_t(pfb[at + 5]) << 24);
    // A length that runs past the end is clamped by substr; at then passes the size and the loop
    // stops.
    out.push_back(pfb.substr(at + 6, n));
    at += 6 + n;
  }
  return out;
}

// The installed program cut as a subsetter writes it: Subrs 0-3 and the
// named glyphs only, the private part binary after eexec.
ByteString Cut(const ByteString& pfb, const std::set<std::string>& keep) {
  // Both lists are walked as text, and entries are copied with their charstrings still encrypted.
  // The result is the three parts joined without segment headers, or empty when the input does not
  // split into exactly three.
  const std::vector<ByteString> parts = Segments(pfb);
  if (parts.size() != 3) return {};
  // Type1Decrypt keeps the lead bytes of the eexec part, so they stay at the front of the text and
  // are encrypted again with it at the end.
  const std::string text = S(Type1Decrypt(parts[1], kEexecKey));
  std::string out;
  std::size_t at = text.find("/Subrs ");
  out += text.substr(0, at) + "/Subrs 4 array\n";
  at = text.find('\n', at) + 1;
  while (text.compare(at, 4, "dup ") == 0) {
    std::size_t p = at + 4;
    // stol sets p to the number of characters it read, counted from the substring, so the next
    // line makes it absolute again. For "dup 5 12 RD " at 100, p goes 104, 1, 105; q is 3 because
    // the space before 12 counts, and data is 105 + 3 + 4 = 112.
    const long index = std::stol(text.substr(p), &p, 10);
    p += at + 4;
    std::size_t q = 0;
    const long length = std::stol(text.substr(p), &q, 10);
    const std::size_t data = p + q + 4;  // " RD "
    // The charstring is binary and may hold a newline byte, so the search for the line end starts
    // after its last byte.
    const std::size_t end = text.find('\n', data + static_cast<std::size_t>(length)) + 1;
    if (index < 4) out += text.substr(at, end - at);
    at = end;
  }
  const std::size_t chars = text.find("/CharStrings ", at);
  // The count written is the size of keep, so it matches the entries only when the installed face
  // has every name in keep.
  out += text.substr(at, chars - at) + "/CharStrings " + std::to_string(keep.size()) + " dict dup begin\n";
  at = text.find('\n', chars) + 1;
  // The glyph list ends at the first line that does not start with a slash; that line and all
  // after it are copied unchanged.
  while (text[at] == '/') {
    const std::size_t space = text.find(' ', at);
    const std::string name = text.substr(at + 1, space - at - 1);
    std::size_t q = 0;
    const long length = std::stol(text.substr(space + 1), &q, 10);
    const std::size_t data = space + 1 + q + 4;
    const std::size_t end = text.find('\n', data + static_cast<std::size_t>(length)) + 1;
    if (keep.count(name)) out += text.substr(at, end - at);
    at = end;
  }
  out += text.substr(at);
  return parts[0] + Type1Encrypt(B(out), kEexecKey) + parts[2];
}

// Owns a FreeType library and one face opened from memory. FreeType reads from the caller's buffer
// for as long as the face is open, so the bytes are copied into a member that outlives the
// destructor's body. Copying is deleted because two objects would release the same handles.
struct Face {
  explicit Face(const ByteString& bytes) : bytes_(bytes) {
    FT_Init_FreeType(&library_);
    if (FT_New_Memory_Face(library_, bytes_.data(), static_cast<FT_Long>(bytes_.size()), 0, &face_) != 0)
      face_ = nullptr;
  }
  ~Face() {
    // The face goes first, because it belongs to the library released on the next line.
    if (face_) FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  // Points, contour ends and advance in font units; empty when it does not load.
  std::vector<long> Outline(const char* name) const {
    std::vector<long> out;
    if (!face_) return out;
    // Index 0 is FreeType's answer for an unknown name and also the usual place of .notdef, so
    // asking for .notdef would give an empty result too.
    const FT_UInt glyph = FT_Get_Name_Index(face_, const_cast<char*>(name));
    // With no scaling the coordinates stay in font units, so no character size has to be set
    // first.
    if (glyph == 0 || FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return out;
    const FT_Outline& o = face_->glyph->outline;
    for (int i = 0; i < o.n_points; ++i) {
      out.push_back(o.points[i].x);
      out.push_back(o.points[i].y);
    }
    for (int i = 0; i < o.n_contours; ++i) out.push_back(o.contours[i]);
    // The advance is added even for a glyph without contours, so an empty vector can only mean
    // that loading failed.
    out.push_back(face_->glyph->advance.x);
    return out;
  }
  ByteString bytes_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

TEST(Type1Growth, EncryptionRoundTripsAndDecryptsWithTheKeyItWasMadeWith) {
  const ByteString plain = B("dup /Private 8 dict dup begin");
  const ByteString encrypted = Type1Encrypt(plain, kEexecKey);
  EXPECT_NE(encrypted, plain);
  EXPECT_EQ(Type1Decrypt(encrypted, kEexecKey), plain);
  EXPECT_NE(Type1Decrypt(encrypted, kCharstringKey), plain);
}

// Glyphs whose charstrings call hint-replacement subroutines past the four
// a subset keeps: appended one after another, each draws as installed.
TEST(Type1Growth, AGlyphAppendedToACutProgramDrawsAsInstalled) {
  const ByteString installed = Read(kRoman);
  // texlive-base installs it (scripts/install-deps, through texlive-latex-base).
  ASSERT_FALSE(installed.empty()) << "no " << kRoman;
  const ByteString cut = Cut(installed, {".notdef", "H"});
  ASSERT_FALSE(cut.empty());
  const Face source(installed);
  ASSERT_FALSE(source.Outline("a").empty());
  // The cut program must lack the glyph beforehand, or the comparisons below would prove nothing
  // about appending.
  EXPECT_TRUE(Face(cut).Outline("a").empty());

  ByteString program = cut;
  for (const char* name : {"a", "g", "fi"}) {
    Type1Lengths lengths;
    const ByteString grown = AppendType1Glyph(program, installed, name, lengths);
    ASSERT_FALSE(grown.empty()) << name;
    // The three lengths must divide the whole result, with no byte left over or counted twice.
    EXPECT_EQ(lengths.clear + lengths.encrypted + lengths.trailer, grown.size());
    const std::string clear = S(grown.substr(0, lengths.clear));
    // The clear part must end in eexec, trailing line breaks aside. If the last other character is
    // at index 99, the last eexec has to start at 95.
    EXPECT_EQ(clear.substr(0, clear.find_last_not_of("\r\n") + 1).rfind("eexec"), clear.find_last_not_of("\r\n") - 4)
        << name;
    // Each pass grows the previous result, so the later glyphs are added to a program that already
    // holds copied subroutines.
    program = grown;
    const Face face(program);
    EXPECT_EQ(face.Outline(name), source.Outline(name)) << name;
    EXPECT_EQ(face.Outline("H"), source.Outline("H")) << name;
  }
  std::vector<std::string> names;
  ASSERT_TRUE(ReadType1Glyphs(program, names));
  // The names come back in byte order, not in the order a, g, fi in which they were appended.
  EXPECT_EQ(names, (std::vector<std::string>{".notdef", "H", "a", "fi", "g"}));
  // A name the program has is not added twice.
  Type1Lengths lengths;
  EXPECT_TRUE(AppendType1Glyph(program, installed, "a", lengths).empty());
  EXPECT_TRUE(AppendType1Glyph(program, installed, "nosuchglyph", lengths).empty());
}

// Small programs made here: charstrings given as plain bytes.
constexpr std::uint8_t kHsbw = 13, kEndchar = 14, kCallsubr = 10, kReturn = 11, kEscape = 12, kRlineto = 5,
                       kClosepath = 9, kOthersubr = 16, kPop = 17, kSeac = 6, kDiv = 12;
// In a charstring a byte v from 32 to 246 stands for the number v - 139, so numbers from -107 to
// 107 fit in one byte: N(0) is 139 and N(100) is 239.
std::uint8_t N(int v) { return static_cast<std::uint8_t>(v + 139); }

// Gives a charstring as the font file holds it: lenIV lead bytes, then the charstring, encrypted
// together. Four plain bytes with lenIV 4 take eight; a negative lenIV means no lead bytes and no
// encryption.
std::string Stored(const ByteString& plain, int lenIV) {
  if (lenIV < 0) return S(plain);
  return S(Type1Encrypt(ByteString(static_cast<std::size_t>(lenIV), 0) + plain, kCharstringKey));
}

ByteString Program(const std::vector<ByteString>& subrs, const std::vector<std::pair<std::string, ByteString>>& glyphs,
                   const std::string& lenIV = "4") {
  const int iv = std::stoi(lenIV);
  // The declared lenIV is written as given, but the storage may differ: "99" is declared while
  // charstrings get 4 lead bytes, and "-2" is declared while they are stored plain.
  const int used = iv < 0 ? -1 : (iv > 16 ? 4 : iv);
  std::string text = "dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring pop}executeonly def\n"
                     "/ND{noaccess def}executeonly def\n/NP{noaccess put}executeonly def\n/lenIV " +
                     lenIV + " def\n/Subrs " + std::to_string(subrs.size()) + " array\n";
  for (std::size_t i = 0; i < subrs.size(); ++i) {
    // The length written before RD is that of the stored form, lead bytes included, since that is
    // what RD reads from the file.
    const std::string s = Stored(subrs[i], used);
    text += "dup " + std::to_string(i) + " " + std::to_string(s.size()) + " RD " + s + " NP\n";
  }
  text += "ND\n2 index /CharStrings " + std::to_string(glyphs.size()) + " dict dup begin\n";
  for (const auto& [name, plain] : glyphs) {
    const std::string s = Stored(plain, used);
    text += "/" + name + " " + std::to_string(s.size()) + " RD " + s + " ND\n";
  }
  text += "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n";
  const std::string clear =
      "%!PS-AdobeFont-1.0: Made 001\n11 dict begin\n/FontName /Made def\n/PaintType 0 def\n/FontType 1 def\n"
      "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/Encoding StandardEncoding def\n"
      "/FontBBox {0 0 500 500} readonly def\ncurrentdict end\ncurrentfile eexec\n";
  std::string trailer;
  // Eight lines of 64 zeros make the 512 that close a Type 1 program before cleartomark.
  for (int i = 0; i < 8; ++i) trailer += std::string(64, '0') + "\n";
  // The eexec operator drops the first four decrypted bytes, so "abcd" is put there to be lost
  // instead of program text. The parts are joined without segment headers, unlike the installed
  // file.
  return B(clear) + Type1Encrypt(B("abcd" + text), kEexecKey) + B(trailer + "cleartomark\n");
}

const ByteString kNotdef{N(0), N(100), kHsbw, kEndchar};
const ByteString kReturnOnly{kReturn};
// A square drawn by subroutine 4, which subroutine 5 calls.
const std::vector<ByteString> kSubrs{kReturnOnly, kReturnOnly, kReturnOnly, kReturnOnly,
                                     ByteString{N(100), N(0), kRlineto, N(0), N(100), kRlineto, kReturn},
                                     ByteString{N(4), kCallsubr, kReturn}};

TEST(Type1Growth, ProgramsAndGlyphsThatCannotBeCarriedAreRefused) {
  const ByteString target = Program(kSubrs, {{".notdef", kNotdef}});
  const ByteString head{N(0), N(100), kHsbw};
  // Wraps a body between the width and the closing operators. Rows whose glyph must end
  // differently build on head directly.
  auto glyph = [&](ByteString body) { return head + body + ByteString{kClosepath, kEndchar}; };
  struct Row {
    const char* what;
    ByteString program, source;
    bool grows;
  };
  // Every row asks for the glyph x. Some refusals turn on one detail: 10 2 div yields 5, a
  // subroutine that exists, but the number is not a literal before the call; 40 lies beyond the
  // six entries; subroutine 4 calls itself, so following it would not end. The cut at 420 leaves
  // 245 clear bytes and 175 encrypted ones, which stop before the first subroutine.
  const std::vector<Row> rows = {
      {"nested subroutines", target, Program(kSubrs, {{"x", glyph({N(5), kCallsubr})}}), true},
      {"no subroutine calls", target, Program(kSubrs, {{"x", glyph({N(10), N(10), kRlineto})}}), true},
      {"a glyph its subroutine ends", target,
       Program({kReturnOnly, kReturnOnly, kReturnOnly, kReturnOnly,
                ByteString{N(10), N(10), kRlineto, kClosepath, kEndchar}},
               {{"x", head + ByteString{N(4), kCallsubr}}}),
       true},
      {"no encryption of charstrings", target, Program(kSubrs, {{"x", glyph({N(5), kCallsubr})}}, "-1"), true},
      {"junk program", B("%!PS junk with no private part"), Program(kSubrs, {{"x", glyph({})}}), false},
      {"eexec part cut short", Program(kSubrs, {{".notdef", kNotdef}}).substr(0, 420),
       Program(kSubrs, {{"x", glyph({})}}), false},
      {"lenIV past its range", target, Program(kSubrs, {{"x", glyph({})}}, "99"), false},
      {"negative lenIV", target, Program(kSubrs, {{"x", glyph({})}}, "-2"), false},
      {"a recursive subroutine", target,
       Program({kReturnOnly, kReturnOnly, kReturnOnly, kReturnOnly, ByteString{N(4), kCallsubr, kReturn}},
               {{"x", glyph({N(4), kCallsubr})}}),
       false},
      {"a subroutine past the array", target, Program(kSubrs, {{"x", glyph({N(40), kCallsubr})}}), false},
      {"a computed subroutine number", target,
       Program(kSubrs, {{"x", glyph({N(10), N(2), kEscape, kDiv, kCallsubr})}}), false},
      {"an other-subroutine past 3", target,
       Program(kSubrs, {{"x", glyph({N(0), N(5), kEscape, kOthersubr, N(10), N(10), kRlineto})}}), false},
      {"an accented glyph", target, Program(kSubrs, {{"x", head + ByteString{N(0), N(0), N(0), N(65), N(194), kEscape, kSeac}}}),
       false},
      {"conventional subroutines that differ", Program({kReturnOnly, kReturnOnly, kReturnOnly,
                                                         ByteString{N(1), N(1), kRlineto, kReturn}},
                                                        {{".notdef", kNotdef}}),
       Program(kSubrs, {{"x", glyph({N(3), kCallsubr})}}), false},
      {"a charstring shorter than lenIV", target, Program(kSubrs, {{"x", ByteString{}}}, "8"), false},
  };
  for (const Row& row : rows) {
    Type1Lengths lengths;
    const ByteString grown = AppendType1Glyph(row.program, row.source, "x", lengths);
    EXPECT_EQ(!grown.empty(), row.grows) << row.what;
    // A refused row has nothing to read back; a row that should have grown has already been
    // reported by the check above.
    if (grown.empty()) continue;
    std::vector<std::string> names;
    ASSERT_TRUE(ReadType1Glyphs(grown, names)) << row.what;
    EXPECT_EQ(names, (std::vector<std::string>{".notdef", "x"})) << row.what;
  }
}

// The square of subroutine 4, reached through 5, draws the same in the
// grown program, whose own subroutines 4 and 5 are other shapes.
TEST(Type1Growth, CopiedSubroutinesAreRenumberedPastTheProgramsOwn) {
  // Entries 0 to 3 stay equal to the source's, so the two programs differ only in the subroutines
  // that x reaches.
  std::vector<ByteString> other = kSubrs;
  other[4] = ByteString{N(7), N(0), kRlineto, kReturn};
  other[5] = ByteString{N(0), N(7), kRlineto, kReturn};
  const ByteString target = Program(other, {{".notdef", kNotdef}});
  const ByteString source = Program(kSubrs, {{".notdef", kNotdef},
                                             {"x", ByteString{N(0), N(100), kHsbw, N(5), kCallsubr, kClosepath,
                                                              kEndchar}}});
  Type1Lengths lengths;
  const ByteString grown = AppendType1Glyph(target, source, "x", lengths);
  ASSERT_FALSE(grown.empty());
  const Face made(source), result(grown);
  // Two outlines that both failed to load would compare equal, so the source's must be shown to
  // exist first.
  ASSERT_FALSE(made.Outline("x").empty());
  // Had the call kept its number 5, x would draw the target's line of (0, 7). The call to 4 inside
  // the copied subroutine needs a new number as well, or it would reach the target's line of (7,
  // 0).
  EXPECT_EQ(result.Outline("x"), made.Outline("x"));
}

}  // namespace
}  // namespace Core
