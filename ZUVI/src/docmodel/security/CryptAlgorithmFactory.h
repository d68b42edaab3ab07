#pragma once

#include <memory>

#include "security/CryptAlgorithm.h"

// The handler class for the parameters' algorithm type; the document
// identifier feeds the RC4 branch. Throws std::logic_error "Unsupported
// CryptAlgorithm type" outside revisions 2 to 6.
std::shared_ptr<CryptAlgorithm> CreateCryptAlgorithm(const CryptParameters& parameters,
                                                     const Core::ByteString& documentId);
