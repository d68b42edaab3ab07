// The settings file's two readings: the quick one gives exactly the tree of
// the JSON document's reading, or declines and leaves the text to it.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "SettingsStore.h"

namespace settings_store {
namespace {

// The child counts are compared first, so walking both lists with the one end test on a cannot run
// past the end of b. Names must match position by position before the sections below them are
// compared.
bool SameTree(const Section& a, const Section& b) {
  if (a.values != b.values || a.children.size() != b.children.size()) return false;
  for (auto i = a.children.begin(), j = b.children.begin(); i != a.children.end(); ++i, ++j)
    if (i->first != j->first || !SameTree(*i->second, *j->second)) return false;
  return true;
}

// The first member is the type number that also stands in the file: 1 signed, 2 unsigned, 3 text,
// 4 bytes. The members belonging to the other types stay zero or empty.
StoredValue Int(int32_t i) { return {1, i, 0, {}, {}}; }
StoredValue Unsigned(uint32_t u) { return {2, 0, u, {}, {}}; }
StoredValue Text(std::wstring t) { return {3, 0, 0, std::move(t), {}}; }
StoredValue Bytes(std::vector<uint8_t> b) { return {4, 0, 0, {}, std::move(b)}; }

// Every kind of value, names needing escapes, text that is not valid
// Unicode (a lone surrogate) and sections inside sections.
std::unique_ptr<Section> EveryKind() {
  auto root = std::make_unique<Section>();
  // The smallest 32-bit integer is written as a subtraction because 2147483648 does not fit an
  // int, so negating it would not be an int constant.
  root->values[L"int"] = Int(-2147483647 - 1);
  root->values[L"max"] = Int(2147483647);
  root->values[L"unsigned"] = Unsigned(4294967295u);
  // The length of 4 keeps the nul inside the text: a, nul, b and the control character 0x1F.
  root->values[L"quote \" slash \\ tab \t nul"] = Text(std::wstring(L"a\0b\x1f", 4));
  // The text sits on the edges of UTF-8: U+10FFFF is the last code point, U+07FF the last of two
  // bytes and U+0800 the first of three.
  root->values[L"\u00e9\u4e2d\U0001F600"] = Text(L"\U0010FFFF\u07ff\u0800");
  root->values[L"lone"] = Text(std::wstring(1, wchar_t(0xD800)) + L"x");
  root->values[L"bytes"] = Bytes({0x00, 0xab, 0xff});
  root->values[L"no bytes"] = Bytes({});
  root->values[L""] = Text(L"");
  auto* child = (root->children[L"Orlo PDF"] = std::make_unique<Section>()).get();
  child->values[L"Size"] = Int(12);
  // A name placed directly into the tree may contain a backslash. In a path the same character
  // would cut it into two names.
  auto* deeper = (child->children[L"Recent \\ Files"] = std::make_unique<Section>()).get();
  deeper->values[L"Path"] = Text(L"/home/u/a \"b\".pdf");
  child->children[L"empty"] = std::make_unique<Section>();
  return root;
}

// Both readings are compared with the tree that was written and not just with each other, so an
// error they shared would still show.
TEST(SettingsStoreParse, TheWrittenFileReadsQuicklyAsItWasWritten) {
  const auto root = EveryKind();
  const std::string text = Serialize(*root);
  const auto quick = ParseQuickly(text);
  ASSERT_NE(quick, nullptr) << text;
  EXPECT_TRUE(SameTree(*quick, *root));
  EXPECT_TRUE(SameTree(*ParseFully(text), *root));
  // Without the writer's white space, the same.
  const auto compact = ParseQuickly(
      "{\"format\":\"OrloPDF settings\",\"version\":1,\"values\":[{\"key\":\"a\",\"type\":2,\"value\":7}],"
      "\"sections\":[{\"name\":\"s\",\"values\":[],\"sections\":[]}]}");
  ASSERT_NE(compact, nullptr);
  EXPECT_EQ(compact->values.at(L"a"), Unsigned(7));
  EXPECT_EQ(compact->children.count(L"s"), 1u);
}

// Each text either reads quickly to the JSON document's tree or is declined;
// where the quick reading is sure it must agree, and a damaged text must
// never read quickly.
TEST(SettingsStoreParse, TheQuickReadingAgreesOrDeclines) {
  // The section list comes before the values, so a case only has to add its values and the closing
  // brackets.
  const std::string head = "{\"format\":\"OrloPDF settings\",\"version\":1,\"sections\":[],\"values\":[";
  const auto file = [&](const std::string& values) { return head + values + "]}"; };
  // Type and value are pasted in as raw JSON, so a text case has to bring its own quotes. one("1",
  // "-0") ends in {"key":"k","type":1,"value":-0}]}.
  const auto one = [&](const std::string& type, const std::string& value) {
    return file("{\"key\":\"k\",\"type\":" + type + ",\"value\":" + value + "}");
  };
  // kQuick needs a tree from both readings. kDeclinedButValid needs null from the quick one and a
  // tree from the full one. kDamaged needs null from the quick one and an exception from the full
  // one. The limits depend on the type: 2147483648 is one too many for type 1, and -0 is accepted
  // for type 1 but not for type 2.
  enum Expect { kQuick, kDeclinedButValid, kDamaged };
  struct Case {
    const char* what;
    std::string text;
    Expect expect;
  } const cases[] = {
      {"escapes", one("3", "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\u0000\""), kQuick},
      {"raw UTF-8", one("3", "\"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\""), kQuick},
      {"character codes", one("3", "[55296, 0, 4294967295]"), kQuick},
      {"negative zero as an integer", one("1", "-0"), kQuick},
      {"the same key twice (the last wins)", file("{\"key\":\"k\",\"type\":1,\"value\":1},"
                                                  "{\"key\":\"k\",\"type\":1,\"value\":2}"),
       kQuick},
      {"members in another order", file("{\"value\":5,\"type\":1,\"key\":\"k\"}"), kQuick},
      {"an escaped surrogate pair", one("3", "\"\\ud83d\\ude00\""), kDeclinedButValid},
      {"an unknown member", file("{\"key\":\"k\",\"type\":1,\"value\":1,\"note\":null}"), kDeclinedButValid},
      {"a member twice", file("{\"key\":\"k\",\"key\":\"j\",\"type\":1,\"value\":1}"), kDeclinedButValid},
      {"a byte order mark", "\xef\xbb\xbf" + one("1", "1"), kDeclinedButValid},
      {"19 digits", one("1", "1000000000000000000"), kDamaged},
      {"a leading zero", one("1", "01"), kDamaged},
      {"a fraction", one("1", "1.0"), kDamaged},
      {"an exponent", one("1", "1e2"), kDamaged},
      {"out of range", one("1", "2147483648"), kDamaged},
      {"negative unsigned", one("2", "-0"), kDamaged},
      {"unsigned out of range", one("2", "4294967296"), kDamaged},
      {"a code out of range", one("3", "[4294967296]"), kDamaged},
      {"a negative code", one("3", "[-1]"), kDamaged},
      {"odd hexadecimal", one("4", "\"abc\""), kDamaged},
      {"not hexadecimal", one("4", "\"zz\""), kDamaged},
      {"an unknown type", one("5", "1"), kDamaged},
      {"a type of zero", one("0", "1"), kDamaged},
      {"a text as an integer", one("1", "\"1\""), kDamaged},
      {"overlong UTF-8", one("3", "\"\xc0\xaf\""), kDamaged},
      {"an encoded surrogate", one("3", "\"\xed\xa0\x80\""), kDamaged},
      {"past U+10FFFF", one("3", "\"\xf4\x90\x80\x80\""), kDamaged},
      {"a cut sequence", one("3", "\"\xe4\xb8\""), kDamaged},
      {"a lone escaped surrogate", one("3", "\"\\ud800\""), kDamaged},
      {"a raw control character", one("3", "\"a\x01\""), kDamaged},
      {"an unknown escape", one("3", "\"\\x41\""), kDamaged},
      {"trailing text", one("1", "1") + " x", kDamaged},
      {"a missing value", file("{\"key\":\"k\",\"type\":1}"), kDamaged},
      {"a missing section list", "{\"format\":\"OrloPDF settings\",\"version\":1,\"values\":[]}", kDamaged},
      {"another format", "{\"format\":\"Other\",\"version\":1,\"values\":[],\"sections\":[]}", kDamaged},
      {"another version", "{\"format\":\"OrloPDF settings\",\"version\":2,\"values\":[],\"sections\":[]}", kDamaged},
      {"a trailing comma", file("{\"key\":\"k\",\"type\":1,\"value\":1},"), kDamaged},
      {"cut short", one("1", "1").substr(0, 40), kDamaged},
      {"empty", "", kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The quick reading stands outside the try block: it has to decline by returning null, and an
    // exception from it fails the test.
    const auto quick = ParseQuickly(c.text);
    std::unique_ptr<Section> full;
    std::string error;
    try {
      full = ParseFully(c.text);
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    switch (c.expect) {
      case kQuick:
        ASSERT_NE(quick, nullptr);
        ASSERT_NE(full, nullptr) << error;
        EXPECT_TRUE(SameTree(*quick, *full));
        break;
      case kDeclinedButValid:
        EXPECT_EQ(quick, nullptr);
        EXPECT_NE(full, nullptr) << error;
        // Parse must still deliver a tree here, which it cannot get from the quick reading.
        EXPECT_NE(Parse(c.text), nullptr);
        break;
      case kDamaged:
        EXPECT_EQ(quick, nullptr);
        EXPECT_EQ(full, nullptr);
        // An empty error would mean that the full reading returned null without saying why.
        EXPECT_FALSE(error.empty());
        EXPECT_THROW(Parse(c.text), std::runtime_error);
        break;
    }
  }
}

// Sections as deep as may be stored read quickly; deeper ones go to the JSON
// document, which refuses what is nested too deeply.
TEST(SettingsStoreParse, DeepSections) {
  // Builds a chain of depth sections, each named s, with one value in the last. nested(2) puts v
  // into s\s.
  const auto nested = [](size_t depth) {
    auto root = std::make_unique<Section>();
    Section* s = root.get();
    for (size_t i = 0; i < depth; ++i) s = (s->children[L"s"] = std::make_unique<Section>()).get();
    s->values[L"v"] = Int(1);
    return root;
  };
  const auto deepest = nested(kMaxSectionDepth);
  const auto quick = ParseQuickly(Serialize(*deepest));
  ASSERT_NE(quick, nullptr);
  EXPECT_TRUE(SameTree(*quick, *deepest));
  // One level past the limit, the quick reading declines but the full one still returns the
  // complete tree, so kMaxSectionDepth does not bound what ParseFully accepts.
  const std::string deeper = Serialize(*nested(kMaxSectionDepth + 1));
  EXPECT_EQ(ParseQuickly(deeper), nullptr);
  EXPECT_TRUE(SameTree(*ParseFully(deeper), *nested(kMaxSectionDepth + 1)));
}

// A path is found name by name as SplitSection cuts it, empty names
// included; past kMaxSectionDepth names nothing is found, as nothing can be
// written there.
TEST(SettingsStoreSections, FoundAlongThePathAsSplit) {
  // Empty names exist below the root and below A, so paths with a leading or trailing backslash
  // have something to find. "A\" is cut into A and an empty name and gives aEmpty; "\" is two
  // empty names and finds nothing, because rootEmpty has no empty child.
  Section root;
  Section* a = (root.children[L"A"] = std::make_unique<Section>()).get();
  Section* b = (a->children[L"B"] = std::make_unique<Section>()).get();
  Section* aEmpty = (a->children[L""] = std::make_unique<Section>()).get();
  Section* rootEmpty = (root.children[L""] = std::make_unique<Section>()).get();
  Section* underEmpty = (rootEmpty->children[L"A"] = std::make_unique<Section>()).get();
  const struct {
    const wchar_t* path;
    const Section* found;
  } cases[] = {
      {L"", &root},       {L"A", a},          {L"A\\B", b},        {L"A\\", aEmpty},  {L"\\A", underEmpty},
      {L"\\", nullptr}, {L"A\\C", nullptr}, {L"B", nullptr},     {L"A\\B\\", nullptr}, {L"a", nullptr},
      {L"A\\B\\C", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(FindSection(root, c.path), c.found) << c.path;
  // A null path finds nothing, unlike the empty path, which stands for the root.
  EXPECT_EQ(FindSection(root, nullptr), nullptr);

  Section deep;
  Section* s = &deep;
  std::wstring path;
  // The loop makes one section more than the limit, so the last path names a section that is
  // really in the tree and still must not be found.
  for (size_t i = 0; i <= kMaxSectionDepth; ++i) {
    s = (s->children[L"s"] = std::make_unique<Section>()).get();
    path += i ? L"\\s" : L"s";
    const Section* found = FindSection(deep, path.c_str());
    // Shorter paths are passed over; the checks run for exactly kMaxSectionDepth names and for one
    // more.
    if (i + 1 < kMaxSectionDepth) continue;
    EXPECT_EQ(found, i + 1 == kMaxSectionDepth ? s : nullptr) << i + 1 << " names";
    // SplitSection has to draw the line at the same depth, with an empty optional for the longer
    // path.
    EXPECT_EQ(SplitSection(path.c_str()).has_value(), i + 1 == kMaxSectionDepth);
  }
}

}  // namespace
}  // namespace settings_store
