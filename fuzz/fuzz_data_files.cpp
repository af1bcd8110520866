// Data files as they lie on the disk: loaded into their data set, shown as text (subscriber data
// with and without a configuration), saved again. What a load took is the file's bytes, a save
// of it writes the same bytes, and the texts are UTF-8.

#include "FuzzDialogs.h"
#include "FuzzSupport.h"

#include "ctl/CtlShow.h"
#include "data/CfgImage.h"
#include "data/DataFiles.h"
#include "data/DataSet.h"
#include "data/ImageFields.h"

#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace orvel;
using orvel::fuzz::FuzzInput;
using orvel::fuzz::Require;
using orvel::fuzz::ValidUtf8;

namespace {

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InstallQuietDialogs();
    struct Kind {
        std::uint32_t size;
        const char* pattern;
    };
    static constexpr Kind kKinds[] = {
        {kCfgImageSize, "*.cfg"}, {kKwzImageSize, "*.kwz"}, {kTlnImageSize, "*.tln"}};
    FuzzInput input(data, size);
    const Kind kind = kKinds[input.byte() % 3];
    const bool wholeSize = input.flag();

    // A configuration for the subscriber data: the new one, with a few bytes set by the input.
    DataSet configuration(kCfgImageSize, "*.cfg");
    NewConfiguration(configuration);
    for (std::uint8_t patches = input.byte() % 8; patches > 0; --patches) {
        const std::size_t at = input.u16() % kCfgImageSize;
        configuration.content[at] = input.byte();
    }

    const auto rest = input.rest();
    std::vector<std::uint8_t> content(rest.begin(), rest.end());
    if (wholeSize)
        content.resize(kind.size, 0);

    const ConstCfgImage cfg(configuration.content);
    if (const auto text = DescribeDataFile(content, nullptr))
        Require(ValidUtf8(*text));
    if (content.size() == kTlnImageSize) {
        if (const auto text = DescribeDataFile(content, &cfg))
            Require(ValidUtf8(*text));
    }

    const std::string path =
        fuzz::Scratch().write("daten.dat", std::string(content.begin(), content.end()));
    DataSet loaded(kind.size, kind.pattern);
    loaded.fileName = path;
    if (LoadDataSet(nullptr, loaded) != DS_OK)
        return 0;
    Require(loaded.content.size() == kind.size);
    Require(std::equal(loaded.content.begin(), loaded.content.end(), content.begin(),
                       content.begin() + std::min<std::size_t>(content.size(), kind.size)));

    loaded.fileName = fuzz::Scratch().file("gespeichert.dat");
    ::unlink(loaded.fileName.c_str());
    Require(SaveDataSet(nullptr, loaded) == DS_OK);
    Require(ReadAll(loaded.fileName) == loaded.content);
    DataSet again(kind.size, kind.pattern);
    again.fileName = loaded.fileName;
    Require(LoadDataSet(nullptr, again) == DS_OK);
    Require(again.content == loaded.content);
    return 0;
}
