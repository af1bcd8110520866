/*
 * Shows one of two lists of short numbers as a grid of edit fields and writes what is typed
 * straight into the image. The page index picks the list once, in the constructor, and list_ then
 * steers the title, fill() and typed() alike. fill() copies the image into the fields, typed()
 * goes the other way, and shownBytes() picks out the bytes on display. These three give up on an
 * image whose size is not exactly kKwzImageSize.
 */
#include "pages/ui/NumberListPage.h"

#include "RyWinLib/ui/RySecWindow.h"
#include "RyWinLib/ui/RyWindow.h"
#include "context/AppContext.h"
#include "pages/PageTable.h"
#include "pages/ui/PageHelpers.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace orvel {
namespace {

constexpr std::size_t kRowsPerColumn = 5;

} // namespace

NumberListPage::NumberListPage(AppContext& context, std::size_t pageIndex)
    : ConfigPage(context, DLG_NUMBER_LIST, PageImage::SpeedDial, false)
    , list_(pageIndex == PAGE_BARRED ? NumberList::Barred : NumberList::LocalArea) {
    // The dialog window takes the template's id once the page is made; the barred instance
    // renames itself after that, as soon as the window thread is free.
    if (list_ == NumberList::Barred)
        QTimer::singleShot(0, this, [this] { RySetWindowId(this, kBarredListWindowId); });
    auto* group = new QGroupBox(PageText(NumberListTitle(list_)), this);
    RySetWindowId(group, kNumberListGroupId);
    auto* grid = new QGridLayout(group);
    for (std::size_t i = 0; i < kShortListCount; ++i) {
        // Numbers run down the columns, and a column of numbers takes two grid columns, label and
        // field: i = 7 gives row 2, label column 2 and field column 3.
        const int row = static_cast<int>(i % kRowsPerColumn);
        const int column = static_cast<int>(i / kRowsPerColumn) * 2;
        auto* label = new QLabel(QStringLiteral("%1.").arg(i + 1), group);
        auto* entry = new QLineEdit(group);
        entry->setMaxLength(kNumberListFieldLimit);
        entry->setFixedWidth(entry->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
        RySetWindowId(entry, kNumberListFirstFieldId + static_cast<int>(i));
        label->setBuddy(entry);
        grid->addWidget(label, row, column, Qt::AlignRight);
        grid->addWidget(entry, row, column + 1);
        fields_[i] = entry;
        connect(entry, &QLineEdit::textChanged, this, [this, i] { typed(i); });
    }
    // The first grid column behind the fields takes the spare width and keeps them together at the
    // left: twenty numbers fill columns 0 to 7, so column 8 stretches.
    grid->setColumnStretch(static_cast<int>(kShortListCount / kRowsPerColumn) * 2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();
}

std::vector<std::uint8_t> NumberListPage::shownBytes() const {
    const auto content = image();
    if (content.size() != kKwzImageSize)
        return {};
    return NumberListShownBytes(ConstKwzImage(std::span<const std::uint8_t>(content)), list_);
}

void NumberListPage::fill() {
    const auto content = image();
    if (content.size() != kKwzImageSize)
        return;
    const KwzImage kwz(content);
    for (std::size_t i = 0; i < kShortListCount; ++i) {
        const std::string number =
            list_ == NumberList::Barred ? kwz.barredNumber(i) : kwz.localAreaNumber(i);
        fields_[i]->setText(QString::fromLatin1(number));
    }
}

// Texts set while the page is initialising come from the image and must not be written back. A
// text that FilterDigits() corrects raises textChanged again, so this method then runs nested for
// the corrected text.
void NumberListPage::typed(std::size_t i) {
    if (initialising())
        return;
    const auto content = image();
    if (content.size() != kKwzImageSize)
        return;
    const KwzImage kwz(content);
    const auto slot = NumberListBytes(kwz, list_)
                          .subspan(i * KwzImage::kShortNumberSize, KwzImage::kShortNumberSize);
    FilterDigits(this, kNumberListFirstFieldId + static_cast<int>(i), slot, false);
}

void RegisterNumberListPage(AppContext& context) {
    RyResourceModule::program().addDialog(DLG_NUMBER_LIST, [&context](void* params) -> QWidget* {
        const auto* data = static_cast<const MainPageData*>(params);
        // Without creation data the page shows the local-area list.
        return new NumberListPage(context, data ? data->index : PAGE_LOCAL_AREA);
    });
}

} // namespace orvel
