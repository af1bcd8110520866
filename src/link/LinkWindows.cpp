#include "link/LinkWindows.h"

#include "context/AppContext.h"
#include "link/LinkJob.h"

namespace orvel {
namespace {

constexpr std::uint32_t kProgressWaitMs = 10000;
constexpr std::uint32_t kPostAndWaitMs = 120000;

// Runs call on the window thread, or right here when the program has none. False when the
// window thread takes no more calls: its windows are going, and a worker must not touch them.
bool postToWindowThread(AppContext& context, const std::function<void()>& call) {
    OwnerThread* windowThread = context.linkWindows.windowThread.load();
    if (windowThread)
        return windowThread->post(call);
    call();
    return true;
}

} // namespace

bool PostToWindowThread(AppContext& context, std::function<void()> call) {
    return postToWindowThread(context, call);
}

void RequestPortHandover(AppContext& context, PortHandoverStep step, std::size_t portIndex,
                         const std::string& device) {
    context.portEvent.reset();
    // The window is looked up when the call runs on its thread: it may have gone meanwhile.
    const bool handed = postToWindowThread(context, [&context, step, portIndex, device] {
        if (PortHandover* mainWindow = context.linkWindows.mainWindow.load())
            mainWindow->FaxPortHandover(step, portIndex, device);
        else
            context.portEvent.post();
    });
    if (!handed)
        context.portEvent.post();
}

void ShowProgress(std::string_view text, LinkJob& job, bool isTitle) {
    AppContext& context = *job.context;
    if (!context.linkWindows.progressDialog.load())
        return;
    // A post left over from a text the dialog took too late must not count for this one.
    context.progressEvent.reset();
    const bool handed = postToWindowThread(context, [&context, text = std::string(text), isTitle] {
        if (ProgressView* dialog = context.linkWindows.progressDialog.load())
            dialog->showProgressText(text, isTitle);
        context.progressEvent.post();
    });
    if (handed)
        context.progressEvent.wait(kProgressWaitMs);
}

ApiRet PostAndWait(AppContext& context, std::function<void()> call) {
    OwnerThread* windowThread = context.linkWindows.windowThread.load();
    if (!windowThread) {
        call();
        return NO_ERROR;
    }
    return windowThread->postAndWait(std::move(call), kPostAndWaitMs);
}

} // namespace orvel
