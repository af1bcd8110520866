/*
 * Each button starts a single-block link job for its item, and the job's callback hands the
 * received block to completed(), which turns it into label text or list lines. running_ holds the
 * ids whose jobs are still under way; it stops double starts and decides when Abbruch rests again.
 * A version that was read and a protocol with entries also go into the shared AppContext, so they
 * outlive the page. saveProtocol() works from that context copy, not from the list on the screen.
 */
#include "service/ui/ServicePage.h"

#include "RyWinLib/ui/RySecWindow.h"
#include "RyWinLib/ui/RyWindow.h"
#include "data/DataFiles.h"
#include "link/JobThreads.h"
#include "link/LinkJob.h"
#include "link/ServiceJobs.h"
#include "pages/PageTable.h"
#include "pages/ui/PageHelpers.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

namespace orvel {
namespace {

// One row per readable item. The label beside a button gets the window id id + 1, so 301 is
// answered in 302 and 308 in 309; a new id must leave its successor free.
struct Item {
    int id;
    const char* text;
    std::uint32_t blockType;
    // Handed to the job as its parameter, next to the block type as its command.
    std::uint32_t length;
};

constexpr std::array<Item, 4> kItems{{
    {301, "~Version", SERVICE_BLOCK_VERSION, SERVICE_VERSION_LENGTH},
    {303, "~CRC EPROM", SERVICE_BLOCK_EPROM_CRC, SERVICE_CRC_LENGTH},
    {305, "CRC ~EEPROM", SERVICE_BLOCK_EEPROM_CRC, SERVICE_CRC_LENGTH},
    {308, "~Protokoll", SERVICE_BLOCK_PROTOCOL, SERVICE_PROTOCOL_LENGTH},
}};
constexpr int kIdentifyCommand = 301;
constexpr int kCancelId = 2202;
constexpr int kListId = 310;
constexpr int kSaveId = 311;

// Gives the row of a button id, or -1 for an id that is not in kItems. The same index serves
// kItems, buttons_ and results_, so the three must keep one order.
int itemIndex(int id) {
    for (std::size_t i = 0; i < kItems.size(); ++i) {
        if (kItems[i].id == id)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

ServicePage::ServicePage(AppContext& context)
    : context_(context) {
    RySetWindowId(this, DLG_SERVICE);
    auto* layout = new QGridLayout(this);
    // Items fill the grid rows 0 to 3; the list and the bottom buttons below have the fixed rows 4
    // and 5, so a fifth item would need those moved as well.
    for (std::size_t i = 0; i < kItems.size(); ++i) {
        buttons_[i] = new QPushButton(PageText(kItems[i].text), this);
        RySetWindowId(buttons_[i], kItems[i].id);
        results_[i] = new QLabel(this);
        RySetWindowId(results_[i], kItems[i].id + 1);
        results_[i]->setMinimumWidth(260);
        layout->addWidget(buttons_[i], static_cast<int>(i), 0);
        layout->addWidget(results_[i], static_cast<int>(i), 1);
        // The id is captured by value, since the row index is gone by the time the button is
        // pressed.
        connect(buttons_[i], &QPushButton::clicked, this, [this, id = kItems[i].id] { read(id); });
    }
    list_ = new QListWidget(this);
    RySetWindowId(list_, kListId);
    layout->addWidget(list_, 4, 0, 1, 2);
    save_ = new QPushButton(PageText("~Sichern..."), this);
    RySetWindowId(save_, kSaveId);
    cancel_ = new QPushButton(QStringLiteral("Abbruch"), this);
    RySetWindowId(cancel_, kCancelId);
    layout->addWidget(save_, 5, 0);
    layout->addWidget(cancel_, 5, 1, Qt::AlignRight);
    layout->setRowStretch(4, 1);
    // List and save button stay hidden until completed() has received a protocol with at least one
    // entry.
    list_->hide();
    save_->hide();
    cancel_->setEnabled(false);
    connect(save_, &QPushButton::clicked, this, &ServicePage::saveProtocol);
    // One cancel bit stands for the single-block jobs as a kind, so a press is meant for all reads
    // still running, not for a chosen one.
    connect(cancel_, &QPushButton::clicked, this,
            [this] { context_.linkState.set(linkCancelBit(LINK_JOB_SINGLE_BLOCK)); });
    updateEnabling();
}

QPushButton* ServicePage::button(int id) const {
    const int index = itemIndex(id);
    return index < 0 ? nullptr : buttons_[static_cast<std::size_t>(index)];
}

QString ServicePage::result(int id) const {
    const int index = itemIndex(id);
    return index < 0 ? QString() : results_[static_cast<std::size_t>(index)]->text();
}

bool ServicePage::command(int id) {
    // The exchange page asks for the identification before a transfer. It reads it itself and
    // starts the transfer only when the read succeeded, so a line that cannot be opened is
    // reported once; a read here would race the transfer to the port and report it twice.
    if (id == kIdentifyCommand)
        return false;
    return read(id);
}

// Returns false only for an id without an item. A read that already runs and a job that could not
// be started both give true, the first without starting a second job for the same button.
bool ServicePage::read(int id) {
    const int index = itemIndex(id);
    if (index < 0)
        return false;
    if (running_.count(id) != 0)
        return true;
    const Item& item = kItems[static_cast<std::size_t>(index)];
    auto job = std::make_unique<LinkJob>();
    job->context = &context_;
    job->ownerWindow = RyRef(this);
    job->tag = static_cast<std::uint32_t>(id);
    job->command = item.blockType;
    job->parameter = item.length;
    AppContext* context = &context_;
    // The job can outlast the page, so the callback keeps a QPointer, which turns null with the
    // page, and a separate context pointer. The item is copied into the callback for the same
    // reason.
    const bool started = StartSingleBlockJob(
        std::move(job), [page = QPointer<ServicePage>(this), context, id,
                         item](std::unique_ptr<LinkJob> record, std::uint32_t result) {
            // The family counts for the whole program, whether the page is still there or not.
            if (result == SINGLE_BLOCK_OK && item.blockType == SERVICE_BLOCK_VERSION)
                ApplyVersion(*context, std::span(record->data).first(SERVICE_VERSION_LENGTH));
            if (page)
                page->completed(id, record->data, result);
        });
    if (!started)
        return true;
    // Noted only after a successful start: a refused job brings no callback to this page's
    // bookkeeping, and its button would otherwise stay disabled.
    running_.insert(id);
    buttons_[static_cast<std::size_t>(index)]->setEnabled(false);
    cancel_->setEnabled(true);
    results_[static_cast<std::size_t>(index)]->setText(QStringLiteral("warte auf Daten"));
    return true;
}

// Ends one read. The result code is looked at before the block, so the bytes are decoded only when
// the job neither failed nor was cancelled. The id comes from read(), which has checked it, hence
// no test for -1 here.
void ServicePage::completed(int id, const std::array<std::uint8_t, 251>& block,
                            std::uint32_t result) {
    running_.erase(id);
    const auto index = static_cast<std::size_t>(itemIndex(id));
    QLabel* label = results_[index];
    if (result == SINGLE_BLOCK_FAILED) {
        label->setText(QStringLiteral("Fehler bei Übertragung"));
    } else if (result == SINGLE_BLOCK_CANCELLED) {
        label->setText(QStringLiteral("Übertragung abgebrochen"));
    } else if (kItems[index].blockType == SERVICE_BLOCK_VERSION) {
        label->setText(
            QString::fromLatin1(VersionText(std::span(block).first(SERVICE_VERSION_LENGTH))));
    } else if (kItems[index].blockType == SERVICE_BLOCK_PROTOCOL) {
        // The log is the front part of the 251-byte block; the rest is not looked at.
        ProtocolLog log{};
        std::copy_n(block.begin(), log.size(), log.begin());
        list_->clear();
        if (ProtocolEntryCount(log) == 0) {
            label->setText(QStringLiteral("keine Einträge vorhanden"));
        } else {
            // Only a log with entries replaces the context's copy, and this is the copy
            // saveProtocol() writes.
            std::copy(log.begin(), log.end(), context_.protocolLog.begin());
            const std::vector<ProtocolEntry> entries = ProtocolEntries(log);
            for (const ProtocolEntry& entry : entries)
                list_->addItem(QString::fromStdString(ProtocolLine(entry)));
            list_->show();
            save_->show();
            // The log holds 16 entries whatever its count says: tell what is listed.
            label->setText(QStringLiteral("%1 Protokolleinträge gelesen").arg(entries.size()));
        }
    } else {
        label->setText(QString::fromStdString(CrcText(std::span(block).first(SERVICE_CRC_LENGTH))));
    }
    // The cancel bit is withdrawn only with the last read. Cleared earlier, it could vanish before
    // another running job has seen it; left set, it would still stand when the next read starts.
    if (running_.empty()) {
        cancel_->setEnabled(false);
        context_.linkState.clear(linkCancelBit(LINK_JOB_SINGLE_BLOCK));
    }
    // The button is not enabled directly: a service window may have opened during the read, and
    // then it must stay off.
    updateEnabling();
}

// An open service window disables all four buttons; otherwise just those whose read is still
// running.
void ServicePage::updateEnabling() {
    const bool windowOpen = context_.startFlags.field(SF_SERVICE_CALL_WINDOWS) != 0;
    for (std::size_t i = 0; i < kItems.size(); ++i)
        buttons_[i]->setEnabled(!windowOpen && running_.count(kItems[i].id) == 0);
}

// Does nothing while the context holds no entries. The chosen name is remembered for the next save
// only if the file dialog returned 0.
void ServicePage::saveProtocol() {
    ProtocolLog log{};
    std::copy(context_.protocolLog.begin(), context_.protocolLog.end(), log.begin());
    if (ProtocolEntryCount(log) == 0)
        return;
    std::string name = context_.protocolFileName;
    if (SelectFile(RyRef(this), name, "*.txt", FileDialogKind::Save) != 0)
        return;
    context_.protocolFileName = name;
    // Writing may wait for a Retry of the user; the page goes on meanwhile.
    StartJobThread(RyRef(this),
                   [owner = RyRef(this), name, log] { AppendProtocolFile(owner, name, log); });
}

// A help key that was handled ends here and does not reach QWidget.
bool ServicePage::event(QEvent* event) {
    return HandlePageHelpKey(this, event) || QWidget::event(event);
}

// The factory keeps a reference to the context, which must therefore live as long as dialogs can
// be created. Each call makes a new page without a parent.
void RegisterServicePage(AppContext& context) {
    RyResourceModule::program().addDialog(
        DLG_SERVICE, [&context](void*) -> QWidget* { return new ServicePage(context); });
}

} // namespace orvel
