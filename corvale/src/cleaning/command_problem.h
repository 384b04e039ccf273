#pragma once

#include <optional>
#include <string>

#include "corvale/shell.h"

namespace corvale {

// The sentence a tool command's result stands for, none when it succeeded: a time-out whatever the
// status, else the first 300 characters of its error text, else its status.
std::optional<std::string> commandProblem(const CommandResult& result);

}  // namespace corvale
