// Vertex buffers, uniform tables, drawing states and sampler tables, and
// what of them reaches a program.
#include "GLTestSupport.h"

#include <GL/glew.h>

#include <Graphics/GLSamplerState.h>
#include <Graphics/GLShader.h>
#include <Graphics/GLState.h>
#include <Graphics/GLVertexBuffer.h>

#include <gtest/gtest.h>

using namespace Graphics;
using GLTest::Thrown;

// A strip of n vertices makes n - 2 triangles and none below three, so 3 vertices give 1 and 6
// give 4. One buffer serves all the rows, which also tests Clear: if the vertices piled up, the
// row of 2 would hold 0 + 1 + 2 = 3 and report 1 instead of 0.
TEST(GLVertexBuffer, PrimitiveCountOfTheStrip) {
    GLVertexBuffer buffer(nullptr);
    const std::pair<int, uint32_t> rows[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {6, 4}};
    for (auto [vertices, primitives] : rows) {
        buffer.Clear();
        for (int i = 0; i < vertices; ++i)
            buffer.AddVertex(Point<float>(float(i), 0), 0);
        EXPECT_EQ(primitives, buffer.GetPrimitiveCount()) << vertices;
    }
    EXPECT_TRUE(buffer.IsResourceValid());
    // Two floats for the position and a packed 32-bit colour make 12 bytes, with no room for
    // padding.
    static_assert(sizeof(GLVertexBuffer::Vertex) == 12);
}

TEST(GLVertexBuffer, VertexColoursReachTheProgramAsStraightBytes) {
    GL_TEST_DEVICE(device);
    auto target = GLTest::MakeTexture(device, 8, 8);
    // Cleared to transparent black first, so a pixel that the draw misses reads 0 and fails below.
    target->ColorFill(nullptr, Color(0, 0, 0, 0));
    GLTest::Draw draw;
    draw.key.composition = CompositionKind::BasicFast;
    draw.key.fragments = {ShaderFragment::Transform2D};
    draw.vertex.AppendMatrix(GLTest::PixelsToClip(8, 8));
    draw.color = target;
    draw.vertexColor = Color(1, 0, 0, 1).ToABGR();
    GLTest::Run(device, draw);
    // Words read back with alpha on top, then red, green and blue. Opaque red is therefore
    // 0xFFFF0000; with red and blue swapped on the way it would be 0xFF0000FF.
    for (uint32_t w : GLTest::ReadWords(*target))
        ASSERT_EQ(0xFFFF0000u, w);
    EXPECT_EQ(0u, GLTest::GLErrorsPending());
}

// Shader, vertices, viewport and target are all in place as for a real draw, so the zeros passed
// to Draw are the one reason why the blue fill survives.
TEST(GLDevice, ADrawOfNoPrimitivesDrawsNothing) {
    GL_TEST_DEVICE(device);
    auto target = GLTest::MakeTexture(device, 4, 4);
    target->ColorFill(nullptr, Color(0, 0, 1, 1));
    GLShaderCache::Key key;
    auto shader = device->GetShaderCache()->GetShader(key);
    GLVertexBuffer vertices(device);
    // In strip order these corners form two triangles that cover the whole of clip space, so a
    // draw that did run would reach all 16 pixels.
    for (auto p : {Point<float>(-1, -1), Point<float>(1, -1), Point<float>(-1, 1), Point<float>(1, 1)})
        vertices.AddVertex(p, 0xFFFFFFFFu);
    shader->SendDeviceData(device);
    vertices.SendDeviceData();
    glViewport(0, 0, 4, 4);
    // Draw throws when no target is set, so one has to be attached before the call.
    device->SetRenderTarget(0, target->GetGLTexture());
    device->Draw(0, 0);
    device->RemoveRenderTarget(0);
    glUseProgram(0);
    for (uint32_t w : GLTest::ReadWords(*target))
        ASSERT_EQ(0xFF0000FFu, w);
    EXPECT_EQ(0u, GLTest::GLErrorsPending());
}

// The first half needs no GL: it checks what each Append call stores. The second half uploads
// entries to a linked program and reads them back with glGetUniform.
TEST(GLUniformTable, EntriesAndWhatTheyUpload) {
    GLUniformTable table;
    table.AppendFloat(0.25f);
    table.AppendColor(Color(0.1f, 0.2f, 0.3f, 0.4f));
    table.AppendMatrix(Matrix(1, 2, 3, 4, 5, 6));
    table.AppendSampler(3);
    ASSERT_EQ(4u, table.GetNumEntries());
    // An entry always has six floats. Kinds that need fewer leave the rest at zero, and a sampler
    // keeps its unit number as a float, here 3.
    const float expected[4][6] = {
        {0.25f, 0, 0, 0, 0, 0}, {0.1f, 0.2f, 0.3f, 0.4f, 0, 0}, {1, 2, 3, 4, 5, 6}, {3, 0, 0, 0, 0, 0}};
    for (uint32_t i = 0; i < 4; ++i) {
        // One entry of each kind was appended in the order of the type numbers, so the type equals
        // the index: 0 float, 1 colour, 2 matrix, 3 sampler.
        EXPECT_EQ(int32_t(i == 0 ? 0 : i == 1 ? 1 : i == 2 ? 2 : 3), table.GetEntry(i).type);
        for (int v = 0; v < 6; ++v)
            EXPECT_EQ(expected[i][v], table.GetEntry(i).values[v]) << i << " " << v;
    }
    EXPECT_THROW(table.GetEntry(4), std::out_of_range);

    GL_TEST_DEVICE(device);
    // A sampler and a matrix of a real program: BasicComposition's.
    GLShaderCache::Key key;
    key.composition = CompositionKind::Basic;
    auto shader = device->GetShaderCache()->GetShader(key);
    const auto locations = shader->GetUniformLocations();
    ASSERT_EQ(2u, locations.size());
    // glUniform calls act on the program in use, so the shader has to be sent before Upload;
    // otherwise the values would not arrive in the program that is read below.
    shader->SendDeviceData(device);
    GLUniformTable uploads;
    uploads.AppendMatrix(Matrix());
    uploads.AppendSampler(3);
    GLUniformTable::Upload(uploads.GetEntry(0), locations[0]);
    GLUniformTable::Upload(uploads.GetEntry(1), locations[1]);
    // The six stored values reach the program as a 3x3 matrix, hence nine floats.
    GLfloat m[9] = {};
    glGetUniformfv(shader->GetProgram(), locations[0], m);
    const GLfloat identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(identity[i], m[i]) << i;
    // Starts at -1, so a query that writes nothing cannot pass for a unit.
    GLint unit = -1;
    glGetUniformiv(shader->GetProgram(), locations[1], &unit);
    EXPECT_EQ(3, unit);
    // A matrix goes column by column: (a, b, 0), (c, d, 0), (e, f, 1).
    GLUniformTable::Upload(table.GetEntry(2), locations[0]);
    // The identity reads the same when transposed, so it cannot show a wrong order. The values 1
    // to 6 can: a transposed upload would read 1, 3, 5, 2, 4, 6, 0, 0, 1.
    glGetUniformfv(shader->GetProgram(), locations[0], m);
    const GLfloat columns[9] = {1, 2, 0, 3, 4, 0, 5, 6, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(columns[i], m[i]) << i;
    glUseProgram(0);
    EXPECT_EQ(0u, GLTest::GLErrorsPending());
}

TEST(GLState, NewValuesClonesAndTheClipMatrix) {
    GLState state(nullptr);
    EXPECT_EQ(BlendMode::Normal, state.blendMode);
    EXPECT_TRUE(state.transform.IsIdentity());
    EXPECT_EQ(InterpolationMode::Nearest, state.interpolationMode);
    EXPECT_TRUE(state.strokeAdjustment);
    EXPECT_FALSE(state.clipping);
    EXPECT_FALSE(state.opacityMask);
    EXPECT_FALSE(state.shapeMask);

    // Masks are shared, not copied; the pointers are never dereferenced.
    auto owner = std::make_shared<int>(0);
    std::shared_ptr<GLMaskSource> opacity(owner, reinterpret_cast<GLMaskSource*>(owner.get()));
    // One int further on than the opacity pointer: shared pointers compare by address, so a clone
    // that swapped the two masks would fail.
    std::shared_ptr<GLMaskSource> shape(owner, reinterpret_cast<GLMaskSource*>(owner.get() + 1));
    // The values set from here on differ from the defaults checked above, so a clone that was
    // merely a new state would not match.
    state.blendMode = BlendMode::Screen;
    state.transform = Matrix(1, 0, 0, 1, 10, 0);
    state.interpolationMode = InterpolationMode::Linear;
    state.strokeAdjustment = false;
    state.opacityMask = opacity;
    state.shapeMask = shape;
    auto clone = state.Clone();
    EXPECT_EQ(BlendMode::Screen, clone->blendMode);
    EXPECT_EQ(state.transform, clone->transform);
    EXPECT_EQ(InterpolationMode::Linear, clone->interpolationMode);
    EXPECT_FALSE(clone->strokeAdjustment);
    EXPECT_EQ(opacity, clone->opacityMask);
    EXPECT_EQ(shape, clone->shapeMask);
    // The clone has a transform of its own; resetting it must leave the original's translation by
    // 10 alone.
    clone->transform = Matrix();
    EXPECT_EQ(Matrix(1, 0, 0, 1, 10, 0), state.transform);

    // The state's translation first, then the given scaling.
    EXPECT_EQ(Matrix(2, 0, 0, 2, 20, 0), state.ClipMatrix(Matrix(2, 0, 0, 2, 0, 0)));
    // Six different values make the order visible. The first element is 1 * 7 + 2 * 9 = 25 with
    // the state's transform first, and would be 7 * 1 + 8 * 3 = 31 the other way round.
    state.transform = Matrix(1, 2, 3, 4, 5, 6);
    const Matrix m(7, 8, 9, 10, 11, 12);
    EXPECT_EQ(state.transform.Then(m), state.ClipMatrix(m));
}

namespace {

// Returns 0 when nothing is bound, which is why the variable starts at -1. The unit asked about
// stays active, so callers go back to unit 0 when they are done.
GLint BoundOn(uint32_t unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    return bound;
}

// Binds the texture on unit 0 and leaves that unit empty, so what a table bound there has to be
// checked before this is called.
GLint Parameter(GLuint texture, GLenum name) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

}  // namespace

// The table has as many slots as the device has units. Sending it must make the units match the
// slots, which includes unbinding where a slot is empty.
TEST(GLSamplerState, SlotsBindUnbindAndRefuseTheCount) {
    GL_TEST_DEVICE(device);
    const uint32_t count = device->GetMaxSamplersCount();
    GLSamplerState table(count);
    EXPECT_EQ(count, table.GetCount());
    auto texture = GLTest::MakeTexture(device, 2, 2);
    // Every unit bound, then a fresh table unbinds them all.
    for (uint32_t i = 0; i < count; ++i)
        device->SetTexture(i, texture->GetGLTexture());
    table.SendDeviceData(device);
    for (uint32_t i = 0; i < count; ++i)
        ASSERT_EQ(0, BoundOn(i)) << i;

    // The last valid index is count - 1. Wrap and Mirror differ so that swapped S and T directions
    // would show.
    table.SetTexture(count - 1, texture, ExtendMode::Wrap, ExtendMode::Mirror, InterpolationMode::HighQuality);
    auto log = GLTest::LogCapture::Attach();
    EXPECT_EQ("Sampler index is out of range",
              Thrown([&] { table.SetTexture(count, texture, ExtendMode::Clamp, ExtendMode::Clamp,
                                            InterpolationMode::Nearest); }));
    log->Detach();
    ASSERT_EQ(1u, log->Records().size());
    EXPECT_EQ(0u, log->Records()[0].find("Exception in SetTexture ("));
    // The refused call must not have touched another slot. Only the last one is filled, and the
    // loop stops just before it.
    for (uint32_t i = 0; i + 1 < count; ++i)
        EXPECT_FALSE(table.GetSampler(i).texture);
    EXPECT_EQ(texture, table.GetSampler(count - 1).texture);

    table.SendDeviceData(device);
    EXPECT_EQ(GLint(texture->GetGLTexture()), BoundOn(count - 1));
    // High quality filters like linear.
    EXPECT_EQ(GL_LINEAR, Parameter(texture->GetGLTexture(), GL_TEXTURE_MIN_FILTER));
    EXPECT_EQ(GL_LINEAR, Parameter(texture->GetGLTexture(), GL_TEXTURE_MAG_FILTER));
    EXPECT_EQ(GL_REPEAT, Parameter(texture->GetGLTexture(), GL_TEXTURE_WRAP_S));
    EXPECT_EQ(GL_MIRRORED_REPEAT, Parameter(texture->GetGLTexture(), GL_TEXTURE_WRAP_T));

    // An extend mode outside the table clamps.
    auto other = GLTest::MakeTexture(device, 2, 2);
    table.SetTexture(0, other, ExtendMode::Enum(7), ExtendMode::Enum(-1), InterpolationMode::Enum(9));
    table.SendDeviceData(device);
    EXPECT_EQ(GL_NEAREST, Parameter(other->GetGLTexture(), GL_TEXTURE_MIN_FILTER));
    EXPECT_EQ(GL_CLAMP_TO_EDGE, Parameter(other->GetGLTexture(), GL_TEXTURE_WRAP_S));
    EXPECT_EQ(GL_CLAMP_TO_EDGE, Parameter(other->GetGLTexture(), GL_TEXTURE_WRAP_T));

    // The filled slot held one reference to the texture, so Clear lowers the count by exactly one.
    // For the other texture only the local pointer remains. The number of slots stays as it was.
    const long held = texture.use_count();
    table.Clear();
    EXPECT_EQ(held - 1, texture.use_count());
    EXPECT_EQ(1, other.use_count());
    EXPECT_EQ(count, table.GetCount());
    table.SendDeviceData(device);
    for (uint32_t i = 0; i < count; ++i)
        ASSERT_EQ(0, BoundOn(i)) << i;
    // The loop left the last unit active, and later glBindTexture calls would act on that one.
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(0u, GLTest::GLErrorsPending());
}
