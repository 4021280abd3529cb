#pragma once
// Banner sizes in canvas units (density-independent points) and where a banner sits on screen.

namespace engine {

struct AdSize {
    int width = 320;
    int height = 50;

    // The standard phone banner.
    static constexpr AdSize Banner() { return {320, 50}; }
    // A wider banner for tablets and desktop windows.
    static constexpr AdSize Leaderboard() { return {728, 90}; }
    bool operator==(const AdSize&) const = default;
};

enum class AdPosition { Top, Bottom, Center };

}  // namespace engine
