/*
 * Passes each progress call on to the matching callback of a C record, with the stored data
 * pointer as the first argument. A null record or a null callback turns the call into nothing, and
 * the queries then answer a range of 0 to 0, a value of 0 or not cancelled, so callers need no
 * checks of their own.
 */
#include "util/ProgressMonitor.h"

namespace SL {

void ProgressMonitor::BeginOperation() const {
  if (rec_ && rec_->beginOperation) rec_->beginOperation(data_);
}

void ProgressMonitor::EndOperation(int result) const {
  if (rec_ && rec_->endOperation) rec_->endOperation(data_, result);
}

void ProgressMonitor::SetRange(uint32_t min, uint32_t max) const {
  if (rec_ && rec_->setRange) rec_->setRange(data_, min, max);
}

std::pair<uint32_t, uint32_t> ProgressMonitor::GetRange() const {
  SLProgressRangeRec r{0, 0};
  if (rec_ && rec_->getRange) rec_->getRange(data_, &r);
  return {r.min, r.max};
}

void ProgressMonitor::SetCurrentValue(uint32_t value) const {
  if (rec_ && rec_->setCurrentValue) rec_->setCurrentValue(data_, value);
}

uint32_t ProgressMonitor::GetCurrentValue() const {
  return rec_ && rec_->getCurrentValue ? rec_->getCurrentValue(data_) : 0u;
}

void ProgressMonitor::SetText(const wchar_t* text) const {
  if (rec_ && rec_->setText) rec_->setText(data_, text);
}

bool ProgressMonitor::IsCancelled() const {
  return rec_ && rec_->isCancelled ? rec_->isCancelled(data_) : false;
}

}  // namespace SL
