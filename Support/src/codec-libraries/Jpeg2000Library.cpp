// OpenJPEG is opened at the first JPEG 2000 image, not linked: few pages
// carry one, and every start bound its symbols.
#include <cstdint>
#include <cstdio>

// Its header marks each function for export unless told the library is
// built in: these definitions stay inside the module that holds them, as the
// rest of the module's symbols do, so that nothing outside binds to them.
#define OPJ_STATIC
#include <openjpeg.h>

#include "codec-libraries/CodecLibraries.h"
#include "opened-library/OpenedLibrary.h"

// Gives the image code OpenJPEG's stream, codec and image functions under their usual names,
// passing each call on through the accessor set up here; HaveJpeg2000 reports whether that same
// accessor has the library open. To decode, a caller makes a stream with its callbacks and a
// codec, sets the codec up, reads the header, then decodes and ends. To encode, it sets the codec
// up with a filled image, then starts, encodes and ends. Streams, codecs and images are separate
// objects, each with its own destroy call.
ORLO_OPENED_LIBRARY(Jpeg2000, CodecLibraries::kJpeg2000File, "JPEG 2000")

bool CodecLibraries::HaveJpeg2000() { return Jpeg2000().IsOpen(); }

extern "C" {

// The direction is fixed here: true for a stream to decode from, false for one to encode into.
opj_stream_t* opj_stream_create(OPJ_SIZE_T p_buffer_size, OPJ_BOOL p_is_input) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_stream_create, p_buffer_size, p_is_input);
}
void opj_stream_destroy(opj_stream_t* p_stream) { ORLO_OPENED_FORWARD(Jpeg2000, opj_stream_destroy, p_stream); }
// p_function, when given, is run on p_data by opj_stream_destroy; data the caller frees itself
// must come with a null function, or it is freed twice.
void opj_stream_set_user_data(opj_stream_t* p_stream, void* p_data, opj_stream_free_user_data_fn p_function) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_stream_set_user_data, p_stream, p_data, p_function);
}
// The decoder works out how many bytes remain from this length, so it must be the full size of the
// data and be set before the header is read.
void opj_stream_set_user_data_length(opj_stream_t* p_stream, OPJ_UINT64 data_length) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_stream_set_user_data_length, p_stream, data_length);
}
// The callback reports the end of data as (OPJ_SIZE_T)-1; returning 0 does not count as the end.
void opj_stream_set_read_function(opj_stream_t* p_stream, opj_stream_read_fn p_function) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_stream_set_read_function, p_stream, p_function);
}
void opj_stream_set_write_function(opj_stream_t* p_stream, opj_stream_write_fn p_function) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_stream_set_write_function, p_stream, p_function);
}
// Skip answers with the distance moved, or -1 on failure, while the seek callback answers with a
// true or false value.
void opj_stream_set_skip_function(opj_stream_t* p_stream, opj_stream_skip_fn p_function) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_stream_set_skip_function, p_stream, p_function);
}
void opj_stream_set_seek_function(opj_stream_t* p_stream, opj_stream_seek_fn p_function) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_stream_set_seek_function, p_stream, p_function);
}

// The format must match the data: a bare codestream and one wrapped in JP2 boxes need different
// codecs.
opj_codec_t* opj_create_decompress(OPJ_CODEC_FORMAT format) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_create_decompress, format);
}
opj_codec_t* opj_create_compress(OPJ_CODEC_FORMAT format) { ORLO_OPENED_FORWARD(Jpeg2000, opj_create_compress, format); }
void opj_destroy_codec(opj_codec_t* p_codec) { ORLO_OPENED_FORWARD(Jpeg2000, opj_destroy_codec, p_codec); }
OPJ_BOOL opj_set_info_handler(opj_codec_t* p_codec, opj_msg_callback p_callback, void* p_user_data) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_set_info_handler, p_codec, p_callback, p_user_data);
}
OPJ_BOOL opj_set_warning_handler(opj_codec_t* p_codec, opj_msg_callback p_callback, void* p_user_data) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_set_warning_handler, p_codec, p_callback, p_user_data);
}
// Messages are dropped unless a handler is set, so it must be in place before the calls whose
// errors are wanted.
OPJ_BOOL opj_set_error_handler(opj_codec_t* p_codec, opj_msg_callback p_callback, void* p_user_data) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_set_error_handler, p_codec, p_callback, p_user_data);
}

// Fills the whole structure, so the caller's own settings go in after this call and before
// opj_setup_decoder.
void opj_set_default_decoder_parameters(opj_dparameters_t* parameters) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_set_default_decoder_parameters, parameters);
}
OPJ_BOOL opj_setup_decoder(opj_codec_t* p_codec, opj_dparameters_t* parameters) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_setup_decoder, p_codec, parameters);
}
// With strict off, a truncated codestream yields the part that could be decoded instead of a
// failure.
OPJ_BOOL opj_decoder_set_strict_mode(opj_codec_t* p_codec, OPJ_BOOL strict) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_decoder_set_strict_mode, p_codec, strict);
}
// Allocates the image and stores it in *p_image; the caller releases it with opj_image_destroy.
OPJ_BOOL opj_read_header(opj_stream_t* p_stream, opj_codec_t* p_codec, opj_image_t** p_image) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_read_header, p_stream, p_codec, p_image);
}
opj_codestream_info_v2_t* opj_get_cstr_info(opj_codec_t* p_codec) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_get_cstr_info, p_codec);
}
// Takes the address of the caller's pointer, so as to clear it as well as free the information
// opj_get_cstr_info returned.
void opj_destroy_cstr_info(opj_codestream_info_v2_t** cstr_info) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_destroy_cstr_info, cstr_info);
}
// Each step halves both sides, rounding up: for an image at the origin, a factor of 2 turns a
// width of 1001 into 251. It needs the header already read, and fails when the factor is not below
// the number of resolutions stored.
OPJ_BOOL opj_set_decoded_resolution_factor(opj_codec_t* p_codec, OPJ_UINT32 res_factor) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_set_decoded_resolution_factor, p_codec, res_factor);
}
OPJ_BOOL opj_decode(opj_codec_t* p_decompressor, opj_stream_t* p_stream, opj_image_t* p_image) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_decode, p_decompressor, p_stream, p_image);
}
OPJ_BOOL opj_end_decompress(opj_codec_t* p_codec, opj_stream_t* p_stream) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_end_decompress, p_codec, p_stream);
}

// cmptparms must hold numcmpts entries; each gives the size and precision of one component's
// samples.
opj_image_t* opj_image_create(OPJ_UINT32 numcmpts, opj_image_cmptparm_t* cmptparms, OPJ_COLOR_SPACE clrspc) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_image_create, numcmpts, cmptparms, clrspc);
}
void opj_image_destroy(opj_image_t* image) { ORLO_OPENED_FORWARD(Jpeg2000, opj_image_destroy, image); }

void opj_set_default_encoder_parameters(opj_cparameters_t* parameters) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_set_default_encoder_parameters, parameters);
}
OPJ_BOOL opj_setup_encoder(opj_codec_t* p_codec, opj_cparameters_t* parameters, opj_image_t* image) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_setup_encoder, p_codec, parameters, image);
}
// Comes after opj_setup_encoder and before opj_encode, as it writes the headers that precede the
// tile data.
OPJ_BOOL opj_start_compress(opj_codec_t* p_codec, opj_image_t* p_image, opj_stream_t* p_stream) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_start_compress, p_codec, p_image, p_stream);
}
OPJ_BOOL opj_encode(opj_codec_t* p_codec, opj_stream_t* p_stream) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_encode, p_codec, p_stream);
}
// Writes what closes the codestream, so the output is incomplete until this has succeeded.
OPJ_BOOL opj_end_compress(opj_codec_t* p_codec, opj_stream_t* p_stream) {
  ORLO_OPENED_FORWARD(Jpeg2000, opj_end_compress, p_codec, p_stream);
}

}  // extern "C"
