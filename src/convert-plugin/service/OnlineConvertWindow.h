// The progress window of one conversion: the file's name, a status line, a
// progress bar and Cancel. Built in code under "OnlineConvertWindow".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ConvertProgress.h"
#include "pk/Controls.h"
#include "pk/TextEditing.h"
#include "pk/WindowController.h"

namespace converter {

inline constexpr const char* kConvertWindowInterface = "OnlineConvertWindow";

class OnlineConvertWindowController : public pk::WindowController, public pk::WindowDelegate {
 public:
  OnlineConvertWindowController();

  void setTask(Task* task) { _task = task; }
  Task* task() const { return _task; }
  void setConvertingFileName(const std::wstring& name) { _convertingFileName = name; }
  void showWindow();
  bool isShow() const { return _isShow; }
  bool windowShouldClose(ui::Object* sender);
  void onPressCancel(ui::Object* sender);
  void setProgressStatus(uint32_t state);
  void setProgress(double value);
  void setCurrentStatusText(const std::wstring& text);

  pk::TextField* convertingTitle() const { return _convertingTitle; }
  void setConvertingTitle(pk::TextField* field) { _convertingTitle = field; }
  pk::TextField* currentStatusLabel() const { return _currentStatusLabel; }
  void setCurrentStatusLabel(pk::TextField* field) { _currentStatusLabel = field; }
  pk::ProgressIndicator* progressIndicator() const { return _progressIndicator; }
  void setProgressIndicator(pk::ProgressIndicator* bar) { _progressIndicator = bar; }
  bool isTaskClose() const { return _isTaskClose; }

  void AwakeFromNib() override;
  bool WindowShouldClose(pk::Window*) override { return windowShouldClose(nullptr); }
  bool RespondsToAction(const ui::Selector& action) const override;
  bool TryToPerform(const ui::Selector& action, ui::Object* sender) override;

 protected:
  ~OnlineConvertWindowController() override;

 private:
  bool _isShow = false;
  pk::TextField* _convertingTitle = nullptr;
  pk::TextField* _currentStatusLabel = nullptr;
  pk::ProgressIndicator* _progressIndicator = nullptr;
  std::wstring _convertingFileName;
  Task* _task = nullptr;
  bool _isTaskClose = false;
};

// What the manager keeps of a window: the controller, held; when the entry
// goes, the controller forgets its task, so that a Cancel still on its way
// finds none to stop.
std::unique_ptr<ConvertProgressWindow> MakeOnlineConvertWindow();

}  // namespace converter
