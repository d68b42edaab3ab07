// libcurl is opened at the first transfer or address check, not linked:
// linked, it brought the whole network stack (TLS, Kerberos, LDAP, SSH,
// HTTP/2, RTMP and what they need) into every start of the window, which
// only reaches the network when the user asks for an online service or a
// server is configured for the update check. Each entry point the transfers
// call is defined here and goes to the library's own. Without the library
// no handle is made, which callers report as a transfer that could not be
// set up.
#include <curl/curl.h>

#include <cstdarg>

#include "opened-library/OpenedLibrary.h"

ORLO_OPENED_LIBRARY(Curl, "libcurl.so.4", "curl")

namespace {

// The kind of the one argument after an option: libcurl numbers its options
// by the kind of value they take, in steps of this.
constexpr int kOptionKindStep = 10000;

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  ORLO_OPENED_ENTRY(Curl, curl_global_init);
  return entry ? entry(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
  ORLO_OPENED_ENTRY(Curl, curl_easy_init);
  return entry ? entry() : nullptr;
}

void curl_easy_cleanup(CURL* curl) { ORLO_OPENED_FORWARD(Curl, curl_easy_cleanup, curl); }

CURLcode curl_easy_perform(CURL* curl) { ORLO_OPENED_FORWARD(Curl, curl_easy_perform, curl); }

// The value is passed on as the kind the option's number says, as libcurl
// itself reads it; every pointer kind (data, string, list, callback, blob)
// travels as a pointer.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  ORLO_OPENED_REQUIRED(Curl, curl_easy_setopt);
  va_list values;
  va_start(values, option);
  CURLcode code = CURLE_BAD_FUNCTION_ARGUMENT;
  switch (option / kOptionKindStep * kOptionKindStep) {
    case CURLOPTTYPE_LONG:
      code = entry(curl, option, va_arg(values, long));
      break;
    case CURLOPTTYPE_OBJECTPOINT:
    case CURLOPTTYPE_FUNCTIONPOINT:
    case CURLOPTTYPE_BLOB:
      code = entry(curl, option, va_arg(values, void*));
      break;
    case CURLOPTTYPE_OFF_T:
      code = entry(curl, option, va_arg(values, curl_off_t));
      break;
    default:
      break;
  }
  va_end(values);
  return code;
}

// Every kind of information is answered through a pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  ORLO_OPENED_REQUIRED(Curl, curl_easy_getinfo);
  va_list values;
  va_start(values, info);
  void* answer = va_arg(values, void*);
  va_end(values);
  return entry(curl, info, answer);
}

const char* curl_easy_strerror(CURLcode code) {
  ORLO_OPENED_ENTRY(Curl, curl_easy_strerror);
  return entry ? entry(code) : "the curl library could not be opened";
}

void curl_free(void* p) {
  if (!p) return;
  ORLO_OPENED_FORWARD(Curl, curl_free, p);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  ORLO_OPENED_ENTRY(Curl, curl_slist_append);
  return entry ? entry(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  if (!list) return;
  ORLO_OPENED_FORWARD(Curl, curl_slist_free_all, list);
}

curl_mime* curl_mime_init(CURL* easy) { ORLO_OPENED_FORWARD(Curl, curl_mime_init, easy); }
void curl_mime_free(curl_mime* mime) { ORLO_OPENED_FORWARD(Curl, curl_mime_free, mime); }
curl_mimepart* curl_mime_addpart(curl_mime* mime) { ORLO_OPENED_FORWARD(Curl, curl_mime_addpart, mime); }
CURLcode curl_mime_name(curl_mimepart* part, const char* name) { ORLO_OPENED_FORWARD(Curl, curl_mime_name, part, name); }
CURLcode curl_mime_filename(curl_mimepart* part, const char* filename) {
  ORLO_OPENED_FORWARD(Curl, curl_mime_filename, part, filename);
}
CURLcode curl_mime_data(curl_mimepart* part, const char* data, size_t size) {
  ORLO_OPENED_FORWARD(Curl, curl_mime_data, part, data, size);
}
CURLcode curl_mime_data_cb(curl_mimepart* part, curl_off_t size, curl_read_callback readfunc,
                           curl_seek_callback seekfunc, curl_free_callback freefunc, void* arg) {
  ORLO_OPENED_FORWARD(Curl, curl_mime_data_cb, part, size, readfunc, seekfunc, freefunc, arg);
}

CURLU* curl_url() {
  ORLO_OPENED_ENTRY(Curl, curl_url);
  return entry ? entry() : nullptr;
}
void curl_url_cleanup(CURLU* handle) { ORLO_OPENED_FORWARD(Curl, curl_url_cleanup, handle); }
CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
  ORLO_OPENED_FORWARD(Curl, curl_url_set, handle, what, part, flags);
}
CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
  ORLO_OPENED_FORWARD(Curl, curl_url_get, handle, what, part, flags);
}

}  // extern "C"
