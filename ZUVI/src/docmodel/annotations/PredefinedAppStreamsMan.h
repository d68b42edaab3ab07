// The document's predefined appearances, handed to new notes and stamps. A
// stand-in until the stamps arrive: it holds the repository and nothing else.
#pragma once

#include <memory>

namespace Core {

class Repository;

class PredefinedAppStreamsMan {
 public:
  void Initialize(const std::shared_ptr<Repository>& repository) { repository_ = repository; }

 private:
  std::shared_ptr<Repository> repository_;
};

}  // namespace Core
