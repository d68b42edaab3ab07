// A test environment that starts the document core from the staged resources,
// so that pages load their fonts as they do in the application, under a
// private fontconfig without fonts: the machine's configuration would change
// what is found, and a missing font then falls back the same way everywhere.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ScratchFolder.h"
#include "core/PDFCore.h"
#include "fonts/faces/FontCatalogue.h"
#include "resources/Repository.h"
#include "util/TextConversion.h"

namespace orlotest {

class CoreEnvironment : public ::testing::Environment {
 public:
  explicit CoreEnvironment(std::string name) : name_(std::move(name)) {}
  void SetUp() override {
    folder_ = std::make_unique<orlo_test::ScratchFolder>(name_);
    const std::filesystem::path& dir = folder_->path();
    std::ofstream(dir / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" << dir.string()
                                      << "</cachedir></fontconfig>\n";
    setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
    // The library's temporary and data files go into the folder too, and
    // with it.
    Core::PDFCoreInitData data{Utf8ToWideChar(std::string(ORLO_STAGE_DIR) + "/Resources/Core"), dir.wstring(),
                               dir.wstring()};
    ASSERT_TRUE(Core::PDFCore::Init(data));
    Core::Repository::m_SysFonts =
        std::make_shared<FontSource>([] { return static_cast<const IFontSourceInfo*>(nullptr); });
  }
  void TearDown() override {
    Core::PDFCore::DeInit();
    folder_.reset();
  }

 private:
  std::string name_;
  std::unique_ptr<orlo_test::ScratchFolder> folder_;
};

}  // namespace orlotest
