// What the document-table tests share: the table itself, the library
// started over the staged resources and a folder of the test's own, and
// running the standard tools that check our files.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MinimalPdf.h"
#include "ScratchFolder.h"
#include "hft/Functions.h"
#include "hft/HFTServer.h"
#include "hft/HandleRecord.h"

namespace doctable {

// A function of the document table, fetched through its slot.
#define PD(name) (reinterpret_cast<name##_Proc>(::doctable::Table()[name##_Slot]))

inline void** Table() {
  static DazedIver::DocmodelHFTServer server;
  static void** table = [] {
    void** t = nullptr;
    server.ProvideHFT(&t);
    return t;
  }();
  return table;
}

inline void** ReadTable() {
  static DazedIver::PDEReadHFTServer server;
  static void** table = [] {
    void** t = nullptr;
    server.ProvideHFT(&t);
    return t;
  }();
  return table;
}

inline void** WriteTable() {
  static DazedIver::PDEWriteHFTServer server;
  static void** table = [] {
    void** t = nullptr;
    server.ProvideHFT(&t);
    return t;
  }();
  return table;
}

inline void** FormsTable() {
  static DazedIver::AcroFormHFTServer server;
  static void** table = [] {
    void** t = nullptr;
    server.ProvideHFT(&t);
    return t;
  }();
  return table;
}

// Functions of the forms table, through their slots.
#define PF(name) (reinterpret_cast<name##_Proc>(::doctable::FormsTable()[name##_Slot]))

// Functions of the content read and write tables, through their slots.
#define PR(name) (reinterpret_cast<name##_Proc>(::doctable::ReadTable()[name##_Slot]))
#define PW(name) (reinterpret_cast<name##_Proc>(::doctable::WriteTable()[name##_Slot]))

// A folder of this process, removed at exit.
inline const std::filesystem::path& WorkDir() {
  static const orlo_test::ScratchFolder folder("doctable");
  return folder.path();
}

inline std::wstring W(const std::filesystem::path& p) { return p.wstring(); }

inline int32_t Init(const std::wstring& resources, const std::wstring& temp) {
  static const std::wstring user = W(WorkDir() / "user");
  _PDInitParamsRec params{sizeof(_PDInitParamsRec), nullptr, resources.c_str(), temp.c_str(), user.c_str()};
  return PD(PDInit)(&params);
}

inline std::wstring StagedResources() { return W(std::filesystem::path(ORLO_STAGED_RESOURCES)); }
inline std::wstring TempFolder() { return W(WorkDir() / "temp"); }

inline const char* const kTestFonts = "/usr/share/fonts/truetype/liberation2";

// Started once for all tests of the process.
class LibraryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The installed fonts are the test's own, whatever the machine has.
    const std::filesystem::path conf = WorkDir() / "fonts.conf";
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                        << "<dir>" << kTestFonts << "</dir>\n<cachedir>" << (WorkDir() / "fc-cache").string()
                        << "</cachedir>\n</fontconfig>\n";
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    ASSERT_EQ(Init(StagedResources(), TempFolder()), PDResultOK);
  }
  void TearDown() override { PD(PDDone)(); }
};

struct ToolRun {
  int status = -1;
  std::string out;
};

// Runs a tool with an argument vector (no shell); standard error is
// dropped.
inline ToolRun RunTool(std::vector<std::string> args) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], 1);
    FILE* null = std::fopen("/dev/null", "w");
    if (null) dup2(fileno(null), 2);
    close(pipefd[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipefd[1]);
  ToolRun run;
  std::array<char, 4096> buffer;
  ssize_t n;
  while ((n = read(pipefd[0], buffer.data(), buffer.size())) > 0) run.out.append(buffer.data(), size_t(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Runs of spaces become one, so tool output compares by its words.
inline std::string Squeezed(const std::string& text) {
  std::string out;
  for (char c : text)
    if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
  return out;
}

inline std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::filesystem::path Fixture(const char* name) { return std::filesystem::path(HFT_TEST_DATA) / name; }

// Opens a file without a password callback; null when it fails.
inline _PDDocRec* Open(const std::filesystem::path& path, int32_t* result = nullptr, PDPasswordProc proc = nullptr,
                       void* data = nullptr) {
  const std::wstring wide = W(path);
  _PDDocOpenParamsRec params{sizeof(_PDDocOpenParamsRec), nullptr, wide.c_str(), proc, data, nullptr, nullptr};
  _PDDocRec* doc = nullptr;
  const int32_t r = PD(PDDocOpen)(&params, &doc);
  if (result) *result = r;
  return r == PDResultOK ? doc : nullptr;
}

inline int32_t Save(_PDDocRec* doc, const std::filesystem::path& path, uint32_t flags = 0,
                    const PDOptSaveSettings* settings = nullptr) {
  const std::wstring wide = W(path);
  _PDDocSaveParamsRec params{sizeof(_PDDocSaveParamsRec), flags, nullptr, wide.c_str(), nullptr, nullptr, settings};
  return PD(PDDocSave)(doc, &params);
}

inline std::wstring FilePath(_PDDocRec* doc) {
  uint32_t needed = 0;
  PD(PDDocGetFilePath)(doc, nullptr, 0, &needed);
  std::wstring text(needed, L'\0');
  EXPECT_EQ(PD(PDDocGetFilePath)(doc, text.data(), needed, &needed), PDResultOK);
  return text;
}

// The page texts pdftotext reads, in page order.
inline std::vector<std::string> PageTexts(const std::filesystem::path& path) {
  const ToolRun run = RunTool({"pdftotext", "-layout", path.string(), "-"});
  EXPECT_EQ(run.status, 0) << path;
  std::vector<std::string> pages;
  std::string current;
  for (char c : run.out) {
    if (c == '\f') {
      pages.push_back(current);
      current.clear();
    } else if (c != '\n' && !(c == ' ' && (current.empty() || current.back() == ' '))) {
      current += c;
    }
  }
  for (auto& p : pages)
    while (!p.empty() && p.back() == ' ') p.pop_back();
  return pages;
}

// A PDF of the given objects (1 the catalogue), written under the work folder.
inline std::filesystem::path WriteObjects(const char* name, const std::vector<std::string>& bodies) {
  const std::string pdf = testpdf::MinimalPdf(bodies);
  const std::filesystem::path file = WorkDir() / name;
  std::ofstream(file, std::ios::binary) << pdf;
  return file;
}

inline std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A page's words as pdftotext reads them, one space apart.
inline std::string PageWords(const std::filesystem::path& path, int page = 1) {
  const std::string text =
      RunTool({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), path.string(), "-"}).out;
  std::string words;
  bool gap = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\f') {
      gap = !words.empty();
      continue;
    }
    if (gap) words += ' ';
    gap = false;
    words += c;
  }
  return words;
}

}  // namespace doctable
