// The catalogue of installed fonts. It fills itself on a thread of its own,
// so that start-up does not wait for the font enumeration; destroying it
// waits for that thread.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

class IFontSourceInfo;

class FontSource {
 public:
  FontSource();
  ~FontSource();
  FontSource(const FontSource&) = delete;
  FontSource& operator=(const FontSource&) = delete;

  // Waits until the list is filled; null when it could not be made.
  const IFontSourceInfo* GetInfo();
  bool IsFilled();

 private:
  void Fill();

  std::mutex mutex_;
  std::condition_variable filled_;
  bool done_ = false;
  const IFontSourceInfo* info_ = nullptr;
  std::thread worker_;
};
