#include "forms/SignatureFormField.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <set>
#include <stdexcept>

#include "document-structure/CPDF_Root.h"
#include "file-save/SignatureToolkit.h"
#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "forms/AcroForm.h"
#include "forms/WidgetKinds.h"
#include "resources/PageRepository.h"
#include "io/CoreFile.h"
#include "objects/PDFObject.h"
#include "util/PDFDate.h"
#include "util/TextConversion.h"

namespace Core {

namespace {

// The certificate taken out of a signature the file holds: it tells who
// signed, and cannot sign again.
class _ExtractedX509Certificate : public ISignCertificate {
 public:
  explicit _ExtractedX509Certificate(ByteString der) : der_(std::move(der)) {}

  ByteString GetCertData() override { return der_; }
  bool Sign(const uint8_t*, size_t, ByteString&) override {
    throw std::runtime_error("Can't sign with this type of certificate");
  }

 private:
  ByteString der_;
};

bool ReadAt(CCore_File& file, int64_t offset, int64_t length, ByteString& out) {
  const size_t start = out.size();
  out.resize(start + size_t(length));
  uint64_t count = 0;
  if (length == 0) return true;
  return file.Read_From(out.data() + start, uint64_t(length), offset, count) && count == uint64_t(length);
}

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsPdfSpace(uint8_t c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0; }

}  // namespace

SignatureFormField::SignatureFormField(FormField* parent, AcroForm* form) : FormField(parent, form) {
  m_Type = Signature;
}

SignatureFormField::SignatureFormField(FormField* parent, const std::wstring& name, AcroForm* form)
    : FormField(parent, name, 0, form) {
  m_Type = Signature;
}

SignatureFormField::~SignatureFormField() = default;

bool SignatureFormField::Load(const PDFObjectReference& reference, CPDF_Root& root) {
  if (!FormField::Load(reference, root)) return false;
  PDFFile& file = root.GetPdfFile();
  const PDFObjectDict* dict = ResolveDict(file, &reference);
  if (!dict) return false;
  if (dict->Find("FT")) Take("FT");
  if (const PDFObject* kids = dict->Find("Kids")) {
    const PDFObject* direct = kids->GetDirectObj(file);
    if (direct && direct->GetType() == PDF_Obj_Array) {
      const auto* array = static_cast<const PDFObjectArray*>(direct);
      for (size_t i = 0; i < array->Count() && !m_SignedKid; ++i) {
        const PDFObjectDict* kid = ResolveDict(file, array->Get(i));
        if (kid && !HasKidsOrType(*kid)) m_SignedKid = ResolveDict(file, kid->Find("V")) != nullptr;
      }
    }
  }
  const PDFObject* v = dict->Find("V");
  if (!v || v->GetType() != PDF_Obj_Reference) return false;
  const PDFObjectDict* signature = ResolveDict(file, v);
  if (!signature) return false;
  // The signature dictionary stays as the file has it: rewriting it would
  // change signed bytes or lose what the signer wrote.
  m_SignedInFile = true;
  m_SignatureRef = std::make_unique<PDFObjectReference>(*static_cast<const PDFObjectReference*>(v));
  const PDFObject* contents = signature->Find("Contents");
  const PDFObject* directContents = contents ? contents->GetDirectObj(file) : nullptr;
  if (!directContents || directContents->GetType() != PDF_Obj_HexString) return false;
  m_Contents = static_cast<const PDFObjectString*>(directContents)->GetByteString();

  ByteString certificate;
  if (SignatureToolkit::GetFirstSignerCertificate(m_Contents, certificate))
    m_Certificate = std::make_shared<_ExtractedX509Certificate>(std::move(certificate));
  else
    m_Certificate.reset();

  const PDFObject* range = signature->Find("ByteRange");
  const PDFObject* directRange = range ? range->GetDirectObj(file) : nullptr;
  if (directRange && directRange->GetType() == PDF_Obj_Array) {
    const auto* array = static_cast<const PDFObjectArray*>(directRange);
    for (size_t i = 0; i < array->Count(); ++i) {
      const PDFObject* element = array->Get(i);
      if (element && element->GetType() == PDF_Obj_Int)
        m_ByteRange.push_back(static_cast<const PDFObjectInt*>(element)->GetInt());
    }
  }
  const PDFObject* reason = signature->Find("Reason");
  const PDFObject* directReason = reason ? reason->GetDirectObj(file) : nullptr;
  if (directReason && directReason->GetType() == PDF_Obj_Literal)
    m_Reason = static_cast<const PDFObjectString*>(directReason)->GetTextString();
  const PDFObject* m = signature->Find("M");
  const PDFObject* directM = m ? m->GetDirectObj(file) : nullptr;
  if (directM && directM->GetType() == PDF_Obj_Literal)
    m_Date = std::make_shared<PDFDate>(static_cast<const PDFObjectString*>(directM)->GetAsciiString());
  Validate(file.GetFileHandle());
  return true;
}

std::shared_ptr<FormField> SignatureFormField::LoadChild(const PDFObjectReference& reference, CPDF_Root& root) {
  return LoadChildOfKind<SignatureFormField>(reference, root);
}

std::shared_ptr<WidgetAnnotation> SignatureFormField::LoadWidget(const PDFObjectDict& dict,
                                                                 PDFObjectReference* reference, CPDF_Root& root) {
  if (!m_Form || !m_Form->GetDefaultRepository()) return nullptr;
  auto widget = std::make_shared<SignatureWidgetAnnotation>(m_Form->GetDefaultRepository()->GetDocumentRepository(), root);
  widget->SetParent(shared_from_this());
  widget->Load(dict, reference);
  AttachLoadedWidget(widget);
  return widget;
}

void SignatureFormField::SetCertificate(std::shared_ptr<ISignCertificate> certificate) {
  if (!m_Date) m_Date = std::make_shared<PDFDate>();
  m_Date->Update();
  m_Certificate = std::move(certificate);
  SetChanged(true);
}

void SignatureFormField::SetReason(const std::wstring& reason) {
  m_Reason = reason;
  SetChanged(true);
}

std::wstring SignatureFormField::GetModificationDate() {
  if (!m_Date) m_Date = std::make_shared<PDFDate>();
  return ToWideString(m_Date->FormatDateGMT());
}

std::wstring SignatureFormField::GetSignerName() const {
  return m_Certificate ? SignatureToolkit::GetSignCertName(m_Certificate.get()) : std::wstring();
}

void SignatureFormField::DropPlaceholders() {
  m_ContentsPlaceholder.reset();
  m_ByteRangePlaceholder.reset();
}

void SignatureFormField::SaveInternal(PDFObjectDict* dict) {
  dict->Put_Opt("FT", new PDFObjectName("Sig"));
  if (m_SignedInFile && m_SignatureRef) {
    dict->Put("V", *m_SignatureRef);
    return;
  }
  if (Empty() && !m_Certificate) return;
  PDFFile* file = GetFile();
  if (!file) return;
  auto* signature = new PDFObjectDict();
  signature->Put_Opt("Type", new PDFObjectName("Sig"));
  signature->Put_Opt("Filter", new PDFObjectName("Adobe.PPKLite"));
  signature->Put_Opt("SubFilter", new PDFObjectName("adbe.pkcs7.detached"));
  if (!m_Reason.empty()) signature->Put_Opt("Reason", new PDFObjectLiteral(m_Reason));
  if (m_Date) signature->Put_Opt("M", new PDFObjectLiteral(m_Date->ToPDString()));

  // The placeholder holds the certificates the signature will carry and
  // room for the rest, so that a signer with a chain still fits.
  size_t room = kMinPlaceholderBytes;
  if (m_Certificate && Empty()) {
    try {
      room = std::max(room, m_Certificate->GetCertData().size() + m_Certificate->GetChainData().size() +
                                kSignerInfoMargin);
    } catch (const std::exception&) {
      // A certificate that cannot tell its size signs into the least room.
    }
  }
  room = std::max(room, m_PlaceholderBytes);
  m_PlaceholderBytes = room;
  std::string contents(room, '\0');
  if (!m_Contents.empty()) contents.assign(m_Contents.begin(), m_Contents.end());
  m_ContentsPlaceholder = std::make_shared<PDFObjectHexSignature>(contents);
  m_ByteRangePlaceholder = std::make_shared<PDFObjectArraySignature>();
  if (!m_ByteRange.empty())
    for (int64_t v : m_ByteRange) m_ByteRangePlaceholder->Add_Opt(new PDFObjectInt(v));
  else
    for (size_t i = 0; i < kByteRangeSlots; ++i) m_ByteRangePlaceholder->Add_Opt(new PDFObjectInt(0));
  signature->Put_Opt("Contents", m_ContentsPlaceholder->Clone());
  signature->Put_Opt("ByteRange", m_ByteRangePlaceholder->Clone());
  const auto reference = file->AddIndirectObject(signature);
  m_SignatureRef = std::make_unique<PDFObjectReference>(*reference);
  dict->Put("V", *reference);
}

bool SignatureFormField::SaveSignature(CCore_File& file, bool copy) {
  m_Overflowed = false;
  if (!m_Certificate || !m_ContentsPlaceholder || !m_ByteRangePlaceholder) return false;
  const int64_t contents = m_ContentsPlaceholder->GetWrittenPosition();
  const int64_t byteRange = m_ByteRangePlaceholder->GetWrittenPosition();
  const int64_t length = 2 * int64_t(m_PlaceholderBytes) + 2;
  ByteString signature;
  std::vector<int64_t> range;
  bool ok = false;
  try {
    ok = contents > 0 && byteRange > 0 &&
         SignatureToolkit::Sign(file, m_Certificate.get(), contents, byteRange, signature, range, length);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    m_Overflowed = !signature.empty() && 2 * int64_t(signature.size()) > length - 2;
    if (m_Overflowed) m_PlaceholderBytes = signature.size() + kSignerInfoMargin / 4;
    if (!copy) {
      m_Contents.clear();
      m_ByteRange.clear();
      m_SignedInFile = false;
    }
    // Armed and empty: the next save writes the field and signs again.
    SetChanged(true);
    return false;
  }
  if (copy) {
    // The copy holds the signature; the document's own file does not yet,
    // and its next save writes the field and signs it.
    SetChanged(true);
    return true;
  }
  // The field holds what the file holds: the signature and the zeros of
  // the placeholder after it. The check of the range against the file reads
  // the whole placeholder, as it does for a signature loaded from the file.
  m_Contents = signature;
  m_Contents.resize(m_PlaceholderBytes, 0);
  m_ByteRange = range;
  m_SignedInFile = true;
  DropPlaceholders();
  return true;
}

bool SignatureFormField::RangeMatchesContents(CCore_File& file) const {
  if (m_ByteRange.size() != 4) return false;
  const int64_t start = m_ByteRange[0], a = m_ByteRange[1], b = m_ByteRange[2], n = m_ByteRange[3];
  const int64_t size = file.Size();
  // The two ranges must cover the whole file from its start up to b + n,
  // leaving out exactly the Contents string.
  if (start != 0 || a <= 0 || n < 0 || b <= a || b > size || n > size - b) return false;
  const int64_t gap = b - a;
  // The gap holds "<", two digits per byte and ">", with at most some
  // spacing: anything longer is not the Contents string.
  constexpr int64_t kSlack = 64;
  if (gap < 2 || gap > 2 * int64_t(m_Contents.size()) + 2 + kSlack) return false;
  ByteString text;
  if (!ReadAt(file, a, gap, text)) return false;
  if (text.front() != '<' || text.back() != '>') return false;
  ByteString decoded;
  int high = -1;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    const uint8_t c = text[i];
    if (IsPdfSpace(c)) continue;
    const int v = HexValue(c);
    if (v < 0) return false;
    if (high < 0) {
      high = v;
    } else {
      decoded.push_back(uint8_t(high * 16 + v));
      high = -1;
    }
  }
  if (high >= 0) decoded.push_back(uint8_t(high * 16));
  return decoded == m_Contents;
}

bool SignatureFormField::Verify(CCore_File& file) const {
  if (m_Contents.empty() || m_ByteRange.size() != 4) return false;
  ByteString data;
  if (!ReadAt(file, m_ByteRange[0], m_ByteRange[1], data) || !ReadAt(file, m_ByteRange[2], m_ByteRange[3], data))
    return false;
  return SignatureToolkit::VerifyDetached(m_Contents, data);
}

void SignatureFormField::Validate(CCore_File& file) {
  if (Empty()) {
    m_Validity = NotSigned;
    return;
  }
  if (m_ByteRange.size() != 4 || !RangeMatchesContents(file) || !Verify(file)) {
    m_Validity = Invalid;
    return;
  }
  m_Validity = file.Size() > m_ByteRange[2] + m_ByteRange[3] ? ValidChanged : ValidWhole;
}

bool SignatureFormField::IsDocumentChanged() const {
  if (m_ByteRange.size() != 4) return false;
  PDFFile* file = GetFile();
  if (!file) return false;
  const int64_t b = m_ByteRange[2], n = m_ByteRange[3];
  if (b < 0 || n < 0 || b > std::numeric_limits<int64_t>::max() - n) return false;
  return file->GetFileHandle().Size() > b + n;
}

bool SignatureFormField::GetRevision(int& revision, int& total) const {
  PDFFile* file = GetFile();
  std::vector<int64_t> offsets = file ? file->GetXrefsOffsets() : std::vector<int64_t>();
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  total = int(offsets.size());
  revision = 0;
  if (m_ByteRange.size() != 4) return false;
  if (offsets.empty()) return true;
  const int64_t b = m_ByteRange[2], n = m_ByteRange[3];
  const int64_t end = (b >= 0 && n >= 0 && b <= std::numeric_limits<int64_t>::max() - n) ? b + n : -1;
  for (int64_t offset : offsets) {
    if (offset > end) break;
    ++revision;
  }
  return true;
}

bool SignatureFormField::SaveSignedVersion(const std::wstring& path) const {
  if (m_ByteRange.empty() || m_ByteRange.size() % 2 != 0) return false;
  PDFFile* pdf = GetFile();
  if (!pdf) return false;
  CCore_File& source = pdf->GetFileHandle();
  const int64_t size = source.Size();
  int64_t start = std::numeric_limits<int64_t>::max(), end = 0;
  for (size_t i = 0; i < m_ByteRange.size(); i += 2) {
    const int64_t offset = m_ByteRange[i], length = m_ByteRange[i + 1];
    // Ranges outside the file name no revision of it.
    if (offset < 0 || length < 0 || offset > size || length > size - offset) return false;
    start = std::min(start, offset);
    end = std::max(end, offset + length);
  }
  // Ranges that cover no byte name no revision either: an empty file is no
  // signed version.
  if (end <= start) return false;
  CCore_File out;
  if (!out.Create(path)) return false;
  constexpr int64_t kChunk = 4098;
  std::vector<uint8_t> buffer(kChunk);
  for (int64_t at = start; at < end;) {
    const int64_t want = std::min(kChunk, end - at);
    uint64_t got = 0;
    if (!source.Read_From(buffer.data(), uint64_t(want), at, got) || got == 0 || !out.Write(buffer.data(), got)) {
      // A cut-off revision is not left behind as if it were one.
      out.Close();
      std::error_code ec;
      std::filesystem::remove(std::filesystem::path(path), ec);
      return false;
    }
    at += int64_t(got);
  }
  out.Close();
  return true;
}

const PDFObject* SignatureFormField::GetAnnotationReference() const {
  PDFFile* file = GetFile();
  if (!file) return nullptr;
  std::vector<const FormField*> work{this};
  std::set<const FormField*> seen;
  while (!work.empty()) {
    const FormField* field = work.back();
    work.pop_back();
    if (!seen.insert(field).second || !field->PeekReference()) continue;
    if (const PDFObjectDict* dict = ResolveDict(*file, field->PeekReference()))
      if (const PDFObject* p = dict->Find("P"); p && p->GetType() == PDF_Obj_Reference) return p;
    const auto& kids = field->GetKids();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) work.push_back(it->get());
  }
  return nullptr;
}

}  // namespace Core
