// The thumbnail builder with the real drawing service over a document of
// distinct pages: newest request first, one render per waiting page, stop
// during a render, dropping pictures, a dead document, the folder's life,
// and the pictures against zuvi-thumbnail's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "PagePreviewBuilder.h"
#include "PreviewTestSupport.h"
#include "pk/TestDriver.h"
#include "support-proxy/conv.h"

namespace fs = std::filesystem;

namespace {

constexpr SLSizeI kSize{77, 100};

class BuilderThreads : public testing::Test {
 protected:
  void SetUp() override {
    file_ = wkt::WriteFile("builder-pages.pdf", ptest::PagesPdf(ptest::DistinctPages(8)));
    host_ = std::make_unique<wkt::Host>();
    ASSERT_EQ(host_->render->OpenDocumentSync(file_), 0);
    ASSERT_TRUE(host_->Settle());
    document_ = SODetails::ServiceObjectWeakReference(host_->render->GetDocumentWeak().get());
    folder_ = wkt::WorkFolder() + "/PageThumbnailFor_builder_" +
              testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
    builder_ = std::make_unique<UI::PagePreviewBuilder>(document_, folder_, true);
  }
  void TearDown() override {
    builder_.reset();
    host_.reset();
  }
  // Asks for the page as a view would; its stand-in is kept alive here.
  SODetails::BasicServiceObjectPtr<GBitmap> Ask(uint32_t page) {
    views_.push_back(std::make_shared<ptest::CountingView>());
    return builder_->GetPageBitmapByIndex(page, kSize, views_.back());
  }
  bool Rendered(uint32_t page) {
    return ptest::RunUntil([&] { return fs::exists(conv::WideToPath(builder_->BitmapPath(page))); });
  }
  // The worker stops at its first page until `release` is set, and notes
  // every page it starts.
  void HoldTheWorker() {
    builder_->SetRenderObserver([this](uint32_t page) {
      {
        std::lock_guard<std::mutex> guard(lock_);
        order_.push_back(page);
      }
      started_ = true;
      while (!release_ && !builder_->StopRequested()) std::this_thread::yield();
    });
  }
  std::vector<uint32_t> Order() {
    std::lock_guard<std::mutex> guard(lock_);
    return order_;
  }

  std::string file_;
  std::string folder_;
  std::unique_ptr<wkt::Host> host_;
  SODetails::ServiceObjectWeakReference document_;
  std::unique_ptr<UI::PagePreviewBuilder> builder_;
  std::vector<std::shared_ptr<ptest::CountingView>> views_;
  std::mutex lock_;
  std::vector<uint32_t> order_;
  std::atomic<bool> started_{false};
  std::atomic<bool> release_{false};
};

TEST_F(BuilderThreads, WaitingPagesAreServedNewestFirstAndATwiceAskedPageOnce) {
  HoldTheWorker();
  EXPECT_FALSE(Ask(0));
  ASSERT_TRUE(ptest::RunUntil([&] { return started_.load(); }));
  for (uint32_t page : {3u, 4u, 3u, 5u}) EXPECT_FALSE(Ask(page));
  // Every waiting page turns its ring.
  EXPECT_EQ(builder_->Animation()->SubscriberCount(), 4u);
  release_ = true;
  for (uint32_t page : {0u, 3u, 4u, 5u}) ASSERT_TRUE(Rendered(page)) << page;
  // Page 3 asked again moved ahead of 4; 5 came last of all.
  EXPECT_EQ(Order(), (std::vector<uint32_t>{0, 5, 3, 4}));
  ASSERT_TRUE(ptest::RunUntil([&] { return builder_->Animation()->SubscriberCount() == 0; }));
  // A stored page is read back, not rendered again.
  EXPECT_TRUE(Ask(3));
  EXPECT_EQ(Order().size(), 4u);
}

TEST_F(BuilderThreads, PagesQueuedBehindABusyWorkerRenderLastFirst) {
  HoldTheWorker();
  Ask(0);
  ASSERT_TRUE(ptest::RunUntil([&] { return started_.load(); }));
  for (uint32_t page : {3u, 4u, 5u}) Ask(page);
  release_ = true;
  for (uint32_t page : {3u, 4u, 5u}) ASSERT_TRUE(Rendered(page));
  EXPECT_EQ(Order(), (std::vector<uint32_t>{0, 5, 4, 3}));
}

TEST_F(BuilderThreads, StopDuringARenderWritesNoFileAndTwiceDoesNothing) {
  HoldTheWorker();
  Ask(2);
  ASSERT_TRUE(ptest::RunUntil([&] { return started_.load(); }));
  builder_->Stop();
  EXPECT_TRUE(builder_->StopRequested());
  EXPECT_FALSE(fs::exists(conv::WideToPath(builder_->BitmapPath(2))));
  EXPECT_TRUE(fs::is_empty(folder_));
  builder_->Stop();
  // Later requests are queued but never served.
  Ask(1);
  pk::test::RunUntilIdle();
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(BuilderThreads, RemovingAPictureDropsFileAndRequestButKeepsTheRingTurning) {
  Ask(1);
  ASSERT_TRUE(Rendered(1));
  builder_->RemovePageBitmapByIndex(1);
  EXPECT_FALSE(fs::exists(conv::WideToPath(builder_->BitmapPath(1))));
  // Nothing stored and nothing waiting: nothing happens.
  builder_->RemovePageBitmapByIndex(6);

  HoldTheWorker();
  Ask(0);
  ASSERT_TRUE(ptest::RunUntil([&] { return started_.load(); }));
  Ask(4);
  builder_->RemovePageBitmapByIndex(4);
  EXPECT_TRUE(builder_->Animation()->IsSubscribed(4));
  release_ = true;
  ASSERT_TRUE(Rendered(0));
  builder_->Stop();
  EXPECT_EQ(Order(), (std::vector<uint32_t>{0}));
  EXPECT_FALSE(fs::exists(conv::WideToPath(builder_->BitmapPath(4))));
}

TEST_F(BuilderThreads, NoPageIsNeverLookedUpAndADeadDocumentQueuesNothing) {
  EXPECT_FALSE(Ask(UI::kNoPage));
  EXPECT_TRUE(builder_->BitmapPath(UI::kNoPage).empty());
  EXPECT_EQ(builder_->Animation()->SubscriberCount(), 0u);
  // A page beyond the count is looked up but its request drops.
  EXPECT_FALSE(Ask(40));
  ASSERT_EQ(host_->render->CloseDocument(false), 0);
  host_->Settle();
  ASSERT_FALSE(document_.IsAlive());
  EXPECT_TRUE(builder_->BitmapPath(2).empty());
  const size_t waiting = builder_->Animation()->SubscriberCount();
  EXPECT_FALSE(Ask(2));
  EXPECT_EQ(builder_->Animation()->SubscriberCount(), waiting);
  builder_->RemovePageBitmapByIndex(2);
}

TEST_F(BuilderThreads, TheFolderIsTheUsersOnlyAndGoesWithTheBuilder) {
  struct stat st {};
  ASSERT_EQ(::stat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  Ask(0);
  Ask(7);
  ASSERT_TRUE(Rendered(0));
  ASSERT_TRUE(Rendered(7));
  EXPECT_TRUE(fs::exists(folder_ + "/0.png"));
  EXPECT_TRUE(fs::exists(folder_ + "/7.png"));
  // No partial file is left behind.
  for (const auto& entry : fs::directory_iterator(folder_))
    EXPECT_EQ(entry.path().stem().extension(), "") << entry.path();
  builder_.reset();
  EXPECT_FALSE(fs::exists(folder_));

  // A folder already gone is no error; one kept on exit stays.
  builder_ = std::make_unique<UI::PagePreviewBuilder>(document_, folder_, true);
  fs::remove_all(folder_);
  builder_.reset();
  builder_ = std::make_unique<UI::PagePreviewBuilder>(document_, folder_, false);
  builder_.reset();
  EXPECT_TRUE(fs::is_directory(folder_));
  fs::remove_all(folder_);

  // A folder whose parent is missing cannot be made.
  EXPECT_THROW(UI::PagePreviewBuilder(document_, folder_ + "/missing/deeper", true), fs::filesystem_error);
}

TEST_F(BuilderThreads, AGarbledPictureIsAnErrorToTheViewAndARemovedOneIsRenderedAgain) {
  Ask(3);
  ASSERT_TRUE(Rendered(3));
  const fs::path path = conv::WideToPath(builder_->BitmapPath(3));
  { std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a picture"; }
  EXPECT_THROW(Ask(3), ServiceObjectException);
  fs::remove(path);
  EXPECT_FALSE(Ask(3));
  ASSERT_TRUE(Rendered(3));
  EXPECT_TRUE(Ask(3));
}

TEST_F(BuilderThreads, PicturesMatchTheOracleThumbnailOnWhite) {
  for (uint32_t page : {0u, 4u, 7u}) {
    Ask(page);
    ASSERT_TRUE(Rendered(page));
    ptest::Picture picture;
    ASSERT_TRUE(ptest::ReadPicture(builder_->BitmapPath(page), &picture));
    wkt::PpmImage oracle;
    ASSERT_TRUE(ptest::OracleThumbnail(file_, int(page) + 1, kSize.width, kSize.height, &oracle));
    int most = 0;
    double mean = 0;
    ptest::Compare(picture, oracle, &most, &mean);
    EXPECT_LE(most, 2) << page;
    EXPECT_LE(mean, 0.5) << page;
  }
}

}  // namespace
