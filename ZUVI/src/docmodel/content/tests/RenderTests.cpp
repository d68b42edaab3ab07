// Element trees written as the content of one-page PDFs: qpdf finds the files
// sound, and pdftoppm paints the colours drawn where they are drawn.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "MinimalPdf.h"
#include "OrloTest.h"
#include "content/Clipping.h"
#include "content/Images.h"
#include "content/MarkedContent.h"
#include "content/tests/ContentTestSupport.h"
#include "resources/Image.h"
#include "resources/Color.h"
#include "resources/XObject.h"

namespace Core {
namespace {

using testing::ContentFixture;

// A tree of page elements is saved as content, wrapped in a one-page PDF, checked by qpdf and
// painted by pdftoppm, and single pixels are then compared with the colours expected there.
// RunCommand runs the outside tools and returns a ToolRun, whose status stays -1 when the command
// could not be started. The object numbers in OnePagePdf, the resource names taken from the page
// after saving, and the coordinates of the drawn shapes and of the probes depend on one another,
// so a change to one usually needs a change to the others.
struct ToolRun {
  int status = -1;
  std::string output;
};

// Error output is folded into the same pipe, so messages and warnings can be searched and shown on
// failure. The status is what pclose returns, a wait status rather than a plain exit code, so
// comparing it with 0 is the meaningful test.
ToolRun RunCommand(const std::string& command) {
  ToolRun r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  r.status = pclose(p);
  return r;
}

// The shell's own command -v gives 0 when it finds the name, so the tool itself is not run.
bool HaveTool(const char* name) { return RunCommand(std::string("command -v ") + name).status == 0; }

// A one-page PDF, 100 x 100 points, around the content and resources given.
std::string OnePagePdf(const std::string& content, const std::string& resources, const std::string& image) {
  // The references are written by hand and follow the order of this list, counted from 1: content
  // is 4, the image 5 and the layer 6. Inserting an object in the middle would break them, and
  // also the 5 0 R and 6 0 R in the caller's resources.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [6 0 R] /D << /ON [6 0 R] >> >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources " + resources + " /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Length " +
          std::to_string(image.size()) + " >>\nstream\n" + image + "\nendstream",
      "<< /Type /OCG /Name (Layer) >>",
  };
  const std::string pdf = testpdf::MinimalPdf(objects);
  return pdf;
}

std::shared_ptr<VectorImage> Rect(float x, float y, float w, float h, const GraphicsParams& p, int mode) {
  auto v = std::make_shared<VectorImage>(p);
  v->AddRectElement(x, y, w, h);
  v->m_PaintMode = mode;
  return v;
}

// Builds an inline image whose unit square is placed by the matrix, so (20, 0, 0, 10, 60, 60)
// covers x 60..80 and y 60..70. The fill colour matters for masks; a null one keeps the default.
std::shared_ptr<InlineImage> Inline(int w, int h, int bits, std::shared_ptr<ColorSpace> space, std::string samples,
                                    const Math::Matrix& at, std::vector<Range> decode = {}, bool mask = false,
                                    std::shared_ptr<Color> fill = nullptr) {
  // Image receives a raw byte pointer, so the samples are copied out of the string into an array
  // of their own.
  auto* data = new uint8_t[samples.size()];
  std::copy(samples.begin(), samples.end(), data);
  auto image = std::make_shared<Image>(w, h, bits, std::move(space), std::move(decode),
                                       RenderingIntent_RelativeColorimetric, false, mask, data, false);
  GraphicsParams p;
  p.ctm = at;
  if (fill) p.fillColor = fill;
  return std::make_shared<InlineImage>(image, p);
}

TEST(ContentRendering, SavedTreesDrawWhatTheyHold) {
  if (!HaveTool("qpdf") || !HaveTool("pdftoppm")) ORLO_SKIP_OR_FAIL("qpdf and pdftoppm are needed");
  ContentFixture fx;
  // Elements paint in the order they are added, so a later one covers an earlier one where they
  // overlap.
  PageElementSequence tree;
  auto add = [&](std::shared_ptr<PageElement> e) { tree.m_Elements.push_back(std::move(e)); };

  // Nested clips: (10..50) then (20..60); red only inside both.
  auto clipOf = [](float x, float y, float w, float h) {
    auto v = std::make_shared<VectorImage>(GraphicsParams());
    v->AddRectElement(x, y, w, h);
    v->m_IsClip = true;
    return std::make_shared<CVector_Clip_Object>(v);
  };
  auto outer = std::make_shared<CClipping>(CClipping::List{clipOf(10, 10, 40, 40)});
  // The inner list begins with the very clip object of the outer one and adds a second, so the
  // visible area is 20..50 both ways. The probe at (15, 35) lies in the outer clip alone and must
  // stay white.
  auto inner = std::make_shared<CClipping>(CClipping::List{outer->GetList()[0], clipOf(20, 20, 40, 40)});
  GraphicsParams red;
  red.fillColor = Color::CreateRgb(1.0f, 0.0f, 0.0f);
  GraphicsParams redInner = red;
  redInner.clipping = inner;
  GraphicsParams blueOuter;
  blueOuter.fillColor = Color::CreateRgb(0.0f, 0.0f, 1.0f);
  blueOuter.clipping = outer;
  add(Rect(0, 0, 100, 50, redInner, PaintMode_Fill));
  // This square covers 10..15, outside the inner clip, so it shows only if saving really leaves
  // that clip before drawing it.
  add(Rect(10, 10, 5, 5, blueOuter, PaintMode_Fill));  // back out to the outer level

  // A dashed, butt-capped line and a square-capped one.
  GraphicsParams dashed;
  dashed.lineWidth = 6;
  // Ten points on, ten off from x = 0 paints 0..10 and 20..30, which the probes at 5, 15 and 25
  // test.
  dashed.dashPattern = {10, 10};
  auto line = std::make_shared<VectorImage>(dashed);
  line->AddMoveElement(0, 80);
  line->AddLineElement(100, 80);
  line->m_PaintMode = PaintMode_Stroke;
  add(line);
  GraphicsParams capped;
  capped.lineWidth = 6;
  // A square cap adds half the width, 3 points, so the line starts at 27 instead of 30 and the
  // probe at 28 is black. A butt cap would leave it white.
  capped.lineCap = LineCap_Square;
  capped.lineJoin = LineJoin_Round;
  auto cap = std::make_shared<VectorImage>(capped);
  cap->AddMoveElement(30, 65);
  cap->AddLineElement(40, 65);
  cap->m_PaintMode = PaintMode_Stroke;
  add(cap);

  // Inline images.
  add(Inline(2, 1, 8, ColorSpaceRepository::defaultGray, std::string("\x00\xff", 2), Math::Matrix(20, 0, 0, 10, 60, 60)));
  // The length is given because the samples contain zero bytes, at which a plain literal would
  // end.
  add(Inline(1, 1, 8, ColorSpaceRepository::defaultRgb, std::string("\x00\x00\xff", 3), Math::Matrix(10, 0, 0, 10, 80, 60)));
  add(Inline(1, 1, 8, ColorSpaceRepository::defaultCmyk, std::string("\x00\xff\xff\x00", 4),
             Math::Matrix(10, 0, 0, 10, 60, 40)));
  // The table has two entries, red for index 0 and green for index 1. The image below uses one
  // sample of each, every one 10 points wide.
  std::shared_ptr<ColorSpace> indexed = fx.f.Space("[/Indexed /DeviceRGB 1 <ff000000ff00>]");
  ASSERT_TRUE(indexed);
  add(Inline(2, 1, 8, indexed, std::string("\x00\x01", 2), Math::Matrix(20, 0, 0, 10, 0, 85)));
  // Eight one-bit samples over 16 points take 2 points each. In a mask a 0 bit paints and a 1 bit
  // does not, so 0xf0 leaves 20..28 bare and paints 28..36 blue.
  add(Inline(8, 1, 1, ColorSpaceRepository::defaultGray, "\xf0", Math::Matrix(16, 0, 0, 10, 20, 85), {}, true,
             Color::CreateRgb(0.0f, 0.0f, 1.0f)));
  // This square goes under the next image, so white at (45, 90) has to come from the image. Its
  // sample is 0, which the decode range 1 to 0 turns into full white.
  add(Rect(40, 85, 10, 10, GraphicsParams(), PaintMode_Fill));
  add(Inline(1, 1, 8, ColorSpaceRepository::defaultGray, std::string("\x00", 1), Math::Matrix(10, 0, 0, 10, 40, 85),
             {{1, 0}}));

  // An image XObject and optional content.
  auto xobject = std::make_shared<XObjectImage>();
  // The name must match both the RasterImage below and the resources text. The object is empty in
  // memory; its one green pixel comes from object 5 of the finished PDF.
  fx.page->SetResource("Im0", xobject);
  GraphicsParams placed;
  placed.ctm = Math::Matrix(10, 0, 0, 10, 85, 5);
  add(std::make_shared<RasterImage>("Im0", xobject, placed));
  // This reference belongs to the fixture's file. In the PDF that is painted, the layer is object
  // 6, and the resources text ties the saved name to that number.
  const PDFObjectReference ocgRef = fx.f.Add("<< /Type /OCG /Name (Layer) >>");
  std::shared_ptr<Resource> ocg = KeptProperties::Make(ocgRef, fx.f.Repo());
  auto oc = std::make_shared<BDCElement>(ocg);
  GraphicsParams green;
  green.fillColor = Color::CreateRgb(0.0f, 1.0f, 0.0f);
  oc->m_Elements.push_back(Rect(60, 5, 10, 10, green, PaintMode_Fill));
  add(oc);

  CMemory_Output_Buffer out;
  ParamsStack stack;
  tree.Save(out, fx.page, stack, fx.f.File());
  const std::string content = out.String();

  // The names are asked for after saving, since this test never gives the colour space or the
  // layer a name itself. The content already uses them, so the resources must repeat them exactly.
  const std::string csName = fx.page->GetResourceName(indexed);
  const std::string ocName = fx.page->GetResourceName(ocg);
  ASSERT_FALSE(csName.empty());
  ASSERT_FALSE(ocName.empty());
  const std::string resources = "<< /XObject << /Im0 5 0 R >> /ColorSpace << /" + csName +
                                " [/Indexed /DeviceRGB 1 <ff000000ff00>] >> /Properties << /" + ocName + " 6 0 R >> >>";
  // The process id keeps test runs going on at the same time from overwriting each other's files.
  const std::string base = (std::filesystem::temp_directory_path() / ("orlo-content-" + std::to_string(getpid()))).string();
  {
    // The block closes the stream, so the whole file is on disk before qpdf opens it.
    std::ofstream pdf(base + ".pdf", std::ios::binary);
    pdf << OnePagePdf(content, resources, std::string("\x00\xff\x00", 3));
  }
  const ToolRun check = RunCommand("qpdf --check '" + base + ".pdf'");
  EXPECT_EQ(check.status, 0) << check.output << "\n" << content;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  // At 72 dots per inch one point is one pixel, giving 100 by 100. With -singlefile the output is
  // named base.ppm, without a page number.
  const ToolRun render = RunCommand("pdftoppm -r 72 -singlefile '" + base + ".pdf' '" + base + "'");
  ASSERT_EQ(render.status, 0) << render.output;
  std::ifstream ppm(base + ".ppm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  ppm >> magic >> w >> h >> max;
  // Exactly one whitespace byte parts the header from the pixels. Skipping more could swallow
  // pixel bytes that happen to look like whitespace.
  ppm.get();
  std::string pixels((std::istreambuf_iterator<char>(ppm)), std::istreambuf_iterator<char>());
  std::filesystem::remove(base + ".pdf");
  std::filesystem::remove(base + ".ppm");
  ASSERT_EQ(magic, "P6");
  ASSERT_EQ(w, 100);
  ASSERT_EQ(h, 100);
  // This size keeps the probe arithmetic in range: the last index it can reach is (99 * 100 + 99)
  // * 3 + 2 = 29999.
  ASSERT_EQ(pixels.size(), 100u * 100u * 3u);

  struct Probe {
    const char* what;
    int x, y;  // page space, y up
    int r, g, b;
  } probes[] = {
      {"inside both clips", 35, 35, 255, 0, 0},
      {"inside the outer clip only", 15, 35, 255, 255, 255},
      {"outside the outer clip", 55, 35, 255, 255, 255},
      {"back at the outer clip", 12, 12, 0, 0, 255},
      {"dash", 5, 80, 0, 0, 0},
      {"dash gap", 15, 80, 255, 255, 255},
      {"next dash", 25, 80, 0, 0, 0},
      {"square cap", 28, 65, 0, 0, 0},
      {"gray cell 0", 65, 65, 0, 0, 0},
      {"gray cell 1", 75, 65, 255, 255, 255},
      {"rgb", 85, 65, 0, 0, 255},
      {"cmyk cyan-free red", 65, 45, 255, 0, 0},
      {"indexed 0", 5, 90, 255, 0, 0},
      {"indexed 1", 15, 90, 0, 255, 0},
      {"mask unpainted", 22, 90, 255, 255, 255},
      {"mask painted", 34, 90, 0, 0, 255},
      {"decode 1 0", 45, 90, 255, 255, 255},
      {"xobject", 90, 10, 0, 255, 0},
      {"optional content", 65, 10, 0, 255, 0},
  };
  for (const Probe& p : probes) {
    // Rows in the image run from the top down while probes count y upwards. The probe (5, 80) is
    // in row 19, so its bytes start at (19 * 100 + 5) * 3 = 5715.
    const size_t at = (size_t(99 - p.y) * 100 + size_t(p.x)) * 3;
    // The cast to uint8_t matters where char is signed, as 255 would otherwise read as -1.
    const int r = uint8_t(pixels[at]), g = uint8_t(pixels[at + 1]), b = uint8_t(pixels[at + 2]);
    // A tolerance of 40 allows for colour conversion, such as CMYK to RGB, and still tells 0 from
    // 255.
    EXPECT_NEAR(r, p.r, 40) << p.what;
    EXPECT_NEAR(g, p.g, 40) << p.what;
    EXPECT_NEAR(b, p.b, 40) << p.what;
  }
}

}  // namespace
}  // namespace Core
