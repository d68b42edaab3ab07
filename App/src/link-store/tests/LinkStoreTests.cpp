// The web links as exact strings, and GoToLink handing them to a recording
// launcher of the shell.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ScratchFolder.h"
#include "link-store/LinkStore.h"
#include "program-version/ProgramVersion.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/conv.h"
#include "support-proxy/locale/Translate.h"
#include "support-proxy/settings/settings.h"

namespace fs = std::filesystem;

namespace {

// Has no final slash, while the setting is written with one, so the expected links also show that
// the slash is trimmed.
constexpr const char* kGateway = "https://www.example.test";
// The brand's internal product name, encoded, and the platform's word.
constexpr const char* kProductPart = "Orlo%20PDF%20mac";

// The state is static so that the fixtures can reach the folder and the locale result without
// holding the environment object.
class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::make_unique<orlo_test::ScratchFolder>("link-store");
    ::setenv("HOME", folder_->path().c_str(), 1);
    // RedirectorUrl keeps the first value it reads for the rest of the process, so the origin has
    // to be in the settings before any test builds a link.
    Settings::AppSettings()->Node(L"Deployment")->ValueString(L"redirector", conv::a2w(kGateway) + L"/");
    auto* locale = localization::translate_impl::LocaleHolder::Instance();
    // The result is only recorded here; LinkTest::SetUp asserts it, so a missing locale fails the
    // tests that depend on it.
    localeSet_ = *locale && (*locale)->SetCurrentLocale("en", nullptr) == 0;
  }
  void TearDown() override { folder_.reset(); }
  static const fs::path& Folder() { return folder_->path(); }
  static bool LocaleSet() { return localeSet_; }

 private:
  static inline std::unique_ptr<orlo_test::ScratchFolder> folder_;
  static inline bool localeSet_ = false;
};

// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// object and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

void SetLinks(const std::wstring& key, const std::wstring& value) {
  Settings::AppSettings()->Node(L"Links")->ValueString(key, value);
}

// The seconds since this program's file was made, as the link counts them.
int64_t ExecutableAge() {
  struct statx info {};
  if (statx(AT_FDCWD, "/proc/self/exe", 0, STATX_BTIME | STATX_MTIME, &info) != 0) return -1;
  const int64_t made = (info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec : info.stx_mtime.tv_sec;
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
             .count() -
         made;
}

// The link with its "time" argument taken out (checked on its own).
std::string WithoutTime(const std::string& link, int64_t* seconds = nullptr) {
  // For "?lang=en&time=42&version=7" the argument starts at 8, its digits at 14 and the next '&'
  // is at 16, so 16 - 8 - 6 = 2 characters are read as 42. The result is "?lang=en&version=7". A
  // link without the argument comes back whole and leaves `seconds` untouched.
  const auto at = link.find("&time=");
  if (at == std::string::npos) return link;
  const auto end = link.find('&', at + 1);
  if (seconds) *seconds = std::stoll(link.substr(at + 6, end - at - 6));
  return link.substr(0, at) + (end == std::string::npos ? "" : link.substr(end));
}

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Environment::LocaleSet());
    program_version::Replace("6.2.1");
    // Settings outlive a single test, so both "Links" values are written again before each one.
    SetLinks(L"redirector_link", L"");
    SetLinks(L"params", L"");
  }
  void TearDown() override { program_version::Replace(std::nullopt); }
};

TEST_F(LinkTest, TheExampleLink) {
  const std::string link = redirect::MakeLink("custom", "online-view");
  int64_t seconds = -1;
  EXPECT_EQ(WithoutTime(link, &seconds), std::string(kGateway) + "/redirect/custom/" + kProductPart +
                                             "?lang=en&version=6.2.01.0000&customvalue=online%2Dview");
  // The clock is read once for the link and again here, so the two ages may differ slightly; two
  // seconds are allowed.
  EXPECT_NEAR(static_cast<double>(seconds), static_cast<double>(ExecutableAge()), 2.0);
}

// Covers missing, empty and surplus parts. In "2b.1" the number stops at the letter, which leaves
// 2 and 1 followed by two filled-in zeros.
TEST_F(LinkTest, VersionTexts) {
  struct Case {
    const char* text;
    const char* formatted;
  } cases[] = {
      {"6.2.1", "6.2.01.0000"}, {"6.2.1.345", "6.2.01.0345"}, {"7", "7.0.00.0000"}, {"2b.1", "2.1.00.0000"},
      {"", "0.0.00.0000"},      {"....", "0.0.00.0000"},      {"1.2.3.4.5.6", "1.2.03.0004"},
  };
  for (const auto& c : cases) EXPECT_EQ(redirect::FormatVersion(c.text), c.formatted) << c.text;
  // Gives "1.2.3." and so on up to "100.", which splits into 101 parts because of the final full
  // stop; the first four make the result.
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += std::to_string(i + 1) + ".";
  EXPECT_EQ(redirect::FormatVersion(hundred), "1.2.03.0004");
  program_version::Replace("7");
  EXPECT_NE(redirect::MakeLink("x", "").find("&version=7.0.00.0000"), std::string::npos);
}

// The first two settings differ only in the final slash and have to give the same link. The third
// case falls back to the "Deployment" origin.
TEST_F(LinkTest, GatewaySettingAndSlashes) {
  SetLinks(L"redirector_link", L"https://other.test/r/");
  EXPECT_EQ(redirect::MakeActionRedirectURL("a"), std::string("https://other.test/r/a/") + kProductPart);
  SetLinks(L"redirector_link", L"https://other.test/r");
  EXPECT_EQ(redirect::MakeActionRedirectURL("a"), std::string("https://other.test/r/a/") + kProductPart);
  SetLinks(L"redirector_link", L"");
  EXPECT_EQ(redirect::MakeActionRedirectURL("a"), std::string(kGateway) + "/redirect/a/" + kProductPart);
}

// The value appears under "customvalue" for "custom", under "upgrade" for "join" and nowhere for
// other names. The two bytes of the UTF-8 letter are escaped one by one, and "params" follows last
// and unescaped.
TEST_F(LinkTest, ValuesNamesAndParams) {
  struct Case {
    const char* name;
    std::string value;
    const char* params;
    std::string tail;  // after the version argument
  } cases[] = {
      {"custom", "a b&c", "", "&customvalue=a%20b%26c"},
      {"custom", "\xC3\xA9", "", "&customvalue=%C3%A9"},
      {"custom", "", "", "&customvalue="},
      {"custom", "x_y.z~", "", "&customvalue=x%5Fy%2Ez%7E"},
      {"join", "pro", "", "&upgrade=pro"},
      {"other", "ignored", "", ""},
      {"other", "", "x=1&y=2", "&x=1&y=2"},
      {"custom", "v", "x=1&y=2", "&customvalue=v&x=1&y=2"},
  };
  for (const auto& c : cases) {
    SetLinks(L"params", conv::a2w(c.params));
    const std::string link = WithoutTime(redirect::MakeLink(c.name, c.value));
    const std::string head = std::string(kGateway) + "/redirect/" + c.name + "/" + kProductPart +
                             "?lang=en&version=6.2.01.0000";
    EXPECT_EQ(link, head + c.tail) << c.name << " " << c.value;
  }
}

TEST(LinkEncoding, EveryByteButLettersAndDigitsIsEscaped) {
  EXPECT_EQ(redirect::EncodeURLString("", 0), "");
  // The zero byte in the middle shows that the length decides where the text ends, not a
  // terminator.
  const char bytes[] = {'A', 'z', '9', ' ', '-', '\0', '\n', static_cast<char>(0x80), static_cast<char>(0xFF)};
  EXPECT_EQ(redirect::EncodeURLString(bytes, sizeof bytes), "Az9%20%2D%00%0A%80%FF");
  const std::string big(1 << 20, 'a');
  EXPECT_EQ(redirect::EncodeURLString(big.data(), big.size()), big);
  std::string out;
  EXPECT_EQ(redirect::_WriteToString("abc", 1, 3, &out), 3u);
  EXPECT_EQ(out, "abc");
  EXPECT_EQ(redirect::_WriteToString("abc", 1, 3, nullptr), 0u);
}

// A launcher of the shell that writes its arguments into a file.
class GoToLinkTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    out_ = Environment::Folder() / "opened.txt";
    // The folder is shared by the whole run, so a file left by an earlier test would be taken for
    // this test's result.
    fs::remove(out_);
    const fs::path launcher = Environment::Folder() / "launcher";
    // The script writes each argument on its own line, hence the line break at the end of the
    // expected texts. It writes to a ".tmp" name and then renames, so that Opened, which waits for
    // the final name, never reads a half-written file.
    std::ofstream(launcher) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << out_.string() << ".tmp\"\nmv \""
                            << out_.string() << ".tmp\" \"" << out_.string() << "\"\n";
    fs::permissions(launcher, fs::perms::owner_all);
    ::setenv("ORLO_SHELL_LAUNCHER", launcher.c_str(), 1);
    store_ = LinkStoreImpl::CreateInstance();
  }
  void TearDown() override {
    ::unsetenv("ORLO_SHELL_LAUNCHER");
    LinkTest::TearDown();
  }
  LinkStore* Store() { return static_cast<LinkStore*>(store_.get()); }
  std::string Opened() {
    // The launcher is a process of its own, so its file may appear after GoToLink has returned.
    // The wait ends after 500 rounds of 10 ms, about five seconds, and a file that is still
    // missing then reads as an empty string.
    for (int i = 0; i < 500 && !fs::exists(out_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path out_;
  SODetails::BasicServiceObjectPtr<ServiceObject> store_;
};

TEST_F(GoToLinkTest, OpensTheBuiltAddress) {
  ASSERT_EQ(Store()->GoToLink(SL::AtomOf("custom"), "online-view"), 0);
  EXPECT_EQ(WithoutTime(Opened()), std::string(kGateway) + "/redirect/custom/" + kProductPart +
                                       "?lang=en&version=6.2.01.0000&customvalue=online%2Dview\n");
}

// A null value is treated as an empty one, so the "customvalue" argument stays in the link with
// nothing after the '='.
TEST_F(GoToLinkTest, NullValueAndParamsWithANewline) {
  SetLinks(L"params", L"a=1");
  ASSERT_EQ(Store()->GoToLink(SL::AtomOf("custom"), nullptr), 0);
  EXPECT_EQ(WithoutTime(Opened()), std::string(kGateway) + "/redirect/custom/" + kProductPart +
                                       "?lang=en&version=6.2.01.0000&customvalue=&a=1\n");
  // The stored text goes into the link unchanged; the shell refuses an
  // address with a line break and nothing is opened.
  fs::remove(out_);
  SetLinks(L"params", L"a=1\nb=2");
  EXPECT_THROW(Store()->GoToLink(SL::AtomOf("custom"), "v"), ServiceObjectException);
  // Gives a launcher that had been started after all the time to write its file before the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(out_));
}

TEST_F(GoToLinkTest, AtomWithoutStringAndAFailingShell) {
  for (uint32_t atom : {0u, SL::kNoAtom}) {
    const char* text = nullptr;
    // An atom that does have a string is no case for this test and is skipped.
    if (SLGetStringFromAtom(atom, &text) == 0 && text) continue;
    try {
      Store()->GoToLink(atom, "x");
      ADD_FAILURE() << "no failure for atom " << atom;
    } catch (const ServiceObjectException& e) {
      // The implementation returns kNotFound, and the caller of the interface sees it as an
      // exception with that code.
      EXPECT_EQ(e.GetCode(), 8);
    }
  }
  EXPECT_FALSE(fs::exists(out_));
  ::setenv("ORLO_SHELL_LAUNCHER", (Environment::Folder() / "no-such-launcher").c_str(), 1);
  // The link itself can be built here; the failure comes from the launcher path, which names no
  // file.
  EXPECT_THROW(Store()->GoToLink(SL::AtomOf("custom"), "x"), ServiceObjectException);
}

}  // namespace
