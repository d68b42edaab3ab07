// The byte-wise decoders, Flate and the predictor stages, on hand-made data
// whose answers follow from the published formats.
#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include "filters/decode/NamedFilters.h"
#include "filters/decode/SimpleFilters.h"
#include "filters/decode/WholeBufferFilter.h"
#include "TestSupport.h"

namespace Core::test {
namespace {

struct Case {
  const char* name;
  std::function<std::shared_ptr<DecodeFilter>()> make;
  ByteString input;
  ByteString expected;  // when error is empty
  const char* error;    // the filter error raised once the data is read to its end
};

template <class F, class... A>
std::function<std::shared_ptr<DecodeFilter>()> Make(A... args) {
  return [=] { return std::make_shared<F>(args...); };
}

TEST(SimpleFilters, DecodeTable) {
  const Case cases[] = {
      {"hex with spaces and odd digit", Make<ASCIIHexDecodeFilter>(), Bytes("4 1 4>"), Bytes({0x41, 0x40}), ""},
      {"hex without end marker", Make<ASCIIHexDecodeFilter>(), Bytes("4a6B"), Bytes({0x4A, 0x6B}), ""},
      {"hex stops at marker", Make<ASCIIHexDecodeFilter>(), Bytes("41>42"), Bytes("A"), ""},
      {"hex bad digit", Make<ASCIIHexDecodeFilter>(), Bytes("4G"), {}, "ASCIIHex: invalid data"},
      {"85 zero group", Make<ASCII85DecodeFilter>(), Bytes("z~>"), Bytes({0, 0, 0, 0}), ""},
      {"85 partial group", Make<ASCII85DecodeFilter>(), Bytes("9jqo~>"), Bytes("Man"), ""},
      {"85 full group with white space", Make<ASCII85DecodeFilter>(), Bytes("9jqo^\n~>"), Bytes("Man "), ""},
      {"85 one-character group", Make<ASCII85DecodeFilter>(), Bytes("9~>"), {}, ""},
      {"85 missing end", Make<ASCII85DecodeFilter>(), Bytes("9jqo^"), {}, "ASCII85: out of data"},
      {"85 z inside group", Make<ASCII85DecodeFilter>(), Bytes("9jz~>"), {}, "ASCII85: invalid data"},
      {"85 tilde without >", Make<ASCII85DecodeFilter>(), Bytes("9jqo~x"), {}, "ASCII85: invalid data"},
      {"85 foreign character", Make<ASCII85DecodeFilter>(), Bytes("9jqov~>"), {}, "ASCII85: invalid data"},
      {"run length", Make<RunLengthDecodeFilter>(), Bytes({2, 'a', 'b', 'c', 253, 'x', 128}), Bytes("abcxxxx"), ""},
      // Without its end-of-data byte the data ends where it ends.
      {"run length without end", Make<RunLengthDecodeFilter>(), Bytes({2, 'a', 'b', 'c', 253, 'x'}), Bytes("abcxxxx"), ""},
      {"run length cut in literal", Make<RunLengthDecodeFilter>(), Bytes({5, 'a'}), Bytes("a"), ""},
      {"run length cut before repeated byte", Make<RunLengthDecodeFilter>(), Bytes({0, 'a', 254}), Bytes("a"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteString got;
    const std::string err = FilterError([&] { got = Decode(c.make(), c.input, 1); });
    EXPECT_EQ(err, c.error);
    if (!*c.error) {
      EXPECT_EQ(got, c.expected);
    }
  }
}

// LZW codes packed most significant bit first, widths as the decoder expects.
ByteString PackCodes(const std::vector<std::pair<int, int>>& codes) {
  MemoryOutputStream out;
  BitWriter w;
  for (auto [code, width] : codes) w.Put(out, uint32_t(code), width);
  if (w.GetFree() != 8) {
    const uint8_t b = w.GetByte();
    out.Write(&b, 1);
  }
  return out.GetData();
}

TEST(SimpleFilters, LZWCodes) {
  // ISO 32000-1's example: 45 45 45 45 45 65 45 45 45 66.
  const ByteString example = Bytes({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01});
  EXPECT_EQ(Decode(std::make_shared<LZWDecodeFilter>(1), example),
            Bytes({45, 45, 45, 45, 45, 65, 45, 45, 45, 66}));

  // A code two above the next free one.
  const ByteString bad = PackCodes({{256, 9}, {65, 9}, {66, 9}, {261, 9}, {257, 9}});
  EXPECT_EQ(FilterError([&] { Decode(std::make_shared<LZWDecodeFilter>(1), bad); }),
            "LZW: invalid data");
  // A table code right after a reset.
  const ByteString afterReset = PackCodes({{256, 9}, {258, 9}, {257, 9}});
  EXPECT_EQ(FilterError([&] { Decode(std::make_shared<LZWDecodeFilter>(1), afterReset); }),
            "LZW: invalid data");
}

// Literal codes only, then the end code, packed with the widths the given
// EarlyChange implies.
ByteString LiteralLZW(int count, int earlyChange, int switchShift) {
  std::vector<std::pair<int, int>> codes{{256, 9}};
  int next = 258, width = 9;
  for (int i = 0; i < count; ++i) {
    codes.push_back({i % 256, width});
    if (i > 0) {
      ++next;
      if (next + earlyChange + switchShift == 512) width = 10;
    }
  }
  codes.push_back({257, width});
  return PackCodes(codes);
}

TEST(SimpleFilters, LZWEarlyChangeMovesTheWidthSwitch) {
  ByteString expected;
  for (int i = 0; i < 400; ++i) expected.push_back(uint8_t(i % 256));
  // Coded for EarlyChange 0, the data reads back only with EarlyChange 0.
  const ByteString late = LiteralLZW(400, 0, 0);
  EXPECT_EQ(Decode(std::make_shared<LZWDecodeFilter>(0), late), expected);
  const ByteString early = LiteralLZW(400, 1, 0);
  EXPECT_EQ(Decode(std::make_shared<LZWDecodeFilter>(1), early), expected);
  EXPECT_NE(early, late);
  ByteString wrong;
  FilterError([&] { wrong = Decode(std::make_shared<LZWDecodeFilter>(1), late); });
  EXPECT_NE(wrong, expected);
  // Any EarlyChange value only moves (or removes) the switches.
  for (int32_t e : {INT32_MAX, INT32_MIN, -1, 7})
    FilterError([&] { Decode(std::make_shared<LZWDecodeFilter>(e), early); });
}

ByteString Pattern(size_t n) {
  ByteString b;
  for (size_t i = 0; i < n; ++i) b.push_back(uint8_t((i * 7 + i / 13) & 0xFF));
  return b;
}

TEST(SimpleFilters, FlateWholeAndInSmallReads) {
  const ByteString data = Pattern(100000);
  const ByteString z = Zlib(data);
  EXPECT_EQ(Decode(std::make_shared<FlateDecodeFilter>(), z), data);
  EXPECT_EQ(Decode(std::make_shared<FlateDecodeFilter>(), z, 7), data);
}

// Results far denser than their data (one guess of the size would miss) and
// one past what is decoded in a single call come out whole, in one read and
// in small ones, and the source stands right behind the data.
TEST(SimpleFilters, FlateOfAnyRatioAndSize) {
  struct Row {
    const char* name;
    ByteString data;
  };
  ByteString runs = Pattern(3000);
  for (int i = 0; i < 9; ++i) runs += ByteString(size_t(100000) << (i % 4), uint8_t(i));
  const Row rows[] = {
      {"a thousand to one", ByteString(size_t(3) << 20, 0)},
      {"runs between patterns", runs},
      {"past the single-call limit", ByteString(size_t(17) << 20, 0x5A) + Pattern(5000)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ByteString z = Zlib(row.data);
    for (uint64_t chunk : {uint64_t(0), uint64_t(4093)}) {
      auto source = std::make_shared<MemoryInputStream>(z + Bytes("TAIL"));
      DecodeStream stream(source, std::make_shared<FlateDecodeFilter>());
      ByteString got;
      std::vector<uint8_t> buf(chunk ? chunk : row.data.size() + 1);
      for (uint64_t n; (n = stream.Read(buf.data(), buf.size())) > 0;) got.append(buf.data(), n);
      EXPECT_TRUE(got == row.data) << got.size() << " bytes of " << row.data.size();
      stream.Finalize();
      EXPECT_EQ(source->GetPosition(), z.size());
    }
  }
}

// A stream decoded whole is lent from the filter's buffer: the bytes a
// reader takes that way and the ones it reads after them are the data, in
// order, and the source stands behind the data. What cannot be lent (over
// the limit, damaged, after bytes decoded ahead) is read as before.
TEST(SimpleFilters, FlateLendsWhatItDecodedWhole) {
  const ByteString data = Pattern(70000);
  const ByteString z = Zlib(data);
  struct Row {
    const char* name;
    bool borrowFirst;  // a block decoded ahead and taken whole first
    uint64_t limit;
    bool lent;
  };
  const Row rows[] = {
      {"lent at once", false, data.size(), true},
      {"over the limit", false, data.size() - 1, false},
      {"after a block decoded ahead", true, data.size(), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto source = std::make_shared<MemoryInputStream>(z + Bytes("TAIL"));
    DecodeStream stream(source, std::make_shared<FlateDecodeFilter>());
    ByteString got;
    const uint8_t* lent = nullptr;
    uint64_t available = 0;
    if (row.borrowFirst) {
      ASSERT_TRUE(stream.Borrow(lent, available));
      ASSERT_GT(available, 0u);
      // Bytes still ahead in the block do not adjoin the rest: not lent.
      const uint64_t half = available / 2;
      got.append(lent, size_t(half));
      stream.Consume(half);
      EXPECT_FALSE(stream.BorrowRest(lent, available, row.limit));
      ASSERT_TRUE(stream.Borrow(lent, available));
      got.append(lent, size_t(available));
      stream.Consume(available);
    }
    const bool wasLent = stream.BorrowRest(lent, available, row.limit);
    EXPECT_EQ(wasLent, row.lent);
    if (wasLent) {
      EXPECT_EQ(available, data.size() - got.size());
      got.append(lent, 1000);
      stream.Consume(1000);
    }
    got += ReadAll(stream, 777);
    EXPECT_TRUE(got == data) << got.size() << " bytes of " << data.size();
    stream.Finalize();
    EXPECT_EQ(source->GetPosition(), z.size());
  }

  // Damaged data is not lent; read, it gives what it holds and then fails.
  const ByteString cut = z.substr(0, z.size() / 2);
  DecodeStream damaged(std::make_shared<MemoryInputStream>(cut), std::make_shared<FlateDecodeFilter>());
  const uint8_t* lent = nullptr;
  uint64_t available = 0;
  EXPECT_FALSE(damaged.BorrowRest(lent, available, data.size()));
  ByteString got;
  EXPECT_EQ(FilterError([&] { got = ReadAll(damaged); }), "Flate: Unexpected EOF");

  // A collected stream and Flate over Flate take the lent rest too.
  DecodeStream collected(std::make_shared<MemoryInputStream>(z), std::make_shared<FlateDecodeFilter>());
  EXPECT_TRUE(CollectSource(collected) == data);
  auto inner = std::make_shared<DecodeStream>(std::make_shared<MemoryInputStream>(Zlib(z)),
                                              std::make_shared<FlateDecodeFilter>());
  DecodeStream outer(inner, std::make_shared<FlateDecodeFilter>());
  EXPECT_TRUE(outer.BorrowRest(lent, available, data.size()));
  EXPECT_TRUE(ByteString(lent, size_t(available)) == data);
}

// A stream decoded whole is decoded into room for the densest code there is,
// a thousand times its data; what it keeps while its reader holds it open
// is the size of the result.
TEST(SimpleFilters, FlateDecodedWholeHoldsTheSizeOfItsResult) {
  // The allocator's rounding and bookkeeping of one block. A block as large
  // as the first room is mapped on its own, and shrinks in whole pages.
  const size_t kBlockSlack = size_t(sysconf(_SC_PAGESIZE)) + 64;
  struct Row {
    const char* name;
    ByteString data;
  };
  const Row rows[] = {
      {"patterned", Pattern(20000)},
      {"a thousand to one", ByteString(size_t(1) << 20, 0)},
      {"one byte", Bytes("x")},
      {"nothing", ByteString()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DecodeStream stream(std::make_shared<MemoryInputStream>(Zlib(row.data)), std::make_shared<FlateDecodeFilter>());
    const uint8_t* lent = nullptr;
    uint64_t available = 0;
    ASSERT_TRUE(stream.BorrowRest(lent, available, row.data.size()));
    ASSERT_EQ(available, row.data.size());
    EXPECT_LE(malloc_usable_size(const_cast<uint8_t*>(lent)), row.data.size() + kBlockSlack);
    EXPECT_TRUE(ByteString(lent, size_t(available)) == row.data);
  }
}

TEST(SimpleFilters, FlateReadsNoBytePastItsData) {
  const ByteString z = Zlib(Pattern(5000));
  ByteString withTail = z + Bytes("TAIL");
  auto source = std::make_shared<MemoryInputStream>(withTail);
  auto stream = std::make_shared<DecodeStream>(source, std::make_shared<FlateDecodeFilter>());
  EXPECT_EQ(ReadAll(*stream).size(), 5000u);
  EXPECT_EQ(source->GetPosition(), z.size());

  // Finalize after a partial read consumes exactly the rest of the data too.
  auto source2 = std::make_shared<MemoryInputStream>(withTail);
  auto stream2 = std::make_shared<DecodeStream>(source2, std::make_shared<FlateDecodeFilter>());
  uint8_t buf[10];
  stream2->Read(buf, sizeof buf);
  stream2->Finalize();
  EXPECT_EQ(source2->GetPosition(), z.size());
}

ByteString Noise(size_t n) {
  ByteString b;
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    b.push_back(uint8_t(x >> 24));
  }
  return b;
}

// Reads the stream to its end or its first error; returns the error message.
std::string ReadUntilError(InputStream& stream, ByteString& got) {
  std::vector<uint8_t> buf(1 << 20);
  return FilterError([&] {
    for (uint64_t n; (n = stream.Read(buf.data(), buf.size())) > 0;) got.append(buf.data(), n);
  });
}

TEST(SimpleFilters, DamagedFlateHandsOutWhatItDecodedThenFails) {
  const ByteString data = Noise(20000);
  const ByteString z = Zlib(data);
  const ByteString cut = z.substr(0, z.size() / 2);
  DecodeStream truncated(std::make_shared<MemoryInputStream>(cut), std::make_shared<FlateDecodeFilter>());
  ByteString got;
  EXPECT_EQ(ReadUntilError(truncated, got), "Flate: Unexpected EOF");
  ASSERT_GT(got.size(), 5000u);
  EXPECT_EQ(got, data.substr(0, got.size()));

  DecodeStream again(std::make_shared<MemoryInputStream>(cut), std::make_shared<FlateDecodeFilter>());
  EXPECT_EQ(FilterError([&] { again.Finalize(); }), "Flate: Inflate error");

  // A stored block whose length check fails: an error in mid-stream.
  ByteString corrupt = Zlib(Noise(300));
  corrupt[2] = 0x01;  // final stored block
  corrupt[3] = 0x05; corrupt[4] = 0x00; corrupt[5] = 0x00; corrupt[6] = 0x00;  // LEN 5, NLEN wrong
  DecodeStream bad(std::make_shared<MemoryInputStream>(corrupt), std::make_shared<FlateDecodeFilter>());
  ByteString none;
  EXPECT_EQ(ReadUntilError(bad, none), "Flate: Inflate error");
  EXPECT_TRUE(none.empty());
}

TEST(SimpleFilters, PNGPredictorRowsByTheirOwnTags) {
  // Colors 1, BPC 8, Columns 3: rows tagged 0 to 4 and 7.
  const ByteString rows = Bytes({0, 10, 20, 30,   // None
                                 1, 1, 2, 3,      // Sub: 1 3 6
                                 2, 1, 1, 1,      // Up: 2 4 7
                                 3, 2, 2, 2,      // Average: 3 5 8
                                 4, 1, 1, 1,      // Paeth
                                 7, 9, 9, 9});    // unknown: as stored
  PredictorParms p;
  p.Columns = 3;
  const ByteString got = Decode(std::make_shared<PNGPredictorDecodeFilter>(p), rows, 2);
  // Paeth row over 3 5 8: left 0 up 3 ul 0 -> 3; then a=4,b=5,c=3 -> p=6 -> b=5;
  // then a=6,b=8,c=5 -> p=9 -> b=8.
  EXPECT_EQ(got, Bytes({10, 20, 30, 1, 3, 6, 2, 4, 7, 3, 5, 8, 4, 6, 9, 9, 9, 9}));

  // A short last row keeps the previous row's values as its input.
  const ByteString shortRow = Bytes({0, 5, 6, 7, 2, 1});
  EXPECT_EQ(Decode(std::make_shared<PNGPredictorDecodeFilter>(p), shortRow),
            Bytes({5, 6, 7, 6, 12, 14}));
}

TEST(SimpleFilters, TIFFPredictorAccumulatesPerComponent) {
  PredictorParms p;
  p.Colors = 1;
  p.BitsPerComponent = 4;
  p.Columns = 4;
  // Nibbles 15 1 1 1 -> 15 0 1 2 (modulo 16).
  EXPECT_EQ(Decode(std::make_shared<TIFFPredictorDecodeFilter>(p), Bytes({0xF1, 0x11})),
            Bytes({0xF0, 0x12}));
  p.Colors = 3;
  p.BitsPerComponent = 8;
  p.Columns = 2;
  EXPECT_EQ(Decode(std::make_shared<TIFFPredictorDecodeFilter>(p),
                   Bytes({1, 2, 3, 1, 1, 1, 9, 9, 9, 255, 0, 1})),
            Bytes({1, 2, 3, 2, 3, 4, 9, 9, 9, 8, 9, 10}));
}

TEST(SimpleFilters, PredictorParametersOutOfRangeFailClearly) {
  for (int32_t columns : {0, -1, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(columns);
    PredictorParms p;
    p.Columns = columns;
    EXPECT_EQ(FilterError([&] { Decode(std::make_shared<PNGPredictorDecodeFilter>(p), Bytes({0, 1})); }),
              "Predictor: invalid parameters");
    EXPECT_EQ(FilterError([&] { Decode(std::make_shared<TIFFPredictorDecodeFilter>(p), Bytes({0, 1})); }),
              "Predictor: invalid parameters");
  }
}

}  // namespace
}  // namespace Core::test

namespace Core::test {
namespace {

// Each byte-wise filter stops at its end marker: after reading and Finalize,
// the source stands right behind the encoded data.
TEST(SimpleFilters, ByteFiltersReadNoBytePastTheirEndMarker) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<DecodeFilter>()> make;
    ByteString data;
  };
  const Case cases[] = {
      {"hex", Make<ASCIIHexDecodeFilter>(), Bytes("41 42>")},
      {"85", Make<ASCII85DecodeFilter>(), Bytes("9jqo^~>")},
      {"run length", Make<RunLengthDecodeFilter>(), Bytes({1, 'a', 'b', 254, 'c', 128})},
      {"lzw", Make<LZWDecodeFilter>(1), Bytes({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool readFirst : {true, false}) {
      auto source = std::make_shared<MemoryInputStream>(c.data + Bytes("\nEI"));
      DecodeStream stream(source, c.make());
      if (readFirst) ReadAll(stream, 1);
      stream.Finalize();
      EXPECT_EQ(source->GetPosition(), c.data.size());
    }
  }
}

// A source that lends no window is read a byte at a time.
class UnlentStream : public InputStream {
 public:
  explicit UnlentStream(ByteString data) : inner_(std::move(data)) {}
  uint64_t Read(uint8_t* buffer, uint64_t length) override { return inner_.Read(buffer, length); }
  void Finalize() override {}
  uint64_t GetPosition() const { return inner_.GetPosition(); }

 private:
  MemoryInputStream inner_;
};

TEST(SimpleFilters, LentAndUnlentSourcesGiveTheSameBytesAndStopAtTheSamePlace) {
  const ByteString z = Zlib(Pattern(70000));
  struct Case {
    const char* name;
    std::function<std::shared_ptr<DecodeFilter>()> make;
    ByteString data;
  };
  const Case cases[] = {
      {"flate", Make<FlateDecodeFilter>(), z},
      {"hex", Make<ASCIIHexDecodeFilter>(), Bytes("41 42 4a4B4c>")},
      {"85", Make<ASCII85DecodeFilter>(), Bytes("9jqo^BlbD-BleB1DJ+*+F(f,q~>")},
      {"run length", Make<RunLengthDecodeFilter>(), Bytes({1, 'a', 'b', 254, 'c', 128})},
      {"lzw", Make<LZWDecodeFilter>(1), Bytes({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint64_t chunk : {uint64_t(1), uint64_t(333), uint64_t(1) << 20}) {
      auto lent = std::make_shared<MemoryInputStream>(c.data + Bytes("\nEI"));
      auto unlent = std::make_shared<UnlentStream>(c.data + Bytes("\nEI"));
      DecodeStream a(lent, c.make()), b(unlent, c.make());
      const ByteString fromLent = ReadAll(a, chunk);
      EXPECT_FALSE(fromLent.empty());
      EXPECT_EQ(fromLent, ReadAll(b, chunk));
      EXPECT_EQ(lent->GetPosition(), c.data.size());
      EXPECT_EQ(unlent->GetPosition(), c.data.size());
    }
  }
}

TEST(SimpleFilters, AByteFilterFailingInMidRequestHandsOutItsBytesFirst) {
  DecodeStream hex(std::make_shared<MemoryInputStream>(Bytes("414243zz")), std::make_shared<ASCIIHexDecodeFilter>());
  uint8_t buf[64];
  ASSERT_EQ(hex.Read(buf, sizeof buf), 3u);
  EXPECT_EQ(ByteString(buf, 3), Bytes("ABC"));
  EXPECT_EQ(FilterError([&] { hex.Read(buf, sizeof buf); }), "ASCIIHex: invalid data");
}

}  // namespace
}  // namespace Core::test
