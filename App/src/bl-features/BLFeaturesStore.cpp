#include "BLFeaturesStore.h"

#include <string>
#include <utility>
#include <vector>

#include "service-common/service_object.h"
#include "support-proxy/atom_of.h"
#include "support-proxy/locale/Translate.h"

namespace {

constexpr int32_t kNotFound = 8;

// Translated on every call, so that a change of language shows at once.
std::function<std::wstring()> DisplayName(const wchar_t* context, const wchar_t* english) {
  return [context, english] { return localization::Translate(context, english); };
}

struct ModuleRow {
  uint32_t id;
  const char* name;
  const wchar_t* display;
};

const ModuleRow kModules[] = {
    {0, "Main", L"Main"},       {1, "Create", L"Create"},   {2, "Convert", L"Convert"},
    {3, "Edit", L"Edit"},       {4, "Insert", L"Insert"},   {5, "Review", L"Review"},
    {6, "Secure", L"Secure and Sign"}, {7, "Forms", L"Forms"}, {8, "OCR", L"OCR"},
    {14, "Suite", L"Suite"},
};

struct PluginRow {
  const char* stem;
  const char* name;
  const wchar_t* display;
};

const PluginRow kPlugins[] = {
    {"main", "Main Module", L"Main Module"},
    {"print-plugin", "Printing Plugin", L"Printing Plugin"},
    {"flip-view-plugin", "Flip View Plugin", L"Flip View Plugin"},
    {"form-plugin", "Form Filling Plugin", L"Form Filling Plugin"},
    {"editing-plugin", "Editing Plugin", L"Editing Plugin"},
    {"inserting-plugin", "Inserting Plugin", L"Inserting Plugin"},
    {"convert-plugin", "Converter Plugin", L"Converter Plugin"},
    {"capture-plugin", "Capture Plugin", L"Capture Plugin"},
    {"export-plugin", "Export Plugin", L"Export Plugin"},
    {"comment-plugin", "Comment Plugin", L"Comment Plugin"},
    {"markup-plugin", "Highlighter Plugin", L"Highlighter Plugin"},
    {"diff-plugin", "Diff Plugin", L"Diff Plugin"},
    {"fields-plugin", "Fields Plugin", L"Fields Plugin"},
    {"protect-plugin", "Protect Plugin", L"Protect Plugin"},
    {"recognition-plugin", "Recognition Plugin", L"Recognition Plugin"},
    {"suite-plugin", "Suite Plugin", L"Suite Plugin"},
    {"blackout-plugin", "Blackout Plugin", L"Blackout Plugin"},
    {"overlay-plugin", "Overlay Plugin", L"Overlay Plugin"},
    {"archive-plugin", "Archive Plugin", L"Archive Plugin"},
    {"pagemark-plugin", "Pagemark Plugin", L"Pagemark Plugin"},
};

struct Binding {
  uint32_t module;
  std::vector<const char*> plugins;
};

const Binding kBindings[] = {
    {0, {"Main Module", "Printing Plugin", "Flip View Plugin", "Form Filling Plugin"}},
    {3, {"Editing Plugin"}},
    {4, {"Inserting Plugin", "Overlay Plugin", "Pagemark Plugin"}},
    {1, {"Converter Plugin", "Capture Plugin"}},
    {2, {"Export Plugin"}},
    {5, {"Comment Plugin", "Highlighter Plugin", "Diff Plugin"}},
    {7, {"Fields Plugin"}},
    {6, {"Protect Plugin"}},
    {8, {"Recognition Plugin"}},
    {14, {"Suite Plugin", "Blackout Plugin", "Archive Plugin"}},
};

struct FeatureGroup {
  const char* plugin;
  std::vector<const char*> features;
};

const FeatureGroup kFeatures[] = {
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

}  // namespace

IBLFeatures::Item::Item(uint32_t id, std::string name, std::function<std::wstring()> displayName)
    : m_Atom(SL::AtomOf(name.c_str())), m_Id(id), m_Name(std::move(name)), m_DisplayName(std::move(displayName)) {}

IBLFeatures::PluginItem::PluginItem(uint32_t id, std::string name, std::function<std::wstring()> displayName)
    : m_Id(id),
      m_Atom(SL::AtomOf(name.c_str())),
      m_Name(std::move(name)),
      m_DisplayName(std::move(displayName)),
      m_State(kUnknown) {}

BLFeaturesStore::FeatureLocation::FeatureLocation(IBLFeatures::PluginItem::Ptr plugin)
    : m_Module(plugin ? plugin->m_Module : nullptr), m_Plugin(std::move(plugin)) {}

std::shared_ptr<ModulesStore> BLFeaturesStore::GenerateModulesStore() {
  auto store = std::make_shared<ModulesStore>();
  for (const ModuleRow& row : kModules)
    store->insert(std::make_shared<IBLFeatures::Item>(row.id, row.name, DisplayName(L"Module name", row.display)));
  return store;
}

std::shared_ptr<PluginsStore> BLFeaturesStore::GeneratePluginsStore() {
  auto store = std::make_shared<PluginsStore>();
  for (const PluginRow& row : kPlugins)
    store->insert(std::make_shared<IBLFeatures::PluginItem>(SL::AtomOf(row.stem), row.name,
                                                            DisplayName(L"Plugin name", row.display)));
  return store;
}

IBLFeatures::PluginItem::Ptr BLFeaturesStore::GetPluginItemByAtom(uint32_t atom,
                                                                  const std::shared_ptr<PluginsStore>& plugins) {
  const auto& index = plugins->get<IBLFeatures::PluginItem::ByAtom>();
  const auto found = index.find(atom);
  return found == index.end() ? nullptr : *found;
}

IBLFeatures::Item::Ptr BLFeaturesStore::GetModuleItemById(uint32_t id, const std::shared_ptr<ModulesStore>& modules) {
  const auto& index = modules->get<IBLFeatures::Item::ById>();
  const auto found = index.find(id);
  if (found == index.end())
    throw ServiceObjectException(kNotFound, L"Module not found", "GetModuleItemById", "BLFeaturesStore", __LINE__);
  return *found;
}

void BLFeaturesStore::BindPluginsWithModules(const std::shared_ptr<PluginsStore>& plugins,
                                             const std::shared_ptr<ModulesStore>& modules) {
  for (const Binding& binding : kBindings) {
    IBLFeatures::Item::Ptr module = GetModuleItemById(binding.module, modules);
    for (const char* name : binding.plugins)
      if (IBLFeatures::PluginItem::Ptr plugin = GetPluginItemByAtom(SL::AtomOf(name), plugins))
        plugin->m_Module = module;
  }
}

std::shared_ptr<BLFeaturesStore::FeaturesStore> BLFeaturesStore::GenerateFeaturesStore(
    const std::shared_ptr<PluginsStore>& plugins, const std::shared_ptr<ModulesStore>&) {
  auto store = std::make_shared<FeaturesStore>();
  for (const FeatureGroup& group : kFeatures) {
    IBLFeatures::PluginItem::Ptr plugin = GetPluginItemByAtom(SL::AtomOf(group.plugin), plugins);
    for (const char* feature : group.features) store->insert_or_assign(SL::AtomOf(feature), FeatureLocation(plugin));
  }
  return store;
}
