// A document whose password answers are scripted, and a load context that
// records the stages it sees and cancels at a chosen one.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ScratchFolder.h"
#include "document/Document.h"
#include "security/CryptSystem.h"
#include "util/Exception.h"

namespace doctest {

// Each test process writes into a folder of its own: several builds of the
// tree run these tests at once, and a shared name lets one process read a
// file another is still writing. The folder goes when the process ends.
inline std::filesystem::path ScratchDir() {
  static const orlo_test::ScratchFolder folder("orlo-document-tests");
  return folder.path();
}

inline std::wstring Data(const std::string& name) {
  const std::string p = std::string(DOCUMENT_TEST_DATA) + "/" + name;
  return std::wstring(p.begin(), p.end());
}

// Tries the empty password, then asks the callback up to three times; no
// callback gives false, a callback answer of 13 (cancelled) gives false, and
// three wrong answers throw code 11.
class TestDocument : public Core::Document {
 public:
  static constexpr int kCancelled = 13;
  static constexpr int kWrongPassword = 11;
  // Returns 0 and a password, or a non-zero code.
  std::function<int(std::wstring&)> passwordCallback;
  int passwordQuestions = 0;
  std::function<void(std::shared_ptr<Core::Page>)> onPageLoaded;

  ~TestDocument() override { StopPageLoader(); }

  bool AuthenticateUserPassword() override {
    auto crypt = GetPDFFile().GetCryptSystem();
    if (!crypt || !crypt->IsSecured()) return true;
    if (crypt->AuthenticateUserPassword(L"")) return true;
    if (!passwordCallback) return false;
    for (int i = 0; i < 3; ++i) {
      std::wstring answer;
      ++passwordQuestions;
      const int code = passwordCallback(answer);
      if (code == kCancelled) return false;
      if (code != 0) throw Core::Exception("Password callback failed", code);
      if (crypt->AuthenticateUserPassword(answer)) return true;
    }
    throw Core::Exception("Wrong password", kWrongPassword);
  }
  void NotifyPageLoaded(std::shared_ptr<Core::Page> page) override {
    if (onPageLoaded) onPageLoaded(page);
  }
};

class RecordingContext : public ILoadContext {
 public:
  explicit RecordingContext(std::string cancelAt = "", int cancelAfter = 1)
      : cancelAt_(std::move(cancelAt)), cancelAfter_(cancelAfter) {}
  std::vector<std::string> stages;
  unsigned pagesStart = 0;
  int pagesLoaded = 0;

  bool IsCancelled() override { return cancelled_; }
  void LoadStart() override { Stage("LoadStart"); }
  void AuthenticateUserPassword() override { Stage("AuthenticateUserPassword"); }
  void LoadRoot() override { Stage("LoadRoot"); }
  void LoadPagesTree() override { Stage("LoadPagesTree"); }
  void LoadFileInfo() override { Stage("LoadFileInfo"); }
  void LoadPagesStart(unsigned count) override {
    pagesStart = count;
    Stage("LoadPagesStart");
  }
  void PageIsLoad() override {
    ++pagesLoaded;
    Stage("PageIsLoad");
  }
  void LoadPagesEnd() override { Stage("LoadPagesEnd"); }
  void LoadAttachments() override { Stage("LoadAttachments"); }
  void LoadOutlineHierarchy() override { Stage("LoadOutlineHierarchy"); }
  void LoadDocumentLevelScripts() override { Stage("LoadDocumentLevelScripts"); }
  void LoadAcroForm() override { Stage("LoadAcroForm"); }
  void LoadOCProperties() override { Stage("LoadOCProperties"); }

 private:
  void Stage(const std::string& name) {
    if (stages.empty() || stages.back() != name || name != "PageIsLoad") stages.push_back(name);
    if (name == cancelAt_ && --cancelAfter_ == 0) cancelled_ = true;
  }
  std::string cancelAt_;
  int cancelAfter_;
  bool cancelled_ = false;
};

// Page content with the names of its resources blanked: a rewritten page
// names its fonts, states and images anew (/F1 may come back as /F0), but
// every operator, operand and string must be the same. A name is a
// resource's when the operator after it (a number between, for Tf) looks one
// up.
inline std::string WithoutResourceNames(const std::string& content) {
  static const std::set<std::string> lookups{"Tf", "Do", "gs", "cs", "CS", "sh", "scn", "SCN", "BDC", "DP"};
  const auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; };
  const auto delimiter = [&](char c) { return space(c) || std::string_view("/[]<>(){}%").find(c) != std::string_view::npos; };
  const auto word = [&](size_t& at) {
    while (at < content.size() && space(content[at])) ++at;
    const size_t from = at;
    if (at < content.size() && content[at] == '/') ++at;
    while (at < content.size() && !delimiter(content[at])) ++at;
    return content.substr(from, at - from);
  };
  std::string out;
  int strings = 0;
  for (size_t i = 0; i < content.size(); ++i) {
    const char c = content[i];
    if (strings > 0) {
      out += c;
      if (c == '\\' && i + 1 < content.size()) out += content[++i];
      else if (c == '(') ++strings;
      else if (c == ')') --strings;
      continue;
    }
    if (c == '(') ++strings;
    if (c != '/') {
      out += c;
      continue;
    }
    size_t end = i + 1;
    while (end < content.size() && !delimiter(content[end])) ++end;
    size_t next = end;
    std::string after = word(next);
    if (!after.empty() && after[0] != '/' && (std::isdigit(static_cast<unsigned char>(after[0])) || after[0] == '-' || after[0] == '.'))
      after = word(next);
    out += lookups.count(after) ? std::string("/_") : content.substr(i, end - i);
    i = end - 1;
  }
  return out;
}

}  // namespace doctest
