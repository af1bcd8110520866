/*
 * Opens real frame windows over a profile in a temporary directory, changes their colours and
 * fonts, and reads the result back from widgets and profile. Closing a frame and opening another
 * in the same test plays a restart of the program, since both work on the same profile. Looks are
 * changed through the system menu, whose choosers are replaced by callbacks, through colour drops
 * sent as events, or by setting a parameter directly. The tests of painting colours and print
 * fonts need no frame and use a painter on an image.
 */
#include "RyWinLib/RyFrame.h"
#include "RyWinLib/RyPresParamsBlob.h"
#include "RyWinLib/RyWindowPos.h"
#include "RyWinLib/ui/RyFonts.h"
#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RyMenus.h"
#include "RyWinLib/ui/RyPresParams.h"
#include "RyWinLib/ui/RySecWindow.h"
#include "RyWinLib/ui/RyWindow.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace orvel;

namespace {

// QColor ignores the alpha byte of this value and rgb() clears it, so checks can compare with the
// constant directly.
constexpr QRgb kCreationText = 0x800000;
// Appears as 0100, in four hexadecimal digits, at the end of the dialog's profile keys.
constexpr int kDialogId = 0x100;

/// The client of the test frames: a label whose text colour the program sets when it makes it
/// (its creation-time look) and an entry field.
QWidget* makeClient(RyFrameWindow& frame) {
    // The frame is the parent, so the client and its controls are destroyed with it and have to be
    // looked up again after a restart.
    auto* client = new QWidget(&frame);
    auto* layout = new QVBoxLayout(client);
    auto* label = new QLabel(QStringLiteral("Teilnehmer"), client);
    label->setObjectName(QStringLiteral("label"));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(kCreationText));
    label->setPalette(palette);
    auto* edit = new QLineEdit(client);
    edit->setObjectName(QStringLiteral("edit"));
    layout->addWidget(label);
    layout->addWidget(edit);
    return client;
}

// Drops the alpha byte, which QColor::rgb() sets: the opaque colour (0x10, 0x20, 0xF0) gives
// 0xFF1020F0 there and 0x1020F0 here.
QRgb rgb(const QColor& colour) {
    return colour.rgb() & 0xFFFFFF;
}

// Sends the enter and drop events straight to the widget, so no drag loop runs and the focus does
// not matter. A failed check returns from this helper only: the test is marked as failed, but the
// caller goes on.
void dropColour(QWidget* target, const QColor& colour, Qt::KeyboardModifiers modifiers = {}) {
    QMimeData mime;
    mime.setColorData(colour);
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
}

} // namespace

class RyPresParamsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<RyQtWindowSystem> windows_;
    std::unique_ptr<test::TempDir> dir_;
    std::unique_ptr<RyContext> names_;
    // Null while no frame is open, so cleanup can delete it whether or not the test closed its
    // frame.
    RyFrameWindow* frame_ = nullptr;

    // Each frame gets a new context made from names_, so a frame opened after closeFrame finds
    // what the one before it saved.
    RyFrameWindow* openFrame(RyClientFactory client = makeClient) {
        RyMainFrameParams params;
        params.title = "Farben";
        params.context = RyCreateContext(*names_);
        params.client = std::move(client);
        frame_ = RyCreateMainFrame(std::move(params));
        return frame_;
    }

    /// Closes the frame the way the program does: its position and its looks are saved.
    void closeFrame() {
        RyDestroyMainFrame(frame_);
        frame_ = nullptr;
    }

    Profile& profile() { return *names_->profile; }

    // Searches the whole tree below the open frame and gives null when the name or the type does
    // not match.
    template <class T>
    T* child(const char* name) {
        return frame_->findChild<T*>(QString::fromLatin1(name));
    }

    void trigger(int id) {
        QAction* item = RySysMenuItem(frame_, id);
        QVERIFY(item);
        item->trigger();
    }

private slots:
    void initTestCase() { windows_ = std::make_unique<RyQtWindowSystem>(); }

    void init() {
        // The profile file lies in this directory, so the directory is made first and cleanup
        // removes it last.
        dir_ = std::make_unique<test::TempDir>("presparams");
        names_ = std::make_unique<RyContext>();
        names_->applicationName = "OrvelPM";
        names_->windowName = "Main";
        names_->profile = std::make_unique<Profile>(dir_->file("Orvel.ini"));
    }

    void cleanup() {
        // The choosers may hold references to local variables of the test that just ended, so they
        // must go before another frame can call them.
        RySetLayoutChoosers({});
        delete frame_;
        frame_ = nullptr;
        names_.reset();
        dir_.reset();
    }

    void systemMenuOffersTheLayoutItems() {
        openFrame();
        QCOMPARE(RySysMenuItem(frame_, RY_ID_STDLAYOUT)->text(), QStringLiteral("Standardlayout"));
        QCOMPARE(RySysMenuItem(frame_, RY_ID_FONT)->text(), QStringLiteral("Schriftart..."));
        QCOMPARE(RySysMenuItem(frame_, RY_ID_COLOURS)->text(), QStringLiteral("Farben..."));
        // The items lie before Close.
        const QList<QAction*> items = frame_->systemMenu()->actions();
        QVERIFY(items.indexOf(RySysMenuItem(frame_, RY_ID_COLOURS)) <
                items.indexOf(frame_->closeAction()));
    }

    void userLookSurvivesARestartAndStandardLayoutBringsTheCreationLookBack() {
        const QColor editBackground(0x20, 0x40, 0x60);
        const QColor frameText(0x00, 0x80, 0x00);
        const QColor dropped(0x10, 0x20, 0xF0);
        int fontAsked = 0;
        // The face name carries family and weight together: the later checks expect the family
        // installed for "Tms Rmn" and the bold attribute.
        QFont chosenFont = RyFontForFace("Tms Rmn Bold", 14);
        std::optional<RyColourChoice> colourAnswer;
        // Both callbacks capture by reference, so assigning colourAnswer before a trigger decides
        // what that choice returns; an empty optional stands for a cancelled dialog.
        RySetLayoutChoosers({[&](QWidget*, const QFont&) -> std::optional<QFont> {
                                 ++fontAsked;
                                 return chosenFont;
                             },
                             [&](QWidget*, const QColor&, const QColor&) { return colourAnswer; }});

        openFrame();
        // Opening the frame already stores the creation look, before anything has been chosen.
        // Standard layout needs this entry to find its way back after a restart.
        QVERIFY(profile().queryData("OrvelPM", "Main.Ori"));
        auto* edit = child<QLineEdit>("edit");
        auto* label = child<QLabel>("label");

        // With the focus on the entry field the choices act on it alone.
        edit->setFocus();
        QCOMPARE(RyLayoutTarget(frame_), edit);
        trigger(RY_ID_FONT);
        QCOMPARE(fontAsked, 1);
        // The flag tells what the colour is for: false sets the background, here the field's Base,
        // and true sets the text, as for the frame further down.
        colourAnswer = RyColourChoice{false, editBackground};
        trigger(RY_ID_COLOURS);
        // Cancelled choices change nothing.
        colourAnswer.reset();
        trigger(RY_ID_COLOURS);

        // With the focus on none of its controls they act on the whole window.
        edit->clearFocus();
        QCOMPARE(RyLayoutTarget(frame_), frame_);
        colourAnswer = RyColourChoice{true, frameText};
        trigger(RY_ID_COLOURS);
        dropColour(label, dropped);

        // Captures edit and label by reference, so after the restart the same checks run on the
        // new controls once the two pointers are assigned again.
        const auto checkUserLook = [&] {
            QCOMPARE(QFontInfo(edit->font()).family(),
                     RyInstalledFamily(QStringLiteral("Tms Rmn")));
            QVERIFY(edit->font().bold());
            QCOMPARE(RyFontPoints(edit->font()), 14);
            QCOMPARE(rgb(edit->palette().color(QPalette::Base)), rgb(editBackground));
            QCOMPARE(rgb(frame_->palette().color(QPalette::WindowText)), rgb(frameText));
            QCOMPARE(rgb(label->palette().color(QPalette::Window)), rgb(dropped));
            // The label's own text colour from its creation holds against the text colour chosen
            // for the whole window.
            QCOMPARE(rgb(label->palette().color(QPalette::WindowText)), kCreationText);
        };
        checkUserLook();

        closeFrame();
        openFrame();
        // The old pointers died with the first frame and must be replaced before checkUserLook
        // uses them.
        edit = child<QLineEdit>("edit");
        label = child<QLabel>("label");
        checkUserLook();

        trigger(RY_ID_STDLAYOUT);
        // WA_SetFont and isBrushSet tell whether a font or colour is set on the widget itself, so
        // these checks see that the settings are gone and not merely that the values look right.
        QVERIFY(!edit->testAttribute(Qt::WA_SetFont));
        QVERIFY(!edit->palette().isBrushSet(QPalette::Active, QPalette::Base));
        QVERIFY(!frame_->palette().isBrushSet(QPalette::Active, QPalette::WindowText));
        QVERIFY(!label->palette().isBrushSet(QPalette::Active, QPalette::Window));
        QCOMPARE(rgb(label->palette().color(QPalette::WindowText)), kCreationText);

        // The standard look is what is saved from then on.
        closeFrame();
        openFrame();
        QVERIFY(!child<QLineEdit>("edit")->testAttribute(Qt::WA_SetFont));
    }

    void droppedColourWithCtrlColoursTheText() {
        openFrame();
        auto* edit = child<QLineEdit>("edit");
        // With Ctrl the drop changes the Text role and must leave Base unset.
        dropColour(edit, QColor(0x12, 0x34, 0x56), Qt::ControlModifier);
        QCOMPARE(rgb(edit->palette().color(QPalette::Text)), QRgb(0x123456));
        QVERIFY(!edit->palette().isBrushSet(QPalette::Active, QPalette::Base));
    }

    void malformedBlobInTheProfileIsIgnored() {
        // A blob that colours the frame, with its total length one byte past what is stored.
        std::vector<std::uint8_t> blob =
            RyEncodePresParams({{}, {}, {{PP_BACKGROUNDCOLOR, RyColourValue(0x00FF00)}}});
        // Raises the low byte of the length at the start of the blob; the rest stays well formed.
        ++blob[0];
        RyWindowPosRecord record;
        // The record around the blob is valid, so the frame must still take its size, 300 by 200,
        // from it.
        record.swpFlags = SWP_SIZE | SWP_MOVE | SWP_SHOW;
        record.rect = {40, 40, 300, 200};
        record.presParams = blob;
        QCOMPARE(profile().writeData("OrvelPM", "Main.Frame", RyEncodeWindowPos(record)), NO_ERROR);
        // The first word, 8, agrees with the number of bytes here; the second, 9, is what makes
        // the blob unreadable.
        const std::vector<std::uint8_t> badOriginal = {8, 0, 0, 0, 9, 0, 0, 0};
        QCOMPARE(profile().writeData("OrvelPM", "Main.Ori", badOriginal), NO_ERROR);

        openFrame();
        QCOMPARE(frame_->size(), QSize(300, 200));
        QVERIFY(!frame_->palette().isBrushSet(QPalette::Active, QPalette::Window));
        // A standard layout that cannot be read is replaced by the look at creation.
        const auto original = profile().queryData("OrvelPM", "Main.Ori");
        QVERIFY(original);
        QVERIFY(RyDecodePresParams(*original));

        // Applying what cannot be read removes what was set, like applying none.
        frame_->setFont(RyFontForFace("Helv", 20));
        RyApplyPresParams(frame_, std::span<const std::uint8_t>(blob));
        QVERIFY(!frame_->testAttribute(Qt::WA_SetFont));
    }

    void dialogKeepsItsLookUnderItsOwnKey() {
        RyResourceModule::program().addDialog(kDialogId, [](void*) {
            auto* dialog = new QWidget;
            auto* edit = new QLineEdit(dialog);
            edit->setObjectName(QStringLiteral("dialogEdit"));
            dialog->resize(200, 80);
            return dialog;
        });
        // Takes the place of makeClient. The name "Client" and the id form the key suffix: window
        // name Main gives Main.Client.0100 for the look and Main.Ori.Client.0100 for the creation
        // look.
        const auto dialogClient = [](RyFrameWindow& frame) -> QWidget* {
            return RyCreateSecWin(&frame, 0, *RyResourceModule::program().dialog(kDialogId),
                                  kDialogId, "Client", nullptr);
        };
        const std::string key = "Main.Client.0100";
        openFrame(dialogClient);
        QVERIFY(profile().queryData("OrvelPM", "Main.Ori.Client.0100"));
        RySetPresParam(child<QLineEdit>("dialogEdit"), PP_FONTNAMESIZE, RyFontValue(18, "Helv"));
        closeFrame();
        QVERIFY(profile().queryData("OrvelPM", key));
        // The dialog's look is not kept a second time in the frame's record.
        const auto record = RyDecodeWindowPos(*profile().queryData("OrvelPM", "Main.Frame"));
        QVERIFY(record);
        const auto frameBlocks = RyDecodePresParams(record->presParams);
        QVERIFY(frameBlocks);
        // The frame's record may still list blocks, but none of them may carry a parameter.
        for (const RyPresBlock& block : *frameBlocks)
            QVERIFY(block.empty());

        openFrame(dialogClient);
        QCOMPARE(RyFontPoints(child<QLineEdit>("dialogEdit")->font()), 18);
        trigger(RY_ID_STDLAYOUT);
        QVERIFY(!child<QLineEdit>("dialogEdit")->testAttribute(Qt::WA_SetFont));
        // Nothing left to keep: the key goes.
        closeFrame();
        QVERIFY(!profile().queryData("OrvelPM", key));
    }

    void paintingColoursFollowTheParametersAndTheBrightness() {
        QWidget parent;
        auto* plain = new QWidget(&parent);
        auto* child = new QWidget(&parent);
        QImage image(10, 10, QImage::Format_RGB32);
        QPainter painter(&image);

        const QRgb system = rgb(QApplication::palette(plain).color(QPalette::Window));
        // This check has to stand before the parent is coloured, because a child without a
        // background of its own takes the parent's, as the checks below show.
        QCOMPARE(rgb(RySetBackColour(plain, &painter, 100, 0)), system);
        RySetPresParam(&parent, PP_BACKGROUNDCOLOR, RyColourValue(0x808080));
        RySetPresParam(child, PP_FOREGROUNDCOLOR, RyColourValue(0x000000));
        // Half of 0x80 is 0x40 in every channel. Without RY_COLOUR_SCALE, two lines down, the 50
        // is ignored and 0x808080 stays.
        QCOMPARE(rgb(RySetBackColour(child, &painter, 50, RY_COLOUR_SCALE)), QRgb(0x404040));
        QCOMPARE(rgb(painter.background().color()), QRgb(0x404040));
        QCOMPARE(rgb(RySetBackColour(child, &painter, 50, 0)), QRgb(0x808080));
        // Black does not stay black here: at 500 its zero channels come out as 0x64, or 100, where
        // plain multiplication would leave 0.
        QCOMPARE(rgb(RySetForeColour(child, &painter, 500, RY_COLOUR_SCALE)), QRgb(0x646464));
        QCOMPARE(rgb(painter.pen().color()), QRgb(0x646464));
        QCOMPARE(rgb(RySetForeColour(QRgb(0x102030), &painter, 200, RY_COLOUR_SCALE)),
                 QRgb(0x204060));
    }

    void printFontsUseInstalledFamilies() {
        const QString sans = RyInstalledFamily(QStringLiteral("Helv"));
        const QString serif = RyInstalledFamily(QStringLiteral("Tms Rmn"));
        QVERIFY2(!sans.isEmpty() && !serif.isEmpty(), "install the fonts of scripts/deps.sh");
        QVERIFY(sans != serif);

        RyPrintFonts fonts;
        // The fonts are addressed by number up to 8: the checks find the sans family at 1, the
        // plain serif at 5 and the bold italic serif at 8.
        QCOMPARE(RyCreatePrintFonts(fonts), 8);
        QCOMPARE(QFontInfo(*fonts.fonts[1]).family(), sans);
        QCOMPARE(QFontInfo(*fonts.fonts[8]).family(), serif);
        QVERIFY(fonts.fonts[8]->bold() && fonts.fonts[8]->italic());
        QVERIFY(!fonts.fonts[5]->bold() && !fonts.fonts[5]->italic());

        QImage image(200, 100, QImage::Format_RGB32);
        QPainter idle;
        // A painter that was not begun has no device, so both choosing a font and measuring text
        // must report failure.
        QCOMPARE(RySetCharSet(idle, fonts, 1), RY_CHARSET_FAILED);
        QSize size;
        QVERIFY(!RyTextExtent(idle, QStringLiteral("RY"), 2, size));

        QPainter painter(&image);
        QCOMPARE(RySetCharSet(painter, fonts, 5), RY_CHARSET_SET);
        QCOMPARE(QFontInfo(painter.font()).family(), serif);
        // 9 is one past the last font and selects the default instead of failing.
        QCOMPARE(RySetCharSet(painter, fonts, 9), RY_CHARSET_DEFAULT);

        QVERIFY(RySetCharBox(painter, 10));
        QSize small;
        QVERIFY(RyTextExtent(painter, QStringLiteral("RYX"), 2, small));
        QVERIFY(RySetCharBox(painter, 20));
        QSize large;
        QVERIFY(RyTextExtent(painter, QStringLiteral("RYX"), 2, large));
        QVERIFY(large.width() > small.width() && large.height() > small.height());
        // Asking for 3 characters of a text of 2 is refused; above, 2 of the 3 in "RYX" are
        // measured.
        QVERIFY(!RyTextExtent(painter, QStringLiteral("RY"), 3, size));
    }
};

QTEST_MAIN(RyPresParamsTest)
#include "tst_ry_pres_params.moc"
