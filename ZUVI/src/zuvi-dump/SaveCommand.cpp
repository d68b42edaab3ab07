/*
 * Opens a PDF at the level of its objects, optionally gives it new encryption parameters, and
 * writes it out in full or as an update. Parse and MakeParameters turn the arguments into settings
 * before any file is touched. ZuviDumpSave then goes through a fixed order: open, count pages, set
 * the encryption, write to a sibling of the destination, read that sibling back, and commit. A
 * failure at any step before the commit returns 1 and leaves the replacement uncommitted.
 */
#include "SaveCommand.h"

#include <string>
#include <vector>

#include "file-save/FileReplacement.h"
#include "file-save/PDFFileWriter.h"
#include "file/PDFFile.h"
#include "security/CryptSystem.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace {

// Filled by Parse. The fields revision, user and owner have meaning only when encrypt is set.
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
      // Three values must follow. In "--encrypt 6 u o IN OUT" i is 0 and argc 6, so 3 < 6 passes;
      // with "--encrypt 6 u" argc is 3 and the parse fails before reading past the end.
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
  // Names are compared whole, so "4" selects AESV2 and "4-rc4" selects V2, both with revision 4.
  // An empty cfm leaves that setting of p as it was. An unknown name returns false and ends in the
  // usage text.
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

// "The saved file lost ...", code 36: the save wrote a file that holds less
// document than the source.
constexpr int kSaveLostDataCode = 36;

}  // namespace

int ZuviDumpSave(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  SaveArguments a;
  CryptParameters parameters;
  // Parse runs first because MakeParameters reads the fields it fills; without --encrypt the
  // parameters stay unused.
  if (!Parse(argc, argv, a) || (a.encrypt && !MakeParameters(a, parameters))) {
    err << "usage: zuvi-dump save [--incremental] [--encrypt 2|3|4|4-rc4|5|6 USER OWNER] [--password PW] IN OUT\n";
    return 2;
  }
  try {
    Core::PDFFile file;
    if (file.Open(MultiByteToWideCharWrapper(a.in), Utf8ToWideChar(a.password)) ==
        Core::PDFFile::OpenResult::PasswordRefused) {
      err << a.in << ": the password is not correct\n";
      return 1;
    }
    // Counted from the source before writing, as the number the saved file is checked against.
    const int64_t pages = file.CountPages();
    auto crypt = file.GetCryptSystem();
    // Must come before the writer runs, so that the objects are written under the new parameters.
    if (a.encrypt) crypt->SetCryptParameters(parameters);

    // The destination is replaced only once its successor is written and
    // read back: until then it stays as it was.
    Core::FileReplacement replacement;
    if (!replacement.Begin(MultiByteToWideCharWrapper(a.out))) {
      err << a.out << ": the file can't be created\n";
      return 1;
    }
    Core::PDFFileWriter writer(file);
    if (a.incremental) writer.SaveUpdate(replacement.File(), nullptr);
    else writer.Save(replacement.File(), nullptr);
    // An unreadable object is reported as a warning and does not fail the command.
    for (const auto& u : writer.UnreadableObjects())
      err << a.in << ": object " << u.number << " " << u.generation << " can't be read (" << u.reason
          << "); it is saved as null\n";
    if (!replacement.Finish()) {
      err << a.out << ": the file can't be written\n";
      return 1;
    }
    // Read back as a user would open it: it must hold a catalog and every
    // page the source has.
    bool secured = false;
    size_t objects = 0;
    // A newly encrypted file opens with its new user password; otherwise the password that opened
    // the source still applies.
    const std::string password = a.encrypt ? a.user : a.password;
    const std::string lost = Core::CheckSavedFile(MultiByteToWideCharWrapper(replacement.Sibling()), pages,
                                                  Utf8ToWideChar(password), secured, &objects);
    // Tested before the text in lost, so that a password problem gets its own message. Both throws
    // land in the handler below and skip Commit.
    if (secured) throw Core::Exception("The saved file can't be opened with its password", kSaveLostDataCode);
    if (!lost.empty()) throw Core::Exception(lost, kSaveLostDataCode);
    if (!replacement.Commit()) {
      err << a.out << ": the file can't be replaced\n";
      return 1;
    }
    out << a.out << ": " << objects << " objects\n";
    return 0;
  } catch (const Core::Exception& e) {
    err << "save failed: " << e.GetMessage() << " (code " << e.GetCode() << ")\n";
  } catch (const std::exception& e) {
    err << "save failed: " << e.what() << "\n";
  }
  return 1;
}
