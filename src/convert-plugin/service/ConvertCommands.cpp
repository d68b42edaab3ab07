// The online conversion commands' classes: the file types each converting
// command offers the chooser and when it is enabled.
#include <string>
#include <vector>

#include "PDFCreatorPlugin.h"
#include "ui-command-base/CommandBase.h"

namespace UI {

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
