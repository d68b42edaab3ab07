// Flate compression of new content streams, kept in its own unit: the
// compressor's filter kinds and the stream object's share a name.
#pragma once

#include "util/ByteString.h"

namespace Core {

// The compressed bytes and the filter kind of the result (the stream
// object's numbering); false when compression fails.
bool EncodeContent(const ByteString& data, ByteString& encoded, int& type);

}  // namespace Core
