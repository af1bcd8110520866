#pragma once
// The pages of the program that are built, registered under their dialog ids.

namespace orvel {

struct AppContext;

/// Gives the pages that are built their dialogs over the program's context: the file page
/// (1400), the exchange page (1500), the operating mode (500), the ports (600) and the exchange
/// line (400). Call it before the main window is made; the main window
/// gives the others placeholders.
void RegisterProgramPages(AppContext& context);

} // namespace orvel
