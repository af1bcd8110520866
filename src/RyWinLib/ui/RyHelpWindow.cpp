/*
 * Loads HTML help panels and shows them in one window per help instance, made when first needed. A
 * request by name, number, control or message id becomes a panel name, which is looked up in the
 * library; the panel's places are filled with program text and the result goes to the window. The
 * window's buttons and links call back into the same instance, and Back replays pages from the
 * window's own history. The library is shared and const after loading, so pointers to its panels
 * hold as long as the library does.
 */
#include "RyWinLib/ui/RyHelpWindow.h"

#include "RyWinLib/RyHelp.h"
#include "RyWinLib/ui/RyWindow.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace orvel {
namespace {

constexpr const char* kBuiltInDirectory = ":/help";
constexpr const char* kBuiltInHelpFile = "Orvel.HLP";
constexpr int kHelpWidth = 560;
constexpr int kHelpHeight = 440;
/// The place of a return code's help in a message's panel.
constexpr int kReturnCodePlace = 1;

// Compiled on the first call and kept. Capture 1 is the content value; name must come before
// content, both in double quotes.
const QRegularExpression& panelsPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("<meta\\s+name=\"panels\"\\s+content=\"([^\"]*)\""),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The lazy match stops at the first closing tag, and the dot also takes line breaks, so a title
// may span several lines.
const QRegularExpression& titlePattern() {
    static const QRegularExpression pattern(QStringLiteral("<title>(.*?)</title>"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

const QRegularExpression& placePattern() {
    static const QRegularExpression pattern(QStringLiteral("<!--\\s*ddf\\s+(\\d+)\\s*-->"));
    return pattern;
}

} // namespace

// Files are read in name order, which decides which panel find() returns when two claim the same
// name. A file that cannot be opened or has no panels entry is skipped without stopping the load.
std::shared_ptr<const RyHelpLibrary> RyHelpLibrary::load(const QString& directory) {
    auto library = std::make_shared<RyHelpLibrary>();
    const QDir dir(directory);
    for (const QString& name : dir.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        Panel panel;
        panel.html = QString::fromUtf8(file.readAll());
        const auto names = panelsPattern().match(panel.html);
        if (!names.hasMatch())
            continue;
        // content="PanelMain 1001" gives the two names "PanelMain" and "1001"; extra blanks
        // between them add no empty names.
        panel.names = names.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        panel.title = titlePattern().match(panel.html).captured(1).trimmed();
        library->panels_.push_back(std::move(panel));
    }
    if (library->panels_.empty())
        return nullptr;
    return library;
}

// Loaded on the first call and kept until the program ends; a null result is kept too, so the
// directory is not read again.
std::shared_ptr<const RyHelpLibrary> RyHelpLibrary::builtIn() {
    static const std::shared_ptr<const RyHelpLibrary> library =
        load(QString::fromLatin1(kBuiltInDirectory));
    return library;
}

// Compares whole names, case included; numbers are matched as text. The pointer is good only while
// the library lives.
const RyHelpLibrary::Panel* RyHelpLibrary::find(const QString& nameOrNumber) const {
    for (const Panel& panel : panels_) {
        if (panel.names.contains(nameOrNumber))
            return &panel;
    }
    return nullptr;
}

// The window is also the QObject parent, so the instance is destroyed with it at the latest.
RyHelpInstance::RyHelpInstance(QWidget* window, std::shared_ptr<const RyHelpLibrary> library,
                               QString title, bool showPanelIds)
    : QObject(window)
    , window_(window)
    , library_(std::move(library))
    , title_(std::move(title))
    , showPanelIds_(showPanelIds) {}

// The help window is a child of window_, not of this instance, but holds a reference to the
// instance, so it has to go first. If its parent has destroyed it already, the QPointer is null
// and the delete does nothing.
RyHelpInstance::~RyHelpInstance() {
    delete helpWindow_.data();
}

// The own callback goes first, and the fallback is asked only when it gives nullopt. An empty
// string counts as an answer and ends the search. Fallbacks must not form a ring, since only an
// answer or the end of the chain stops the recursion.
std::optional<QString> RyHelpInstance::dynamicHelp(const QString& panel, int place) const {
    if (dynamic_) {
        if (auto text = dynamic_(panel, place))
            return text;
    }
    if (fallback_)
        return fallback_->dynamicHelp(panel, place);
    return std::nullopt;
}

// Closing the help window merely hides it, so it is used again with its history. A new one is made
// only when the old one has been destroyed.
RyHelpWindow* RyHelpInstance::ensureWindow() {
    if (!helpWindow_) {
        helpWindow_ = new RyHelpWindow(*this, window_);
        helpWindow_->setWindowTitle(title_);
    }
    return helpWindow_;
}

// id is the name or number the caller asked for, not the panel's first name, so the text callback
// can see "PanelMain" or "1001" for the same panel.
QString RyHelpInstance::render(const RyHelpLibrary::Panel& panel, const QString& id) const {
    QString html = panel.html;
    bool placed = false;
    auto match = placePattern().match(html);
    while (match.hasMatch()) {
        placed = true;
        // A place nobody has text for is replaced by nothing, so its comment mark disappears from
        // the page.
        const QString text = dynamicHelp(id, match.captured(1).toInt()).value_or(QString());
        html.replace(match.capturedStart(), match.capturedLength(), text);
        // The search goes on behind the inserted text: a place at 100 filled with 30 characters
        // continues at 130. Marks inside inserted text are therefore not expanded, and the loop
        // must come to an end.
        match = placePattern().match(html, match.capturedStart() + text.size());
    }
    // A panel without a place still shows a return code's help, at its end.
    if (!placed) {
        if (const auto text = dynamicHelp(id, kReturnCodePlace)) {
            const auto end = html.lastIndexOf(QStringLiteral("</body>"), -1, Qt::CaseInsensitive);
            // Without a closing body tag the text goes to the very end of the page.
            html.insert(end < 0 ? html.size() : end, *text);
        }
    }
    return html;
}

void RyHelpInstance::reportError(std::uint32_t code) const {
    RyHelpMgrError(RyRef(window_.data()), code);
}

// A missing library is treated like a missing panel. The other lookups by id end here, so this is
// where places are filled and the heading is made.
bool RyHelpInstance::showPanel(const QString& nameOrNumber) {
    const RyHelpLibrary::Panel* panel = library_ ? library_->find(nameOrNumber) : nullptr;
    if (!panel) {
        reportError(HMERR_PANEL_NOT_FOUND);
        return false;
    }
    QString heading = panel->title;
    if (showPanelIds_)
        heading += QStringLiteral(" (%1)").arg(nameOrNumber);
    ensureWindow()->showHtml(heading, render(*panel, nameOrNumber));
    return true;
}

bool RyHelpInstance::showPanel(std::uint32_t number) {
    return showPanel(QString::number(number));
}

// Two lookups can fail with different codes: no entry in the help table is reported here, an entry
// whose panel the library lacks is reported by showPanel.
bool RyHelpInstance::showWindowHelp(std::uint32_t windowId, std::uint32_t controlId) {
    const auto panel = RyHelpPanelFor(windowId, controlId);
    if (!panel) {
        reportError(HMERR_HELPITEM_NOT_FOUND);
        return false;
    }
    return showPanel(*panel);
}

// The message's own panel wins; otherwise the help table is asked with the id as both window and
// control.
bool RyHelpInstance::showMessageHelp(std::uint32_t helpId) {
    auto panel = RyMessageHelpPanel(helpId);
    if (!panel)
        panel = RyHelpPanelFor(helpId, helpId);
    if (!panel) {
        reportError(HMERR_HELPITEM_NOT_FOUND);
        return false;
    }
    return showPanel(*panel);
}

// The HTML is shown as given: no library is needed and places in it are not filled.
void RyHelpInstance::showDynamicPanel(const QString& title, const QString& html) {
    ensureWindow()->showHtml(title, html);
}

// Checked before showPanel so that missing contents are reported under their own code, not as an
// ordinary missing panel.
bool RyHelpInstance::showContents() {
    if (!library_ || !library_->find(QString::fromLatin1(kContentsPanel))) {
        reportError(HMERR_CONTENT_NOT_FOUND);
        return false;
    }
    return showPanel(QString::fromLatin1(kContentsPanel));
}

bool RyHelpInstance::showIndex() {
    if (!library_ || library_->panels().empty()) {
        reportError(HMERR_INDEX_NOT_FOUND);
        return false;
    }
    // Pointers are sorted because the shared library is const and keeps its load order.
    std::vector<const RyHelpLibrary::Panel*> panels;
    for (const auto& panel : library_->panels())
        panels.push_back(&panel);
    // German order, so that "Öffnen" sorts with the O's and not behind the Z's.
    const QCollator collator{QLocale(QLocale::German)};
    std::sort(panels.begin(), panels.end(), [&collator](const auto* a, const auto* b) {
        return collator.compare(a->title, b->title) < 0;
    });
    QString html = QStringLiteral("<html><body><ul>");
    for (const auto* panel : panels) {
        // The link carries the panel's first name, which the window hands back to showPanel when
        // it is clicked.
        html += QStringLiteral("<li><a href=\"%1\">%2</a></li>")
                    .arg(panel->names.front(), panel->title.toHtmlEscaped());
    }
    html += QStringLiteral("</ul></body></html>");
    // The index enters the history like a panel, so Back returns to it from a panel opened there.
    ensureWindow()->showHtml(QStringLiteral("Hilfeindex"), html);
    return true;
}

bool RyHelpInstance::showKeysHelp() {
    return showPanel(QString::fromLatin1(kKeysPanel));
}

// Qt::Window makes this a window of its own although it has a parent. help must outlive it, as the
// buttons and links call it.
RyHelpWindow::RyHelpWindow(RyHelpInstance& help, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , help_(help) {
    setObjectName(QStringLiteral("RyHelpWindow"));
    auto* contents = new QPushButton(QStringLiteral("&Inhalt"), this);
    auto* index = new QPushButton(QStringLiteral("In&dex"), this);
    auto* back = new QPushButton(QStringLiteral("&Zurück"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(index);
    buttons->addWidget(back);
    buttons->addStretch();

    heading_ = new QLabel(this);
    QFont bold = heading_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    heading_->setFont(bold);
    browser_ = new QTextBrowser(this);
    // An href is a panel name, not a document, so the browser must not load it itself; the click
    // only arrives as anchorClicked.
    browser_->setOpenLinks(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(heading_);
    layout->addWidget(browser_);
    resize(kHelpWidth, kHelpHeight);

    connect(contents, &QPushButton::clicked, this, [this] { help_.showContents(); });
    connect(index, &QPushButton::clicked, this, [this] { help_.showIndex(); });
    connect(back, &QPushButton::clicked, this, &RyHelpWindow::goBack);
    connect(browser_, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { help_.showPanel(url.toString()); });
}

// The last history entry is the page on display. Pages are stored after rendering, so going back
// shows the program's text as it was then.
void RyHelpWindow::showHtml(const QString& heading, const QString& html) {
    history_.emplace_back(heading, html);
    heading_->setText(heading);
    browser_->setHtml(html);
    show();
    raise();
    activateWindow();
}

// With A and B in the history, B is dropped, A is copied and dropped, and showHtml adds A again,
// leaving just A. With one entry there is nothing to go back to.
void RyHelpWindow::goBack() {
    if (history_.size() < 2)
        return;
    history_.pop_back();
    // This must be a copy, because the pop_back below destroys the entry.
    const auto [heading, html] = history_.back();
    history_.pop_back();
    showHtml(heading, html);
}

QString RyHelpWindow::heading() const {
    return heading_->text();
}

QString RyHelpWindow::plainText() const {
    return browser_->toPlainText();
}

// The checks run in a fixed order, so the first failure decides the code reported. The window owns
// the instance returned.
RyHelpInstance* RyCreateHelp(QWidget* window, std::uint32_t helpTableId, const QString& title,
                             const std::string& helpFile, std::uint32_t flags) {
    const bool report = (flags & RY_HELP_SHOW_FAILURES) != 0;
    const auto fail = [&](RyHelpFailure failure, std::uint32_t code) -> RyHelpInstance* {
        if (report)
            RyReportHelpFailure(failure, code, helpFile);
        return nullptr;
    };
    if (helpTableId != kHelpTableId)
        return fail(RyHelpFailure::Create, HMERR_HELPTABLE_UNDEFINE);

    const QString path = QString::fromStdString(helpFile);
    const QFileInfo info(path);
    std::shared_ptr<const RyHelpLibrary> library;
    // An existing directory comes before the built-in name. One without usable panels is an
    // invalid library, while other names fail below as a file that cannot be opened.
    if (!helpFile.empty() && info.isDir()) {
        library = RyHelpLibrary::load(path);
        if (!library)
            return fail(RyHelpFailure::Create, HMERR_INVALID_LIB_FILE);
    } else if (!helpFile.empty() && info.fileName().compare(QString::fromLatin1(kBuiltInHelpFile),
                                                            Qt::CaseInsensitive) == 0) {
        // Only the last path part is compared, ignoring case, so "help/orvel.hlp" also leads here
        // and no such file has to exist.
        library = RyHelpLibrary::builtIn();
    }
    if (!library)
        return fail(RyHelpFailure::Create, HMERR_OPEN_LIB_FILE);
    if (!window)
        return fail(RyHelpFailure::Associate, HMERR_INVALID_ASSOC_APP_WND);
    return new RyHelpInstance(window, library, title, (flags & RY_HELP_SHOW_PANEL_IDS) != 0);
}

// Gives a fragment without html or body tags, fit to be put inside a panel. Heading and lines are
// escaped, and the pre block keeps the line breaks.
std::optional<QString> RyReturnCodeHelpHtml(QWidget* window, const std::string& title,
                                            std::uint32_t rc) {
    const auto help = RyReturnCodeHelp(RyRef(window), title, rc);
    if (!help)
        return std::nullopt;
    QString html = QStringLiteral("<p><b>%1</b></p><pre>")
                       .arg(QString::fromStdString(help->heading).toHtmlEscaped());
    for (const std::string& line : help->lines)
        html += QString::fromStdString(line).toHtmlEscaped() + QLatin1Char('\n');
    html += QStringLiteral("</pre>");
    return html;
}

} // namespace orvel
