/*
 * Turns call data into pages of positioned texts, boxes and lines without drawing anything itself:
 * each layout collects PrintStep values and hands them to the caller's sink one page at a time.
 * LayoutCallList makes as many pages as the selected rows need, while LayoutSubscriberCharges
 * takes apart a finished report text and shrinks the type so that it ends on one page or two. In
 * both, y grows upwards, so the next line is reached by subtracting, and both stop early when the
 * cancel flag is set or the sink refuses a page. The remaining functions supply dialog and error
 * texts and convert a printer choice to and from a byte block.
 */
#include "calls/PrintLayout.h"

#include "RyWinLib/RyText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>

namespace orvel {
namespace {

// Logical fonts of the printouts.
constexpr PrintFont kHelv = 1;
constexpr PrintFont kHelvBold = 2;
constexpr PrintFont kTmsRmn = 5;
constexpr PrintFont kTmsRmnBold = 6;

// The call list: margins, line height and character box.
constexpr std::int32_t kCallMarginLeft = 2000;
constexpr std::int32_t kCallMarginBottom = 2000;
constexpr std::int32_t kCallMarginRight = 1000;
constexpr std::int32_t kCallMarginTop = 1000;
// Serves as the character size and as the distance between two lines, so changing it moves the
// frame and the page capacity too.
constexpr std::int32_t kLine = 350;

// The charge report: margins given for a page of 20322 × 28086, scaled to the page.
constexpr std::int64_t kChargeRefCx = 20322;
constexpr std::int64_t kChargeRefCy = 28086;
// Low is used for the left and bottom margins, High for the right and top ones. On the reference
// page the printable area runs from 2000 to 19322 across and from 2000 to 27086 upwards.
constexpr std::int64_t kChargeMarginLow = 2000;
constexpr std::int64_t kChargeMarginHigh = 1000;
constexpr std::int32_t kChargeStartSize = 350;
constexpr std::int32_t kChargeSmallestSize = 50;

struct Column {
    const char* title;
    // Share of the usable width, relative to the sum of the weights in the same table. The log's
    // weights add up to 57, so on a page 20322 wide (17322 usable) "Typ" gets 17322 * 4 / 57 =
    // 1215 units.
    std::int32_t weight;
};

// The order must match rowCells, and the two summed columns must stay last, because the page sums
// are placed by counting back from the end.
constexpr std::array<Column, 7> kLogColumns = {{{"Typ", 4},
                                                {"Tln", 4},
                                                {"Rufnummer", 14},
                                                {"Datum", 8},
                                                {"Zeit", 8},
                                                {"Kosten", 10},
                                                {"Einheiten", 9}}};
constexpr std::array<Column, 6> kChargeColumns = {
    {{"Tln", 4}, {"Rufnummer", 14}, {"Datum", 8}, {"Zeit", 8}, {"Dauer", 10}, {"Kosten", 9}}};
constexpr std::array<Column, 4> kIncomingColumns = {
    {{"Tln", 4}, {"Rufnummer", 14}, {"Datum", 8}, {"Zeit", 8}}};

std::span<const Column> columnsOf(CallListKind kind) {
    switch (kind) {
    case CallListKind::CALLS_LOG:
        return kLogColumns;
    case CallListKind::CALLS_1000:
        return kChargeColumns;
    default:
        return kIncomingColumns;
    }
}

PrintStep textStep(PrintFont font, std::int32_t size, PrintAlign align, std::int32_t x,
                   std::int32_t y, std::string text) {
    PrintStep step;
    step.kind = PrintStep::Kind::Text;
    step.font = font;
    step.size = size;
    step.align = align;
    step.x1 = x;
    step.y1 = y;
    step.text = std::move(text);
    return step;
}

PrintStep shapeStep(PrintStep::Kind kind, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                    std::int32_t y2) {
    PrintStep step;
    step.kind = kind;
    step.x1 = x1;
    step.y1 = y1;
    step.x2 = x2;
    step.y2 = y2;
    return step;
}

/// The texts of a row in the order of its columns.
std::vector<std::string> rowCells(CallListKind kind, const CallRow& row) {
    const std::string date =
        RyFormat("%02lu.%02lu.%02lu", static_cast<unsigned long>(row.day),
                 static_cast<unsigned long>(row.month), static_cast<unsigned long>(row.year));
    // Each case must return exactly as many texts as columnsOf has columns for that kind, since
    // the caller uses a cell's index as its column index. The same field, value, is printed as a
    // plain count in the log but as a duration for CALLS_1000.
    switch (kind) {
    case CallListKind::CALLS_LOG:
        return {row.typeText,
                row.subscriberText,
                row.shownNumber,
                date,
                row.timeText,
                row.amountText,
                RyFormat("%lu", static_cast<unsigned long>(row.value))};
    case CallListKind::CALLS_1000:
        return {row.subscriberText,         row.shownNumber, date, row.timeText,
                DurationSumText(row.value), row.amountText};
    default:
        return {row.subscriberText, row.shownNumber, date, row.timeText};
    }
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimLeft(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

/// The amount behind a label or "Summe:": marks with the comma, and what follows the comma.
void splitAmount(std::string_view amount, ChargeLineParts& parts) {
    const std::size_t comma = amount.find(',');
    if (comma == std::string_view::npos) {
        parts.marks = std::string(trimLeft(amount));
        return;
    }
    // The comma stays with the marks: they are printed right-aligned and the rest left-aligned
    // behind them, so the commas of all lines stand under each other. " 5,20 DM" becomes "5," and
    // "20 DM".
    parts.marks = std::string(trimLeft(amount.substr(0, comma + 1)));
    parts.rest = std::string(amount.substr(comma + 1));
}

/// The Pfennig of an amount "m,pp": digits only, bounded, anything else counts as nothing.
std::uint64_t amountPfennig(const ChargeLineParts& parts) {
    // Fifteen digits keep marks * 100 far inside 64 bits, however long the text is; further digits
    // are ignored.
    constexpr std::size_t kMostDigits = 15;
    std::uint64_t marks = 0;
    std::size_t digits = 0;
    // Characters that are no digits are passed over without ending the number, so "1.234," gives
    // 1234.
    for (char c : parts.marks) {
        if (isDigit(c) && digits++ < kMostDigits)
            marks = marks * 10 + static_cast<std::uint64_t>(c - '0');
    }
    std::uint64_t pfennig = 0;
    // Two places are always worked out, so a single digit counts as tenths: "5 DM" gives 50, and
    // an empty rest gives 0.
    for (std::size_t i = 0; i < 2; ++i) {
        pfennig *= 10;
        if (i < parts.rest.size() && isDigit(parts.rest[i]))
            pfennig += static_cast<std::uint64_t>(parts.rest[i] - '0');
    }
    return marks * 100 + pfennig;
}

constexpr std::string_view kSumLabel = "Summe:";

bool isSumLine(std::string_view line) {
    // substr shortens itself at the end of the line, so a line shorter than the label simply
    // compares unequal.
    return line.substr(0, kSumLabel.size()) == kSumLabel;
}

// Call this only after isSumLine has said yes: on a line shorter than the label, the substr below
// would throw.
ChargeLineParts splitSumLine(std::string_view line) {
    ChargeLineParts parts;
    parts.label = std::string(kSumLabel);
    splitAmount(line.substr(kSumLabel.size()), parts);
    return parts;
}

// The views point into text, which must outlive them. Empty lines in between are kept because the
// charge report uses them as separators, but a final line feed adds no further line: "a\n\nb\n"
// gives "a", "" and "b".
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace

std::string PrintDocumentName(PrintKind kind) {
    if (kind == PrintKind::PRINT_STATISTICS)
        return "Gesprächsstatistik";
    return kind == PrintKind::PRINT_CALLS ? "Gesprächsdaten" : "Teilnehmergegbühren";
}

std::string PrintDialogTitle(PrintKind kind) {
    if (kind == PrintKind::PRINT_STATISTICS)
        return "Statistik Drucken";
    return kind == PrintKind::PRINT_CALLS ? "Gespräche Drucken" : "Teilnehmergebühren Drucken";
}

std::string PrintSelectionText(std::uint32_t rows) {
    if (rows == 1)
        return "Ein Eintrag zum Drucken ausgewählt";
    return RyFormat("%lu Einträge zum Drucken ausgewählt", static_cast<unsigned long>(rows));
}

// Fills pages from the top down until the selection is used up. An empty selection makes no page
// at all and still counts as Done; a cancelled page never reaches the sink, though earlier pages
// already have.
PrintEnd LayoutCallList(CallListKind kind, const RecordSelection& selection, PrintPageSize page,
                        const std::atomic<bool>& cancel, const PrintPageSink& sink) {
    const std::int32_t left = kCallMarginLeft;
    const std::int32_t bottom = kCallMarginBottom;
    const std::int32_t right = page.cx - kCallMarginRight;
    const std::int32_t top = page.cy - kCallMarginTop;
    // Kept in 64 bits so that multiplying by a column weight below cannot overflow.
    const std::int64_t usable = page.cx - kCallMarginLeft - kCallMarginRight;

    const std::span<const Column> columns = columnsOf(kind);
    std::int64_t weights = 0;
    for (const Column& column : columns)
        weights += column.weight;
    // Left edge of each column, and one more for the right edge of the last.
    std::vector<std::int32_t> edges{left};
    // Each width is rounded down, so the last edge may lie a few units left of the right margin.
    // The frame is therefore drawn to right itself, and the last edge only helps to centre the
    // last column.
    for (const Column& column : columns)
        edges.push_back(edges.back() + static_cast<std::int32_t>(usable * column.weight / weights));
    auto middle = [&edges](std::size_t column) {
        return edges[column] + (edges[column + 1] - edges[column]) / 2;
    };
    // CALLS_75 prints only subscriber, number, date and time, so there is nothing to add up.
    const bool withSums = kind != CallListKind::CALLS_75;

    std::size_t next = 0;
    std::uint32_t pageNumber = 1;
    PrintPage steps;
    while (next < selection.rows.size()) {
        if (cancel.load())
            return PrintEnd::Cancelled;
        steps.clear();
        std::int32_t y = top - kLine;
        steps.push_back(
            textStep(kTmsRmnBold, kLine, PrintAlign::Left, left, y, "Gesprächsdaten - Datei:"));
        steps.push_back(textStep(kTmsRmnBold, kLine, PrintAlign::Right, right, y,
                                 RyFormat("Seite %lu", static_cast<unsigned long>(pageNumber))));
        y -= kLine;
        steps.push_back(textStep(kTmsRmn, kLine, PrintAlign::Left, left, y, selection.fileName));
        y -= kLine * 3 / 2;
        for (std::size_t c = 0; c < columns.size(); ++c)
            steps.push_back(
                textStep(kHelvBold, kLine, PrintAlign::Centre, middle(c), y, columns[c].title));
        // One line height above the baseline of the column titles, which stand at top - 1225; the
        // frame thus starts at top - 875.
        const std::int32_t frameTop = top - kLine * 5 / 2;
        y -= kLine + 100;

        std::uint64_t amountSum = 0;
        std::uint64_t valueSum = 0;
        // A row needs more than one line height left above the bottom margin. The frame then still
        // closes above that margin, while the sums below it may reach into the margin by less than
        // one line.
        while (bottom + kLine < y && next < selection.rows.size()) {
            if (cancel.load())
                return PrintEnd::Cancelled;
            // The texts are fetched row by row, and next carries on across pages, so each row is
            // printed once.
            const CallRow row = selection.texts(next++, kind);
            const std::vector<std::string> cells = rowCells(kind, row);
            for (std::size_t c = 0; c < cells.size(); ++c)
                steps.push_back(textStep(kHelv, kLine, PrintAlign::Centre, middle(c), y, cells[c]));
            amountSum += row.amount;
            valueSum += row.value;
            y -= kLine;
        }
        y -= kLine;
        if (withSums) {
            // The sums go under the last two columns, and their label ends at the left edge of the
            // first of these. In the log they are amount and units, for CALLS_1000 duration and
            // amount, hence the swapped order below.
            const std::size_t lastButOne = columns.size() - 2;
            steps.push_back(textStep(kHelvBold, kLine, PrintAlign::Right, edges[lastButOne], y,
                                     "Summen auf dieser Seite:"));
            std::string first;
            std::string second;
            if (kind == CallListKind::CALLS_LOG) {
                first = AmountSumText(amountSum);
                second = RyFormat("%llu", static_cast<unsigned long long>(valueSum));
            } else {
                first = DurationSumText(valueSum);
                second = AmountSumText(amountSum);
            }
            steps.push_back(textStep(kHelvBold, kLine, PrintAlign::Centre, middle(lastButOne), y,
                                     std::move(first)));
            steps.push_back(textStep(kHelvBold, kLine, PrintAlign::Centre, middle(lastButOne + 1),
                                     y, std::move(second)));
        }
        // The frame ends one line above the sums, so they stand outside it.
        const std::int32_t frameBottom = y + kLine;
        steps.push_back(shapeStep(PrintStep::Kind::Box, right, frameTop, left, frameBottom));
        for (std::size_t c = 1; c < columns.size(); ++c)
            steps.push_back(
                shapeStep(PrintStep::Kind::Line, edges[c], frameTop, edges[c], frameBottom));
        if (!sink(steps))
            return PrintEnd::Failed;
        ++pageNumber;
    }
    return PrintEnd::Done;
}

// Cuts a report line into label, two-character number and amount. "ASammelr. 10 5,20 DM" gives
// "ASammelr. ", "10", "5," and "20 DM". A line without a digit from the 8th character on is all
// label.
ChargeLineParts SplitChargeLine(std::string_view line) {
    // The number follows the label; the label's own digits ("TFE 1", "S0") lie before its 8th
    // character.
    constexpr std::size_t kNumberFrom = 7;
    constexpr std::size_t kNumberLength = 2;
    ChargeLineParts parts;
    std::size_t digit = kNumberFrom;
    while (digit < line.size() && !isDigit(line[digit]))
        ++digit;
    if (digit >= line.size()) {
        parts.label = std::string(line);
        return parts;
    }
    parts.label = std::string(line.substr(0, digit));
    parts.number = std::string(line.substr(digit, kNumberLength));
    // If the line ends after the number's first digit, digit + 2 lies beyond its end and substr
    // would throw; the minimum yields an empty amount instead.
    splitAmount(line.substr(std::min(line.size(), digit + kNumberLength)), parts);
    return parts;
}

// Works in two passes: the first counts the lines of both exchanges to choose size and
// arrangement, the second places them. The first line of the report supplies only the date. An
// empty report still gives one page with its header.
PrintEnd LayoutSubscriberCharges(std::string_view report, PrintPageSize page,
                                 const PrintTextWidth& width, const std::atomic<bool>& cancel,
                                 const PrintPageSink& sink) {
    const std::int64_t cx = page.cx;
    const std::int64_t cy = page.cy;
    const auto left = static_cast<std::int32_t>(cx * kChargeMarginLow / kChargeRefCx);
    const auto bottom = static_cast<std::int32_t>(cy * kChargeMarginLow / kChargeRefCy);
    const auto right = static_cast<std::int32_t>(cx - cx * kChargeMarginHigh / kChargeRefCx);
    const auto top = static_cast<std::int32_t>(cy - cy * kChargeMarginHigh / kChargeRefCy);

    const std::vector<std::string_view> lines = splitLines(report);

    // Lines of each exchange, each with its sum; the date line counts with A.
    std::int64_t a = 1;
    std::int64_t b = 0;
    // A sum line does not name its exchange, so it belongs to B as soon as a B line has been seen.
    bool inB = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (!line.empty() && line.front() == 'B')
            inB = true;
        if (!line.empty() && line.front() == 'A')
            ++a;
        else if (!line.empty() && line.front() == 'B')
            ++b;
        else if (isSumLine(line))
            ++(inB ? b : a);
    }
    const std::int64_t most = std::max(a, b);

    std::int32_t s = kChargeStartSize;
    std::int32_t x1 = 0;
    std::int32_t x2 = 0;
    std::int32_t x3 = 0;
    std::int32_t blockEnd = 0;
    bool sideBySide = false;
    // Tries sizes 350, 315, 284 and so on, each about a tenth smaller, until the columns fit
    // across and the longer exchange fits down the page. Below 50 it gives up and the report is
    // laid out regardless.
    for (;;) {
        x1 = left + width(kHelv, s, "ASammelr.");
        // x1 is the left edge of the numbers, x2 the right edge of the marks with their comma, and
        // x3 the left edge of what follows the comma.
        x2 = x1 + width(kHelv, s, " 10000") + 3 * s;
        x3 = x2 + s / 10;
        blockEnd = x3 + width(kHelv, s, "00 DM ") + s;
        // blockEnd already contains the left margin and is also the distance by which B is moved,
        // so B ends at 2 * blockEnd.
        sideBySide = right - left >= 2 * blockEnd;
        const bool tooWide = !sideBySide && right < blockEnd;
        // The nine extra lines cover the header, the gaps around the sums and the grand total. On
        // the reference page 62 lines fit at size 350, as 71 * 350 = 24850 of 25086 units; 63
        // lines do not.
        const bool tooHigh = top - (most + 9) * s < bottom;
        if (!tooWide && !tooHigh)
            break;
        s -= s / 10;
        if (s < kChargeSmallestSize)
            break;
    }
    const std::int32_t offsetB = sideBySide ? blockEnd : 0;
    // The size was chosen for the longer exchange alone, so both together may still be too high
    // when they stand below each other.
    const bool bOnNewPage = !sideBySide && top - (a + b + 9) * s < bottom;

    std::uint32_t pageNumber = 1;
    PrintPage steps;
    std::string dateRest;
    if (!lines.empty()) {
        // Everything from the first blank on is kept, blank included, and the word before it is
        // replaced by "gedruckt" in the header.
        const std::size_t blank = lines[0].find(' ');
        if (blank != std::string_view::npos)
            dateRest = std::string(lines[0].substr(blank));
    }
    // Reads pageNumber when called, so the number must be raised before the header of a new page
    // is made.
    auto header = [&] {
        std::int32_t titleSize = 2 * s;
        const std::string title = "Teilnehmergebührendaten";
        const std::int32_t titleWidth = width(kTmsRmnBold, titleSize, title);
        // A title wider than the printable area is scaled down in proportion to its measured
        // width.
        if (titleWidth > right - left && titleWidth > 0)
            titleSize =
                static_cast<std::int32_t>(std::int64_t{titleSize} * (right - left) / titleWidth);
        steps.push_back(textStep(kTmsRmnBold, titleSize, PrintAlign::Centre, (left + right) / 2,
                                 top - 3 * s, title));
        steps.push_back(
            textStep(kHelv, s, PrintAlign::Left, left, top - 5 * s, "gedruckt" + dateRest));
        steps.push_back(textStep(kHelv, s, PrintAlign::Right, right, top - s,
                                 RyFormat("Seite %lu", static_cast<unsigned long>(pageNumber))));
    };
    header();

    std::int32_t blockLeft = left;
    std::int32_t shift = 0;
    std::int32_t y = top - 6 * s;
    // The lowest line placed on the current page in either column; the grand total goes beneath
    // it, so it clears the longer of two blocks standing side by side.
    std::int32_t lowest = y;
    PrintFont font = kHelv;
    bool afterSum = false;
    /// Exchange B has just been placed at the top of a column or page.
    bool blockBegun = false;
    bool inFirstBlock = true;
    bool bPrinted = false;
    std::uint64_t total = 0;

    auto amountSteps = [&](const ChargeLineParts& parts, std::int32_t at) {
        if (!parts.marks.empty())
            steps.push_back(textStep(font, s, PrintAlign::Right, x2 + shift, at, parts.marks));
        if (!parts.rest.empty())
            steps.push_back(textStep(font, s, PrintAlign::Left, x3 + shift, at, parts.rest));
    };

    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (cancel.load())
            return PrintEnd::Cancelled;
        const std::string_view line = lines[i];
        if (line.empty()) {
            // Only the blank line behind a sum has an effect: it ends the bold type and adds the
            // half-line gap. Other blank lines take no room.
            if (afterSum) {
                font = kHelv;
                // The next line comes one and a half lines below the sum, unless a new block
                // begins.
                if (!blockBegun)
                    y -= s / 2;
                // Skipping the gap once for a block just moved to the top makes B start at the
                // same height as A.
                afterSum = false;
                blockBegun = false;
            }
            continue;
        }
        if (isSumLine(line)) {
            y -= s / 2;
            font = kHelvBold;
            const ChargeLineParts parts = splitSumLine(line);
            total += amountPfennig(parts);
            steps.push_back(textStep(font, s, PrintAlign::Left, blockLeft, y, parts.label));
            amountSteps(parts, y);
            lowest = std::min(lowest, y);
            y -= s;
            afterSum = true;
            // Only the first sum can start exchange B; later sums leave the position alone.
            if (inFirstBlock) {
                inFirstBlock = false;
                // Exchange B, when anything follows.
                bool more = false;
                for (std::size_t j = i + 1; j < lines.size() && !more; ++j)
                    more = !lines[j].empty();
                if (more) {
                    bPrinted = true;
                    // With neither arrangement chosen, B simply continues below A in the same
                    // columns.
                    if (sideBySide) {
                        shift = offsetB;
                        blockLeft = left + offsetB;
                        y = top - 6 * s;
                        blockBegun = true;
                    } else if (bOnNewPage) {
                        if (!sink(steps))
                            return PrintEnd::Failed;
                        steps.clear();
                        ++pageNumber;
                        header();
                        // The old page's lowest line means nothing on the new page and would push
                        // the grand total too far down.
                        lowest = top - 6 * s;
                        y = top - 6 * s;
                        blockBegun = true;
                    }
                }
            }
            continue;
        }
        const ChargeLineParts parts = SplitChargeLine(line);
        steps.push_back(textStep(font, s, PrintAlign::Left, blockLeft, y, parts.label));
        if (!parts.number.empty())
            steps.push_back(textStep(font, s, PrintAlign::Left, x1 + shift, y, parts.number));
        amountSteps(parts, y);
        lowest = std::min(lowest, y);
        y -= s;
    }
    // A grand total appears only when something followed the first sum. It adds the sum lines, not
    // the single entries, and always uses the left block's columns: 1205 Pfennig become "12," and
    // "05 DM".
    if (bPrinted) {
        const std::int32_t at = lowest - s - s / 2;
        steps.push_back(textStep(kHelvBold, s, PrintAlign::Left, left, at, "Gesamtsumme:"));
        steps.push_back(textStep(kHelvBold, s, PrintAlign::Right, x2, at,
                                 RyFormat("%llu,", static_cast<unsigned long long>(total / 100))));
        steps.push_back(
            textStep(kHelvBold, s, PrintAlign::Left, x3, at,
                     RyFormat("%02llu DM", static_cast<unsigned long long>(total % 100))));
    }
    if (!sink(steps))
        return PrintEnd::Failed;
    return PrintEnd::Done;
}

namespace {

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Lowest byte first, as putU32 writes it. There is no bounds check, so the caller must make sure
// that four bytes exist from at on.
std::uint32_t getU32(std::span<const std::uint8_t> in, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | in[at + static_cast<std::size_t>(i)];
    return value;
}

// Must equal the number of fields listed in both EncodePrinterData and DecodePrinterData, or every
// block is rejected.
constexpr std::size_t kPrinterDataValues = 7;

} // namespace

// Layout: total length, name length, the name without a terminator, then seven values, each number
// in four bytes. A name of 8 characters gives 8 + 8 + 28 = 44 bytes.
std::vector<std::uint8_t> EncodePrinterData(const PrinterData& data) {
    std::vector<std::uint8_t> block;
    putU32(block, 0);
    putU32(block, static_cast<std::uint32_t>(data.printer.size()));
    block.insert(block.end(), data.printer.begin(), data.printer.end());
    for (std::int32_t value : {data.pageSizeId, data.pageWidth, data.pageHeight, data.orientation,
                               data.duplex, data.copies, data.colorMode})
        putU32(block, static_cast<std::uint32_t>(value));
    // The total is known only now, so it replaces the zero written first; it includes its own four
    // bytes.
    const auto length = static_cast<std::uint32_t>(block.size());
    for (std::size_t i = 0; i < 4; ++i)
        block[i] = static_cast<std::uint8_t>(length >> (8 * i));
    return block;
}

std::optional<PrinterData> DecodePrinterData(std::span<const std::uint8_t> block) {
    if (block.size() < 8)
        return std::nullopt;
    const std::uint32_t length = getU32(block, 0);
    if (length < 8 || length > block.size())
        return std::nullopt;
    // Bytes behind the stated length are tolerated and ignored.
    block = block.first(length);
    const std::uint32_t nameLength = getU32(block, 4);
    // The first test must come first: with a longer name the unsigned subtraction would wrap
    // around. The second demands exactly 28 bytes behind the name.
    if (nameLength > length - 8 || length - 8 - nameLength != kPrinterDataValues * 4)
        return std::nullopt;
    PrinterData data;
    data.printer.assign(reinterpret_cast<const char*>(block.data() + 8), nameLength);
    std::size_t at = 8 + nameLength;
    // The same order as in EncodePrinterData; a change on one side alone would silently exchange
    // settings. Negative values survive the trip through unsigned.
    for (std::int32_t* value : {&data.pageSizeId, &data.pageWidth, &data.pageHeight,
                                &data.orientation, &data.duplex, &data.copies, &data.colorMode}) {
        *value = static_cast<std::int32_t>(getU32(block, at));
        at += 4;
    }
    return data;
}

// Stored settings are used only for the very printer they were made for; the names must match
// exactly, including upper and lower case.
std::optional<PrinterData> PrinterDataFor(const std::optional<PrinterData>& stored,
                                          std::string_view printer) {
    if (stored && stored->printer == printer)
        return stored;
    return std::nullopt;
}

std::string DeviceContextErrorText(std::uint32_t error) {
    // Only the lower 16 bits choose the text, so 0x00082060 finds the entry for 0x2060. An
    // unlisted error is shown with all 32 bits.
    switch (error & 0xFFFF) {
    case 0x205F:
        return "PMERR_INV_DC_DATA\nAn invalid data parameter was specified with DevOpenDC. ";
    case 0x2060:
        return "PMERR_INV_DC_TYPE\nAn invalid type parameter was specified with DevOpenDC, or a "
               "function was issued that is invalid for a OD_METAFILE_NOQUERY device context. ";
    case 0x2067:
        return "PMERR_INV_DRIVER_NAME\nA driver name was specified which has not been installed.";
    case 0x207C:
        return "PMERR_INV_HDC\nAn invalid device-context handle or (micro presentation space) "
               "presentation-space handle was specified. ";
    case 0x2092:
        return "PMERR_INV_LENGTH_OR_COUNT\nAn invalid length or count parameter was specified. ";
    case 0x2097:
        return "PMERR_INV_LOGICAL_ADDRESS\nAn invalid device logical address was specified. ";
    default:
        return RyFormat("rc = %08lX", static_cast<unsigned long>(error));
    }
}

} // namespace orvel
