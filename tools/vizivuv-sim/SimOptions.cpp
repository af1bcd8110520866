/*
 * Walks the argument list once from left to right and stores each option in the caller's
 * SimOptions; an option given twice keeps its last value. A branch that takes a value steps the
 * index past it, so the loop always resumes at the next option. Parsing stops at the first
 * argument it refuses, with the message in error and the options before it already stored. The one
 * rule that joins two options is checked after the loop.
 */
#include "SimOptions.h"

namespace orvel::sim {

namespace {

// Far below the range of a 32-bit unsigned, so the narrowing cast to options.baud loses nothing.
constexpr unsigned long kMaxBaud = 4000000;

// Takes plain decimal digits only, so signs, spaces and an empty text are refused. Nine digits
// give at most 999999999, which fits even a 32-bit unsigned long, so std::stoul cannot throw here.
// Above the limit, value is already written although the result is false.
bool ParseUnsigned(const std::string& text, unsigned long limit, unsigned long& value) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    value = std::stoul(text);
    return value <= limit;
}

// PortCountOfModel decides which numbers are models: a port count of 0 means refused. The model is
// set only on success, so a refused text leaves the optional as it was.
bool ParseModel(const std::string& text, std::optional<int>& model) {
    unsigned long value = 0;
    if (!ParseUnsigned(text, 999, value) || PortCountOfModel(static_cast<int>(value)) == 0) {
        return false;
    }
    model = static_cast<int>(value);
    return true;
}

} // namespace

bool ParseOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        // Empty when the option is the last argument. The branches that compare value with fixed
        // names therefore refuse a missing value without testing hasValue.
        const std::string value = hasValue ? args[i + 1] : std::string();
        auto takeText = [&](std::string& target) {
            if (!hasValue || value.empty()) {
                error = arg + " needs a value";
                return false;
            }
            target = value;
            ++i;
            return true;
        };
        if (arg == "--link-config" || arg == "--link-charge" || arg == "--device-config" ||
            arg == "--device-charge" || arg == "--state") {
            // The last arm stands for --state without naming it. An option added to the condition
            // above needs its own arm here, or its text would land in statePath.
            std::string& target = arg == "--link-config"     ? options.linkConfig
                                  : arg == "--link-charge"   ? options.linkCharge
                                  : arg == "--device-config" ? options.deviceConfig
                                  : arg == "--device-charge" ? options.deviceCharge
                                                             : options.statePath;
            if (!takeText(target)) {
                return false;
            }
        } else if (arg == "--baud") {
            unsigned long baud = 0;
            // Zero is refused because baud 0 means no pacing, which is what leaving the option out
            // gives.
            if (!hasValue || !ParseUnsigned(value, kMaxBaud, baud) || baud == 0) {
                error = "--baud needs a bit rate of 1.." + std::to_string(kMaxBaud);
                return false;
            }
            options.baud = static_cast<unsigned>(baud);
            ++i;
        } else if (arg == "--model" || arg == "--model-b") {
            if (!hasValue ||
                !ParseModel(value, arg == "--model" ? options.modelA : options.modelB)) {
                error = arg + " needs 180, 181 or 182";
                return false;
            }
            ++i;
        } else if (arg == "--family") {
            if (value == "vizivuv") {
                options.family = Family::Vizivuv;
            } else if (value == "devuzi") {
                options.family = Family::Devuzi;
            } else {
                error = "--family needs vizivuv or devuzi";
                return false;
            }
            ++i;
        } else if (arg == "--printout-on") {
            if (value != "config" && value != "charge") {
                error = "--printout-on needs config or charge";
                return false;
            }
            // Either name sets the flag, so a later "--printout-on charge" undoes an earlier
            // "config".
            options.printoutOnConfig = value == "config";
            ++i;
        } else if (arg == "--cascade") {
            options.cascade = true;
        } else if (arg == "--trace") {
            options.trace = true;
        } else if (arg == "--report-printed") {
            options.reportPrinted = true;
        } else if (arg == "--save-on-exit") {
            options.saveOnExit = true;
        } else if (arg == "--help" || arg == "-h") {
            // Parsing goes on after this, so a bad argument later in the list still makes the call
            // fail.
            options.help = true;
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    // Checked only once all arguments are read, so --save-on-exit may come before --state.
    if (options.saveOnExit && options.statePath.empty()) {
        error = "--save-on-exit needs --state FILE";
        return false;
    }
    return true;
}

std::string OptionsUsage() {
    return "usage: vizivuv-sim [options]\n"
           "  --link-config PATH    symlink PATH to the configuration line's pty\n"
           "  --link-charge PATH    symlink PATH to the charge printout line's pty\n"
           "  --device-config DEV   use a serial device instead of a pty (null-modem tests)\n"
           "  --device-charge DEV   the same for the charge printout line\n"
           "  --baud N              send no faster than N/10 bytes a second\n"
           "  --state FILE          load the exchange's memory from FILE (if it exists)\n"
           "  --save-on-exit        save the memory to the --state FILE when ending\n"
           "  --model 180|181|182   exchange A's hardware (1, 2 or 3 S0 ports)\n"
           "  --model-b 180|181|182 exchange B's hardware\n"
           "  --family vizivuv|devuzi  what the version text says\n"
           "  --cascade             networked operating mode: exchange B answers too\n"
           "  --trace               log every frame received and sent to standard error\n"
           "  --report-printed      say \"printed N\" when the N-th printout line has left\n"
           "  --printout-on config|charge  the line the printout goes out on (default charge);\n"
           "                        on the configuration line it is held back while a session\n"
           "                        is in progress and while nobody listens\n"
           "  --help                this text\n";
}

} // namespace orvel::sim
