#pragma once
// The program's main window with all its pages over a profile whose COM1 is the line of a
// simulated exchange, for the Qt tests of the pages. A test class derives from it next to
// QObject (QObject first) and uses the members in its slots: the simulator is started once in
// initTestCase, the window opened and closed per test or per test case as the test needs.
// Header only: it is used by the Qt tests alone, and the support library links the core only.

#include "RyWinLib/RyFrame.h"
#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RyHint.h"
#include "RyWinLib/ui/RyNotebook.h"
#include "RyWinLib/ui/RyWindow.h"
#include "app/CommandLine.h"
#include "app/ui/MainWindow.h"
#include "app/ui/ProgramPages.h"
#include "context/AppContext.h"
#include "context/PortConfig.h"
#include "context/Settings.h"
#include "data/CfgImage.h"
#include "link/ui/ExchangePage.h"
#include "link/ui/ProgressDialog.h"
#include "pages/PageTable.h"
#include "pages/ui/PageHelpers.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSize>
#include <QTest>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvel::test {

using Bytes = std::vector<std::uint8_t>;

/// How long a transfer with the simulator may take before a test gives up on it.
inline constexpr int kTransferMs = 30000;

/// Where the tests leave their pictures of windows: next to the test programs.
inline QString screenshotDir() {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

/// size bytes from offset on.
inline Bytes part(const Bytes& bytes, std::size_t offset, std::size_t size) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

/// Replaces the text of a field as the user does: select it, delete it, type the new one.
inline void type(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

/// The texts of the hint windows shown now.
inline QStringList hintWindows() {
    QStringList texts;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* hint = qobject_cast<RyHintWindow*>(widget);
        if (hint && hint->isVisible())
            texts << hint->text();
    }
    return texts;
}

/// The control id of a page as T, or nullptr.
template <typename T = QAbstractButton>
T* control(QWidget* page, int id) {
    return qobject_cast<T*>(RyWindowFromId(page, id));
}

/// The row of the subscriber in a page's subscriber list, or -1.
inline int rowOf(QListWidget* list, SubscriberHandle handle) {
    for (int row = 0; row < list->count(); ++row) {
        if (ItemHandle(list->item(row)) == handle)
            return row;
    }
    return -1;
}

class MainWindowOnSim {
protected:
    MainWindowOnSim() = default;
    virtual ~MainWindowOnSim() = default;
    MainWindowOnSim(const MainWindowOnSim&) = delete;
    MainWindowOnSim& operator=(const MainWindowOnSim&) = delete;

    /// Starts the simulator with options and points the program's COM1 at its line; for
    /// initTestCase.
    void startSimulator(const std::vector<std::string>& options = {}) {
        windows_ = std::make_unique<RyQtWindowSystem>();
        qunsetenv("ORVEL_LOGO_TIME");
        QVERIFY2(std::filesystem::exists(simulatorProgram()), "vizivuv-sim is not built");
        sim_ = std::make_unique<SimProcess>(options);
        QVERIFY(sim_->running());
        qputenv("ORVEL_COM1", QByteArray::fromStdString(sim_->config()));
    }

    /// A main window over a profile in dir_ whose COM1 is the simulator's line, of the given
    /// size or else of the program's own, started with the program's arguments.
    void open(std::optional<QSize> size = std::nullopt,
              const std::vector<std::string>& arguments = {}) {
        context_ = std::make_unique<AppContext>();
        ParseCommandLine(*context_, arguments);
        OpenSettingsProfile(*context_, dir_->file("Orvel.ini"));
        const std::array<std::uint8_t, 2> com1{0x00, 0x48};
        context_->frame.profile->writeData("OrvelPM", "Com", com1);
        context_->frame.profile->writeData("OrvelPM", "ComG", DefaultPortConfig(1, 2).bytes);
        RegisterProgramPages(*context_);
        frame_ = CreateMainWindow(*context_, RyCreateContext(context_->frame, *context_));
        if (size)
            frame_->resize(*size);
    }

    /// Shows the window and waits until it is exposed: fields take the focus only then.
    void show() {
        QVERIFY(frame_);
        frame_->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame_));
    }

    void close() {
        delete frame_;
        frame_ = nullptr;
        context_.reset();
    }

    /// Waits until no transfer runs any more, then closes the window. A window whose transfer
    /// does not end stays open (its data must outlive the transfer): false and a failure then.
    [[nodiscard]] bool closeWhenIdle() {
        if (context_ && !QTest::qWaitFor([this] { return idle(); }, kTransferMs)) {
            QTest::qFail("A transfer did not end", __FILE__, __LINE__);
            return false;
        }
        close();
        return true;
    }

    RyNotebook* notebook() const { return qobject_cast<RyNotebook*>(RyWidget(context_->notebook)); }

    ExchangePage* exchangePage() const {
        return qobject_cast<ExchangePage*>(RyFindPageDialog(notebook(), DLG_EXCHANGE));
    }

    /// No data set is read or written and no progress dialog is open.
    bool idle() const {
        for (const DataSet* set :
             {&context_->configuration, &context_->speedDial, &context_->subscribers}) {
            if ((set->flags & (DataSet::kReadRunning | DataSet::kWriteRunning)) != 0)
                return false;
        }
        return !exchangePage()->progressDialog();
    }

    /// Presses a button of the exchange page, which must be enabled. A test that follows the
    /// transfer's progress lines hooks in here.
    virtual void press(std::uint32_t tag) {
        QPushButton* start = exchangePage()->button(tag);
        QVERIFY(start && start->isEnabled());
        start->click();
    }

    /// Presses a button of the exchange page and waits for its transfer to end.
    void transfer(std::uint32_t tag) {
        press(tag);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), kTransferMs);
    }

    /// A main window of size in a new profile dir, shown and active, with the data sets of the
    /// reads (exchange page tags) read from the simulator.
    void openAndRead(const char* dirName, std::initializer_list<std::uint32_t> reads,
                     QSize size = QSize(980, 640)) {
        dir_ = std::make_unique<TempDir>(dirName);
        open(size);
        show();
        if (QTest::currentTestFailed())
            return;
        for (const std::uint32_t tag : reads)
            transfer(tag);
        QApplication::setActiveWindow(frame_);
        QVERIFY(QTest::qWaitForWindowActive(frame_));
    }

    ConstCfgImage configuration() const {
        return ConstCfgImage(std::span<const std::uint8_t>(context_->configuration.content));
    }

    /// Turns the notebook to page index and gives its dialog (none for a page not there), once
    /// the page has shown what it holds.
    QWidget* turnTo(std::size_t index) {
        const std::uint32_t id = context_->pageIds[index];
        if (id == 0)
            return nullptr;
        notebook()->turnToPage(id);
        QCoreApplication::processEvents();
        return RyPageWindow(notebook(), id);
    }

    /// A picture of the whole main window as it is drawn now.
    void shoot(const char* name) {
        QCoreApplication::processEvents();
        RyFrameSnapshot(frame_).save(screenshotDir() + QStringLiteral("/%1.png").arg(name));
    }

    std::unique_ptr<RyQtWindowSystem> windows_;
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<AppContext> context_;
    RyFrameWindow* frame_ = nullptr;
};

} // namespace orvel::test
