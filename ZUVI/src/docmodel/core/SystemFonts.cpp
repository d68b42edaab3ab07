#include "core/SystemFonts.h"

#include "core/Repository.h"
#include "support/FontSource.h"

FontSource::FontSource() : worker_([this] { Fill(); }) {}

FontSource::~FontSource() {
  if (worker_.joinable()) worker_.join();
}

void FontSource::Fill() {
  const IFontSourceInfo* info = nullptr;
  try {
    info = GetFontSourceInfo();
  } catch (...) {
    info = nullptr;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  info_ = info;
  done_ = true;
  filled_.notify_all();
}

const IFontSourceInfo* FontSource::GetInfo() {
  std::unique_lock<std::mutex> lock(mutex_);
  filled_.wait(lock, [this] { return done_; });
  return info_;
}

bool FontSource::IsFilled() {
  std::lock_guard<std::mutex> lock(mutex_);
  return done_;
}

namespace Core {

std::shared_ptr<FontSource> Repository::m_SysFonts;

void Repository::InitSysFonts() {
  // The old list finishes its enumeration before the new one starts.
  m_SysFonts.reset();
  m_SysFonts = std::make_shared<FontSource>();
}

}  // namespace Core
