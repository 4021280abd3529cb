#pragma once
// A component that writes each lifecycle call it receives ("A.Awake") into a shared journal, and
// can run an action inside any of them. Shared by the core and app tests.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/time.hpp"

namespace probe {

using Journal = std::vector<std::string>;

class Probe : public engine::Component {
public:
    Probe(Journal& journal, std::string tag) : journal_(journal), tag_(std::move(tag)) {}

    // Runs `action` during the named moment ("Awake", "Update", ...).
    std::map<std::string, std::function<void(Probe&)>> actions;
    bool recordUpdates = true;
    int fixedUpdates = 0;
    std::vector<float> fixedDeltas;
    std::string wired;  // a setting a builder wires before Awake
    std::string wiredAtAwake;

    using engine::Component::StartRoutine;

protected:
    void Awake() override {
        wiredAtAwake = wired;
        Note("Awake");
    }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void FixedUpdate() override {
        ++fixedUpdates;
        fixedDeltas.push_back(engine::Time::DeltaTime());
        Run("FixedUpdate");
    }
    void Update() override { Note("Update", recordUpdates); }
    void LateUpdate() override { Note("LateUpdate", recordUpdates); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }

private:
    void Note(const std::string& moment, bool record = true) {
        if (record) journal_.push_back(tag_ + "." + moment);
        Run(moment);
    }
    void Run(const std::string& moment) {
        if (auto found = actions.find(moment); found != actions.end()) found->second(*this);
    }
    Journal& journal_;
    std::string tag_;
};

// A clean scene, clock and log state around each test.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SceneManager::Reset();
        engine::Time::Reset();
    }
    void TearDown() override {
        engine::SceneManager::Reset();
        engine::Time::Reset();
    }
    Journal journal;
};

}  // namespace probe
