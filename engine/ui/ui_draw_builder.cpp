/*
 * Records the UI as Dear ImGui draw data that a renderer can submit later. A walk over a canvas's
 * nodes calls DrawVisitor, which settles clipping and lets each graphic paint; ImGuiPainter flips
 * the y axis and appends the shapes to one ImDrawList. Build does this for the screen canvases and
 * then the overlays, BuildCanvas for a single canvas at a given size. Both fill the same lists,
 * texture set and ImDrawData, so the accessors and Signature describe whichever of the two ran
 * last.
 */
#include "engine/ui/ui_draw_builder.hpp"

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "engine/render/render_world.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/screen.hpp"
#include "engine/ui/ui_font.hpp"
#include "engine/ui/ui_overlay.hpp"
#include "engine/ui/ui_painter.hpp"
#include "engine/ui/ui_tree_walk.hpp"

namespace engine {
namespace {

ImU32 ToImColor(const Color& c) {
    return IM_COL32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
}

// Paints into one ImDrawList, turning y-up screen pixels into ImGui's y-down ones.
class ImGuiPainter final : public UiPainter {
public:
    ImGuiPainter(ImDrawList& list, float screenHeight, std::vector<Ref<Texture2D>>& textures)
        : list_(list), height_(screenHeight), textures_(textures) {}

    void FillRect(const Rect& r, const Color& color, float radius) override {
        list_.AddRectFilled(TopLeft(r), BottomRight(r), ToImColor(color), radius);
    }
    // ImGui centres a stroke on its path, so the path moves inwards by half the thickness to keep
    // the border inside the rectangle. For x from 10 to 110 and thickness 2, the corners passed
    // are 11 and 109. The radius shrinks by the same half, stopping at 0 for square corners.
    void StrokeRect(const Rect& r, const Color& color, float radius, float thickness) override {
        float half = thickness * 0.5f;
        ImVec2 a = TopLeft(r), b = BottomRight(r);
        list_.AddRect({a.x + half, a.y + half}, {b.x - half, b.y - half}, ToImColor(color),
                      std::max(0.0f, radius - half), 0, thickness);
    }
    void FillCircle(glm::vec2 center, float radius, const Color& color) override {
        list_.AddCircleFilled({center.x, height_ - center.y}, radius, ToImColor(color));
    }
    void Image(const Texture2D& texture, const Rect& r, const Rect& uv, const Color& color) override {
        // The texture's address doubles as the ImGui texture id, hence the const_cast. The search
        // keeps one entry per texture however many images draw it.
        auto* id = const_cast<Texture2D*>(&texture);
        if (std::none_of(textures_.begin(), textures_.end(), [&](const Ref<Texture2D>& t) { return t.Get() == id; }))
            textures_.push_back(RefTo(*id));
        // Our v runs up from the bottom row; ImGui's uv0 is the top-left corner.
        list_.AddImage(static_cast<ImTextureID>(id), TopLeft(r), BottomRight(r), {uv.x, uv.y + uv.height},
                       {uv.x + uv.width, uv.y}, ToImColor(color));
    }
    void Text(const FontFace& face, float pixelSize, glm::vec2 topLeft, std::string_view utf8,
              const Color& color) override {
        auto* font = static_cast<ImFont*>(face.handle);
        // The end pointer is passed because a string_view need not end in a zero byte.
        list_.AddText(font, pixelSize, {topLeft.x, height_ - topLeft.y}, ToImColor(color), utf8.data(),
                      utf8.data() + utf8.size());
    }
    void PushClip(const Rect& r) override { list_.PushClipRect(TopLeft(r), BottomRight(r), true); }
    void PopClip() override { list_.PopClipRect(); }

private:
    // The top edge in y-up space becomes the smaller y in ImGui's. With a height of 600, a
    // rectangle at y 100 and 50 high runs from 600 - 150 = 450 down to 600 - 100 = 500.
    ImVec2 TopLeft(const Rect& r) const { return {r.x, height_ - (r.y + r.height)}; }
    ImVec2 BottomRight(const Rect& r) const { return {r.x + r.width, height_ - r.y}; }

    ImDrawList& list_;
    float height_;
    std::vector<Ref<Texture2D>>& textures_;
};

struct DrawVisitor {
    UiPainter& painter;
    std::vector<Rect> clips;
    std::vector<bool> pushed;

    // Both early returns come before anything is pushed, so Leave may run only for nodes where
    // this returned true; otherwise the stacks fall out of step.
    bool operator()(const detail::UiNode& node) {
        if (node.clipped && (node.clip.width <= 0 || node.clip.height <= 0)) return false;
        if (node.alpha <= 0) return false;
        // A node whose clip equals the innermost pushed one needs no push of its own. The decision
        // is stored per node so that Leave pops exactly what was pushed.
        bool push = node.clipped && (clips.empty() || !(clips.back() == node.clip));
        if (push) {
            painter.PushClip(node.clip);
            clips.push_back(node.clip);
        }
        pushed.push_back(push);
        if (node.graphic) {
            GraphicDrawContext context{node.screenRect, node.canvasRect, node.scale, node.alpha};
            node.graphic->Draw(painter, context);
        }
        return true;
    }
    void Leave(const detail::UiNode&) {
        if (pushed.back()) {
            painter.PopClip();
            clips.pop_back();
        }
        pushed.pop_back();
    }
};

}  // namespace

// Each list keeps a pointer to shared, which therefore comes first and is destroyed last. The
// lists sit behind unique_ptr so that their addresses survive growth of the vector.
struct UiDrawBuilder::Impl {
    ImDrawListSharedData shared;
    std::vector<std::unique_ptr<ImDrawList>> lists;
    std::vector<ImDrawList*> listPointers;
    ImDrawData drawData;
    std::vector<Ref<Texture2D>> textures;
};

UiDrawBuilder::UiDrawBuilder() : impl_(std::make_unique<Impl>()) {
    auto* atlas = static_cast<ImFontAtlas*>(UiFont::Atlas());
    impl_->shared.Font = atlas->Fonts.empty() ? nullptr : atlas->Fonts[0];
    impl_->shared.FontSize = impl_->shared.Font ? impl_->shared.Font->FontSize : 13.0f;
    // Solid shapes sample this white texel of the glyph atlas, which lets them share a texture
    // with text. It is copied once, so the atlas must be built before the constructor runs.
    impl_->shared.TexUvWhitePixel = atlas->TexUvWhitePixel;
    impl_->shared.TexUvLines = atlas->TexUvLines;
    impl_->shared.CurveTessellationTol = 1.25f;
    impl_->shared.SetCircleTessellationMaxError(0.30f);
    impl_->shared.InitialFlags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill |
                                 ImDrawListFlags_AntiAliasedLinesUseTex;
}

// Defined here because unique_ptr needs the complete Impl to delete it.
UiDrawBuilder::~UiDrawBuilder() = default;

UiDrawBuilder::Stats UiDrawBuilder::Build() {
    Impl& d = *impl_;
    auto* atlas = static_cast<ImFontAtlas*>(UiFont::Atlas());
    float width = float(Screen::Width()), height = float(Screen::Height());
    auto canvases = RenderWorld::Canvases();
    auto overlays = RenderWorld::Overlays();
    // One list per screen canvas, and one for all overlays after them.
    std::size_t needed = canvases.size() + (overlays.empty() ? 0 : 1);
    while (d.lists.size() < needed) d.lists.push_back(std::make_unique<ImDrawList>(&d.shared));
    d.listPointers.clear();
    d.textures.clear();
    Stats stats;
    // ImGui falls back to this rectangle when a list's clip stack is empty, so it must match the
    // new size before painting starts.
    d.shared.ClipRectFullscreen = ImVec4(0, 0, width, height);
    std::size_t used = 0;
    auto paint = [&](auto&& draw) {
        ImDrawList& list = *d.lists[used++];
        list._ResetForNewFrame();
        list.PushClipRect({0, 0}, {width, height});
        // Fills and glyphs need the atlas as the current texture. AddImage switches to its own
        // texture when it differs and then returns to this one.
        list.PushTextureID(atlas->TexID);
        ImGuiPainter painter(list, height, d.textures);
        draw(painter);
        list.PopTextureID();
        list.PopClipRect();
        d.listPointers.push_back(&list);
        stats.vertices += list.VtxBuffer.Size;
        stats.indices += list.IdxBuffer.Size;
        stats.commands += list.CmdBuffer.Size;
    };
    for (Canvas* canvas : canvases) {
        if (canvas->GetRenderMode() == RenderMode::WorldSpace) continue;  // drawn into its texture
        paint([&](UiPainter& painter) { DrawCanvas(painter, *canvas); });
    }
    if (!overlays.empty()) {
        paint([&](UiPainter& painter) {
            Rect screen{0, 0, width, height};
            for (UiOverlay* overlay : overlays) overlay->DrawOverlay(painter, screen);
        });
    }
    stats.drawLists = int(d.listPointers.size());
    d.drawData.Clear();
    d.drawData.Valid = true;
    // Taken only after the last push_back, which could move the array. The draw data points into
    // listPointers and so holds until the next build.
    d.drawData.CmdLists = d.listPointers.data();
    d.drawData.CmdListsCount = int(d.listPointers.size());
    d.drawData.TotalVtxCount = stats.vertices;
    d.drawData.TotalIdxCount = stats.indices;
    d.drawData.DisplayPos = ImVec2(0, 0);
    d.drawData.DisplaySize = ImVec2(width, height);
    d.drawData.FramebufferScale = ImVec2(1, 1);
    return stats;
}

// Works like one paint step of Build, but flips y against the given height instead of the
// screen's. It reuses list 0 and clears the texture set, so submit the result of an earlier Build
// before calling this.
UiDrawBuilder::Stats UiDrawBuilder::BuildCanvas(Canvas& canvas, int width, int height) {
    Impl& d = *impl_;
    auto* atlas = static_cast<ImFontAtlas*>(UiFont::Atlas());
    if (d.lists.empty()) d.lists.push_back(std::make_unique<ImDrawList>(&d.shared));
    d.listPointers.clear();
    d.textures.clear();
    float w = float(width), h = float(height);
    d.shared.ClipRectFullscreen = ImVec4(0, 0, w, h);
    ImDrawList& list = *d.lists[0];
    list._ResetForNewFrame();
    list.PushClipRect({0, 0}, {w, h});
    list.PushTextureID(atlas->TexID);
    ImGuiPainter painter(list, h, d.textures);
    DrawCanvas(painter, canvas);
    list.PopTextureID();
    list.PopClipRect();
    d.listPointers.push_back(&list);
    Stats stats{1, list.VtxBuffer.Size, list.IdxBuffer.Size, list.CmdBuffer.Size};
    d.drawData.Clear();
    d.drawData.Valid = true;
    d.drawData.CmdLists = d.listPointers.data();
    d.drawData.CmdListsCount = 1;
    d.drawData.TotalVtxCount = stats.vertices;
    d.drawData.TotalIdxCount = stats.indices;
    d.drawData.DisplayPos = ImVec2(0, 0);
    d.drawData.DisplaySize = ImVec2(w, h);
    d.drawData.FramebufferScale = ImVec2(1, 1);
    return stats;
}

void* UiDrawBuilder::NativeDrawData() { return &impl_->drawData; }

const std::vector<Ref<Texture2D>>& UiDrawBuilder::Textures() const { return impl_->textures; }

void UiDrawBuilder::DrawCanvas(UiPainter& painter, Canvas& canvas) {
    // The visitor's stacks are kept between frames (a nested call gets fresh ones).
    static std::vector<Rect> keptClips;
    static std::vector<bool> keptPushed;
    // Swapping takes the kept buffers and leaves empty ones behind, so a nested call cannot
    // disturb this walk. The clears keep capacity, and the swap back at the end saves it for the
    // next canvas. The statics are shared by all builders, so only one thread at a time may draw.
    DrawVisitor visitor{painter, {}, {}};
    visitor.clips.swap(keptClips);
    visitor.pushed.swap(keptPushed);
    visitor.clips.clear();
    visitor.pushed.clear();
    detail::WalkCanvas(canvas, visitor);
    visitor.clips.swap(keptClips);
    visitor.pushed.swap(keptPushed);
}

namespace {
// Hashes raw bytes, so T must have no padding, whose contents could differ between equal values. A
// count of 0 hashes an empty view.
template <class T>
std::uint64_t HashSpan(const T* data, int count) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(data), std::size_t(count) * sizeof(T)));
}
// The running seed enters through shifts as well as the xor, so the order of the values affects
// the result.
std::uint64_t Mix(std::uint64_t seed, std::uint64_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}
}  // namespace

std::uint64_t UiDrawBuilder::Signature() const {
    const Impl& d = *impl_;
    // Width goes in the upper 32 bits and height in the lower, so 1920 x 1080 and 1080 x 1920 give
    // different values.
    std::uint64_t hash = Mix(0, std::uint64_t(d.drawData.DisplaySize.x) << 32 | std::uint64_t(d.drawData.DisplaySize.y));
    for (const ImDrawList* list : d.listPointers) {
        hash = Mix(hash, HashSpan(list->VtxBuffer.Data, list->VtxBuffer.Size));
        hash = Mix(hash, HashSpan(list->IdxBuffer.Data, list->IdxBuffer.Size));
        // Fields are mixed one by one because the whole struct may contain padding. The texture id
        // is an address, so signatures are comparable only within one process run.
        for (const ImDrawCmd& command : list->CmdBuffer) {
            hash = Mix(hash, HashSpan(&command.ClipRect, 1));
            hash = Mix(hash, std::uint64_t(reinterpret_cast<std::uintptr_t>(command.TextureId)));
            hash = Mix(hash, std::uint64_t(command.VtxOffset) << 32 | command.IdxOffset);
            hash = Mix(hash, command.ElemCount);
        }
    }
    // A texture whose pixels change keeps its address, leaving vertices and commands identical;
    // its version is what makes the signature change.
    for (const auto& texture : d.textures) {
        hash = Mix(hash, std::uint64_t(reinterpret_cast<std::uintptr_t>(texture.Get())));
        hash = Mix(hash, texture->Version());
    }
    return hash;
}

}  // namespace engine
