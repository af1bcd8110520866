#include "app/ui/FaxBinding.h"

#include "link/LinkPort.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <cstdlib>

namespace orvel {
namespace {

// The start-flag bit of each of the hand-over's state bits.
StartFlag startFlagOf(std::uint8_t bit) {
    return bit == FaxStateBits::kSwitchOnPending ? SF_FAX_SWITCH_ON_PENDING : SF_FAX_RECEPTION_OFF;
}

// Tests and trials shorten the switch-on delay; the program keeps the 7 s.
std::uint32_t switchOnDelay(std::uint32_t ms) {
    if (const char* value = std::getenv("ORVEL_FAX_SWITCH_ON_MS"); value && *value)
        return static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10));
    return ms;
}

} // namespace

std::unique_ptr<FaxBinding> FaxBinding::Create(AppContext& context, QObject* parent) {
    // Other programs' windows are reached over X11 only: on any other platform the library is
    // not bound, as when it is missing.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    HookLibrary hook = LoadHookLibrary(SystemModuleLoader(), ProgramHookLibraryNames());
    if (!hook.bound())
        return nullptr;
    std::unique_ptr<X11FaxDesktop> desktop = X11FaxDesktop::Connect();
    if (!desktop) {
        SystemModuleLoader().freeModule(hook.module);
        return nullptr;
    }
    return std::unique_ptr<FaxBinding>(new FaxBinding(context, hook, std::move(desktop), parent));
}

FaxBinding::FaxBinding(AppContext& context, HookLibrary hook,
                       std::unique_ptr<X11FaxDesktop> desktop, QObject* parent)
    : QObject(parent)
    , context_(context)
    , hook_(hook)
    , desktop_(std::move(desktop)) {
    context_.hookLibrary = hook_.module;
    sender_ = std::make_unique<SharedSender>(hook_, *desktop_, *desktop_);
    // The hook library tells this endpoint about the fax program's answer on the endpoint
    // thread; the hand-over takes it on the window thread, and the answer passes on at once.
    const QPointer<FaxBinding> self(this);
    answerEndpoint_ = desktop_->createEndpoint(
        [self](std::uint32_t msg, std::uint32_t mp1, std::uint32_t) -> std::uint32_t {
            if (msg != kOffAnswerMsg)
                return 0;
            QMetaObject::invokeMethod(
                self.data(),
                [self, mp1] {
                    if (self)
                        self->handover_->answerSeen(mp1);
                },
                Qt::QueuedConnection);
            return 0;
        });
    handover_ = std::make_unique<FaxHandover>(FaxHandover::Parts{
        context_.fax, hook_, *desktop_, *sender_, *this, *this, context_.portEvent,
        [this] { return answerEndpoint_; },
        [this] { return ComDevicePath(context_, context_.ports[0].load().comNumber()); }});
}

FaxBinding::~FaxBinding() {
    handover_->destroyed();
    if (answerEndpoint_ != 0) {
        hook_.releaseHook(answerEndpoint_, kOffAnswerHookId, 0);
        desktop_->destroyEndpoint(answerEndpoint_);
    }
    sender_.reset();
    desktop_.reset();
    context_.hookLibrary = nullptr;
    SystemModuleLoader().freeModule(hook_.module);
}

void FaxBinding::portHandover(bool released, std::size_t portIndex, const std::string& device) {
    handover_->portHandover(released, {portIndex, device});
}

void FaxBinding::start(std::uint32_t id, std::uint32_t ms) {
    QTimer*& timer = timers_[id];
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, id] { handover_->timerFired(id); });
    }
    timer->start(static_cast<int>(id == kSwitchOnTimer ? switchOnDelay(ms) : ms));
}

void FaxBinding::stop(std::uint32_t id) {
    if (QTimer* timer = timers_[id])
        timer->stop();
}

bool FaxBinding::test(std::uint8_t bit) const {
    return context_.startFlags.test(startFlagOf(bit));
}

void FaxBinding::set(std::uint8_t bit) {
    context_.startFlags.set(startFlagOf(bit));
}

void FaxBinding::clear(std::uint8_t bit) {
    context_.startFlags.clear(startFlagOf(bit));
}

} // namespace orvel
