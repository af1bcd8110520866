/*
 * Builds a modal dialog from a table of four choices, one push button per entry, and hands the
 * chosen configuration source back to the caller. A click stores its source before ending the
 * dialog, so ask() reads the stored choice and not the result of exec(). Closing the dialog
 * without a click leaves the initial Cancel in place.
 */
#include "data/ui/SubscriberSourceDialog.h"

#include "pages/ui/PageHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvel {
namespace {

struct Choice {
    ConfigurationSource source;
    const char* text;
};

// The order gives the buttons from left to right and their index in buttons_, which has room for
// exactly four; the first entry becomes the default button.
constexpr Choice kChoices[] = {
    {ConfigurationSource::Create, "~Neu erzeugen"},
    {ConfigurationSource::LoadFile, "aus ~Datei laden"},
    {ConfigurationSource::ReadExchange, "aus ~Anlage laden"},
    {ConfigurationSource::Cancel, "Abbruch"},
};

} // namespace

SubscriberSourceDialog::SubscriberSourceDialog(QWidget* owner, bool exchangeAllowed)
    : QDialog(owner) {
    setWindowTitle(QString::fromUtf8(kSubscriberSourceTitle));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8(kSubscriberSourceText), this));
    auto* note = new QLabel(QString::fromUtf8(kSubscriberSourceNote), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* row = new QHBoxLayout;
    for (std::size_t i = 0; i < std::size(kChoices); ++i) {
        auto* button = new QPushButton(PageText(kChoices[i].text), this);
        // Otherwise a focused button would take over the Enter key from the default button set
        // below.
        button->setAutoDefault(false);
        buttons_[i] = button;
        row->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, source = kChoices[i].source] {
            choice_ = source;
            done(static_cast<int>(source));
        });
    }
    layout->addLayout(row);
    buttons_[0]->setDefault(true);
    // Works only after the loop has filled buttons_, and needs a ReadExchange entry in the table,
    // since button() gives nullptr for a source it does not find.
    button(ConfigurationSource::ReadExchange)->setEnabled(exchangeAllowed);
}

QPushButton* SubscriberSourceDialog::button(ConfigurationSource source) const {
    for (std::size_t i = 0; i < std::size(kChoices); ++i) {
        if (kChoices[i].source == source)
            return buttons_[i];
    }
    return nullptr;
}

ConfigurationSource SubscriberSourceDialog::ask(QWidget* owner, bool exchangeAllowed) {
    SubscriberSourceDialog dialog(owner, exchangeAllowed);
    dialog.exec();
    return dialog.choice();
}

} // namespace orvel
