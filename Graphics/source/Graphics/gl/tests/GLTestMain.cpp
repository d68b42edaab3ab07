// Started with ORLO_GL_CONTEXT_CHILD set, the program makes one main
// context in a process of its own and prints what it saw: each log record
// on a line "record: ...", then "created" or "threw: <message>".
#include <Graphics/MacGLContext.h>
#include <Graphics/Runtime.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

class PrintListener : public Graphics::LogListener {
public:
    void Write(const std::string& message) override {
        std::string oneLine = message;
        for (char& c : oneLine)
            if (c == '\n' || c == '\t')
                c = ' ';
        std::printf("record: %s\n", oneLine.c_str());
    }
};

int RunContextChild() {
    auto listener = std::make_shared<PrintListener>();
    Graphics::AttachLogListener(listener);
    try {
        Graphics::MacGLContext context;
        std::printf("created\n");
    } catch (const Graphics::Exception& e) {
        std::printf("threw: %s\n", e.what());
    }
    Graphics::DetachLogListener(listener);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("ORLO_GL_CONTEXT_CHILD"))
        return RunContextChild();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
