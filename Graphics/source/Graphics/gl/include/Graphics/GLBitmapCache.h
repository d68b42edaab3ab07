#pragma once

#include <Graphics/BitmapSource.h>
#include <Graphics/Runtime.h>

#include <cstdint>
#include <memory>

namespace Graphics {

class GLDevice;
class GLTexture;
class GLRenderTexture;

// A bitmap's texture, kept in the bitmap's own cache slots so that it lives
// as long as the bitmap (a change of the bitmap releases it).
class GLTexCacheEntry : public CacheBase {
public:
    explicit GLTexCacheEntry(std::shared_ptr<GLTexture> texture) : texture(std::move(texture)) {}
    ~GLTexCacheEntry() override;
    virtual int32_t GetType() const = 0;
    const std::shared_ptr<GLTexture>& GetTexture() const { return texture; }

private:
    std::shared_ptr<GLTexture> texture;
};

class GLRenderTexCacheEntry : public GLTexCacheEntry {
public:
    using GLTexCacheEntry::GLTexCacheEntry;
    static constexpr int32_t Type = 0;
    int32_t GetType() const override { return Type; }
};

class GLVidMemTexCacheEntry : public GLTexCacheEntry {
public:
    using GLTexCacheEntry::GLTexCacheEntry;
    static constexpr int32_t Type = 1;
    int32_t GetType() const override { return Type; }
};

class GLBitmapCache {
public:
    explicit GLBitmapCache(const std::shared_ptr<GLDevice>& device);

    // Empty when the device is gone; "Texture is too big" beyond the
    // device's largest texture.
    std::shared_ptr<GLTexture> GetTexture(const std::shared_ptr<BitmapSource>& bitmap, bool flag);
    std::shared_ptr<GLRenderTexture> GetRenderTexture(const std::shared_ptr<BitmapSource>& bitmap);

    uint32_t GetToken() const { return token; }
    static PixelFormat::Enum TextureFormat(PixelFormat::Enum bitmapFormat);

private:
    std::weak_ptr<GLDevice> device;
    uint32_t token;
};

}  // namespace Graphics
