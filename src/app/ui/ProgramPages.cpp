#include "app/ui/ProgramPages.h"

#include "data/ui/FilePage.h"
#include "link/ui/ExchangePage.h"
#include "pages/ui/ChargePages.h"
#include "pages/ui/ContactPages.h"
#include "pages/ui/ExchangePages.h"
#include "pages/ui/InterfacePage.h"
#include "pages/ui/NumberPage.h"
#include "pages/ui/SettingsPage.h"

namespace orvel {

void RegisterProgramPages(AppContext& context) {
    RegisterFilePage(context);
    RegisterExchangePage(context);
    RegisterExchangePages(context);
    RegisterNumberPage(context);
    RegisterContactPages(context);
    RegisterChargePages(context);
    RegisterSettingsPage(context);
    RegisterInterfacePage(context);
}

} // namespace orvel
