// The signature field: for a signature the file holds, its signer's
// certificate, the check of the signed bytes, the revision it covers and the
// signed revision written out; for a field the user signs, the signature
// dictionary with fixed-size placeholders that the save fills in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "file-save/SignCertificate.h"
#include "forms/FormField.h"
#include "util/ByteString.h"

namespace Core {

class CCore_File;
class PDFDate;
class PDFObjectArraySignature;
class PDFObjectHexSignature;

class SignatureFormField : public FormField {
 public:
  enum Validity : int32_t {
    ValidChanged = 0,  // verifies; the file goes on past the signed range
    ValidWhole = 1,    // verifies; the signed range reaches the end of the file
    Invalid = 2,
    NotSigned = 3,
  };
  // The least room for a signature in the Contents placeholder, in bytes.
  static constexpr size_t kMinPlaceholderBytes = 1897;
  // Room for the signer information and signed attributes beside the
  // certificates a signature carries.
  static constexpr size_t kSignerInfoMargin = 1897;
  static constexpr size_t kByteRangeSlots = 31;

  SignatureFormField(FormField* parent, AcroForm* form);
  SignatureFormField(FormField* parent, const std::wstring& name, AcroForm* form);
  ~SignatureFormField() override;

  bool Load(const PDFObjectReference& reference, CPDF_Root& root) override;
  std::shared_ptr<FormField> LoadChild(const PDFObjectReference& reference, CPDF_Root& root) override;
  std::shared_ptr<WidgetAnnotation> LoadWidget(const PDFObjectDict& dict, PDFObjectReference* reference,
                                               CPDF_Root& root) override;
  void SaveInternal(PDFObjectDict* dict) override;

  // Checks the signature against the bytes of file.
  void Validate(CCore_File& file);
  int GetValidity() const { return m_Validity; }
  bool Empty() const { return m_Contents.empty() && m_ByteRange.empty(); }
  bool HasCertificate() const { return m_Certificate != nullptr; }
  // The file holds a signature dictionary for the field (signed, or a
  // signature this model cannot read).
  bool IsSignedInFile() const { return m_SignedInFile; }
  // The field or a Kids entry the tree takes as its widget (a terminal
  // field without FT) holds a signature dictionary: the file is signed.
  bool HoldsSignature() const { return m_SignedInFile || m_SignedKid; }
  std::shared_ptr<ISignCertificate> GetCertificate() const { return m_Certificate; }
  void SetCertificate(std::shared_ptr<ISignCertificate> certificate);
  const std::wstring& GetReason() const { return m_Reason; }
  void SetReason(const std::wstring& reason);
  std::wstring GetModificationDate();
  bool IsDocumentChanged() const;
  bool GetRevision(int& revision, int& total) const;
  bool SaveSignedVersion(const std::wstring& path) const;
  // Signs the just-written file in place; false leaves the field armed and
  // empty, to be written again by the next save. A copy (another file than
  // the document's own) is signed the same way, but the field stays armed
  // for the document's own file whatever the outcome.
  bool SaveSignature(CCore_File& file, bool copy = false);
  // After a failed SaveSignature: whether the signature outgrew its
  // placeholder, and the room the next one takes.
  bool Overflowed() const { return m_Overflowed; }
  size_t GetPlaceholderBytes() const { return m_PlaceholderBytes; }
  void SetPlaceholderBytes(size_t bytes) { m_PlaceholderBytes = bytes; }
  const PDFObject* GetAnnotationReference() const;
  const ByteString& GetContents() const { return m_Contents; }
  const std::vector<int64_t>& GetByteRange() const { return m_ByteRange; }
  // The subject's common name of the certificate; empty without one.
  std::wstring GetSignerName() const;

 private:
  bool Verify(CCore_File& file) const;
  bool RangeMatchesContents(CCore_File& file) const;
  void DropPlaceholders();

  std::wstring m_Reason;
  std::shared_ptr<ISignCertificate> m_Certificate;
  std::shared_ptr<PDFDate> m_Date;
  ByteString m_Contents;
  std::vector<int64_t> m_ByteRange;
  int32_t m_Validity = NotSigned;
  std::shared_ptr<PDFObjectHexSignature> m_ContentsPlaceholder;
  std::shared_ptr<PDFObjectArraySignature> m_ByteRangePlaceholder;
  // Whether the file holds a signature dictionary for the field; it is then
  // written back as read.
  bool m_SignedInFile = false;
  bool m_SignedKid = false;
  std::unique_ptr<PDFObjectReference> m_SignatureRef;
  bool m_Overflowed = false;
  size_t m_PlaceholderBytes = 0;
};

}  // namespace Core
