// Web-address and launch actions with a recording launcher and a test
// gateway: only a target the user agreed to reaches the launcher, as its one
// argument, and files that could start a program never do.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "ActionTestSupport.h"
#include "Actions.h"
#include "support-proxy/settings/brand_proxy.h"

namespace {

namespace fs = std::filesystem;
using at::ActionDoc;
using at::ActionW;
using at::kRefused;
using at::TestGateway;
using ct::Code;
using ct::Ptr;

class Consent : public ::testing::Test {
 protected:
  void SetUp() override {
    // Beside the test documents, so that relative paths resolve here.
    files_ = dt::Library::The().work / "launch";
    fs::create_directories(files_);
    log_ = files_.parent_path() / "launches.txt";
    fs::remove(log_);
    const fs::path launcher = files_.parent_path() / "launcher";
    std::ofstream(launcher) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> \"" << log_.string() << "\"\n";
    fs::permissions(launcher, fs::perms::owner_all);
    setenv("ORLO_SHELL_LAUNCHER", launcher.c_str(), 1);
    Write("plain.pdf", "%PDF-1.4\n");
  }
  void TearDown() override {
    unsetenv("ORLO_SHELL_LAUNCHER");
    fs::remove_all(files_);
  }
  fs::path Write(const std::string& name, const std::string& bytes) {
    const fs::path path = files_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The launcher's calls as "argc|first argument", waiting for `count`.
  std::vector<std::string> Launches(std::size_t count) {
    std::vector<std::string> lines;
    for (int i = 0; i < 500; ++i) {
      lines.clear();
      std::ifstream in(log_);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
  }

  fs::path files_, log_;
};

// A document beside the launch folder with a view that asks the gateway.
struct Asked {
  explicit Asked(UIChoice answer) : d({}, "") {
    if (d.ok()) d.view->gateway = TestGateway::Make(answer);
  }
  TestGateway& gateway() { return *d.view->gateway; }
  ActionDoc d;
};

TEST_F(Consent, AnAgreedAddressReachesTheLauncherAsItsOneArgument) {
  Asked a(kUIChoiceYes);
  ASSERT_TRUE(a.d.ok());
  auto uri = controller_logic::CreatePDActionURIHandler();
  const std::string address = "https://example.org/path?q=1&r=2;x";
  EXPECT_EQ(uri->Execute(a.d.view.get(), a.d.NewUri(address).get()), 0);
  ASSERT_EQ(a.gateway().texts.size(), 1u);
  EXPECT_NE(a.gateway().texts[0].find(L"\n" + conv::a2w(address) + L"\n"), std::wstring::npos);
  EXPECT_EQ(a.gateway().captions[0], BrandProxy::GetProductName());
  EXPECT_EQ(a.gateway().icons[0], kUIAlertWarning);
  EXPECT_EQ(a.gateway().buttonSets[0], kUIButtonsYesNo);
  EXPECT_EQ(Launches(1), (std::vector<std::string>{"1|" + address}));
}

TEST_F(Consent, AddressesThatAreDeclinedOrCannotBeShownReachNoLauncher) {
  const std::string tooLong = "https://example.org/" + std::string(1 << 20, 'a');
  const struct {
    const char* what;
    std::string address;
    UIChoice answer;
    bool withGateway;
    int code;
    std::size_t asked;
  } cases[] = {
      {"declined", "https://example.org/", kUIChoiceNo, true, kRefused, 1},
      {"plain web address declined", "http://example.org/", kUIChoiceCancel, true, kRefused, 1},
      {"no gateway", "https://example.org/", kUIChoiceYes, false, kRefused, 0},
      {"empty", "", kUIChoiceYes, true, 0, 0},
      {"a control character", "https://example.org/\x01", kUIChoiceYes, true, kRefused, 0},
      {"a newline", "https://example.org/\nx", kUIChoiceYes, true, kRefused, 0},
      {"a NUL", std::string("https://example.org/\0x", 22), kUIChoiceYes, true, kRefused, 0},
      {"invalid UTF-8", "https://example.org/\xC3\x28", kUIChoiceYes, true, kRefused, 0},
      {"a right-to-left override", "https://example.org/\xE2\x80\xAE" "fdp.exe", kUIChoiceYes, true, kRefused, 0},
      {"a C1 control", "https://example.org/\xC2\x85", kUIChoiceYes, true, kRefused, 0},
      {"1 MB", tooLong, kUIChoiceYes, true, kRefused, 0},
      {"another host's file", "file://elsewhere/etc/passwd", kUIChoiceYes, true, kRefused, 0},
      {"a file that is a script", "file://" + Write("run.sh", "echo\n").string(), kUIChoiceYes, true, kRefused, 0},
      {"agreed but not an address", "https://example.org/a b", kUIChoiceYes, true, 2, 1},
  };
  auto uri = controller_logic::CreatePDActionURIHandler();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Asked a(c.answer);
    ASSERT_TRUE(a.d.ok());
    if (!c.withGateway) a.d.view->gateway.reset();
    auto action = a.d.NewUri(c.address);
    // The model makes no empty address: one read from a file.
    ActionDoc file({at::LinkTo(6), at::Uri("")});
    if (c.address.empty()) action = file.LinkAction();
    ASSERT_TRUE(action);
    EXPECT_EQ(Code([&] { return uri->Execute(a.d.view.get(), action.get()); }), c.code);
    if (c.withGateway) {
      EXPECT_EQ(a.gateway().texts.size(), c.asked);
    }
  }
  // Without a view the application's gateway is asked; it cannot answer Yes.
  Asked none(kUIChoiceYes);
  EXPECT_EQ(Code([&] { return uri->Execute(nullptr, none.d.NewUri("https://example.org/").get()); }), kRefused);
  EXPECT_TRUE(Launches(0).empty());
  // One agreed file address after all that: the launcher's only call.
  Asked yes(kUIChoiceYes);
  const std::string plain = (files_ / "plain.pdf").string();
  EXPECT_EQ(uri->Execute(yes.d.view.get(), yes.d.NewUri("file://" + plain).get()), 0);
  EXPECT_EQ(Launches(1), (std::vector<std::string>{"1|" + plain}));
}

TEST_F(Consent, LaunchOpensOnlyAgreedRegularFilesThatCannotStartAProgram) {
  const fs::path exec = Write("exec.pdf", "%PDF-1.4\n");
  fs::permissions(exec, fs::perms::owner_exec, fs::perm_options::add);
  Write("script.pdf", "#!/bin/sh\necho hi\n");
  fs::copy_file("/bin/true", files_ / "true.pdf");
  fs::permissions(files_ / "true.pdf", fs::perms::owner_read | fs::perms::owner_write);
  Write("setup.dat", "MZ\x90");
  Write("app.desktop", "[Desktop Entry]\n");
  Write("tool.PY", "print(1)\n");
  fs::create_symlink(files_ / "app.desktop", files_ / "entry.pdf");
  fs::create_symlink(files_ / "script.pdf", files_ / "script-link.pdf");
  fs::create_directory(files_ / "folder.pdf");
  ASSERT_EQ(mkfifo((files_ / "fifo.pdf").c_str(), 0600), 0);

  const std::wstring dir = files_.wstring();
  const struct {
    std::wstring path;
    int code;
  } refused[] = {
      {dir + L"/exec.pdf", kRefused},        {dir + L"/script.pdf", kRefused},   {dir + L"/true.pdf", kRefused},
      {dir + L"/setup.dat", kRefused},       {dir + L"/app.desktop", kRefused},  {dir + L"/tool.PY", kRefused},
      {dir + L"/entry.pdf", kRefused},       {dir + L"/script-link.pdf", kRefused},
      {dir + L"/folder.pdf", kRefused},      {dir + L"/fifo.pdf", kRefused},     {dir + L"/missing.pdf", kRefused},
      {dir + L"/plain.pdf\nx", kRefused},    {dir + L"/\u202Efdp.pdf", kRefused},    {L"launch/../launch/exec.pdf", kRefused},
  };
  auto launch = controller_logic::CreatePDActionLaunchHandler();
  for (const auto& c : refused) {
    SCOPED_TRACE(conv::w2a(c.path));
    Asked a(kUIChoiceYes);
    ASSERT_TRUE(a.d.ok());
    EXPECT_EQ(Code([&] { return launch->Execute(a.d.view.get(), a.d.NewLaunch(c.path).get()); }), c.code);
    EXPECT_TRUE(a.gateway().texts.empty());
  }
  // Declined, no gateway, and a relative path without a document to resolve it.
  {
    Asked no(kUIChoiceNo);
    EXPECT_EQ(Code([&] { return launch->Execute(no.d.view.get(), no.d.NewLaunch(dir + L"/plain.pdf").get()); }),
              kRefused);
    EXPECT_EQ(no.gateway().texts.size(), 1u);
    no.d.view->gateway.reset();
    EXPECT_EQ(Code([&] { return launch->Execute(no.d.view.get(), no.d.NewLaunch(dir + L"/plain.pdf").get()); }),
              kRefused);
    EXPECT_EQ(Code([&] { return launch->Execute(nullptr, no.d.NewLaunch(L"launch/plain.pdf").get()); }), kRefused);
  }
  EXPECT_TRUE(Launches(0).empty());

  // A relative path, with "..", agreed: the resolved absolute path is shown
  // and is the launcher's one argument; a name beginning with '-' is a path.
  Write("-v.pdf", "%PDF-1.4\n");
  Asked yes(kUIChoiceYes);
  EXPECT_EQ(launch->Execute(yes.d.view.get(), yes.d.NewLaunch(L"launch/../launch/plain.pdf").get()), 0);
  EXPECT_EQ(launch->Execute(yes.d.view.get(), yes.d.NewLaunch(L"launch/-v.pdf").get()), 0);
  const std::string plain = fs::canonical(files_ / "plain.pdf").string();
  const std::string dash = fs::canonical(files_ / "-v.pdf").string();
  ASSERT_EQ(yes.gateway().texts.size(), 2u);
  EXPECT_NE(yes.gateway().texts[0].find(L"\n" + conv::a2w(plain) + L"\n"), std::wstring::npos);
  // The launches are not waited for: the two launchers may write their
  // lines in either order.
  auto launches = Launches(2);
  std::sort(launches.begin(), launches.end());
  std::vector<std::string> expected{"1|" + plain, "1|" + dash};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(launches, expected);
}

TEST_F(Consent, LaunchActionsFromAFile) {
  const std::string plain = (files_ / "plain.pdf").string();
  // Empty path: nothing to open, nothing asked. No file specification: the
  // handler's own failure.
  ActionDoc empty({at::LinkTo(6), "<< /S /Launch /F () >>"});
  ActionDoc none({at::LinkTo(6), "<< /S /Launch /Win << /F (x.exe) >> >>"});
  ASSERT_TRUE(empty.ok() && none.ok());
  empty.view->gateway = TestGateway::Make(kUIChoiceYes);
  auto launch = controller_logic::CreatePDActionLaunchHandler();
  EXPECT_EQ(launch->Execute(empty.view.get(), empty.LinkAction().get()), 0);
  EXPECT_TRUE(empty.view->gateway->texts.empty());
  auto missing = none.LinkAction();
  ASSERT_TRUE(missing);
  try {
    launch->Execute(none.view.get(), missing.get());
    ADD_FAILURE() << "no exception";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 2);
    EXPECT_EQ(e.GetMessage(), L"Not initialized");
  }

  // Through the service: a refused launch ends the chain, so the page does
  // not turn; an agreed one goes on to it.
  const std::string chain = "<< /S /Launch /F (" + plain + ") /Next << /S /Named /N /NextPage >> >>";
  for (UIChoice answer : {kUIChoiceNo, kUIChoiceYes}) {
    ActionDoc d({at::LinkTo(6), chain});
    ASSERT_TRUE(d.ok());
    d.view->gateway = TestGateway::Make(answer);
    auto service = ct::Service<BLPDActionService>("BLPDActionService");
    EXPECT_EQ(service->Execute(d.view.get(), d.LinkAction().get()), 0);
    EXPECT_EQ(d.view->gateway->texts.size(), 1u);
    EXPECT_EQ(d.view->nextPages, answer == kUIChoiceYes ? 1 : 0);
  }
  EXPECT_EQ(Launches(1), (std::vector<std::string>{"1|" + plain}));
}

}  // namespace
