// The desktop entry and icons, and the default application for a type as
// mimeapps.list and xdg-mime see it, in XDG folders of the test's own; the
// probe of the X server that DISPLAY names.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "pk/DefaultHandler.h"
#include "pk/Foundation.h"
#include "pk/Responder.h"
#include "pk/Screen.h"
#include "pk/TestDriver.h"

namespace fs = std::filesystem;
using namespace pk;

namespace {

// Two levels up from the test program, with the link in /proc resolved first: a program at
// /s/bin/t gives /s. The installed share folder is expected there.
fs::path Stage() { return fs::canonical("/proc/self/exe").parent_path().parent_path(); }

// Reads the bytes unchanged. A missing file gives an empty string, so callers that need the file
// must check for it or for its content.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary and closes at the end of the statement, so the file is complete when
// another program is started to read it.
void WriteAll(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Needs at + 3 to be inside the string. The cast to uint8_t comes first because a signed char
// above 0x7F would otherwise smear its sign over the higher bytes. The bytes 0, 0, 1, 0 give 256.
uint32_t BigEndian(const std::string& s, size_t at) {
  return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) | (uint32_t(uint8_t(s[at + 2])) << 8) |
         uint32_t(uint8_t(s[at + 3]));
}

TEST(DesktopEntry, ValidatesAndNamesOurTypesAndClass) {
  const fs::path entry = Stage() / "share/applications/orlopdf.desktop";
  ASSERT_TRUE(fs::exists(entry));
  std::string out;
  EXPECT_EQ(test::RunTool({"desktop-file-validate", entry.string()}, &out), 0) << out;
  const std::string text = ReadAll(entry);
  EXPECT_NE(text.find("MimeType=application/pdf;application/vnd.comicbook+zip;application/vnd.comicbook-rar;"),
            std::string::npos);
  EXPECT_NE(text.find("Exec=orlopdf %F"), std::string::npos);
  EXPECT_NE(text.find("StartupWMClass=orlopdf"), std::string::npos);
  // Our own icons at each size, square PNGs of that size.
  for (int n : {16, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(n);
    const std::string sz = std::to_string(n);
    const std::string png = ReadAll(Stage() / ("share/icons/hicolor/" + sz + "x" + sz + "/apps/orlopdf.png"));
    // Reading the height touches bytes 20 to 23, so a shorter file must stop the test here.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // A PNG starts with 8 signature bytes, then the length and the name of the IHDR chunk, 4 bytes
    // each. The width therefore lies at 16 and the height at 20, both big-endian.
    EXPECT_EQ(BigEndian(png, 16), uint32_t(n));
    EXPECT_EQ(BigEndian(png, 20), uint32_t(n));
  }
}

// Gives each test XDG folders of its own, so that the kit and xdg-mime read and write the same
// mimeapps.list and the user's real one is left alone. The log sink collects the kit's messages
// for the tests that check them.
class DefaultApp : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseOffscreenPlatform();
    // The process id keeps test programs running at the same time out of each other's folders;
    // what an earlier run left under the same id is removed next.
    root = fs::path(::testing::TempDir()) / ("pk-xdg-" + std::to_string(getpid()));
    fs::remove_all(root);
    config = root / "config";
    data = root / "data";
    fs::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // This folder is never created, so no system-wide mimeapps.list can supply a default.
    setenv("XDG_CONFIG_DIRS", (root / "etc").c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    // The system's folders too, for the shared MIME database.
    setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", 1);
    // With a desktop named here, lists and tools of that desktop could take part in the lookup.
    unsetenv("XDG_CURRENT_DESKTOP");
    // Desktop entries xdg-mime can find: ours and a former handler.
    fs::create_directories(data / "applications");
    fs::copy_file(Stage() / "share/applications/orlopdf.desktop", data / "applications/orlopdf.desktop");
    WriteAll(data / "applications/org.example.Former.desktop",
             "[Desktop Entry]\nType=Application\nName=Former\nExec=former %f\nMimeType=application/pdf;\n");
    // xdg-mime takes an entry only when its program is installed: stand-ins
    // for ours and the former handler's, first on the path.
    for (const char* program : {"orlopdf", "former"}) {
      WriteAll(root / "bin" / program, "#!/bin/sh\nexit 0\n");
      fs::permissions(root / "bin" / program, fs::perms::owner_all);
    }
    // Copied into a string before PATH is changed, since the pointer from getenv need not survive
    // the setenv below.
    oldPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", ((root / "bin").string() + ":" + oldPath).c_str(), 1);
    SetLogSink([this](const std::string& line) { log.push_back(line); });
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    // The sink holds a pointer to this fixture, so it has to go before the fixture does.
    SetLogSink(nullptr);
    fs::remove_all(root);
  }
  // Asks xdg-mime for the default, as a second opinion on what the kit wrote. No default gives an
  // empty string; the line end is trimmed so results compare directly with an entry's name.
  std::string XdgDefault(const std::string& type) {
    std::string out;
    test::RunTool({"xdg-mime", "query", "default", type}, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }
  fs::path root, config, data;
  std::string oldPath;
  std::vector<std::string> log;
};

TEST_F(DefaultApp, ExtensionsMapThroughTheSharedMimeDatabase) {
  EXPECT_EQ(MimeTypeForExtension("pdf"), "application/pdf");
  EXPECT_EQ(MimeTypeForExtension("cbz"), "application/vnd.comicbook+zip");
  EXPECT_EQ(MimeTypeForExtension("no-such-extension-here"), "");
  // Names with path parts find nothing, here and for "../evil" below, so neither call can be led
  // out of the folders it searches.
  EXPECT_EQ(MimeTypeForExtension("../pdf"), "");
  EXPECT_EQ(DesktopEntryForIdentifier(Application::BundleIdentifier()), "orlopdf.desktop");
  // Identifiers match without regard to case, while the entry's name comes back as it is spelled
  // on disk.
  EXPECT_EQ(DesktopEntryForIdentifier("ORG.ORLOPDF.ORLOPDF"), "orlopdf.desktop");
  EXPECT_EQ(DesktopEntryForIdentifier("com.apple.preview"), "");
  EXPECT_EQ(DesktopEntryForIdentifier("org.example.Former"), "org.example.Former.desktop");
  EXPECT_EQ(DesktopEntryForIdentifier("../evil"), "");
  EXPECT_EQ(IdentifierForDesktopEntry("orlopdf.desktop"), "org.orlopdf.orlopdf");
}

TEST_F(DefaultApp, SettingGivingBackAndRemovingKeepOtherLines) {
  const std::string before =
      "# the user's own comment\n[Default Applications]\napplication/pdf=org.example.Former.desktop;\n"
      "text/plain=org.example.Editor.desktop;\n\n[Added Associations]\napplication/pdf=other.desktop;\n";
  WriteAll(config / "mimeapps.list", before);
  EXPECT_EQ(DefaultApplicationForExtension("pdf"), "org.example.Former");
  EXPECT_EQ(XdgDefault("application/pdf"), "org.example.Former.desktop");

  // The identifier is derived from the entry's name, so the calls below also exercise the way back
  // from identifier to entry.
  const std::string ours = IdentifierForDesktopEntry(kOurDesktopEntry);
  ASSERT_TRUE(SetDefaultApplicationForExtension(ours, "pdf"));
  EXPECT_TRUE(IsDefaultApplicationForExtension(ours, "pdf"));
  EXPECT_EQ(XdgDefault("application/pdf"), "orlopdf.desktop");
  std::string now = ReadAll(config / "mimeapps.list");
  for (const char* kept : {"# the user's own comment\n", "text/plain=org.example.Editor.desktop;\n",
                           "[Added Associations]\napplication/pdf=other.desktop;\n"})
    EXPECT_NE(now.find(kept), std::string::npos) << kept;

  // Given back to the former handler.
  ASSERT_TRUE(SetDefaultApplicationForExtension("org.example.Former", "pdf"));
  EXPECT_EQ(XdgDefault("application/pdf"), "org.example.Former.desktop");
  // Byte for byte the starting text: the line is changed in place, so setting a default and giving
  // it back leaves no trace.
  EXPECT_EQ(ReadAll(config / "mimeapps.list"), before);

  // Given to the platform's viewer: no line of ours is left.
  ASSERT_TRUE(SetDefaultApplicationForExtension(ours, "pdf"));
  ASSERT_TRUE(SetDefaultApplicationForExtension("com.apple.preview", "pdf"));
  now = ReadAll(config / "mimeapps.list");
  EXPECT_EQ(now.find("orlopdf.desktop"), std::string::npos) << now;
  EXPECT_NE(now.find("text/plain=org.example.Editor.desktop;\n"), std::string::npos);
  // This identifier has no desktop entry, so the pdf line is removed and the type reads as unset.
  // Neither the line under Added Associations nor the former handler's own MimeType counts as a
  // default.
  EXPECT_EQ(DefaultApplicationForExtension("pdf"), "");
  EXPECT_FALSE(IsDefaultApplicationForExtension(ours, "pdf"));
}

TEST_F(DefaultApp, AMissingListIsMadeWithTheSection) {
  ASSERT_TRUE(SetDefaultDesktopEntryForType("application/pdf", kOurDesktopEntry));
  EXPECT_EQ(ReadAll(config / "mimeapps.list"), "[Default Applications]\napplication/pdf=orlopdf.desktop;\n");
  EXPECT_EQ(XdgDefault("application/pdf"), "orlopdf.desktop");
  // A line break in the type would write a section header into the list, and a semicolon in the
  // entry would split it into two, so both are refused.
  EXPECT_FALSE(SetDefaultDesktopEntryForType("application/pdf\n[x]", kOurDesktopEntry));
  EXPECT_FALSE(SetDefaultDesktopEntryForType("application/pdf", "a;b"));
}

TEST_F(DefaultApp, DamagedOrUnreadableListsReadUnsetAndLoseNothing) {
  // Not text: unset, and left alone.
  const std::string binary = std::string("[Default Applications]\napplication/pdf=x.desktop;\n\0\x01\xFF", 52);
  WriteAll(config / "mimeapps.list", binary);
  // The text does contain a well-formed pdf line, but the bytes after it make the whole file count
  // as damaged and the line is not used.
  EXPECT_EQ(DefaultDesktopEntryForType("application/pdf"), "");
  EXPECT_FALSE(SetDefaultDesktopEntryForType("application/pdf", kOurDesktopEntry));
  EXPECT_EQ(ReadAll(config / "mimeapps.list"), binary);
  EXPECT_FALSE(log.empty());

  // Lines that are no key=value are kept as they are.
  const std::string odd = "garbage line without equals\n[Default Applications]\n=;\nnot a pair\n";
  WriteAll(config / "mimeapps.list", odd);
  EXPECT_EQ(DefaultDesktopEntryForType("application/pdf"), "");
  ASSERT_TRUE(SetDefaultDesktopEntryForType("application/pdf", kOurDesktopEntry));
  const std::string now = ReadAll(config / "mimeapps.list");
  // The default section is the last one here, so its new line lands at the very end, after the
  // lines that could not be parsed.
  EXPECT_EQ(now, odd + "application/pdf=orlopdf.desktop;\n");

  // Unreadable (a folder in its place): unset, and the write refused.
  fs::remove(config / "mimeapps.list");
  fs::create_directories(config / "mimeapps.list");
  // Cleared so that the count below covers just the two calls that follow.
  log.clear();
  EXPECT_EQ(DefaultDesktopEntryForType("application/pdf"), "");
  EXPECT_FALSE(SetDefaultDesktopEntryForType("application/pdf", kOurDesktopEntry));
  EXPECT_TRUE(fs::is_directory(config / "mimeapps.list"));
  // The failed read and the refused write leave two messages between them.
  EXPECT_EQ(log.size(), 2u);
}

}  // namespace

namespace {

// The display variables as a case sets them, put back when it ends.
class DisplayVariables {
 public:
  DisplayVariables() {
    for (size_t i = 0; i < kNames.size(); ++i) {
      const char* v = std::getenv(kNames[i]);
      // The values are copied because Set changes the environment afterwards. An unset variable is
      // kept as nullopt, apart from one set to an empty string, so the destructor can put back
      // either.
      saved_[i] = v ? std::optional<std::string>(v) : std::nullopt;
    }
  }
  ~DisplayVariables() {
    for (size_t i = 0; i < kNames.size(); ++i) {
      if (saved_[i]) {
        setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }
  // A null argument unsets its variable. The arguments are matched to kNames by position, so the
  // two orders must stay the same.
  void Set(const char* platform, const char* wayland, const char* display) {
    const char* values[] = {platform, wayland, display};
    for (size_t i = 0; i < kNames.size(); ++i) {
      if (values[i]) {
        setenv(kNames[i], values[i], 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }

 private:
  static constexpr std::array<const char*, 3> kNames = {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"};
  std::array<std::optional<std::string>, 3> saved_;
};

// A listener on the abstract socket an X server of that number opens.
class FakeXServer {
 public:
  explicit FakeXServer(int number) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The name starts at the second byte and the first stays zero, which marks an abstract socket
    // on Linux, one without a file on disk.
    std::memcpy(address.sun_path + 1, path.data(), path.size());
    // Each byte within the length belongs to an abstract name, so the padding must not be counted.
    // For display 41000 the name has 21 characters and the length is 2 + 1 + 21 = 24.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    // Nothing accepts connections: once the socket listens, the kernel completes a connect by
    // itself, which is enough for a probe.
    listening_ = fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                 listen(fd_, SOMAXCONN) == 0;
  }
  ~FakeXServer() {
    // An abstract name disappears with its socket, so there is nothing to unlink.
    if (fd_ >= 0) close(fd_);
  }
  bool Listening() const { return listening_; }

 private:
  int fd_;
  bool listening_ = false;
};

TEST(DisplayReachable, AnsweredByTheServerDisplayNamesOrTakenAsItComes) {
  // Display numbers no X server of this machine uses: one the test listens on, one nobody does.
  const int heard = 41000 + static_cast<int>(getpid() % 1000) * 2;
  const std::string listened = ":" + std::to_string(heard), silent = ":" + std::to_string(heard + 1);
  FakeXServer server(heard);
  ASSERT_TRUE(server.Listening());
  // Kept in named strings because the rows store only pointers, which must stay valid through the
  // loop.
  const std::string listenedScreen = listened + ".0", unixListened = "unix" + listened;
  // The silent display turns up in three rows: alone it is unreachable, but with another platform
  // or a Wayland display named it doesn't decide the answer. No variable set at all also counts as
  // reachable.
  const struct {
    const char* platform;
    const char* wayland;
    const char* display;
    bool reachable;
  } rows[] = {
      {nullptr, nullptr, listened.c_str(), true},
      {nullptr, nullptr, listenedScreen.c_str(), true},
      {nullptr, nullptr, unixListened.c_str(), true},
      {nullptr, nullptr, silent.c_str(), false},
      {nullptr, nullptr, "no-colon", false},
      {nullptr, nullptr, ":x", false},
      {nullptr, nullptr, ":99999", false},
      {"offscreen", nullptr, silent.c_str(), true},
      {nullptr, "wayland-0", silent.c_str(), true},
      {nullptr, nullptr, nullptr, true},
  };
  // Declared outside the loop, so the caller's environment comes back once, after the last row.
  DisplayVariables variables;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.platform ? row.platform : "-") + " " + (row.wayland ? row.wayland : "-") + " " +
                 (row.display ? row.display : "-"));
    variables.Set(row.platform, row.wayland, row.display);
    EXPECT_EQ(pk::DisplayReachable(), row.reachable);
  }
}

}  // namespace
