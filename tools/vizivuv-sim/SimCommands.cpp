/*
 * Runs one text command against the simulated exchange and returns its reply text. RunCommand
 * splits the line into words and the first word picks a handler, which gets all the words, its own
 * name included. Handlers check their arguments before they touch the memory, the engine or the
 * printout, so a mistyped command changes nothing. They keep no state of their own: everything
 * lies in the context, whose callbacks may be unset and are tested before use.
 */
#include "SimCommands.h"

#include "CallRecords.h"
#include "SimBlocks.h"
#include "StateFile.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>
#include <vector>

namespace orvel::sim {

namespace {

// Upper bounds for the arguments of single commands, all inclusive as ParseNumber takes them.
constexpr unsigned kMaxFill = 100000;
constexpr unsigned long kMaxBurst = 1000000;
// Nine digits, the most ParseNumber accepts. Adding the longest burst gives at most 1000999998,
// which still fits a 32-bit unsigned long.
constexpr unsigned long kMaxFirstLine = 999999999;
constexpr unsigned long kMaxPauseMs = 600000;
constexpr unsigned kBurstSubscriber = 11;
// Gives a call its length when the command names no seconds.
constexpr std::uint32_t kSecondsPerUnit = 60;

// The last member stays false here and in Error; quit is the one command that sets it.
CommandResult Ok(const std::string& text) {
    return CommandResult{true, "ok " + text, false};
}
CommandResult Error(const std::string& text) {
    return CommandResult{false, "error: " + text, false};
}

// Accepts plain decimal digits up to and including limit. Signs, spaces and hex are refused here
// because stoul would let some of them pass.
std::optional<unsigned long> ParseNumber(const std::string& text, unsigned long limit) {
    // Nine digits at most keep stoul from overflowing and throwing. Leading zeros count, so a
    // ten-character 0000000001 is refused.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const unsigned long value = std::stoul(text);
    if (value > limit) {
        return std::nullopt;
    }
    return value;
}

// "-" means no subscriber (the printout leaves the place empty, the store says AA).
std::optional<unsigned> ParseSubscriber(const std::string& text) {
    if (text == "-") {
        return kNoSubscriber;
    }
    const auto value = ParseNumber(text, 99);
    return value ? std::optional<unsigned>(static_cast<unsigned>(*value)) : std::nullopt;
}

// Holds three cases: digits with the flag off, no digits with the flag on for a withheld number,
// and no digits with the flag off for no number at all.
struct Number {
    std::string digits;
    bool isPrivate = false;
};

// Digits, "privat" for a withheld number, "-" for none.
std::optional<Number> ParseCallNumber(const std::string& text) {
    if (text == "privat") {
        return Number{"", true};
    }
    if (text == "-") {
        return Number{};
    }
    if (text.empty() || !IsStorableNumber(text)) {
        return std::nullopt;
    }
    return Number{text, false};
}

// Checks and fills in the whole call first, then stores it and prints its line. Type and seconds
// are optional, but seconds can only be given after a type.
CommandResult PlaceCall(const std::vector<std::string>& args, CommandContext& context) {
    if (args.size() < 4 || args.size() > 6) {
        return Error("usage: call SUBSCRIBER NUMBER UNITS [TYPE [SECONDS]]");
    }
    const auto subscriber = ParseSubscriber(args[1]);
    const auto number = ParseCallNumber(args[2]);
    const auto units = ParseNumber(args[3], 99999);
    if (!subscriber || !number || !units) {
        return Error("call: subscriber 0..99 or -, number digits (at most 23) or privat or -, "
                     "units 0..99999");
    }
    PlacedCall call;
    call.subscriber = *subscriber;
    call.number = number->digits;
    call.isPrivate = number->isPrivate;
    call.units = static_cast<std::uint32_t>(*units);
    call.amount = call.units * context.memory.unitPrice();
    // The product is formed in 32 bits, where 99999 units give 5999940, and then capped to fit 16
    // bits. 1092 units give 65520 seconds, 1093 would give 65580 and are stored as 65535.
    call.seconds =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(call.units * kSecondsPerUnit, 0xFFFF));
    call.when = context.clock.localTime();
    if (args.size() >= 5) {
        // One visible character is wanted: the comparison with the space also keeps out control
        // characters, and the vertical bar is refused separately.
        if (args[4].size() != 1 || args[4][0] <= ' ' || args[4][0] == '|') {
            return Error("call: the type is one letter, e.g. G, V or K");
        }
        call.type = args[4][0];
    }
    if (args.size() == 6) {
        const auto seconds = ParseNumber(args[5], 0xFFFF);
        if (!seconds) {
            return Error("call: seconds 0..65535");
        }
        // Replaces the length derived from the units, so a call can have any duration whatever it
        // costs.
        call.seconds = static_cast<std::uint16_t>(*seconds);
    }
    const std::string line = FormatChargeLine(call);
    // The last check lies above, so a refused command leaves no record. The record is stored even
    // when there is no printout to send the line to.
    context.memory.addChargeRecord(MakeChargeRecord(call));
    if (context.printLine) {
        context.printLine(line);
    }
    // Leaves off the last two characters of the printed line, so FormatChargeLine must return at
    // least two.
    return Ok("call " + line.substr(0, line.size() - 2));
}

// Printout lines numbered FIRST, FIRST+1, ... so that a listener can tell which arrived; with a
// burst size, a pause of pauseMs after each burst of that many lines. They are not stored.
void PrintNumberedLines(CommandContext& context, unsigned long count, unsigned long first,
                        unsigned long burst, unsigned long pauseMs) {
    // One call serves for all lines and only its number changes. The clock is read once, so every
    // line of a run carries the same time even if pauses stretch it.
    PlacedCall call;
    call.subscriber = kBurstSubscriber;
    call.units = 1;
    call.amount = context.memory.unitPrice();
    call.seconds = kSecondsPerUnit;
    call.when = context.clock.localTime();
    for (unsigned long i = 0; i < count; ++i) {
        // The pause comes before the first line of a new burst, not after the last line. Five
        // lines in bursts of 2 pause before the third and the fifth. A burst of 0 means no pauses,
        // and testing it first also avoids a division by zero.
        if (burst != 0 && i != 0 && i % burst == 0 && context.pausePrintout) {
            context.pausePrintout(static_cast<long long>(pauseMs));
        }
        // With first 100 and count 3 the numbers are 100, 101 and 102, so a gap at the listener
        // shows which line was lost.
        call.number = std::to_string(first + i);
        if (context.printLine) {
            context.printLine(FormatChargeLine(call));
        }
    }
}

// Lines back to back, to load the line rather than the store.
CommandResult Burst(const std::vector<std::string>& args, CommandContext& context) {
    // The arguments are parsed before their number is judged, so each access is guarded by a size
    // test. A missing or bad count ends in the same usage message.
    const auto count = args.size() >= 2 ? ParseNumber(args[1], kMaxBurst) : std::nullopt;
    const auto first =
        args.size() == 3 ? ParseNumber(args[2], kMaxFirstLine) : std::optional<unsigned long>(1);
    if (args.size() < 2 || args.size() > 3 || !count || *count == 0 || !first) {
        return Error("usage: burst N [FIRST] (N 1.." + std::to_string(kMaxBurst) + ")");
    }
    // Burst size 0 switches the pauses off.
    PrintNumberedLines(context, *count, *first, 0, 0);
    return Ok("burst " + std::to_string(*count));
}

// A long printout as an exchange gives it under load: bursts of lines back to back, with quiet
// stretches between them in which a program that shares the line may take it over.
CommandResult Stream(const std::vector<std::string>& args, CommandContext& context) {
    if (args.size() < 4 || args.size() > 5) {
        return Error("usage: stream N BURST PAUSE_MS [FIRST]");
    }
    const auto count = ParseNumber(args[1], kMaxBurst);
    const auto burst = ParseNumber(args[2], kMaxBurst);
    const auto pauseMs = ParseNumber(args[3], kMaxPauseMs);
    const auto first =
        args.size() == 5 ? ParseNumber(args[4], kMaxFirstLine) : std::optional<unsigned long>(1);
    // A burst size of 0 is refused because PrintNumberedLines would take it as no pauses at all. A
    // pause of 0 ms is allowed.
    if (!count || *count == 0 || !burst || *burst == 0 || !pauseMs || !first) {
        return Error("usage: stream N BURST PAUSE_MS [FIRST] (N and BURST 1.." +
                     std::to_string(kMaxBurst) + ", PAUSE_MS 0.." + std::to_string(kMaxPauseMs) +
                     ")");
    }
    PrintNumberedLines(context, *count, *first, *burst, *pauseMs);
    return Ok("stream " + std::to_string(*count));
}

// Serves both unplug and replug; the command word itself tells the callback which one is meant.
CommandResult Plug(const std::vector<std::string>& args, CommandContext& context) {
    if (args.size() != 2 || (args[1] != "charge" && args[1] != "config")) {
        return Error("usage: " + args[0] + " charge|config");
    }
    if (!context.plug) {
        return Error(args[0] + ": not possible here");
    }
    std::string error;
    // An empty return value means failure, with the reason in error. Any other text is shown as
    // the result.
    const std::string done = context.plug(args[1], args[0] == "replug", error);
    return done.empty() ? Error(args[0] + ": " + error) : Ok(args[0] + " " + done);
}

CommandResult AddIncoming(const std::vector<std::string>& args, CommandContext& context) {
    if (args.size() != 3) {
        return Error("usage: incoming SUBSCRIBER NUMBER");
    }
    const auto subscriber = ParseSubscriber(args[1]);
    const auto number = ParseCallNumber(args[2]);
    if (!subscriber || !number) {
        return Error("incoming: subscriber 0..99 or -, number digits or privat or -");
    }
    // The record only goes into the store; unlike a placed call it prints no line.
    context.memory.addIncomingRecord(MakeIncomingRecord(*subscriber, context.clock.localTime(),
                                                        number->digits, number->isPrivate));
    return Ok("incoming " + std::to_string(context.memory.incomingStore.size()) + " stored");
}

// Handles both commands for both stores. After the checks, charge false means the incoming store.
CommandResult FillOrClear(const std::vector<std::string>& args, CommandContext& context) {
    const bool fill = args[0] == "fill";
    const bool charge = args.size() >= 2 && args[1] == "charge";
    const bool incoming = args.size() >= 2 && args[1] == "incoming";
    // fill needs three words and clear two, so a clear with a count is refused rather than read as
    // a partial clear.
    if ((!charge && !incoming) || args.size() != (fill ? 3U : 2U)) {
        return Error(fill ? "usage: fill charge|incoming N" : "usage: clear charge|incoming");
    }
    ExchangeMemory& memory = context.memory;
    if (fill) {
        const auto count = ParseNumber(args[2], kMaxFill);
        if (!count) {
            return Error("fill: N is 0.." + std::to_string(kMaxFill));
        }
        if (charge) {
            FillChargeStore(memory, *count, context.clock.localTime());
        } else {
            FillIncomingStore(memory, *count, context.clock.localTime());
        }
    } else if (charge) {
        memory.chargeStore.clear();
    } else {
        memory.incomingStore.clear();
    }
    // Taken after the change, so the reply gives the store's total size and not the number of
    // records added.
    const std::size_t size = charge ? memory.chargeStore.size() : memory.incomingStore.size();
    return Ok(args[1] + " " + std::to_string(size) + " records");
}

// Finds the kind by comparing with FaultName, so the spelling is kept in one place. A new kind
// must be added to this list too, or no command can arm it.
std::optional<FaultKind> FaultKindByName(const std::string& name) {
    for (FaultKind kind :
         {FaultKind::WrongChecksum, FaultKind::StatusReply, FaultKind::WrongLength,
          FaultKind::Silence, FaultKind::Trickle, FaultKind::Garbage, FaultKind::IgnoreConnect}) {
        if (FaultName(kind) == name) {
            return kind;
        }
    }
    return std::nullopt;
}

CommandResult ArmAlteration(const std::vector<std::string>& args, CommandContext& context) {
    // Parses a byte in hex. stoul stops quietly at the first foreign character, so the used length
    // must match the whole text: 0a gives 10, while 0ag is refused. It throws when there are no
    // digits or the value is too large, and that also becomes nullopt.
    const auto hex = [](const std::string& text) -> std::optional<unsigned long> {
        std::size_t used = 0;
        try {
            const unsigned long value = std::stoul(text, &used, 16);
            return used == text.size() && value <= 0xFF ? std::optional(value) : std::nullopt;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    const auto type = args.size() == 4 ? hex(args[1]) : std::nullopt;
    const auto offset = args.size() == 4 ? ParseNumber(args[2], 1000) : std::nullopt;
    const auto value = args.size() == 4 ? hex(args[3]) : std::nullopt;
    // The type must have a write form, or the alteration could never trigger. Types from 0xe0 up
    // wrap round in the cast to values below the write offset and are refused as well.
    if (!type || !offset || !value ||
        !IsWriteBlockType(static_cast<std::uint8_t>(*type + kWriteOffset))) {
        return Error("usage: alter TYPE OFFSET BYTE (TYPE: a block's read type in hex, e.g. 0a; "
                     "BYTE in hex)");
    }
    // The engine holds one alteration, so arming another replaces the one still waiting.
    context.engine.armAlteration(Alteration{static_cast<std::uint8_t>(*type),
                                            static_cast<std::size_t>(*offset),
                                            static_cast<std::uint8_t>(*value)});
    return Ok("alter armed");
}

// Reads the arguments in fixed order: kind, then the code for status, then the count, then the
// milliseconds for trickle. The fault is built up locally and armed at the very end.
CommandResult ArmFault(const std::vector<std::string>& args, CommandContext& context) {
    if (args.size() == 2 && args[1] == "clear") {
        // Also drops an armed alteration.
        context.engine.clearFaults();
        return Ok("faults cleared");
    }
    const auto kind = args.size() >= 2 ? FaultKindByName(args[1]) : std::nullopt;
    if (!kind) {
        return Error("usage: fault checksum|status CODE|length|silence|trickle|garbage|"
                     "ignore-connect [N|always] [MS], or fault clear");
    }
    Fault fault;
    fault.kind = *kind;
    // Index of the first word not yet used. Each part that is recognised moves it on, and whatever
    // is left at the end is an error.
    std::size_t next = 2;
    if (*kind == FaultKind::StatusReply) {
        const std::string text = args.size() > next ? args[next] : std::string();
        // Anything but two hex digits becomes 0, which the range check below refuses, so a missing
        // code and a bad one get the same message.
        const unsigned long code =
            text.size() == 2 &&
                    text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos
                ? std::stoul(text, nullptr, 16)
                : 0;
        if (code < kStatusChecksumError || code > kStatusDataError) {
            return Error("fault status: CODE is 69..6d (hex)");
        }
        fault.status = static_cast<std::uint8_t>(code);
        ++next;
    }
    if (args.size() > next) {
        if (args[next] == "always") {
            // The engine takes a negative count as no limit.
            fault.count = -1;
        } else if (const auto count = ParseNumber(args[next], 1000000); count && *count > 0) {
            // The limit of 1000000 makes the cast to int lossless. Without this argument the count
            // stays at its default of 1.
            fault.count = static_cast<int>(*count);
        } else {
            return Error("fault: N is a positive count or 'always'");
        }
        ++next;
    }
    // The pause can only follow a count: trickle 3 200 means three replies with 200 ms between
    // bytes, while trickle 200 means 200 replies at the default pause.
    if (*kind == FaultKind::Trickle && args.size() > next) {
        const auto ms = ParseNumber(args[next], 60000);
        if (!ms) {
            return Error("fault trickle: MS is 0..60000");
        }
        fault.trickleMs = static_cast<std::int64_t>(*ms);
        ++next;
    }
    // Catches a surplus word such as the 5 in fault silence 2 5, where one of four words is left
    // over.
    if (args.size() != next) {
        return Error("fault: too many arguments");
    }
    context.engine.armFault(fault);
    return Ok("fault " + std::string(FaultName(fault.kind)) + " armed");
}

CommandResult Save(const std::vector<std::string>& args, CommandContext& context) {
    if (args.size() > 2) {
        return Error("usage: save [FILE]");
    }
    // A file named here is used for this save only; the default path in the context stays as it
    // is.
    const std::string path = args.size() == 2 ? args[1] : context.statePath;
    if (path.empty()) {
        return Error("save: no state file (start with --state FILE or give one)");
    }
    std::string error;
    if (!SaveStateFile(path, context.memory, error)) {
        return Error(error);
    }
    return Ok("saved " + path);
}

// There is no default label, so a compiler can warn when a new session value is not handled.
const char* SessionName(Session session) {
    switch (session) {
    case Session::Read:
        return "read";
    case Session::Write:
        return "write";
    case Session::None:
        break;
    }
    return "none";
}

CommandResult Status(const CommandContext& context) {
    const EngineCounters& c = context.engine.counters();
    const ServiceState& service = context.memory.service;
    char text[512];
    // The buffer size bounds the output, so an overlong line would be cut. The counters are cast
    // because the type behind uint64_t differs between platforms while the format wants unsigned
    // long long.
    std::snprintf(
        text, sizeof text,
        "status session=%s frames=%llu dropped=%llu stray=%llu refused=%llu "
        "checksum-errors=%llu replies=%llu faults-armed=%zu networked=%d charge=%zu "
        "incoming=%zu call=%02x tone=%u s0=%02x,%02x,%02x printout-held=%zu",
        SessionName(context.engine.session()), static_cast<unsigned long long>(c.framesReceived),
        static_cast<unsigned long long>(c.framesDropped),
        static_cast<unsigned long long>(c.strayBytes), static_cast<unsigned long long>(c.refused),
        static_cast<unsigned long long>(c.checksumErrors),
        static_cast<unsigned long long>(c.repliesSent), context.engine.faults().size(),
        context.memory.networked() ? 1 : 0, context.memory.chargeStore.size(),
        context.memory.incomingStore.size(), service.call, service.tone, service.s0[0],
        service.s0[1], service.s0[2], context.heldPrintout ? context.heldPrintout() : 0);
    return CommandResult{true, text, false};
}

} // namespace

// Words are separated by white space and there is no quoting, so an argument such as a file name
// cannot contain a space.
CommandResult RunCommand(const std::string& line, CommandContext& context) {
    std::vector<std::string> args;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        args.push_back(word);
    }
    // A blank line counts as success with an empty reply.
    if (args.empty()) {
        return CommandResult{true, "", false};
    }
    const std::string& name = args[0];
    if (name == "call") {
        return PlaceCall(args, context);
    }
    if (name == "incoming") {
        return AddIncoming(args, context);
    }
    if (name == "burst") {
        return Burst(args, context);
    }
    if (name == "stream") {
        return Stream(args, context);
    }
    if (name == "unplug" || name == "replug") {
        return Plug(args, context);
    }
    if (name == "fill" || name == "clear") {
        return FillOrClear(args, context);
    }
    if (name == "fault") {
        return ArmFault(args, context);
    }
    if (name == "alter") {
        return ArmAlteration(args, context);
    }
    if (name == "save") {
        return Save(args, context);
    }
    // The argument is tested as part of the match, so cascade with anything but on or off falls
    // through to the unknown command error. status and quit with extra words do the same.
    if (name == "cascade" && args.size() == 2 && (args[1] == "on" || args[1] == "off")) {
        // This decides whether the blocks of exchange B can be read and written over the
        // configuration line.
        context.memory.setNetworked(args[1] == "on");
        return Ok("cascade " + args[1]);
    }
    if (name == "status" && args.size() == 1) {
        return Status(context);
    }
    if (name == "help") {
        return CommandResult{true, CommandHelp(), false};
    }
    // Nothing ends here: the flag in the result tells the caller to stop, so the reply can still
    // be delivered.
    if (name == "quit" && args.size() == 1) {
        return CommandResult{true, "ok quit", true};
    }
    return Error("unknown command '" + name + "' (try help)");
}

// Returns several lines without a leading ok and without a final line break. The text is written
// by hand, so a change to a command's arguments or limits has to be made here as well.
std::string CommandHelp() {
    return "commands:\n"
           "  call SUB NUMBER UNITS [TYPE [SECONDS]]  place a call: print its line, store it\n"
           "  incoming SUB NUMBER                     store an incoming call\n"
           "      SUB 0..99 or - (none); NUMBER digits, privat or - (none)\n"
           "  burst N [FIRST]                         print N lines back to back (numbers\n"
           "                                          FIRST.., default 1), not stored\n"
           "  stream N BURST PAUSE_MS [FIRST]         the same in bursts of BURST lines with\n"
           "                                          PAUSE_MS of quiet after each\n"
           "  unplug charge|config                    the line's pty goes away (symlink too)\n"
           "  replug charge|config                    a new pty for the line, symlink back\n"
           "  fill charge|incoming N                  append N generated records\n"
           "  clear charge|incoming                   empty a store\n"
           "  fault KIND [N|always]                   misbehave on the next N requests\n"
           "      KIND: checksum, status CODE (69..6d), length, silence, trickle [N] [MS],\n"
           "            garbage, ignore-connect\n"
           "  fault clear                             forget armed faults (and alter)\n"
           "  alter TYPE OFFSET BYTE                  after the next write of block TYPE (hex),\n"
           "      keep its payload byte OFFSET as BYTE (hex)\n"
           "  cascade on|off                          networked operating mode of exchange A\n"
           "  save [FILE]                             save the state (default: --state)\n"
           "  status                                  counters, stores, service state\n"
           "  quit                                    end (saves with --save-on-exit)";
}

} // namespace orvel::sim
