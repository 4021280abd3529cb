/*
 * Keeps a list of kernels, one texture map per kernel and one integer map shared by all kernels,
 * and passes itself to the current device on dispatch. FindKernel turns a name into the index that
 * the texture calls and Dispatch take. Dispatch itself clears no bindings, so a texture or integer
 * set once also serves the dispatches after it.
 */
#include "engine/render/compute_shader.hpp"

#include <stdexcept>

#include "engine/render/graphics_device.hpp"

namespace engine {

// textures_ takes its size from the member kernels_, as the parameter has been moved from by then;
// this relies on kernels_ being declared before textures_.
ComputeShader::ComputeShader(std::string name, std::vector<std::string> kernels, std::string source)
    : Object(std::move(name)), kernels_(std::move(kernels)), source_(std::move(source)),
      textures_(kernels_.size()) {}

int ComputeShader::FindKernel(std::string_view name) const {
    for (std::size_t i = 0; i < kernels_.size(); ++i) {
        if (kernels_[i] == name) return int(i);
    }
    throw std::invalid_argument("compute shader '" + Name() + "' has no kernel '" + std::string(name) + "'");
}

bool ComputeShader::HasKernel(std::string_view name) const {
    for (const auto& kernel : kernels_) {
        if (kernel == name) return true;
    }
    return false;
}

void ComputeShader::CheckKernel(int kernel) const {
    if (kernel < 0 || std::size_t(kernel) >= kernels_.size()) {
        throw std::out_of_range("compute shader '" + Name() + "' has no kernel " + std::to_string(kernel));
    }
}

void ComputeShader::SetTexture(int kernel, std::string_view name, Ref<Texture> texture) {
    CheckKernel(kernel);
    auto& bindings = textures_[std::size_t(kernel)];
    // The map's transparent comparator looks up a string_view directly, so a key string is built
    // only when a name is bound for the first time.
    auto it = bindings.find(name);
    if (it != bindings.end()) {
        it->second = std::move(texture);
    } else {
        bindings.emplace(std::string(name), std::move(texture));
    }
}

Ref<Texture> ComputeShader::GetTexture(int kernel, std::string_view name) const {
    CheckKernel(kernel);
    const auto& bindings = textures_[std::size_t(kernel)];
    auto it = bindings.find(name);
    return it == bindings.end() ? nullptr : it->second;
}

const std::map<std::string, Ref<Texture>, std::less<>>& ComputeShader::TextureBindings(int kernel) const {
    CheckKernel(kernel);
    return textures_[std::size_t(kernel)];
}

void ComputeShader::SetInt(std::string_view name, int value) {
    auto it = ints_.find(name);
    if (it != ints_.end()) {
        it->second = value;
    } else {
        ints_.emplace(std::string(name), value);
    }
}

int ComputeShader::GetInt(std::string_view name) const {
    auto it = ints_.find(name);
    return it == ints_.end() ? 0 : it->second;
}

void ComputeShader::Dispatch(int kernel, int groupsX, int groupsY, int groupsZ) {
    CheckKernel(kernel);
    // A count of zero passes this check and goes on to the device.
    if (groupsX < 0 || groupsY < 0 || groupsZ < 0) {
        throw std::invalid_argument("thread group counts must not be negative");
    }
    GraphicsDevice::Current().Dispatch(*this, kernel, groupsX, groupsY, groupsZ);
}

void ComputeShader::OnDestroy() {
    device_.Reset();
    // Only the maps are emptied: the vector keeps one entry per kernel, so an index that passes
    // CheckKernel stays valid here.
    for (auto& bindings : textures_) bindings.clear();
}

}  // namespace engine
