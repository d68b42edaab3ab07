// OpenSSL objects held for the length of one call.
#pragma once

#include <openssl/bio.h>

#include <memory>

namespace signing {

// Frees the whole chain of a filter BIO too.
struct BioFree {
  void operator()(BIO* b) const { BIO_free_all(b); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

}  // namespace signing
