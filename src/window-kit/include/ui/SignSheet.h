// The question that signs a document: the PKCS#12 file of the certificate
// (typed, or chosen in the open panel), its password in a secure field, the
// reason and whether the signature shows the signer's name and the date.
// OK opens the file with the password through the signing service; a
// refused password brings the wrong-password alert and asks again. The
// password lives only in the field and the calls that take it: it is never
// stored, logged or shown.
#pragma once

#include <memory>
#include <string>

#include "bl/SigningLogicCertificate.h"
#include "pk/Alert.h"
#include "pk/TextEditing.h"
#include "service-common/service_object.h"
#include "ui/WindowKitApi.h"

namespace UI {

class WINDOW_KIT_API SignSheet {
 public:
  struct Choice {
    SODetails::BasicServiceObjectPtr<SigningLogicCertificate> certificate;
    std::wstring reason;
    bool showNameAndDate = true;
  };

  // Null when the interface texts are not there.
  static std::unique_ptr<SignSheet> Create();
  ~SignSheet();
  SignSheet(const SignSheet&) = delete;
  SignSheet& operator=(const SignSheet&) = delete;

  // Asks until a certificate opens or the user cancels; the choice holds no
  // certificate after Cancel. One run at a time: a request while the sheet
  // is up is refused (false in `running`).
  Choice Run();
  static bool IsRunning();

  pk::Alert* alert() const;
  pk::TextField* certificateField() const;
  pk::SecureTextField* passwordField() const;
  pk::TextField* reasonField() const;
  pk::Button* showNameAndDateBox() const;

  class Impl;

 private:
  explicit SignSheet(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace UI
