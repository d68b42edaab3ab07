// The list of installed fonts: the faces of the fontconfig configuration
// whose format and style name the rest of the system can use.
#pragma once

#include "support/FontSource.h"

#include "FaceCatalog.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace AppleFontApi {

class FontSourceInfo final : public IFontSourceInfo {
 public:
  class Info final : public IInfo {
   public:
    Info(std::string psName, std::string name, std::string family, FontSubtype subtype, FontStyle style)
        : psName_(std::move(psName)), name_(std::move(name)), family_(std::move(family)),
          subtype_(subtype), style_(style) {}

    FontSubtype Subtype() const override { return subtype_; }
    FontStyle Style() const override { return style_; }
    const std::string& PSName() const override { return psName_; }
    const std::string& Name() const override { return name_; }
    const std::string& Family() const override { return family_; }

   private:
    std::string psName_;
    std::string name_;
    std::string family_;
    FontSubtype subtype_;
    FontStyle style_;
  };

  // Only used to leave a face out of the list.
  struct _BaseException : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  struct _Error : _BaseException {
    using _BaseException::_BaseException;
  };
  struct _Warning : _BaseException {
    using _BaseException::_BaseException;
  };

  // Lists the faces of config (null: the current fontconfig configuration).
  explicit FontSourceInfo(_FcConfig* config = nullptr);
  ~FontSourceInfo() = default;

  unsigned long GetCount() const override { return infos_.size(); }
  const IInfo& GetInfoByIndex(unsigned long index) const override;

  // Style code of a style name; raises _Warning for a name that is none of
  // Regular, Bold, Bold Italic and Italic (compared ignoring case).
  static Info::FontStyle _GetFontStyle(const std::string& styleName);
  // The entry of one face; raises _Error or _Warning when it is left out.
  static Info _MakeInfo(const FaceRecord& face);

 private:
  void _CollectInfo(_FcConfig* config);
  std::vector<Info> infos_;
};

}  // namespace AppleFontApi
