/*
 * Checks how settings travel between an AppContext and the profile file on disk. The round-trip
 * tests write through one context and read through a second one opened on the same path, so a
 * value can only arrive by way of the file. OpenSettingsProfile comes before each read or save,
 * because it ties the context to that path. Where message boxes matter, ScriptedDialogs records
 * them for the test to inspect. The last two tests need no profile and check plain text and number
 * functions.
 */
#include "context/AppContext.h"
#include "context/Settings.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

namespace orvel {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public testing::Test {
protected:
    // Must stay declared before path_, which is built from it: members are initialised in
    // declaration order.
    test::TempDir dir_{"settings"};
    std::string path_ = dir_.file("Orvel.ini");
};

TEST_F(SettingsTest, DefaultsWhenTheProfileIsEmpty) {
    test::ScriptedDialogs dialogs;
    AppContext context;
    OpenSettingsProfile(context, path_);
    // A fresh context already holds 0x9511, so the value is wiped first; only then does the check
    // prove that reading supplies the default. The 0x55 fill below does the same for the fax
    // block.
    context.notebookStyle = 0;
    ReadNotebookStyle(context);
    EXPECT_EQ(context.notebookStyle, 0x9511u);
    const MissingPortSettings missing = ReadPortSettings(context);
    EXPECT_TRUE(missing.config);
    EXPECT_TRUE(missing.charge);
    context.fax.bytes.fill(0x55);
    ReadFileSettings(context);
    EXPECT_EQ(context.fax.bytes, FaxSettings{}.bytes);
    EXPECT_EQ(context.configuration.fileName, "");
    EXPECT_FALSE(ReadWriteMarkers(context));
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(SettingsTest, SavedSettingsAreReadBackOnTheNextStart) {
    {
        // The inner scope destroys the first context before the second opens the same file, as on
        // a real restart.
        AppContext context;
        OpenSettingsProfile(context, path_);
        context.notebookStyle = 0x12345678;
        context.ports[kConfigPort].store({0x09, 0x58});
        context.ports[kChargePort].store({0x80, 0xCA});
        context.configuration.fileName = "anlage.cfg";
        context.speedDial.fileName = "kurzwahl.kwz";
        context.subscribers.fileName = "tln.tln";
        context.callFileName(CallFileName::LogRecordFile) = "gespraeche.geb";
        context.callFileName(CallFileName::IncomingTextFile) = "kommend.txt";
        context.callFileName(CallFileName::SubscriberChargeText) = "tlngeb.txt";
        context.callFileName(CallFileName::LogLoadedFile) = "nur im Speicher";
        context.protocolFileName = "protokoll.txt";
        context.fax.setText(FaxSettings::kWindowTitle, "FaxWorks");
        context.fax.setValue(FaxSettings::kOffMsg, 0x1234);
        context.fax.bytes[FaxSettings::kTransientBits] = 0x01;
        EXPECT_EQ(SaveSettings(context), NO_ERROR);
    }
    AppContext context;
    OpenSettingsProfile(context, path_);
    context.configuration.fileName = "vom Aufruf.cfg"; // set by the command line: kept
    ReadNotebookStyle(context);
    const MissingPortSettings missing = ReadPortSettings(context);
    ReadFileSettings(context);
    EXPECT_EQ(context.notebookStyle, 0x12345678u);
    EXPECT_FALSE(missing.config);
    EXPECT_FALSE(missing.charge);
    // The pair {0x09, 0x58} stored above stands for COM 10 at 9600 bit/s, and {0x80, 0xCA} for
    // 4800 bit/s with even parity, two stop bits and DTR on.
    EXPECT_EQ(context.ports[kConfigPort].load().comNumber(), 10u);
    EXPECT_EQ(context.ports[kConfigPort].load().bitRate(), 9600u);
    EXPECT_EQ(context.ports[kChargePort].load().parity(), Parity::Even);
    EXPECT_EQ(context.ports[kChargePort].load().bitRate(), 4800u);
    EXPECT_TRUE(context.ports[kChargePort].load().twoStopBits());
    EXPECT_TRUE(context.ports[kChargePort].load().dtr());
    // The profile holds "anlage.cfg", but a name that is already set wins over it; the speed dial
    // name was empty and is filled in.
    EXPECT_EQ(context.configuration.fileName, "vom Aufruf.cfg");
    EXPECT_EQ(context.speedDial.fileName, "kurzwahl.kwz");
    EXPECT_EQ(context.subscribers.fileName, "tln.tln");
    EXPECT_EQ(context.callFileName(CallFileName::LogRecordFile), "gespraeche.geb");
    EXPECT_EQ(context.callFileName(CallFileName::IncomingTextFile), "kommend.txt");
    EXPECT_EQ(context.callFileName(CallFileName::SubscriberChargeText), "tlngeb.txt");
    // Set before saving, yet it does not reach the profile, so the next start finds it empty.
    EXPECT_EQ(context.callFileName(CallFileName::LogLoadedFile), "");
    EXPECT_EQ(context.protocolFileName, "protokoll.txt");
    EXPECT_EQ(context.fax.text(FaxSettings::kWindowTitle), "FaxWorks");
    EXPECT_EQ(context.fax.value(FaxSettings::kOffMsg), 0x1234u);
    EXPECT_EQ(context.fax.bytes[FaxSettings::kTransientBits], 0x01);
}

TEST_F(SettingsTest, WriteMarkersSetBitSevenOfTheirDataSets) {
    AppContext context;
    OpenSettingsProfile(context, path_);
    SetWriteMarker(context, DataSetKind::Configuration, true);
    SetWriteMarker(context, DataSetKind::Subscribers, true);
    SetWriteMarker(context, DataSetKind::SpeedDial, true);
    // Clearing one marker must leave the other two as they are.
    SetWriteMarker(context, DataSetKind::SpeedDial, false);

    AppContext next;
    OpenSettingsProfile(next, path_);
    // One marker is enough for true; the empty profile in the first test gives false. SaveSettings
    // was not called, so each marker must reach the file by itself.
    EXPECT_TRUE(ReadWriteMarkers(next));
    EXPECT_EQ(next.configuration.flags & DataSet::kWriteMarker, DataSet::kWriteMarker);
    EXPECT_EQ(next.speedDial.flags & DataSet::kWriteMarker, 0);
    EXPECT_EQ(next.subscribers.flags & DataSet::kWriteMarker, DataSet::kWriteMarker);
    // Pins the stored form too, which a round trip alone would not notice changing.
    EXPECT_EQ(next.frame.profile->queryData("OrvelPM", "WriteCfg"),
              std::vector<std::uint8_t>{0x2B});
}

TEST_F(SettingsTest, ADamagedProfileIsReportedOnce) {
    // The third line has no equals sign, which makes it the faulty one; the entry before it must
    // still be read.
    dir_.write("Orvel.ini", "[OrvelPM]\nCfgFile = \"a.cfg\"\nMüll\n");
    test::ScriptedDialogs dialogs;
    AppContext context;
    OpenSettingsProfile(context, path_);
    ReadFileSettings(context);
    EXPECT_EQ(context.configuration.fileName, "a.cfg");
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text,
              "Die Einstellungsdatei '" + path_ +
                  "' ist ab Zeile 3 fehlerhaft.\nSie wird gelesen, soweit es geht, und vor dem "
                  "nächsten Speichern als '" +
                  path_ + ".bad' aufbewahrt.");
    EXPECT_EQ(dialogs.boxes()[0].title, "Orvel");
    // Saving first keeps the damaged file under the .bad name, and does so without a second box.
    EXPECT_EQ(SaveSettings(context), NO_ERROR);
    EXPECT_TRUE(fs::exists(path_ + ".bad"));
    EXPECT_EQ(dialogs.boxes().size(), 1u);
}

TEST_F(SettingsTest, SafeWritesAreOffUntilChosenAndEachIsKeptOnItsOwn) {
    AppContext context;
    OpenSettingsProfile(context, path_);
    EXPECT_EQ(ReadSafeWriteSettings(context), SafeWriteSettings{});
    for (const SafeWriteSettings chosen :
         {SafeWriteSettings{true, false}, SafeWriteSettings{false, true},
          SafeWriteSettings{true, true}}) {
        // Switching on each safeguard alone shows that the two entries are neither shared nor
        // swapped.
        ASSERT_EQ(SaveSafeWriteSettings(context, chosen), NO_ERROR);
        AppContext next;
        OpenSettingsProfile(next, path_);
        EXPECT_EQ(ReadSafeWriteSettings(next), chosen);
    }
    // Only the value 1 switches a safeguard on; anything else a hand left there does not.
    context.frame.profile->writeData("OrvelPM", "SicherungVorSchreiben",
                                     std::array{std::uint8_t{2}});
    // Both safeguards were left on by the last round of the loop, so these writes must turn them
    // off: the first by a wrong value, this one by a wrong length although its first byte is 1.
    context.frame.profile->writeData("OrvelPM", "PruefungNachSchreiben",
                                     std::array{std::uint8_t{1}, std::uint8_t{0}});
    EXPECT_EQ(ReadSafeWriteSettings(context), SafeWriteSettings{});
}

TEST(WriteMarkerWarning, NamesTheDataJoinedAsASentence) {
    const std::string head = "Achtung! Die letzte Datenübertragung zur Anlage wurde nicht "
                             "erfolgreich abgeschlossen\nEs ist möglich, daß die ";
    const std::string tail = " in der Anlage fehlerhaft sind. Sie sollten dies jetzt überprüfen.\n"
                             "Sollen die entsprechenden Daten jetzt geladen werden?";
    EXPECT_EQ(WriteMarkerWarningText(false, false, false), "");
    EXPECT_EQ(WriteMarkerWarningText(false, true, false),
              head + "Kurzwahl mit Nah- und Sperrnummern" + tail);
    // The arguments stand for configuration, speed dial and subscribers in that order. Two names
    // are joined by "und"; with three, a comma separates the first two.
    EXPECT_EQ(WriteMarkerWarningText(true, false, true),
              head + "Konfiguration und Teilnehmerdaten" + tail);
    EXPECT_EQ(WriteMarkerWarningText(true, true, true),
              head + "Konfiguration, Kurzwahl mit Nah- und Sperrnummern und Teilnehmerdaten" +
                  tail);
}

TEST(LogoDisplayTime, UnsignedDecimalOfAtMostSevenCharacters) {
    // "-1" wraps around to the largest 32-bit value, the eighth character of "12345678" is dropped
    // before conversion, and "25x" stops at the first character that is no digit. Text without
    // leading digits gives 0.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"", 0},     {"0", 0},   {"3000", 3000}, {"-1", 0xFFFFFFFFu}, {"12345678", 1234567},
        {"25x", 25}, {"abc", 0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseLogoDisplayTime(text), value) << text;
}

} // namespace
} // namespace orvel
