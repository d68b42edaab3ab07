// A document that is never opened through Load: the test fills its file with
// objects or loads the file itself, and makes the document's resource
// repository over it. Tests that include this link docmodel-document.
#pragma once

#include <memory>
#include <string>

#include "document/Document.h"
#include "resources/Repository.h"

namespace Core::testing {

class BareDocument : public Document {
 public:
  BareDocument() = default;
  // The file loaded from the path (UTF-8).
  explicit BareDocument(const std::string& path) {
    GetPDFFile().Load(std::wstring(path.begin(), path.end()), nullptr);
  }
  bool AuthenticateUserPassword() override { return true; }
  std::unique_ptr<Repository> MakeRepository() { return std::make_unique<Repository>(this); }
};

}  // namespace Core::testing
