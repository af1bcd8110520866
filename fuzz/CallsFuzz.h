#pragma once
// The texts every call entry ends up in: its list row, the row's texts, the text table and the
// CSV and JSON exports, with and without speed-dial names. Checks that the exports keep one
// record per row whatever the entries hold.

#include "FuzzSupport.h"

#include "calls/CallExport.h"
#include "calls/CallNames.h"
#include "calls/CallRecords.h"
#include "calls/CallRows.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace orvel::fuzz {

/// Every number has the same name: the bytes the fuzzer chose (code page 850, as in a .kwz).
class FixedNames final : public SpeedDialNames {
public:
    explicit FixedNames(std::string name)
        : name_(std::move(name)) {}
    bool present() const override { return true; }
    std::string nameOf(std::string_view) const override { return name_; }

private:
    std::string name_;
};

/// CSV records of an RFC 4180 text: line ends outside quotes; -1 when a quote is left open.
inline long CsvRecords(const std::string& csv) {
    long records = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < csv.size(); ++i) {
        if (csv[i] == '"')
            quoted = !quoted;
        else if (!quoted && csv[i] == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n')
            ++records;
    }
    return quoted ? -1 : records;
}

inline void CheckRowsAndExports(CallListKind kind, const std::vector<CallEntry>& entries,
                                const std::string& name) {
    std::vector<CallListRow> rows;
    std::vector<CallRow> texts;
    for (const CallEntry& entry : entries) {
        const CallListRow row = MakeListRow(entry);
        rows.push_back(row);
        texts.push_back(RowTexts(row, kind));
        (void)RowTexts(row, kind, name);
        (void)BuildCallRow(entry, kind);
        (void)RecordTypeText(kind, row);
        (void)DateTextOf(row);
        (void)DurationTextOf(row);
        (void)NumberDigitsText(row.numberDigits());
    }
    (void)FormatExportTable(kind, texts);

    const FixedNames names(name);
    for (const SpeedDialNames* withNames : {static_cast<const SpeedDialNames*>(nullptr),
                                            static_cast<const SpeedDialNames*>(&names)}) {
        const RecordSelection selection = SelectionOfRows(rows, withNames);
        std::string text;
        std::string csv;
        std::string json;
        const auto into = [](std::string& out) {
            return [&out](std::string_view chunk) {
                out.append(chunk);
                return true;
            };
        };
        Require(WriteExportTable(kind, selection, into(text)));
        Require(WriteCsvTable(kind, selection, into(csv)));
        Require(WriteJsonTable(kind, selection, into(json)));
        // A header and one record per row, however the fields are quoted.
        Require(CsvRecords(csv) == static_cast<long>(rows.size()) + 1);
        const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
        Require(!parsed.is_discarded());
        Require(parsed.at("datensaetze").size() == rows.size());
    }
}

} // namespace orvel::fuzz
