#include "PDFCreators.h"

#include <cwctype>
#include <locale>

#include "support-proxy/locale/Translate.h"
#include "support-proxy/conv.h"

namespace model_logic {

namespace {
constexpr int32_t kUnsupportedFormat = 8;

[[noreturn]] void ThrowUnsupported(uint32_t line) {
  throw ServiceObjectException(kUnsupportedFormat, localization::Translate(L"Unsupported format"), "Convert",
                               __FILE__, line);
}
}  // namespace

std::wstring LowerFormat(const std::wstring& format) {
  const std::locale locale;
  std::wstring out = format;
  for (wchar_t& c : out) c = std::tolower(c, locale);
  return out;
}

std::wstring FileExtension(const std::filesystem::path& path) {
  const std::wstring name = conv::PathToWide(path.filename());
  const auto dot = name.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : name.substr(dot);
}

PDFCreators::PDFCreatorFactory::PDFCreatorFactory(BLPDFCreatorFactory* factory) : factory_(factory) {}

SODetails::BasicServiceObjectPtr<BLPDFCreatorFactory> PDFCreators::PDFCreatorFactory::GetFactory() const {
  return factory_;
}

bool PDFCreators::PDFCreatorFactory::IsSupportFormat(const std::wstring& format) const {
  bool supported = false;
  factory_->DoesSupportFormat(LowerFormat(format).c_str(), &supported);
  return supported;
}

std::wstring PDFCreators::PDFCreatorFactory::GetFormats(bool option) const {
  const wchar_t* text = L"";
  factory_->GetFormats(&text, option);
  return text ? text : L"";
}

std::wstring PDFCreators::PDFCreatorFactory::GetFilters(bool option) const {
  const wchar_t* text = L"";
  factory_->GetFilters(&text, option);
  return text ? text : L"";
}

void PDFCreators::PDFCreatorFactory::Convert(const std::wstring& source, const std::wstring& target,
                                             TaskController* tc) const {
  const std::wstring format = LowerFormat(FileExtension(source));
  BLPDFCreator* raw = nullptr;
  const int32_t made = factory_->CreatePDFCreator(format.c_str(), &raw);
  auto creator = SODetails::BasicServiceObjectPtr<BLPDFCreator>::Attach(raw);
  // A factory that gives no creator cannot convert this file after all.
  if (made != 0 || !creator) ThrowUnsupported(__LINE__);
  creator->Convert(source.c_str(), target.c_str(), tc);
}

void PDFCreators::AddFactory(BLPDFCreatorFactory* factory) {
  std::lock_guard lock(lock_);
  entries_.push_back(std::make_shared<PDFCreatorFactory>(factory));
}

bool PDFCreators::RemoveFactory(BLPDFCreatorFactory* factory) {
  std::lock_guard lock(lock_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if ((*it)->GetFactory().get() == factory) {
      entries_.erase(it);
      return true;
    }
  }
  return false;
}

bool PDFCreators::IsFactoryExists(BLPDFCreatorFactory* factory) const {
  std::lock_guard lock(lock_);
  for (const auto& e : entries_)
    if (e->GetFactory().get() == factory) return true;
  return false;
}

bool PDFCreators::IsSupportFormat(const std::wstring& format) const { return static_cast<bool>(GetFactory(format)); }

std::shared_ptr<PDFCreators::PDFCreatorFactory> PDFCreators::GetFactory(const std::wstring& format) const {
  std::lock_guard lock(lock_);
  for (const auto& e : entries_)
    if (e->IsSupportFormat(format)) return e;
  return nullptr;
}

std::wstring PDFCreators::Join(bool formats, bool option) const {
  std::lock_guard lock(lock_);
  std::wstring result;
  const wchar_t separator = formats ? L';' : L'|';
  for (const auto& e : entries_) {
    const std::wstring text = formats ? e->GetFormats(option) : e->GetFilters(option);
    if (text.empty()) continue;
    if (result.empty())
      result = text;
    else
      result = result + separator + text;
  }
  return result;
}

std::wstring PDFCreators::GetFormats(bool option) const { return Join(true, option); }
std::wstring PDFCreators::GetFilters(bool option) const { return Join(false, option); }

void PDFCreators::Convert(const std::wstring& source, const std::wstring& target, TaskController* tc) const {
  const auto entry = GetFactory(LowerFormat(FileExtension(source)));
  if (!entry) ThrowUnsupported(__LINE__);
  entry->Convert(source, target, tc);
}

int FileType::GetFileType(const std::filesystem::path& path, bool convertible) {
  const std::wstring ext = LowerFormat(FileExtension(path));
  if (ext.empty()) return kUnknown;
  if (ext == L".pdf") return kPDF;
  if (ext == L".wwf") return kNative;
  if (ext == L".template") return kTemplate;
  return convertible ? kConvertible : kUnknown;
}

}  // namespace model_logic
