#include "AnnotEditService.h"

#include <cstring>
#include <sstream>

#include "AnnotClipboardData.h"
#include "AnnotEditObject.h"
#include "annot_serialization.h"
#include "bl/BLDocumentView.h"
#include "bl/BLService.h"
#include "bl/detail/EditCoreService.h"
#include "service-common/ServiceProviderClient.h"
#include "service-common/so_result.h"
#include "support-proxy/Clipboard.h"
#include "support-proxy/atom_of.h"

namespace {

using review::Ptr;

constexpr const char kSourceFile[] = __FILE__;
constexpr const char kFormat[] = "EditCoreAnnotData";
constexpr const wchar_t kBadParam[] = L"Bad param";
constexpr const wchar_t kNotInitialized[] = L"Not initialized";
constexpr const wchar_t kInvalidData[] = L"The data read from clipboard is invalid";
constexpr uint32_t kNoPage = 0xFFFFFFFFu;
constexpr uint32_t kLengthSize = 4;
// The longest subtype name an annotation record carries.
constexpr uint32_t kMaxSubtypeName = 8192;

using SL::AtomOf;

uint32_t FormatAtom() {
  static const uint32_t atom = AtomOf(kFormat);
  return atom;
}

[[noreturn]] void Raise(int32_t code, const wchar_t* message, const char* function) {
  throw ServiceObjectException(code, message, function, kSourceFile, __LINE__);
}

Ptr<BLDocument> DocumentOf(BLDocumentView* view) {
  BLDocument* raw = nullptr;
  view->GetDocument(&raw);
  return Ptr<BLDocument>::Attach(raw);
}

std::string BytesOf(BLAnnotClipboardData* data) {
  unsigned long size = 0;
  data->Get(nullptr, 0, &size);
  std::string bytes(size, '\0');
  if (size) data->Get(bytes.data(), size, &size);
  bytes.resize(size);
  return bytes;
}

void PutLength(std::string& out, uint32_t value) {
  for (uint32_t i = 0; i < kLengthSize; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

// The length at `at`, or the invalid-data exception when it is not there or
// asks for more than follows it.
uint32_t TakeLength(const std::string& envelope, std::size_t& at) {
  if (envelope.size() - at < kLengthSize) Raise(SOResult::kInvalidArgument, kInvalidData, "PasteAnnot");
  uint32_t value = 0;
  for (uint32_t i = 0; i < kLengthSize; ++i)
    value |= static_cast<uint32_t>(static_cast<unsigned char>(envelope[at + i])) << (8 * i);
  at += kLengthSize;
  if (value > envelope.size() - at) Raise(SOResult::kInvalidArgument, kInvalidData, "PasteAnnot");
  return value;
}

}  // namespace

namespace review {

std::string MakeEnvelope(const std::string& subtype, const std::string& data) {
  std::string out;
  out.reserve(2 * kLengthSize + subtype.size() + data.size());
  PutLength(out, static_cast<uint32_t>(subtype.size()));
  out += subtype;
  PutLength(out, static_cast<uint32_t>(data.size()));
  out += data;
  return out;
}

void ReadEnvelope(const std::string& envelope, std::string* subtype, std::string* data) {
  std::size_t at = 0;
  const uint32_t n = TakeLength(envelope, at);
  if (n > kMaxSubtypeName) Raise(SOResult::kInvalidArgument, kInvalidData, "PasteAnnot");
  std::string name = envelope.substr(at, n);
  at += n;
  const uint32_t m = TakeLength(envelope, at);
  *data = envelope.substr(at, m);
  *subtype = std::move(name);
}

}  // namespace review

BLAnnotEditServiceImpl::BLAnnotEditServiceImpl() {
  // The clipboard keeps a format once registered and refuses it a second
  // time; either way the format is there.
  try {
    Clipboard().RegisterFormat(FormatAtom());
  } catch (const ServiceObjectException&) {
  }
}

Ptr<BLAnnotEditSelectFactory> BLAnnotEditServiceImpl::Find(uint32_t subtype) const {
  const auto it = factories_.find(subtype);
  return it == factories_.end() ? Ptr<BLAnnotEditSelectFactory>() : it->second;
}

int32_t BLAnnotEditServiceImpl::RegisterFactory(unsigned subtype, BLAnnotEditSelectFactory* factory) {
  if (!factory) return SOResult::kInvalidArgument;
  factories_[subtype] = Ptr<BLAnnotEditSelectFactory>(factory);
  return SOResult::kOk;
}

int32_t BLAnnotEditServiceImpl::UnregisterFactory(unsigned subtype, BLAnnotEditSelectFactory* factory) {
  if (!factory) return SOResult::kInvalidArgument;
  const auto it = factories_.find(subtype);
  if (it != factories_.end() && it->second.get() == factory) factories_.erase(it);
  return SOResult::kOk;
}

int32_t BLAnnotEditServiceImpl::CreateAnnotClipboardData(BLAnnotClipboardData** out) {
  if (!out) return SOResult::kInvalidArgument;
  *out = ::CreateAnnotClipboardData().Detach();
  return SOResult::kOk;
}

int32_t BLAnnotEditServiceImpl::Select(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, bool highlight,
                                       BLInputHandler** tool) {
  if (!view || !annot) return SOResult::kInvalidArgument;
  if (!highlight) view->ResetSelection();
  const auto document = DocumentOf(view);
  unsigned pages = 0;
  if (document) document->GetNumPages(&pages);
  if (page >= pages) Raise(SOResult::kIndexOutOfRange, L"Page index is out of range", "Select");
  uint32_t subtype = SL::kNoAtom;
  const int32_t read = ZUVI_DOC(PDAnnotGetSubtype)(annot, &subtype);
  if (read != PDResultOK) Raise(read, L"Failed to query annotation's Subtype", "Select");
  if (const auto factory = Find(subtype))
    factory->Select(view, page, annot, highlight, tool);
  else
    SelectDefault(view, page, annot, highlight, tool);
  return SOResult::kOk;
}

void BLAnnotEditServiceImpl::SelectDefault(BLDocumentView* view, unsigned page, _PDAnnotRec* annot, bool highlight,
                                           BLInputHandler** tool) {
  if (!view || !annot) Raise(SOResult::kInvalidArgument, kBadParam, "SelectDefault");
  const auto document = DocumentOf(view);
  Ptr<BLSnapData> snap;
  if (!highlight) {
    const auto hub = SP::GetServiceAs<BLService>("BLService");
    EditCoreService* rawEdit = nullptr;
    if (hub) hub->GetEditService(&rawEdit);
    const auto edit = Ptr<EditCoreService>::Attach(rawEdit);
    if (edit) {
      BLSnapData* rawSnap = nullptr;
      edit->CollectAnnotSnapData(view, page, annot, &rawSnap);
      snap = Ptr<BLSnapData>::Attach(rawSnap);
    }
  }
  auto object = std::make_shared<review::AnnotEditObject>(document, page, BL::AnnotWrapper(annot, false), snap);
  static const uint32_t type = AtomOf("AnnotEdit");
  if (highlight) {
    view->SetHighlightNamed(type, &object);
    return;
  }
  view->SetSelectionAndTool(type, &object, tool);
}

int32_t BLAnnotEditServiceImpl::CopyAnnot(BLDocumentView* view, unsigned page, _PDAnnotRec* annot) {
  if (!view || !annot) return SOResult::kInvalidArgument;
  uint32_t subtype = SL::kNoAtom;
  ZUVI_DOC(PDAnnotGetSubtype)(annot, &subtype);
  Ptr<BLAnnotClipboardData> data;
  if (const auto factory = Find(subtype)) {
    BLAnnotClipboardData* raw = nullptr;
    const int32_t result = factory->CopyAnnot(view, page, annot, &raw);
    data = Ptr<BLAnnotClipboardData>::Attach(raw);
    if (result == SOResult::kNotPresent) data = nullptr;
  }
  if (!data) {
    BLAnnotClipboardData* raw = nullptr;
    CopyAnnotDefault(view, page, annot, &raw);
    data = Ptr<BLAnnotClipboardData>::Attach(raw);
  }
  const char* name = nullptr;
  if (SLGetStringFromAtom(subtype, &name) != 0 || !name) name = "";
  const std::string envelope = review::MakeEnvelope(name, BytesOf(data.get()));
  // Only a complete envelope reaches the clipboard; until then it keeps what
  // it had.
  Clipboard clipboard;
  clipboard.Clear();
  clipboard.PutData(FormatAtom(), envelope);
  return SOResult::kOk;
}

void BLAnnotEditServiceImpl::CopyAnnotDefault(BLDocumentView* view, unsigned page, _PDAnnotRec* annot,
                                              BLAnnotClipboardData** out) {
  if (!view || page == kNoPage || !annot || !out) Raise(SOResult::kInvalidArgument, kBadParam, "CopyAnnotDefault");
  const auto document = DocumentOf(view);
  if (!document) Raise(SOResult::kFailed, kNotInitialized, "CopyAnnotDefault");
  std::ostringstream stream(std::ios::binary);
  BL::AnnotSerializer::Write(stream, document, BL::AnnotWrapper(annot, false));
  auto data = ::CreateAnnotClipboardData();
  const std::string bytes = stream.str();
  data->Set(bytes.data(), bytes.size());
  *out = data.Detach();
}

int32_t BLAnnotEditServiceImpl::PasteAnnot(BLDocumentView* view, unsigned page, _PDAnnotRec** out) {
  if (!view || !out) return SOResult::kInvalidArgument;
  std::string envelope;
  {
    Clipboard clipboard;
    if (!clipboard.CanPaste(FormatAtom())) {
      *out = nullptr;
      return SOResult::kOk;
    }
    envelope = clipboard.GetData(FormatAtom());
  }
  std::string name, bytes;
  review::ReadEnvelope(envelope, &name, &bytes);
  envelope = std::string();
  auto data = ::CreateAnnotClipboardData();
  data->Set(bytes.data(), bytes.size());
  uint32_t subtype = SL::kNoAtom;
  if (SLGetAtomFromString(name.c_str(), &subtype) != 0) subtype = SL::kNoAtom;
  _PDAnnotRec* made = nullptr;
  int32_t result = SOResult::kNotPresent;
  if (const auto factory = Find(subtype)) result = factory->PasteAnnot(view, page, data.get(), &made);
  if (result == SOResult::kNotPresent) {
    BL::AnnotWrapper held(made, true);
    made = nullptr;
    PasteAnnotDefault(view, page, data.get(), &made);
  }
  *out = made;
  return SOResult::kOk;
}

void BLAnnotEditServiceImpl::PasteAnnotDefault(BLDocumentView* view, unsigned page, BLAnnotClipboardData* data,
                                               _PDAnnotRec** out) {
  if (!view || page == kNoPage || !data || !out) Raise(SOResult::kInvalidArgument, kBadParam, "PasteAnnotDefault");
  const auto document = DocumentOf(view);
  if (!document) Raise(SOResult::kFailed, kNotInitialized, "PasteAnnotDefault");
  std::istringstream stream(BytesOf(data), std::ios::binary);
  BL::AnnotWrapper made = BL::AnnotSerializer::Read(stream, document);
  *out = ZUVI_DOC(PDAnnotAcquire)(made.get());
}
