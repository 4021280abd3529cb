#pragma once
// The styles the service paints in, for both generation models: families that group related
// styles and single styles, with their limits, badges and the look each gives a painting. Ids
// are unique across models. The catalogue is fixed data; previews are painted by the service.

#include <optional>
#include <string>
#include <vector>

#include "service/scene_recipe.hpp"

namespace service {

// One style or family of the menu.
struct CatalogueStyle {
    int id = 0;
    std::string name;
    std::string description;
    std::optional<int> maxChar;
    std::optional<int> negativeTextMaxChar;
    int sortOrder = 0;
    bool premium = false;
    bool isNew = false;
    bool experimental = false;
    std::string status = "active";  // "disabled" keeps it out of generation
    int model = 3;                  // 2 or 3
    StyleLook look;
    std::string previewPrompt;      // what its preview picture shows
    std::vector<CatalogueStyle> items;  // non-empty for a family
};

// The whole menu and look-ups into it.
class StyleCatalogue {
public:
    // The built-in catalogue.
    static const StyleCatalogue& Default();

    // Families and single styles of both models, in menu order.
    const std::vector<CatalogueStyle>& Entries() const { return entries_; }
    // A style (not a family) by id, or null.
    const CatalogueStyle* FindStyle(int id) const;
    // True when the style or the family that holds it is disabled.
    bool IsDisabled(int id) const;
    // The style used when a request names none (id 0).
    const CatalogueStyle& DefaultStyle() const;
    // Every style, families' members included, for painting previews.
    std::vector<const CatalogueStyle*> AllStyles() const;

private:
    std::vector<CatalogueStyle> entries_;
};

}  // namespace service
