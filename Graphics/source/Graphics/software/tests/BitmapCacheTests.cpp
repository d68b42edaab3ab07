/*
 * Exercises SwBitmapCache and DeriveBitmapFromSource with a source that counts its copies, so that
 * a cache hit shows as an unchanged count and the same pointer coming back. A bitmap enters the
 * cache through GetCachedBitmap, which copies on a miss, or through SetCachedBitmap, which takes a
 * ready bitmap or a format to copy in. It stays until the entry is cleared or the source reports a
 * change. Failed copies and simultaneous requests are tested last but for the choice of bitmap to
 * read.
 */
#include "tests/TestSupport.h"

#include <Graphics/Bitmap.h>
#include <Graphics/SwBitmapCache.h>

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

using namespace Graphics;

namespace {

// A source that can only be copied from; counts the copies.
class CountingSource : public SolidColorBitmapSource {
public:
    CountingSource() : SolidColorBitmapSource(Size<int>(5, 3), PixelFormat::ARGB8p, Color(1, 0, 0, 1)) {}
    void CopyToMemory(const Rect<int>* rect, uint8_t* dst, int32_t stride, int32_t rowBytes) const override {
        // Counted before the failure check, so a copy that throws is counted too.
        ++copies;
        if (fail)
            GRAPHICS_THROW("CopyToMemory", "Copy failed");
        // Long enough for other threads to arrive while the copy is made.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SolidColorBitmapSource::CopyToMemory(rect, dst, stride, rowBytes);
    }
    // Mutable because CopyToMemory is const, and atomic because the threaded test may enter it
    // from several threads.
    mutable std::atomic<int> copies{0};
    bool fail = false;
};

std::shared_ptr<SysMemBitmap> NewBitmap(PixelFormat::Enum format = PixelFormat::ARGB8p) {
    return std::make_shared<SysMemBitmap>(Size<int>(2, 2), format, 96, 96);
}

}  // namespace

TEST(SwBitmapCache, TheTokenIsTheProcessesFirst) {
    EXPECT_EQ(0u, SwBitmapCache::GetToken());
    EXPECT_NE(0u, CacheHolder::GenerateUniqueToken());
}

TEST(SwBitmapCache, EntriesLifecycle) {
    auto source = std::make_shared<CountingSource>();
    EXPECT_FALSE(SwBitmapCache::IsCached(source));
    SwBitmapCache::ClearCachedBitmap(source);  // nothing there: nothing happens
    EXPECT_FALSE(SwBitmapCache::IsCached(source));

    auto copy = SwBitmapCache::GetCachedBitmap(source);
    ASSERT_TRUE(copy);
    EXPECT_EQ(1, source->copies.load());
    EXPECT_EQ(PixelFormat::ARGB8p, copy->GetPixelFormat());
    EXPECT_EQ(Size<int>(5, 3), copy->GetSize());
    // Color(1, 0, 0, 1) is opaque red, so the first pixel reads as alpha FF, red FF, green 00,
    // blue 00 from the top byte down.
    EXPECT_EQ(0xFFFF0000u, *reinterpret_cast<uint32_t*>(copy->Lock(nullptr, LockMode::Read).data));
    EXPECT_TRUE(SwBitmapCache::IsCached(source));
    EXPECT_EQ(copy, SwBitmapCache::GetCachedBitmap(source));
    EXPECT_EQ(1, source->copies.load());

    // An earlier bitmap wins, in whatever format.
    EXPECT_EQ(copy, SwBitmapCache::SetCachedBitmap(source, NewBitmap()));
    EXPECT_EQ(copy, SwBitmapCache::SetCachedBitmap(source, PixelFormat::XRGB8));
    EXPECT_EQ(copy, SwBitmapCache::GetCachedBitmap(source));

    SwBitmapCache::ClearCachedBitmap(source);
    EXPECT_FALSE(SwBitmapCache::IsCached(source));
    auto again = SwBitmapCache::GetCachedBitmap(source);
    // The test still holds the first copy, so a new bitmap cannot land on its address and the
    // pointers must differ.
    EXPECT_NE(copy, again);
    EXPECT_EQ(2, source->copies.load());

    // The format form copies in the format asked for...
    auto other = std::make_shared<CountingSource>();
    auto xrgb = SwBitmapCache::SetCachedBitmap(other, PixelFormat::XRGB8);
    EXPECT_EQ(PixelFormat::XRGB8, xrgb->GetPixelFormat());
    // ...and keeps it when asked for another one.
    EXPECT_EQ(xrgb, SwBitmapCache::SetCachedBitmap(other, PixelFormat::ARGB8p));

    // A given bitmap is cached as it is.
    auto third = std::make_shared<CountingSource>();
    auto given = NewBitmap();
    EXPECT_EQ(given, SwBitmapCache::SetCachedBitmap(third, given));
    EXPECT_EQ(given, SwBitmapCache::GetCachedBitmap(third));
    EXPECT_EQ(0, third->copies.load());

    // Released with the source's caches.
    third->NotifyChange();
    EXPECT_FALSE(SwBitmapCache::IsCached(third));
}

TEST(SwBitmapCache, AFailedCopyLeavesNoEntry) {
    auto source = std::make_shared<CountingSource>();
    source->fail = true;
    EXPECT_THROW(SwBitmapCache::GetCachedBitmap(source), Exception);
    // An entry left behind by the exception would be handed to the next caller as if it had been
    // filled.
    EXPECT_FALSE(SwBitmapCache::IsCached(source));
    // The lock was released: another thread can take it.
    std::thread([&] { EXPECT_FALSE(SwBitmapCache::IsCached(source)); }).join();
}

TEST(DeriveBitmapFromSource, PicksTheBitmapToRead) {
    auto plain = NewBitmap();
    EXPECT_EQ(plain, DeriveBitmapFromSource(plain));
    // A plain memory bitmap is read directly, without a copy or an entry.
    EXPECT_FALSE(SwBitmapCache::IsCached(plain));

    auto inner = NewBitmap();
    auto wrapper = std::make_shared<Bitmap>(inner);
    // The wrapper is looked through to the bitmap it holds, so this case needs no entry either.
    EXPECT_EQ(inner, DeriveBitmapFromSource(wrapper));
    EXPECT_FALSE(SwBitmapCache::IsCached(wrapper));

    auto source = std::make_shared<CountingSource>();
    auto first = DeriveBitmapFromSource(source);
    EXPECT_EQ(first, DeriveBitmapFromSource(source));
    EXPECT_EQ(1, source->copies.load());

    // A working copy stored under the token is read while it exists.
    auto working = NewBitmap();
    SwBitmapCache::SetCachedBitmap(plain, working);
    EXPECT_EQ(working, DeriveBitmapFromSource(plain));
}

TEST(DeriveBitmapFromSource, EightThreadsShareOneCopy) {
    auto source = std::make_shared<CountingSource>();
    constexpr int kThreads = 8;
    std::vector<std::shared_ptr<BitmapBase>> results(kThreads);
    // Lets the eight threads go together; the 20 ms copy then gives the others time to ask before
    // the first has finished.
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            // Each thread writes its own element of a vector sized beforehand, so no lock is
            // needed, and the joins make the writes visible to the checks.
            results[size_t(i)] = DeriveBitmapFromSource(source);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(1, source->copies.load());
    // Without this, eight null results would compare equal and pass.
    ASSERT_TRUE(results[0]);
    for (const auto& r : results)
        EXPECT_EQ(results[0], r);
}
