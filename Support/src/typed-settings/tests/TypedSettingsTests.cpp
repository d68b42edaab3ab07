// The typed settings sets over the real settings storage, with a home
// folder of the test's own.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "../../locale-service/tests/LocaleBundle.h"
#include "support-proxy/settings/credential_store.h"
#include "support-proxy/typed-settings/CreatorUser.h"
#include "support-proxy/typed-settings/OnlineServices.h"
#include "support-proxy/typed-settings/Options.h"

namespace fs = std::filesystem;
using namespace TypedSettings;

namespace {

// Before any module reads HOME: the settings files go to a folder of ours.
const std::string kHome = [] {
  // Secrets stay in memory, away from the user's own keyring.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orlo-tests-use-no-session-bus", 1);
  // A process started with the variable already set uses the folder of the process that made it.
  // It returns before the exit handler is registered, so it never removes a folder it did not
  // make.
  if (const char* h = std::getenv("ORLO_TYPED_SETTINGS_HOME")) return std::string(h);
  std::string tmpl = (std::filesystem::temp_directory_path() / "orlo-typed-settings-XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so it needs the writable buffer of tmpl; the
  // finished name is only known afterwards.
  if (!::mkdtemp(tmpl.data())) std::abort();
  const std::string home = tmpl;
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("ORLO_TYPED_SETTINGS_HOME", home.c_str(), 1);
  // A forked child inherits the exit handler. Comparing process ids keeps such a child from
  // deleting the folder while its parent still uses it. The id is static because a lambda without
  // captures, as atexit needs, can still read it.
  static const pid_t creator = ::getpid();
  std::atexit([] {
    std::error_code ec;
    if (::getpid() == creator) fs::remove_all(std::getenv("ORLO_TYPED_SETTINGS_HOME"), ec);
  });
  return home;
}();

// A value as the tables below spell it: kind and text.
template <class V>
std::pair<std::string, std::wstring> Describe(const V& value) {
  using K = typename V::kind;
  // Value() makes or fetches the value if that has not happened yet, so describing a secret asks
  // the credential store for it.
  const auto v = value.Value();
  std::wostringstream os;
  // Only the branch that fits the kind is compiled, which lets v have a different type in each. A
  // kind not named in the chain is treated as a colour.
  if constexpr (std::is_same_v<K, Integer>) return {"integer", std::to_wstring(v)};
  else if constexpr (std::is_same_v<K, Flag>) return {"flag", v ? L"true" : L"false"};
  else if constexpr (std::is_same_v<K, Text>) return {"text", v};
  else if constexpr (std::is_same_v<K, Secret>) return {"secret", v};
  else if constexpr (std::is_same_v<K, Real>) return {"real", FormatReal(v)};
  else {
    // The prefix is literal text, so uppercase affects the digits alone: 0x3f000000 becomes
    // "0x3F000000". Nothing pads with zeros, so the tables must spell colours the same way.
    os << L"0x" << std::hex << std::uppercase << v;
    return {"colour", os.str()};
  }
}

using Described = std::map<std::wstring, std::pair<std::string, std::wstring>>;

template <class Set>
Described DescribeAll(Set& set) {
  Described all;
  // The map key is the group path, a backslash and the value's key, as in
  // "Forms\TextFieldSize\Width". When two values share a path and key, emplace refuses the second
  // and the test fails, where plain assignment would hide it.
  set._for_each_value([&](const std::wstring& path, auto& value) {
    EXPECT_TRUE(all.emplace(path + L"\\" + value.Key(), Describe(value)).second) << "twice: " << value.Key();
  });
  return all;
}

// Every value changed to something other than its default.
template <class Set>
void ChangeAll(Set& set) {
  // Each formula moves every possible default. No integer equals three times itself minus 7 (4
  // becomes 5, 1 becomes -4), and the colour mask is not zero. The mask also flips the top bit, so
  // 0x3F000000 becomes 0xBFA0B0C1, which is stored as a negative integer. Whole-number reals give
  // at most three decimals (1 becomes -1.375), which the six decimals of the stored text keep
  // exactly. Texts and secrets get non-ASCII characters and their own key, so two values that were
  // swapped would show.
  set._for_each_value([](const std::wstring&, auto& value) {
    using K = typename std::decay_t<decltype(value)>::kind;
    auto v = value.Value();
    if constexpr (std::is_same_v<K, Flag>) value.Value(!v);
    else if constexpr (std::is_same_v<K, Integer>) value.Value(v * 3 - 7);
    else if constexpr (std::is_same_v<K, Colour>) value.Value(v ^ 0x80A0B0C1u);
    else if constexpr (std::is_same_v<K, Real>) value.Value(v * -1.5f + 0.125f);
    else value.Value(v + L" \u00e9\u00df \u4e2d" + value.Key());
  });
}

// Empties everything the tests write. Secrets live outside the settings tree, so deleting the
// nodes does not reach them, and the store lasts as long as the process; they are removed one by
// one under their full entry names.
void ClearStore() {
  auto user = Settings::UserSettings();
  for (const wchar_t* node : {L"Options", L"Online Services", L"Creator User"}) user->Node(node)->DeleteNode();
  auto app = Settings::AppSettings();
  // One test puts a value among the application-wide settings, which would otherwise act as a
  // default in the tests after it.
  app->Node(L"Options")->DeleteNode();
  for (const wchar_t* secret : {L"Options\\Proxy\\pass", L"Online Services\\General\\Session"})
    Credentials::ProcessStore().Remove(Settings::DefaultPath() + L"\\" + secret);
}

// Walks from the user's root one name at a time: "Options\Fonts" becomes Node("Options") and then
// Node("Fonts"). Asking for a node this way does not store it, which the IsNodeExists check before
// the first save relies on.
boost::shared_ptr<Settings::ISettingsNode> UserNode(const std::wstring& path) {
  boost::shared_ptr<Settings::ISettingsNode> node = Settings::UserSettings();
  std::wstringstream parts(path);
  for (std::wstring name; std::getline(parts, name, L'\\');) node = node->Node(name);
  return node;
}

// Clearing before a test as well as after it means that a test does not depend on how the one
// before it ended.
class TypedSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearStore(); }
  void TearDown() override { ClearStore(); }
};

// (group path, key) -> (kind, default), for every value of every set.
const Described& OptionsDefaults() {
  // A static inside the function is filled when a test first asks for the table, so
  // GenerateDefaultPath does not run while the program's globals are still being set up. A new
  // value in the set needs a row here, or both the comparison of defaults and the count of stored
  // keys fail.
  static const Described table = {
    {L"General\\Default path", {"text", GenerateDefaultPath()}},
    {L"General\\Allow Automatic Updates", {"flag", L"true"}},
    {L"General\\Show getting started at start", {"flag", L"true"}},
    {L"General\\Show welcome dialog at start", {"flag", L"true"}},
    {L"General\\Show make default dialog at start", {"flag", L"true"}},
    {L"General\\Allow to load unsigned plugins", {"flag", L"true"}},
    {L"General\\Show window allow Orlo as default to open PDF", {"flag", L"true"}},
    {L"General\\Allow Orlo as default to open PDF", {"flag", L"false"}},
    {L"General\\Previous appication as default to open PDF", {"text", L""}},
    {L"General\\Enable JavaScript execution", {"flag", L"true"}},
    {L"Graphics\\The number of deferred render threads", {"integer", L"4"}},
    {L"Graphics\\Use GPU Accelerated Graphics", {"flag", L"true"}},
    {L"Graphics\\Animate page corner in 3D View Mode", {"flag", L"true"}},
    {L"Graphics\\Image Filtering", {"flag", L"true"}},
    {L"Graphics\\Glyph cache size in bytes", {"integer", L"67108864"}},
    {L"Graphics\\Page bitmap budget in bytes", {"integer", L"104857600"}},
    {L"Layout\\View State", {"integer", L"2"}},
    {L"Layout\\Page View", {"integer", L"2"}},
    {L"Layout\\Units", {"integer", L"1"}},
    {L"Layout\\Page Size", {"integer", L"0"}},
    {L"Layout\\Fullscreen", {"flag", L"false"}},
    {L"Layout\\Allow right to left reading", {"flag", L"false"}},
    {L"Layout\\Zoom value", {"real", L"1.000000"}},
    {L"Fonts\\Default Font Family", {"text", L"Times New Roman"}},
    {L"Fonts\\Default Font Format", {"integer", L"1"}},
    {L"Fonts\\Default Font Size", {"integer", L"12"}},
    {L"Fonts\\Min Font Size", {"integer", L"1"}},
    {L"Fonts\\Max Font Size", {"integer", L"1638"}},
    {L"Forms\\TextFieldSize\\Width", {"integer", L"151"}},
    {L"Forms\\TextFieldSize\\Height", {"integer", L"20"}},
    {L"Forms\\PushButtonSize\\Width", {"integer", L"73"}},
    {L"Forms\\PushButtonSize\\Height", {"integer", L"20"}},
    {L"Forms\\RadioButtonSize\\Width", {"integer", L"15"}},
    {L"Forms\\RadioButtonSize\\Height", {"integer", L"15"}},
    {L"Forms\\CheckBoxSize\\Width", {"integer", L"15"}},
    {L"Forms\\CheckBoxSize\\Height", {"integer", L"15"}},
    {L"Forms\\ListBoxSize\\Width", {"integer", L"100"}},
    {L"Forms\\ListBoxSize\\Height", {"integer", L"73"}},
    {L"Forms\\ComboBoxSize\\Width", {"integer", L"73"}},
    {L"Forms\\ComboBoxSize\\Height", {"integer", L"20"}},
    {L"Forms\\SignatureSize\\Width", {"integer", L"185"}},
    {L"Forms\\SignatureSize\\Height", {"integer", L"140"}},
    {L"Forms\\HighlightColor", {"colour", L"0x3F000000"}},
    {L"Proxy\\Proxy Server Requires Authentification", {"flag", L"false"}},
    {L"Proxy\\user", {"text", L""}},
    {L"Proxy\\pass", {"secret", L""}},
    {L"Snapping\\Threshold", {"real", L"5.000000"}},
    {L"Snapping\\Default vertical distance", {"real", L"10.000000"}},
    {L"Snapping\\Default horizontal distance", {"real", L"10.000000"}},
    {L"LookAndFeel\\Transformer anchor radius", {"real", L"4.000000"}},
    {L"LookAndFeel\\Transformer origin radius", {"real", L"7.000000"}},
    {L"LookAndFeel\\Transformer scale zone radius", {"real", L"6.000000"}},
    {L"LookAndFeel\\Transformer rotate zone radius", {"real", L"20.000000"}},
    {L"LookAndFeel\\Snap lines color", {"colour", L"0xFF00FF00"}},
    {L"LookAndFeel\\Snap guides color", {"colour", L"0x7F0000FF"}},
    {L"LookAndFeel\\Snap active guide color", {"colour", L"0xFF0000FF"}},
    {L"LookAndFeel\\Grid show only dots", {"flag", L"false"}},
    {L"LookAndFeel\\Grid lines color", {"colour", L"0x1F000000"}},
    {L"LookAndFeel\\Annotation transformer frame color", {"colour", L"0xFF9B4AD9"}},
    {L"LookAndFeel\\Annotation transformer highlight color", {"colour", L"0x3F000000"}},
    {L"LookAndFeel\\Multiselect transformer frame color", {"colour", L"0xFF639AE7"}},
    {L"LookAndFeel\\Multiselect transformer object color", {"colour", L"0x6C419BEA"}},
    {L"LookAndFeel\\Text edit selection color", {"colour", L"0x5F0072C6"}},
    {L"LookAndFeel\\Text transformer frame color", {"colour", L"0xFF0072C6"}},
    {L"LookAndFeel\\Text transformer highlight color", {"colour", L"0x3F000000"}},
    {L"LookAndFeel\\Image transformer frame color", {"colour", L"0xFFFF0000"}},
    {L"LookAndFeel\\Image transformer clipping color", {"colour", L"0x3FFF0000"}},
    {L"LookAndFeel\\Image transformer highlight color", {"colour", L"0x3F000000"}},
    {L"LookAndFeel\\Clip edit transformer frame color", {"colour", L"0xFFA00A0A"}},
    {L"LookAndFeel\\Clip edit transformer object color", {"colour", L"0x33A00A0A"}},
    {L"LookAndFeel\\Clip edit transformer highlight color", {"colour", L"0x3F000000"}},
    {L"LookAndFeel\\Clip creation frame color", {"colour", L"0xFFFF0000"}},
    {L"LookAndFeel\\Image crop transformer frame color", {"colour", L"0xFF0A0A0A"}},
    {L"LookAndFeel\\Image crop transformer object color", {"colour", L"0xFFFF0000"}},
    {L"LookAndFeel\\Image crop transformer area color", {"colour", L"0x9FFFFFFF"}},
    {L"LookAndFeel\\Widget creation frame color", {"colour", L"0xFF4D82B8"}},
    {L"LookAndFeel\\Text copy selection color", {"colour", L"0x5F6CBFFF"}},
  };
  return table;
}

const Described& OnlineDefaults() {
  // Filled at first use like the options table, as it too contains a generated path.
  static const Described table = {
    {L"General\\Login", {"text", L""}},
    {L"General\\Session", {"secret", L""}},
    {L"General\\First Name", {"text", L""}},
    {L"General\\Last Name", {"text", L""}},
    {L"General\\Optin", {"flag", L"true"}},
    {L"General\\Auto login", {"flag", L"true"}},
    {L"General\\Verify peer", {"flag", L"true"}},
    {L"General\\Mapping path", {"text", GenerateOnlineMappingPath()}},
  };
  return table;
}

const Described kCreatorDefaults = {
    {L"General\\Login", {"text", L""}},
    {L"General\\Optin", {"flag", L"true"}},
    {L"General\\First Name", {"text", L""}},
    {L"General\\Last Name", {"text", L""}},
};

// The stored form of a described value, read from the tree.
std::pair<std::string, std::wstring> StoredAs(const std::wstring& set_node, const std::wstring& path,
                                              const std::string& kind) {
  // The last backslash parts the key from its node: "Forms\TextFieldSize\Width" under "Options" is
  // the key "Width" in the node "Options\Forms\TextFieldSize".
  const auto cut = path.rfind(L'\\');
  auto node = UserNode(set_node + L"\\" + path.substr(0, cut));
  const std::wstring key = path.substr(cut + 1);
  // A secret must not be in the tree at all, so its absence gives the empty text and its presence
  // a marker that matches no expected value. The marker leaves the secret itself out of the
  // failure message.
  if (kind == "secret") return {kind, node->IsValueExists(key) ? L"(in the tree)" : L""};
  // Checked before reading, so a value that was not saved shows up as "(missing)" and cannot be
  // confused with an empty text or a zero.
  if (!node->IsValueExists(key)) return {kind, L"(missing)"};
  // Reals are stored as text, so their spelling is compared exactly: "1.000000", not "1".
  if (kind == "text" || kind == "real") return {kind, node->ValueString(key)};
  const int32_t i = node->ValueInt(key);
  // Flags are stored as integers. Anything but 0 and 1 gets a text of its own, so a 2 is not taken
  // for true.
  if (kind == "flag") return {kind, i == 1 ? L"true" : i == 0 ? L"false" : L"(not 0 or 1)"};
  if (kind == "integer") return {kind, std::to_wstring(i)};
  std::wostringstream os;
  // The cast brings back the unsigned form of the colour: the stored -16711936 becomes 0xFF00FF00.
  os << L"0x" << std::hex << std::uppercase << static_cast<uint32_t>(i);
  return {kind, os.str()};
}

// Expects a cleared store. It compares a new set with the table, checks that constructing it wrote
// nothing, saves it, and then looks at the tree itself, both for each expected value and for keys
// that are not in the table.
template <class Set>
void ExpectDefaultsThenStored(const std::wstring& set_node, const Described& expected) {
  {
    Set fresh;
    EXPECT_EQ(DescribeAll(fresh), expected);
    // Nothing is written until the savers run.
    EXPECT_FALSE(UserNode(set_node)->IsNodeExists());
    // The set has not been changed, so this also shows that a save writes values that still have
    // their defaults.
    fresh.Save();
  }
  size_t stored_keys = 0;
  for (const auto& [path, value] : expected) {
    // For a secret the expected text is always empty, since StoredAs returns that when the tree
    // has no such key.
    EXPECT_EQ(StoredAs(set_node, path, value.first), value.first == "secret" ? std::make_pair(value.first, std::wstring())
                                                                              : value)
        << path;
    if (value.first != "secret") ++stored_keys;
  }
  // No key beyond the table.
  size_t found = 0;
  // A std::function because the lambda calls itself. It adds the number of values in a node and
  // then descends into the children, which is needed for groups such as Forms that have nodes of
  // their own below them.
  std::function<void(const std::wstring&)> count = [&](const std::wstring& path) {
    auto node = UserNode(path);
    found += node->EnumerateChildValues()->count();
    auto children = node->EnumerateChildNodes();
    for (unsigned long i = 0; i < children->count(); ++i) count(path + L"\\" + children->name(i));
  };
  count(set_node);
  // Every expected key was found above, so an equal total leaves no room for an extra one.
  EXPECT_EQ(found, stored_keys);
}

TEST_F(TypedSettingsTest, EveryDefaultOfEveryGroupAndItsStoredForm) {
  ExpectDefaultsThenStored<__TypeSettingOptions>(L"Options", OptionsDefaults());
  ExpectDefaultsThenStored<__TypeSettingOnlineServices>(L"Online Services", OnlineDefaults());
  ExpectDefaultsThenStored<__TypeSettingCreatorUser>(L"Creator User", kCreatorDefaults);
  // Colours are stored as the signed integers with the same bits.
  EXPECT_EQ(UserNode(L"Options\\LookAndFeel")->ValueInt(L"Snap lines color"), -16711936);
  // 0x9FFFFFFF is 2684354559, too large for a signed 32-bit integer; less 4294967296 it is
  // -1610612737.
  EXPECT_EQ(UserNode(L"Options\\LookAndFeel")->ValueInt(L"Image crop transformer area color"), -1610612737);
}

TEST_F(TypedSettingsTest, ApplicationWideUpdatesValueIsTheUserDefault) {
  // The user's tree is empty here, so this 0 takes the place of the built-in default, which is
  // true.
  Settings::AppSettings()->Node(L"Options")->Node(L"General")->ValueInt(L"Allow Automatic Updates", 0);
  {
    // Values are loaded when the set is constructed, so each stored state needs a new object.
    __TypeSettingOptions options;
    EXPECT_FALSE(options.General.AllowAutomaticUpdates.Value());
  }
  // The user's own value now stands beside the application-wide 0, which is still there, and must
  // win over it.
  UserNode(L"Options\\General")->ValueBool(L"Allow Automatic Updates", true);
  __TypeSettingOptions options;
  EXPECT_TRUE(options.General.AllowAutomaticUpdates.Value());
}

// A default made by a call, which counts its calls and can be made to raise.
int g_defaultsMade = 0;
bool g_defaultRaises = false;
std::wstring MakeCountedDefault() {
  // Raises before the counter moves, so a failed attempt uses up no number and the next success is
  // still "made 1".
  if (g_defaultRaises) throw ServiceObjectException(2, L"no default yet", "MakeCountedDefault", __FILE__, __LINE__);
  return L"made " + std::to_wstring(++g_defaultsMade);
}
// A single value that belongs to no set, so it does for itself what a set does for its values: it
// attaches to the node first and then loads from it.
struct MadeText : TypedValue<Text> {
  explicit MadeText(const NodePtr& node) : TypedValue<Text>(L"Made", WhenFirstNeeded(&MakeCountedDefault)) {
    _attach(node);
    Load();
  }
};

// The counter runs through all the blocks below: each text "made N" tells how many defaults had
// been made by then, and the total at the end shows that no block made one unnoticed.
TEST_F(TypedSettingsTest, AMadeDefaultIsMadeOnceAtItsFirstNeedAndOnlyWhenNothingStandsInItsPlace) {
  const auto node = UserNode(L"Options\\Tests");
  g_defaultsMade = 0;
  {
    MadeText value(node);
    // Loading finds nothing stored, yet the default must wait until the value is needed.
    EXPECT_EQ(g_defaultsMade, 0) << "made when loaded";
    g_defaultRaises = true;
    // The exception reaches the reader, and the failure is not remembered: the next read calls the
    // function again and succeeds.
    EXPECT_THROW(value.Value(), ServiceObjectException);
    g_defaultRaises = false;
    EXPECT_EQ(value.Value(), L"made 1");
    // A second call of the function would give "made 2" here.
    EXPECT_EQ(value.Value(), L"made 1");
    // A save writes the default it made.
    value.Save();
    EXPECT_EQ(node->ValueString(L"Made"), L"made 1");
  }
  {
    // A stored value makes the default unnecessary, so the counter stays at 1.
    node->ValueString(L"Made", L"stored");
    MadeText value(node);
    EXPECT_EQ(value.Value(), L"stored");
  }
  {
    // Without this the stored text would be loaded, and the block would not show that a given
    // value alone is enough to avoid the default.
    node->DeleteValue(L"Made");
    MadeText value(node);
    value.Value(L"given");
    EXPECT_EQ(value.Value(), L"given");
    value.Save();
    EXPECT_EQ(node->ValueString(L"Made"), L"given");
    // Saved before it was ever read: the default is made for the save.
    node->DeleteValue(L"Made");
    MadeText unread(node);
    unread.Save();
    // The number is 2 because neither the stored nor the given value called for a default; this
    // save is only the second time one was made.
    EXPECT_EQ(node->ValueString(L"Made"), L"made 2");
  }
  EXPECT_EQ(g_defaultsMade, 2);
}

// Under a C library locale with a decimal comma when the build made one.
struct CommaLocale {
  // LOCPATH tells the C library where to look for locales, so it has to be set before the
  // setlocale call that asks for the German one.
  CommaLocale() {
    ::setenv("LOCPATH", TEST_LOCPATH, 1);
    // With a null name setlocale changes nothing and returns the current locale's name. It is
    // copied into a string, because a later call may overwrite the returned buffer.
    saved = std::setlocale(LC_ALL, nullptr);
    // A locale that cannot be found gives null and leaves the current one in force; the tests
    // check active before they rely on the comma.
    active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  ~CommaLocale() { std::setlocale(LC_ALL, saved.c_str()); }
  std::string saved;
  bool active = false;
};

// Saves a changed set and compares it with a second one built from storage. The description is
// taken before the save, so it holds what the first object had in memory. Secrets take the same
// route, except that they come back from the credential store.
template <class Set>
void ExpectRoundTrip() {
  Described changed;
  {
    Set first;
    ChangeAll(first);
    changed = DescribeAll(first);
    first.Save();
  }
  Set second;
  EXPECT_EQ(DescribeAll(second), changed);
}

TEST_F(TypedSettingsTest, SaveThenReloadRoundTripsEveryValueInAnyLocale) {
  for (bool comma : {false, true}) {
    SCOPED_TRACE(comma ? "decimal comma" : "C locale");
    ClearStore();
    // Held by pointer so that the locale can be set in one pass only and still lasts to the end of
    // that pass, or until a failed ASSERT leaves the test.
    std::unique_ptr<CommaLocale> locale;
    if (comma) {
      locale = std::make_unique<CommaLocale>();
      ASSERT_TRUE(locale->active) << "no decimal-comma locale was made (needs the locales package)";
      // Confirms that the decimal sign really is a comma now; with a point the second pass would
      // only repeat the first.
      ASSERT_STREQ(localeconv()->decimal_point, ",");
    }
    ExpectRoundTrip<__TypeSettingOptions>();
    ExpectRoundTrip<__TypeSettingOnlineServices>();
    ExpectRoundTrip<__TypeSettingCreatorUser>();
    __TypeSettingOptions options;
    options.Layout.Zoom.Value(2.5f);
    options.Snapping.Threshold.Value(-0.25f);
    options.Save();
    // The decimal point stays a point in both passes, since FormatReal uses to_chars, which
    // ignores the locale.
    EXPECT_EQ(UserNode(L"Options\\Layout")->ValueString(L"Zoom value"), L"2.500000");
    EXPECT_EQ(UserNode(L"Options\\Snapping")->ValueString(L"Threshold"), L"-0.250000");
  }
}

// Needs no fixture, as the two functions work on texts alone. All of it runs under the decimal
// comma, to show that ParseReal keeps to its own C locale.
TEST(TypedSettingsReal, TextsThatReadAsNumbers) {
  CommaLocale comma;
  ASSERT_TRUE(comma.active) << "no decimal-comma locale was made (needs the locales package)";
  // Parsing stops at the first character that does not fit, so "7px" gives 7 and "2,5" gives 2.
  // Hexadecimal is read too: "0x1p3" is 1 times 2 to the third, 8, and "0X.8" is 8/16, 0.5. "1e39"
  // is beyond the largest float, about 3.4e38, and gives nothing. The no-break space in the last
  // case is not ASCII, so the text is cut to nothing before its 5.
  const struct {
    const wchar_t* text;
    std::optional<float> value;
  } cases[] = {
      {L"7.500000", 7.5f}, {L"6.5", 6.5f},        {L"  \t 2.5 and more", 2.5f}, {L"7px", 7.0f},
      {L"7.5mm", 7.5f},    {L"-1.5", -1.5f},      {L"+2", 2.0f},              {L"1e2", 100.0f},
      {L"0x1p3", 8.0f},    {L"0X.8", 0.5f},       {L"2,5", 2.0f},             {L"abc", std::nullopt},
      {L"", std::nullopt}, {L"  ", std::nullopt}, {L"1e39", std::nullopt},    {L"-1e39", std::nullopt},
      {L".", std::nullopt}, {L"\u00a05", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseReal(c.text), c.value) << c.text;
  // An infinity that is spelled out is a value and no range error, unlike "1e39" above.
  for (const wchar_t* t : {L"inf", L"INFINITY", L"-Inf"}) EXPECT_TRUE(std::isinf(*ParseReal(t))) << t;
  // NaN is unequal even to itself, so these texts cannot go into the table, which compares with
  // ==.
  for (const wchar_t* t : {L"nan", L"NaN", L" nan(1)"}) EXPECT_TRUE(std::isnan(*ParseReal(t))) << t;
  EXPECT_EQ(FormatReal(5.0f), L"5.000000");
  EXPECT_EQ(FormatReal(0.25f), L"0.250000");
  EXPECT_EQ(FormatReal(-1.5f), L"-1.500000");
  // The nearest float to 0.1 is slightly larger, about 0.1000000015; six decimals round the
  // difference away.
  EXPECT_EQ(FormatReal(0.1f), L"0.100000");
}

// Mixes values stored under the wrong type, texts that are no number, and unusual but valid
// values. The first two kinds must leave the default in place, and the last must replace it.
TEST_F(TypedSettingsTest, StoredValuesThatCannotBeReadKeepWhatTheValueHeld) {
  auto layout = UserNode(L"Options\\Layout");
  // An integer setting stored as text is not converted, even though "3" reads as a number; the
  // default 2 stays.
  layout->ValueString(L"View State", L"3");
  layout->ValueInt(L"Page View", 0);
  // The reverse case: a real is expected as text, so the integer 3 is passed over and the zoom
  // stays 1.
  layout->ValueInt(L"Zoom value", 3);
  layout->ValueString(L"Fullscreen", L"true");
  auto snapping = UserNode(L"Options\\Snapping");
  snapping->ValueString(L"Threshold", L"abc");
  snapping->ValueString(L"Default vertical distance", L"");
  // A trailing unit does no harm, because ParseReal takes the number at the start: 7.5.
  snapping->ValueString(L"Default horizontal distance", L"7.5mm");
  auto look = UserNode(L"Options\\LookAndFeel");
  // 520093696 is 0x1F000000 in decimal.
  look->ValueInt(L"Grid lines color", 520093696);
  look->ValueString(L"Transformer rotate zone radius", L"  6.5");
  // For a text setting the empty string is a value like any other and replaces "Times New Roman".
  // For the real above, the same empty string is no number.
  UserNode(L"Options\\Fonts")->ValueString(L"Default Font Family", L"");
  // Zero must count as stored, not as missing, or the default 4 would come back.
  UserNode(L"Options\\Graphics")->ValueInt(L"The number of deferred render threads", 0);
  // The other form fields have a key "Width" as well, so the check that RadioButtonSize keeps its
  // 15 shows that values are told apart by node.
  UserNode(L"Options\\Forms\\CheckBoxSize")->ValueInt(L"Width", 31);
  UserNode(L"Online Services\\General")->ValueInt(L"Verify peer", 0);

  __TypeSettingOptions options;
  EXPECT_EQ(options.Layout.ViewState.Value(), 2);
  EXPECT_EQ(options.Layout.PageView.Value(), 0);
  EXPECT_EQ(options.Layout.Zoom.Value(), 1.0f);
  EXPECT_FALSE(options.Layout.Fullscreen.Value());
  EXPECT_EQ(options.Snapping.Threshold.Value(), 5.0f);
  EXPECT_EQ(options.Snapping.DistanceVert.Value(), 10.0f);
  EXPECT_EQ(options.Snapping.DistanceHorz.Value(), 7.5f);
  EXPECT_EQ(options.LookAndFeel.GridLinesColor.Value(), 0x1F000000u);
  EXPECT_EQ(options.LookAndFeel.TransformerRotateZoneRadius.Value(), 6.5f);
  EXPECT_EQ(options.Fonts.DefaultFontFamily.Value(), L"");
  EXPECT_EQ(options.Graphics.NumDeferredRenderThreads.Value(), 0);
  EXPECT_EQ(options.Forms.CheckBoxSize.Width.Value(), 31);
  EXPECT_EQ(options.Forms.RadioButtonSize.Width.Value(), 15);
  __TypeSettingOnlineServices online;
  EXPECT_FALSE(online.General.VerifyPeer.Value());

  // The savers stop at the first value that cannot be written.
  try {
    // View State is still stored as text, and writing an integer over it raises the type mismatch
    // that ends the save.
    options.Save();
    ADD_FAILURE() << "a value of another stored type was overwritten";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 3);
    EXPECT_EQ(e.GetMessage(), L"Type mismatch");
  }
  EXPECT_EQ(layout->ValueString(L"View State"), L"3");
  // General is wired before Layout, so its values are already written when the save stops: a
  // failed save leaves the earlier groups stored and does not undo them.
  EXPECT_EQ(UserNode(L"Options\\General")->ValueBool(L"Enable JavaScript execution"), true);
  // Snapping is wired after Layout and is not reached. Reals are stored as text, so no type
  // mismatch would have protected "abc"; the save would have replaced it with "5.000000".
  EXPECT_EQ(snapping->ValueString(L"Threshold"), L"abc");
}

// Joins the raw bytes of all regular files below the test's home, so a secret would be found in
// whichever file it had landed.
std::string EverySettingsFile() {
  std::string all;
  for (const auto& entry : fs::recursive_directory_iterator(kHome))
    if (entry.is_regular_file()) {
      std::stringstream ss;
      // Copies the whole file unchanged, line ends and zero bytes included; an empty file adds
      // nothing.
      ss << std::ifstream(entry.path(), std::ios::binary).rdbuf();
      all += ss.str();
    }
  return all;
}

TEST_F(TypedSettingsTest, SecretsNeverReachTheSettingsFiles) {
  // Plain values left by an earlier version.
  UserNode(L"Options\\Proxy")->ValueString(L"pass", L"old-proxy-word");
  UserNode(L"Online Services\\General")->ValueString(L"Session", L"old-session-token");
  {
    __TypeSettingOptions options;
    __TypeSettingOnlineServices online;
    // SetUp removed the store's entries, so Secret::Read finds none and falls back to the plain
    // value in the tree.
    EXPECT_EQ(options.Proxy.Password.Value(), L"old-proxy-word");
    EXPECT_EQ(online.General.Session.Value(), L"old-session-token");
    // Secret::Write stores the value first and deletes the plain one only when that succeeded, so
    // the secret is never without a copy.
    options.Save();
    online.Save();
  }
  EXPECT_FALSE(UserNode(L"Options\\Proxy")->IsValueExists(L"pass"));
  EXPECT_FALSE(UserNode(L"Online Services\\General")->IsValueExists(L"Session"));
  {
    __TypeSettingOptions options;
    __TypeSettingOnlineServices online;
    // The tree no longer has the plain values, so these new objects can only have got them from
    // the credential store.
    EXPECT_EQ(options.Proxy.Password.Value(), L"old-proxy-word");
    EXPECT_EQ(online.General.Session.Value(), L"old-session-token");
    options.Proxy.Password.Value(L"new-proxy-word");
    options.Save();
  }
  // The entry is named after the node's path and the key.
  EXPECT_EQ(Credentials::ProcessStore().Read(Settings::DefaultPath() + L"\\Options\\Proxy\\pass"),
            std::optional<std::wstring>(L"new-proxy-word"));
  const std::string files = EverySettingsFile();
  // A text known to be in the files must be found first; otherwise the searches below would also
  // succeed on files that were empty or somewhere else.
  EXPECT_NE(files.find("Proxy"), std::string::npos);  // the settings were written here
  for (const char* secret : {"old-proxy-word", "new-proxy-word", "old-session-token"})
    EXPECT_EQ(files.find(secret), std::string::npos) << secret;

  // Signing out: the empty session is kept as no entry at all.
  {
    __TypeSettingOnlineServices online;
    // An empty value is given, not merely left unread, so the save has to replace the token held
    // in the store.
    online.General.Session.Value(L"");
    online.Save();
  }
  __TypeSettingOnlineServices online;
  EXPECT_EQ(online.General.Session.Value(), L"");
  __TypeSettingOptions options;
  // Clearing the session leaves the other set's secret alone.
  EXPECT_EQ(options.Proxy.Password.Value(), L"new-proxy-word");
}

// A secret is read from the store only when asked for; a save in between
// must neither wipe what the store holds nor leave an earlier version's
// plain value in the tree.
TEST_F(TypedSettingsTest, ASecretNeverAskedForSavesAsItWas) {
  // The same name that CredentialName builds: the node's full path, a backslash and the key.
  const std::wstring entry = Settings::DefaultPath() + L"\\Options\\Proxy\\pass";
  UserNode(L"Options\\Proxy")->ValueString(L"pass", L"plain-proxy-word");
  {
    __TypeSettingOptions options;
    // The password was never read through this object, yet the save has to move the plain text
    // into the store.
    options.Save();
  }
  EXPECT_FALSE(UserNode(L"Options\\Proxy")->IsValueExists(L"pass"));
  EXPECT_EQ(Credentials::ProcessStore().Read(entry), std::optional<std::wstring>(L"plain-proxy-word"));
  {
    __TypeSettingOptions options;
    options.Proxy.Username.Value(L"someone");
    // Saves the whole set after a change to a neighbour in the same group; the password is still
    // unread in this object.
    options.Save();
  }
  // Had the save written the unread password as its empty default, the entry would be gone now.
  EXPECT_EQ(Credentials::ProcessStore().Read(entry), std::optional<std::wstring>(L"plain-proxy-word"));
  {
    // Given before it was ever read, the new value is the one kept.
    __TypeSettingOptions options;
    options.Proxy.Password.Value(L"given-proxy-word");
    // The store still holds "plain-proxy-word" at this point, so reading must not fetch it over
    // the value just given.
    EXPECT_EQ(options.Proxy.Password.Value(), L"given-proxy-word");
    options.Save();
  }
  __TypeSettingOptions options;
  EXPECT_EQ(options.Proxy.Password.Value(), L"given-proxy-word");
}

// The fixture is a separate module with the typed settings compiled in. Both sides must still get
// the same objects, or each would save its own values over the other's.
TEST_F(TypedSettingsTest, ModulesShareOneObjectPerSet) {
  void* other = dlopen(ORLO_STAGE_DIR "/tests/fixtures/typed-settings-fixture.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(other, nullptr) << dlerror();
  auto* options = reinterpret_cast<void* (*)()>(dlsym(other, "TypedSettingsFixtureOptions"));
  auto* online = reinterpret_cast<void* (*)()>(dlsym(other, "TypedSettingsFixtureOnline"));
  auto* set_zoom = reinterpret_cast<void (*)(float)>(dlsym(other, "TypedSettingsFixtureSetZoomAndSave"));
  // Ends the test before a symbol that was not found is called through a null pointer.
  ASSERT_TRUE(options && online && set_zoom);

  EXPECT_EQ(options(), __TypeSettingOptions::Instance());
  EXPECT_EQ(online(), __TypeSettingOnlineServices::Instance());
  EXPECT_EQ(__TypeSettingCreatorUser::Instance(), __TypeSettingCreatorUser::Instance());
  set_zoom(3.5f);
  // Nothing is reloaded in between: the new zoom shows here at once because the module changed
  // this very object.
  EXPECT_EQ(__TypeSettingOptions::Instance()->Layout.Zoom.Value(), 3.5f);
  EXPECT_EQ(UserNode(L"Options\\Layout")->ValueString(L"Zoom value"), L"3.500000");
  // The module stays loaded, as the application's modules do.
}

TEST(TypedSettingsInstance, WithoutTheStorageTheFirstCallRaisesTheLookupsError) {
  // The first run only starts this test again through RunCurrentTestInBundle and returns;
  // everything below runs in the child, where InChild is true.
  if (!locale_bundle::InChild()) return locale_bundle::RunCurrentTestInBundle({}, true, {"settings.so"});
  int first = 0;
  try {
    __TypeSettingOptions::Instance();
  } catch (const ServiceObjectException& e) {
    first = e.GetCode();
  }
  // first is still 0 if nothing was raised, so this also catches a call that succeeded. The code
  // must differ from 2 as well, which is what the second call raises: the first one has to pass on
  // the error of the lookup itself.
  EXPECT_NE(first, 0);
  EXPECT_NE(first, 2);
  try {
    // The failed first call left no object behind, and the second reports just that, with the
    // general message that names the set.
    __TypeSettingOptions::Instance();
    ADD_FAILURE() << "an object without storage";
  } catch (const ServiceObjectException& e) {
    EXPECT_EQ(e.GetCode(), 2);
    EXPECT_EQ(e.GetMessage(), L"Fail to get Options singleton instance!");
    EXPECT_EQ(e.GetFunction(), "Instance");
  }
}

}  // namespace
