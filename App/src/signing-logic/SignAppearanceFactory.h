// The user's stored signature appearances: sets of a one-page PDF, its PNG
// thumbnail and a parameter file under one base name in the appearances
// folder, and the icon that a signature widget shows, made from such a PDF.
#pragma once

#include <string>

#include "bl/SigningLogicService.h"

namespace signing {

// Results beyond the shared ones.
inline constexpr int32_t kAppearanceNoService = 0xb0002;
inline constexpr int32_t kAppearanceNoConverter = 0xb0003;
inline constexpr int32_t kAppearanceNoSource = 0xb0004;
inline constexpr int32_t kAppearanceNoThumbnail = 0xb0005;
inline constexpr int32_t kAppearanceEmptyFile = 0xb0006;
inline constexpr int32_t kAppearanceUnreadable = 0xb0007;

inline constexpr const wchar_t* kDefaultAppearanceName = L"Appearance";

class SignAppearanceFactory : public SOImpl::CppSigningLogicAppearanceFactoryBase<SignAppearanceFactory> {
 public:
  int32_t ConvertImageToPDF(const wchar_t* image, const wchar_t* pdf);
  int32_t CreateOnePageDocument(const wchar_t* source, const wchar_t* destination, PDPasswordProc password,
                                void* data);
  int32_t CreateDocumentMiniature(const wchar_t* pdf, const wchar_t* png);
  int32_t ImportIcon(_PDEXObjectRec** out, const wchar_t* pdf, BLDocument* target);
  int32_t SaveSignatureApppearance(const wchar_t* unused);
  int32_t SaveAppearanceParams(AppearanceParams* params, const wchar_t* path);
  int32_t LoadAppearanceParams(AppearanceParams* params, const wchar_t* path);
  int32_t GeneratePathes(const wchar_t* name, const wchar_t** pdf, const wchar_t** png, const wchar_t** dat);

 private:
  std::wstring name_;
  std::wstring fontName_;
  std::wstring pdfPath_;
  std::wstring pngPath_;
  std::wstring datPath_;
};

// The user data folder's "plugins/sign_appearances"; empty when the user
// data folder is not known.
std::wstring AppearancesFolder();

}  // namespace signing
