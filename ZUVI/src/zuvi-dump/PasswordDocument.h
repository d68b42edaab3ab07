// A document the driver commands open with the password given on the command
// line, tried as the user's and then as the owner's.
#pragma once

#include <string>
#include <utility>

#include "document/Document.h"
#include "security/CryptSystem.h"

class PasswordDocument : public Core::Document {
 public:
  explicit PasswordDocument(std::wstring password) : password_(std::move(password)) {}
  ~PasswordDocument() override { StopPageLoader(); }
  bool AuthenticateUserPassword() override {
    auto crypt = GetPDFFile().GetCryptSystem();
    if (!crypt || !crypt->IsSecured()) return true;
    return crypt->AuthenticateUserPassword(password_) || crypt->AuthenticateOwnerPassword(password_);
  }

 private:
  std::wstring password_;
};
