/*
 * Compares what the print back end draws with what the software back end draws, pixel by pixel.
 * One scene function goes down two paths: DrawSoftware runs it on a captured view and lays the
 * result over white, while Print runs it into a cairo file that an external reader turns into a
 * PPM, which ReadPpm loads. Both paths end in an Image, and Compare judges the pair, strictly on
 * flat areas and by share near edges. A failed reader yields an empty Image, which Compare
 * reports, so callers need no check of their own in between. Printed files share one scratch
 * folder for the whole process; images of failed comparisons go to a separate folder that stays.
 */
#include "PrintSceneSupport.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace Graphics;

namespace PrintSceneTest {

namespace {

// Half the window in which a colour change marks a pixel as near an edge.
constexpr int kEdgeReach = 2;
// A change larger than this inside the window is an edge, not a ramp (the
// scenes' ramps change by at most 4 a pixel); low-contrast edges, such as a
// translucent fill's under a mask, count as edges too.
constexpr int kEdgeStep = 8;

int Channel(uint32_t rgb, int shift) { return int((rgb >> shift) & 0xFFu); }

// The largest difference of the three colour channels; the top byte is ignored. 0x102030 against
// 0x102838 gives 0, 8 and 8, so 8.
int Delta(uint32_t a, uint32_t b) {
    return std::max({std::abs(Channel(a, 16) - Channel(b, 16)), std::abs(Channel(a, 8) - Channel(b, 8)),
                     std::abs(Channel(a, 0) - Channel(b, 0))});
}

std::vector<bool> NearEdges(const Image& image) {
    std::vector<bool> near(image.rgb.size(), false);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint32_t centre = image.rgb[size_t(y) * image.width + x];
            // The outermost two pixels count as edge pixels outright, which also keeps the window
            // below inside the image.
            bool edge = x < kEdgeReach || y < kEdgeReach || x >= image.width - kEdgeReach ||
                        y >= image.height - kEdgeReach;
            // Both loops stop at the first large step; without the test on edge, a later, similar
            // neighbour would set it back to false.
            for (int dy = -kEdgeReach; dy <= kEdgeReach && !edge; ++dy)
                for (int dx = -kEdgeReach; dx <= kEdgeReach && !edge; ++dx)
                    edge = Delta(centre, image.rgb[size_t(y + dy) * image.width + x + dx]) > kEdgeStep;
            near[size_t(y) * image.width + x] = edge;
        }
    return near;
}

void WritePpm(const std::string& path, const Image& image) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.width << " " << image.height << "\n255\n";
    for (uint32_t p : image.rgb) {
        const char bytes[3] = {char(p >> 16), char(p >> 8), char(p)};
        out.write(bytes, 3);
    }
}

// Where a failing comparison leaves its images. The folder outlives the run
// on purpose, for a person to look at them; a passing run never makes it.
std::string OutputFolder() {
    // The variable overrides the temporary folder. A folder that already exists is no error for
    // create_directories.
    const char* dir = std::getenv("TEST_OUTPUT_DIR");
    std::string folder = dir ? dir : (std::filesystem::temp_directory_path() / "graphics-print-tests").string();
    std::filesystem::create_directories(folder);
    return folder;
}

// The files the tests print into, removed when the process ends.
const std::filesystem::path& PrintFolder() {
    // Made on the first call and shared by later ones, so a process that prints nothing creates no
    // folder.
    static const orlo_test::ScratchFolder folder("graphics-print-tests");
    return folder.path();
}

}  // namespace

void CaptureView::GetFrame(float* x, float* y, float* w, float* h) const {
    *x = 0;
    *y = 0;
    *w = float(width);
    *h = float(height);
}

void CaptureView::PresentImage(const uint8_t* pixels, int32_t stride, const Size<int>& size) {
    ++presents;
    // Clearing first leaves pixels the image does not cover at 0, fully transparent, which
    // DrawSoftware turns into white.
    shown.assign(size_t(width) * size_t(height), 0);
    // Only the overlap of image and view is copied. The stride is in bytes and may exceed the
    // row's width, so rows go one at a time.
    for (int y = 0; y < std::min(size.height, height); ++y)
        std::memcpy(&shown[size_t(y) * size_t(width)], pixels + ptrdiff_t(y) * stride,
                    size_t(std::min(size.width, width)) * 4);
}

Image DrawSoftware(const Scene& scene, int w, int h, float scale) {
    const int sw = int(float(w) * scale), sh = int(float(h) * scale);
    CaptureView view(sw, sh);
    {
        // The inner block destroys the target before the view's pixels are read, and the view
        // outlives the target that points to it.
        NSViewRenderTarget target(static_cast<SwView*>(&view), RuntimeMode::Software);
        target.BeginPaint();
        target.Clear(Color(0, 0, 0, 0));
        // Set before the scene runs, so a scene keeps its own coordinates and finds the scale in
        // GetTransform.
        target.ScaleTransform(scale, scale);
        scene(target);
        target.EndPaint();
    }
    Image image;
    image.width = sw;
    image.height = sh;
    // Premultiplied over white paper, rounded.
    for (uint32_t p : view.shown) {
        // A premultiplied channel over white is c + (255 - a). For 0x80402010, a is 128, so red is
        // 64 + 127 = 191, green 159 and blue 143.
        const int a = Channel(p, 24);
        auto over = [&](int c) { return uint32_t(std::min(255, c + (255 - a))); };
        image.rgb.push_back((over(Channel(p, 16)) << 16) | (over(Channel(p, 8)) << 8) | over(Channel(p, 0)));
    }
    return image;
}

bool Print(const Scene& scene, int w, int h, Format format, const std::string& path) {
    std::unique_ptr<CairoVectorContext> context = format == Format::Pdf
                                                      ? CairoVectorContext::CreatePdf(path, w, h)
                                                      : CairoVectorContext::CreatePostScript(path, w, h);
    if (!context)
        return false;
    // The page goes to the context; this view is only here to notice pixels being presented.
    CaptureView view(w, h);
    {
        // Declared before the target so that it is destroyed after it: the context stays current
        // for the target's whole life.
        CurrentVectorContextScope current(context.get());
        NSViewRenderTarget target(static_cast<SwView*>(&view), RuntimeMode::Print);
        target.BeginPaint();
        scene(target);
        target.EndPaint();
    }
    // A present means the scene reached the view as pixels, so the print counts as failed even if
    // a file was written.
    if (view.presents != 0)
        return false;
    return context->Finish();
}

int Run(const std::vector<std::string>& argv, std::string* output) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // Both streams share one pipe, so error messages land in the output too.
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        // The pointers borrow argv's strings, which live until execvp replaces the process; the
        // list must end in a null.
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails, for example when the program is not installed. _exit
        // runs no destructors of statics, so the child cannot remove the print folder the parent
        // still uses.
        _exit(127);
    }
    // With the parent's write end open, read would never see the end of the stream.
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    // Drained before waitpid, since a child that fills the pipe would block and never exit.
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    if (output)
        *output = text;
    // A child ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ReadPpm(const std::string& path, Image* image) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int numbers[3] = {0, 0, 0};
    if (!(in >> magic) || magic != "P6")
        return false;
    // Header numbers, with comment lines between them.
    for (int& n : numbers) {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        if (!(in >> n))
            return false;
    }
    const int w = numbers[0], h = numbers[1], max = numbers[2];
    if (max != 255 || w <= 0 || h <= 0)
        return false;
    // Exactly one whitespace byte ends the header. Skipping more would eat pixels whose values
    // happen to be whitespace characters.
    in.get();
    std::vector<unsigned char> bytes(size_t(w) * size_t(h) * 3);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
        return false;
    // The caller's image is first touched here, after all the bytes were read, so a failure leaves
    // it as it was.
    image->width = w;
    image->height = h;
    image->rgb.resize(size_t(w) * size_t(h));
    for (size_t i = 0; i < image->rgb.size(); ++i)
        image->rgb[i] = (uint32_t(bytes[3 * i]) << 16) | (uint32_t(bytes[3 * i + 1]) << 8) | bytes[3 * i + 2];
    return true;
}

Image RenderPdftoppm(const std::string& pdf, int dpi) {
    // With -singlefile, pdftoppm adds .ppm to the prefix but no page number, which makes the name
    // predictable.
    const std::string prefix = pdf + "-pdftoppm";
    Image image;
    if (Run({"pdftoppm", "-r", std::to_string(dpi), "-singlefile", pdf, prefix}) != 0)
        return image;
    ReadPpm(prefix + ".ppm", &image);
    return image;
}

Image RenderGhostscript(const std::string& file, int dpi) {
    const std::string out = file + "-gs.ppm";
    Image image;
    // Without -dBATCH and -dNOPAUSE, gs would stop at a prompt and Run would keep waiting.
    if (Run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r" + std::to_string(dpi),
             "-dGraphicsAlphaBits=4", "-dTextAlphaBits=4", "-sOutputFile=" + out, file}) != 0)
        return image;
    ReadPpm(out, &image);
    return image;
}

Image RenderMutool(const std::string& pdf, int dpi) {
    const std::string out = pdf + "-mutool.ppm";
    Image image;
    // The output format follows from the .ppm ending, and the last argument picks page 1.
    if (Run({"mutool", "draw", "-q", "-r", std::to_string(dpi), "-o", out, pdf, "1"}) != 0)
        return image;
    ReadPpm(out, &image);
    return image;
}

std::string Compare(const std::string& name, const Image& printed, const Image& software, const Tolerance& tolerance,
                    Measure* measure) {
    std::ostringstream problem;
    // Past this check one index is valid in both images.
    if (printed.width != software.width || printed.height != software.height || printed.rgb.empty()) {
        problem << name << ": printed " << printed.width << "x" << printed.height << ", software " << software.width
                << "x" << software.height;
        return problem.str();
    }
    // An edge in either image excuses the pixel, so a boundary that falls slightly differently in
    // the two is not judged as flat area.
    std::vector<bool> nearSoftware = NearEdges(software), nearPrinted = NearEdges(printed);
    Measure m;
    size_t edgeWithin = 0;
    Image difference = software;
    for (size_t i = 0; i < software.rgb.size(); ++i) {
        const int d = Delta(printed.rgb[i], software.rgb[i]);
        // Eight times the difference, as grey: 3 becomes 0x181818, and 32 or more is white.
        difference.rgb[i] = uint32_t(std::min(255, d * 8)) * 0x010101u;
        if (nearSoftware[i] || nearPrinted[i]) {
            ++m.edgePixels;
            m.edgeWorst = std::max(m.edgeWorst, d);
            if (d <= tolerance.edgeDelta)
                ++edgeWithin;
        } else {
            m.innerWorst = std::max(m.innerWorst, d);
        }
    }
    m.edgeWithin = m.edgePixels ? double(edgeWithin) / double(m.edgePixels) : 1.0;
    // Filled on success and failure alike, but left untouched when the sizes differ.
    if (measure)
        *measure = m;
    // One bad inner pixel fails the comparison, while edges fail by share: of 1000 edge pixels, 30
    // beyond edgeDelta pass at 0.97 and 31 do not. The worst edge value is only reported.
    if (m.innerWorst > tolerance.inner || m.edgeWithin < tolerance.edgeShare) {
        const std::string base = OutputFolder() + "/print-" + name;
        WritePpm(base + "-printed.ppm", printed);
        WritePpm(base + "-software.ppm", software);
        WritePpm(base + "-diff.ppm", difference);
        problem << name << ": inner worst " << m.innerWorst << " (bar " << tolerance.inner << "), edge pixels within "
                << tolerance.edgeDelta << ": " << m.edgeWithin * 100 << "% of " << m.edgePixels << " (bar "
                << tolerance.edgeShare * 100 << "%), edge worst " << m.edgeWorst << "; images in " << base << "-*";
    }
    return problem.str();
}

// The readers build their output names from this path, so their images land in the same folder and
// go with it.
std::string TempPath(const std::string& name) { return (PrintFolder() / name).string(); }

}  // namespace PrintSceneTest
