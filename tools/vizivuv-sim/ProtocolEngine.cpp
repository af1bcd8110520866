/*
 * Plays the exchange's side of the serial protocol: bytes go in through receive(), are gathered
 * into length-prefixed frames, and each complete frame is passed to the handler for its command.
 * Handlers check the request against the session state, read or change the exchange memory, and
 * queue a reply that the caller fetches with takeOutput(). A connect opens a read or write
 * session, which the block and service commands require. Armed faults can suppress, replace or
 * distort replies on the way, and each step is reported to counters and an optional trace
 * callback.
 */
#include "ProtocolEngine.h"

#include "SimBlocks.h"

#include <algorithm>
#include <string>

namespace orvel::sim {

namespace {

constexpr std::uint8_t kHighestCallParameter = 0x89; // 0x80 + call type 0..9
constexpr std::uint8_t kLowestCallParameter = 0x80;
constexpr std::uint8_t kHighestTone = 10;
constexpr std::uint8_t kS0Off = 0xFF;
constexpr std::uint8_t kHighestS0Function = 2;

// These requests carry zero in the checksum field instead of a calculated sum. The size test comes
// first so that a frame of another length is not examined further.
bool IsPlainRequest(std::span<const std::uint8_t> frame) {
    return frame.size() == kShortRequestSize && ReadLe16(frame, kFrameChecksumOffset) == 0;
}

bool IsConnectRequest(std::span<const std::uint8_t> frame) {
    return IsPlainRequest(frame) && frame[kRequestArgumentOffset] == kConnectTrailer;
}

bool IsServiceCommand(std::uint8_t command) {
    return command == kCmdCall || command == kCmdTone || command == kCmdS0;
}

} // namespace

// Has no default case, so a compiler can warn when a new kind lacks a name. A value outside the
// enumeration gives a question mark.
std::string_view FaultName(FaultKind kind) {
    switch (kind) {
    case FaultKind::WrongChecksum:
        return "checksum";
    case FaultKind::StatusReply:
        return "status";
    case FaultKind::WrongLength:
        return "length";
    case FaultKind::Silence:
        return "silence";
    case FaultKind::Trickle:
        return "trickle";
    case FaultKind::Garbage:
        return "garbage";
    case FaultKind::IgnoreConnect:
        return "ignore-connect";
    }
    return "?";
}

ProtocolEngine::ProtocolEngine(ExchangeMemory& memory, const SimClock& clock)
    : memory_(memory)
    , clock_(clock) {}

// The timeout is checked before each byte, so a byte that arrives too late starts a new frame
// instead of completing the old one.
void ProtocolEngine::receive(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) {
        ++counters_.bytesReceived;
        poll();
        acceptByte(byte);
    }
}

// The time runs from the first byte of the frame, not the latest, so a slow sender has to finish
// the whole frame within the limit. A frame exactly as old as the limit is still kept.
void ProtocolEngine::poll() {
    if (!frame_.empty() && clock_.steadyMs() - frameStartMs_ > kFrameTimeoutMs) {
        dropPartialFrame();
    }
}

// Hands over the queued chunks in sending order and leaves the queue empty, so each chunk is
// delivered once.
std::vector<OutChunk> ProtocolEngine::takeOutput() {
    std::vector<OutChunk> out;
    out.swap(output_);
    return out;
}

// A positive count is the number of times the fault strikes. A negative one never runs out, and a
// fault with count 0 is not stored.
void ProtocolEngine::armFault(const Fault& fault) {
    if (fault.count != 0) {
        faults_.push_back(fault);
    }
}

void ProtocolEngine::acceptByte(std::uint8_t byte) {
    if (frame_.empty()) {
        // Between frames: the fill before a connect and the zeros behind a write are skipped;
        // no request is shorter than five bytes, so smaller length bytes are line noise.
        if (byte == 0) {
            ++counters_.fillBytes;
            return;
        }
        if (byte < kShortRequestSize) {
            ++counters_.strayBytes;
            trace("stray", std::span(&byte, 1));
            return;
        }
        frameStartMs_ = clock_.steadyMs();
    }
    // The first byte is the length of the whole frame, itself included: after a 5, four more bytes
    // complete the request. Zeros inside a frame are kept as data.
    frame_.push_back(byte);
    if (frame_.size() == frame_[kFrameLengthOffset]) {
        const Bytes frame = std::move(frame_);
        // A moved-from vector has no guaranteed content, and the next byte is taken as a length
        // byte only if this one is empty.
        frame_.clear();
        handleFrame(frame);
    }
}

void ProtocolEngine::dropPartialFrame() {
    ++counters_.framesDropped;
    trace("drop", frame_);
    frame_.clear();
}

// Counts and traces the request before any fault applies, so one that gets no answer still shows
// up. Block types are tested after the fixed commands, and whatever remains is refused.
void ProtocolEngine::handleFrame(std::span<const std::uint8_t> frame) {
    const std::uint8_t command = frame[kFrameCommandOffset];
    ++counters_.framesReceived;
    ++counters_.byCommand[command];
    trace("rx", frame);
    if (applyRequestFaults(frame)) {
        return;
    }
    switch (command) {
    case kCmdConnectWrite:
    case kCmdConnectRead:
        handleConnect(frame);
        return;
    case kCmdRecoveryConnect:
        handleRecoveryConnect(frame);
        return;
    case kCmdDisconnect:
        handleDisconnect(frame);
        return;
    case kCmdCall:
    case kCmdTone:
        handleOneParameterCommand(frame);
        return;
    case kCmdS0:
        handleS0Command(frame);
        return;
    default:
        break;
    }
    if (IsReadBlockType(command)) {
        handleRead(frame);
    } else if (IsWriteBlockType(command)) {
        handleWrite(frame);
    } else {
        refuse(kStatusCommandError);
    }
}

// Returns true when a fault has dealt with the request and no handler may run. Silence is tried
// first and hits any command.
bool ProtocolEngine::applyRequestFaults(std::span<const std::uint8_t> frame) {
    if (takeFault(FaultKind::Silence) != nullptr) {
        return true;
    }
    const std::uint8_t command = frame[kFrameCommandOffset];
    const bool connect = command == kCmdConnectWrite || command == kCmdConnectRead;
    // takeFault() uses up the fault, so it stands last: a malformed connect is refused as usual
    // and leaves the fault armed.
    if (connect && IsConnectRequest(frame) && takeFault(FaultKind::IgnoreConnect) != nullptr) {
        // Heard but not answered: the recovery connect picks the mode up.
        lastConnectMode_ = command;
        return true;
    }
    const bool wantsData =
        IsReadBlockType(command) || IsWriteBlockType(command) || IsServiceCommand(command);
    // Limited to block and service commands, so connects do not use up the fault. A write answered
    // this way never reaches the memory.
    if (wantsData) {
        if (const Fault* fault = takeFault(FaultKind::StatusReply)) {
            answer(StatusFrame(fault->status), Reply::Status);
            return true;
        }
    }
    return false;
}

// Sends every reply. Checksum and length faults pass over status replies and stay armed until a
// data or echo reply comes.
void ProtocolEngine::answer(Bytes reply, Reply kind) {
    if (kind != Reply::Status) {
        if (takeFault(FaultKind::WrongChecksum) != nullptr) {
            reply[kFrameChecksumOffset] ^= 0x5A;
        }
        if (takeFault(FaultKind::WrongLength) != nullptr) {
            // Adds one zero byte to the data and builds a new frame around it, so 10 data bytes
            // become 11.
            const std::uint8_t type = reply[kFrameCommandOffset];
            Bytes data(reply.begin() + kFrameHeaderSize, reply.end());
            data.push_back(0x00);
            reply = DataFrame(type, data);
        }
    } else if (reply[kFrameCommandOffset] != kStatusOk) {
        ++counters_.refused;
    }
    // The garbage goes out as its own chunk ahead of the reply and is not part of the traced
    // reply.
    if (takeFault(FaultKind::Garbage) != nullptr) {
        output_.push_back(OutChunk{Bytes(kGarbageBytes.begin(), kGarbageBytes.end()), 0});
    }
    if (const Fault* trickle = takeFault(FaultKind::Trickle)) {
        for (std::uint8_t byte : reply) {
            output_.push_back(OutChunk{Bytes{byte}, trickle->trickleMs});
        }
    } else {
        output_.push_back(OutChunk{reply, 0});
    }
    ++counters_.repliesSent;
    trace("tx", reply);
}

void ProtocolEngine::refuse(std::uint8_t code) {
    answer(StatusFrame(code), Reply::Status);
}

// An already open session is no obstacle; a valid connect simply switches it to the new mode. A
// refused one leaves the session as it was.
void ProtocolEngine::handleConnect(std::span<const std::uint8_t> frame) {
    if (!IsConnectRequest(frame)) {
        refuse(kStatusCommandError);
        return;
    }
    lastConnectMode_ = frame[kFrameCommandOffset];
    session_ = lastConnectMode_ == kCmdConnectWrite ? Session::Write : Session::Read;
    answer(StatusFrame(kStatusOk), Reply::Status);
}

// Reopens the mode of the last valid connect, including one that was deliberately left unanswered.
// Zero means none has been heard yet. Disconnecting does not clear the mode, so this also works
// after a disconnect.
void ProtocolEngine::handleRecoveryConnect(std::span<const std::uint8_t> frame) {
    if (!IsConnectRequest(frame) || lastConnectMode_ == 0) {
        refuse(kStatusCommandError);
        return;
    }
    session_ = lastConnectMode_ == kCmdConnectWrite ? Session::Write : Session::Read;
    answer(StatusFrame(kStatusOk), Reply::Status);
}

void ProtocolEngine::handleDisconnect(std::span<const std::uint8_t> frame) {
    if (!IsPlainRequest(frame) || frame[kRequestArgumentOffset] != 0 || session_ == Session::None) {
        refuse(kStatusCommandError);
        return;
    }
    session_ = Session::None;
    answer(StatusFrame(kStatusOk), Reply::Status);
}

// Works in read and write sessions alike. The value is stored only after its range check, so a
// refused command leaves the service state unchanged; call parameter 0x89 is accepted, 0x8A
// refused.
void ProtocolEngine::handleOneParameterCommand(std::span<const std::uint8_t> frame) {
    const std::uint8_t command = frame[kFrameCommandOffset];
    if (!IsPlainRequest(frame) || session_ == Session::None) {
        refuse(kStatusCommandError);
        return;
    }
    const std::uint8_t parameter = frame[kRequestArgumentOffset];
    if (command == kCmdCall) {
        if (parameter < kLowestCallParameter || parameter > kHighestCallParameter) {
            refuse(kStatusCommandError);
            return;
        }
        memory_.service.call = parameter;
    } else {
        if (parameter > kHighestTone) {
            refuse(kStatusCommandError);
            return;
        }
        memory_.service.tone = parameter;
    }
    answer(ServiceEcho(command, parameter), Reply::Echo);
}

void ProtocolEngine::handleS0Command(std::span<const std::uint8_t> frame) {
    if (frame.size() != kS0RequestSize || session_ == Session::None) {
        refuse(kStatusCommandError);
        return;
    }
    const auto arguments = frame.subspan(kRequestArgumentOffset);
    // Unlike the short requests, this one carries a real checksum over its arguments. It is tested
    // before their values, so damaged arguments are reported as a checksum error.
    if (ReadLe16(frame, kFrameChecksumOffset) != FrameChecksum(arguments)) {
        ++counters_.checksumErrors;
        refuse(kStatusChecksumError);
        return;
    }
    const std::uint8_t function = arguments[0];
    const std::uint8_t port = arguments[1];
    if ((function > kHighestS0Function && function != kS0Off) || port >= kMaxPorts) {
        refuse(kStatusCommandError);
        return;
    }
    memory_.service.s0[port] = function;
    answer(ServiceEcho(kCmdS0, function), Reply::Echo);
}

void ProtocolEngine::handleRead(std::span<const std::uint8_t> frame) {
    const std::uint8_t type = frame[kFrameCommandOffset];
    const bool wide = frame.size() == kWideRequestSize;
    if (session_ == Session::None || (frame.size() != kShortRequestSize && !wide) ||
        ReadLe16(frame, kFrameChecksumOffset) != 0) {
        refuse(kStatusCommandError);
        return;
    }
    // The wide form has a two-byte index, lowest byte first: 2C 01 means 300. The short form has
    // one byte and reaches 255 at most.
    const unsigned index =
        wide ? ReadLe16(frame, kRequestArgumentOffset) : frame[kRequestArgumentOffset];
    const auto data = ReadBlock(memory_, type, index, wide);
    if (!data) {
        refuse(kStatusCommandError);
        return;
    }
    answer(DataFrame(type, *data), Reply::Data);
    if (type == kBlockProtocolLog) {
        // The program does not disconnect after the protocol log, so the exchange does.
        session_ = Session::None;
    }
}

// Checks the session, then the checksum, and only then touches the memory. A payload that
// WriteBlock rejects is answered with a command error.
void ProtocolEngine::handleWrite(std::span<const std::uint8_t> frame) {
    if (session_ != Session::Write) {
        refuse(kStatusCommandError);
        return;
    }
    const auto payload = frame.subspan(kFrameHeaderSize);
    if (ReadLe16(frame, kFrameChecksumOffset) != FrameChecksum(payload)) {
        ++counters_.checksumErrors;
        refuse(kStatusChecksumError);
        return;
    }
    if (!WriteBlock(memory_, frame[kFrameCommandOffset], payload)) {
        refuse(kStatusCommandError);
        return;
    }
    // A pending alteration applies to one write of its block type. The block is written again with
    // a single byte replaced, counted from the start of the payload, while the sender still gets
    // an OK. If the payload is too short for the offset, the alteration stays pending.
    if (alteration_ && frame[kFrameCommandOffset] == alteration_->readType + kWriteOffset &&
        alteration_->offset < payload.size()) {
        Bytes changed(payload.begin(), payload.end());
        changed[alteration_->offset] = alteration_->value;
        WriteBlock(memory_, frame[kFrameCommandOffset], changed);
        trace("altered", changed);
        alteration_.reset();
    }
    answer(StatusFrame(kStatusOk), Reply::Status);
}

// Finds the oldest armed fault of this kind and uses it once: a count of 2 drops to 1, then to 0,
// which removes it.
const Fault* ProtocolEngine::takeFault(FaultKind kind) {
    const auto it = std::find_if(faults_.begin(), faults_.end(),
                                 [kind](const Fault& f) { return f.kind == kind; });
    if (it == faults_.end()) {
        return nullptr;
    }
    // Copied because the list entry may be erased below. The returned pointer refers to this copy
    // and holds its values only until the next successful call, so callers must read them before
    // taking another fault.
    currentFault_ = *it;
    if (it->count > 0 && --it->count == 0) {
        faults_.erase(it);
    }
    ++counters_.faultsApplied;
    trace("fault " + std::string(FaultName(kind)), {});
    return &currentFault_;
}

// The callback must copy bytes it wants to keep: the span can point into buffers that are cleared
// right afterwards, as in dropPartialFrame().
void ProtocolEngine::trace(std::string_view what, std::span<const std::uint8_t> bytes) const {
    if (trace_) {
        trace_(what, bytes);
    }
}

} // namespace orvel::sim
