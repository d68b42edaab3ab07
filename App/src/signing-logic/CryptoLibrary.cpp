// libcrypto is opened at the first certificate, store or signature, not
// linked: linked, the signing module brought it (and its relocated tables,
// some 1.4 MB resident) into every start of the window, which meets no
// certificate until the user signs or manages stores. Each entry point the
// module calls is defined here and goes to the library's own. The document
// model's signature reader links the same library itself, so the package
// always brings it: one missing here is a broken installation.
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include "opened-library/OpenedLibrary.h"

// Gives the module its own definitions of the OpenSSL functions it calls, so those calls link here
// while the work is done in libcrypto.so.3. Callers keep using the ordinary OpenSSL headers and
// names; each definition hands its arguments unchanged to the function of the same name, through
// the Crypto library declared on this line. No OpenSSL object is kept here, so ownership, return
// values and call order stay those of OpenSSL itself.
ORLO_OPENED_LIBRARY(Crypto, "libcrypto.so.3", "OpenSSL crypto")

extern "C" {

// The OpenSSL headers are included above, so a definition whose parameters differ from the
// header's, even by a const, fails to compile. No return follows the macro, here or in the other
// functions with a result: the macro itself must return the forwarded value.
int OPENSSL_init_crypto(uint64_t opts, const OPENSSL_INIT_SETTINGS* settings) {
  ORLO_OPENED_FORWARD(Crypto, OPENSSL_init_crypto, opts, settings);
}
void OPENSSL_cleanse(void* ptr, size_t len) { ORLO_OPENED_FORWARD(Crypto, OPENSSL_cleanse, ptr, len); }
void ERR_clear_error(void) { ORLO_OPENED_FORWARD(Crypto, ERR_clear_error); }
// Loading a provider explicitly turns off OpenSSL's automatic loading of the default one in that
// context, so a caller that loads another provider and still needs the usual algorithms must load
// the default too.
OSSL_PROVIDER* OSSL_PROVIDER_load(OSSL_LIB_CTX* context, const char* name) {
  ORLO_OPENED_FORWARD(Crypto, OSSL_PROVIDER_load, context, name);
}
int OSSL_PROVIDER_unload(OSSL_PROVIDER* provider) { ORLO_OPENED_FORWARD(Crypto, OSSL_PROVIDER_unload, provider); }

// The pointer belongs to the string and its bytes may contain zeros, so it goes with
// ASN1_STRING_length rather than strlen.
const unsigned char* ASN1_STRING_get0_data(const ASN1_STRING* x) {
  ORLO_OPENED_FORWARD(Crypto, ASN1_STRING_get0_data, x);
}
int ASN1_STRING_length(const ASN1_STRING* x) { ORLO_OPENED_FORWARD(Crypto, ASN1_STRING_length, x); }
int ASN1_STRING_type(const ASN1_STRING* x) { ORLO_OPENED_FORWARD(Crypto, ASN1_STRING_type, x); }

const BIO_METHOD* BIO_s_mem(void) { ORLO_OPENED_FORWARD(Crypto, BIO_s_mem); }
const BIO_METHOD* BIO_f_base64(void) { ORLO_OPENED_FORWARD(Crypto, BIO_f_base64); }
BIO* BIO_new(const BIO_METHOD* type) { ORLO_OPENED_FORWARD(Crypto, BIO_new, type); }
BIO* BIO_new_mem_buf(const void* buf, int len) { ORLO_OPENED_FORWARD(Crypto, BIO_new_mem_buf, buf, len); }
BIO* BIO_push(BIO* b, BIO* append) { ORLO_OPENED_FORWARD(Crypto, BIO_push, b, append); }
// BIO_flush, BIO_get_mem_data and similar names are header macros over this function, so they need
// no definitions of their own.
long BIO_ctrl(BIO* bp, int cmd, long larg, void* parg) { ORLO_OPENED_FORWARD(Crypto, BIO_ctrl, bp, cmd, larg, parg); }
int BIO_write(BIO* b, const void* data, int dlen) { ORLO_OPENED_FORWARD(Crypto, BIO_write, b, data, dlen); }
int BIO_free(BIO* a) { ORLO_OPENED_FORWARD(Crypto, BIO_free, a); }
// Frees a whole chain built with BIO_push, where BIO_free releases a single BIO.
void BIO_free_all(BIO* a) { ORLO_OPENED_FORWARD(Crypto, BIO_free_all, a); }

const EVP_MD* EVP_md5(void) { ORLO_OPENED_FORWARD(Crypto, EVP_md5); }
const EVP_MD* EVP_sha256(void) { ORLO_OPENED_FORWARD(Crypto, EVP_sha256); }
// The md buffer must hold the full digest: 16 bytes for EVP_md5, 32 for EVP_sha256.
int EVP_Digest(const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type,
               ENGINE* impl) {
  ORLO_OPENED_FORWARD(Crypto, EVP_Digest, data, count, md, size, type, impl);
}
EVP_MD_CTX* EVP_MD_CTX_new(void) { ORLO_OPENED_FORWARD(Crypto, EVP_MD_CTX_new); }
void EVP_MD_CTX_free(EVP_MD_CTX* ctx) { ORLO_OPENED_FORWARD(Crypto, EVP_MD_CTX_free, ctx); }
int EVP_DigestInit_ex(EVP_MD_CTX* ctx, const EVP_MD* type, ENGINE* impl) {
  ORLO_OPENED_FORWARD(Crypto, EVP_DigestInit_ex, ctx, type, impl);
}
int EVP_DigestUpdate(EVP_MD_CTX* ctx, const void* d, size_t cnt) {
  ORLO_OPENED_FORWARD(Crypto, EVP_DigestUpdate, ctx, d, cnt);
}
int EVP_DigestFinal_ex(EVP_MD_CTX* ctx, unsigned char* md, unsigned int* s) {
  ORLO_OPENED_FORWARD(Crypto, EVP_DigestFinal_ex, ctx, md, s);
}
void EVP_PKEY_free(EVP_PKEY* pkey) { ORLO_OPENED_FORWARD(Crypto, EVP_PKEY_free, pkey); }

X509* d2i_X509_bio(BIO* bp, X509** x509) { ORLO_OPENED_FORWARD(Crypto, d2i_X509_bio, bp, x509); }
int i2d_X509_bio(BIO* bp, const X509* x509) { ORLO_OPENED_FORWARD(Crypto, i2d_X509_bio, bp, x509); }
void X509_free(X509* a) { ORLO_OPENED_FORWARD(Crypto, X509_free, a); }
X509_NAME* X509_get_subject_name(const X509* a) { ORLO_OPENED_FORWARD(Crypto, X509_get_subject_name, a); }
// The search starts after lastpos, so -1 begins at entry 0, and a match at 2 is passed back to
// continue from 3. A negative result means no match and must not reach X509_NAME_get_entry. The
// name, entry and data obtained this way belong to the certificate and end with X509_free.
int X509_NAME_get_index_by_NID(const X509_NAME* name, int nid, int lastpos) {
  ORLO_OPENED_FORWARD(Crypto, X509_NAME_get_index_by_NID, name, nid, lastpos);
}
X509_NAME_ENTRY* X509_NAME_get_entry(const X509_NAME* name, int loc) {
  ORLO_OPENED_FORWARD(Crypto, X509_NAME_get_entry, name, loc);
}
ASN1_STRING* X509_NAME_ENTRY_get_data(const X509_NAME_ENTRY* ne) {
  ORLO_OPENED_FORWARD(Crypto, X509_NAME_ENTRY_get_data, ne);
}
EVP_PKEY* d2i_PrivateKey_bio(BIO* bp, EVP_PKEY** a) { ORLO_OPENED_FORWARD(Crypto, d2i_PrivateKey_bio, bp, a); }

PKCS12* d2i_PKCS12_bio(BIO* bp, PKCS12** p12) { ORLO_OPENED_FORWARD(Crypto, d2i_PKCS12_bio, bp, p12); }
// On success the caller owns the key, certificate and stack it receives.
int PKCS12_parse(PKCS12* p12, const char* pass, EVP_PKEY** pkey, X509** cert, STACK_OF(X509) * *ca) {
  ORLO_OPENED_FORWARD(Crypto, PKCS12_parse, p12, pass, pkey, cert, ca);
}
void PKCS12_free(PKCS12* a) { ORLO_OPENED_FORWARD(Crypto, PKCS12_free, a); }

// With PKCS7_PARTIAL the structure stays open: PKCS7_sign_add_signer can then add a signer with a
// chosen digest, and PKCS7_final must complete it before i2d_PKCS7_bio writes it out.
PKCS7* PKCS7_sign(X509* signcert, EVP_PKEY* pkey, STACK_OF(X509) * certs, BIO* data, int flags) {
  ORLO_OPENED_FORWARD(Crypto, PKCS7_sign, signcert, pkey, certs, data, flags);
}
// The returned signer info is owned by p7 and is not freed separately.
PKCS7_SIGNER_INFO* PKCS7_sign_add_signer(PKCS7* p7, X509* signcert, EVP_PKEY* pkey, const EVP_MD* md, int flags) {
  ORLO_OPENED_FORWARD(Crypto, PKCS7_sign_add_signer, p7, signcert, pkey, md, flags);
}
int PKCS7_final(PKCS7* p7, BIO* data, int flags) { ORLO_OPENED_FORWARD(Crypto, PKCS7_final, p7, data, flags); }
int i2d_PKCS7_bio(BIO* bp, const PKCS7* p7) { ORLO_OPENED_FORWARD(Crypto, i2d_PKCS7_bio, bp, p7); }
void PKCS7_free(PKCS7* a) { ORLO_OPENED_FORWARD(Crypto, PKCS7_free, a); }

}  // extern "C"
