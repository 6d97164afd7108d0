#pragma once

#include "hollowway/pseudo_terminal.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace hollowway {

struct client_launch
{
    pid_t child = -1;         // running, when positive
    bool program_missing = false;
    std::string failure;      // why it is not running
};

// Runs `args` (the program first) as a child on `terminal`, in a session of its own, with the
// signals a stop relies on at their defaults. Looks for the program before forking, and
// learns from the child whether exec failed, so that a missing or broken client is told
// apart from one that ran and failed.
client_launch launch_client(std::vector<std::string> args, const pseudo_terminal& terminal);

} // namespace hollowway
