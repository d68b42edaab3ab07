// The document model's log: the module's holder of the "Logger" service,
// severities against the logger's level, and start-up warnings.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/PDFCore.h"
#include "logger/Logger.h"
#include "resources/ColorSpace.h"
#include "service-common/ServiceProvider.h"
#include "service-common/ServiceProviderClient.h"
#include "util/TextConversion.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path = fs::temp_directory_path() / ("orlo-hft-log-" + std::to_string(getpid()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

std::string ReadAll(const fs::path& p) {
  std::stringstream text;
  text << std::ifstream(p).rdbuf();
  return text.str();
}

TEST(DocmodelLog, LevelTwoWritesSeveritiesOneAndTwoAndTheMissingProfiles) {
  TempDir dir;
  const fs::path log = dir.path / "log.txt";
  auto logger = SP::GetServiceAs<Logger>("Logger");
  ASSERT_TRUE(logger);
  ASSERT_EQ(logger->SetOutputFile(log.c_str()), 0);
  ASSERT_EQ(logger->SetSeverity(2), 0);

  ORLO_LOG(1) << L"an error";
  ORLO_LOG(2) << L"a warning";
  ORLO_LOG(3) << L"a detail";

  // Start-up without colour profiles, then the first colour that needs one
  // (the built-in sRGB stands in): its warning reaches the log.
  std::ofstream(dir.path / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << dir.path.string()
                                         << "/fonts</dir></fontconfig>\n";
  setenv("FONTCONFIG_FILE", (dir.path / "fonts.conf").c_str(), 1);
  const Core::PDFCoreInitData data{Utf8ToWideChar((dir.path / "no-resources").string()),
                                   Utf8ToWideChar(dir.path.string()), Utf8ToWideChar(dir.path.string())};
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(Core::PDFCore::Init(data));
  EXPECT_NE(Core::ColorSpaceDeviceRgb::DefaultRgbProfile(), nullptr);
  const std::string stderr_text = ::testing::internal::GetCapturedStderr();
  Core::PDFCore::DeInit();

  ASSERT_EQ(logger->SetSeverity(0), 0);
  ORLO_LOG(1) << L"not at level 0";
  logger->SetOutputFile(nullptr);

  const std::string text = ReadAll(log);
  EXPECT_NE(text.find("[1] an error"), std::string::npos) << text;
  EXPECT_NE(text.find("[2] a warning"), std::string::npos) << text;
  EXPECT_EQ(text.find("a detail"), std::string::npos) << text;
  EXPECT_EQ(text.find("not at level 0"), std::string::npos) << text;
  EXPECT_NE(text.find("[2] colour profile"), std::string::npos) << text;
  EXPECT_NE(text.find("sRGB Color Space Profile.icm"), std::string::npos) << text;
  EXPECT_EQ(stderr_text.find("colour profile"), std::string::npos) << "went to standard error: " << stderr_text;
}

// Runs in a process of its own, so that this module's first message comes
// after the take-over. Answers 0, or the number of the check that failed.
int TakeOverLoggerAndWrite() {
  // The provider chain comes up, then "Logger" is taken over.
  ServiceObject* object = nullptr;
  unsigned extra = 0;
  ServiceProviderGetServiceObject(0, &object, &extra);
  void* root = dlopen((std::string(ORLO_STAGE_DIR) + "/Frameworks/root-registry.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!root) return 1;
  auto reg = reinterpret_cast<SPRegServiceProc>(dlsym(root, "ServiceProviderRegService"));
  if (reg("Logger", "CountingService", "../tests/fixtures/hft-not-a-logger.so", "single", 0) != 0) return 2;
  dlclose(root);

  ORLO_LOG(1) << L"first";
  ORLO_LOG(1) << L"second";
  if (Log::LoggerHolder<Log::ServiceProviderGetServiceStrategy>::Instance().Severity() != 0) return 3;

  void* fixture = dlopen((std::string(ORLO_STAGE_DIR) + "/tests/fixtures/hft-not-a-logger.so").c_str(),
                         RTLD_NOW | RTLD_NOLOAD);
  if (!fixture) return 4;  // the look-up did not reach the stand-in
  auto calls = reinterpret_cast<int (*)()>(dlsym(fixture, "not_a_logger_calls"));
  auto created = reinterpret_cast<int (*)()>(dlsym(fixture, "not_a_logger_created"));
  if (created() != 1) return 5;  // looked up once
  if (calls() != 0) return 6;    // none of its methods was taken for the logger's
  return 0;
}

TEST(DocmodelLog, ALoggerOfAnotherInterfaceIsNeverCalled) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(TakeOverLoggerAndWrite()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
