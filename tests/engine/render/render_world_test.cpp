/*
 * Checks the global lists from which rendering takes its components, and the order and viewports
 * of cameras. A component is listed only while it is enabled and its object is active in the
 * hierarchy, so the tests switch each of these and look it up again. Cameras are also sorted by
 * depth, and a viewport is computed from a relative rectangle and the screen size. The lists are
 * shared by the whole process, which is why the fixture resets the scene around each test.
 */
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "engine/core/game_object.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/light.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/reflection_probe.hpp"
#include "engine/render/render_world.hpp"

namespace engine {
namespace {

// Resetting before as well as after keeps objects left by other tests out of the lists, which the
// order and emptiness checks rely on.
class RenderWorldTest : public ::testing::Test {
protected:
    void SetUp() override { SceneManager::Reset(); }
    void TearDown() override { SceneManager::Reset(); }
};

// Searches by address. The list holds pointers to the concrete type, which are converted to the
// Component base for the comparison.
template <class T>
bool Listed(std::span<T* const> list, const Component& component) {
    return std::find(list.begin(), list.end(), &component) != list.end();
}

// One kind of component with its type hidden behind functions, so that a single test body can
// serve all four lists.
struct Kind {
    const char* name;
    std::function<Ref<Component>(GameObject&)> add;
    std::function<bool(const Component&)> listed;
};

TEST_F(RenderWorldTest, RegistrationFollowsEnableActivationAndDestruction) {
    const Kind kinds[] = {
        {"mesh renderer", [](GameObject& o) -> Ref<Component> { return o.AddComponent<MeshRenderer>(); },
         [](const Component& c) { return Listed(RenderWorld::MeshRenderers(), c); }},
        {"light", [](GameObject& o) -> Ref<Component> { return o.AddComponent<Light>(); },
         [](const Component& c) { return Listed(RenderWorld::Lights(), c); }},
        {"camera", [](GameObject& o) -> Ref<Component> { return o.AddComponent<Camera>(); },
         [](const Component& c) { return Listed(RenderWorld::Cameras(), c); }},
        {"reflection probe", [](GameObject& o) -> Ref<Component> { return o.AddComponent<ReflectionProbe>(); },
         [](const Component& c) { return Listed(RenderWorld::ReflectionProbes(), c); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        auto parent = GameObject::Create("parent");
        // Made a child so that the component can be switched off through its parent while its own
        // object and enabled flag stay unchanged.
        auto object = GameObject::Create("object", parent);
        auto component = kind.add(*object);
        EXPECT_TRUE(kind.listed(*component));
        component->SetEnabled(false);
        EXPECT_FALSE(kind.listed(*component));
        component->SetEnabled(true);
        EXPECT_TRUE(kind.listed(*component));
        parent->SetActive(false);  // inactive in the hierarchy
        EXPECT_FALSE(kind.listed(*component));
        parent->SetActive(true);
        EXPECT_TRUE(kind.listed(*component));
        // Added to an inactive object: listed only once the object is activated.
        auto sleeping = GameObject::Create("sleeping");
        sleeping->SetActive(false);
        auto later = kind.add(*sleeping);
        EXPECT_FALSE(kind.listed(*later));
        sleeping->SetActive(true);
        EXPECT_TRUE(kind.listed(*later));
        // The address is taken while the component still exists, for the lookup after its
        // destruction.
        const Component* raw = component.Get();
        // Destroying the parent destroys the child and its component too.
        Object::DestroyImmediate(parent);
        EXPECT_FALSE(kind.listed(*raw));  // compares the address only
        Object::DestroyImmediate(sleeping);
    }
    EXPECT_TRUE(RenderWorld::MeshRenderers().empty());
    EXPECT_TRUE(RenderWorld::Lights().empty());
    EXPECT_TRUE(RenderWorld::Cameras().empty());
    EXPECT_TRUE(RenderWorld::ReflectionProbes().empty());
}

TEST_F(RenderWorldTest, CamerasComeInDepthOrderWithTiesInEnablingOrder) {
    auto make = [](const char* name, float depth) {
        auto camera = GameObject::Create(name)->AddComponent<Camera>();
        camera->SetDepth(depth);
        return camera;
    };
    // The declarators are initialised from left to right, so the enabling order is hud, main,
    // mirror, sky. Main and mirror tie at depth 0, and main comes first because it was enabled
    // first.
    auto hud = make("hud", 5), main = make("main", 0), mirror = make("mirror", 0), sky = make("sky", -1);
    auto names = [] {
        std::vector<std::string> order;
        for (Camera* camera : RenderWorld::Cameras()) order.push_back(camera->GameObject().Name());
        return order;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"sky", "main", "mirror", "hud"}));
    // A new depth must re-sort the list at once: 10 puts mirror behind hud at 5.
    mirror->SetDepth(10);
    EXPECT_EQ(names(), (std::vector<std::string>{"sky", "main", "hud", "mirror"}));
    main->SetEnabled(false);
    main->SetEnabled(true);  // re-enabled: last among equals
    // Sky now ties with main at 0. Sky was created after main, but main was enabled again later,
    // so sky comes first; without the toggle main would lead.
    sky->SetDepth(0);
    EXPECT_EQ(names(), (std::vector<std::string>{"sky", "main", "hud", "mirror"}));
}

TEST_F(RenderWorldTest, ViewportsAreTheCameraRectOnTheScreenClampedToIt) {
    struct Case {
        const char* name;
        glm::vec4 rect;
        PixelRect expected;
    };
    // Both edges are clamped, not origin and size separately. Past the right edge: 0.75 * 1280 =
    // 960 to 1.25 * 1280 = 1600, cut to 1280, leaves a width of 320. With the negative origin, x
    // runs from -320 to 320 and y from -360 to 360, which leaves 320 by 360 at the corner. Fully
    // off screen, both edges meet at 1280 and the width is 0.
    const Case cases[] = {
        {"whole screen", {0, 0, 1, 1}, {0, 0, 1280, 720}},
        {"left half", {0, 0, 0.5f, 1}, {0, 0, 640, 720}},
        {"top-right quarter", {0.5f, 0.5f, 0.5f, 0.5f}, {640, 360, 640, 360}},
        {"past the right edge", {0.75f, 0, 0.5f, 1}, {960, 0, 320, 720}},
        {"off screen", {1.5f, 0, 0.5f, 1}, {1280, 0, 0, 720}},
        {"negative origin", {-0.25f, -0.5f, 0.5f, 1}, {0, 0, 320, 360}},
    };
    auto camera = GameObject::Create("camera")->AddComponent<Camera>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->SetRect(c.rect);
        EXPECT_EQ(camera->PixelRectOn(1280, 720), c.expected);
    }
}

}  // namespace
}  // namespace engine
