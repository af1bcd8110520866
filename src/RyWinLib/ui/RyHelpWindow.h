#pragma once
// The program's help: HTML panels addressed by panel name ("PanelMain") or panel number (1001),
// shown in a help window of our own. A help instance belongs to one window and finds panels for
// windows, controls and message boxes through the help table. Panels may hold places for text
// the program builds at the time they are shown (<!--ddf N-->), such as the help of a system
// return code.
//
// A panel file is an HTML page whose <meta name="panels" content="..."> lists the names and
// numbers it answers to and whose <title> names it in the index. Links between panels use the
// target panel's name or number as href.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QTextBrowser;

namespace orvel {

/// The panels of one help file.
class RyHelpLibrary {
public:
    struct Panel {
        QStringList names;
        QString title;
        QString html;
    };

    /// Reads every *.html panel of a directory (a resource directory too); nullptr when it holds
    /// none.
    static std::shared_ptr<const RyHelpLibrary> load(const QString& directory);
    /// The panels built into the program.
    static std::shared_ptr<const RyHelpLibrary> builtIn();

    /// The panel answering to a name or number, or nullptr.
    const Panel* find(const QString& nameOrNumber) const;
    const std::vector<Panel>& panels() const { return panels_; }

private:
    std::vector<Panel> panels_;
};

/// The panel names of the framework's standard panels.
inline constexpr const char* kContentsPanel = "PanelContents";
inline constexpr const char* kKeysPanel = "PanelKeys";

class RyHelpWindow;

/// Text the program builds for a place in a panel: (panel, place number) → HTML, or nothing.
using RyDynamicHelp = std::function<std::optional<QString>(const QString& panel, int place)>;

/// A window that builds the text of places in the help of its message boxes (the help manager's
/// request for dynamic data goes to the box's owner): a store read's result, say.
class RyDynamicHelpOwner {
public:
    virtual ~RyDynamicHelpOwner() = default;
    /// The HTML for place of panel, or nothing.
    virtual std::optional<QString> ownerHelpText(const QString& panel, int place) = 0;
};

class RyHelpInstance : public QObject {
    Q_OBJECT

public:
    /// Help for window; showPanelIds adds the panel's name or number to its heading.
    RyHelpInstance(QWidget* window, std::shared_ptr<const RyHelpLibrary> library, QString title,
                   bool showPanelIds);
    ~RyHelpInstance() override;

    std::shared_ptr<const RyHelpLibrary> library() const { return library_; }
    const QString& title() const { return title_; }

    /// The program's text for places in panels. Places this instance has no text for are asked
    /// of the fallback instance (a message box's help asks its owner's).
    void setDynamicHelp(RyDynamicHelp dynamic) { dynamic_ = std::move(dynamic); }
    void setFallback(RyHelpInstance* fallback) { fallback_ = fallback; }
    std::optional<QString> dynamicHelp(const QString& panel, int place) const;

    /// Shows a panel by name or number. A missing panel is reported as a help error.
    bool showPanel(const QString& nameOrNumber);
    bool showPanel(std::uint32_t number);
    /// The help of a control in a window, through the help table.
    bool showWindowHelp(std::uint32_t windowId, std::uint32_t controlId);
    /// The help of a message box's help id.
    bool showMessageHelp(std::uint32_t helpId);
    /// A panel the program builds whole.
    void showDynamicPanel(const QString& title, const QString& html);
    bool showContents();
    /// The list of all panels by title.
    bool showIndex();
    bool showKeysHelp();

    /// The help window, once something was shown.
    RyHelpWindow* helpWindow() const { return helpWindow_; }

private:
    RyHelpWindow* ensureWindow();
    QString render(const RyHelpLibrary::Panel& panel, const QString& id) const;
    void reportError(std::uint32_t code) const;

    QPointer<QWidget> window_;
    std::shared_ptr<const RyHelpLibrary> library_;
    QString title_;
    bool showPanelIds_;
    RyDynamicHelp dynamic_;
    QPointer<RyHelpInstance> fallback_;
    QPointer<RyHelpWindow> helpWindow_;
};

/// The help window: the panel, a line with its heading and buttons for contents, index and back.
class RyHelpWindow : public QWidget {
    Q_OBJECT

public:
    RyHelpWindow(RyHelpInstance& help, QWidget* parent);

    void showHtml(const QString& heading, const QString& html);
    /// The heading of the panel shown now.
    QString heading() const;
    /// The panel shown now, as plain text.
    QString plainText() const;

private:
    void goBack();

    RyHelpInstance& help_;
    QLabel* heading_;
    QTextBrowser* browser_;
    std::vector<std::pair<QString, QString>> history_;
};

/// Creates the help instance of a window from a help file: a directory of panels, or the
/// program's own panels for its standard help file name. Failures are reported when flags
/// carry RY_HELP_SHOW_FAILURES; the result is nullptr then.
RyHelpInstance* RyCreateHelp(QWidget* window, std::uint32_t helpTableId, const QString& title,
                             const std::string& helpFile, std::uint32_t flags);

/// The HTML of a return code's help, or nothing when its text cannot be found (that is
/// reported).
std::optional<QString> RyReturnCodeHelpHtml(QWidget* window, const std::string& title,
                                            std::uint32_t rc);

} // namespace orvel
