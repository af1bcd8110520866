#pragma once
// The pages that set per-subscriber and system-wide features of the configuration: terminal
// types ("~Endgeräte", 800), permissions ("Berechtigung", 900), call distribution
// ("Rufverteilung", 100) and "Anderes" (1000). The first three list the subscribers of both
// exchanges, each item with one flag character per setting.

#include "pages/ui/ConfigPage.h"
#include "pages/ui/SubscriberListPage.h"

#include <cstdint>

class QButtonGroup;
class QLineEdit;
class QSpinBox;

namespace orvel {

// Control ids.
inline constexpr int ID_TERMINAL_TYPE = 802;  ///< 802..807: "~Telefon" .. "4-~Draht - TFE"
inline constexpr int ID_EXTERNAL_CLASS = 901; ///< 901..906: "~Keine" .. "~Vollamtsberechtigt"
inline constexpr int ID_MAY_INTRUDE = 907;
inline constexpr int ID_INTRUSION_PROTECT = 908;
inline constexpr int ID_MASTER = 909;
inline constexpr int ID_DISTRIBUTION_BOX = 101; ///< 101..107, in DistributionBox order
inline constexpr int ID_FORWARDING_TIME = 108;
inline constexpr int ID_HOLD_MUSIC = 1001; ///< 1001..1003
inline constexpr int ID_AUTO_DIAL = 507;
inline constexpr int ID_ROOM_MONITOR_CODE = 1005;
inline constexpr int ID_USER_SIGNAL_TEXT = 1309;

class TerminalPage : public SubscriberListPage {
    Q_OBJECT

public:
    explicit TerminalPage(AppContext& context);

protected:
    std::vector<std::uint8_t> shownBytes() const override;
    void addItems(const ConstCfgImage& cfg) override;
    std::string flagsOf(const ConstCfgImage& cfg, SubscriberHandle handle) const override;
    void showSelection() override;

private:
    void typeClicked(int index);
};

class PermissionPage : public SubscriberListPage {
    Q_OBJECT

public:
    explicit PermissionPage(AppContext& context);

protected:
    std::vector<std::uint8_t> shownBytes() const override;
    void addItems(const ConstCfgImage& cfg) override;
    std::string flagsOf(const ConstCfgImage& cfg, SubscriberHandle handle) const override;
    void showSelection() override;

private:
    void classClicked(int index);
    void maskClicked(PermissionMask mask, bool on);
};

class DistributionPage : public SubscriberListPage {
    Q_OBJECT

public:
    explicit DistributionPage(AppContext& context);

    QSpinBox* forwardingTime() const { return time_; }

protected:
    std::vector<std::uint8_t> shownBytes() const override;
    void addItems(const ConstCfgImage& cfg) override;
    std::string flagsOf(const ConstCfgImage& cfg, SubscriberHandle handle) const override;
    void fillSettings(const ConstCfgImage& cfg) override;
    void showSelection() override;

private:
    void boxClicked(DistributionBox box, bool on);
    void timeChanged(int seconds);

    QSpinBox* time_ = nullptr;
    /// SubscriberItems bits of the door intercoms whose boxes may be used.
    std::uint32_t doorBoxes_ = 0;
};

class OtherPage : public ConfigPage {
    Q_OBJECT

public:
    explicit OtherPage(AppContext& context);

protected:
    std::vector<std::uint8_t> shownBytes() const override;
    void fill() override;

private:
    std::optional<CfgImage> cfg() const;
    void musicClicked(int index);
    void digitsTyped(int id);
    void signalTextTyped();

    QButtonGroup* music_ = nullptr;
    QLineEdit* autoDial_ = nullptr;
    QLineEdit* roomCode_ = nullptr;
    QLineEdit* signalText_ = nullptr;
};

/// Makes dialogs 800, 900, 100 and 1000 these pages.
void RegisterSubscriberPages(AppContext& context);

} // namespace orvel
