// orvelctl: the command-line front end over the program's core, for scripts, cron jobs and
// machines without a display.

#include "ctl/CtlCommand.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return orvel::RunOrvelctl(args, ORVEL_VERSION);
}
