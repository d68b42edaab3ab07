/*
 * Lists what the resource dictionaries of a file's pages hold, as plain text: each name, where its
 * value stands, and what the loaded object is. WalkPages opens the file, settles the password,
 * collects the pages and calls a visitor for each; the commands differ in the visitor they pass.
 * DumpKind visits one kind of resource and leaves the details to a Describe function, while
 * ZuviDumpResources goes through all kinds. The pages of a run share one Repository, and each
 * loads through its own PageRepository. A resource that throws while loading gets an error text
 * and the listing goes on.
 */
#include "ResourcesCommand.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "document/Document.h"
#include "file/PDFFile.h"
#include "file/XrefTable.h"
#include "resources/GraphicsState.h"
#include "resources/Image.h"
#include "resources/PageRepository.h"
#include "resources/Shading.h"
#include "resources/XObject.h"
#include "resources/Repository.h"
#include "security/CryptSystem.h"
#include "util/TextConversion.h"

namespace {

using namespace Core;

// The order of the names has to match the family numbers 0 to 10, since the family is the index.
// Another value gives a question mark.
const char* ClassName(int family) {
  static const char* const kNames[] = {
      "ColorSpaceDeviceGray", "ColorSpaceDeviceRgb", "ColorSpaceDeviceCmyk", "ColorSpaceCieGray",
      "ColorSpaceCieRgb",     "ColorSpaceCieLab",    "ColorSpaceIccBased",   "ColorSpaceIndexed",
      "ColorSpacePattern",    "ColorSpaceSeparation", "ColorSpaceDeviceN"};
  return family >= 0 && family <= 10 ? kNames[family] : "?";
}

// The class of a resource of a kind other than colour spaces.
std::string OtherClassName(const Resource& r) {
  // The casts test the real class, so the answer doesn't depend on the dictionary group in which
  // the resource was found.
  if (dynamic_cast<const CGraphics_State*>(&r)) return "CGraphics_State";
  if (const auto* x = dynamic_cast<const XObject*>(&r)) {
    static const char* const kNames[] = {"XObjectImage", "XObjectForm", "XObjectPostScript"};
    // The family is the index here too and has to be 0, 1 or 2.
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
  // Accepts without a check, because WalkPages tries the passwords on the crypt system itself.
  bool AuthenticateUserPassword() override { return true; }
};

// Pages in order, each with its /Resources (inherited ones included). path
// holds the nodes above: a kid among them is a loop; a page listed again
// elsewhere is a page again, as qpdf lists it.
void CollectPages(PDFFile& file, const PDFObject* node, const PDFObjectDict* inherited,
                  std::set<const PDFObject*>& path, int depth,
                  std::vector<std::pair<const PDFObjectDict*, const PDFObjectDict*>>& pages) {
  // Shared nodes listed twice at each level would multiply without end.
  const size_t kMaxPages = size_t(1) << 20;
  const PDFObjectDict* dict = node ? node->GetDirect<PDFObjectDict>(file) : nullptr;
  // Null or other non-dictionary nodes, levels deeper than 64 and pages past 1048576 are dropped
  // without a message, so a damaged tree still lists what was reached before.
  if (!dict || depth > 64 || pages.size() >= kMaxPages || path.count(dict)) return;
  // The nearest /Resources replaces the inherited one as a whole; the two aren't merged. A page
  // with its own dictionary gets nothing from the one on the root.
  const PDFObjectDict* resources = dict->FindDirectP<PDFObjectDict>(file, "Resources");
  if (!resources) resources = inherited;
  const auto* kids = dict->FindDirectP<PDFObjectArray>(file, "Kids");
  const auto* type = dict->FindDirectP<PDFObjectName>(file, "Type");
  // Having /Kids makes a node a branch whatever its /Type says, except for Page: such a node is
  // kept as a page and its kids aren't followed.
  if (kids && !(type && type->GetName() == "Page")) {
    path.insert(dict);
    for (size_t i = 0; i < kids->Count(); ++i) CollectPages(file, kids->Get(i), resources, path, depth + 1, pages);
    path.erase(dict);
    return;
  }
  // A root without kids that is no page holds none, as qpdf reads it; a
  // leaf of another type stays a page, as qpdf counts it.
  if (depth == 0 && !(type && type->GetName() == "Page")) return;
  pages.emplace_back(dict, resources);
}

// The default profiles of the device spaces, as the document model's start-up
// sets them, from the bundle's Resources folder next to this program's.
void SetDefaultProfiles() {
  std::error_code ec;
  // With an error code this call doesn't throw. If it fails, exe stays empty and the profiles are
  // looked for relative to the current directory.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // The first parent_path drops the program's name and the second its folder:
  // /opt/app/bin/zuvi-dump leads to /opt/app/Resources/Core/Color.
  const std::filesystem::path color = exe.parent_path().parent_path() / "Resources" / "Core" / "Color";
  ColorSpaceDeviceGray::SetDefaultGrayProfile(IccProfile::CreateDefaultGrayProfile());
  auto rgb = std::make_shared<IccProfile>((color / "sRGB Color Space Profile.icm").string());
  ColorSpaceDeviceRgb::SetDefaultRgbProfile(rgb->IsValid() ? rgb : IccProfile::CreateSrgbProfile());
  auto cmyk = std::make_shared<IccProfile>((color / "USWebCoatedSWOP.icc").string());
  // An unusable CMYK profile leaves that default as it was, while RGB above falls back on a
  // created profile.
  if (cmyk->IsValid()) ColorSpaceDeviceCmyk::SetDefaultCmykProfile(cmyk);
}

}  // namespace

namespace {

// Opens the file and hands every page's /Resources to visit. 0 on success,
// 1 when the file can't be read.
int WalkPages(const std::string& path, std::ostream& err,
              const std::function<void(size_t, Repository&, PDFFile&, const PDFObjectDict*)>& visit) {
  // Has to come before the visits, so that device colour spaces loaded there find their default
  // profiles set.
  SetDefaultProfiles();
  try {
    // The document stays alive through all visits, since the dictionaries handed out below are raw
    // pointers to its file's objects.
    DumpDocument document;
    PDFFile& file = document.GetPDFFile();
    file.Load(MultiByteToWideCharWrapper(path), nullptr);
    auto crypt = file.GetCryptSystem();
    if (crypt && crypt->IsSecured()) {
      // The password comes from the environment and not from the arguments. Without the variable
      // the empty password is tried, which opens files that have only an owner password.
      const char* pw = std::getenv("ZUVI_PASSWORD");
      const std::wstring password = MultiByteToWideCharWrapper(pw ? pw : "");
      if (!crypt->AuthenticateUserPassword(password) && !crypt->AuthenticateOwnerPassword(password)) {
        err << path << ": Invalid password\n";
        return 1;
      }
      // Runs only once a password was accepted, as the object streams of an encrypted file can't
      // be read without its key.
      file.IndexRecoveredObjectStreams();
    }
    const PDFObject* root = file.GetXrefTable()->GetRoot();
    const PDFObjectDict* catalog = root ? root->GetDirect<PDFObjectDict>(file) : nullptr;
    if (!catalog) {
      err << path << ": no catalog\n";
      return 1;
    }
    std::vector<std::pair<const PDFObjectDict*, const PDFObjectDict*>> pages;
    // Hides the parameter path inside this block; the handler below is outside it and prints the
    // file's name again.
    std::set<const PDFObject*> path;
    CollectPages(file, catalog->Find("Pages"), nullptr, path, 0, pages);
    // Declared after the document, so it is destroyed first and its pointer to the document stays
    // valid to the end.
    Repository repository(&document);
    // Pages without any /Resources are visited too, with a null pointer, so a visitor has to test
    // for it. An exception that leaves a visitor ends the walk with 1, after the output of the
    // earlier pages.
    for (size_t p = 0; p < pages.size(); ++p) visit(p, repository, file, pages[p].second);
  } catch (const std::exception& e) {
    err << path << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

// Tells a value held through a reference, such as obj 12, from one written directly in the
// dictionary.
std::string Where(const PDFObject* value) {
  const PDFObjectReference* ref = ReferenceOf(value);
  return ref ? "obj " + std::to_string(ref->GetNumber()) : "inline";
}

// Six significant digits without trailing zeros: 1.0 gives 1 and a third gives 0.333333. This
// keeps float noise out of the listing.
std::string Number(float v) {
  char buf[32];
  snprintf(buf, sizeof buf, "%g", double(v));
  return buf;
}

// An empty vector gives [] and the values 0 and 1 give [0 1].
std::string Values(const std::vector<float>& values) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) out += (i ? " " : "") + Number(values[i]);
  return out + "]";
}

// FNV-1a over the sample buffer.
uint64_t Digest(const uint8_t* data, uint64_t size) {
  uint64_t h = 1469598103934665603ull;
  // The product wraps modulo 2^64, which is well defined for unsigned values.
  for (uint64_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

// An image without samples still gets its key, masks and matte written, as these come from the
// XObject and not from the Image.
void DescribeImage(std::ostream& out, const XObjectImage& x) {
  std::shared_ptr<Image> image = x.GetImage();
  if (!image) {
    out << " no samples";
  } else {
    out << " " << image->GetWidth() << "x" << image->GetHeight() << " bpc " << image->GetBitsPerComponent()
        << " family " << image->GetImageColorSpace()->GetFamily() << " components " << image->GetComponents();
    if (image->IsImageMask()) out << " imagemask";
    if (!image->GetDecode().empty()) {
      std::vector<float> d;
      // Ranges are flattened into pairs: (0, 1) and (1, 0) are written as [0 1 1 0].
      for (const Range& r : image->GetDecode()) d.insert(d.end(), {r.min, r.max});
      out << " decode " << Values(d);
    }
  }
  if (!x.m_ColorKey.empty()) {
    std::vector<float> k;
    for (const auto& r : x.m_ColorKey) k.insert(k.end(), {float(r.first), float(r.second)});
    out << " key " << Values(k);
  }
  if (x.GetMask()) out << " mask " << Where(x.GetMask()->GetReference());
  if (x.GetSoftMask()) out << " smask " << Where(x.GetSoftMask()->GetReference());
  if (!x.GetMatteComponents().empty()) out << " matte " << Values(x.GetMatteComponents());
  if (image) {
    char digest[24];
    // Sixteen hex digits stand for the whole sample buffer, so two listings show whether decoded
    // samples differ without printing them.
    snprintf(digest, sizeof digest, "%016llx", (unsigned long long)Digest(image->GetData(), image->DataSize()));
    out << " samples " << digest;
  }
}

// Only the type is common to all shadings; the casts pick what else is written. A shading that
// matches none of them gets its type alone.
void DescribeShading(std::ostream& out, const Shading& s) {
  out << " type " << s.GetType();
  if (const auto* g = dynamic_cast<const ShadingGouraud*>(&s)) {
    out << " strip " << g->m_Vertices.size();
    // The first three vertices serve as a sample; the count before them covers the whole strip.
    for (size_t i = 0; i < g->m_Vertices.size() && i < 3; ++i)
      out << " (" << Number(g->m_Vertices[i].point.x) << " " << Number(g->m_Vertices[i].point.y) << " "
          << Values(g->m_Vertices[i].values) << ")";
  } else if (const auto* p = dynamic_cast<const ShadingPatch*>(&s)) {
    out << " patches " << p->m_Patches.size();
    if (!p->m_Patches.empty()) {
      const auto& first = *p->m_Patches[0];
      // Seen as a grid of four by four points, these indexes are its corners in order around the
      // edge, so the inner points 5, 6, 9 and 10 and the rest of the edge are left out.
      for (int i : {0, 3, 15, 12})
        out << " (" << Number(first.points[size_t(i)].x) << " " << Number(first.points[size_t(i)].y) << ")";
      for (const auto& c : first.colors) out << " " << Values(c);
    }
  } else if (const auto* a = dynamic_cast<const ShadingAxial*>(&s)) {
    // The braces copy the coordinates into a temporary vector, because Values takes nothing else.
    out << " coords " << Values({a->m_Coords.begin(), a->m_Coords.end()});
  } else if (const auto* r = dynamic_cast<const ShadingRadial*>(&s)) {
    out << " coords " << Values({r->m_Coords.begin(), r->m_Coords.end()});
  } else if (const auto* f = dynamic_cast<const ShadingFunction*>(&s)) {
    out << " domain " << Values({f->m_Domain.begin(), f->m_Domain.end()});
  }
}

// Every name of one kind on every page, described once loaded.
template <class T>
int DumpKind(int argc, const char* const* argv, std::ostream& out, std::ostream& err, const char* command,
             Resource::Type type, void (*describe)(std::ostream&, const T&)) {
  if (argc != 1) {
    err << "usage: zuvi-dump " << command << " FILE\n";
    return 2;
  }
  return WalkPages(argv[0], err, [&](size_t p, Repository& repository, PDFFile& file, const PDFObjectDict* resources) {
    // Written before the group is looked up, so a page without such resources still has its line
    // and the numbering, from 1, has no gaps.
    out << "page " << p + 1 << "\n";
    const auto* group = resources ? resources->FindDirectP<PDFObjectDict>(file, PageRepository::GroupKey(type)) : nullptr;
    if (!group) return;
    auto page = std::make_shared<PageRepository>(repository);
    // Loads the page's dictionary first, since GetResource then looks the names up in it.
    page->Load(*resources);
    for (const auto& [name, value] : group->Entries()) {
      std::shared_ptr<Resource> r;
      try {
        // Each resource has its own handler, so one that can't be loaded costs a single line and
        // the names after it are still listed.
        r = page->GetResource(name, type);
      } catch (const std::exception& e) {
        out << "  /" << name << " " << Where(value) << " error " << e.what() << "\n";
        continue;
      }
      const T* typed = dynamic_cast<const T*>(r.get());
      // A null result and a resource of another class both end here without output; this is how
      // forms stay out of the image listing.
      if (!typed) continue;
      out << "  /" << name << " " << Where(value);
      describe(out, *typed);
      out << "\n";
    }
  });
}

// The set entries of a graphics state, each with the value it holds.
void DescribeGState(std::ostream& out, const CGraphics_State& g) {
  using GS = CGraphics_State;
  char bits[16];
  // Shows which entries are set as a mask of at least six hex digits, so a set entry that isn't
  // written by name below can still be noticed.
  snprintf(bits, sizeof bits, "%06X", unsigned(g.GetEntrySet()));
  out << " bits " << bits;
  // The getters run before IsSet is asked, as they are arguments of the call, so they have to work
  // for entries that aren't set as well. Enumerations are written as plain numbers through the
  // same helper.
  auto num = [&](GS::Entry e, const char* key, double v) {
    if (g.IsSet(e)) out << " " << key << " " << v;
  };
  auto flag = [&](GS::Entry e, const char* key, bool v) {
    if (g.IsSet(e)) out << " " << key << " " << (v ? "true" : "false");
  };
  num(GS::kLineWidth, "LW", g.GetLineWidth());
  num(GS::kMiterLimit, "ML", g.GetMiterLimit());
  num(GS::kLineCap, "LC", g.GetLineCap());
  num(GS::kLineJoin, "LJ", g.GetLineJoin());
  // The array and its phase are one entry: dashes of 3 and 2 with phase 0 give D [3 2] 0.
  if (g.IsSet(GS::kDashPattern)) {
    out << " D [";
    for (size_t i = 0; i < g.GetDashPattern().size(); ++i) out << (i ? " " : "") << g.GetDashPattern()[i];
    out << "] " << g.GetDashPhase();
  }
  num(GS::kRenderingIntent, "RI", g.GetRenderingIntent());
  flag(GS::kOverPrintStroking, "OP", g.GetOverPrintStroking());
  flag(GS::kOverPrintNonStroking, "op", g.GetOverPrintNonStroking());
  num(GS::kOverPrintMode, "OPM", g.GetOverPrintMode());
  num(GS::kFlatness, "FL", g.GetFlatness());
  num(GS::kSmoothness, "SM", g.GetSmoothness());
  flag(GS::kStrokeAdjustment, "SA", g.GetStrokeAdjustment());
  num(GS::kBlendMode, "BM", g.GetBlendMode());
  // A soft mask that is set but empty is written as none, which differs from an entry that isn't
  // set and writes nothing.
  if (g.IsSet(GS::kSoftMask)) out << " SMask " << (g.GetSoftMask() ? "mask" : "none");
  num(GS::kAlphaStroking, "CA", g.GetAlphaConstantStroking());
  num(GS::kAlphaNonStroking, "ca", g.GetAlphaConstantNonStroking());
  flag(GS::kAlphaSource, "AIS", g.GetAlphaSource());
  flag(GS::kTextKnockout, "TK", g.GetTextKnockout());
}

}  // namespace

int ZuviDumpGStates(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return DumpKind<CGraphics_State>(argc, argv, out, err, "gstates", Resource::kExtGState, DescribeGState);
}

int ZuviDumpImages(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return DumpKind<XObjectImage>(argc, argv, out, err, "images", Resource::kXObject, DescribeImage);
}

// Shading is the common base, so no shading is dropped by the cast in DumpKind, and
// DescribeShading tells the classes apart.
int ZuviDumpShadings(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return DumpKind<Shading>(argc, argv, out, err, "shadings", Resource::kShading, DescribeShading);
}

int ZuviDumpResources(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  if (argc != 1) {
    err << "usage: zuvi-dump resources FILE\n";
    return 2;
  }
  return WalkPages(argv[0], err, [&](size_t p, Repository& repository, PDFFile& file, const PDFObjectDict* resources) {
    out << "page " << p + 1 << "\n";
    if (!resources) return;
    auto page = std::make_shared<PageRepository>(repository);
    page->Load(*resources);
    // Goes by kind and not by the order in the file, so the groups of each page come in the same
    // order.
    for (int t = 0; t < Resource::kTypeCount; ++t) {
      const char* key = PageRepository::GroupKey(t);
      const auto* group = resources->FindDirectP<PDFObjectDict>(file, key);
      if (!group) continue;
      for (const auto& [name, value] : group->Entries()) {
        const PDFObjectReference* ref = ReferenceOf(value);
        // The line is begun before loading; each path below ends it with its own text and a line
        // break.
        out << "  " << key << " /" << name << " " << (ref ? "obj " + std::to_string(ref->GetNumber()) : "inline");
        // Fonts are listed by name and place only and are skipped before GetResource.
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
        // The static cast relies on the test above: t is the colour space kind here, so
        // GetResource has to have returned a ColorSpace.
        auto cs = std::static_pointer_cast<ColorSpace>(r);
        const std::vector<float> initial = cs->GetInitialColor();
        char rgb[16];
        // A colour space without components has no initial colour to convert and shows 00000000.
        // Otherwise the initial colour is converted, which also puts the space's transform to use.
        snprintf(rgb, sizeof rgb, "%08X",
                 cs->GetComponentsCount() > 0 ? cs->TransformToRgb(initial.data(), RenderingIntent_Perceptual) : 0u);
        out << " " << ClassName(cs->GetFamily()) << " family " << cs->GetFamily() << " components "
            << cs->GetComponentsCount() << " initial " << rgb << "\n";
      }
    }
  });
}
