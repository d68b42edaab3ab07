/*
 * Checks what the library logs together with what it throws. A guard attaches a shared listener
 * when built and detaches it when destroyed, so messages are gathered for its scope alone, and the
 * error check wraps one call in such a guard.
 */
#pragma once

#include <Graphics/Runtime.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace GraphicsTest {

// Collects the library's log messages while it is attached.
class LogCapture : public Graphics::LogListener {
public:
    void Write(const std::string& message) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        messages.push_back(message);
    }
    std::vector<std::string> messages;

private:
    std::mutex m_mutex;
};

class ScopedLogCapture {
public:
    ScopedLogCapture() : capture(std::make_shared<LogCapture>()) { Graphics::AttachLogListener(capture); }
    ~ScopedLogCapture() { Graphics::DetachLogListener(capture); }
    // Hands out the live vector without taking the mutex, so read it when no other thread can
    // still be logging.
    const std::vector<std::string>& Messages() const { return capture->messages; }
    std::shared_ptr<LogCapture> capture;
};

// Runs `body`, expecting Graphics::Exception with `reason`, logged once
// under `operation`.
template <class F>
void ExpectLibraryError(F&& body, const std::string& reason, const std::string& operation) {
    ScopedLogCapture log;
    try {
        body();
        ADD_FAILURE() << "expected the error \"" << reason << "\"";
    } catch (const Graphics::Exception& e) {
        EXPECT_EQ(reason, e.what());
        // ASSERT leaves the function here, because the next line indexes element 0 and an empty
        // log has none.
        ASSERT_EQ(1u, log.Messages().size());
        const std::string& m = log.Messages()[0];
        // Position 0 means the message starts with this text, not merely contains it.
        EXPECT_EQ(0u, m.find("Exception in " + operation + " (")) << m;
        EXPECT_NE(std::string::npos, m.find("):\n\t" + reason)) << m;
    }
}

}  // namespace GraphicsTest
