#pragma once
// The speed-dial page ("Kurzwahl", dialog 1800): the 200 speed-dial numbers and their names as a
// table edited in place. Its rows are the image's slots themselves, so an edit in the table is an
// edit of the image. Commands (select, copy, cut, paste, delete, compact, sort) come from two
// popup menus and from the page's keys; whenever names change, the call lists are told to look
// their names up again and the index they look in is rebuilt.

#include "RyWinLib/ui/RyMenus.h"
#include "data/KwzImage.h"
#include "pages/SpeedDialRules.h"
#include "pages/ui/ConfigPage.h"

#include <QAbstractTableModel>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QPushButton;

namespace orvel {

/// The columns of the table.
enum SpeedDialColumn : int { kCodeColumn = 0, kNumberColumn = 1, kNameColumn = 2 };

/// The table's rows over the speed-dial image's slots; nothing is copied.
class SpeedDialModel : public QAbstractTableModel {
    Q_OBJECT

public:
    SpeedDialModel(DataSet& speedDial, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// The image while it has its size.
    std::optional<KwzImage> image() const;
    /// The rows show what the image holds now.
    void slotsChanged();
    void reload();
    /// The record that carries source emphasis while a popup menu is open (-1: none).
    int emphasis() const { return emphasis_; }
    void setEmphasis(int row);

private:
    DataSet& speedDial_;
    int emphasis_ = -1;
};

class SpeedDialPage;

/// The in-place editors: the digit editor for numbers, the code page 850 editor for names.
class SpeedDialDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit SpeedDialDelegate(SpeedDialPage* page);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    SpeedDialPage* page_;
};

/// The container: it hands its context menu requests and F1 to the page and can commit an open
/// editor from outside.
class SpeedDialView : public QTableView {
    Q_OBJECT

public:
    explicit SpeedDialView(SpeedDialPage* page);

    /// The open editor, or nullptr.
    QLineEdit* openEditor() const;
    /// Writes an open editor's text through the end-of-edit rules and closes it.
    void commitOpenEditor();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    SpeedDialPage* page_;
};

class SpeedDialPage : public ConfigPage, public RyMenuOwner {
    Q_OBJECT

public:
    explicit SpeedDialPage(AppContext& context);
    ~SpeedDialPage() override;

    SpeedDialView* view() const { return view_; }
    SpeedDialModel* model() const { return model_; }
    /// The popup menus (over a record, over empty space).
    QMenu* recordMenu() const { return recordMenu_; }
    QMenu* spaceMenu() const { return spaceMenu_; }
    /// The action of an accelerator command, for tests and the help.
    QAction* accelerator(int command) const;

    /// An open editor is written back before the page is refreshed or left.
    void refresh() override;
    void leaving() override;
    bool command(int id) override;

    /// Runs a command; popupRecord is the record the popup menu was requested over when the
    /// command came from it.
    void runCommand(int id, std::optional<std::size_t> popupRecord);
    /// Opens the popup menu for row (-1: empty space) at the pointer, or for the keyboard at the
    /// current row.
    void popup(int row, QContextMenuEvent::Reason reason);

    void menuCommand(int id) override;
    void menuEnd(QMenu* menu) override;

    /// The open in-place editor, or nullptr.
    QLineEdit* openEditor() const { return editor_; }

    // The editors' steps.
    void editBegins(QLineEdit* editor, const QModelIndex& index);
    void editEnds(QLineEdit* editor, const QModelIndex& index);
    void editorClosed();

protected:
    std::vector<std::uint8_t> shownBytes() const override;
    void fill() override;

private:
    void build();
    void buildMenus();
    void buildAccelerators();
    std::vector<bool> selectedRecords() const;
    void selectRange(std::size_t first, std::size_t last, bool select);
    void invertSelection();
    void edit(int column);
    /// Slots changed: the rows show them and the lists hear of it.
    void slotsChanged();
    bool copy(const SpeedDialRecords& records);
    void cut(const SpeedDialRecords& records);
    void paste(std::optional<std::size_t> popupRecord);
    void remove(const SpeedDialRecords& records);
    void compact(std::optional<std::size_t> popupRecord);
    void sort(SpeedDialSort order, std::optional<std::size_t> popupRecord);

    SpeedDialModel* model_ = nullptr;
    SpeedDialView* view_ = nullptr;
    SpeedDialDelegate* delegate_ = nullptr;
    QPushButton* editNumber_ = nullptr;
    QPushButton* editName_ = nullptr;
    QPushButton* ok_ = nullptr;
    QMenu* recordMenu_ = nullptr;
    QMenu* spaceMenu_ = nullptr;
    std::vector<QAction*> accelerators_;
    /// The record under the open popup menu.
    std::optional<std::size_t> popupRecord_;
    QPointer<QLineEdit> editor_;
    /// The cell's text when its edit began (code page 850).
    std::string editBefore_;
};

/// Makes dialog 1800 the speed-dial page and dialog 1700 the local-area and barred number pages,
/// and registers the speed-dial page's popup menus.
void RegisterSpeedDialPages(AppContext& context);

} // namespace orvel
