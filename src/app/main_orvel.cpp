// The desktop program. The start runs in a fixed order: the allocator's mode is chosen before
// anything is allocated, the window system and the message boxes exist before the command line
// can complain, and the profile is open before the main frame reads its position from it.
//
// SIGTERM, SIGHUP and SIGINT end the program as the desktop's shut-down would, except that nobody
// is asked and nothing refuses: every job is told to stop, the frame closes by force once the
// workers have ended (or after a bound), the settings are written and the exit status is 0.
//
// "--screenshot FILE" renders the main frame into a PNG file and ends; without a display it
// renders off screen. "--version" prints the build's version and ends before anything of the
// window system is touched, so it answers on a machine without a display too.

#include "RyWinLib/RyAlloc.h"
#include "RyWinLib/RyFrame.h"
#include "RyWinLib/ui/QtUserDialogs.h"
#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RySignals.h"
#include "RyWinLib/ui/RyWindow.h"
#include "app/CommandLine.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramPages.h"
#include "context/AppContext.h"
#include "context/Settings.h"
#include "link/JobThreads.h"
#include "pages/ui/MainPage.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kScreenshotOption = "--screenshot";
constexpr const char* kVersionOption = "--version";
/// How long an end asked for by the system waits for the workers to stop.
constexpr std::uint32_t kSignalEndLimitMs = 12000;

/// Takes "--screenshot FILE" out of the arguments; the file, if it was there.
std::optional<std::string> takeScreenshotOption(std::vector<std::string>& arguments) {
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        if (*it != kScreenshotOption || it + 1 == arguments.end())
            continue;
        std::string file = *(it + 1);
        arguments.erase(it, it + 2);
        return file;
    }
    return std::nullopt;
}

bool wantsScreenshot(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], kScreenshotOption) == 0)
            return true;
    }
    return false;
}

std::vector<std::string> applicationArguments() {
    std::vector<std::string> arguments;
    for (const QString& argument : QCoreApplication::arguments())
        arguments.push_back(argument.toStdString());
    return arguments;
}

} // namespace

int main(int argc, char** argv) {
    using namespace orvel;

    if (argc == 2 && std::strcmp(argv[1], kVersionOption) == 0) {
        std::printf("orvel %s\n", ORVEL_VERSION);
        return 0;
    }
    // Before the first allocation: the switch decides how every block is made.
    RySetAllocDebug(ScanDebugSwitch(std::vector<std::string>(argv, argv + argc)));
    if (wantsScreenshot(argc, argv) && std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QApplication app(argc, argv);
    // Only the close rules end the program, never the last window going away.
    QApplication::setQuitOnLastWindowClosed(false);
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    RyQtWindowSystem windows;
    RyUnattendedDialogs unattended;
    QtUserDialogs dialogs;

    auto context = std::make_unique<AppContext>();
    RyEndSignals endSignals;
    QObject::connect(&endSignals, &RyEndSignals::endRequested, &windows,
                     [&windows, &context, &unattended] {
                         installUserDialogs(&unattended);
                         context->linkState.set(LINK_CANCEL_MASK);
                         windows.endProgram(kSignalEndLimitMs);
                     });
    std::unique_ptr<RyFrameContext> frameContext = RyCreateContext(context->frame, *context);

    std::vector<std::string> arguments = applicationArguments();
    const std::optional<std::string> screenshot = takeScreenshotOption(arguments);
    const CommandLineOptions options =
        ParseCommandLine(*context, std::span(arguments).subspan(arguments.empty() ? 0 : 1));
    OpenSettingsProfile(*context, options.profileName);

    RegisterProgramPages(*context);
    RyFrameWindow* frame = CreateMainWindow(*context, std::move(frameContext));
    if (!frame)
        return 1;
    int result = 0;
    if (screenshot) {
        QTimer::singleShot(0, frame, [frame, file = *screenshot, &result] {
            if (!RyFrameSnapshot(frame).save(QString::fromStdString(file), "PNG"))
                result = 1;
            windowSystem().postQuit(RyRef(frame));
        });
    }

    RyMessageLoop(frame);
    if (windows.ending() && !frame->context()->threads().empty()) {
        // Workers that did not stop in time still use the windows and the data: the settings
        // are written, and the process ends without taking down what they use.
        SaveMainWindow(frame);
        std::fflush(nullptr);
        std::_Exit(result);
    }
    // The close waited for every worker's report; what is left of them goes before their data.
    EndJobThreads();
    DestroyMainWindow(frame);
    context.reset();
    RyLeakReport();
    return result;
}
