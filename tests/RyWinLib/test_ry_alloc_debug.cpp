// The allocator in debug mode: page blocks with a guard pattern, checked on free, leak report.

#include "RyWinLib/RyAlloc.h"
#include "platform/PageMemory.h"
#include "platform/Process.h"
#include "support/ScriptedDialogs.h"

#include "RyAllocTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace orvel {
namespace {

// The layout these tests expect: a block starts on a page with a 16-byte header, bytes 0 to 7
// holding the guard pattern, 8 to 11 the requested size and 12 to 15 the real size. The caller's
// pointer is the block start plus HEADER.
constexpr std::size_t PAGE = 4096;
constexpr std::size_t HEADER = 16;
constexpr std::size_t REQUESTED_FIELD = 8;
constexpr std::size_t REAL_FIELD = 12;

unsigned char* bytes(void* p) {
    return static_cast<unsigned char*>(p);
}

// Reads through memcpy, so neither alignment nor the type of the stored bytes matters. The block
// must still be live, because its header goes away with its pages.
std::uint32_t headerField(void* p, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes(p) - HEADER + offset, sizeof value);
    return value;
}

// Rounds size plus header up to whole pages: 4080 + 16 fits 4096 exactly, while 4081 + 16 needs
// 8192.
std::size_t realSizeFor(std::size_t size) {
    return (size + HEADER + PAGE - 1) / PAGE * PAGE;
}

/// Caller offset of the first byte in [from, to) that does not carry the block's guard pattern
/// (the header's first 8 bytes, picked by offset modulo 8), or to when all do.
std::size_t firstNonGuard(void* p, std::size_t from, std::size_t to) {
    // The pattern is taken from the block itself, so its value is not fixed here. HEADER is a
    // multiple of 8, so i % 8 gives the same phase whether counted from the caller's pointer or
    // from the block start.
    const unsigned char* guard = bytes(p) - HEADER;
    for (std::size_t i = from; i < to; ++i) {
        if (bytes(p)[i] != guard[i % 8])
            return i;
    }
    return to;
}

// An empty range passes.
bool allBytesAre(void* p, std::size_t from, std::size_t to, unsigned char value) {
    return std::all_of(bytes(p) + from, bytes(p) + to, [&](unsigned char b) { return b == value; });
}

// Eight digits are a minimum width: 10 prints as 0000000A, and a longer address keeps all its
// digits.
std::string hex8(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%08lX",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p)));
    return text;
}

// The sizes come as strings because a report on a damaged header shows question marks in their
// place.
std::string checkReport(const void* p, const std::string& requested, const std::string& real,
                        const std::string& finding) {
    return "Bei '_RyFreeDebug' wurde ein Fehler festgestellt.\nSpeicherdaten - Adresse : 0x" +
           hex8(p) + "\n     angeforderte Größe : " + requested +
           "\n        wirkliche Größe : " + real + "\n" + finding + "\n\nWeitere Fehler anzeigen?";
}

// The parameter others counts the blocks still to be shown after this one. At 0 the text ends
// without a question, and 1 has its own singular wording.
std::string leakBox(std::size_t size, const void* p, std::size_t others) {
    std::string text = "Angeforderte Größe " + std::to_string(size) + "\nwirkliche Größe    " +
                       std::to_string(realSizeFor(size)) + "\nAdresse            " + hex8(p);
    if (others == 1)
        text += "\n\nEs ist noch 1 nicht freigegebenes Speicherobjekt vorhanden\nWeiter anzeigen?";
    else if (others > 1)
        text += "\n\nEs sind noch " + std::to_string(others) +
                " nicht freigegebene Speicherobjekte vorhanden\nWeiter anzeigen?";
    return text;
}

class RyAllocDebugTest : public test::RyAllocTest {
protected:
    RyAllocDebugTest()
        : RyAllocTest(true) {}
};

// One check report sounds this whole series, twice as many beeps as the warning in normal mode.
const std::vector<std::uint32_t> CHECK_BEEPS = {1000, 1500, 2000, 2500, 3000, 3500, 4000, 4500};

TEST_F(RyAllocDebugTest, NewBlockIsFilledAndGuardedToItsLastPage) {
    // The sizes lie on both sides of the page limit: 4080 fills its page and leaves no guard byte,
    // 4081 spills into a second page and leaves 4095 of them.
    for (const std::size_t size : {std::size_t{10}, std::size_t{4080}, std::size_t{4081}}) {
        SCOPED_TRACE(size);
        void* p = RyAlloc(nullptr, size);
        ASSERT_NE(p, nullptr);
        const std::size_t real = realSizeFor(size);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % PAGE, HEADER);
        EXPECT_EQ(headerField(p, REQUESTED_FIELD), size);
        EXPECT_EQ(headerField(p, REAL_FIELD), real);
        std::uint32_t flags = 0;
        std::size_t region = 0;
        // With SIZE_MAX as the limit the caller does not cut the answer short, so a region equal
        // to real shows that the pages end where the header says.
        ASSERT_EQ(queryMemory(bytes(p) - HEADER, SIZE_MAX, flags, region), NO_ERROR);
        EXPECT_EQ(region, real);

        EXPECT_TRUE(allBytesAre(p, 0, size, 0xFF));
        // For size 4080 both limits are 4080, so the range is empty and the check holds at once.
        EXPECT_EQ(firstNonGuard(p, size, real - HEADER), real - HEADER);
        RyFree(&p);
        EXPECT_EQ(p, nullptr);
    }
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_TRUE(dialogs.beeps().empty());
}

TEST_F(RyAllocDebugTest, DamageIsReportedWhenTheBlockIsFreed) {
    // The damage function gets the caller's pointer, not the block start. An empty finding stands
    // for the invalid-address text, which contains the header's address and can only be put
    // together in the loop.
    const struct {
        const char* name;
        std::function<void(unsigned char*)> damage;
        std::string requested, real, finding;
    } cases[] = {
        {"one byte behind the block", [](unsigned char* p) { p[10] ^= 0xFF; }, "10", "4096",
         "Es wurde unerlaubter Speicher mit 1 Bytes überschrieben, erster Offset = 10 = "
         "0x0000000A"},
        {"last bytes of the page",
         [](unsigned char* p) {
             // With 4096 - 16 = 4080 bytes behind the caller's pointer, 4077 to 4079 are the last
             // three of the page. The guard check has to reach the very end to count them.
             for (std::size_t i = 4077; i < 4080; ++i)
                 p[i] ^= 0x01;
         },
         "10", "4096",
         "Es wurde unerlaubter Speicher mit 3 Bytes überschrieben, erster Offset = 4077 = "
         "0x00000FED"},
        {"real size in the header",
         [](unsigned char* p) {
             // The block owns one page, so a header that claims 8192 contradicts the memory.
             // Neither size is then printed, not even the undamaged requested one.
             const std::uint32_t wrong = 8192;
             std::memcpy(p - HEADER + REAL_FIELD, &wrong, sizeof wrong);
         },
         "???????", "???????", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        void* p = RyAlloc(nullptr, 10);
        ASSERT_NE(p, nullptr);
        // Kept apart from p, because RyFree sets p to null and the address is needed for the
        // report and the query below.
        void* const header = bytes(p) - HEADER;
        c.damage(bytes(p));
        RyFree(&p);

        const std::string finding =
            c.finding.empty() ? "Die Speicheradresse 0x" + hex8(header) +
                                    " enthält keinen gültigen Speicher,\nFlags = 0x00010013, "
                                    "Seitengröße = 4096."
                              : c.finding;
        const auto boxes = dialogs.boxes();
        ASSERT_EQ(boxes.size(), 1u);
        // The report's address line gives the caller's pointer, 16 bytes above the header address
        // that the invalid-address finding names.
        EXPECT_EQ(boxes[0].text, checkReport(bytes(header) + HEADER, c.requested, c.real, finding));
        EXPECT_EQ(boxes[0].title, programFileName());
        EXPECT_EQ(boxes[0].style, MB_YESNOCANCEL | MB_ERROR | MB_MOVEABLE);
        EXPECT_EQ(beepFrequencies(), CHECK_BEEPS);

        std::uint32_t flags = 0;
        std::size_t region = 0;
        EXPECT_EQ(queryMemory(header, 1, flags, region), ERROR_INVALID_ADDRESS)
            << "a damaged block is freed all the same";
    }
}

TEST_F(RyAllocDebugTest, ResizeStaysWithinItsPagesOrMovesAndChecksTheOldBlock) {
    void* p = RyAlloc(nullptr, 10);
    std::memcpy(p, "0123456789", 10);

    // 100 + 16 still fits the page, so the address stays. Bytes 10 to 99 change from guard to
    // fill, and the guard now begins at 100.
    void* q = RyAlloc(p, 100);
    ASSERT_EQ(q, p);
    EXPECT_EQ(std::memcmp(q, "0123456789", 10), 0);
    EXPECT_TRUE(allBytesAre(q, 10, 100, 0xFF));
    EXPECT_EQ(firstNonGuard(q, 100, PAGE - HEADER), PAGE - HEADER);

    // Shrinking moves the guard back to offset 5 and updates the header, so a later check measures
    // from the new size.
    q = RyAlloc(q, 5);
    ASSERT_EQ(q, p);
    EXPECT_EQ(headerField(q, REQUESTED_FIELD), 5u);
    EXPECT_EQ(firstNonGuard(q, 5, PAGE - HEADER), PAGE - HEADER)
        << "bytes given up by shrinking are guarded again";
    EXPECT_TRUE(dialogs.boxes().empty());

    bytes(q)[5] ^= 0xFF; // overrun the shrunk block; the move has to find it
    // 5000 + 16 needs two pages, which forces a move. Only the 5 requested bytes are carried over;
    // the damaged byte 5 is not, since everything from there on must be fresh fill.
    void* r = RyAlloc(q, 5000);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r, q);
    EXPECT_EQ(std::memcmp(r, "01234", 5), 0);
    EXPECT_TRUE(allBytesAre(r, 5, 5000, 0xFF));
    EXPECT_EQ(firstNonGuard(r, 5000, 8192 - HEADER), 8192 - HEADER);
    ASSERT_EQ(dialogs.texts().size(), 1u);
    // The report names the old block. Its address is only printed here; q must not be read through
    // after the move.
    EXPECT_EQ(dialogs.texts()[0],
              checkReport(q, "5", "4096",
                          "Es wurde unerlaubter Speicher mit 1 Bytes überschrieben, erster Offset "
                          "= 5 = 0x00000005"));
    RyFree(&r);
}

TEST_F(RyAllocDebugTest, PointersThatAreNotBlocksAreLeftAlone) {
    // A live block keeps the allocator's list from being empty during the lookups. Its 'x' bytes
    // differ from the 0xFF fill, so a stray write or refill would show at the end.
    void* live = RyAlloc(nullptr, 10);
    std::memset(live, 'x', 10);
    int onStack = 42;
    void* fromMalloc = std::malloc(32);
    // In normal mode a resize of the last three pointers sounds a warning. In debug mode all four
    // count silently as no block, hence the empty beep list at the end.
    for (void* pointer : {reinterpret_cast<void*>(8), reinterpret_cast<void*>(17),
                          static_cast<void*>(&onStack), fromMalloc}) {
        SCOPED_TRACE(pointer);
        void* copy = pointer;
        RyFree(&copy);
        EXPECT_EQ(copy, nullptr);
        EXPECT_EQ(RyAlloc(pointer, 0), nullptr);
        void* fresh = RyAlloc(pointer, 10);
        ASSERT_NE(fresh, nullptr);
        EXPECT_TRUE(allBytesAre(fresh, 0, 10, 0xFF));
        RyFree(&fresh);
    }
    EXPECT_EQ(onStack, 42);
    // The C heap still owns this memory, so it is released with free and not with RyFree.
    std::free(fromMalloc);
    EXPECT_TRUE(allBytesAre(live, 0, 10, 'x'));
    RyFree(&live);
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_TRUE(dialogs.beeps().empty());
}

TEST_F(RyAllocDebugTest, NoToACheckReportSwitchesFurtherReportsOff) {
    // Both blocks are damaged, so each free has something to report. Yes and Cancel leave the
    // display on and the second block gets its box; No leaves just the first.
    const struct {
        std::uint32_t answer;
        std::size_t boxes;
    } cases[] = {{MBID_YES, 2}, {MBID_CANCEL, 2}, {MBID_NO, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ASSERT_TRUE(RyAllocReset()); // turns the display back on
        dialogs.clear();
        // The answer is meant for the first report; the box count then shows whether a second one
        // appeared.
        dialogs.answer({c.answer});
        void* a = RyAlloc(nullptr, 10);
        void* b = RyAlloc(nullptr, 10);
        bytes(a)[10] ^= 0xFF;
        bytes(b)[10] ^= 0xFF;
        RyFree(&a);
        RyFree(&b);
        EXPECT_EQ(dialogs.boxes().size(), c.boxes);
        EXPECT_EQ(dialogs.beeps().size(), 2 * CHECK_BEEPS.size()) << "beeps sound regardless";
    }
}

// Ordered by address alone, the order in which the leak report shows its blocks.
struct LiveBlock {
    void* p;
    std::size_t size;
    bool operator<(const LiveBlock& other) const { return p < other.p; }
};

TEST_F(RyAllocDebugTest, LeakReportShowsEachBlockFromTheLowestAddress) {
    std::vector<LiveBlock> left;
    for (const std::size_t size : {10, 5000, 20})
        left.push_back({RyAlloc(nullptr, size), size});
    // The addresses need not rise in the order of allocation, so the expected order has to be
    // worked out by sorting.
    std::sort(left.begin(), left.end());
    // Three answers cover the opening question and the first two blocks. The box for the last
    // block has only an OK button.
    dialogs.answer({MBID_YES, MBID_YES, MBID_YES});
    RyLeakReport();

    const auto boxes = dialogs.boxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].text, "Das Programm hat 3 Speicherobjekt(e) nicht freigegeben\n\nDie Daten "
                             "zu den Speicherobjekten anzeigen?");
    EXPECT_EQ(boxes[0].style, MB_YESNO | MB_ERROR | MB_MOVEABLE);
    // The last argument counts down 2, 1, 0: the blocks still to come after the one shown.
    EXPECT_EQ(boxes[1].text, leakBox(left[0].size, left[0].p, 2));
    EXPECT_EQ(boxes[2].text, leakBox(left[1].size, left[1].p, 1));
    EXPECT_EQ(boxes[3].text, leakBox(left[2].size, left[2].p, 0));
    EXPECT_EQ(boxes[1].style, MB_YESNO | MB_MOVEABLE);
    EXPECT_EQ(boxes[2].style, MB_YESNO | MB_MOVEABLE);
    EXPECT_EQ(boxes[3].style, MB_OK | MB_MOVEABLE);
    for (const auto& box : boxes)
        EXPECT_EQ(box.title, programFileName());
    EXPECT_TRUE(dialogs.beeps().empty());
}

TEST_F(RyAllocDebugTest, LeakReportFreesTheRestSilentlyAfterNo) {
    // No to the opening question leaves one box. Yes and then No shows the opening box and one
    // block, and the other two blocks are freed without a box.
    const struct {
        std::vector<std::uint32_t> answers;
        std::size_t boxes;
    } cases[] = {{{MBID_NO}, 1}, {{MBID_YES, MBID_NO}, 2}};
    for (const auto& c : cases) {
        dialogs.clear();
        for (const std::uint32_t answer : c.answers)
            dialogs.answer({answer});
        for (int i = 0; i < 3; ++i)
            RyAlloc(nullptr, 10);
        RyLeakReport();
        EXPECT_EQ(dialogs.boxes().size(), c.boxes);
        EXPECT_TRUE(RyAllocReset()) << "every block is freed";
        // Has to come before the next round allocates, because the first allocation fixes the
        // mode.
        RySetAllocDebug(true);
    }
}

TEST_F(RyAllocDebugTest, OutOfMemoryAsksAndLeavesTheOldBlock) {
    // 2^40 bytes are 1099511627776. The header pushes the request into one more page, so the
    // report gives 4096 more as the size to allocate.
    constexpr std::size_t huge = std::size_t{1} << 40;
    void* p = RyAlloc(nullptr, 10);
    // No answers the new allocation and Cancel the resize. Both return null and let the program go
    // on; Yes ends it, as the death test below shows.
    dialogs.answer({MBID_NO, MBID_CANCEL});
    EXPECT_EQ(RyAlloc(nullptr, huge), nullptr);
    EXPECT_EQ(RyAlloc(p, huge), nullptr);

    const auto boxes = dialogs.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    const std::string head = "Es konnte kein weiterer Speicher angefordert werden.\nangeforderter "
                             "Speicher     = 1099511627776 Byte\nzu allokierender Speicher  = "
                             "1099511631872 Byte\nfreier virtueller Speicher = ";
    const std::string tail = " Byte\n\nProgramm beenden?";
    const std::string& text = boxes[0].text;
    // The free memory differs between machines, so the text is compared only before and after that
    // number.
    ASSERT_TRUE(text.starts_with(head) && text.ends_with(tail)) << text;
    const std::string available = text.substr(head.size(), text.size() - head.size() - tail.size());
    // The reported amount must fit 32 bits, whatever the machine really has free.
    EXPECT_LE(std::stoull(available), 0xFFFFFFFFull);
    EXPECT_EQ(boxes[0].title, programFileName());
    EXPECT_EQ(boxes[0].style, MB_YESNOCANCEL | MB_ERROR | MB_MOVEABLE);

    EXPECT_TRUE(allBytesAre(p, 0, 10, 0xFF)) << "a failed resize keeps the block";
    RyFree(&p);
    // Still two boxes: the failed resize left the guard and header intact, so this free finds
    // nothing to report.
    EXPECT_EQ(dialogs.boxes().size(), 2u);

    // In this style the child process runs the test again from its start up to the statement. Of
    // the code 1000, the parent sees 1000 - 3 * 256 = 232.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The code is 1000; a Linux parent sees only its low 8 bits.
    EXPECT_EXIT(
        {
            dialogs.answer({MBID_YES});
            RyAlloc(nullptr, huge);
        },
        ::testing::ExitedWithCode(1000 & 0xFF), "");
}

TEST_F(RyAllocDebugTest, ConcurrentThreadsKeepTheBlockListConsistent) {
    constexpr int threadCount = 8;
    constexpr int rounds = 400;
    // Sized before the threads start, and each thread writes only its own element, so no lock is
    // needed. It is read after the joins.
    std::vector<LiveBlock> kept(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &kept] {
            // Seeding with the thread number repeats each thread's choices from run to run; only
            // the interleaving varies.
            std::mt19937 random(static_cast<unsigned>(t));
            // 1 to 9000 bytes give blocks of one to three pages, so resizes both stay and move.
            // Size 0 is left out because it would free the block.
            std::uniform_int_distribution<std::size_t> sizes(1, 9000);
            // Each thread fills its blocks with its own letter, 'A' to 'H', so memory handed to
            // two threads shows up as a foreign byte.
            const auto mark = static_cast<unsigned char>('A' + t);
            std::vector<LiveBlock> mine;
            for (int round = 0; round < rounds; ++round) {
                const std::size_t size = sizes(random);
                // With fewer than four blocks a round always allocates. A free therefore leaves at
                // least three, and mine.back() after the loop is valid.
                if (mine.size() < 4 || random() % 3 == 0) {
                    void* p = RyAlloc(nullptr, size);
                    std::memset(p, mark, size);
                    mine.push_back({p, size});
                    continue;
                }
                LiveBlock& block = mine[random() % mine.size()];
                EXPECT_TRUE(allBytesAre(block.p, 0, block.size, mark));
                if (random() % 2 == 0) {
                    block.p = RyAlloc(block.p, size);
                    // Only the smaller of the two sizes survives a resize; bytes gained by growing
                    // do not carry the mark yet.
                    EXPECT_TRUE(allBytesAre(block.p, 0, std::min(size, block.size), mark));
                    std::memset(block.p, mark, size);
                    block.size = size;
                } else {
                    RyFree(&block.p);
                    // The last entry fills the gap, so the freed pointer does not stay in the
                    // list. If the freed block was itself the last, pop_back removes it.
                    block = mine.back();
                    mine.pop_back();
                }
            }
            // One block per thread stays allocated for the leak report. It is taken out of mine so
            // that the loop below does not free it.
            kept[static_cast<std::size_t>(t)] = mine.back();
            mine.pop_back();
            for (LiveBlock& block : mine)
                RyFree(&block.p);
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_TRUE(dialogs.beeps().empty());

    // The leak report walks the list: exactly the kept blocks, ascending, with their sizes.
    RyLeakReport();
    std::sort(kept.begin(), kept.end());
    const auto texts = dialogs.texts();
    // The opening box plus one for each of the eight kept blocks.
    ASSERT_EQ(texts.size(), 1u + threadCount);
    EXPECT_TRUE(texts[0].starts_with("Das Programm hat 8 Speicherobjekt(e)")) << texts[0];
    // The number of blocks still to come falls from 7 to 0. The report has freed the blocks by
    // now, so their pointers are only printed.
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(texts[i + 1], leakBox(kept[i].size, kept[i].p, kept.size() - 1 - i));
}

} // namespace
} // namespace orvel
