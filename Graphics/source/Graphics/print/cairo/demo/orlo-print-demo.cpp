// Prints two pages through the print back end (the view render target in
// mode 2) onto a cairo PDF or PostScript file: fills, clips, a translucent
// group and the blend modes; gradients, a mesh and a bitmap.
#include <Graphics/Bitmap.h>
#include <Graphics/CairoVectorContext.h>
#include <Graphics/Gradient.h>
#include <Graphics/NSViewRenderTarget.h>
#include <Graphics/SwSurface.h>
#include <Graphics/SwTriMesh.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace Graphics;

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;
// A4 in points.
constexpr int kPageWidth = 595;
constexpr int kPageHeight = 842;

// Reports the page as its frame, with the origin at (0, 0), so page coordinates in Shapes and
// Paints run from 0 to 595 across and 0 to 842 down.
class PageView : public SwView {
public:
    void GetFrame(float* x, float* y, float* w, float* h) const override {
        *x = 0;
        *y = 0;
        *w = kPageWidth;
        *h = kPageHeight;
    }
    // Images handed over are dropped: the output goes to the vector context that main makes
    // current.
    void PresentImage(const uint8_t*, int32_t, const Size<int>&) override {}
};

std::shared_ptr<SolidBrush> Solid(uint32_t argb) { return std::make_shared<SolidBrush>(argb); }

void Shapes(RenderTarget& t) {
    t.FillRectangle(Rect<float>(40, 40, 300, 200), Solid(0xFF2060C0u));
    // Alpha 0x80 is about half, so the blue rectangle shows through where the two overlap, x 180
    // to 300 and y 120 to 200.
    t.FillEllipse(Rect<float>(180, 120, 460, 380), Solid(0x80E04010u));
    // The push and pop confine the clip; without them the ellipse would also cut the group and the
    // blend row below.
    t.PushState();
    t.ClipEllipse(Rect<float>(60, 420, 300, 640));
    t.FillRectangle(Rect<float>(0, 400, 595, 700), Solid(0xFF40A0E0u));
    t.PopState();
    // The two squares overlap from (400, 500) to (480, 580). The opacity belongs to the group as a
    // whole, so the overlap shows the second square alone at half strength, with no green mixed
    // in.
    LayerParameters group;
    group.bounds = Rect<float>(320, 420, 560, 660);
    group.opacity = 0.5f;
    group.isolated = true;
    t.BeginLayer(group);
    t.FillRectangle(Rect<float>(330, 430, 480, 580), Solid(0xFF20A040u));
    t.FillRectangle(Rect<float>(400, 500, 550, 650), Solid(0xFFC02040u));
    t.EndLayer();
    // One column per blend mode, 32 apart: mode 0 starts at x 40 and mode 15 at 520, ending at
    // 550, inside the page width.
    for (int mode = 0; mode < 16; ++mode) {
        const float x = 40.0f + 32.0f * float(mode), y = 700;
        // The mode set for the previous column is still in force here, and the backdrop has to be
        // painted plainly.
        t.SetBlendMode(BlendMode::Normal);
        t.FillRectangle(Rect<float>(x, y, x + 30, y + 100), Solid(0xFF3080C0u));
        t.SetBlendMode(static_cast<BlendMode::Enum>(mode));
        t.FillRectangle(Rect<float>(x + 5, y + 10, x + 25, y + 90), Solid(0xFFD0A040u));
    }
    t.SetBlendMode(BlendMode::Normal);
}

void Paints(RenderTarget& t) {
    const GradientStop stops[] = {{0.0f, 0xFF2030C0u}, {0.5f, 0xFFE0E020u}, {1.0f, 0xFFC02060u}};
    auto linear = std::make_shared<LinearGradient>(stops, 3, Point<float>(40, 0), Point<float>(555, 0));
    t.FillRectangle(Rect<float>(40, 40, 555, 160), std::make_shared<GradientBrush>(linear));
    // The centres are about 22 apart and the radii differ by 110, so the start circle lies wholly
    // inside the end circle. The corners of the rectangle fall outside both.
    auto radial = std::make_shared<RadialGradient>(stops, 3, Point<float>(160, 300), 10.0f, Point<float>(180, 310),
                                                   120.0f);
    t.FillRectangle(Rect<float>(40, 180, 300, 440), std::make_shared<GradientBrush>(radial));
    const Vertex vertices[] = {{Point<float>(320, 180), 0xFFFF2020u},
                               {Point<float>(555, 190), 0xFF20FF20u},
                               {Point<float>(330, 440), 0xFF2020FFu},
                               {Point<float>(550, 430), 0xFFFFFF20u}};
    // Wider than the vertices, which span x 320 to 555, so the mesh's own left and right edges
    // show.
    t.FillRectangle(Rect<float>(300, 180, 595, 440),
                    std::make_shared<GradientBrush>(std::make_shared<TriMeshGradient>(vertices, 4)));
    auto bitmap = std::make_shared<Bitmap>(Size<int>(8, 8), PixelFormat::RGB8, 72.0f, 72.0f);
    std::vector<uint8_t> pixels(8 * 8 * 3);
    // The product wraps at 256 (i = 7 gives 259, stored as 3). As 37 is odd, all 192 bytes differ.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 37);
    bitmap->CopyFromMemory(nullptr, pixels.data(), 8 * 3, 8 * 3);
    // The scale must not act on this offset: 40 times 30 is 1200, far off the page. Neither
    // transform is undone, since main makes a new target for each page.
    t.TranslateTransform(40, 480);
    t.ScaleTransform(30, 30);
    t.DrawBitmap(bitmap, 1.0f);
}

// The first line doubles as the short message for bad arguments, so it must stay complete in
// itself and end in a newline.
const char kUsage[] =
    "usage: orlo-print-demo [--ps] OUT\n"
    "       orlo-print-demo --help\n"
    "Prints two pages of shapes, clips, blend modes, gradients, a mesh and a bitmap through the print\n"
    "back end onto OUT.\n"
    "  --ps            OUT is PostScript (PDF without it)\n"
    "  --help, -h      this text\n"
    "Exit codes: 0 written; 1 OUT could not be written; 2 bad arguments.\n";

}  // namespace

int main(int argc, char** argv) {
    bool postScript = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        // Help wins as soon as it is reached, whatever came before it.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--ps") == 0)
            postScript = true;
        else
            files.push_back(argv[i]);
    }
    if (files.size() != 1) {
        // Prints up to and including the first newline of the text.
        std::fprintf(stderr, "%.*s", static_cast<int>(std::strchr(kUsage, '\n') - kUsage + 1), kUsage);
        return kExitUsage;
    }
    const std::string& out = files[0];
    std::unique_ptr<CairoVectorContext> context = postScript
                                                      ? CairoVectorContext::CreatePostScript(out, kPageWidth, kPageHeight)
                                                      : CairoVectorContext::CreatePdf(out, kPageWidth, kPageHeight);
    if (!context) {
        std::fprintf(stderr, "orlo-print-demo: cannot write %s\n", out.c_str());
        return kExitFailed;
    }
    PageView view;
    // The order here is the page order; another entry adds a page.
    void (*pages[])(RenderTarget&) = {Shapes, Paints};
    for (auto page : pages) {
        // The page being printed is the thread's current context.
        CurrentVectorContextScope current(context.get());
        // A new target per page keeps transforms and blend modes from carrying over. EndPaint
        // comes before ShowPage, so the drawing is complete when the page ends.
        NSViewRenderTarget target(&view, RuntimeMode::Print);
        target.BeginPaint();
        page(target);
        target.EndPaint();
        context->ShowPage();
    }
    // A context that could be created does not prove the file was written; failures while writing
    // are reported here, after the last page.
    if (!context->Finish()) {
        std::fprintf(stderr, "orlo-print-demo: writing %s failed\n", out.c_str());
        return kExitFailed;
    }
    return 0;
}
