/*
 * Parses a text, breaks it into lines, and draws or hit-tests the resulting spans. Parsing and
 * layout happen on demand and are cached in mutable members, so const queries can share them.
 * Changing the text or the markup mode drops the caches, while font, spacing and width changes are
 * noticed when a layout is next requested. Drawing and link lookup both position lines through
 * LineOrigin(), which keeps the clickable areas on the drawn text.
 */
#include "engine/ui/label.hpp"

#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_font.hpp"
#include "engine/ui/ui_painter.hpp"

namespace engine {

void Label::SetText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    parsed_.reset();
    wrapped_.valid = unwrapped_.valid = false;
}

void Label::SetRichTextEnabled(bool enabled) {
    if (enabled == richText_) return;
    richText_ = enabled;
    parsed_.reset();
    wrapped_.valid = unwrapped_.valid = false;
}

const RichText& Label::Parsed() const {
    if (!parsed_) parsed_ = richText_ ? ParseRichText(text_) : PlainRichText(text_);
    return *parsed_;
}

const TextLayout& Label::LayoutFor(float width) const {
    bool wrap = wordWrapping_ && width > 0;
    // Two slots let the unwrapped query for the preferred width coexist with the wrapped layout
    // for the current width; with one, each would evict the other.
    CachedLayout& cache = wrap ? wrapped_ : unwrapped_;
    float key = wrap ? width : -1;
    // The font and spacing setters only store their values, so this comparison is what makes them
    // take effect. A new setting that affects layout must be added here too.
    if (!cache.valid || cache.width != key || cache.size != fontSize_ || cache.weight != fontWeight_ ||
        cache.spacing != lineSpacing_) {
        cache.layout = LayoutText(Parsed(), fontSize_, fontWeight_, key, lineSpacing_);
        cache.width = key;
        cache.size = fontSize_;
        cache.weight = fontWeight_;
        cache.spacing = lineSpacing_;
        cache.valid = true;
    }
    return cache.layout;
}

const TextLayout& Label::CurrentLayout() const { return LayoutFor(Rect().CanvasRect().width); }

glm::vec2 Label::GetPreferredValues(std::string_view text, float width) const {
    RichText parsed = richText_ ? ParseRichText(text) : PlainRichText(text);
    if (parsed.runs.empty()) return {0, 0};
    TextLayout unbounded = LayoutText(parsed, fontSize_, fontWeight_, -1, lineSpacing_);
    if (!wordWrapping_ || width <= 0) return {unbounded.width, unbounded.height};
    TextLayout bounded = LayoutText(parsed, fontSize_, fontWeight_, width, lineSpacing_);
    return {unbounded.width, bounded.height};
}

float Label::PreferredWidth() const {
    if (Parsed().runs.empty()) return 0;
    return LayoutFor(-1).width;
}

float Label::PreferredHeight() const {
    if (Parsed().runs.empty()) return 0;
    // Depends on the width already assigned, so the horizontal layout must be applied before this
    // is read.
    return CurrentLayout().height;
}

glm::vec2 Label::LineOrigin(const TextLayout& layout, const TextLine& line, float rectWidth,
                            float rectHeight) const {
    int a = static_cast<int>(alignment_);
    float horizontal = float(a % 3) * 0.5f;
    float vertical = float(a / 3) * 0.5f;
    return {(rectWidth - line.width) * horizontal, (rectHeight - layout.height) * vertical + line.top};
}

int Label::FindIntersectingLink(glm::vec2 screenPoint) const {
    const RichText& parsed = Parsed();
    if (parsed.links.empty()) return -1;
    engine::Rect canvasRect = Rect().CanvasRect();
    float scale = Rect().ScaleFactor();
    // Brings the point into canvas units, the same units as the rectangle and the layout.
    glm::vec2 p = screenPoint / scale;
    // In label space: x from the left edge, y down from the top edge.
    glm::vec2 local{p.x - canvasRect.x, canvasRect.y + canvasRect.height - p.y};
    const TextLayout& layout = LayoutFor(canvasRect.width);
    for (const TextLine& line : layout.lines) {
        glm::vec2 origin = LineOrigin(layout, line, canvasRect.width, canvasRect.height);
        // The lower bound is inclusive and the upper exclusive, so a point on the border of two
        // touching lines matches just the lower one.
        if (local.y < origin.y || local.y >= origin.y + layout.lineHeight) continue;
        for (const TextSpan& span : line.spans) {
            int link = parsed.runs[std::size_t(span.run)].link;
            if (link < 0) continue;
            float x0 = origin.x + span.x;
            if (local.x >= x0 && local.x < x0 + span.width) return link;
        }
    }
    return -1;
}

std::optional<std::string> Label::LinkIdAt(glm::vec2 screenPoint) const {
    int index = FindIntersectingLink(screenPoint);
    if (index < 0) return std::nullopt;
    return Links()[std::size_t(index)].id;
}

void Label::Draw(UiPainter& painter, const GraphicDrawContext& context) const {
    const RichText& parsed = Parsed();
    if (parsed.runs.empty()) return;
    float scale = context.scale;
    float width = context.canvasRect.width, height = context.canvasRect.height;
    // Layout uses the unscaled canvas width and scaling comes at drawing time, so the canvas scale
    // does not change where lines break.
    const TextLayout& layout = LayoutFor(width);
    float top = context.rect.y + context.rect.height;
    engine::Color base = DrawColor(context.alpha);
    for (const TextLine& line : layout.lines) {
        glm::vec2 origin = LineOrigin(layout, line, width, height);
        for (const TextSpan& span : line.spans) {
            const RichTextRun& run = parsed.runs[std::size_t(span.run)];
            engine::Color color = base;
            if (run.color) {
                color = Multiply(*run.color, Tint());
                // A run's own colour replaces the label's, but the label's alpha still applies, so
                // fading the label fades coloured runs too.
                color.a *= Color().a * context.alpha;
            }
            if (color.a <= 0) continue;
            // The rectangle's y grows upward and line offsets grow downward, hence the subtraction
            // from the top edge.
            glm::vec2 topLeft{context.rect.x + (origin.x + span.x) * scale, top - origin.y * scale};
            painter.Text(UiFont::Face(RunWeight(run, fontWeight_)), fontSize_ * scale, topLeft,
                         std::string_view(run.text).substr(span.begin, span.end - span.begin), color);
        }
    }
}

}  // namespace engine
