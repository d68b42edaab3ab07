// Document-wide properties: the security settings the next save applies,
// owner passwords and permission requests, version, size and information,
// page layout and direction, open action and destination, page labels and
// font lists.
#include <array>
#include <exception>

#include "document-structure/FileInfo.h"
#include "fonts/faces/FontCatalogue.h"
#include "fonts/faces/FontFamily.h"
#include "hft/CallSupport.h"
#include "hft/Functions.h"
#include "hft/HandleRecord.h"
#include "security/CryptSystem.h"
#include "support-proxy/atoms.h"
#include "support-proxy/conv.h"
#include "util/Exception.h"
#include "util/PDFDate.h"

namespace {

// This is the upper bound of the range check in PDDocSetSecurityCryptMethod, which accepts each
// value from 0 up to it. An algorithm with a higher value is refused there until this constant is
// raised.
constexpr int kMaxAlgorithmType = CryptParameters::AesBitCount256StrongHash;

// The catalogue names of the page layouts, by value.
constexpr std::array<const char*, 7> kLayoutNames = {"",          "SinglePage",    "OneColumn",   "TwoColumnLeft",
                                                     "TwoColumnRight", "TwoPageLeft", "TwoPageRight"};

// Changes one value of a copy of the parameters and makes the copy pending.
template <class F>
int32_t ChangeSecurity(_PDDocRec* doc, F change) {
  // Every setter of the security group comes through here. Without a crypt system there are no
  // parameters to change, so the call ends before the document is marked as modified.
  const auto crypt = doc->GetPDFFile().GetCryptSystem();
  if (!crypt) return PDResultMissingObject;
  // SetCryptParameters takes a whole set, so the work starts from the one in force and the lambda
  // touches only its own value. Setting the user password this way carries the owner password, the
  // permissions and the algorithm over.
  CryptParameters parameters = crypt->GetCryptParameters();
  change(parameters);
  crypt->SetCryptParameters(parameters);
  doc->modified = true;
  return PDResultOK;
}

int32_t GetPassword(_PDDocRec* doc, bool owner, wchar_t* buffer, uint32_t capacity, uint32_t* needed) {
  if (!doc) return PDResultInvalidArgument;
  // A null buffer is accepted only together with a capacity of 0, which is how a caller asks for
  // the length alone. A null needed is always refused, with a different code than a null document
  // gets.
  if (!needed || (!buffer && capacity)) return PDResultMissingObject;
  const auto crypt = doc->GetPDFFile().GetCryptSystem();
  if (!crypt) return PDResultMissingObject;
  const CryptParameters parameters = crypt->GetCryptParameters();
  return DazedIver::CopyOut(owner ? parameters.GetOwnerPassword() : parameters.GetUserPassword(), buffer, capacity,
                            needed);
}

int32_t SetPassword(_PDDocRec* doc, bool owner, const wchar_t* password, uint32_t length) {
  if (!doc) return PDResultInvalidArgument;
  // Null with length 0 passes and reaches WideArgument as an empty argument. Null with any other
  // length would have characters read through it, so it stops here.
  if (!password && length) return PDResultMissingObject;
  const std::wstring text = DazedIver::WideArgument(password, length);
  // Capturing by reference is enough because ChangeSecurity runs the lambda before it returns,
  // while text and owner still exist.
  return ChangeSecurity(doc, [&](CryptParameters& p) {
    if (owner) p.SetOwnerPassword(text);
    else p.SetUserPassword(text);
  });
}

// The casts narrow each field to the 16 bits of the record. The offset alone goes through a signed
// type, so that an offset of -5 stays -5.
SLDateTime ToSL(const Core::PDFDate& date) {
  SLDateTime out{};
  out.year = uint16_t(date.year);
  out.month = uint16_t(date.month);
  out.day = uint16_t(date.day);
  out.hour = uint16_t(date.hour);
  out.minute = uint16_t(date.minute);
  out.second = uint16_t(date.second);
  out.utcOffsetHours = int16_t(date.offset);
  return out;
}

// The offset counts too: a record with only utcOffsetHours set is not empty, and PDDocSetInfo
// would write it as a date.
bool IsEmpty(const SLDateTime& d) {
  return !d.year && !d.month && !d.day && !d.hour && !d.minute && !d.second && !d.utcOffsetHours;
}

Core::PDFDate FromSL(const SLDateTime& d) {
  Core::PDFDate date;
  date.year = d.year;
  date.month = d.month;
  date.day = d.day;
  date.hour = d.hour;
  date.minute = d.minute;
  date.second = d.second;
  date.offset = d.utcOffsetHours;
  return date;
}

// 13 from the callback stops without an error; any other non-zero result is
// the enumeration's.
int32_t Report(PDFontEnumProc callback, void* data, const std::wstring& family, int32_t style, int32_t type,
               bool& stop) {
  // The record lives on this stack frame and is filled anew for each font, so the pointer is good
  // only during the callback. A callback that wants to keep the data has to copy it.
  PDFontInfo info{};
  SLGetAtomFromString(conv::w2a(family).c_str(), &info.familyAtom);
  info.style = uint32_t(style);
  info.fontType = uint32_t(type);
  const int r = callback(&info, data);
  if (r == 0) return PDResultOK;
  // The flag is needed because the result alone can't tell the loops to end: 0 and a cancel both
  // return PDResultOK. Traced: 0 leaves stop false and the loop goes on, 13 sets stop and returns
  // PDResultOK, and 7 sets stop and returns 7.
  stop = true;
  return r == PDResultCancelled ? PDResultOK : r;
}

// The open action as written: a dictionary or an array, after one
// reference.
const Core::PDFObject* OpenActionValue(_PDDocRec* doc) {
  // The three members are tried in a fixed order, and the first one that is set wins. The result
  // still belongs to the document. After a reference it can be null or of any type, so both
  // callers test for null and check the type before they use it.
  const auto& root = doc->GetRoot();
  if (!root) return nullptr;
  if (root->m_OpenActionDict) return root->m_OpenActionDict.get();
  if (root->m_OpenActionArray) return root->m_OpenActionArray.get();
  if (root->m_OpenActionRef) return root->m_OpenActionRef->GetDirectObj(doc->GetPDFFile());
  return nullptr;
}

}  // namespace

// ------------------------------------------------------------ security

extern "C" int32_t PDDocAuthorize(_PDDocRec* doc, const wchar_t* password, uint32_t length) {
  if (!doc || (!password && length)) return PDResultInvalidArgument;
  const auto crypt = doc->GetPDFFile().GetCryptSystem();
  // Without a crypt system there is nothing to prove, so any password, the empty one included, is
  // accepted.
  if (!crypt) return PDResultOK;
  // The text is tried as the owner password only. A user password that differs from it gives
  // PDResultAccessDenied.
  return crypt->AuthenticateOwnerPassword(DazedIver::WideArgument(password, length)) ? PDResultOK
                                                                                    : PDResultAccessDenied;
}

extern "C" int32_t PDDocSetSecurityCryptMethod(_PDDocRec* doc, int32_t type, uint32_t bits) {
  // The length must be at least 40 and a whole number of bytes: 128 passes, 32 is too short, and
  // 44 fails because 44 % 8 is 4.
  if (!doc || bits < 40 || bits % 8 != 0) return PDResultInvalidArgument;
  // A type the handler has no algorithm for would leave the next save
  // without a usable encryption.
  if (type < 0 || type > kMaxAlgorithmType) return PDResultInvalidArgument;
  // The parameters hold the key length in bytes while the interface speaks of bits: 128 is stored
  // as 16, and PDDocGetSecurityCryptMethod returns 16 * 8 = 128. Both values change in one copy,
  // so type and length never become pending separately.
  return ChangeSecurity(doc, [&](CryptParameters& p) {
    p.SetCryptAlgorithmType(CryptParameters::CryptAlgorithmType(type));
    p.SetKeyLength(int(bits / 8));
  });
}

extern "C" int32_t PDDocGetSecurityCryptMethod(_PDDocRec* doc, int32_t* type, uint32_t* bits) {
  if (!doc || !type || !bits) return PDResultInvalidArgument;
  const auto crypt = doc->GetPDFFile().GetCryptSystem();
  if (!crypt) return PDResultMissingObject;
  // One copy serves both results, so the type and the length belong to the same set of parameters.
  const CryptParameters parameters = crypt->GetCryptParameters();
  *type = int32_t(parameters.GetCryptAlgorithmType());
  *bits = uint32_t(parameters.GetKeyLength()) * 8;
  return PDResultOK;
}

extern "C" int32_t PDDocSetSecurityUserPassword(_PDDocRec* doc, const wchar_t* password, uint32_t length) {
  return SetPassword(doc, false, password, length);
}

extern "C" int32_t PDDocGetSecurityUserPassword(_PDDocRec* doc, wchar_t* buffer, uint32_t capacity,
                                                uint32_t* needed) {
  return GetPassword(doc, false, buffer, capacity, needed);
}

extern "C" int32_t PDDocSetSecurityOwnerPassword(_PDDocRec* doc, const wchar_t* password, uint32_t length) {
  return SetPassword(doc, true, password, length);
}

extern "C" int32_t PDDocGetSecurityOwnerPassword(_PDDocRec* doc, wchar_t* buffer, uint32_t capacity,
                                                 uint32_t* needed) {
  return GetPassword(doc, true, buffer, capacity, needed);
}

extern "C" int32_t PDDocSetSecurityPermissions(_PDDocRec* doc, int32_t flags) {
  if (!doc) return PDResultInvalidArgument;
  // The flags go in as one whole mask that replaces the former one. To add a single permission,
  // read the mask with PDDocGetSecurityPermissions, set the bit and write it back.
  return ChangeSecurity(doc, [&](CryptParameters& p) { p.SetPermissions(flags); });
}

extern "C" int32_t PDDocGetSecurityPermissions(_PDDocRec* doc, int32_t* flags) {
  if (!doc || !flags) return PDResultInvalidArgument;
  const auto crypt = doc->GetPDFFile().GetCryptSystem();
  if (!crypt) return PDResultMissingObject;
  *flags = crypt->GetCryptParameters().GetPermissions();
  return PDResultOK;
}

extern "C" int32_t PDDocRequestPermissions(_PDDocRec* doc, int32_t requested) {
  if (!doc) return PDResultInvalidArgument;
  const auto crypt = doc->GetPDFFile().GetCryptSystem();
  // Without a crypt system the answer comes from the permissions of default-constructed
  // parameters, so the test below is the same in both cases.
  const int32_t granted = crypt ? crypt->GetCryptParameters().GetPermissions() : CryptParameters().GetPermissions();
  // One common bit is enough. With 0x04 granted, a request for 0x0C succeeds and a request for
  // 0x08 is denied. A request of 0 is denied whatever is granted.
  return (granted & requested) != 0 ? PDResultOK : PDResultAccessDenied;
}

// ------------------------------------------------------------ properties

extern "C" int32_t PDDocGetVersion(_PDDocRec* doc, PDDocVersion* version) {
  if (!doc || !version) return PDResultInvalidArgument;
  version->major = doc->GetPDFFile().GetMajorVersion();
  version->minor = doc->GetPDFFile().GetMinorVersion();
  return PDResultOK;
}

extern "C" int32_t PDDocGetFileSize(_PDDocRec* doc, uint64_t* size) {
  if (!doc || !size) return PDResultInvalidArgument;
  *size = uint64_t(doc->GetPDFFile().GetFileHandle().Size());
  return PDResultOK;
}

extern "C" int32_t PDDocGetInfo(_PDDocRec* doc, PDDocInfo* info) {
  if (!doc || !info) return PDResultInvalidArgument;
  const auto fileInfo = doc->GetFileInfo();
  if (!fileInfo) return PDResultMissingObject;
  // The text members receive pointers and not copies. The caller frees nothing, and copies
  // whatever it needs beyond the next change of the document information.
  info->title = fileInfo->Get_Title().c_str();
  info->author = fileInfo->Get_Author().c_str();
  info->subject = fileInfo->Get_Subject().c_str();
  info->keywords = fileInfo->Get_Keywords().c_str();
  info->creator = fileInfo->Get_Creator().c_str();
  info->producer = fileInfo->Get_Producer().c_str();
  // A missing date becomes the all-zero record, which PDDocSetInfo skips. Reading the information
  // and writing it back therefore doesn't invent a date.
  info->creationDate = fileInfo->HasCreationDate() ? ToSL(fileInfo->Get_CreationDate()) : SLDateTime{};
  info->modDate = fileInfo->HasModDate() ? ToSL(fileInfo->Get_ModDate()) : SLDateTime{};
  return PDResultOK;
}

extern "C" int32_t PDDocSetInfo(_PDDocRec* doc, const PDDocInfo* info) {
  if (!doc || !info) return PDResultInvalidArgument;
  const auto fileInfo = doc->GetFileInfo();
  if (!fileInfo) return PDResultMissingObject;
  // A null text becomes an empty string, so unlike the dates a text has no value for "leave
  // alone". To change only the title, fill the record with PDDocGetInfo first. Each text is copied
  // before its own setter runs, so those pointers can be handed back field for field.
  auto text = [](const wchar_t* t) { return t ? std::wstring(t) : std::wstring(); };
  fileInfo->Set_Title(text(info->title));
  fileInfo->Set_Author(text(info->author));
  fileInfo->Set_Subject(text(info->subject));
  fileInfo->Set_Keywords(text(info->keywords));
  fileInfo->Set_Creator(text(info->creator));
  fileInfo->Set_Producer(text(info->producer));
  // An all-zero date is the record's "no date": it leaves the date alone.
  if (!IsEmpty(info->creationDate)) fileInfo->Set_CreationDate(FromSL(info->creationDate));
  if (!IsEmpty(info->modDate)) fileInfo->Set_ModDate(FromSL(info->modDate));
  return PDResultOK;
}

extern "C" int32_t PDDocSetPageLayout(_PDDocRec* doc, int32_t layout) {
  if (!doc) return PDResultInvalidArgument;
  const auto& root = doc->GetRoot();
  if (!root) return PDResultMissingObject;
  // A value outside 0 to 6 is not an error: -1 and 7 both act as PDPageLayoutNone. The clamp also
  // keeps the index within kLayoutNames.
  if (layout < 0 || layout >= int32_t(kLayoutNames.size())) layout = PDPageLayoutNone;
  // Setting the layout that is already there returns early, so it doesn't mark the document as
  // modified.
  if (root->m_PageLayout == kLayoutNames[size_t(layout)]) return PDResultOK;
  root->m_PageLayout = kLayoutNames[size_t(layout)];
  doc->modified = true;
  return PDResultOK;
}

extern "C" int32_t PDDocGetPageLayout(_PDDocRec* doc, int32_t* layout) {
  if (!doc || !layout) return PDResultInvalidArgument;
  *layout = PDPageLayoutNone;
  const auto& root = doc->GetRoot();
  if (!root || root->m_PageLayout.empty()) return PDResultOK;
  // Entry 0 stands for no layout, so the search starts at 1. "TwoPageLeft" gives 5, and a name
  // that is not in the table leaves the PDPageLayoutNone set above.
  for (size_t k = 1; k < kLayoutNames.size(); ++k)
    if (root->m_PageLayout == kLayoutNames[k]) *layout = int32_t(k);
  return PDResultOK;
}

extern "C" int32_t PDDocGetPageDirection(_PDDocRec* doc, int32_t* direction) {
  if (!doc || !direction) return PDResultInvalidArgument;
  *direction = 0;
  const auto& root = doc->GetRoot();
  // From here on every missing or mistyped link of the chain leaves the direction at 0 and still
  // reports success. Only the name R2L gives 1.
  if (!root || !root->m_ViewerPreferences) return PDResultOK;
  const Core::PDFObject* prefs = root->m_ViewerPreferences->GetDirectObj(doc->GetPDFFile());
  if (!prefs || prefs->GetType() != Core::PDF_Obj_Dict) return PDResultOK;
  const Core::PDFObject* value = static_cast<const Core::PDFObjectDict*>(prefs)->Find("Direction");
  // The value may be a reference of its own, like the dictionary that holds it, so it is resolved
  // before its type is checked. The type check must come before the cast to a name.
  if (value) value = value->GetDirectObj(doc->GetPDFFile());
  if (value && value->GetType() == Core::PDF_Obj_Name &&
      static_cast<const Core::PDFObjectName*>(value)->GetName() == "R2L")
    *direction = 1;
  return PDResultOK;
}

extern "C" int32_t PDDocGetOpenAction(_PDDocRec* doc, _PDActionRec** action) {
  if (!doc || !action) return PDResultInvalidArgument;
  *action = nullptr;
  const Core::PDFObject* value = OpenActionValue(doc);
  // An array is left to PDDocGetOpenDestination. For one document at most one of the two calls
  // returns a handle, and the other reports success with null.
  if (!value || value->GetType() != Core::PDF_Obj_Dict || !doc->GetRoot()) return PDResultOK;
  auto tree = Core::PDFActionTree::CreateTree(*doc->GetRoot(), value);
  if (!tree) return PDResultOK;
  // Only a tree with a top action is worth a handle. The new record takes the tree over and
  // receives the document's life member along with it.
  if (!tree->GetTopAction()) return PDResultOK;
  *action = new _PDActionRec(std::move(tree), doc->life);
  return PDResultOK;
}

extern "C" int32_t PDDocGetOpenDestination(_PDDocRec* doc, _PDDestRec** destination) {
  if (!doc || !destination) return PDResultInvalidArgument;
  *destination = nullptr;
  const Core::PDFObject* value = OpenActionValue(doc);
  if (!value || value->GetType() != Core::PDF_Obj_Array) return PDResultOK;
  // The constructor can throw on an array it can't read, and the exception must not leave an
  // extern "C" function. In that case the output stays null and the result is PDResultNotFound,
  // while a document without an open destination gives PDResultOK and null.
  try {
    *destination = new _PDDestRec(std::make_shared<Core::CPDF_Destination>(doc->GetPDFFile(), *value));
  } catch (const std::exception&) {
    return PDResultNotFound;
  }
  return PDResultOK;
}

extern "C" int32_t PDDocNeedsExtendedFontsPack(_PDDocRec* doc, uint8_t* needs) {
  if (!doc || !needs) return PDResultInvalidArgument;
  *needs = doc->NeedsExtendedLanguagePack() ? 1 : 0;
  return PDResultOK;
}

// ------------------------------------------------------------ page labels

extern "C" int32_t PDDocFindPageIndexForLabel(_PDDocRec* doc, const wchar_t* label, uint32_t length,
                                              int32_t* index) {
  if (!doc || !label || !length || !index) return PDResultInvalidArgument;
  const auto labels = doc->GetPageLabels();
  // The length is passed on, so the label needs no terminating zero. Page numbers start at 1 and
  // indexes at 0: page number 5 becomes index 4. Having no label table gives -1 and ends as not
  // found, with the index untouched.
  const int number = labels ? labels->GetPageNum(std::wstring(label, length)) : -1;
  if (number < 1) return PDResultNotFound;
  *index = number - 1;
  return PDResultOK;
}

extern "C" int32_t PDDocGetLabelForPageIndex(_PDDocRec* doc, int32_t index, wchar_t* buffer, uint32_t capacity,
                                             uint32_t* needed) {
  if (!doc || !needed) return PDResultInvalidArgument;
  const auto labels = doc->GetPageLabels();
  // Index + 1 in 64 bits: INT_MAX must not wrap to a negative page number.
  const int64_t number = int64_t(index) + 1;
  const std::wstring text =
      labels && number >= 1 && number <= INT32_MAX ? labels->GetPageLabel(int(number)) : std::wstring();
  *needed = uint32_t(text.size());
  // The length is stored before this test, so a first call with a null buffer learns the size even
  // though it returns PDResultBufferTooSmall. The count has no room for a terminator and none is
  // written: for "iv" it is 2. A bad index or a missing label table gives an empty text with
  // length 0.
  if (!buffer || capacity < text.size()) return PDResultBufferTooSmall;
  std::copy(text.begin(), text.end(), buffer);
  return PDResultOK;
}

// ------------------------------------------------------------ fonts

extern "C" int32_t PDEnumSysFonts(PDFontEnumProc callback, void* data) {
  if (!callback) return PDResultInvalidArgument;
  const auto fonts = Core::Repository::m_SysFonts;
  if (!fonts) return PDResultOK;
  bool stop = false;
  for (const SystemFontInfo& font : *fonts) {
    const int32_t r = Report(callback, data, font.familyName, font.style, font.fontType, stop);
    if (stop) return r;
  }
  return PDResultOK;
}

extern "C" int32_t PDDocEnumFonts(_PDDocRec* doc, PDFontEnumProc callback, void* data) {
  if (!doc || !callback) return PDResultInvalidArgument;
  const auto& repository = doc->GetRepository();
  if (!repository) return PDResultOK;
  // A copy, made under the lists' lock: other threads' page loads add fonts
  // to the list, and so may a callback.
  const Core::FontFamilyList families = repository->GetDocFontList();
  bool stop = false;
  for (const auto& [handle, family] : families) {
    for (int style = 0; style < Core::FontFamily::kStyleCount; ++style) {
      // A family has one slot per style, and only the filled ones are reported. A family with
      // handles in slots 0 and 2 causes two callbacks with the same name, one with style 0 and one
      // with style 2.
      if (!family.GetHandle(style)) continue;
      const int32_t r = Report(callback, data, handle.familyName, style, handle.fontType, stop);
      if (stop) return r;
    }
  }
  return PDResultOK;
}
