/*
 * Tests page allocation and the queries about memory ranges, and the functions that name the
 * running program. A query answers in two ways: memory from allocPages is described by its own
 * allocation, other addresses by the mappings of the process. Both paths return flags and the
 * length of the region from the queried address on, limited to the length asked for.
 */
#include "platform/PageMemory.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

namespace orvel {
namespace {

const unsigned char* at(const void* base, std::size_t offset) {
    return static_cast<const unsigned char*>(base) + offset;
}

TEST(PageMemory, AllocationsAreAnsweredUpToTheirOwnEnd) {
    // Two allocations side by side look like one area to the kernel; the answer must still stop
    // at the end of the queried one.
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(allocPages(&first, 5000), NO_ERROR);
    ASSERT_EQ(allocPages(&second, 5000), NO_ERROR);

    std::uint32_t flags = 0;
    std::size_t region = 0;
    ASSERT_EQ(queryMemory(first, SIZE_MAX, flags, region), NO_ERROR);
    EXPECT_EQ(flags, PAG_COMMIT | PAG_READ | PAG_WRITE | PAG_BASE);
    // 5000 bytes are rounded up to two pages of 4096.
    EXPECT_EQ(region, 8192u);

    // An address inside the allocation lacks PAG_BASE, and the region counts from there: 8192 -
    // 100 = 8092.
    ASSERT_EQ(queryMemory(at(second, 100), SIZE_MAX, flags, region), NO_ERROR);
    EXPECT_EQ(flags, PAG_COMMIT | PAG_READ | PAG_WRITE);
    EXPECT_EQ(region, 8092u);
    ASSERT_EQ(queryMemory(at(second, 100), 50, flags, region), NO_ERROR);
    EXPECT_EQ(region, 50u);

    // The rounded-up part is usable and zeroed like the rest.
    EXPECT_EQ(*at(second, 8191), 0);
    // Freeing needs the start address. The refusal must leave the allocation whole, as the next
    // line frees it.
    EXPECT_EQ(freePages(const_cast<unsigned char*>(at(first, 16))), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(freePages(first), NO_ERROR);
    EXPECT_EQ(queryMemory(first, 1, flags, region), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(freePages(first), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(freePages(second), NO_ERROR);
}

TEST(PageMemory, OtherMemoryIsAnsweredFromTheProcessMappings) {
    int onStack = 0;
    std::uint32_t flags = 0;
    std::size_t region = 0;
    ASSERT_EQ(queryMemory(&onStack, sizeof onStack, flags, region), NO_ERROR);
    EXPECT_EQ(flags & (PAG_COMMIT | PAG_READ | PAG_WRITE | PAG_BASE),
              PAG_COMMIT | PAG_READ | PAG_WRITE);
    EXPECT_EQ(region, sizeof onStack);

    void* reserved = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(reserved, MAP_FAILED);
    ASSERT_EQ(queryMemory(reserved, SIZE_MAX, flags, region), NO_ERROR);
    EXPECT_EQ(flags, 0u) << "reserved address space is not committed memory";
    munmap(reserved, 4096);

    // Address 8 lies in the first page, which is normally not mapped.
    EXPECT_EQ(queryMemory(reinterpret_cast<void*>(8), 1, flags, region), ERROR_INVALID_ADDRESS);
}

TEST(PageMemory, AvailableMemoryIsKnown) {
    EXPECT_GT(availableVirtualMemory(), 0u);
}

TEST(Process, ProgramPathNamesThisTest) {
    // These checks depend on the name of the test binary and must change with it.
    EXPECT_EQ(programFileName(), "test_page_memory");
    EXPECT_EQ(programPath().front(), '/');
    EXPECT_TRUE(programPath().ends_with("/test_page_memory"));
}

} // namespace
} // namespace orvel
