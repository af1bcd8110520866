// The command lines of both programs, as arguments separated by zero bytes: the desktop
// program's switches into a context, orvelctl's options, command and arguments. Whatever
// orvelctl accepts names a command, carries its required options and its operands (with as many
// of the optional ones as were given).

#include "FuzzDialogs.h"
#include "FuzzSupport.h"

#include "app/CommandLine.h"
#include "context/AppContext.h"
#include "ctl/CtlCommand.h"

using namespace orvel;
using orvel::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InstallQuietDialogs();
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back().push_back(static_cast<char>(data[i]));
    }

    (void)ScanDebugSwitch(arguments);
    {
        AppContext context;
        (void)ParseCommandLine(context, arguments);
    }

    static const CtlRegistry registry = [] {
        CtlRegistry all;
        RegisterCtlCommands(all);
        return all;
    }();
    CtlCommandLine line;
    if (ParseCtlCommandLine(arguments, line))
        return 0;
    std::size_t words = 0;
    const CtlCommand* command = registry.find(line.command, words);
    if (!command)
        return 0;
    Require(words <= line.command.size());
    CtlArguments parsed;
    const std::span<const std::string> rest = std::span(line.command).subspan(words);
    if (ParseCtlArguments(*command, rest, parsed))
        return 0;
    for (const std::string& required : command->requiredOptions)
        Require(parsed.option(required) != nullptr);
    Require(parsed.operands.size() >= command->operands &&
            parsed.operands.size() <= command->operands + command->optionalOperands);
    return 0;
}
