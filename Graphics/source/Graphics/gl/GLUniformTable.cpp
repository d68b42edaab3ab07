/*
 * Records uniform values as typed entries of floats, and sends one entry to a given location
 * later. Upload sets the uniform of the program in use, so the right program must be current by
 * then.
 */
#include <GL/glew.h>

#include <Graphics/GLUniformTable.h>

namespace Graphics {

void GLUniformTable::AppendFloat(float v) {
    Entry e;
    e.type = Type::Float;
    e.values[0] = v;
    entries.push_back(e);
}

void GLUniformTable::AppendColor(const Color& color) {
    Entry e;
    e.type = Type::Color;
    e.values[0] = color.r;
    e.values[1] = color.g;
    e.values[2] = color.b;
    e.values[3] = color.a;
    entries.push_back(e);
}

void GLUniformTable::AppendMatrix(const Matrix& m) {
    Entry e;
    e.type = Type::Matrix;
    e.values[0] = m.m11;
    e.values[1] = m.m12;
    e.values[2] = m.m21;
    e.values[3] = m.m22;
    e.values[4] = m.dx;
    e.values[5] = m.dy;
    entries.push_back(e);
}

void GLUniformTable::AppendSampler(int32_t unit) {
    Entry e;
    e.type = Type::Sampler;
    // Small unit numbers are exact as floats, so the cast back in Upload yields the same unit.
    e.values[0] = float(unit);
    entries.push_back(e);
}

void GLUniformTable::Upload(const Entry& e, int32_t location) {
    const float* v = e.values;
    switch (e.type) {
    case Type::Float:
        glUniform1f(location, v[0]);
        break;
    case Type::Color:
        glUniform4f(location, v[0], v[1], v[2], v[3]);
        break;
    case Type::Matrix: {
        // Laid out column by column: x becomes m11 * x + m21 * y + dx, so dx and dy are found in
        // the shader's transform[2].
        const GLfloat columns[9] = {v[0], v[1], 0.0f, v[2], v[3], 0.0f, v[4], v[5], 1.0f};
        glUniformMatrix3fv(location, 1, GL_FALSE, columns);
        break;
    }
    case Type::Sampler:
        glUniform1i(location, GLint(v[0]));
        break;
    default:
        break;
    }
}

}  // namespace Graphics
