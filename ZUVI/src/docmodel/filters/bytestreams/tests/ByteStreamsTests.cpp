/*
 * Checks the memory streams, the decode stage and the bit reader and writer on inputs small enough
 * to follow by hand. Finalisation order is checked through a log that the source and filter stubs
 * append to, while the bit tests compare codes with literal values. The last test joins both
 * directions, reading back through BitReader what BitWriter packed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filters/bytestreams/BitIO.h"
#include "filters/bytestreams/ByteStreams.h"

using namespace Core;

namespace {

std::shared_ptr<MemoryInputStream> Source(std::vector<uint8_t> bytes) {
  return std::make_shared<MemoryInputStream>(bytes.data(), bytes.size());
}

// Records the calls it gets so the order of finalisation can be checked.
struct TraceLog {
  std::vector<std::string> calls;
};

// Has no data and inherits the Borrow that answers false; only its Finalize leaves a trace.
struct TracingSource : InputStream {
  explicit TracingSource(TraceLog& l) : log(l) {}
  uint64_t Read(uint8_t*, uint64_t) override { return 0; }
  void Finalize() override { log.calls.push_back("source"); }
  TraceLog& log;
};

// Passes bytes through, upper-casing letters, and records finalisation.
struct UpperFilter : DecodeFilter {
  explicit UpperFilter(TraceLog& l) : log(l) {}
  uint64_t Read(const std::shared_ptr<InputStream>& src, uint8_t* buf, uint64_t n) override {
    const uint64_t got = src->Read(buf, n);
    for (uint64_t i = 0; i < got; ++i)
      if (buf[i] >= 'a' && buf[i] <= 'z') buf[i] -= 32;
    return got;
  }
  void Finalize(const std::shared_ptr<InputStream>& src) override {
    // The entry tells whether the stage passed its source on to the filter.
    log.calls.push_back(src ? "filter with source" : "filter without source");
  }
  TraceLog& log;
};

}  // namespace

TEST(MemoryStreams, ReadCopiesWhatRemainsAndWriteAppends) {
  auto in = Source({'a', 'b', 'c', 'd', 'e'});
  uint8_t buf[8] = {};
  EXPECT_EQ(in->Read(buf, 3), 3u);
  EXPECT_EQ(in->Read(buf + 3, 8), 2u);
  // All five bytes are gone after reads of 3 and 2, and the end is reported as 0 rather than as an
  // error.
  EXPECT_EQ(in->Read(buf, 8), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "abcde");

  MemoryOutputStream out;
  EXPECT_EQ(out.Write(buf, 2), 2u);
  EXPECT_EQ(out.Write(buf + 2, 3), 3u);
  EXPECT_EQ(ToStdString(out.GetData()), "abcde");
}

TEST(DecodeStream, ReadsThroughFilterAndFinalisesFilterThenSource) {
  TraceLog log;
  auto raw = std::make_shared<TracingSource>(log);
  DecodeStream top(raw, std::make_shared<UpperFilter>(log));
  top.Finalize();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"filter with source", "source"}));

  TraceLog log2;
  DecodeStream upper(Source({'p', 'd', 'f'}), std::make_shared<UpperFilter>(log2));
  uint8_t buf[4] = {};
  EXPECT_EQ(upper.Read(buf, 4), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "PDF");
}

TEST(BitReader, ReadsMostSignificantBitFirstAndPeeksWithoutConsuming) {
  auto in = Source({0b10110010, 0b01111111, 0xAB});
  BitReader r;
  EXPECT_EQ(r.GrabBits(*in, 3), 0b101);
  EXPECT_EQ(r.GrabBits(*in, 3), 0b101);  // not consumed
  EXPECT_EQ(r.Get(*in, 3), 0b101);
  // Five bits, 10010, are left of the first byte, and 0111 comes from the second. The 1111 that
  // remains is dropped next, which puts the reader on the boundary before 0xAB.
  EXPECT_EQ(r.Get(*in, 9), 0b100100111);  // crosses the byte boundary
  r.EatBits(*in, 4);
  EXPECT_EQ(r.Get(*in, 8), 0xAB);
  EXPECT_EQ(r.Get(*in, 1), -1);
}

TEST(BitReader, AskingMoreBitsThanTheSourceHoldsGivesMinusOne) {
  auto in = Source({0xFF});
  BitReader r;
  EXPECT_EQ(r.GrabBits(*in, 9), -1);
  // The byte that was read stays available.
  EXPECT_EQ(r.GrabBits(*in, 8), 0xFF);
  // A failed Get still uses up the eight bits that were held, unlike the failed GrabBits above, so
  // the count falls to 0 and the next Get finds nothing.
  EXPECT_EQ(r.Get(*in, 12), -1);
  EXPECT_EQ(r.GetBitCount(), 0);
  EXPECT_EQ(r.Get(*in, 4), -1);
}

TEST(BitReader, TwentyFourBitCodes) {
  auto in = Source({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE});
  BitReader r;
  EXPECT_EQ(r.Get(*in, 4), 0x1);
  // Four bits are held, so three more bytes bring the buffer to 28 bits; taking 24 leaves four
  // again, the 8 that begins the next code.
  EXPECT_EQ(r.Get(*in, 24), 0x234567);
  EXPECT_EQ(r.Get(*in, 24), 0x89ABCD);
}

TEST(BitWriter, WritesCompletedBytesOnly) {
  MemoryOutputStream out;
  BitWriter w;
  w.Put(out, 0b101, 3);
  EXPECT_TRUE(out.GetData().empty());
  w.Put(out, 0b00110, 5);
  ASSERT_EQ(out.GetData().size(), 1u);
  EXPECT_EQ(out.GetData()[0], 0b10100110);
  EXPECT_EQ(w.GetFree(), 8);

  // Three bits fill the byte from the top, giving 11100000 with five positions free, and nothing
  // reaches the sink.
  w.Put(out, 0b111, 3);
  EXPECT_EQ(w.GetFree(), 5);
  EXPECT_EQ(out.GetData().size(), 1u);
  EXPECT_EQ(w.GetByte(), 0b11100000);

  // Codes wider than a byte, across boundaries, read back by the reader.
  MemoryOutputStream codes;
  BitWriter cw;
  const std::vector<uint32_t> values = {0x1FF, 0x000, 0x155, 0x0AA, 0x100, 0x0FF, 0x001, 0x1FE};
  for (uint32_t v : values) cw.Put(codes, v, 9);
  // With any other free count, the last bits would still sit in the writer and be missing from
  // codes.
  ASSERT_EQ(cw.GetFree(), 8);  // 72 bits: nine whole bytes
  MemoryInputStream back(codes.GetData());
  BitReader r;
  for (uint32_t v : values) EXPECT_EQ(r.Get(back, 9), int(v));
}
