/*
 * Compresses a content stream through CCompressor and copies the result out; empty input or failed
 * encoding returns false, leaving both outputs untouched.
 */
#include "document/ContentEncoding.h"

#include "filters/decode/Compressor.h"

namespace Core {

bool EncodeContent(const ByteString& data, ByteString& encoded, int& type) {
  if (data.empty()) return false;
  auto result = CCompressor::Encode(data.data(), int64_t(data.size()));
  if (!result) return false;
  encoded.assign(result->data.get(), result->data.get() + result->length);
  type = result->type;
  return true;
}

}  // namespace Core
