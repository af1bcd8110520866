/*
 * Describes the data images of the three kinds as lists of named text fields, each with table,
 * key, place in the image, kind, label and, where one exists, a value rule. cfgFields(),
 * kwzFields() and tlnFields() fill a list through TableBuilder, which adds a block's base to
 * relative offsets. TextFieldsOf() builds the lists once and hands out references to them;
 * CoveredBits() derives from them which bits of an image have a field. The rows of the rule tables
 * are addressed by index, so their order and the order of the keys here must be changed together.
 */
#include "textform/TextFields.h"

#include "data/CfgImage.h"
#include "data/KwzImage.h"
#include "data/TlnImage.h"

#include <utility>

namespace orvel {
namespace {

using namespace value_rules;

// Fixes the order in which the exchanges' fields enter the lists: all of A before B.
constexpr Exchange kExchanges[] = {Exchange::A, Exchange::B};

// Makes a label that leads to the program's page, such as: Seite "Amt": followed by the field's
// name.
std::string page(std::string_view title, std::string_view field) {
    return "Seite \"" + std::string(title) + "\": " + std::string(field);
}

// Puts n in place of the first "%u" of a rule's name, so "MSN %u" with 3 becomes "MSN 3". A name
// without the mark comes back unchanged.
std::string numbered(std::string_view name, std::size_t n) {
    std::string text(name);
    if (const auto at = text.find("%u"); at != std::string::npos)
        text.replace(at, 2, std::to_string(n));
    return text;
}

/// Adds the fields of one table, at offsets relative to the block the table describes.
class TableBuilder {
public:
    TableBuilder(std::vector<TextField>& out, std::string table, std::size_t base)
        : out_(out)
        , table_(std::move(table))
        , base_(base) {}

    // This and the following methods return a reference to the new field, so that a caller can set
    // further members. It points into the vector and is good only until the next field is added,
    // which may move the elements.
    TextField& text(std::string key, std::size_t offset, std::size_t size, std::string label,
                    std::optional<FieldRule> rule = std::nullopt) {
        return add(std::move(key), offset, size, TextFieldKind::Text, std::move(label), rule);
    }
    TextField& number(std::string key, std::size_t offset, std::size_t size, std::string label,
                      std::optional<FieldRule> rule = std::nullopt) {
        return add(std::move(key), offset, size, TextFieldKind::Unsigned, std::move(label), rule);
    }
    // The size is fixed: a mask takes four bytes.
    TextField& mask(std::string key, std::size_t offset, std::string label,
                    std::optional<FieldRule> rule = std::nullopt) {
        return add(std::move(key), offset, 4, TextFieldKind::Mask, std::move(label), rule);
    }
    // A choice lies in one byte, under bits, which lets several fields share that byte. The list
    // is kept as given, including empty strings, which hold their places for values without a
    // name.
    TextField& choice(std::string key, std::size_t offset, std::uint8_t bits,
                      std::vector<std::string> choices, std::string label,
                      std::optional<FieldRule> rule = std::nullopt) {
        TextField& field =
            add(std::move(key), offset, 1, TextFieldKind::Choice, std::move(label), rule);
        field.bits = bits;
        field.choices = std::move(choices);
        return field;
    }
    // A yes/no field in one byte. With 0xFF the flag owns the whole byte and its on value is 1;
    // with a smaller mask the on value is the mask itself, so bits 0x20 gives 0x20. A caller whose
    // on value is neither has to overwrite onValue.
    TextField& flag(std::string key, std::size_t offset, std::uint8_t bits, std::string label,
                    std::optional<FieldRule> rule = std::nullopt) {
        TextField& field =
            add(std::move(key), offset, 1, TextFieldKind::Flag, std::move(label), rule);
        field.bits = bits;
        field.onValue = bits == 0xFF ? std::uint8_t{1} : bits;
        return field;
    }
    // A one-byte BCD number. noValue is the byte that stands for an unset value, and it differs
    // between the tables. Unlike in the other methods the rule is required.
    TextField& bcd(std::string key, std::size_t offset, int noValue, std::string label,
                   const FieldRule& rule) {
        TextField& field =
            add(std::move(key), offset, 1, TextFieldKind::Bcd, std::move(label), rule);
        field.noValue = noValue;
        return field;
    }

private:
    // The single place where a field is made. Members not set here keep their defaults until the
    // calling method fills them in.
    TextField& add(std::string key, std::size_t offset, std::size_t size, TextFieldKind kind,
                   std::string label, std::optional<FieldRule> rule) {
        TextField field;
        field.table = table_;
        field.key = std::move(key);
        // From here on the offset counts from the start of the image, no longer from the block.
        field.offset = base_ + offset;
        field.size = size;
        field.kind = kind;
        field.label = std::move(label);
        field.rule = rule;
        out_.push_back(std::move(field));
        return out_.back();
    }

    // The list belongs to the caller and must outlive the builder; several builders append to the
    // same one in turn.
    std::vector<TextField>& out_;
    std::string table_;
    // Start of the block within the image, or 0 when the caller passes offsets that are already
    // absolute.
    std::size_t base_;
};

// Prefix of the table names that belong to one exchange. Both the configuration and the subscriber
// list use it, so a table name is only meaningful together with its kind.
std::string exchangeTable(Exchange exchange) {
    return std::string("anlage.") + ExchangeLetter(exchange);
}

std::string exchangeName(Exchange exchange) {
    return std::string("Anlage ") + ExchangeLetter(exchange);
}

// The enum's value is the index into the per-exchange offset arrays of ConstCfgImage, so those
// arrays have to follow the order of the enum.
std::size_t at(Exchange exchange) {
    return static_cast<std::size_t>(exchange);
}

/// A rule of a row, for its element i (the name only changes).
FieldRule element(const FieldRule& rule) {
    FieldRule one = rule;
    one.count = 1;
    return one;
}

} // namespace

// Turns a subscriber index into the name of its connection. The comparisons run upward through the
// ranges: analog, door intercoms, port 2, port 3. Index 0 is "a/b 1" and kDoorIntercom1 is "TFE
// 1". The upper end is not checked, so k must be below kSubscriberCount.
std::string SubscriberSlotName(SubscriberIndex k) {
    if (k < kAnalogCount)
        return "a/b " + std::to_string(k + 1);
    if (k < kPort2GroupCall)
        return "TFE " + std::to_string(k - kDoorIntercom1 + 1);
    const unsigned port = k < kPort3GroupCall ? 2 : 3;
    // Each S0 port's range begins with its group call, and the places after it count from 1:
    // kPort2GroupCall + 1 is "Port 2 S0 1".
    const SubscriberIndex first = port == 2 ? kPort2GroupCall : kPort3GroupCall;
    if (k == first)
        return "Port " + std::to_string(port) + " Sammelruf";
    return "Port " + std::to_string(port) + " S0 " + std::to_string(k - first);
}

namespace {

std::string slotName(SubscriberIndex k) {
    return SubscriberSlotName(k);
}

// Adds the port records of one exchange. Ports are numbered from 1 but stored from 0, so port 2
// starts one record size after the first record.
void addPorts(std::vector<TextField>& out, Exchange exchange) {
    const std::string letter(1, ExchangeLetter(exchange));
    for (unsigned port = 1; port <= kPortsPerExchange; ++port) {
        const std::string title = exchangeName(exchange) + " Port " + std::to_string(port);
        TableBuilder t(out, exchangeTable(exchange) + ".port." + std::to_string(port),
                       ConstCfgImage::kPortRecords[at(exchange)] +
                           ConstCfgImage::kPortRecordSize * (port - 1));
        // The first port of exchange A has a rule of its own for the connection type; the others
        // share kPortFlags.
        const bool first = exchange == Exchange::A && port == 1;
        // The connection type and the two flags after it share the byte at kFlags, each under its
        // own mask. Writing one of them must leave the bits of the others alone.
        t.choice("anschluss", ConstPortRecord::kFlags, ConstPortRecord::kUseMask,
                 {"keiner", "intern", "extern", "Vernetzung"}, page(title, "Anschlußart"),
                 first ? kFirstPortFlags : kPortFlags);
        t.flag("mehrgeraeteanschluss", ConstPortRecord::kFlags, ConstPortRecord::kLineTypeBit,
               page(title, "Mehrgeräteanschluß (sonst Anlagenanschluß)"));
        // Configured is a certain pattern within the mask, so the on value that flag() derives
        // from the mask is replaced at once, while the reference still holds.
        t.flag("konfiguriert", ConstPortRecord::kFlags, ConstPortRecord::kConfiguredMask,
               page(title, "konfiguriert"))
            .onValue = ConstPortRecord::kConfiguredValue;
        t.text("eigene_rufnummer", ConstPortRecord::kOwnNumber, ConstPortRecord::kOwnNumberSize,
               page(title, "eigene Rufnummer"), kPortNumbers[0]);
        // MSNs count from 0 in key and label, unlike ports, so msn_0 is the first one.
        for (std::size_t i = 0; i < kMsnCount; ++i)
            t.text("msn_" + std::to_string(i),
                   ConstPortRecord::kMsn + ConstPortRecord::kMsnSize * i, ConstPortRecord::kMsnSize,
                   page(title, numbered(kPortNumbers[1].name, i)), element(kPortNumbers[1]));
        for (std::size_t i = 0; i < kMsnCount; ++i) {
            // An assignment entry holds two masks, the subscribers of exchange A at its start and
            // those of B at kMsnMaskB. Both are offered for each MSN, whichever exchange the port
            // belongs to.
            const std::size_t entry =
                ConstPortRecord::kMsnAssignment + ConstPortRecord::kMsnAssignmentSize * i;
            t.mask("zuordnung_" + std::to_string(i), entry,
                   page("MSN", "MSN " + std::to_string(i) + ", Teilnehmer der Anlage A"),
                   element(kPortNumbers[2]));
            // Added without a rule, unlike the mask for exchange A.
            t.mask("zuordnung_b_" + std::to_string(i), entry + ConstPortRecord::kMsnMaskB,
                   page("MSN", "MSN " + std::to_string(i) + ", Teilnehmer der Anlage B"));
        }
    }
}

// Adds what the configuration holds for one exchange. Its data are spread over several blocks
// whose starts are looked up per exchange; the braces give each table its own builder named t.
void addExchange(std::vector<TextField>& out, Exchange exchange) {
    const bool a = exchange == Exchange::A;
    const std::string name = exchangeName(exchange);
    const std::string table = exchangeTable(exchange);
    const std::size_t e = at(exchange);
    const std::size_t plan = ConstCfgImage::kNumberPlan[e];
    const std::size_t permissions = ConstCfgImage::kPermissions[e];
    const std::size_t charges = ConstCfgImage::kChargeSettings[e];
    {
        // Base 0, since this table joins the exchange type with fields of the number plan; the
        // offsets passed are absolute.
        TableBuilder t(out, table, 0);
        t.choice("typ", ConstCfgImage::kExchangeType[e], 0xFF,
                 {"VIZIVUV 180", "VIZIVUV 181", "VIZIVUV 182"},
                 page("Betriebsart", "Anlagentyp " + name), kExchangeType);
        // Only exchange A's plan holds the system's mode and main-exchange number; B's hold what
        // exchange B delivered, which no rule fixes.
        t.choice("betriebsart", plan + ConstNumberPlan::kOperatingMode, 0xFF,
                 {"keine", "Einzelanlage", "Unteranlage nah", "Unteranlage fern", "vernetzt"},
                 page("Betriebsart", "Anlagenbetriebsart"),
                 a ? std::optional(kOperatingMode) : std::nullopt);
        t.text("hauptanlagenrufnummer", plan + ConstNumberPlan::kMainExchangeNumber,
               ConstNumberPlan::kMainExchangeNumberSize,
               page("Rufnummern " + std::string(1, ExchangeLetter(exchange)),
                    kMainExchangeNumber.name),
               a ? std::optional(kMainExchangeNumber) : std::nullopt);
    }
    addPorts(out, exchange);
    const std::string numbersPage = "Rufnummern " + std::string(1, ExchangeLetter(exchange));
    for (SubscriberIndex k = 0; k < kSubscriberCount; ++k) {
        // One table per subscriber, though its values lie in three blocks: number plan,
        // permissions and charges. Hence base 0 and absolute offsets. The numbers are
        // kInternalNumberSize bytes apart, the other values one byte each, so those are found at +
        // k.
        TableBuilder t(out, table + ".teilnehmer." + std::to_string(k), 0);
        t.text("rufnummer",
               plan + ConstNumberPlan::kInternalNumber + ConstNumberPlan::kInternalNumberSize * k,
               ConstNumberPlan::kInternalNumberSize, page(numbersPage, slotName(k)),
               element(kInternalNumbers));
        t.choice("externberechtigung", permissions + ConstPermissionBlock::kExternalClass + k, 0xFF,
                 {"keine", "halbamt", "ort", "nahbereich", "inland", "voll"},
                 page("Berechtigung", "Externberechtigung " + slotName(k)),
                 element(kPermissions[3]));
        // Only analog connections have a terminal type. Slot 0 alone can be a four-wire door
        // intercom and has its own rule for that; for the others the sixth place stays empty, so
        // that the list keeps its length.
        if (k < kAnalogCount)
            t.choice("endgeraet", permissions + ConstPermissionBlock::kTerminalType + k, 0xFF,
                     {"Telefon", "Anrufbeantworter", "Fax", "Modem", "Multifunktion",
                      k == 0 ? "TFE vierdraht" : ""},
                     page("Endgeräte", slotName(k)),
                     element(k == 0 ? kPermissions[4] : kPermissions[5]));
        // The charge factor has no rule.
        t.number("gebuehrenfaktor", charges + ConstChargeSettingsBlock::kFactor + k, 1,
                 page("Teilnehmer", "Faktor " + slotName(k)));
    }
    {
        // Here the fields lie in one block, so base is the block and the offsets are relative to
        // it.
        TableBuilder t(out, table + ".berechtigung", permissions);
        t.mask("master", ConstPermissionBlock::kMasterMask, page("Berechtigung", "Master"),
               kPermissions[0]);
        t.mask("aufschaltschutz", ConstPermissionBlock::kIntrusionProtectMask,
               page("Berechtigung", "Aufschaltschutz"), kPermissions[1]);
        t.mask("aufschalten", ConstPermissionBlock::kIntrusionMask,
               page("Berechtigung", "Aufschalten"), kPermissions[2]);
    }
    {
        TableBuilder t(out, table + ".rufverteilung", ConstCfgImage::kDistribution[e]);
        // The first ten keys belong to rows 0 to 9 of kDistributionMasks in the same order. The
        // last two both belong to row 10, which describes the second ringers together; row 11 is
        // the forwarding time.
        static constexpr const char* kMaskKeys[] = {
            "ava_1", "ava_1_andere", "ava_2", "ava_2_andere", "tfe_1",         "tfe_1_andere",
            "tfe_2", "tfe_2_andere", "rws",   "rws_andere",   "zweitwecker_1", "zweitwecker_2"};
        for (std::size_t i = 0; i < 10; ++i)
            t.mask(kMaskKeys[i], kDistributionMasks[i].offset,
                   page("Rufverteilung", kDistributionMasks[i].name), kDistributionMasks[i]);
        // Ringer 1 takes key 10 and the offset kSecondRinger1, ringer 2 key 11 and the mask four
        // bytes further on. The number also replaces the "%u" in the row's name.
        for (unsigned ringer = 1; ringer <= 2; ++ringer)
            t.mask(kMaskKeys[9 + ringer], ConstDistributionBlock::kSecondRinger1 + 4 * (ringer - 1),
                   page("Rufverteilung", numbered(kDistributionMasks[10].name, ringer)),
                   element(kDistributionMasks[10]));
        t.number("rws_zeit", ConstDistributionBlock::kForwardingTime, 1,
                 page("Rufverteilung", kDistributionMasks[11].name), kDistributionMasks[11]);
        // The flag fills a whole byte, so on is stored as 1. Only exchange A's is held to the
        // rule.
        t.flag("automatische_amtsholung", ConstDistributionBlock::kAutoLineSeizure, 0xFF,
               page("Amt", kAutoLineSeizure.name),
               a ? std::optional(kAutoLineSeizure) : std::nullopt);
    }
    {
        TableBuilder t(out, table + ".gebuehren", charges);
        // Keys in the order of the rows of kChargeMasks, from which offset and name are taken.
        static constexpr const char* kMaskKeys[] = {"ausdruck", "zielnummer_voll",
                                                    "zielnummer_gekuerzt", "gebuehreninfo"};
        for (std::size_t i = 0; i < 4; ++i)
            t.mask(kMaskKeys[i], kChargeMasks[i].offset, page("Teilnehmer", kChargeMasks[i].name),
                   kChargeMasks[i]);
        t.number("basisfaktor", ConstChargeSettingsBlock::kBaseFactor, 1,
                 page("Gebühren", "Basisfaktor (Pfennig)"));
        // Shares the byte at kChargeFlags with the two recording flags below; each changes only
        // its own bits. The rule applies to exchange A alone, as it does for the lines per page.
        t.choice("ausgabeport", ConstChargeSettingsBlock::kChargeFlags,
                 ConstChargeSettingsBlock::kOutputPortMask, {"keiner", "V24 Port 2", "V24 Port 1"},
                 page("Gebühren", kGlobalCharges[0].name),
                 a ? std::optional(kGlobalCharges[0]) : std::nullopt);
        t.flag("gespraeche_kommend", ConstChargeSettingsBlock::kChargeFlags,
               ConstChargeSettingsBlock::kRecordIncomingBit,
               page("Gebühren", "kommende Gespräche aufzeichnen"));
        t.flag("gespraeche", ConstChargeSettingsBlock::kChargeFlags,
               ConstChargeSettingsBlock::kRecordCallBit, page("Gebühren", "Gespräche aufzeichnen"));
        t.number("zeilen_pro_seite", ConstChargeSettingsBlock::kLinesPerPage, 1,
                 page("Gebühren", kGlobalCharges[1].name),
                 a ? std::optional(kGlobalCharges[1]) : std::nullopt);
    }
    {
        const std::string title = "Steuerkontakte " + std::string(1, ExchangeLetter(exchange));
        TableBuilder t(out, table + ".steuerkontakte", ConstCfgImage::kControlContacts[e]);
        // The order follows rows 0 to 3 of kControlContacts: minute before hour, start before end.
        static constexpr const char* kTimeKeys[] = {"start_minute", "start_stunde", "ende_minute",
                                                    "ende_stunde"};
        for (std::size_t i = 0; i < 4; ++i)
            t.bcd(kTimeKeys[i], kControlContacts[i].offset, kBcdNoValue,
                  page(title, kControlContacts[i].name), kControlContacts[i]);
        // The switching times take two bytes each, so actor 2 is found at kActor1Time + 2. The
        // actions below take one byte each, which puts actor 2 at kActor1Action + 1.
        for (unsigned actor = 1; actor <= 2; ++actor) {
            t.number("aktor_" + std::to_string(actor) + "_schaltzeit",
                     ConstControlContactBlock::kActor1Time + 2 * (actor - 1), 2,
                     page(title, numbered(kControlContacts[4].name, actor)),
                     element(kControlContacts[4]));
        }
        for (unsigned actor = 1; actor <= 2; ++actor)
            t.choice("aktor_" + std::to_string(actor),
                     ConstControlContactBlock::kActor1Action + (actor - 1), 0xFF,
                     {"schließen", "öffnen", "keine"},
                     page(title, numbered(kControlContacts[5].name, actor)),
                     element(kControlContacts[5]));
        t.flag("automatischer_ruf", ConstControlContactBlock::kAutoCall, 0xFF,
               page(title, kControlContacts[6].name), kControlContacts[6]);
        // Keys count from 1, the stored numbers from 0: ruf_rufnummer_1 lies directly at
        // kAutoCallNumber.
        for (unsigned n = 1; n <= ConstControlContactBlock::kAutoCallNumberCount; ++n)
            t.text("ruf_rufnummer_" + std::to_string(n),
                   ConstControlContactBlock::kAutoCallNumber +
                       ConstControlContactBlock::kAutoCallNumberSize * (n - 1),
                   ConstControlContactBlock::kAutoCallNumberSize,
                   page(title, numbered(kControlContacts[7].name, n)),
                   element(kControlContacts[7]));
        t.text("isdn_zeichengabe", ConstControlContactBlock::kIsdnSignalText,
               ConstControlContactBlock::kIsdnSignalTextSize, page(title, kControlContacts[8].name),
               kControlContacts[8]);
    }
}

// The configuration's list: first the fields outside any named table, then exchange A, exchange B
// and the signalling block.
std::vector<TextField> cfgFields() {
    std::vector<TextField> out;
    {
        // An empty table name places these fields at the top, before the first table.
        TableBuilder t(out, "", 0);
        t.text("kopf", ConstCfgImage::kHeader, ConstCfgImage::kHeaderSize, "Kennung der Datei");
        t.choice("betriebsart_auswahl", ConstCfgImage::kModeChoice, 0xFF,
                 {"Einzelanlage", "vernetzt", "Unteranlage"},
                 page("Betriebsart", "gewählte Betriebsart"));
    }
    for (const Exchange exchange : kExchanges)
        addExchange(out, exchange);
    TableBuilder t(out, "zeichengabe", ConstCfgImage::kSignalling);
    // Keys for the text rows 0 to 4 of kSignalling, which supply offset, size and name. Row 5 is
    // the hold music, added on its own because it is a choice.
    static constexpr const char* kKeys[] = {"teilnehmer_zeichengabe", "raumueberwachung_code",
                                            "landeskennziffer", "ortskennziffer",
                                            "automatische_wahl"};
    for (std::size_t i = 0; i < 5; ++i)
        t.text(kKeys[i], kSignalling[i].offset, kSignalling[i].size,
               page("Anderes", kSignalling[i].name), kSignalling[i]);
    t.choice("wartemusik", ConstSignallingBlock::kHoldMusic, 0xFF, {"aus", "intern", "extern"},
             page("Anderes", kSignalling[5].name), kSignalling[5]);
    t.flag("rufuebergabe", ConstSignallingBlock::kFeatureFlags,
           ConstSignallingBlock::kCallTransferBit, page("Anderes", "Rufübergabe"));
    // The stored bit switches the feature off, while key and label speak of it as on; inverted
    // tells the field's users to turn the meaning round. The same holds for the private calls
    // below.
    t.flag("leistungsmerkmale_ueber_rufnummer", ConstSignallingBlock::kFeatureFlags,
           ConstSignallingBlock::kFeatureAccessOffBit,
           page("Anderes", "Leistungsmerkmale über Rufnummer 98/99"))
        .inverted = true;
    t.flag("privatgespraeche", ConstSignallingBlock::kFeatureFlags,
           ConstSignallingBlock::kPrivateCallsOffBit, page("Anderes", "Privatgespräche"))
        .inverted = true;
    return out;
}

// The speed dial list: header, one table for each code, then the two short number lists.
std::vector<TextField> kwzFields() {
    std::vector<TextField> out;
    // The builder may be a temporary, because the field it adds lives in out.
    TableBuilder(out, "", 0)
        .text("kopf", ConstKwzImage::kHeader, ConstKwzImage::kHeaderSize, "Kennung der Datei");
    for (std::size_t n = 0; n < kSpeedDialCount; ++n) {
        // Codes start at 100, so entry 0 is "kurzwahl.100" and entry 25 "kurzwahl.125".
        const std::string code = std::to_string(100 + n);
        // Number and name of a code lie in two separate arrays, not side by side in a record, so
        // base is 0 and each offset is taken from the start of its array.
        TableBuilder t(out, "kurzwahl." + code, 0);
        t.text("nummer", ConstKwzImage::kNumbers + ConstKwzImage::kNumberSize * n,
               ConstKwzImage::kNumberSize, page("Kurzwahl", "Kurzwahl " + code + ", Rufnummer"),
               element(kSpeedDial[0]))
            .omitWhenZero = true;
        t.text("name", ConstKwzImage::kNames + ConstKwzImage::kNameSize * n,
               ConstKwzImage::kNameSize, page("Kurzwahl", "Kurzwahl " + code + ", Name"))
            .omitWhenZero = true;
    }
    // Both lists have the same layout and differ only in the values named here. The rule is held
    // by reference to the row in kSpeedDial and is not copied.
    const struct {
        const char* table;
        const char* title;
        std::size_t offset;
        const FieldRule& rule;
    } lists[] = {{"nahbereich", "Nahbereichsn.", ConstKwzImage::kLocalAreaNumbers, kSpeedDial[1]},
                 {"sperrnummern", "Sperrnummern", ConstKwzImage::kBarredNumbers, kSpeedDial[2]}};
    for (const auto& list : lists) {
        TableBuilder t(out, list.table, list.offset);
        // The key is the place counted from 1, the offset counts from 0. Entries marked
        // omitWhenZero are those a text form may leave out when their bytes are zero.
        for (std::size_t i = 0; i < kShortListCount; ++i)
            t.text(std::to_string(i + 1), ConstKwzImage::kShortNumberSize * i,
                   ConstKwzImage::kShortNumberSize,
                   page(list.title, numbered(list.rule.name, i + 1)), element(list.rule))
                .omitWhenZero = true;
    }
    return out;
}

// The subscriber list: the same fields for each subscriber of both exchanges. Unlike in the
// configuration, a subscriber's values lie together in one record, so base is the record: k record
// sizes from the start for exchange A, and from kExchangeB for exchange B.
std::vector<TextField> tlnFields() {
    std::vector<TextField> out;
    for (const Exchange exchange : kExchanges) {
        for (SubscriberIndex k = 0; k < kSubscriberCount; ++k) {
            const std::string title = "Teilnehmerdaten";
            // The table's comment names the subscriber; the fields' labels need not repeat it.
            TableBuilder t(out, exchangeTable(exchange) + ".teilnehmer." + std::to_string(k),
                           (exchange == Exchange::A ? 0 : ConstTlnImage::kExchangeB) +
                               ConstTlnImage::kRecordSize * k);
            using R = ConstSubscriberRecord;
            t.number("steckplatz", R::kSlotKind, 1, page(title, "Anschluß (Kennung)"));
            t.number("gebuehrensumme", R::kChargeSum, 4, page(title, "Gebühren (Pfennig)"));
            t.number("rufnummer", R::kNumber, 1, page(title, "Rufnummer (als Bytewert)"));
            // Single-bit features, spread over two bytes of the record. Since each row brings its
            // own bit, a new one needs only a row here, provided the bit is not used by another.
            const struct {
                const char* key;
                std::size_t offset;
                std::uint8_t bit;
                const char* name;
            } flags[] = {
                {"anklopfschutz", R::kFeatures, R::kCallWaitingProtection, "Anklopfschutz"},
                {"aufschaltschutz", R::kFeatures, R::kIntrusionProtection, "Aufschaltschutz"},
                {"anrufschutz", R::kFeatures, R::kCallProtection, "Anrufschutz"},
                {"babyruf", R::kFeatures, R::kBabyCall, "Babyruf"},
                {"raumueberwachung", R::kFeatures, R::kRoomMonitoring, "Raumüberwachung"},
                {"clir", R::kFeatures, R::kClir, "CLIR"},
                {"colr", R::kFeatures, R::kColr, "COLR"},
                {"zweitwecker_1", R::kRingFlags, R::kSecondRinger1, "Zweitwecker 1"},
                {"zweitwecker_2", R::kRingFlags, R::kSecondRinger2, "Zweitwecker 2"},
                {"weckruf", R::kRingFlags, R::kWakeUpCall, "Weckruf"},
            };
            for (const auto& flag : flags)
                t.flag(flag.key, flag.offset, flag.bit, page(title, flag.name));
            // In this record an unset wake-up time is given as 0xFF, written out here and not
            // taken from kBcdNoValue as for the control contacts.
            t.bcd("weckzeit_minute", R::kWakeMinute, 0xFF, page(title, "Weckzeit Minute"),
                  kSubscriberRecord[0]);
            t.bcd("weckzeit_stunde", R::kWakeHour, 0xFF, page(title, "Weckzeit Stunde"),
                  kSubscriberRecord[1]);
            t.number("berechtigung_1", R::kPermFlags1, 1, page(title, "Berechtigung 1"));
            t.number("berechtigung_2", R::kPermFlags2, 1, page(title, "Berechtigung 2"));
            // This field owns only the bits under kPerm3ClassMask, whereas the permission bytes 1,
            // 2 and 4 are given whole, as plain numbers. The two empty names at the end keep
            // places for class values without a name.
            t.choice("externberechtigung", R::kPermFlags3, R::kPerm3ClassMask,
                     {"keine", "halbamt", "ort", "nahbereich", "inland", "voll", "", ""},
                     page(title, "Externberechtigung"), kSubscriberRecord[2]);
            t.number("berechtigung_4", R::kPermFlags4, 1, page(title, "Berechtigung 4"));
            t.text("rufweiterleitung_besetzt", R::kForwardBusy, R::kForwardSize,
                   page(title, std::string(kSubscriberRecord[3].name)), kSubscriberRecord[3]);
            t.text("rufweiterleitung", R::kForwardNumber, R::kForwardSize,
                   page(title, std::string(kSubscriberRecord[4].name)), kSubscriberRecord[4]);
            t.number("klingelzeit", R::kRingTime, 1,
                     page(title, "Rufweiterleitung nach (Sekunden)"));
            t.number("endgeraetekennung", R::kTerminalCode, 1,
                     page(title, std::string(kSubscriberRecord[5].name)), kSubscriberRecord[5]);
        }
    }
    return out;
}

} // namespace

// The short name is used both as a word and as a file extension. Subscribers are handled after the
// switch, so each path returns a value without a default label.
std::string_view DataKindName(DataSetKind kind) {
    switch (kind) {
    case DataSetKind::Configuration:
        return "cfg";
    case DataSetKind::SpeedDial:
        return "kwz";
    case DataSetKind::Subscribers:
        break;
    }
    return "tln";
}

// Asks DataKindName() for each kind, so the names are written down only once. The comparison is
// exact: "cfg" is found, "CFG" gives no kind.
std::optional<DataSetKind> DataKindFromName(std::string_view name) {
    for (const DataSetKind kind :
         {DataSetKind::Configuration, DataSetKind::SpeedDial, DataSetKind::Subscribers}) {
        if (DataKindName(kind) == name)
            return kind;
    }
    return std::nullopt;
}

// Tells a kind by the length of its image alone. This works because the three sizes differ; two
// equal ones would be duplicate case labels and would not compile. Any other length gives no kind.
std::optional<DataSetKind> DataKindOfSize(std::size_t size) {
    switch (size) {
    case kCfgImageSize:
        return DataSetKind::Configuration;
    case kKwzImageSize:
        return DataSetKind::SpeedDial;
    case kTlnImageSize:
        return DataSetKind::Subscribers;
    default:
        return std::nullopt;
    }
}

// The counterpart of DataKindOfSize(): a size returned here leads back to the same kind there.
std::size_t DataKindSize(DataSetKind kind) {
    switch (kind) {
    case DataSetKind::Configuration:
        return kCfgImageSize;
    case DataSetKind::SpeedDial:
        return kKwzImageSize;
    case DataSetKind::Subscribers:
        break;
    }
    return kTlnImageSize;
}

// The first call builds all three lists, whichever kind is asked for. They are not changed
// afterwards and live until the program ends, so callers may keep the reference and pointers to
// single fields.
const std::vector<TextField>& TextFieldsOf(DataSetKind kind) {
    static const std::vector<TextField> cfg = cfgFields();
    static const std::vector<TextField> kwz = kwzFields();
    static const std::vector<TextField> tln = tlnFields();
    switch (kind) {
    case DataSetKind::Configuration:
        return cfg;
    case DataSetKind::SpeedDial:
        return kwz;
    case DataSetKind::Subscribers:
        break;
    }
    return tln;
}

// Gives a byte mask as long as the image, in which a set bit belongs to at least one field. Bits
// that stay 0 have no field, so a text form cannot express them through this list.
std::vector<std::uint8_t> CoveredBits(DataSetKind kind) {
    std::vector<std::uint8_t> covered(DataKindSize(kind), 0);
    for (const TextField& field : TextFieldsOf(kind)) {
        // In a one-byte field only its own bits count, and fields that share a byte add up: masks
        // 0x01 and 0x02 give 0x03. Longer fields take all their bytes whole. Offsets are not
        // checked here, so each field must end within its image.
        for (std::size_t i = 0; i < field.size; ++i)
            covered[field.offset + i] |= field.size == 1 ? field.bits : 0xFF;
    }
    return covered;
}

} // namespace orvel
