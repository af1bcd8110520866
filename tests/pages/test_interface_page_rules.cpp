/*
 * Checks the rules of the serial interface page: the combo box items, the packing of the choices
 * into the two bytes of a PortConfig, and the texts about access to a device. An index chosen in a
 * box is shifted into its own bits and read back from them, with the other bits kept. The device
 * texts are built from an error code and a SerialDeviceHolder filled in by hand, so no real port
 * or lock file is needed.
 */
#include "pages/InterfacePageRules.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace orvel {
namespace {

TEST(InterfacePage, ItemsOfTheComboBoxes) {
    EXPECT_EQ(PortFieldItems(PortField::Com).front(), "COM1");
    EXPECT_EQ(PortFieldItems(PortField::Com).back(), "COM9");
    EXPECT_EQ(PortFieldItems(PortField::StopBits), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(PortFieldItems(PortField::Parity),
              (std::vector<std::string>{"keine", "Odd", "Even", "Mark", "Space"}));
    const std::vector<std::string> rates = PortFieldItems(PortField::Rate);
    ASSERT_EQ(rates.size(), 15u);
    EXPECT_EQ(rates.front(), "110");
    EXPECT_EQ(rates.back(), "57600");
}

TEST(InterfacePage, AChoiceChangesOnlyItsBits) {
    // COM1 at 4800 bit/s, even parity, two stop bits, DTR on.
    const PortConfig config{{0x80, 0xCA}};
    EXPECT_EQ(PortFieldIndex(config, PortField::Com), 0);
    EXPECT_EQ(PortFieldIndex(config, PortField::StopBits), 1);
    EXPECT_EQ(PortFieldIndex(config, PortField::Parity), 2);
    EXPECT_EQ(PortFieldIndex(config, PortField::Rate), 9);

    struct Row {
        PortField field;
        int index;
        std::array<std::uint8_t, 2> bytes;
    };
    // Each row starts again from the same constant config, since StorePortField returns a changed
    // copy. Rate index 11 is 1011, which turns 0xCA into 0xDA.
    const Row rows[] = {
        {PortField::Com, 8, {0x88, 0xCA}},
        {PortField::StopBits, 0, {0x00, 0xCA}},
        {PortField::Parity, 4, {0x80, 0xCC}},
        {PortField::Rate, 11, {0x80, 0xDA}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.field));
        EXPECT_EQ(StorePortField(config, row.field, row.index).bytes, row.bytes);
    }
    // "Even" in the charge column keeps its bit rate and DTR.
    const PortConfig charge{{0x01, 0xD8}};
    EXPECT_EQ(StorePortField(charge, PortField::Parity, 2).bytes,
              (std::array<std::uint8_t, 2>{0x01, 0xDA}));
}

TEST(InterfacePage, SharedSettingChangesItsBitsInOneStep) {
    SharedPortConfig shared;
    shared.store(PortConfig{{0x80, 0xCA}});
    const PortFieldBits parity = PortFieldPlace(PortField::Parity);
    // The value is passed already in its place within the byte. Clearing the parity bits takes
    // 0xCA to 0xC8.
    shared.setBits(parity.byte, parity.mask, 0);
    EXPECT_EQ(shared.load().bytes, (std::array<std::uint8_t, 2>{0x80, 0xC8}));
    // Works on the result of the step above: the port changes to 2 while bit 7 of the first byte
    // and the cleared parity remain.
    shared.setBits(0, PortConfig::kPortMask, 2);
    EXPECT_EQ(shared.load().bytes, (std::array<std::uint8_t, 2>{0x82, 0xC8}));
}

TEST(InterfacePage, TheDeviceKeyAndTheHintForAMissingRight) {
    EXPECT_EQ(ComDeviceKey(3), "ComDevice3");
    const std::string hint = DeviceAccessHint(ERROR_ACCESS_DENIED, "/dev/ttyUSB0", "dialout");
    EXPECT_EQ(hint, "Keine Berechtigung für /dev/ttyUSB0. Das Gerät gehört der Gruppe 'dialout'. "
                    "Wer die Schnittstelle benutzen will, muss Mitglied dieser Gruppe sein (unter "
                    "Debian: dialout; z.B. \"sudo adduser $USER dialout\", danach neu anmelden).");
    // The hint is given for a denied access alone. Success and a missing device yield an empty
    // text, as joining a group would not help there.
    EXPECT_EQ(DeviceAccessHint(NO_ERROR, "/dev/ttyUSB0", "dialout"), "");
    EXPECT_EQ(DeviceAccessHint(ERROR_FILE_NOT_FOUND, "/dev/ttyUSB9", ""), "");
}

TEST(InterfacePage, WhatHoldsTheDevice) {
    // Neither 0 nor -1 can mean "none" here, as both are cases of their own: a lock file without a
    // usable process number, and a file lock whose holder is unknown.
    constexpr pid_t kNone = -2;
    const pid_t self = ::getpid();
    const std::string file = "/run/lock/LCK..ttyS0";
    struct Case {
        pid_t lockPid; // kNone: no lock file
        bool alive;
        pid_t lockingPid; // kNone: no file lock
        std::string text;
    };
    // Whether the process lives is taken from the holder and not looked up, so 4711 need not
    // exist. A dead owner makes the lock file stale rather than the device busy, and our own lock
    // is not reported.
    const Case cases[] = {
        {kNone, false, kNone, ""},
        {4711, true, kNone, "Belegt vom Prozess 4711 (Sperrdatei " + file + ")."},
        {kNone, false, 4711, "Belegt vom Prozess 4711 (Dateisperre)."},
        {kNone, false, -1, "Belegt von einem Programm (Dateisperre)."},
        {4711, false, kNone,
         "Verwaiste Sperrdatei " + file +
             " (der Prozess 4711 läuft nicht mehr); sie wird beim Öffnen übernommen."},
        {0, false, kNone, "Verwaiste Sperrdatei " + file + "; sie wird beim Öffnen übernommen."},
        {self, true, self, ""},
    };
    for (const Case& c : cases) {
        SerialDeviceHolder holder;
        if (c.lockPid != kNone)
            holder.lockFile = SerialLockOwner{file, c.lockPid, c.alive};
        if (c.lockingPid != kNone)
            holder.lockingPid = c.lockingPid;
        EXPECT_EQ(DeviceHolderText(holder), c.text);
    }
}

TEST(InterfacePage, TheDeviceListsNote) {
    SerialDeviceHolder free;
    SerialDeviceHolder held;
    // Any number other than our own will do; the process need not exist.
    held.lockingPid = ::getpid() + 1;
    SerialDeviceHolder ours;
    ours.lockFile = SerialLockOwner{"/run/lock/LCK..ttyS0", ::getpid(), true};
    SerialDeviceHolder stale;
    stale.lockFile = SerialLockOwner{"/run/lock/LCK..ttyS0", 4711, false};
    struct Case {
        ApiRet access;
        // A reference, so the holders above have to outlive the table.
        const SerialDeviceHolder& holder;
        const char* note;
    };
    // The note names a missing right first and then the holder. A stale lock file gives no note,
    // because opening the device takes it over.
    const Case cases[] = {
        {NO_ERROR, free, ""},       {ERROR_ACCESS_DENIED, free, "kein Zugriff"},
        {NO_ERROR, held, "belegt"}, {ERROR_ACCESS_DENIED, held, "kein Zugriff, belegt"},
        {NO_ERROR, ours, ""},       {NO_ERROR, stale, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceListNote(c.access, c.holder), c.note);
}

} // namespace
} // namespace orvel
