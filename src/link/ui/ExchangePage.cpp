#include "link/ui/ExchangePage.h"

#include "RyWinLib/ui/RyNotebook.h"
#include "RyWinLib/ui/RySecWindow.h"
#include "context/AppContext.h"
#include "link/LinkJob.h"
#include "link/ServiceJobs.h"
#include "link/TransferStart.h"
#include "link/ui/ProgressDialog.h"
#include "pages/DataPages.h"
#include "pages/PageTable.h"
#include "pages/ui/PageHelpers.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace orvel {
namespace {

constexpr std::array<std::uint32_t, 3> kReadTags{TAG_READ_CONFIGURATION, TAG_READ_SPEED_DIAL,
                                                 TAG_READ_SUBSCRIBERS};
constexpr std::array<std::uint32_t, 3> kWriteTags{TAG_WRITE_CONFIGURATION, TAG_WRITE_SPEED_DIAL,
                                                  TAG_WRITE_SUBSCRIBERS};
constexpr std::array<const char*, 3> kButtonTexts{"Konfigurationsdaten", "Kurzwahleinträge",
                                                  "Teilnehmerdatensätze"};

bool anyTransferRunning(const AppContext& context) {
    for (const DataSet* set : {&context.configuration, &context.speedDial, &context.subscribers}) {
        if ((set->flags & (DataSet::kReadRunning | DataSet::kWriteRunning)) != 0)
            return true;
    }
    return false;
}

QGroupBox* buttonGroup(QWidget* page, const char* title, const std::array<std::uint32_t, 3>& tags,
                       std::array<QPushButton*, 3>& buttons) {
    auto* group = new QGroupBox(QString::fromUtf8(title), page);
    auto* layout = new QVBoxLayout(group);
    for (std::size_t i = 0; i < tags.size(); ++i) {
        buttons[i] = new QPushButton(QString::fromUtf8(kButtonTexts[i]), group);
        RySetWindowId(buttons[i], static_cast<int>(tags[i]));
        layout->addWidget(buttons[i]);
    }
    return group;
}

} // namespace

ExchangePage::ExchangePage(AppContext& context)
    : context_(context) {
    RySetWindowId(this, DLG_EXCHANGE);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(buttonGroup(this, "Daten auslesen", kReadTags, readButtons_), 0,
                      Qt::AlignTop);
    layout->addWidget(buttonGroup(this, "Daten schreiben", kWriteTags, writeButtons_), 0,
                      Qt::AlignTop);
    layout->addStretch();
    for (std::size_t i = 0; i < kReadTags.size(); ++i) {
        connect(readButtons_[i], &QPushButton::clicked, this,
                [this, tag = kReadTags[i]] { command(static_cast<int>(tag)); });
        connect(writeButtons_[i], &QPushButton::clicked, this,
                [this, tag = kWriteTags[i]] { command(static_cast<int>(tag)); });
    }
    updateButtons();
}

ExchangePage::~ExchangePage() {
    delete progress_;
}

RyNotebook* ExchangePage::notebook() const {
    return qobject_cast<RyNotebook*>(RyWidget(context_.notebook));
}

QPushButton* ExchangePage::button(std::uint32_t tag) const {
    for (std::size_t i = 0; i < kReadTags.size(); ++i) {
        if (kReadTags[i] == tag)
            return readButtons_[i];
        if (kWriteTags[i] == tag)
            return writeButtons_[i];
    }
    return nullptr;
}

bool ExchangePage::command(int id) {
    if (!FindTransfer(static_cast<std::uint32_t>(id)))
        return false;
    start(static_cast<std::uint32_t>(id));
    return true;
}

bool ExchangePage::identifyThenStart(std::uint32_t tag) {
    auto job = std::make_unique<LinkJob>();
    job->context = &context_;
    job->ownerWindow = RyRef(this);
    job->tag = SERVICE_BLOCK_VERSION;
    job->command = SERVICE_BLOCK_VERSION;
    job->parameter = SERVICE_VERSION_LENGTH;
    AppContext* context = &context_;
    identifying_ = StartSingleBlockJob(
        std::move(job), [page = QPointer<ExchangePage>(this), context,
                         tag](std::unique_ptr<LinkJob> record, std::uint32_t result) {
            if (result == SINGLE_BLOCK_OK)
                ApplyVersion(*context, std::span(record->data).first(SERVICE_VERSION_LENGTH));
            if (!page)
                return;
            page->identifying_ = false;
            const std::vector<std::uint32_t> waiting = std::exchange(page->waiting_, {});
            if (result != SINGLE_BLOCK_OK) {
                // The read has told the user why the exchange cannot be reached; the transfer,
                // and those waiting with it, would open the port again only to tell the same.
                page->closeProgressIfIdle();
                page->updateButtons();
                return;
            }
            page->identified_ = true;
            page->start(tag);
            for (const std::uint32_t next : waiting) {
                if (next != tag)
                    page->start(next);
            }
            page->identified_ = false;
        });
    return identifying_;
}

bool ExchangePage::start(std::uint32_t tag) {
    if (identifying_) {
        // Asked for together with the one that waits for the identification (the start
        // switches ask for several): it follows in its turn once the exchange is known.
        if (std::find(waiting_.begin(), waiting_.end(), tag) == waiting_.end())
            waiting_.push_back(tag);
        return true;
    }
    if (!progress_) {
        progress_ = new ProgressDialog(context_, this);
        progress_->setWindowFlag(Qt::Dialog);
        progress_->show();
    }
    TransferHooks hooks;
    hooks.owner = RyRef(this);
    hooks.identifyFamily = [this, tag] {
        if (identified_)
            return true;
        // The service page reads the identification on a job of its own; the transfer queues
        // behind it on the port. Without a service page that takes the command, this page reads
        // it and starts the transfer when the read has ended.
        const std::intptr_t taken =
            RySendToPage(notebook(), DLG_SERVICE, [](QWidget* dialog) -> std::intptr_t {
                MainPage* page = AsMainPage(dialog);
                return page && page->command(CMD_IDENTIFY_EXCHANGE) ? 1 : 0;
            });
        return taken != 0 || !identifyThenStart(tag);
    };
    AppContext* context = &context_;
    hooks.completed = [page = QPointer<ExchangePage>(this), context](const TransferResult& r) {
        if (page)
            page->completed(r);
        else
            CompleteTransfer(*context, r.tag);
    };
    const bool started = StartTransfer(context_, tag, hooks);
    if (!started && !identifying_)
        closeProgressIfIdle();
    updateButtons();
    RySendToAllPages(notebook(), [](QWidget* dialog) -> std::intptr_t {
        if (MainPage* page = AsMainPage(dialog))
            page->updateEnabling();
        return 0;
    });
    return started;
}

void ExchangePage::completed(const TransferResult& result) {
    const std::uint32_t tag = result.tag;
    const TransferFollowUp followUp = CompleteTransfer(context_, tag);
    if (followUp.transfersIdle)
        closeProgressIfIdle();
    updateButtons();
    RyNotebook* book = notebook();
    if (followUp.refreshSpeedDial) {
        RySendToPage(book, DLG_SPEED_DIAL, [](QWidget* dialog) -> std::intptr_t {
            if (MainPage* page = AsMainPage(dialog))
                page->refresh();
            return 0;
        });
    }
    if (PageSetView* pageSet = context_.linkWindows.pageSet.load())
        pageSet->rebuildPageSet(false);
    RySendToAllPages(notebook(), [](QWidget* dialog) -> std::intptr_t {
        if (MainPage* page = AsMainPage(dialog)) {
            page->refresh();
            page->updateEnabling();
        }
        return 0;
    });
    if (const TransferKind* kind = FindTransfer(tag); kind && result.completed) {
        ShowPageResult(this, DataSetResultText(kind->dataSet, kind->write ? DataSetResult::Written
                                                                          : DataSetResult::Read));
    }
    if (followUp.fileCommand != 0) {
        const int fileCommand = static_cast<int>(followUp.fileCommand);
        RySendToPage(notebook(), DLG_FILES, [fileCommand](QWidget* dialog) -> std::intptr_t {
            MainPage* page = AsMainPage(dialog);
            return page && page->command(fileCommand) ? 1 : 0;
        });
    }
}

void ExchangePage::closeProgressIfIdle() {
    if (progress_ && !anyTransferRunning(context_))
        delete progress_;
}

void ExchangePage::stopThread(RyThreadId) {
    context_.linkState.set(LINK_CANCEL_MASK);
}

void ExchangePage::updateButtons() {
    const ExchangeButtons states = ExchangeButtonStates(context_);
    for (std::size_t i = 0; i < readButtons_.size(); ++i) {
        readButtons_[i]->setEnabled(states.read[i]);
        writeButtons_[i]->setEnabled(states.write[i]);
    }
}

bool ExchangePage::event(QEvent* event) {
    return HandlePageHelpKey(this, event) || QWidget::event(event);
}

void RegisterExchangePage(AppContext& context) {
    RyResourceModule::program().addDialog(
        DLG_EXCHANGE, [&context](void*) -> QWidget* { return new ExchangePage(context); });
}

} // namespace orvel
