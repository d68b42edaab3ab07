// libjpeg is opened at the first JPEG image read or written, not linked:
// bound at every start (its symbols, relocations and initialisers) it cost
// each one-page drawing about as much as the rest of the document model's
// loading, for pages that mostly hold no JPEG image.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "codec-libraries/CodecLibraries.h"
#include "opened-library/OpenedLibrary.h"

// Gives the image code libjpeg's functions under their usual names, passing each call on through
// the accessor set up here, which HaveJpeg also asks. All state sits in the caller's compress or
// decompress structure, whose error manager must be set before it is created.
ORLO_OPENED_LIBRARY(Jpeg, CodecLibraries::kJpegFile, "JPEG")

bool CodecLibraries::HaveJpeg() { return Jpeg().IsOpen(); }

extern "C" {

// Returns err itself, filled with default handlers. The default error_exit ends the process, so a
// caller that must survive a bad image replaces it.
jpeg_error_mgr* jpeg_std_error(jpeg_error_mgr* err) { ORLO_OPENED_FORWARD(Jpeg, jpeg_std_error, err); }
// Callers use the jpeg_create_compress macro, which supplies version and structsize from the
// header, so that the library can refuse a structure laid out differently.
void jpeg_CreateCompress(j_compress_ptr cinfo, int version, size_t structsize) {
  ORLO_OPENED_FORWARD(Jpeg, jpeg_CreateCompress, cinfo, version, structsize);
}
void jpeg_CreateDecompress(j_decompress_ptr cinfo, int version, size_t structsize) {
  ORLO_OPENED_FORWARD(Jpeg, jpeg_CreateDecompress, cinfo, version, structsize);
}
void jpeg_destroy_compress(j_compress_ptr cinfo) { ORLO_OPENED_FORWARD(Jpeg, jpeg_destroy_compress, cinfo); }
void jpeg_destroy_decompress(j_decompress_ptr cinfo) { ORLO_OPENED_FORWARD(Jpeg, jpeg_destroy_decompress, cinfo); }
void jpeg_destroy(j_common_ptr cinfo) { ORLO_OPENED_FORWARD(Jpeg, jpeg_destroy, cinfo); }

void jpeg_stdio_dest(j_compress_ptr cinfo, FILE* outfile) { ORLO_OPENED_FORWARD(Jpeg, jpeg_stdio_dest, cinfo, outfile); }
// The library may allocate a larger buffer; *outbuffer and *outsize are final only after
// jpeg_finish_compress, and the caller frees the result.
void jpeg_mem_dest(j_compress_ptr cinfo, unsigned char** outbuffer, unsigned long* outsize) {
  ORLO_OPENED_FORWARD(Jpeg, jpeg_mem_dest, cinfo, outbuffer, outsize);
}
// The bytes are read in place, so they must stay valid until decompression ends.
void jpeg_mem_src(j_decompress_ptr cinfo, const unsigned char* inbuffer, unsigned long insize) {
  ORLO_OPENED_FORWARD(Jpeg, jpeg_mem_src, cinfo, inbuffer, insize);
}

// Needs the input colour space set first, and resets the quality, so jpeg_set_quality comes after
// it.
void jpeg_set_defaults(j_compress_ptr cinfo) { ORLO_OPENED_FORWARD(Jpeg, jpeg_set_defaults, cinfo); }
void jpeg_set_quality(j_compress_ptr cinfo, int quality, boolean force_baseline) {
  ORLO_OPENED_FORWARD(Jpeg, jpeg_set_quality, cinfo, quality, force_baseline);
}
void jpeg_start_compress(j_compress_ptr cinfo, boolean write_all_tables) {
  ORLO_OPENED_FORWARD(Jpeg, jpeg_start_compress, cinfo, write_all_tables);
}
JDIMENSION jpeg_write_scanlines(j_compress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION num_lines) {
  ORLO_OPENED_FORWARD(Jpeg, jpeg_write_scanlines, cinfo, scanlines, num_lines);
}
void jpeg_finish_compress(j_compress_ptr cinfo) { ORLO_OPENED_FORWARD(Jpeg, jpeg_finish_compress, cinfo); }

int jpeg_read_header(j_decompress_ptr cinfo, boolean require_image) {
  ORLO_OPENED_FORWARD(Jpeg, jpeg_read_header, cinfo, require_image);
}
// Works out the output size from the header and the chosen scale before decoding starts: at 1/2, a
// width of 1001 becomes 501.
void jpeg_calc_output_dimensions(j_decompress_ptr cinfo) { ORLO_OPENED_FORWARD(Jpeg, jpeg_calc_output_dimensions, cinfo); }
boolean jpeg_start_decompress(j_decompress_ptr cinfo) { ORLO_OPENED_FORWARD(Jpeg, jpeg_start_decompress, cinfo); }
// May return fewer lines than asked for, so callers loop until output_scanline reaches
// output_height.
JDIMENSION jpeg_read_scanlines(j_decompress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION max_lines) {
  ORLO_OPENED_FORWARD(Jpeg, jpeg_read_scanlines, cinfo, scanlines, max_lines);
}
// Raises an error if scanlines remain unread; to stop early, destroy the structure instead.
boolean jpeg_finish_decompress(j_decompress_ptr cinfo) { ORLO_OPENED_FORWARD(Jpeg, jpeg_finish_decompress, cinfo); }

}  // extern "C"
