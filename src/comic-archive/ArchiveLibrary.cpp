// libarchive is opened at the first RAR archive read, not linked: linked,
// it and the compression and hashing libraries under it were mapped at every
// start of the window for a comic-book import that most sessions never make.
// Each entry point the reader calls is defined here and goes to the
// library's own. Without the library no archive is made, and a null one
// opens nothing, which the reader reports as an archive it cannot read.
#include <archive.h>
#include <archive_entry.h>

#include "opened-library/OpenedLibrary.h"

ORLO_OPENED_LIBRARY(Archive, "libarchive.so.13", "archive")

extern "C" {

archive* archive_read_new() {
  ORLO_OPENED_ENTRY(Archive, archive_read_new);
  return entry ? entry() : nullptr;
}
int archive_read_free(archive* a) {
  if (!a) return ARCHIVE_OK;
  ORLO_OPENED_FORWARD(Archive, archive_read_free, a);
}
int archive_read_support_format_rar(archive* a) {
  if (!a) return ARCHIVE_FATAL;
  ORLO_OPENED_FORWARD(Archive, archive_read_support_format_rar, a);
}
int archive_read_support_format_rar5(archive* a) {
  if (!a) return ARCHIVE_FATAL;
  ORLO_OPENED_FORWARD(Archive, archive_read_support_format_rar5, a);
}
int archive_read_open_filename(archive* a, const char* filename, size_t block) {
  if (!a) return ARCHIVE_FATAL;
  ORLO_OPENED_FORWARD(Archive, archive_read_open_filename, a, filename, block);
}
// Reached only for an archive that opened.
int archive_read_next_header(archive* a, archive_entry** entry_out) {
  ORLO_OPENED_FORWARD(Archive, archive_read_next_header, a, entry_out);
}
la_ssize_t archive_read_data(archive* a, void* buffer, size_t size) {
  ORLO_OPENED_FORWARD(Archive, archive_read_data, a, buffer, size);
}
int archive_read_data_skip(archive* a) { ORLO_OPENED_FORWARD(Archive, archive_read_data_skip, a); }

__LA_MODE_T archive_entry_filetype(archive_entry* e) { ORLO_OPENED_FORWARD(Archive, archive_entry_filetype, e); }
int archive_entry_is_encrypted(archive_entry* e) { ORLO_OPENED_FORWARD(Archive, archive_entry_is_encrypted, e); }
time_t archive_entry_mtime(archive_entry* e) { ORLO_OPENED_FORWARD(Archive, archive_entry_mtime, e); }
const char* archive_entry_pathname(archive_entry* e) { ORLO_OPENED_FORWARD(Archive, archive_entry_pathname, e); }
const char* archive_entry_pathname_utf8(archive_entry* e) {
  ORLO_OPENED_FORWARD(Archive, archive_entry_pathname_utf8, e);
}
la_int64_t archive_entry_size(archive_entry* e) { ORLO_OPENED_FORWARD(Archive, archive_entry_size, e); }
int archive_entry_size_is_set(archive_entry* e) { ORLO_OPENED_FORWARD(Archive, archive_entry_size_is_set, e); }

}  // extern "C"
