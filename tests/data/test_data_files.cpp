/*
 * Exercises loading, saving, the file dialog and the question about unsaved changes on real files
 * in a temporary directory, with scripted answers in place of a user. A test typically names a
 * file in a DataSet, queues the answers, makes the call and then compares the result code, the
 * bytes on disk, the boxes shown and the state of the DataSet. That state is shared by all the
 * operations: content against reference tells whether something changed, fileName against
 * lastFileName whether overwriting must be asked, and the source where the data came from. Answers
 * must be queued before the call that uses them, and the recorded boxes pile up until
 * dialogs.clear().
 */
#include "data/DataFiles.h"

#include "RyWinLib/RyApiError.h"
#include "data/DataFileTest.h"
#include "data/FileAccess.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>

namespace orvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The tests compare the whole style, so these two flags are expected on top of the buttons and
// icon of every box checked here.
constexpr std::uint32_t kBoxHelp = MB_HELP | MB_MOVEABLE;

// Gives a pattern of bytes from 1 to 251, so none is zero and a block of zeros has to be put in on
// purpose. Neighbouring bytes differ, which exposes shifted data, and different small seeds differ
// at every position: seed 3 starts with 4, 11, 18, seed 5 with 6, 13, 20.
Bytes numbered(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7 + seed) % 251 + 1);
    return bytes;
}

class DataFilesTest : public test::DataFileTest {
protected:
    // A configuration that was loaded from "anlage.cfg" and changed since.
    DataSet loadedConfiguration() {
        DataSet dataSet(kCfgImageSize, "*.cfg");
        dataSet.content = numbered(kCfgImageSize, 1);
        put("anlage.cfg", dataSet.content);
        // With both names equal, a save goes to the name last used and asks nothing about
        // overwriting. Tests that want the question change one of the two.
        dataSet.fileName = dataSet.lastFileName = path("anlage.cfg");
        // The reference must be taken before the byte below is flipped, otherwise the data set
        // would count as unchanged.
        dataSet.reference = dataSet.content;
        dataSet.setSource(DataSet::kSourceFile);
        dataSet.content[100] ^= 0xFF;
        return dataSet;
    }

    // Holds two separate scripts, button answers for message boxes and names for file dialogs, and
    // records the requests of both.
    test::ScriptedDialogs dialogs;
};

// Takes each kind of file through save, load and save again. The .tln kind has no header, so its
// bytes must reach the file exactly as they are.
TEST_F(DataFilesTest, TheThreeFilesRoundTripWithTheirHeaders) {
    struct Kind {
        std::uint32_t size;
        const char* pattern;
        const char* file;
        std::string_view header;
        std::size_t headerArea;
    };
    const Kind kinds[] = {
        {kCfgImageSize, "*.cfg", "anlage.cfg", configurationHeaderText(ExchangeFamily::Devuzi), 36},
        {kKwzImageSize, "*.kwz", "kurzwahl.kwz", speedDialHeaderText(ExchangeFamily::Vizivuv), 20},
        {kTlnImageSize, "*.tln", "teilnehmer.tln", "", 0},
    };
    for (const Kind& kind : kinds) {
        // Read from the exchange: the content starts with zeros, so the family's header goes in.
        DataSet saved(kind.size, kind.pattern);
        saved.headerText = kind.header;
        saved.content = numbered(kind.size, 3);
        // Zeros over the header area are what make the save insert headerText. Without them the
        // non-zero pattern would count as a header already present, as in the second save below.
        std::fill_n(saved.content.begin(), kind.headerArea, 0);
        saved.setSource(DataSet::kSourceExchange);
        saved.fileName = path(kind.file);
        ASSERT_EQ(SaveDataSet(nullptr, saved), DS_OK) << kind.file;

        // Built from the content after the save with the header laid over it, so the comparison
        // holds only if the save put the header into the data set in memory and not just into the
        // file.
        Bytes expected = saved.content;
        std::copy(kind.header.begin(), kind.header.end(), expected.begin());
        EXPECT_EQ(saved.content, expected);
        EXPECT_EQ(bytes(kind.file), expected) << kind.file;
        // A successful save makes the written content the new reference, so the data set no longer
        // counts as changed.
        EXPECT_EQ(saved.reference, saved.content);
        EXPECT_EQ(saved.lastFileName, path(kind.file));

        DataSet loaded(kind.size, kind.pattern);
        loaded.fileName = path(kind.file);
        ASSERT_EQ(LoadDataSet(nullptr, loaded), DS_OK) << kind.file;
        EXPECT_EQ(loaded.content, expected);
        EXPECT_EQ(loaded.reference, expected);
        EXPECT_EQ(loaded.source(), DataSet::kSourceFile);
        EXPECT_EQ(loaded.lastFileName, path(kind.file));

        // A loaded file keeps its own header, whatever the family is now.
        loaded.headerText = "KwDaten DEVUZI IS-x";
        // Changes the last byte, well away from the header, so that the second save has something
        // new to write.
        loaded.content.back() ^= 1;
        ASSERT_EQ(SaveDataSet(nullptr, loaded), DS_OK);
        EXPECT_TRUE(std::equal(kind.header.begin(), kind.header.end(), bytes(kind.file).begin()));
    }
    // No overwrite question came up: the first save of each kind met no file of that name, and the
    // second went to the name the load had recorded.
    EXPECT_TRUE(dialogs.boxes().empty());
}

// A size other than the expected one leads to a question, not a refusal. Even after Yes the data
// set takes over a full image or nothing.
TEST_F(DataFilesTest, AFileOfTheWrongSizeIsLoadedOnlyOnRequestAndOnlyWhole) {
    const Bytes shorter = numbered(kCfgImageSize - 1, 5);
    put("kurz.cfg", shorter);
    DataSet configuration = loadedConfiguration();
    // Includes the unsaved change from loadedConfiguration(), so the check after the failed load
    // also shows that this edit survived.
    const Bytes before = configuration.content;
    configuration.fileName = path("kurz.cfg");

    dialogs.answer({MBID_NO});
    EXPECT_EQ(LoadDataSet(nullptr, configuration), DS_WRONG_SIZE_DECLINED);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    const MessageBoxRequest box = dialogs.boxes()[0];
    EXPECT_EQ(box.text, "Die Datei '" + path("kurz.cfg") +
                            "' liegt möglicherweise in einem falschen Format vor.\nSoll die Datei "
                            "trotzdem geladen werden?");
    // MB_DEFBUTTON2 makes No the default, so pressing Enter does not load a doubtful file.
    EXPECT_EQ(box.style, MB_YESNO | MB_WARNING | MB_DEFBUTTON2 | kBoxHelp);
    EXPECT_EQ(box.helpId, 3700);
    EXPECT_EQ(box.title, "Vizivuv - Konfig");

    // Yes reads 2134 bytes, which is not a whole configuration: no source, nothing taken over.
    dialogs.answer({MBID_YES});
    EXPECT_EQ(LoadDataSet(nullptr, configuration), DS_NOTHING_DONE);
    EXPECT_EQ(configuration.source(), DataSet::kSourceNone);
    EXPECT_EQ(configuration.content, before);
    EXPECT_EQ(configuration.lastFileName, path("anlage.cfg"));

    // A longer file gives a whole configuration from its start.
    const Bytes longer = numbered(kCfgImageSize + 10, 9);
    put("lang.cfg", longer);
    configuration.fileName = path("lang.cfg");
    dialogs.answer({MBID_YES});
    EXPECT_EQ(LoadDataSet(nullptr, configuration), DS_OK);
    // The ten surplus bytes at the end are dropped; the content keeps exactly kCfgImageSize bytes.
    EXPECT_EQ(configuration.content, Bytes(longer.begin(), longer.begin() + kCfgImageSize));
    EXPECT_EQ(configuration.source(), DataSet::kSourceFile);
}

TEST_F(DataFilesTest, LoadProblemsAreReportedAndClearTheSource) {
    std::filesystem::create_directory(path("ordner"));
    // A plain file, so that "datei/x.cfg" below uses it as a directory. That fails as a path that
    // was not found, unlike "fehlt.cfg", where only the file itself is missing.
    put("datei", "x");
    struct Case {
        std::string name;
        std::uint32_t answer;
        std::uint32_t result;
        std::string text;
        std::uint32_t style;
        std::uint16_t helpId;
    };
    // For a missing file or path the load returns the button pressed, here MBID_CANCEL, while a
    // directory gives DS_NOTHING_DONE after its OK box.
    const Case cases[] = {
        {path("fehlt.cfg"), MBID_CANCEL, MBID_CANCEL,
         "Die Datei '" + path("fehlt.cfg") + "' konnte nicht gefunden werden.",
         MB_RETRYCANCEL | MB_ERROR | kBoxHelp, 4900},
        {path("ordner"), MBID_OK, DS_NOTHING_DONE, "'" + path("ordner") + "' ist keine Datei",
         MB_OK | MB_ERROR | kBoxHelp, 3600},
        {path("datei/x.cfg"), MBID_CANCEL, MBID_CANCEL,
         RyApiErrorText(ERROR_PATH_NOT_FOUND, "DosQueryPathInfo", path("datei/x.cfg")),
         MB_CANCEL | MB_ERROR | kBoxHelp, 4800},
    };
    for (const Case& c : cases) {
        dialogs.clear();
        dialogs.answer({c.answer});
        // Starts each case with kSourceFile set, so finding kSourceNone afterwards proves that the
        // failed load cleared it.
        DataSet configuration = loadedConfiguration();
        configuration.fileName = c.name;
        EXPECT_EQ(LoadDataSet(nullptr, configuration), c.result) << c.name;
        EXPECT_EQ(configuration.source(), DataSet::kSourceNone);
        ASSERT_EQ(dialogs.boxes().size(), 1u) << c.name;
        EXPECT_EQ(dialogs.boxes()[0].text, c.text);
        EXPECT_EQ(dialogs.boxes()[0].style, c.style);
        EXPECT_EQ(dialogs.boxes()[0].helpId, c.helpId);
    }

    // Retry after the user put the file in place.
    struct PuttingDialogs final : UserDialogs {
        // Runs while the box is open. The file must exist before Retry is returned, because this
        // object answers every box with Retry and a file still missing would be asked for again
        // and again.
        std::function<void()> put;
        std::uint32_t messageBox(const MessageBoxRequest&) override {
            put();
            return MBID_RETRY;
        }
        std::optional<std::string> selectFile(const FileDialogRequest&) override { return {}; }
    } putting;
    putting.put = [this] { put("spaeter.cfg", numbered(kCfgImageSize, 2)); };
    installUserDialogs(&putting);
    DataSet configuration = loadedConfiguration();
    configuration.fileName = path("spaeter.cfg");
    EXPECT_EQ(LoadDataSet(nullptr, configuration), DS_OK);
    // The replacement is a local object, so the fixture's dialogs go back in before it ends and
    // before the next step relies on their record.
    installUserDialogs(&dialogs);
    EXPECT_EQ(configuration.content, numbered(kCfgImageSize, 2));

    // No name: nothing done, nothing shown.
    dialogs.clear();
    // The retry above left the source at kSourceFile, so the kSourceNone below comes from this
    // call with an empty name.
    configuration.fileName.clear();
    EXPECT_EQ(LoadDataSet(nullptr, configuration), DS_NOTHING_DONE);
    EXPECT_EQ(configuration.source(), DataSet::kSourceNone);
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(DataFilesTest, AWildcardNameAsksForTheFileFirst) {
    DataSet configuration = loadedConfiguration();
    configuration.fileName = path("*.cfg");
    dialogs.chooseFile(std::nullopt);
    EXPECT_EQ(LoadDataSet(nullptr, configuration), DS_NOTHING_DONE);
    // Differs from an empty name or a failed load, which clear the source: here the user only
    // backed out, and the loaded data stay valid.
    EXPECT_EQ(configuration.source(), DataSet::kSourceFile) << "a cancelled dialog changes nothing";

    dialogs.chooseFile(path("anlage.cfg"));
    EXPECT_EQ(LoadDataSet(nullptr, configuration), DS_OK);
    // The cancelled dialog left the wildcard in fileName, so the second load asked again; index 1
    // is that second request.
    ASSERT_EQ(dialogs.fileDialogs().size(), 2u);
    const FileDialogRequest request = dialogs.fileDialogs()[1];
    EXPECT_EQ(request.kind, FileDialogKind::Load);
    EXPECT_EQ(request.title, "Datei laden");
    EXPECT_EQ(request.okText, "Laden");
    EXPECT_EQ(request.initialName, path("*.cfg"));
    EXPECT_EQ(configuration.fileName, path("anlage.cfg"));
    // The file still has its original bytes, so the load has discarded the change made to byte 100
    // in memory.
    EXPECT_EQ(configuration.content, bytes("anlage.cfg"));
}

// A save asks only when the target exists and is not the name last used. Answering No leads on to
// the save dialog, where another name can be chosen or the save dropped.
TEST_F(DataFilesTest, OverwritingAnotherExistingFileIsAsked) {
    DataSet configuration = loadedConfiguration();
    // Under the name last used: no question.
    ASSERT_EQ(SaveDataSet(nullptr, configuration), DS_OK);
    EXPECT_TRUE(dialogs.boxes().empty());
    EXPECT_EQ(bytes("anlage.cfg"), configuration.content);

    const Bytes other = numbered(50, 4);
    put("andere.cfg", other);
    const std::string question = "Die Datei '" + path("andere.cfg") +
                                 "' existiert bereits.\nSoll die Datei überschrieben werden "
                                 "werden?";

    // No, then the save dialog is cancelled: nothing written.
    configuration.content[7] ^= 1;
    configuration.fileName = path("andere.cfg");
    // The box and the file dialog draw on separate queues, so both are filled before the one call
    // that shows first the box and then the dialog.
    dialogs.answer({MBID_NO});
    dialogs.chooseFile(std::nullopt);
    EXPECT_EQ(SaveDataSet(nullptr, configuration), DS_CANCELLED);
    EXPECT_EQ(bytes("andere.cfg"), other);
    // The edit is still unsaved after the cancelled save, so the reference must not have moved.
    EXPECT_NE(configuration.reference, configuration.content);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text, question);
    EXPECT_EQ(dialogs.boxes()[0].style, MB_YESNO | MB_WARNING | kBoxHelp);
    EXPECT_EQ(dialogs.boxes()[0].helpId, 3800);
    ASSERT_EQ(dialogs.fileDialogs().size(), 1u);
    EXPECT_EQ(dialogs.fileDialogs()[0].kind, FileDialogKind::Save);
    EXPECT_EQ(dialogs.fileDialogs()[0].title, "Datei sichern");
    EXPECT_EQ(dialogs.fileDialogs()[0].okText, "Sichern");

    // No, then a new name in the dialog: saved there.
    dialogs.clear();
    dialogs.answer({MBID_NO});
    dialogs.chooseFile(path("neu.cfg"));
    EXPECT_EQ(SaveDataSet(nullptr, configuration), DS_OK);
    EXPECT_EQ(bytes("neu.cfg"), configuration.content);
    EXPECT_EQ(bytes("andere.cfg"), other);
    EXPECT_EQ(configuration.lastFileName, path("neu.cfg"));

    // Yes overwrites.
    dialogs.clear();
    dialogs.answer({MBID_YES});
    // The last save made "neu.cfg" the name last used, so "andere.cfg" is once more another
    // existing file and the question returns.
    configuration.fileName = path("andere.cfg");
    EXPECT_EQ(SaveDataSet(nullptr, configuration), DS_OK);
    EXPECT_EQ(bytes("andere.cfg"), configuration.content);
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{question});
}

TEST_F(DataFilesTest, ANameSavedWithoutExtensionGetsTheDataSetsOne) {
    std::filesystem::create_directory(path("mit.punkt"));
    struct Case {
        std::uint32_t size;
        const char* pattern;
        const char* chosen;
        const char* saved;
    };
    // Only a dot inside the last path component counts as the start of an extension: "anlage.alt"
    // stays as it is, while the dot in the directory "mit.punkt" and the leading dot of ".anlage"
    // do not keep the extension from being added.
    const Case cases[] = {
        {kCfgImageSize, "*.cfg", "anlage", "anlage.cfg"},
        {kKwzImageSize, "*.kwz", "kurzwahl", "kurzwahl.kwz"},
        {kTlnImageSize, "*.tln", "teilnehmer", "teilnehmer.tln"},
        {kCfgImageSize, "*.cfg", "anlage.alt", "anlage.alt"},
        {kCfgImageSize, "*.cfg", "mit.punkt/anlage", "mit.punkt/anlage.cfg"},
        {kCfgImageSize, "*.cfg", ".anlage", ".anlage.cfg"},
    };
    for (const Case& c : cases) {
        // No file name is set, so the save has to ask for one through the dialog.
        DataSet dataSet(c.size, c.pattern);
        dataSet.content = numbered(c.size, 3);
        dialogs.clear();
        dialogs.chooseFile(path(c.chosen));
        ASSERT_EQ(SaveDataSet(nullptr, dataSet), DS_OK) << c.chosen;
        EXPECT_EQ(dataSet.fileName, path(c.saved)) << c.chosen;
        EXPECT_EQ(bytes(c.saved), dataSet.content) << c.chosen;
        // Skipping the two characters "*." leaves the bare extension, "cfg" for "*.cfg".
        EXPECT_EQ(dialogs.fileDialogs().at(0).defaultExtension, std::string(c.pattern + 2));
        EXPECT_TRUE(dialogs.boxes().empty()) << c.chosen;
    }

    // The name with its extension is an existing file: asked before it is overwritten.
    DataSet configuration(kCfgImageSize, "*.cfg");
    configuration.content = numbered(kCfgImageSize, 5);
    // Written by the first row of the table; this part depends on the loop having run.
    const Bytes before = bytes("anlage.cfg");
    dialogs.clear();
    dialogs.chooseFile(path("anlage"));
    dialogs.answer({MBID_NO});
    // Two names are queued: the first leads to the existing "anlage.cfg" and the box, and after No
    // the dialog opens a second time and is cancelled.
    dialogs.chooseFile(std::nullopt);
    EXPECT_EQ(SaveDataSet(nullptr, configuration), DS_CANCELLED);
    EXPECT_EQ(bytes("anlage.cfg"), before);
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Die Datei '" + path("anlage.cfg") +
                                                        "' existiert bereits.\nSoll die Datei "
                                                        "überschrieben werden werden?"});
    dialogs.clear();
    // A wildcard makes the save open the dialog again, whatever name the cancelled attempt left
    // behind.
    configuration.fileName = "*.cfg";
    dialogs.chooseFile(path("anlage"));
    dialogs.answer({MBID_YES});
    EXPECT_EQ(SaveDataSet(nullptr, configuration), DS_OK);
    EXPECT_EQ(bytes("anlage.cfg"), configuration.content);

    // Loading takes the name as it is.
    put("ohne", configuration.content);
    DataSet loaded(kCfgImageSize, "*.cfg");
    loaded.fileName = "*.cfg";
    dialogs.chooseFile(path("ohne"));
    EXPECT_EQ(LoadDataSet(nullptr, loaded), DS_OK);
    // Adding the extension here would look for "ohne.cfg", which does not exist, and miss the file
    // the user picked.
    EXPECT_EQ(loaded.fileName, path("ohne"));
}

// The data go to a temporary file first and replace the old one only when complete, so a fault at
// either stage leaves the old bytes, the reference and the last name alone.
TEST_F(DataFilesTest, AFailedSaveLeavesTheOldFileAndTheDataSetAsTheyWere) {
    DataSet configuration = loadedConfiguration();
    const Bytes old = bytes("anlage.cfg");
    const Bytes reference = configuration.reference;
    // Differs from fileName, so the save asks before overwriting, and a lastFileName updated too
    // early would show.
    configuration.lastFileName = path("vorher.cfg");
    configuration.fileName = path("anlage.cfg");
    dialogs.answer({MBID_YES}); // overwrite the existing file

    // The disk fills up while writing; the user gives up.
    injectFileFault({FileOp::Write, ENOSPC, 1, ".tmp"});
    // Queued behind the Yes above: the overwrite question takes that one, the box about the full
    // disk takes this Cancel.
    dialogs.answer({MBID_CANCEL});
    EXPECT_EQ(SaveDataSet(nullptr, configuration), DS_CANCELLED);
    EXPECT_EQ(bytes("anlage.cfg"), old);
    EXPECT_EQ(configuration.reference, reference);
    EXPECT_EQ(configuration.lastFileName, path("vorher.cfg"));
    // The temporary file must be gone as well; the target is the only entry left in the directory.
    EXPECT_EQ(entries(), std::vector<std::string>{"anlage.cfg"});
    // The message names the file the user chose, not the temporary one in which the fault
    // occurred.
    EXPECT_EQ(dialogs.texts().back(),
              RyApiErrorText(ERROR_DISK_FULL, "DosWrite", path("anlage.cfg")));

    // A failure as the file is put in place, after every byte was written.
    injectFileFault({FileOp::Flush, EIO, 1, ".tmp"});
    // The failed save did not change lastFileName, so the overwrite question comes first again and
    // needs its own Yes.
    dialogs.answer({MBID_YES, MBID_CANCEL});
    EXPECT_EQ(SaveDataSet(nullptr, configuration), DS_CANCELLED);
    EXPECT_EQ(bytes("anlage.cfg"), old);
    EXPECT_EQ(entries(), std::vector<std::string>{"anlage.cfg"});
}

TEST_F(DataFilesTest, AWriteProtectedFileOffersRetry) {
    DataSet configuration = loadedConfiguration();
    // The fault strikes once, so the attempt after Retry goes through. Target and last name are
    // equal, which leaves the write-protection box as the only one.
    injectFileFault({FileOp::Open, EACCES, 1, "anlage.cfg"});
    dialogs.answer({MBID_RETRY});
    EXPECT_EQ(SaveDataSet(nullptr, configuration), DS_OK);
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    const MessageBoxRequest box = dialogs.boxes()[0];
    EXPECT_EQ(box.text, "Die Datei '" + path("anlage.cfg") + "' ist schreibgeschützt");
    EXPECT_EQ(box.style, MB_RETRYCANCEL | MB_ERROR | kBoxHelp);
    EXPECT_EQ(box.helpId, 4900);
    EXPECT_EQ(bytes("anlage.cfg"), configuration.content);
    EXPECT_EQ(configuration.reference, configuration.content);
}

// DS_OK means that the caller may go on, whether nothing had changed, the user declined to save or
// the save succeeded; DS_CANCELLED means that it must stop.
TEST_F(DataFilesTest, TheChangedQuestion) {
    DataSet speedDial(kKwzImageSize, "*.kwz");
    EXPECT_EQ(AskSaveChanged(nullptr, speedDial), DS_OK) << "no source: nothing to ask";
    speedDial.setSource(DataSet::kSourceNew);
    EXPECT_EQ(AskSaveChanged(nullptr, speedDial), DS_OK) << "unchanged";
    EXPECT_TRUE(dialogs.boxes().empty());

    speedDial.content[30] = '5';
    speedDial.fileName = path("kw.kwz");
    // One answer for each of the next three calls. No leaves the data set changed, which is why
    // the second call asks again, and only Yes writes the file.
    dialogs.answer({MBID_NO, MBID_CANCEL, MBID_YES});
    EXPECT_EQ(AskSaveChanged(nullptr, speedDial), DS_OK);
    EXPECT_EQ(AskSaveChanged(nullptr, speedDial), DS_CANCELLED);
    EXPECT_FALSE(std::filesystem::exists(path("kw.kwz")));
    EXPECT_EQ(AskSaveChanged(nullptr, speedDial), DS_OK);
    EXPECT_EQ(bytes("kw.kwz"), speedDial.content);
    EXPECT_EQ(AskSaveChanged(nullptr, speedDial), DS_OK) << "saved: no longer changed";

    const auto boxes = dialogs.boxes();
    // Three boxes for six calls: the two before the edit and the one after the save asked nothing,
    // and saving to a new name added no overwrite question.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Die Kurzwahldaten wurde verändert.\nSollen die Kurzwahldaten nun in "
                             "eine Datei gespeichert werden?");
    EXPECT_EQ(boxes[0].style, MB_YESNOCANCEL | MB_WARNING | kBoxHelp);
    EXPECT_EQ(boxes[0].helpId, 3900);

    // A configuration read from the exchange counts as changed until saved.
    DataSet configuration(kCfgImageSize, "*.cfg");
    configuration.content[36] = 2;
    configuration.setSource(DataSet::kSourceExchange);
    DataSet subscribers(kTlnImageSize, "*.tln");
    subscribers.content[0] = 0x20;
    subscribers.setSource(DataSet::kSourceExchange);
    dialogs.clear();
    dialogs.answer({MBID_CANCEL, MBID_CANCEL});
    EXPECT_EQ(AskSaveChanged(nullptr, configuration), DS_CANCELLED);
    EXPECT_EQ(AskSaveChanged(nullptr, subscribers), DS_CANCELLED);
    // Each kind has its own sentence, with "Soll" for the configuration and "Sollen" for the
    // plural subscriber data.
    EXPECT_EQ(dialogs.texts(),
              (std::vector<std::string>{
                  "Die Konfiguration wurde verändert.\nSoll die Konfiguration nun in eine Datei "
                  "gespeichert werden?",
                  "Die Teilnehmerdaten wurde verändert.\nSollen die Teilnehmerdaten nun in eine "
                  "Datei gespeichert werden?"}));
}

TEST_F(DataFilesTest, TheFileDialogStartsWhereTheNamePointsAndMovesTheWorkingDirectory) {
    std::filesystem::current_path(dir_.path());
    // Read back from the system because the temporary path may contain a symbolic link, in which
    // case the working directory is reported under another name than path() gives.
    const std::string cwd = std::filesystem::current_path().string();
    put("anlage.cfg", "x");
    std::filesystem::create_directory(path("sub"));
    struct Case {
        std::string name;
        std::string initial;
    };
    // A name is kept if it is an existing file or holds a wildcard of its own, such as "*.kwz".
    // Otherwise the data set's pattern takes its place in the directory the name points to, even
    // if that directory does not exist, and an empty name means the working directory.
    const Case cases[] = {
        {"", cwd + "/*.cfg"},
        {"anlage.cfg", cwd + "/anlage.cfg"},
        {"neu.cfg", cwd + "/*.cfg"},
        {path("sub"), path("sub") + "/*.cfg"},
        {path("fehlt/x.cfg"), path("fehlt") + "/*.cfg"},
        {path("sub/*.kwz"), path("sub/*.kwz")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileDialogInitialName(c.name, "*.cfg"), c.initial) << c.name;

    DataSet configuration(kCfgImageSize, "*.cfg");
    // The chosen file does not exist; selecting only records the name and needs nothing but the
    // directory to move to.
    dialogs.chooseFile(path("sub/wahl.cfg"));
    EXPECT_EQ(SelectFile(nullptr, configuration, FileDialogKind::Select), 0);
    EXPECT_EQ(configuration.fileName, path("sub/wahl.cfg"));
    // Compares the directories themselves and not their spelling, so a symbolic link in the path
    // does no harm.
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), path("sub")));
    EXPECT_EQ(dialogs.fileDialogs()[0].title, "Datei auswählen");
    EXPECT_EQ(dialogs.fileDialogs()[0].okText, "Auswählen");
    // The dialog was prepared before the working directory moved, so it started in the old one.
    EXPECT_EQ(dialogs.fileDialogs()[0].initialName, cwd + "/*.cfg");

    // No further choice is queued, so this dialog ends without a name: the result is 1 instead of
    // 0 and the earlier name stays.
    EXPECT_EQ(SelectFile(nullptr, configuration, FileDialogKind::Select), 1);
    EXPECT_EQ(configuration.fileName, path("sub/wahl.cfg"));
}

} // namespace
} // namespace orvel
