// Small helpers of the window kit: the password prompt of an opening
// document, a watcher of an opened file, and a counted repeating timer.
#pragma once

#include "ui/WindowKitApi.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pk {
class FileWatcher;
class Timer;
}  // namespace pk

namespace UI {

// The alert that asks for a document's password. OK is enabled only while
// the field holds text; the typed text is never logged or kept after the
// answer.
class WINDOW_KIT_API PasswordSheet {
 public:
  // Titles of the windows it shows (tests answer them by title).
  static constexpr const char* kPasswordTitle = "Password";
  static constexpr const char* kWrongPasswordTitle = "Wrong password";

  explicit PasswordSheet(std::string documentPath);
  // The typed password; nothing when cancelled.
  std::optional<std::wstring> queryPassword();
  static void wrongPasswordAlert(const std::string& documentPath);

 private:
  std::string path_;
};

// Watches one opened file; the callback gets the path when the file is
// removed or renamed, on the main thread.
class WINDOW_KIT_API FileExistingController {
 public:
  using Callback = std::function<void(const std::string& path)>;
  FileExistingController();
  ~FileExistingController();
  FileExistingController(const FileExistingController&) = delete;
  FileExistingController& operator=(const FileExistingController&) = delete;
  bool Watch(const std::string& path, Callback gone);
  void Reset();
  bool IsWatching() const;
  std::string Path() const;

 private:
  std::unique_ptr<pk::FileWatcher> watcher_;
  Callback gone_;
};

// A repeating main-thread timer that runs while more starts than ends were
// counted.
class WINDOW_KIT_API AppleTimerCppController {
 public:
  AppleTimerCppController(double seconds, std::function<void()> tick);
  ~AppleTimerCppController();
  AppleTimerCppController(const AppleTimerCppController&) = delete;
  AppleTimerCppController& operator=(const AppleTimerCppController&) = delete;
  void OnStart();
  void OnEnd();
  bool IsRunning() const;
  int Count() const { return count_; }

 private:
  double seconds_;
  std::function<void()> tick_;
  int count_ = 0;
  struct Held;
  std::unique_ptr<Held> timer_;
};

// The localizer's text of a key (the key itself when it has none).
WINDOW_KIT_API std::u16string WindowKitText(const std::string& key);
// Whether the localizer has a text for the key.
WINDOW_KIT_API bool HasWindowKitText(const std::string& key);

}  // namespace UI
