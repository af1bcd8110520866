#pragma once
// The transfer progress dialog "warte auf Verbindung": the steps of the running jobs, one line
// each, the newest always in view; the title the job sets; "Abbruch" to cancel the data
// transfers and "Hilfe". A worker hands it a text through ShowProgress and waits until the
// dialog has taken it (the context's progress event).

#include "link/LinkWindows.h"

#include <QDialog>

class QListWidget;
class QPushButton;

namespace orvel {

struct AppContext;

inline constexpr const char* kProgressTitle = "warte auf Verbindung";
inline constexpr const char* kProgressCancellingTitle = "Übertragung wird abgebrochen";
/// The dialog's id, by which its help is found.
inline constexpr int kProgressDialogId = 1550;

class ProgressDialog : public QDialog, public ProgressView {
    Q_OBJECT

public:
    /// Registers itself with the context as the link's progress dialog.
    ProgressDialog(AppContext& context, QWidget* owner);
    ~ProgressDialog() override;

    void showProgressText(const std::string& text, bool isTitle) override;

    QListWidget* list() const { return list_; }
    QPushButton* cancelButton() const { return cancel_; }
    /// The lines shown so far.
    QStringList lines() const;

    /// "Abbruch": every data transfer is told to stop.
    void cancelTransfers();

protected:
    /// Escape and the window's close button cancel as "Abbruch" does; the dialog closes itself
    /// when the jobs have ended.
    void reject() override;

private:
    AppContext& context_;
    QListWidget* list_;
    QPushButton* cancel_;
};

} // namespace orvel
