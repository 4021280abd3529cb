/*
 * Submits Dear ImGui draw lists on the current GL context, using the texture objects the graphics
 * device already has. The constructor makes an ImGui context on the shared font atlas and starts
 * the backend. Render swaps the texture ids in the draw commands for GL names, draws, and puts the
 * old ids back, so the builder's lists come out as they went in.
 */
#include "engine/ui/ui_gl_renderer.hpp"

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include <epoxy/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include "engine/gpu/gl_graphics_device.hpp"
#include "engine/render/texture_2d.hpp"
#include "engine/ui/ui_draw_builder.hpp"
#include "engine/ui/ui_font.hpp"

namespace engine {

struct UiGlRenderer::Impl {
    GlGraphicsDevice& device;
    ImGuiContext* imgui = nullptr;
    bool backend = false;
    // Commands whose texture id was swapped for a GL name during a render, restored after it.
    std::vector<std::pair<ImDrawCmd*, ImTextureID>> swapped;

    explicit Impl(GlGraphicsDevice& d) : device(d) {}
    // Also runs when the constructor throws, because impl_ is complete by then. `backend` is still
    // false in that case, so a backend that did not start is not shut down.
    ~Impl() {
        if (!imgui) return;
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(imgui);
        if (backend) ImGui_ImplOpenGL3_Shutdown();
        ImGui::DestroyContext(imgui);
        // Puts back the context the caller had, unless it was the one just destroyed, which would
        // leave a dangling pointer.
        ImGui::SetCurrentContext(previous == imgui ? nullptr : previous);
    }
};

UiGlRenderer::UiGlRenderer(GlGraphicsDevice& device) : impl_(std::make_unique<Impl>(device)) {
    Impl& d = *impl_;
    d.imgui = ImGui::CreateContext(static_cast<ImFontAtlas*>(UiFont::Atlas()));
    ImGui::SetCurrentContext(d.imgui);
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().LogFilename = nullptr;
    const char* version = device.IsGles() ? "#version 300 es" : "#version 330 core";
    if (!ImGui_ImplOpenGL3_Init(version)) throw std::runtime_error("the Dear ImGui OpenGL 3 backend did not start");
    d.backend = true;
    ImGui_ImplOpenGL3_NewFrame();  // makes the font texture
    d.swapped.reserve(64);
}

UiGlRenderer::~UiGlRenderer() = default;

void UiGlRenderer::Render(UiDrawBuilder& builder, int width, int height) {
    Impl& d = *impl_;
    ImGui::SetCurrentContext(d.imgui);
    auto* atlas = static_cast<ImFontAtlas*>(UiFont::Atlas());
    if (!atlas->TexID) ImGui_ImplOpenGL3_NewFrame();  // another renderer took the font texture along
    auto* data = static_cast<ImDrawData*>(builder.NativeDrawData());
    if (!data || data->CmdListsCount == 0) return;
    data->DisplaySize = ImVec2(float(width), float(height));
    // Image commands carry the Texture2D* of a texture of the builder; the backend wants GL names.
    const auto& textures = builder.Textures();
    d.swapped.clear();
    for (int n = 0; n < data->CmdListsCount; ++n) {
        for (ImDrawCmd& command : data->CmdLists[n]->CmdBuffer) {
            ImTextureID id = command.TextureId;
            // Lists built before the font texture existed carry no id for text.
            if (id == nullptr || id == atlas->TexID) {
                // The id is recorded even when it is null, so after the render the command again
                // asks for whatever font texture exists at the next one.
                d.swapped.emplace_back(&command, id);
                command.TextureId = atlas->TexID;
                continue;
            }
            for (const auto& texture : textures) {
                // An id that matches no texture of the builder is passed to the backend unchanged.
                if (static_cast<ImTextureID>(texture.Get()) != id) continue;
                d.swapped.emplace_back(&command, id);
                command.TextureId = reinterpret_cast<ImTextureID>(std::uintptr_t(d.device.TextureName(*texture)));
                break;
            }
        }
    }
    if (!d.device.IsGles()) glDisable(GL_FRAMEBUFFER_SRGB);
    glViewport(0, 0, width, height);
    ImGui_ImplOpenGL3_RenderDrawData(data);
    // The saved pointers point into the command buffers, so they must be used before the lists are
    // rebuilt.
    for (auto& [command, id] : d.swapped) command->TextureId = id;
    d.swapped.clear();
}

}  // namespace engine
