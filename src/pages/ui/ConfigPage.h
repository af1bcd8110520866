#pragma once
// The base of every notebook page that shows part of an image. The page writes each change
// straight into the image; it never listens for changes of the image. Instead it is told to
// refresh when it may be out of date, compares the bytes it shows with its snapshot and
// rebuilds its controls only on a difference. While its image is transferred it is disabled,
// shows the wait cursor and skips its refresh; the refresh after the transfer catches up.

#include "pages/PageRules.h"
#include "pages/ui/MainPage.h"

#include <QWidget>

#include <cstdint>
#include <span>
#include <vector>

namespace orvel {

struct AppContext;

class ConfigPage : public QWidget, public MainPage {
    Q_OBJECT

public:
    /// dependsOnSubscribers: the subscriber data depend on what the page edits, so it is also
    /// busy while they are transferred.
    ConfigPage(AppContext& context, int dialogId, PageImage image, bool dependsOnSubscribers);

    AppContext& context() const { return context_; }
    PageImage pageImage() const { return image_; }

    /// PG_REFRESH: applies the busy rule; then, unless busy and only when the image differs
    /// from the snapshot or was replaced as a whole since the last fill: snapshot, fill the
    /// controls, update their enabling.
    void refresh() override;
    /// PG_ENABLE: the whole page is enabled unless its image is busy.
    void updateEnabling() override;
    /// PG_SNAPSHOT when the page is left, so its own edits do not rebuild it on return.
    void leaving() override { takeSnapshot(); }

    /// The busy rule for this page now.
    virtual bool busy() const;
    /// PG_CHANGED.
    bool changed() const;
    /// PG_SNAPSHOT.
    void takeSnapshot();
    /// True from the page's making until its first fill has ended, and while it fills its
    /// controls: changes then are not written back.
    bool initialising() const;
    /// How often the controls were filled.
    int fillCount() const { return fills_; }

protected:
    /// The image bytes the page shows (everything its controls and their enabling depend on).
    virtual std::vector<std::uint8_t> shownBytes() const = 0;
    /// PG_FILL: sets every control from the image.
    virtual void fill() = 0;
    /// PG_UPDATE_ENABLING: enables, shows or hides controls by the image and the controls.
    virtual void updateControls() {}

    /// The page's image content; empty for a page without one.
    std::span<std::uint8_t> image() const;
    /// The generation of the page's data set (0 without one).
    std::uint32_t imageGeneration() const;
    /// PG_LAYOUT_CHANGED: a field that decides which pages exist was changed here; the page set
    /// is rebuilt once the current event is done.
    void layoutChanged();

    bool event(QEvent* event) override;

private:
    AppContext& context_;
    PageImage image_;
    bool dependsOnSubscribers_;
    PageSnapshot snapshot_;
    /// The data set's generation when the controls were last filled.
    std::uint32_t filledGeneration_ = 0;
    int fills_ = 0;
};

} // namespace orvel
