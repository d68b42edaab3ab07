// The password prompt and the permission answers, over batch fixtures and
// files that qpdf encrypts.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "bl/DocumentPassword.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"

namespace fs = std::filesystem;
using namespace mlt;
using model_logic::Ptr;

namespace {

const std::string kFixtures = std::string(ORLO_SOURCE_DIR) + "/ZUVI/src/docmodel/security/tests/data/";

// Answers the prompt with the next text of its list; past the end it cancels.
struct Prompt {
  // The lambda captures `this`, so a Prompt must stay where it was built for as long as its
  // responder is registered. It records the path and counts the prompt even when it has no answer
  // to give.
  explicit Prompt(std::vector<std::wstring> answers)
      : answers_(std::move(answers)),
        responder_(SL::AtomOf(kShowPasswordDialogEvent), [this](Ptr<ServiceObject> sender, void* data, bool*) {
          Ptr<BLDocumentPassword> password;
          // The assignment turns the general sender into the password interface. The result is
          // tested before use, because a null one can't take an answer.
          password = std::move(sender);
          // A prompt without a path is stored as an empty string, so the size of `paths` equals
          // the number of prompts.
          paths.push_back(data ? static_cast<const wchar_t*>(data) : L"");
          // Once the list is used up no password is set, and the opener takes that as a cancel.
          // With {"wrong", right}, prompts 1 and 2 get answers and a third would get none.
          if (password && next_ < answers_.size()) password->SetPassword(answers_[next_].c_str());
          ++next_;
        }) {}
  std::vector<std::wstring> paths;

 private:
  std::vector<std::wstring> answers_;
  std::size_t next_ = 0;
  // Declared last, so it is built after the list and the counter its lambda uses, and destroyed
  // before them.
  ns::DirectResponder<> responder_;
};

// `out` starts as false, so a call that leaves it unwritten reads as a refusal. The return code is
// checked without stopping the test.
bool Ask(BLDocument* doc, int object, int op) {
  bool out = false;
  EXPECT_EQ(doc->RequestPermissions(object, op, &out), 0);
  return out;
}

}  // namespace

TEST(PasswordPrompt, CancelGivesThirteen) {
  ASSERT_TRUE(LibraryStarted());
  Prompt prompt({});
  const Failure f = FailureOf([&] { Open(kFixtures + "r3-user.pdf"); });
  EXPECT_EQ(f.code, 13);
  EXPECT_EQ(prompt.paths.size(), 1u);
  EXPECT_EQ(prompt.paths[0], conv::details::utf2w_conv(kFixtures + "r3-user.pdf").str());
}

TEST(PasswordPrompt, WrongThenRightKeepsTheSecondAnswer) {
  ASSERT_TRUE(LibraryStarted());
  for (const char* file : {"r3-user.pdf", "r6-user.pdf", "r4aes-user.pdf"}) {
    const std::string name(file);
    const std::wstring right = name == "r3-user.pdf"   ? L"user3"
                               : name == "r6-user.pdf" ? L"user6"
                                                       : L"user4a";
    // Built anew for each file, so every pass starts at the first answer with an empty path list.
    // The wrong text must lead to a second prompt, not to a failure.
    Prompt prompt({L"wrong", right});
    Ptr<BLDocument> doc;
    const Failure f = FailureOf([&] { doc = Open(kFixtures + name); });
    ASSERT_TRUE(doc) << name << " code " << f.code;
    const wchar_t* password = nullptr;
    doc->GetPassword(&password);
    // The document must keep the answer that opened it, not the first one it was given.
    EXPECT_EQ(std::wstring(password), right) << name;
    EXPECT_EQ(prompt.paths.size(), 2u) << name;
  }
}

TEST(PasswordPrompt, AHugePasswordIsRefusedWithoutHarm) {
  ASSERT_TRUE(LibraryStarted());
  // Each answer is 1 << 20 = 1,048,576 characters. Three of them cover repeated prompts, and a
  // fourth prompt would be cancelled.
  Prompt prompt({std::wstring(1 << 20, L'x'), std::wstring(1 << 20, L'y'), std::wstring(1 << 20, L'z')});
  const Failure f = FailureOf([&] { Open(kFixtures + "r3-user.pdf"); });
  // No exact code is pinned, since the test asks only for a proper failure.
  EXPECT_NE(f.code, -1);
  EXPECT_NE(f.code, 0);
}

TEST(PasswordPrompt, TheOpenersOwnCallbackIsUsedWhenGivenWithData) {
  ASSERT_TRUE(LibraryStarted());
  Prompt prompt({});
  // Static storage lets the lambda use the text without capturing it, and only a lambda without
  // captures converts to a plain function pointer. The pointer handed out also stays valid after
  // the callback returns.
  static const wchar_t* kRight = L"user3";
  int calls = 0;
  auto proc = [](void* data, const wchar_t** out) -> int {
    // `data` is the address of `calls`, so the count shows that the opener passes its data through
    // unchanged.
    ++*static_cast<int*>(data);
    *out = kRight;
    return 0;
  };
  auto doc = Open(kFixtures + "r3-user.pdf", proc, &calls);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(prompt.paths.empty());
  // Without data the callback is not used: the document's own prompt asks.
  const Failure f = FailureOf([&] { Open(kFixtures + "r3-user.pdf", proc, nullptr); });
  // The empty Prompt cancels, hence 13. Had the callback run here, it would have incremented
  // through a null pointer.
  EXPECT_EQ(f.code, 13);
  EXPECT_EQ(prompt.paths.size(), 1u);
}

namespace {

struct Case {
  std::vector<std::string> options;
  // The expected answers, in the order the test asks: 1/9, 1/10, 3/6 and 4/5 as object and
  // operation.
  bool print, printHigh, copy, annotate;
};

// qpdf's P, as it prints it.
long QpdfP(const std::string& file) {
  // qpdf prints P as a signed number, and the masks still work on negative values: -4 & 0x4 is 4,
  // while -8 & 0x4 is 0. If the label is missing the result is 0, which reads as no permission at
  // all.
  std::string out;
  RunTool({"qpdf", "--show-encryption", file}, &out);
  const std::string p = TokenAfter(out, "P =");
  return p.empty() ? 0 : std::atol(p.c_str());
}

}  // namespace

TEST(Permissions, AnswersWhatQpdfWasAskedFor) {
  ASSERT_TRUE(LibraryStarted());
  const std::string base = kFixtures + "base.pdf";
  // The arguments that make qpdf write each security revision: 128 bits without AES, 128 bits with
  // AES, and 256 bits.
  const std::vector<std::pair<std::string, std::vector<std::string>>> levels = {
      {"R3", {"128", "--use-aes=n"}}, {"R4", {"128", "--use-aes=y"}}, {"R6", {"256"}}};
  const std::vector<Case> cases = {
      {{"--print=none"}, false, false, true, true},
      {{"--print=low"}, true, false, true, true},
      {{"--print=full"}, true, true, true, true},
      {{"--extract=n"}, true, true, false, true},
      {{"--annotate=n"}, true, true, true, false},
  };
  // Runs on across both loops, so the 3 levels times 5 cases give 15 separate files.
  int serial = 0;
  for (const auto& [level, bits] : levels) {
    for (const Case& c : cases) {
      const std::string out = WorkFolder() + "/perm-" + std::to_string(++serial) + ".pdf";
      // The empty user password lets the file open without a prompt. The owner password is not
      // empty, so opening this way does not grant the owner's full rights, and the restrictions
      // count.
      std::vector<std::string> argv = {"qpdf", "--allow-weak-crypto", "--encrypt", "", "owner"};
      argv.insert(argv.end(), bits.begin(), bits.end());
      argv.insert(argv.end(), c.options.begin(), c.options.end());
      argv.insert(argv.end(), {"--", base, out});
      std::string text;
      const int rc = RunTool(argv, &text);
      // qpdf exits with 3 when it wrote the file but had warnings.
      ASSERT_TRUE(rc == 0 || rc == 3) << text;
      auto doc = Open(out);
      const std::string what = level + " " + c.options[0];
      EXPECT_EQ(Ask(doc.get(), 1, 9), c.print) << what;
      EXPECT_EQ(Ask(doc.get(), 1, 10), c.printHigh) << what;
      EXPECT_EQ(Ask(doc.get(), 3, 6), c.copy) << what;
      EXPECT_EQ(Ask(doc.get(), 4, 5), c.annotate) << what;
      const long p = QpdfP(out);
      // A second check on printing, against the bit in the written file and not just against the
      // option that was requested.
      EXPECT_EQ(Ask(doc.get(), 1, 9), (p & 0x4) != 0) << what << " P " << p;
    }
  }
}

TEST(Permissions, AnEmptyOwnerPasswordAnswersAsUnencrypted) {
  ASSERT_TRUE(LibraryStarted());
  const std::string out = WorkFolder() + "/perm-empty-owner.pdf";
  std::string text;
  const int rc = RunTool({"qpdf", "--encrypt", "", "", "256", "--allow-insecure", "--print=none", "--extract=n", "--",
                      kFixtures + "base.pdf", out},
                     &text);
  ASSERT_TRUE(rc == 0 || rc == 3) << text;
  auto doc = Open(out);
  // Printing and extraction were both switched off above, yet are granted: the empty password that
  // opens the file is also the owner's.
  EXPECT_TRUE(Ask(doc.get(), 1, 9));
  EXPECT_TRUE(Ask(doc.get(), 3, 6));
  EXPECT_TRUE(Ask(doc.get(), 1, 12));
  EXPECT_EQ(Code([&] { doc->RequestPermissions(1, 9, nullptr); }), 3);
}

namespace {

// Stand-ins for the model's security and form answers, in copies of its tables.
int32_t g_p = -1;
uint8_t g_signed = 0;
// Denies whatever is asked, so the expected answers can depend on `g_p` and `g_signed` alone.
int32_t StandInAuthorize(_PDDocRec*, const wchar_t*, uint32_t) { return PDResultAccessDenied; }
int32_t StandInPermissions(_PDDocRec*, int32_t* p) {
  *p = g_p;
  return PDResultOK;
}
int32_t StandInIsSigned(_PDDocRec*, uint8_t* s) {
  *s = g_signed;
  return PDResultOK;
}

struct StandInTables {
  StandInTables() {
    // Whole tables are copied, so every slot except the three replaced below still leads to the
    // real function.
    doc.assign(g_DocmodelHFT, g_DocmodelHFT + ZUVIDocmodelSlotCount);
    forms.assign(g_AcroFormHFT, g_AcroFormHFT + ZUVIAcroFormSlotCount);
    doc[PDDocAuthorize_Slot] = reinterpret_cast<void*>(&StandInAuthorize);
    doc[PDDocGetSecurityPermissions_Slot] = reinterpret_cast<void*>(&StandInPermissions);
    forms[AFPDDocIsSigned_Slot] = reinterpret_cast<void*>(&StandInIsSigned);
    savedDoc = std::exchange(g_DocmodelHFT, doc.data());
    savedForms = std::exchange(g_AcroFormHFT, forms.data());
  }
  // The body runs before the vectors are freed, so the globals never point at released memory.
  ~StandInTables() {
    g_DocmodelHFT = savedDoc;
    g_AcroFormHFT = savedForms;
  }
  std::vector<void*> doc, forms;
  void** savedDoc;
  void** savedForms;
};

}  // namespace

TEST(Permissions, TheAnswerTable) {
  ASSERT_TRUE(LibraryStarted());
  auto doc = Open(WriteFile("perm-table.pdf", PlainPdf()));
  // Made after the document, so it opens with the real tables. Being destroyed first, it also puts
  // them back before the document closes.
  const StandInTables tables;
  struct Row {
    int object, op;
    uint32_t p;
    bool s, expected;
  };
  // Some operations need two bits: 1/10 fails with 0x800 or 0x4 but passes with 0x804, and 2/6
  // needs 0x408. Others take either of two: 5/11 passes with 0x100 or 0x20 and fails with ~0x120u.
  // A signature turns 1/5 from yes to no but leaves 3/6 alone. Rows with ~0u expect a refusal
  // although every bit is set, as for objects 0 and 8.
  const Row rows[] = {
      {1, 5, 0x8, false, true},          {1, 5, 0x8, true, false},         {1, 5, ~0x8u, false, false},
      {1, 8, 0x8000, false, true},       {1, 8, 0x8000, true, false},      {1, 9, 0x4, false, true},
      {1, 9, 0x800, false, false},       {1, 10, 0x800, false, false},     {1, 10, 0x804, false, true},
      {1, 10, 0x4, false, false},        {1, 12, 0x40, false, true},       {1, 12, 0x40, true, false},
      {1, 1, ~0u, false, false},         {1, 6, ~0u, false, false},        {1, 11, ~0u, false, false},
      {2, 1, 0x400, false, true},        {2, 5, 0x8, false, true},         {2, 3, 0x408, true, false},
      {2, 6, 0x408, false, true},        {2, 6, 0x8, false, false},        {2, 6, 0x400, false, false},
      {2, 7, ~0u, false, false},         {3, 5, 0x8, false, true},         {3, 5, 0x8, true, false},
      {3, 6, 0x10, true, true},          {3, 6, ~0x10u, false, false},     {3, 7, 0x200, false, true},
      {3, 8, ~0u, false, false},         {4, 5, 0x20, true, true},         {4, 2, ~0x20u, false, false},
      {4, 6, 0x10, false, true},         {4, 7, 0x200, false, true},       {5, 1, 0x28, false, true},
      {5, 1, 0x20, false, false},        {5, 6, 0x10, false, true},        {5, 11, 0x100, false, true},
      {5, 11, 0x20, false, true},        {5, 11, ~0x120u, false, false},   {5, 9, ~0u, false, false},
      {6, 1, 0x400, false, true},        {6, 4, ~0u, false, false},        {6, 5, 0x8, true, false},
      {6, 6, 0x10, true, true},          {6, 7, 0x200, false, true},       {7, 1, 0x8, false, true},
      {7, 3, ~0u, false, false},         {7, 6, 0x10, true, false},        {7, 6, 0x10, false, true},
      {7, 7, 0x200, true, true},         {8, 5, ~0u, false, false},        {0, 5, ~0u, false, false},
  };
  for (const Row& row : rows) {
    g_p = static_cast<int32_t>(row.p);
    g_signed = row.s ? 1 : 0;
    // Starts as the opposite of the expected answer, so a call that never writes its result fails
    // the row.
    bool got = !row.expected;
    EXPECT_EQ(doc->RequestPermissions(row.object, row.op, &got), 0);
    EXPECT_EQ(got, row.expected) << row.object << "," << row.op << " P " << std::hex << row.p << " S " << row.s;
  }
  bool isSigned = false;
  g_signed = 1;
  EXPECT_EQ(doc->IsDocumentSigned(&isSigned), 0);
  EXPECT_TRUE(isSigned);
}
