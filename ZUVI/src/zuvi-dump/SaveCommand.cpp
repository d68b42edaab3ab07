#include "SaveCommand.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "file-save/PDFFileWriter.h"
#include "file/PDFFile.h"
#include "security/CryptSystem.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace {

struct SaveArguments {
  bool incremental = false;
  bool encrypt = false;
  std::string revision, user, owner, password, in, out;
};

bool Parse(int argc, const char* const* argv, SaveArguments& a) {
  std::vector<std::string> files;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--incremental") {
      a.incremental = true;
    } else if (arg == "--encrypt") {
      if (i + 3 >= argc) return false;
      a.encrypt = true;
      a.revision = argv[++i];
      a.user = argv[++i];
      a.owner = argv[++i];
    } else if (arg == "--password") {
      if (i + 1 >= argc) return false;
      a.password = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      return false;
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) return false;
  a.in = files[0];
  a.out = files[1];
  return true;
}

bool MakeParameters(const SaveArguments& a, CryptParameters& p) {
  static const struct {
    const char* name;
    int revision;
    const char* cfm;
  } kRevisions[] = {{"2", 2, ""}, {"3", 3, ""}, {"4", 4, "AESV2"}, {"4-rc4", 4, "V2"}, {"5", 5, ""}, {"6", 6, ""}};
  for (const auto& r : kRevisions) {
    if (a.revision != r.name) continue;
    p.SetRevision(r.revision);
    if (*r.cfm) p.SetCfm(Core::ToByteString(r.cfm));
    p.SetUserPassword(Utf8ToWideChar(a.user));
    p.SetOwnerPassword(Utf8ToWideChar(a.owner));
    return true;
  }
  return false;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

int ZuviDumpSave(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  SaveArguments a;
  CryptParameters parameters;
  if (!Parse(argc, argv, a) || (a.encrypt && !MakeParameters(a, parameters))) {
    err << "usage: zuvi-dump save [--incremental] [--encrypt 2|3|4|4-rc4|5|6 USER OWNER] [--password PW] IN OUT\n";
    return 2;
  }
  const bool existed = Exists(a.out);
  try {
    Core::PDFFile file;
    file.Load(MultiByteToWideCharWrapper(a.in), nullptr);
    auto crypt = file.GetCryptSystem();
    if (crypt && crypt->IsSecured()) {
      if (!crypt->AuthenticateUserPassword(Utf8ToWideChar(a.password))) {
        err << a.in << ": the password is not correct\n";
        return 1;
      }
      if (file.IsRepaired()) file.IndexRecoveredObjectStreams();
    }
    if (a.encrypt) crypt->SetCryptParameters(parameters);

    Core::CCore_File destination;
    if (!destination.Create(MultiByteToWideCharWrapper(a.out))) {
      err << a.out << ": the file can't be created\n";
      return 1;
    }
    try {
      Core::PDFFileWriter writer(file);
      if (a.incremental) writer.SaveUpdate(destination, nullptr);
      else writer.Save(destination, nullptr);
    } catch (...) {
      destination.Close();
      // Only a file this command made is taken away again.
      if (!existed) Core::CCore_File::Delete(MultiByteToWideCharWrapper(a.out));
      throw;
    }
    destination.Close();

    // The result is read back by a new file object, as a user would open it.
    Core::PDFFile written;
    written.Load(MultiByteToWideCharWrapper(a.out), nullptr);
    out << a.out << ": " << written.GetXrefTable()->Get_In_Use_Entries_Count() << " objects\n";
    return 0;
  } catch (const Core::Exception& e) {
    err << "save failed: " << e.GetMessage() << " (code " << e.GetCode() << ")\n";
  } catch (const std::exception& e) {
    err << "save failed: " << e.what() << "\n";
  }
  return 1;
}
