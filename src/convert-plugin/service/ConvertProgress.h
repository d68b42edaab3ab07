// The conversion tasks' progress windows: one process-wide manager follows
// the task executer's notices, opens a window per source file when a
// conversion task begins, passes its progress on and takes the window away
// when the task ends or fails; failures other than a cancel are shown in a
// message box. Every handler runs on the main thread: a notifying thread
// waits until its notice has been handled there.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "service-common/so_event.h"
#include "service-common/task.h"

struct Future;

namespace converter {

// Progress states a conversion reports.
inline constexpr uint32_t kStateUploading = 128;
inline constexpr uint32_t kStateConverting = 256;
inline constexpr uint32_t kStateDownloading = 512;
inline constexpr uint32_t kStateChoosingTarget = 1024;
// A failure with this code was a cancel or a refusal: no message.
inline constexpr int32_t kCancelledCode = 13;
// Message-box codes of the gateway.
inline constexpr int32_t kErrorIcon = 0;
inline constexpr int32_t kOkButton = 0;
// The message box takes texts shorter than this.
inline constexpr size_t kMessageLimit = 10240;

// What the manager asks of a progress window (main thread only).
class ConvertProgressWindow {
 public:
  virtual ~ConvertProgressWindow() = default;
  virtual void setTask(Task* task) = 0;
  virtual Task* task() const = 0;
  virtual void setConvertingFileName(const std::wstring& name) = 0;
  virtual void showWindow() = 0;
  virtual bool isShow() const = 0;
  // Whether the window may close.
  virtual bool windowShouldClose() = 0;
  virtual void setProgressStatus(uint32_t state) = 0;
  virtual void setProgress(double value) = 0;
  virtual void setCurrentStatusText(const std::wstring& text) = 0;
};

class UIOnlineConvertServiceManager {
 public:
  using WindowFactory = std::function<std::unique_ptr<ConvertProgressWindow>()>;
  // The user's choice; 0 when nothing was shown.
  using MessageBox = std::function<int32_t(const std::wstring& text, int32_t icon, int32_t buttons)>;

  // The shared manager over the given window maker and message box (the
  // gateway's when none is given). True when one exists afterwards.
  static bool createSharedUIOnlineConvertServiceManager(WindowFactory windows = {}, MessageBox box = {});
  static void releaseSharedUIOnlineConvertServiceManager();
  static UIOnlineConvertServiceManager* getSharedInstance();

  // A manager subscribed to the executer's notices; null when the executer
  // or its notification objects are missing.
  static std::unique_ptr<UIOnlineConvertServiceManager> Create(WindowFactory windows, MessageBox box);
  ~UIOnlineConvertServiceManager();
  UIOnlineConvertServiceManager(const UIOnlineConvertServiceManager&) = delete;
  UIOnlineConvertServiceManager& operator=(const UIOnlineConvertServiceManager&) = delete;

  void showErrMessageBoxW(const wchar_t* text);
  int32_t _showMessageW(const wchar_t* text, int32_t icon, int32_t buttons);

  // The window of a task's source file, or null.
  ConvertProgressWindow* _getOnlineConvertWindowController(Task* task) const;
  size_t WindowCount() const { return m_Windows.size(); }

  void _onTaskBegin(Task* task, Future* future, bool async);
  void _onTaskEnd(Task* task, bool async);
  void _onTaskFail(Task* task, bool async, int32_t code, const wchar_t* description);
  void _onProgressChanged(Task* task, float progress);
  void _onProgressTextChanged(Task* task, const wchar_t* text);
  void _onProgressStateChanged(Task* task, uint32_t state, bool value);
  void _onProgressActionChanged(Task* task, const wchar_t* actionContextJson);

 private:
  UIOnlineConvertServiceManager(WindowFactory windows, MessageBox box);
  void _createOnlineConvertWindowController(const wchar_t* path, Task* task);
  void _removeOnlineConvertWindowController(Task* task, bool needCheck);
  // Runs the call on the main thread and returns once it ran; a call that
  // reaches the main thread after the manager went away does nothing.
  static void _invokeSyncInUI(const std::weak_ptr<UIOnlineConvertServiceManager*>& self,
                              const std::function<void(UIOnlineConvertServiceManager&)>& call);
  void _subscribe2PExecuteNotification();
  void _subscribe2ProgressNotification();

  WindowFactory m_WindowFactory;
  MessageBox m_MessageBox;
  SOEvent::Subscriptions m_SubscriptionsOnProgressNotification;
  SOEvent::Subscriptions m_SubscriptionsOnExecuteNotification;
  std::map<uint32_t, std::unique_ptr<ConvertProgressWindow>> m_Windows;
  // Emptied when the manager goes: calls still on their way to the main
  // thread find no manager.
  std::shared_ptr<UIOnlineConvertServiceManager*> m_Self;
};

}  // namespace converter
