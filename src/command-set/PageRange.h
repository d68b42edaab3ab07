// A range of pages as two number objects, as the page controls exchange
// it. The accessors are safe from any thread.
#pragma once

#include <mutex>

#include "notice-hub/ObjectModel.h"

namespace UI {

class PageRange : public ui::Object {
 public:
  static const ui::Class* PageRangeClass();
  PageRange();
  ui::Ref<ui::Object> rangeStart() const;
  ui::Ref<ui::Object> rangeStop() const;
  void setRangeStart(ui::Object* start);
  void setRangeStop(ui::Object* stop);

 protected:
  ~PageRange() override;

 private:
  mutable std::mutex mutex_;
  ui::Ref<ui::Object> start_;
  ui::Ref<ui::Object> stop_;
};

}  // namespace UI
