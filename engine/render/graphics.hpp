#pragma once
// GPU-side texture operations, run by the current graphics device.

namespace engine {

class Texture;

class Graphics {
public:
    // Copies the whole of `source` into `destination` (same size and format).
    static void CopyTexture(Texture& source, Texture& destination);
    // Copies one element (cube face or array slice) at one mip level.
    static void CopyTexture(Texture& source, int sourceElement, int sourceMip, Texture& destination,
                            int destinationElement, int destinationMip);
    // Converts between formats of the same size; false when the device cannot.
    static bool ConvertTexture(Texture& source, Texture& destination);
};

}  // namespace engine
