#include "app/ui/ProgramPages.h"

#include "data/ui/FilePage.h"
#include "link/ui/ExchangePage.h"

namespace orvel {

void RegisterProgramPages(AppContext& context) {
    RegisterFilePage(context);
    RegisterExchangePage(context);
}

} // namespace orvel
