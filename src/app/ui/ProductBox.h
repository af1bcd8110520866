#pragma once
// The product information: the turning mark, what the program is for, the exchanges it serves
// and its version. At start it stands for the logo time; from the menu until it is closed.

#include <QDialog>

#include <cstdint>

namespace orvel {

class RyLogo;

inline constexpr const char* kProductBoxTitle = "Orvel - Produktinformation";
/// A logo time of all ones shows the box until it is closed.
inline constexpr std::uint32_t kLogoUntilClosed = 0xFFFFFFFF;

class ProductBox : public QDialog {
    Q_OBJECT

public:
    /// A timeMs other than 0 and all ones closes the box after that many milliseconds.
    ProductBox(QWidget* owner, std::uint32_t timeMs);

    RyLogo* logo() const { return logo_; }
    /// The box's text, line by line.
    QString text() const;

private:
    RyLogo* logo_;
    QString text_;
};

/// Shows the box modally; see ProductBox for timeMs.
void ShowProductBox(QWidget* owner, std::uint32_t timeMs);

} // namespace orvel
