#include "sdk/generation/panoramic_to_cubemap.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/async/worker_pool.hpp"
#include "engine/core/object_utils.hpp"
#include "engine/render/graphics.hpp"
#include "engine/render/graphics_device.hpp"
#include "engine/render/quality_settings.hpp"
#include "engine/render/render_texture.hpp"
#include "sdk/generation/panorama_row_kernel.hpp"

namespace vellacor {
namespace {
using engine::Cubemap;
using engine::Ref;
using engine::Texture2D;
using engine::TextureFormat;
namespace kernel = panorama_kernel;

constexpr float kPi = 3.14159265358979323846f;

// A texel the row kernel cannot read (see kernel::RowTaps): redone one by one after its row.
struct SpecialTexel {
    int x;
    std::int32_t column;  // the real one; the tables hold a stand-in
};

// The taps of every face texel for one face size and one panorama size, from the per-texel
// formulas, packed as the row kernel reads them (kernel::RowTaps). The four side faces share their
// rows and lower-row weights (each is the +X face turned about the vertical axis) and have columns
// that depend on the column alone; -Y is +Y turned upside down (v becomes 1 - v), which the
// kernel does by mirroring the rows.
struct FaceTables {
    int size = 0, width = 0, height = 0;
    // Side faces, size * size: tap row | lower row's share << 16.
    std::vector<std::int32_t> sideRows;
    // Side rows whose reads may reach the panorama's end: worked texel by texel.
    std::vector<std::uint8_t> sideEdgeRow;
    // Per side face (0, 1, 4, 5) and column: the left column (a stand-in where special), its
    // column weights, the texels to redo.
    std::array<std::vector<std::int32_t>, 6> sideColumns, sideColumnWeights;
    std::array<std::vector<SpecialTexel>, 6> sideSpecial;
    // +Y, size * size pairs (tap row | column << 16 with a stand-in column where special,
    // weights); per row the texels to redo (on +Y and on the mirrored -Y row).
    std::vector<std::int32_t> capTexels;
    std::vector<std::vector<SpecialTexel>> capSpecial;
    // Per face row: the lowest and highest upper tap row of its texels (side faces; +Y by table
    // row), what a conversion that runs while the panorama is written waits for.
    std::vector<std::pair<int, int>> sideTapRows, capTapRows;
    // A panorama under four pixels wide is worked texel by texel.
    bool texelByTexel = false;
};

float Wrap01(float u) { return u - std::floor(u); }

// floor() of a value not below -1.
inline int FloorIndex(float value) {
    int i = int(value);
    return float(i) > value ? i - 1 : i;
}

// Left column and column weights of a u in [0, 1): the column left of u * width - 1/2 (the last
// one left of the first), the right one's share rounded to 1/255.
void ColumnTaps(float u, int width, std::int32_t& column, std::int32_t& weights) {
    float sx = u * float(width) - 0.5f;
    int x = FloorIndex(sx);
    int right = int((sx - float(x)) * float(kernel::kColumnWeightSum) + 0.5f);
    column = x < 0 ? x + width : x;
    weights = (kernel::kColumnWeightSum - right) | right << 8;
}

// Tap row and lower row's share << 16 of a v in [0, 1]. The rows are clamped to the panorama;
// beyond its first or last row the weights pick that row alone.
std::int32_t RowTaps(float v, int height) {
    float sy = v * float(height) - 0.5f;
    int y = FloorIndex(sy);
    float lower = sy - float(y);
    if (height == 1 || y < 0) {
        y = 0;
        lower = 0.0f;
    } else if (y > height - 2) {
        y = height - 2;
        lower = 1.0f;
    }
    return y | int(lower * float(kernel::kRowWeightOne) + 0.5f) << 16;
}

glm::vec2 TexelUV(int x, int y, int size, int face) {
    return PanoramicToCubemap::ConvertDirectionToUV(PanoramicToCubemap::GetDirectionForCubemapFace(x, y, size, face));
}

std::shared_ptr<const FaceTables> BuildTables(int size, int width, int height) {
    auto t = std::make_shared<FaceTables>();
    t->size = size;
    t->width = width;
    t->height = height;
    t->texelByTexel = width < 4;
    const kernel::PanoramaPixels shape{nullptr, width, height, 3};
    const int mirrorRow = kernel::MirrorRowOf(shape);
    const std::size_t texels = std::size_t(size) * std::size_t(size);
    t->sideRows.resize(texels);
    t->sideEdgeRow.assign(std::size_t(size), 0);
    t->capTexels.resize(2 * texels);
    t->capSpecial.resize(std::size_t(size));
    t->sideTapRows.assign(std::size_t(size), {height, -1});
    t->capTapRows.assign(std::size_t(size), {height, -1});
    for (int face : {0, 1, 4, 5}) {
        auto f = std::size_t(face);
        t->sideColumns[f].resize(std::size_t(size));
        t->sideColumnWeights[f].resize(std::size_t(size));
        for (int x = 0; x < size; ++x) {
            auto& column = t->sideColumns[f][std::size_t(x)];
            ColumnTaps(Wrap01(TexelUV(x, size / 2, size, face).x), width, column, t->sideColumnWeights[f][std::size_t(x)]);
            if (column == width - 1) {
                t->sideSpecial[f].push_back({x, column});
                column = 0;
            }
        }
    }
    engine::ParallelFor(std::size_t(size), [&](std::size_t begin, std::size_t end) {
        for (std::size_t y = begin; y < end; ++y) {
            for (int x = 0; x < size; ++x) {
                std::size_t i = y * std::size_t(size) + std::size_t(x);
                std::int32_t side = RowTaps(TexelUV(x, int(y), size, 0).y, height);
                t->sideRows[i] = side;
                auto& sideRange = t->sideTapRows[y];
                sideRange = {std::min(sideRange.first, side & 0xFFFF), std::max(sideRange.second, side & 0xFFFF)};
                if (!kernel::CanReadPairAt(shape, side & 0xFFFF, width - 2)) t->sideEdgeRow[y] = 1;

                glm::vec2 top = TexelUV(x, int(y), size, 2);
                std::int32_t column = 0, columnWeights = 0;
                ColumnTaps(Wrap01(top.x), width, column, columnWeights);
                std::int32_t rows = RowTaps(top.y, height);
                int row = rows & 0xFFFF;
                auto& capRange = t->capTapRows[y];
                capRange = {std::min(capRange.first, row), std::max(capRange.second, row)};
                if (column == width - 1 || !kernel::CanReadPairAt(shape, row, column) ||
                    !kernel::CanReadPairAt(shape, mirrorRow - row, column)) {
                    t->capSpecial[y].push_back({x, column});
                    column = 0;
                }
                t->capTexels[2 * i] = row | column << 16;
                t->capTexels[2 * i + 1] = columnWeights | (rows & ~0xFFFF);
            }
        }
    }, 8);
    return t;
}

template <class T>
std::size_t VectorBytes(const std::vector<T>& values) {
    return values.capacity() * sizeof(T);
}

std::size_t TableBytes(const FaceTables& t) {
    std::size_t bytes = sizeof(FaceTables) + VectorBytes(t.sideRows) + VectorBytes(t.sideEdgeRow) +
                        VectorBytes(t.capTexels) + VectorBytes(t.capSpecial) + VectorBytes(t.sideTapRows) +
                        VectorBytes(t.capTapRows);
    for (std::size_t f = 0; f < 6; ++f) {
        bytes += VectorBytes(t.sideColumns[f]) + VectorBytes(t.sideColumnWeights[f]) + VectorBytes(t.sideSpecial[f]);
    }
    for (const auto& row : t.capSpecial) bytes += VectorBytes(row);
    return bytes;
}

// The most recently used tables, as many as fit the budget: the 2048-face tables of a result
// stay beside those of a preview size, while the tables of an unusual size (a large remix image)
// go once the conversion is done instead of staying resident.
struct TableCache {
    std::mutex mutex;
    std::list<std::pair<std::shared_ptr<const FaceTables>, std::size_t>> entries;  // newest first
    std::size_t bytes = 0;
    std::size_t budget = PanoramicToCubemap::kTableCacheBudget;

    // Drops the oldest entries until the rest fit. Called with the mutex held.
    void Trim() {
        while (bytes > budget && !entries.empty()) {
            bytes -= entries.back().second;
            entries.pop_back();
        }
    }
};

TableCache& Cache() {
    static TableCache cache;
    return cache;
}

std::shared_ptr<const FaceTables> TablesFor(int size, int width, int height) {
    TableCache& cache = Cache();
    {
        std::lock_guard lock(cache.mutex);
        for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
            const FaceTables& t = *it->first;
            if (t.size == size && t.width == width && t.height == height) {
                cache.entries.splice(cache.entries.begin(), cache.entries, it);
                return cache.entries.front().first;
            }
        }
    }
    auto tables = BuildTables(size, width, height);
    const std::size_t bytes = TableBytes(*tables);
    std::lock_guard lock(cache.mutex);
    if (bytes <= cache.budget) {
        cache.entries.emplace_front(tables, bytes);
        cache.bytes += bytes;
        cache.Trim();
    }
    return tables;
}

struct Job {
    kernel::PanoramaPixels panorama;
    const FaceTables* tables;
    bool linear;
    std::array<std::uint8_t*, 6> faces;
};

// Rows are worked on in blocks: a block of side rows is done on the four side faces one after the
// other, so that their shared taps are read from the caches while each face still reads a compact
// region of the panorama.
constexpr int kBlockRows = 4;
// +Y and -Y are worked on in blocks of rows and, within a block, in tiles of columns.
constexpr int kCapBlockRows = 8;
constexpr int kCapTileColumns = 512;

// The rows of one conversion as work items for ParallelFor.
class FaceRows {
public:
    explicit FaceRows(const Job& job)
        : job_(job), t_(*job.tables), size_(t_.size), mirrorRow_(kernel::MirrorRowOf(job.panorama)) {}

    std::size_t SideBlocks() const { return std::size_t((size_ + kBlockRows - 1) / kBlockRows); }
    std::size_t CapBlocks() const { return std::size_t((size_ + kCapBlockRows - 1) / kCapBlockRows); }
    std::size_t Items() const { return SideBlocks() + 2 * CapBlocks(); }

    // The panorama rows item `item` reads (both tap rows of every texel), lowest and highest.
    std::pair<int, int> ReadRows(std::size_t item) const {
        const int height = job_.panorama.height;
        int lo = height, hi = -1;
        auto take = [&](const std::pair<int, int>& taps, bool mirror) {
            if (taps.second < taps.first) return;
            int first = mirror ? mirrorRow_ - taps.second : taps.first;
            int last = (mirror ? mirrorRow_ - taps.first : taps.second) + 1;
            lo = std::min(lo, std::max(0, first));
            hi = std::max(hi, std::min(height - 1, last));
        };
        if (item < SideBlocks()) {
            int first = int(item) * kBlockRows, last = std::min(size_, first + kBlockRows);
            for (int y = first; y < last; ++y) take(t_.sideTapRows[std::size_t(y)], false);
        } else {
            item -= SideBlocks();
            bool mirror = item >= CapBlocks();
            int first = int(mirror ? item - CapBlocks() : item) * kCapBlockRows;
            int last = std::min(size_, first + kCapBlockRows);
            for (int y = first; y < last; ++y) take(t_.capTapRows[std::size_t(mirror ? size_ - 1 - y : y)], mirror);
        }
        if (hi < lo) return {0, height - 1};
        return {lo, hi};
    }

    // Work items: first the blocks of rows of the four side faces, then blocks of rows of +Y,
    // then of -Y.
    void Run(std::size_t item) const {
        if (item < SideBlocks()) {
            int first = int(item) * kBlockRows, last = std::min(size_, first + kBlockRows);
            for (int face : {0, 1, 4, 5}) {
                for (int y = first; y < last; ++y) Side(face, y);
            }
            return;
        }
        item -= SideBlocks();
        bool mirror = item >= CapBlocks();
        int first = int(mirror ? item - CapBlocks() : item) * kCapBlockRows;
        int last = std::min(size_, first + kCapBlockRows);
        // A cap row sweeps across a wide arc of the panorama: in tiles of columns the panorama
        // rows a tile reads are still in the caches for the tile's next row.
        for (int x = 0; x < size_; x += kCapTileColumns) {
            int end = std::min(size_, x + kCapTileColumns);
            for (int y = first; y < last; ++y) {
                Cap(mirror ? 3 : 2, y, mirror, x, end);
            }
        }
    }

private:
    std::size_t At(int y) const { return std::size_t(y) * std::size_t(size_); }
    std::uint8_t* Out(int face, int y) const { return job_.faces[std::size_t(face)] + At(y) * 4; }

    void Put(int face, int y, int x, std::uint32_t pixel) const { std::memcpy(Out(face, y) + std::size_t(x) * 4, &pixel, 4); }

    void Side(int face, int y) const {
        auto f = std::size_t(face);
        const std::int32_t* rows = t_.sideRows.data() + At(y);
        const auto& columns = t_.sideColumns[f];
        const auto& columnWeights = t_.sideColumnWeights[f];
        auto texel = [&](int x, int column) {
            auto i = std::size_t(x);
            return kernel::BlendTexel(job_.panorama, rows[i] & 0xFFFF, column, columnWeights[i] | (rows[i] & ~0xFFFF),
                                      false, 0, job_.linear);
        };
        if (t_.texelByTexel || t_.sideEdgeRow[std::size_t(y)]) {
            for (int x = 0; x < size_; ++x) Put(face, y, x, texel(x, columns[std::size_t(x)]));
        } else {
            kernel::BlendRow(job_.panorama, {nullptr, rows, columns.data(), columnWeights.data(), false, 0, size_},
                             job_.linear, Out(face, y));
        }
        for (const auto& s : t_.sideSpecial[f]) Put(face, y, s.x, texel(s.x, s.column));
    }

    // Columns [begin, end) of row y of +Y from table row r = y, or of -Y from table row
    // r = size - 1 - y mirrored.
    void Cap(int face, int y, bool mirror, int begin, int end) const {
        int r = mirror ? size_ - 1 - y : y;
        const std::int32_t* texels = t_.capTexels.data() + 2 * (At(r) + std::size_t(begin));
        auto texel = [&](int x, int column) {
            auto i = std::size_t(x - begin);
            return kernel::BlendTexel(job_.panorama, texels[2 * i] & 0xFFFF, column, texels[2 * i + 1], mirror,
                                      mirrorRow_, job_.linear);
        };
        if (t_.texelByTexel) {
            for (int x = begin; x < end; ++x) {
                Put(face, y, x, texel(x, int(std::uint32_t(texels[2 * std::size_t(x - begin)]) >> 16)));
            }
        } else {
            kernel::BlendRow(job_.panorama, {texels, nullptr, nullptr, nullptr, mirror, mirrorRow_, end - begin},
                             job_.linear, Out(face, y) + std::size_t(begin) * 4);
        }
        for (const auto& s : t_.capSpecial[std::size_t(r)]) {
            if (s.x >= begin && s.x < end) Put(face, y, s.x, texel(s.x, s.column));
        }
    }

    const Job& job_;
    const FaceTables& t_;
    int size_;
    int mirrorRow_;
};

// Frees the temporary objects of the kernel path however it ends.
struct KernelTemporaries {
    Ref<engine::RenderTexture> target;
    Ref<Texture2D> copy;
    ~KernelTemporaries() {
        if (target) engine::RenderTexture::ReleaseTemporary(target);
        if (copy) engine::ObjectUtils::Destroy(copy);
    }
};

void RequirePanorama(const Ref<Texture2D>& texture, int size) {
    if (!texture) throw std::invalid_argument("PanoramicToCubemap: no panorama texture");
    if (size <= 0) throw std::invalid_argument("PanoramicToCubemap: face size must be positive, got " + std::to_string(size));
}

bool LinearColorSpace() {
    return engine::QualitySettings::ActiveColorSpace() == engine::ColorSpace::Linear;
}
}  // namespace

std::size_t PanoramicToCubemap::CachedTableBytes() {
    std::lock_guard lock(Cache().mutex);
    return Cache().bytes;
}

void PanoramicToCubemap::SetTableCacheBudget(std::size_t bytes) {
    std::lock_guard lock(Cache().mutex);
    Cache().budget = bytes;
    Cache().Trim();
}

glm::vec3 PanoramicToCubemap::GetDirectionForCubemapFace(int x, int y, int size, int face) {
    // A one-texel face looks along its own axis (the formula would divide by zero).
    float a = size > 1 ? float(x) / float(size - 1) * 2.0f - 1.0f : 0.0f;
    float b = size > 1 ? float(y) / float(size - 1) * 2.0f - 1.0f : 0.0f;
    glm::vec3 d;
    switch (face) {
        case 0: d = {1.0f, -b, -a}; break;
        case 1: d = {-1.0f, -b, a}; break;
        case 2: d = {a, 1.0f, b}; break;
        case 3: d = {a, -1.0f, -b}; break;
        case 4: d = {a, -b, 1.0f}; break;
        case 5: d = {-a, -b, -1.0f}; break;
        default: return glm::vec3(0.0f);
    }
    float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(length > 0.00001f)) return glm::vec3(0.0f);
    return d / length;
}

glm::vec2 PanoramicToCubemap::ConvertDirectionToUV(const glm::vec3& direction) {
    float u = std::atan2(direction.z, direction.x) / (-2.0f * kPi) + 1.0f + 0.5f;
    // A normalised vector can come out a rounding step longer than 1; asin would give NaN.
    float v = std::asin(std::clamp(direction.y, -1.0f, 1.0f)) / kPi + 0.5f;
    return {u, v};
}

Ref<Cubemap> PanoramicToCubemap::Convert(const Ref<Texture2D>& panoramicTexture, int size) {
    RequirePanorama(panoramicTexture, size);
    const Texture2D& panorama = *panoramicTexture;
    std::span<const std::uint8_t> pixels = panorama.RawData();  // throws when not readable
    if (panorama.Width() > 65535 || panorama.Height() > 65535) {
        throw std::invalid_argument("PanoramicToCubemap: a panorama of " + std::to_string(panorama.Width()) + " x " +
                                    std::to_string(panorama.Height()) + " is larger than 65535 pixels a side");
    }
    bool linear = LinearColorSpace();
    auto tables = TablesFor(size, panorama.Width(), panorama.Height());
    auto cube = engine::MakeObject<Cubemap>(Cubemap::Uninitialized{}, size, TextureFormat::RGBA32,
                                            false, linear);

    kernel::PanoramaPixels source{pixels.data(), panorama.Width(), panorama.Height(),
                                  panorama.Format() == TextureFormat::RGBA32 ? 4 : 3};
    Job job{source, tables.get(), linear, {}};
    for (int face = 0; face < 6; ++face) job.faces[std::size_t(face)] = cube->FacePixels(face).data();
    FaceRows rows(job);
    engine::ParallelFor(rows.Items(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t item = begin; item < end; ++item) rows.Run(item);
    }, 1);
    cube->Apply(false);
    return cube;
}

Ref<Cubemap> PanoramicToCubemap::Convert(const Ref<Texture2D>& panoramicTexture,
                                         const Ref<engine::ComputeShader>& computeShader, int size) {
    auto& device = engine::GraphicsDevice::Current();
    if (!device.SupportsComputeShaders() || !computeShader) return Convert(panoramicTexture, size);
    RequirePanorama(panoramicTexture, size);
    bool linear = LinearColorSpace();

    KernelTemporaries temporaries;
    Ref<engine::Texture> source = panoramicTexture;
    if (panoramicTexture->Format() != TextureFormat::RGBA32 || panoramicTexture->IsLinear()) {
        temporaries.copy = engine::MakeObject<Texture2D>(panoramicTexture->Width(), panoramicTexture->Height(),
                                                         TextureFormat::RGBA32);
        temporaries.copy->SetName(panoramicTexture->Name() + " (RGBA32)");
        if (!engine::Graphics::ConvertTexture(*panoramicTexture, *temporaries.copy)) {
            throw std::runtime_error("PanoramicToCubemap: the graphics device cannot convert '" +
                                     panoramicTexture->Name() + "' to 8-bit sRGB RGBA");
        }
        source = temporaries.copy;
    }

    temporaries.target = engine::RenderTexture::GetTemporary(size, size, 0, TextureFormat::RGBA32, linear);
    auto& target = *temporaries.target;
    target.SetDimension(engine::TextureDimension::Tex2DArray);
    target.SetVolumeDepth(6);
    target.SetEnableRandomWrite(true);
    target.SetUseMipMap(false);
    if (!target.Create()) throw std::runtime_error("PanoramicToCubemap: the graphics device cannot create the cube faces");

    int kernel = computeShader->FindKernel("CSMain");
    computeShader->SetTexture(kernel, "_PanoramicTexture", source);
    computeShader->SetTexture(kernel, "_CubemapTexture", temporaries.target);
    computeShader->SetInt("_Size", size);
    // Round the group count up: with size / 8 a face size that is not a multiple of 8 would leave
    // its last rows and columns unwritten. The kernel skips threads outside the face.
    const int groups = (size + 7) / 8;
    computeShader->Dispatch(kernel, groups, groups, 6);

    // The faces stay on the GPU: the copies leave the cube's CPU pixels to be read back when
    // something on the CPU asks for them, so none are filled here.
    auto cube = engine::MakeObject<Cubemap>(Cubemap::Uninitialized{}, size, TextureFormat::RGBA32, false, linear);
    for (int face = 0; face < 6; ++face) engine::Graphics::CopyTexture(target, face, 0, *cube, face, 0);
    return cube;
}

// ---- Conversion while the panorama is written ----

struct PanoramicToCubemap::IncrementalConversion::Impl : std::enable_shared_from_this<Impl> {
    std::shared_ptr<const FaceTables> tables;
    Job job;
    std::unique_ptr<FaceRows> rows;
    unsigned runnersAllowed = 0;

    std::mutex mutex;
    std::condition_variable idle;
    std::vector<std::pair<int, int>> reads;  // per item
    std::vector<int> missing;                 // per item: rows it reads not yet written
    std::deque<std::size_t> ready;
    unsigned queuedRunners = 0;  // handed to the pool, not begun
    unsigned activeRunners = 0;
    unsigned draining = 0;       // threads running an item now
    bool stopping = false;
    std::exception_ptr failure;

    // Takes and runs ready items until none is left. Called with `lock` held; returns with it.
    void Drain(std::unique_lock<std::mutex>& lock) {
        ++draining;
        while (!ready.empty() && !stopping) {
            std::size_t item = ready.front();
            ready.pop_front();
            lock.unlock();
            try {
                rows->Run(item);
            } catch (...) {
                lock.lock();
                if (!failure) failure = std::current_exception();
                stopping = true;
                continue;
            }
            lock.lock();
        }
        --draining;
        idle.notify_all();
    }

    // Hands ready items to pool threads, up to the allowed number. Called with the mutex held.
    // Nobody ever waits for a runner that has not begun (the pool may be busy with the thread
    // that would wait): a late runner holds this state alive and finds nothing left to do.
    void StartRunners() {
        while (queuedRunners + activeRunners < runnersAllowed && ready.size() > queuedRunners + activeRunners) {
            ++queuedRunners;
            engine::WorkerPool::Shared().Enqueue([self = shared_from_this()] {
                std::unique_lock lock(self->mutex);
                --self->queuedRunners;
                ++self->activeRunners;
                self->Drain(lock);
                --self->activeRunners;
            });
        }
    }

    // Waits until no thread runs an item. Called with `lock` held.
    void WaitIdle(std::unique_lock<std::mutex>& lock) {
        idle.wait(lock, [&] { return draining == 0; });
    }
};

PanoramicToCubemap::IncrementalConversion::IncrementalConversion(const std::uint8_t* panorama, int width, int height,
                                                                 int bytesPerPixel, int size, bool linear,
                                                                 std::uint8_t* faces)
    : impl_(std::make_shared<Impl>()) {
    if (!panorama || !faces || width <= 0 || height <= 0 || (bytesPerPixel != 3 && bytesPerPixel != 4)) {
        throw std::invalid_argument("PanoramicToCubemap: no panorama pixels to convert");
    }
    if (size <= 0) throw std::invalid_argument("PanoramicToCubemap: face size must be positive, got " + std::to_string(size));
    if (width > 65535 || height > 65535) {
        throw std::invalid_argument("PanoramicToCubemap: a panorama of " + std::to_string(width) + " x " +
                                    std::to_string(height) + " is larger than 65535 pixels a side");
    }
    Impl& impl = *impl_;
    impl.tables = TablesFor(size, width, height);
    impl.job = Job{{panorama, width, height, bytesPerPixel}, impl.tables.get(), linear, {}};
    const std::size_t faceBytes = std::size_t(size) * std::size_t(size) * 4;
    for (std::size_t face = 0; face < 6; ++face) impl.job.faces[face] = faces + face * faceBytes;
    impl.rows = std::make_unique<FaceRows>(impl.job);
    const unsigned threads = engine::WorkerPool::ThreadCount();
    impl.runnersAllowed = threads > 1 ? threads - 1 : 0;
    const std::size_t items = impl.rows->Items();
    impl.reads.resize(items);
    impl.missing.resize(items);
    for (std::size_t item = 0; item < items; ++item) {
        impl.reads[item] = impl.rows->ReadRows(item);
        impl.missing[item] = impl.reads[item].second - impl.reads[item].first + 1;
    }
}

PanoramicToCubemap::IncrementalConversion::~IncrementalConversion() {
    std::unique_lock lock(impl_->mutex);
    impl_->stopping = true;
    impl_->WaitIdle(lock);
}

void PanoramicToCubemap::IncrementalConversion::RowsWritten(int first, int count) {
    Impl& impl = *impl_;
    const int end = first + count;
    std::lock_guard lock(impl.mutex);
    if (impl.stopping) return;
    for (std::size_t item = 0; item < impl.missing.size(); ++item) {
        int& missing = impl.missing[item];
        if (missing <= 0) continue;
        const auto [lo, hi] = impl.reads[item];
        const int overlap = std::min(hi + 1, end) - std::max(lo, first);
        if (overlap <= 0) continue;
        missing -= overlap;
        if (missing <= 0) {
            impl.ready.push_back(item);
        }
    }
    impl.StartRunners();
}

void PanoramicToCubemap::IncrementalConversion::Finish() {
    Impl& impl = *impl_;
    std::unique_lock lock(impl.mutex);
    for (std::size_t item = 0; item < impl.missing.size(); ++item) {
        if (impl.missing[item] > 0) {
            impl.missing[item] = 0;
            impl.ready.push_back(item);
        }
    }
    impl.StartRunners();
    impl.Drain(lock);
    impl.WaitIdle(lock);
    if (impl.failure) std::rethrow_exception(impl.failure);
    if (impl.stopping) throw std::runtime_error("PanoramicToCubemap: the conversion was stopped");
}

}  // namespace vellacor
