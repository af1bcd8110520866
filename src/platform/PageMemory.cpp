#include "platform/PageMemory.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include <sys/mman.h>
#include <sys/sysinfo.h>

namespace orvel {
namespace {

// The kernel merges neighbouring anonymous mappings with equal protection into one area, so
// /proc/self/maps cannot tell where one of our allocations ends and the next begins. The allocator
// relies on exactly that boundary (the size from a block's header to the end of its allocation),
// so the allocations made here are remembered with their sizes and answered from this table;
// only addresses outside them fall back to /proc/self/maps.
struct PageRegistry {
    std::mutex lock;
    std::map<std::uintptr_t, std::size_t> allocations; // base -> size in bytes
};

PageRegistry& registry() {
    // Never destroyed: threads still running while the process exits may free their pages.
    static auto* instance = new PageRegistry;
    return *instance;
}

std::uintptr_t addressOf(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

std::size_t roundUpToPages(std::size_t size) {
    return (size + MEMORY_PAGE_SIZE - 1) / MEMORY_PAGE_SIZE * MEMORY_PAGE_SIZE;
}

struct MapsEntry {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::uint32_t flags = 0;
};

std::uint32_t flagsFromPermissions(const char* perms) {
    std::uint32_t flags = 0;
    if (perms[0] == 'r')
        flags |= PAG_READ;
    if (perms[1] == 'w')
        flags |= PAG_WRITE;
    if (perms[2] == 'x')
        flags |= PAG_EXECUTE;
    // An area without any access is address space held in reserve, not committed memory.
    if (flags != 0)
        flags |= PAG_COMMIT;
    if (perms[3] == 's')
        flags |= PAG_SHARED;
    return flags;
}

bool findInProcessMaps(std::uintptr_t address, MapsEntry& found) {
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return false;
    bool hit = false;
    char line[512];
    while (!hit && std::fgets(line, sizeof line, maps)) {
        const bool complete = std::strchr(line, '\n') != nullptr;
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        char perms[5] = {};
        if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %4s", &start, &end, perms) == 3 &&
            address >= start && address < end) {
            found = {start, end, flagsFromPermissions(perms)};
            hit = true;
        }
        // A long path name leaves the rest of its line for the next read; skip it.
        while (!complete && std::fgets(line, sizeof line, maps) && !std::strchr(line, '\n')) {
        }
    }
    std::fclose(maps);
    return hit;
}

// Reads one "Name:  value kB" line of /proc/meminfo in bytes; false when it is missing.
bool readMeminfoValue(const char* text, const char* name, std::uint64_t& bytes) {
    const char* at = std::strstr(text, name);
    if (!at)
        return false;
    unsigned long long kib = 0;
    if (std::sscanf(at + std::strlen(name), " %llu", &kib) != 1)
        return false;
    bytes = static_cast<std::uint64_t>(kib) * 1024u;
    return true;
}

std::uint64_t availableFromMeminfo(bool& ok) {
    ok = false;
    std::FILE* meminfo = std::fopen("/proc/meminfo", "re");
    if (!meminfo)
        return 0;
    char text[8192];
    const std::size_t length = std::fread(text, 1, sizeof text - 1, meminfo);
    std::fclose(meminfo);
    text[length] = '\0';
    std::uint64_t available = 0;
    std::uint64_t swapFree = 0;
    if (!readMeminfoValue(text, "MemAvailable:", available))
        return 0;
    readMeminfoValue(text, "SwapFree:", swapFree);
    ok = true;
    return available + swapFree;
}

} // namespace

ApiRet allocPages(void** base, std::size_t size) {
    *base = nullptr;
    if (size == 0)
        return ERROR_INVALID_PARAMETER;
    if (size > std::numeric_limits<std::size_t>::max() - MEMORY_PAGE_SIZE)
        return ERROR_NOT_ENOUGH_MEMORY;
    const std::size_t length = roundUpToPages(size);
    void* pages = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        return ERROR_NOT_ENOUGH_MEMORY;
    PageRegistry& reg = registry();
    std::lock_guard guard(reg.lock);
    reg.allocations[addressOf(pages)] = length;
    *base = pages;
    return NO_ERROR;
}

ApiRet freePages(void* base) {
    PageRegistry& reg = registry();
    std::size_t length = 0;
    {
        std::lock_guard guard(reg.lock);
        const auto it = reg.allocations.find(addressOf(base));
        if (it == reg.allocations.end())
            return ERROR_INVALID_ADDRESS;
        length = it->second;
        reg.allocations.erase(it);
    }
    munmap(base, length);
    return NO_ERROR;
}

ApiRet queryMemory(const void* address, std::size_t size, std::uint32_t& flags,
                   std::size_t& regionSize) {
    flags = 0;
    regionSize = 0;
    if (size == 0)
        return ERROR_INVALID_PARAMETER;
    const std::uintptr_t at = addressOf(address);
    std::uintptr_t nextAllocation = std::numeric_limits<std::uintptr_t>::max();
    {
        PageRegistry& reg = registry();
        std::lock_guard guard(reg.lock);
        auto it = reg.allocations.upper_bound(at);
        if (it != reg.allocations.end())
            nextAllocation = it->first;
        if (it != reg.allocations.begin()) {
            --it;
            const std::uintptr_t end = it->first + it->second;
            if (at < end) {
                flags = PAG_COMMIT | PAG_READ | PAG_WRITE | (at == it->first ? PAG_BASE : 0);
                regionSize = std::min<std::uintptr_t>(size, end - at);
                return NO_ERROR;
            }
        }
    }
    MapsEntry entry;
    if (!findInProcessMaps(at, entry))
        return ERROR_INVALID_ADDRESS;
    flags = entry.flags;
    regionSize = std::min<std::uintptr_t>({size, entry.end - at, nextAllocation - at});
    return NO_ERROR;
}

std::uint32_t availableVirtualMemory() {
    bool ok = false;
    std::uint64_t available = availableFromMeminfo(ok);
    if (!ok) {
        struct sysinfo info {};
        if (sysinfo(&info) == 0)
            available = (static_cast<std::uint64_t>(info.freeram) + info.freeswap) * info.mem_unit;
    }
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(available, std::numeric_limits<std::uint32_t>::max()));
}

} // namespace orvel
