// The encrypted test files of data/ and what qpdf says about them (written
// by data/make-fixtures.py).
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestHelpers.h"
#include "security/CryptParameters.h"

namespace securitytest {

struct StoredSample {
  unsigned number = 0;
  short generation = 0;
  Core::ByteString stored;
  Core::ByteString plain;
};

struct FixtureCase {
  std::string name, file;
  std::string user, owner;  // UTF-8
  int revision = 0, v = 0, lengthBits = 0;
  int32_t permissions = 0;
  bool encryptMetadata = true;
  std::string cfm;
  Core::ByteString o, u, oe, ue, perms, id, fileKey;
  StoredSample title, content, metadata;
};

// getline yields no field after a trailing separator, so that one is added by hand: "a|b|" gives
// "a", "b" and "". The field count checked by LoadFixtureCases depends on it.
inline std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '|')) out.push_back(field);
  if (!line.empty() && line.back() == '|') out.push_back("");
  return out;
}

inline std::vector<FixtureCase> LoadFixtureCases() {
  std::vector<FixtureCase> cases;
  // A file that cannot be opened gives an empty vector, not an error, so callers have to check the
  // result.
  std::ifstream in(std::string(SECURITY_TEST_DATA_DIR) + "/handlers.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto f = Split(line);
    // Fields up to index 27 are read below, so a shorter line is skipped as a whole.
    if (f.size() < 28) continue;
    FixtureCase c;
    auto text = [](const std::string& hex) { return ToStdString(FromHex(hex)); };
    c.name = f[0];
    c.file = f[1];
    c.user = text(f[2]);
    c.owner = text(f[3]);
    c.revision = std::stoi(f[4]);
    c.v = f[5].empty() ? 0 : std::stoi(f[5]);
    c.lengthBits = f[6].empty() ? 0 : std::stoi(f[6]);
    c.permissions = std::stoi(f[7]);
    c.encryptMetadata = f[8] != "false";
    c.cfm = f[9];
    c.o = FromHex(f[10]);
    c.u = FromHex(f[11]);
    c.oe = FromHex(f[12]);
    c.ue = FromHex(f[13]);
    c.perms = FromHex(f[14]);
    c.id = FromHex(f[15]);
    c.fileKey = FromHex(f[16]);
    c.title = {unsigned(std::stoul(f[17])), short(std::stoi(f[18])), FromHex(f[19]),
               Core::ToByteString("Secret title")};
    c.content = {unsigned(std::stoul(f[20])), short(std::stoi(f[21])), FromHex(f[22]), FromHex(f[23])};
    c.metadata = {unsigned(std::stoul(f[24])), short(std::stoi(f[25])), FromHex(f[26]), FromHex(f[27])};
    cases.push_back(std::move(c));
  }
  return cases;
}

// Parameters as the loader reads them from the /Encrypt dictionary.
inline CryptParameters ParametersOf(const FixtureCase& c) {
  CryptParameters p;
  p.SetUserValue(c.u);
  p.SetOwnerValue(c.o);
  p.SetRevision(c.revision);
  p.SetPermissions(c.permissions);
  // The values are cut to the lengths the handlers use, 32 bytes for a wrapped key and 16 for the
  // permissions block; anything stored after that is dropped.
  if (c.revision >= 5) {
    p.SetUserEValue(c.ue.substr(0, 32));
    p.SetOwnerEValue(c.oe.substr(0, 32));
    p.SetPermissionsValue(c.perms.substr(0, 16));
  }
  p.SetEncryptMetadata(c.encryptMetadata);
  p.SetCfm(Core::ToByteString(c.cfm));
  // The fixture gives bits, the parameters take bytes: 128 becomes 16.
  p.SetKeyLength(c.lengthBits / 8);
  p.SetAlgorithm(c.v);
  return p;
}

// UTF-8 to UTF-16 code units, one per wchar_t, as the document layer hands
// passwords over.
inline std::wstring Wide(const std::string& utf8) {
  std::wstring out;
  for (size_t k = 0; k < utf8.size();) {
    const uint8_t b = uint8_t(utf8[k]);
    uint32_t c;
    int extra;
    if (b < 0x80) c = b, extra = 0;
    else if (b < 0xE0) c = b & 0x1F, extra = 1;
    else if (b < 0xF0) c = b & 0x0F, extra = 2;
    else c = b & 0x07, extra = 3;
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes E9. The bound on k + e
    // stops at the end of a string cut inside a character.
    for (int e = 1; e <= extra && k + e < utf8.size(); ++e) c = (c << 6) | (uint8_t(utf8[k + e]) & 0x3F);
    k += 1 + extra;
    if (c >= 0x10000) {
      // Characters beyond the 16-bit range become a surrogate pair: 1F600 leaves F600, whose upper
      // part 3D gives D83D and whose lower ten bits 200 give DE00.
      c -= 0x10000;
      out.push_back(wchar_t(0xD800 + (c >> 10)));
      out.push_back(wchar_t(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(wchar_t(c));
    }
  }
  return out;
}

}  // namespace securitytest
