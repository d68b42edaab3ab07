// The registry over its fixed tables, with a plug-in host that answers from
// a table of its own.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BLFeatures.h"
#include "FakeHost.h"
#include "fresh_process.h"
#include "signal-service/Notifications.h"
#include "support-proxy/atom_of.h"

namespace {

using fake_host::Known;
using fake_host::Source;
using Plugin = IBLFeatures::PluginItem;

constexpr int32_t kNotFound = 8;
// Stands for an error that is neither 0 nor the version mismatch, so that the registry's third
// answer, corrupted, can be told apart.
constexpr int32_t kOtherError = 7;

uint32_t Atom(const std::string& text) { return SL::AtomOf(text.c_str()); }

// With the default source each lookup misses by a service exception, which construction survives.
// While another test object still holds an instance, that one comes back and the given source is
// not asked, so a test must let go of its instance before it builds with a different table.
std::shared_ptr<IBLFeatures> Build(const Source& source = {}) { return BLFeatures::CreateInstance(source.Get()); }

using testenv::Raised;

// The name is what lookups and atoms use; the display text is only shown. They differ in one row,
// Secure, and that row proves the two are not mixed up.
struct ModuleRow {
  uint32_t id;
  std::string name;
  std::wstring display;
};

// Must stay in ascending order of id, because the tests walk it side by side with the store's id
// index. The ids have a gap: 8 is followed by 14.
const std::vector<ModuleRow> kModules = {
    {0, "Main", L"Main"},     {1, "Create", L"Create"}, {2, "Convert", L"Convert"},
    {3, "Edit", L"Edit"},     {4, "Insert", L"Insert"}, {5, "Review", L"Review"},
    {6, "Secure", L"Secure and Sign"}, {7, "Forms", L"Forms"}, {8, "OCR", L"OCR"},
    {14, "Suite", L"Suite"},
};

// The atom of the stem is the plug-in's id and the atom of the name is its m_Atom, so one plug-in
// answers to two different numbers.
struct PluginRow {
  std::string stem, name;
  uint32_t module;
};

// The module cannot be guessed from the name: the Converter Plugin belongs to Create (1) and the
// Export Plugin to Convert (2), while the Form Filling Plugin sits in Main (0). The order of the
// rows does not matter, since they are looked up by name.
const std::vector<PluginRow> kPlugins = {
    {"main", "Main Module", 0},
    {"print-plugin", "Printing Plugin", 0},
    {"flip-view-plugin", "Flip View Plugin", 0},
    {"form-plugin", "Form Filling Plugin", 0},
    {"editing-plugin", "Editing Plugin", 3},
    {"inserting-plugin", "Inserting Plugin", 4},
    {"convert-plugin", "Converter Plugin", 1},
    {"capture-plugin", "Capture Plugin", 1},
    {"export-plugin", "Export Plugin", 2},
    {"comment-plugin", "Comment Plugin", 5},
    {"markup-plugin", "Highlighter Plugin", 5},
    {"diff-plugin", "Diff Plugin", 5},
    {"fields-plugin", "Fields Plugin", 7},
    {"protect-plugin", "Protect Plugin", 6},
    {"recognition-plugin", "Recognition Plugin", 8},
    {"suite-plugin", "Suite Plugin", 14},
    {"blackout-plugin", "Blackout Plugin", 14},
    {"overlay-plugin", "Overlay Plugin", 4},
    {"archive-plugin", "Archive Plugin", 14},
    {"pagemark-plugin", "Pagemark Plugin", 4},
};

struct FeatureRow {
  std::string plugin;
  std::vector<std::string> ids;
};

// Groups the features by the plug-in that provides them; the module follows from that plug-in
// through ModuleOf. The Printing and Flip View plug-ins have no row because they provide no
// feature, so 18 of the 20 plug-ins appear. A feature added here also changes the total of 118
// that is checked below.
const std::vector<FeatureRow> kFeatures = {
    {"Main Module",
     {"Main", "Main.DocumentViewRotate", "Layout.DocumentLayoutSingle", "Layout.DocumentLayoutContinuous",
      "Layout.DocumentLayoutFacingContinuous", "Layout.DocumentLayout3DView", "Layout.FullScreenMode", "Main.FitPage",
      "Main.FitWidth", "Main.ActualSize", "Product.Options", "Product.Report", "Product.Updates",
      "Product.AboutPlugins", "Product.About", "Help.Support", "Help.UserGuide", "Help.GettingStarted", "Snapshot"}},
    {"Inserting Plugin",
     {"Insert", "Pages.InsertPages", "Pages.PagesNumbers", "Pages.InsertPagesNumbers", "Pages.RemovePagesNumbers",
      "Image.InsertImage", "Image.Crop", "Image.EditClip", "Links.InsertLinks", "Bookmarks.ChangeAction"}},
    {"Editing Plugin",
     {"Edit", "Pages.MovePages", "Pages.DeletePages", "Pages.ReplacePages", "Pages.ExtractPages", "Pages.SplitPages",
      "Pages.RotatePages", "Pages.Background", "Pages.ExtractImages", "Pages.PageSize", "Pages.PageMargin",
      "Text.TypeText", "Optimize.ReduceFileSize", "Edit.CutClipboard", "Edit.CopyClipboard", "Edit.PasteClipboard",
      "Edit.FontBold", "Edit.FontItalic", "Edit.FontColor", "Edit.FontSize", "Edit.FontFamily", "Attachments.Add",
      "Attachments.Delete", "Attachments.EditDescription", "Bookmarks.Add", "Bookmarks.Delete", "Bookmarks.Rename",
      "Tools.Ruler", "Tools.Grid"}},
    {"Export Plugin",
     {"Convert", "Convert.PdfToWord", "Convert.PdfToExcel", "Convert.PdfToHtml", "Convert.PdfToTxt",
      "Convert.PdfToImage", "Convert.PdfToRTF", "Convert.PdfToPowerPoint"}},
    {"Converter Plugin",
     {"Create", "Create.NewFile", "Create.PDFFromAnyFile", "Create.PDFFromClipboard", "Create.CombineFiles",
      "Create.BatchConvert"}},
    {"Capture Plugin", {"Create.PDFFromScanner"}},
    {"Fields Plugin",
     {"Forms", "Forms.TextFieldCreate", "Forms.CheckBoxCreate", "Forms.RadioGroupCreate", "Forms.ComboBoxCreate",
      "Forms.ListBoxCreate", "Forms.PushButtonCreate", "Forms.SubmitButtonCreate", "Forms.EmailButtonCreate",
      "Forms.PrintButtonCreate"}},
    {"Form Filling Plugin", {"Forms.HighlightFormField", "Forms.Import", "Forms.Export", "Forms.Reset"}},
    {"Comment Plugin",
     {"Review", "Review.Arrow", "Review.CreateStamp", "Review.CustomStamps", "Review.HideComments",
      "Review.AddStickerNote", "Review.Pencil", "Attachments", "Whiteout"}},
    {"Highlighter Plugin", {"Review.Highlight", "Review.Underline", "Review.Strikethrough"}},
    {"Diff Plugin", {"CompareDocuments"}},
    {"Protect Plugin",
     {"Secure", "Secure.Password", "Secure.Permissions", "Sign.Sign", "Sign.Appearance", "Sign.Certificate"}},
    {"Recognition Plugin",
     {"OCR", "OCR.Auto", "OCR.Manual", "OCR.PageRange", "OCR.AllDocument", "OCR.Batch", "OCR.FromExternalImage"}},
    {"Suite Plugin", {"Suite"}},
    {"Archive Plugin", {"Suite.PDFToPDFA"}},
    {"Pagemark Plugin", {"HeaderFooter"}},
    {"Blackout Plugin", {"Suite.Redaction"}},
    {"Overlay Plugin", {"Watermark"}},
};

uint32_t ModuleOf(const std::string& plugin) {
  for (const PluginRow& row : kPlugins)
    if (row.name == plugin) return row.module;
  // The 0 returned here is also the id of Main, so it is the recorded failure that shows a name
  // missing from kPlugins.
  ADD_FAILURE() << plugin;
  return 0;
}

TEST(FeaturesTables, TheStoresHoldTheTablesRowByRow) {
  auto features = Build();
  // The stores are reached through the concrete class, not through the interface that Build
  // returns.
  auto& registry = static_cast<BLFeatures&>(*features);

  // The size is asserted first, because the loop steps the store's iterator once for each expected
  // row and would run past the end of a shorter store.
  ASSERT_EQ(registry.GetModules()->size(), kModules.size());
  auto module = registry.GetModules()->get<IBLFeatures::Item::ById>().begin();
  for (const ModuleRow& row : kModules) {
    SCOPED_TRACE(row.name);
    const IBLFeatures::Item& item = **module++;
    EXPECT_EQ(item.m_Id, row.id);
    EXPECT_EQ(item.m_Name, row.name);
    EXPECT_EQ(item.m_Atom, Atom(row.name));
    EXPECT_EQ(item.m_DisplayName(), row.display);
    // Compares addresses: the lookup by name has to hand out the very item the store holds, not an
    // equal copy.
    EXPECT_EQ(features->GetModuleItemByName(row.name).get(), &item);
  }

  ASSERT_EQ(registry.GetPlugins()->size(), kPlugins.size());
  for (const PluginRow& row : kPlugins) {
    SCOPED_TRACE(row.name);
    Plugin::Ptr item = features->GetPluginItemByName(row.name);
    EXPECT_EQ(item->m_Id, Atom(row.stem));
    EXPECT_EQ(item->m_Atom, Atom(row.name));
    // Widening character by character is enough here, as the names in kPlugins are plain ASCII.
    EXPECT_EQ(item->m_DisplayName(), std::wstring(row.name.begin(), row.name.end()));
    ASSERT_TRUE(item->m_Module);
    EXPECT_EQ(item->m_Module->m_Id, row.module);
    // The id lookup takes the atom of the stem while the module lookup on the next line takes the
    // atom of the name; both must lead to the same item and its module.
    EXPECT_EQ(features->GetPluginItemById(Atom(row.stem)), item);
    EXPECT_EQ(features->GetModuleByPlugin(item->m_Atom), item->m_Module);
  }

  size_t count = 0;
  for (const FeatureRow& row : kFeatures)
    for (const std::string& id : row.ids) {
      SCOPED_TRACE(id);
      ++count;
      Plugin::Ptr plugin = features->GetPluginByFeature(Atom(id));
      // Asserted before the pointer is followed, so a missing feature is reported by its id and
      // does not crash the run.
      ASSERT_TRUE(plugin);
      EXPECT_EQ(plugin->m_Name, row.plugin);
      ASSERT_TRUE(features->GetModuleByFeature(Atom(id)));
      EXPECT_EQ(features->GetModuleByFeature(Atom(id))->m_Id, ModuleOf(row.plugin));
    }
  // Guards the expected table itself: a row lost from kFeatures would otherwise just be tested
  // less, without a failure.
  EXPECT_EQ(count, 118u);
}

// Picks features whose prefix misleads. Forms.HighlightFormField belongs to the Form Filling
// Plugin and so to Main, while Forms.TextFieldCreate belongs to the Fields Plugin and so to Forms:
// the module comes from the plug-in, not from the text before the dot.
TEST(FeaturesTables, NamedFeaturesResolveAndModuleNineIsAbsent) {
  auto features = Build();
  struct Case {
    const char* feature;
    const char* plugin;
    const char* module;
  };
  for (const Case& c : {Case{"CompareDocuments", "Diff Plugin", "Review"},
                        Case{"Forms.HighlightFormField", "Form Filling Plugin", "Main"},
                        Case{"Forms.TextFieldCreate", "Fields Plugin", "Forms"},
                        Case{"Layout.DocumentLayout3DView", "Main Module", "Main"}}) {
    SCOPED_TRACE(c.feature);
    EXPECT_EQ(features->GetPluginByFeature(Atom(c.feature))->m_Name, c.plugin);
    EXPECT_EQ(features->GetModuleByFeature(Atom(c.feature))->m_Name, c.module);
  }
  EXPECT_FALSE(features->IsModuleById(9));
  EXPECT_TRUE(features->IsModuleById(14));
  EXPECT_TRUE(features->IsModuleByAtom(Atom("Secure")));
  // The display text of module 6 is no key; only its name, Secure, has a matching atom.
  EXPECT_FALSE(features->IsModuleByAtom(Atom("Secure and Sign")));
  // The store can be generated without a registry or a host. Its own lookup words the failure as
  // "Module not found", whereas the registry's GetModuleItemById says "Module item not found", so
  // the two messages must not be merged.
  auto modules = BLFeaturesStore::GenerateModulesStore();
  EXPECT_EQ(modules->get<IBLFeatures::Item::ById>().count(9), 0u);
  auto e = Raised([&] { BLFeaturesStore::GetModuleItemById(9, modules); });
  EXPECT_EQ(e.GetCode(), kNotFound);
  EXPECT_EQ(e.GetMessage(), L"Module not found");
  EXPECT_EQ(e.GetFunction(), "GetModuleItemById");
}

// Modules are listed by ascending id, and their names in that same order, so the two lists can be
// read side by side. Plug-ins are listed by the number of their name atom, which has nothing to do
// with the order of kPlugins; hence the check for sortedness and a separate search for each name.
TEST(FeaturesTables, ListsFollowIdAndAtomOrder) {
  auto features = Build();
  EXPECT_EQ(features->GetModuleList(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 14}));
  std::vector<uint32_t> names;
  for (const ModuleRow& row : kModules) names.push_back(Atom(row.name));
  EXPECT_EQ(features->GetModulesNamesList(), names);
  const std::vector<uint32_t> plugins = features->GetPluginsList();
  ASSERT_EQ(plugins.size(), 20u);
  EXPECT_TRUE(std::is_sorted(plugins.begin(), plugins.end()));
  for (const PluginRow& row : kPlugins)
    EXPECT_NE(std::find(plugins.begin(), plugins.end(), Atom(row.name)), plugins.end()) << row.name;
  // The answer is false for existing ids (0, 3 and 14) just as for the absent 9 and the largest
  // value.
  for (uint32_t argument : {0u, 3u, 9u, 14u, 0xFFFFFFFFu}) EXPECT_FALSE(features->IsModuleInstalled(argument));
}

// The host's loaded flag is weighed before its error code, and an error code before the plain
// loaded state. Inserting Plugin shows the first: not loaded with a version mismatch gives
// kNotLoaded and counts as corrupted, not as a mismatch. Fields Plugin shows the second: loaded
// with error 7 keeps 7 as its state and is corrupted.
TEST(FeaturesStates, EachRowOfTheHostGivesItsState) {
  Source source;
  source.byName = {{"Editing Plugin", {true, 0}},
                   {"Comment Plugin", {true, Plugin::kVersionMismatch}},
                   {"Fields Plugin", {true, kOtherError}},
                   {"Protect Plugin", {false, 0}},
                   {"Inserting Plugin", {false, Plugin::kVersionMismatch}}};
  // The Highlighter Plugin is known by its stem alone and must still be found. The row for main
  // says not loaded, yet Main Module is expected as loaded: the host has no say over the
  // application core.
  source.byStem = {{"markup-plugin", {true, 0}}, {"main", {false, 0}}};
  auto features = Build(source);
  struct Case {
    const char* plugin;
    int32_t state;
    bool loaded, corrupted, mismatch;
  };
  // A version mismatch is kept apart from corruption, so Comment Plugin sets just the last flag.
  // Diff Plugin is in neither table and ends as kUnknown with the three flags false: absent is not
  // the same as broken.
  const Case cases[] = {
      {"Main Module", 0, true, false, false},
      {"Editing Plugin", 0, true, false, false},
      {"Highlighter Plugin", 0, true, false, false},
      {"Comment Plugin", Plugin::kVersionMismatch, false, false, true},
      {"Fields Plugin", kOtherError, false, true, false},
      {"Protect Plugin", Plugin::kNotLoaded, false, true, false},
      {"Inserting Plugin", Plugin::kNotLoaded, false, true, false},
      {"Diff Plugin", Plugin::kUnknown, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plugin);
    const uint32_t atom = Atom(c.plugin);
    EXPECT_EQ(features->GetPluginItemByAtom(atom)->m_State, c.state);
    EXPECT_EQ(features->IsPluginLoaded(atom), c.loaded);
    EXPECT_EQ(features->IsPluginCorrupted(atom), c.corrupted);
    EXPECT_EQ(features->IsPluginVersionMismatch(atom), c.mismatch);
  }
  // A feature takes the state of its plug-in: Edit leads to the loaded Editing Plugin, Forms to
  // the Fields Plugin with error 7, CompareDocuments to the absent Diff Plugin. An unknown feature
  // is raised and not answered with false.
  EXPECT_TRUE(features->IsPluginLoadedByFeature(Atom("Edit")));
  EXPECT_TRUE(features->IsPluginLoadedByFeature(Atom("Review.Highlight")));
  EXPECT_FALSE(features->IsPluginLoadedByFeature(Atom("CompareDocuments")));
  EXPECT_FALSE(features->IsPluginLoadedByFeature(Atom("Forms")));
  auto e = Raised([&] { features->IsPluginLoadedByFeature(Atom("Edit.Nothing")); });
  EXPECT_EQ(e.GetCode(), kNotFound);
  EXPECT_EQ(e.GetMessage(), L"Feature 'Edit.Nothing' not found");
}

// Only a service exception from a lookup means that the plug-in is absent. Another exception type
// ends the construction and reaches the caller unchanged.
TEST(FeaturesStates, AHostWhoseLookupsFailOtherwisePassesTheFailureOn) {
  Source source;
  source.miss = fake_host::Miss::kOtherException;
  EXPECT_THROW(Build(source), std::runtime_error);
  EXPECT_EQ(*source.asked, 1);
  // Nothing was left behind: the next call asks again.
  Source fine;
  EXPECT_TRUE(Build(fine));
  EXPECT_EQ(*fine.asked, 1);
}

// A source that returns no host at all is an error, unlike a host that knows no plug-in. The count
// of 2 shows that the second call tried again and did not meet a half-built instance.
TEST(FeaturesStates, WithoutAHostConstructionFailsAndLeavesNoInstance) {
  Source none;
  none.empty = true;
  auto e = Raised([&] { Build(none); });
  EXPECT_EQ(e.GetCode(), 2);
  EXPECT_EQ(e.GetMessage(), L"Not initialized");
  EXPECT_EQ(e.GetFunction(), "FillPluginsStates");
  EXPECT_THROW(Build(none), ServiceObjectException);
  EXPECT_EQ(*none.asked, 2);
}

TEST(FeaturesErrors, EveryFailedQuestionRaisesItsCodeAndMessage) {
  auto features = Build();
  // An atom that has no text. The messages then carry an empty pair of quotes, and the failure is
  // still the ordinary not-found one.
  const uint32_t noText = 0xFFFFFFF0u;
  // Long enough to show that the message is not cut to the size of some fixed buffer.
  const std::string longName(10000, 'x');
  struct Case {
    const char* what;
    std::function<void()> call;
    std::wstring message;
    std::string function;
  };
  // The first two rows swap the atoms: the id lookup is given a name and the atom lookup a stem,
  // and neither accepts the other's key. The three state questions and the module of a plug-in
  // report GetPluginItemByAtom, since it is the shared lookup that fails. The name "main" fails
  // against "Main", so case counts.
  const Case cases[] = {
      {"by id", [&] { features->GetPluginItemById(Atom("Diff Plugin")); }, L"Plugin item not found",
       "GetPluginItemById"},
      {"by atom", [&] { features->GetPluginItemByAtom(Atom("diff-plugin")); }, L"Plugin 'diff-plugin' not found",
       "GetPluginItemByAtom"},
      {"loaded", [&] { features->IsPluginLoaded(Atom("Nope")); }, L"Plugin 'Nope' not found", "GetPluginItemByAtom"},
      {"corrupted", [&] { features->IsPluginCorrupted(Atom("Nope")); }, L"Plugin 'Nope' not found",
       "GetPluginItemByAtom"},
      {"mismatch", [&] { features->IsPluginVersionMismatch(Atom("Nope")); }, L"Plugin 'Nope' not found",
       "GetPluginItemByAtom"},
      {"module of plugin", [&] { features->GetModuleByPlugin(Atom("Nope")); }, L"Plugin 'Nope' not found",
       "GetPluginItemByAtom"},
      {"by name", [&] { features->GetPluginItemByName("Diff"); }, L"Plugin 'Diff' not found", "GetPluginItemByName"},
      {"long name", [&] { features->GetPluginItemByName(longName); },
       L"Plugin '" + std::wstring(longName.begin(), longName.end()) + L"' not found", "GetPluginItemByName"},
      {"module id", [&] { features->GetModuleItemById(9); }, L"Module item not found", "GetModuleItemById"},
      {"module atom", [&] { features->GetModuleItemByAtom(Atom("Secure and Sign")); },
       L"Module 'Secure and Sign' not found", "GetModuleItemByAtom"},
      {"module name", [&] { features->GetModuleItemByName("main"); }, L"Module 'main' not found",
       "GetModuleItemByName"},
      {"module of feature", [&] { features->GetModuleByFeature(Atom("Print")); }, L"Feature 'Print' not found",
       "GetModuleByFeature"},
      {"plugin of feature", [&] { features->GetPluginByFeature(Atom("Main Module")); },
       L"Feature 'Main Module' not found", "GetPluginByFeature"},
      {"atom without text", [&] { features->GetPluginByFeature(noText); }, L"Feature '' not found",
       "GetPluginByFeature"},
      {"plugin atom without text", [&] { features->GetPluginItemByAtom(noText); }, L"Plugin '' not found",
       "GetPluginItemByAtom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = Raised(c.call);
    EXPECT_EQ(e.GetCode(), kNotFound);
    EXPECT_EQ(e.GetMessage(), c.message);
    EXPECT_EQ(e.GetFunction(), c.function);
  }
}

// The clean-up notice removes the way from features to plug-ins and modules, while the module
// items and the plug-in states stay readable for those who still hold the registry. Feature
// questions asked after it fail as not found, even for Edit, which resolved before.
TEST(FeaturesLifecycle, CleaningUpEmptiesOnlyTheFeatureMap) {
  auto features = Build();
  ASSERT_EQ(features->GetModuleByFeature(Atom("Edit"))->m_Name, "Edit");
  ASSERT_TRUE(ns::Notify(Atom("AppIsCleaningUp")));
  auto e = Raised([&] { features->GetModuleByFeature(Atom("Edit")); });
  EXPECT_EQ(e.GetCode(), kNotFound);
  EXPECT_EQ(e.GetMessage(), L"Feature 'Edit' not found");
  EXPECT_EQ(features->GetModuleItemByName("Edit")->m_Id, 3u);
  EXPECT_TRUE(features->IsPluginLoaded(Atom("Main Module")));
  // The responder is gone: a second notice finds no one.
  EXPECT_FALSE(ns::Notify(Atom("AppIsCleaningUp")));
}

// The registry is shared for as long as somebody holds it, and the source is asked only when a new
// one is built. Both pointers have to be reset before the third call, or it would get the old
// instance and the count would stay at 1.
TEST(FeaturesLifecycle, OneInstanceWhileHeldAndANewOneAfter) {
  Source source;
  auto first = Build(source);
  auto again = Build(source);
  EXPECT_EQ(first, again);
  EXPECT_EQ(*source.asked, 1);
  first.reset();
  again.reset();
  auto fresh = Build(source);
  EXPECT_EQ(*source.asked, 2);
  EXPECT_TRUE(fresh);
}

TEST(FeaturesLifecycle, ManyThreadsAtOnceMakeOneInstance) {
  Source source;
  constexpr int kThreads = 8;
  // Sized before the threads start, so that each writes to its own element without a lock. The
  // results are kept until after the join: were they dropped early, a late thread could rightly
  // build a second instance.
  std::vector<std::shared_ptr<IBLFeatures>> got(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([&, i] { got[i] = Build(source); });
  for (std::thread& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(g, got.front());
  EXPECT_EQ(*source.asked, 1);
}

// The registry is gone at the end of the inner block, but the store and the item are shared with
// their holders. The display text is asked for afterwards on purpose, since it is produced by a
// call and must not depend on the registry.
TEST(FeaturesLifecycle, StoresOutliveTheRegistryForTheirHolders) {
  std::shared_ptr<PluginsStore> plugins;
  IBLFeatures::Item::Ptr module;
  {
    auto features = Build();
    plugins = static_cast<BLFeatures&>(*features).GetPlugins();
    module = features->GetModuleItemById(6);
  }
  EXPECT_EQ(plugins->size(), 20u);
  EXPECT_EQ(module->m_DisplayName(), L"Secure and Sign");
}

}  // namespace

namespace {

// One of the modules that carry a copy of the registry.
struct CopyModule {
  explicit CopyModule(const char* name) {
    // RTLD_LOCAL keeps the symbols of one library from serving the other, which is what lets each
    // have an instance of its own. After a failed load the pointers stay null and the destructor
    // has nothing to do.
    handle = dlopen((std::string(ORLO_STAGE_DIR) + "/tests/fixtures/" + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    hold = reinterpret_cast<const void* (*)()>(dlsym(handle, "FeaturesCopyHold"));
    release = reinterpret_cast<void (*)()>(dlsym(handle, "FeaturesCopyRelease"));
  }
  ~CopyModule() {
    // The instance goes before the library is closed, because the code that destroys it lives in
    // that library.
    if (release) release();
    if (handle) dlclose(handle);
  }
  void* handle = nullptr;
  const void* (*hold)() = nullptr;
  void (*release)() = nullptr;
};

// Sharing ends at the border of a module: repeated calls into one library give the same address,
// while the two libraries and the test program give three different ones. The three are held at
// the same time, so an address cannot be reused and equal ones would mean a shared instance.
TEST(FeaturesLifecycle, EachModuleWithACopyHoldsItsOwnInstance) {
  CopyModule a("bl-features-copy-a"), b("bl-features-copy-b");
  ASSERT_TRUE(a.hold && a.release) << dlerror();
  ASSERT_TRUE(b.hold && b.release) << dlerror();
  const void* first = a.hold();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(a.hold(), first);
  const void* second = b.hold();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  auto own = Build();
  EXPECT_NE(static_cast<const void*>(own.get()), first);
  EXPECT_NE(static_cast<const void*>(own.get()), second);
}

}  // namespace
