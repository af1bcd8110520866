#pragma once
// The fax program page ("FaxWorks", dialog 3000): the fax program's window title and its two
// status texts, the reception-off and reception-on messages in hexadecimal with their answers
// and wait times, and tests of both messages. The page edits the program's fax settings block
// directly; they are saved with the program's settings. It reaches the fax program through the
// main window's fax binding, which exists whenever the page does.

#include "fax/FaxWindows.h"
#include "fax/HookLibrary.h"
#include "fax/SharedSend.h"
#include "pages/FaxPageRules.h"
#include "pages/ui/MainPage.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;

namespace orvel {

struct AppContext;
class FaxTitleGrab;

/// What the page needs of the fax binding.
struct FaxPageLink {
    const HookLibrary& hook;
    FaxWindowSystem& windows;
    OwnerEndpoints& endpoints;
    SharedSender& sender;
};

/// Finds the fax binding for a page that stands in the main window; none without one.
using FaxPageLinkSource = std::function<std::optional<FaxPageLink>(QWidget* page)>;

/// The panel of the page's help. The help table gives the page the panel number of the
/// serial-interface page, so the page names its own panel.
inline constexpr const char* kFaxPageHelpPanel = "FaxWorks";

class FaxPage final : public QWidget, public MainPage {
    Q_OBJECT

public:
    /// profileHasKey: the profile holds the fax settings. Without a link the tests of the
    /// messages and the status capture find no fax program.
    FaxPage(AppContext& context, FaxPageLinkSource linkSource, bool profileHasKey);
    ~FaxPage() override;

    /// Title capture (button 3002): the button reads "~fertig" and the instruction line tells
    /// what to do while it runs. It holds a pointer grab, so it starts only where the grab can
    /// be taken; otherwise it beeps.
    void startTitleCapture();
    void stopTitleCapture();
    bool titleCaptureRunning() const;

    /// The last refresh's view of the rows.
    const FaxPageView& view() const { return view_; }

protected:
    bool event(QEvent* event) override;

private:
    void build();
    void fill(const FaxPageFields& fields);
    void textChanged(int id, const QString& text);
    void hexChanged(const FaxHexField& field, QLineEdit* entry);
    void optionClicked(std::uint8_t bit, bool on);
    void refreshRows();
    /// Shows the last refresh's view and the check boxes the refresh unticked.
    void showView();
    void captureStatus(int targetId);
    void testMessage(bool on);
    void testAnswered(bool on, std::uint32_t record);
    void titleClicked(const std::string& title);
    void showHelp();

    AppContext& context_;
    /// The link once it is first needed, with the endpoint the tests' answers come to.
    FaxPageLink* link();

    FaxPageLinkSource linkSource_;
    std::optional<FaxPageLink> link_;
    FaxWindow endpoint_ = 0;
    FaxPageView view_;
    std::unique_ptr<FaxTitleGrab> grab_;
};

/// Makes dialog 3000 the fax program page; link finds the fax binding when the page needs it.
void RegisterFaxPage(AppContext& context, FaxPageLinkSource link);

} // namespace orvel
