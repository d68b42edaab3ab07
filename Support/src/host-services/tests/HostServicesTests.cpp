// The desktop hub, the shell and the pasteboard, reached through the
// providers as every module reaches them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atom_of.h"
#include "support/HostServices.h"

namespace fs = std::filesystem;

namespace {

// Checks the result codes, launcher arguments and pasteboard contents that callers see through the
// service interfaces. Hub fetches the service from which Shell and NewClipboard draw a new object
// on each call, and CodeOf turns a raised failure into its number. Shell tests put a recording
// script or a missing program in ORLO_SHELL_LAUNCHER, so no real application opens. Clipboard
// objects share one process-wide content, so each pasteboard test sets the content it relies on
// before reading it, while registered formats and measured sizes belong to the single object.
template <class I>
using Ptr = SODetails::BasicServiceObjectPtr<I>;

Ptr<SLMacServices> Hub() { return SP::GetServiceAs<SLMacServices>("SLMacServices"); }

// The getter hands over a reference, and Attach takes it without adding another. EXPECT is used
// because the ASSERT macros need a function that returns void.
Ptr<SLShell> Shell() {
  SLShell* shell = nullptr;
  EXPECT_EQ(Hub()->GetShell(&shell), 0);
  return Ptr<SLShell>::Attach(shell);
}

Ptr<SLClipboard> NewClipboard() {
  SLClipboard* clipboard = nullptr;
  EXPECT_EQ(Hub()->GetClipboard(&clipboard), 0);
  return Ptr<SLClipboard>::Attach(clipboard);
}

// Codes 2, 3, 8 and 12 reach these tests as exceptions, while 0, 1 and 10 are plain return values.
// A result of 0 here therefore means only that nothing was raised; a returned 1 or 10 would also
// give 0.
int CodeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ServiceObjectException& e) {
    return e.GetCode();
  }
  return 0;
}

TEST(HostHub, UnimplementedSlotsAnswerOneAndGettersMakeNewObjects) {
  auto hub = Hub();
  ASSERT_TRUE(hub);
  // A marker address that is compared and never dereferenced: an unimplemented getter must leave
  // the caller's pointer as it was, not set it to null.
  void* untouched = reinterpret_cast<void*>(0x1234);
  auto* p = reinterpret_cast<SLMailService*>(untouched);
  EXPECT_EQ(hub->GetMailService(&p), 1);
  EXPECT_EQ(p, untouched);
  auto* a = reinterpret_cast<SLAssociationManager*>(untouched);
  EXPECT_EQ(hub->GetAssociationManager(L"x", &a), 1);
  EXPECT_EQ(a, untouched);
  auto* r = reinterpret_cast<SLApplicationRegistrar*>(untouched);
  EXPECT_EQ(hub->GetApplicationRegistrar(L"x", &r), 1);
  auto* ph = reinterpret_cast<SLPathsHelper*>(untouched);
  EXPECT_EQ(hub->GetPathsHelper(&ph), 1);
  auto* v = reinterpret_cast<SLVersionWrapper*>(untouched);
  EXPECT_EQ(hub->GetVersionWrapper(&v), 1);
  auto* i = reinterpret_cast<SLInternetSettings*>(untouched);
  EXPECT_EQ(hub->GetInternetSettings(&i), 1);
  auto* u = reinterpret_cast<SLCurrentUserInfo*>(untouched);
  EXPECT_EQ(hub->GetCurrentUserInfo(&u), 1);
  auto* o = reinterpret_cast<SLOfficeChecker*>(untouched);
  EXPECT_EQ(hub->GetOfficeChecker(&o), 1);
  EXPECT_EQ(ph, untouched);
  EXPECT_EQ(o, untouched);

  EXPECT_EQ(CodeOf([&] { hub->GetShell(nullptr); }), 3);
  EXPECT_EQ(CodeOf([&] { hub->GetClipboard(nullptr); }), 3);
  auto s1 = Shell(), s2 = Shell();
  EXPECT_NE(s1.get(), s2.get());
  // Releasing one shell must leave the other usable, which the read of its name then shows.
  s1.reset();
  EXPECT_STREQ(s2->so_name, "SLShell");
  // The interface has ten getters, one pointer each: 80 bytes where a pointer takes 8.
  EXPECT_EQ(hub->so_size, 10 * sizeof(void*));
}

class ShellLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orlo-shell-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    out_ = dir_ / "argv.txt";
    const fs::path launcher = dir_ / "launcher";
    // The script writes to a temporary name and then renames it within the same folder, so
    // argv.txt appears only when complete and Received cannot read half of it. The unnamed stream
    // closes at the end of this statement, before the script is run.
    std::ofstream(launcher) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << (dir_ / "tmp").string()
                            << "\"\nmv \"" << (dir_ / "tmp").string() << "\" \"" << out_.string() << "\"\n";
    fs::permissions(launcher, fs::perms::owner_all);
    // The shell reads the variable at every launch, so setting it here is early enough for any
    // shell object.
    setenv("ORLO_SHELL_LAUNCHER", launcher.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ORLO_SHELL_LAUNCHER");
    fs::remove_all(dir_);
  }
  // The arguments the launcher received, one per line.
  std::string Received() {
    // The launcher is not waited for by the shell, so its output is polled for up to 500 times 10
    // ms, about five seconds. If nothing arrives the result is an empty string. Removing the file
    // afterwards makes the next call wait for the next launch.
    for (int i = 0; i < 500 && !fs::exists(out_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out_);
    std::stringstream ss;
    ss << in.rdbuf();
    fs::remove(out_);
    return ss.str();
  }
  fs::path dir_, out_;
};

TEST_F(ShellLaunch, ArgumentVectors) {
  auto shell = Shell();
  EXPECT_EQ(shell->OpenUrl("https://example.org/path?q=1&r=2"), 0);
  EXPECT_EQ(Received(), "https://example.org/path?q=1&r=2\n");
  // The spaces and the semicolon arrive on a single line, which shows that the path stayed one
  // argument and no shell split or ran it.
  EXPECT_EQ(shell->OpenFile("/tmp/report; rm -rf x.pdf"), 0);
  EXPECT_EQ(Received(), "/tmp/report; rm -rf x.pdf\n");
  // A relative name beginning with '-' arrives as a path, never as an option.
  EXPECT_EQ(shell->OpenFile("-version.pdf"), 0);
  EXPECT_EQ(Received(), (fs::current_path() / "-version.pdf").string() + "\n");
  // A file that does not exist is not the shell's concern.
  EXPECT_EQ(shell->OpenFile("/no/such/file.pdf"), 0);
  EXPECT_EQ(Received(), "/no/such/file.pdf\n");
}

TEST_F(ShellLaunch, RefusedTexts) {
  auto shell = Shell();
  EXPECT_EQ(CodeOf([&] { shell->OpenFile(""); }), 3);
  EXPECT_EQ(CodeOf([&] { shell->OpenFile(nullptr); }), 3);
  // C3 opens a two-byte sequence and 28 cannot continue it. The encoding is checked before the
  // address form, hence 3 and not 2.
  EXPECT_EQ(CodeOf([&] { shell->OpenUrl("\xC3\x28"); }), 3);
  EXPECT_EQ(CodeOf([&] { shell->OpenFile("bad\xFF.pdf"); }), 3);
  // From here the text is valid UTF-8 but no address: the first holds a space, the other two have
  // no colon to end a scheme.
  EXPECT_EQ(CodeOf([&] { shell->OpenUrl("https://example.org/a b"); }), 2);
  EXPECT_EQ(CodeOf([&] { shell->OpenUrl("-option"); }), 2);
  EXPECT_EQ(CodeOf([&] { shell->OpenUrl("no scheme"); }), 2);
  // The failure is recorded with the interface's message.
  try {
    shell->OpenUrl("");
    ADD_FAILURE();
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetMessage(), L"SLShell::OpenUrl() failed, code: 3");
  }
}

TEST(Shell, AFailingLauncherRaisesWithItsReason) {
  // posix_spawnp itself reports the missing program, so the failure surfaces in the call and not
  // in the background wait.
  setenv("ORLO_SHELL_LAUNCHER", "/no/such/launcher", 1);
  SLShell* raw = nullptr;
  ASSERT_EQ(Hub()->GetShell(&raw), 0);
  auto shell = Ptr<SLShell>::Attach(raw);
  try {
    shell->OpenFile("/tmp/x.pdf");
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    // Launch throws this code itself, with the system's reason and the bare method name. Codes
    // that a method merely returns get the interface's general message instead, as for the empty
    // address.
    EXPECT_EQ(e.GetCode(), 0x6000A);
    EXPECT_NE(e.GetMessage().find(L"No such file or directory"), std::wstring::npos);
    EXPECT_EQ(e.GetFunction(), "OpenFile");
  }
  unsetenv("ORLO_SHELL_LAUNCHER");
}

TEST(Pasteboard, TextTravelsWithTheSizeProtocol) {
  auto clipboard = NewClipboard();
  const uint32_t text = SL::AtomOf(kPasteboardTextType);
  bool registered = false;
  ASSERT_EQ(clipboard->IsFormatRegistered(text, &registered), 0);
  EXPECT_TRUE(registered);
  // The constructor has already registered the text format, so a second registration answers 12.
  EXPECT_EQ(CodeOf([&] { clipboard->RegisterFormat(text); }), 12);

  ASSERT_EQ(clipboard->PutUnicodeText(L"abc", 3), 0);
  unsigned long needed = 0;
  // A call without a buffer answers 10 and reports the length, here 3; the next call passes
  // exactly that capacity.
  EXPECT_EQ(clipboard->GetUnicodeText(nullptr, 0, &needed), 10);
  EXPECT_EQ(needed, 3u);
  // The fourth element lies beyond the capacity of 3 and must keep its '#'.
  wchar_t buffer[4] = {L'x', L'x', L'x', L'#'};
  EXPECT_EQ(clipboard->GetUnicodeText(buffer, 3, &needed), 0);
  EXPECT_EQ(std::wstring(buffer, 4), L"abc#");  // no terminator written

  // A character outside the basic plane counts as one.
  const std::wstring clef = std::wstring(1, static_cast<wchar_t>(0x1D11E)) + L"z";
  ASSERT_EQ(clipboard->PutUnicodeText(clef.data(), clef.size()), 0);
  EXPECT_EQ(clipboard->GetUnicodeText(nullptr, 0, &needed), 10);
  EXPECT_EQ(needed, 2u);
  EXPECT_EQ(CodeOf([&] { clipboard->PutUnicodeText(L"", 0); }), 3);
  EXPECT_EQ(CodeOf([&] { clipboard->GetUnicodeText(nullptr, 0, nullptr); }), 3);
  EXPECT_EQ(clipboard->Open(), 1);
  EXPECT_EQ(clipboard->Close(), 1);
  EXPECT_EQ(clipboard->so_size, 13 * sizeof(void*));
}

// Between a Clear and the close, puts add types to one content; a put
// outside such a run replaces the content.
TEST(Pasteboard, PutsAfterAClearShareOneContentUntilTheClose) {
  auto clipboard = NewClipboard();
  const uint32_t document = SL::AtomOf("EditCorePDFData");
  const uint32_t picture = SL::AtomOf("PictureForTheTest");
  ASSERT_EQ(clipboard->RegisterFormat(document), 0);
  ASSERT_EQ(clipboard->RegisterFormat(picture), 0);
  const auto has = [&](uint32_t format) {
    bool can = false;
    clipboard->CanPaste(format, &can);
    return can;
  };
  clipboard->Clear();
  // The Clear before this put opened a shared content, so the picture that follows joins the
  // document instead of replacing it.
  ASSERT_EQ(clipboard->PutData(document, "pdf", 3), 0);
  ASSERT_EQ(clipboard->PutData(picture, "png", 3), 0);
  EXPECT_TRUE(has(document));
  EXPECT_TRUE(has(picture));
  clipboard->Close();
  ASSERT_EQ(clipboard->PutData(picture, "png", 3), 0);
  EXPECT_FALSE(has(document)) << "a put after the close replaces";
  clipboard->Clear();
  ASSERT_EQ(clipboard->PutData(document, "pdf", 3), 0);
  ASSERT_EQ(clipboard->PutUnicodeText(L"text", 4), 0);
  // PutUnicodeText ended the run that Clear began, so this put clears first, even though Close has
  // not been called.
  ASSERT_EQ(clipboard->PutData(picture, "png", 3), 0);
  EXPECT_FALSE(has(document)) << "text ends the content";
  clipboard->Close();
}

TEST(Pasteboard, PrivateFormatsAndEveryPutReplacingTheContent) {
  auto clipboard = NewClipboard();
  const uint32_t annot = SL::AtomOf("EditCoreAnnotData");
  EXPECT_EQ(CodeOf([&] { clipboard->PutData(annot, "x", 1); }), 3);  // not registered yet
  ASSERT_EQ(clipboard->RegisterFormat(annot), 0);
  EXPECT_EQ(CodeOf([&] { clipboard->RegisterFormat(annot); }), 12);
  EXPECT_EQ(CodeOf([&] { clipboard->RegisterFormat(0xFFFFFFFFu); }), 3);

  bool can = true;
  clipboard->Clear();
  ASSERT_EQ(clipboard->CanPaste(annot, &can), 0);
  EXPECT_FALSE(can);
  unsigned long needed = 99;
  // Missing data is no failure for GetData: the size is 0 and the answer still 10, where
  // GetUnicodeText raises 8. With a buffer, size 0 fits and nothing is copied, so 'q' survives.
  EXPECT_EQ(clipboard->GetData(annot, nullptr, 0, &needed), 10);
  EXPECT_EQ(needed, 0u);
  char one = 'q';
  EXPECT_EQ(clipboard->GetData(annot, &one, 1, &needed), 0);
  EXPECT_EQ(one, 'q');

  // This also ends the run begun by the Clear above; otherwise the data put below would join the
  // text and not remove it.
  ASSERT_EQ(clipboard->PutUnicodeText(L"text", 4), 0);
  // The explicit length keeps the leading zero byte, which would otherwise end the string: 3
  // control bytes and 7 characters make 10.
  const std::string bytes("\x00\x01\x02 binary", 10);
  ASSERT_EQ(clipboard->PutData(annot, bytes.data(), bytes.size()), 0);
  ASSERT_EQ(clipboard->CanPaste(annot, &can), 0);
  EXPECT_TRUE(can);
  // The data put removed the text.
  EXPECT_EQ(CodeOf([&] { clipboard->GetUnicodeText(nullptr, 0, &needed); }), 8);
  ASSERT_EQ(clipboard->GetData(annot, nullptr, 0, &needed), 10);
  // The capacity must equal the measured size for the second call to receive the very bytes that
  // the first one measured.
  std::string back(needed, '\0');
  ASSERT_EQ(clipboard->GetData(annot, back.data(), back.size(), &needed), 0);
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(CodeOf([&] { clipboard->PutData(annot, bytes.data(), 0); }), 3);
  EXPECT_EQ(CodeOf([&] { clipboard->GetData(SL::AtomOf("NeverRegistered"), nullptr, 0, &needed); }), 3);
  // Formats belong to one object: a new one knows only text.
  auto other = NewClipboard();
  bool known = true;
  ASSERT_EQ(other->IsFormatRegistered(annot, &known), 0);
  EXPECT_FALSE(known);
  // An unregistered format is an error for GetData and PutData, but CanPaste simply answers false.
  EXPECT_EQ(CodeOf([&] { other->CanPaste(annot, &can); }), 0);
  EXPECT_FALSE(can);
}

TEST(Pasteboard, DestructionClearsOnlyContentStillItsOwn) {
  auto first = NewClipboard();
  ASSERT_EQ(first->PutUnicodeText(L"mine", 4), 0);
  // Dropping the last reference runs the destructor, which clears the pasteboard because this
  // object wrote last.
  first.reset();
  auto reader = NewClipboard();
  unsigned long needed = 0;
  EXPECT_EQ(CodeOf([&] { reader->GetUnicodeText(nullptr, 0, &needed); }), 8);

  auto writer = NewClipboard();
  auto bystander = NewClipboard();
  // The order of the two puts matters: the later one makes writer the owner, so destroying
  // bystander must clear nothing.
  ASSERT_EQ(bystander->PutUnicodeText(L"old", 3), 0);
  ASSERT_EQ(writer->PutUnicodeText(L"new", 3), 0);
  bystander.reset();  // the content is the writer's now: it stays
  EXPECT_EQ(reader->GetUnicodeText(nullptr, 0, &needed), 10);
  EXPECT_EQ(needed, 3u);
}

}  // namespace
