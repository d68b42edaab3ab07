// The headless main context: its four records, the driver check, and the
// failures without an EGL vendor.
#include "GLTestSupport.h"

#include <Graphics/GLContext.h>
#include <Graphics/MacGLContext.h>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

// POSIX leaves it to the program to declare this; RunChild builds the child's environment from it.
extern char** environ;

using namespace Graphics;

namespace {

// Runs this program again as a context child with extra environment
// entries and returns its output lines.
std::vector<std::string> RunChild(const std::vector<std::string>& extraEnv) {
    // An inherited entry of this name is skipped below, 22 being the length of the name with its
    // equals sign, so the child sees the variable once and with the value 1.
    std::vector<std::string> env{"ORLO_GL_CONTEXT_CHILD=1"};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "ORLO_GL_CONTEXT_CHILD=", 22) != 0)
            env.push_back(*e);
    for (const std::string& e : extraEnv)
        env.push_back(e);
    // These pointers lead into the strings of env, so env must be complete by now and must not
    // grow before the spawn. The null pointer ends the array.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe; the read end is of use only
    // to the parent.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own write end before reading. While it is open the pipe never
    // reports its end, and the loop below would wait forever.
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    // Read until the child has closed its output, and only then wait for it: a child blocked on a
    // full pipe would never exit.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    close(fds[0]);
    // Without a child there is nothing to wait for. Callers see a failed spawn as an empty list.
    if (rc != 0)
        return {};
    int status = 0;
    waitpid(pid, &status, 0);
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A string shorter than the prefix compares unequal instead of throwing, so short lines are fine.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

// The child prints its log records and then a last line with the outcome. Anything but "created"
// there is passed on as the reason to skip or fail.
TEST(GLContext, MainContextWritesFourRecordsAndPassesTheDriverCheck) {
    const auto lines = RunChild({});
    ASSERT_FALSE(lines.empty());
    if (lines.back() != "created") {
        ORLO_SKIP_OR_FAIL("no EGL context: " + lines.back());
        return;
    }
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("record: OpenGL context has been created", lines[0]);
    EXPECT_TRUE(StartsWith(lines[1], "record: Version:  ")) << lines[1];
    EXPECT_TRUE(StartsWith(lines[2], "record: Vendor:   ")) << lines[2];
    EXPECT_TRUE(StartsWith(lines[3], "record: Renderer: ")) << lines[3];
    // Longer than the bare prefix, so a version text really follows it.
    EXPECT_GT(lines[1].size(), std::strlen("record: Version:  "));
}

// The EGL loader is pointed at a vendor file that does not exist and finds no driver. Two lines
// come back: the logged exception and the message the child caught.
TEST(GLContext, WithoutAnEGLVendorChoosingThePixelFormatFails) {
    const auto lines = RunChild({"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/orlo-no-vendor.json"});
    ASSERT_EQ(2u, lines.size());
    EXPECT_TRUE(StartsWith(lines[0], "record: Exception in MacGLContext (")) << lines[0];
    EXPECT_NE(std::string::npos, lines[0].find("GL - Failed to choose pixel format"));
    EXPECT_EQ("threw: GL - Failed to choose pixel format", lines[1]);
}

TEST(GLContext, AMissingExtensionOrEntryPointIsAnUnsupportedDriver) {
    GL_TEST_DEVICE(device);
    for (const char* missing :
         {"GL_ARB_framebuffer_object", "GL_ARB_texture_non_power_of_two", "glGetActiveUniformName"}) {
        std::vector<std::string> asked;
        // Answers no for one name and yes for the rest, and notes the order of the questions.
        MacGLContext::SetExtensionQuery([&](const char* name) {
            asked.push_back(name);
            return std::string(name) != missing;
        });
        auto log = GLTest::LogCapture::Attach();
        EXPECT_EQ("GL - Driver is not supported", GLTest::Thrown([] { MacGLContext context; })) << missing;
        log->Detach();
        // The query refers to locals of this loop turn, so it has to be taken out before they go.
        MacGLContext::SetExtensionQuery({});
        // The check asks in order and stops at the first missing one.
        EXPECT_EQ(missing, asked.back());
        EXPECT_EQ("GL_ARB_framebuffer_object", asked.front());
        const auto records = log->Records();
        // The context is created and writes its four records before the driver check runs, so the
        // failure is the fifth.
        ASSERT_EQ(5u, records.size());
        EXPECT_TRUE(StartsWith(records[4], "Exception in MacGLContext (")) << records[4];
    }
    // The device's context is unharmed.
    device->GetContext()->MakeCurrent();
    auto texture = GLTest::MakeTexture(device, 2, 2);
    texture->ColorFill(nullptr, Color(1, 0, 0, 1));
    EXPECT_EQ(0xFFFF0000u, GLTest::ReadWords(*texture)[0]);
}
