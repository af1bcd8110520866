#pragma once
// The exchange's side of the configuration line as a state machine: fed with whatever bytes
// arrived, it assembles frames by their length byte, answers them from the exchange's memory and
// queues the reply bytes. It knows nothing about ttys, so tests drive it byte by byte.

#include "ExchangeMemory.h"
#include "SimClock.h"
#include "SimProtocol.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::sim {

// A frame whose bytes do not all arrive within this time is dropped.
inline constexpr std::int64_t kFrameTimeoutMs = 1000;
// Default pause between the bytes of a trickling reply: longer than the program's read round.
inline constexpr std::int64_t kDefaultTrickleMs = 1500;
// What the garbage fault puts in front of a reply.
inline constexpr std::array<std::uint8_t, 3> kGarbageBytes{0xA5, 0x5A, 0xFF};

enum class Session { None, Read, Write };

enum class FaultKind {
    WrongChecksum, // the next data reply or service echo carries a wrong checksum
    StatusReply,   // the next block read, block write or service command gets a status code
    WrongLength,   // the next data reply or service echo is one byte longer than it says
    Silence,       // the next requests are not answered (nor carried out)
    Trickle,       // the next replies leave byte by byte, slower than the program reads
    Garbage,       // the next replies are preceded by bytes that are no frame
    IgnoreConnect, // the next connect request is not answered; a recovery connect is needed
};

struct Fault {
    FaultKind kind = FaultKind::Silence;
    int count = 1;                          // requests it applies to; negative: from now on
    std::uint8_t status = kStatusDataError; // StatusReply: 0x69 .. 0x6D
    std::int64_t trickleMs = kDefaultTrickleMs;
};

std::string_view FaultName(FaultKind kind);

// A change the exchange makes to a block on its own, right after the block was written: the
// written data then differ from what the exchange keeps, as after a failing memory cell.
struct Alteration {
    std::uint8_t readType = 0; // the block's read type; a write of type readType + 0x20 triggers
    std::size_t offset = 0;    // in the write's payload (behind the checksum, index byte included)
    std::uint8_t value = 0;
};

// Reply bytes with the pause that comes before them.
struct OutChunk {
    Bytes bytes;
    std::int64_t delayMs = 0;
};

struct EngineCounters {
    std::uint64_t bytesReceived = 0;
    std::uint64_t fillBytes = 0;  // zero bytes between frames (fill, trailing zeros)
    std::uint64_t strayBytes = 0; // other bytes that cannot start a frame
    std::uint64_t framesReceived = 0;
    std::uint64_t framesDropped = 0; // incomplete within the frame time-out
    std::uint64_t refused = 0;       // answered with a status other than OK
    std::uint64_t checksumErrors = 0;
    std::uint64_t repliesSent = 0;
    std::uint64_t faultsApplied = 0;
    std::array<std::uint64_t, 256> byCommand{};
};

class ProtocolEngine {
public:
    // what: "rx", "tx", "drop", "stray", "fault ..."; bytes: the frame or bytes concerned.
    using TraceSink = std::function<void(std::string_view what, std::span<const std::uint8_t>)>;

    ProtocolEngine(ExchangeMemory& memory, const SimClock& clock);

    void receive(std::span<const std::uint8_t> bytes);
    // Drops a partial frame that has waited longer than the frame time-out.
    void poll();
    bool framePending() const { return !frame_.empty(); }
    // Reply bytes produced since the last call, in order.
    std::vector<OutChunk> takeOutput();

    void armFault(const Fault& fault);
    void clearFaults() {
        faults_.clear();
        alteration_.reset();
    }
    // Armed until a write of its block has been taken and changed.
    void armAlteration(const Alteration& alteration) { alteration_ = alteration; }
    const std::optional<Alteration>& alteration() const { return alteration_; }
    const std::vector<Fault>& faults() const { return faults_; }

    const EngineCounters& counters() const { return counters_; }
    Session session() const { return session_; }
    void setTraceSink(TraceSink sink) { trace_ = std::move(sink); }

private:
    enum class Reply { Status, Data, Echo };

    void acceptByte(std::uint8_t byte);
    void dropPartialFrame();
    void handleFrame(std::span<const std::uint8_t> frame);
    bool applyRequestFaults(std::span<const std::uint8_t> frame);
    void answer(Bytes reply, Reply kind);
    void refuse(std::uint8_t code);

    void handleConnect(std::span<const std::uint8_t> frame);
    void handleRecoveryConnect(std::span<const std::uint8_t> frame);
    void handleDisconnect(std::span<const std::uint8_t> frame);
    void handleOneParameterCommand(std::span<const std::uint8_t> frame);
    void handleS0Command(std::span<const std::uint8_t> frame);
    void handleRead(std::span<const std::uint8_t> frame);
    void handleWrite(std::span<const std::uint8_t> frame);

    // Consumes one use of the first armed fault of this kind.
    const Fault* takeFault(FaultKind kind);
    void trace(std::string_view what, std::span<const std::uint8_t> bytes) const;

    ExchangeMemory& memory_;
    const SimClock& clock_;
    Bytes frame_;
    std::int64_t frameStartMs_ = 0;
    Session session_ = Session::None;
    std::uint8_t lastConnectMode_ = 0; // what a recovery connect resumes
    std::vector<Fault> faults_;
    std::optional<Alteration> alteration_;
    Fault currentFault_;
    std::vector<OutChunk> output_;
    EngineCounters counters_;
    TraceSink trace_;
};

} // namespace orvel::sim
