// zlib and libdeflate are opened at the first Flate stream read or written,
// not linked: a page whose streams are not compressed (a fax, a scan) never
// needs them, and mapping them cost every process two libraries at start.
// Without zlib no stream starts, and the filters report the error they give
// for one that cannot; without libdeflate no whole-buffer codec is made, and
// the filters go through zlib as they do when one cannot be. The rest are
// reached only with a stream or codec the library made.
#include <libdeflate.h>
#include <zlib.h>

#include "codec-libraries/CodecLibraries.h"
#include "opened-library/OpenedLibrary.h"

ORLO_OPENED_LIBRARY(Zlib, CodecLibraries::kZlibFile, "zlib")
ORLO_OPENED_LIBRARY(Deflate, CodecLibraries::kDeflateFile, "libdeflate")

extern "C" {

int inflateInit_(z_streamp strm, const char* version, int stream_size) {
  ORLO_OPENED_ENTRY(Zlib, inflateInit_);
  return entry ? entry(strm, version, stream_size) : Z_VERSION_ERROR;
}
int deflateInit_(z_streamp strm, int level, const char* version, int stream_size) {
  ORLO_OPENED_ENTRY(Zlib, deflateInit_);
  return entry ? entry(strm, level, version, stream_size) : Z_VERSION_ERROR;
}
int inflate(z_streamp strm, int flush) { ORLO_OPENED_FORWARD(Zlib, inflate, strm, flush); }
int inflateEnd(z_streamp strm) { ORLO_OPENED_FORWARD(Zlib, inflateEnd, strm); }
int deflate(z_streamp strm, int flush) { ORLO_OPENED_FORWARD(Zlib, deflate, strm, flush); }
int deflateEnd(z_streamp strm) { ORLO_OPENED_FORWARD(Zlib, deflateEnd, strm); }

libdeflate_compressor* libdeflate_alloc_compressor(int compression_level) {
  ORLO_OPENED_ENTRY(Deflate, libdeflate_alloc_compressor);
  return entry ? entry(compression_level) : nullptr;
}
libdeflate_decompressor* libdeflate_alloc_decompressor(void) {
  ORLO_OPENED_ENTRY(Deflate, libdeflate_alloc_decompressor);
  return entry ? entry() : nullptr;
}
// Freeing nothing is allowed, and a thread's slot may hold none.
void libdeflate_free_compressor(libdeflate_compressor* compressor) {
  ORLO_OPENED_ENTRY(Deflate, libdeflate_free_compressor);
  if (entry) entry(compressor);
}
void libdeflate_free_decompressor(libdeflate_decompressor* decompressor) {
  ORLO_OPENED_ENTRY(Deflate, libdeflate_free_decompressor);
  if (entry) entry(decompressor);
}
size_t libdeflate_zlib_compress(libdeflate_compressor* compressor, const void* in, size_t in_nbytes, void* out,
                                size_t out_nbytes_avail) {
  ORLO_OPENED_FORWARD(Deflate, libdeflate_zlib_compress, compressor, in, in_nbytes, out, out_nbytes_avail);
}
size_t libdeflate_zlib_compress_bound(libdeflate_compressor* compressor, size_t in_nbytes) {
  ORLO_OPENED_FORWARD(Deflate, libdeflate_zlib_compress_bound, compressor, in_nbytes);
}
libdeflate_result libdeflate_zlib_decompress_ex(libdeflate_decompressor* decompressor, const void* in,
                                                size_t in_nbytes, void* out, size_t out_nbytes_avail,
                                                size_t* actual_in_nbytes_ret, size_t* actual_out_nbytes_ret) {
  ORLO_OPENED_FORWARD(Deflate, libdeflate_zlib_decompress_ex, decompressor, in, in_nbytes, out, out_nbytes_avail,
                      actual_in_nbytes_ret, actual_out_nbytes_ret);
}

}  // extern "C"
