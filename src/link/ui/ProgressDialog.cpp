/*
 * Shows the steps of running transfer jobs as lines in a list and lets the user ask those jobs to
 * stop. The constructor publishes the dialog through the context and then posts the progress
 * event; from then on texts arrive through showProgressText, until the destructor withdraws the
 * dialog. Cancelling only sets a bit in the link state and changes the title, so the dialog stays
 * open afterwards.
 */
#include "link/ui/ProgressDialog.h"

#include "RyWinLib/ui/RyWindow.h"
#include "context/AppContext.h"
#include "pages/ui/PageHelpers.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvel {
namespace {

constexpr int kListWidth = 300;
constexpr int kListHeight = 160;

} // namespace

ProgressDialog::ProgressDialog(AppContext& context, QWidget* owner)
    : QDialog(owner)
    , context_(context)
    , list_(new QListWidget(this))
    , cancel_(new QPushButton(QStringLiteral("Abbruch"), this)) {
    RySetWindowId(this, kProgressDialogId);
    setWindowTitle(QString::fromUtf8(kProgressTitle));
    setModal(false);
    list_->setMinimumSize(kListWidth, kListHeight);
    list_->setFocusPolicy(Qt::NoFocus);
    auto* help = new QPushButton(QStringLiteral("Hilfe"), this);
    help->setAutoDefault(false);
    cancel_->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel_);
    buttons->addWidget(help);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, &ProgressDialog::cancelTransfers);
    // The transfers belong to the exchange page; its panel explains them.
    connect(help, &QPushButton::clicked, this,
            [this] { ShowPageHelp(this, QStringLiteral("4001")); });

    context_.progressDialog = RyRef(this);
    context_.linkWindows.progressDialog.store(this);
    // A worker must find the event posted until it hands over its first text.
    context_.progressEvent.post();
    cancel_->setFocus();
}

ProgressDialog::~ProgressDialog() {
    // Each reference is cleared only while it still names this dialog, so destroying an old dialog
    // late does not take the registration from a newer one.
    if (context_.linkWindows.progressDialog.load() == this)
        context_.linkWindows.progressDialog.store(nullptr);
    if (context_.progressDialog == RyRef(this))
        context_.progressDialog = nullptr;
    // A worker still waiting for the dialog to take its text need not wait any longer.
    context_.progressEvent.post();
}

void ProgressDialog::showProgressText(const std::string& text, bool isTitle) {
    const QString shown = QString::fromStdString(text);
    // A title replaces the window's title and adds no row, so lines() does not return it.
    if (isTitle) {
        setWindowTitle(shown);
        return;
    }
    list_->addItem(shown);
    list_->scrollToBottom();
}

QStringList ProgressDialog::lines() const {
    QStringList texts;
    for (int row = 0; row < list_->count(); ++row)
        texts << list_->item(row)->text();
    return texts;
}

void ProgressDialog::cancelTransfers() {
    context_.linkState.set(LINK_TRANSFER_CANCEL);
    setWindowTitle(QString::fromUtf8(kProgressCancellingTitle));
}

// Does not call QDialog::reject, which would hide the dialog while jobs that were told to stop are
// still ending.
void ProgressDialog::reject() {
    cancelTransfers();
}

} // namespace orvel
