// Writes the seed corpora of the fuzz targets into the directory given (fuzz/corpus): the
// program's conversations with the simulated exchange for every link job, recorded in the form
// the link targets read back, the factory data files and records, printout lines, a profile,
// command lines, a state file, and a few damaged files. Run again after a change of a target's
// input layout: `build/fuzz/fuzz/make_seeds fuzz/corpus`.

#include "FuzzDialogs.h"

#include "CallRecords.h"
#include "ExchangeMemory.h"
#include "ProtocolEngine.h"
#include "StateFile.h"
#include "calls/CallsTestSupport.h"
#include "calls/StoreReader.h"
#include "context/AppContext.h"
#include "data/DataFiles.h"
#include "link/JobThreads.h"
#include "link/LinkJob.h"
#include "link/ServiceJobs.h"
#include "link/TransferJobs.h"
#include "platform/Profile.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;
using namespace orvel;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr PortTiming kTiming{.roundMs = 0, .lineSettleMs = 0};
const sim::SimDateTime kNow{1997, 4, 3, 10, 15, 0};

class FixedSimClock final : public sim::SimClock {
public:
    std::int64_t steadyMs() const override { return 0; }
    sim::SimDateTime localTime() const override { return kNow; }
};

/// The simulated exchange on the line; every read round hands out what it has said since, and
/// the rounds are kept as the pieces the fuzz targets' channel hands out in turn.
class RecordingChannel final : public ByteChannel {
public:
    explicit RecordingChannel(sim::ExchangeMemory& memory)
        : engine_(memory, clock_) {}

    ApiRet read(std::span<std::uint8_t> buffer, std::size_t& received, std::uint32_t) override {
        if (pending_.empty()) {
            for (const sim::OutChunk& chunk : engine_.takeOutput())
                said_.insert(said_.end(), chunk.bytes.begin(), chunk.bytes.end());
            const std::size_t n = std::min<std::size_t>(said_.size(), 255);
            pending_.assign(said_.begin(), said_.begin() + static_cast<std::ptrdiff_t>(n));
            said_.erase(said_.begin(), said_.begin() + static_cast<std::ptrdiff_t>(n));
            pieces_.push_back(static_cast<std::uint8_t>(n));
            pieces_.insert(pieces_.end(), pending_.begin(), pending_.end());
        }
        const std::size_t n = std::min(buffer.size(), pending_.size());
        std::copy_n(pending_.begin(), n, buffer.begin());
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
        received = n;
        return NO_ERROR;
    }

    ApiRet write(std::span<const std::uint8_t> data, std::size_t& written, std::uint32_t) override {
        engine_.receive(data);
        requests_.push_back(0); // no time passes
        requests_.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(data.size(), 255)));
        requests_.insert(requests_.end(), data.begin(),
                         data.begin() +
                             static_cast<std::ptrdiff_t>(std::min<std::size_t>(data.size(), 255)));
        written = data.size();
        return NO_ERROR;
    }

    const Bytes& pieces() const { return pieces_; }
    /// The program's requests in the simulator engine target's form.
    const Bytes& requests() const { return requests_; }

private:
    FixedSimClock clock_;
    sim::ProtocolEngine engine_;
    Bytes said_;
    Bytes pending_;
    Bytes pieces_;
    Bytes requests_;
};

void Write(const fs::path& dir, const std::string& name, const Bytes& bytes) {
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

void Write(const fs::path& dir, const std::string& name, const std::string& text) {
    Write(dir, name, Bytes(text.begin(), text.end()));
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

sim::ExchangeMemory Factory() {
    return sim::FactoryState({}, kNow);
}

/// One link job against the factory exchange: header is what the jobs target reads before the
/// line, run the job itself.
void RecordJob(const fs::path& corpus, const std::string& name, const Bytes& header,
               const std::function<void(AppContext&)>& prepare,
               const std::function<void(AppContext&)>& run) {
    sim::ExchangeMemory memory = Factory();
    RecordingChannel channel(memory);
    LinkUseChannel(&channel);
    AppContext context;
    context.ports[kConfigPort].store({0x00, 0x48});
    prepare(context);
    run(context);
    JoinJobThreads(10000);
    LinkUseChannel(nullptr);
    Write(corpus / "fuzz_link_jobs", name, header + channel.pieces());
    // The same requests, once as they came and once with a fault armed by the first byte.
    Write(corpus / "fuzz_sim_engine", name, Bytes{0, 200} + channel.requests());
    Write(corpus / "fuzz_sim_engine", name + "-checksum", Bytes{0, 0} + channel.requests());
    Write(corpus / "fuzz_sim_engine", name + "-status", Bytes{0, 1} + channel.requests());
}

void Transfer(AppContext& context, std::uint32_t tag) {
    LinkJob job;
    job.context = &context;
    job.tag = tag;
    LinkBeginJob(job, FindTransfer(tag)->jobBit);
    RunTransferJob(job, kTiming);
}

void LinkJobSeeds(const fs::path& corpus, const test::TempDir& scratch) {
    const auto none = [](AppContext&) {};
    const auto withConfiguration = [](AppContext& context) {
        NewConfiguration(context.configuration);
    };
    const std::uint32_t tags[] = {TAG_READ_CONFIGURATION, TAG_READ_SPEED_DIAL,
                                  TAG_READ_SUBSCRIBERS,   TAG_WRITE_CONFIGURATION,
                                  TAG_WRITE_SPEED_DIAL,   TAG_WRITE_SUBSCRIBERS};
    const char* names[] = {"read-cfg",  "read-kwz",  "read-tln",
                           "write-cfg", "write-kwz", "write-tln"};
    for (std::uint8_t job = 0; job < 6; ++job) {
        // job, then (but for the subscriber jobs, which always have one) no configuration
        // patches: "with a configuration" flag 1 and no patches, or flag 0.
        Bytes header{job};
        if (job == 2 || job == 5)
            header.push_back(0); // patches
        else
            header.push_back(0); // no configuration
        if (job == 5)
            header.push_back(0); // subscriber data without the pattern
        RecordJob(
            corpus, names[job], header,
            [&](AppContext& context) {
                if (job == 2 || job == 5)
                    withConfiguration(context);
                if (job == 4)
                    NewSpeedDial(context.speedDial);
                if (job == 5)
                    NewSubscriberData(context.subscribers, context.configuration, false);
            },
            [&](AppContext& context) { Transfer(context, tags[job]); });
    }
    for (const bool charges : {true, false}) {
        for (const bool erase : {false, true}) {
            const CallListKind kind = charges ? CallListKind::CALLS_1000 : CallListKind::CALLS_75;
            // job 6, no configuration, charges, delete, an empty record file.
            const Bytes header{6, 0, static_cast<std::uint8_t>(charges),
                               static_cast<std::uint8_t>(erase), 0};
            const std::string path = scratch.write("store.dat", "");
            RecordJob(
                corpus, std::string(charges ? "charges" : "incoming") + (erase ? "-delete" : ""),
                header,
                [&](AppContext& context) {
                    if (erase) {
                        context.startFlags.set(charges ? SF_READ_CHARGES : SF_READ_INCOMING);
                        context.startFlags.set(SF_NO_DIALOG);
                        context.startFlags.set(charges ? SF_DELETE_CHARGES : SF_DELETE_INCOMING);
                    }
                },
                [&](AppContext& context) {
                    test::RecordingPage page(kind, path);
                    if (charges)
                        ReadCharges(page, context, kTiming);
                    else
                        ReadIncoming(page, context, kTiming);
                });
        }
    }
    const std::pair<std::uint32_t, std::uint32_t> items[] = {
        {SERVICE_BLOCK_VERSION, SERVICE_VERSION_LENGTH},
        {SERVICE_BLOCK_EPROM_CRC, SERVICE_CRC_LENGTH},
        {SERVICE_BLOCK_EEPROM_CRC, SERVICE_CRC_LENGTH},
        {SERVICE_BLOCK_PROTOCOL, SERVICE_PROTOCOL_LENGTH}};
    const char* itemNames[] = {"version", "eprom-crc", "eeprom-crc", "protocol"};
    for (std::uint8_t item = 0; item < 4; ++item) {
        RecordJob(corpus, itemNames[item], Bytes{8, 0, item}, none, [&](AppContext& context) {
            LinkJob job;
            job.context = &context;
            job.command = items[item].first;
            job.parameter = items[item].second;
            LinkBeginJob(job, LINK_JOB_SINGLE_BLOCK);
            RunSingleBlockJob(job, kTiming);
        });
    }
}

/// The frame target: one operation of each kind with the factory exchange's answer to it.
void LinkFrameSeeds(const fs::path& corpus) {
    const sim::ExchangeMemory memory = Factory();
    const auto piece = [](const Bytes& bytes) {
        return Bytes{static_cast<std::uint8_t>(bytes.size())} + bytes;
    };
    const Bytes ok{4, 0x60, 0, 0};
    const Bytes version(memory.versionText.begin(), memory.versionText.end());
    // rounds, operation, block type, then the operation's own bytes, then the line.
    Write(corpus / "fuzz_link_frames", "connect", Bytes{1, 0, 0, 1} + piece(ok));
    Write(corpus / "fuzz_link_frames", "read-any-version",
          Bytes{1, 2, 0x40, 0} + piece(sim::DataFrame(0x40, version)));
    const Bytes eight{1, 2, 3, 4, 5, 6, 7, 8};
    Write(corpus / "fuzz_link_frames", "read-block",
          Bytes{1, 1, 0x03, 7, 1, 2} + piece(sim::DataFrame(0x03, eight)));
    Write(corpus / "fuzz_link_frames", "write-block",
          Bytes{1, 3, 0x03, 8} + eight + Bytes{1, 0} + piece(ok));
    Write(corpus / "fuzz_link_frames", "service-echo",
          Bytes{1, 4, 0, 1, 12} + piece(sim::DataFrame(0x44, Bytes{12})));
    Write(corpus / "fuzz_link_frames", "status-6c",
          Bytes{1, 1, 0x03, 7, 1, 2} + piece({4, 0x6C, 0, 0}));
}

void FileSeeds(const fs::path& corpus) {
    // The factory data files, whole and cut short.
    DataSet cfg(kCfgImageSize, "*.cfg");
    NewConfiguration(cfg);
    DataSet kwz(kKwzImageSize, "*.kwz");
    NewSpeedDial(kwz);
    DataSet tln(kTlnImageSize, "*.tln");
    NewSubscriberData(tln, cfg, true);
    const std::pair<const char*, const DataSet*> files[] = {
        {"cfg", &cfg}, {"kwz", &kwz}, {"tln", &tln}};
    for (std::uint8_t k = 0; k < 3; ++k) {
        const Bytes& content = files[k].second->content;
        Write(corpus / "fuzz_data_files", files[k].first, Bytes{k, 0, 0} + content);
        Write(corpus / "fuzz_data_files", std::string(files[k].first) + "-short",
              Bytes{k, 0, 0} + Bytes(content.begin(), content.begin() + 100));
    }

    // The factory stores as record files, and as a block read from the exchange.
    const sim::ExchangeMemory memory = Factory();
    Bytes charges;
    Bytes chargeBlock;
    for (const auto& record : memory.chargeStore) {
        chargeBlock.insert(chargeBlock.end(), record.begin(), record.end());
        const auto file = MakeFileRecord(CallListKind::CALLS_1000, record, 1997);
        charges.insert(charges.end(), file.begin(), file.end());
    }
    Bytes incoming;
    Bytes incomingBlock;
    for (const auto& record : memory.incomingStore) {
        incomingBlock.insert(incomingBlock.end(), record.begin(), record.end());
        const auto file = MakeFileRecord(CallListKind::CALLS_75, record, 1997);
        incoming.insert(incoming.end(), file.begin(), file.end());
    }
    const auto length = [](const Bytes& bytes) {
        return Bytes{static_cast<std::uint8_t>(bytes.size() & 0xFF),
                     static_cast<std::uint8_t>(bytes.size() >> 8)};
    };
    Write(corpus / "fuzz_call_records", "charges", Bytes{1, 0} + charges);
    Write(corpus / "fuzz_call_records", "incoming", Bytes{2, 0} + incoming);
    // kind, file length, file, delete marks, store block.
    Write(corpus / "fuzz_record_files", "charges",
          Bytes{1} + length(charges) + charges + Bytes{2, 0, 3} + chargeBlock);
    Write(corpus / "fuzz_record_files", "incoming-empty", Bytes{2, 0, 0, 0} + incomingBlock);
    Bytes torn = charges;
    torn.resize(torn.size() - 7);
    Write(corpus / "fuzz_record_files", "charges-torn",
          Bytes{1} + length(torn) + torn + Bytes{1, 0} + chargeBlock);

    // The printout: the simulator's lines for a few calls, and a broken one.
    std::string printout;
    for (const unsigned subscriber : {12u, sim::kNoSubscriber}) {
        sim::PlacedCall call;
        call.subscriber = subscriber;
        call.when = kNow;
        call.number = "0301234567";
        call.units = 3;
        call.amount = 36;
        call.seconds = 180;
        printout += sim::FormatChargeLine(call);
        call.type = 'V';
        call.isPrivate = true;
        printout += sim::FormatChargeLine(call);
    }
    Write(corpus / "fuzz_printout", "lines", printout);
    Write(corpus / "fuzz_printout", "broken",
          std::string("G  12 | 03.04.97, 10:1\r\nK 9 | 31.02.") + std::string(100, 'x') + "\r\n");
    // The state file of the factory exchange, and one cut off in the middle.
    const std::string state = sim::SerializeState(memory);
    Write(corpus / "fuzz_sim_state", "factory", state);
    Write(corpus / "fuzz_sim_state", "cut", state.substr(0, state.size() / 2));
}

void TextSeeds(const fs::path& corpus) {
    Profile::Sections sections;
    sections["OrvelPM"]["CfgFile"] = {Bytes{'a', 'n', 'l', 'a', 'g', 'e', '.', 'c', 'f', 'g'},
                                      false};
    sections["OrvelPM"]["NoteBookStyle"] = {Bytes{0x11, 0x95, 0, 0}, true};
    sections["Main.Frame"]["Pos"] = {Bytes{'1', ' ', '2'}, false};
    const std::string profile = Profile::format(sections);
    // Write to a file, app "OrvelPM", key "Com", value "x", then the file text.
    Write(corpus / "fuzz_profile", "profile",
          Bytes{1, 7, 'O', 'r', 'v', 'e', 'l', 'P', 'M', 3, 'C', 'o', 'm', 1, 'x'} +
              Bytes(profile.begin(), profile.end()));
    Write(corpus / "fuzz_profile", "damaged",
          Bytes{0, 0, 0, 0} + Bytes{'[', 'O', 'r', 'v', 'e', 'l', '\n', 'k', ' ', '=', ' ', 'h',
                                    'e', 'x', ':', '1'});

    const auto arguments = [](std::initializer_list<std::string> words) {
        Bytes bytes;
        for (const std::string& word : words) {
            bytes.insert(bytes.end(), word.begin(), word.end());
            bytes.push_back(0);
        }
        bytes.pop_back();
        return bytes;
    };
    const fs::path lines = corpus / "fuzz_command_lines";
    Write(lines, "orvel", arguments({"/ini:anlage.ini", "/Page:30", "/LCfg:a.cfg", "/RG1000:Del"}));
    Write(lines, "read", arguments({"--device", "/tmp/x", "--yes", "read", "cfg", "-o", "a.cfg"}));
    Write(lines, "report",
          arguments({"report", "g.dat", "--by", "day", "--from", "2026-12-01", "--format", "csv"}));
    Write(lines, "export",
          arguments({"--quiet", "export", "g.dat", "--format", "json", "--names", "k.kwz", "-o",
                     "out.json"}));
    Write(lines, "charges", arguments({"--com", "2", "charges", "g.dat", "--delete"}));

    // An empty table, then registrations, a dispatch and a release.
    Bytes table(sizeof(std::uint32_t) * (2 + 7 * 20), 0);
    Write(corpus / "fuzz_hook_table", "register-dispatch",
          table + Bytes{0} + Bytes{0, 1, 2, 1, 0} + Bytes{0, 2, 2, 1, 1} +
              Bytes{2, 0, 2, 1, 1, 0, 0, 0, 2, 0, 0, 0} + Bytes{1, 1, 2, 1});
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_seeds CORPUS_DIRECTORY\n";
        return 2;
    }
    // ORVEL_SEEDS_VERBOSE shows the message boxes of the recorded jobs on standard error.
    if (!std::getenv("ORVEL_SEEDS_VERBOSE"))
        fuzz::InstallQuietDialogs();
    const fs::path corpus = argv[1];
    const test::TempDir scratch("seeds");
    LinkJobSeeds(corpus, scratch);
    LinkFrameSeeds(corpus);
    FileSeeds(corpus);
    TextSeeds(corpus);
    return 0;
}
