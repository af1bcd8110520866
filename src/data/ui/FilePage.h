#pragma once
// The file page ("~Datei", dialog 1400): one row per data set with its file name and the
// commands "S~uchen...", "~Speichern", "neu ~lesen" and "~neue Datei". Typing a name (or
// dropping a file on it) changes the data set's file name at once. At creation the page loads
// the files the command line asked for.

#include "RyWinLib/ui/RyEntryField.h"
#include "context/Settings.h"
#include "pages/ui/MainPage.h"

#include <QWidget>

#include <array>

class QPushButton;

namespace orvel {

struct AppContext;
struct DataSet;
struct FileRow;
class RyNotebook;

class FilePage : public QWidget, public MainPage {
    Q_OBJECT

public:
    explicit FilePage(AppContext& context);

    /// The commands of the page's buttons, by control id.
    bool command(int id) override;
    /// The entries show the data sets' names; the buttons what the data sets allow.
    void refresh() override;
    void updateEnabling() override { updateButtons(); }

    RyEntryField* entry(DataSetKind kind) const;
    /// The button of a control id, or nullptr.
    QPushButton* button(int id) const;

protected:
    bool event(QEvent* event) override;

private:
    void buildRow(const FileRow& row, const char* label, std::size_t index);
    void search(const FileRow& row);
    void save(const FileRow& row);
    /// The status line tells from which file the data set was loaded, if it was.
    void showLoaded(DataSetKind kind);
    void reload(const FileRow& row);
    void create(const FileRow& row);
    void subscriberCommand(bool create);
    void loadCommandLineFiles();
    void showNames();
    void updateButtons();
    void pagesChanged(bool speedDialReplaced);
    DataSet& dataSet(const FileRow& row) const;
    RyNotebook* notebook() const;

    AppContext& context_;
    std::array<RyEntryField*, 3> entries_{};
    bool showing_ = false;
};

/// Makes dialog 1400 of the program's resources a file page over context.
void RegisterFilePage(AppContext& context);

} // namespace orvel
