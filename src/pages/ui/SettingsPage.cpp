/*
 * Shows a notebook style as six radio groups and a check box, and turns clicks on them back into a
 * style value. The value lives in the application context and is the state both directions share:
 * fill() decodes it into checked buttons, clicked() composes it anew from them. After either step
 * updateControls() has to run, because which buttons are enabled follows from the ones checked. A
 * click changes the stored value only; the notebook takes the new look when applyStyle() has it
 * re-created.
 */
#include "pages/ui/SettingsPage.h"

#include "RyWinLib/UserDialogs.h"
#include "RyWinLib/ui/RyNotebook.h"
#include "RyWinLib/ui/RySecWindow.h"
#include "RyWinLib/ui/RyWindow.h"
#include "context/AppContext.h"
#include "pages/PageTable.h"
#include "pages/ui/PageHelpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <initializer_list>

namespace orvel {
namespace {

constexpr std::uint32_t kBeepHz = 2000;
constexpr std::uint32_t kBeepMs = 50;

// One radio group as the constructor builds it. The button at place i gets the id firstId + i, so
// the order of the texts is the order in which RadioGroupIndex and CheckRadioIndex count. The
// number of texts has to agree with the group's k...Buttons constant.
struct Group {
    const char* title;
    int firstId;
    // Refers to an array that lives only as long as the constructor's local groups, so a Group
    // must not be kept beyond it.
    std::initializer_list<const char*> texts;
};

void setEnabledRange(QWidget* page, int firstId, int count, bool enabled) {
    for (int id = firstId; id < firstId + count; ++id) {
        // Ids without a control on the page are passed over.
        if (QWidget* control = RyWindowFromId(page, id))
            control->setEnabled(enabled);
    }
}

} // namespace

// Only builds the controls and leaves them unchecked; the checks come from fill(). When the
// context's notebook is no RyNotebook the cast gives null, and the style already stored there
// stands.
SettingsPage::SettingsPage(AppContext& context, unsigned systemMinorVersion)
    : ConfigPage(context, DLG_SETTINGS, PageImage::None, false)
    , systemMinorVersion_(systemMinorVersion) {
    // The notebook as it is now is the style the page starts from.
    if (auto* notebook = qobject_cast<RyNotebook*>(RyWidget(context.notebook)))
        context.notebookStyle = notebook->windowStyle();

    auto* layout = new QGridLayout(this);
    const Group groups[] = {
        {"Bindung", ID_BINDING, {"SpiralBind", "SolidBind"}},
        {"Rückseiten", ID_BACK_PAGES, {"BackPagesBR", "BackPagesBL", "BackPagesTR", "BackPagesTL"}},
        {"Hauptregister",
         ID_MAJOR_TAB,
         {"MajorTabRight", "MajorTabLeft", "MajorTabTop", "MajorTabBottom"}},
        {"Registerform", ID_TAB_SHAPE, {"SquareTabs", "RoundedTabs", "PolygonTabs"}},
        {"Statuszeile", ID_STATUS_LINE, {"StatuslineLeft", "StatuslineRight", "StatuslineCenter"}},
        {"Registertext", ID_TAB_TEXT, {"TabtextCenter", "TabtextLeft", "TabtextRight"}},
    };
    int place = 0;
    for (const Group& group : groups) {
        auto* box = new QGroupBox(QString::fromUtf8(group.title), this);
        auto* boxLayout = new QVBoxLayout(box);
        auto* buttons = new QButtonGroup(this);
        int index = 0;
        for (const char* text : group.texts) {
            auto* button = new QRadioButton(QString::fromLatin1(text), box);
            RySetWindowId(button, group.firstId + index);
            buttons->addButton(button, index++);
            boxLayout->addWidget(button);
        }
        boxLayout->addStretch();
        connect(buttons, &QButtonGroup::idClicked, this, &SettingsPage::clicked);
        // Three boxes to a row: place 4, the status line group, lands in row 1, column 1. The six
        // groups fill rows 0 and 1, so the check box below starts row 2.
        layout->addWidget(box, place / 3, place % 3);
        ++place;
    }
    auto* warp4 = new QCheckBox(QStringLiteral("Warp 4"), this);
    RySetWindowId(warp4, ID_WARP4);
    // clicked is emitted for the user's clicks but not for setChecked(), so fill() can set the box
    // without composing a style.
    connect(warp4, &QCheckBox::clicked, this, &SettingsPage::clicked);
    layout->addWidget(warp4, 2, 0);

    auto* buttonRow = new QHBoxLayout;
    auto* apply = new QPushButton(QStringLiteral("Anwenden"), this);
    RySetWindowId(apply, ID_APPLY_STYLE);
    connect(apply, &QPushButton::clicked, this, &SettingsPage::applyStyle);
    auto* standard = new QPushButton(QStringLiteral("Standard"), this);
    RySetWindowId(standard, ID_STANDARD_STYLE);
    connect(standard, &QPushButton::clicked, this, &SettingsPage::standardStyle);
    auto* help = new QPushButton(QStringLiteral("Hilfe"), this);
    connect(help, &QPushButton::clicked, this, [this] { ShowPageHelp(this); });
    buttonRow->addWidget(apply);
    buttonRow->addWidget(standard);
    buttonRow->addWidget(help);
    buttonRow->addStretch();
    layout->addLayout(buttonRow, 3, 0, 1, 3);
    // The empty row 4 and column 3 take up the spare space, which keeps the boxes together at the
    // top left.
    layout->setRowStretch(4, 1);
    layout->setColumnStretch(3, 1);
}

NotebookStyleButtons SettingsPage::buttons() const {
    // The lookup helpers take a non-const page, although they are only used for reading here.
    auto* page = const_cast<SettingsPage*>(this);
    NotebookStyleButtons b;
    b.binding = RadioGroupIndex(page, ID_BINDING, kBindingButtons);
    b.backPages = RadioGroupIndex(page, ID_BACK_PAGES, kBackPagesButtons);
    b.majorTab = RadioGroupIndex(page, ID_MAJOR_TAB, kMajorTabButtons);
    b.tabShape = RadioGroupIndex(page, ID_TAB_SHAPE, kTabShapeButtons);
    b.statusLine = RadioGroupIndex(page, ID_STATUS_LINE, kStatusLineButtons);
    b.tabText = RadioGroupIndex(page, ID_TAB_TEXT, kTabTextButtons);
    auto* warp4 = qobject_cast<QCheckBox*>(RyWindowFromId(page, ID_WARP4));
    b.warp4 = warp4 && warp4->isChecked();
    return b;
}

std::vector<std::uint8_t> SettingsPage::shownBytes() const {
    // Lowest byte first, whatever the machine's byte order: 0x12345678 gives 78 56 34 12.
    const std::uint32_t style = context().notebookStyle;
    return {static_cast<std::uint8_t>(style), static_cast<std::uint8_t>(style >> 8),
            static_cast<std::uint8_t>(style >> 16), static_cast<std::uint8_t>(style >> 24)};
}

void SettingsPage::fill() {
    const NotebookStyleFill shown = FillNotebookStyle(context().notebookStyle);
    // Decoding may complete the style, so the result is stored before the snapshot is taken;
    // shownBytes() reads it from the context.
    context().notebookStyle = shown.style;
    const NotebookStyleButtons& b = shown.buttons;
    CheckRadioIndex(this, ID_BINDING, kBindingButtons, b.binding);
    CheckRadioIndex(this, ID_BACK_PAGES, kBackPagesButtons, b.backPages);
    CheckRadioIndex(this, ID_MAJOR_TAB, kMajorTabButtons, b.majorTab);
    CheckRadioIndex(this, ID_TAB_SHAPE, kTabShapeButtons, b.tabShape);
    CheckRadioIndex(this, ID_STATUS_LINE, kStatusLineButtons, b.statusLine);
    CheckRadioIndex(this, ID_TAB_TEXT, kTabTextButtons, b.tabText);
    qobject_cast<QCheckBox*>(RyWindowFromId(this, ID_WARP4))->setChecked(b.warp4);
    // What the fill added to the style is shown, not a change of the user's.
    takeSnapshot();
}

void SettingsPage::updateControls() {
    const NotebookStyleButtons b = buttons();
    const NotebookStyleEnabling enabling =
        NotebookStyleEnablingFor(b.backPages, b.warp4, systemMinorVersion_);
    // Each major tab button has a flag of its own, while the other five groups share one.
    for (int i = 0; i < kMajorTabButtons; ++i)
        setEnabledRange(this, ID_MAJOR_TAB + i, 1, enabling.majorTabs[static_cast<std::size_t>(i)]);
    for (const auto& [first, count] :
         {std::pair{ID_BINDING, kBindingButtons}, std::pair{ID_BACK_PAGES, kBackPagesButtons},
          std::pair{ID_TAB_SHAPE, kTabShapeButtons}, std::pair{ID_STATUS_LINE, kStatusLineButtons},
          std::pair{ID_TAB_TEXT, kTabTextButtons}})
        setEnabledRange(this, first, count, enabling.otherStyles);
    setEnabledRange(this, ID_WARP4, 1, enabling.warp4);
}

void SettingsPage::clicked() {
    if (initialising())
        return;
    const NotebookStyleCompose composed = ComposeNotebookStyle(buttons(), systemMinorVersion_);
    if (composed.beep)
        RyBeep(kBeepHz, kBeepMs);
    // The composition may settle on another major tab than the one checked. Setting the group from
    // the result keeps the buttons in step with the stored style.
    CheckRadioIndex(this, ID_MAJOR_TAB, kMajorTabButtons, composed.majorTab);
    context().notebookStyle = composed.style;
    updateControls();
}

void SettingsPage::standardStyle() {
    context().notebookStyle = kDefaultNotebookStyle;
    // The two hold calls belong together around the refill. updateControls() comes after fill()
    // because it reads the buttons that fill() has checked.
    RyDlgHoldInit(this, true);
    fill();
    updateControls();
    RyDlgHoldInit(this, false);
}

void SettingsPage::applyStyle() {
    AppContext* context = &this->context();
    // The lambda captures the context and not the page, which may be gone once the notebook is
    // re-created. With the window as receiver the call is dropped if the window is destroyed
    // first.
    QTimer::singleShot(0, window(), [context] {
        if (PageSetView* mainWindow = context->linkWindows.pageSet.load())
            mainWindow->recreateNotebook();
    });
}

void RegisterSettingsPage(AppContext& context) {
    // The lambda keeps a reference to the context, which therefore has to outlive the
    // registration.
    RyResourceModule::program().addDialog(
        DLG_SETTINGS, [&context](void*) -> QWidget* { return new SettingsPage(context); });
}

} // namespace orvel
