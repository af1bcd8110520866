#pragma once
// A main window for print dialogs to belong to, its message loop, and call list rows to print.

#include "RyWinLib/ui/RyDialogWindow.h"
#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RyWindow.h"
#include "calls/ui/PrintDialog.h"
#include "context/AppContext.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace orvel::test {

inline std::unique_ptr<RecordSelection> PrintRows(std::uint32_t count, std::string fileName) {
    auto selection = std::make_unique<RecordSelection>();
    selection->fileName = std::move(fileName);
    selection->rows.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        CallEntry e;
        e.type = 'G';
        e.subscriber = 10 + i % 20;
        e.minute = static_cast<std::uint16_t>(i % 60);
        e.hour = 9;
        e.day = 3;
        e.month = 4;
        e.year = 97;
        e.recordNumber = i;
        const std::string number = "030" + std::to_string(1000 + i % 9000);
        std::memcpy(e.number.data(), number.c_str(), number.size() + 1);
        e.value = 1 + i % 7;
        e.amount = 12 * (1 + i % 7);
        selection->rows.push_back(MakeListRow(e));
    }
    return selection;
}

/// The main window, the program's data and the scripted dialogs of one test.
class PrintFixture {
public:
    explicit PrintFixture(const std::string& name)
        : workingDir(QDir::currentPath())
        , dir(name) {
        app.frame.applicationName = "OrvelPM";
        app.frame.windowName = "Main";
        app.frame.profile = std::make_unique<Profile>(dir.file("Orvel.ini"));
        RyMainFrameParams params;
        params.title = "Orvel";
        params.context = RyCreateContext(app.frame, app);
        params.client = [](RyFrameWindow&) -> QWidget* { return new QWidget; };
        owner = RyCreateMainFrame(std::move(params));
    }
    ~PrintFixture() {
        // A chosen file makes its directory the working directory; it goes with the test.
        QDir::setCurrent(workingDir);
        delete owner;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<RyFrameWindow*>(widget))
                delete widget;
        }
    }

    /// Runs the message loop: step first, then until the dialog frame has gone (at most
    /// limitMs), then the owner closes. false when the frame was still there.
    bool runUntilClosed(QPointer<RyDialogFrame> frame, const std::function<void()>& step,
                        int limitMs = 120000) {
        bool closed = false;
        QTimer poll;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!frame || clock.elapsed() > limitMs) {
                closed = !frame;
                poll.stop();
                if (!closed) {
                    for (RyFrameContext* context : windowSystem().frameContexts())
                        RySetBusy(context->frame(), RY_BUSY_RESET);
                }
                owner->closeAction()->trigger();
            }
        });
        QTimer::singleShot(0, [&] {
            step();
            poll.start(20);
        });
        RyMessageLoop(owner);
        return closed;
    }

    QString workingDir;
    RyQtWindowSystem windows;
    ScriptedDialogs dialogs;
    TempDir dir;
    AppContext app;
    QPointer<RyFrameWindow> owner;
};

/// The output of a poppler tool; empty when it could not run.
inline QString Poppler(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline QString ScreenshotDir() {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

} // namespace orvel::test
