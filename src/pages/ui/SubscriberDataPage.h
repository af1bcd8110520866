#pragma once
// "Teilnehmerdaten" (dialog 1900): each subscriber's record of the subscriber data — the
// features switched on at the telephone, the forwarding numbers, the wake-up time and the
// charge sum — for the subscribers of both exchanges, and the charge list saved as text. The
// list comes from the configuration, so the page reads both images and waits while either is
// transferred.

#include "RyWinLib/UserDialogs.h"
#include "data/TlnImage.h"
#include "pages/ui/SubscriberListPage.h"

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace orvel {

// Control ids.
inline constexpr int ID_PORT_TEXT = 1904;
inline constexpr int ID_CHARGE_TEXT = 1905;
inline constexpr int ID_FORWARD_IMMEDIATE = 1906;
inline constexpr int ID_FORWARD_BUSY = 1907;
inline constexpr int ID_FORWARD_DELAYED = 1908;
inline constexpr int ID_RING_TIME = 1909;
inline constexpr int ID_WAKE_HOUR = 1917;
inline constexpr int ID_WAKE_MINUTE = 1918;
inline constexpr int ID_ROOM_MONITORING = 1914;
inline constexpr int ID_TO_PERMISSIONS = 1920;
inline constexpr int ID_TO_TERMINAL = 1921;
inline constexpr int ID_PRINT_CHARGES = 2708;
inline constexpr int ID_SAVE_CHARGES = 311;

/// Starts appending text to the file on a worker of its own, reporting errors for owner; false
/// when it could not be started. The program passes its text-file job.
using SaveTextJob =
    std::function<bool(const std::string& fileName, WindowRef owner, std::string text)>;

/// Opens the print dialog for the charge list text, owned by the page's frame. The program passes
/// its print dialog.
using PrintTextJob = std::function<void(QWidget* owner, std::string text)>;

class SubscriberDataPage : public SubscriberListPage {
    Q_OBJECT

public:
    /// Without printText "Gebühren ~drucken..." stays disabled.
    SubscriberDataPage(AppContext& context, SaveTextJob saveText, PrintTextJob printText = {});

    /// Both images: the records, and the configuration the list is made from.
    bool busy() const override;

    QLineEdit* forwardField(int id) const;
    QSpinBox* ringTime() const { return ringTime_; }
    QSpinBox* wakeHour() const { return wakeHour_; }
    QSpinBox* wakeMinute() const { return wakeMinute_; }

protected:
    std::vector<std::uint8_t> shownBytes() const override;
    void addItems(const ConstCfgImage& cfg) override;
    void showSelection() override;

private:
    std::optional<TlnImage> tln() const;
    void forEachRecord(const std::function<void(const SubscriberRecord&)>& change);
    void featureClicked(int id, bool on);
    void forwardTyped(int id);
    void jump(std::size_t pageIndex);
    void saveCharges();
    void printCharges();

    SaveTextJob saveText_;
    PrintTextJob printText_;
    QLabel* port_ = nullptr;
    QLabel* charge_ = nullptr;
    QLineEdit* immediate_ = nullptr;
    QLineEdit* busyField_ = nullptr;
    QLineEdit* delayed_ = nullptr;
    QSpinBox* ringTime_ = nullptr;
    QSpinBox* wakeHour_ = nullptr;
    QSpinBox* wakeMinute_ = nullptr;
    QPushButton* toPermissions_ = nullptr;
    QPushButton* toTerminal_ = nullptr;
    QPushButton* save_ = nullptr;
};

/// Makes dialog 1900 the subscriber-data page, saving its charge lists with saveText and printing
/// them with printText.
void RegisterSubscriberDataPage(AppContext& context, SaveTextJob saveText,
                                PrintTextJob printText = {});

} // namespace orvel
