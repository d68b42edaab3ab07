/*
 * Draws a scene through a view target in a chosen mode and compares two such images pixel by
 * pixel. DrawScene paints into a CaptureView, whose PresentImage keeps the picture as one 32-bit
 * word a pixel. Compare measures two pictures against a Tolerance and returns an empty string or a
 * message, leaving PAM files behind on failure. A HardwareScope has to be alive while DrawScene
 * runs in hardware mode, since it installs the factory for those targets.
 */
#include "DrawingSupport.h"

#include "GLTestSupport.h"

#include <Graphics/GLRenderTargetFactory.h>
#include <Graphics/SwRenderTarget.h>

#include "HwModule.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

using namespace Graphics;

namespace GLDrawTest {

// Copies the overlap of the presented image and the view; whatever the image does not cover stays
// 0. The stride is in bytes and may exceed the row's width times 4, so rows are copied one at a
// time.
void CaptureView::PresentImage(const uint8_t* pixels, int32_t stride, const Size<int>& size) {
    ++presents;
    shown.assign(size_t(width) * size_t(height), 0);
    for (int y = 0; y < std::min(size.height, height); ++y)
        std::memcpy(&shown[size_t(y) * size_t(width)], pixels + ptrdiff_t(y) * stride,
                    size_t(std::min(size.width, width)) * 4);
}

std::vector<uint32_t> DrawScene(const Scene& scene, int w, int h, RuntimeMode::Enum mode) {
    CaptureView view(w, h);
    {
        NSViewRenderTarget target(static_cast<SwView*>(&view), mode);
        target.BeginPaint();
        target.Clear(Color(0, 0, 0, 0));
        scene(target);
        target.EndPaint();
    }
    // Still empty if nothing was presented, which Compare reports by its size check.
    return view.shown;
}

std::vector<uint32_t> DrawSoftware(const Scene& scene, int w, int h) {
    return DrawScene(scene, w, h, RuntimeMode::Software);
}

namespace {

int Channel(uint32_t v, int i) { return int((v >> (8 * i)) & 0xFF); }

// The largest difference of the four channels, alpha included: 0xFF204060 against 0xFF234050 gives
// 16, from blue, not 3 from red.
int Delta(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int i = 0; i < 4; ++i)
        worst = std::max(worst, std::abs(Channel(a, i) - Channel(b, i)));
    return worst;
}

std::string OutputFolder() {
    const char* dir = std::getenv("TEST_UNDECLARED_OUTPUTS_DIR");
    return dir ? dir : ::testing::TempDir();
}

// A PAM file of the premultiplied words, as RGBA bytes.
void WritePam(const std::string& path, const std::vector<uint32_t>& pixels, int w, int h) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", w, h);
    for (uint32_t v : pixels) {
        const uint8_t rgba[4] = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), uint8_t(v >> 24)};
        std::fwrite(rgba, 1, 4, f);
    }
    std::fclose(f);
}

}  // namespace

std::string Compare(const std::string& name, const std::vector<uint32_t>& gl, const std::vector<uint32_t>& sw, int w,
                    int h, const Tolerance& t, const std::vector<bool>* ignore) {
    const size_t n = size_t(w) * size_t(h);
    // Has to come first, as the loops below index both images up to n.
    if (gl.size() != n || sw.size() != n)
        return name + ": an image was not presented (" + std::to_string(gl.size()) + ", " +
               std::to_string(sw.size()) + " pixels)";
    size_t close = 0, counted = 0;
    int worst = 0, worstX = 0, worstY = 0;
    std::vector<uint32_t> difference(n);
    for (size_t i = 0; i < n; ++i) {
        const int d = Delta(gl[i], sw[i]);
        // Magnified so that small errors show: a delta of 3 becomes grey 48, and 16 or more
        // becomes white.
        const uint32_t g = uint32_t(std::min(255, d * 16));
        difference[i] = 0xFF000000u | (g << 16) | (g << 8) | g;
        // Ignored pixels still appear in the difference image but count neither for the share nor
        // for the worst delta.
        if (ignore && (*ignore)[i])
            continue;
        ++counted;
        if (d <= t.closeDelta)
            ++close;
        if (d > worst) {
            worst = d;
            worstX = int(i % size_t(w));
            worstY = int(i / size_t(w));
        }
    }
    // With every pixel ignored the share is 1, which avoids a division by zero.
    const double share = counted ? double(close) / double(counted) : 1.0;
    if (share >= t.closeShare && worst <= t.worstDelta)
        return "";
    const std::string base = OutputFolder() + "/gl-" + name;
    WritePam(base + "-gl.pam", gl, w, h);
    WritePam(base + "-sw.pam", sw, w, h);
    WritePam(base + "-diff.pam", difference, w, h);
    std::ostringstream out;
    char words[64];
    const size_t at = size_t(worstY) * size_t(w) + size_t(worstX);
    std::snprintf(words, sizeof words, "gl %08X sw %08X", gl[at], sw[at]);
    out << name << ": " << share * 100 << "% within " << t.closeDelta << ", worst " << worst << " at (" << worstX
        << ", " << worstY << ") " << words << "; images in " << base << "-*.pam";
    return out.str();
}

HardwareScope::HardwareScope() {
    auto device = GLTest::Device();
    if (!device)
        return;
    HwModule::Initialize();
    // The lambda holds its own copy of the device, because the creator outlives this constructor.
    HwModule::SetFactoryCreator(
        [device]() -> std::shared_ptr<HwRenderTargetFactory> { return std::make_shared<GLRenderTargetFactory>(device); });
    HwModule::Instance()->SetupHwRenderTargetFactory();
    ok = true;
}

HardwareScope::~HardwareScope() {
    HwModule::SetFactoryCreator({});
    HwModule::Terminate();
}

}  // namespace GLDrawTest
