// The "Logger" service and the logging client every module compiles in.
// Severities: smaller is more severe, 1 being errors; a logger level of 0
// writes nothing. A message is written when the level is not 0 and is at
// least the message's severity.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "service-common/so_declare.h"

extern "C" {
struct LogMessageInfo {
  const char* file;
  uint32_t line;
  const char* function;
};
}

typedef int32_t LogSeverity;

SO_INTERFACE_BEGIN(Logger)
SO_METHOD(0, Write, (const char*, LogSeverity, const LogMessageInfo*))
SO_METHOD(1, WriteW, (const wchar_t*, LogSeverity, const LogMessageInfo*))
SO_METHOD(2, SetSeverity, (LogSeverity))
SO_METHOD(3, GetSeverity, (LogSeverity*))
// Sends what is written to a file (appended) instead of the standard error
// stream; null goes back to the standard error stream.
SO_METHOD(4, SetOutputFile, (const char*))
SO_INTERFACE_END(Logger)

namespace Log {

struct ServiceProviderGetServiceStrategy {};

template <class Strategy>
class LoggerHolder {
 public:
  static LoggerHolder& Instance();

  void Write(const std::wstring& text, LogSeverity severity, const char* file, uint32_t line, const char* function);
  void Write(const wchar_t* text, LogSeverity severity, const char* file, uint32_t line, const char* function);
  LogSeverity Severity();

 private:
  bool _CheckSO();
  bool _CheckSeverity(LogSeverity severity);

  std::mutex mutex_;
  int state_ = 0;  // 0 not looked up, 1 logger available, 2 none
  SODetails::BasicServiceObjectPtr<::Logger> logger_;
};

extern template class LoggerHolder<ServiceProviderGetServiceStrategy>;

}  // namespace Log

namespace _Detail {
// Collects one message and writes it when it goes out of scope.
class LogMessage {
 public:
  LogMessage(LogSeverity severity, const char* file, uint32_t line, const char* function)
      : severity_(severity), file_(file), line_(line), function_(function) {}
  ~LogMessage();
  std::wostringstream& stream() { return stream_; }

 private:
  LogSeverity severity_;
  const char* file_;
  uint32_t line_;
  const char* function_;
  std::wostringstream stream_;
};
}  // namespace _Detail

#define ORLO_LOG(severity) ::_Detail::LogMessage((severity), __FILE__, __LINE__, __func__).stream()
