// cairo is opened at the first print or PDF/PostScript surface, not linked:
// linked, it came with pixman, whose start-up probing of the processor's
// paths maps some 0.4 MB of code, into every start of the window, which
// draws pages with its own renderer and meets cairo only when the user
// prints. Each entry point the print context calls is defined here and goes
// to the library's own. The package names cairo's package itself
// (cmake/Install.cmake): one missing here is a broken installation.
#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>

#include "opened-library/OpenedLibrary.h"

// Names the library that the forwards below refer to as Cairo. The 2 in the file name is the
// binary interface version. As cairo's headers are included, a definition here whose parameters
// differ from the header's declaration does not compile.
ORLO_OPENED_LIBRARY(Cairo, "libcairo.so.2", "cairo")

extern "C" {

// The new context holds its own reference to the target, so the caller may release the surface
// early. Failure shows in cairo_status, not as a null result.
cairo_t* cairo_create(cairo_surface_t* target) { ORLO_OPENED_FORWARD(Cairo, cairo_create, target); }
void cairo_destroy(cairo_t* cr) { ORLO_OPENED_FORWARD(Cairo, cairo_destroy, cr); }
// An error sticks: later drawing on the context has no effect, so one check after a run of calls
// is enough to notice a failure among them.
cairo_status_t cairo_status(cairo_t* cr) { ORLO_OPENED_FORWARD(Cairo, cairo_status, cr); }
// Saves and restores must balance; a restore without a save puts the context in error. The current
// path is not part of the saved state.
void cairo_save(cairo_t* cr) { ORLO_OPENED_FORWARD(Cairo, cairo_save, cr); }
void cairo_restore(cairo_t* cr) { ORLO_OPENED_FORWARD(Cairo, cairo_restore, cr); }
// Drawing goes to a temporary surface until the matching pop. The group also saves the state, so
// saves made inside it must be restored before the pop.
void cairo_push_group(cairo_t* cr) { ORLO_OPENED_FORWARD(Cairo, cairo_push_group, cr); }
// The caller owns the returned pattern and must destroy it.
cairo_pattern_t* cairo_pop_group(cairo_t* cr) { ORLO_OPENED_FORWARD(Cairo, cairo_pop_group, cr); }
void cairo_set_operator(cairo_t* cr, cairo_operator_t op) { ORLO_OPENED_FORWARD(Cairo, cairo_set_operator, cr, op); }
// The context takes its own reference to the pattern. The pattern is tied to the transform in
// force at this call, so the matrix has to be set first.
void cairo_set_source(cairo_t* cr, cairo_pattern_t* source) {
    ORLO_OPENED_FORWARD(Cairo, cairo_set_source, cr, source);
}
// Colours are given unmultiplied by alpha, each component from 0 to 1.
void cairo_set_source_rgba(cairo_t* cr, double red, double green, double blue, double alpha) {
    ORLO_OPENED_FORWARD(Cairo, cairo_set_source_rgba, cr, red, green, blue, alpha);
}
void cairo_set_fill_rule(cairo_t* cr, cairo_fill_rule_t fill_rule) {
    ORLO_OPENED_FORWARD(Cairo, cairo_set_fill_rule, cr, fill_rule);
}
// Replaces the whole matrix, including any page setup made earlier, and does not add to it.
void cairo_set_matrix(cairo_t* cr, const cairo_matrix_t* matrix) {
    ORLO_OPENED_FORWARD(Cairo, cairo_set_matrix, cr, matrix);
}
void cairo_identity_matrix(cairo_t* cr) { ORLO_OPENED_FORWARD(Cairo, cairo_identity_matrix, cr); }
void cairo_new_path(cairo_t* cr) { ORLO_OPENED_FORWARD(Cairo, cairo_new_path, cr); }
void cairo_move_to(cairo_t* cr, double x, double y) { ORLO_OPENED_FORWARD(Cairo, cairo_move_to, cr, x, y); }
void cairo_line_to(cairo_t* cr, double x, double y) { ORLO_OPENED_FORWARD(Cairo, cairo_line_to, cr, x, y); }
void cairo_curve_to(cairo_t* cr, double x1, double y1, double x2, double y2, double x3, double y3) {
    ORLO_OPENED_FORWARD(Cairo, cairo_curve_to, cr, x1, y1, x2, y2, x3, y3);
}
void cairo_close_path(cairo_t* cr) { ORLO_OPENED_FORWARD(Cairo, cairo_close_path, cr); }
cairo_bool_t cairo_has_current_point(cairo_t* cr) { ORLO_OPENED_FORWARD(Cairo, cairo_has_current_point, cr); }
// Filling uses up the path; a second fill needs the path built again.
void cairo_fill(cairo_t* cr) { ORLO_OPENED_FORWARD(Cairo, cairo_fill, cr); }
// Also uses up the path. The clip can only shrink by this call, so widening it again takes a
// cairo_restore to an earlier state.
void cairo_clip(cairo_t* cr) { ORLO_OPENED_FORWARD(Cairo, cairo_clip, cr); }
// Paints the current source through the pattern's alpha, so the source must be set beforehand.
void cairo_mask(cairo_t* cr, cairo_pattern_t* pattern) { ORLO_OPENED_FORWARD(Cairo, cairo_mask, cr, pattern); }
void cairo_paint_with_alpha(cairo_t* cr, double alpha) {
    ORLO_OPENED_FORWARD(Cairo, cairo_paint_with_alpha, cr, alpha);
}
// Ends the page; what is drawn next goes on a new one.
void cairo_show_page(cairo_t* cr) { ORLO_OPENED_FORWARD(Cairo, cairo_show_page, cr); }
void cairo_set_font_face(cairo_t* cr, cairo_font_face_t* font_face) {
    ORLO_OPENED_FORWARD(Cairo, cairo_set_font_face, cr, font_face);
}
void cairo_set_font_matrix(cairo_t* cr, const cairo_matrix_t* matrix) {
    ORLO_OPENED_FORWARD(Cairo, cairo_set_font_matrix, cr, matrix);
}
void cairo_set_font_options(cairo_t* cr, const cairo_font_options_t* options) {
    ORLO_OPENED_FORWARD(Cairo, cairo_set_font_options, cr, options);
}
// The clusters tie stretches of the UTF-8 text to glyphs, which lets a PDF keep searchable text.
// Together they must cover all the bytes and all the glyphs, or the context goes into error.
void cairo_show_text_glyphs(cairo_t* cr, const char* utf8, int utf8_len, const cairo_glyph_t* glyphs, int num_glyphs,
                            const cairo_text_cluster_t* clusters, int num_clusters,
                            cairo_text_cluster_flags_t cluster_flags) {
    ORLO_OPENED_FORWARD(Cairo, cairo_show_text_glyphs, cr, utf8, utf8_len, glyphs, num_glyphs, clusters, num_clusters,
                        cluster_flags);
}
// The arguments run in the same order as the fields of Graphics::Matrix, m11, m12, m21, m22, dx,
// dy, so they pass straight across. The second is the part of x that goes into y.
void cairo_matrix_init(cairo_matrix_t* matrix, double xx, double yx, double xy, double yy, double x0, double y0) {
    ORLO_OPENED_FORWARD(Cairo, cairo_matrix_init, matrix, xx, yx, xy, yy, x0, y0);
}
cairo_surface_t* cairo_image_surface_create(cairo_format_t format, int width, int height) {
    ORLO_OPENED_FORWARD(Cairo, cairo_image_surface_create, format, width, height);
}
// Flush the surface before touching these bytes and mark it dirty afterwards; otherwise pending
// drawing may be missed or the changes ignored.
unsigned char* cairo_image_surface_get_data(cairo_surface_t* surface) {
    ORLO_OPENED_FORWARD(Cairo, cairo_image_surface_get_data, surface);
}
int cairo_image_surface_get_width(cairo_surface_t* surface) {
    ORLO_OPENED_FORWARD(Cairo, cairo_image_surface_get_width, surface);
}
int cairo_image_surface_get_height(cairo_surface_t* surface) {
    ORLO_OPENED_FORWARD(Cairo, cairo_image_surface_get_height, surface);
}
// Rows may be padded, so step by this value and not by the width: an 8-bit alpha surface 10 pixels
// wide has rows of 12 bytes.
int cairo_image_surface_get_stride(cairo_surface_t* surface) {
    ORLO_OPENED_FORWARD(Cairo, cairo_image_surface_get_stride, surface);
}
// Sizes are in points of 1/72 inch: a page of 8.5 by 11 inches is 612 by 792.
cairo_surface_t* cairo_pdf_surface_create(const char* filename, double width_in_points, double height_in_points) {
    ORLO_OPENED_FORWARD(Cairo, cairo_pdf_surface_create, filename, width_in_points, height_in_points);
}
cairo_surface_t* cairo_ps_surface_create(const char* filename, double width_in_points, double height_in_points) {
    ORLO_OPENED_FORWARD(Cairo, cairo_ps_surface_create, filename, width_in_points, height_in_points);
}
cairo_status_t cairo_surface_status(cairo_surface_t* surface) {
    ORLO_OPENED_FORWARD(Cairo, cairo_surface_status, surface);
}
cairo_surface_type_t cairo_surface_get_type(cairo_surface_t* surface) {
    ORLO_OPENED_FORWARD(Cairo, cairo_surface_get_type, surface);
}
void cairo_surface_flush(cairo_surface_t* surface) { ORLO_OPENED_FORWARD(Cairo, cairo_surface_flush, surface); }
void cairo_surface_mark_dirty(cairo_surface_t* surface) {
    ORLO_OPENED_FORWARD(Cairo, cairo_surface_mark_dirty, surface);
}
// Writes out the rest of the document. Errors in writing may appear only now, so the surface
// status is worth reading after this call and before the surface is destroyed.
void cairo_surface_finish(cairo_surface_t* surface) { ORLO_OPENED_FORWARD(Cairo, cairo_surface_finish, surface); }
void cairo_surface_destroy(cairo_surface_t* surface) { ORLO_OPENED_FORWARD(Cairo, cairo_surface_destroy, surface); }
// The pattern keeps a reference to the surface, so its pixels stay alive as long as the pattern
// does.
cairo_pattern_t* cairo_pattern_create_for_surface(cairo_surface_t* surface) {
    ORLO_OPENED_FORWARD(Cairo, cairo_pattern_create_for_surface, surface);
}
cairo_pattern_t* cairo_pattern_create_linear(double x0, double y0, double x1, double y1) {
    ORLO_OPENED_FORWARD(Cairo, cairo_pattern_create_linear, x0, y0, x1, y1);
}
cairo_pattern_t* cairo_pattern_create_radial(double cx0, double cy0, double radius0, double cx1, double cy1,
                                             double radius1) {
    ORLO_OPENED_FORWARD(Cairo, cairo_pattern_create_radial, cx0, cy0, radius0, cx1, cy1, radius1);
}
cairo_pattern_t* cairo_pattern_create_mesh(void) { ORLO_OPENED_FORWARD(Cairo, cairo_pattern_create_mesh); }
// Offsets run from 0 to 1 along the gradient, and the colour is unmultiplied by alpha.
void cairo_pattern_add_color_stop_rgba(cairo_pattern_t* pattern, double offset, double red, double green, double blue,
                                       double alpha) {
    ORLO_OPENED_FORWARD(Cairo, cairo_pattern_add_color_stop_rgba, pattern, offset, red, green, blue, alpha);
}
void cairo_pattern_set_extend(cairo_pattern_t* pattern, cairo_extend_t extend) {
    ORLO_OPENED_FORWARD(Cairo, cairo_pattern_set_extend, pattern, extend);
}
void cairo_pattern_set_filter(cairo_pattern_t* pattern, cairo_filter_t filter) {
    ORLO_OPENED_FORWARD(Cairo, cairo_pattern_set_filter, pattern, filter);
}
// The matrix leads from user space to the pattern, the reverse of a placing transform: to show an
// image at twice its size, scale by 0.5 here.
void cairo_pattern_set_matrix(cairo_pattern_t* pattern, const cairo_matrix_t* matrix) {
    ORLO_OPENED_FORWARD(Cairo, cairo_pattern_set_matrix, pattern, matrix);
}
cairo_status_t cairo_pattern_status(cairo_pattern_t* pattern) {
    ORLO_OPENED_FORWARD(Cairo, cairo_pattern_status, pattern);
}
void cairo_pattern_destroy(cairo_pattern_t* pattern) { ORLO_OPENED_FORWARD(Cairo, cairo_pattern_destroy, pattern); }
// A patch is begun, given a start point, sides and corner colours, and ended, in that order. With
// three sides it is a triangle; calls out of order put the pattern in error.
void cairo_mesh_pattern_begin_patch(cairo_pattern_t* pattern) {
    ORLO_OPENED_FORWARD(Cairo, cairo_mesh_pattern_begin_patch, pattern);
}
void cairo_mesh_pattern_end_patch(cairo_pattern_t* pattern) {
    ORLO_OPENED_FORWARD(Cairo, cairo_mesh_pattern_end_patch, pattern);
}
void cairo_mesh_pattern_move_to(cairo_pattern_t* pattern, double x, double y) {
    ORLO_OPENED_FORWARD(Cairo, cairo_mesh_pattern_move_to, pattern, x, y);
}
void cairo_mesh_pattern_line_to(cairo_pattern_t* pattern, double x, double y) {
    ORLO_OPENED_FORWARD(Cairo, cairo_mesh_pattern_line_to, pattern, x, y);
}
// Corners count from 0, the point given to cairo_mesh_pattern_move_to, up to 3. A corner left
// without a colour is transparent black.
void cairo_mesh_pattern_set_corner_color_rgba(cairo_pattern_t* pattern, unsigned int corner_num, double red,
                                              double green, double blue, double alpha) {
    ORLO_OPENED_FORWARD(Cairo, cairo_mesh_pattern_set_corner_color_rgba, pattern, corner_num, red, green, blue, alpha);
}
cairo_font_options_t* cairo_font_options_create(void) { ORLO_OPENED_FORWARD(Cairo, cairo_font_options_create); }
void cairo_font_options_set_hint_style(cairo_font_options_t* options, cairo_hint_style_t hint_style) {
    ORLO_OPENED_FORWARD(Cairo, cairo_font_options_set_hint_style, options, hint_style);
}
void cairo_font_options_set_hint_metrics(cairo_font_options_t* options, cairo_hint_metrics_t hint_metrics) {
    ORLO_OPENED_FORWARD(Cairo, cairo_font_options_set_hint_metrics, options, hint_metrics);
}
// cairo_set_font_options copies the options, so they can be destroyed right after being set.
void cairo_font_options_destroy(cairo_font_options_t* options) {
    ORLO_OPENED_FORWARD(Cairo, cairo_font_options_destroy, options);
}
// The callbacks must be set before the face is first used for text; after that the face cannot be
// changed.
cairo_font_face_t* cairo_user_font_face_create(void) { ORLO_OPENED_FORWARD(Cairo, cairo_user_font_face_create); }
void cairo_user_font_face_set_init_func(cairo_font_face_t* font_face, cairo_user_scaled_font_init_func_t init_func) {
    ORLO_OPENED_FORWARD(Cairo, cairo_user_font_face_set_init_func, font_face, init_func);
}
void cairo_user_font_face_set_render_glyph_func(cairo_font_face_t* font_face,
                                                cairo_user_scaled_font_render_glyph_func_t render_glyph_func) {
    ORLO_OPENED_FORWARD(Cairo, cairo_user_font_face_set_render_glyph_func, font_face, render_glyph_func);
}
// The address of the key is what identifies the data, not its content, so setter and getter must
// share one key object.
void* cairo_font_face_get_user_data(cairo_font_face_t* font_face, const cairo_user_data_key_t* key) {
    ORLO_OPENED_FORWARD(Cairo, cairo_font_face_get_user_data, font_face, key);
}
// The destroy function runs when the face goes away or the data is replaced. If this call fails it
// has not been attached, and the caller still owns the data.
cairo_status_t cairo_font_face_set_user_data(cairo_font_face_t* font_face, const cairo_user_data_key_t* key,
                                             void* user_data, cairo_destroy_func_t destroy) {
    ORLO_OPENED_FORWARD(Cairo, cairo_font_face_set_user_data, font_face, key, user_data, destroy);
}
void cairo_font_face_destroy(cairo_font_face_t* font_face) {
    ORLO_OPENED_FORWARD(Cairo, cairo_font_face_destroy, font_face);
}
// The face is borrowed from the scaled font and must not be destroyed by the caller. A glyph
// callback, which receives only the scaled font, can reach the face's user data this way.
cairo_font_face_t* cairo_scaled_font_get_font_face(cairo_scaled_font_t* scaled_font) {
    ORLO_OPENED_FORWARD(Cairo, cairo_scaled_font_get_font_face, scaled_font);
}

}  // extern "C"
