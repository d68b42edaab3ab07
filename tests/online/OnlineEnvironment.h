// The settings and folders of an online-service test: a home folder of the
// test's own (the settings live below it) and the "Deployment" values the
// test sets.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "ScratchFolder.h"
#include "support-proxy/conv.h"
#include "support-proxy/settings/settings.h"

namespace orlo_test {

class OnlineEnvironment : public ::testing::Environment {
 public:
  explicit OnlineEnvironment(std::string name) : name_(std::move(name)) {}
  void SetUp() override {
    folder_ = std::make_unique<ScratchFolder>(name_);
    ::setenv("HOME", folder_->path().c_str(), 1);
    // No proxy of the machine's own reaches the tests.
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy"})
      ::unsetenv(v);
    // The bindings' log texts are written at this level when switched on.
    ::setenv("ORLO_LOG_LEVEL", "3", 1);
    instance_ = this;
  }
  void TearDown() override {
    instance_ = nullptr;
    folder_.reset();
  }
  static const std::filesystem::path& Folder() { return instance_->folder_->path(); }

  static void SetDeployment(const std::wstring& key, const std::string& value) {
    Settings::AppSettings()->Node(L"Deployment")->ValueString(key, conv::a2w(value));
  }

 private:
  std::string name_;
  std::unique_ptr<ScratchFolder> folder_;
  static inline OnlineEnvironment* instance_ = nullptr;
};

}  // namespace orlo_test
