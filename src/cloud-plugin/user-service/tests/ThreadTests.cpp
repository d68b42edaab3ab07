// Eight threads, each with a binding of its own, calling the loopback store
// at once (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "LoopbackServer.h"
#include "OnlineEnvironment.h"
#include "main-queue/MainQueue.h"
#include "user-service/UserService.h"

namespace {

using orlo_test::LoopbackServer;
using orlo_test::OnlineEnvironment;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new OnlineEnvironment("user-service-threads"));

TEST(UserServiceThreads, EightBindingsCallAtOnce) {
  LoopbackServer server(OnlineEnvironment::Folder(), "threads");
  ASSERT_TRUE(server.Started());
  OnlineEnvironment::SetDeployment(L"namespace_uri", "urn:orlo-test:services/");
  OnlineEnvironment::SetDeployment(L"user_service", server.Origin() + "/store");
  constexpr int kThreads = 8;
  constexpr int kRounds = 5;
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto binding = UserServiceApiSvc::NewUserServiceApiSoapBinding();
      if (!binding) return;
      binding->setDefaultTimeout(30);
      const std::string login = "user" + std::to_string(t) + "@example.invalid";
      auto create = std::make_unique<UserServiceApiSvc_CreateUserDataStruct>();
      create->SetLogin(login);
      create->SetPassword("pw");
      auto request = std::make_shared<UserServiceApiSvc_CreateUserStruct>();
      request->Setdata(std::move(create));
      binding->CreateUserStruct(request);
      for (int round = 0; round < kRounds; ++round) {
        auto data = std::make_unique<UserServiceApiSvc_SignInDataStruct>();
        data->SetLogin(login);
        data->SetPassword("pw");
        auto sign_in = std::make_shared<UserServiceApiSvc_SignInStruct>();
        sign_in->Setdata(std::move(data));
        const auto r = binding->SignInStruct(sign_in);
        if (r.error || !r.bodyParts || r.bodyParts->empty()) continue;
        const auto* response = r.bodyParts->front().As<UserServiceApiSvc_SignInStructResponse>();
        if (response && response->SignInStructResult() && response->SignInStructResult()->SessionId() &&
            response->SignInStructResult()->ResultCode() == 0)
          ++good;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), kThreads * kRounds);
}

}  // namespace

namespace {

class Counter : public soap::ResponseDelegate {
 public:
  void OperationCompleted(soap::Operation&, const soap::Response& response) override {
    if (MainQueueIsCurrent() && !response.error && response.bodyParts && response.bodyParts->size() == 1) ++good;
    ++calls;
  }
  int calls = 0;
  int good = 0;
};

TEST(UserServiceThreads, AsynchronousCallsRunOnWorkersAndReportOnTheMainThread) {
  LoopbackServer server(OnlineEnvironment::Folder(), "async-threads");
  ASSERT_TRUE(server.Started());
  OnlineEnvironment::SetDeployment(L"namespace_uri", "urn:orlo-test:services/");
  OnlineEnvironment::SetDeployment(L"user_service", server.Origin() + "/answer11");
  constexpr int kCalls = 8;
  Counter counter;
  for (int i = 0; i < kCalls; ++i) {
    auto binding = UserServiceApiSvc::NewUserServiceApiSoapBinding();
    ASSERT_NE(binding, nullptr);
    auto data = std::make_unique<UserServiceApiSvc_IsUniqueDataStruct>();
    data->SetLogin("x");
    auto request = std::make_shared<UserServiceApiSvc_IsUniqueStruct>();
    request->Setdata(std::move(data));
    // The call keeps its binding alive after the caller let it go.
    binding->IsUniqueStructAsync(request, &counter);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (counter.calls < kCalls && std::chrono::steady_clock::now() < deadline) {
    MainQueueRunDue();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(counter.calls, kCalls);
  EXPECT_EQ(counter.good, kCalls);
}

}  // namespace
