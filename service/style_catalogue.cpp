/*
 * Builds a fixed menu of painting styles once and answers look-ups by id from it. Small helpers
 * assemble each entry, Build() lists them and then numbers them in a single pass, and Default()
 * keeps the result for the life of the program. An entry with an empty items list is itself a
 * style, while one with items is a family whose members are the styles. The look-ups all branch on
 * that test. They hand out pointers into the stored entries, so those entries must stay unmoved
 * while a pointer is in use.
 */
#include "service/style_catalogue.hpp"

namespace service {
namespace {

// The limits default to 600 and 400 characters, and std::nullopt means no limit, as style 103 uses
// for both. Flags, status and sortOrder keep the struct's defaults here, to be set later by With()
// and by the numbering pass in Build().
CatalogueStyle Style(int id, std::string name, std::string description, int model, StyleLook look,
                     std::string preview, std::optional<int> maxChar = 600,
                     std::optional<int> negativeMax = 400) {
    CatalogueStyle s;
    s.id = id;
    s.name = std::move(name);
    s.description = std::move(description);
    s.model = model;
    s.look = look;
    s.previewPrompt = std::move(preview);
    s.maxChar = maxChar;
    s.negativeTextMaxChar = negativeMax;
    return s;
}

// The list must hold at least one style: front() on an empty vector is undefined, and an entry
// without items would be taken for a single style by the look-ups.
CatalogueStyle Family(int id, std::string name, std::string description, int model,
                      std::vector<CatalogueStyle> items) {
    CatalogueStyle f;
    f.id = id;
    f.name = std::move(name);
    f.description = std::move(description);
    f.model = model;
    // A family shows the look and preview of its first member, so reordering members changes its
    // picture: 1002 takes both from Oil Painting. These reads have to come before items is moved
    // from below.
    f.look = items.front().look;
    f.previewPrompt = items.front().previewPrompt;
    // Limits belong to the members, which can differ within one family: in 1002, Oil Painting
    // allows 600 characters and Watercolor 500.
    f.maxChar.reset();
    f.negativeTextMaxChar.reset();
    f.items = std::move(items);
    return f;
}

// Works on its own copy and overwrites all three badges and the status, so a second call replaces
// what the first one set. Leaving out the status makes the entry active again, even if it was
// disabled before.
CatalogueStyle With(CatalogueStyle s, bool premium, bool isNew, bool experimental,
                    std::string status = "active") {
    s.premium = premium;
    s.isNew = isNew;
    s.experimental = experimental;
    s.status = std::move(status);
    return s;
}

std::vector<CatalogueStyle> Build() {
    // grading, and the treatment that gives each family its look (see StyleLook)
    const StyleLook plain{};
    // Fields not named in these initialisers keep StyleLook's own defaults. Designated
    // initialisers must follow the declaration order of the struct, so a new field has to be
    // placed accordingly.
    const StyleLook cinematic{.tint = {1.05f, 0.98f, 0.9f}, .saturation = 1.1f, .contrast = 1.12f, .grain = 0.015f};
    const StyleLook dusk{.tint = {1.1f, 0.9f, 0.85f}, .saturation = 1.05f, .contrast = 1.05f};
    const StyleLook film{.tint = {1.05f, 0.95f, 0.8f}, .saturation = 0.7f, .contrast = 0.9f, .grain = 0.06f};
    const StyleLook oil{.tint = {1.05f, 0.97f, 0.85f}, .saturation = 1.25f, .contrast = 1.1f, .toneSteps = 12, .brush = 1.0f};
    const StyleLook watercolour{.tint = {1.0f, 1.0f, 1.02f}, .saturation = 0.75f, .contrast = 0.8f, .toneSteps = 10,
                                .brush = 0.4f, .wash = 1.0f, .outline = 0.25f};
    const StyleLook impressionist{.tint = {1.02f, 1.0f, 0.92f}, .saturation = 1.35f, .contrast = 0.95f, .toneSteps = 16,
                                  .brush = 1.6f};
    const StyleLook fantasy{.tint = {1.05f, 0.9f, 1.15f}, .saturation = 1.3f, .contrast = 1.05f};
    const StyleLook scifi{.tint = {0.85f, 1.05f, 1.15f}, .saturation = 1.15f, .contrast = 1.15f};
    const StyleLook anime{.tint = {1.0f, 1.0f, 1.05f}, .saturation = 1.45f, .contrast = 1.1f, .toneSteps = 6, .outline = 0.7f};
    const StyleLook digital{.tint = {1.0f, 0.98f, 1.0f}, .saturation = 1.15f, .contrast = 1.05f, .toneSteps = 24, .brush = 0.3f};
    const StyleLook lowPoly{.saturation = 1.1f, .facets = 2.2f};
    const StyleLook neon{.tint = {1.15f, 0.8f, 1.2f}, .saturation = 1.5f, .contrast = 1.2f, .neon = 1.0f};
    const StyleLook cartoon{.tint = {1.05f, 1.0f, 0.95f}, .saturation = 1.6f, .contrast = 1.1f, .toneSteps = 4, .outline = 1.0f};
    const StyleLook sketch{.saturation = 0.1f, .contrast = 1.2f, .hatching = 1.0f};

    std::vector<CatalogueStyle> menu;
    // Model 3
    menu.push_back(Family(1001, "Realism", "Photographic worlds with natural light.", 3,
        {Style(101, "Photoreal", "True-to-life light, haze and detail.", 3, plain,
               "mountain lake at noon"),
         Style(102, "Cinematic Realism", "Graded like a film still, warm highlights.", 3, cinematic,
               "city skyline at sunset"),
         Style(103, "Dusk Photography", "Long-exposure evenings; no prompt limit.", 3, dusk,
               "ocean at dusk", std::nullopt, std::nullopt),
         With(Style(104, "Vintage Film", "Faded colour stock. Retired.", 3, film,
                    "desert at noon"), false, false, false, "disabled")}));
    menu.push_back(Family(1002, "Painterly", "Brush and pigment.", 3,
        {Style(111, "Oil Painting", "Thick strokes and rich colour.", 3, oil,
               "forest valley at sunrise"),
         With(Style(112, "Watercolor", "Soft washes on paper.", 3, watercolour,
                    "lake and hills in the morning", 500, 300), false, false, true),
         With(Style(113, "Impressionist", "Broken colour and light.", 3, impressionist,
                    "sea coast at sunset"), false, true, false)}));
    menu.push_back(With(Style(121, "Fantasy Lands", "Dreamy skies over impossible places.", 3,
                              fantasy, "purple mountain night with stars"), true, false, false));
    menu.push_back(With(Style(122, "Sci-Fi Horizons", "Cool light over strange frontiers.", 3,
                              scifi, "city in the desert at night"), false, true, false));
    menu.push_back(Style(123, "Anime Sky", "Bright, clean, hand-drawn skies.", 3, anime,
                         "green hills with clouds", 400, 200));
    // Model 2
    menu.push_back(Family(2001, "Classic", "The original looks.", 2,
        {Style(201, "Realistic", "Natural light and colour.", 2, plain, "forest at noon", 550, 200),
         Style(202, "Digital Painting", "Smooth digital brushwork.", 2, digital,
               "snowy mountain at sunset", 550, 200),
         With(Style(203, "Low Poly", "Flat facets, few tones; no prompt limit.", 2, lowPoly,
                    "desert dunes at noon", std::nullopt, std::nullopt), true, false, false)}));
    // Disabled at both levels. Either one alone would make IsDisabled(211) true, but each entry
    // carries its own status for readers of Entries().
    menu.push_back(With(Family(2002, "Retired Looks", "Styles kept for old skyboxes.", 2,
        {With(Style(211, "Pencil Sketch", "Graphite on paper.", 2, sketch, "mountain village"),
              false, false, false, "disabled")}), false, false, false, "disabled"));
    menu.push_back(With(Style(221, "Neon Cyberpunk", "Glowing signs and wet streets.", 2, neon,
                              "cyberpunk city at night"), false, true, false));
    menu.push_back(With(Style(222, "Cartoon", "Bold colours, simple shapes.", 2, cartoon,
                              "beach island at noon", 350, 150), false, false, true));
    // One counter runs through families and members alike, in list order: family 1001 gets 1, its
    // four styles 2 to 5, and family 1002 gets 6. The last entry, 222, ends at 20. Inserting a
    // style shifts the number of everything after it, while ids stay as they are.
    int order = 1;
    for (auto& entry : menu) {
        entry.sortOrder = order++;
        for (auto& item : entry.items) item.sortOrder = order++;
    }
    return menu;
}

}  // namespace

const StyleCatalogue& StyleCatalogue::Default() {
    // A function-local static is initialised once, on the first call, even when several threads
    // arrive together. The lambda may fill the private entries_ because it sits inside a member
    // function.
    static const StyleCatalogue catalogue = [] {
        StyleCatalogue c;
        c.entries_ = Build();
        return c;
    }();
    return catalogue;
}

const CatalogueStyle* StyleCatalogue::FindStyle(int id) const {
    for (const auto& entry : entries_) {
        // A family's own id never matches, so FindStyle(1001) is null while FindStyle(101) finds
        // the member. Disabled styles are still returned, so a caller that must exclude them has
        // to ask IsDisabled() as well.
        if (entry.items.empty()) {
            if (entry.id == id) return &entry;
            continue;
        }
        for (const auto& item : entry.items) {
            if (item.id == id) return &item;
        }
    }
    return nullptr;
}

bool StyleCatalogue::IsDisabled(int id) const {
    for (const auto& entry : entries_) {
        if (entry.items.empty()) {
            if (entry.id == id) return entry.status == "disabled";
            continue;
        }
        for (const auto& item : entry.items) {
            // The family's status counts too, so disabling a family switches off its members
            // without editing them. Style 104 is disabled by its own status inside an active
            // family.
            if (item.id == id) return item.status == "disabled" || entry.status == "disabled";
        }
    }
    // Unknown ids and family ids end up here, so false does not prove that a style exists:
    // IsDisabled(2002) is false although that family is disabled.
    return false;
}

// Dereferences without a null check, so style 101 must remain in the catalogue as a style.
const CatalogueStyle& StyleCatalogue::DefaultStyle() const { return *FindStyle(101); }

// Family entries are replaced by their members, and disabled styles are included: the built-in
// menu gives 16 pointers. They point into entries_ and last as long as it is unchanged.
std::vector<const CatalogueStyle*> StyleCatalogue::AllStyles() const {
    std::vector<const CatalogueStyle*> all;
    for (const auto& entry : entries_) {
        if (entry.items.empty()) {
            all.push_back(&entry);
        } else {
            for (const auto& item : entry.items) all.push_back(&item);
        }
    }
    return all;
}

}  // namespace service
