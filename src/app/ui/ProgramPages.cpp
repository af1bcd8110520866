#include "app/ui/ProgramPages.h"

#include "data/ui/FilePage.h"
#include "link/ui/ExchangePage.h"
#include "pages/ui/ExchangePages.h"
#include "pages/ui/NumberPage.h"
#include "pages/ui/SpeedDialPage.h"

namespace orvel {

void RegisterProgramPages(AppContext& context) {
    RegisterFilePage(context);
    RegisterExchangePage(context);
    RegisterExchangePages(context);
    RegisterNumberPage(context);
    RegisterSpeedDialPages(context);
}

} // namespace orvel
