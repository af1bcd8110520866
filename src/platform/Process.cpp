#include "platform/Process.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace orvel {

std::string programPath() {
    // readlink does not say whether the buffer was large enough, so grow it until the link fits.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

std::string programFileName() {
    const std::string path = programPath();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void exitProcess(int code) {
    std::fflush(nullptr);
    std::exit(code);
}

} // namespace orvel
