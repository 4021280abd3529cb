#pragma once
// A compute program with named kernels, its texture bindings per kernel and its integer inputs.
// Dispatch() hands it to the current graphics device, which runs it (the null device cannot and
// reports so through SupportsComputeShaders()). `Source()` is the program text the device
// compiles; the CPU side never reads it.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.hpp"
#include "engine/render/device_resource.hpp"
#include "engine/render/texture.hpp"

namespace engine {

class ComputeShader : public Object {
public:
    ComputeShader(std::string name, std::vector<std::string> kernels, std::string source = "");

    // The kernel's index; throws std::invalid_argument when the program has no such kernel.
    int FindKernel(std::string_view name) const;
    bool HasKernel(std::string_view name) const;
    const std::vector<std::string>& Kernels() const { return kernels_; }
    const std::string& Source() const { return source_; }

    void SetTexture(int kernel, std::string_view name, Ref<Texture> texture);
    Ref<Texture> GetTexture(int kernel, std::string_view name) const;
    const std::map<std::string, Ref<Texture>, std::less<>>& TextureBindings(int kernel) const;
    void SetInt(std::string_view name, int value);
    // 0 when never set.
    int GetInt(std::string_view name) const;
    const std::map<std::string, int, std::less<>>& Ints() const { return ints_; }

    // Runs `kernel` over groupsX x groupsY x groupsZ thread groups on the current device.
    void Dispatch(int kernel, int groupsX, int groupsY, int groupsZ);

    DeviceData& Device() { return device_; }

protected:
    void OnDestroy() override;

private:
    void CheckKernel(int kernel) const;

    std::vector<std::string> kernels_;
    std::string source_;
    std::vector<std::map<std::string, Ref<Texture>, std::less<>>> textures_;
    std::map<std::string, int, std::less<>> ints_;
    DeviceData device_;
};

}  // namespace engine
