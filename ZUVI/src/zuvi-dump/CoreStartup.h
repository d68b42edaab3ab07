// The document model's start-up for the commands that read text: FreeType,
// the installed fonts and the glyph list, over the bundle's Resources folder
// next to this program's.
#pragma once

#include <filesystem>
#include <system_error>

#include "core/PDFCore.h"

struct CoreStartup {
  CoreStartup() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    Core::PDFCoreInitData data;
    data.resourcesDirectory = (exe.parent_path().parent_path() / "Resources" / "Core").wstring();
    Core::PDFCore::Init(data);
  }
  ~CoreStartup() { Core::PDFCore::DeInit(); }
  CoreStartup(const CoreStartup&) = delete;
  CoreStartup& operator=(const CoreStartup&) = delete;
};
