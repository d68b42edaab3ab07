#pragma once

#include <memory>

namespace Graphics {

class GLDevice;

// Anything that lives in the device's GL context.
class GLResource {
public:
    explicit GLResource(std::shared_ptr<GLDevice> device) : device(std::move(device)) {}
    virtual ~GLResource();
    GLResource(const GLResource&) = delete;
    GLResource& operator=(const GLResource&) = delete;

    // True while the GL object behind it exists.
    virtual bool IsResourceValid() const = 0;

    const std::shared_ptr<GLDevice>& GetDevice() const { return device; }

protected:
    std::shared_ptr<GLDevice> device;
};

}  // namespace Graphics
