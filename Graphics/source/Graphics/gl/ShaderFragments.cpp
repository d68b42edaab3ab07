// The fixed library of GLSL pieces every program is generated from. The
// texts have no version line and use the legacy forms (attribute, varying,
// texture2D, gl_FragData). A quotient by an alpha that may be 0 is taken as
// 0, because 0/0 would leave NaN pixels behind.
#include <Graphics/ShaderFragments.h>

namespace Graphics {

namespace {

using K = ShaderParameterKind;

// Every text below is one literal, so the tables are constant data: nothing
// of them runs while the library loads, though only the OpenGL back end
// reads them.

// The vertex part that maps the position through the fragment's matrix
// into a texture coordinate, for a fragment named Name.
#define TEXCOORD_CODE(Name)                                                                   \
    "(vec2 position, " Name                                                                   \
    "_VSConstData data, inout vec2 texcoord) {\n"                                             \
    "  texcoord.x = position.x * data.transform[0][0] + position.y * data.transform[1][0] + " \
    "data.transform[2][0];\n"                                                                 \
    "  texcoord.y = position.x * data.transform[0][1] + position.y * data.transform[1][1] + " \
    "data.transform[2][1];\n}"

// A composition's vertex part: one texture coordinate per prefix (Cb, Co,
// Cg), each through its own X_transform.
#define COMPOSITION_TEXCOORD(X)                                                                               \
    "\n  " X "_texcoord.x = position.x * data." X "_transform[0][0] + position.y * data." X "_transform[1][0]" \
    " + data." X "_transform[2][0];"                                                                          \
    "\n  " X "_texcoord.y = position.x * data." X "_transform[0][1] + position.y * data." X "_transform[1][1]" \
    " + data." X "_transform[2][1];"
// Name and X must be string literals, since the text is joined by the compiler: "BasicComposition"
// and "Cb" give the type BasicComposition_VSConstData and the output Cb_texcoord. The argument
// order is that of kOneBackdropVertexParameters.
#define COMPOSITION_VERTEX_CODE_1(Name, X) \
    "(vec2 position, " Name "_VSConstData data, inout vec2 " X "_texcoord) {" COMPOSITION_TEXCOORD(X) "\n}"
// The two outputs have the same parameter kind, so only their position tells them apart: X comes
// first here and in the constant table.
#define COMPOSITION_VERTEX_CODE_2(Name, X, Y)                                                               \
    "(vec2 position, " Name "_VSConstData data, inout vec2 " X "_texcoord, inout vec2 " Y "_texcoord) {"   \
    COMPOSITION_TEXCOORD(X) COMPOSITION_TEXCOORD(Y) "\n}"

// ---- parameters and constants shared by several fragments ----

const int32_t kTexcoordVertexParameters[] = {K::VSPosition, K::VSConstants, K::VSOutVec2};
// The name must be the member the GLSL reads, data.transform. GLSL indexes a matrix by column and
// then row, so transform[2] holds the translation: with transform[0][0] = 2, transform[1][0] = 0
// and transform[2][0] = 10, a position x of 3 gives 16.
const ShaderConstant kTransformConstants[] = {{ShaderConstantKind::Mat3, "transform"}};
// One kind for each GLSL argument, in the order of the signature: texcoord, data, result.
const int32_t kBitmapColorParameters[] = {K::PSInVec2, K::PSConstants, K::PSColor};
// Differs from the colour list in its last entry: the shape result is a single float, while the
// colour result is a vec4.
const int32_t kBitmapShapeParameters[] = {K::PSInVec2, K::PSConstants, K::PSShape};
const ShaderConstant kBitmapConstants[] = {{ShaderConstantKind::Sampler2D, "bitmap"}};

// Id builds the C++ names, while Name is the literal that prefixes the GLSL struct. The 3 and the
// 1 are the lengths of the two arrays and must change along with them. The caller adds the final
// semicolon.
#define TEXCOORD_VERTEX_PART(Id, Name) \
    const VertexShaderFragmentDescriptor g_##Id##VSFragment{TEXCOORD_CODE(Name), 3, kTexcoordVertexParameters, 1, \
                                                            kTransformConstants}

// Defines the vertex part, the pixel part and the descriptor that joins them. Code spells its
// struct name out by hand, so it has to start with the same prefix as Name: "BC" goes with
// BC_PSConstData. A mismatch still compiles as C++ and shows up only in the GLSL.
#define BITMAP_FRAGMENT(Id, Name, Parameters, Code)                                                   \
    TEXCOORD_VERTEX_PART(Id, Name);                                                                   \
    const PixelShaderFragmentDescriptor g_##Id##PSFragment{Code, 3, Parameters, 1, kBitmapConstants}; \
    const ShaderFragmentDescriptor g_##Id##Fragment{Name, &g_##Id##VSFragment, &g_##Id##PSFragment}

// ---- 0 Transform2D ----
const int32_t g_Transform2DVSFragment_Parameters[] = {K::VSPosition, K::VSConstants, K::VSOutputPosition};
// Writes z as 0 and w as 1, so as a clip position the result is not changed by the perspective
// divide and the matrix must map straight to the -1 to 1 range. With x scaled by 2 and moved by
// -1, a position x of 0.5 lands at 0, the middle.
const VertexShaderFragmentDescriptor g_Transform2DVSFragment{
    "(vec2 position, T2D_VSConstData data, inout vec4 outPos) {\n"
    "  outPos.x = position.x * data.transform[0][0] + position.y * data.transform[1][0] + data.transform[2][0];\n"
    "  outPos.y = position.x * data.transform[0][1] + position.y * data.transform[1][1] + data.transform[2][1];\n"
    "  outPos.z = 0.0;\n"
    "  outPos.w = 1.0;\n}",
    3, g_Transform2DVSFragment_Parameters, 1, kTransformConstants};
// A null part means that the fragment adds nothing to that stage, so a reader of the descriptor
// must test both pointers.
const ShaderFragmentDescriptor g_Transform2DFragment{"T2D", &g_Transform2DVSFragment, nullptr};

// ---- 1 SolidColor ----
const int32_t g_SolidColorPSFragment_Parameters[] = {K::PSConstants, K::PSColor};
const ShaderConstant g_SolidColorPSFragment_Constants[] = {{ShaderConstantKind::Vec4, "color"}};
// Colour and opacity fragments multiply into result instead of assigning it, so they can be
// stacked in any order, and result must hold a starting value before the first one. The
// compositions divide Cs.rgb by Cs.a, so the constant has to be premultiplied: half-transparent
// red is (0.5, 0, 0, 0.5).
const PixelShaderFragmentDescriptor g_SolidColorPSFragment{
    "(SC_PSConstData data, inout vec4 result) {\n  result *= data.color;\n}", 2, g_SolidColorPSFragment_Parameters, 1,
    g_SolidColorPSFragment_Constants};
const ShaderFragmentDescriptor g_SolidColorFragment{"SC", nullptr, &g_SolidColorPSFragment};

// ---- 2, 3 bitmap colour ----
BITMAP_FRAGMENT(BitmapColor, "BC", kBitmapColorParameters,
                "(vec2 texcoord, BC_PSConstData data, inout vec4 result) {\n"
                "  vec4 sample = texture2D(data.bitmap, texcoord);\n"
                "  sample.rgb *= sample.a;\n"
                "  result *= sample;\n}");
// For texels already multiplied by their alpha. The fragment before this one does that step
// itself, turning a stored (1, 0, 0, 0.5) into (0.5, 0, 0, 0.5); using it on premultiplied texels
// would apply alpha twice and darken the red to 0.25.
BITMAP_FRAGMENT(BitmapColorPremultiply, "BCP", kBitmapColorParameters,
                "(vec2 texcoord, BCP_PSConstData data, inout vec4 result) {\n"
                "  result *= texture2D(data.bitmap, texcoord);\n}");

// ---- 4 SolidOpacity ----
const int32_t g_SolidOpacityPSFragment_Parameters[] = {K::PSConstants, K::PSColor};
const ShaderConstant g_SolidOpacityPSFragment_Constants[] = {{ShaderConstantKind::Float, "opacity"}};
// Scales alpha along with the colour channels, which keeps the value premultiplied: (0.5, 0, 0,
// 0.5) at opacity 0.5 becomes (0.25, 0, 0, 0.25).
const PixelShaderFragmentDescriptor g_SolidOpacityPSFragment{
    "(SO_PSConstData data, inout vec4 result) {\n  result *= data.opacity;\n}", 2,
    g_SolidOpacityPSFragment_Parameters, 1, g_SolidOpacityPSFragment_Constants};
const ShaderFragmentDescriptor g_SolidOpacityFragment{"SO", nullptr, &g_SolidOpacityPSFragment};

// ---- 5 to 10 bitmap opacity ----
BITMAP_FRAGMENT(BitmapOpacityAlpha, "BOAlpha", kBitmapColorParameters,
                "(vec2 texcoord, BOAlpha_PSConstData data, inout vec4 result) {\n"
                "  result *= texture2D(data.bitmap, texcoord).a;\n}");
// The mask is reversed: a texel alpha of 0.25 lets 0.75 of the result through.
BITMAP_FRAGMENT(BitmapOpacityInvAlpha, "BOIAlpha", kBitmapColorParameters,
                "(vec2 texcoord, BOIAlpha_PSConstData data, inout vec4 result) {\n"
                "  result *= 1.0 - texture2D(data.bitmap, texcoord).a;\n}");
// Calls the GLSL function in g_LuminosityFunction, which must stand earlier in the program text.
// The texel's alpha is ignored, so pure red gives 0.3 whatever its opacity.
BITMAP_FRAGMENT(BitmapOpacityLuminosity, "BOLum", kBitmapColorParameters,
                "(vec2 texcoord, BOLum_PSConstData data, inout vec4 result) {\n"
                "  vec4 sample = texture2D(data.bitmap, texcoord);\n"
                "  result *= Luminosity(sample.rgb);\n}");
BITMAP_FRAGMENT(BitmapOpacityInvLuminosity, "BOILum", kBitmapColorParameters,
                "(vec2 texcoord, BOILum_PSConstData data, inout vec4 result) {\n"
                "  vec4 sample = texture2D(data.bitmap, texcoord);\n"
                "  result *= 1.0 - Luminosity(sample.rgb);\n}");
// Luminosity is a weighted sum, so dividing it by alpha afterwards equals taking it from the
// un-premultiplied colour: (0.5, 0, 0, 0.5) gives 0.15 / 0.5 = 0.3. A fully transparent texel
// counts as black and gives 0.
BITMAP_FRAGMENT(BitmapOpacityLuminosityPremultiply, "BOLumP", kBitmapColorParameters,
                "(vec2 texcoord, BOLumP_PSConstData data, inout vec4 result) {\n"
                "  vec4 sample = texture2D(data.bitmap, texcoord);\n"
                "  result *= sample.a == 0.0 ? 0.0 : Luminosity(sample.rgb) / sample.a;\n}");
// The parentheses make the subtraction cover the whole choice. A fully transparent texel therefore
// gives 1 - 0 = 1 and leaves the result as it was, the opposite of the fragment above.
BITMAP_FRAGMENT(BitmapOpacityInvLuminosityPremultiply, "BOILumP", kBitmapColorParameters,
                "(vec2 texcoord, BOILumP_PSConstData data, inout vec4 result) {\n"
                "  vec4 sample = texture2D(data.bitmap, texcoord);\n"
                "  result *= 1.0 - (sample.a == 0.0 ? 0.0 : Luminosity(sample.rgb) / sample.a);\n}");

// ---- 11 SolidShape ----
const int32_t g_SolidShapePSFragment_Parameters[] = {K::PSConstants, K::PSShape};
const ShaderConstant g_SolidShapePSFragment_Constants[] = {{ShaderConstantKind::Float, "shape"}};
// Shape is kept apart from opacity because the compositions use it twice: it scales Cs, and the
// layer compositions also use it alone to say how much of the pixel the source covers.
const PixelShaderFragmentDescriptor g_SolidShapePSFragment{
    "(SS_PSConstData data, inout float result) {\n  result *= data.shape;\n}", 2, g_SolidShapePSFragment_Parameters, 1,
    g_SolidShapePSFragment_Constants};
const ShaderFragmentDescriptor g_SolidShapeFragment{"SS", nullptr, &g_SolidShapePSFragment};

// ---- 12 to 17 bitmap shape ----
BITMAP_FRAGMENT(BitmapShapeAlpha, "BSAlpha", kBitmapShapeParameters,
                "(vec2 texcoord, BSAlpha_PSConstData data, inout float result) {\n"
                "  result *= texture2D(data.bitmap, texcoord).a;\n}");
// Same mask as the inverted opacity fragment, but applied to the float that reaches the
// compositions as fs.
BITMAP_FRAGMENT(BitmapShapeInvAlpha, "BSIAlpha", kBitmapShapeParameters,
                "(vec2 texcoord, BSIAlpha_PSConstData data, inout float result) {\n"
                "  result *= 1.0 - texture2D(data.bitmap, texcoord).a;\n}");
// Takes the texel's colour as it is stored, so it suits bitmaps whose colour is not premultiplied.
BITMAP_FRAGMENT(BitmapShapeLuminosity, "BSLum", kBitmapShapeParameters,
                "(vec2 texcoord, BSLum_PSConstData data, inout float result) {\n"
                "  vec4 sample = texture2D(data.bitmap, texcoord);\n"
                "  result *= Luminosity(sample.rgb);\n}");
BITMAP_FRAGMENT(BitmapShapeInvLuminosity, "BSILum", kBitmapShapeParameters,
                "(vec2 texcoord, BSILum_PSConstData data, inout float result) {\n"
                "  vec4 sample = texture2D(data.bitmap, texcoord);\n"
                "  result *= 1.0 - Luminosity(sample.rgb);\n}");
// Undoes the premultiplication before the mask is applied; a texel with alpha 0 gives shape 0, so
// the source leaves no mark there.
BITMAP_FRAGMENT(BitmapShapeLuminosityPremultiply, "BSLumP", kBitmapShapeParameters,
                "(vec2 texcoord, BSLumP_PSConstData data, inout float result) {\n"
                "  vec4 sample = texture2D(data.bitmap, texcoord);\n"
                "  result *= sample.a == 0.0 ? 0.0 : Luminosity(sample.rgb) / sample.a;\n}");
// Here a texel with alpha 0 gives a factor of 1, so areas outside the bitmap's painted part keep
// the full shape.
BITMAP_FRAGMENT(BitmapShapeInvLuminosityPremultiply, "BSILumP", kBitmapShapeParameters,
                "(vec2 texcoord, BSILumP_PSConstData data, inout float result) {\n"
                "  vec4 sample = texture2D(data.bitmap, texcoord);\n"
                "  result *= 1.0 - (sample.a == 0.0 ? 0.0 : Luminosity(sample.rgb) / sample.a);\n}");

// The position in this table is the fragment number, as in the section titles: 0 is Transform2D
// and 17 the last bitmap shape. Swapping two entries still compiles but selects the wrong GLSL.
// Because the size comes from ShaderFragment::Count, an entry left out at the end would become a
// null pointer.
const ShaderFragmentDescriptor* const g_ShaderFragments[ShaderFragment::Count] = {
    &g_Transform2DFragment,
    &g_SolidColorFragment,
    &g_BitmapColorFragment,
    &g_BitmapColorPremultiplyFragment,
    &g_SolidOpacityFragment,
    &g_BitmapOpacityAlphaFragment,
    &g_BitmapOpacityInvAlphaFragment,
    &g_BitmapOpacityLuminosityFragment,
    &g_BitmapOpacityInvLuminosityFragment,
    &g_BitmapOpacityLuminosityPremultiplyFragment,
    &g_BitmapOpacityInvLuminosityPremultiplyFragment,
    &g_SolidShapeFragment,
    &g_BitmapShapeAlphaFragment,
    &g_BitmapShapeInvAlphaFragment,
    &g_BitmapShapeLuminosityFragment,
    &g_BitmapShapeInvLuminosityFragment,
    &g_BitmapShapeLuminosityPremultiplyFragment,
    &g_BitmapShapeInvLuminosityPremultiplyFragment,
};

// ---- compositions ----

const int32_t kOneBackdropVertexParameters[] = {K::VSPosition, K::VSConstants, K::VSOutVec2};
// The first output coordinate belongs to Co, the second to Cg, as COMPOSITION_VERTEX_CODE_2 is
// called with them in that order.
const int32_t kTwoBackdropVertexParameters[] = {K::VSPosition, K::VSConstants, K::VSOutVec2, K::VSOutVec2};
// Follows the GLSL signatures: Cs, fs, the backdrop's coordinate, data, psOutput.
const int32_t kOneBackdropPixelParameters[] = {K::PSColor, K::PSShape, K::PSInVec2, K::PSConstants, K::PSOutput};
// The constants stand between the two coordinates because the GLSL signatures put data after
// Co_texcoord and before Cg_texcoord. Reordering this list means reordering the arguments of all
// three two-backdrop texts.
const int32_t kTwoBackdropPixelParameters[] = {K::PSColor,     K::PSShape,  K::PSInVec2,
                                               K::PSConstants, K::PSInVec2, K::PSOutput};
// There is no matrix for fg: it is sampled at Cg_texcoord, so both textures must cover the same
// area in the same layout.
const ShaderConstant kCoCgTransforms[] = {{ShaderConstantKind::Mat3, "Co_transform"},
                                          {ShaderConstantKind::Mat3, "Cg_transform"}};
const ShaderConstant kCgTransform[] = {{ShaderConstantKind::Mat3, "Cg_transform"}};
// The layer compositions carry fg forward as psOutput.shape. Its rgb channels hold the accumulated
// shape and its alpha the accumulated opacity of the group without the backdrop. Shape builds up
// as a union, fg + fs * (1 - fg): two sources of shape 0.5 give 0.75, never more than 1 for inputs
// between 0 and 1.
const ShaderConstant kCoCgFgSamplers[] = {{ShaderConstantKind::Sampler2D, "Co_sampler"},
                                          {ShaderConstantKind::Sampler2D, "Cg_sampler"},
                                          {ShaderConstantKind::Sampler2D, "fg_sampler"}};
const ShaderConstant kCgFgSamplers[] = {{ShaderConstantKind::Sampler2D, "Cg_sampler"},
                                        {ShaderConstantKind::Sampler2D, "fg_sampler"}};

// 0
const int32_t g_BasicFastCompositionPSFragment_Parameters[] = {K::PSColor, K::PSShape, K::PSOutput};
// Reads no backdrop and calls no Blend, so any mixing with what is already in the target has to
// come from the GL's own blending. With no constants, the count is 0 and the array null.
const PixelShaderFragmentDescriptor g_BasicFastCompositionPSFragment{
    "(vec4 Cs, float fs, inout PSOutput psOutput) {\n  psOutput.color = Cs * fs;\n}", 3,
    g_BasicFastCompositionPSFragment_Parameters, 0, nullptr};
const ShaderFragmentDescriptor g_BasicFastCompositionFragment{"BasicFastComposition", nullptr,
                                                              &g_BasicFastCompositionPSFragment};

// 1
const ShaderConstant g_BasicCompositionVSFragment_Constants[] = {{ShaderConstantKind::Mat3, "Cb_transform"}};
const ShaderConstant g_BasicCompositionPSFragment_Constants[] = {{ShaderConstantKind::Sampler2D, "Cb_sampler"}};
const VertexShaderFragmentDescriptor g_BasicCompositionVSFragment{
    COMPOSITION_VERTEX_CODE_1("BasicComposition", "Cb"), 3, kOneBackdropVertexParameters, 1,
    g_BasicCompositionVSFragment_Constants};
// Blend works on un-premultiplied colours, so both are divided by their alpha first; a source of
// alpha 0 returns the backdrop early and avoids that division. Traced with Multiply: Cb opaque
// white, Cs (0.5, 0, 0, 0.5) and fs 1 give Cblend (1, 0, 0), then rgb = 0.5 * 1 + 0 + 0.5 * Cblend
// = (1, 0.5, 0.5) and alpha 1 + 0.5 - 0.5 = 1.
const PixelShaderFragmentDescriptor g_BasicCompositionPSFragment{
    "(vec4 Cs, float fs, vec2 Cb_texcoord, BasicComposition_PSConstData data, inout PSOutput psOutput) {\n"
    "  vec4 Cb = texture2D(data.Cb_sampler, Cb_texcoord);\n"
    "  Cs *= fs;\n"
    "  if (Cs.a == 0.0) {\n"
    "    psOutput.color = Cb;\n"
    "  } else {\n"
    "    vec3 Cblend = Blend(Cb.a == 0.0 ? vec3(0.0) : Cb.rgb / Cb.a, Cs.rgb / Cs.a);\n"
    "    psOutput.color.rgb = (1.0 - Cs.a) * Cb.rgb + (1.0 - Cb.a) * Cs.rgb + Cs.a * Cb.a * Cblend;\n"
    "    psOutput.color.a = Cb.a + Cs.a - Cb.a * Cs.a;\n"
    "  }\n}",
    5, kOneBackdropPixelParameters, 1, g_BasicCompositionPSFragment_Constants};
const ShaderFragmentDescriptor g_BasicCompositionFragment{"BasicComposition", &g_BasicCompositionVSFragment,
                                                          &g_BasicCompositionPSFragment};

// Id serves as both C++ name and GLSL prefix. These compositions need Co, the backdrop the group
// started from. Half-transparent red painted in Normal mode over opaque white leaves Cg (1, 0.5,
// 0.5, 1), fg.r 1 and fg.a 0.5 in LayerComposition. LayerResultComposition then takes the white
// out again: the factor is 1 / 0.5 - 1 = 1, so rgb is (1, 0.5, 0.5) + (0, -0.5, -0.5) = (1, 0, 0),
// and scaling by fg.a / fg.r gives (0.5, 0, 0, 0.5).
#define TWO_BACKDROP_COMPOSITION(Id, Code)                                                                        \
    const VertexShaderFragmentDescriptor g_##Id##VSFragment{COMPOSITION_VERTEX_CODE_2(#Id, "Co", "Cg"), 4,         \
                                                            kTwoBackdropVertexParameters, 2, kCoCgTransforms};  \
    const PixelShaderFragmentDescriptor g_##Id##PSFragment{Code, 6, kTwoBackdropPixelParameters, 3,              \
                                                           kCoCgFgSamplers};                                     \
    const ShaderFragmentDescriptor g_##Id##Fragment{#Id, &g_##Id##VSFragment, &g_##Id##PSFragment}

// For isolated groups, which start from a transparent backdrop: there is no Co to sample or
// remove, and the colour's alpha is simply the accumulated shape.a. The result step therefore only
// divides by the shape: Cg (0.25, 0, 0, 0.25) with fg.r 0.5 and fg.a 0.25 becomes (0.5, 0, 0,
// 0.5). The isolated knockout text needs no Blend, as there is nothing behind the source to blend
// with.
#define ONE_BACKDROP_COMPOSITION(Id, Code)                                                                        \
    const VertexShaderFragmentDescriptor g_##Id##VSFragment{COMPOSITION_VERTEX_CODE_1(#Id, "Cg"), 3,               \
                                                            kOneBackdropVertexParameters, 1, kCgTransform};     \
    const PixelShaderFragmentDescriptor g_##Id##PSFragment{Code, 5, kOneBackdropPixelParameters, 2,              \
                                                           kCgFgSamplers};                                       \
    const ShaderFragmentDescriptor g_##Id##Fragment{#Id, &g_##Id##VSFragment, &g_##Id##PSFragment}

// 2 (both results keep each colour channel between 0 and alpha: removing
// the backdrop's share in floats can leave values that are not valid
// premultiplied colours)
TWO_BACKDROP_COMPOSITION(
    LayerResultComposition,
    "(vec4 Cs, float fs, vec2 Co_texcoord, LayerResultComposition_PSConstData data, vec2 Cg_texcoord, inout "
    "PSOutput psOutput) {\n"
    "  vec4 fg = texture2D(data.fg_sampler, Cg_texcoord);\n"
    "  vec4 Cg = texture2D(data.Cg_sampler, Cg_texcoord);\n"
    "  vec4 Co = texture2D(data.Co_sampler, Co_texcoord);\n"
    "  if (fg.r == 0.0 || fg.a == 0.0 || Cg.a == 0.0) {\n"
    "    psOutput.color = vec4(0.0, 0.0, 0.0, 0.0);\n"
    "  } else {\n"
    "    Cg.rgb /= Cg.a;\n"
    "    if (Co.a == 0.0) {\n"
    "      psOutput.color.rgb = Cg.rgb;\n"
    "    } else {\n"
    "      Co.rgb /= Co.a;\n"
    "      psOutput.color.rgb = Cg.rgb + (Cg.rgb - Co.rgb) * (Co.a / fg.a - Co.a);\n"
    "    }\n"
    "    psOutput.color.a = 1.0;\n"
    "    psOutput.color *= fg.a / fg.r;\n"
    "    psOutput.color.rgb = clamp(psOutput.color.rgb, 0.0, psOutput.color.a);\n"
    "  }\n}");

// 3
ONE_BACKDROP_COMPOSITION(
    IsolatedLayerResultComposition,
    "(vec4 Cs, float fs, vec2 Cg_texcoord, IsolatedLayerResultComposition_PSConstData data, inout PSOutput "
    "psOutput) {\n"
    "  vec4 fg = texture2D(data.fg_sampler, Cg_texcoord);\n"
    "  vec4 Cg = texture2D(data.Cg_sampler, Cg_texcoord);\n"
    "  if (fg.r == 0.0 || fg.a == 0.0 || Cg.a == 0.0) {\n"
    "    psOutput.color = vec4(0.0, 0.0, 0.0, 0.0);\n"
    "  } else {\n"
    "    psOutput.color = vec4(Cg.rgb / fg.r, fg.a / fg.r);\n"
    "    psOutput.color.rgb = clamp(psOutput.color.rgb, 0.0, psOutput.color.a);\n"
    "  }\n}");

// 4
TWO_BACKDROP_COMPOSITION(
    LayerComposition,
    "(vec4 Cs, float fs, vec2 Co_texcoord, LayerComposition_PSConstData data, vec2 Cg_texcoord, inout PSOutput "
    "psOutput) {\n"
    "  vec4 fg = texture2D(data.fg_sampler, Cg_texcoord);\n"
    "  vec4 Cg = texture2D(data.Cg_sampler, Cg_texcoord);\n"
    "  vec4 Co = texture2D(data.Co_sampler, Co_texcoord);\n"
    "  Cs *= fs;\n"
    "  if (Cs.a == 0.0) {\n"
    "    psOutput.shape = fg;\n"
    "    psOutput.color = Cg;\n"
    "  } else {\n"
    "    vec3 Cblend = Blend(Cg.a == 0.0 ? vec3(0.0) : Cg.rgb / Cg.a, Cs.rgb / Cs.a);\n"
    "    psOutput.shape.rgb = fg.rgb + fs * (1.0 - fg.rgb);\n"
    "    psOutput.shape.a = (1.0 - Cs.a) * fg.a + Cs.a;\n"
    "    psOutput.color.rgb = (1.0 - Cs.a) * Cg.rgb + (1.0 - Cg.a) * Cs.rgb + Cg.a * Cs.a * Cblend;\n"
    "    psOutput.color.a = Co.a + psOutput.shape.a * (1.0 - Co.a);\n"
    "  }\n}");

// 5
ONE_BACKDROP_COMPOSITION(
    IsolatedLayerComposition,
    "(vec4 Cs, float fs, vec2 Cg_texcoord, IsolatedLayerComposition_PSConstData data, inout PSOutput psOutput) {\n"
    "  vec4 fg = texture2D(data.fg_sampler, Cg_texcoord);\n"
    "  vec4 Cg = texture2D(data.Cg_sampler, Cg_texcoord);\n"
    "  Cs *= fs;\n"
    "  if (Cs.a == 0.0) {\n"
    "    psOutput.shape = fg;\n"
    "    psOutput.color = Cg;\n"
    "  } else {\n"
    "    vec3 Cblend = Blend(Cg.a == 0.0 ? vec3(0.0) : Cg.rgb / Cg.a, Cs.rgb / Cs.a);\n"
    "    psOutput.shape.rgb = fg.rgb + fs * (1.0 - fg.rgb);\n"
    "    psOutput.shape.a = (1.0 - Cs.a) * fg.a + Cs.a;\n"
    "    psOutput.color.rgb = (1.0 - Cs.a) * Cg.rgb + (1.0 - Cg.a) * Cs.rgb + Cg.a * Cs.a * Cblend;\n"
    "    psOutput.color.a = psOutput.shape.a;\n"
    "  }\n}");

// 6: the backdrop of a knockout group is the group's own backdrop, Co.
TWO_BACKDROP_COMPOSITION(
    KnockoutLayerComposition,
    "(vec4 Cs, float fs, vec2 Co_texcoord, KnockoutLayerComposition_PSConstData data, vec2 Cg_texcoord, inout "
    "PSOutput psOutput) {\n"
    "  vec4 fg = texture2D(data.fg_sampler, Cg_texcoord);\n"
    "  vec4 Cg = texture2D(data.Cg_sampler, Cg_texcoord);\n"
    "  vec4 Co = texture2D(data.Co_sampler, Co_texcoord);\n"
    "  vec4 Cb = Co;\n"
    "  Cs *= fs;\n"
    "  if (Cs.a == 0.0) {\n"
    "    psOutput.shape = fg;\n"
    "    psOutput.color = Cg;\n"
    "  } else {\n"
    "    vec3 Cblend = Blend(Co.a == 0.0 ? vec3(0.0) : Co.rgb / Co.a, Cs.rgb / Cs.a);\n"
    "    psOutput.shape.rgb = fg.rgb + fs * (1.0 - fg.rgb);\n"
    "    psOutput.shape.a = (1.0 - fs) * fg.a + Cs.a;\n"
    "    psOutput.color.rgb = (1.0 - fs) * Cg.rgb + (fs - Cs.a) * Cb.rgb + (1.0 - Co.a) * Cs.rgb + Co.a * Cs.a * "
    "Cblend;\n"
    "    psOutput.color.a = Co.a + psOutput.shape.a * (1.0 - Co.a);\n"
    "  }\n}");

// 7
ONE_BACKDROP_COMPOSITION(
    IsolatedKnockoutLayerComposition,
    "(vec4 Cs, float fs, vec2 Cg_texcoord, IsolatedKnockoutLayerComposition_PSConstData data, inout PSOutput "
    "psOutput) {\n"
    "  vec4 fg = texture2D(data.fg_sampler, Cg_texcoord);\n"
    "  vec4 Cg = texture2D(data.Cg_sampler, Cg_texcoord);\n"
    "  Cs *= fs;\n"
    "  if (Cs.a == 0.0) {\n"
    "    psOutput.shape = fg;\n"
    "    psOutput.color = Cg;\n"
    "  } else {\n"
    "    psOutput.shape.rgb = fg.rgb + fs * (1.0 - fg.rgb);\n"
    "    psOutput.shape.a = (1.0 - fs) * fg.a + Cs.a;\n"
    "    psOutput.color.rgb = (1.0 - fs) * Cg.rgb + Cs.rgb;\n"
    "    psOutput.color.a = psOutput.shape.a;\n"
    "  }\n}");

// Indexed by composition kind, in the order of the numbers above. Kinds 4 to 7 write shape as well
// as colour and so need two outputs; kinds 0 to 3 write colour alone. Knockout kinds weigh the
// earlier content by 1 - fs instead of 1 - Cs.a, so a new source replaces what the group had: over
// fg.a = 1, a source with fs 1 and alpha 0.5 leaves shape.a at 0.5, where kinds 4 and 5 would give
// 1.
const ShaderFragmentDescriptor* const g_CompositionFragments[CompositionKind::Count] = {
    &g_BasicFastCompositionFragment,     &g_BasicCompositionFragment,
    &g_LayerResultCompositionFragment,   &g_IsolatedLayerResultCompositionFragment,
    &g_LayerCompositionFragment,         &g_IsolatedLayerCompositionFragment,
    &g_KnockoutLayerCompositionFragment, &g_IsolatedKnockoutLayerCompositionFragment,
};

// ---- blend functions: Blend(cb, cs) of the un-premultiplied colours ----

const BlendFunction g_NormalBlendFunction{"\n  return cs;"};
// White leaves the other colour unchanged and black gives black; 0.5 with 0.5 gives 0.25.
const BlendFunction g_MultiplyBlendFunction{"\n  return cb * cs;"};
// The reverse of Multiply: black changes nothing, white gives white, and 0.5 with 0.5 gives 0.75.
const BlendFunction g_ScreenBlendFunction{"\n  return cb + cs - cb * cs;"};
// step returns 1 from 0.5 upwards, so t is 1 in the channels where the backdrop is dark, and each
// channel picks its formula without a branch. With cs 0.5, a cb of 0.25 gives 0.25 and a cb of
// 0.75 gives 0.75. At cb = 0.5 both formulas equal cs, so there is no jump.
const BlendFunction g_OverlayBlendFunction{
    "\n  vec3 t = 1.0 - step(0.5, cb);\n"
    "  return t * (2.0 * cb * cs) + (1.0 - t) * (2.0 * cs + 2.0 * cb - 2.0 * cb * cs - 1.0);"};
// Chosen for each channel separately, so the result can be a colour that neither input has: (0.2,
// 0.8, 0) with (0.5, 0.5, 0) gives (0.2, 0.5, 0).
const BlendFunction g_DarkenBlendFunction{"\n  return min(cb, cs);"};
const BlendFunction g_LightenBlendFunction{"\n  return max(cb, cs);"};
// A white backdrop stays white, then a black source gives black; the
// divisor is never 0, so no channel depends on how min treats NaN.
const BlendFunction g_ColorBurnBlendFunction{
    "\n  vec3 w = step(1.0, cb);\n"
    "  vec3 z = vec3(lessThanEqual(cs, vec3(0.0)));\n"
    "  vec3 q = 1.0 - min(vec3(1.0), (1.0 - cb) / (cs + z));\n"
    "  return w + (1.0 - w) * (1.0 - z) * q;"};
// A black backdrop stays black, then a white source gives white.
const BlendFunction g_ColorDodgeBlendFunction{
    "\n  vec3 z = vec3(lessThanEqual(cb, vec3(0.0)));\n"
    "  vec3 o = step(1.0, cs);\n"
    "  vec3 q = min(vec3(1.0), cb / (1.0 - cs + o));\n"
    "  return (1.0 - z) * (o + (1.0 - o) * q);"};
// Overlay with the roles exchanged: the source, not the backdrop, selects the formula. A cs of
// 0.75 over a cb of 0.5 takes the second one and gives 1.5 + 1 - 0.75 - 1 = 0.75.
const BlendFunction g_HardLightBlendFunction{
    "\n  vec3 t = 1.0 - step(0.5, cs);\n"
    "  return t * (2.0 * cb * cs) + (1.0 - t) * (2.0 * cs + 2.0 * cb - 2.0 * cb * cs - 1.0);"};
const BlendFunction g_SoftLightBlendFunction{
    "\n  vec3 dt = 1.0 - step(0.25, cb);\n"
    "  vec3 d = dt * (((16.0 * cb - 12.0) * cb + 4.0) * cb) + (1.0 - dt) * sqrt(cb);\n"
    "  vec3 t = 1.0 - step(0.5, cs);\n"
    "  return t * (cb - (1.0 - 2.0 * cs) * cb * (1.0 - cb)) + (1.0 - t) * (cb - (1.0 - 2.0 * cs) * (d - cb));"};
// A white source inverts the backdrop, a black one leaves it, and equal colours give black.
const BlendFunction g_DifferenceBlendFunction{"\n  return abs(cb - cs);"};
// Like Difference at the extremes but with lower contrast: 0.5 with 0.5 gives 0.5 here and 0
// there.
const BlendFunction g_ExclusionBlendFunction{"\n  return cb + cs - 2.0 * cb * cs;"};
// The saturation is set first because SetSat changes the luminosity, which SetLum then restores to
// the backdrop's. A grey backdrop has saturation 0, so SetSat returns black and SetLum brings back
// the same grey. The helper functions must precede this body in the program.
const BlendFunction g_HueBlendFunction{"\n  return SetLum(SetSat(cs, Saturation(cb)), Luminosity(cb));"};
// Here the backdrop keeps its hue. A grey one has none, so SetSat gives black whatever the source,
// and the grey comes back unchanged.
const BlendFunction g_SaturationBlendFunction{"\n  return SetLum(SetSat(cb, Saturation(cs)), Luminosity(cb));"};
// Hue and saturation come from the source, brightness from the backdrop, which keeps the grey
// levels of the picture below.
const BlendFunction g_ColorBlendFunction{"\n  return SetLum(cs, Luminosity(cb));"};
// The Color mode with cb and cs exchanged.
const BlendFunction g_LuminosityBlendFunction{"\n  return SetLum(cb, Luminosity(cs));"};

// Both the table's size and the limit in GetBlendFunction, so a new mode needs this raised
// together with its entry; raised alone, it would let a null entry through.
constexpr int32_t kBlendModeCount = 16;

// The blend mode number is the position here, from 0 for Normal to 15 for Luminosity. Each entry
// is only a function body, without signature or braces, so whoever builds the program has to wrap
// it as Blend with vec3 arguments named cb and cs.
const BlendFunction* const g_BlendFunctions[kBlendModeCount] = {
    &g_NormalBlendFunction,     &g_MultiplyBlendFunction,   &g_ScreenBlendFunction,
    &g_OverlayBlendFunction,    &g_DarkenBlendFunction,     &g_LightenBlendFunction,
    &g_ColorBurnBlendFunction,  &g_ColorDodgeBlendFunction, &g_HardLightBlendFunction,
    &g_SoftLightBlendFunction,  &g_DifferenceBlendFunction, &g_ExclusionBlendFunction,
    &g_HueBlendFunction,        &g_SaturationBlendFunction, &g_ColorBlendFunction,
    &g_LuminosityBlendFunction,
};

}  // namespace

// The weights add up to 1, so a grey has its own value as luminosity, and adding d to all three
// channels raises the luminosity by exactly d. SetLum relies on this. GLSL needs a function
// declared before it is called, so this text goes ahead of ClipColor and SetLum.
const char* const g_LuminosityFunction =
    "\nfloat Luminosity(vec3 c) {\n  c *= vec3(0.3, 0.59, 0.11);\n  return c.r + c.g + c.b;\n}\n";
// The spread between the largest and smallest channel: (0.8, 0.5, 0.2) gives 0.6, and a grey gives
// 0.
const char* const g_SaturationFunction =
    "\nfloat Saturation(vec3 c) {\n  return max(c.r, max(c.g, c.b)) - min(c.r, min(c.g, c.b));\n}\n";
// The literals are floats: without a version line the compiler takes the
// first language version, which has no integer-to-float conversion.
const char* const g_ClipColorFunction =
    "\nvec3 ClipColor(vec3 c) {\n"
    "  float l = Luminosity(c);\n"
    "  float n = min(c.r, min(c.g, c.b));\n"
    "  float x = max(c.r, max(c.g, c.b));\n"
    "  if (n < 0.0)\n"
    "    c = l + (l * (c - l)/ (l - n));\n"
    "  if (x > 1.0)\n"
    "    c = l + ((1.0 - l) * (c - l) / (x - l));\n"
    "  return c;\n}\n";
// The shift can push channels out of range, and ClipColor pulls them towards the luminosity
// without changing it. Red (1, 0, 0) set to 0.5 has d = 0.2 and becomes (1.2, 0.2, 0.2); ClipColor
// scales the distances from 0.5 by 0.5 / 0.7, giving about (1, 0.286, 0.286), whose luminosity is
// still 0.5.
const char* const g_SetLumFunction =
    "\nvec3 SetLum(vec3 c, float l) {\n  float d = l - Luminosity(c);\n  return ClipColor(c + d);\n}\n";
// The components keep their order; the largest becomes s, the smallest 0.
const char* const g_SetSatFunction =
    "\nvec3 SetSat(vec3 c, float s) {\n"
    "  float x = max(c.r, max(c.g, c.b));\n"
    "  float n = min(c.r, min(c.g, c.b));\n"
    "  if (x <= n)\n"
    "    return vec3(0.0, 0.0, 0.0);\n"
    "  return (c - n) * s / (x - n);\n}\n";

// The index is signed, so both ends are checked; a number outside the table gives null, which the
// caller must test. The descriptor is constant static data and must not be freed.
const ShaderFragmentDescriptor* GetShaderFragment(int32_t fragment) {
    return fragment >= 0 && fragment < ShaderFragment::Count ? g_ShaderFragments[fragment] : nullptr;
}

// Null for a kind outside the table. A descriptor that is found can still have a null vertex part,
// as kind 0 does.
const ShaderFragmentDescriptor* GetCompositionFragment(int32_t kind) {
    return kind >= 0 && kind < CompositionKind::Count ? g_CompositionFragments[kind] : nullptr;
}

// An unknown mode gives null and not Normal, so any fallback is up to the caller.
const BlendFunction* GetBlendFunction(int32_t mode) {
    return mode >= 0 && mode < kBlendModeCount ? g_BlendFunctions[mode] : nullptr;
}

}  // namespace Graphics
