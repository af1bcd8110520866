/*
 * Lets a line edit take files dropped on it and turn a path into its text. Dragging and dropping
 * go through one acceptance test, which looks at the mechanism, the local files and the format. An
 * accepted drop then runs as a fixed dialogue with the nearest client among the ancestors: begin,
 * three questions for each file, end. The client is looked up anew at each drop, so the field
 * holds no pointer to it.
 */
#include "RyWinLib/ui/RyEntryField.h"

#include "RyWinLib/UserDialogs.h"
#include "RyWinLib/ui/RyWindow.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

#include <vector>

namespace orvel {

namespace {

constexpr std::uint32_t kRefusedHz = 440;
constexpr std::uint32_t kRefusedMs = 100;

std::vector<QString> localFiles(const QMimeData* mime) {
    std::vector<QString> files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            files.push_back(url.toLocalFile());
    }
    return files;
}

// Patterns must match the whole name, ignoring case: "*.cfg *.kwz" takes "A.CFG" but not
// "a.cfg.bak". A format of nothing but spaces yields no pattern and so refuses every file.
bool matchesFormat(const QString& format, const QString& path) {
    if (format.isEmpty())
        return true;
    const QString name = QFileInfo(path).fileName();
    for (const QString& pattern : format.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QRegularExpression glob(QRegularExpression::wildcardToRegularExpression(pattern),
                                      QRegularExpression::CaseInsensitiveOption);
        if (glob.match(name).hasMatch())
            return true;
    }
    return false;
}

} // namespace

RyEntryField::RyEntryField(QWidget* parent)
    : QLineEdit(parent) {
    // dropFiles compares paths with maxLength(), so a changed limit also moves the length at which
    // a drop is refused.
    setMaxLength(kTextLimit);
    setAcceptDrops(true);
}

RyEntryDropClient* RyEntryField::dropClient() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* client = dynamic_cast<RyEntryDropClient*>(w))
            return client;
    }
    return nullptr;
}

bool RyEntryField::acceptsDrop(const QMimeData* mime) const {
    if (mechanism_ != QLatin1String(kFileMechanism))
        return false;
    const std::vector<QString> files = localFiles(mime);
    return !files.empty() && matchesFormat(format_, files.front());
}

bool RyEntryField::dropFiles(const QMimeData* mime) {
    if (!acceptsDrop(mime))
        return false;
    const std::vector<QString> files = localFiles(mime);
    // Refused before anyone hears of the drop: the text could not hold the path whole, and a
    // path cut short names another file.
    if (files.back().size() > maxLength()) {
        RyBeep(kRefusedHz, kRefusedMs);
        return false;
    }
    const int id = RyWindowId(this);
    RyEntryDropClient* client = dropClient();
    if (client)
        client->dropBegins(id, static_cast<int>(files.size()));
    // Answers are ORed over all files, so a single non-zero one vetoes the whole drop, yet the
    // client still hears of the remaining items. Without a client the value stays 0 and the text
    // is set.
    std::uint32_t answers = 0;
    for (const QString& path : files) {
        if (!client)
            continue;
        const QFileInfo info(path);
        answers |= client->dropDirectory(id, QDir::toNativeSeparators(info.path()));
        answers |= client->dropFileName(id, info.fileName());
        answers |= client->dropPath(id, path);
    }
    const bool take = answers == 0;
    if (take)
        setText(files.back());
    // Comes after setText, so the client can already read the new text here, and also after a
    // veto, so each dropBegins gets its dropEnded.
    if (client)
        client->dropEnded(id);
    return take;
}

// QLineEdit's own handler is not called, so dragged plain text is ignored too.
void RyEntryField::dragEnterEvent(QDragEnterEvent* event) {
    if (acceptsDrop(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void RyEntryField::dragMoveEvent(QDragMoveEvent* event) {
    if (acceptsDrop(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void RyEntryField::dropEvent(QDropEvent* event) {
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    // The drop is taken even when vetoed or refused, so it is not handed on to the dialog.
    dropFiles(event->mimeData());
    // Reported as a copy because only the path is taken; a source told of a move might remove its
    // file.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

} // namespace orvel
