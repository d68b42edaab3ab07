/*
 * Runs short byte strings through the lexer and compares the tokens, written out as one line of
 * text, with the expected line. The window tests read the same input from sources that lend
 * different numbers of bytes at once and demand equal tokens and positions. Other tests check
 * error messages, the byte-level calls, whose order matters because reading moves the current
 * byte, and the character classes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <sstream>

#include "WindowedSource.h"
#include "objects/Lexer.h"
#include "util/Exception.h"

using namespace Core;

namespace {

std::shared_ptr<InputStream> Source(const std::string& s) {
  return std::make_shared<MemoryInputStream>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Tokens as text: K:keyword I:integer R:real N:name L:literal H:hex, brackets
// as themselves, "EOF" last. Strings and names show non-printable bytes as \xx.
std::string Show(const std::string& bytes) {
  // A backslash is printable and not escaped itself, so \053 in an expected line is the byte 5
  // followed by the digit 3.
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(char(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%02X", c);
      out += buf;
    }
  }
  return out;
}

using Core::testing::WindowedSource;

// A given source is read instead of input. If 1000 tokens do not reach the end of data, the line
// ends in ... and not in EOF, so a lexer that hands out tokens without end fails a comparison.
std::string Lex(const std::string& input, std::shared_ptr<InputStream> source = nullptr) {
  Lexer lexer(source ? source : Source(input));
  Token t;
  std::string out;
  for (int guard = 0; guard < 1000; ++guard) {
    lexer.NextToken(&t);
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case Token_EOF: return out + "EOF";
      case Token_Keyword: out += "K:" + Show(t.text); break;
      case Token_Integer: out += "I:" + std::to_string(t.number.integer); break;
      case Token_Real: {
        std::ostringstream s;
        s << t.number.real;
        out += "R:" + s.str() + "(" + t.text + ")";
        break;
      }
      case Token_Name: out += "N:" + Show(t.text); break;
      case Token_Literal: out += "L:" + Show(t.text); break;
      case Token_HexString: out += "H:" + Show(t.text); break;
      case Token_DictOpen: out += "<<"; break;
      case Token_DictClose: out += ">>"; break;
      case Token_ArrayOpen: out += "["; break;
      case Token_ArrayClose: out += "]"; break;
      default: out += "?";
    }
  }
  return out + " ...";
}

}  // namespace

TEST(Lexer, Tokens) {
  // Integers wrap modulo 2^64: 18446744073709551617 is 2^64 + 1 and gives 1. Of several signs the
  // first decides, so +-5 is 5. A second dot starts a new number, which splits 1.2.3 into 1.2 and
  // .3. A lone hex digit is the high half of a byte, so <4> is 0x40, shown as @. Octal escapes
  // take at most three digits and keep the low eight bits: \777 is 0x1FF and gives FF.
  const std::pair<const char*, const char*> cases[] = {
      {"12", "I:12 EOF"},
      {"-12", "I:-12 EOF"},
      {"+-5", "I:5 EOF"},
      {"-+5", "I:-5 EOF"},
      {"1.5", "R:1.5(1.5) EOF"},
      {"-.5", "R:-0.5(-.5) EOF"},
      {"5.", "R:5(5.) EOF"},
      {".", "R:0(.) EOF"},
      {"1.2.3", "R:1.2(1.2) R:0.3(.3) EOF"},
      {"9223372036854775807", "I:9223372036854775807 EOF"},
      {"9223372036854775808", "I:-9223372036854775808 EOF"},
      {"18446744073709551617", "I:1 EOF"},
      {"-", "K:- EOF"},
      {"+-x", "K:+-x EOF"},
      {"-(a)", "K:-( K:a K:) EOF"},
      {"/A#20B", "N:A B EOF"},
      {"/A#2 x", "N:A#2 K:x EOF"},
      {"/A#G", "N:A#G EOF"},
      {"/#", "N:# EOF"},
      {"/##41", "N:##41 EOF"},
      {"/a#4a#4A", "N:aJJ EOF"},
      {"/ x", "N: K:x EOF"},
      {"/A/B(c)", "N:A N:B L:c EOF"},
      {"/A#00B", "N:A\\00B EOF"},
      {"(a(b)c)", "L:a(b)c EOF"},
      {"(a\\)b)", "L:a)b EOF"},
      {"(\\101)", "L:A EOF"},
      {"(\\0053)", "L:\\053 EOF"},
      {"(\\8)", "L:8 EOF"},
      {"(\\777)", "L:\\FF EOF"},
      {"(a\\\r\nb)", "L:ab EOF"},
      {"(a\\\rb)", "L:ab EOF"},
      {"(a\\\nb)", "L:ab EOF"},
      {"(a\r\nb)", "L:a\\0D\\0Ab EOF"},
      {"(\\b\\f\\n\\r\\t\\\\\\q)", "L:\\08\\0C\\0A\\0D\\09\\q EOF"},
      {"()", "L: EOF"},
      {"<48 65 6C6C 6F>", "H:Hello EOF"},
      {"<4>", "H:@ EOF"},
      {"<>", "H: EOF"},
      {"<4 %c\n1>", "H:A EOF"},
      {"<6a6B>", "H:jk EOF"},
      {"<< >>", "<< >> EOF"},
      {"<<>>", "<< >> EOF"},
      {"[1 2]", "[ I:1 I:2 ] EOF"},
      {"% comment\n7", "I:7 EOF"},
      {"% comment at the end", "EOF"},
      {"1%x\r2", "I:1 I:2 EOF"},
      {")x", "K:) K:x EOF"},
      {"}{", "K:} K:{ EOF"},
      {">x", "K:>x EOF"},
      {">(", "K:>( EOF"},
      {">", "K:> EOF"},
      {"true false null obj R", "K:true K:false K:null K:obj K:R EOF"},
      {"BT\x01\x80 ET", "K:BT\\01\\80 K:ET EOF"},
      {"12 0 R", "I:12 I:0 K:R EOF"},
      {"", "EOF"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Lex(in), out) << Show(in);
  // The table's char pointers end at the first zero byte, so this input is built with its length.
  // The zero byte acts as white space and ends the name.
  EXPECT_EQ(Lex(std::string("/A\0B", 4)), "N:A K:B EOF");
}

// Runs of a token are taken from the source's window at once: a token that
// spans windows, or a source that lends nothing, must give the same tokens at
// the same positions.
TEST(Lexer, TokensAcrossSourceWindows) {
  const std::string input =
      "<</Type/Page/MediaBox[0 0 595.276 841.89]/Na#20me 12 0 R/Long/ABCDEFGHIJKLMNOP>>\n"
      "%a comment that runs on\r\n(lit (nested) \\101\\\nx) -+17 .25 -3. 123456789012345678901 "
      "12345678901234567.5 <4142> true   \t\f\0 endobj";
  const std::string whole = Lex(input);
  ASSERT_NE(whole.find("N:Na me"), std::string::npos) << whole;
  ASSERT_NE(whole.find("R:1.23457e+16(12345678901234567.5)"), std::string::npos) << whole;
  // Window 0 is the source that lends nothing; the small sizes cut inside names, numbers and
  // escapes, at different places for each size.
  for (uint64_t window : {0, 1, 2, 3, 5, 7, 64}) {
    EXPECT_EQ(Lex(input, std::make_shared<WindowedSource>(input, window)), whole) << window;
    // Every byte taken, and the position counts each one.
    auto source = std::make_shared<WindowedSource>(input, window);
    // Declared outside the block because the lexer is destroyed at its close; the source's own
    // position is checked only after that.
    int64_t end = 0;
    {
      Lexer lexer(source);
      Token t;
      do lexer.NextToken(&t);
      while (t.kind != Token_EOF);
      end = lexer.GetPos();
    }
    EXPECT_EQ(end, int64_t(input.size())) << window;
    EXPECT_EQ(source->Position(), input.size()) << window;
  }
}

// Numbers are summed as their digits are taken, runs of digits straight
// from the source's window: every value, to the last bit, and every text
// must be the same whether a number lies in one window or is cut anywhere.
TEST(Lexer, NumbersToTheLastBitInEveryWindow) {
  // %a prints a double in hexadecimal, so values that differ only in the last bit give different
  // lines. The number after @ is the position once the end of data was met.
  auto numbers = [](const std::string& input, uint64_t window) {
    Lexer lexer(std::make_shared<WindowedSource>(input, window));
    Token t;
    std::string out;
    for (lexer.NextToken(&t); t.kind != Token_EOF; lexer.NextToken(&t)) {
      char value[64];
      if (t.kind == Token_Integer) std::snprintf(value, sizeof value, "I%lld", static_cast<long long>(t.number.integer));
      else if (t.kind == Token_Real) std::snprintf(value, sizeof value, "R%a", t.number.real);
      else std::snprintf(value, sizeof value, "K");
      out += std::string(out.empty() ? "" : " ") + value + "(" + t.text + ")";
    }
    return out + " @" + std::to_string(lexer.GetPos());
  };
  // The reals are pinned to what summing the digits gives, not to the nearest double:
  // 9007199254740993.5 lies closer to 2^53 + 2, yet 2^53 is expected, so another way of converting
  // would fail here. -(2^63 + 1) wraps to 2^63 - 1. Minus zero keeps its sign only as a real. A
  // null expectation leaves the input to the comparisons between windows and the check after the
  // loop.
  const std::pair<std::string, const char*> cases[] = {
      {"-.5", "R-0x1p-1(-.5) @3"},
      {"1.", "R0x1p+0(1.) @2"},
      {"+3", "I3(+3) @2"},
      {"--2", "I-2(--2) @3"},
      {"1e5", "I1(1) K(e5) @3"},
      {"-0 -0.0", "I0(-0) R-0x0p+0(-0.0) @7"},
      {"00012", "I12(00012) @5"},
      {".5.", "R0x1p-1(.5) R0x0p+0(.) @3"},
      {"1-2 12abc", "I1(1) I-2(-2) I12(12) K(abc) @9"},
      {"9223372036854775808", "I-9223372036854775808(9223372036854775808) @19"},
      {"18446744073709551617", "I1(18446744073709551617) @20"},
      {"-9223372036854775809", "I9223372036854775807(-9223372036854775809) @20"},
      {"123456789012345678901234567890", "I-4362896299872285998(123456789012345678901234567890) @30"},
      {"123456789012345678901234567890.5", "R0x1.8ee90ff6c373dp+96(123456789012345678901234567890.5) @32"},
      {"9007199254740993.5", "R0x1p+53(9007199254740993.5) @18"},
      {"0.000000000000000000001", "R0x1.2e3b40a0e9b56p-70(0.000000000000000000001) @23"},
      {"3.14159265358979323846264338327950288",
       "R0x1.921fb54442d18p+1(3.14159265358979323846264338327950288) @37"},
      {std::string(400, '9') + ".5", nullptr},
  };
  for (const auto& [input, expected] : cases) {
    const std::string whole = numbers(input, 64);
    if (expected) {
      EXPECT_EQ(whole, expected) << input;
    }
    for (uint64_t window : {0, 1, 2, 3, 7}) EXPECT_EQ(numbers(input, window), whole) << input << " " << window;
    // A number the data ends in is read across windows; one with a byte
    // after it in the window is read from the window at once.
    auto tokens = [](const std::string& lexed) { return lexed.substr(0, lexed.rfind(" @")); };
    // The added bytes may bring tokens of their own, so the two readings are compared with each
    // other and not with the table.
    for (const char* after : {" ", "\n", "]", "/N", "x"})
      EXPECT_EQ(tokens(numbers(input + after, 64)), tokens(numbers(input + after, 1))) << input << after;
    // A space adds no token but moves the end by one, which is why the position is cut off before
    // comparing.
    EXPECT_EQ(tokens(numbers(input + " ", 64)), tokens(whole)) << input;
  }
  // Four hundred digits sum past the largest double: the real is infinite,
  // its text whole.
  const std::string nines = numbers(std::string(400, '9') + ".5", 64);
  EXPECT_EQ(nines, "Rinf(" + std::string(400, '9') + ".5) @402");
}

// Numbers that other readers take apart differently are told apart, so that
// a save does not copy them as they stand.
TEST(Lexer, NumbersThatAreNotOneAsWritten) {
  // The answer must outlast later tokens: in 1e5 the keyword e5 and the end of data follow the
  // number 1. A delimiter straight after the digits, as in [7], is regular. Eighteen digits pass;
  // twenty nines, too large for an int64, do not.
  const struct {
    const char* input;
    bool irregular;
  } cases[] = {
      {"12 -3 +4 .5 -.5 6. [7]/N<8>", false}, {"1.2.", true},  {"1e5", true},
      {"12x", true},                          {"--5", true},   {"+-5", true},
      {"99999999999999999999", true},         {"6.1.2", true}, {"123456789012345678", false},
  };
  for (const auto& c : cases) {
    // The last number read to the end of the data and followed by a space.
    for (const std::string& input : {std::string(c.input), std::string(c.input) + " "}) {
      Lexer lexer(Source(input));
      Token token;
      for (lexer.NextToken(&token); token.kind != Token_EOF; lexer.NextToken(&token)) {
      }
      EXPECT_EQ(lexer.ReadIrregularNumber(), c.irregular) << input;
    }
  }
}

TEST(Lexer, Errors) {
  // In <41 %> the comment swallows the closing bracket, so the string runs into the end of data.
  // In ((a) the one closing bracket ends only the inner level.
  const std::pair<const char*, const char*> cases[] = {
      {"<4G>", "Lexer: invalid char in hex string"},
      {"<41", "Lexer: unexpected EOF"},
      {"<4", "Lexer: unexpected EOF"},
      {"<", "Lexer: unexpected EOF"},
      {"<41 %>", "Lexer: unexpected EOF"},
      {"(abc", "Lexer: unexpected EOF"},
      {"(abc\\", "Lexer: unexpected EOF"},
      {"((a)", "Lexer: unexpected EOF"},
  };
  for (const auto& [in, message] : cases) {
    Lexer lexer(Source(in));
    Token t;
    try {
      lexer.NextToken(&t);
      ADD_FAILURE() << in;
    } catch (const Exception& e) {
      // The fuzz target relies on code 0 as well: it aborts on a lexer exception with another
      // code.
      EXPECT_EQ(e.GetCode(), 0);
      EXPECT_EQ(e.GetMessage(), message) << in;
    }
  }
}

TEST(Lexer, PositionsAndLineHandling) {
  Lexer lexer(Source("stream\r\nDATA"));
  // Before the first read no byte is current, hence -1; afterwards the position is the offset of
  // the current byte.
  EXPECT_EQ(lexer.GetPos(), -1);
  Token t;
  lexer.NextToken(&t);
  EXPECT_EQ(t.text, "stream");
  // The CR at offset 6 is current after the keyword. CR LF counts as one white space, so the D at
  // offset 8 becomes current.
  lexer.SkipSingleWhitespace();
  EXPECT_EQ(lexer.GetPos(), 8);
  EXPECT_EQ(lexer.GetCh(), 'D');
  // GetCh returned the D and made the A at offset 9 current, so skipping two bytes passes A and T
  // and leaves the last A.
  lexer.SkipNBytes(2);
  EXPECT_EQ(lexer.GetCh(), 'A');
  EXPECT_EQ(lexer.GetCh(), -1);
  const int64_t end = lexer.GetPos();
  EXPECT_EQ(lexer.GetCh(), -1);
  EXPECT_EQ(lexer.GetPos(), end);  // nothing read at the end
  for (int i = 0; i < 3; ++i) {
    lexer.NextToken(&t);
    EXPECT_EQ(t.kind, Token_EOF);
  }

  Lexer lines(Source("abc\r\n\n\r\rxyz\n"));
  lines.GetCh();
  // Passes the rest of abc and then the whole run of CR and LF, empty lines included, up to the x.
  lines.SkipLine();
  EXPECT_EQ(lines.GetCh(), 'x');
  EXPECT_EQ(lines.NextChar(), 'z');  // read, not made current
  EXPECT_EQ(lines.GetCh(), 'y');  // the LF after z is current now
  lines.SkipEOL();
  EXPECT_EQ(lines.GetCh(), -1);

  Lexer single(Source("\n\nA"));
  single.GetCh();  // make the first byte current
  single.SkipSingleWhitespace();
  EXPECT_EQ(single.GetPos(), 1);
  single.SkipSingleWhitespace();
  single.SkipSingleWhitespace();  // A is not white space
  EXPECT_EQ(single.GetCh(), 'A');
}

TEST(Lexer, CharacterClasses) {
  // The values are sets of bits: 0x08 separates 7 from 8, 0x04 the digits from the letters, and
  // 0x10 the hex digits from g. Delimiters have 0x01 alone and white space 0x02 alone.
  EXPECT_EQ(GetCharType('0'), 0x3C);
  EXPECT_EQ(GetCharType('7'), 0x3C);
  EXPECT_EQ(GetCharType('8'), 0x34);
  EXPECT_EQ(GetCharType('A'), 0x30);
  EXPECT_EQ(GetCharType('f'), 0x30);
  EXPECT_EQ(GetCharType('g'), 0x20);
  EXPECT_EQ(GetCharType('~'), 0x20);
  EXPECT_EQ(GetCharType(0x7F), 0x20);
  for (char c : std::string("%()/<>[]{}")) EXPECT_EQ(GetCharType(c), 0x01) << c;
  // The length keeps the leading zero byte; without it the string would be empty and the loop
  // would check nothing.
  for (char c : std::string("\0\t\n\f\r ", 6)) EXPECT_EQ(GetCharType(c), 0x02) << int(c);
  // Where char is signed, 0x80 and 0xFF arrive as negative values and must still be classed as 0.
  for (int c : {0x01, 0x08, 0x0B, 0x0E, 0x1F, 0x80, 0xFF}) EXPECT_EQ(GetCharType(char(c)), 0) << c;
  EXPECT_EQ(DecodeHex('0'), 0);
  EXPECT_EQ(DecodeHex('9'), 9);
  EXPECT_EQ(DecodeHex('A'), 10);
  EXPECT_EQ(DecodeHex('f'), 15);
}
