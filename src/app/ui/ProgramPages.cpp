/*
 * Registers the program's pages with the shared context in one pass. Pages that need work from
 * another module get it as a callback: appending text to a file, opening the print dialog or
 * reaching the fax link. The page modules therefore need not know the calls module's writer, the
 * print dialog or the main window's fax binding.
 */
#include "app/ui/ProgramPages.h"

#include "app/ui/FaxBinding.h"

#include "calls/RecordFiles.h"
#include "calls/ui/CallListPageWindow.h"
#include "calls/ui/PrintDialog.h"
#include "data/ui/FilePage.h"
#include "fax/ui/FaxPage.h"
#include "link/ui/ExchangePage.h"
#include "pages/ui/ChargePages.h"
#include "pages/ui/ContactPages.h"
#include "pages/ui/ExchangePages.h"
#include "pages/ui/InterfacePage.h"
#include "pages/ui/MsnPage.h"
#include "pages/ui/NumberPage.h"
#include "pages/ui/SettingsPage.h"
#include "pages/ui/SpeedDialPage.h"
#include "pages/ui/SubscriberChargePage.h"
#include "pages/ui/SubscriberDataPage.h"
#include "pages/ui/SubscriberPages.h"
#include "service/ui/ExtServicePage.h"
#include "service/ui/ServicePage.h"

#include <memory>

namespace orvel {

void RegisterProgramPages(AppContext& context) {
    RegisterFilePage(context);
    RegisterExchangePage(context);
    RegisterExchangePages(context);
    RegisterNumberPage(context);
    RegisterSubscriberPages(context);
    RegisterMsnPage(context);
    RegisterSubscriberChargePage(context);
    RegisterSubscriberDataPage(
        context,
        [](const std::string& fileName, WindowRef owner, std::string text) {
            // The append job takes over a block of its own, so file name, owner and text no longer
            // depend on the page's arguments once it has been started.
            auto block = std::make_unique<AppendTextBlock>();
            block->fileName = fileName;
            block->owner = owner;
            block->text = std::move(text);
            return StartAppendTextFile(std::move(block));
        },
        [&context](QWidget* owner, std::string text) {
            // The callback holds the context by reference, so the context must outlive whatever
            // keeps the callback.
            StartPrintDialog(owner, context, PrintRequest::subscriberCharges(std::move(text)));
        });
    RegisterContactPages(context);
    RegisterChargePages(context);
    RegisterSettingsPage(context);
    RegisterInterfacePage(context);
    RegisterSpeedDialPages(context);
    RegisterServicePage(context);
    RegisterExtServicePage(context);
    // The page exists only with the hook library, that is, with the main window's fax binding.
    RegisterFaxPage(context, [](QWidget* page) -> std::optional<FaxPageLink> {
        // The binding is looked up when the callback runs, not at registration, because the main
        // window does not exist yet at that point. A window without a binding yields no link.
        FaxBinding* binding = page->window()->findChild<FaxBinding*>();
        if (!binding)
            return std::nullopt;
        return binding->pageLink();
    });
    RegisterCallListPages(context, [&context](QWidget* page, std::unique_ptr<RecordSelection> rows,
                                              CallListKind kind) {
        StartPrintDialog(page, context, PrintRequest::calls(std::move(rows), kind));
    });
}

} // namespace orvel
