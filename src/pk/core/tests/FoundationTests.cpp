// The foundation helpers, notices, defaults, classes by name, the XML event
// parser and reachability.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pk/ClassRegistry.h"
#include "pk/Foundation.h"
#include "pk/Geometry.h"
#include "pk/NotificationCenter.h"
#include "pk/Reachability.h"
#include "pk/UserDefaults.h"
#include "pk/Value.h"
#include "pk/XmlParser.h"

namespace {

namespace fs = std::filesystem;
using namespace pk;

// Makes a new, empty directory for one test, which removes it at its end. On failure the test is
// marked failed and the path comes back empty.
fs::path TempDir(const char* tag) {
  std::string pattern = (fs::temp_directory_path() / (std::string("pk-") + tag + "-XXXXXX")).string();
  // mkdtemp writes the final name over the X's in place, so it needs the string's own writable
  // buffer.
  const char* made = mkdtemp(pattern.data());
  EXPECT_NE(made, nullptr);
  return made ? fs::path(made) : fs::path();
}

// ---- scanner and formatting ----

TEST(Foundation, ScannerTable) {
  // The value counts only where scanned is true. Numbers outside int are clamped, not refused:
  // 99999999999 scans as INT_MAX. Blanks after the number do not keep the scanner from its end, so
  // "  -7  " is at the end while "12a" is not.
  struct Case {
    const char* text;
    bool scanned;
    int value;
    bool atEnd;
  } cases[] = {
      {"12", true, 12, true},          {" 12", true, 12, true},      {"12a", true, 12, false},
      {"", false, 0, true},            {"99999999999", true, INT_MAX, true}, {"-99999999999", true, INT_MIN, true},
      {"  -7  ", true, -7, true},      {"+", false, 0, false},       {"a12", false, 0, false},
  };
  for (const Case& c : cases) {
    Scanner s(c.text);
    int v = 0;
    EXPECT_EQ(s.ScanInt(&v), c.scanned) << '"' << c.text << '"';
    if (c.scanned) {
      EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    }
    EXPECT_EQ(s.IsAtEnd(), c.atEnd) << '"' << c.text << '"';
  }
}

TEST(Foundation, FormatNeverReadsPastItsArguments) {
  ui::Ref<Value> point = Value::WithPoint({1.5, 2});
  EXPECT_EQ(Format("%d of %u: %@", {3LL, 10ULL, point.get()}), "3 of 10: {1.5, 2}");
  EXPECT_EQ(Format("%0.2d-%0.2d", {3LL, 25LL}), "03-25");
  // Three directives, one argument: the two without an argument print nothing, and only the blanks
  // and words around them stay.
  EXPECT_EQ(Format("%@ and %@ and %d%%", {std::string("one")}), "one and  and %");
  EXPECT_EQ(Format("%s %d %u %@ %f", {}), "    ");
  // A null object that was passed prints "(null)", unlike a missing argument, which prints
  // nothing. The cast gives the bare null the type of an object pointer.
  EXPECT_EQ(Format("%@", {static_cast<const ui::Object*>(nullptr)}), "(null)");
  EXPECT_EQ(Format("100%", {}), "100%");
  ui::Ref<Error> e = Error::Create(kPosixErrorDomain, 2, "No such file");
  EXPECT_EQ(Format("%@", {e.get()}), "Error Domain=NSPOSIXErrorDomain Code=2 \"No such file\"");
  // A width that would not fit the number buffer is refused, not overrun.
  EXPECT_EQ(Format("%99999999999d|", {1LL}), "|");
}

TEST(Foundation, GeometryValuesAndHash) {
  EXPECT_TRUE(EqualRects(kZeroRect, Rect{}));
  EXPECT_TRUE(IsNullRect(kNullRect));
  EXPECT_FALSE(IsNullRect(kZeroRect));
  const Rect r{{10, 20}, {30, 40}};
  // The lower edges belong to the rectangle and the upper ones do not. Here x runs from 10 up to
  // but not including 10 + 30 = 40, and y from 20 up to 20 + 40 = 60.
  EXPECT_TRUE(PointInRect({10, 20}, r));
  EXPECT_FALSE(PointInRect({40, 30}, r));  // right edge
  EXPECT_FALSE(PointInRect({20, 60}, r));  // top edge
  // An empty rectangle contains no point, not even its own origin.
  EXPECT_FALSE(PointInRect({0, 0}, kZeroRect));
  EXPECT_FALSE(EqualRects(r, Rect{{10, 20}, {30, 41}}));
  EXPECT_EQ(Value::WithRange({})->RangeValue(), (Range{0, 0}));
  // The null value answers with kNotFound, so it can be told from a real empty range at 0.
  EXPECT_EQ(Value::Null()->RangeValue(), (Range{kNotFound, 0}));
  EXPECT_EQ(Value::WithRect(r)->RectValue(), r);

  // Wide and UTF-8 spellings of one path must hash alike. The clef lies beyond U+FFFF, so it takes
  // two units where wchar_t has 16 bits and four bytes in UTF-8.
  EXPECT_EQ(StringHash(std::wstring_view(L"/tmp/ä€𝄞.pdf")), StringHash(std::string_view("/tmp/ä€𝄞.pdf")));
  EXPECT_NE(StringHash(std::string_view("a.pdf")), StringHash(std::string_view("b.pdf")));
  // A byte that is not valid UTF-8 still counts towards the hash; it is not dropped as if the
  // string were empty.
  EXPECT_NE(StringHash(std::string_view("\xff")), StringHash(std::string_view("")));
}

TEST(Foundation, PlatformFacts) {
  EXPECT_GT(std::floor(kAppKitVersionNumber), 1265);
  EXPECT_GE(kFoundationVersionNumber, 833.1);
  EXPECT_EQ(UbiquityContainerPath(""), "");
  EXPECT_FALSE(HasUbiquityIdentity());
  EXPECT_FALSE(FullUserName().empty());
  try {
    throw Exception(kInvalidArgumentException, "bad index");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "NSInvalidArgumentException: bad index");
  }
}

TEST(Foundation, Reachability) {
  // A probe replaces the machine's answer, so both results can be checked with or without a
  // network. Passing nullptr below takes it out again.
  SetReachabilityProbe([] { return false; });
  EXPECT_FALSE(IsNetworkReachable());
  SetReachabilityProbe([] { return true; });
  EXPECT_TRUE(IsNetworkReachable());
  SetReachabilityProbe(nullptr);
  IsNetworkReachable();  // the machine's own answer, whatever it is
}

// ---- notices ----

struct Observer {
  // Imp is a plain function and cannot capture, so the test points this at its own vector before
  // it posts.
  static std::vector<std::string>* seen;
  static void Imp(ui::Object*, ui::Invocation& inv) {
    // The argument is stored as a ui::Object*, and any_cast matches the exact type only. It is
    // therefore taken out as that first and then cast down.
    auto* n = static_cast<Notification*>(std::any_cast<ui::Object*>(inv.GetArgument(2)));
    seen->push_back("selector:" + n->Name());
  }
};
std::vector<std::string>* Observer::seen = nullptr;

TEST(Notices, OnlyMatchingObserversGetTheNoticeWithItsDictionary) {
  NotificationCenter center;
  static const ui::Class cls("Watcher", ui::Object::RootClass(),
                             {{ui::Selector("changed:"), "v@:@", &Observer::Imp}});
  auto* sender = new ui::Object();
  auto* other = new ui::Object();
  auto* observer = new ui::Object(&cls);
  std::vector<std::string> seen;
  Observer::seen = &seen;
  ui::Ref<Dictionary> nested = Dictionary::Create();
  nested->Set("flag", true);
  ui::Ref<Dictionary> info = Dictionary::Create();
  info->Set("deltaX", 1.5);
  info->Set("count", 3LL);
  info->Set("name", std::string("page"));
  info->Set("rect", Rect{{1, 2}, {3, 4}});
  info->Set("range", Range{kNotFound, 0});
  info->Set("point", Point{5, 6});
  info->Set("nested", nested);

  // The four observers differ in what they filter on: name and sender, name alone, sender alone,
  // and nothing. An empty name or a null sender matches all.
  center.AddObserver(observer, ui::Selector("changed:"), "Scrolled", sender);
  auto byName = center.AddObserver("Scrolled", nullptr, [&](const Notification& n) {
    seen.push_back("name:" + n.Name());
    ASSERT_NE(n.UserInfo(), nullptr);
    // The observer gets the very dictionary that was posted, not a copy.
    EXPECT_EQ(n.UserInfo(), info.get());
    EXPECT_EQ(n.UserInfo()->Number("deltaX"), 1.5);
    EXPECT_EQ(n.UserInfo()->Integer("count"), 3);
    EXPECT_EQ(n.UserInfo()->Text("name"), "page");
    EXPECT_EQ(n.UserInfo()->RectAt("rect"), (Rect{{1, 2}, {3, 4}}));
    EXPECT_EQ(n.UserInfo()->RangeAt("range"), (Range{kNotFound, 0}));
    EXPECT_EQ(n.UserInfo()->PointAt("point"), (Point{5, 6}));
    ASSERT_NE(n.UserInfo()->DictionaryAt("nested"), nullptr);
    EXPECT_EQ(n.UserInfo()->DictionaryAt("nested")->Bool("flag"), true);
  });
  auto bySender = center.AddObserver("", other, [&](const Notification& n) { seen.push_back("other:" + n.Name()); });
  auto any = center.AddObserver("", nullptr, [&](const Notification& n) { seen.push_back("any:" + n.Name()); });

  center.Post("Scrolled", sender, info.get());
  center.Post("Scrolled", other, info.get());
  center.Post("Closed", other);
  // Observers are called in the order they were added. The first post reaches all but the one
  // bound to other, the second all but the one bound to sender. The third has another name, so
  // only the last two hear it.
  EXPECT_EQ(seen, (std::vector<std::string>{"selector:Scrolled", "name:Scrolled", "any:Scrolled", "name:Scrolled",
                                            "other:Scrolled", "any:Scrolled", "other:Closed", "any:Closed"}));
  seen.clear();
  // An observer with a selector is removed by its object, one with a callback by its token.
  center.RemoveObserver(observer);
  center.RemoveObserver(byName);
  center.RemoveObserver(bySender);
  center.RemoveObserver(any);
  center.Post("Scrolled", sender, info.get());
  EXPECT_TRUE(seen.empty());
  observer->Release();
  sender->Release();
  other->Release();
}

TEST(Notices, RemovalInsideACallbackAndAThrowingObserver) {
  NotificationCenter center;
  std::vector<std::string> seen;
  std::vector<std::string> lines;
  SetLogSink([&](const std::string& l) { lines.push_back(l); });
  // Declared before first so that the first callback can refer to it. Both tokens are captured by
  // reference and read only during a post, when they have their final values.
  NotificationCenter::Token second = 0;
  NotificationCenter::Token first = center.AddObserver("N", nullptr, [&](const Notification&) {
    seen.push_back("first");
    // The callback removes itself while it is running, and then an observer whose turn in this
    // same post is still to come. That one must be skipped.
    center.RemoveObserver(first);
    center.RemoveObserver(second);
  });
  second = center.AddObserver("N", nullptr, [&](const Notification&) { seen.push_back("second"); });
  auto thrower = center.AddObserver("N", nullptr, [&](const Notification&) {
    seen.push_back("thrower");
    throw std::runtime_error("observer broke");
  });
  auto last = center.AddObserver("N", nullptr, [&](const Notification&) { seen.push_back("last"); });
  center.Post("N", nullptr);
  center.Post("N", nullptr);
  SetLogSink(nullptr);
  // In the first post "second" is missing, because it was removed before its turn. "last" runs in
  // both posts although the observer before it throws.
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "thrower", "last", "thrower", "last"}));
  // One line for each throw, and the thrower runs in both posts.
  EXPECT_EQ(lines.size(), 2u);
  center.RemoveObserver(thrower);
  center.RemoveObserver(last);
}

// ---- defaults ----

TEST(Defaults, SurviveARestart) {
  const fs::path dir = TempDir("defaults");
  ui::Ref<Dictionary> toolbar = Dictionary::Create();
  toolbar->Set("displayMode", 2LL);
  toolbar->Set("isVisible", true);
  {
    // The inner scope ends this object before another one opens the same file, so what is read
    // below has come from disk.
    UserDefaults d(dir.string(), "defaults.json");
    d.SetBool("useCloud", true);
    d.SetInteger("count", 42);
    d.SetDouble("zoom", 1.25);
    d.SetString("name", "Grüße");
    d.SetStringArray("items", {"open", "save", "print"});
    d.SetDictionary("NSToolbar Configuration _Orlo_PDF_Toolbar_", *toolbar);
    d.SetString("gone", "x");
    d.Remove("gone");
  }
  UserDefaults d(dir.string(), "defaults.json");
  EXPECT_EQ(d.Bool("useCloud"), true);
  EXPECT_EQ(d.Integer("count"), 42);
  EXPECT_EQ(d.Double("zoom"), 1.25);
  // An integer can also be read as a double, but not as a string, as the check on the same key
  // further down shows.
  EXPECT_EQ(d.Double("count"), 42.0);
  EXPECT_EQ(d.String("name"), "Grüße");
  EXPECT_EQ(d.StringArray("items"), (std::vector<std::string>{"open", "save", "print"}));
  ui::Ref<Dictionary> read = d.DictionaryValue("NSToolbar Configuration _Orlo_PDF_Toolbar_");
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->IsEqual(*toolbar));
  EXPECT_FALSE(d.Has("gone"));
  EXPECT_EQ(d.String("count"), std::nullopt);  // another kind
  // Only the owner may read or write the file. The mask leaves just the nine permission bits to
  // compare.
  EXPECT_EQ(fs::status(d.FilePath()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  fs::remove_all(dir);
}

TEST(Defaults, DamagedFilesAreMovedAsideAndReadAsAbsent) {
  // JSON allows blanks after the value, so the case that ends in these 17 MiB is well-formed and
  // can be turned down for its size alone.
  const std::string huge(17u << 20, ' ');
  const std::string cases[] = {
      "{\"format\": \"OrloPDF defaults\", \"version\": 1, \"values\": {\"a\": {\"bool\": tr",  // truncated
      "not json at all",
      "{\"format\": \"something else\", \"version\": 1}",
      "{\"format\": \"OrloPDF defaults\", \"version\": 1, \"values\": {\"a\": {\"bool\": 3}}}",  // wrong kind
      std::string(200, '[') + std::string(200, ']'),
      "{\"format\": \"OrloPDF defaults\", \"version\": 1, \"values\": {}}" + huge,
  };
  for (const std::string& text : cases) {
    // A directory for each case, so that the count of files moved aside starts at zero.
    const fs::path dir = TempDir("damaged");
    std::ofstream(dir / "defaults.json", std::ios::binary) << text;
    std::vector<std::string> lines;
    SetLogSink([&](const std::string& l) { lines.push_back(l); });
    UserDefaults d(dir.string(), "defaults.json");
    EXPECT_FALSE(d.Has("a")) << text.substr(0, 40);
    EXPECT_FALSE(d.Bool("a").has_value());
    SetLogSink(nullptr);
    // Two reads, one line: the damage is reported once, not at each access.
    EXPECT_EQ(lines.size(), 1u) << text.substr(0, 40);
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
      // rfind with position 0 looks at the start of the name only, so this is a prefix test.
      if (entry.path().filename().string().rfind("defaults.json.damaged-", 0) == 0) ++aside;
    }
    EXPECT_EQ(aside, 1) << text.substr(0, 40);
    // The defaults work again from empty, and the new file reads back.
    d.SetInteger("b", 7);
    // The first object is still alive here, so SetInteger must have written the file already and
    // not left it to the destructor.
    UserDefaults again(dir.string(), "defaults.json");
    EXPECT_EQ(again.Integer("b"), 7);
    fs::remove_all(dir);
  }
}

// ---- classes by name ----

void SayHello(ui::Object*, ui::Invocation& inv) { inv.SetReturnValue(std::string("hello")); }
// Each of these implementations returns its own word, so a result shows which one ran.
void SayGoodbye(ui::Object*, ui::Invocation& inv) { inv.SetReturnValue(std::string("goodbye")); }
void MakeDefault(ui::Object*, ui::Invocation& inv) { inv.SetReturnValue(std::string("default")); }
void MakeCustom(ui::Object*, ui::Invocation& inv) { inv.SetReturnValue(std::string("custom")); }

TEST(Classes, ByNameAndReplacedMethods) {
  ClassRegistry registry;
  // The classes are static because the factories below capture nothing and still name them.
  static const ui::Class greeter("Greeter", ui::Object::RootClass(),
                                 {{ui::Selector("greet"), "@@:", &SayHello}});
  static const ui::Class custom("CustomGreeter", ui::Object::RootClass(),
                                {{ui::Selector("farewell"), "@@:", &SayGoodbye}});
  // The last list holds class methods, kept apart from the instance methods given to the class
  // itself. Adopt takes over the reference that new starts with, so the object is not counted
  // twice.
  ASSERT_TRUE(registry.Register(&greeter, [] { return ui::Ref<ui::Object>::Adopt(new ui::Object(&greeter)); },
                                {{ui::Selector("make"), "@@:", &MakeDefault}}));
  ASSERT_TRUE(registry.Register(&custom, [] { return ui::Ref<ui::Object>::Adopt(new ui::Object(&custom)); },
                                {{ui::Selector("makeCustom"), "@@:", &MakeCustom}}));
  EXPECT_FALSE(registry.Register(&greeter, nullptr));  // one class per name
  EXPECT_TRUE(registry.Has("Greeter"));
  EXPECT_FALSE(registry.Has("Nobody"));
  EXPECT_FALSE(registry.Create("Nobody"));

  ui::Ref<ui::Object> g = registry.Create("Greeter");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->GetClass(), &greeter);
  // The any_cast throws if the method set no string, so a missing result cannot pass for an empty
  // one.
  auto send = [](ui::Object* o, const char* sel) {
    ui::Ref<ui::Invocation> inv = ui::Invocation::WithTarget(o, ui::Selector(sel));
    inv->Invoke();
    return std::any_cast<std::string>(inv->ReturnValue());
  };
  auto sendClass = [&](const char* cls, const char* sel) {
    // The class and selector given here only serve to build the invocation. The selector is
    // replaced on the next line, and the registry finds the class by the name in cls.
    ui::Ref<ui::Invocation> inv = ui::Invocation::WithClass(&greeter, ui::Selector("greet"));
    inv->SetSelector(ui::Selector(sel));
    registry.InvokeClassMethod(cls, *inv);
    return std::any_cast<std::string>(inv->ReturnValue());
  };
  EXPECT_EQ(send(g.get(), "greet"), "hello");
  EXPECT_EQ(sendClass("Greeter", "make"), "default");

  EXPECT_TRUE(registry.ReplaceInstanceMethod("Greeter", ui::Selector("greet"), "CustomGreeter",
                                             ui::Selector("farewell")));
  // The object was made before the replacement and still answers with the new method, so the
  // lookup goes through the class at each call.
  EXPECT_EQ(send(g.get(), "greet"), "goodbye");
  EXPECT_TRUE(registry.ReplaceClassMethod("Greeter", ui::Selector("make"), "CustomGreeter",
                                          ui::Selector("makeCustom")));
  EXPECT_EQ(sendClass("Greeter", "make"), "custom");
  // A replacement needs an existing method in an existing class. A missing selector and an unknown
  // class name both give false.
  EXPECT_FALSE(registry.ReplaceInstanceMethod("Greeter", ui::Selector("missing"), "CustomGreeter",
                                              ui::Selector("farewell")));
  EXPECT_FALSE(registry.ReplaceInstanceMethod("Nobody", ui::Selector("greet"), "CustomGreeter",
                                              ui::Selector("farewell")));
  // A failed any_cast would throw std::bad_any_cast, which is no logic_error, so the exception
  // expected here comes from the dispatch.
  EXPECT_THROW(sendClass("Greeter", "nothing"), std::logic_error);
  // Put back for the other tests of this process.
  greeter.SetInstanceMethodImplementation(ui::Selector("greet"), &SayHello);
}

// ---- XML ----

struct Collector : XmlParserDelegate {
  std::vector<std::string> tags;
  void DidStartElement(const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& attributes) override {
    std::string t = name;
    // Flattens a tag to "name key=value key=value" with the attributes in the order received, so
    // that a whole tag compares as one string.
    for (const auto& [k, v] : attributes) t += " " + k + "=" + v;
    tags.push_back(t);
  }
};

TEST(Xml, StartTagsAtAnyDepthWithTheirAttributes) {
  Collector c;
  XmlParser p(&c);
  ASSERT_TRUE(p.ParseData("<?xml version=\"1.0\"?><Root><a><b><LocalizationElement key=\"Open\" value=\"&lt;&amp;&#233;\"/>"
                          "</b></a><x:y xmlns:x=\"urn:x\" x:k=\"v\"/></Root>"))
      << p.Error();
  // The ampersand arrives as a plain character, with no "&#38;" left over from the library.
  // Prefixes stay on element and attribute names, and the xmlns:x declaration is not listed as an
  // attribute.
  EXPECT_EQ(c.tags, (std::vector<std::string>{"Root", "a", "b", "LocalizationElement key=Open value=<&é",
                                              "x:y x:k=v"}));
}

TEST(Xml, ExternalEntitiesAreNeverReadAndLimitsHold) {
  const fs::path dir = TempDir("xml");
  // Read, the entity would hand out a start tag of its own.
  const fs::path secret = dir / "secret.xml";
  std::ofstream(secret) << "<leaked/>";
  const fs::path dtd = dir / "outer.dtd";
  // If this subset were loaded, r would gain the default attribute a="FROMDTD".
  std::ofstream(dtd) << "<!ELEMENT r ANY><!ATTLIST r a CDATA \"FROMDTD\">";
  {
    Collector c;
    XmlParser p(&c);
    const std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"" + dtd.string() +
                            "\" [<!ENTITY x SYSTEM \"file://" + secret.string() + "\">]><r k=\"v\">&x;<s/></r>";
    // The result is not checked, since the test is about what reaches the delegate and not whether
    // such a document passes.
    p.ParseData(doc);
    for (const auto& t : c.tags) {
      EXPECT_EQ(t.find("leaked"), std::string::npos);
      EXPECT_EQ(t.find("FROMDTD"), std::string::npos);  // the external subset was not loaded
    }
    // Without a tag the loop above would have checked nothing.
    ASSERT_FALSE(c.tags.empty());
    EXPECT_EQ(c.tags[0], "r k=v");
  }
  {
    // Nested entities: never expanded.
    std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">";
    // Each entity holds the one before it ten times. From 10 characters in a, k would grow to
    // 10^11 if it were expanded, and it is used in an attribute and in the content.
    for (char e = 'b'; e <= 'k'; ++e) {
      doc += std::string("<!ENTITY ") + e + " \"";
      for (int i = 0; i < 10; ++i) doc += std::string("&") + static_cast<char>(e - 1) + ";";
      doc += "\">";
    }
    doc += "]><r v=\"&k;\">&k;</r>";
    Collector c;
    XmlParser p(&c);
    p.ParseData(doc);
    for (const auto& t : c.tags) EXPECT_LT(t.size(), 1000u);
  }
  {
    // Nesting 100,000 deep ends with an error.
    std::string doc;
    for (int i = 0; i < 100000; ++i) doc += "<a>";
    for (int i = 0; i < 100000; ++i) doc += "</a>";
    Collector c;
    XmlParser p(&c);
    EXPECT_FALSE(p.ParseData(doc));
    EXPECT_FALSE(p.Error().empty());
    // The handler's own depth limit lets at most 256 start tags through; this bound is much
    // looser.
    EXPECT_LT(c.tags.size(), 100000u);
  }
  {
    Collector c;
    XmlParser p(&c);
    EXPECT_FALSE(p.ParseData("<a><b></a>"));
    EXPECT_FALSE(p.ParseFile((dir / "missing.xml").string()));
    // The parser is used again after a failure, and the message must be about the file, not left
    // over from the document before.
    EXPECT_NE(p.Error().find("missing.xml"), std::string::npos);
  }
  fs::remove_all(dir);
}

}  // namespace
