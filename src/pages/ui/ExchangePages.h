#pragma once
// The pages that describe the exchange itself: the operating mode with the exchange models
// ("~Betriebsart", dialog 500), one page per ISDN port with its use and numbers (dialog 600, by
// page index) and the exchange line ("Amt", dialog 400). Changes of the mode, the models and a
// port's use decide which pages exist, so these pages ask for a rebuild of the page set.

#include "data/CfgImage.h"
#include "pages/ui/ConfigPage.h"

#include <cstddef>
#include <initializer_list>
#include <optional>

class QButtonGroup;
class QLayout;
class QLineEdit;

namespace orvel {

// Controls of the operating-mode page.
inline constexpr int ID_MODE_SINGLE = 501; ///< 501..503: single, networked, sub-exchange
inline constexpr int ID_SUB_NEAR = 504;    ///< 504, 505: near, far
inline constexpr int ID_MAIN_NUMBER_LABEL = 506;
inline constexpr int ID_MAIN_NUMBER = 507;
inline constexpr int ID_TYPE_A = 508; ///< 508..510: models of exchange A
inline constexpr int ID_TYPE_B_LABEL = 511;
inline constexpr int ID_TYPE_B = 512; ///< 512..514: models of exchange B

// Controls of a port page.
inline constexpr int ID_PORT_USE = 601;  ///< 601..604: internal, external, networked, none
inline constexpr int ID_LINE_TYPE = 605; ///< 605, 606: point-to-point, multipoint
inline constexpr int ID_MSN = 609;       ///< 609..618: MSN 0..9
inline constexpr int ID_MSN_LABEL = 619; ///< 619..628
inline constexpr int ID_MSN_GROUP = 629;
inline constexpr int ID_OWN_NUMBER_LABEL = 630;
inline constexpr int ID_OWN_NUMBER = 631;

// Controls of the exchange-line page.
inline constexpr int ID_COUNTRY_CODE = 401;
inline constexpr int ID_AREA_CODE = 402;
inline constexpr int ID_AUTO_LINE_SEIZURE = 403;
inline constexpr int ID_CALL_TRANSFER = 404;
inline constexpr int ID_PRIVATE_CALLS = 405;

/// Base of the three pages: the configuration as a typed view.
class ExchangeConfigPage : public ConfigPage {
    Q_OBJECT

public:
    using ConfigPage::ConfigPage;

protected:
    /// The configuration, or nothing while there is none.
    std::optional<CfgImage> cfg() const;
    /// A radio group of buttons with the ids firstId.. in layout; the group's ids are the
    /// buttons' places.
    QButtonGroup* radioGroup(QLayout* layout, int firstId,
                             std::initializer_list<const char*> texts);
};

class OperatingModePage final : public ExchangeConfigPage {
    Q_OBJECT

public:
    explicit OperatingModePage(AppContext& context);

protected:
    std::vector<std::uint8_t> shownBytes() const override;
    void fill() override;
    void updateControls() override;

private:
    void clicked();

    QLineEdit* mainNumber_ = nullptr;
};

class PortPage final : public ExchangeConfigPage {
    Q_OBJECT

public:
    /// pageIndex: 8..13 for the ports A1..B3.
    PortPage(AppContext& context, std::size_t pageIndex);

    std::size_t pageIndex() const { return pageIndex_; }
    /// Whether the number in an MSN field or the own-number field (its first nine characters)
    /// is one of the port's other MSNs: the check when the field loses the focus.
    bool duplicateNumber(int controlId);

protected:
    std::vector<std::uint8_t> shownBytes() const override;
    void fill() override;
    void updateControls() override;

private:
    std::optional<PortRecord> port() const;
    /// Stores both radio groups into the port flags (0x1002).
    void storeGroups();
    /// Reports a field that repeats another MSN of the port when it loses the focus.
    void watchDuplicate(QLineEdit* field, int controlId);

    std::size_t pageIndex_;
    /// The field whose message is pending, or 0: its next loss of focus only ends that state.
    int pendingField_ = 0;
    QWidget* msnGroup_ = nullptr;
    QWidget* ownNumberLabel_ = nullptr;
    QLineEdit* ownNumber_ = nullptr;
};

class ExchangeLinePage final : public ExchangeConfigPage {
    Q_OBJECT

public:
    explicit ExchangeLinePage(AppContext& context);

protected:
    std::vector<std::uint8_t> shownBytes() const override;
    void fill() override;
};

/// Makes dialogs 500, 600 and 400 of the program's resources these pages over context.
void RegisterExchangePages(AppContext& context);

} // namespace orvel
