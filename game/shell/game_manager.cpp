/*
 * One function-local static holds the registered manager; Awake fills it if it is empty, OnDestroy
 * empties it and Instance reads it.
 */
#include "game/shell/game_manager.hpp"

#include "engine/core/transform.hpp"

namespace game {
namespace {
engine::Ref<GameManager>& Registered() {
    static engine::Ref<GameManager> instance;
    return instance;
}
}  // namespace

engine::Ref<GameManager> GameManager::Instance() {
    auto& instance = Registered();
    if (!instance) instance.Reset();  // let a destroyed manager's memory go
    return instance;
}

void GameManager::Awake() {
    if (!Instance()) Registered() = engine::RefTo(*this);
}

void GameManager::OnDestroy() {
    // A manager that was refused registration must not unregister the live one when it goes.
    if (Registered().Shared().get() == this) Registered().Reset();
}

void GameManager::StartGame(const engine::Ref<engine::GameObject>& selectedCar) {
    if (playerCar) {
        playerCar->SetActive(true);
        playerCar->Transform().SetPosition({0, 0, 0});
        // glm::quat takes w first, so this is the identity.
        playerCar->Transform().SetRotation(glm::quat(1, 0, 0, 0));
    }
    if (selectedCar) selectedCar->SetActive(true);
}

}  // namespace game
