#pragma once

#include <Graphics/PixelFormat.h>
#include <Graphics/Types.h>

#include <cstdint>
#include <vector>

namespace Graphics {

// The values of one draw's shader constants, in the order the generated
// program declares them.
class GLUniformTable {
public:
    struct Type {
        enum Enum : int32_t { Float = 0, Color = 1, Matrix = 2, Sampler = 3 };
    };
    struct Entry {
        int32_t type = Type::Float;
        float values[6] = {0, 0, 0, 0, 0, 0};
    };

    void AppendFloat(float v);
    void AppendColor(const Color& color);
    void AppendMatrix(const Matrix& matrix);
    void AppendSampler(int32_t unit);

    uint32_t GetNumEntries() const { return uint32_t(entries.size()); }
    Entry GetEntry(uint32_t index) const { return entries.at(index); }

    // Uploads an entry to a location of the current program: a float, a
    // vec4, a mat3 with columns (a, b, 0), (c, d, 0), (e, f, 1), a sampler's
    // unit.
    static void Upload(const Entry& entry, int32_t location);

private:
    std::vector<Entry> entries;
};

}  // namespace Graphics
