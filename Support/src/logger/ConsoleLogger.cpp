// The "Logger" service: UTF-8 lines on the standard error stream (or in a
// file), written when the level is set and reached. The level comes from the
// environment variable ORLO_LOG_LEVEL at creation and can be changed later.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "logger/Logger.h"
#include "service-common/module_entry.h"
#include "support-proxy/conv.h"

namespace {

// One mutex guards the level and the file, so lines from several threads do not mix and the file
// cannot change during a write.
class ConsoleLoggerImpl : public SOImpl::CppLoggerBase<ConsoleLoggerImpl> {
 public:
  ConsoleLoggerImpl() {
    // Text that is not a number gives 0, which keeps logging off just as an unset variable does.
    if (const char* level = std::getenv("ORLO_LOG_LEVEL")) level_ = std::atoi(level);
  }
  ~ConsoleLoggerImpl() { CloseFile(); }

  int32_t Write(const char* text, LogSeverity severity, const LogMessageInfo* info) {
    if (!text) return SOResult::kInvalidArgument;
    return Emit(text, severity, info);
  }

  int32_t WriteW(const wchar_t* text, LogSeverity severity, const LogMessageInfo* info) {
    if (!text) return SOResult::kInvalidArgument;
    return Emit(conv::w2a(text), severity, info);
  }

  int32_t SetSeverity(LogSeverity level) {
    std::lock_guard lock(mutex_);
    level_ = level;
    return SOResult::kOk;
  }

  int32_t GetSeverity(LogSeverity* level) {
    if (!level) return SOResult::kInvalidArgument;
    std::lock_guard lock(mutex_);
    *level = level_;
    return SOResult::kOk;
  }

  int32_t SetOutputFile(const char* path) {
    std::lock_guard lock(mutex_);
    // The old file is closed before the new one is tried. With a null path, or when opening fails,
    // file_ stays null and lines go to stderr.
    CloseFile();
    if (!path) return SOResult::kOk;
    file_ = std::fopen(path, "a");
    return file_ ? SOResult::kOk : SOResult::kFailed;
  }

 private:
  int32_t Emit(const std::string& text, LogSeverity severity, const LogMessageInfo* info) {
    std::lock_guard lock(mutex_);
    // Higher numbers are less severe: level 2 lets 1 and 2 through and drops 3. A dropped message
    // still counts as success.
    if (level_ == 0 || severity > level_) return SOResult::kOk;
    std::string line = "[" + std::to_string(severity) + "] " + text;
    // With full details a line reads like "[1] text (a.cpp:12 Run)".
    if (info && info->file) {
      line += " (";
      line += info->file;
      line += ":" + std::to_string(info->line);
      if (info->function) line += std::string(" ") + info->function;
      line += ")";
    }
    line += "\n";
    FILE* out = file_ ? file_ : stderr;
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
    return SOResult::kOk;
  }

  // Takes no lock: SetOutputFile calls it with the non-recursive mutex already held.
  void CloseFile() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }

  std::mutex mutex_;
  LogSeverity level_ = 0;
  FILE* file_ = nullptr;
};

}  // namespace

SO_REGISTER_CLASS(ConsoleLoggerImpl, "ConsoleLogger");
