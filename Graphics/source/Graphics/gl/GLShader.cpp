/*
 * Builds a GL program from one text that holds both stages: it is compiled twice, each time behind
 * a different define, and then linked. Uniform locations are stored by position, in the order of
 * the given names or, without names, in the order the GL lists them. A failed step deletes the
 * objects made so far and throws. A current GL context is needed throughout, the destructor
 * included.
 */
#include <GL/glew.h>

#include <Graphics/GLDevice.h>
#include <Graphics/GLShader.h>
#include <Graphics/Runtime.h>

namespace Graphics {

// Put in front of the text, these choose which of its #ifdef blocks a compile sees. The newline
// keeps the define on a line of its own.
const char* const vs_header = "#define VERT_SHADER\n";
const char* const fs_header = "#define FRAG_SHADER\n";

namespace {

// Fixed attribute slots, so vertex data can be set up the same way for every program built here.
constexpr GLuint kPositionAttribute = 0;
constexpr GLuint kColorAttribute = 1;

void DrainErrors() {
    // The GL may hold several error flags and returns one per call, so it is asked until none is
    // left. A leftover flag would be blamed on some later call.
    while (glGetError() != GL_NO_ERROR) {
    }
}

// The log is read, as a driver may need it, but not reported.
void ReadShaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length > 0) {
        // The reported length includes the terminating null, so the whole log fits.
        std::string log(size_t(length), '\0');
        glGetShaderInfoLog(shader, length, nullptr, log.data());
    }
}

void ReadProgramLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length > 0) {
        std::string log(size_t(length), '\0');
        glGetProgramInfoLog(program, length, nullptr, log.data());
    }
}

bool Compile(GLuint shader, const char* header, const std::string& text) {
    // The GL joins the two strings into one source, so the text needn't be copied to add the
    // header.
    const GLchar* sources[2] = {header, text.c_str()};
    const GLint lengths[2] = {GLint(std::char_traits<char>::length(header)), GLint(text.size())};
    glShaderSource(shader, 2, sources, lengths);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    ReadShaderLog(shader);
    return status == GL_TRUE;
}

}  // namespace

GLShader::GLShader(std::shared_ptr<GLDevice> device, const std::string& text) : GLResource(std::move(device)) {
    Build(text, nullptr);
}

GLShader::GLShader(std::shared_ptr<GLDevice> device, const std::string& text,
                   const std::vector<std::string>& uniformNames)
    : GLResource(std::move(device)) {
    Build(text, &uniformNames);
}

void GLShader::Build(const std::string& text, const std::vector<std::string>* uniformNames) {
    vertexShader = glCreateShader(GL_VERTEX_SHADER);
    if (!Compile(vertexShader, vs_header, text)) {
        // A destructor doesn't run for an object whose constructor throws, so the GL objects have
        // to be deleted here. The same holds for the two failures below.
        DeleteObjects();
        GRAPHICS_THROW("_CompileShader", "Failed to compile a shader");
    }
    fragmentShader = glCreateShader(GL_FRAGMENT_SHADER);
    if (!Compile(fragmentShader, fs_header, text)) {
        DeleteObjects();
        GRAPHICS_THROW("_CompileShader", "Failed to compile a shader");
    }
    program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    // Attribute bindings take effect at the next link, so they must come before glLinkProgram.
    glBindAttribLocation(program, kPositionAttribute, "position");
    glBindAttribLocation(program, kColorAttribute, "color");
    glLinkProgram(program);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    ReadProgramLog(program);
    if (status != GL_TRUE) {
        DeleteObjects();
        GRAPHICS_THROW("_LinkProgram", "Failed to compile a shader");
    }
    // A name that isn't an active uniform gets location -1 but still takes its place, so entry i
    // keeps belonging to name i. The GL ignores uploads to -1.
    if (uniformNames) {
        // The GL promises no order of its active uniforms; names do.
        for (const std::string& name : *uniformNames)
            uniformLocations.push_back(glGetUniformLocation(program, name.c_str()));
    } else {
        GLint count = 0, maxLength = 0;
        glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
        glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
        // At least one character, so there is a buffer to point at even without active uniforms.
        std::string name(size_t(maxLength > 0 ? maxLength : 1), '\0');
        for (GLint i = 0; i < count; ++i) {
            GLsizei length = 0;
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(program, GLuint(i), GLsizei(name.size()), &length, &size, &type, name.data());
            // An active uniform's index is not its location, hence the lookup by name. The buffer
            // is reused between rounds, so just the reported length is taken from it.
            uniformLocations.push_back(glGetUniformLocation(program, std::string(name.data(), size_t(length)).c_str()));
        }
    }
    DrainErrors();
}

// Skips handles that are zero and zeroes them afterwards, so it works on a half-built program and
// may run twice.
void GLShader::DeleteObjects() noexcept {
    if (program)
        glDeleteProgram(program);
    if (vertexShader)
        glDeleteShader(vertexShader);
    if (fragmentShader)
        glDeleteShader(fragmentShader);
    program = vertexShader = fragmentShader = 0;
    DrainErrors();
}

GLShader::~GLShader() { DeleteObjects(); }

void GLShader::SendDeviceData(const std::shared_ptr<GLDevice>&) const { glUseProgram(program); }

}  // namespace Graphics
