#include <gtest/gtest.h>

#include <algorithm>

#include "file/ContentParser.h"
#include "file/tests/RecordingAdaptor.h"
#include "util/Exception.h"

namespace Core::testing {
namespace {

std::vector<std::string> Parse(const std::string& content, std::string* error = nullptr) {
  RecordingAdaptor r;
  r.recordSkips = true;
  try {
    ParseContent(std::make_shared<MemoryInputStream>(ToByteString(content)), &r);
  } catch (const Exception& e) {
    EXPECT_EQ(e.GetCode(), 0);
    if (error) *error = e.GetMessage();
  }
  return r.lines;
}

using Lines = std::vector<std::string>;

std::string Repeated(const std::string& part, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += part;
  return s;
}

// A filter's failure code, as a broken filter throws it.
constexpr int kFilterFailure = 78;

TEST(ContentParser, OperatorsReachTheReceiverWithTheirOperands) {
  struct Case {
    const char* content;
    Lines expected;
  } cases[] = {
      {"q 1 0 0 1 10 20 cm Q", {"q", "cm 1 0 0 1 10 20", "Q", "finish"}},
      {"10 20 m 30 40 l S", {"m 10 20", "l 30 40", "S", "finish"}},
      {"/F1 12 Tf", {"Tf /F1 12", "finish"}},
      {"12 /F1 Tf", {"finish"}},
      {"1 2 3 m", {"m 2 3", "finish"}},
      {"m 5 6 l", {"l 5 6", "finish"}},
      {"[(A) -120 (B)] TJ", {"TJ [<41> -120 <42>]", "finish"}},
      {"[1 2 0 R 3] TJ [1 2 3] TJ [1 -1 R] TJ", {"TJ [1 2 0 R 3]", "TJ [1 2 3]", "TJ [1 65535 R]", "finish"}},
      {"0.5 /P1 scn /P1 scn sc 1 (x) 2 sc", {"scn [0.5] /P1", "scn [] /P1", "finish"}},
      {"0.2 0.4 0.6 rg", {"rg 0.2 0.4 0.6", "finish"}},
      {"/Span <</MCID 0>> BDC /Span /P0 BDC /Span 5 BDC EMC",
       {"BDC /Span << /MCID 0 >>", "BDC /Span /P0", "EMC", "finish"}},
      {"/T << /A 1 0 R /B 2 >> BDC", {"BDC /T << /A 1 0 R /B 2 >>", "finish"}},
      {"1 2 m 3 4", {"m 1 2", "finish"}},
      {"1 J 2.7 j [3 1] 0 d 0.5 w", {"J 1", "j 2", "d [3 1] 0", "w 0.5", "finish"}},
      {"1 2 (a) \" (b) ' (c) Tj", {"\" 1 2 <61>", "' <62>", "Tj <63>", "finish"}},
      // An unknown operator costs only itself and its operands.
      {"foo 1 2 m bar 3 4 l baz 5 6 l", {"m 1 2", "l 3 4", "l 5 6", "finish"}},
      {"true 1 2 m", {"m 1 2", "finish"}},
      // An array that the data ends ends with it.
      {"1 2 m [1 2 /N", {"m 1 2", "finish"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(Parse(c.content), c.expected);
  }
}

// Damage in the middle of a content stream costs the operators it touches:
// the page after it is drawn as other readers draw it.
TEST(ContentParser, DamagedOperandsArePassedOverAndTheRestIsRead) {
  struct Case {
    std::string content;
    Lines expected;
  } cases[] = {
      {"q ] Q", {"q", "skip", "Q", "finish"}},
      {"q 1 2 >> 3 4 m } Q", {"q", "skip", "m 3 4", "Q", "finish"}},
      {"q << /A 1 2 /B 3 >> Q", {"q", "skip", "skip", "Q", "finish"}},
      {"<< 5 >> 1 2 m", {"skip", "skip", "m 1 2", "finish"}},
      // The operator that ends a broken dictionary still runs.
      {"/P << /A 1 2 Q 1 2 m", {"skip", "Q", "m 1 2", "finish"}},
      {"q (unterminated", {"q", "skip", "finish"}},
      // A hexadecimal string with a bad digit ends at its >.
      {"1 2 <48zz m 9> 3 4 l", {"skip", "l 3 4", "finish"}},
      {"(a) <4 8 x> Tj 5 w", {"skip", "w 5", "finish"}},
      {std::string("0 0 1 rg ") + std::string(4096, '\0') + " 1 2 m", {"rg 0 0 1", "m 1 2", "finish"}},
      // A sign without its digits reads as 0.
      {"2 0 0 -" + std::string(2, '\0') + " 5 6 cm - + m", {"cm 2 0 0 0 5 6", "m 0 0", "finish"}},
      // A run of operands no operator takes is let go.
      {Repeated("7 ", 65) + "m", {"finish"}},
      {Repeated("7 ", 64) + "m", {"m 7 7", "finish"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.substr(0, 60));
    std::string error;
    EXPECT_EQ(Parse(c.content, &error), c.expected);
    EXPECT_EQ(error, "");
  }
}

// A failure to read the data is no damage the parser passes over: the
// parse ends with it, and so does nesting past the limit.
TEST(ContentParser, UnreadableDataAndDeepNestingEndTheParse) {
  // Operators, then a filter that fails once they are read.
  struct Failing : InputStream {
    std::string data = Repeated("1 2 m ", 100000);
    size_t at = 0;
    uint64_t Read(uint8_t* buffer, uint64_t length) override {
      if (at == data.size()) throw Exception("Flate: Unexpected EOF", kFilterFailure);
      const size_t n = std::min<size_t>(length, data.size() - at);
      std::copy_n(data.data() + at, n, buffer);
      at += n;
      return n;
    }
    void Finalize() override {}
  };
  RecordingAdaptor r;
  r.recordSkips = true;
  try {
    ParseContent(std::make_shared<Failing>(), &r);
    ADD_FAILURE() << "the read error was swallowed";
  } catch (const Exception& e) {
    EXPECT_EQ(e.GetMessage(), "Flate: Unexpected EOF");
  }
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), "m 1 2"), std::ptrdiff_t(r.lines.size()));

  std::string error;
  EXPECT_EQ(Parse(std::string(1000000, '['), &error), Lines{});
  EXPECT_FALSE(error.empty());
  error.clear();
  std::string dicts;
  for (int i = 0; i < 100000; ++i) dicts += "<< /A ";
  EXPECT_EQ(Parse(dicts, &error), Lines{});
  EXPECT_FALSE(error.empty());
}

TEST(ContentParser, InlineImageDataIsReadByTheReceiverAndParsingGoesOn) {
  const std::string content = "q BI /W 2 /H 1 /BPC 8 /CS /G ID \x01\x02 EI Q BI /W 4 /H 1 /F /AHx ID 0102>EI 1 w";
  EXPECT_EQ(Parse(content), (Lines{"q", "BI << /BPC 8 /CS /G /H 1 /W 2 >>", "Q", "BI << /F /AHx /H 1 /W 4 >>",
                                   "w 1", "finish"}));
}

// A receiver that reads an image's data on through its EI (one it cannot
// decode) leaves the next operator to the parser, which must not drop it.
TEST(ContentParser, OperatorAfterAnImageReadThroughItsEIIsKept) {
  struct ThroughEI : RecordingAdaptor {
    void PaintInlineImage(PDFObjectDict*, std::shared_ptr<InputStream> data) override {
      std::string seen;
      uint8_t c;
      while (seen.size() < 3 || seen.compare(seen.size() - 3, 3, "EI ") != 0) {
        if (data->Read(&c, 1) != 1) break;
        seen += char(c);
      }
      lines.push_back("image " + std::to_string(seen.size()));
    }
  } r;
  ParseContent(std::make_shared<MemoryInputStream>(ToByteString("BI /W 1 ID xy EI 5 w BI ID z EI EI Q")), &r);
  EXPECT_EQ(r.lines, (Lines{"image 6", "w 5", "image 5", "Q", "finish"}));
}

}  // namespace
}  // namespace Core::testing
