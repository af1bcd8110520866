#pragma once
// The data files as a TOML document a person can read, edit and keep under version control, and
// back. A field is written as a readable value when that value gives back its bytes and keeps
// the write's rules; otherwise as { roh = "HEX" }, its bytes as they are, so that a damaged or
// unusual file survives the trip byte for byte. Bytes no field names go into [rohdaten]. A field
// missing from a document is zero (an empty text, no subscribers, false).

#include "data/CfgImage.h"
#include "data/DataSet.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

/// The document of an image (its kind is told by its size, which must be one of the three).
/// cfg, when given with subscriber data, names the subscribers' internal numbers in comments.
std::string DumpDataText(std::span<const std::uint8_t> image, const ConstCfgImage* cfg = nullptr);

struct TextFormError {
    /// 1-based; 0 when the error belongs to no line.
    int line = 0;
    /// The field's name in the document; empty for an error of the document as a whole.
    std::string field;
    /// German: what is wrong and what is allowed.
    std::string message;

    /// "Zeile N, field: message".
    std::string text() const;
};

struct TextFormResult {
    DataSetKind kind = DataSetKind::Configuration;
    std::vector<std::uint8_t> image;
    /// In line order; the image is only good when there are none.
    std::vector<TextFormError> errors;
};

/// The image a document describes, with every value checked.
TextFormResult ApplyDataText(std::string_view text);

/// A field whose value differs between two images of one kind.
struct FieldChange {
    /// The field's name in the document, "rohdaten.0x…" for bytes no field names.
    std::string field;
    /// German: the page and field, empty for raw bytes.
    std::string label;
    std::string before;
    std::string after;

    /// "field: before -> after  (label)".
    std::string text() const;
};

/// The named fields (and raw bytes) in which two images of the same size differ.
std::vector<FieldChange> DiffDataImages(std::span<const std::uint8_t> before,
                                        std::span<const std::uint8_t> after);

} // namespace orvel
