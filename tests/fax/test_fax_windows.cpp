// The rules that find the fax program, and the binding of the hook library.

#include "FaxFakes.h"

#include "platform/Cp850.h"

#include <gtest/gtest.h>

#include <set>

namespace orvel::test {
namespace {

// Runs the loading, searching, text-cutting and sending code against fakes, so that no real window
// or library is needed. FakeLoader stands in for the system's loader, and the desktop, endpoint
// and hook fakes together carry a shared send: a block and a registration are made, the message is
// posted, and the answer comes back through the endpoint. Tests with several situations keep them
// in a table of named cases and start each from a fresh state. kLater is the deadline for calls
// that are not meant to time out.
const FaxDeadline kLater = std::chrono::steady_clock::now() + std::chrono::hours(1);

// --- Binding -------------------------------------------------------------------------------

/// Modules by name; a module resolves the symbols it was given.
class FakeLoader final : public ModuleLoader {
public:
    void* loadedModule(const std::string& name) override {
        // Being in files is not enough to count as loaded; a case has to put the name into
        // alreadyLoaded as well.
        return alreadyLoaded.count(name) ? module(name) : nullptr;
    }
    void* loadModule(const std::string& name) override {
        // The attempt is recorded before its outcome is known, so an empty loads proves that no
        // loading was tried.
        loads.push_back(name);
        return files.count(name) ? module(name) : nullptr;
    }
    void* resolve(void* handle, const char* symbol) override {
        // A handle points at its module's name, which is the key into files. at() throws for a
        // name without an entry, so a library in alreadyLoaded must be listed in files too.
        const auto& symbols = files.at(*static_cast<std::string*>(handle));
        // Any non-null pointer will do as the symbol's address, because the test never calls
        // through it.
        return symbols.count(symbol) ? handle : nullptr;
    }
    void freeModule(void* handle) override { freed.push_back(*static_cast<std::string*>(handle)); }

    std::map<std::string, std::set<std::string>> files;
    std::set<std::string> alreadyLoaded;
    std::vector<std::string> loads;
    std::vector<std::string> freed;

private:
    void* module(const std::string& name) {
        // Each handle is a string of its own on the heap: its address stays valid while names_
        // grows, and it can still be read after freeModule, which only notes the name.
        names_.push_back(std::make_unique<std::string>(name));
        return names_.back().get();
    }
    std::vector<std::unique_ptr<std::string>> names_;
};

const std::set<std::string> kAllSymbols{"RhSetHook",      "RhReleaseHook", "RhOpenHookData",
                                        "RhFreeHookData", "RhAllocShared", "RhGetShared",
                                        "RhFreeShared"};

TEST(LoadHookLibrary, BindsByNameOrFromTheProgramFolderAndFreesWhatFails) {
    const HookLibraryNames names{"libRyHook.so", "/opt/orvel/libRyHook.so"};
    std::set<std::string> withoutOne = kAllSymbols;
    withoutOne.erase("RhFreeHookData");
    struct Case {
        const char* name;
        std::map<std::string, std::set<std::string>> files;
        bool loaded;
        std::string boundFrom; // empty: not bound
        std::vector<std::string> freed;
    };
    // The two incomplete libraries end differently. The one without RhSetHook is freed and the
    // program folder's copy is bound; the one that lacks only RhFreeHookData is freed and nothing
    // is bound.
    const std::vector<Case> cases{
        {"by name", {{names.byName, kAllSymbols}}, false, names.byName, {}},
        {"loaded already", {{names.byName, kAllSymbols}}, true, names.byName, {}},
        // A missing library on the search path is no failure while the program's folder has it.
        {"only in the program folder",
         {{names.inProgramFolder, kAllSymbols}},
         false,
         names.inProgramFolder,
         {}},
        {"name without RhSetHook",
         {{names.byName, {"RhReleaseHook"}}, {names.inProgramFolder, kAllSymbols}},
         false,
         names.inProgramFolder,
         {names.byName}},
        {"nowhere", {}, false, "", {}},
        {"an entry point missing", {{names.byName, withoutOne}}, false, "", {names.byName}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLoader loader;
        loader.files = c.files;
        if (c.loaded)
            loader.alreadyLoaded.insert(names.byName);
        const HookLibrary library = LoadHookLibrary(loader, names);
        EXPECT_EQ(library.bound(), !c.boundFrom.empty());
        if (library.bound()) {
            // The handle leads back to the name it was made for, which tells which of the two
            // places the library came from.
            EXPECT_EQ(*static_cast<std::string*>(library.module), c.boundFrom);
            EXPECT_NE(library.freeShared, nullptr);
        }
        EXPECT_EQ(loader.freed, c.freed);
        // A library already in the process has to be taken from loadedModule, without a call of
        // loadModule.
        if (c.loaded) {
            EXPECT_TRUE(loader.loads.empty());
        }
    }
}

// --- Finding the fax program ---------------------------------------------------------------

struct DesktopFixture : ::testing::Test {
    FakeEndpoints endpoints;
    FakeDesktop desktop{endpoints};
};

TEST_F(DesktopFixture, TitleMatchesExactlyOnItsFirst60Characters) {
    // The wanted title holds ü as the single byte 0x81, the window title as two bytes of UTF-8, so
    // the two are equal only after conversion.
    const std::string umlaut = cp850ToUtf8("\x81"); // ü
    const std::string long60(60, 'T');
    struct Case {
        const char* name;
        std::string windowTitle;
        std::string wanted; // code page 850
        bool found;
    };
    // 60 times T and "and more" make 68 characters, of which the first 60 equal the wanted title.
    // "FaxWorks Pro" has only 12, so it is compared to its end and "FaxWorks" does not match it.
    const std::vector<Case> cases{
        {"equal with an umlaut", "FaxWorks f" + umlaut + "r Linux", "FaxWorks f\x81r Linux", true},
        {"case differs", "faxworks", "FaxWorks", false},
        {"a longer title matches on its first 60", long60 + "and more", long60, true},
        {"a prefix of the window title", "FaxWorks Pro", "FaxWorks", false},
        {"empty wanted title", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The candidate stands second, so the search has to go on past a window that does not
        // match.
        desktop.topLevel = {0x10, 0x20};
        desktop.windows[0x10] = FakeWindow{"Other", 5};
        desktop.windows[0x20] = FakeWindow{c.windowTitle, 6};
        EXPECT_EQ(FindFaxWindow(desktop, c.wanted), c.found ? 0x20u : 0u);
    }
}

TEST_F(DesktopFixture, StatusListNeedsExactlyOneTwoItemListOfTheSameUsersProcess) {
    struct Case {
        const char* name;
        std::function<void(FakeDesktop&)> change;
        bool found;
    };
    // Each change starts from a program that is found: window 0x100 with the list 0x101 as its
    // child, both belonging to process 7.
    const std::vector<Case> cases{
        {"the fax program", [](FakeDesktop&) {}, true},
        {"one item", [](FakeDesktop& d) { d.windows[0x101].itemCount = 1; }, false},
        {"three items", [](FakeDesktop& d) { d.windows[0x101].itemCount = 3; }, false},
        {"an answer with all bits set",
         [](FakeDesktop& d) { d.windows[0x101].itemCount = 0xFFFFFFFFu; }, false},
        {"an extra child",
         [](FakeDesktop& d) {
             // The two-item list is still there, but a second child beside it is enough to make
             // the search give up.
             d.windows[0x100].children.push_back({0x102, 0});
             d.windows[0x102] = FakeWindow{"", 7, {}, 0u};
         },
         false},
        {"a program that does not take part",
         [](FakeDesktop& d) { d.windows[0x101].itemCount.reset(); }, false},
        {"a foreign user's program", [](FakeDesktop& d) { d.foreignPids.insert(7); }, false},
        {"the list in a second window of the process",
         [](FakeDesktop& d) {
             // The list moves from the titled window 0x100 to 0x200. Both are in process 7, so the
             // title only leads to the process and its other windows are searched too.
             d.windows[0x100].children.pop_back();
             d.topLevel.push_back(0x200);
             d.windows[0x200] = FakeWindow{"Status", 7, {{0x101, 0}}};
         },
         true},
        {"a list in a window of another process",
         [](FakeDesktop& d) {
             d.windows[0x100].children.pop_back();
             // The window of process 8 goes to the front, so a search that took the first list it
             // met, whatever the process, would fail here.
             d.topLevel.insert(d.topLevel.begin(), 0x200);
             d.windows[0x200] = FakeWindow{"Status", 8, {{0x101, 0}}};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one desktop, so what the case before left is removed before the standard
        // program is added and changed.
        desktop.topLevel.clear();
        desktop.windows.clear();
        desktop.foreignPids.clear();
        desktop.addFaxProgram("FaxWorks", 7, "Fax untätig");
        c.change(desktop);
        EXPECT_EQ(FindFaxStatusList(desktop, "FaxWorks", kLater), c.found ? 0x101u : 0u);
    }
}

TEST_F(DesktopFixture, StatusQueriesStopAtTheDeadline) {
    desktop.addFaxProgram("FaxWorks", 7, "Fax untätig");
    // The deadline has passed when the search begins, so it must be checked before the first
    // query, not only after a slow one.
    EXPECT_EQ(FindFaxStatusList(desktop, "FaxWorks", std::chrono::steady_clock::now()), 0u);
    EXPECT_EQ(desktop.sends, 0);
}

TEST_F(DesktopFixture, SendToFaxWindowPostsOrReportsTheMissingWindow) {
    desktop.addFaxProgram("FaxWorks", 7, "");
    EXPECT_EQ(SendToFaxWindow(desktop, "FaxWorks", 0x20, 0x74, 0x10002), 0u);
    EXPECT_EQ(desktop.posted, (std::vector<Posted>{{0x100, 0x20, 0x74, 0x10002}}));
    // The result is 0 after posting and 1 when no window has the title; in that case the earlier
    // message must remain the only one.
    EXPECT_EQ(SendToFaxWindow(desktop, "Nobody", 0x20, 0x74, 0x10002), 1u);
    EXPECT_EQ(desktop.posted.size(), 1u);
}

TEST(CutFaxText, StopsAtNulAt60CharactersAndAtBrokenSequences) {
    EXPECT_EQ(CutFaxText(std::string(70, 'a')), std::string(60, 'a'));
    // The length 5 keeps the NUL and "cd" in the string; without it the constructor would stop at
    // the NUL and the cut would go untested.
    EXPECT_EQ(CutFaxText(std::string("ab\0cd", 5)), "ab");
    // The limit counts characters, not bytes: 61 times ä is 122 bytes of UTF-8, and the 60 that
    // remain are 120.
    const std::string umlauts = cp850ToUtf8(std::string(61, '\x84'));
    EXPECT_EQ(CutFaxText(umlauts), cp850ToUtf8(std::string(60, '\x84')));
    EXPECT_EQ(CutFaxText("ok\xC3"), "ok");
    // A lead byte without its continuation ends the text, so the valid z behind it is dropped as
    // well.
    EXPECT_EQ(CutFaxText("ok\xC3z"), "ok");
}

// --- The shared send -----------------------------------------------------------------------

struct SharedSendRig {
    FakeEndpoints endpoints;
    FakeDesktop desktop{endpoints};
    FakeHook hook;
    // Declared after the fakes it is given, so it is built after them and destroyed before them.
    SharedSender sender{hook.library, desktop, endpoints};
    std::array<char, 100> buffer{};

    SharedSendRig() {
        // With no zero byte to start with, a terminator or a clearing that is left out shows up in
        // the tests.
        buffer.fill('?');
        desktop.addFaxProgram("FaxWorks", 7, "Fax Warten auf Empfang.");
    }
    std::uint32_t query(FaxDeadline deadline = kLater) {
        return sender.SendMsgShared(0x101, LM_QUERYITEMTEXT, 1, 0, {}, buffer, deadline);
    }
};
// The rig is a base of its own so that a test can also make a fresh one for each case.
struct SharedSendFixture : ::testing::Test, SharedSendRig {};

TEST_F(SharedSendFixture, AnswerFillsTheBufferAndFreesEverything) {
    // The result is the text's length without the terminator: "Fax Warten auf Empfang." has 23
    // characters.
    EXPECT_EQ(query(), 23u);
    EXPECT_STREQ(buffer.data(), "Fax Warten auf Empfang.");
    // The fake still hands out the registration after its release, so the fields can be checked
    // once the call is over.
    const RhHookTyp* entry = hook.registration(kSharedSendHookId);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Flags, RH_RESEND | RH_GET_MP2);
    EXPECT_EQ(entry->QueryProcID, 7u);
    EXPECT_EQ(entry->msgSend, kSharedAnswerMsg);
    EXPECT_EQ(hook.released, std::vector<std::uint32_t>{kSharedSendHookId});
    EXPECT_TRUE(hook.blocks.empty());
    EXPECT_TRUE(hook.records.empty());
    // The block, never the caller's buffer, went to the other program.
    ASSERT_EQ(desktop.posted.size(), 1u);
    EXPECT_NE(desktop.posted[0].mp2, 0u);
    // One endpoint serves every call.
    query();
    EXPECT_EQ(endpoints.created, 1);
}

TEST_F(SharedSendFixture, FailuresAndTimeOutLeaveAnEmptyBuffer) {
    struct Case {
        const char* name;
        std::function<void(SharedSendRig&)> change;
        bool posts;
    };
    const std::vector<Case> cases{
        {"no block", [](SharedSendRig& f) { f.hook.failAlloc = true; }, false},
        {"no endpoint", [](SharedSendRig& f) { f.endpoints.failCreate = true; }, false},
        {"registration refused",
         [](SharedSendRig& f) { f.hook.setHookResult[kSharedSendHookId] = RH_ERR_TABLE_FULL; },
         false},
        {"no answer", [](SharedSendRig& f) { f.desktop.windows[0x101].answers = false; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedSendRig f;
        c.change(f);
        // Only the case without an answer has to wait for this deadline; 20 milliseconds keep that
        // wait short.
        EXPECT_EQ(f.query(std::chrono::steady_clock::now() + std::chrono::milliseconds(20)), 0u);
        // All 100 bytes must be zero, so clearing just the first one would not pass.
        EXPECT_EQ(f.buffer, (std::array<char, 100>{}));
        EXPECT_TRUE(f.hook.blocks.empty());
        EXPECT_EQ(f.desktop.posted.size(), c.posts ? 1u : 0u);
    }
}

TEST_F(SharedSendFixture, OverlongReplyIsCutAndALateAnswerIgnored) {
    desktop.windows[0x101].overlong = 100;
    query();
    // The buffer holds 100 characters, so 99 of the reply fit and the last place goes to the
    // terminator.
    EXPECT_EQ(std::string(buffer.data()), std::string(99, 'S'));

    // An answer arriving after its call ended changes nothing and is freed.
    const FaxWindow endpoint = hook.registration(kSharedSendHookId)->hwnd;
    // The late record repeats the message just posted, so it looks like a true answer to that call
    // and can be refused only because the call is over.
    const Posted last = desktop.posted.back();
    const std::uint32_t late = hook.addRecord(
        RhMsgTyp{last.window, last.msg, last.mp1, last.mp2, 55, RH_TYP_POSTED, 7, 1, 0, 0});
    EXPECT_EQ(endpoints.notify(endpoint, kSharedAnswerMsg, late), 0u);
    EXPECT_TRUE(hook.records.empty());
    desktop.windows[0x101].answers = false;
    desktop.windows[0x101].overlong = 0;
    // With the list silent, a result other than 0 could only come from the earlier answers, so
    // nothing of them may be carried into a new call.
    EXPECT_EQ(query(std::chrono::steady_clock::now() + std::chrono::milliseconds(10)), 0u);
}

} // namespace
} // namespace orvel::test
