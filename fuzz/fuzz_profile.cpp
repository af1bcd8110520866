// The settings profile: any file text is parsed, what was understood is written out again, and
// that text reads back to the same entries; a value the profile accepts reads back unchanged
// from the file it wrote.

#include "FuzzSupport.h"

#include "platform/Profile.h"

#include <string>
#include <unistd.h>

using namespace orvel;
using orvel::fuzz::FuzzInput;
using orvel::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const bool throughFile = input.flag();
    const std::vector<std::uint8_t> app = input.piece(24);
    const std::vector<std::uint8_t> key = input.piece(24);
    const std::vector<std::uint8_t> value = input.piece();
    const std::string text = input.restText();

    Profile::Sections sections;
    Profile::parse(text, sections);
    const std::string written = Profile::format(sections);
    Profile::Sections again;
    Require(Profile::parse(written, again) == 0);
    Require(Profile::format(again) == written);

    if (throughFile) {
        const std::string path = fuzz::Scratch().write("Orvel.ini", text);
        ::unlink((path + ".bad").c_str());
        const std::string appText(app.begin(), app.end());
        const std::string keyText(key.begin(), key.end());
        bool accepted = false;
        {
            Profile profile(path);
            if (!profile.isOpen())
                return 0;
            accepted = profile.writeData(appText, keyText, value) == NO_ERROR;
        }
        if (accepted && !value.empty()) {
            const Profile reread(path);
            Require(reread.queryData(appText, keyText) == value);
        }
    }
    return 0;
}
