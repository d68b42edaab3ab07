/*
 * Loads a document with the core classes directly, saves it in the way the options choose and
 * tells the outcome on the error stream. Parse fills the argument struct, and DumpSaveContext
 * offers the optimisation choice to the save through the ISaveContext interface. With --objects,
 * the caller's dumpObjects runs on the document after a successful save, and its return value
 * becomes the command's.
 */
#include "DocSaveCommand.h"

#include <charconv>
#include <string>
#include <vector>

#include "PasswordDocument.h"
#include "document/Document.h"
#include "document/DocumentSave.h"
#include "file/SaveContext.h"
#include "security/CryptSystem.h"
#include "util/Exception.h"
#include "util/TextConversion.h"

namespace {

struct DocSaveArguments {
  bool incremental = false;
  bool copy = false;
  bool objects = false;
  bool optimise = false;
  uint32_t flags = 0;
  std::string password, in, out;
};

bool Parse(int argc, const char* const* argv, DocSaveArguments& a) {
  std::vector<std::string> files;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--incremental") {
      a.incremental = true;
    } else if (arg == "--copy") {
      a.copy = true;
    } else if (arg == "--objects") {
      a.objects = true;
    } else if (arg == "--optimise") {
      if (i + 1 >= argc) return false;
      const std::string v = argv[++i];
      // The whole value must be a decimal number from 0 to 15, the range of four combined bits: 12
      // is 8 + 4, while 5x stops early and -1 is refused because the target is unsigned.
      const auto r = std::from_chars(v.data(), v.data() + v.size(), a.flags);
      if (r.ec != std::errc() || r.ptr != v.data() + v.size() || a.flags > 15) return false;
      a.optimise = true;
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

// Asks for the optimisation the command line names and never cancels.
class DumpSaveContext : public ISaveContext {
 public:
  DumpSaveContext(bool optimise, uint32_t flags) : optimise_(optimise), flags_(flags) {}
  bool IsCancelled() override { return false; }
  bool GetOptSaveSettings(SOptSaveSettings* settings) override {
    // The switch is separate from the flags, so --optimise 0 still asks for an optimised save,
    // with nothing named for removal.
    if (optimise_ && settings) settings->removalFlags = flags_;
    return optimise_;
  }

 private:
  bool optimise_;
  uint32_t flags_;
};

}  // namespace

int ZuviDumpDocSave(int argc, const char* const* argv, std::ostream& err, int (*dumpObjects)(Core::PDFFile&)) {
  DocSaveArguments a;
  if (!Parse(argc, argv, a)) {
    err << "usage: zuvi-dump docsave [--incremental] [--copy] [--optimise FLAGS] [--password PW] [--objects] IN OUT\n";
    return 2;
  }
  try {
    PasswordDocument document(Utf8ToWideChar(a.password));
    if (!document.Load(MultiByteToWideCharWrapper(a.in), Core::FileInfoCtx{}, nullptr)) {
      err << a.in << ": the password is not correct\n";
      return 1;
    }
    // Read before the save, so it tells how IN was opened, whatever the save does to the file
    // object.
    const bool repaired = document.GetPDFFile().IsRepaired();
    DumpSaveContext context(a.optimise, a.flags);
    const std::wstring out = MultiByteToWideCharWrapper(a.out);
    const int result = a.copy ? document.SaveCopy(out, a.incremental, &context, Core::FileInfoCtx{})
                              : document.Save(out, a.incremental, &context, Core::FileInfoCtx{});
    // Printed before the result is tested, so a save that returns an error is reported too; an
    // exception skips this line.
    err << a.out << ": result " << result << ", repaired " << (repaired ? 1 : 0) << ", pages "
        << document.GetPageCount() << "\n";
    if (result != Core::kSaveOK) return 1;
    if (a.objects) return dumpObjects(document.GetPDFFile());
    return 0;
  } catch (const Core::Exception& e) {
    err << "docsave failed: " << e.GetMessage() << " (code " << e.GetCode() << ")\n";
  } catch (const std::exception& e) {
    err << "docsave failed: " << e.what() << "\n";
  }
  return 1;
}
