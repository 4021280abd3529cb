#pragma once
// A contact sheet of the painter's range: a fixed list of prompts across the styles of the menu,
// each painted at a small width, laid out in a grid with its number, prompt and style written
// under it, and the same list in a text file beside the sheet. Used by
// `skybox-service --paint-gallery FOLDER` to look at the pictures in one go.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace service {

struct GalleryPicture {
    std::string_view prompt;
    int styleId;
};

// The prompts and styles of the sheet, in its order.
std::span<const GalleryPicture> GalleryPictures();

// Paints the gallery into FOLDER/gallery.png (pictures `width` pixels wide, four a row) and
// FOLDER/gallery.txt (one line a picture); creates the folder. Returns the paths written, one a line.
std::string WritePaintingGallery(const std::filesystem::path& folder, int width = 512);

}  // namespace service
