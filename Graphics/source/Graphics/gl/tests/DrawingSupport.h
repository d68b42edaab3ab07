// Scenes drawn through the public render target on the OpenGL back end and
// on the software back end, and the comparison of the two.
#pragma once

#include <Graphics/NSViewRenderTarget.h>
#include <Graphics/RenderTarget.h>
#include <Graphics/SwSurface.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace GLDrawTest {

// A view of a fixed frame that keeps what was presented, rows top-down.
class CaptureView : public Graphics::SwView {
public:
    CaptureView(int w, int h) : width(w), height(h) {}
    void GetFrame(float* x, float* y, float* w, float* h) const override {
        *x = 0;
        *y = 0;
        *w = float(width);
        *h = float(height);
    }
    void PresentImage(const uint8_t* pixels, int32_t stride, const Graphics::Size<int>& size) override;

    int width;
    int height;
    std::vector<uint32_t> shown;
    int presents = 0;
};

using Scene = std::function<void(Graphics::RenderTarget&)>;

// Draws the scene once on a fresh target of the back end the mode picks.
std::vector<uint32_t> DrawScene(const Scene& scene, int w, int h, Graphics::RuntimeMode::Enum mode);
// Draws the scene on the software back end.
std::vector<uint32_t> DrawSoftware(const Scene& scene, int w, int h);

struct Tolerance {
    int closeDelta = 3;       // per channel, on `closeShare` of the pixels
    double closeShare = 0.995;
    int worstDelta = 16;      // per channel, on every pixel
};

// Empty when the images agree; otherwise what differs. A failure writes
// both images and their difference under the test output folder.
std::string Compare(const std::string& name, const std::vector<uint32_t>& gl, const std::vector<uint32_t>& sw, int w,
                    int h, const Tolerance& tolerance, const std::vector<bool>* ignore = nullptr);

// Installs a hardware factory on the tests' device for the life of the
// object (mode-0 view targets are then OpenGL targets).
class HardwareScope {
public:
    HardwareScope();
    ~HardwareScope();
    bool Ok() const { return ok; }

private:
    bool ok = false;
};

}  // namespace GLDrawTest
