/*
 * Opens a document through the library's function tables, hands it to a callback and prints the
 * JSON that the callback filled. RunOnTablePage and RunOnTableDocument parse their arguments and
 * both end in WithTableDocument, which makes a temporary folder, starts the library, opens the
 * file, runs the callback, closes, prints, ends the library and removes the folder. The JSON
 * belongs to the caller and is shared by reference, so it must outlive that call.
 * WithTableDocument does not fill the tables itself; RunOnTablePage does so first.
 */
#include "TablePage.h"

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ZUVI/Wrappers.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"

namespace fs = std::filesystem;

namespace {


// Goes two levels up from the running program: /x/bin/zuvi-dump gives /x/Resources/Core. If the
// link can't be read, the path is empty and the result is the relative Resources/Core.
fs::path CoreResources() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return exe.parent_path().parent_path() / "Resources" / "Core";
}

struct Password {
  std::wstring text;
  // Counts refused requests too: one answer followed by a second request gives 2.
  int calls = 0;
  static int Give(void* data, const wchar_t** password) {
    auto* p = static_cast<Password*>(data);
    // One answer only: a wrong password is not tried again and again.
    if (p->calls++ > 0) return 13;
    *password = p->text.c_str();
    return 0;
  }
};

}  // namespace

int RunOnTablePage(const char* command, int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                   const std::function<int(_PDDocRec*, _PDPageRec*, nlohmann::ordered_json&)>& read) {
  auto usage = [&] {
    err << "usage: zuvi-dump " << command << " [--password PW] FILE PAGE\n";
    return 2;
  };
  std::vector<std::string> args(argv, argv + argc);
  std::string password, file, pageText;
  bool havePassword = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // A trailing --password has no value to take: it falls through, at most as page text, and ends
    // in the usage error.
    if (args[i] == "--password" && i + 1 < args.size()) {
      password = args[++i];
      havePassword = true;
    } else if (file.empty() && !args[i].empty() && args[i][0] != '-') {
      file = args[i];
    } else if (pageText.empty() && !args[i].empty()) {
      pageText = args[i];
    } else {
      return usage();
    }
  }
  if (file.empty() || pageText.empty()) return usage();
  char* end = nullptr;
  const long pageIndex = std::strtol(pageText.c_str(), &end, 10);
  // "12x" stops at the x and is refused. The upper bound keeps the later cast to int32_t exact.
  if (!end || *end || pageIndex < 0 || pageIndex > INT32_MAX) return usage();

  ZUVI::InitializeTables();
  if (!g_DocmodelHFT || !g_PDEReadHFT) {
    err << "zuvi-dump: the document tables are not available\n";
    return 2;
  }
  nlohmann::ordered_json j;
  j["file"] = file;
  j["page"] = pageIndex;
  return WithTableDocument(file, havePassword ? &password : nullptr, j, out, err, [&](_PDDocRec* doc, int) {
    if (!doc) return 1;
    _PDPageRec* page = nullptr;
    j["acquire"] = ZUVI_DOC(PDDocAcquirePage)(doc, int32_t(pageIndex), &page);
    if (!page) return 1;
    const int status = read(doc, page, j);
    ZUVI_DOC(PDPageRelease)(page);
    return status;
  });
}

int WithTableDocument(const std::string& file, const std::string* password, nlohmann::ordered_json& j,
                      std::ostream& out, std::ostream& err,
                      const std::function<int(_PDDocRec*, int passwordCalls)>& use) {
  // The library's temporary files go into a folder of this run.
  std::string pattern = (fs::temp_directory_path() / "zuvi-dump-XXXXXX").string();
  // mkdtemp writes the final name over the X characters in place, so the path is built from
  // pattern afterwards.
  if (!mkdtemp(pattern.data())) {
    err << "zuvi-dump: no temporary folder\n";
    return 1;
  }
  const fs::path work(pattern);
  // init holds bare pointers into these strings, so they are named locals that last until after
  // PDDone.
  const std::wstring resources = conv::PathToWide(CoreResources());
  const std::wstring temp = conv::PathToWide(work / "temp");
  const std::wstring user = conv::PathToWide(work / "user");
  _PDInitParamsRec init{sizeof init, nullptr, resources.c_str(), temp.c_str(), user.c_str()};
  int status = 0;
  if (ZUVI_DOC(PDInit)(&init) != PDResultOK) {
    err << "zuvi-dump: the document library did not start\n";
    status = 1;
  } else {
    Password prompt{conv::a2w(password ? *password : std::string())};
    const std::wstring path = conv::a2w(file);
    _PDDocOpenParamsRec params{sizeof params, nullptr, path.c_str(), password ? &Password::Give : nullptr,
                               &prompt, nullptr, nullptr};
    _PDDocRec* doc = nullptr;
    j["openResult"] = ZUVI_DOC(PDDocOpen)(&params, &doc);
    // Runs even with a null document, so the callback can still record the password requests; the
    // status then becomes 1 whatever it returned.
    status = use(doc, prompt.calls);
    if (doc) ZUVI_DOC(PDDocClose)(doc);
    else status = 1;
    out << j.dump(1) << "\n";
    ZUVI_DOC(PDDone)();
  }
  std::error_code ec;
  // The error_code form reports a failed removal without throwing, and the status stays as it was.
  fs::remove_all(work, ec);
  return status;
}

int RunOnTableDocument(const char* command, int argc, const char* const* argv, std::ostream& out,
                       std::ostream& err, const std::function<int(_PDDocRec*, nlohmann::ordered_json&)>& read) {
  std::string file, password;
  bool hasPassword = false;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--password" && i + 1 < argc) {
      password = argv[++i];
      hasPassword = true;
    } else if (file.empty() && !arg.empty() && arg[0] != '-') {
      file = arg;
    } else {
      // Clearing file sends a second file or an unknown option to the one usage exit below.
      file.clear();
      break;
    }
  }
  if (file.empty()) {
    err << "usage: zuvi-dump " << command << " [--password PW] FILE\n";
    return 2;
  }
  nlohmann::ordered_json j;
  return WithTableDocument(file, hasPassword ? &password : nullptr, j, out, err,
                           [&](_PDDocRec* doc, int) { return doc ? read(doc, j) : 1; });
}

// Bytes from 0x80 up become two: 0xE9 turns into 0xC3 0xA9. Text that is already UTF-8 would be
// encoded twice. The result is valid UTF-8, which dump needs, as it throws on other bytes.
std::string Latin1(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += char(c);
    } else {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

nlohmann::ordered_json AtomName(uint32_t atom) {
  constexpr uint32_t kNoAtom = 0xFFFFFFFFu;
  if (atom == kNoAtom) return nullptr;
  const char* s = nullptr;
  if (SLGetStringFromAtom(atom, &s) != 0 || !s) return nullptr;
  return Latin1(s);
}
