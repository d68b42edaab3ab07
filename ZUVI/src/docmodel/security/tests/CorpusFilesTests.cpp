// Encrypted files made by other writers, read in place from the public
// corpus; qpdf supplies their /Encrypt dictionaries and file keys.
#include <gtest/gtest.h>

#include "OracleHarness.h"
#include "OrloTest.h"

#include <nlohmann/json.hpp>

#include <filesystem>

#include "FixtureCases.h"
#include "file/PDFFile.h"
#include "security/CryptAlgorithmFactory.h"
#include "security/CryptSystem.h"

using namespace securitytest;
using Core::ByteString;

namespace {

// In qpdf's JSON the prefix b: marks bytes in hex and u: marks text, so "b:4a4b" gives the two
// bytes 4A 4B. A string with neither prefix gives an empty result.
ByteString StringValue(const std::string& v) {
  if (v.rfind("b:", 0) == 0) return FromHex(v.substr(2));
  if (v.rfind("u:", 0) == 0) return Core::ToByteString(v.substr(2));
  return {};
}

// qpdf's JSON form of a direct object, back into the object model.
Core::PDFObject* FromJson(const nlohmann::json& j) {
  if (j.is_boolean()) return new Core::PDFObjectBool(j.get<bool>());
  // Has to come before the is_number test, which is true for integers as well; /R and /P would
  // otherwise become reals and CryptSystem would reject the dictionary.
  if (j.is_number_integer()) return new Core::PDFObjectInt(j.get<long long>());
  if (j.is_number()) return new Core::PDFObjectReal(j.get<float>());
  if (j.is_array()) {
    auto* a = new Core::PDFObjectArray();
    for (const auto& e : j) a->Add_Opt(FromJson(e));
    return a;
  }
  if (j.is_object()) {
    auto* d = new Core::PDFObjectDict();
    // JSON keys keep the slash of the name, but lookups go without it: "/CF" is stored as "CF".
    for (const auto& [k, v] : j.items()) d->Put_Opt(k.substr(1), FromJson(v));
    return d;
  }
  const auto s = j.get<std::string>();
  if (s.rfind("/", 0) == 0) return new Core::PDFObjectName(s.substr(1));
  return new Core::PDFObjectHexString(StringValue(s));
}

struct CorpusFile {
  const char* path;
  const char* user;
  const char* owner;  // null when not known
};

}  // namespace

TEST(CorpusFiles, OtherWritersFilesOpenWithTheirPasswords) {
  const std::string corpus = orlo_oracle::CorpusDir().string();
  // Looks for the tool's own name in its version output, since the expected keys come from qpdf.
  if (RunCommand("qpdf --version").find("qpdf") == std::string::npos) ORLO_SKIP_OR_FAIL("qpdf is not installed");
  const CorpusFile files[] = {
      {"py-pdf/005-libreoffice-writer-password_libreoffice-writer-password.pdf", "openpassword", nullptr},
      {"pdfium/encrypted.pdf", "1234", "5678"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.path);
    const std::string path = corpus + "/" + f.path;
    if (!std::filesystem::exists(path)) ORLO_SKIP_OR_FAIL("corpus not present");
    const auto doc = nlohmann::json::parse(
        RunCommand("qpdf --password='" + std::string(f.user) + "' --json=2 --json-key=qpdf '" + path + "'", false));
    // In version 2 of qpdf's JSON, element 0 is a header and element 1 maps the object names to
    // the objects.
    const auto& objects = doc["qpdf"][1];
    const auto& trailer = objects["trailer"]["value"];
    // The trailer holds a reference such as "9 0 R", and the object is listed under "obj:9 0 R". A
    // direct /Encrypt dictionary would make get throw, so the files listed above need an indirect
    // one.
    const std::string encryptKey = "obj:" + trailer["/Encrypt"].get<std::string>();
    std::unique_ptr<Core::PDFObject> encrypt(FromJson(objects[encryptKey]["value"]));
    std::unique_ptr<Core::PDFObject> id(FromJson(trailer["/ID"]));
    const std::string shown = RunCommand("qpdf --show-encryption --show-encryption-key --password='" +
                                  std::string(f.user) + "' '" + path + "'");
    const size_t at = shown.find("Encryption key = ");
    ASSERT_NE(at, std::string::npos);
    // 17 is the length of "Encryption key = "; the hex digits run from there to the end of the
    // line.
    const ByteString key = FromHex(shown.substr(at + 17, shown.find('\n', at) - at - 17));

    // Only fills the constructor's last parameter, which CryptSystem does not use.
    Core::PDFFile file;
    CryptSystem cs(static_cast<Core::PDFObjectDict*>(encrypt.get()), static_cast<Core::PDFObjectArray*>(id.get()),
                   file);
    ASSERT_TRUE(cs.IsSecured());
    // The wrong password has to be tried before the right one: after a success
    // AuthenticateUserPassword accepts whatever is typed.
    EXPECT_FALSE(cs.AuthenticateUserPassword(L"not it"));
    if (f.owner) {
      EXPECT_TRUE(cs.AuthenticateOwnerPassword(Wide(f.owner)));
    }
    EXPECT_TRUE(cs.AuthenticateUserPassword(Wide(f.user)));

    // The same parameters in a handler of their own, to see its key.
    const ByteString first = static_cast<Core::PDFObjectString*>(
                                 static_cast<Core::PDFObjectArray*>(id.get())->Get(0))->GetByteString();
    // CryptSystem does not give out its file key. This handler gets the same input as the one
    // inside it, the parameters and the first /ID element, so its key can be compared with the one
    // qpdf printed.
    auto handler = CreateCryptAlgorithm(cs.GetCryptParameters(), first);
    ASSERT_TRUE(handler->AuthenticateUserPassword(Wide(f.user)));
    EXPECT_EQ(ToHex(handler->GetEncryptionKey()), ToHex(key));
  }
}
