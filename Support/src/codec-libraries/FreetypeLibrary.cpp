// FreeType is opened when the first font needs a face, not linked: a page
// without text (a scan, a fax) never needs it, and mapping it with the
// compression libraries it brings cost every process three libraries at
// start. Each entry point the font and text code calls is defined here and
// goes to the library's own; all of them take a handle or face the library
// made, so they are reached only with it open (its start is FreetypeStart.cpp).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_GLYPH_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TYPE1_TABLES_H

#include "codec-libraries/CodecLibraries.h"
#include "opened-library/OpenedLibrary.h"

// Gives the font code FreeType's own C functions under their usual names, so callers compile
// against the ordinary headers and need not know how the library is reached. This line sets up the
// accessor that the definitions below name, and each one passes its arguments unchanged to the
// library function of the same name. No face, glyph or name data is kept here. The signatures
// repeat the headers' declarations, and with C linkage a different parameter list is a compile
// error, not an overload.
ORLO_OPENED_LIBRARY(Freetype, CodecLibraries::kFreetypeFile, "FreeType")

extern "C" {

// Also destroys any faces still alive on this handle, so no face or data taken from one may be
// used afterwards.
FT_Error FT_Done_FreeType(FT_Library library) { ORLO_OPENED_FORWARD(Freetype, FT_Done_FreeType, library); }
FT_Module FT_Get_Module(FT_Library library, const char* module_name) {
  ORLO_OPENED_FORWARD(Freetype, FT_Get_Module, library, module_name);
}
// The module comes from FT_Get_Module, which gives null when the library was built without a
// module of that name.
FT_Error FT_Remove_Module(FT_Library library, FT_Module module) {
  ORLO_OPENED_FORWARD(Freetype, FT_Remove_Module, library, module);
}

FT_Error FT_New_Face(FT_Library library, const char* filepathname, FT_Long face_index, FT_Face* aface) {
  ORLO_OPENED_FORWARD(Freetype, FT_New_Face, library, filepathname, face_index, aface);
}
// FreeType reads from file_base for as long as the face lives and takes no copy, so the buffer
// must outlast FT_Done_Face.
FT_Error FT_New_Memory_Face(FT_Library library, const FT_Byte* file_base, FT_Long file_size, FT_Long face_index,
                            FT_Face* aface) {
  ORLO_OPENED_FORWARD(Freetype, FT_New_Memory_Face, library, file_base, file_size, face_index, aface);
}
FT_Error FT_Done_Face(FT_Face face) { ORLO_OPENED_FORWARD(Freetype, FT_Done_Face, face); }

// Sizes are in 1/64 point: 12 points is 768, which at 72 dpi gives 12 pixels. A zero width or
// height takes the value of the other.
FT_Error FT_Set_Char_Size(FT_Face face, FT_F26Dot6 char_width, FT_F26Dot6 char_height, FT_UInt horz_resolution,
                          FT_UInt vert_resolution) {
  ORLO_OPENED_FORWARD(Freetype, FT_Set_Char_Size, face, char_width, char_height, horz_resolution, vert_resolution);
}
FT_Error FT_Set_Pixel_Sizes(FT_Face face, FT_UInt pixel_width, FT_UInt pixel_height) {
  ORLO_OPENED_FORWARD(Freetype, FT_Set_Pixel_Sizes, face, pixel_width, pixel_height);
}
// Takes a glyph index, not a character code, and overwrites the face's single glyph slot: an
// outline needed later must be copied or decomposed before the next load.
FT_Error FT_Load_Glyph(FT_Face face, FT_UInt glyph_index, FT_Int32 load_flags) {
  ORLO_OPENED_FORWARD(Freetype, FT_Load_Glyph, face, glyph_index, load_flags);
}
// A nonzero result from a callback stops the walk and comes back as the error.
FT_Error FT_Outline_Decompose(FT_Outline* outline, const FT_Outline_Funcs* func_interface, void* user) {
  ORLO_OPENED_FORWARD(Freetype, FT_Outline_Decompose, outline, func_interface, user);
}
// The box encloses the control points too, so it can be larger than the drawn shape.
void FT_Outline_Get_CBox(const FT_Outline* outline, FT_BBox* acbox) {
  ORLO_OPENED_FORWARD(Freetype, FT_Outline_Get_CBox, outline, acbox);
}

FT_Error FT_Select_Charmap(FT_Face face, FT_Encoding encoding) {
  ORLO_OPENED_FORWARD(Freetype, FT_Select_Charmap, face, encoding);
}
FT_Error FT_Set_Charmap(FT_Face face, FT_CharMap charmap) {
  ORLO_OPENED_FORWARD(Freetype, FT_Set_Charmap, face, charmap);
}
FT_Int FT_Get_Charmap_Index(FT_CharMap charmap) { ORLO_OPENED_FORWARD(Freetype, FT_Get_Charmap_Index, charmap); }
// Zero means the selected charmap has no glyph for the code, so the answer depends on the last
// charmap chosen for the face.
FT_UInt FT_Get_Char_Index(FT_Face face, FT_ULong charcode) {
  ORLO_OPENED_FORWARD(Freetype, FT_Get_Char_Index, face, charcode);
}
FT_ULong FT_Get_First_Char(FT_Face face, FT_UInt* agindex) {
  ORLO_OPENED_FORWARD(Freetype, FT_Get_First_Char, face, agindex);
}
// The walk ends when *agindex becomes 0; the returned code cannot serve as the test, since 0 may
// itself be a mapped character.
FT_ULong FT_Get_Next_Char(FT_Face face, FT_ULong char_code, FT_UInt* agindex) {
  ORLO_OPENED_FORWARD(Freetype, FT_Get_Next_Char, face, char_code, agindex);
}
FT_UInt FT_Get_Name_Index(FT_Face face, const FT_String* glyph_name) {
  ORLO_OPENED_FORWARD(Freetype, FT_Get_Name_Index, face, glyph_name);
}
FT_Error FT_Get_Glyph_Name(FT_Face face, FT_UInt glyph_index, FT_Pointer buffer, FT_UInt buffer_max) {
  ORLO_OPENED_FORWARD(Freetype, FT_Get_Glyph_Name, face, glyph_index, buffer, buffer_max);
}
// The string belongs to the face and may be null.
const char* FT_Get_Postscript_Name(FT_Face face) { ORLO_OPENED_FORWARD(Freetype, FT_Get_Postscript_Name, face); }
const char* FT_Get_Font_Format(FT_Face face) { ORLO_OPENED_FORWARD(Freetype, FT_Get_Font_Format, face); }

FT_Error FT_Get_PS_Font_Info(FT_Face face, PS_FontInfo afont_info) {
  ORLO_OPENED_FORWARD(Freetype, FT_Get_PS_Font_Info, face, afont_info);
}
// Returns the bytes the value needs, or a negative number when there is none, so a first call with
// a null value can size the buffer.
FT_Long FT_Get_PS_Font_Value(FT_Face face, PS_Dict_Keys key, FT_UInt idx, void* value, FT_Long value_len) {
  ORLO_OPENED_FORWARD(Freetype, FT_Get_PS_Font_Value, face, key, idx, value, value_len);
}

FT_UInt FT_Get_Sfnt_Name_Count(FT_Face face) { ORLO_OPENED_FORWARD(Freetype, FT_Get_Sfnt_Name_Count, face); }
// The name's bytes are not null-terminated and their encoding depends on the record's platform;
// use string_len.
FT_Error FT_Get_Sfnt_Name(FT_Face face, FT_UInt idx, FT_SfntName* aname) {
  ORLO_OPENED_FORWARD(Freetype, FT_Get_Sfnt_Name, face, idx, aname);
}
void* FT_Get_Sfnt_Table(FT_Face face, FT_Sfnt_Tag tag) { ORLO_OPENED_FORWARD(Freetype, FT_Get_Sfnt_Table, face, tag); }
// With a null buffer and *length at 0, only the table's size is written to *length; a second call
// then fetches the bytes.
FT_Error FT_Load_Sfnt_Table(FT_Face face, FT_ULong tag, FT_Long offset, FT_Byte* buffer, FT_ULong* length) {
  ORLO_OPENED_FORWARD(Freetype, FT_Load_Sfnt_Table, face, tag, offset, buffer, length);
}
FT_Error FT_Sfnt_Table_Info(FT_Face face, FT_UInt table_index, FT_ULong* tag, FT_ULong* length) {
  ORLO_OPENED_FORWARD(Freetype, FT_Sfnt_Table_Info, face, table_index, tag, length);
}

}  // extern "C"
