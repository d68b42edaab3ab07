#pragma once

#include <Graphics/GLResource.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Graphics {

// One compiled and linked program of generated text: the text is compiled
// once behind "#define VERT_SHADER" and once behind "#define FRAG_SHADER".
class GLShader : public GLResource {
public:
    // Throws "Failed to compile a shader" when a stage does not compile or
    // the program does not link. Without names the locations are the
    // program's active uniforms in the GL's order; with them, each named
    // leaf uniform in the given order (-1 for one the compiler dropped).
    GLShader(std::shared_ptr<GLDevice> device, const std::string& text);
    GLShader(std::shared_ptr<GLDevice> device, const std::string& text, const std::vector<std::string>& uniformNames);
    ~GLShader() override;

    std::vector<int32_t> GetUniformLocations() const { return uniformLocations; }
    void SendDeviceData(const std::shared_ptr<GLDevice>& device) const;
    bool IsResourceValid() const override { return program != 0; }
    uint32_t GetProgram() const { return program; }

private:
    void Build(const std::string& text, const std::vector<std::string>* uniformNames);
    void DeleteObjects() noexcept;

    uint32_t vertexShader = 0;
    uint32_t fragmentShader = 0;
    uint32_t program = 0;
    std::vector<int32_t> uniformLocations;
};

extern const char* const vs_header;
extern const char* const fs_header;

}  // namespace Graphics
