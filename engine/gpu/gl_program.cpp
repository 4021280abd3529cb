/*
 * Compiles the stages, links them and records the active uniforms in a map, so that later lookups
 * by name need no GL call. The constructor either finishes with a linked program or throws after
 * freeing what it made. The object alone owns the GL name: moves hand it over and leave 0 behind,
 * and Free skips 0.
 */
#include "engine/gpu/gl_program.hpp"

#include <stdexcept>

namespace engine {
namespace {
std::string ShaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The length GL reports counts the closing zero byte. With no log it is 0, and the string then
    // holds a single zero byte.
    std::string log(std::size_t(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    return log;
}

std::string ProgramLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(std::size_t(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    return log;
}

const char* StageName(GLenum type) {
    switch (type) {
        case GL_VERTEX_SHADER: return "vertex";
        case GL_FRAGMENT_SHADER: return "fragment";
        case GL_COMPUTE_SHADER: return "compute";
        default: return "shader";
    }
}
}  // namespace

GlProgram::GlProgram(std::string name, const std::vector<Stage>& stages,
                     const std::vector<const char*>& feedbackVaryings)
    : name_(std::move(name)) {
    program_ = glCreateProgram();
    std::vector<GLuint> shaders;
    // Shared by the compile failure path and the normal path after linking, so the shader objects
    // are released in both.
    auto cleanup = [&] {
        for (GLuint shader : shaders) glDeleteShader(shader);
    };
    for (const auto& stage : stages) {
        GLuint shader = glCreateShader(stage.type);
        shaders.push_back(shader);
        const char* text = stage.source.c_str();
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        GLint ok = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            std::string log = ShaderLog(shader);
            cleanup();
            // The destructor does not run when the constructor throws, so the program has to be
            // freed here.
            Free();
            throw std::runtime_error("GL program '" + name_ + "': " + StageName(stage.type) +
                                     " stage does not compile: " + log);
        }
        glAttachShader(program_, shader);
    }
    if (!feedbackVaryings.empty()) {
        // The choice of captured outputs takes effect at link time, so it must come before
        // glLinkProgram.
        glTransformFeedbackVaryings(program_, GLsizei(feedbackVaryings.size()), feedbackVaryings.data(),
                                    GL_INTERLEAVED_ATTRIBS);
    }
    glLinkProgram(program_);
    // The linked program no longer needs the shader objects; as they are still attached, GL drops
    // them along with the program.
    cleanup();
    GLint linked = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (!linked) {
        std::string log = ProgramLog(program_);
        Free();
        throw std::runtime_error("GL program '" + name_ + "' does not link: " + log);
    }
    GLint count = 0;
    glGetProgramiv(program_, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char buffer[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program_, GLuint(i), sizeof buffer, &length, &size, &type, buffer);
        std::string uniform(buffer, std::size_t(length));
        // Arrays are reported as "name[0]"; callers use the plain name.
        if (auto bracket = uniform.find('['); bracket != std::string::npos) uniform.resize(bracket);
        // The location is asked for with the reported name, index included, while the key is the
        // plain one: "colors[0]" is stored as "colors". Members of uniform blocks get location -1.
        uniforms_[uniform] = UniformInfo{glGetUniformLocation(program_, buffer), type};
    }
}

GlProgram::~GlProgram() { Free(); }

GlProgram::GlProgram(GlProgram&& other) noexcept
    : name_(std::move(other.name_)), program_(other.program_), uniforms_(std::move(other.uniforms_)) {
    other.program_ = 0;
}

// Its own program is freed before the other's is taken over; without the self check, a
// self-assignment would delete the name it is about to keep.
GlProgram& GlProgram::operator=(GlProgram&& other) noexcept {
    if (this != &other) {
        Free();
        name_ = std::move(other.name_);
        program_ = other.program_;
        uniforms_ = std::move(other.uniforms_);
        other.program_ = 0;
    }
    return *this;
}

void GlProgram::Free() {
    // After Abandon the name is 0, so destroying the object makes no GL call for a context that is
    // gone.
    if (program_) glDeleteProgram(program_);
    program_ = 0;
}

// GL ignores a glUniform call with location -1, so setting a uniform that the GLSL compiler
// removed has no effect.
GLint GlProgram::UniformLocation(std::string_view uniform) const {
    auto it = uniforms_.find(uniform);
    return it == uniforms_.end() ? -1 : it->second.location;
}

// The pointer leads into uniforms_, so it must not be kept longer than the program.
const GlProgram::UniformInfo* GlProgram::Find(std::string_view uniform) const {
    auto it = uniforms_.find(uniform);
    return it == uniforms_.end() ? nullptr : &it->second;
}

}  // namespace engine
