// The C progress-monitor record through which load and save progress is
// reported, and its C++ wrapper. Every callback is optional.
#pragma once

#include <cstdint>
#include <utility>

#include "support-proxy/SL/ProgressMonitorRec.h"

namespace SL {

class ProgressMonitor {
 public:
  ProgressMonitor(const _SLProgressMonitorRec* record, void* data) : rec_(record), data_(data) {}

  void BeginOperation() const;
  void EndOperation(int result) const;
  void SetRange(uint32_t min, uint32_t max) const;
  std::pair<uint32_t, uint32_t> GetRange() const;
  void SetCurrentValue(uint32_t value) const;
  uint32_t GetCurrentValue() const;
  void SetText(const wchar_t* text) const;
  bool IsCancelled() const;

 private:
  const _SLProgressMonitorRec* rec_;
  void* data_;
};

}  // namespace SL
