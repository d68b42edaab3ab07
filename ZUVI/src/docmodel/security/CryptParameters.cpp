#include "security/CryptParameters.h"

#include <stdexcept>

CryptParameters::CryptAlgorithmType CryptParameters::GetCryptAlgorithmType() const {
  switch (m_Revision) {
    case 2: return RC4BitCount40;
    case 3: return RC4BitCountFrom40To128;
    case 4: return m_Cfm == Core::ToByteString("V2") ? RC4BitCountFrom40To128 : AesBitCount128;
    case 5: return AesBitCount256;
    case 6: return AesBitCount256StrongHash;
    default: throw std::logic_error("Unsupported CryptAlgorithm type");
  }
}

void CryptParameters::SetCryptAlgorithmType(CryptAlgorithmType type) {
  switch (type) {
    case RC4BitCount40: m_Revision = 2; break;
    case RC4BitCountFrom40To128: m_Revision = 3; break;
    case AesBitCount128: m_Revision = 4; break;
    case AesBitCount256: m_Revision = 5; break;
    case AesBitCount256StrongHash: m_Revision = 6; break;
    default: break;
  }
}
