// orvelctl's text commands and safe writes on the simulated exchange: dump and apply give back
// the exchange's data sets byte for byte, apply writes nothing for a wrong value, diff names the
// changed field and tells by its exit code; a write saves the exchange's data first and reads
// them back after, naming what the exchange holds other than written.

#include "ctl/CtlCommand.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace orvel {
namespace {

struct ToolRun {
    int code = -1;
    std::string out;
    std::string err;
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class OrvelctlTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(test::simulatorProgram()))
            << "vizivuv-sim is not built";
    }

    bool startSimulator() {
        sim = std::make_unique<test::SimProcess>();
        return sim->running();
    }

    /// The tool in this process, on the simulator's line when one runs, with this test's profile.
    ToolRun tool(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--ini", dir.file("Orvel.ini"), "--yes", "--quiet"};
        if (sim)
            all.insert(all.end(), {"--device", sim->config()});
        all.insert(all.end(), args.begin(), args.end());
        // The tool blocks the stop signals of its thread for good; a simulator started after it
        // would inherit that and outlive the test.
        sigset_t mask;
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        ToolRun run;
        run.code = RunOrvelctl(all, "0");
        run.out = testing::internal::GetCapturedStdout();
        run.err = testing::internal::GetCapturedStderr();
        pthread_sigmask(SIG_SETMASK, &mask, nullptr);
        return run;
    }

    /// Reads the three data sets from the simulator into a.cfg, a.kwz and a.tln.
    void readAll() {
        ASSERT_EQ(tool({"read", "cfg", "-o", file("a.cfg")}).code, 0);
        ASSERT_EQ(tool({"read", "kwz", "-o", file("a.kwz")}).code, 0);
        ASSERT_EQ(tool({"read", "tln", "-o", file("a.tln"), "--config", file("a.cfg")}).code, 0);
    }

    std::string file(const std::string& name) const { return dir.file(name); }

    test::TempDir dir{"orvelctl-text"};
    std::unique_ptr<test::SimProcess> sim;
};

TEST_F(OrvelctlTextTest, TheExchangesDataSetsComeBackFromTheirTexts) {
    ASSERT_TRUE(startSimulator());
    readAll();
    for (const std::string kind : {"cfg", "kwz", "tln"}) {
        SCOPED_TRACE(kind);
        const ToolRun dumped = tool({"dump", file("a." + kind)});
        ASSERT_EQ(dumped.code, 0) << dumped.err;
        dir.write("a." + kind + ".toml", dumped.out);
        const ToolRun applied =
            tool({"apply", file("a." + kind + ".toml"), "-o", file("b." + kind)});
        ASSERT_EQ(applied.code, 0) << applied.err;
        EXPECT_EQ(dir.read("b." + kind), dir.read("a." + kind));
    }
    const ToolRun named = tool({"dump", file("a.tln"), "--config", file("a.cfg")});
    EXPECT_TRUE(contains(named.out, "# Anlage A, a/b 1, Teilnehmer 11\n[anlage.A.teilnehmer.0]"))
        << named.out;
}

TEST_F(OrvelctlTextTest, TheUsageListsTheNewCommandsAndOptions) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunOrvelctl(std::vector<std::string>{"--help"}, "0"), 0);
    const std::string usage = testing::internal::GetCapturedStdout();
    for (const char* part :
         {"  dump DATEI [--config DATEI.cfg]\n", "  apply TEXTDATEI -o DATEI\n",
          "  diff DATEI [DATEI2]", "write cfg DATEI.cfg [--backup VERZEICHNIS] [--verify]",
          "bei diff auch: die Daten sind verschieden"})
        EXPECT_TRUE(contains(usage, part)) << part << "\n" << usage;
    // diff takes one file or two, nothing else.
    EXPECT_EQ(tool({"diff"}).code, 2);
    EXPECT_EQ(tool({"diff", "a", "b", "c"}).code, 2);
}

TEST_F(OrvelctlTextTest, ApplyWritesNothingWhenAValueIsWrong) {
    ASSERT_EQ(tool({"new", "cfg", "-o", file("neu.cfg")}).code, 0);
    std::string text = tool({"dump", file("neu.cfg")}).out;
    const std::string line = "rws_zeit = ";
    const std::size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, text.find('\n', at) - at, "rws_zeit = 200");
    dir.write("falsch.toml", text);
    const int lineNumber =
        static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n')) + 1;

    ToolRun run = tool({"apply", file("falsch.toml"), "-o", file("neu.cfg")});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(contains(run.err, "Zeile " + std::to_string(lineNumber) +
                                      ", anlage.A.rufverteilung.rws_zeit: nicht im Bereich 0 bis "
                                      "120"))
        << run.err;
    EXPECT_TRUE(contains(run.err, "wurde nicht geschrieben")) << run.err;
    const std::string before = dir.read("neu.cfg");
    run = tool({"apply", file("falsch.toml"), "-o", file("anders.cfg")});
    EXPECT_EQ(run.code, 1);
    EXPECT_FALSE(std::filesystem::exists(file("anders.cfg")));
    EXPECT_EQ(dir.read("neu.cfg"), before);

    // A text of one kind does not become a file of another.
    dir.write("richtig.toml", tool({"dump", file("neu.cfg")}).out);
    run = tool({"apply", file("richtig.toml"), "-o", file("neu.kwz")});
    EXPECT_EQ(run.code, 1);
    EXPECT_FALSE(std::filesystem::exists(file("neu.kwz")));
}

TEST_F(OrvelctlTextTest, DiffNamesTheChangedMsnAndTellsByItsExitCode) {
    ASSERT_TRUE(startSimulator());
    readAll();
    std::string text = tool({"dump", file("a.cfg")}).out;
    const std::size_t at = text.find("msn_1 = \"4711002\"");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 17, "msn_1 = \"4711009\"");
    dir.write("b.toml", text);
    ASSERT_EQ(tool({"apply", file("b.toml"), "-o", file("b.cfg")}).code, 0);

    ToolRun run = tool({"diff", file("a.cfg"), file("a.cfg")});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "");
    run = tool({"diff", file("a.cfg"), file("b.cfg")});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "anlage.A.port.1.msn_1: \"4711002\" -> \"4711009\"  (Seite \"Anlage A Port "
                       "1\": MSN 1)\n");

    // Against the exchange: a file just read equals it, the changed one differs in that field.
    run = tool({"diff", file("a.cfg")});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    run = tool({"diff", file("b.cfg")});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "anlage.A.port.1.msn_1: \"4711009\" -> \"4711002\"  (Seite \"Anlage A Port "
                       "1\": MSN 1)\n");
    run = tool({"diff", file("a.kwz")});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    run = tool({"diff", file("a.tln"), "--config", file("a.cfg")});
    EXPECT_EQ(run.code, 0) << run.out << run.err;

    run = tool({"diff", file("a.cfg"), file("a.kwz")});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(contains(run.err, "nicht von derselben Art")) << run.err;
}

TEST_F(OrvelctlTextTest, BackupHoldsTheDataBeforeTheWriteAndVerifyNamesAChangedField) {
    ASSERT_TRUE(startSimulator());
    readAll();
    std::string text = tool({"dump", file("a.cfg")}).out;
    const std::size_t at = text.find("msn_1 = \"4711002\"");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 17, "msn_1 = \"4711009\"");
    dir.write("b.toml", text);
    ASSERT_EQ(tool({"apply", file("b.toml"), "-o", file("b.cfg")}).code, 0);
    std::filesystem::create_directory(file("sicherung"));

    ToolRun run = tool({"write", "cfg", file("b.cfg"), "--backup", file("sicherung"), "--verify"});
    EXPECT_EQ(run.code, 0) << run.err;
    std::vector<std::filesystem::path> backups;
    for (const auto& entry : std::filesystem::directory_iterator(file("sicherung")))
        backups.push_back(entry.path());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(std::regex_match(backups[0].filename().string(),
                                 std::regex("pts_[0-9]+_cfg_[0-9]{8}-[0-9]{6}\\.cfg")))
        << backups[0];
    EXPECT_EQ(dir.read("sicherung/" + backups[0].filename().string()), dir.read("a.cfg"))
        << "the backup holds the exchange's data before the write";
    EXPECT_EQ(tool({"diff", file("b.cfg")}).code, 0) << "the write went through";

    // The exchange keeps another country code than it was sent: byte 40 of the signalling block.
    ASSERT_EQ(sim->command("alter 0a 40 39").rfind("ok", 0), 0u);
    run = tool({"write", "cfg", file("b.cfg"), "--verify"});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(contains(run.err, "Prüfung nach dem Schreiben: die Anlage hält andere Daten"))
        << run.err;
    EXPECT_TRUE(contains(run.err, "\n  zeichengabe.landeskennziffer: \"49\" -> \"99\"  (Seite "
                                  "\"Anderes\": Landeskennziffer)"))
        << run.err;

    // A backup directory that is not there stops the write before anything is sent.
    run = tool({"write", "cfg", file("a.cfg"), "--backup", file("fehlt")});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(contains(run.err, "ist kein Verzeichnis; nichts geschrieben")) << run.err;
    EXPECT_EQ(tool({"diff", file("b.cfg")}).code, 1) << "still the altered data";
}

} // namespace
} // namespace orvel
