// Builds the decode chain of a stream or an inline image from its Filter and
// DecodeParms values.
#pragma once

#include <functional>

#include "filters/decode/NamedFilters.h"
#include "objects/PDFObjectResolver.h"

namespace Core {

class PDFObject;

// The top of the chain over the source (the source itself when nothing
// applies). The filter and parameter values may be indirect or null.
std::shared_ptr<InputStream> _CosApplyFilters(PDFObjectResolver& file, std::shared_ptr<InputStream> source,
                                              PDFObject* filter, PDFObject* parms);

// Opens the decrypted, decoded data of a stream object; the stream-object
// layer installs it at start-up. Until then JBIG2Globals read as empty.
using StreamDataOpener = std::function<std::shared_ptr<InputStream>(PDFObjectResolver&, PDFObject& stream)>;
void SetStreamDataOpener(StreamDataOpener opener);

}  // namespace Core
