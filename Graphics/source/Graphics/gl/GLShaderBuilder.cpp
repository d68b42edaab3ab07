/*
 * Assembles GLSL from library fragments: a list of them plus one composition fragment, each with
 * an optional vertex and pixel part. Generate writes a single text for both stages, split by
 * VERT_SHADER and FRAG_SHADER blocks, and GetUniformNames lists the uniforms of that text.
 * Generated names carry the item's index, so a fragment can appear more than once in the list.
 * Declarations and functions put the composition first, while both main functions call it last.
 * Blend mode, composition and fragments must be set before either is called.
 */
#include <Graphics/GLShaderBuilder.h>

#include <set>

namespace Graphics {

namespace {

using K = ShaderParameterKind;

// Both limits are compared with >=, so they rely on enum order: compositions from Layer on write a
// shape as well as a colour, and blend modes from Hue on need the luminosity helpers.
constexpr int32_t kFirstLayerComposition = CompositionKind::Layer;
constexpr int32_t kFirstSetLumMode = BlendMode::Hue;

const char* ConstantType(int32_t kind, bool pixel) {
    switch (kind) {
    case ShaderConstantKind::Float:
        return "float";
    case ShaderConstantKind::Vec4:
        return "vec4";
    case ShaderConstantKind::Mat3:
        return "mat3";
    case ShaderConstantKind::Sampler2D:
        // Samplers are given a type in the pixel stage alone.
        return pixel ? "sampler2D" : "";
    default:
        return "";
    }
}

// Interpolators: vertex outputs 5 to 7, pixel inputs 0 to 2.
const char* InterpolatorType(int32_t step) {
    // The step is the distance from the first kind of its own group, so VSOutFloat and PSInFloat
    // both give 0, a float. One table therefore serves both stages.
    switch (step) {
    case 0:
        return "float";
    case 1:
        return "vec2";
    case 2:
        return "vec4";
    default:
        return "";
    }
}

// These range tests need the kinds of a group to stay next to each other in the enum.
bool IsVertexOutput(int32_t kind) { return kind >= K::VSOutFloat && kind <= K::VSOutVec4; }
bool IsPixelInput(int32_t kind) { return kind >= K::PSInFloat && kind <= K::PSInVec4; }

// The result is null for a fragment without that stage, so callers test it before use.
const ShaderStageFragmentDescriptor* Part(const ShaderFragmentDescriptor* f, bool vertex) {
    return vertex ? f->vertexPart : f->pixelPart;
}

// Builds the member name for item n: a fragment called Foo at index 2 gives constants_Foo_2.
std::string Member(const ShaderFragmentDescriptor* f, int32_t n) {
    return "constants_" + std::string(f->name) + "_" + std::to_string(n);
}

// Here n is the item's index and j the place in the full parameter list, not a count of
// interpolators.
std::string Interpolator(int32_t n, int32_t j) { return "uv_" + std::to_string(n) + "_" + std::to_string(j); }

}  // namespace

void GLShaderBuilder::AddFragment(ShaderFragment::Enum fragment) {
    // The two vectors run in parallel: descriptors are used for writing, enum values for finding
    // the distinct fragments.
    fragments.push_back(GetShaderFragment(fragment));
    values.push_back(fragment);
}

void GLShaderBuilder::Clear() {
    fragments.clear();
    values.clear();
}

std::vector<GLShaderBuilder::Item> GLShaderBuilder::CompositionThenList() const {
    std::vector<Item> items;
    const int32_t n = int32_t(fragments.size());
    // The composition takes the index after the list's last, so its names can't collide. Two
    // fragments give the indices 2, 0, 1 here and 0, 1, 2 in ListThenComposition.
    items.push_back({GetCompositionFragment(composition), n});
    for (int32_t i = 0; i < n; ++i)
        items.push_back({fragments[i], i});
    return items;
}

// Gives the order of the calls in main; an item keeps the index it has in CompositionThenList, so
// calls and declarations agree on names.
std::vector<GLShaderBuilder::Item> GLShaderBuilder::ListThenComposition() const {
    std::vector<Item> items;
    const int32_t n = int32_t(fragments.size());
    for (int32_t i = 0; i < n; ++i)
        items.push_back({fragments[i], i});
    items.push_back({GetCompositionFragment(composition), n});
    return items;
}

// Writes one struct type per distinct fragment, then an outer struct with one member per item, and
// a single uniform of that outer type. A fragment used twice thus has one type and two members.
void GLShaderBuilder::WriteConstants(bool vertex) {
    const char* suffix = vertex ? "_VSConstData" : "_PSConstData";
    text << (vertex ? "\n#ifdef VERT_SHADER" : "\n#ifdef FRAG_SHADER");
    // Structures: the composition's, then each distinct fragment once, in
    // the order of the library, whatever the order of the list.
    std::vector<const ShaderFragmentDescriptor*> declared{GetCompositionFragment(composition)};
    // The set sorts and drops duplicates: values 7, 3, 7 declare 3 and then 7.
    for (int32_t value : std::set<int32_t>(values.begin(), values.end()))
        declared.push_back(GetShaderFragment(value));
    bool any = false;
    for (const ShaderFragmentDescriptor* f : declared) {
        const ShaderStageFragmentDescriptor* part = Part(f, vertex);
        if (!part || part->constantCount < 1)
            continue;
        any = true;
        text << "\nstruct " << f->name << suffix << " {";
        for (int32_t c = 0; c < part->constantCount; ++c)
            text << "\n  " << ConstantType(part->constants[c].kind, !vertex) << " " << part->constants[c].name << ";";
        text << "\n};\n";
    }
    // GLSL doesn't allow an empty struct, so the outer one and its uniform are left out when no
    // part has constants.
    if (any) {
        text << (vertex ? "\nstruct VSConstData {" : "\nstruct PSConstData {");
        for (const Item& item : CompositionThenList()) {
            const ShaderStageFragmentDescriptor* part = Part(item.fragment, vertex);
            if (part && part->constantCount > 0)
                text << "\n  " << item.fragment->name << suffix << " " << Member(item.fragment, item.index) << ";";
        }
        text << "\n};\n";
        text << (vertex ? "\nuniform VSConstData vsData;\n" : "\nuniform PSConstData psData;\n");
    }
    text << "\n#endif\n";
}

void GLShaderBuilder::WriteFunctions(bool vertex) {
    text << (vertex ? "\n#ifdef VERT_SHADER" : "\n#ifdef FRAG_SHADER");
    for (const Item& item : CompositionThenList()) {
        // The code is appended right after the name, so it has to begin with its parameter list. A
        // repeated fragment gets one copy of the function per index.
        if (const ShaderStageFragmentDescriptor* part = Part(item.fragment, vertex))
            text << (vertex ? "\nvoid VS_" : "\nvoid PS_") << item.fragment->name << "_" << item.index << part->code
                 << "\n";
    }
    text << "\n#endif\n";
}

std::string GLShaderBuilder::Generate() {
    // Empties the stream and resets its flags, so that a second call doesn't append to the first
    // text.
    text.str("");
    text.clear();
    // 1, 2: constants
    WriteConstants(true);
    WriteConstants(false);
    // 3: vertex outputs
    text << "\n#ifdef VERT_SHADER"
         << "\nvec4 vsOutput_position; // POSITION"
         << "\n#endif"
         << "\nvarying vec4 vsOutput_color; // COLOR0";
    // The varyings stand outside the stage blocks, so both stages compile the same declarations.
    // This number ends up just in a GLSL comment; the stages are matched by name.
    int32_t texcoord = 0;
    for (const Item& item : CompositionThenList()) {
        const ShaderStageFragmentDescriptor* part = item.fragment->vertexPart;
        if (!part)
            continue;
        // Since j counts all parameters, an item 0 whose second parameter is the sole output
        // declares vsOutput_uv_0_1.
        for (int32_t j = 0; j < part->parameterCount; ++j) {
            const int32_t kind = part->parameters[j];
            if (IsVertexOutput(kind))
                text << "\nvarying " << InterpolatorType(kind - K::VSOutFloat) << " vsOutput_"
                     << Interpolator(item.index, j) << "; // TEXCOORD" << texcoord++;
        }
    }
    // 4: common functions
    text << g_LuminosityFunction << g_SaturationFunction;
    // GLSL wants a function declared before it is called, so the helpers are written ahead of
    // Blend and the pixel functions.
    if (blendMode >= kFirstSetLumMode)
        text << g_ClipColorFunction << g_SetLumFunction;
    if (blendMode == BlendMode::Hue || blendMode == BlendMode::Saturation)
        text << g_SetSatFunction;
    // 5: vertex functions
    WriteFunctions(true);
    // 6: vertex main
    text << "\n#ifdef VERT_SHADER"
         << "\nattribute vec2 position; // POSITION\nattribute vec4 color; // COLOR0\nvoid main() {\n"
            "  vsOutput_position = vec4(position, 0.0, 1.0);\n  vsOutput_color = color;";
    // The calls share the vsOutput variables and run in list order, so the composition sees what
    // the fragments left there.
    for (const Item& item : ListThenComposition()) {
        const ShaderStageFragmentDescriptor* part = item.fragment->vertexPart;
        if (!part)
            continue;
        text << "\n  VS_" << item.fragment->name << "_" << item.index << "(";
        for (int32_t j = 0; j < part->parameterCount; ++j) {
            if (j > 0)
                text << ", ";
            // Arguments are chosen by the kind of each parameter, in the order the descriptor
            // gives, which has to match the function's own parameter list.
            const int32_t kind = part->parameters[j];
            switch (kind) {
            case K::VSPosition:
                text << "position";
                break;
            case K::VSColor:
                text << "color";
                break;
            case K::VSConstants:
                text << "vsData." << Member(item.fragment, item.index);
                break;
            case K::VSOutputColor:
                text << "vsOutput_color";
                break;
            case K::VSOutputPosition:
                text << "vsOutput_position";
                break;
            default:
                if (IsVertexOutput(kind))
                    text << "vsOutput_" << Interpolator(item.index, j);
                break;
            }
        }
        text << ");";
    }
    // The position is an ordinary variable until here, so it is copied once the last call has run.
    text << "\n  gl_Position = vsOutput_position;"
         << "\n}\n"
         << "\n#endif\n";
    // 7: pixel output
    text << "\n#ifdef FRAG_SHADER"
         << "\nstruct PSOutput {"
         << "\n  vec4 color; // COLOR0";
    // The same condition guards the write to gl_FragData[1] at the end; change both together, or
    // that line names a member which doesn't exist.
    if (composition >= kFirstLayerComposition)
        text << "\n  vec4 shape; // COLOR1";
    text << "\n};\n"
         << "\n#endif\n";
    // 8: blend function
    text << "\nvec3 Blend(vec3 cb, vec3 cs) {" << GetBlendFunction(blendMode)->body << "\n}\n";
    // 9: pixel functions
    WriteFunctions(false);
    // 10: pixel main
    text << "\n#ifdef FRAG_SHADER"
         << "\nvoid main() {\n  PSOutput psOutput;\n  vec4 color = vsOutput_color;\n  float shape = 1.0;";
    // Declares the pixel inputs as locals, ahead of the calls. If item 0 has vertex parameters
    // VSPosition, VSOutVec2 and pixel parameters PSConstants, PSColor, PSInVec2, this writes vec2
    // uv_0_2 = vsOutput_uv_0_1: the left name uses the pixel place, the right one the vertex
    // place.
    for (const Item& item : CompositionThenList()) {
        const ShaderStageFragmentDescriptor* part = item.fragment->pixelPart;
        if (!part)
            continue;
        // The m-th input takes the m-th output of the same fragment's
        // vertex part.
        const ShaderStageFragmentDescriptor* vertexPart = item.fragment->vertexPart;
        // Kept outside the loop so the search goes on where it stopped; the second input then gets
        // the second output, not the first again.
        int32_t nextOutput = 0;
        for (int32_t j = 0; j < part->parameterCount; ++j) {
            const int32_t kind = part->parameters[j];
            if (!IsPixelInput(kind))
                continue;
            // The vertex part must have at least as many outputs as the pixel part has inputs, and
            // of the same types in the same order.
            int32_t k = -1;
            while (vertexPart && nextOutput < vertexPart->parameterCount) {
                const int32_t at = nextOutput++;
                if (IsVertexOutput(vertexPart->parameters[at])) {
                    k = at;
                    break;
                }
            }
            text << "\n  " << InterpolatorType(kind - K::PSInFloat) << " " << Interpolator(item.index, j)
                 << " = vsOutput_" << Interpolator(item.index, k) << "; ";
        }
    }
    // The locals color and shape, which start as the vertex colour and 1.0, are handed from call
    // to call, and the composition comes last.
    for (const Item& item : ListThenComposition()) {
        const ShaderStageFragmentDescriptor* part = item.fragment->pixelPart;
        if (!part)
            continue;
        text << "\n  PS_" << item.fragment->name << "_" << item.index << "(";
        for (int32_t j = 0; j < part->parameterCount; ++j) {
            if (j > 0)
                text << ", ";
            const int32_t kind = part->parameters[j];
            switch (kind) {
            case K::PSConstants:
                text << "psData." << Member(item.fragment, item.index);
                break;
            case K::PSColor:
                text << "color";
                break;
            case K::PSShape:
                text << "shape";
                break;
            case K::PSOutput:
                text << "psOutput";
                break;
            default:
                if (IsPixelInput(kind))
                    text << Interpolator(item.index, j);
                break;
            }
        }
        text << ");";
    }
    text << "\n  gl_FragData[0] = psOutput.color;";
    // A shape output needs a second draw buffer bound when the program runs.
    if (composition >= kFirstLayerComposition)
        text << "\n  gl_FragData[1] = psOutput.shape;";
    text << "\n}\n"
         << "\n#endif\n";
    return text.str();
}

// Lists the vertex stage's uniforms, then the pixel stage's, each with the composition first. With
// one listed fragment F and a composition C, each with one pixel constant, a and b, the names are
// psData.constants_C_1.b and psData.constants_F_0.a. Whoever uploads constants by position depends
// on this order.
std::vector<std::string> GLShaderBuilder::GetUniformNames() const {
    std::vector<std::string> names;
    for (bool vertex : {true, false}) {
        for (const Item& item : CompositionThenList()) {
            const ShaderStageFragmentDescriptor* part = Part(item.fragment, vertex);
            if (!part)
                continue;
            for (int32_t c = 0; c < part->constantCount; ++c)
                names.push_back(std::string(vertex ? "vsData." : "psData.") + Member(item.fragment, item.index) +
                                "." + part->constants[c].name);
        }
    }
    return names;
}

}  // namespace Graphics
