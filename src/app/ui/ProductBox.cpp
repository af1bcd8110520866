/*
 * Builds and runs the modal product dialog: the logo beside the product text, with a centred OK
 * button below. The constructor uses one list of lines twice, joined as plain text for text() and
 * turned into HTML for the label. The button and the start timer both close the box through
 * accept().
 */
#include "app/ui/ProductBox.h"

#include "RyWinLib/ui/RyLogo.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace orvel {
namespace {

constexpr const char* kProductLines[] = {
    "Orvel",
    "Konfiguration und Auswertung für ISDN-Telefonanlagen:",
    "Anlagendaten, Kurzwahl, Teilnehmerdaten, Gebühren und Gespräche",
    "",
    "VIZIVUV 180/181/182",
    "DEVUZI IS-1, IS-2, IS-3",
    "",
    "Version 1.4",
};

} // namespace

ProductBox::ProductBox(QWidget* owner, std::uint32_t timeMs)
    : QDialog(owner)
    , logo_(new RyLogo(this)) {
    setWindowTitle(QString::fromUtf8(kProductBoxTitle));
    QStringList lines;
    for (const char* line : kProductLines)
        lines << QString::fromUtf8(line);
    text_ = lines.join(QLatin1Char('\n'));

    auto* label = new QLabel(this);
    label->setTextFormat(Qt::RichText);
    QString html = QStringLiteral("<p><b style=\"font-size:large\">%1</b></p><p>").arg(lines[0]);
    // An empty line becomes a paragraph break, so the fourth entry separates the description from
    // the exchange names. The other lines are escaped because the label parses its text as HTML.
    for (qsizetype i = 1; i < lines.size(); ++i)
        html += lines[i].isEmpty() ? QStringLiteral("</p><p>")
                                   : lines[i].toHtmlEscaped() + QStringLiteral("<br>");
    label->setText(html + QStringLiteral("</p>"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    buttons->setCenterButtons(true);

    auto* row = new QHBoxLayout;
    row->addWidget(logo_, 0, Qt::AlignTop);
    row->addSpacing(12);
    row->addWidget(label, 1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(row);
    column->addWidget(buttons);
    setFixedSize(sizeHint());

    // The time is capped before the cast to int: 3000000000 becomes 2147483647 instead of a
    // negative interval. With the dialog as context, the timer does nothing once the box is gone.
    if (timeMs != 0 && timeMs != kLogoUntilClosed)
        QTimer::singleShot(static_cast<int>(std::min<std::uint32_t>(timeMs, INT32_MAX)), this,
                           &QDialog::accept);
}

QString ProductBox::text() const {
    return text_;
}

void ShowProductBox(QWidget* owner, std::uint32_t timeMs) {
    ProductBox box(owner, timeMs);
    box.exec();
}

} // namespace orvel
