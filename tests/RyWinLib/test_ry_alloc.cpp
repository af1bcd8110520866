// The allocator in normal mode, over the C heap.

#include "RyWinLib/RyAlloc.h"
#include "support/ScriptedDialogs.h"

#include "RyAllocTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

// The out-of-memory test asks for more than any heap can give. Under AddressSanitizer such a
// request aborts the process unless the allocator is told to return null, as the C heap does.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace orvel {
namespace {

class RyAllocNormalTest : public test::RyAllocTest {
protected:
    RyAllocNormalTest()
        : RyAllocTest(false) {}
};

TEST_F(RyAllocNormalTest, ResizeKeepsContentsAndSizeZeroFrees) {
    void* p = RyAlloc(nullptr, 10);
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "012345678", 10);
    p = RyAlloc(p, 1 << 20);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(static_cast<char*>(p), "012345678");
    EXPECT_EQ(RyAlloc(p, 0), nullptr);

    char* typed = static_cast<char*>(RyAlloc(nullptr, 5));
    RyFree(typed);
    EXPECT_EQ(typed, nullptr);
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(RyAllocNormalTest, PointersThatAreNotBlocksAreNeverHandedToTheHeap) {
    int onStack = 42;
    void* fromMalloc = std::malloc(32);
    const struct {
        void* pointer;
        bool countsAsNone; // 1..16 is taken for a null pointer, silently
    } cases[] = {
        {reinterpret_cast<void*>(8), true},
        {reinterpret_cast<void*>(16), true},
        {reinterpret_cast<void*>(17), false},
        {&onStack, false},
        {fromMalloc, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer);
        dialogs.clear();
        void* copy = c.pointer;
        RyFree(&copy);
        EXPECT_EQ(copy, nullptr);
        EXPECT_EQ(RyAlloc(c.pointer, 0), nullptr);
        EXPECT_TRUE(dialogs.beeps().empty());

        void* fresh = RyAlloc(c.pointer, 10);
        ASSERT_NE(fresh, nullptr);
        EXPECT_NE(fresh, c.pointer);
        const std::vector<std::uint32_t> warning = {1000, 1500, 2000, 2500};
        EXPECT_EQ(beepFrequencies(), c.countsAsNone ? std::vector<std::uint32_t>{} : warning);
        RyFree(&fresh);
    }
    EXPECT_EQ(onStack, 42);
    std::free(fromMalloc); // still ours to free: the allocator left it alone
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(RyAllocNormalTest, ModeIsFixedByTheFirstAllocation) {
    void* p = RyAlloc(nullptr, 10);
    RySetAllocDebug(true);
    EXPECT_FALSE(RyAllocDebug());
    EXPECT_FALSE(RyAllocReset()) << "a block is live";
    RyFree(&p);
    ASSERT_TRUE(RyAllocReset());
    RySetAllocDebug(true);
    EXPECT_TRUE(RyAllocDebug());
}

// Writes every box to stderr, where the death test can see it after the process ended.
class EchoDialogs final : public UserDialogs {
public:
    EchoDialogs() { installUserDialogs(this); }
    ~EchoDialogs() override { installUserDialogs(nullptr); }
    EchoDialogs(const EchoDialogs&) = delete;
    EchoDialogs& operator=(const EchoDialogs&) = delete;
    std::uint32_t messageBox(const MessageBoxRequest& request) override {
        std::fprintf(stderr, "title=[%s] style=0x%X text=[%s]\n", request.title.c_str(),
                     request.style, request.text.c_str());
        return messageBoxDefaultButton(request.style);
    }
    std::optional<std::string> selectFile(const FileDialogRequest&) override { return {}; }
};

TEST_F(RyAllocNormalTest, OutOfMemoryEndsTheProgramWithCode1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::size_t impossible = std::numeric_limits<std::size_t>::max() / 2;
    EXPECT_EXIT(
        {
            EchoDialogs echo;
            RyAlloc(nullptr, impossible);
        },
        ::testing::ExitedWithCode(1),
        "title=\\[\\] style=0x4040 text=\\[Es konnte kein weiterer Speicher allokiert werden\\.\n"
        "Das Programm wird beendet\\.\nEs sollten 9223372036854775807 Byte allokiert "
        "werden\\.\\]");
}

} // namespace
} // namespace orvel
