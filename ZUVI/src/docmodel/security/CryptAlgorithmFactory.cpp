#include "security/CryptAlgorithmFactory.h"

#include <stdexcept>

#include "security/CryptAlgorithmAes256.h"
#include "security/CryptAlgorithmRC4.h"

std::shared_ptr<CryptAlgorithm> CreateCryptAlgorithm(const CryptParameters& parameters,
                                                     const Core::ByteString& documentId) {
  switch (parameters.GetCryptAlgorithmType()) {
    case CryptParameters::RC4BitCount40:
      return std::make_shared<CryptAlgorithmRC4BitCount40>(parameters, documentId);
    case CryptParameters::RC4BitCountFrom40To128:
      return std::make_shared<CryptAlgorithmRC4BitCountFrom40To128>(parameters, documentId);
    case CryptParameters::AesBitCount128:
      return std::make_shared<CryptAlgorithmAesBitCount128>(parameters, documentId);
    case CryptParameters::AesBitCount256:
      return std::make_shared<CryptAlgorithmAesBitCount256>(parameters);
    case CryptParameters::AesBitCount256StrongHash:
      return std::make_shared<CryptAlgorithmAesBitCount256StrongHash>(parameters);
  }
  throw std::logic_error("Unsupported CryptAlgorithm type");
}
