/*
 * Drives an entry field with hand-made drops and checks which ones it takes and what text it shows
 * afterwards. DropDialog is both the field's parent and the client it questions, so a drop passes
 * from dropFiles to the dialog's overrides, whose answers decide whether the text changes. The
 * overrides write into one shared list, which lets the tests compare the order of the calls as
 * well as their values. Drops are built by filesData and handed straight to the field, without
 * mouse events.
 */
#include "RyWinLib/ui/RyEntryField.h"
#include "RyWinLib/ui/RyWindow.h"
#include "support/ScriptedDialogs.h"

#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <string>
#include <vector>

using namespace orvel;

namespace {

/// A dialog that writes down what it hears of a drop and answers as told.
class DropDialog : public QWidget, public RyEntryDropClient {
public:
    // Zero lets the item pass and a nonzero answer vetoes it, so a fresh dialog agrees to the
    // whole drop.
    std::uint32_t directoryAnswer = 0;
    std::uint32_t nameAnswer = 0;
    std::uint32_t pathAnswer = 0;
    std::vector<std::string> heard;

    void dropBegins(int id, int count) override { note("begin", id, QString::number(count)); }
    std::uint32_t dropDirectory(int id, const QString& directory) override {
        note("directory", id, directory);
        return directoryAnswer;
    }
    std::uint32_t dropFileName(int id, const QString& name) override {
        note("name", id, name);
        return nameAnswer;
    }
    std::uint32_t dropPath(int id, const QString& path) override {
        note("path", id, path);
        return pathAnswer;
    }
    void dropEnded(int id) override { note("end", id, QString()); }

private:
    // Builds one line per call, such as "name 2709 erste.gsp". An empty value adds no trailing
    // blank, so the end of a drop reads "end 2709".
    void note(const char* what, int id, const QString& value) {
        heard.push_back(std::string(what) + " " + std::to_string(id) +
                        (value.isEmpty() ? "" : " " + value.toStdString()));
    }
};

// The caller owns the returned data; the tests put it in a unique_ptr. Paths become file URLs, the
// form in which QMimeData carries dropped files, and the files need not exist on disk.
QMimeData* filesData(const QStringList& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.push_back(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

} // namespace

class RyEntryFieldTest : public QObject {
    Q_OBJECT

private slots:
    void startsWithTheTextLimit() {
        RyEntryField field;
        QCOMPARE(field.maxLength(), 520);
        QVERIFY(field.acceptDrops());
        QCOMPARE(field.renderingMechanism(), QStringLiteral("DRM_OS2FILE"));
    }

    void dialogMayVetoEachQuestion_data() {
        QTest::addColumn<std::uint32_t>("directory");
        QTest::addColumn<std::uint32_t>("name");
        QTest::addColumn<std::uint32_t>("path");
        QTest::addColumn<bool>("taken");
        // Each veto row sets one answer to 1 and leaves the others at 0, so a field that ignored
        // one of the three answers would fail in its row.
        QTest::newRow("all pass") << 0u << 0u << 0u << true;
        QTest::newRow("directory vetoes") << 1u << 0u << 0u << false;
        QTest::newRow("name vetoes") << 0u << 1u << 0u << false;
        QTest::newRow("path vetoes") << 0u << 0u << 1u << false;
    }

    void dialogMayVetoEachQuestion() {
        QFETCH(std::uint32_t, directory);
        QFETCH(std::uint32_t, name);
        QFETCH(std::uint32_t, path);
        QFETCH(bool, taken);
        DropDialog dialog;
        dialog.directoryAnswer = directory;
        dialog.nameAnswer = name;
        dialog.pathAnswer = path;
        auto* field = new RyEntryField(&dialog);
        RySetWindowId(field, 2709);
        field->setText(QStringLiteral("alt.gsp"));

        // The two files lie in different directories, so the calls for the second item cannot be
        // mistaken for repeats of the first.
        std::unique_ptr<QMimeData> data(
            filesData({QStringLiteral("/tmp/a/erste.gsp"), QStringLiteral("/tmp/b/zweite.gsp")}));
        QCOMPARE(field->dropFiles(data.get()), taken);
        // Every item is asked about even after a veto; the last one's path is the new text.
        const std::vector<std::string> expected{"begin 2709 2",
                                                "directory 2709 /tmp/a",
                                                "name 2709 erste.gsp",
                                                "path 2709 /tmp/a/erste.gsp",
                                                "directory 2709 /tmp/b",
                                                "name 2709 zweite.gsp",
                                                "path 2709 /tmp/b/zweite.gsp",
                                                "end 2709"};
        QCOMPARE(dialog.heard, expected);
        // A veto leaves the old text in place, even though the dialog was also asked about the
        // paths.
        QCOMPARE(field->text(),
                 taken ? QStringLiteral("/tmp/b/zweite.gsp") : QStringLiteral("alt.gsp"));
    }

    void refusesWhatItCannotTake() {
        test::ScriptedDialogs dialogs;
        DropDialog dialog;
        auto* field = new RyEntryField(&dialog);
        field->setText(QStringLiteral("alt.gsp"));

        // Not a local file: nothing to take, nobody asked.
        QMimeData remote;
        remote.setUrls({QUrl(QStringLiteral("https://example.org/x.gsp"))});
        QVERIFY(!field->acceptsDrop(&remote));
        QVERIFY(!field->dropFiles(&remote));

        // Another format than the field's.
        field->setDropFormat(QStringLiteral("*.gsp *.log"));
        std::unique_ptr<QMimeData> other(filesData({QStringLiteral("/tmp/daten.cfg")}));
        QVERIFY(!field->acceptsDrop(other.get()));
        // The pattern is lower case and the file name upper case, so this passes only if matching
        // ignores case.
        std::unique_ptr<QMimeData> matching(filesData({QStringLiteral("/tmp/DATEN.LOG")}));
        QVERIFY(field->acceptsDrop(matching.get()));

        // A path one longer than the limit: refused with a beep before the dialog hears of it.
        field->setMaxLength(30);
        // 5 characters for /tmp/, 22 for the name and 4 for .gsp make 31, one over the limit of
        // 30.
        std::unique_ptr<QMimeData> tooLong(
            filesData({QStringLiteral("/tmp/") + QString(22, 'x') + QStringLiteral(".gsp")}));
        QVERIFY(!field->dropFiles(tooLong.get()));
        QCOMPARE(dialogs.beeps().size(), std::size_t{1});
        // With 21 in the middle the path has exactly 30 characters, which is still allowed.
        std::unique_ptr<QMimeData> fits(
            filesData({QStringLiteral("/tmp/") + QString(21, 'x') + QStringLiteral(".gsp")}));
        QVERIFY(field->dropFiles(fits.get()));
        QCOMPARE(field->text().size(), 30);

        // A mechanism this field cannot render takes nothing.
        field->setRenderingMechanism(QStringLiteral("DRM_PRINT"));
        QVERIFY(!field->acceptsDrop(matching.get()));
        QCOMPARE(dialogs.beeps().size(), std::size_t{1});
        // begin, directory, name, path and end for one file make five. The refused drops added
        // nothing, not even a begin.
        QCOMPARE(dialog.heard.size(), std::size_t{5}); // only the drop that fitted
    }
};

QTEST_MAIN(RyEntryFieldTest)
#include "tst_ry_entry_field.moc"
