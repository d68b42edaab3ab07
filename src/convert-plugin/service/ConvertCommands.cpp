// The online conversion commands' classes: the file types each converting
// command offers the chooser, when it is enabled, and its run up to the
// hand-over of the chosen file to the conversion on the global queue.
#include <string>
#include <vector>

#include "ConvertProgress.h"
#include "PDFCreatorPlugin.h"
#include "curl-lib/Transfer.h"
#include "pk/RunLoop.h"
#include "support-proxy/atoms.h"
#include "ui-command-base/CommandBase.h"
#include "ui/AppDocuments.h"
#include "ui/LocalizedControls.h"
#include "ui/ModuleKeepers.h"

namespace UI {

namespace {

constexpr const char* kNotConfiguredKey = "OnlineServiceNotConfiguredMessage";
constexpr const char* kNoConnectionKey = "InternetConnectionIsUnavailableMessage";

uint32_t AtomOf(const char* name) {
  uint32_t atom = kNoCommandAtom;
  SLGetAtomFromString(name, &atom);
  return atom;
}

ui::Ref<ui::Object> RunGlobal(const char* name, void* param) {
  CommandManagerMac* global = GetGlobalCommandManager();
  if (!global) return {};
  return global->ExecuteCommandByClassName(AtomOf(name), param);
}

bool Connected() { return bool(RunGlobal("CommandCheckInternetConection", nullptr)); }

constexpr char32_t kHighSurrogate = 0xD800, kLastHighSurrogate = 0xDBFF, kLowSurrogate = 0xDC00;
constexpr char32_t kSurrogateBase = 0x10000;
constexpr unsigned kSurrogateBits = 10;

// Wide characters are whole code points here.
std::wstring Wide(const std::u16string& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= kHighSurrogate && c <= kLastHighSurrogate && i + 1 < text.size())
      c = kSurrogateBase + ((c - kHighSurrogate) << kSurrogateBits) + (char32_t(text[++i]) - kLowSurrogate);
    out.push_back(wchar_t(c));
  }
  return out;
}

// The key's text (empty without one) in the progress manager's error box;
// nothing without a manager.
void ShowError(const char* key) {
  converter::UIOnlineConvertServiceManager* manager =
      converter::UIOnlineConvertServiceManager::getSharedInstance();
  if (!manager) return;
  UiLocalizer* localizer = GetUiLocalizer();
  const std::u16string text = localizer ? localizer->localizingNameForKey(key).value_or(u"") : u"";
  manager->showErrMessageBoxW(Wide(text).c_str());
}

}  // namespace

// The types offered to the chooser, extensions without their dot; empty
// until a class fills them.
class CommandConvertToPDFOnlineBase : public CommandBaseMac {
 public:
  using CommandBaseMac::CommandBaseMac;
  static const ui::Class* BaseClass() {
    static const ui::Class* const cls = new ui::Class("CommandConvertToPDFOnlineBase", CommandBaseMac::BaseClass(), {});
    return cls;
  }
  void InitializeWithContext(const CommandInitializeContext* context, CommandManagerMac* parent) override {
    CommandBaseMac::InitializeWithContext(context, parent);
    InitTypes();
  }
  void Deinitialize() override {
    m_Types.clear();
    CommandBaseMac::Deinitialize();
  }
  bool IsEnabled() const override { return !m_Types.empty(); }
  bool IsDominating() const override { return false; }
  const std::vector<std::string>& Types() const { return m_Types; }

  // The parameter is ignored; the answer is always none.
  ui::Ref<ui::Object> ExecuteCommandWithParam(void*) override {
    // Without a server address there is nothing to convert with: said
    // before any panel or network call.
    if (curl_lib::DeploymentSetting(L"convert_service").empty()) {
      ShowError(kNotConfiguredKey);
      return {};
    }
    if (!Connected()) {
      ShowError(kNoConnectionKey);
      return {};
    }
    // No types: the chooser's general open mode.
    ui::Ref<ExtensionList> types = m_Types.empty() ? ui::Ref<ExtensionList>() : ExtensionList::Make(m_Types);
    ui::Ref<ui::Object> chosen = RunGlobal("CommandChooseFileToOpen", types.get());
    const auto* path = dynamic_cast<const PathString*>(chosen.get());
    if (!path) return {};
    ui::Ref<ui::Object> self(this);
    pk::GlobalQueue::Default().Async([self, source = path->Path()]() mutable {
      RunGlobal("CommandConvertFileToPDFOnline", &source);
    });
    return {};
  }

 protected:
  virtual void InitTypes() { m_Types.clear(); }
  void SetTypesOnce(std::vector<std::string> types) {
    if (m_Types.empty()) m_Types = std::move(types);
  }
  std::vector<std::string> m_Types;
};

class CommandConvertFromWordToPDFOnline : public CommandConvertToPDFOnlineBase {
 public:
  using CommandConvertToPDFOnlineBase::CommandConvertToPDFOnlineBase;

 protected:
  void InitTypes() override { SetTypesOnce({"doc", "docx", "rtf"}); }
};

class CommandConvertFromExcelToPDFOnline : public CommandConvertToPDFOnlineBase {
 public:
  using CommandConvertToPDFOnlineBase::CommandConvertToPDFOnlineBase;

 protected:
  void InitTypes() override { SetTypesOnce({"xls", "xlsx"}); }
};

class CommandConvertFromPowerPointToPDFOnline : public CommandConvertToPDFOnlineBase {
 public:
  using CommandConvertToPDFOnlineBase::CommandConvertToPDFOnlineBase;

 protected:
  void InitTypes() override { SetTypesOnce({"ppt", "pptx"}); }
};

// Its types come from the conversion server; until they do, the chooser
// opens in its general mode, so the command is always enabled.
class CommandConvertFromAnyFileToPDFOnline : public CommandConvertToPDFOnlineBase {
 public:
  using CommandConvertToPDFOnlineBase::CommandConvertToPDFOnlineBase;
  bool IsEnabled() const override { return true; }
};

class CommandConvertFileToPDFOnline : public CommandBaseMac {
 public:
  using CommandBaseMac::CommandBaseMac;
  bool IsEnabled() const override { return true; }
  bool IsDominating() const override { return false; }
};

ORLO_COMMAND_CLASS(CommandConvertFromWordToPDFOnline, CommandConvertToPDFOnlineBase);
ORLO_COMMAND_CLASS(CommandConvertFromExcelToPDFOnline, CommandConvertToPDFOnlineBase);
ORLO_COMMAND_CLASS(CommandConvertFromPowerPointToPDFOnline, CommandConvertToPDFOnlineBase);
ORLO_COMMAND_CLASS(CommandConvertFromAnyFileToPDFOnline, CommandConvertToPDFOnlineBase);
ORLO_COMMAND_CLASS(CommandConvertFileToPDFOnline, CommandBaseMac);

}  // namespace UI

namespace converter {

const ui::Class* CommandConvertFromAnyFileToPDFOnlineClass() { return UI::CommandConvertFromAnyFileToPDFOnlineClass(); }
const ui::Class* CommandConvertFromWordToPDFOnlineClass() { return UI::CommandConvertFromWordToPDFOnlineClass(); }
const ui::Class* CommandConvertFromExcelToPDFOnlineClass() { return UI::CommandConvertFromExcelToPDFOnlineClass(); }
const ui::Class* CommandConvertFromPowerPointToPDFOnlineClass() {
  return UI::CommandConvertFromPowerPointToPDFOnlineClass();
}
const ui::Class* CommandConvertFileToPDFOnlineClass() { return UI::CommandConvertFileToPDFOnlineClass(); }

}  // namespace converter
