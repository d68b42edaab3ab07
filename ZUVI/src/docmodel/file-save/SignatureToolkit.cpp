/*
 * Signs a saved PDF in place with a caller's certificate, and reads or verifies signatures through
 * a function table loaded on demand. One process-wide table serves the functions here, which fail
 * or return an empty name when it is null. Signing has a fixed order: check the placeholders,
 * write the byte range, read back the bytes around Contents, sign them, write the hexadecimal
 * digits. The byte range is part of the signed data, so it must be final before the file is read
 * back.
 */
#include "file-save/SignatureToolkit.h"

#include <locale>
#include <memory>
#include <stdexcept>

#include "file-save/SignCertificate.h"
#include "filters/decode/BufferCodecs.h"
#include "io/CoreFile.h"
#include "signature-crypto/SignatureCryptoTable.h"
#include "util/LazyModule.h"
#include "util/TextConversion.h"

namespace {

// The signature crypto module's table; null when the module is missing or
// the library does not start. A failed open is not tried again.
const SignatureCrypto::Table* Crypto() {
  static const Core::LazyModule module(SignatureCrypto::kModuleName, SignatureCrypto::kTableEntry);
  // The initializer runs once, even when threads race to the first call, so start() is not
  // repeated. It uses module, which therefore has to be declared first.
  static const SignatureCrypto::Table* const table = [] {
    const SignatureCrypto::Table* t = module.GetTable<SignatureCrypto::Table>();
    return t && t->start() ? t : nullptr;
  }();
  return table;
}

constexpr uint64_t kReadPart = 4096;

// Appends the half-open range [start, end) to out; an empty range succeeds. 10000 bytes are read
// as 4096, 4096 and 1808.
bool ReadRange(Core::CCore_File& file, int64_t start, int64_t end, Core::ByteString& out) {
  uint8_t part[kReadPart];
  while (start < end) {
    const uint64_t want = std::min<uint64_t>(kReadPart, uint64_t(end - start));
    uint64_t got = 0;
    // A short read is fine and the loop goes on from there, but zero bytes would leave start
    // unmoved and loop forever.
    if (!file.Read_From(part, want, start, got) || got == 0) return false;
    out.append(part, size_t(got));
    start += int64_t(got);
  }
  return true;
}

bool ByteAt(Core::CCore_File& file, int64_t position, char expected) {
  uint8_t b = 0;
  uint64_t got = 0;
  return file.Read_From(&b, 1, position, got) && got == 1 && b == uint8_t(expected);
}

bool WriteAt(Core::CCore_File& file, int64_t position, const void* data, size_t length) {
  return file.Set_File_Pos(position) && file.Write(data, length);
}

}  // namespace

bool SignatureToolkit::Init() {
  // Opened by the first signature use rather than with the model: most runs
  // never sign or read a signature, and loading the library binds much of it.
  return Crypto() != nullptr;
}

bool SignatureToolkit::GetFirstSignerCertificate(const Core::ByteString& pkcs7, Core::ByteString& certificate) {
  const SignatureCrypto::Table* crypto = Crypto();
  // Cleared before the checks because the callback appends; an early failure leaves it empty too.
  certificate.clear();
  return crypto && !pkcs7.empty() &&
         crypto->first_signer_certificate(pkcs7.data(), pkcs7.size(), &Core::AppendToByteString, &certificate);
}

bool SignatureToolkit::VerifyDetached(const Core::ByteString& pkcs7, const Core::ByteString& data) {
  const SignatureCrypto::Table* crypto = Crypto();
  return crypto && !pkcs7.empty() && crypto->verify_detached(pkcs7.data(), pkcs7.size(), data.data(), data.size());
}

bool SignatureToolkit::Sign(Core::CCore_File& file, ISignCertificate* certificate, int64_t contents,
                            int64_t byteRange, Core::ByteString& signature, std::vector<int64_t>& range,
                            int64_t contentsLength) {
  if (!certificate || !Init()) return false;
  const int64_t size = file.Size();
  if (size <= 0 || contentsLength < 2) return false;
  const int64_t end = contents + contentsLength;
  // Positions that are not the placeholders would overwrite other bytes.
  if (contents < 0 || end > size || byteRange < 0 || byteRange + 1 + kByteRangeRoom > size) return false;
  if (!ByteAt(file, contents, '<') || !ByteAt(file, end - 1, '>') || !ByteAt(file, byteRange, '[')) return false;

  // With size 10000, contents 2000 and the default length the values are 0, 2000, 5796 and 4204:
  // offset and length of the part before the placeholder, then of the part after it.
  for (int64_t v : {int64_t(0), contents, end, size - end}) range.push_back(v);
  std::string text = " 0 " + std::to_string(contents) + " " + std::to_string(end) + " " +
                     std::to_string(size - end) + "]";
  if (int64_t(text.size()) > kByteRangeRoom) return false;
  // Blanks after the ']' overwrite what is left of the old placeholder without moving any later
  // byte, so the offsets just computed stay true.
  text.resize(size_t(kByteRangeRoom), ' ');
  if (!WriteAt(file, byteRange + 1, text.data(), text.size())) return false;

  // The signed data: the whole file without the Contents placeholder.
  Core::ByteString data;
  data.reserve(size_t(size - contentsLength));
  if (!ReadRange(file, 0, contents, data) || !ReadRange(file, end, size, data)) return false;
  if (!certificate->Sign(data.data(), data.size(), signature)) return false;

  uint8_t* hex = nullptr;
  int64_t hexLength = 0;
  if (!signature.empty() && !Core::CASCII_Hex_Filter::Encode(signature.data(), int64_t(signature.size()), &hex, &hexLength))
    return false;
  std::unique_ptr<uint8_t[]> owned(hex);
  // The two angle brackets stay in place, so 3796 bytes leave room for 3794 digits. A shorter
  // signature leaves the placeholder's remaining digits as they were.
  if (hexLength > contentsLength - 2) return false;
  const bool written = hexLength == 0 || WriteAt(file, contents + 1, hex, size_t(hexLength));
  // The position goes back to the end of the file even when writing the digits failed.
  return file.Set_File_Pos(size) && written;
}

std::wstring SignatureToolkit::GetSignCertName(ISignCertificate* certificate) {
  const SignatureCrypto::Table* crypto = Crypto();
  if (!certificate || !crypto) return std::wstring();
  const Core::ByteString der = certificate->GetCertData();
  SignatureCrypto::NameEncoding encoding = SignatureCrypto::kNameOther;
  Core::ByteString name;
  if (!crypto->subject_common_name(der.data(), der.size(), &encoding, &Core::AppendToByteString, &name)) return std::wstring();
  switch (encoding) {
    case SignatureCrypto::kNameUtf8:
      return Utf8ToWideChar(std::string(name.begin(), name.end()));
    case SignatureCrypto::kNameUtf16BE:
      return UTF16BEToWideString(name.data(), name.size());
    default: {
      // Starts as a copy of the global locale, which remains in use when the environment's locale
      // can't be constructed.
      std::locale user;
      try {
        user = std::locale("");
      } catch (const std::runtime_error&) {
        // An environment naming a locale that is not installed.
      }
      return ToWideString(std::string(name.begin(), name.end()), user);
    }
  }
}
