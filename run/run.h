#pragma once
// What every stage works on: the run's state and the services it calls.
#include "run/file_names.h"
#include "run/run_state.h"
#include "run/steps.h"
#include "services/services.h"

namespace nw {

struct Run {
    RunState state;
    Services& services;
};

}  // namespace nw
