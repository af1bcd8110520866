#pragma once
// "VIZIVUV - Teilnehmerdaten laden": subscriber data need a configuration, and there is none.
// The user chooses to make a new one, load it from its file, read it from the exchange, or to
// stop.

#include "pages/DataPages.h"

#include <QDialog>

class QPushButton;

namespace orvel {

inline constexpr const char* kSubscriberSourceTitle = "VIZIVUV - Teilnehmerdaten laden";
inline constexpr const char* kSubscriberSourceText =
    "Für das Laden der Teilnehmerdaten sind Konfigurationsdaten erforderlich.  \n"
    "Auf welche Weise sollen die Konfigurationsdaten geladen werden?";
inline constexpr const char* kSubscriberSourceNote =
    "Achtung! Möglicherweise stimmen Konfigurationsdaten und Teilnehmerdaten nicht überein.";

class SubscriberSourceDialog : public QDialog {
    Q_OBJECT

public:
    /// exchangeAllowed: no service-calls window holds the exchange.
    SubscriberSourceDialog(QWidget* owner, bool exchangeAllowed);

    /// The user's choice once the dialog has ended; Cancel until then.
    ConfigurationSource choice() const { return choice_; }
    QPushButton* button(ConfigurationSource source) const;

    /// Shows the dialog modally and returns the choice.
    static ConfigurationSource ask(QWidget* owner, bool exchangeAllowed);

private:
    ConfigurationSource choice_ = ConfigurationSource::Cancel;
    QPushButton* buttons_[4] = {};
};

} // namespace orvel
