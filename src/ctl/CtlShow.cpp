/*
 * Turns the bytes of a configuration, speed dial or subscriber data file into indented German
 * text, and runs the show command that prints it. ReadDataFile checks a file's size and reads it,
 * DescribeDataFile picks the matching describer by that size, and the describers add their lines
 * to a Text buffer, which makes each line valid UTF-8 before it is returned as one string.
 * Subscriber data can be shown together with a configuration, which then decides which records
 * count as subscribers. Failures are reported through the session at the point where they are
 * found, so callers only pass on an empty result or an exit code.
 */
#include "ctl/CtlShow.h"

#include "ctl/CtlCommand.h"
#include "ctl/CtlSession.h"
#include "platform/Cp850.h"
#include "platform/Errors.h"
#include "platform/File.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <vector>

namespace orvel {
namespace {

// Indexed by the numeric value of the exchange type, so the order matters; DescribeConfiguration
// prints a type beyond the end of the table in hexadecimal.
constexpr const char* kModelNames[] = {"VIZIVUV 180", "VIZIVUV 181", "VIZIVUV 182"};
// B has to stay last: the loops over this table leave with break when they reach B without a
// networked configuration.
constexpr Exchange kExchanges[] = {Exchange::A, Exchange::B};

/// Length of the well-formed UTF-8 sequence at text[at], 0 when none starts there.
std::size_t utf8SequenceAt(std::string_view text, std::size_t at) {
    // Plain char may be signed, and a byte such as 0xC3 would then be negative and miss the range
    // comparisons below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The first byte is read without a check, so at must lie inside text; the loop in shownText
    // guarantees that.
    const unsigned char lead = byte(at);
    // The whole ASCII range counts as one-byte characters, control bytes included, so these bytes
    // pass through shownText unchanged.
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // The bounds for the second byte. Most leads allow the full continuation range 0x80 to 0xBF; a
    // few narrow it below.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only encode ASCII characters in an overlong
    // form, which UTF-8 forbids.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After 0xE0 a second byte under 0xA0 would be an overlong form of a shorter sequence.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        // After 0xED a second byte above 0x9F would give a surrogate, U+D800 to U+DFFF, which is
        // no character of its own.
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After 0xF0 a second byte under 0x90 would encode a value below U+10000, which fits in
        // three bytes.
        low = lead == 0xF0 ? 0x90 : 0x80;
        // After 0xF4 a second byte above 0x8F would go past U+10FFFF, the end of Unicode.
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // Reached for continuation bytes 0x80 to 0xBF standing alone, for 0xC0 and 0xC1, and for
        // 0xF5 to 0xFF.
        return 0;
    }
    // The length test has to come first, since it keeps byte(at + 1) from reading past the end. A
    // lone 0xC3 as the last byte gives at + 2 > size and so 0.
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    // The third and fourth bytes have no special limits. For a two-byte sequence the loop does not
    // run.
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    }
    return length;
}

/// The names come as UTF-8, the number fields as the image holds them: digits, or in a damaged
/// file any byte. A byte that starts no UTF-8 character is shown as its code page 850 character,
/// so that standard output stays UTF-8.
std::string shownText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    // Each pass moves on by at least one byte, so the loop ends for any input. The bytes 0x61 0x84
    // 0x62 give "a", then the code page 850 character for 0x84, "ä", because 0x84 cannot start a
    // sequence, then "b".
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t length = utf8SequenceAt(text, at)) {
            shown.append(text, at, length);
            at += length;
        } else {
            shown += cp850ToUtf8(text.substr(at, 1));
            ++at;
        }
    }
    return shown;
}

// Collects the output of one description. The describe functions share one instance by reference,
// so the order of their calls is the order of the text.
class Text {
public:
    // Each indent step is two spaces. The conversion to UTF-8 happens here for the whole line, so
    // describers may join names and raw number fields freely. indent must not be negative, as the
    // cast would make it a huge length.
    void line(int indent, const std::string& text) {
        text_ += std::string(static_cast<std::size_t>(indent) * 2, ' ') + shownText(text) + '\n';
    }
    void blank() { text_ += '\n'; }
    // Moves the text out, so it has to be the last use of the object.
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

// A byte takes four characters, for example 10 becomes 0x0A; the buffer leaves room for the
// terminating zero.
std::string hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::string twoDigits(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02u", value);
    return text;
}

std::string exchangeName(Exchange exchange) {
    return std::string("Anlage ") + ExchangeLetter(exchange);
}

std::string yesNo(bool on) {
    return on ? "ja" : "nein";
}

// The switch has no default: None and a value without a case of its own both leave it and reach
// the last return. The same holds for portUseText.
std::string operatingModeText(OperatingMode mode) {
    switch (mode) {
    case OperatingMode::Single:
        return "Einzelanlage";
    case OperatingMode::SubExchangeNear:
        return "Unteranlage nah";
    case OperatingMode::SubExchangeFar:
        return "Unteranlage fern";
    case OperatingMode::Networked:
        return "vernetzte Anlage (A und B)";
    case OperatingMode::None:
        break;
    }
    return "keine gewählt";
}

std::string portUseText(PortUse use) {
    switch (use) {
    case PortUse::Internal:
        return "intern";
    case PortUse::External:
        return "extern";
    case PortUse::Networked:
        return "Vernetzung";
    case PortUse::None:
        break;
    }
    return "ohne Verwendung";
}

// The place a subscriber index stands for on the exchange.
std::string slotName(SubscriberIndex k) {
    // Analog places come first in the index and are counted from 1 in the text, so index 0 is "a/b
    // 1".
    if (k < kAnalogCount)
        return "a/b " + std::to_string(k + 1);
    // The arithmetic needs the two door intercom indices to be consecutive: the first gives 1, the
    // next gives 2.
    if (k == kDoorIntercom1 || k == kDoorIntercom2)
        return "TFE " + std::to_string(k - kDoorIntercom1 + 1);
    // What is left is taken to be on port 2 or 3, with the group of port 3 starting at its group
    // call index.
    const unsigned port = k < kPort3GroupCall ? 2 : 3;
    const SubscriberIndex first = port == 2 ? kPort2GroupCall : kPort3GroupCall;
    if (k == first)
        return "Port " + std::to_string(port) + " Sammelruf";
    // The group call holds the first index of each port's group, so the difference starts at 1:
    // kPort2GroupCall + 3 is "Port 2 S0 3".
    return "Port " + std::to_string(port) + " S0 " + std::to_string(k - first);
}

// Subscribers are known by their internal numbers; a slot without one by its place.
std::string subscriberName(const ConstCfgImage& cfg, Exchange exchange, SubscriberIndex k) {
    const std::string number = cfg.numberPlan(exchange).internalNumber(k);
    return number.empty() ? "(" + slotName(k) + ")" : number;
}

// Lists the subscribers whose bit is set, in index order. The names come from the number plan of
// exchange, so it must be the exchange whose subscribers the mask selects, which need not be the
// one that holds the mask. An empty mask gives "-", so that a line never ends without a value.
std::string maskText(const ConstCfgImage& cfg, Exchange exchange, std::uint32_t mask) {
    std::string text;
    for (SubscriberIndex k = 0; k < kSubscriberCount; ++k) {
        if (MaskHas(mask, k))
            text += (text.empty() ? "" : " ") + subscriberName(cfg, exchange, k);
    }
    return text.empty() ? "-" : text;
}

Exchange other(Exchange exchange) {
    return exchange == Exchange::A ? Exchange::B : Exchange::A;
}

void describePorts(Text& out, const ConstCfgImage& cfg, Exchange exchange) {
    const bool networked = cfg.networked();
    for (unsigned port = 1; port <= kPortsPerExchange; ++port) {
        // A port the exchange does not have is left out, while one that exists without being set
        // up still gets a line below.
        if (!cfg.hasPort(exchange, port))
            continue;
        const ConstPortRecord record = cfg.port(exchange, port);
        std::string text = "Port " + std::to_string(port) + ": ";
        if (!record.configured()) {
            out.line(1, text + "nicht konfiguriert");
            continue;
        }
        text += portUseText(record.use());
        if (record.use() == PortUse::External)
            text += record.lineType() == LineType::PointToMultipoint ? ", Mehrgeräteanschluß"
                                                                     : ", Anlagenanschluß";
        out.line(1, text);
        if (!record.ownNumber().empty())
            out.line(2, "eigene Nummer: " + record.ownNumber());
        // The slot number is printed rather than a running count, so gaps stay visible: with slots
        // 0 and 2 filled the lines read MSN 0 and MSN 2.
        for (std::size_t i = 0; i < kMsnCount; ++i) {
            if (record.msn(i).empty())
                continue;
            // The two masks select subscribers of A and of B whichever exchange the port belongs
            // to, hence the fixed Exchange::A here and Exchange::B below.
            std::string msn = "MSN " + std::to_string(i) + ": " + record.msn(i) + " -> " +
                              maskText(cfg, Exchange::A, record.msnMaskA(i));
            // The part for B appears only when it has something to tell; the part for A is always
            // written, as "-" if its mask is empty.
            if (networked && record.msnMaskB(i) != 0)
                msn += " / B: " + maskText(cfg, Exchange::B, record.msnMaskB(i));
            out.line(2, msn);
        }
    }
}

// Writes one line per subscriber with an internal number. Permissions and charge settings are
// separate blocks of the same exchange, and both are looked up with the same index k.
void describeSubscriberSettings(Text& out, const ConstCfgImage& cfg, Exchange exchange) {
    const ConstPermissionBlock permissions = cfg.permissions(exchange);
    const ConstChargeSettingsBlock charges = cfg.chargeSettings(exchange);
    out.line(1, "Teilnehmer:");
    for (SubscriberIndex k = 0; k < kSubscriberCount; ++k) {
        const std::string number = cfg.numberPlan(exchange).internalNumber(k);
        if (number.empty())
            continue;
        // The class comes from the file and may be out of range in a damaged one, so it is
        // compared with the table size before it is used as an index.
        const auto externalClass = static_cast<std::size_t>(permissions.externalClass(k));
        std::string text = number + "  " + slotName(k) + "  Amt ";
        text += externalClass < kExternalClassLetters.size() ? kExternalClassLetters[externalClass]
                                                             : '?';
        // The terminal type is shown for analog places alone.
        if (k < kAnalogCount) {
            const auto terminal = static_cast<std::size_t>(permissions.terminalType(k));
            text += "  Endgerät ";
            text += terminal < kTerminalTypeLetters.size() ? kTerminalTypeLetters[terminal] : '?';
        }
        if (MaskHas(permissions.masterMask(), k))
            text += "  Master";
        if (MaskHas(permissions.intrusionProtectMask(), k))
            text += "  Aufschaltschutz";
        if (MaskHas(permissions.intrusionMask(), k))
            text += "  Aufschalten";
        text += "  Faktor " + std::to_string(charges.factor(k));
        if (MaskHas(charges.printMask(), k))
            text += "  Druck";
        // Any other style adds nothing, so a missing remark means that neither the full nor the
        // short form is set.
        if (charges.numberStyle(k) == NumberStyle::Full)
            text += "  Zielnummer voll";
        else if (charges.numberStyle(k) == NumberStyle::Short)
            text += "  Zielnummer gekürzt";
        if (MaskHas(charges.chargeInfoMask(), k))
            text += "  Gebühreninfo";
        out.line(2, text);
    }
}

void describeDistribution(Text& out, const ConstCfgImage& cfg, Exchange exchange) {
    struct Feature {
        DistributionFeature feature;
        const char* name;
    };
    // The table gives both the names and the order of the lines.
    static constexpr Feature kFeatures[] = {
        {DistributionFeature::CallVariant1, "AVA 1"},
        {DistributionFeature::CallVariant2, "AVA 2"},
        {DistributionFeature::DoorIntercom1, "TFE 1"},
        {DistributionFeature::DoorIntercom2, "TFE 2"},
        {DistributionFeature::ForwardingStep, "RWS"},
    };
    const ConstDistributionBlock block = cfg.distribution(exchange);
    out.line(1, "Rufverteilung:");
    for (const Feature& feature : kFeatures) {
        std::string text = std::string(feature.name) + ": " +
                           maskText(cfg, exchange, block.ownMask(feature.feature));
        // Bits of the other mask count subscribers of the other exchange, so its number plan has
        // to be used. In the section for A the added part starts with " / B: ".
        if (cfg.networked())
            text += " / " + std::string(1, ExchangeLetter(other(exchange))) + ": " +
                    maskText(cfg, other(exchange), block.otherMask(feature.feature));
        out.line(2, text);
    }
    for (unsigned ringer = 1; ringer <= 2; ++ringer)
        out.line(2, "Zweitwecker " + std::to_string(ringer) + ": " +
                        maskText(cfg, exchange, block.secondRingerMask(ringer)));
    out.line(2, "RWS-Zeit: " + std::to_string(block.forwardingTime()) + " s");
    // Written in the section for A alone, so a networked configuration shows it once.
    if (exchange == Exchange::A)
        out.line(2, "automatische Amtsholung: " + yesNo(block.autoLineSeizure()));
}

// Both values are printed as plain decimal numbers with no conversion here: 7 and 5 give "07:05".
std::string bcdTime(std::uint8_t hour, std::uint8_t minute) {
    return twoDigits(hour) + ":" + twoDigits(minute);
}

void describeControlContacts(Text& out, const ConstCfgImage& cfg, Exchange exchange) {
    // Indexed by the numeric value of the actor action, so the order must follow that enumeration;
    // a value past the end is shown as "?".
    static constexpr const char* kActions[] = {"schließen", "öffnen", "nicht schalten"};
    const ConstControlContactBlock block = cfg.controlContacts(exchange);
    out.line(1, "Steuerkontakte:");
    out.line(2, "Sensor aktiv: " + bcdTime(block.sensorStartHour(), block.sensorStartMinute()) +
                    " bis " + bcdTime(block.sensorEndHour(), block.sensorEndMinute()));
    for (unsigned actor = 1; actor <= 2; ++actor) {
        const auto action = static_cast<std::size_t>(block.actorAction(actor));
        out.line(2, "Aktor " + std::to_string(actor) + ": " +
                        (action < std::size(kActions) ? kActions[action] : "?") + ", Zeit " +
                        std::to_string(block.actorTime(actor)));
    }
    // The numbers that follow are listed even when the call is switched off, so stored numbers
    // remain visible.
    std::string call = "automatischer Ruf: " + std::string(block.autoCall() ? "ein" : "aus");
    for (unsigned n = 1; n <= 3; ++n) {
        if (!block.autoCallNumber(n).empty())
            call += " " + block.autoCallNumber(n);
    }
    out.line(2, call);
    if (!block.isdnSignalTextUtf8().empty())
        out.line(2, "ISDN-Text: " + block.isdnSignalTextUtf8());
}

void describeCharges(Text& out, const ConstCfgImage& cfg) {
    static constexpr const char* kOutputs[] = {"keine", "V24 Port 2", "V24 Port 1", "?"};
    // These settings are read from the block of A even when the configuration is networked, which
    // is why they get a section of their own after the exchanges.
    const ConstChargeSettingsBlock block = cfg.chargeSettings(Exchange::A);
    out.line(0, "Gebühren:");
    out.line(1, "Grundfaktor: " + std::to_string(block.baseFactor()) + " Pf");
    out.line(1, std::string("Gebührenausgabe: ") +
                    kOutputs[static_cast<std::size_t>(block.outputPort())]);
    out.line(1, "kommende Gespräche aufzeichnen: " + yesNo(block.recordIncoming()));
    out.line(1, "Gespräch aufzeichnen: " + yesNo(block.recordCall()));
    out.line(1, "Zeilen je Seite: " + std::to_string(block.linesPerPage()));
}

void describeSignalling(Text& out, const ConstCfgImage& cfg) {
    // Indexed by the numeric value of the hold music setting; a value past the end is shown as
    // "?".
    static constexpr const char* kHoldMusic[] = {"aus", "intern", "extern"};
    const ConstSignallingBlock block = cfg.signalling();
    const auto hold = static_cast<std::size_t>(block.holdMusic());
    out.line(0, "Zeichengabe:");
    out.line(1, "Text: " + block.userSignalTextUtf8());
    out.line(1, "Raumüberwachung: " + block.roomMonitorCode());
    out.line(1, "Ländervorwahl: " + block.countryCode() + "  Ortsvorwahl: " + block.areaCode());
    out.line(1, "automatische Wahl: " + block.autoDialNumber());
    out.line(1,
             std::string("Wartemusik: ") + (hold < std::size(kHoldMusic) ? kHoldMusic[hold] : "?"));
    out.line(1, "Vermitteln: " + yesNo(block.callTransfer()) +
                    "  LM über 98/99: " + yesNo(block.featureAccessByNumber()) +
                    "  Privatgespräche: " + yesNo(block.privateCalls()));
}

// A code without a case is shown in hexadecimal instead of being dropped, so an unexpected value
// in a record can still be seen.
std::string terminalCodeText(std::uint8_t code) {
    switch (code) {
    case kTerminalTelephone:
        return "Telefon";
    case kTerminalAnsweringMachine:
        return "Anrufbeantworter";
    case kTerminalFax:
        return "Fax";
    case kTerminalModem:
        return "Modem";
    case kTerminalMultifunction:
        return "Multifunktionsgerät";
    case kTerminalFourWireDoorIntercom:
        return "Türsprechstelle (4-Draht)";
    case kTerminalDoorIntercomSlot:
        return "Türsprechstelle";
    case kTerminalIsdn:
        return "ISDN";
    default:
        return hex2(code);
    }
}

// Joins the names of the set feature bits with commas in table order. With no bit set the result
// is empty, and DescribeSubscribers then leaves out the whole line.
std::string featuresText(const ConstSubscriberRecord& record) {
    struct Feature {
        std::uint8_t bit;
        const char* name;
    };
    static constexpr Feature kFeatures[] = {
        {ConstSubscriberRecord::kCallWaitingProtection, "Anklopfschutz"},
        {ConstSubscriberRecord::kIntrusionProtection, "Aufschaltschutz"},
        {ConstSubscriberRecord::kCallProtection, "Anrufschutz"},
        {ConstSubscriberRecord::kBabyCall, "Babyruf"},
        {ConstSubscriberRecord::kRoomMonitoring, "Raumüberwachung"},
        {ConstSubscriberRecord::kClir, "CLIR"},
        {ConstSubscriberRecord::kColr, "COLR"},
    };
    std::string text;
    for (const Feature& feature : kFeatures) {
        if (record.hasFeature(feature.bit))
            text += std::string(text.empty() ? "" : ", ") + feature.name;
    }
    return text;
}

} // namespace

std::string DescribeConfiguration(const ConstCfgImage& cfg) {
    Text out;
    out.line(0, "Konfiguration: " + SlotTextUtf8(cfg.bytes().first(ConstCfgImage::kHeaderSize)));
    out.line(0, "Betriebsart: " + operatingModeText(cfg.operatingMode()));
    const std::string mainNumber = cfg.numberPlan(Exchange::A).mainExchangeNumber();
    if (!mainNumber.empty())
        out.line(0, "Nummer der Hauptanlage: " + mainNumber);
    for (Exchange exchange : kExchanges) {
        // Without networking the section for B is skipped as a whole. Ending the loop is enough
        // because B is the last entry.
        if (exchange == Exchange::B && !cfg.networked())
            break;
        out.blank();
        // The type is converted to an index so that one comparison covers each value the table has
        // no name for.
        const auto type = static_cast<std::size_t>(cfg.exchangeType(exchange));
        out.line(0, exchangeName(exchange) + ": " +
                        (type < std::size(kModelNames) ? kModelNames[type] : hex2(type)));
        describePorts(out, cfg, exchange);
        describeSubscriberSettings(out, cfg, exchange);
        describeDistribution(out, cfg, exchange);
        describeControlContacts(out, cfg, exchange);
    }
    out.blank();
    describeCharges(out, cfg);
    describeSignalling(out, cfg);
    return out.take();
}

std::string DescribeSpeedDial(const ConstKwzImage& kwz) {
    Text out;
    out.line(0, "Kurzwahl: " + SlotTextUtf8(kwz.bytes().first(ConstKwzImage::kHeaderSize)));
    for (std::size_t n = 0; n < kSpeedDialCount; ++n) {
        // The number decides whether an entry exists: a name without a number is not shown.
        if (kwz.number(n).empty())
            continue;
        // Entries are listed from 100 upwards, so entry 0 is 100 and entry 7 is 107. Skipped
        // entries do not shift the ones after them.
        std::string text = std::to_string(100 + n) + "  " + kwz.number(n);
        if (!kwz.nameUtf8(n).empty())
            text += "  " + kwz.nameUtf8(n);
        out.line(1, text);
    }
    // Takes the accessor as a parameter so that both short lists share the loop. The title is
    // printed even if no number follows. It writes into out by reference and so has to run before
    // take().
    auto list = [&out](const char* title, auto number) {
        std::string text = title;
        for (std::size_t i = 0; i < kShortListCount; ++i) {
            if (!number(i).empty())
                text += " " + number(i);
        }
        out.line(0, text);
    };
    list("Nahbereichsnummern:", [&kwz](std::size_t i) { return kwz.localAreaNumber(i); });
    list("Sperrnummern:", [&kwz](std::size_t i) { return kwz.barredNumber(i); });
    return out.take();
}

std::string DescribeSubscribers(const ConstTlnImage& tln, const ConstCfgImage* cfg) {
    Text out;
    for (Exchange exchange : kExchanges) {
        // Without a configuration nothing tells whether B is in use, so both exchanges are gone
        // through.
        if (cfg && exchange == Exchange::B && !cfg->networked())
            break;
        out.line(0, "Teilnehmerdaten " + exchangeName(exchange) + ":");
        for (SubscriberIndex k = 0; k < kSubscriberCount; ++k) {
            const ConstSubscriberRecord record = tln.record(exchange, k);
            // Internal numbers have two digits: a record without one holds no subscriber.
            const bool present = cfg ? !cfg->numberPlan(exchange).internalNumber(k).empty()
                                     : record.slotKind() != 0 && record.number() != 0;
            if (!present)
                continue;
            std::string text = "Tln " + std::to_string(record.number()) + "  " + slotName(k) +
                               "  " + terminalCodeText(record.terminalCode()) + "  " +
                               record.chargeDisplayText() + "  Klingelzeit " +
                               std::to_string(record.ringTime());
            out.line(1, text);
            if (const std::string features = featuresText(record); !features.empty())
                out.line(2, "Merkmale: " + features);
            // The time is shown only while the wake-up flag is set, so a time left in the record
            // without the flag does not appear.
            if (record.hasRingFlag(ConstSubscriberRecord::kWakeUpCall))
                out.line(2, "Weckruf: " + twoDigits(record.wakeHour()) + ":" +
                                twoDigits(record.wakeMinute()));
            if (!record.forwardBusy().empty())
                out.line(2, "Umleitung bei besetzt: " + record.forwardBusy());
            if (!record.forwardNumber().empty())
                out.line(2, "Umleitung: " + record.forwardNumber());
        }
    }
    return out.take();
}

std::optional<std::string> DescribeDataFile(std::span<const std::uint8_t> content,
                                            const ConstCfgImage* cfg) {
    // The size is the only mark of the file type, so the three sizes must stay different; equal
    // case labels would not compile. cfg matters for subscriber data alone.
    switch (content.size()) {
    case kCfgImageSize:
        return DescribeConfiguration(ConstCfgImage(content));
    case kKwzImageSize:
        return DescribeSpeedDial(ConstKwzImage(content));
    case kTlnImageSize:
        return DescribeSubscribers(ConstTlnImage(content), cfg);
    default:
        return std::nullopt;
    }
}

std::optional<std::vector<std::uint8_t>> ReadDataFile(CtlSession& session, const std::string& name,
                                                      std::initializer_list<std::uint32_t> sizes,
                                                      const std::string& wrongSize) {
    // Asked first so that a directory gets a message of its own instead of a size or read error.
    if (isDirectory(name)) {
        session.fail("'" + name + "' ist keine Datei");
        return std::nullopt;
    }
    std::uint64_t size = 0;
    ApiRet rc = fileSize(name, size);
    std::vector<std::uint8_t> content;
    if (rc == NO_ERROR) {
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) {
            session.fail(wrongSize);
            return std::nullopt;
        }
        // Skipped when the size could not be found out, so that rc keeps the first error for the
        // message below.
        rc = readWholeFile(name, content, size);
    }
    // The image classes are chosen by size, so a shorter content must not be passed on as a
    // success.
    if (rc == NO_ERROR && content.size() != size)
        rc = ERROR_READ_FAULT; // it shrank while being read
    // Failures of the size query, of the read and of the length check all meet here and give one
    // message with the system's text for rc.
    if (rc != NO_ERROR) {
        std::string reason;
        getSystemMessage(rc, {}, reason);
        session.fail("'" + name + "' kann nicht gelesen werden: " + reason);
        return std::nullopt;
    }
    return content;
}

namespace {

constexpr std::string_view kSubscribersTitle = "Teilnehmerdaten";

int show(CtlSession& session, const CtlArguments& arguments) {
    // The operand is taken without a check, so the command must not be started without one.
    const std::string& name = arguments.operands[0];
    const auto content = ReadDataFile(session, name, {kCfgImageSize, kKwzImageSize, kTlnImageSize},
                                      "Die Datei '" + name + "' hat eine unbekannte Länge.");
    if (!content)
        return CTL_EXIT_FAILED;
    // Subscriber records are told apart by the configuration that numbers them.
    std::optional<std::vector<std::uint8_t>> configuration;
    // False means that the option was given but its file could not be used, and the reason has
    // been shown already. Without the option the call succeeds and leaves configuration empty.
    if (!ReadConfigurationOption(session, arguments, configuration))
        return CTL_EXIT_FAILED;
    // Only subscriber data depend on the configuration; for the other two kinds the missing option
    // makes no difference and no box is shown.
    if (!configuration && content->size() == kTlnImageSize) {
        RyMessageBox(session.window(),
                     "Ohne --config DATEI.cfg ist nicht bekannt, welche Datensätze zu Teilnehmern "
                     "der Anlage gehören: gezeigt wird jeder Datensatz mit einer Teilnehmernummer.",
                     kSubscribersTitle, 0, MB_OK | MB_WARNING);
    }
    // Declared after configuration, whose bytes it is built on, so it is destroyed before them.
    std::optional<ConstCfgImage> cfg;
    if (configuration)
        cfg.emplace(std::span<const std::uint8_t>(*configuration));
    // The result can be dereferenced because ReadDataFile accepted only the three sizes
    // DescribeDataFile knows. A size added to the list above needs a case there too, or this would
    // access an empty optional.
    session.out(*DescribeDataFile(*content, cfg ? &*cfg : nullptr));
    return CTL_EXIT_OK;
}

} // namespace

void RegisterShowCommand(CtlRegistry& registry) {
    registry.add({{"show"}, "show DATEI [--config DATEI.cfg]", {"--config"}, {}, 1, show});
}

bool ReadConfigurationOption(CtlSession& session, const CtlArguments& arguments,
                             std::optional<std::vector<std::uint8_t>>& configuration) {
    const std::string* name = arguments.option("--config");
    if (!name)
        return true;
    // Only the configuration size is accepted, so a speed dial or subscriber file named by mistake
    // ends with this message instead of being decoded as a configuration.
    configuration = ReadDataFile(session, *name, {kCfgImageSize},
                                 "'" + *name + "' ist keine Konfigurationsdatei");
    return configuration.has_value();
}

} // namespace orvel
