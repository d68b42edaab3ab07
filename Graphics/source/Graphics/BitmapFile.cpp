/*
 * Saves bitmaps to image files and loads them back through the codecs. Saving picks a writer from
 * the type name, locks the pixels, and feeds the encoder one row at a time, converted where the
 * writer needs another layout. Loading reads the whole file, picks a decoder from its leading
 * bytes, and copies the result into a new ARGB8 bitmap. Failures on either path end in a throw, so
 * callers get no status to check.
 */
#include <Graphics/Bitmap.h>

#include "FileLocation.h"
#include "ImageCodecs.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace Graphics {

// Only an empty path or one with an embedded zero is refused; anything else comes back unchanged,
// without checking that the file exists.
std::optional<std::string> CreateCFUrlFromString(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

// Reads at most 1024 bytes, so a longer path is cut there. Null gives no value, and an empty
// string is refused by the overload it calls.
std::optional<std::string> CreateCFUrlFromString(const char* path) {
    if (!path)
        return std::nullopt;
    return CreateCFUrlFromString(std::string(path, strnlen(path, 1024)));
}

namespace {

std::string UrlFromFilename(const std::wstring& fileName) {
    // msl_w2a stops at a zero character: a name with one inside would
    // otherwise open some other file.
    if (fileName.find(L'\0') != std::wstring::npos)
        GRAPHICS_THROW("_UrlFromFilename", "Failed create CFURLRef from std::string");
    // An empty file name gets through the zero check above and is refused here.
    std::optional<std::string> location = CreateCFUrlFromString(msl_w2a(fileName));
    if (!location)
        GRAPHICS_THROW("_UrlFromFilename", "Failed create CFURLRef from std::string");
    return *location;
}

// Closes the file on every way out of a scope, exceptions included. Code that closes the file
// itself must set the pointer to null, or it would be closed twice.
struct FileCloser {
    std::FILE* file = nullptr;
    ~FileCloser() {
        if (file)
            std::fclose(file);
    }
};

// Changes A to Z only and leaves other characters alone, so the result doesn't depend on the
// locale: "PNG" becomes "png".
std::wstring LowerAscii(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z')
            c = wchar_t(c - L'A' + L'a');
    return text;
}

enum class Writer { None, Jpeg, Png, Bmp, Tiff, Gif };

// An unknown type gives None, which SaveToFile turns into an exception before it creates a file.
Writer WriterFor(const std::wstring& type) {
    const std::wstring lower = LowerAscii(type);
    if (lower == L"jpeg")
        return Writer::Jpeg;
    if (lower == L"png")
        return Writer::Png;
    if (lower == L"bmp")
        return Writer::Bmp;
    if (lower == L"tiff")
        return Writer::Tiff;
    if (lower == L"gif")
        return Writer::Gif;
    return Writer::None;
}

// The layout each writer takes its rows in.
PixelFormat::Enum RowFormatFor(Writer writer) {
    // SaveToFile sizes its rows as four bytes per pixel for every writer, so a format added here
    // must keep that width.
    switch (writer) {
    case Writer::Jpeg: return PixelFormat::XRGB8;
    case Writer::Tiff: return PixelFormat::ARGB8p;
    default: return PixelFormat::ARGB8;
    }
}

// False means the file could not be read. An oversized file returns true with tooLarge set and
// bytes left empty, so the caller can report it differently.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, bool& tooLarge) {
    struct stat st;
    // Directories, pipes and devices are turned away before the open, so st_size is the size of a
    // regular file.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (st.st_size > Codecs::kMaxFileBytes) {
        tooLarge = true;
        return true;
    }
    FileCloser closer{std::fopen(path.c_str(), "rb")};
    if (!closer.file)
        return false;
    bytes.resize(size_t(st.st_size));
    size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), closer.file);
    // The file may have shrunk since stat, so the buffer is trimmed to what was actually read.
    bytes.resize(got);
    return !std::ferror(closer.file);
}

// The file's content decides its format, not its name.
Codecs::DecodeResult Decode(const std::vector<uint8_t>& bytes, Codecs::DecodedImage& image) {
    // Each test checks the length before touching the bytes, so an empty or very short file falls
    // through to Failed. memcmp is used because several signatures contain zero bytes.
    const uint8_t* d = bytes.data();
    const size_t n = bytes.size();
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF)
        return Codecs::DecodeJpeg(d, n, image);
    if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0)
        return Codecs::DecodePng(d, n, image);
    if (n >= 4 && (std::memcmp(d, "II*\0", 4) == 0 || std::memcmp(d, "MM\0*", 4) == 0 ||
                   std::memcmp(d, "II+\0", 4) == 0 || std::memcmp(d, "MM\0+", 4) == 0))
        return Codecs::DecodeTiff(d, n, image);
    if (n >= 2 && d[0] == 'B' && d[1] == 'M')
        return Codecs::DecodeBmp(d, n, image);
    if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0))
        return Codecs::DecodeGif(d, n, image);
    // A JP2 file's signature box, or a bare codestream's SOC and SIZ markers.
    if ((n >= 12 && std::memcmp(d, "\0\0\0\x0CjP  \r\n\x87\n", 12) == 0) ||
        (n >= 4 && std::memcmp(d, "\xFF\x4F\xFF\x51", 4) == 0))
        return Codecs::DecodeJpeg2000(d, n, image);
    return Codecs::DecodeResult::Failed;
}

}  // namespace

// "photo.jpg" gives "jpeg" and "scan.tif" gives "tiff", the names the writer lookup knows. Only
// the text after the last dot counts; a name without a dot is returned whole.
std::wstring GetTypeFromFilename(const std::wstring& fileName) {
    const size_t dot = fileName.rfind(L'.');
    const std::wstring extension = dot == std::wstring::npos ? fileName : fileName.substr(dot + 1);
    if (extension == L"jpg")
        return L"jpeg";
    if (extension == L"tif")
        return L"tiff";
    return extension;
}

void Bitmap::SaveToFile(const std::wstring& fileName) { SaveToFile(fileName, GetTypeFromFilename(fileName)); }

void Bitmap::SaveToFile(const std::wstring& fileName, const std::wstring& type) {
    // The lock below goes straight to the implementation and not through Bitmap::Lock, so the mode
    // is recorded by hand.
    lastLockMode = LockMode::Read;
    // Ties the read lock to the scope, so each throw further down still unlocks the pixels.
    struct Locked {
        const BitmapBase& impl;
        explicit Locked(const BitmapBase& b) : impl(b) { impl.Lock(nullptr, LockMode::Read); }
        ~Locked() { impl.Unlock(); }
    } locked(*m_impl);

    const Size<int> size = m_impl->GetSize();
    const std::string path = UrlFromFilename(fileName);
    const Writer writer = WriterFor(type);
    // The product is computed in 64 bits because rowBytes is a 32-bit value: the widest accepted
    // bitmap is 536870911 pixels.
    if (writer == Writer::None || size.width <= 0 || size.height <= 0 || int64_t(size.width) * 4 > INT32_MAX)
        GRAPHICS_THROW("SaveBitmapToFile", "Failed to save image");

    // The writers take rows in one layout, so a bitmap in any other format
    // is converted row by row on the way out.
    const PixelFormat::Enum rowFormat = RowFormatFor(writer);
    std::shared_ptr<BitmapSource> rows = m_impl;
    if (m_impl->GetPixelFormat() != rowFormat)
        rows.reset(new PixelFormatConverter(m_impl, rowFormat));
    const int32_t rowBytes = size.width * 4;
    // Delivers row y through a rectangle one pixel high; row 3 is the rectangle from y = 3 to 4.
    // The encoders call it while the lock is still held.
    const Codecs::RowSource fetch = [&](int y, uint8_t* row) {
        const Rect<int> one(0, y, size.width, y + 1);
        rows->CopyToMemory(&one, row, rowBytes, rowBytes);
    };
    // Fail on a bitmap that cannot be converted before any file is made.
    {
        std::vector<uint8_t> probe(static_cast<size_t>(rowBytes));
        // Row 0 exists, because an empty size was rejected above.
        fetch(0, probe.data());
    }

    bool written = false;
    // The TIFF encoder takes a path and not an open file, so it stays outside the shared fopen
    // branch.
    if (writer == Writer::Tiff) {
        written = Codecs::EncodeTiff(path, size.width, size.height, fetch);
    } else {
        FileCloser closer{std::fopen(path.c_str(), "wb")};
        if (closer.file) {
            if (writer == Writer::Jpeg)
                written = Codecs::EncodeJpeg(closer.file, size.width, size.height, fetch);
            else if (writer == Writer::Png)
                written = Codecs::EncodePng(closer.file, size.width, size.height, fetch);
            else if (writer == Writer::Gif)
                written = Codecs::EncodeGif(closer.file, size.width, size.height, fetch);
            else
                written = Codecs::EncodeBmp(closer.file, size.width, size.height, fetch);
            // Closing can still fail while buffered data is flushed, so its result counts. fclose
            // stands on the left of the && so that it runs even after a failed encode.
            written = std::fclose(closer.file) == 0 && written;
            closer.file = nullptr;
        }
    }
    if (!written)
        GRAPHICS_THROW("SaveBitmapToFile", "Failed to save image");
}

std::shared_ptr<Bitmap> Bitmap::LoadFromFile(const std::wstring& fileName) {
    const std::string path = UrlFromFilename(fileName);
    std::vector<uint8_t> bytes;
    bool tooLarge = false;
    if (!ReadWholeFile(path, bytes, tooLarge))
        GRAPHICS_THROW("CreateCGImageSourceFromPath", "Failed to create CGImageSourceRef");
    Codecs::DecodedImage image;
    // An oversized file was never read, so decoding is skipped.
    const Codecs::DecodeResult result = tooLarge ? Codecs::DecodeResult::TooLarge : Decode(bytes, image);
    if (result == Codecs::DecodeResult::TooLarge)
        GRAPHICS_THROW("LoadBitmapFromFile", "Image is too large");
    if (result != Codecs::DecodeResult::Ok)
        GRAPHICS_THROW("LoadBitmapFromFile", "Failed to create CGImageRef from CGImageSourceRef");
    // Frees the encoded data before the bitmap is allocated, so the two don't occupy memory
    // together.
    bytes.clear();
    bytes.shrink_to_fit();

    // Files that carry no resolution get 96 dpi on both axes.
    const float dpiX = image.hasResolution ? image.dpiX : 96.0f;
    const float dpiY = image.hasResolution ? image.dpiY : 96.0f;
    std::shared_ptr<Bitmap> bitmap(new Bitmap(Size<int>(image.width, image.height), PixelFormat::ARGB8, dpiX, dpiY));

    // Works in place on the decoded buffer: the bytes 10, 20, 30, 255 become 30, 20, 10, 255.
    std::vector<uint8_t>& pixels = image.rgba;
    if (pixels.empty() || pixels.size() % 4 != 0)
        GRAPHICS_THROW("FixRGB", "Failed to fix RGB for imege");
    // Red, green, blue, alpha bytes become the ARGB8 word's blue, green, red, alpha.
    for (size_t i = 0; i < pixels.size(); i += 4)
        std::swap(pixels[i], pixels[i + 2]);

    // Decoded rows are packed without padding, so stride and row length are equal.
    const int32_t stride = image.width * 4;
    bitmap->CopyFromMemory(nullptr, pixels.data(), stride, stride);
    bitmap->ReleaseAllCaches();
    return bitmap;
}

// Ignores its arguments and throws.
std::shared_ptr<Bitmap> Bitmap::LoadFromMemory(const void*, size_t) {
    GRAPHICS_THROW("LoadFromMemory", "Bitmap::LoadFromMemory - Implement me please");
}

}  // namespace Graphics
