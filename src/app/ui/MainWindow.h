#pragma once
// The main window: the frame "Vizivuv - Konfig" with its help menu. Its client stays empty until
// the notebook takes its place.

#include "RyWinLib/ui/RyWindow.h"

#include <QWidget>

namespace orvel {

struct AppContext;
class RyFrameContext;
class RyFrameWindow;

inline constexpr const char* kMainTitle = "Vizivuv - Konfig";
/// The client size of a first start, when no position was saved.
inline constexpr int kMainClientWidth = 640;
inline constexpr int kMainClientHeight = 440;

class MainClient : public QWidget, public RyClient {
    Q_OBJECT

public:
    explicit MainClient(RyFrameWindow& frame);

    void noPosition(std::uint32_t flags) override;

private:
    void addHelpMenu();

    RyFrameWindow& frame_;
};

/// Creates and shows the main frame over the application's context, where it was last closed.
RyFrameWindow* CreateMainWindow(AppContext& context, RyFrameContext* frameContext);

} // namespace orvel
