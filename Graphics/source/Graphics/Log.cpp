/*
 * Passes the text of log messages to the attached listeners. A LogMessage gives up its text in
 * Flush, which its destructor also calls, and one process-wide logger hands it to each listener in
 * turn under the mutex that guards the set.
 */
#include <Graphics/Runtime.h>

#include <set>

namespace Graphics {

namespace {

// Listeners ordered by address, so each is held once.
class LoggerImpl {
public:
    void Attach(const std::shared_ptr<LogListener>& listener) {
        if (!listener)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listeners.insert(listener);
    }

    void Detach(const std::shared_ptr<LogListener>& listener) {
        if (!listener)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listeners.erase(listener);
    }

    // A listener that throws stops the delivery of this message only.
    void Write(const std::string& text) {
        // The mutex is not recursive and stays held during delivery, so a listener must not log,
        // attach or detach from within its Write.
        std::lock_guard<std::mutex> lock(m_mutex);
        try {
            for (const auto& listener : m_listeners)
                listener->Write(text);
        } catch (...) {
        }
    }

    static LoggerImpl& Instance() {
        static LoggerImpl logger;
        return logger;
    }

private:
    std::set<std::shared_ptr<LogListener>> m_listeners;
    std::mutex m_mutex;
};

[[maybe_unused]] LoggerImpl& s_logger = LoggerImpl::Instance();

}  // namespace

LogListener::~LogListener() = default;

void AttachLogListener(const std::shared_ptr<LogListener>& listener) { LoggerImpl::Instance().Attach(listener); }

void DetachLogListener(const std::shared_ptr<LogListener>& listener) { LoggerImpl::Instance().Detach(listener); }

LogMessage::LogMessage() = default;

LogMessage::~LogMessage() { Flush(); }

void LogMessage::Flush() noexcept {
    // Building the string can throw, and an exception leaving this noexcept function would end the
    // program.
    try {
        if (fail() || bad())
            return;
        LoggerImpl::Instance().Write(str());
    } catch (...) {
    }
}

}  // namespace Graphics
