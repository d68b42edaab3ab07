// Signature fields through the forms table: their widgets, the signer and
// reason for the next save, and what a signature read from the file says
// (validity, certificate, revision, the signed revision written out).
#include <algorithm>
#include <string>
#include <vector>

#include "forms/SignatureFormField.h"
#include "forms/WidgetKinds.h"
#include "hft/CallSupport.h"
#include "hft/ContentRecords.h"
#include "hft/FieldSupport.h"
#include "hft/Functions.h"
#include "resources/PageRepository.h"

using DazedIver::CopyOut;
using namespace DazedIver::annots;
using namespace DazedIver::fields;

namespace {

// A caller's signer, as the model's certificate: the four words copied when
// it is made, the release callback run when it goes.
class _DigSigID : public ISignCertificate {
 public:
  // Only the struct's words are copied, not what data points to, so the caller's data must stay
  // usable until the release callback has been called with it.
  explicit _DigSigID(const AFPDSignIdentity& identity) : identity_(identity) {}
  // Runs when the last shared pointer to the certificate goes, which can be long after
  // AFPDSignFieldSign has returned. A caller that gave no release callback gets no call.
  ~_DigSigID() override {
    if (identity_.release) identity_.release(identity_.data);
  }
  // A copy would carry the same data pointer, and release would then run twice on it.
  _DigSigID(const _DigSigID&) = delete;
  _DigSigID& operator=(const _DigSigID&) = delete;

  // The bytes the second call wrote, not the room the first asked for: the
  // rest were never written. A second answer larger than the room is no
  // signature.
  bool Sign(const uint8_t* data, size_t length, Core::ByteString& out) override {
    // The callback takes a 32-bit length. Without this test a length of 4294967296 would be cut to
    // 0 and the signer would sign nothing of the data.
    if (!identity_.sign || length > UINT32_MAX) return false;
    uint32_t needed = 0;
    // The first call offers no room and must be answered with "buffer too small" and the size. Any
    // other answer ends the attempt, PDResultOK included.
    if (identity_.sign(identity_.data, data, uint32_t(length), nullptr, 0, &needed) != PDResultBufferTooSmall)
      return false;
    std::vector<uint8_t> buffer(needed);
    uint32_t written = 0;
    if (identity_.sign(identity_.data, data, uint32_t(length), buffer.data(), needed, &written) != PDResultOK)
      return false;
    if (written > needed) return false;
    // Reached only when both calls went well, so a failed signing leaves out as it was. With 8192
    // bytes asked for and 6000 written, out gets 6000.
    out = Core::ByteString(buffer.data(), written);
    return true;
  }

  // Empty unless both calls succeed: a failed read is no certificate.
  Core::ByteString GetCertData() override {
    // An identity without a certificate callback is allowed. AFPDSignFieldGetCertificate reports
    // such an empty answer as size 0 with PDResultOK.
    if (!identity_.certificate) return Core::ByteString();
    uint32_t needed = 0;
    if (identity_.certificate(identity_.data, nullptr, 0, &needed) != PDResultBufferTooSmall)
      return Core::ByteString();
    std::vector<uint8_t> buffer(needed);
    uint32_t written = 0;
    if (identity_.certificate(identity_.data, buffer.data(), needed, &written) != PDResultOK || written > needed)
      return Core::ByteString();
    return Core::ByteString(buffer.data(), written);
  }

 private:
  const AFPDSignIdentity identity_;
};

// Runs f on the field behind the handle, once both the C++ type and the field's own type say
// signature; otherwise the answer is PDResultWrongKind and f is not called. Calls that change the
// field use the reach passed along to report the edit.
template <class F>
int32_t WithSignature(const char* what, _AFPDFieldRec* handle, F f) {
  return WithField(what, handle, [&](const FieldReach& r) -> int32_t {
    auto* sig = dynamic_cast<Core::SignatureFormField*>(&r.field);
    if (!sig || r.field.GetType() != Core::FormField::Signature) return PDResultWrongKind;
    return f(*sig, r);
  });
}

}  // namespace

extern "C" int32_t PDCreateSignWidgetAnnot(_PDDocRec* doc, _AFPDFieldRec* field, const SLRectF* rect,
                                           _PDAnnotRec** out) {
  if (!doc || !field || !field->field || !rect || !out) return PDResultInvalidArgument;
  return Guarded("PDCreateSignWidgetAnnot", [&]() -> int32_t {
    const auto form = FormOf(*doc);
    // The widget is built from the form's default repository and the document root, so a document
    // that lacks the form or either of these cannot take one.
    if (!form || !form->GetDefaultRepository() || !doc->GetRoot()) return PDResultMissingObject;
    auto widget = std::make_shared<Core::SignatureWidgetAnnotation>(
        form->GetDefaultRepository()->GetDocumentRepository(), *doc->GetRoot());
    widget->SetRect(Math::FromSL(*rect));
    // The field gets its own shared pointer here, before the local one is moved into the handle,
    // so field and handle refer to the same widget.
    field->field->AddWidget(widget);
    // This call does not go through WithSignature and has no reach to call Edited on, so it marks
    // the document itself.
    doc->modified = true;
    *out = new _PDAnnotRec(std::move(widget), doc->life);
    return PDResultOK;
  });
}

extern "C" int32_t PDSignWidgetAnnotSetAppearanceParams(_PDAnnotRec* handle, _PDEXObjectRec* icon, uint8_t showText) {
  return WithAnnot("PDSignWidgetAnnotSetAppearanceParams", handle, [&](const Reach& r) -> int32_t {
    auto* widget = dynamic_cast<Core::SignatureWidgetAnnotation*>(&r.annotation);
    // The parent is asked for only when the cast succeeded. A widget of another kind, one without
    // a field and one under a field of another type all get the same answer below.
    const auto parent = widget ? widget->GetParent() : nullptr;
    if (!widget || !parent || parent->GetType() != Core::FormField::Signature) return PDResultWrongKind;
    // A null icon is accepted and passed on as no object; a non-zero showText of whatever value
    // counts as true.
    widget->SetAppearanceParams(icon ? icon->xobject : nullptr, showText != 0);
    r.Edited();
    return PDResultOK;
  });
}

extern "C" int32_t AFPDDocIsSigned(_PDDocRec* doc, uint8_t* isSigned) {
  if (!doc || !isSigned) return PDResultInvalidArgument;
  return Guarded("AFPDDocIsSigned", [&]() -> int32_t {
    const auto form = FormOf(*doc);
    if (!form) return PDResultMissingObject;
    bool any = false;
    // Stops at the first signature field that is not empty; one is enough for the answer.
    for (int i = 0; i < form->GetFieldsCount() && !any; ++i) {
      // The cast gives null for fields of other classes, which the next line then passes over.
      const auto* sig = dynamic_cast<const Core::SignatureFormField*>(form->GetField(i).get());
      any = sig && sig->GetType() == Core::FormField::Signature && !sig->Empty();
    }
    *isSigned = any ? 1 : 0;
    return PDResultOK;
  });
}

extern "C" int32_t AFPDSignFieldIsBlank(_AFPDFieldRec* handle, uint8_t* blank) {
  if (!blank) return PDResultInvalidArgument;
  return WithSignature("AFPDSignFieldIsBlank", handle, [&](Core::SignatureFormField& s, const FieldReach&) {
    *blank = s.Empty() ? 1 : 0;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t AFPDSignFieldSign(_AFPDFieldRec* handle, const AFPDSignIdentity* identity, const wchar_t* reason) {
  // The reason must be given, but it may be an empty string.
  if (!identity || !reason) return PDResultInvalidArgument;
  return WithSignature("AFPDSignFieldSign", handle, [&](Core::SignatureFormField& s, const FieldReach& r) {
    s.SetReason(reason);
    // The data changes hands only here. If the call fails earlier, for instance on a field of the
    // wrong kind, no _DigSigID exists and release is not called, so the data is still the caller's
    // to free.
    s.SetCertificate(std::make_shared<_DigSigID>(*identity));
    r.Edited();
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t AFPDSignFieldClear(_AFPDFieldRec* handle) {
  return WithSignature("AFPDSignFieldClear", handle, [&](Core::SignatureFormField& s, const FieldReach& r) {
    s.SetReason(std::wstring());
    // Drops the field's hold on its signer. If that was the last one, the caller's release
    // callback runs inside this call.
    s.SetCertificate(nullptr);
    r.Edited();
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t AFPDSignFieldGetReason(_AFPDFieldRec* handle, wchar_t* buffer, uint32_t capacity, uint32_t* size) {
  // A null buffer is fine as long as the capacity is 0, which lets a caller ask for the size
  // first.
  if (!size || (!buffer && capacity != 0)) return PDResultInvalidArgument;
  return WithSignature("AFPDSignFieldGetReason", handle, [&](Core::SignatureFormField& s, const FieldReach&) {
    return CopyOut(s.GetReason(), buffer, capacity, size);
  });
}

extern "C" int32_t AFPDSignFieldVerify(_AFPDFieldRec* handle, uint8_t* verified) {
  if (!verified) return PDResultInvalidArgument;
  return WithSignature("AFPDSignFieldVerify", handle, [&](Core::SignatureFormField& s, const FieldReach&) -> int32_t {
    const int32_t validity = s.GetValidity();
    // An unsigned field has nothing to verify: it is answered with an error, and verified is not
    // written.
    if (validity == Core::SignatureFormField::NotSigned) return PDResultWrongKind;
    *verified = validity == Core::SignatureFormField::Invalid ? 0 : 1;
    return PDResultOK;
  });
}

extern "C" int32_t AFPDSignFieldDocModifiedAfterSign(_AFPDFieldRec* handle, uint8_t* modified) {
  if (!modified) return PDResultInvalidArgument;
  return WithSignature("AFPDSignFieldDocModifiedAfterSign", handle,
                       [&](Core::SignatureFormField& s, const FieldReach&) {
                         // Read together with AFPDSignFieldVerify: ValidChanged gives verified 1
                         // and modified 1, Invalid gives 0 and 1. An unsigned field is no error
                         // here and gives 0.
                         const int32_t validity = s.GetValidity();
                         *modified = validity == Core::SignatureFormField::ValidChanged ||
                                             validity == Core::SignatureFormField::Invalid
                                         ? 1
                                         : 0;
                         return int32_t(PDResultOK);
                       });
}

extern "C" int32_t AFPDSignFieldGetCertificate(_AFPDFieldRec* handle, uint8_t* buffer, uint32_t capacity,
                                               uint32_t* size) {
  if (!size || (!buffer && capacity != 0)) return PDResultInvalidArgument;
  return WithSignature("AFPDSignFieldGetCertificate", handle,
                       [&](Core::SignatureFormField& s, const FieldReach&) -> int32_t {
                         const auto certificate = s.GetCertificate();
                         if (!certificate) return PDResultWrongKind;
                         const Core::ByteString data = certificate->GetCertData();
                         *size = uint32_t(data.size());
                         // The size is already written at this point, so the caller can retry. For
                         // 1200 bytes, a call with capacity 0 fails but reports 1200, and a second
                         // with 1200 succeeds.
                         if (capacity < data.size()) return PDResultBufferTooSmall;
                         // With no data the buffer may be null, so it is left alone.
                         if (!data.empty()) std::copy(data.begin(), data.end(), buffer);
                         return PDResultOK;
                       });
}

extern "C" int32_t AFPDSignFieldGetRevision(_AFPDFieldRec* handle, int32_t* revision) {
  if (!revision) return PDResultInvalidArgument;
  return WithSignature("AFPDSignFieldGetRevision", handle, [&](Core::SignatureFormField& s, const FieldReach&) {
    int rev = 0, total = 0;
    // GetRevision fills both numbers; the total is not passed on to the caller.
    s.GetRevision(rev, total);
    *revision = rev;
    return int32_t(PDResultOK);
  });
}

extern "C" int32_t AFPDSignFieldSaveSignedVersion(_AFPDFieldRec* handle, const wchar_t* path) {
  if (!path) return PDResultInvalidArgument;
  // The result is held back so that a general failure can be turned into PDResultWriteFailed.
  // Other answers, such as the wrong kind of field, reach the caller unchanged.
  const int32_t result =
      WithSignature("AFPDSignFieldSaveSignedVersion", handle, [&](Core::SignatureFormField& s, const FieldReach&) {
        return s.SaveSignedVersion(path) ? int32_t(PDResultOK) : int32_t(PDResultWriteFailed);
      });
  // Every failure of the writing itself, exceptions included, is one answer.
  return result == PDResultFailed ? PDResultWriteFailed : result;
}
