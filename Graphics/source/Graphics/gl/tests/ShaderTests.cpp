// The fragment library, the generated text (identifiers, declarations and
// calls in order), and compiling, linking and caching the programs.
#include "GLTestSupport.h"

#include <GL/glew.h>

#include <Graphics/GLShader.h>
#include <Graphics/GLShaderBuilder.h>
#include <Graphics/GLShaderCache.h>
#include <Graphics/GLVertexBuffer.h>
#include <Graphics/ShaderFragments.h>

#include <gtest/gtest.h>

#include <sstream>

using namespace Graphics;
using GLTest::Thrown;

namespace {

// The text's lines, leading and trailing spaces removed, that begin with
// one of the prefixes, in text order.
std::vector<std::string> Lines(const std::string& text, std::initializer_list<const char*> prefixes) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Only spaces are trimmed, so a tab before the text would stay and keep a prefix from
        // matching.
        const size_t first = line.find_first_not_of(' ');
        // A line of nothing but spaces gives npos, and substr would throw on that start.
        if (first == std::string::npos)
            continue;
        line = line.substr(first, line.find_last_not_of(' ') - first + 1);
        for (const char* p : prefixes)
            if (line.compare(0, std::char_traits<char>::length(p), p) == 0) {
                found.push_back(line);
                // One match is enough; without the break a line that fits two prefixes would be
                // listed twice.
                break;
            }
    }
    return found;
}

// The lines inside the constant structures.
std::vector<std::string> Members(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream in(text);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        // The brace in the search matters: "struct VSConstData {" opens a block, while "struct
        // PSOutput {" does not, so the outputs stay out of the result. The aggregate structures
        // match as well, which is why their "constants_..." members are part of the expected
        // lists.
        if (line.compare(0, 7, "struct ") == 0 && line.find("ConstData {") != std::string::npos) {
            inside = true;
        } else if (line == "};") {
            inside = false;
        } else if (inside) {
            // This expects text on each line inside a structure. An empty line would give npos and
            // make substr throw, so the generator must not put blank lines between members.
            found.push_back(line.substr(line.find_first_not_of(' ')));
        }
    }
    return found;
}

// Definitions "void VS_..." up to the parameter list.
std::vector<std::string> Functions(const std::string& text) {
    std::vector<std::string> found;
    // The cut keeps the opening parenthesis, so "void VS_BC_0(" cannot be confused with a longer
    // name such as "void VS_BC_01(". Calls are left out because they do not begin with "void".
    for (const std::string& line : Lines(text, {"void VS_", "void PS_"}))
        found.push_back(line.substr(0, line.find('(') + 1));
    return found;
}

// Each call uses a fresh builder, so no fragment or mode carries over between texts. The list
// holds plain integers, which lets a test pass either enumerators or raw numbers such as 2 and 4.
std::string Generate(int32_t composition, BlendMode::Enum mode, std::initializer_list<int32_t> list) {
    GLShaderBuilder builder;
    builder.SetComposition(composition);
    builder.SetBlendMode(mode);
    // The order of these calls decides the numbers in the identifiers: the first fragment gets
    // suffix 0, and the composition takes the number after the last one.
    for (int32_t f : list)
        builder.AddFragment(ShaderFragment::Enum(f));
    return builder.Generate();
}

using Strings = std::vector<std::string>;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// The lookups take plain integers and must answer null outside their tables: the 18 fragments are
// 0 to 17, the 8 compositions 0 to 7 and the 16 blend functions 0 to 15. A negative index is tried
// for the fragments as well.
TEST(ShaderFragments, TablesAndTheirShapes) {
    for (int32_t i = 0; i < 18; ++i)
        EXPECT_TRUE(GetShaderFragment(i)) << i;
    EXPECT_FALSE(GetShaderFragment(18));
    EXPECT_FALSE(GetShaderFragment(-1));
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_TRUE(GetCompositionFragment(i)) << i;
    EXPECT_FALSE(GetCompositionFragment(8));
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_TRUE(GetBlendFunction(i)) << i;
    EXPECT_FALSE(GetBlendFunction(16));
    // Blend functions are looked up by the mode's number, so these two neighbours are pinned;
    // swapping them would silently exchange the two blends.
    EXPECT_EQ(6, int32_t(BlendMode::ColorBurn));
    EXPECT_EQ(7, int32_t(BlendMode::ColorDodge));
    // A descriptor may lack one of its halves, and code that walks the fragments has to check for
    // null. Solid colour works in the pixel stage alone, the transform in the vertex stage alone.
    EXPECT_STREQ("SC", GetShaderFragment(ShaderFragment::SolidColor)->name);
    EXPECT_FALSE(GetShaderFragment(ShaderFragment::SolidColor)->vertexPart);
    EXPECT_STREQ("T2D", GetShaderFragment(ShaderFragment::Transform2D)->name);
    EXPECT_FALSE(GetShaderFragment(ShaderFragment::Transform2D)->pixelPart);
    // The fast composition has a pixel part without constants and no vertex part. The edge cases
    // below rely on this to get a text with no uniforms at all.
    const ShaderFragmentDescriptor* fast = GetCompositionFragment(CompositionKind::BasicFast);
    EXPECT_STREQ("BasicFastComposition", fast->name);
    EXPECT_FALSE(fast->vertexPart);
    EXPECT_EQ(0, fast->pixelPart->constantCount);
    EXPECT_STREQ("IsolatedKnockoutLayerComposition", GetCompositionFragment(7)->name);
    // The fragment names are checked at 9 and at 17, the last index, so an entry inserted or
    // dropped in between shifts a name and fails here.
    EXPECT_STREQ("BOLumP", GetShaderFragment(9)->name);
    EXPECT_STREQ("BSILumP", GetShaderFragment(17)->name);
}

// With one fragment in the list, the bitmap is number 0 and the composition number 1. Declarations
// put the composition first, but calls run the other way: the fragment must fill color before the
// composition reads it.
TEST(GLShaderBuilder, TheExampleGivesItsIdentifiersDeclarationsAndCallsInOrder) {
    const std::string text = Generate(CompositionKind::Basic, BlendMode::Normal, {ShaderFragment::BitmapColor});
    EXPECT_EQ((Strings{"struct BasicComposition_VSConstData {", "struct BC_VSConstData {", "struct VSConstData {",
                       "struct BasicComposition_PSConstData {", "struct BC_PSConstData {", "struct PSConstData {",
                       "struct PSOutput {"}),
              Lines(text, {"struct "}));
    // The members come in text order, vertex stage first. The two leaf structures are followed by
    // the aggregate that holds one instance of each, and the pixel stage then repeats the pattern.
    EXPECT_EQ((Strings{"mat3 Cb_transform;", "mat3 transform;",
                       "BasicComposition_VSConstData constants_BasicComposition_1;", "BC_VSConstData constants_BC_0;", "sampler2D Cb_sampler;", "sampler2D bitmap;",
                       "BasicComposition_PSConstData constants_BasicComposition_1;", "BC_PSConstData constants_BC_0;"}),
              Members(text));
    EXPECT_EQ((Strings{"uniform VSConstData vsData;", "uniform PSConstData psData;"}), Lines(text, {"uniform "}));
    // The TEXCOORD numbers are handed out in declaration order, not by fragment number, so the
    // composition's uv gets 0 and the bitmap's gets 1.
    EXPECT_EQ((Strings{"varying vec4 vsOutput_color; // COLOR0", "varying vec2 vsOutput_uv_1_2; // TEXCOORD0",
                       "varying vec2 vsOutput_uv_0_2; // TEXCOORD1"}),
              Lines(text, {"varying "}));
    EXPECT_EQ((Strings{"void VS_BasicComposition_1(", "void VS_BC_0(", "void PS_BasicComposition_1(", "void PS_BC_0("}),
              Functions(text));
    // The last number in a uv name is the parameter's position in its function. In VS_BC_0 the uv
    // is the third argument, hence uv_0_2; in PS_BC_0 it is the first, hence uv_0_0.
    EXPECT_EQ((Strings{"VS_BC_0(position, vsData.constants_BC_0, vsOutput_uv_0_2);",
                       "VS_BasicComposition_1(position, vsData.constants_BasicComposition_1, vsOutput_uv_1_2);",
                       "PS_BC_0(uv_0_0, psData.constants_BC_0, color);",
                       "PS_BasicComposition_1(color, shape, uv_1_2, psData.constants_BasicComposition_1, psOutput);"}),
              Lines(text, {"VS_", "PS_"}));
    // These lines join the stages. The vertex and pixel functions may hold the same uv at
    // different positions, so vsOutput_uv_0_2 is copied to uv_0_0, while for the composition both
    // happen to be position 2.
    EXPECT_EQ((Strings{"vec2 uv_1_2 = vsOutput_uv_1_2;", "vec2 uv_0_0 = vsOutput_uv_0_2;"}),
              Lines(text, {"vec2 uv_"}));
    EXPECT_EQ((Strings{"gl_FragData[0] = psOutput.color;"}), Lines(text, {"gl_FragData"}));
    // Normal blending returns the source colour and needs none of these helpers. The luminosity
    // and saturation functions are still present in its text, as checked below.
    EXPECT_FALSE(Has(text, "ClipColor"));
    EXPECT_FALSE(Has(text, "SetLum"));
    EXPECT_FALSE(Has(text, "SetSat"));
    EXPECT_TRUE(Has(text, "\nvec3 Blend(vec3 cb, vec3 cs) {\n  return cs;\n}\n"));
    EXPECT_TRUE(Has(text, g_LuminosityFunction));
    EXPECT_TRUE(Has(text, g_SaturationFunction));

    GLShaderBuilder builder;
    builder.SetComposition(CompositionKind::Basic);
    builder.AddFragment(ShaderFragment::BitmapColor);
    // The names are asked for before this builder has generated anything, so they come from the
    // fragment list and not from a finished text. Each is a full path to a leaf member, because GL
    // has no location for a whole structure.
    EXPECT_EQ((Strings{"vsData.constants_BasicComposition_1.Cb_transform", "vsData.constants_BC_0.transform",
                       "psData.constants_BasicComposition_1.Cb_sampler", "psData.constants_BC_0.bitmap"}),
              builder.GetUniformNames());
    // Generating again starts from an empty text.
    EXPECT_EQ(builder.Generate(), builder.Generate());
}

// These cases cover the empty list, repeated fragments, list order, the helpers each blend mode
// pulls in, and the second render target.
TEST(GLShaderBuilder, EdgeCasesOfTheGeneratedText) {
    // An empty list with the fast composition.
    const std::string empty = Generate(CompositionKind::BasicFast, BlendMode::Normal, {});
    // Nothing here has constants, so the structures and the uniforms that would hold them must
    // both disappear; GLSL does not allow an empty structure.
    EXPECT_FALSE(Has(empty, "ConstData"));
    EXPECT_FALSE(Has(empty, "uniform"));
    EXPECT_EQ((Strings{"varying vec4 vsOutput_color; // COLOR0"}), Lines(empty, {"varying "}));
    // With no fragments before it, the composition takes number 0.
    EXPECT_EQ((Strings{"void PS_BasicFastComposition_0("}), Functions(empty));
    EXPECT_EQ((Strings{"PS_BasicFastComposition_0(color, shape, psOutput);"}), Lines(empty, {"VS_", "PS_"}));

    // A fragment twice: one structure, two members, two varyings.
    const std::string twice = Generate(CompositionKind::BasicFast, BlendMode::Normal, {2, 2});
    // Declaring BC_VSConstData a second time would be a redefinition error in GLSL, so the type is
    // written once however often the fragment is used.
    EXPECT_EQ((Strings{"struct BC_VSConstData {", "struct VSConstData {", "struct BC_PSConstData {",
                       "struct PSConstData {", "struct PSOutput {"}),
              Lines(twice, {"struct "}));
    // Each use still has its own member, so two bitmaps can have different constants.
    EXPECT_EQ((Strings{"BC_PSConstData constants_BC_0;", "BC_PSConstData constants_BC_1;"}),
              Lines(twice, {"BC_PSConstData "}));
    EXPECT_EQ((Strings{"varying vec4 vsOutput_color; // COLOR0", "varying vec2 vsOutput_uv_0_2; // TEXCOORD0",
                       "varying vec2 vsOutput_uv_1_2; // TEXCOORD1"}),
              Lines(twice, {"varying "}));

    // Structures follow the library's order, members the list's.
    const std::string forward = Generate(CompositionKind::BasicFast, BlendMode::Normal, {4, 2});
    const std::string backward = Generate(CompositionKind::BasicFast, BlendMode::Normal, {2, 4});
    // Fragment 2 is BC and 4 is SO. Both lists contain the same set, so their type declarations
    // must be identical, whichever comes first in the list.
    EXPECT_EQ(Lines(forward, {"struct "}), Lines(backward, {"struct "}));
    EXPECT_EQ((Strings{"struct BC_PSConstData {", "struct SO_PSConstData {"}),
              Lines(forward, {"struct BC_PS", "struct SO_PS"}));
    // The suffix follows the position in the list and not the fragment: SO is number 0 here and
    // number 1 in the reversed list.
    EXPECT_EQ((Strings{"PS_SO_0(psData.constants_SO_0, color);", "PS_BC_1(uv_1_0, psData.constants_BC_1, color);"}),
              Lines(forward, {"PS_SO_", "PS_BC_"}));
    EXPECT_EQ((Strings{"PS_BC_0(uv_0_0, psData.constants_BC_0, color);", "PS_SO_1(psData.constants_SO_1, color);"}),
              Lines(backward, {"PS_SO_", "PS_BC_"}));

    // Common functions by blend mode.
    struct Row {
        BlendMode::Enum mode;
        // ClipColor and SetLum are expected together, so one flag covers both.
        bool clipAndLum;
        // SetSat has a flag of its own because Color and Luminosity use the other two helpers
        // without it.
        bool sat;
    } rows[] = {{BlendMode::Hue, true, true},
                {BlendMode::Saturation, true, true},
                {BlendMode::Color, true, false},
                {BlendMode::Luminosity, true, false},
                {BlendMode::Exclusion, false, false}};
    for (const Row& r : rows) {
        const std::string text = Generate(CompositionKind::Basic, r.mode, {});
        // The searches use whole signatures, so a mere call of a helper does not count as its
        // definition.
        EXPECT_EQ(r.clipAndLum, Has(text, "vec3 ClipColor(vec3 c)")) << r.mode;
        EXPECT_EQ(r.clipAndLum, Has(text, "vec3 SetLum(vec3 c, float l)")) << r.mode;
        EXPECT_EQ(r.sat, Has(text, "vec3 SetSat(vec3 c, float s)")) << r.mode;
    }

    // Layer compositions write the shape.
    const std::string layer = Generate(CompositionKind::Layer, BlendMode::Normal, {});
    // The leading line break and two spaces pin the complete start of the line, so the member
    // cannot be found inside a longer declaration.
    EXPECT_TRUE(Has(layer, "\n  vec4 shape; // COLOR1"));
    EXPECT_TRUE(Has(layer, "\n  gl_FragData[1] = psOutput.shape;"));
    const std::string result = Generate(CompositionKind::IsolatedLayerResult, BlendMode::Normal, {});
    // A layer's result goes to the first target alone. The shape member and its write to
    // gl_FragData[1] have to go together, since either one without the other is wrong or useless.
    EXPECT_FALSE(Has(result, "COLOR1"));
    EXPECT_FALSE(Has(result, "gl_FragData[1]"));
}

// The fields are compared in turn, and a later one counts only when the earlier ones are equal.
TEST(GLShaderCache, KeysOrderByCompositionModeThenFragments) {
    using Key = GLShaderCache::Key;
    const Key a{1, BlendMode::Normal, {ShaderFragment::BitmapColor}};
    const Key b{1, BlendMode::Normal, {ShaderFragment::BitmapColor, ShaderFragment::SolidOpacity}};
    const Key c{0, BlendMode::Luminosity, {ShaderFragment::BitmapShapeInvLuminosityPremultiply}};
    // When one list is the start of the other, the shorter list comes first.
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    // Composition 0 sorts before 1 even though this key has the greater blend mode and fragment.
    EXPECT_TRUE(c < a);
    EXPECT_FALSE(a < c);
    // An ordered container needs a strict order, in which a key is not less than itself.
    EXPECT_FALSE(a < a);
    const Key d{1, BlendMode::Multiply, {}};
    // The mode outranks the list: Normal with one fragment still comes before Multiply with none.
    EXPECT_TRUE(a < d);
}

// The text hook runs once for each program compiled, so its count tells a stored program from a
// new one.
TEST(GLShaderCache, OneProgramPerKeyCompiledOnce) {
    GL_TEST_DEVICE(device);
    auto cache = device->GetShaderCache();
    int compiled = 0;
    // The hook outlives this scope and refers to a local counter, so it has to be cleared before
    // the test returns.
    GLShaderCache::SetTextHook([&](std::string&) { ++compiled; });
    // The count of 1 below depends on no earlier request to this cache having used the same key.
    const GLShaderCache::Key key{CompositionKind::Basic, BlendMode::Screen,
                                 {ShaderFragment::Transform2D, ShaderFragment::SolidColor}};
    auto first = cache->GetShader(key);
    auto second = cache->GetShader(key);
    EXPECT_EQ(first, second);
    EXPECT_EQ(1, compiled);
    EXPECT_TRUE(first->IsResourceValid());
    // The list is not sorted before the lookup. The same two fragments in another order make
    // another text, and so another key and program.
    const GLShaderCache::Key swapped{CompositionKind::Basic, BlendMode::Screen,
                                     {ShaderFragment::SolidColor, ShaderFragment::Transform2D}};
    EXPECT_NE(first, cache->GetShader(swapped));
    EXPECT_EQ(2, compiled);
    GLShaderCache::SetTextHook({});
}

TEST(GLShaderCache, ATextThatDoesNotCompileIsNotStored) {
    GL_TEST_DEVICE(device);
    auto cache = device->GetShaderCache();
    const size_t before = cache->GetShaderCount();
    // The added line stands after the last #endif, so both stages see it and neither can compile.
    GLShaderCache::SetTextHook([](std::string& text) { text += "\nthis is not GLSL\n"; });
    // This key must be new to the cache; a stored program would be returned without running the
    // hook.
    const GLShaderCache::Key key{CompositionKind::LayerResult, BlendMode::Darken, {ShaderFragment::SolidShape}};
    auto log = GLTest::LogCapture::Attach();
    EXPECT_EQ("Failed to compile a shader", Thrown([&] { cache->GetShader(key); }));
    log->Detach();
    // The hook is cleared before the retry, which must compile the unchanged text.
    GLShaderCache::SetTextHook({});
    // One record although both stages are broken: the first failure throws and ends the attempt.
    ASSERT_EQ(1u, log->Records().size());
    // A find result of 0 means the record begins with this text; the rest of it is not compared.
    EXPECT_EQ(0u, log->Records()[0].find("Exception in _CompileShader ("));
    // A failed attempt must not leave an empty entry, or the next request would find that instead
    // of compiling.
    EXPECT_EQ(before, cache->GetShaderCount());
    // The next request tries again.
    EXPECT_TRUE(cache->GetShader(key));
    EXPECT_EQ(before + 1, cache->GetShaderCount());
    EXPECT_EQ(0u, GLTest::GLErrorsPending());
}

TEST(GLShader, AProgramThatDoesNotLinkFails) {
    GL_TEST_DEVICE(device);
    // Both stages compile; the varying's two types do not link.
    const std::string text =
        "#ifdef VERT_SHADER\nvarying vec2 v;\nvoid main() {\n  v = vec2(0.0);\n  gl_Position = vec4(0.0);\n}\n"
        "#endif\n#ifdef FRAG_SHADER\nvarying vec4 v;\nvoid main() {\n  gl_FragData[0] = v;\n}\n#endif\n";
    auto log = GLTest::LogCapture::Attach();
    // Linking fails with the same message as compiling. The function named in the log record is
    // what tells the two apart.
    EXPECT_EQ("Failed to compile a shader", Thrown([&] { GLShader shader(device, text); }));
    log->Detach();
    ASSERT_EQ(1u, log->Records().size());
    EXPECT_EQ(0u, log->Records()[0].find("Exception in _LinkProgram ("));
    // GL keeps error flags until they are read, so one left here would show up in a later,
    // unrelated check.
    EXPECT_EQ(0u, GLTest::GLErrorsPending());
}

TEST(GLShader, ActiveUniformsOrLeafNamesGiveTheLocations) {
    GL_TEST_DEVICE(device);
    GLShaderBuilder builder;
    builder.SetComposition(CompositionKind::Layer);
    for (auto f : {ShaderFragment::Transform2D, ShaderFragment::SolidColor, ShaderFragment::BitmapColorPremultiply,
                   ShaderFragment::SolidOpacity})
        builder.AddFragment(f);
    const std::string text = builder.Generate();
    const auto names = builder.GetUniformNames();
    // Given names, the shader returns one location per name in the same order, which lets a caller
    // pair them by index.
    GLShader byName(device, text, names);
    const auto locations = byName.GetUniformLocations();
    ASSERT_EQ(names.size(), locations.size());
    for (size_t i = 0; i < names.size(); ++i) {
        // GL answers -1 for a uniform the linker removed, so this also proves that each declared
        // constant is really used.
        EXPECT_NE(-1, locations[i]) << names[i];
        EXPECT_EQ(glGetUniformLocation(byName.GetProgram(), names[i].c_str()), locations[i]);
    }
    GLShader active(device, text);
    // Without names the shader asks the program for its active uniforms. Equal counts mean that
    // the builder's list misses none and has none too many.
    EXPECT_EQ(names.size(), active.GetUniformLocations().size());
}

// Every key the pipelines form: each composition and blend mode with no
// fragment, a plain fill, a masked bitmap and the longest list, every mask
// and the clip's shape repeated.
TEST(GLShaderCache, EveryKeyThePipelinesFormCompilesAndLinks) {
    GL_TEST_DEVICE(device);
    using F = ShaderFragment;
    // The last list has 18 entries and repeats BitmapShapeAlpha at positions 11 and 17, so the
    // same function body appears with two suffixes and the composition becomes number 18.
    const std::vector<std::vector<ShaderFragment::Enum>> lists = {
        {},
        {F::Transform2D, F::SolidColor},
        {F::Transform2D, F::SolidColor, F::BitmapColorPremultiply, F::SolidOpacity, F::BitmapOpacityLuminosity,
         F::SolidShape, F::BitmapShapeAlpha},
        {F::Transform2D, F::SolidColor, F::BitmapColor, F::SolidOpacity, F::BitmapOpacityAlpha,
         F::BitmapOpacityInvAlpha, F::BitmapOpacityLuminosity, F::BitmapOpacityInvLuminosity,
         F::BitmapOpacityLuminosityPremultiply, F::BitmapOpacityInvLuminosityPremultiply, F::SolidShape,
         F::BitmapShapeAlpha, F::BitmapShapeInvAlpha, F::BitmapShapeLuminosity, F::BitmapShapeInvLuminosity,
         F::BitmapShapeLuminosityPremultiply, F::BitmapShapeInvLuminosityPremultiply, F::BitmapShapeAlpha},
    };
    auto cache = device->GetShaderCache();
    // Each composition is built with 16 modes and 4 lists, which makes 64 programs.
    for (int32_t composition = 0; composition < CompositionKind::Count; ++composition)
        for (int32_t mode = 0; mode < 16; ++mode)
            for (const auto& list : lists) {
                const GLShaderCache::Key key{composition, BlendMode::Enum(mode), list};
                // The pointer is declared outside the lambda so that the program survives Thrown
                // and its locations can be checked.
                std::shared_ptr<GLShader> shader;
                EXPECT_EQ("", Thrown([&] { shader = cache->CreateNewShader(key); }))
                    << composition << " " << mode << " " << list.size();
                ASSERT_TRUE(shader);
                for (int32_t location : shader->GetUniformLocations())
                    EXPECT_NE(-1, location) << composition << " " << mode << " " << list.size();
            }
    EXPECT_EQ(0u, GLTest::GLErrorsPending());
}

TEST(ShaderFragments, SetSatKeepsTheOrderOfTheComponents) {
    GL_TEST_DEVICE(device);
    // There is no line break after FRAG_SHADER, so g_SetSatFunction has to begin with one;
    // otherwise its first line would become part of the directive.
    const std::string text = std::string("#ifdef VERT_SHADER\nattribute vec2 position;\nvoid main() {\n"
                                         "  gl_Position = vec4(position, 0.0, 1.0);\n}\n#endif\n#ifdef FRAG_SHADER") +
                             g_SetSatFunction +
                             "void main() {\n"
                             "  vec3 c = gl_FragCoord.x < 1.0 ? vec3(0.8, 0.2, 0.8)\n"
                             "      : gl_FragCoord.x < 2.0 ? vec3(0.3, 0.3, 0.3) : vec3(0.6, 0.4, 0.2);\n"
                             "  gl_FragData[0] = vec4(SetSat(c, 0.5), 1.0);\n}\n#endif\n";
    // The pixel centres lie at x = 0.5, 1.5 and 2.5, so each of the three pixels picks one test
    // colour: two equal maxima, a grey, and three different components.
    GLShader shader(device, text);
    auto target = GLTest::MakeTexture(device, 3, 1);
    GLVertexBuffer vertices(device);
    // The corners are already in clip space and in strip order, so the quad covers the whole
    // target.
    for (auto p : {Point<float>(-1, -1), Point<float>(1, -1), Point<float>(-1, 1), Point<float>(1, 1)})
        vertices.AddVertex(p, 0);
    device->SetSeparateAlphaBlend(false);
    shader.SendDeviceData(device);
    vertices.SendDeviceData();
    glViewport(0, 0, 3, 1);
    device->SetRenderTarget(0, target->GetGLTexture());
    device->Draw(0, vertices.GetPrimitiveCount());
    device->RemoveRenderTarget(0);
    glUseProgram(0);
    // For the third colour the middle component becomes (0.4 - 0.2) * 0.5 / (0.6 - 0.2) = 0.25.
    // The grey has no spread to divide by and must give zero.
    const auto words = GLTest::ReadWords(*target);
    // (0.5, 0, 0.5), (0, 0, 0), (0.5, 0.25, 0) in bytes.
    const double expected[3][3] = {{127.5, 0, 127.5}, {0, 0, 0}, {127.5, 63.75, 0}};
    // The shifts 16, 8 and 0 take red, green and blue from an ARGB word. The tolerance of 0.5 lets
    // 127.5 round to 127 or 128, but 63.75 must become 64.
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(expected[i][c], double((words[size_t(i)] >> (16 - 8 * c)) & 0xFF), 0.5) << i << " " << c;
    EXPECT_EQ(0u, GLTest::GLErrorsPending());
}
