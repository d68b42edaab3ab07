#include "file-save/SignatureToolkit.h"

#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <locale>
#include <memory>
#include <stdexcept>

#include "file-save/SignCertificate.h"
#include "filters/decode/BufferCodecs.h"
#include "io/CoreFile.h"
#include "util/TextConversion.h"

namespace {

constexpr uint64_t kReadPart = 4096;

bool ReadRange(Core::CCore_File& file, int64_t start, int64_t end, Core::ByteString& out) {
  uint8_t part[kReadPart];
  while (start < end) {
    const uint64_t want = std::min<uint64_t>(kReadPart, uint64_t(end - start));
    uint64_t got = 0;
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
  // Started by the first signature use rather than with the model: most runs
  // never sign or read a signature, and starting the library binds and runs
  // much of it. A start that failed is not tried again.
  static const bool ready =
      OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr) == 1;
  return ready;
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

  for (int64_t v : {int64_t(0), contents, end, size - end}) range.push_back(v);
  std::string text = " 0 " + std::to_string(contents) + " " + std::to_string(end) + " " +
                     std::to_string(size - end) + "]";
  if (int64_t(text.size()) > kByteRangeRoom) return false;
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
  if (hexLength > contentsLength - 2) return false;
  const bool written = hexLength == 0 || WriteAt(file, contents + 1, hex, size_t(hexLength));
  return file.Set_File_Pos(size) && written;
}

std::wstring SignatureToolkit::GetSignCertName(ISignCertificate* certificate) {
  if (!certificate || !Init()) return std::wstring();
  const Core::ByteString der = certificate->GetCertData();
  const unsigned char* p = der.data();
  std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, long(der.size())), X509_free);
  if (!cert) return std::wstring();
  X509_NAME* subject = X509_get_subject_name(cert.get());
  const int at = subject ? X509_NAME_get_index_by_NID(subject, NID_commonName, -1) : -1;
  if (at < 0) return std::wstring();
  const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at));
  if (!value) return std::wstring();
  const auto* bytes = ASN1_STRING_get0_data(value);
  const size_t length = size_t(ASN1_STRING_length(value));
  switch (ASN1_STRING_type(value)) {
    case V_ASN1_UTF8STRING:
      return Utf8ToWideChar(std::string(reinterpret_cast<const char*>(bytes), length));
    case V_ASN1_BMPSTRING:
      return UTF16BEToWideString(bytes, length);
    default: {
      std::locale user;
      try {
        user = std::locale("");
      } catch (const std::runtime_error&) {
        // An environment naming a locale that is not installed.
      }
      return ToWideString(std::string(reinterpret_cast<const char*>(bytes), length), user);
    }
  }
}
