/*
 * Turns the outcome of a frame operation into at most one box for the user and hands the same
 * result back, so a call can be wrapped around the operation and its code still tested. The
 * failure kind picks the text and the help panel. A send or read failure that carries a system
 * code goes to RyApiError instead of a plain box. An exchange that did not answer also changes the
 * link state shared through the context.
 */
#include "link/LinkReport.h"

#include "RyWinLib/RyApiError.h"
#include "context/AppContext.h"
#include "link/LinkJob.h"
#include "link/LinkPort.h"

#include <string>

namespace orvel {
namespace {

// Help panels of the link's messages.
constexpr std::uint16_t kHelpSend = 4000;
constexpr std::uint16_t kHelpRead = 4100;
constexpr std::uint16_t kHelpLength = 4300;
constexpr std::uint16_t kHelpStatus = 4400;
constexpr std::uint16_t kHelpNoAnswer = 4500;
constexpr std::uint16_t kHelpWrongEcho = 4600;
constexpr std::uint16_t kHelpDosWrite = 5000;
constexpr std::uint16_t kHelpDosRead = 5100;

constexpr std::string_view kNoAnswer = "Anlage antwortet nicht";

struct StatusText {
    std::uint8_t code;
    std::string_view text;
};

constexpr StatusText kStatusTexts[] = {
    {0x60, "unerwartetes OK von Anlage"},   {0x69, "Anlage meldet CRC-Fehler"},
    {0x6A, "Anlage meldet Kommandofehler"}, {0x6B, "Anlage meldet PRIO_CHANGED"},
    {0x6C, "Anlage meldet V24-Fehler"},     {0x6D, "Anlage meldet Anlagendaten??"},
};

void showError(WindowRef window, std::string_view text, std::uint16_t helpId) {
    RyMessageBox(window, text, LINK_BOX_TITLE, helpId, MB_OK | MB_ERROR);
}

// After three silent connect attempts the likeliest cause is the wrong port or no exchange on
// it at all, so the message names the device.
std::string noExchangeText(const LinkJob& job) {
    std::string text(kNoAnswer);
    // Without a port or a device name the message stays at its first sentence.
    if (job.port && !job.port->device.empty())
        text += "\n\nAn " + job.port->device +
                " meldet sich keine Anlage. Prüfen Sie, ob die Anlage an dieser Schnittstelle "
                "angeschlossen und eingeschaltet ist.";
    return text;
}

} // namespace

// Looks the code up in the table: 0x6A gives "Anlage meldet Kommandofehler", while a code without
// an entry, such as 0x61, gets the general text. The view points at a string literal, so it stays
// valid after the return.
std::string_view LinkStatusText(std::uint8_t code) {
    for (const StatusText& entry : kStatusTexts) {
        if (entry.code == code)
            return entry.text;
    }
    return "unbekannte Antwort von Anlage";
}

LinkResult ReportLinkResult(LinkJob& job, const LinkResult& result, WindowRef window) {
    // A cancelled job reports nothing of its own.
    if (window == nullptr || !LinkJobActive(job))
        return result;
    // These kinds show no box; the caller learns of them only from the returned result.
    switch (result.kind) {
    case LinkFailure::None:
    case LinkFailure::Refused:
    case LinkFailure::TooLarge:
    case LinkFailure::Cancelled:
        break;
    case LinkFailure::Send:
        // A system code means the write call itself failed; without one the data did not all get
        // out in time.
        if (result.system != NO_ERROR)
            RyApiError(window, result.system, LINK_BOX_TITLE, "DosWrite", {}, kHelpDosWrite);
        else
            showError(window, "Fehler beim Daten senden", kHelpSend);
        break;
    case LinkFailure::Read:
        if (result.system != NO_ERROR)
            RyApiError(window, result.system, LINK_BOX_TITLE, "DosRead", {}, kHelpDosRead);
        else
            showError(window, "Fehler beim Daten lesen", kHelpRead);
        break;
    case LinkFailure::NoAnswer:
    case LinkFailure::NoExchange:
        // Set before the box is shown, so the bit does not wait for the user's reply.
        job.context->linkState.set(LINK_NO_ANSWER);
        showError(window,
                  result.kind == LinkFailure::NoExchange ? noExchangeText(job)
                                                         : std::string(kNoAnswer),
                  kHelpNoAnswer);
        break;
    case LinkFailure::Checksum:
        showError(window, "CRC-Fehler beim Daten lesen", kHelpStatus);
        break;
    case LinkFailure::WrongLength:
        // Expected 128 and received 7 read as "erwartete Länge = 128, empfangene Länge 7".
        showError(window,
                  "falsche Datenlänge beim Daten lesen\n\nerwartete Länge = " +
                      std::to_string(result.expected) + ", empfangene Länge " +
                      std::to_string(result.received),
                  kHelpLength);
        break;
    case LinkFailure::Status:
        showError(window, LinkStatusText(result.status), kHelpStatus);
        break;
    case LinkFailure::WrongEcho:
        showError(window, "Anlage antwortet falsch", kHelpWrongEcho);
        break;
    }
    return result;
}

LinkResult ReportLinkResult(LinkJob& job, const LinkResult& result) {
    return ReportLinkResult(job, result, job.ownerWindow);
}

} // namespace orvel
