/*
 * Assembles a car as a tree of objects and wires its components to one another. The root carries
 * the rigid body, colliders, wheels and controllers, while the body, cabin and lids hang under a
 * chassis object that can move without disturbing the physics. Sizes and positions derive from the
 * shape, with the root's origin at the level where the tyres touch the ground. Lamps are made once
 * and then handed to the components that switch them, so several components can hold the same
 * lamp. The shared controls are copied into the controller, which binds them in its Start.
 */
#include "game/world/car_factory.hpp"

#include "engine/audio/audio_source.hpp"
#include "engine/core/transform.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/physics/wheel_collider.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "game/world/primitive_meshes.hpp"
#include "game/world/reverse_lamps.hpp"

namespace game {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Ref;

// Sets both the wheel colliders' travel and the height of their mounts, so the two stay in step.
constexpr float kSuspensionDistance = 0.3f;
constexpr float kLampDepth = 0.04f;

// Makes a child object with a mesh and a material. The position is relative to the parent, and the
// returned object can itself be a parent, as the wheels are for their hubs.
Ref<GameObject> Part(const std::string& name, GameObject& parent, const Ref<engine::Mesh>& mesh,
                     const Ref<engine::Material>& material, const glm::vec3& localPosition) {
    auto part = GameObject::Create(name, &parent);
    part->Transform().SetLocalPosition(localPosition);
    part->AddComponent<engine::MeshFilter>()->SetSharedMesh(mesh);
    part->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(material);
    return part;
}

// Scales the colour channels but keeps alpha, so a dimmed lens stays as opaque as its lamp.
Color Darker(const Color& c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }

struct LampSpec {
    std::string name;
    Color color;
    glm::vec3 size;
};

// A dim lens that always shows and the glowing lamp just in front of it, hidden while off.
Ref<GameObject> Lamp(const LampSpec& spec, GameObject& body, const glm::vec3& at, float facing,
                     WorldMaterials& materials) {
    // The lens has 35% of the lamp's colour, so an unlit lamp can still be told by its tint.
    Part(spec.name + "Lens", body, primitives::Box(spec.size), materials.Lit(Darker(spec.color, 0.35f), 0.8f), at);
    // The glow is 0.01 wider and taller than the lens and moved 0.012 outwards, so its face covers
    // the lens instead of coinciding with it and flickering. The facing is 1 at the front and -1
    // at the rear.
    glm::vec3 glowSize = spec.size + glm::vec3(0.01f, 0.01f, 0);
    auto lamp = Part(spec.name, body, primitives::Box(glowSize), materials.Glowing(spec.color),
                     at + glm::vec3(0, 0, facing * 0.012f));
    lamp->SetActive(false);
    return lamp;
}

}  // namespace

// The order matters in places: the controller must exist before the wheel loop fills its fields,
// and the lamps before the light, signal and lock components take their lists.
BuiltCar CarFactory::Build(const CarShape& shape, const glm::vec3& position, float yawDegrees,
                           WorldMaterials& materials, const CarControls& controls,
                           const Ref<engine::AudioClip>& tickClip) {
    BuiltCar car;
    car.root = GameObject::Create(shape.name);
    GameObject& root = *car.root;
    root.Transform().SetPosition(position);
    root.Transform().SetEulerAngles({0, yawDegrees, 0});

    const glm::vec3 body = shape.bodySize;
    const float r = shape.wheelRadius;
    const float bodyBottom = shape.clearance;
    // Heights are measured from the root. The default shape gives a body bottom of 0.3, middle of
    // 0.6 and top of 0.9, with its ends at z 2.1 and -2.1.
    const float bodyMid = bodyBottom + body.y * 0.5f;
    const float bodyTop = bodyBottom + body.y;
    const float frontZ = body.z * 0.5f, rearZ = -body.z * 0.5f;

    // --- physics: one body, a box for the hull and one for the cabin, four wheels ---
    auto rigidbody = root.AddComponent<engine::Rigidbody>();
    rigidbody->SetMass(shape.mass);
    rigidbody->SetAngularDrag(0.5f);
    rigidbody->SetCenterOfMass({0, bodyBottom, 0});  // low, so that it does not roll over
    auto hull = root.AddComponent<engine::BoxCollider>();
    hull->SetSize(body);
    hull->SetCenter({0, bodyMid, 0});

    // --- the visible body, under one chassis that the suspension sliders lift and tilt ---
    auto chassisObject = GameObject::Create("Chassis", &root);
    car.chassis = RefTo(chassisObject->Transform());
    GameObject& chassis = *chassisObject;
    // The paint is the car's own material, so that repainting one car leaves the others be.
    car.paint = engine::MakeObject<engine::Material>(*materials.Lit(shape.color, 0.5f));
    car.paint->SetName(shape.name + "Paint");
    auto bodyObject = Part("Body", chassis, primitives::Box(body), car.paint, {0, bodyMid, 0});
    GameObject& bodyPart = *bodyObject;
    const glm::vec3 cabin = shape.cabinSize;
    auto glass = materials.Lit(Color(0.10f, 0.13f, 0.17f, 1), 0.9f);
    // The glass fills the lowest 82% of the cabin height and the roof spans 80% to 100%, so they
    // overlap by 2% and leave no gap.
    Part("Cabin", chassis, primitives::Box({cabin.x, cabin.y * 0.82f, cabin.z}), glass,
         {0, bodyTop + cabin.y * 0.41f, shape.cabinOffset});
    Part("Roof", chassis, primitives::Box({cabin.x + 0.04f, cabin.y * 0.2f, cabin.z * 0.9f}), car.paint,
         {0, bodyTop + cabin.y * 0.9f, shape.cabinOffset});
    // One box covers the whole cabin, glass and roof. It hangs under the root, not the chassis, so
    // tilting the visible body does not move the collision shape.
    auto cabinCollider = GameObject::Create("CabinCollider", &root);
    cabinCollider->Transform().SetLocalPosition({0, bodyTop + cabin.y * 0.5f, shape.cabinOffset});
    cabinCollider->AddComponent<engine::BoxCollider>()->SetSize(cabin);
    // Bumpers, dark, front and back.
    auto trim = materials.Lit(Color(0.08f, 0.08f, 0.09f, 1), 0.2f);
    // The centre is half the bumper's height above the body bottom, so their lower edges line up;
    // half its depth sticks out beyond the body.
    Part("FrontBumper", chassis, primitives::Box({body.x + 0.04f, 0.16f, 0.12f}), trim, {0, bodyBottom + 0.08f, frontZ});
    Part("RearBumper", chassis, primitives::Box({body.x + 0.04f, 0.16f, 0.12f}), trim, {0, bodyBottom + 0.08f, rearZ});

    // --- wheels ---
    auto controller = root.AddComponent<CarController>();
    car.controller = controller;
    controller->rb = rigidbody;
    // The tyre's outer face ends 0.06 outside the body: by default the centre is at 0.9 - 0.14 +
    // 0.06 = 0.82 and the face at 0.96.
    const float wheelX = body.x * 0.5f - shape.wheelWidth * 0.5f + 0.06f;
    // Keeps 0.35 between the tyre and the end of the body; the default centre is at 2.1 - 0.36 -
    // 0.35 = 1.39.
    const float wheelZ = body.z * 0.5f - r - 0.35f;
    // The mount sits half the suspension travel above the wheel centre: 0.36 + 0.15 = 0.51 by
    // default. At half travel the wheel centre is then at its radius, with the tyre just touching
    // the root's ground level.
    const float mountY = r + kSuspensionDistance * 0.5f;
    auto tyre = materials.Lit(Color(0.05f, 0.05f, 0.05f, 1), 0.1f);
    auto hub = materials.Lit(Color(0.7f, 0.7f, 0.72f, 1), 0.7f);
    auto wheelMesh = primitives::Cylinder(r, shape.wheelWidth, 24);
    // The hub is 0.02 wider than the tyre, so it shows by 0.01 on either side.
    auto hubMesh = primitives::Cylinder(r * 0.55f, shape.wheelWidth + 0.02f, 16);
    struct WheelSlot {
        const char* name;
        float x, z;
        Ref<engine::WheelCollider>* collider;
        Ref<engine::Transform>* visual;
    };
    // Left is negative x and front is positive z. The pointers lead to the controller's own
    // fields, so the loop below fills them directly and needs no case for each wheel.
    const WheelSlot slots[] = {
        {"FrontLeft", -wheelX, wheelZ, &controller->frontLeftWheelCollider, &controller->frontLeftWheel},
        {"FrontRight", wheelX, wheelZ, &controller->frontRightWheelCollider, &controller->frontRightWheel},
        {"RearLeft", -wheelX, -wheelZ, &controller->rearLeftWheelCollider, &controller->rearLeftWheel},
        {"RearRight", wheelX, -wheelZ, &controller->rearRightWheelCollider, &controller->rearRightWheel},
    };
    for (const auto& slot : slots) {
        auto mount = GameObject::Create(std::string(slot.name) + "WheelCollider", &root);
        mount->Transform().SetLocalPosition({slot.x, mountY, slot.z});
        auto collider = mount->AddComponent<engine::WheelCollider>();
        collider->SetRadius(r);
        collider->SetSuspensionDistance(kSuspensionDistance);
        engine::JointSpring spring;
        // Spring and damper grow with the mass, so heavy and light cars sit and settle alike; 1200
        // gives 36000 and 4200.
        spring.spring = shape.mass * 30.0f;
        spring.damper = shape.mass * 3.5f;
        collider->SetSuspensionSpring(spring);
        *slot.collider = collider;
        // The visible wheel is a child of the root because the controller writes its pose from the
        // collider; the chassis must not tilt it as well.
        auto wheel = Part(std::string(slot.name) + "Wheel", root, wheelMesh, tyre, {slot.x, r, slot.z});
        Part("Hub", *wheel, hubMesh, hub, {0, 0, 0});
        *slot.visual = RefTo(wheel->Transform());
    }

    // --- lamps (children of the body, which is centred at bodyMid) ---
    const float lampY = body.y * 0.2f;
    const float halfW = body.x * 0.5f;
    const LampSpec head{"HeadLight", Color(1.0f, 0.95f, 0.8f, 1), {0.36f, 0.14f, kLampDepth}};
    const LampSpec brake{"BrakeLight", Color(1.0f, 0.05f, 0.03f, 1), {0.32f, 0.14f, kLampDepth}};
    const LampSpec tail{"TailLight", Color(0.8f, 0.02f, 0.02f, 1), {0.32f, 0.08f, kLampDepth}};
    const LampSpec reverse{"ReverseLight", Color(0.95f, 0.95f, 1.0f, 1), {0.14f, 0.1f, kLampDepth}};
    const LampSpec running{"RunningLight", Color(0.9f, 0.95f, 1.0f, 1), {0.22f, 0.06f, kLampDepth}};
    const LampSpec indicator{"Indicator", Color(1.0f, 0.36f, 0.0f, 1), {0.12f, 0.12f, kLampDepth}};
    // Half a lamp's depth beyond the body puts the back of the lens flush with the body's end: 2.1
    // + 0.02 = 2.12 in front.
    const float front = frontZ + kLampDepth * 0.5f, rear = rearZ - kLampDepth * 0.5f;
    for (float side : {-1.0f, 1.0f}) {
        const char* sideName = side < 0 ? "Left" : "Right";
        // Takes the spec by value, so the shared one keeps its plain name for the other side. The
        // left front indicator becomes "LeftIndicatorFront".
        auto named = [&](LampSpec spec, const char* suffix) {
            spec.name = sideName + spec.name + suffix;
            return spec;
        };
        car.headLights.push_back(Lamp(named(head, ""), bodyPart, {side * (halfW - 0.32f), lampY, front}, 1, materials));
        car.brakeLights.push_back(Lamp(named(brake, ""), bodyPart, {side * (halfW - 0.3f), lampY, rear}, -1, materials));
        // At 0.13 below the brake lamp, the tail lens clears it by 0.02: their half heights are
        // 0.04 and 0.07.
        car.tailLights.push_back(Lamp(named(tail, ""), bodyPart, {side * (halfW - 0.3f), lampY - 0.13f, rear}, -1, materials));
        car.reverseLights.push_back(Lamp(named(reverse, ""), bodyPart, {side * (halfW - 0.62f), lampY, rear}, -1, materials));
        car.runningLights.push_back(Lamp(named(running, ""), bodyPart, {side * (halfW - 0.4f), -body.y * 0.25f, front}, 1, materials));
        auto& indicators = side < 0 ? car.leftIndicators : car.rightIndicators;
        indicators.push_back(Lamp(named(indicator, "Front"), bodyPart, {side * (halfW - 0.07f), lampY, front}, 1, materials));
        indicators.push_back(Lamp(named(indicator, "Rear"), bodyPart, {side * (halfW - 0.07f), lampY, rear}, -1, materials));
    }
    // The lamps glow (emission) but cast no light: on a software rasteriser every light that
    // reaches the ground costs about 3 ms a frame at 1280 x 720, and in daylight a beam hardly
    // shows. The sun is the world's one light.
    controller->brakeLight = GameObject::Create("BrakeLights", &bodyPart);
    // The controller switches a single object for braking, so both brake lamps move under one
    // group at the body's centre and stay active inside it.
    for (const auto& lamp : car.brakeLights) lamp->Transform().SetParent(&controller->brakeLight->Transform(), true);
    for (const auto& lamp : car.brakeLights) lamp->SetActive(true);  // the group switches them
    // Shown in Drive: the running lamps.
    controller->reverseLight = GameObject::Create("RunningLights", &bodyPart);
    for (const auto& lamp : car.runningLights) {
        lamp->Transform().SetParent(&controller->reverseLight->Transform(), true);
        lamp->SetActive(true);
    }
    // The controller's reverseLight field holds the running lamps, so the real reversing lamps get
    // a component of their own that is given the controller.
    auto reverseLamps = root.AddComponent<ReverseLamps>();
    reverseLamps->car = controller;
    reverseLamps->lamps = car.reverseLights;

    // These must be set before the controller's Start binds them. Empty references are allowed, as
    // Start skips them.
    controller->gasButton = controls.gasButton;
    controller->brakeButton = controls.brakeButton;
    controller->turnLeftButton = controls.turnLeftButton;
    controller->turnRightButton = controls.turnRightButton;
    controller->shiftToDriveButton = controls.shiftToDriveButton;
    controller->shiftToReverseButton = controls.shiftToReverseButton;

    // --- light switch, signals, door lock ---
    car.lights = root.AddComponent<LightManager>();
    // The first press lights the tail lamps alone, the second the head lamps too.
    car.lights->lightCubes = car.headLights;
    car.lights->lightCubes.insert(car.lights->lightCubes.end(), car.tailLights.begin(), car.tailLights.end());
    car.lights->specificLightCubes = car.tailLights;
    car.signals = root.AddComponent<HazardManagerr>();
    car.signals->leftSignalLights = car.leftIndicators;
    car.signals->rightSignalLights = car.rightIndicators;
    car.signals->blinkerSound = root.AddComponent<engine::AudioSource>();
    car.signals->blinkerClip = tickClip;
    car.doorLock = root.AddComponent<DoorLock>();
    // The door lock gets the same four indicator lamps as the signals, so both components act on
    // the same objects.
    for (const auto* list : {&car.leftIndicators, &car.rightIndicators})
        car.doorLock->lightCubes.insert(car.doorLock->lightCubes.end(), list->begin(), list->end());

    // --- lids: the bonnet hinged at the windscreen, the boot at the rear window ---
    const float cabinFront = shape.cabinOffset + cabin.z * 0.5f, cabinRear = shape.cabinOffset - cabin.z * 0.5f;
    const auto& paint = car.paint;
    auto bonnetHinge = GameObject::Create("Trunk1", &chassis);
    bonnetHinge->Transform().SetLocalPosition({0, bodyTop, cabinFront});
    // The bonnet runs from the cabin's front to the nose, less a 0.02 gap: 2.1 - 0.8 - 0.02 = 1.28
    // by default. A cabin reaching the nose would leave no length for it.
    float bonnetLength = frontZ - cabinFront - 0.02f;
    // The lid is moved half its length from the hinge, so turning the hinge swings it about its
    // edge; 0.025 is half its thickness and rests it on the body.
    Part("Bonnet", *bonnetHinge, primitives::Box({body.x - 0.12f, 0.05f, bonnetLength}), paint, {0, 0.025f, bonnetLength * 0.5f});
    auto bootHinge = GameObject::Create("Trunk2", &chassis);
    bootHinge->Transform().SetLocalPosition({0, bodyTop, cabinRear});
    float bootLength = cabinRear - rearZ - 0.02f;
    // Mirrors the bonnet: the boot extends towards negative z, with a default length of -1.2 + 2.1
    // - 0.02 = 0.88.
    Part("Boot", *bootHinge, primitives::Box({body.x - 0.12f, 0.05f, bootLength}), paint, {0, 0.025f, -bootLength * 0.5f});
    car.trunks = root.AddComponent<TrunkController>();
    car.trunks->trunk1 = RefTo(bonnetHinge->Transform());
    car.trunks->trunk2 = RefTo(bootHinge->Transform());
    car.trunks->trunk2OpenRotation = {80, 0, 0};  // the boot lid reaches backwards from its hinge

    // --- the car's own camera, hidden until the car is entered. It rides on the car: its orbit
    // places it in world space, and between drags the car carries it along (an orbit camera
    // that stayed where it was would watch the car drive away). ---
    car.camera = GameObject::Create(shape.name + "Camera", &root);
    auto camera = car.camera->AddComponent<engine::Camera>();
    camera->SetFieldOfView(60);
    camera->SetNearClipPlane(0.1f);
    car.carCamera = car.camera->AddComponent<CarCamera>();
    car.carCamera->car = RefTo(root.Transform());
    // The orbit distance grows with the car so that longer ones still fit the view; a length of
    // 4.2 gives 6.09.
    car.carCamera->distanceFromCar = body.z * 1.45f;
    car.carCamera->heightOffset = 2.2f;
    car.camera->SetActive(false);
    return car;
}

}  // namespace game
