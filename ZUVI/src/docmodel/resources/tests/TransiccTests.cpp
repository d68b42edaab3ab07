// Conversions to RGB agree with Little CMS's own transicc within 3 per
// channel, on a grid of colours and for the four intents. transicc reads the
// component values the space unpacks from its packed bytes (for Lab: L*, a*,
// b*), so both sides convert the same colour.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <sys/wait.h>
#include <unistd.h>

#include "OracleHarness.h"
#include "OrloTest.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "resources/tests/ResourceTestSupport.h"

namespace Core {
namespace {

using testing::ResourceFile;
namespace fs = std::filesystem;

const std::string kColorDir = std::string(ORLO_STAGE_DIR) + "/Resources/Core/Color/";
const std::string kSrgb = kColorDir + "sRGB Color Space Profile.icm";
const std::string kCmyk = kColorDir + "USWebCoatedSWOP.icc";

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "orlo-transicc-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs transicc with an argument vector, stdin and stdout redirected to files.
bool RunTransicc(const std::vector<std::string>& args, const std::string& in, const std::string& out) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int i = open(in.c_str(), O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (i < 0 || o < 0) _exit(127);
    dup2(i, 0);
    dup2(o, 1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("transicc"));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp("transicc", argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class DefaultProfiles : public ::testing::Environment {
 public:
  void SetUp() override {
    ColorSpaceDeviceGray::SetDefaultGrayProfile(IccProfile::CreateDefaultGrayProfile());
    ColorSpaceDeviceRgb::SetDefaultRgbProfile(std::make_shared<IccProfile>(kSrgb));
    ColorSpaceDeviceCmyk::SetDefaultCmykProfile(std::make_shared<IccProfile>(kCmyk));
    ASSERT_TRUE(ColorSpaceDeviceRgb::DefaultRgbProfile()->IsValid());
    ASSERT_TRUE(ColorSpaceDeviceCmyk::DefaultCmykProfile()->IsValid());
  }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new DefaultProfiles);

bool SaveProfile(const IccProfile& profile, const std::string& path) {
  return profile.IsValid() && cmsSaveProfileToFile(static_cast<cmsHPROFILE>(profile.GetHandle()), path.c_str());
}

// Every combination of the levels over the space's components, as packed bytes.
std::vector<std::vector<unsigned char>> Grid(int n, const std::vector<int>& levels) {
  std::vector<std::vector<unsigned char>> grid{{}};
  for (int c = 0; c < n; ++c) {
    std::vector<std::vector<unsigned char>> next;
    for (const auto& g : grid)
      for (int l : levels) {
        auto v = g;
        v.push_back(static_cast<unsigned char>(l));
        next.push_back(v);
      }
    grid = next;
  }
  return grid;
}

// transicc's input scale of a component: percent for CMYK, 0..255 for gray and
// RGB, the value itself for Lab.
enum class Scale { Percent, Byte, Value };

void CompareWithTransicc(const ColorSpace& space, const std::string& inputProfile, Scale scale,
                         const std::vector<int>& levels) {
  TempDir dir;
  const int n = space.GetComponentsCount();
  const auto grid = Grid(n, levels);
  std::ofstream in(dir.File("in.txt"));
  std::vector<std::vector<float>> values;
  for (const auto& packed : grid) {
    std::vector<float> v(static_cast<size_t>(n));
    space.UnpackColor(packed.data(), v.data());
    values.push_back(v);
    for (int c = 0; c < n; ++c) {
      const float x = scale == Scale::Percent ? v[size_t(c)] * 100.0f
                      : scale == Scale::Byte  ? v[size_t(c)] * 255.0f
                                              : v[size_t(c)];
      in << x << (c + 1 < n ? " " : "\n");
    }
  }
  in.close();
  for (int intent = 0; intent < 4; ++intent) {
    SCOPED_TRACE("intent " + std::to_string(intent));
    ASSERT_TRUE(RunTransicc({"-i" + inputProfile, "-o" + kSrgb, "-t" + std::to_string(intent), "-n", "-s"},
                            dir.File("in.txt"), dir.File("out.txt")))
        << "transicc did not run";
    std::ifstream out(dir.File("out.txt"));
    int worst = 0;
    for (size_t i = 0; i < grid.size(); ++i) {
      float r, g, b;
      ASSERT_TRUE(out >> r >> g >> b) << "transicc gave too few results";
      const uint32_t ours = space.TransformToRgb(values[i].data(), RenderingIntent(intent));
      const int d = std::max({std::abs(int((ours >> 16) & 0xFF) - int(std::lround(r))),
                              std::abs(int((ours >> 8) & 0xFF) - int(std::lround(g))),
                              std::abs(int(ours & 0xFF) - int(std::lround(b)))});
      worst = std::max(worst, d);
      EXPECT_LE(d, 3) << "colour " << i << ": ours " << std::hex << ours << std::dec << ", transicc " << r << " "
                      << g << " " << b;
      if (d > 3) break;
    }
    EXPECT_LE(worst, 3);
  }
}

const std::vector<int> kLevels5 = {0, 63, 127, 191, 255};
// Bytes whose Lab components (for these ranges) are whole numbers: the 8-bit
// encoding Little CMS reads carries a* and b* in whole units, so off this
// grid both sides would differ by that rounding, not by the conversion.
const std::vector<int> kLabLevels = {0, 51, 102, 153, 204, 255};
const std::vector<int> kLevels9 = {0, 31, 63, 95, 127, 159, 191, 223, 255};

TEST(Transicc, DeviceCmyk) {
  CompareWithTransicc(*ColorSpaceRepository::defaultCmyk, kCmyk, Scale::Percent, kLevels5);
}

TEST(Transicc, IccBasedWithAnEmbeddedCmykProfile) {
  ResourceFile f;
  std::ifstream file(kCmyk, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  auto cs = f.Space("[/ICCBased " + std::to_string(f.AddStream("<< /N 4 >>", bytes).GetNumber()) + " 0 R]");
  ASSERT_TRUE(cs);
  CompareWithTransicc(*cs, kCmyk, Scale::Percent, kLevels5);
}

TEST(Transicc, DeviceGray) {
  TempDir dir;
  ASSERT_TRUE(SaveProfile(*ColorSpaceDeviceGray::DefaultGrayProfile(), dir.File("gray.icc")));
  CompareWithTransicc(*ColorSpaceRepository::defaultGray, dir.File("gray.icc"), Scale::Byte,
                      {0, 16, 32, 64, 100, 127, 160, 200, 230, 255});
}

TEST(Transicc, CalGrayCalRgbAndLab) {
  ResourceFile f;
  TempDir dir;
  struct Case {
    const char* space;
    Scale scale;
    const std::vector<int>& levels;
  } cases[] = {
      {"[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 1.8 >>]", Scale::Byte, kLevels9},
      {"[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] "
       "/Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>]",
       Scale::Byte, kLevels5},
      {"[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-100 100 -100 100] >>]", Scale::Value, kLabLevels},
      {"[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-60 60 -40 80] >>]", Scale::Value, kLabLevels},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.space);
    auto cs = f.Space(c.space);
    ASSERT_TRUE(cs);
    const std::string path = dir.File("p" + std::to_string(i++) + ".icc");
    ASSERT_TRUE(SaveProfile(*cs->GetProfile(), path));
    CompareWithTransicc(*cs, path, c.scale, c.levels);
  }
}

// Profiles embedded in public test files, as qpdf extracts them, and the
// ICCBased spaces that hold them.
TEST(Transicc, IccBasedProfilesOfCorpusFiles) {
  const std::string corpus = orlo_oracle::CorpusDir().string() + "/py-pdf/";
  struct Case {
    const char* file;
    unsigned space, stream;
  } cases[] = {
      {"007-imagemagick-images_imagemagick-images.pdf", 10, 11},
      {"017-unreadable-meta-data_unreadablemetadata.pdf", 46, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = corpus + c.file;
    if (!fs::exists(path)) ORLO_SKIP_OR_FAIL("missing corpus file " + path);
    TempDir dir;
    const std::string profile = dir.File("embedded.icc");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int o = open(profile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (o < 0) _exit(127);
      dup2(o, 1);
      const std::string show = "--show-object=" + std::to_string(c.stream);
      execlp("qpdf", "qpdf", show.c_str(), "--filtered-stream-data", path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // 3: done with warnings (a damaged file that qpdf repaired).
    ASSERT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3))
        << "qpdf did not extract the profile";

    testing::BareDocument document(path);
    Repository repository(&document);
    const PDFObjectReference ref(c.space, 0);
    auto cs = repository.LoadColorSpaceResource(&ref, nullptr);
    ASSERT_TRUE(cs);
    ASSERT_EQ(cs->GetFamily(), ColorSpaceFamily_ICCBased);
    const int n = cs->GetComponentsCount();
    ASSERT_TRUE(n == 1 || n == 3 || n == 4) << n;
    if (IccProfile(profile).GetComponentsCount() == n) {
      CompareWithTransicc(*cs, profile, n == 4 ? Scale::Percent : Scale::Byte, kLevels5);
      continue;
    }
    // A profile of another component count than N: the samples convert
    // through the alternate, as if the space were the alternate.
    const auto& alternate = static_cast<const ColorSpaceIccBased&>(*cs).GetAlternate();
    ASSERT_TRUE(alternate);
    for (const auto& packed : Grid(n, kLevels5)) {
      std::vector<float> v(static_cast<size_t>(n));
      cs->UnpackColor(packed.data(), v.data());
      EXPECT_EQ(cs->TransformToRgb(v.data(), RenderingIntent_Perceptual),
                alternate->TransformToRgb(v.data(), RenderingIntent_Perceptual));
    }
  }
}

// The library's own reading of the range-scaled bytes is not the colour:
// L* 50 a* 50 b* 0 converts as Lab, not as the bytes 127 191 127.
TEST(Transicc, LabConvertsTheColourNotItsPackedBytes) {
  ResourceFile f;
  auto lab = f.Space("[/Lab << /WhitePoint [0.9642 1 0.8249] >>]");
  ASSERT_TRUE(lab);
  const float v[3] = {50, 50, 0};
  unsigned char packed[3];
  lab->PackColor(v, packed);
  EXPECT_EQ(std::vector<int>(packed, packed + 3), (std::vector<int>{127, 191, 127}));
  const uint32_t rgb = lab->TransformToRgb(v, RenderingIntent_RelativeColorimetric);
  // A clear red-magenta: red well above green.
  EXPECT_GT(int((rgb >> 16) & 0xFF) - int((rgb >> 8) & 0xFF), 60);
}

}  // namespace
}  // namespace Core
