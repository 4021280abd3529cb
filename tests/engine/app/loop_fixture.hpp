#pragma once
// The shared frame-loop fixture with a journal for the probes.

#include "tests/engine/core/probe.hpp"
#include "tests/support/frame_loop_test.hpp"

namespace probe {

class LoopTest : public support::FrameLoopTest {
protected:
    Journal journal;
};

}  // namespace probe
