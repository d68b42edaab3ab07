// The document manager's registry of PDF-creator factories, and the kinds of
// files the open road tells apart.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bl/DocManager.h"

namespace model_logic {

class PDFCreators {
 public:
  // One registration: holds the factory while any owner of the entry lives.
  class PDFCreatorFactory {
   public:
    explicit PDFCreatorFactory(BLPDFCreatorFactory* factory);
    SODetails::BasicServiceObjectPtr<BLPDFCreatorFactory> GetFactory() const;
    bool IsSupportFormat(const std::wstring& format) const;
    std::wstring GetFormats(bool option) const;
    std::wstring GetFilters(bool option) const;
    void Convert(const std::wstring& source, const std::wstring& target, TaskController* tc) const;

   private:
    SODetails::BasicServiceObjectPtr<BLPDFCreatorFactory> factory_;
  };

  void AddFactory(BLPDFCreatorFactory* factory);
  bool RemoveFactory(BLPDFCreatorFactory* factory);
  bool IsFactoryExists(BLPDFCreatorFactory* factory) const;
  bool IsSupportFormat(const std::wstring& format) const;
  std::shared_ptr<PDFCreatorFactory> GetFactory(const std::wstring& format) const;
  std::wstring GetFormats(bool option) const;
  std::wstring GetFilters(bool option) const;
  void Convert(const std::wstring& source, const std::wstring& target, TaskController* tc) const;

 private:
  std::wstring Join(bool formats, bool option) const;

  std::vector<std::shared_ptr<PDFCreatorFactory>> entries_;
  mutable std::recursive_mutex lock_;
};

// Extensions with their dot, in small letters of the default locale.
std::wstring LowerFormat(const std::wstring& format);
// The file name's extension from its last dot, dot included; empty without.
std::wstring FileExtension(const std::filesystem::path& path);

class FileType {
 public:
  enum Kind : int {
    kPDF = 2,
    kNative = 4,
    kTemplate = 8,
    kConvertible = 16,
    kUnknown = 32,
  };
  static int GetFileType(const std::filesystem::path& path, bool convertible);
};

}  // namespace model_logic
