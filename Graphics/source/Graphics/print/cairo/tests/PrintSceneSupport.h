// Scenes drawn through the public render target on the print back end
// (a cairo PDF or PostScript page, rendered back by a reader) and on the
// software back end, and their comparison.
#pragma once

#include <Graphics/CairoVectorContext.h>
#include <Graphics/NSViewRenderTarget.h>
#include <Graphics/RenderTarget.h>
#include <Graphics/SwSurface.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace PrintSceneTest {

class CaptureView : public Graphics::SwView {
public:
    CaptureView(int w, int h) : width(w), height(h) {}
    void GetFrame(float* x, float* y, float* w, float* h) const override;
    void PresentImage(const uint8_t* pixels, int32_t stride, const Graphics::Size<int>& size) override;
    int width, height;
    std::vector<uint32_t> shown;
    int presents = 0;
};

using Scene = std::function<void(Graphics::RenderTarget&)>;

// Pixels as 0xRRGGBB words, rows top-down, and their size.
struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
};

// The software back end's pixels of the scene on white paper, the scene
// drawn under scale(s) on a view of (w·s) × (h·s).
Image DrawSoftware(const Scene& scene, int w, int h, float scale = 1.0f);

enum class Format { Pdf, PostScript };
// Prints the scene on a page of w × h points into `path`; false when the
// context could not be made or cairo failed.
bool Print(const Scene& scene, int w, int h, Format format, const std::string& path);

// Runs a program (no shell) and waits; its exit status, or -1.
int Run(const std::vector<std::string>& argv, std::string* output = nullptr);
// Reads a binary PPM (P6, 8 bits).
bool ReadPpm(const std::string& path, Image* image);
// pdftoppm at the resolution, gs png16m-equivalent (ppmraw) with alpha
// bits 4, mutool draw: the first page as an image; empty on failure.
Image RenderPdftoppm(const std::string& pdf, int dpi);
Image RenderGhostscript(const std::string& file, int dpi);
Image RenderMutool(const std::string& pdf, int dpi);

struct Tolerance {
    int inner = 3;  // per channel, pixels 2 or more from any edge
    // Pixels nearer an edge: the share that must be within `edgeDelta`.
    int edgeDelta = 48;
    double edgeShare = 0.97;
};

struct Measure {
    int innerWorst = 0;
    int edgeWorst = 0;
    double edgeWithin = 1.0;
    size_t edgePixels = 0;
};

// Empty when the images agree; otherwise what differs. A failure writes
// both images and their difference into the test output folder.
std::string Compare(const std::string& name, const Image& printed, const Image& software, const Tolerance& tolerance,
                    Measure* measure = nullptr);

std::string TempPath(const std::string& name);

}  // namespace PrintSceneTest
