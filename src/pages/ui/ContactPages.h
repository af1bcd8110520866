#pragma once
// The control-contact page ("S~teuerkontakte%s", dialog 1300), once per exchange: the period in
// which the sensor is active, the automatic call with its three numbers and its ISDN signal
// text, and what the two actors do and for how long. Also the spin button over one image field
// that this page and the global charge page share.

#include "data/CfgImage.h"
#include "pages/ContactPagesRules.h"
#include "pages/ui/ConfigPage.h"

#include <QSpinBox>

#include <cstddef>
#include <functional>
#include <optional>

class QButtonGroup;
class QLayout;

namespace orvel {

/// A spin button over one field of a block. It shows what is stored, also a value beyond the
/// field's range (then its own range is stretched to it), and gives a user's change only as a
/// value inside the range, to which it returns at once. Values the page sets do not count as
/// the user's (the suppress flag around SPBM_SETCURRENTVALUE).
class FieldSpin : public QSpinBox {
    Q_OBJECT

public:
    /// digits: the width the number is padded to with zeros (2 for minutes), 0 for none.
    FieldSpin(const SpinField& field, int digits, QWidget* parent);

    const SpinField& field() const { return field_; }
    /// Shows a stored value; no write-back.
    void showStored(int value);
    /// Makes servant the second field of a pair with one pair of arrows (hour and minute): the
    /// servant has none, and these arrows step whichever of the two had the focus last.
    void couple(FieldSpin* servant);
    /// The field of the pair the arrows step now.
    FieldSpin* activeField() const { return active_ ? active_ : const_cast<FieldSpin*>(this); }

signals:
    /// The user changed the value; stored lies inside the field's range.
    void userChanged(int stored);

protected:
    QString textFromValue(int value) const override;
    void stepBy(int steps) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void changed(int value);

    SpinField field_;
    int digits_;
    bool suppress_ = false;
    FieldSpin* servant_ = nullptr;
    FieldSpin* active_ = nullptr;
    /// The servant had the focus until a click on these arrows took it.
    bool clickFromServant_ = false;
};

class ControlContactPage final : public ConfigPage {
    Q_OBJECT

public:
    /// pageIndex: PAGE_CONTACTS_A or PAGE_CONTACTS_B.
    ControlContactPage(AppContext& context, std::size_t pageIndex);

    Exchange exchange() const { return exchange_; }
    FieldSpin* spin(int controlId) const;

protected:
    std::vector<std::uint8_t> shownBytes() const override;
    void fill() override;

private:
    std::optional<ControlContactBlock> block() const;
    QButtonGroup* actorGroup(QLayout* layout, int firstId, unsigned actor, const char* lastText);

    Exchange exchange_;
};

/// Makes dialog 1300 of the program's resources the control-contact page of the page index it
/// is made for.
void RegisterContactPages(AppContext& context);

} // namespace orvel
