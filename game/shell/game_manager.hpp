#pragma once
// The scene's one game manager. It registers itself as Instance when it is created, unless a live
// manager is registered already (a destroyed one counts as none), so the manager of a newly
// loaded scene takes over from the one of the scene it replaced.

#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"

namespace game {

class GameManager : public engine::Component {
public:
    // The registered manager, or none.
    static engine::Ref<GameManager> Instance();

    engine::Ref<engine::GameObject> playerCar;

    // Shows the player's car at the world origin with no rotation, then the selected car.
    void StartGame(const engine::Ref<engine::GameObject>& selectedCar);

protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace game
