/*
 * Turns a filter name and its parameters into a decode stage stacked on a source stream.
 * PushNamedFilter matches the name, reads the parameters with Number and Flag, and wraps the
 * source through Stage; Flate and LZW may get a predictor stage on top. Every stage made here
 * counts its own output against a cap taken from a thread-local value when it is built. A
 * DecodedBytesAllowance therefore has to be alive while the stages are pushed, not while they are
 * read.
 */
#include "filters/decode/NamedFilters.h"

#include <algorithm>

#include "filters/decode/DCTFilter.h"
#include "filters/decode/FaxFilter.h"
#include "filters/decode/JBIG2Filter.h"
#include "filters/decode/SimpleFilters.h"

namespace Core {

namespace {

thread_local uint64_t t_decodedCap = kMaxDecodedBytes;

}  // namespace

// The old cap is saved before it is replaced, so nested allowances must end in reverse order. The
// new cap does not build on the outer one: a smaller inner allowance lowers it until it ends.
DecodedBytesAllowance::DecodedBytesAllowance(uint64_t bytes) : previous_(t_decodedCap) {
  t_decodedCap = std::max(bytes, kMaxDecodedBytes);
}

DecodedBytesAllowance::~DecodedBytesAllowance() { t_decodedCap = previous_; }

uint64_t DecodedBytesAllowance::Current() { return t_decodedCap; }

namespace {

// The getter's result decides, so def is returned even if a failed lookup has written to v.
int32_t Number(const FilterParameters* p, const char* key, int32_t def) {
  int32_t v = def;
  return p && p->GetNumber(key, v) ? v : def;
}

bool Flag(const FilterParameters* p, const char* key, bool def) {
  bool v = def;
  return p && p->GetFlag(key, v) ? v : def;
}

// A decode stage whose output is counted: a chain of small expansions (hex,
// then Flate, then run-length) must not make gigabytes of a few bytes.
class CappedDecodeStream : public DecodeStream {
 public:
  CappedDecodeStream(std::shared_ptr<InputStream> source, std::shared_ptr<DecodeFilter> filter)
      : DecodeStream(std::move(source), std::move(filter)), cap_(DecodedBytesAllowance::Current()) {}

  // A lent rest past the cap is not lent: read instead, it fails where the
  // cap is crossed, as before.
  bool BorrowRest(const uint8_t*& data, uint64_t& available, uint64_t limit) override {
    if (!DecodeStream::BorrowRest(data, available, limit)) return false;
    // Compared with what is left of the cap, so that no sum can overflow.
    if (available <= cap_ - delivered_) return true;
    data = nullptr;
    available = 0;
    return false;
  }
  void Consume(uint64_t n) override {
    // Bytes lent straight from the filter do not pass through Decode and are counted here instead.
    if (LentByFilter()) delivered_ += n;
    DecodeStream::Consume(n);
  }

 protected:
  uint64_t Decode(uint8_t* buffer, uint64_t length) override {
    const uint64_t n = DecodeStream::Decode(buffer, length);
    // With a cap of 100 and 90 delivered, 10 more bytes pass and 11 throw.
    if (n > cap_ - delivered_) ThrowFilterError("Stream data too large to decode");
    delivered_ += n;
    return n;
  }

 private:
  uint64_t cap_;
  uint64_t delivered_ = 0;
};

std::shared_ptr<InputStream> Stage(std::shared_ptr<InputStream> source,
                                   std::shared_ptr<DecodeFilter> filter) {
  return std::make_shared<CappedDecodeStream>(std::move(source), std::move(filter));
}

std::shared_ptr<InputStream> PushPredictorIfAny(std::shared_ptr<InputStream> source,
                                                const FilterParameters* p) {
  int32_t predictor = 1;
  if (!p || !p->GetNumber("Predictor", predictor) || predictor == 1) return source;
  PredictorParms parms;
  // Bad values do not fail here: the predictor stage throws at its first Read. The defaults give
  // rows of one byte; 3 colors of 8 bits in 100 columns give 300.
  parms.Colors = Number(p, "Colors", 1);
  parms.BitsPerComponent = Number(p, "BitsPerComponent", 8);
  parms.Columns = Number(p, "Columns", 1);
  if (predictor == 2) return Stage(std::move(source), std::make_shared<TIFFPredictorDecodeFilter>(parms));
  // The exact value is not passed on, since each row's own tag byte picks the PNG method.
  if (predictor >= 10) return Stage(std::move(source), std::make_shared<PNGPredictorDecodeFilter>(parms));
  // Other values, such as 0 or 3 to 9, count as no predictor.
  return source;
}

}  // namespace

std::shared_ptr<InputStream> PushNamedFilter(std::shared_ptr<InputStream> source,
                                             const std::string& name,
                                             const FilterParameters* p) {
  if (name == "FlateDecode" || name == "Fl")
    return PushPredictorIfAny(Stage(std::move(source), std::make_shared<FlateDecodeFilter>()), p);
  // EarlyChange shifts where codes widen: with 1, 10-bit codes start once the next free code is
  // 511, with 0 at 512.
  if (name == "LZWDecode" || name == "LZW")
    return PushPredictorIfAny(
        Stage(std::move(source), std::make_shared<LZWDecodeFilter>(Number(p, "EarlyChange", 1))), p);
  if (name == "ASCIIHexDecode" || name == "AHx")
    return Stage(std::move(source), std::make_shared<ASCIIHexDecodeFilter>());
  if (name == "ASCII85Decode" || name == "A85")
    return Stage(std::move(source), std::make_shared<ASCII85DecodeFilter>());
  if (name == "RunLengthDecode" || name == "RL")
    return Stage(std::move(source), std::make_shared<RunLengthDecodeFilter>());
  if (name == "CCITTFaxDecode" || name == "CCF") {
    CCITTFaxFilterParms f;
    f.K = Number(p, "K", 0);
    f.EndOfLine = Flag(p, "EndOfLine", false);
    f.EncodedByteAlign = Flag(p, "EncodedByteAlign", false);
    f.Columns = Number(p, "Columns", 1728);
    f.Rows = Number(p, "Rows", 0);
    f.EndOfBlock = Flag(p, "EndOfBlock", true);
    f.BlackIs1 = Flag(p, "BlackIs1", false);
    f.DamagedRowsBeforeError = Number(p, "DamagedRowsBeforeError", 0);
    return Stage(std::move(source), std::make_shared<CCITTFaxDecodeFilter>(f));
  }
  if (name == "DCTDecode" || name == "DCT") {
    DCTFilterParms d;
    d.ColorTransform = Number(p, "ColorTransform", 1);
    return Stage(std::move(source), std::make_shared<DCTDecodeFilter>(d));
  }
  if (name == "JBIG2Decode") {
    JBIG2FilterParms j;
    if (p) j.Globals = p->GetJBIG2Globals();
    return Stage(std::move(source), std::make_shared<JBIG2DecodeFilter>(std::move(j)));
  }
  // JPEG 2000 data is decoded as a whole by the image loader; decryption
  // happens beneath the chain.
  if (name == "JPXDecode" || name == "Crypt") return source;
  // Names are matched exactly, including case. This call throws, so no return follows it.
  ThrowFilterError("Unknown filter");
}

}  // namespace Core
