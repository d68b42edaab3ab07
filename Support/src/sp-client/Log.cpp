/*
 * Delivers log messages to the logger service, and drops them quietly when the service is missing
 * or fails. A LogMessage collects its text in a stream and hands it over in its destructor to the
 * module's one LoggerHolder. That holder looks the service up once, then asks it for the current
 * severity level before each write.
 */
#include <atomic>
#include <cwchar>
#include <type_traits>

#include "logger/Logger.h"
#include "service-common/ServiceProviderClient.h"
#include "support-proxy/atoms.h"

namespace Log {

namespace {
// The module's holder: made on first use, freed when the module is unloaded.
std::atomic<LoggerHolder<ServiceProviderGetServiceStrategy>*> g_holder{nullptr};

// The exchange empties the slot before the holder is freed, so no freed pointer stays in it.
__attribute__((destructor)) void FreeHolder() { delete g_holder.exchange(nullptr); }
}  // namespace

template <class Strategy>
LoggerHolder<Strategy>& LoggerHolder<Strategy>::Instance() {
  static_assert(std::is_same_v<Strategy, ServiceProviderGetServiceStrategy>);
  LoggerHolder* holder = g_holder.load(std::memory_order_acquire);
  if (holder) return *holder;
  auto* made = new LoggerHolder;
  // Threads may race to make the holder. The loser's exchange fails and loads the winner's pointer
  // into holder, so it deletes its own and returns the winner's.
  if (g_holder.compare_exchange_strong(holder, made)) return *made;
  delete made;
  return *holder;
}

template <class Strategy>
bool LoggerHolder<Strategy>::_CheckSO() {
  std::lock_guard lock(mutex_);
  if (state_ == 0) {
    // state_ is 0 before the lookup, 1 with a logger and 2 without. Setting 2 first makes every
    // failure below final: the lookup is not repeated.
    state_ = 2;
    try {
      SP::ServiceObjectPtr object = SP::GetService("Logger");
      uint32_t hash = 0;
      CalculateSequenceHash("Logger", 6, &hash);
      // The signature must match the hash of the interface name before the cast to Logger is made.
      if (object && object->so_signature == hash) {
        logger_ = static_cast<::Logger*>(object.get());
        state_ = 1;
      }
    } catch (const ServiceObjectException&) {
    }
  }
  return state_ == 1 && logger_;
}

template <class Strategy>
LogSeverity LoggerHolder<Strategy>::Severity() {
  if (!_CheckSO()) return 0;
  LogSeverity level = 0;
  try {
    if (logger_->GetSeverity(&level) != 0) return 0;
  } catch (const ServiceObjectException&) {
    return 0;
  }
  return level;
}

template <class Strategy>
bool LoggerHolder<Strategy>::_CheckSeverity(LogSeverity severity) {
  const LogSeverity level = Severity();
  // A level of 3 lets severities 1 to 3 through and stops 4; level 0, also the answer when the
  // logger is missing or fails, stops everything.
  return level != 0 && level >= severity;
}

template <class Strategy>
void LoggerHolder<Strategy>::Write(const wchar_t* text, LogSeverity severity, const char* file, uint32_t line,
                                   const char* function) {
  if (!text || !_CheckSO() || !_CheckSeverity(severity)) return;
  const LogMessageInfo info{file, line, function};
  try {
    logger_->WriteW(text, severity, &info);
  } catch (const ServiceObjectException&) {
  }
}

template <class Strategy>
void LoggerHolder<Strategy>::Write(const std::wstring& text, LogSeverity severity, const char* file, uint32_t line,
                                   const char* function) {
  Write(text.c_str(), severity, file, line, function);
}

// The member definitions are in this source file, so other files link against this instantiation.
template class LoggerHolder<ServiceProviderGetServiceStrategy>;

}  // namespace Log

namespace _Detail {
LogMessage::~LogMessage() {
  try {
    Log::LoggerHolder<Log::ServiceProviderGetServiceStrategy>::Instance().Write(stream_.str(), severity_, file_, line_,
                                                                                function_);
  } catch (...) {
  }
}
}  // namespace _Detail
