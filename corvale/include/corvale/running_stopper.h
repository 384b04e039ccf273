#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvale/running.h"

// Stops the items the user chose: servers by the termination signal, simulators by shutting them
// down, containers by stopping them. Looks again first and acts on what the fresh look says. A
// server counts as stopped only when its processes have ended and nothing of its job listens on
// its ports again for a few seconds; a parent that starts it again and runs nothing but its job is
// part of that job and goes with it, as Ctrl-C in its terminal would end it.
namespace corvale::RunningStopper {

struct Outcome {
    RunningItem item;                    // as handed in
    std::optional<std::string> problem;  // none: stopped or already gone
    bool operator==(const Outcome&) const = default;
};

inline constexpr const char* usingAgain = "Something is using it again, so it keeps running.";
inline constexpr const char* simulatorKeptRunning = "The simulator didn't shut down.";
inline constexpr const char* containerKeptRunning = "Docker didn't stop it.";
inline constexpr const char* processKeptRunning = "It didn't stop. Stop it where it was started.";

// How long signalled processes get to end: up to `tests` checks, `pause` seconds apart; and how
// long nothing of a stopped server's job may listen on its ports again for the stop to hold.
struct Patience {
    int tests = 25;
    double pause = 0.2;
    double settle = 3;
};

// Called with the index and the item before that item is touched.
using Progress = std::function<void(int, const RunningItem&)>;

// One outcome per item, in order. Blocks; items are handled one after another.
std::vector<Outcome> stop(const std::vector<RunningItem>& items, const Progress& progress, Patience patience = {});

// Stops one item by the fresh look's target; the problem sentence, or none.
std::optional<std::string> stop(const RunningItem& item, const std::optional<RunningItem>& fresh,
                                Patience patience = {});

}  // namespace corvale::RunningStopper
