#pragma once
// Whole pages of private memory straight from the kernel, and questions about what lies at an
// address. The checking allocator builds its blocks on these pages so that an overrun lands in
// memory the allocator owns and can examine, never in the C heap.

#include "platform/ReturnCodes.h"

#include <cstddef>
#include <cstdint>

namespace orvel {

/// The granule of page allocations; allocation sizes are rounded up to a multiple of it.
inline constexpr std::size_t MEMORY_PAGE_SIZE = 4096;

// Attribute flags that queryMemory reports for a region.
inline constexpr std::uint32_t PAG_READ = 0x0001;
inline constexpr std::uint32_t PAG_WRITE = 0x0002;
inline constexpr std::uint32_t PAG_EXECUTE = 0x0004;
inline constexpr std::uint32_t PAG_COMMIT = 0x0010;
inline constexpr std::uint32_t PAG_SHARED = 0x2000;
/// The queried address is the first byte of a page allocation made here.
inline constexpr std::uint32_t PAG_BASE = 0x10000;

/// Allocates size bytes rounded up to whole pages, committed, readable, writable and zero-filled.
/// ERROR_NOT_ENOUGH_MEMORY when the kernel refuses, ERROR_INVALID_PARAMETER for size 0.
ApiRet allocPages(void** base, std::size_t size);

/// Returns an allocation of allocPages to the kernel. base must be the address allocPages gave;
/// anything else is ERROR_INVALID_ADDRESS and nothing is unmapped.
ApiRet freePages(void* base);

/// Describes the memory at address: flags receives the PAG_ attributes, regionSize the number of
/// bytes from address on that share them, at most size. A region never extends past the end of a
/// page allocation made here. ERROR_INVALID_ADDRESS when the address is not mapped.
ApiRet queryMemory(const void* address, std::size_t size, std::uint32_t& flags,
                   std::size_t& regionSize);

/// Virtual memory still available to the program in bytes: the memory the kernel can still hand
/// out without reclaiming from others plus free swap, capped at 0xFFFFFFFF because the messages
/// that show it print a 32-bit number.
std::uint32_t availableVirtualMemory();

} // namespace orvel
