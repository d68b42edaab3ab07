// Started with ORLO_GL_STARTUP_CHILD set, the program starts the renderer in
// mode 0 in a process of its own, makes a mode-0 view target and prints
// what it saw: each log record written after start-up as "record: ...",
// then "mode: N" and "target: gl" or "target: software".
#include <Graphics/GLRenderTarget.h>
#include <Graphics/NSViewRenderTarget.h>
#include <Graphics/Runtime.h>
#include <Graphics/SwRenderTarget.h>

#include "DrawingSupport.h"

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

int RunStartupChild() {
    Graphics::RuntimeParameters requested;
    requested.mode = Graphics::RuntimeMode::Hardware;
    // The back end runs on the software rasteriser here, as on a machine
    // with a graphics processor.
    Graphics::SetGpuProbe([] { return true; });
    Graphics::RuntimeParameters effective;
    Graphics::Startup(requested, &effective);
    auto listener = std::make_shared<PrintListener>();
    Graphics::AttachLogListener(listener);
    GLDrawTest::CaptureView view(8, 8);
    {
        Graphics::NSViewRenderTarget target(static_cast<Graphics::SwView*>(&view), Graphics::RuntimeMode::Hardware);
        const auto& backEnd = target.GetBackEnd();
        const char* kind = dynamic_cast<Graphics::GLRenderTarget*>(backEnd.get())   ? "gl"
                           : dynamic_cast<Graphics::SwRenderTarget*>(backEnd.get()) ? "software"
                                                                                     : "other";
        std::printf("mode: %d\ntarget: %s\n", int(effective.mode), kind);
    }
    Graphics::DetachLogListener(listener);
    Graphics::Shutdown();
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("ORLO_GL_STARTUP_CHILD"))
        return RunStartupChild();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
