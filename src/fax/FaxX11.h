#pragma once
// The fax program's windows on X11, through a connection of our own: top-level windows, titles
// and process ids, messages as client messages, and the owner endpoints the hook library
// notifies. Qt widgets have no X windows of their own, so the endpoints are our own unmapped
// windows, served by one thread that reads every event of the connection.
//
// A message to another program's window is a ClientMessage of format 32 and type
// RH_WIRE_MESSAGE_ATOM with the words of RyHookWire.h; REPLY_TO 0 makes it a post, which is
// not answered. A send is answered with an RH_WIRE_REPLY_ATOM message to our reply window.

#include "fax/FaxWindows.h"
#include "fax/SharedSend.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

struct xcb_connection_t;

namespace orvel {

class X11FaxDesktop final : public FaxWindowSystem, public OwnerEndpoints {
public:
    /// nullptr without a display.
    static std::unique_ptr<X11FaxDesktop> Connect();
    ~X11FaxDesktop() override;
    X11FaxDesktop(const X11FaxDesktop&) = delete;
    X11FaxDesktop& operator=(const X11FaxDesktop&) = delete;

    std::vector<FaxWindow> topLevelWindows() override;
    std::string windowTitle(FaxWindow window) override;
    std::uint32_t processId(FaxWindow window) override;
    bool sameUser(std::uint32_t processId) override;
    std::vector<FaxChildWindow> children(FaxWindow window) override;
    std::uint32_t send(FaxWindow window, std::uint32_t msg, std::uint32_t mp1, std::uint32_t mp2,
                       FaxDeadline deadline) override;
    bool post(FaxWindow window, std::uint32_t msg, std::uint32_t mp1, std::uint32_t mp2) override;

    FaxWindow createEndpoint(OwnerHandler handler) override;
    void destroyEndpoint(FaxWindow endpoint) override;

private:
    X11FaxDesktop() = default;
    void run();
    void handleEvent(const void* event);
    FaxWindow createWindow();
    std::uint32_t atom(const char* name);
    std::optional<std::vector<std::uint32_t>> cardinals(FaxWindow window, std::uint32_t property,
                                                        std::uint32_t type, std::uint32_t max);
    std::string textProperty(FaxWindow window, std::uint32_t property, std::uint32_t type);
    bool sendClientMessage(FaxWindow window, const std::uint32_t (&words)[5]);

    xcb_connection_t* connection_ = nullptr;
    FaxWindow root_ = 0;
    FaxWindow replyWindow_ = 0;
    bool resources_ = false;
    std::uint32_t messageAtom_ = 0;
    std::uint32_t replyAtom_ = 0;

    std::mutex handlersMutex_; // held while a handler runs, so destroyEndpoint can wait for it
    std::map<FaxWindow, OwnerHandler> handlers_;

    std::mutex replyMutex_;
    std::condition_variable replied_;
    std::uint32_t serial_ = 0;
    std::map<std::uint32_t, std::uint32_t> replies_; // serial -> result

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace orvel
