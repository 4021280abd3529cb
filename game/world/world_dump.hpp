#pragma once
// The state of the driving world as JSON, for scripts and reviewers: the walker's and every
// car's position, rotation (Euler degrees), speed, gear, engine, lit lamps, door lock and lids,
// and which car the player is in.
//
//   {"player": {"position": [x, y, z], "rotation": [x, y, z], "speed": s, "visible": true,
//               "inCar": -1, "isWalking": false, "isGrounded": true},
//    "engineRunning": false, "nearCar": -1,
//    "cars": [{"index": 0, "name": "RedSedan", "position": [...], "rotation": [...],
//              "speed": 0.0, "gear": "Neutral", "engineOn": false, "active": false,
//              "lights": "Off", "lampsLit": ["LeftHeadLight", ...], "doorLocked": false,
//              "trunksOpen": false, "hazard": false, "leftSignal": false, "rightSignal": false}],
//    "selfDriving": {"name": "GreenRunabout", "position": [...], "rotation": [...], "speed": 7,
//                    "waypoint": 1}}
//
// Speeds are units per second; a car's is along its forward axis (negative backwards).

#include <nlohmann/json.hpp>

namespace game {

struct World;

nlohmann::ordered_json DumpWorld(const World& world);

}  // namespace game
