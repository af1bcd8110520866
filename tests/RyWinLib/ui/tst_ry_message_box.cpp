/*
 * Opens message boxes and answers them from inside the program, so the blocking calls end without
 * a user. A test arms whenBoxOpens first and then makes the blocking call; the poll fires in the
 * event loop that runs meanwhile, finds the box through openBox and clicks or closes it. What the
 * box showed is kept in local variables and compared after the call returns. The window system and
 * the dialogs object are created once and shared by the tests, which also look at owner choice,
 * button sets, Escape and the help panel.
 */
#include "RyWinLib/RyFrame.h"
#include "RyWinLib/RyHelp.h"
#include "RyWinLib/ui/QtUserDialogs.h"
#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RyHelpWindow.h"
#include "RyWinLib/ui/RySignals.h"
#include "RyWinLib/ui/RyWindow.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <thread>

using namespace orvel;

namespace {

// Skips boxes that exist but are hidden and returns the first visible one, so a test can rely on
// it only while at most one box is open.
RyMessageDialog* openBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<RyMessageDialog*>(widget);
        if (box && box->isVisible())
            return box;
    }
    return nullptr;
}

QStringList buttonTexts(const RyMessageDialog& box) {
    QStringList texts;
    for (QPushButton* button : box.findChildren<QPushButton*>())
        texts << button->text();
    return texts;
}

/// Polls until a box is open, then hands it to act (on the window thread).
void whenBoxOpens(QObject* context, std::function<void(RyMessageDialog&)> act) {
    // The context owns the timer, so a box that does not open leaves no poll behind once the
    // context is destroyed.
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, context, [poll, act] {
        if (RyMessageDialog* box = openBox()) {
            // Stopping comes before act, since act may run events of its own and a second timeout
            // would then call it again. The timer is deleted later because this lambda is running
            // from its signal and is stored in its connection.
            poll->stop();
            poll->deleteLater();
            act(*box);
        }
    });
    poll->start(10);
}

} // namespace

class RyMessageBoxTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<RyQtWindowSystem> windows_;
    std::unique_ptr<QtUserDialogs> dialogs_;

private slots:
    void initTestCase() {
        windows_ = std::make_unique<RyQtWindowSystem>();
        dialogs_ = std::make_unique<QtUserDialogs>();
    }
    void cleanupTestCase() {
        dialogs_.reset();
        windows_.reset();
    }

    void workerBoxAppearsWhileTheWindowThreadIsInAModalLoop() {
        QWidget owner;
        owner.setWindowTitle(QStringLiteral("Besitzer"));
        auto* hidden = new QWidget(&owner);
        owner.show();
        hidden->hide();

        QDialog busy(&owner);
        busy.setModal(true);
        std::uint32_t answer = 0;
        std::thread worker;
        // The zero timer fires only once busy.exec() handles events, so the worker asks its
        // question when the window thread is already inside the modal loop.
        QTimer::singleShot(0, &busy, [&] {
            worker = std::thread([&] {
                answer = RyMessageBox(RyRef(hidden), "Anlage antwortet nicht", "Vizivuv - Konfig",
                                      0, MB_YESNO | MB_QUERY | MB_DEFBUTTON2);
            });
        });
        QWidget* boxOwner = nullptr;
        QString title;
        QStringList buttons;
        QString defaultButton;
        whenBoxOpens(&busy, [&](RyMessageDialog& box) {
            boxOwner = box.parentWidget();
            title = box.windowTitle();
            buttons = buttonTexts(box);
            for (QPushButton* button : box.findChildren<QPushButton*>())
                if (button->isDefault())
                    defaultButton = button->text();
            // Yes is clicked although MB_DEFBUTTON2 makes No the default, so the answer shows that
            // the click counted and not the default.
            QTest::mouseClick(box.button(MBID_YES), Qt::LeftButton);
            // The worker gets its answer while this modal loop still runs.
            QTimer::singleShot(0, &busy, [&] {
                // Joining here makes sure answer is written before the test reads it. It blocks
                // the window thread, so the worker must be able to finish without any more events
                // from it.
                if (worker.joinable())
                    worker.join();
                busy.accept();
            });
        });
        QTimer::singleShot(10000, &busy, &QDialog::reject);
        QCOMPARE(busy.exec(), int(QDialog::Accepted));

        QCOMPARE(answer, MBID_YES);
        QCOMPARE(boxOwner, &owner);
        QCOMPARE(title, QStringLiteral("Vizivuv - Konfig"));
        QCOMPARE(buttons, (QStringList{QStringLiteral("Ja"), QStringLiteral("Nein")}));
        QCOMPARE(defaultButton, QStringLiteral("Nein"));
    }

    void ownerIsTheFirstVisibleWindowUpTheChain() {
        QWidget top;
        auto* inner = new QWidget(&top);
        auto* field = new QWidget(inner);
        top.show();
        QCOMPARE(RyVisibleOwner(RyRef(field)), field);
        // Hiding inner also makes field invisible, as a Qt child is shown only with its parents.
        // The search from field therefore has to climb past both to top.
        inner->hide();
        QCOMPARE(RyVisibleOwner(RyRef(field)), &top);
        top.hide();
        QCOMPARE(RyVisibleOwner(RyRef(field)), nullptr);
        QCOMPARE(RyVisibleOwner(nullptr), nullptr);
        int notAWindow = 0;
        QCOMPARE(RyVisibleOwner(&notAWindow), nullptr);
    }

    void buttonsAndEscape_data() {
        QTest::addColumn<std::uint32_t>("style");
        QTest::addColumn<QStringList>("buttons");
        // Holds the expected dialog result after Escape; 0 means the key is ignored and the box
        // stays open.
        QTest::addColumn<int>("escape");
        QTest::newRow("ok") << MB_OK << QStringList{"OK"} << int(MBID_OK);
        QTest::newRow("ok cancel")
            << MB_OKCANCEL << QStringList{"OK", "Abbruch"} << int(MBID_CANCEL);
        QTest::newRow("retry cancel")
            << MB_RETRYCANCEL << QStringList{"Wiederholen", "Abbruch"} << int(MBID_CANCEL);
        QTest::newRow("yes no cancel, help")
            << (MB_YESNOCANCEL | MB_HELP) << QStringList{"Ja", "Nein", "Abbruch", "Hilfe"}
            << int(MBID_CANCEL);
        QTest::newRow("yes no: escape does nothing") << MB_YESNO << QStringList{"Ja", "Nein"} << 0;
    }

    void buttonsAndEscape() {
        QFETCH(std::uint32_t, style);
        QFETCH(QStringList, buttons);
        QFETCH(int, escape);
        MessageBoxRequest request;
        request.text = "Text";
        request.style = style | MB_ERROR;
        RyMessageDialog box(request, nullptr);
        QCOMPARE(buttonTexts(box), buttons);
        QVERIFY(box.findChild<QLabel*>(QStringLiteral("icon")) != nullptr);
        box.open();
        QTest::keyClick(&box, Qt::Key_Escape);
        QCOMPARE(box.result(), escape);
        QCOMPARE(box.isVisible(), escape == 0);
    }

    // When the system ends the program nobody is there: an open box is answered with the button
    // that starts nothing, whatever its default is.
    void openBoxIsAnsweredAsNobodyCould_data() {
        QTest::addColumn<std::uint32_t>("style");
        QTest::addColumn<std::uint32_t>("answer");
        QTest::newRow("ok") << MB_OK << MBID_OK;
        QTest::newRow("yes no, default yes") << (MB_YESNO | MB_DEFBUTTON1) << MBID_NO;
        QTest::newRow("yes no cancel") << MB_YESNOCANCEL << MBID_CANCEL;
        QTest::newRow("retry cancel") << MB_RETRYCANCEL << MBID_CANCEL;
        QTest::newRow("abort retry ignore, default retry")
            << (MB_ABORTRETRYIGNORE | MB_DEFBUTTON2) << MBID_ABORT;
    }

    void openBoxIsAnsweredAsNobodyCould() {
        QFETCH(std::uint32_t, style);
        QFETCH(std::uint32_t, answer);
        // The rule is checked twice: here as a plain function of the style, and below as the
        // return value of a box that was really open and got closed.
        QCOMPARE(RyUnattendedAnswer(style), answer);
        // Owns both timers. It ends with each data row, so a leftover timeout cannot answer the
        // box of a later row.
        QObject scope;
        whenBoxOpens(&scope, [](RyMessageDialog&) { RyCloseModalWindows(); });
        // Should the box stay open, the test ends with a wrong answer instead of hanging.
        QTimer::singleShot(10000, &scope, [] {
            if (RyMessageDialog* box = openBox())
                box->done(int(MBID_ERROR));
        });
        QCOMPARE(RyMessageBox(nullptr, "Text", "Titel", 0, style), answer);
        QCOMPARE(openBox(), nullptr);
    }

    void helpShowsTheMessagePanelWithTheReturnCode() {
        RyContext names;
        names.applicationName = "OrvelPM";
        names.helpFile = "Orvel.HLP";
        std::uint32_t flags = FCF_TASKLIST;
        std::unique_ptr<RyFrameWindow> frame(RyCreateFrame(
            flags, "Vizivuv - Konfig", 1, "Orvel.HLP", kHelpTableId, 0, RyCreateContext(names)));
        QVERIFY(frame->helpInstance() != nullptr);
        frame->show();

        QString heading;
        QString text;
        bool boxStillOpen = false;
        whenBoxOpens(this, [&](RyMessageDialog& box) {
            // Help must not answer the box. That is why visibility is read after this click and
            // before Cancel ends the call.
            QTest::mouseClick(box.helpButton(), Qt::LeftButton);
            RyHelpWindow* help = box.help() ? box.help()->helpWindow() : nullptr;
            if (help) {
                heading = help->heading();
                text = help->plainText();
            }
            boxStillOpen = box.isVisible();
            QTest::mouseClick(box.button(MBID_CANCEL), Qt::LeftButton);
        });
        QCOMPARE(RyMessageBox(RyRef(frame.get()), "Fehler beim Öffnen", "Vizivuv - Konfig", 4900,
                              MB_CANCEL | MB_ERROR, 110),
                 MBID_CANCEL);
        QVERIFY(boxStillOpen);
        QCOMPARE(heading, QStringLiteral("Öffnen fehlgeschlagen"));
        QVERIFY2(text.contains(QStringLiteral("Informationen zum Returncode 110")),
                 qPrintable(text));
    }
};

// The test class has its Q_OBJECT in a source file, so the moc output must be included at the end,
// after the class is defined.
QTEST_MAIN(RyMessageBoxTest)
#include "tst_ry_message_box.moc"
