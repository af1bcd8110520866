#pragma once
// The program's mark: the letters R and Y, the Y smaller, in a serif outline font, turning
// about the vertical axis with depth in a framed, shaded box. The frames are drawn once for the
// window's size and then shown in turn.

#include <QBasicTimer>
#include <QPixmap>
#include <QWidget>

#include <vector>

namespace orvel {

class RyLogo : public QWidget {
    Q_OBJECT

public:
    /// Degrees the mark turns from one frame to the next.
    static constexpr int kDegreesPerFrame = 10;
    static constexpr int kFrameCount = 360 / kDegreesPerFrame;
    /// Milliseconds from one frame to the next.
    static constexpr int kFrameMs = 35;

    explicit RyLogo(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    /// The frame shown now and its angle in degrees.
    int frameIndex() const { return frame_; }
    int angle() const { return frame_ * kDegreesPerFrame; }
    /// Whether the mark turns now (while the logo is shown).
    bool turning() const { return timer_.isActive(); }
    /// How many frames are drawn and kept for the present size.
    int framesDrawn() const { return static_cast<int>(frames_.size()); }
    /// The picture of one angle at the logo's size, drawn afresh.
    QPixmap drawFrame(int degrees) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void drawFrames();

    std::vector<QPixmap> frames_;
    QBasicTimer timer_;
    int frame_ = 0;
};

} // namespace orvel
