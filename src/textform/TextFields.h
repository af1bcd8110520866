#pragma once
// The named fields of the three data files in their text form: where each sits in its image,
// how it is written as a TOML value, the rule the write checks it with, and the page and field
// a person knows it by. Every byte (every bit of a byte shared by several fields) that no field
// names is carried in the text's raw section, so that the text always gives back the file.

#include "data/DataSet.h"
#include "data/ImageFields.h"
#include "data/ValueRules.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

enum class TextFieldKind : std::uint8_t {
    Text,     ///< a slot text in code page 850, as a UTF-8 string
    Unsigned, ///< 1, 2 or 4 bytes little-endian, or the `bits` of one byte, as an integer
    Mask,     ///< a subscriber mask as the list of its slot numbers
    Choice,   ///< the `bits` of one byte as one of `choices`
    Flag,     ///< the `bits` of one byte: 0 is false, `onValue` is true
    Bcd,      ///< one BCD byte as an integer, its "no value" byte as "-"
};

struct TextField {
    /// The TOML table the field is a key of ("" for the document's root), e.g. "anlage.A.port.1".
    std::string table;
    std::string key;
    std::size_t offset = 0;
    std::size_t size = 1;
    TextFieldKind kind = TextFieldKind::Unsigned;
    /// For fields of one byte: the bits that are the field's.
    std::uint8_t bits = 0xFF;
    /// Flag: the bits' value that means true (any other but 0 is kept only in the raw form).
    std::uint8_t onValue = 1;
    /// Flag: set bits mean false.
    bool inverted = false;
    /// Bcd: the byte that stands for no value; -1 for none.
    int noValue = -1;
    /// Choice: the names by value; an empty name is a value without a name.
    std::vector<std::string> choices;
    /// The rule the write checks the field with, if any.
    std::optional<FieldRule> rule;
    /// German: where a page shows the field, e.g. "Seite \"Anlage A Port 1\": MSN 3".
    std::string label;
    /// Left out of a dump while its bytes are zero (a missing field is zero).
    bool omitWhenZero = false;

    /// "table.key", the name errors and differences use.
    std::string path() const { return table.empty() ? key : table + "." + key; }
};

/// The kind's name in the text ("cfg", "kwz", "tln").
std::string_view DataKindName(DataSetKind kind);
std::optional<DataSetKind> DataKindFromName(std::string_view name);
/// The kind of an image by its size; nothing for another size.
std::optional<DataSetKind> DataKindOfSize(std::size_t size);
std::size_t DataKindSize(DataSetKind kind);

/// The named fields of a kind's image, in the order of the text.
const std::vector<TextField>& TextFieldsOf(DataSetKind kind);

/// The subscriber slot's name as the subscriber lists show it ("a/b 1", "Port 2 S0 3").
std::string SubscriberSlotName(SubscriberIndex k);

/// Per byte of the image, the bits the named fields cover.
std::vector<std::uint8_t> CoveredBits(DataSetKind kind);

} // namespace orvel
