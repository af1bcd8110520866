/*
 * Turns the binary image of a data file into commented TOML text, reads such text back into an
 * image, and lists what differs between two images. The three public functions choose the field
 * table by the image's kind and treat the bits outside the named fields separately, as offsets
 * with hexadecimal bytes. The dump writes a field readably only if the value gives back its bytes
 * and breaks no rule, and otherwise as a raw form. Reading starts from a zeroed image, places the
 * values first and checks the rules afterwards, collecting errors with their lines. The two
 * directions must stay matched: what typedValue and rawValue write, storeTyped and storeRaw have
 * to turn into the same bytes.
 */
#include "textform/TextForm.h"

#include "data/KwzImage.h"
#include "data/TlnImage.h"
#include "data/ValueRules.h"
#include "pages/SpeedDialRules.h"
#include "platform/HexText.h"
#include "textform/TextFields.h"

#include <toml++/toml.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

namespace orvel {
namespace {

using Bytes = std::span<const std::uint8_t>;

// storeRaw looks the key up through this constant, while rawValue and the help texts spell it out,
// so a change here alone would make dumped raw forms unreadable.
constexpr std::string_view kRawKey = "roh";
constexpr std::string_view kRawTable = "rohdaten";
constexpr std::string_view kKindKey = "art";

// Uppercase hexadecimal padded to at least four digits, so 24 gives 0x0018. A larger offset simply
// grows longer; even 16 digits with the prefix and the terminator fit the buffer.
std::string offsetKey(std::size_t offset) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%04zX", offset);
    return text;
}

/// A TOML basic string.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // The cast to unsigned matters where char is signed: a UTF-8 byte such as 0xC3 would
        // otherwise be negative, count as below 0x20 and be escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

Bytes fieldBytes(Bytes image, const TextField& field) {
    return image.subspan(field.offset, field.size);
}

// The position of the field's lowest bit: bits 0x30 give 4. The bits must not be 0, for which
// countr_zero returns 8.
int shiftOf(std::uint8_t bits) {
    return std::countr_zero(bits);
}

/// The field's bits as a number (a byte field's bits shifted down).
std::uint64_t fieldNumber(const TextField& field, Bytes bytes) {
    switch (field.size) {
    case 1:
        // With bits 0x30, a byte 0xA1 is masked to 0x20 and shifted down to 2, so neighbours in
        // the same byte do not show in the number.
        return static_cast<unsigned>(bytes[0] & field.bits) >> shiftOf(field.bits);
    case 2:
        return LoadLe16(bytes.data());
    default:
        return LoadLe32(bytes.data());
    }
}

// The upper bound for an integer in the text: bits 0x30 give 3, two bytes give 65535. The shift is
// done in 64 bits because for a four-byte field it is 32 places, which a 32-bit operand does not
// allow.
std::uint64_t largestNumber(const TextField& field) {
    if (field.size == 1)
        return static_cast<unsigned>(field.bits) >> shiftOf(field.bits);
    return (std::uint64_t{1} << (8 * field.size)) - 1;
}

/// The slot's text when its bytes are exactly what storing that text gives.
std::optional<std::string> canonicalText(Bytes slot) {
    const std::string stored = SlotText(slot);
    // At least one byte must remain after the text, and the remainder must be zero. Leftover
    // characters behind the terminator would be lost in a readable value, so such a slot goes into
    // the raw form.
    if (stored.size() >= slot.size() ||
        !std::all_of(slot.begin() + static_cast<std::ptrdiff_t>(stored.size()), slot.end(),
                     [](std::uint8_t b) { return b == 0; }))
        return std::nullopt;
    std::string utf8 = SlotTextUtf8(slot);
    // The UTF-8 text is converted back with the same function storeTyped uses. If that refuses a
    // character or gives other bytes, applying the dump would not restore the slot.
    const auto back = SpeedDialNameCp850(utf8);
    if (!back || *back != stored)
        return std::nullopt;
    return utf8;
}

/// The readable value of a field, when it gives back the field's bytes.
std::optional<std::string> typedValue(const TextField& field, Bytes bytes) {
    // An empty result means that no readable value stands for exactly these bytes; the callers
    // then fall back to the raw form.
    switch (field.kind) {
    case TextFieldKind::Text:
        if (auto text = canonicalText(bytes))
            return quoted(*text);
        return std::nullopt;
    case TextFieldKind::Unsigned:
        return std::to_string(fieldNumber(field, bytes));
    case TextFieldKind::Mask: {
        const std::uint32_t mask = LoadLe32(bytes.data());
        std::string text = "[";
        // Slots are listed in ascending order: mask 0x00000009 gives [0, 3], and an empty mask
        // gives []. The size test adds the comma only once something follows the bracket.
        for (unsigned k = 0; k < 32; ++k) {
            if (MaskHas(mask, k))
                text += (text.size() > 1 ? ", " : "") + std::to_string(k);
        }
        return text + "]";
    }
    case TextFieldKind::Choice: {
        const std::uint64_t value = fieldNumber(field, bytes);
        // A number beyond the list, or one whose name is empty, has no name that storeTyped could
        // look up again.
        if (value >= field.choices.size() || field.choices[value].empty())
            return std::nullopt;
        return quoted(field.choices[value]);
    }
    case TextFieldKind::Flag: {
        // The masked byte is compared without shifting, so onValue is given at its place in the
        // byte. With bits 0x30 and onValue 0x10, a byte holding 0x20 is neither false nor true and
        // has to be kept raw.
        const std::uint8_t value = bytes[0] & field.bits;
        if (value != 0 && value != field.onValue)
            return std::nullopt;
        return (value != 0) != field.inverted ? "true" : "false";
    }
    case TextFieldKind::Bcd: {
        const std::uint8_t byte = bytes[0];
        // The "no value" byte is tested before the digits, since it need not be valid BCD itself
        // and would otherwise end up in the raw form.
        if (field.noValue >= 0 && byte == field.noValue)
            return "\"-\"";
        // Both half bytes must be decimal digits: 0x45 reads as 45, while 0x4A has no number.
        if ((byte >> 4) > 9 || (byte & 0x0F) > 9)
            return std::nullopt;
        return std::to_string(BcdToNumber(byte));
    }
    }
    return std::nullopt;
}

// A byte field shows only its own bits, left at their place: bits 0x30 of a byte 0xA1 give 0x20,
// not 2. storeRaw relies on this, as it refuses bits outside the field and does not shift.
std::string rawValue(const TextField& field, Bytes bytes) {
    const std::uint8_t masked = bytes[0] & field.bits;
    return "{ roh = \"" + (field.size == 1 ? HexText(Bytes(&masked, 1)) : HexText(bytes)) + "\" }";
}

// Used for showing differences. Unlike the dump it does not ask the rules, so a readable value
// that breaks one is still shown readably.
std::string valueText(const TextField& field, Bytes bytes) {
    if (auto typed = typedValue(field, bytes))
        return *typed;
    return rawValue(field, bytes);
}

// Judges the bytes in the image rather than the text, so dump and apply share the same test. A
// field without a rule has no fault.
std::optional<std::string> ruleFault(const TextField& field, Bytes bytes) {
    if (!field.rule)
        return std::nullopt;
    return FieldFault(*field.rule, bytes);
}

/// Offsets of the fields whose values break a rule between fields (numbers given twice).
std::map<std::size_t, std::string> crossProblems(DataSetKind kind, Bytes image) {
    // Keyed by offset so that both directions can match a problem to its field. Where one offset
    // has several problems, emplace keeps the first reason.
    std::map<std::size_t, std::string> problems;
    if (kind != DataSetKind::Configuration)
        return problems;
    for (const ValueProblem& problem : CheckConfigurationValues(image))
        problems.emplace(problem.offset, problem.reason);
    return problems;
}

// For a byte field only its own bits count; what a neighbour has set in the same byte does not
// keep the field in the dump.
bool zero(const TextField& field, Bytes bytes) {
    if (field.size == 1)
        return (bytes[0] & field.bits) == 0;
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

std::string_view kindTitle(DataSetKind kind) {
    switch (kind) {
    case DataSetKind::Configuration:
        return "Konfigurationsdaten";
    case DataSetKind::SpeedDial:
        return "Kurzwahldaten";
    case DataSetKind::Subscribers:
        break;
    }
    return "Teilnehmerdaten";
}

/// "anlage.B.teilnehmer.12" gives B and 12.
std::optional<std::pair<Exchange, SubscriberIndex>> subscriberOfTable(std::string_view table) {
    for (const Exchange exchange : {Exchange::A, Exchange::B}) {
        const std::string prefix =
            std::string("anlage.") + ExchangeLetter(exchange) + ".teilnehmer.";
        // The rest of the name must start with a number, as std::stoul throws otherwise. The
        // tables passed in come from the field list, not from a user's text.
        if (table.starts_with(prefix))
            return std::pair(exchange, static_cast<SubscriberIndex>(
                                           std::stoul(std::string(table.substr(prefix.size())))));
    }
    return std::nullopt;
}

/// The comment above a subscriber's table: its slot, and the internal number it has if known.
std::string tableComment(std::string_view table, const ConstCfgImage* cfg) {
    // Tables that do not belong to a subscriber get no comment, and an empty string leaves the
    // output unchanged.
    const auto subscriber = subscriberOfTable(table);
    if (!subscriber)
        return {};
    std::string comment = std::string("# Anlage ") + ExchangeLetter(subscriber->first) + ", " +
                          SubscriberSlotName(subscriber->second);
    if (cfg) {
        const std::string number =
            cfg->numberPlan(subscriber->first).internalNumber(subscriber->second);
        // A damaged plan's bytes have no place in a comment.
        if (number.empty())
            comment += ", ohne Rufnummer";
        else if (std::all_of(number.begin(), number.end(),
                             [](char c) { return c >= '0' && c <= '9'; }))
            comment += ", Teilnehmer " + number;
    }
    return comment + "\n";
}

} // namespace

// The cfg argument serves only to add internal numbers to the comments and may be null. An image
// whose size matches no kind throws std::invalid_argument.
std::string DumpDataText(Bytes image, const ConstCfgImage* cfg) {
    const auto kind = DataKindOfSize(image.size());
    if (!kind)
        throw std::invalid_argument("no data file of that size");
    std::optional<ConstCfgImage> own;
    // A configuration holds its own number plan, so its image replaces whatever the caller passed.
    // The optional lives as long as the function, which keeps the pointer valid for the later
    // flushes.
    if (*kind == DataSetKind::Configuration) {
        own.emplace(image);
        cfg = &*own;
    }
    const auto problems = crossProblems(*kind, image);
    std::string text = "# " + std::string(kindTitle(*kind)) +
                       " als Text (orvelctl dump), zurück mit orvelctl apply.\n"
                       "# Ein fehlendes Feld ist 0 oder leer. { roh = \"...\" } hält die Bytes "
                       "eines Feldes, wie sie sind,\n"
                       "# wenn sein Wert nicht lesbar ist oder die Regeln der Seiten verletzt.\n" +
                       std::string(kKindKey) + " = " + quoted(DataKindName(*kind)) + "\n";
    std::string table;
    std::string lines;
    // The header is written only together with lines, so a table whose fields were all left out
    // does not appear.
    auto flush = [&] {
        if (!lines.empty())
            text += "\n" + tableComment(table, cfg) + "[" + table + "]\n" + lines;
        lines.clear();
    };
    for (const TextField& field : TextFieldsOf(*kind)) {
        // A new table name closes the previous one. Fields of one table must therefore stand
        // together in the list, since TOML refuses a second header of the same name, and root
        // fields must come first, because a key after a header belongs to that table.
        if (field.table != table) {
            if (table.empty())
                text += lines;
            else
                flush();
            lines.clear();
            table = field.table;
        }
        const Bytes bytes = fieldBytes(image, field);
        std::optional<std::string> value = typedValue(field, bytes);
        // A value that breaks a rule is dropped here and written raw. Apply checks only readable
        // values, so the text of a file with such a value can still be applied.
        if (value && (ruleFault(field, bytes) || problems.contains(field.offset)))
            value.reset();
        // Apply starts from zeros, so leaving out a zero field loses nothing. This also covers
        // zero bytes without a valid readable value, for example a choice whose value 0 has no
        // name.
        if (zero(field, bytes) && (field.omitWhenZero || !value))
            continue;
        lines += field.key + " = " + (value ? *value : rawValue(field, bytes)) + "  # " +
                 field.label + "\n";
    }
    // The loop writes a table only when the next one begins, so the last one is still pending
    // here.
    flush();

    const std::vector<std::uint8_t> covered = CoveredBits(*kind);
    std::string raw;
    for (std::size_t i = 0; i < image.size();) {
        if (covered[i] == 0xFF) {
            ++i;
            continue;
        }
        std::size_t end = i;
        // A region runs on while bytes have at least one unnamed bit, so wholly unnamed bytes and
        // partly named ones next to them share one entry.
        while (end < image.size() && covered[end] != 0xFF)
            ++end;
        std::vector<std::uint8_t> region;
        for (std::size_t j = i; j < end; ++j)
            region.push_back(image[j] & static_cast<std::uint8_t>(~covered[j]));
        const auto first = std::find_if(region.begin(), region.end(), [](auto b) { return b; });
        // Zeros at both ends are cut off, those in between stay. A region at 0x0010 holding 00 05
        // 00 07 00 is written at 0x0011 as the three bytes 05, 00 and 07; a region of zeros gives
        // no entry.
        if (first != region.end()) {
            const auto last =
                std::find_if(region.rbegin(), region.rend(), [](auto b) { return b; }).base();
            raw += offsetKey(i + static_cast<std::size_t>(first - region.begin())) + " = \"" +
                   HexText(Bytes(&*first, static_cast<std::size_t>(last - first))) + "\"\n";
        }
        i = end;
    }
    if (!raw.empty())
        text += "\n[" + std::string(kRawTable) +
                "]\n# Bytes, die kein Feld benennt: Stelle in der Datei = Bytes hexadezimal\n" +
                raw;
    return text;
}

std::string TextFormError::text() const {
    std::string out = line > 0 ? "Zeile " + std::to_string(line) : std::string("Text");
    if (!field.empty())
        out += ", " + field;
    return out + ": " + message;
}

std::string FieldChange::text() const {
    return field + ": " + before + " -> " + after + (label.empty() ? "" : "  (" + label + ")");
}

namespace {

// The wording for error messages only; nothing is checked here. Changed limits in storeTyped or in
// the rules need a matching change, or the message names the wrong values.
std::string allowedText(const TextField& field) {
    const FieldRule* rule = field.rule ? &*field.rule : nullptr;
    switch (field.kind) {
    case TextFieldKind::Text:
        if (rule && rule->kind == ValueKind::InternalNumber)
            return "zwei Ziffern, die erste nicht 0, oder leer";
        if (rule && rule->kind == ValueKind::Digits)
            return "höchstens " + std::to_string(field.size - 1) + " Ziffern";
        return "Text mit höchstens " + std::to_string(field.size - 1) +
               " Zeichen aus Codepage 850, ohne Steuerzeichen";
    case TextFieldKind::Unsigned:
        if (rule && rule->kind == ValueKind::Code) {
            std::string codes;
            for (const std::uint8_t code : rule->codes)
                codes += (codes.empty() ? "" : ", ") + std::to_string(code);
            return "eine der Kennungen " + codes;
        }
        if (rule && rule->kind == ValueKind::Number)
            return "ganze Zahl von " + std::to_string(rule->min) + " bis " +
                   std::to_string(rule->max);
        return "ganze Zahl von 0 bis " + std::to_string(largestNumber(field));
    case TextFieldKind::Mask:
        // storeTyped accepts slots up to 31 in either case. The narrower range for a field with a
        // rule is left to check().
        return std::string("Liste von Teilnehmer-Steckplätzen 0 bis ") + (rule ? "29" : "31");
    case TextFieldKind::Choice: {
        std::string names;
        for (const std::string& name : field.choices) {
            if (!name.empty())
                names += (names.empty() ? "" : ", ") + quoted(name);
        }
        return names;
    }
    case TextFieldKind::Flag:
        return "true oder false";
    case TextFieldKind::Bcd:
        return "0 bis " + std::to_string(rule ? rule->max : 99) +
               (field.noValue >= 0 ? " oder \"-\"" : "");
    }
    return {};
}

std::string rawAllowed(const TextField& field) {
    return "{ roh = \"...\" } mit " + std::to_string(field.size) + " Byte" +
           (field.size == 1 ? "" : "s") + " hexadezimal" +
           (field.size == 1 && field.bits != 0xFF
                ? " (nur die Bits " + HexText(Bytes(&field.bits, 1)) + ")"
                : "");
}

// The value must already fit the field, as larger ones are cut off. In a byte field the other bits
// stay: storing 2 into bits 0x30 of 0x81 gives 0xA1.
void storeNumber(const TextField& field, std::span<std::uint8_t> bytes, std::uint64_t value) {
    switch (field.size) {
    case 1:
        bytes[0] = static_cast<std::uint8_t>((bytes[0] & ~field.bits) |
                                             ((value << shiftOf(field.bits)) & field.bits));
        break;
    case 2:
        StoreLe16(bytes.data(), static_cast<std::uint16_t>(value));
        break;
    default:
        StoreLe32(bytes.data(), static_cast<std::uint32_t>(value));
        break;
    }
}

/// Stores a raw form; the reason when it is not one.
std::optional<std::string> storeRaw(const TextField& field, const toml::table& form,
                                    std::span<std::uint8_t> bytes) {
    const auto* hex = form.get_as<std::string>(kRawKey);
    // The form must hold the raw key, as a string, and nothing else, so an extra or misspelt key
    // is reported rather than ignored.
    if (form.size() != 1 || !hex)
        return "unbekannte Form";
    const auto parsed = ParseHexText(hex->get());
    // The length must match exactly; a shorter value is not filled up with zeros.
    if (!parsed || parsed->size() != field.size)
        return "falsche Rohdaten";
    if (field.size == 1) {
        // Foreign bits are refused instead of masked away, since they would belong to another
        // field or to the raw section.
        if (((*parsed)[0] & ~field.bits) != 0)
            return "Bits außerhalb des Feldes gesetzt";
        bytes[0] = static_cast<std::uint8_t>((bytes[0] & ~field.bits) | (*parsed)[0]);
    } else {
        std::copy(parsed->begin(), parsed->end(), bytes.begin());
    }
    return std::nullopt;
}

/// Stores a readable value; the reason when it is not one the field takes.
std::optional<std::string> storeTyped(const TextField& field, const toml::node& node,
                                      std::span<std::uint8_t> bytes) {
    // Each refusal returns before anything is written, so a refused field keeps the zeros it
    // started with. Only the type and the storable range are tested here; the field's rule follows
    // in check().
    switch (field.kind) {
    case TextFieldKind::Text: {
        const auto* text = node.as_string();
        if (!text)
            return "kein Text";
        const auto cp850 = SpeedDialNameCp850(text->get());
        if (!cp850)
            return "Zeichen, das Codepage 850 nicht hat, oder Steuerzeichen";
        // Counted after conversion, where an umlaut is one byte although UTF-8 needs two. One byte
        // of the slot stays free for the terminating zero, so a slot of 8 takes 7 characters.
        if (cp850->size() > field.size - 1)
            return "länger als " + std::to_string(field.size - 1) + " Zeichen";
        SetSlotText(bytes, *cp850);
        return std::nullopt;
    }
    case TextFieldKind::Unsigned: {
        const auto* number = node.as_integer();
        if (!number)
            return "keine ganze Zahl";
        const std::int64_t value = number->get();
        if (value < 0 || static_cast<std::uint64_t>(value) > largestNumber(field))
            return "nicht im Bereich 0 bis " + std::to_string(largestNumber(field));
        storeNumber(field, bytes, static_cast<std::uint64_t>(value));
        return std::nullopt;
    }
    case TextFieldKind::Mask: {
        const auto* list = node.as_array();
        if (!list)
            return "keine Liste";
        // The mask is collected first and stored only after the whole list has proved valid. Order
        // and repetition do not matter: [3, 0, 3] gives 0x00000009.
        std::uint32_t mask = 0;
        for (const toml::node& element : *list) {
            const auto* k = element.as_integer();
            if (!k || k->get() < 0 || k->get() > 31)
                return "kein Steckplatz 0 bis 31 in der Liste";
            mask = MaskWith(mask, static_cast<SubscriberIndex>(k->get()), true);
        }
        StoreLe32(bytes.data(), mask);
        return std::nullopt;
    }
    case TextFieldKind::Choice: {
        const auto* name = node.as_string();
        if (!name)
            return "kein Text";
        const auto found = std::find(field.choices.begin(), field.choices.end(), name->get());
        // The empty string is refused even though it may be found, because it marks a value
        // without a name. For the others, the position in the list is the number stored.
        if (name->get().empty() || found == field.choices.end())
            return "unbekannter Wert " + quoted(name->get());
        storeNumber(field, bytes, static_cast<std::uint64_t>(found - field.choices.begin()));
        return std::nullopt;
    }
    case TextFieldKind::Flag: {
        const auto* on = node.as_boolean();
        if (!on)
            return "kein Wahrheitswert";
        // The reverse of typedValue: for an inverted field, true clears the bits and false stores
        // onValue, which is already at its place in the byte.
        const bool set = on->get() != field.inverted;
        bytes[0] = static_cast<std::uint8_t>((bytes[0] & ~field.bits) | (set ? field.onValue : 0));
        return std::nullopt;
    }
    case TextFieldKind::Bcd: {
        // The "-" counts only for a field that has such a byte. In other fields it falls through
        // and is refused as not being a number.
        if (const auto* none = node.as_string(); none && none->get() == "-" && field.noValue >= 0) {
            bytes[0] = static_cast<std::uint8_t>(field.noValue);
            return std::nullopt;
        }
        const auto* number = node.as_integer();
        if (!number || number->get() < 0 || number->get() > 99)
            return "keine Zahl von 0 bis 99";
        bytes[0] = NumberToBcd(static_cast<unsigned>(number->get()));
        return std::nullopt;
    }
    }
    return "unbekannter Feldtyp";
}

int lineOf(const toml::node& node) {
    return static_cast<int>(node.source().begin.line);
}

// Fills the result's image from one parsed document. Call table() on the root first and check()
// after it, because the rules need the values in place and the notes on which were refused. It
// keeps references to the field list and the result, so both must outlive it.
class Applier {
public:
    Applier(DataSetKind kind, TextFormResult& result)
        : kind_(kind)
        , fields_(TextFieldsOf(kind))
        , covered_(CoveredBits(kind))
        , result_(result) {
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            byPath_.emplace(fields_[i].path(), i);
            std::string table = fields_[i].table;
            // Each enclosing table is registered too: "anlage.A.port.1" also adds "anlage.A.port",
            // "anlage.A" and "anlage". Without them table() would reject the outer levels before
            // reaching a field.
            while (!table.empty()) {
                tables_.insert(table);
                const auto dot = table.rfind('.');
                table = dot == std::string::npos ? std::string() : table.substr(0, dot);
            }
        }
        result_.kind = kind;
        // The zeros are what gives a missing field its meaning, and what the dump counts on when
        // it leaves fields out.
        result_.image.assign(DataKindSize(kind), 0);
    }

    // Walks the tables recursively, with the path so far as prefix. An unknown table gives one
    // error and is not entered, so its keys do not add further ones.
    void table(const toml::table& table, const std::string& prefix) {
        for (const auto& [key, node] : table) {
            const std::string name(key.str());
            const std::string path = prefix.empty() ? name : prefix + "." + name;
            if (prefix.empty() && name == kKindKey)
                continue;
            // If this key holds something other than a table, it falls through and is reported as
            // unknown.
            if (prefix.empty() && name == kRawTable && node.is_table()) {
                raw(*node.as_table());
                continue;
            }
            // Fields are looked up before tables, because a field in its raw form is itself a
            // table.
            if (const auto found = byPath_.find(path); found != byPath_.end()) {
                field(found->second, node);
                continue;
            }
            if (const auto* inner = node.as_table(); inner && tables_.contains(path)) {
                this->table(*inner, path);
                continue;
            }
            error(static_cast<int>(key.source().begin.line), path,
                  "unbekannter Schlüssel" + expectedKeys(prefix));
        }
    }

    /// The rules after every value is in place: a field's own, and those between fields.
    void check() {
        // Only fields given as readable values are judged. Raw forms are not in typed_, so they
        // may break the rules, which is what lets a dump of such a file be applied.
        const Bytes image = result_.image;
        // A refused value left its bytes zero: what the rules say about them follows from that
        // error and would only repeat it.
        std::set<std::size_t> faulty = refused_;
        for (const auto& [index, line] : typed_) {
            const TextField& field = fields_[index];
            if (faulty.contains(field.offset))
                continue;
            if (auto fault = ruleFault(field, fieldBytes(image, field))) {
                error(line, field.path(), *fault + "; erlaubt: " + allowedText(field));
                faulty.insert(field.offset);
            }
        }
        for (const auto& [offset, reason] : crossProblems(kind_, image)) {
            if (faulty.contains(offset))
                continue;
            // The rules between fields report an offset, and the line comes from the readable
            // value at that offset. If there is none, because the field is missing or raw, no
            // error is added.
            for (const auto& [index, line] : typed_) {
                if (fields_[index].offset == offset) {
                    error(line, fields_[index].path(), reason);
                    break;
                }
            }
        }
    }

    void error(int line, std::string field, std::string message) {
        result_.errors.push_back({line, std::move(field), std::move(message)});
    }

private:
    // Lists the names possible directly below the prefix. For "anlage.A", the path
    // "anlage.A.port.1" contributes "port"; the set drops repetitions and sorts the names. After
    // twelve names the list ends with an ellipsis.
    std::string expectedKeys(const std::string& prefix) const {
        std::set<std::string> keys;
        const std::string start = prefix.empty() ? "" : prefix + ".";
        auto take = [&](const std::string& path) {
            if (path.size() > start.size() && path.starts_with(start)) {
                const std::string rest = path.substr(start.size());
                keys.insert(rest.substr(0, rest.find('.')));
            }
        };
        for (const TextField& field : fields_)
            take(field.path());
        for (const std::string& table : tables_)
            take(table);
        if (prefix.empty()) {
            keys.insert(std::string(kKindKey));
            keys.insert(std::string(kRawTable));
        }
        std::string list;
        std::size_t shown = 0;
        for (const std::string& key : keys) {
            if (shown++ == 12) {
                list += ", ...";
                break;
            }
            list += (list.empty() ? "" : ", ") + key;
        }
        return "; erlaubt: " + list;
    }

    void field(std::size_t index, const toml::node& node) {
        const TextField& field = fields_[index];
        const std::span<std::uint8_t> bytes =
            std::span(result_.image).subspan(field.offset, field.size);
        // Only a table in braces can be a raw form. One written with a header goes on to
        // storeTyped, which refuses it as the wrong type.
        if (const auto* form = node.as_table(); form && form->is_inline()) {
            if (auto reason = storeRaw(field, *form, bytes)) {
                error(lineOf(node), field.path(), *reason + "; erlaubt: " + rawAllowed(field));
                refused_.insert(field.offset);
            }
            return;
        }
        if (auto reason = storeTyped(field, node, bytes)) {
            error(lineOf(node), field.path(), *reason + "; erlaubt: " + allowedText(field));
            refused_.insert(field.offset);
            return;
        }
        // The line is noted now, since check() works on the image and no longer sees the document.
        typed_.emplace_back(index, lineOf(node));
    }

    void raw(const toml::table& table) {
        for (const auto& [key, node] : table) {
            const std::string name(key.str());
            const std::string path = std::string(kRawTable) + "." + name;
            const int line = static_cast<int>(key.source().begin.line);
            std::size_t offset = 0;
            bool valid = name.size() > 2 && name.starts_with("0x");
            try {
                std::size_t used = 0;
                offset = valid ? std::stoul(name.substr(2), &used, 16) : 0;
                // The whole rest of the key must be hexadecimal: for "0x12G" only two of three
                // characters are used, so the key is refused. If nothing can be read or the number
                // is too large, std::stoul throws, which counts as invalid too.
                valid = valid && used == name.size() - 2;
            } catch (const std::exception&) {
                valid = false;
            }
            const auto* hex = node.as_string();
            const auto bytes = hex ? ParseHexText(hex->get()) : std::nullopt;
            if (!valid || !bytes || offset + bytes->size() > result_.image.size()) {
                error(line, path,
                      "keine Rohdaten; erlaubt: 0xSTELLE = \"BYTES\" (hexadezimal) innerhalb der " +
                          std::to_string(result_.image.size()) + " Bytes");
                continue;
            }
            for (std::size_t i = 0; i < bytes->size(); ++i) {
                const std::uint8_t byte = (*bytes)[i];
                // A bit that a named field owns is an error, so a value cannot be given in two
                // places. The first such byte ends the entry.
                if ((byte & covered_[offset + i]) != 0) {
                    error(line, path,
                          "Byte " + offsetKey(offset + i) +
                              " gehört einem benannten Feld; erlaubt sind nur Bits, die kein Feld "
                              "benennt");
                    break;
                }
                // At this point the byte holds only unnamed bits. Combining them with OR keeps a
                // field in the same byte intact, whether it was stored before or comes later.
                result_.image[offset + i] |= byte;
            }
        }
    }

    DataSetKind kind_;
    const std::vector<TextField>& fields_;
    std::vector<std::uint8_t> covered_;
    TextFormResult& result_;
    std::unordered_map<std::string, std::size_t> byPath_;
    std::set<std::string> tables_;
    /// Offsets of the fields whose values were refused.
    std::set<std::size_t> refused_;
    /// The fields given as readable values, with their lines.
    std::vector<std::pair<std::size_t, int>> typed_;
};

} // namespace

// Problems in the text are returned as errors rather than thrown. The image is filled in even when
// there are errors, so a caller has to look at those before using it.
TextFormResult ApplyDataText(std::string_view text) {
    TextFormResult result;
    toml::table document;
    try {
        document = toml::parse(text);
    } catch (const toml::parse_error& error) {
        result.errors.push_back({static_cast<int>(error.source().begin.line), "",
                                 "kein gültiges TOML: " + std::string(error.description())});
        return result;
    }
    // The kind has to be known before anything else, because it decides the size of the image and
    // the valid keys. Without it, reading stops with this one error.
    const toml::node* kindNode = document.get(kKindKey);
    const auto* kindName = kindNode ? kindNode->as_string() : nullptr;
    const auto kind = kindName ? DataKindFromName(kindName->get()) : std::nullopt;
    if (!kind) {
        result.errors.push_back({kindNode ? lineOf(*kindNode) : 0, std::string(kKindKey),
                                 std::string(kindNode ? "unbekannte Art" : "fehlt") +
                                     "; erlaubt: \"cfg\", \"kwz\", \"tln\""});
        return result;
    }
    Applier applier(*kind, result);
    applier.table(document, "");
    applier.check();
    // toml++ hands out the keys of a table sorted by name, and check() adds its errors last, so
    // sorting restores the order of the text. Being stable, it keeps errors of the same line as
    // they were found.
    std::stable_sort(
        result.errors.begin(), result.errors.end(),
        [](const TextFormError& a, const TextFormError& b) { return a.line < b.line; });
    return result;
}

// Compares named fields first and the unnamed bits after them, so a change in a shared byte is
// reported under the part it belongs to. Images of different or unknown size throw
// std::invalid_argument.
std::vector<FieldChange> DiffDataImages(Bytes before, Bytes after) {
    std::vector<FieldChange> changes;
    const auto kind = DataKindOfSize(before.size());
    if (!kind || after.size() != before.size())
        throw std::invalid_argument("images of different kinds");
    for (const TextField& field : TextFieldsOf(*kind)) {
        const Bytes a = fieldBytes(before, field);
        const Bytes b = fieldBytes(after, field);
        // For a byte field only its own bits are compared; otherwise a change to one flag would
        // also list its neighbours in that byte.
        const bool same = field.size == 1 ? ((a[0] ^ b[0]) & field.bits) == 0
                                          : std::equal(a.begin(), a.end(), b.begin());
        if (!same)
            changes.push_back(
                {field.path(), field.label, valueText(field, a), valueText(field, b)});
    }
    const std::vector<std::uint8_t> covered = CoveredBits(*kind);
    for (std::size_t i = 0; i < before.size();) {
        // True if an unnamed bit of the byte changed. A fully named byte has no such bits and so
        // ends a run.
        auto differs = [&](std::size_t j) {
            return ((before[j] ^ after[j]) & static_cast<std::uint8_t>(~covered[j])) != 0;
        };
        if (!differs(i)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        std::vector<std::uint8_t> a;
        std::vector<std::uint8_t> b;
        while (end < before.size() && differs(end)) {
            a.push_back(before[end] & static_cast<std::uint8_t>(~covered[end]));
            b.push_back(after[end] & static_cast<std::uint8_t>(~covered[end]));
            ++end;
        }
        // One entry covers a run of neighbouring changed bytes, named by its first offset, for
        // example "rohdaten.0x0018". The label stays empty, so FieldChange::text() leaves out the
        // parentheses.
        changes.push_back(
            {std::string(kRawTable) + "." + offsetKey(i), "", HexText(a), HexText(b)});
        i = end;
    }
    return changes;
}

} // namespace orvel
