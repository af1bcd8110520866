// The printouts as drawing steps: where the call list breaks its pages and what it sums, and how
// the subscriber charges report is sized, split into its columns and totalled.

#include "calls/PrintLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

using namespace orvel;

namespace {

// A printable area on which a call list page holds 69 rows.
constexpr PrintPageSize kCallPage{20000, 29000};
// The first row lies 1675 below the top margin, the rows 350 apart above bottom + 350.
constexpr std::int32_t kTop = 29000 - 1000;
// Heights grow upwards, so rows further down have smaller values. The first row lies at 28000 -
// 1675 = 26325 and the 69th at 26325 - 68 × 350 = 2525.
constexpr std::int32_t kFirstRowY = kTop - 1675;

// Builds a row that follows from i alone, so expected values can be worked out. Subscribers run
// from 10 to 29, units from 1 to 7 at 12 Pfennig each: entry 9 has 1 + 9 % 7 = 3 units and 36
// Pfennig.
CallEntry entry(std::uint32_t i) {
    CallEntry e;
    e.type = 'G';
    e.subscriber = 10 + i % 20;
    e.minute = static_cast<std::uint16_t>(i % 60);
    e.hour = 9;
    e.day = 3;
    e.month = 4;
    e.year = 97;
    e.recordNumber = i;
    const std::string number = "030" + std::to_string(1000 + i);
    // One byte more than the text, to take the terminating zero along.
    std::memcpy(e.number.data(), number.c_str(), number.size() + 1);
    e.value = 1 + i % 7;
    e.amount = 12 * (1 + i % 7);
    return e;
}

RecordSelection selection(std::uint32_t rows, std::string fileName = "/daten/gespr.dat") {
    RecordSelection result;
    result.fileName = std::move(fileName);
    for (std::uint32_t i = 0; i < rows; ++i)
        result.rows.push_back(MakeListRow(entry(i)));
    return result;
}

struct Printed {
    PrintEnd end = PrintEnd::Done;
    std::vector<PrintPage> pages;
};

// Collects copies of the pages, since the steps are only lent to the callback. Returning true asks
// for the next page; the cancel test below shows what false does.
Printed printCalls(CallListKind kind, const RecordSelection& rows, PrintPageSize page = kCallPage) {
    Printed printed;
    const std::atomic<bool> cancel{false};
    printed.end = LayoutCallList(kind, rows, page, cancel, [&printed](const PrintPage& steps) {
        printed.pages.push_back(steps);
        return true;
    });
    return printed;
}

// Compares the whole text, so "Summe:" does not match "Gesamtsumme:" and trailing blanks count.
// Returns the first match in drawing order, or null. The pointer leads into page, which must stay
// alive and unchanged.
const PrintStep* findText(const PrintPage& page, std::string_view text) {
    const auto it = std::find_if(page.begin(), page.end(), [text](const PrintStep& step) {
        return step.kind == PrintStep::Kind::Text && step.text == text;
    });
    return it == page.end() ? nullptr : &*it;
}

// Keeps the drawing order, which the tests rely on when they index the result: columns from left
// to right, and exchange A before B where both share a height.
std::vector<const PrintStep*> textsAt(const PrintPage& page, std::int32_t y) {
    std::vector<const PrintStep*> steps;
    for (const PrintStep& step : page) {
        if (step.kind == PrintStep::Kind::Text && step.y1 == y)
            steps.push_back(&step);
    }
    return steps;
}

/// Rows drawn on a page: the subscriber column's texts below the titles.
std::size_t rowCount(const PrintPage& page, std::size_t columns) {
    // Counts the texts in font 1 and divides by the columns, so 69 rows of 7 make 483 texts. This
    // works because headings, column titles and sums are drawn in other fonts; a row text in
    // another font would upset the count.
    std::size_t texts = 0;
    for (const PrintStep& step : page) {
        if (step.kind == PrintStep::Kind::Text && step.font == 1)
            ++texts;
    }
    return texts / columns;
}

} // namespace

TEST(PrintCallList, HundredRowsBreakAfterSixtyNineWithTheSumsOfEachPage) {
    const RecordSelection rows = selection(100);
    const Printed printed = printCalls(CallListKind::CALLS_LOG, rows);
    ASSERT_EQ(printed.end, PrintEnd::Done);
    ASSERT_EQ(printed.pages.size(), 2u);
    EXPECT_EQ(rowCount(printed.pages[0], 7), 69u);
    EXPECT_EQ(rowCount(printed.pages[1], 7), 31u);

    const PrintPage& first = printed.pages[0];
    const PrintStep* heading = findText(first, "Gesprächsdaten - Datei:");
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->x1, 2000);
    EXPECT_EQ(heading->y1, kTop - 350);
    EXPECT_EQ(heading->font, 6);
    const PrintStep* pageNumber = findText(first, "Seite 1");
    ASSERT_TRUE(pageNumber);
    EXPECT_EQ(pageNumber->align, PrintAlign::Right);
    EXPECT_EQ(pageNumber->x1, 20000 - 1000);
    ASSERT_TRUE(findText(printed.pages[1], "Seite 2"));
    const PrintStep* file = findText(first, "/daten/gespr.dat");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->y1, kTop - 700);
    EXPECT_EQ(file->font, 5);

    // Columns of the weights 4:4:14:8:8:10:9 sharing 17000; the titles and rows centred in them.
    const PrintStep* number = findText(first, "Rufnummer");
    ASSERT_TRUE(number);
    EXPECT_EQ(number->y1, kTop - 1225);
    // The weights add up to 57, and each width is rounded down: 17000 × 4 / 57 = 1192 and 17000 ×
    // 14 / 57 = 4175. The number column thus starts at 4384 and its centre lies at 4384 + 2087 =
    // 6471.
    EXPECT_EQ(number->x1, 2000 + 1192 + 1192 + 4175 / 2);
    const std::vector<const PrintStep*> firstRow = textsAt(first, kFirstRowY);
    ASSERT_EQ(firstRow.size(), 7u);
    EXPECT_EQ(firstRow[0]->text, "G");
    EXPECT_EQ(firstRow[2]->text, "0301000");
    EXPECT_EQ(firstRow[2]->x1, number->x1);
    EXPECT_EQ(firstRow[3]->text, "03.04.97");
    EXPECT_EQ(firstRow[5]->text, "0,12 DM");
    EXPECT_EQ(firstRow[6]->text, "1");

    // Page sums: 350 below the row after the last one.
    auto sums = [&rows](std::size_t from, std::size_t to) {
        std::uint64_t amount = 0;
        std::uint64_t units = 0;
        for (std::size_t i = from; i < to; ++i) {
            amount += rows.rows[i].amount;
            units += rows.rows[i].value;
        }
        return std::pair{AmountSumText(amount), std::to_string(units)};
    };
    // 26325 - 69 × 350 - 350 = 1825, so one row's height stays free between the 69th row and the
    // sums.
    const std::int32_t sumsY = kFirstRowY - 69 * 350 - 350;
    const PrintStep* label = findText(first, "Summen auf dieser Seite:");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->y1, sumsY);
    EXPECT_EQ(label->align, PrintAlign::Right);
    // The right edge of the fifth column, 13329: the label ends where the amount column begins,
    // next to the sums it belongs to.
    EXPECT_EQ(label->x1, 2000 + 1192 * 2 + 4175 + 2385 * 2);
    const auto [amount1, units1] = sums(0, 69);
    EXPECT_TRUE(findText(first, amount1));
    EXPECT_TRUE(findText(first, units1));
    const auto [amount2, units2] = sums(69, 100);
    EXPECT_TRUE(findText(printed.pages[1], amount2));
    EXPECT_TRUE(findText(printed.pages[1], units2));

    // The frame from the titles to just above the sums, a line between each two columns.
    std::size_t boxes = 0;
    std::size_t lines = 0;
    for (const PrintStep& step : first) {
        if (step.kind == PrintStep::Kind::Box) {
            ++boxes;
            // The box is given from its upper right corner to its lower left one, so x1 is the
            // larger value.
            EXPECT_EQ(step.x1, 19000);
            EXPECT_EQ(step.y1, kTop - 875);
            EXPECT_EQ(step.x2, 2000);
            EXPECT_EQ(step.y2, sumsY + 350);
        } else if (step.kind == PrintStep::Kind::Line) {
            ++lines;
            EXPECT_EQ(step.y2, sumsY + 350);
        }
    }
    EXPECT_EQ(boxes, 1u);
    // Seven columns have six borders between them; the outer edges belong to the box.
    EXPECT_EQ(lines, 6u);
}

TEST(PrintCallList, SumsDependOnTheKind) {
    const RecordSelection rows = selection(31);
    const Printed incoming = printCalls(CallListKind::CALLS_75, rows);
    ASSERT_EQ(incoming.pages.size(), 1u);
    // This kind has four columns, with neither type nor sums, so 31 rows give 124 texts in the row
    // font.
    EXPECT_EQ(rowCount(incoming.pages[0], 4), 31u);
    EXPECT_FALSE(findText(incoming.pages[0], "Summen auf dieser Seite:"));
    EXPECT_FALSE(findText(incoming.pages[0], "Typ"));

    const Printed store = printCalls(CallListKind::CALLS_1000, rows);
    ASSERT_EQ(store.pages.size(), 1u);
    std::uint64_t seconds = 0;
    std::uint64_t amount = 0;
    for (const CallListRow& row : rows.rows) {
        // The same field means different things by kind: units in the call log, seconds in this
        // store. Its sum is therefore expected as a duration, here of 118 s, and not as a plain
        // number.
        seconds += row.value;
        amount += row.amount;
    }
    const PrintStep* duration = findText(store.pages[0], DurationSumText(seconds));
    ASSERT_TRUE(duration);
    EXPECT_EQ(duration->font, 2);
    EXPECT_TRUE(findText(store.pages[0], AmountSumText(amount)));
    EXPECT_TRUE(findText(store.pages[0], "Dauer"));
}

TEST(PrintCallList, NamesAndFileNamesPrintAsTheyAre) {
    // The percent signs would be altered or misread if a name were ever used as a format string.
    // nameIds gives for each row its index in names, so row 0 prints "Müller 50%".
    RecordSelection rows = selection(2, "/daten/100%s%d.dat");
    rows.names = {"Müller 50%", "Amt"};
    rows.nameIds = {0, 1};
    const Printed printed = printCalls(CallListKind::CALLS_LOG, rows);
    ASSERT_EQ(printed.pages.size(), 1u);
    EXPECT_TRUE(findText(printed.pages[0], "/daten/100%s%d.dat"));
    EXPECT_TRUE(findText(printed.pages[0], "Müller 50%"));
}

TEST(PrintCallList, CancelStopsBetweenRowsAndNothingIsDrawnAfter) {
    const RecordSelection rows = selection(200);
    std::atomic<bool> cancel{false};
    std::size_t pages = 0;
    const PrintEnd end =
        LayoutCallList(CallListKind::CALLS_LOG, rows, kCallPage, cancel, [&](const PrintPage&) {
            // Set while the first page is handed over. The 200 rows would fill three pages, so the
            // layout must notice the flag within the second and drop that page unfinished; a
            // second call would raise pages to 2 and fail the check.
            cancel = ++pages == 1;
            return true;
        });
    EXPECT_EQ(end, PrintEnd::Cancelled);
    EXPECT_EQ(pages, 1u);

    pages = 0;
    cancel = false;
    // True for the first page and false for the second. A refused page ends the layout as Failed,
    // not Cancelled, and the third page is not offered.
    EXPECT_EQ(LayoutCallList(CallListKind::CALLS_LOG, rows, kCallPage, cancel,
                             [&](const PrintPage&) { return ++pages < 2; }),
              PrintEnd::Failed);
    EXPECT_EQ(pages, 2u);
}

// ---- subscriber charges

namespace {

// Every character as wide as half its box.
std::int32_t halfBoxWidth(PrintFont, std::int32_t size, std::string_view text) {
    // A fixed measure makes the column positions predictable: nine characters at size 350 are 1575
    // wide. It counts bytes, so a UTF-8 umlaut counts twice, and it multiplies before dividing to
    // keep odd sizes exact.
    return static_cast<std::int32_t>(text.size()) * size / 2;
}

// The label takes nine characters, the number two and the marks four, right-aligned. 150 Pfennig
// for subscriber 10 thus gives "A AB-Tln 10      1,50 DM", the same layout as the first case of
// the splitting test.
std::string chargeLine(char exchange, int number, unsigned pfennig) {
    char line[64];
    std::snprintf(line, sizeof line, "%c AB-Tln %2d   %4u,%02u DM\n", exchange, number,
                  pfennig / 100, pfennig % 100);
    return line;
}

// A's amounts rise by 1,50 DM a line, so three lines give 1,50 + 3,00 + 4,50 = 9,00 DM; B's are 7
// Pfennig each. With linesB at 0 the B part is missing altogether, not present with a sum of zero.
std::string report(int linesA, int linesB) {
    std::string text = "gesichert am 03.04.97 um 10:15:00 Uhr\n";
    unsigned sum = 0;
    for (int i = 0; i < linesA; ++i) {
        text += chargeLine('A', 10 + i, 150u * (i + 1));
        sum += 150u * (i + 1);
    }
    char line[64];
    std::snprintf(line, sizeof line, "Summe:%12u,%02u DM\n\n", sum / 100, sum % 100);
    text += line;
    if (linesB == 0)
        return text;
    sum = 0;
    for (int i = 0; i < linesB; ++i) {
        text += chargeLine('B', 30 + i, 7u);
        sum += 7u;
    }
    std::snprintf(line, sizeof line, "Summe:%12u,%02u DM\n\n", sum / 100, sum % 100);
    return text + line;
}

Printed printCharges(std::string_view text, PrintPageSize page) {
    Printed printed;
    const std::atomic<bool> cancel{false};
    printed.end = LayoutSubscriberCharges(text, page, halfBoxWidth, cancel,
                                          [&printed](const PrintPage& steps) {
                                              printed.pages.push_back(steps);
                                              return true;
                                          });
    return printed;
}

// A4 and a page so narrow that the exchanges go one below the other.
constexpr PrintPageSize kA4{20322, 28086};
constexpr PrintPageSize kNarrow{9000, 28086};

} // namespace

TEST(PrintSubscriberCharges, BothExchangesSideBySideWithAGrandTotal) {
    const Printed printed = printCharges(report(3, 2), kA4);
    ASSERT_EQ(printed.end, PrintEnd::Done);
    ASSERT_EQ(printed.pages.size(), 1u);
    const PrintPage& page = printed.pages[0];
    const std::int32_t s = 350;
    const std::int32_t top = 28086 - 1000;
    const PrintStep* title = findText(page, "Teilnehmergebührendaten");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->size, 2 * s);
    EXPECT_EQ(title->y1, top - 3 * s);
    EXPECT_EQ(title->align, PrintAlign::Centre);
    // The report's own first line, with "gesichert" replaced by "gedruckt"; date and time are
    // those of the report.
    EXPECT_TRUE(findText(page, "gedruckt am 03.04.97 um 10:15:00 Uhr"));
    EXPECT_TRUE(findText(page, "Seite 1"));

    // x1 = 2000 + width("ASammelr."), x2 = x1 + width(" 10000") + 3 s, x3 = x2 + s / 10.
    const std::int32_t x1 = 2000 + 9 * s / 2;
    // With s = 350 the positions are x1 = 3575, x2 = 5675, x3 = 5710 and blockEnd = 7110, so
    // exchange B repeats A's columns 7110 further right.
    const std::int32_t x2 = x1 + 6 * s / 2 + 3 * s;
    const std::int32_t x3 = x2 + s / 10;
    const std::int32_t blockEnd = x3 + 6 * s / 2 + s;
    const std::vector<const PrintStep*> firstLine = textsAt(page, top - 6 * s);
    ASSERT_EQ(firstLine.size(), 8u); // the first lines of both exchanges
    EXPECT_EQ(firstLine[0]->text, "A AB-Tln ");
    EXPECT_EQ(firstLine[0]->x1, 2000);
    EXPECT_EQ(firstLine[1]->text, "10");
    EXPECT_EQ(firstLine[1]->x1, x1);
    EXPECT_EQ(firstLine[2]->text, "1,");
    EXPECT_EQ(firstLine[2]->x1, x2);
    // The marks end at x2 and the Pfennig start at x3, so the commas stand below each other
    // however many digits the marks have.
    EXPECT_EQ(firstLine[2]->align, PrintAlign::Right);
    EXPECT_EQ(firstLine[3]->text, "50 DM");
    EXPECT_EQ(firstLine[3]->x1, x3);
    EXPECT_EQ(firstLine[4]->text, "B AB-Tln ");
    EXPECT_EQ(firstLine[4]->x1, 2000 + blockEnd);
    EXPECT_EQ(firstLine[6]->x1, x2 + blockEnd);

    // A's sum half a line below its last line, in bold.
    const std::int32_t sumY = top - 6 * s - 3 * s - s / 2;
    const std::vector<const PrintStep*> sumLine = textsAt(page, sumY);
    // A sum has no subscriber number, which leaves three pieces where an ordinary line has four.
    ASSERT_EQ(sumLine.size(), 3u);
    EXPECT_EQ(sumLine[0]->text, "Summe:");
    EXPECT_EQ(sumLine[0]->font, 2);
    EXPECT_EQ(sumLine[1]->text, "9,");
    EXPECT_EQ(sumLine[2]->text, "00 DM");

    // 9,00 DM + 0,14 DM, one and a half lines below the lowest line (A's sum).
    const PrintStep* total = findText(page, "Gesamtsumme:");
    ASSERT_TRUE(total);
    EXPECT_EQ(total->y1, sumY - s - s / 2);
    EXPECT_EQ(total->x1, 2000);
    const std::vector<const PrintStep*> totalLine = textsAt(page, total->y1);
    ASSERT_EQ(totalLine.size(), 3u);
    EXPECT_EQ(totalLine[1]->text, "9,");
    EXPECT_EQ(totalLine[1]->x1, x2);
    EXPECT_EQ(totalLine[2]->text, "14 DM");
}

TEST(PrintSubscriberCharges, ExchangeAAloneHasNoGrandTotal) {
    const Printed printed = printCharges(report(4, 0), kA4);
    ASSERT_EQ(printed.pages.size(), 1u);
    EXPECT_TRUE(findText(printed.pages[0], "Summe:"));
    // The grand total depends on exchange B being in the report; for A alone it would only repeat
    // the sum.
    EXPECT_FALSE(findText(printed.pages[0], "Gesamtsumme:"));
}

TEST(PrintSubscriberCharges, TheSizeShrinksUntilTheLongerExchangeFits) {
    // A's 73 lines need (1 + 73 + 1 + 9) × s below the top: neither 350 nor 315 fit, 284 does.
    const Printed printed = printCharges(report(73, 3), kA4);
    ASSERT_EQ(printed.pages.size(), 1u);
    const PrintStep* label = findText(printed.pages[0], "A AB-Tln ");
    ASSERT_TRUE(label);
    // The sizes match steps of s - s / 10 in whole numbers: 350 - 35 = 315, then 315 - 31 = 284.
    // At 284 the 84 line heights take 23856 of the 27086 below the top margin.
    EXPECT_EQ(label->size, 284);

    // Far too long: the size stops below 50.
    const Printed tiny = printCharges(report(600, 0), kA4);
    ASSERT_EQ(tiny.pages.size(), 1u);
    label = findText(tiny.pages[0], "A AB-Tln ");
    ASSERT_TRUE(label);
    // The same steps lead on to 56, 51 and 46, the first size under 50. The 600 lines still do not
    // fit at that size, yet they are drawn on a single page.
    EXPECT_EQ(label->size, 46);
}

TEST(PrintSubscriberCharges, NarrowPagesPutBBelowOrOnASecondPage) {
    Printed printed = printCharges(report(3, 2), kNarrow);
    ASSERT_EQ(printed.pages.size(), 1u);
    const PrintStep* b = findText(printed.pages[0], "B AB-Tln ");
    ASSERT_TRUE(b);
    // The left margin shrinks with the page width, 2000 being its value on A4: 9000 × 2000 / 20322
    // = 885, rounded down.
    EXPECT_EQ(b->x1, 9000 * 2000 / 20322);
    // A's 3 lines, its sum half a line lower, B one and a half lines below that.
    EXPECT_EQ(b->y1, 28086 - 1000 - 6 * 350 - 3 * 350 - 175 - 525);

    // Each exchange fits alone but not both: B starts page 2 with its header.
    printed = printCharges(report(60, 30), kNarrow);
    ASSERT_EQ(printed.pages.size(), 2u);
    EXPECT_FALSE(findText(printed.pages[0], "B AB-Tln "));
    b = findText(printed.pages[1], "B AB-Tln ");
    ASSERT_TRUE(b);
    // Measured with the size actually drawn, since the layout may choose a smaller one. Six line
    // heights below the top is the same place A's first line has, which leaves room for the
    // repeated header.
    EXPECT_EQ(b->y1, 28086 - 1000 - 6 * b->size);
    EXPECT_TRUE(findText(printed.pages[1], "Seite 2"));
    EXPECT_TRUE(findText(printed.pages[1], "Gesamtsumme:"));
}

TEST(PrintSubscriberCharges, LinesAreSplitWithinTheirLength) {
    struct Case {
        std::string_view line;
        ChargeLineParts parts;
    };
    // The label is the first nine characters, the number the one or two digits behind it, and the
    // amount is cut after its comma. Without a comma it stays whole in marks, as the 17 does.
    // Lines shorter than the label, or without a digit behind it such as "kein Betrag", are label
    // only.
    const Case cases[] = {
        {"A AB-Tln 10      5,30 DM", {"A AB-Tln ", "10", "5,", "30 DM"}},
        {"B TFE 1  21      0,00 DM", {"B TFE 1  ", "21", "0,", "00 DM"}},
        {"ASammelr.44   1234,05 DM", {"ASammelr.", "44", "1234,", "05 DM"}},
        {"A S0-Tln 31", {"A S0-Tln ", "31", "", ""}},
        {"A S0-Tln 3", {"A S0-Tln ", "3", "", ""}},
        {"A S0-Tln 31  17", {"A S0-Tln ", "31", "17", ""}},
        {"A TFE 1", {"A TFE 1", "", "", ""}},
        {"kein Betrag", {"kein Betrag", "", "", ""}},
        {"", {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line));
        // The line is copied into storage of its own length, so a read past it is caught by
        // the sanitizer build.
        const std::vector<char> bytes(c.line.begin(), c.line.end());
        // A view with an explicit length, as the copied characters have no terminating zero behind
        // them. The vector lives until the parts have been compared.
        const ChargeLineParts parts = SplitChargeLine({bytes.data(), bytes.size()});
        EXPECT_EQ(parts.label, c.parts.label);
        EXPECT_EQ(parts.number, c.parts.number);
        EXPECT_EQ(parts.marks, c.parts.marks);
        EXPECT_EQ(parts.rest, c.parts.rest);
    }

    // A report of short and odd lines prints them as labels.
    const Printed printed = printCharges("gesichert\nA\nB 1\nSumme:\n", kA4);
    ASSERT_EQ(printed.pages.size(), 1u);
    EXPECT_TRUE(findText(printed.pages[0], "gedruckt"));
    EXPECT_TRUE(findText(printed.pages[0], "A"));
    EXPECT_TRUE(findText(printed.pages[0], "B 1"));
}

TEST(PrintErrors, DeviceContextTexts) {
    // The name is found with the upper half of the code set, as here, and with it zero, as in
    // 0x2097. A code without a text is shown as plain hexadecimal digits.
    EXPECT_EQ(DeviceContextErrorText(0x81012067),
              "PMERR_INV_DRIVER_NAME\nA driver name was specified which has not been installed.");
    EXPECT_EQ(DeviceContextErrorText(0x2097),
              "PMERR_INV_LOGICAL_ADDRESS\nAn invalid device logical address was specified. ");
    EXPECT_EQ(DeviceContextErrorText(0x81011234), "rc = 81011234");
    // One entry has its own wording; the number is used only from the plural on.
    EXPECT_EQ(PrintSelectionText(1), "Ein Eintrag zum Drucken ausgewählt");
    EXPECT_EQ(PrintSelectionText(12), "12 Einträge zum Drucken ausgewählt");
}

TEST(PrinterDataBlock, KeptLittleEndianAndOnlyForItsPrinter) {
    PrinterData data;
    data.printer = "PDF-Datei";
    data.pageSizeId = 5;
    data.orientation = 1;
    data.copies = 2;
    const std::vector<std::uint8_t> block = EncodePrinterData(data);
    // Eight bytes in front, nine for the name "PDF-Datei" and 28 for the settings make 45, the
    // length kept in the first bytes, low byte first. Byte 4 holds the length of the name, and the
    // settings begin at 8 + 9 = 17 with the page size.
    ASSERT_EQ(block.size(), 8u + 9u + 28u);
    EXPECT_EQ(block[0], 45);
    EXPECT_EQ(block[1], 0);
    EXPECT_EQ(block[4], 9);
    EXPECT_EQ(block[17], 5);
    EXPECT_EQ(DecodePrinterData(block), data);

    // Bytes behind the length are not part of it; a block cut short or lying about its parts
    // is none.
    std::vector<std::uint8_t> longer = block;
    longer.push_back(0xEE);
    EXPECT_EQ(DecodePrinterData(longer), data);
    EXPECT_FALSE(DecodePrinterData(std::span(block).first(block.size() - 1)));
    std::vector<std::uint8_t> badName = block;
    // A name of 200 bytes would reach far past the 45 of the block, so the decoder must check this
    // length against the block before it reads the name.
    badName[4] = 200;
    EXPECT_FALSE(DecodePrinterData(badName));
    EXPECT_FALSE(DecodePrinterData({}));

    // Kept settings are returned only when the printer's name matches; another printer, or no
    // settings at all, gives none.
    EXPECT_EQ(PrinterDataFor(data, "PDF-Datei"), data);
    EXPECT_FALSE(PrinterDataFor(data, "Buero"));
    EXPECT_FALSE(PrinterDataFor(std::nullopt, "PDF-Datei"));
}
