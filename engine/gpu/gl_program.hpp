#pragma once
// A linked GLSL program and its active uniforms by name. Compile errors throw std::runtime_error
// with the driver's log, so a broken shader says what is wrong at start-up.

#include <epoxy/gl.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class GlProgram {
public:
    struct Stage {
        GLenum type;
        std::string source;
    };
    struct UniformInfo {
        GLint location = -1;
        GLenum type = 0;
    };

    GlProgram() = default;
    // `feedbackVaryings`: outputs captured by transform feedback (interleaved).
    GlProgram(std::string name, const std::vector<Stage>& stages,
              const std::vector<const char*>& feedbackVaryings = {});
    ~GlProgram();
    GlProgram(GlProgram&& other) noexcept;
    GlProgram& operator=(GlProgram&& other) noexcept;
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    GLuint Handle() const { return program_; }
    const std::string& Name() const { return name_; }
    // -1 when the program has no such active uniform.
    GLint UniformLocation(std::string_view uniform) const;
    const UniformInfo* Find(std::string_view uniform) const;
    const std::map<std::string, UniformInfo, std::less<>>& Uniforms() const { return uniforms_; }
    // Forgets the GL name without deleting it (its context is gone).
    void Abandon() { program_ = 0; }

private:
    void Free();

    std::string name_;
    GLuint program_ = 0;
    std::map<std::string, UniformInfo, std::less<>> uniforms_;
};

}  // namespace engine
