#include "ResourcesCommand.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "document/Document.h"
#include "file/PDFFile.h"
#include "file/XrefTable.h"
#include "resources/PageRepository.h"
#include "resources/Repository.h"
#include "security/CryptSystem.h"
#include "util/TextConversion.h"

namespace {

using namespace Core;

const char* ClassName(int family) {
  static const char* const kNames[] = {
      "ColorSpaceDeviceGray", "ColorSpaceDeviceRgb", "ColorSpaceDeviceCmyk", "ColorSpaceCieGray",
      "ColorSpaceCieRgb",     "ColorSpaceCieLab",    "ColorSpaceIccBased",   "ColorSpaceIndexed",
      "ColorSpacePattern",    "ColorSpaceSeparation", "ColorSpaceDeviceN"};
  return family >= 0 && family <= 10 ? kNames[family] : "?";
}

// The class of a resource of a kind other than colour spaces.
std::string OtherClassName(const Resource& r) {
  if (dynamic_cast<const CGraphics_State*>(&r)) return "CGraphics_State";
  if (const auto* x = dynamic_cast<const XObject*>(&r)) {
    static const char* const kNames[] = {"XObjectImage", "XObjectForm", "XObjectPostScript"};
    return kNames[x->GetFamily()];
  }
  if (const auto* p = dynamic_cast<const Pattern*>(&r))
    return std::string(p->GetPatternType() == 1 ? "PatternTiling" : "PatternShading") + " paint " +
           std::to_string(p->GetPaintType());
  if (dynamic_cast<const ShadingFunction*>(&r)) return "ShadingFunction";
  if (dynamic_cast<const ShadingAxial*>(&r)) return "ShadingAxial";
  if (dynamic_cast<const ShadingRadial*>(&r)) return "ShadingRadial";
  if (dynamic_cast<const ShadingFreeGouraud*>(&r)) return "ShadingFreeGouraud";
  if (dynamic_cast<const ShadingLatticeGouraud*>(&r)) return "ShadingLatticeGouraud";
  if (dynamic_cast<const ShadingCoonsPatch*>(&r)) return "ShadingCoonsPatch";
  if (dynamic_cast<const ShadingTensorPatch*>(&r)) return "ShadingTensorPatch";
  return "Resource";
}

// The document whose file this command reads; it is never opened as a whole,
// so that files whose page tree or catalog the document refuses still list.
class DumpDocument : public Document {
 public:
  bool AuthenticateUserPassword() override { return true; }
};

// Pages in order, each with its /Resources (inherited ones included).
void CollectPages(PDFFile& file, const PDFObject* node, const PDFObjectDict* inherited,
                  std::set<const PDFObject*>& seen, int depth,
                  std::vector<std::pair<const PDFObjectDict*, const PDFObjectDict*>>& pages) {
  const PDFObjectDict* dict = node ? node->GetDirect<PDFObjectDict>(file) : nullptr;
  if (!dict || depth > 64 || !seen.insert(dict).second) return;
  const PDFObjectDict* resources = dict->FindDirectP<PDFObjectDict>(file, "Resources");
  if (!resources) resources = inherited;
  const auto* kids = dict->FindDirectP<PDFObjectArray>(file, "Kids");
  const auto* type = dict->FindDirectP<PDFObjectName>(file, "Type");
  if (kids && !(type && type->GetName() == "Page")) {
    for (size_t i = 0; i < kids->Count(); ++i) CollectPages(file, kids->Get(i), resources, seen, depth + 1, pages);
    return;
  }
  pages.emplace_back(dict, resources);
}

// The default profiles of the device spaces, as the document model's start-up
// sets them, from the bundle's Resources folder next to this program's.
void SetDefaultProfiles() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path color = exe.parent_path().parent_path() / "Resources" / "Core" / "Color";
  ColorSpaceDeviceGray::SetDefaultGrayProfile(
      IccProfile::CreateCieGrayProfile({0.9642f, 1.0f, 0.8249f}, {0.0f, 0.0f, 0.0f}, 2.2f));
  auto rgb = std::make_shared<IccProfile>((color / "sRGB Color Space Profile.icm").string());
  if (rgb->IsValid()) ColorSpaceDeviceRgb::SetDefaultRgbProfile(rgb);
  auto cmyk = std::make_shared<IccProfile>((color / "USWebCoatedSWOP.icc").string());
  if (cmyk->IsValid()) ColorSpaceDeviceCmyk::SetDefaultCmykProfile(cmyk);
}

}  // namespace

int ZuviDumpResources(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  if (argc != 1) {
    err << "usage: zuvi-dump resources FILE\n";
    return 2;
  }
  const std::string path = argv[0];
  SetDefaultProfiles();
  try {
    DumpDocument document;
    PDFFile& file = document.GetPDFFile();
    file.Load(MultiByteToWideCharWrapper(path), nullptr);
    auto crypt = file.GetCryptSystem();
    if (crypt && crypt->IsSecured()) {
      const char* pw = std::getenv("ZUVI_PASSWORD");
      const std::wstring password = MultiByteToWideCharWrapper(pw ? pw : "");
      if (!crypt->AuthenticateUserPassword(password) && !crypt->AuthenticateOwnerPassword(password)) {
        err << path << ": Invalid password\n";
        return 1;
      }
      file.IndexRecoveredObjectStreams();
    }
    const PDFObject* root = file.GetXrefTable()->GetRoot();
    const PDFObjectDict* catalog = root ? root->GetDirect<PDFObjectDict>(file) : nullptr;
    if (!catalog) {
      err << path << ": no catalog\n";
      return 1;
    }
    std::vector<std::pair<const PDFObjectDict*, const PDFObjectDict*>> pages;
    std::set<const PDFObject*> seen;
    CollectPages(file, catalog->Find("Pages"), nullptr, seen, 0, pages);

    Repository repository(&document);
    for (size_t p = 0; p < pages.size(); ++p) {
      out << "page " << p + 1 << "\n";
      const PDFObjectDict* resources = pages[p].second;
      if (!resources) continue;
      auto page = std::make_shared<PageRepository>(repository);
      page->Load(*resources);
      for (int t = 0; t < Resource::kTypeCount; ++t) {
        const char* key = PageRepository::GroupKey(t);
        const auto* group = resources->FindDirectP<PDFObjectDict>(file, key);
        if (!group) continue;
        for (const auto& [name, value] : group->Entries()) {
          const PDFObjectReference* ref = ReferenceOf(value);
          out << "  " << key << " /" << name << " " << (ref ? "obj " + std::to_string(ref->GetNumber()) : "inline");
          if (t == Resource::kFont) {
            out << " (not loaded)\n";
            continue;
          }
          std::shared_ptr<Resource> r;
          try {
            r = page->GetResource(name, Resource::Type(t));
          } catch (const std::exception& e) {
            out << " error " << e.what() << "\n";
            continue;
          }
          if (!r) {
            out << " none\n";
            continue;
          }
          if (t != Resource::kColorSpace) {
            out << " " << OtherClassName(*r) << "\n";
            continue;
          }
          auto cs = std::static_pointer_cast<ColorSpace>(r);
          const std::vector<float> initial = cs->GetInitialColor();
          char rgb[16];
          snprintf(rgb, sizeof rgb, "%08X",
                   cs->GetComponentsCount() > 0 ? cs->TransformToRgb(initial.data(), RenderingIntent_Perceptual) : 0u);
          out << " " << ClassName(cs->GetFamily()) << " family " << cs->GetFamily() << " components "
              << cs->GetComponentsCount() << " initial " << rgb << "\n";
        }
      }
    }
  } catch (const std::exception& e) {
    err << path << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
