#include "app/ui/MainWindow.h"

#include "RyWinLib/RyApiError.h"
#include "RyWinLib/RyHelp.h"
#include "RyWinLib/UserDialogs.h"
#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RyHelpWindow.h"
#include "RyWinLib/ui/RyMenus.h"
#include "RyWinLib/ui/RyOwnerThread.h"
#include "RyWinLib/ui/RyPresParams.h"
#include "app/ui/ProductBox.h"
#include "context/AppContext.h"
#include "context/Settings.h"
#include "data/DataFiles.h"
#include "link/LinkPort.h"
#include "pages/PageSet.h"
#include "pages/PageTable.h"
#include "pages/ui/MainPage.h"
#include "platform/Profile.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include <array>
#include <functional>

namespace orvel {
namespace {

constexpr int kMainFrameId = 1;
constexpr std::uint32_t kMainIconId = 1;
constexpr std::uint32_t kShowHelpFailures = RY_HELP_SHOW_FAILURES;
/// Sizing at the first start may push a frame larger than the screen past both edges.
constexpr std::uint32_t kSplitOverhang = 1;
/// The warning beep of a key that a disabled page does not take.
constexpr std::uint32_t kWarningHz = 1000;
constexpr std::uint32_t kWarningMs = 100;
constexpr const char* kCopyrightPanel = "PanelCopyright";
constexpr const char* kMainPanel = "PanelMain";

/// Which page each dialog is made for.
constexpr auto kPageData = [] {
    std::array<MainPageData, kPageCount> data{};
    for (std::size_t index = 0; index < kPageCount; ++index)
        data[index].index = index;
    return data;
}();

/// Keys for a control whose window is disabled (a page while its data are transferred) are not
/// taken; the user hears the warning instead.
class DisabledInputFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
            return false;
        const auto* widget = qobject_cast<QWidget*>(watched);
        // A window (a message box over a disabled page) has an owner, not a parent.
        const QWidget* parent = widget && !widget->isWindow() ? widget->parentWidget() : nullptr;
        if (!parent || parent->isEnabled())
            return false;
        if (type == QEvent::KeyPress)
            RyBeep(kWarningHz, kWarningMs);
        return true;
    }
};

struct DataSetQuestion {
    DataSet AppContext::*dataSet;
    DataSetKind kind;
    int readCommand;
    /// The command-line switch that reads the data set at start.
    StartFlag readAtStart;
};

constexpr DataSetQuestion kDataSets[] = {
    {&AppContext::configuration, DataSetKind::Configuration, CMD_READ_CONFIGURATION,
     SF_READ_CONFIGURATION},
    {&AppContext::speedDial, DataSetKind::SpeedDial, CMD_READ_SPEED_DIAL, SF_READ_SPEED_DIAL},
    {&AppContext::subscribers, DataSetKind::Subscribers, CMD_READ_SUBSCRIBERS, SF_READ_SUBSCRIBERS},
};

bool hasMarker(const DataSet& dataSet) {
    return (dataSet.flags & DataSet::kWriteMarker) != 0;
}

} // namespace

std::uint32_t MainCloseQuery(AppContext& context, WindowRef owner) {
    bool anyMarker = false;
    for (const DataSetQuestion& question : kDataSets)
        anyMarker = anyMarker || hasMarker(context.*question.dataSet);
    if (anyMarker) {
        const std::uint32_t answer =
            RyMessageBox(owner, kDataOkQuestion, kTransferErrorTitle, kDataOkHelpId,
                         MB_YESNOCANCEL | MB_QUERY | MB_MOVEABLE);
        if (answer == MBID_NO)
            return 1;
        if (answer == MBID_YES) {
            for (const DataSetQuestion& question : kDataSets) {
                SetWriteMarker(context, question.kind, false);
                (context.*question.dataSet).flags &=
                    static_cast<std::uint8_t>(~DataSet::kWriteMarker);
            }
        }
    }
    for (const DataSetQuestion& question : kDataSets) {
        if (AskSaveChanged(owner, context.*question.dataSet) == DS_CANCELLED)
            return 1;
    }
    return 0;
}

MainClient::MainClient(RyFrameWindow& frame, AppContext& context)
    : QWidget(&frame)
    , frame_(frame)
    , context_(context) {
    setObjectName(QStringLiteral("MainClient"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    // The logo first, while nothing else is there to look at.
    context_.logoTime = ReadLogoDisplayTime();
    if (context_.logoTime != 0)
        ShowProductBox(nullptr, context_.logoTime);
    context_.logoTime = 0;

    inputHook_ = new DisabledInputFilter(this);
    qApp->installEventFilter(inputHook_);
    addMenus();

    ReadNotebookStyle(context_);

    // The link's semaphores live in the context; its calls to the windows run on this thread.
    windowThread_ = std::make_unique<RyQtOwnerThread>(this);
    context_.linkWindows.windowThread.store(windowThread_.get());
    context_.linkWindows.mainWindow.store(this);
    context_.linkWindows.pageSet.store(this);

    // Without the hook library the handle stays empty: no fax page, and the port goes to the link
    // at once.
    fax_ = FaxBinding::Create(context_, this);
    setUpPorts();

    RySetCloseQueryMsg(RyRef(&frame_), kMainCloseQueryMsg,
                       [this](WindowRef) { return closeQuery(); });

    context_.resetCheck.clear();
    context_.setFamily(context_.family());

    RegisterPageDialogs();
    notebook_ = RyCreateNotebook(this, context_.notebookStyle, kMainNotebookId);
    context_.notebook = RyRef(notebook_);

    ReadFileSettings(context_);
    rebuildPageSet(true);
    warnAboutUnfinishedWrites();
    // Once the window stands and the files named on the command line are loaded (the file page
    // loads them while it is made and rebuilds the pages after that), the reads replace them.
    post([this] { startCommandLineReads(); });

    initialising_ = false;
    if (context_.startPage != 0) {
        const std::size_t start = context_.startPage;
        post([this, start] { turnToPage(start); });
    }
    // The session may end without the program's own end ever running: the settings are
    // written whenever the session saves.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { saveApplication(); });
    connect(qApp, &QGuiApplication::saveStateRequest, this, [this] { saveApplication(); });
}

MainClient::~MainClient() {
    saveApplication();
    // The pages use the fax binding until they go (the fax page releases its registrations),
    // so they go before the library is freed.
    if (context_.notebook == RyRef(notebook_))
        context_.notebook = nullptr;
    delete notebook_;
    notebook_ = nullptr;
    // A switch-on still pending goes to the fax program now, and the library is freed.
    fax_.reset();
    qApp->removeEventFilter(inputHook_);
    windowThread_->stop();
    if (context_.linkWindows.windowThread.load() == windowThread_.get())
        context_.linkWindows.windowThread.store(nullptr);
    if (context_.linkWindows.mainWindow.load() == this)
        context_.linkWindows.mainWindow.store(nullptr);
    if (context_.linkWindows.pageSet.load() == this)
        context_.linkWindows.pageSet.store(nullptr);
}

void MainClient::post(std::function<void()> call) {
    const QPointer<MainClient> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, call = std::move(call)] {
            if (self)
                call();
        },
        Qt::QueuedConnection);
}

void MainClient::addMenus() {
    // The program's window list goes into the system menu above Close.
    QMenu* system = frame_.systemMenu();
    QAction* separator = system->insertSeparator(frame_.closeAction());
    RyAddWindowListMenu(system, QStringLiteral("&Fenster"), separator);

    QMenu* menu = frame_.menuBar()->addMenu(QStringLiteral("&Hilfe"));
    struct Item {
        const char* text;
        QKeySequence key;
        std::function<void(RyHelpInstance&)> show;
    };
    const Item items[] = {
        {"&Allgemeine Hilfe", QKeySequence(Qt::Key_F1),
         [](RyHelpInstance& help) { help.showPanel(QString::fromLatin1(kMainPanel)); }},
        {"Hilfe&index", {}, [](RyHelpInstance& help) { help.showIndex(); }},
        {"Hilfein&halt", {}, [](RyHelpInstance& help) { help.showContents(); }},
        {"Hilfe für &Tasten", {}, [](RyHelpInstance& help) { help.showKeysHelp(); }},
    };
    for (const Item& item : items) {
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setShortcut(item.key);
        action->setEnabled(frame_.helpInstance() != nullptr);
        connect(action, &QAction::triggered, this, [this, show = item.show] {
            if (RyHelpInstance* help = frame_.helpInstance())
                show(*help);
        });
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("&Produktinformation")), &QAction::triggered, this,
            [this] { showProductBox(); });
}

void MainClient::setUpPorts() {
    const MissingPortSettings missing = ReadPortSettings(context_);
    if (missing.config || missing.charge)
        SetDefaultPorts(context_, missing);
    if (missing.config) {
        // The first start: what the program is, and the page where the port is chosen.
        if (RyHelpInstance* help = frame_.helpInstance())
            help->showPanel(QString::fromLatin1(kCopyrightPanel));
        post([this] { turnToPage(PAGE_INTERFACE); });
    }
}

void MainClient::warnAboutUnfinishedWrites() {
    if (!ReadWriteMarkers(context_))
        return;
    const std::string text =
        WriteMarkerWarningText(hasMarker(context_.configuration), hasMarker(context_.speedDial),
                               hasMarker(context_.subscribers));
    if (RyMessageBox(RyRef(&frame_), text, kTransferErrorTitle, kUnfinishedWriteHelpId,
                     MB_YESNO | MB_QUERY | MB_MOVEABLE) != MBID_YES)
        return;
    MainPage* exchange = AsMainPage(RyFindPageDialog(notebook_, DLG_EXCHANGE));
    if (!exchange)
        return;
    for (const DataSetQuestion& question : kDataSets) {
        if (hasMarker(context_.*question.dataSet))
            exchange->command(question.readCommand);
    }
}

void MainClient::startCommandLineReads() {
    MainPage* exchange = AsMainPage(RyFindPageDialog(notebook_, DLG_EXCHANGE));
    // Configuration first: the subscriber read needs it and waits for it at the port.
    for (const DataSetQuestion& question : kDataSets) {
        if (!context_.startFlags.test(question.readAtStart))
            continue;
        context_.startFlags.clear(question.readAtStart);
        // A read the write-marker question started already is not started twice.
        DataSet& dataSet = context_.*question.dataSet;
        if (!exchange || (dataSet.flags & DataSet::kReadRunning) != 0)
            continue;
        // The read replaces what is there; changes to it are not lost unasked.
        if (AskSaveChanged(RyRef(&frame_), dataSet) == DS_CANCELLED)
            continue;
        exchange->command(question.readCommand);
    }
}

void MainClient::insertPage(std::size_t index) {
    if (!notebook_ || !PageSlotUsed(index))
        return;
    const PageSlot& slot = PageTableSlot(index);
    const bool cascade = PageSetCascade(PageSetDataOf(context_));
    const std::string tab = PageTabText(index, cascade);
    const std::string status = PageStatusText(index, cascade);
    if (const std::uint32_t page = context_.pageIds[index]) {
        notebook_->setTabText(page, tab);
        notebook_->setStatusText(page, status);
        return;
    }
    const std::uint32_t behind = PageInsertBehind(context_.pageIds, index);
    const std::uint32_t order = behind ? BKA_NEXT : BKA_FIRST;
    const std::uint32_t kind = slot.tab == PageTab::Major ? BKA_MAJOR : BKA_MINOR;
    context_.pageIds[index] =
        RyInsertPage(this, notebook_, nullptr, slot.dialogId, tab, status, behind,
                     order << 16 | kind, const_cast<MainPageData*>(&kPageData[index]));
}

void MainClient::removePage(std::size_t index) {
    if (index >= kPageCount || context_.pageIds[index] == 0)
        return;
    const std::uint32_t page = context_.pageIds[index];
    context_.pageIds[index] = 0;
    notebook_->deletePage(page, BKA_SINGLE);
}

void MainClient::deletePage(std::size_t index) {
    if (!notebook_ || index >= kPageCount || context_.pageIds[index] == 0)
        return;
    // The notebook is not shown while its pages change.
    const bool shown = !notebook_->isHidden();
    notebook_->hide();
    removePage(index);
    notebook_->setVisible(shown);
}

void MainClient::rebuildPageSet(bool duringCreation) {
    if ((initialising_ && !duringCreation) || !notebook_)
        return;
    const std::uint32_t top = notebook_->topPage();
    notebook_->hide();
    for (const PageStep& step : PageSetRebuild(PageSetDataOf(context_))) {
        if (step.change == PageChange::Insert)
            insertPage(step.index);
        else
            removePage(step.index);
    }
    notebook_->show();
    if (top != 0 && top != notebook_->topPage()) {
        for (const std::uint32_t page : context_.pageIds) {
            if (page == top)
                notebook_->turnToPage(top);
        }
    }
}

void MainClient::turnToPage(std::size_t index) {
    if (notebook_ && index < kPageCount && context_.pageIds[index] != 0)
        notebook_->turnToPage(context_.pageIds[index]);
}

void MainClient::startReadingCallLists() {
    RySendToPage(notebook_, DLG_CALL_LIST, [](QWidget* dialog) -> std::intptr_t {
        MainPage* page = AsMainPage(dialog);
        return page && page->command(CMD_START_READING) ? 1 : 0;
    });
}

void MainClient::recreateNotebook() {
    notebook_ = RyRecreateNotebook(notebook_, this, context_.notebookStyle, kMainNotebookId);
    context_.notebook = RyRef(notebook_);
}

void MainClient::resetNotebookStyle() {
    context_.notebookStyle = kDefaultNotebookStyle;
    if (notebook_ && (notebook_->notebookStyle() & ~WS_VISIBLE) != kDefaultNotebookStyle)
        recreateNotebook();
}

std::uint32_t MainClient::closeQuery() {
    if (const std::uint32_t refused = MainCloseQuery(context_, RyRef(&frame_)))
        return refused;
    RySetCloseQueryMsg(RyRef(&frame_), 0, nullptr);
    return 0;
}

void MainClient::saveApplication() {
    if (notebook_)
        context_.notebookStyle = notebook_->windowStyle();
    Profile& profile = *context_.frame.profile;
    // One write for all keys, not one for each.
    Profile::Batch batch(profile);
    ApiRet rc = SaveSettings(context_);
    if (const ApiRet written = batch.end(); rc == NO_ERROR)
        rc = written;
    if (rc != NO_ERROR)
        RyApiError(nullptr, rc, kMainTitle, "PrfWriteProfileData", profile.path());
}

void MainClient::showProductBox() {
    ShowProductBox(&frame_, context_.logoTime);
}

void MainClient::noPosition(std::uint32_t) {
    if (!RyNotebookSizeFrame(this, kSplitOverhang))
        RySizeFrameToClient(&frame_, kMainClientWidth, kMainClientHeight, kSplitOverhang);
}

void MainClient::notebookPageSelectionPending(RyNotebook& notebook, std::uint32_t oldPage,
                                              std::uint32_t newPage) {
    QWidget* oldDialog = RyPageWindow(&notebook, oldPage);
    MainPage* page = AsMainPage(oldDialog);
    if (!page)
        return;
    page->leaving();
    QWidget* newDialog = RyPageWindow(&notebook, newPage);
    if (RyWindowId(oldDialog) == DLG_NUMBERS && RyWindowId(newDialog) != DLG_NUMBERS)
        page->leavingNumberPage();
}

void MainClient::notebookPageSelected(RyNotebook& notebook, std::uint32_t, std::uint32_t newPage) {
    if (MainPage* page = AsMainPage(RyPageWindow(&notebook, newPage)))
        page->refresh();
}

void MainClient::notebookPageIds(RyNotebook& notebook, const std::vector<std::uint32_t>& ids) {
    // The pages kept their order, which is the order of their slots.
    std::size_t next = 0;
    for (std::uint32_t& page : context_.pageIds) {
        if (page != 0)
            page = next < ids.size() ? ids[next++] : 0;
    }
    notebook_ = &notebook;
    context_.notebook = RyRef(notebook_);
}

void MainClient::notebookStandardLayout() {
    resetNotebookStyle();
}

void MainClient::FaxPortHandover(PortHandoverStep step, std::size_t portIndex,
                                 const std::string& device) {
    if (fax_)
        fax_->portHandover(step == PortHandoverStep::Released, portIndex, device);
    else
        context_.portEvent.post();
}

RyFrameWindow* CreateMainWindow(AppContext& context, std::unique_ptr<RyFrameContext> frameContext) {
    RyMainFrameParams params;
    params.frameFlags = FCF_TASKLIST;
    params.client = [&context](RyFrameWindow& frame) -> QWidget* {
        return new MainClient(frame, context);
    };
    params.title = kMainTitle;
    params.frameId = kMainFrameId;
    params.iconId = kMainIconId;
    params.helpFile = context.frame.helpFile;
    params.helpTable = kHelpTableId;
    params.helpFlags = kShowHelpFailures;
    params.context = std::move(frameContext);
    // The start writes many keys (the standard layouts of the frame and of every page, the
    // ports found); the profile is written once, when the window stands.
    Profile& profile = *context.frame.profile;
    Profile::Batch batch(profile);
    RyFrameWindow* frame = RyCreateMainFrame(std::move(params));
    if (frame)
        context.mainWindow = RyRef(frame);
    if (const ApiRet rc = batch.end())
        RyApiError(nullptr, rc, kMainTitle, "PrfWriteProfileData", profile.path());
    return frame;
}

void SaveMainWindow(RyFrameWindow* frame) {
    RyFrameContext* frameContext = frame ? frame->context() : nullptr;
    auto* context = frameContext ? frameContext->data<AppContext>() : nullptr;
    auto* client =
        frameContext ? qobject_cast<MainClient*>(RyWidget(frameContext->client())) : nullptr;
    if (!context || !context->frame.profile || !client)
        return;
    Profile& profile = *context->frame.profile;
    Profile::Batch batch(profile);
    RySaveWindowPos(frame, frameContext->names().applicationName, frameContext->names().windowName);
    RySaveLayout(frame, frameContext->names().windowName);
    client->saveApplication();
    if (const ApiRet rc = batch.end())
        RyApiError(nullptr, rc, kMainTitle, "PrfWriteProfileData", profile.path());
}

void DestroyMainWindow(RyFrameWindow* frame) {
    if (!frame)
        return;
    RyFrameContext* frameContext = frame->context();
    auto* context = frameContext ? frameContext->data<AppContext>() : nullptr;
    if (!context || !context->frame.profile) {
        RyDestroyMainFrame(frame);
        return;
    }
    Profile& profile = *context->frame.profile;
    Profile::Batch batch(profile);
    RyDestroyMainFrame(frame);
    context->mainWindow = nullptr;
    if (const ApiRet rc = batch.end())
        RyApiError(nullptr, rc, kMainTitle, "PrfWriteProfileData", profile.path());
}

} // namespace orvel
