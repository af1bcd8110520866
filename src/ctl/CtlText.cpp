// orvelctl's commands for the data files as text: dump a file as TOML, build a file from such a
// text, and list the fields in which two files, or a file and the exchange, differ.

#include "ctl/CtlText.h"

#include "ctl/CtlSession.h"
#include "ctl/CtlShow.h"
#include "data/CfgImage.h"
#include "data/KwzImage.h"
#include "link/TransferJobs.h"
#include "platform/Errors.h"
#include "platform/File.h"
#include "textform/SafeWrite.h"
#include "textform/TextFields.h"
#include "textform/TextForm.h"

#include <algorithm>
#include <cctype>

namespace orvel {
namespace {

/// A text form is small; anything much larger is not one.
constexpr std::uint64_t kMaxTextSize = 16u << 20;

std::string unknownSize(const std::string& name) {
    return "Die Datei '" + name + "' hat eine unbekannte Länge.";
}

std::optional<std::vector<std::uint8_t>> readAnyDataFile(CtlSession& session,
                                                         const std::string& name) {
    // Offers the three image sizes and no expected kind; diff relies on this when it dereferences
    // DataKindOfSize without a check.
    return ReadDataFile(session, name, {kCfgImageSize, kKwzImageSize, kTlnImageSize},
                        unknownSize(name));
}

std::string lowered(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for most negative values,
    // which a plain char holding a byte of a UTF-8 name can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

/// The kind a file name's extension stands for, if it is one of the three.
std::optional<DataSetKind> kindOfName(const std::string& name) {
    // Only a dot in the last path component counts: "backup.cfg/neu" has its last dot at 6 and a
    // slash after it at 10, so it has no kind, while "a/NEU.CFG" is looked up as "cfg".
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos)
        return std::nullopt;
    return DataKindFromName(lowered(name.substr(dot + 1)));
}

int dump(CtlSession& session, const CtlArguments& arguments) {
    const auto content = readAnyDataFile(session, arguments.operands[0]);
    if (!content)
        return CTL_EXIT_FAILED;
    std::optional<std::vector<std::uint8_t>> configuration;
    if (!ReadConfigurationOption(session, arguments, configuration))
        return CTL_EXIT_FAILED;
    // This view only refers to the bytes held by configuration, which is therefore declared first
    // and has to outlive it. If no configuration was read, cfg stays empty and DumpDataText gets a
    // null pointer.
    std::optional<ConstCfgImage> cfg;
    if (configuration)
        cfg.emplace(std::span<const std::uint8_t>(*configuration));
    session.out(DumpDataText(*content, cfg ? &*cfg : nullptr));
    return CTL_EXIT_OK;
}

// Nothing is written until the text has been read, parsed without errors and matched against the
// output's extension; each failure before that returns without reaching save. The -o option is
// dereferenced unchecked, which relies on its being registered as required.
int apply(CtlSession& session, const CtlArguments& arguments) {
    const std::string& name = arguments.operands[0];
    const std::string& output = *arguments.option("-o");
    std::vector<std::uint8_t> bytes;
    ApiRet rc = isDirectory(name) ? ERROR_ACCESS_DENIED : readWholeFile(name, bytes, kMaxTextSize);
    if (rc != NO_ERROR) {
        std::string reason;
        getSystemMessage(rc, {}, reason);
        return session.fail("'" + name + "' kann nicht gelesen werden: " + reason);
    }
    const TextFormResult result =
        ApplyDataText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!result.errors.empty()) {
        for (const TextFormError& error : result.errors)
            session.fail("'" + name + "', " + error.text());
        return session.fail("'" + output + "' wurde nicht geschrieben");
    }
    // An output name without a known extension passes this check: a configuration text may go to a
    // name without any extension, but not to "neu.kwz".
    if (const auto named = kindOfName(output); named && *named != result.kind)
        return session.fail("'" + output + "' ist keine ." +
                            std::string(DataKindName(result.kind)) +
                            "-Datei, der Text beschreibt aber eine; nichts geschrieben");
    DataSet dataSet(static_cast<std::uint32_t>(result.image.size()),
                    "*." + std::string(DataKindName(result.kind)));
    // The text holds the file's header bytes as they are; none is put in for it.
    dataSet.headerText.clear();
    dataSet.content = result.image;
    dataSet.setSource(DataSet::kSourceFile);
    return session.save(dataSet, output) ? CTL_EXIT_OK : CTL_EXIT_FAILED;
}

int diff(CtlSession& session, const CtlArguments& arguments) {
    const auto before = readAnyDataFile(session, arguments.operands[0]);
    if (!before)
        return CTL_EXIT_FAILED;
    std::optional<std::vector<std::uint8_t>> after;
    if (arguments.operands.size() > 1) {
        after = readAnyDataFile(session, arguments.operands[1]);
        if (!after)
            return CTL_EXIT_FAILED;
        // Length stands for the kind here: a configuration of 2135 bytes can only be compared with
        // another file of 2135 bytes.
        if (after->size() != before->size())
            return session.fail("'" + arguments.operands[0] + "' und '" + arguments.operands[1] +
                                "' sind nicht von derselben Art");
    } else {
        const DataSetKind kind = *DataKindOfSize(before->size());
        if (const std::string* cfgName = arguments.option("--config");
            cfgName && !session.load(session.context().configuration, *cfgName))
            return CTL_EXIT_FAILED;
        // Names exist only in files: the file's go with the numbers the exchange still has.
        if (kind == DataSetKind::SpeedDial) {
            DataSet& speedDial = session.context().speedDial;
            speedDial.content = *before;
        }
        int code = CTL_EXIT_OK;
        // Passing the first file as like copies its header text into the result, so the header,
        // which the exchange does not hold, is not listed as a difference.
        after = ReadFromExchange(session, kind, *before, code);
        if (!after)
            return code;
    }
    const std::vector<std::string> lines = VerifyDifferences(*before, *after);
    for (const std::string& line : lines)
        session.out(line);
    // Differences give the same exit code as a file that cannot be read, so a script can test for
    // equality by the code but needs the output to tell the two apart.
    return lines.empty() ? CTL_EXIT_OK : CTL_EXIT_FAILED;
}

} // namespace

std::uint32_t ReadTagOf(DataSetKind kind) {
    switch (kind) {
    case DataSetKind::Configuration:
        return TAG_READ_CONFIGURATION;
    case DataSetKind::SpeedDial:
        return TAG_READ_SPEED_DIAL;
    case DataSetKind::Subscribers:
        break;
    }
    return TAG_READ_SUBSCRIBERS;
}

std::optional<std::vector<std::uint8_t>> ReadFromExchange(CtlSession& session, DataSetKind kind,
                                                          std::span<const std::uint8_t> like,
                                                          int& code) {
    code = session.transfer(ReadTagOf(kind));
    if (code != CTL_EXIT_OK)
        return std::nullopt;
    // This is a copy: the header put in below changes only the returned bytes, while the data set
    // in the context stays as the transfer left it.
    std::vector<std::uint8_t> content = DataSetOf(session.context(), kind).content;
    // The smallest of the three lengths bounds the copy, so an empty like gives 0 and leaves the
    // content unchanged, and the copy stays within both buffers.
    const std::size_t header = std::min({HeaderAreaSize(kind), like.size(), content.size()});
    std::copy_n(like.begin(), header, content.begin());
    return content;
}

void RegisterTextCommands(CtlRegistry& registry) {
    registry.add({{"dump"}, "dump DATEI [--config DATEI.cfg]", {"--config"}, {}, 1, dump});
    registry.add({{"apply"}, "apply TEXTDATEI -o DATEI", {"-o"}, {"-o"}, 1, apply});
    // Named fields let this entry set the optional operand count without giving the switch list
    // that the write commands use for --verify. diff tests operands.size() to see whether the
    // second file was given.
    registry.add({.words = {"diff"},
                  .synopsis = "diff DATEI [DATEI2] [--config DATEI.cfg] (ohne DATEI2: mit der "
                              "Anlage)",
                  .valueOptions = {"--config"},
                  .requiredOptions = {},
                  .operands = 1,
                  .run = diff,
                  .optionalOperands = 1});
}

} // namespace orvel
