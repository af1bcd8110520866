/*
 * Builds a grid page that edits two serial port settings side by side and passes each change on at
 * once. The settings go as bits into the context's ports, while a device path goes into the
 * profile under a key made from the COM number, so two columns with the same number share one
 * device. The constructor creates the widgets and connections, and fill() loads the values. While
 * initialising() holds, the handlers change nothing. showDevice() has to run after a COM number or
 * a device changes, because path and hint depend on both.
 */
#include "pages/ui/InterfacePage.h"

#include "RyWinLib/RyApiError.h"
#include "RyWinLib/ui/RySecWindow.h"
#include "RyWinLib/ui/RyWindow.h"
#include "context/AppContext.h"
#include "link/LinkPort.h"
#include "pages/PageTable.h"
#include "pages/ui/PageHelpers.h"
#include "platform/Profile.h"
#include "platform/SerialLock.h"
#include "platform/SerialPort.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <cstdlib>

namespace orvel {
namespace {

constexpr int kDeviceFieldWidth = 260;
constexpr const char* kTitle = "serielle Schnittstelle";
constexpr const char* kColumnTitles[] = {"Konfiguration", "Gebühren"};

// ids[0] is the control in the left column, ids[1] the one in the right; the column number serves
// as index throughout.
struct FieldRow {
    PortField field;
    const std::array<int, 2>& ids;
    const char* text;
};

// The order here is the order on the page. The Com row is followed by a device row and a hint row,
// so the stop bits start at grid row 4 (1 + 1 + 2).
const FieldRow kRows[] = {
    {PortField::Com, ID_PORT_COM, "~Anschluß"},
    {PortField::StopBits, ID_PORT_STOP_BITS, "~Stopbits"},
    {PortField::Parity, ID_PORT_PARITY, "~Parität"},
    {PortField::Rate, ID_PORT_RATE, "~Baud"},
};

/// The environment variable that fixes the device of a COM number before the profile does.
std::string environmentDevice(std::uint32_t comNumber) {
    // COM number 3 is looked up as ORVEL_COM3. An unset and an empty variable both give an empty
    // string, which callers take as "not fixed".
    const std::string variable = "ORVEL_COM" + std::to_string(comNumber);
    const char* path = std::getenv(variable.c_str());
    return path ? path : "";
}

} // namespace

InterfacePage::InterfacePage(AppContext& context, std::filesystem::path deviceRoot)
    : ConfigPage(context, DLG_INTERFACE, PageImage::None, false)
    , deviceRoot_(std::move(deviceRoot)) {
    auto* layout = new QGridLayout(this);
    for (std::size_t column = 0; column < 2; ++column)
        layout->addWidget(new QLabel(QString::fromUtf8(kColumnTitles[column]), this), 0,
                          static_cast<int>(column) + 1);

    // Read once, when the page is made. A device plugged in later is not in the list, but its path
    // can still be typed.
    const std::vector<SerialDevice> present = ListSerialDevices(deviceRoot_);
    int row = 1;
    for (const FieldRow& fieldRow : kRows) {
        QLabel* label = new QLabel(PageText(fieldRow.text), this);
        layout->addWidget(label, row, 0);
        for (std::size_t column = 0; column < 2; ++column) {
            auto* box = new QComboBox(this);
            RySetWindowId(box, fieldRow.ids[column]);
            // The place of an item is the value that fieldChosen() shifts into the port settings,
            // so the order of the items matters, not just their texts.
            for (const std::string& item : PortFieldItems(fieldRow.field))
                box->addItem(QString::fromStdString(item));
            if (column == 0)
                label->setBuddy(box);
            layout->addWidget(box, row, static_cast<int>(column) + 1);
            // activated comes only from a choice by the user, not from setCurrentIndex(), so
            // fill() does not write back what it has just loaded.
            connect(box, &QComboBox::activated, this,
                    [this, column, field = fieldRow.field](int index) {
                        fieldChosen(column, field, index);
                    });
        }
        ++row;
        if (fieldRow.field != PortField::Com)
            continue;
        // The device of the COM number, right under it.
        auto* deviceLabel = new QLabel(PageText("~Gerät"), this);
        layout->addWidget(deviceLabel, row, 0);
        for (std::size_t column = 0; column < 2; ++column) {
            auto* device = new QComboBox(this);
            RySetWindowId(device, ID_PORT_DEVICE[column]);
            device->setEditable(true);
            // Without this, Enter would add the typed text to the list as an item that has no path
            // as its data.
            device->setInsertPolicy(QComboBox::NoInsert);
            device->setMinimumWidth(kDeviceFieldWidth);
            for (const SerialDevice& found : present) {
                const std::string note =
                    DeviceListNote(SerialDeviceAccess(found.path),
                                   SerialDeviceHolders(found.path, SerialLockDirectory()));
                // The text carries label and note for reading; the bare path travels as item data.
                device->addItem(
                    QString::fromStdString(found.label + (note.empty() ? "" : " – " + note)),
                    QString::fromStdString(found.path));
            }
            if (column == 0)
                deviceLabel->setBuddy(device);
            // On a choice Qt puts the item's label into the edit field. It has to be replaced by
            // the path before currentText() is read, or label and note would be stored as the
            // device.
            connect(device, &QComboBox::activated, this, [this, column, device](int index) {
                // The list shows readable names; the field holds the path.
                if (index >= 0 && device->itemData(index).isValid())
                    device->setEditText(device->itemData(index).toString());
                deviceChosen(column, device->currentText());
            });
            // Takes a typed path on Enter or when the field loses the focus. It may fire again for
            // a path already stored; deviceChosen() ignores that.
            connect(device->lineEdit(), &QLineEdit::editingFinished, this,
                    [this, column, device] { deviceChosen(column, device->currentText()); });
            devices_[column] = device;
            layout->addWidget(device, row, static_cast<int>(column) + 1);

            auto* hint = new QLabel(this);
            RySetWindowId(hint, ID_PORT_DEVICE_HINT[column]);
            hint->setWordWrap(true);
            hint->hide();
            hints_[column] = hint;
            layout->addWidget(hint, row + 1, static_cast<int>(column) + 1);
        }
        // Skips the device row and the hint row below it.
        row += 2;
    }
    for (std::size_t column = 0; column < 2; ++column) {
        auto* dtr = new QCheckBox(QStringLiteral("DTR aktiv"), this);
        RySetWindowId(dtr, ID_PORT_DTR[column]);
        layout->addWidget(dtr, row, static_cast<int>(column) + 1);
        connect(dtr, &QCheckBox::clicked, this, [this, column](bool checked) {
            if (!initialising())
                this->context().ports[column].setBits(1, PortConfig::kDtr,
                                                      checked ? PortConfig::kDtr : 0);
        });
    }
    // row is still the row of the check boxes; the empty row below and the empty column 3 take the
    // spare space.
    layout->setRowStretch(row + 1, 1);
    layout->setColumnStretch(3, 1);
}

// Gives nullptr when the control is not a combo box. The const_cast is there because the lookup
// takes a non-const window.
QComboBox* InterfacePage::combo(int controlId) const {
    return qobject_cast<QComboBox*>(RyWindowFromId(const_cast<InterfacePage*>(this), controlId));
}

void InterfacePage::fill() {
    for (std::size_t column = 0; column < 2; ++column) {
        const PortConfig config = context().ports[column].load();
        for (const FieldRow& fieldRow : kRows)
            combo(fieldRow.ids[column])->setCurrentIndex(PortFieldIndex(config, fieldRow.field));
        qobject_cast<QCheckBox*>(RyWindowFromId(this, ID_PORT_DTR[column]))
            ->setChecked(config.dtr());
        showDevice(column);
    }
}

// An index below 0 means no item and must not reach the shift below.
void InterfacePage::fieldChosen(std::size_t column, PortField field, int index) {
    if (initialising() || index < 0)
        return;
    const PortFieldBits place = PortFieldPlace(field);
    // The index moves to the field's place in its byte: with a shift of 3, index 2 becomes 16. The
    // cast keeps eight bits, so the shifted index has to fit the byte.
    context().ports[column].setBits(
        place.byte, place.mask,
        static_cast<std::uint8_t>(static_cast<unsigned>(index) << place.shift));
    // Another COM number stands for another device, so the path and the hint are out of date now.
    if (field == PortField::Com)
        showDevice(column);
}

// Setting the edit text fires neither activated nor editingFinished, so showing a path does not
// store it.
void InterfacePage::showDevice(std::size_t column) {
    const std::uint32_t comNumber = context().ports[column].load().comNumber();
    const std::string path = ComDevicePath(context(), comNumber);
    QComboBox* device = devices_[column];
    device->setEditText(QString::fromStdString(path));
    // The environment names the device before the profile does; a choice here would not count.
    const bool fixed = !environmentDevice(comNumber).empty();
    device->setEnabled(!fixed);
    device->setToolTip(
        fixed ? QStringLiteral("Festgelegt durch die Umgebungsvariable ORVEL_COM%1").arg(comNumber)
              : QString());
    const std::optional<std::string> group = deviceGroupName(path);
    // Access hint and holder text are joined by a line break only when both exist; with neither,
    // the label is hidden.
    std::string hint = DeviceAccessHint(SerialDeviceAccess(path), path, group.value_or(""));
    // Another program holding the device is told before Orvel tries to open it.
    if (const std::string holder =
            DeviceHolderText(SerialDeviceHolders(path, SerialLockDirectory()));
        !holder.empty())
        hint += (hint.empty() ? "" : "\n") + holder;
    hints_[column]->setText(QString::fromStdString(hint));
    hints_[column]->setVisible(!hint.empty());
}

void InterfacePage::deviceChosen(std::size_t column, const QString& text) {
    if (initialising())
        return;
    const std::uint32_t comNumber = context().ports[column].load().comNumber();
    const std::string path = text.trimmed().toStdString();
    // Leaving the field untouched also ends here. Without this return, the path merely shown would
    // be written to the profile as a chosen one.
    if (path == ComDevicePath(context(), comNumber))
        return;
    Profile& profile = *context().frame.profile;
    const std::string& app = context().frame.applicationName;
    // An emptied field removes the key instead of storing an empty path, so the standard device
    // applies again.
    const ApiRet rc = path.empty() ? profile.deleteKey(app, ComDeviceKey(comNumber))
                                   : profile.writeText(app, ComDeviceKey(comNumber), path);
    // After a failure the columns are still refreshed, so the field goes back to the path in
    // force.
    if (rc != NO_ERROR)
        RyApiError(RyRef(this), rc, kTitle, "PrfWriteProfileString", profile.path());
    // The other column may name the same COM number.
    for (std::size_t each = 0; each < 2; ++each)
        showDevice(each);
}

// The factory keeps a reference, so context has to outlive the registration.
void RegisterInterfacePage(AppContext& context) {
    RyResourceModule::program().addDialog(
        DLG_INTERFACE, [&context](void*) -> QWidget* { return new InterfacePage(context); });
}

} // namespace orvel
