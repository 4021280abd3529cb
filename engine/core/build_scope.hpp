#pragma once
// While a BuildScope lives, components added to active objects are not yet awoken or enabled:
// when the outermost scope ends, every such component of the loaded scenes gets Awake and
// OnEnable in tree order. Scene builders and templates run inside one, so that a component's
// settings are wired before its Awake.

namespace engine {

class BuildScope {
public:
    BuildScope();
    ~BuildScope();
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

    static bool IsOpen();
};

}  // namespace engine
