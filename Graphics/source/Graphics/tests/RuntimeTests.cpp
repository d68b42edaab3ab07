/*
 * Checks how the library starts and stops, how it detects graphics hardware and AVX2, and how its
 * heap, log and cache slots behave at their limits. The start-up tests install factory creators or
 * a probe, call Startup, then read the outcome from the effective parameters, the start count and
 * HwModule::Instance(). That state belongs to the whole process, so these tests run in a fixture
 * that resets it, and each counted start needs its own Shutdown. The logging tests attach
 * listeners, let a LogMessage go out of existence to deliver its text, and detach again so that
 * later messages do not reach them.
 */
#include "HwModule.h"
#include "TestSupport.h"

#include <Graphics/Runtime.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Graphics;
using GraphicsTest::ExpectLibraryError;
using GraphicsTest::LogCapture;
using GraphicsTest::ScopedLogCapture;

namespace {

// Gives Startup a non-null factory to hold. The tests only check whether a factory is present, so
// the empty render target it returns is never drawn to.
class DummyFactory : public HwRenderTargetFactory {
public:
    std::shared_ptr<RenderTargetBase> CreateNSViewTarget(void*) override { return {}; }
};

// Leaves the process-wide start count at 0 and the probe restored, whatever
// a test did.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override {
        Reset();
        // The creators and the probe outlive the test that set them, so they are cleared even for
        // tests that installed none.
        HwModule::SetFactoryCreator({});
        HwModule::SetPlatformFactoryCreator({});
        SetGpuProbe(nullptr);
    }
    static void Reset() {
        auto& boot = Bootstrapper::Instance();
        while (boot.GetStartCount() > 0)
            boot.Shutdown();
        // Ends only because a start from a negative count sets it to 1 and does not add one: -1
        // becomes 1, then the Shutdown brings it to 0. With a plain increment the pair would
        // return to -1 and loop forever.
        while (boot.GetStartCount() < 0) {
            boot.Startup({RuntimeMode::Software, false}, nullptr);
            boot.Shutdown();
        }
    }
    static int32_t Count() { return Bootstrapper::Instance().GetStartCount(); }
};

TEST_F(StartupTest, HardwareRequestFallsBackToSoftwareWhenOpenGLIsMissing) {
    // Preset to values that differ from both expected results, so the checks below prove that
    // Startup wrote each field.
    RuntimeParameters effective{RuntimeMode::Print, false};
    Startup({RuntimeMode::Hardware, true}, &effective);
    EXPECT_EQ(RuntimeMode::Software, effective.mode);
    EXPECT_TRUE(effective.highQualityDownsampling);
    EXPECT_EQ(RuntimeMode::Software, g_RuntimeParameters.mode);
    EXPECT_EQ(1, Count());
    ASSERT_NE(nullptr, HwModule::Instance());
    // The module exists even after the fallback; a null factory is what marks the software case.
    EXPECT_EQ(nullptr, HwModule::Instance()->GetFactory());
    Shutdown();
    EXPECT_EQ(nullptr, HwModule::Instance());
}

TEST_F(StartupTest, HardwareRequestKeepsHardwareWhenTheFactoryIsMade) {
    HwModule::SetFactoryCreator([] { return std::make_shared<DummyFactory>(); });
    RuntimeParameters effective;
    Startup({RuntimeMode::Hardware, false}, &effective);
    EXPECT_EQ(RuntimeMode::Hardware, effective.mode);
    EXPECT_FALSE(effective.highQualityDownsampling);
    ASSERT_NE(nullptr, HwModule::Instance());
    EXPECT_NE(nullptr, HwModule::Instance()->GetFactory());
    Shutdown();
    EXPECT_EQ(nullptr, HwModule::Instance());
}

// Kept at namespace scope so that the lambdas below can use them without capturing anything.
bool g_gpu = false;
int g_platformProbes = 0;

// Without a graphics processor the OpenGL back end is never asked for: its
// libraries would load only to rasterise on the processor.
TEST_F(StartupTest, HardwareRequestAsksTheOpenGLBackEndOnlyWithAGraphicsProcessor) {
    HwModule::SetPlatformFactoryCreator([] {
        ++g_platformProbes;
        return std::make_shared<DummyFactory>();
    });
    SetGpuProbe([] { return g_gpu; });
    for (const bool gpu : {false, true}) {
        g_gpu = gpu;
        // Cleared for each round, so the expected 0 or 1 counts the creator calls of a single
        // Startup.
        g_platformProbes = 0;
        RuntimeParameters effective;
        Startup({RuntimeMode::Hardware, true}, &effective);
        EXPECT_EQ(gpu ? RuntimeMode::Hardware : RuntimeMode::Software, effective.mode) << gpu;
        EXPECT_EQ(gpu ? 1 : 0, g_platformProbes) << gpu;
        EXPECT_EQ(gpu, HwModule::Instance()->GetFactory() != nullptr) << gpu;
        Shutdown();
    }
}

TEST(GpuDevices, ARenderNodeOrAVendorControlDeviceIsAGraphicsProcessor) {
    namespace fs = std::filesystem;
    struct Row {
        const char* name;
        std::vector<std::string> devices;
        bool gpu;
    };
    const Row rows[] = {
        {"nothing", {}, false},
        {"display only", {"dri/card0"}, false},
        {"render node", {"dri/card0", "dri/renderD128"}, true},
        {"vendor control", {"nvidiactl"}, true},
        {"render-like name outside dri", {"renderD128"}, false},
    };
    const fs::path root = fs::path(::testing::TempDir()) / "graphics-gpu-devices";
    for (const Row& row : rows) {
        // Each row needs an empty tree: a dri/renderD128 left from the third row would turn the
        // last row's expected false into true.
        fs::remove_all(root);
        fs::create_directories(root);
        for (const std::string& device : row.devices) {
            // An ofstream creates the file but not its directory, so "dri" must exist first or the
            // open would fail silently.
            fs::create_directories((root / device).parent_path());
            std::ofstream(root / device) << "";
        }
        EXPECT_EQ(row.gpu, HasGpuDevice(root.c_str())) << row.name;
    }
    fs::remove_all(root);
    EXPECT_FALSE(HasGpuDevice((root / "absent").c_str()));
    EXPECT_FALSE(HasGpuDevice(nullptr));
}

TEST_F(StartupTest, OtherFailuresOfTheProbeLeaveStartupUncounted) {
    // A logic_error is not taken as "no OpenGL": it reaches the caller instead of causing a
    // software fallback, and the count stays 0 so the next start is again a first one.
    HwModule::SetFactoryCreator([]() -> std::shared_ptr<HwRenderTargetFactory> { throw std::logic_error("boom"); });
    EXPECT_THROW(Startup({RuntimeMode::Hardware, true}, nullptr), std::logic_error);
    EXPECT_EQ(0, Count());
    HwModule::SetFactoryCreator({});
    Startup({RuntimeMode::Software, true}, nullptr);
    EXPECT_EQ(1, Count());
}

TEST_F(StartupTest, NestedStartupReportsTheFirstParametersAndNeedsAShutdownEach) {
    RuntimeParameters first, second;
    Startup({RuntimeMode::Software, false}, &first);
    HwModule* module = HwModule::Instance();
    Startup({RuntimeMode::Print, true}, &second);
    // The nested call asked for Print with downsampling on, but is told what the first start
    // settled on. The unchanged module pointer shows that nothing was rebuilt.
    EXPECT_EQ(RuntimeMode::Software, second.mode);
    EXPECT_FALSE(second.highQualityDownsampling);
    EXPECT_EQ(module, HwModule::Instance());
    EXPECT_EQ(2, Count());
    Shutdown();
    EXPECT_EQ(module, HwModule::Instance());
    Shutdown();
    EXPECT_EQ(nullptr, HwModule::Instance());

    // A full stop and a new start take the newly requested parameters.
    Startup({RuntimeMode::Print, true}, &second);
    EXPECT_EQ(RuntimeMode::Print, second.mode);
    Shutdown();
}

TEST_F(StartupTest, ShutdownWithoutStartupIsHarmlessAndTheNextStartIsAFirstStart) {
    Shutdown();
    EXPECT_EQ(-1, Count());
    RuntimeParameters effective;
    Startup({RuntimeMode::Print, false}, &effective);
    EXPECT_EQ(RuntimeMode::Print, effective.mode);
    // The count goes from -1 straight to 1, so the stray Shutdown does not swallow this start.
    EXPECT_EQ(1, Count());
    EXPECT_NE(nullptr, HwModule::Instance());
}

#if defined(__x86_64__) && defined(__GNUC__)
// The library asks the C library; the compiler's own detection, linked into
// this test, is the reference.
TEST(Processor, Avx2AnswerMatchesTheCompilersDetection) {
    __builtin_cpu_init();
    const bool expected = __builtin_cpu_supports("avx2") != 0;
    EXPECT_EQ(expected, ProcessorHasAvx2());
    // Asked a second time because a repeated call must give the same answer as the first.
    EXPECT_EQ(expected, ProcessorHasAvx2());
}
#endif

TEST(ProcessHeap, AlignedBlocksAndNullFrees) {
    // 1 and 17 are not multiples of 16, so the alignment has to hold without the caller rounding
    // the size up.
    for (size_t size : {size_t(1), size_t(17), size_t(4096)}) {
        void* p = ProcessHeap::AllocAligned(size, 16);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16);
        ProcessHeap::FreeAligned(p);
    }
    ProcessHeap::Free(nullptr);
    ProcessHeap::FreeAligned(nullptr);
}

TEST(ProcessHeap, ExhaustionIsLoggedAndThrown) {
    // On a 64-bit build half of SIZE_MAX is far beyond the address space, so the request fails at
    // once without using up real memory.
    ExpectLibraryError([] { ProcessHeap::Alloc(SIZE_MAX / 2); }, "Not enough memory", "Alloc");
    ExpectLibraryError([] { ProcessHeap::AllocAligned(SIZE_MAX / 2, 16); }, "Not enough memory", "AllocAligned");
    // The library's objects and containers allocate through the same heap.
    ExpectLibraryError([] { Allocator<uint64_t>().allocate(SIZE_MAX / 4); }, "Not enough memory", "Alloc");
}

TEST(Logging, ListenersGetEachMessageOnceInAddressOrder) {
    struct Recorder : LogListener {
        // Both recorders append to the same vector, which makes the order between listeners
        // visible as well as the text.
        std::vector<std::pair<const LogListener*, std::string>>* out;
        void Write(const std::string& m) override { out->push_back({this, m}); }
    };
    std::vector<std::pair<const LogListener*, std::string>> seen;
    auto a = std::make_shared<Recorder>();
    auto b = std::make_shared<Recorder>();
    a->out = b->out = &seen;
    AttachLogListener(a);
    AttachLogListener(b);
    AttachLogListener(a);
    AttachLogListener(nullptr);
    { LogMessage() << "value " << 42; }
    DetachLogListener(a);
    DetachLogListener(a);
    { LogMessage() << "second"; }
    DetachLogListener(b);
    { LogMessage() << "nobody"; }

    // Delivery follows the listeners' addresses, not the order of attaching, and the heap may
    // place either one lower, so the expected order is worked out at run time.
    const LogListener* low = std::min<const LogListener*>(a.get(), b.get());
    const LogListener* high = std::max<const LogListener*>(a.get(), b.get());
    // Two entries for the first message, one for the second and none for the last. The repeated
    // attach of a and the null listener add nothing.
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ(low, seen[0].first);
    EXPECT_EQ(high, seen[1].first);
    EXPECT_EQ("value 42", seen[0].second);
    EXPECT_EQ("value 42", seen[1].second);
    EXPECT_EQ(b.get(), seen[2].first);
    EXPECT_EQ("second", seen[2].second);
}

TEST(Logging, FailedStreamDeliversNothingAndThrowingListenersStopDelivery) {
    struct Thrower : LogListener {
        int calls = 0;
        void Write(const std::string&) override {
            ++calls;
            throw std::runtime_error("listener failed");
        }
    };
    ScopedLogCapture capture;
    {
        LogMessage m;
        m << "lost";
        // The text goes out when m is destroyed, so the stream has to fail before the block ends.
        m.setstate(std::ios::failbit);
    }
    EXPECT_TRUE(capture.Messages().empty());

    auto thrower = std::make_shared<Thrower>();
    AttachLogListener(thrower);
    EXPECT_NO_THROW({ LogMessage() << "delivered until a listener fails"; });
    // Detached before the checks, so that no later message in the process runs into the throwing
    // listener.
    DetachLogListener(thrower);
    EXPECT_EQ(1, thrower->calls);
    // The capture sits before or after the thrower in address order; it got
    // the message only in the first case.
    const bool before = capture.capture.get() < static_cast<LogListener*>(thrower.get());
    EXPECT_EQ(before ? 1u : 0u, capture.Messages().size());
}

TEST(Logging, ThrowSiteWritesTheLibraryErrorText) {
    ScopedLogCapture capture;
    try {
        GRAPHICS_THROW("Frobnicate", "Something broke");
    } catch (const Exception& e) {
        EXPECT_STREQ("Something broke", e.what());
    }
    ASSERT_EQ(1u, capture.Messages().size());
    // Stops after the file name and comma; what stands between there and the closing parenthesis
    // is left unchecked, so moving the throw does not break the test.
    const std::string expected = std::string("Exception in Frobnicate (") + __FILE__ + ", ";
    EXPECT_EQ(0u, capture.Messages()[0].find(expected));
    EXPECT_NE(std::string::npos, capture.Messages()[0].find("):\n\tSomething broke"));
}

TEST(CacheHolder, TokensAndSlots) {
    struct Cache : CacheBase {};
    CacheHolder holder;
    const uint32_t t1 = CacheHolder::GenerateUniqueToken();
    const uint32_t t2 = CacheHolder::GenerateUniqueToken();
    EXPECT_EQ(t1 + 1, t2);
    EXPECT_EQ(nullptr, holder.GetCache(t1));
    holder.ReleaseAllCaches();

    auto first = std::make_shared<Cache>();
    auto second = std::make_shared<Cache>();
    holder.SetCache(t1, first);
    holder.SetCache(t1, second);
    EXPECT_EQ(second, holder.GetCache(t1));
    // Storing second under the same token dropped the holder's reference to first, leaving only
    // the local one.
    EXPECT_EQ(1, first.use_count());
    EXPECT_EQ(nullptr, holder.GetCache(t2));

    // A back end looks up and stores as one step under the recursive lock.
    holder.LockCaches();
    if (!holder.GetCache(t2))
        holder.SetCache(t2, first);
    holder.UnlockCaches();
    EXPECT_EQ(first, holder.GetCache(t2));

    holder.ReleaseAllCaches();
    EXPECT_EQ(nullptr, holder.GetCache(t1));
    EXPECT_EQ(nullptr, holder.GetCache(t2));
    // Releasing must give up ownership as well as empty the slots: only the local pointer still
    // holds second.
    EXPECT_EQ(1, second.use_count());
}

}  // namespace
