// A signer for the tests: the key and certificate of a PKCS#12 file that a
// test makes with the openssl tool.
#pragma once

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <cstdio>
#include <string>

#include "file-save/SignCertificate.h"
#include "util/ByteString.h"

namespace savetest {

using Core::ByteString;

// Signs with the key and certificate of a PKCS#12 file, as a detached PKCS#7.
class Pkcs12Certificate : public ISignCertificate {
 public:
  Pkcs12Certificate(const std::string& path, const char* password) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    PKCS12* p12 = d2i_PKCS12_fp(f, nullptr);
    std::fclose(f);
    if (p12) PKCS12_parse(p12, password, &key_, &cert_, nullptr);
    PKCS12_free(p12);
  }
  ~Pkcs12Certificate() override {
    EVP_PKEY_free(key_);
    X509_free(cert_);
  }
  bool Valid() const { return key_ && cert_; }
  ByteString GetCertData() override {
    unsigned char* der = nullptr;
    const int n = i2d_X509(cert_, &der);
    ByteString out = n > 0 ? ByteString(der, size_t(n)) : ByteString();
    OPENSSL_free(der);
    return out;
  }
  bool Sign(const uint8_t* data, size_t length, ByteString& out) override {
    BIO* in = BIO_new_mem_buf(data, int(length));
    PKCS7* p7 = PKCS7_sign(cert_, key_, nullptr, in, PKCS7_DETACHED | PKCS7_BINARY);
    BIO_free(in);
    if (!p7) return false;
    unsigned char* der = nullptr;
    const int n = i2d_PKCS7(p7, &der);
    PKCS7_free(p7);
    if (n <= 0) return false;
    out.assign(der, size_t(n));
    OPENSSL_free(der);
    return true;
  }

 private:
  EVP_PKEY* key_ = nullptr;
  X509* cert_ = nullptr;
};

}  // namespace savetest
