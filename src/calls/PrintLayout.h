#pragma once
// What a printout draws, without a printer: the call list and the subscriber charges are laid out
// as drawing steps on a page of a given size in hundredths of a millimetre, with y going up from
// the bottom edge. The ui replays the steps on a painter of the real device; tests read them.
// Text widths come from an injected function, as only the device knows its fonts.

#include "calls/CallRecords.h"
#include "calls/CallRows.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

/// What a print job prints.
enum class PrintKind : std::uint32_t {
    PRINT_CALLS = 1,
    PRINT_SUBSCRIBER_CHARGES = 2,
    /// The charts of a call list's statistics window, drawn as a picture onto one page.
    PRINT_STATISTICS = 3,
};

/// The logical fonts a printout selects: 0 the device's default, 1 to 8 the print faces "Helv",
/// "Helv Bold", "Helv Italic", "Helv Bold Italic", "Tms Rmn", "Tms Rmn Bold", "Tms Rmn Italic"
/// and "Tms Rmn Bold Italic".
using PrintFont = int;

enum class PrintAlign : std::uint8_t { Left, Centre, Right };

/// One drawing step. Coordinates are hundredths of a millimetre from the bottom left corner of
/// the page's printable area.
struct PrintStep {
    enum class Kind : std::uint8_t {
        /// text in font at (x1, y1) on its baseline, aligned there; a square character box of
        /// size × size
        Text,
        /// a line from (x1, y1) to (x2, y2)
        Line,
        /// a rectangle outline with the corners (x1, y1) and (x2, y2)
        Box,
    };
    Kind kind = Kind::Text;
    PrintFont font = 0;
    std::int32_t size = 0;
    PrintAlign align = PrintAlign::Left;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::int32_t x2 = 0;
    std::int32_t y2 = 0;
    /// UTF-8, drawn as it is (a "%" is a percent sign).
    std::string text;

    bool operator==(const PrintStep&) const = default;
};

/// The steps of one page.
using PrintPage = std::vector<PrintStep>;

/// The printable area of a page in hundredths of a millimetre.
struct PrintPageSize {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
};

/// The width of text in font at a square character box of size, in hundredths of a millimetre.
using PrintTextWidth =
    std::function<std::int32_t(PrintFont font, std::int32_t size, std::string_view text)>;

/// Receives each page once it is complete; false stops the printout (the device failed).
using PrintPageSink = std::function<bool(const PrintPage& page)>;

/// How a printout ended.
enum class PrintEnd : std::uint8_t {
    /// every page was handed on
    Done,
    /// the cancel flag was set; the pages handed on so far are to be discarded
    Cancelled,
    /// the sink refused a page
    Failed,
};

/// The document name a printer's queue shows: "Gesprächsdaten" or "Teilnehmergegbühren"
/// ("Gesprächsstatistik" for the statistics).
std::string PrintDocumentName(PrintKind kind);
/// The title of the print dialog: "Gespräche Drucken" or "Teilnehmergebühren Drucken"
/// ("Statistik Drucken" for the statistics).
std::string PrintDialogTitle(PrintKind kind);
/// The print dialog's note on the rows of a call list to be printed.
std::string PrintSelectionText(std::uint32_t rows);

/// Lays the rows of a call list out: a header, the column titles, as many rows as a page holds,
/// the page's sums (not for the incoming-call list) and a frame, page after page. The cancel flag
/// is read before every row.
PrintEnd LayoutCallList(CallListKind kind, const RecordSelection& selection, PrintPageSize page,
                        const std::atomic<bool>& cancel, const PrintPageSink& sink);

/// Lays the subscriber charges report out (its first line the date it was made, then a line per
/// subscriber and a "Summe:" line after each exchange): both exchanges side by side when the
/// page is wide enough, else one below the other, in a character size that lets the longer fit,
/// and a grand total when exchange B was printed. The cancel flag is read before every line.
PrintEnd LayoutSubscriberCharges(std::string_view report, PrintPageSize page,
                                 const PrintTextWidth& width, const std::atomic<bool>& cancel,
                                 const PrintPageSink& sink);

/// A report line taken apart for printing. A line whose parts cannot be found prints as a label
/// only; nothing is read past the line's end.
struct ChargeLineParts {
    /// The characters before the subscriber number (all of a line without one).
    std::string label;
    /// The subscriber number, at most 2 characters.
    std::string number;
    /// The marks up to and with the comma, without leading blanks.
    std::string marks;
    /// Behind the comma: the Pfennig and " DM".
    std::string rest;
};
ChargeLineParts SplitChargeLine(std::string_view line);

/// The job properties a printer was set up with, kept in the profile as a little-endian block:
/// its length (32 bits, the whole block), the printer's name (32-bit length, UTF-8 bytes) and the
/// seven 32-bit values below in their order.
struct PrinterData {
    /// The queue the properties belong to ("PDF-Datei" for the PDF file).
    std::string printer;
    std::int32_t pageSizeId = 0;
    /// Page width and height in hundredths of a millimetre (for a size without an id).
    std::int32_t pageWidth = 0;
    std::int32_t pageHeight = 0;
    std::int32_t orientation = 0;
    std::int32_t duplex = 0;
    std::int32_t copies = 1;
    std::int32_t colorMode = 0;

    bool operator==(const PrinterData&) const = default;
};
std::vector<std::uint8_t> EncodePrinterData(const PrinterData& data);
/// Nothing for a block that is empty, shorter than its length field says, or whose parts do not
/// fit within it.
std::optional<PrinterData> DecodePrinterData(std::span<const std::uint8_t> block);
/// The stored properties when they belong to printer; another printer gets its defaults
/// (nothing).
std::optional<PrinterData> PrinterDataFor(const std::optional<PrinterData>& stored,
                                          std::string_view printer);

/// The explanation behind "Gerätekontext konnte nicht geöffnet werden.\n" for a device error.
std::string DeviceContextErrorText(std::uint32_t error);

} // namespace orvel
