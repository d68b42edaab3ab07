// libpng is opened at the first PNG file read or written, not linked: a
// drawing never needs it, and mapping it cost every process a library at
// start. Without it no read or write structure is made, so the image code
// fails as on a damaged file; freeing and the rest are reached only with a
// structure the library made.
#include <png.h>

#include <cstdlib>

#include "codec-libraries/CodecLibraries.h"
#include "opened-library/OpenedLibrary.h"

// Besides the forms with and without a fallback, this library needs ORLO_OPENED_REQUIRED, which
// provides entry for bodies that do more than forward.
ORLO_OPENED_LIBRARY(Png, CodecLibraries::kPngFile, "PNG")

extern "C" {

// libpng compares user_png_ver, the version of the headers compiled against, with its own and
// returns null if they do not fit. Callers therefore see an unsuitable library just as they see an
// absent one.
png_structp png_create_read_struct(png_const_charp user_png_ver, png_voidp error_ptr, png_error_ptr error_fn,
                                   png_error_ptr warn_fn) {
  ORLO_OPENED_ENTRY(Png, png_create_read_struct);
  return entry ? entry(user_png_ver, error_ptr, error_fn, warn_fn) : nullptr;
}
png_structp png_create_write_struct(png_const_charp user_png_ver, png_voidp error_ptr, png_error_ptr error_fn,
                                    png_error_ptr warn_fn) {
  ORLO_OPENED_ENTRY(Png, png_create_write_struct);
  return entry ? entry(user_png_ver, error_ptr, error_fn, warn_fn) : nullptr;
}
// Called on every way out, with no structure when none was made.
void png_destroy_read_struct(png_structpp png_ptr_ptr, png_infopp info_ptr_ptr, png_infopp end_info_ptr_ptr) {
  ORLO_OPENED_ENTRY(Png, png_destroy_read_struct);
  // The addresses of the pointers are passed so that libpng can set the caller's own to null.
  // Without the library nothing was made, so there is nothing to free.
  if (entry) entry(png_ptr_ptr, info_ptr_ptr, end_info_ptr_ptr);
}
void png_destroy_write_struct(png_structpp png_ptr_ptr, png_infopp info_ptr_ptr) {
  ORLO_OPENED_ENTRY(Png, png_destroy_write_struct);
  if (entry) entry(png_ptr_ptr, info_ptr_ptr);
}

png_infop png_create_info_struct(png_const_structrp png_ptr) {
  ORLO_OPENED_FORWARD(Png, png_create_info_struct, png_ptr);
}
// Callers get here through the png_jmpbuf macro, so the name may not appear in their source.
// libpng compares jmp_buf_size with the size it was built with.
jmp_buf* png_set_longjmp_fn(png_structrp png_ptr, png_longjmp_ptr longjmp_fn, size_t jmp_buf_size) {
  ORLO_OPENED_FORWARD(Png, png_set_longjmp_fn, png_ptr, longjmp_fn, jmp_buf_size);
}
// The library's own never return; nor do these.
void png_error(png_const_structrp png_ptr, png_const_charp error_message) {
  ORLO_OPENED_REQUIRED(Png, png_error);
  entry(png_ptr, error_message);
  // png.h declares the function as not returning, and the compiler relies on that in callers. The
  // abort keeps the promise even if the call through the pointer came back.
  std::abort();
}
void png_longjmp(png_const_structrp png_ptr, int val) {
  ORLO_OPENED_REQUIRED(Png, png_longjmp);
  // The jump lands at the caller's setjmp and skips the destructors of the frames between. Any
  // wrapper here can be left this way when libpng meets an error, so none should hold an object
  // that needs its destructor.
  entry(png_ptr, val);
  std::abort();
}

png_voidp png_get_io_ptr(png_const_structrp png_ptr) { ORLO_OPENED_FORWARD(Png, png_get_io_ptr, png_ptr); }
// With a null read_data_fn libpng falls back to its own reader, which takes io_ptr as a FILE.
void png_set_read_fn(png_structrp png_ptr, png_voidp io_ptr, png_rw_ptr read_data_fn) {
  ORLO_OPENED_FORWARD(Png, png_set_read_fn, png_ptr, io_ptr, read_data_fn);
}
// libpng does not close the file; that stays with the caller.
void png_init_io(png_structrp png_ptr, png_FILE_p fp) { ORLO_OPENED_FORWARD(Png, png_init_io, png_ptr, fp); }
// Has to come before png_read_info, since the limits are applied when the header is read.
void png_set_user_limits(png_structrp png_ptr, png_uint_32 user_width_max, png_uint_32 user_height_max) {
  ORLO_OPENED_FORWARD(Png, png_set_user_limits, png_ptr, user_width_max, user_height_max);
}

void png_read_info(png_structrp png_ptr, png_inforp info_ptr) { ORLO_OPENED_FORWARD(Png, png_read_info, png_ptr, info_ptr); }
png_uint_32 png_get_image_width(png_const_structrp png_ptr, png_const_inforp info_ptr) {
  ORLO_OPENED_FORWARD(Png, png_get_image_width, png_ptr, info_ptr);
}
png_uint_32 png_get_image_height(png_const_structrp png_ptr, png_const_inforp info_ptr) {
  ORLO_OPENED_FORWARD(Png, png_get_image_height, png_ptr, info_ptr);
}
png_byte png_get_color_type(png_const_structrp png_ptr, png_const_inforp info_ptr) {
  ORLO_OPENED_FORWARD(Png, png_get_color_type, png_ptr, info_ptr);
}
png_byte png_get_interlace_type(png_const_structrp png_ptr, png_const_inforp info_ptr) {
  ORLO_OPENED_FORWARD(Png, png_get_interlace_type, png_ptr, info_ptr);
}
// Returns 0 when the file has no such chunk, and the results are then not set.
png_uint_32 png_get_pHYs(png_const_structrp png_ptr, png_const_inforp info_ptr, png_uint_32* res_x, png_uint_32* res_y,
                         int* unit_type) {
  ORLO_OPENED_FORWARD(Png, png_get_pHYs, png_ptr, info_ptr, res_x, res_y, unit_type);
}
// Counts the bytes after the requested conversions only once png_read_update_info has run: a row
// of 10 RGB pixels at 8 bits takes 30 bytes, and 40 with alpha added.
size_t png_get_rowbytes(png_const_structrp png_ptr, png_const_inforp info_ptr) {
  ORLO_OPENED_FORWARD(Png, png_get_rowbytes, png_ptr, info_ptr);
}

// This and the other conversion setters only record a request, so they belong between
// png_read_info and png_read_update_info.
void png_set_expand(png_structrp png_ptr) { ORLO_OPENED_FORWARD(Png, png_set_expand, png_ptr); }
void png_set_scale_16(png_structrp png_ptr) { ORLO_OPENED_FORWARD(Png, png_set_scale_16, png_ptr); }
void png_set_gray_to_rgb(png_structrp png_ptr) { ORLO_OPENED_FORWARD(Png, png_set_gray_to_rgb, png_ptr); }
void png_set_add_alpha(png_structrp png_ptr, png_uint_32 filler, int flags) {
  ORLO_OPENED_FORWARD(Png, png_set_add_alpha, png_ptr, filler, flags);
}
void png_set_bgr(png_structrp png_ptr) { ORLO_OPENED_FORWARD(Png, png_set_bgr, png_ptr); }
// Returns the number of passes, 7 for an interlaced image and 1 otherwise. A caller of
// png_read_row has to go through all rows that many times.
int png_set_interlace_handling(png_structrp png_ptr) { ORLO_OPENED_FORWARD(Png, png_set_interlace_handling, png_ptr); }
void png_read_update_info(png_structrp png_ptr, png_inforp info_ptr) {
  ORLO_OPENED_FORWARD(Png, png_read_update_info, png_ptr, info_ptr);
}
// image needs one pointer for each row, each to at least png_get_rowbytes bytes. Interlaced passes
// are handled inside.
void png_read_image(png_structrp png_ptr, png_bytepp image) { ORLO_OPENED_FORWARD(Png, png_read_image, png_ptr, image); }
void png_read_row(png_structrp png_ptr, png_bytep row, png_bytep display_row) {
  ORLO_OPENED_FORWARD(Png, png_read_row, png_ptr, row, display_row);
}
void png_read_end(png_structrp png_ptr, png_inforp info_ptr) { ORLO_OPENED_FORWARD(Png, png_read_end, png_ptr, info_ptr); }

// Has to come before png_write_info, which writes the header from these values.
void png_set_IHDR(png_const_structrp png_ptr, png_inforp info_ptr, png_uint_32 width, png_uint_32 height, int bit_depth,
                  int color_type, int interlace_method, int compression_method, int filter_method) {
  ORLO_OPENED_FORWARD(Png, png_set_IHDR, png_ptr, info_ptr, width, height, bit_depth, color_type, interlace_method,
                      compression_method, filter_method);
}
void png_write_info(png_structrp png_ptr, png_const_inforp info_ptr) {
  ORLO_OPENED_FORWARD(Png, png_write_info, png_ptr, info_ptr);
}
void png_write_row(png_structrp png_ptr, png_const_bytep row) { ORLO_OPENED_FORWARD(Png, png_write_row, png_ptr, row); }
void png_write_end(png_structrp png_ptr, png_inforp info_ptr) { ORLO_OPENED_FORWARD(Png, png_write_end, png_ptr, info_ptr); }

}  // extern "C"
