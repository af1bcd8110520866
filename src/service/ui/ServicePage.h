#pragma once
// The "Service" page (dialog 300): reads single items of the exchange, each on a single-block job
// of its own: the version text (which tells the family), the EPROM and EEPROM checksums and the
// protocol log, which can be appended to a text file. Its buttons rest while a service window
// holds the exchange's line.

#include "context/AppContext.h"
#include "pages/ui/MainPage.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <set>

class QLabel;
class QListWidget;
class QPushButton;

namespace orvel {

class ServicePage : public QWidget, public MainPage {
    Q_OBJECT

public:
    explicit ServicePage(AppContext& context);

    /// 303, 305, 308 read their item; the exchange page's 301 is left to it (see there).
    bool command(int id) override;
    /// 301, 303, 305, 308: reads the item of the button, as its press does.
    bool read(int id);
    void refresh() override { updateEnabling(); }
    void updateEnabling() override;

    QPushButton* button(int id) const;
    /// The text shown next to a button.
    QString result(int id) const;
    QListWidget* protocolList() const { return list_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    /// Appends the protocol read last to the protocol file the user chooses.
    void saveProtocol();

protected:
    bool event(QEvent* event) override;

private:
    void completed(int id, const std::array<std::uint8_t, 251>& data, std::uint32_t result);

    AppContext& context_;
    std::array<QPushButton*, 4> buttons_{};
    std::array<QLabel*, 4> results_{};
    QPushButton* cancel_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* save_ = nullptr;
    std::set<int> running_;
};

void RegisterServicePage(AppContext& context);

} // namespace orvel
