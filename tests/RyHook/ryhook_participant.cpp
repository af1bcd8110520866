// Helper of the X11 test: a cooperating program that loads the hook library by name (from
// ORVEL_RYHOOK) and runs the messages the test tells it about through the dispatcher.
//   posted HWND MSG MP1 MP2   -> the dispatcher's result
//   sent HWND MSG MP1 MP2     -> the result and the message id the target is to receive
//   set HWND MSG QPID MSGSEND ID FLAGS -> RhSetHook's result
//   deliver TEXT              -> RH_RESEND deliveries write TEXT into the block of mp1 and answer
//   77 quit                      -> ends normally
// It starts with "pid N"; numbers are read in any base strtoul takes.

#include "RyWinLib/RyHook/RyHook.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace {

template <typename Function>
Function Bind(void* library, const char* name) {
    return reinterpret_cast<Function>(::dlsym(library, name));
}

uint32_t Number(std::istringstream& in) {
    std::string word;
    in >> word;
    return static_cast<uint32_t>(std::strtoul(word.c_str(), nullptr, 0));
}

std::string deliverText;
decltype(&RhGetShared) getShared = nullptr;

uint32_t Deliver(void*, uint32_t, uint32_t, uint32_t mp1, uint32_t) {
    void* block = getShared(mp1, static_cast<uint32_t>(deliverText.size() + 1));
    if (!block)
        return 99;
    std::memcpy(block, deliverText.c_str(), deliverText.size() + 1);
    return 77;
}

} // namespace

int main() {
    const char* path = std::getenv(RH_LIBRARY_ENV);
    void* library = ::dlopen(path ? path : RH_LIBRARY_NAME, RTLD_NOW);
    if (!library) {
        std::printf("error %s\n", ::dlerror());
        return 1;
    }
    auto dispatchPosted = Bind<decltype(&RhDispatchPosted)>(library, "RhDispatchPosted");
    auto dispatchSent = Bind<decltype(&RhDispatchSent)>(library, "RhDispatchSent");
    auto setHook = Bind<decltype(&RhSetHook)>(library, "RhSetHook");
    auto setDelivery = Bind<decltype(&RhSetDelivery)>(library, "RhSetDelivery");
    getShared = Bind<decltype(&RhGetShared)>(library, "RhGetShared");
    if (!dispatchPosted || !dispatchSent || !setHook || !setDelivery || !getShared)
        return 1;

    std::printf("pid %d\n", static_cast<int>(::getpid()));
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "posted") {
            const uint32_t hwnd = Number(in), msg = Number(in), mp1 = Number(in), mp2 = Number(in);
            std::printf("%u\n", dispatchPosted(hwnd, msg, mp1, mp2));
        } else if (command == "sent") {
            const uint32_t hwnd = Number(in);
            uint32_t msg = Number(in);
            const uint32_t mp1 = Number(in), mp2 = Number(in);
            const uint32_t result = dispatchSent(hwnd, &msg, mp1, mp2);
            std::printf("%u %u\n", result, msg);
        } else if (command == "set") {
            const uint32_t hwnd = Number(in), msg = Number(in), queryPid = Number(in),
                           msgSend = Number(in), id = Number(in), flags = Number(in);
            std::printf("%u\n", setHook(hwnd, msg, queryPid, msgSend, id, flags));
        } else if (command == "deliver") {
            in >> deliverText;
            setDelivery(Deliver, nullptr);
            std::printf("ok\n");
        } else if (command == "quit") {
            break;
        } else {
            std::printf("unknown %s\n", command.c_str());
        }
        std::fflush(stdout);
    }
    return 0;
}
