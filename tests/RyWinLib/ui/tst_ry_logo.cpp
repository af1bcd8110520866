#include "RyWinLib/ui/RyLogo.h"

#include <QDir>
#include <QTest>

using namespace orvel;

namespace {

/// Whether a pixel shows the letters' face colour.
bool face(const QColor& c) {
    return std::abs(c.red() - 20) < 20 && std::abs(c.green() - 96) < 20 &&
           std::abs(c.blue() - 180) < 20;
}

/// How many pixels of the columns from..to show the face colour.
int facePixels(const QImage& image, int from, int to) {
    int count = 0;
    for (int x = from; x < to; ++x) {
        for (int y = 0; y < image.height(); ++y)
            count += face(image.pixelColor(x, y)) ? 1 : 0;
    }
    return count;
}

int facePixels(const QImage& image) {
    return facePixels(image, 0, image.width());
}

/// The mean column of the face-coloured pixels.
double faceCentre(const QImage& image) {
    double sum = 0;
    int count = 0;
    for (int x = 0; x < image.width(); ++x) {
        const int column = facePixels(image, x, x + 1);
        sum += static_cast<double>(x) * column;
        count += column;
    }
    return count ? sum / count : 0;
}

} // namespace

class RyLogoTest : public QObject {
    Q_OBJECT

private slots:
    void markTurnsWhileShown() {
        RyLogo logo;
        logo.resize(logo.sizeHint());
        QVERIFY(!logo.turning());
        logo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&logo));
        QVERIFY(logo.turning());
        QTRY_VERIFY_WITH_TIMEOUT(logo.frameIndex() >= 3, 3000);
        QCOMPARE(logo.angle(), logo.frameIndex() * RyLogo::kDegreesPerFrame);
        // Every frame of a full turn is drawn once, beforehand.
        QCOMPARE(logo.framesDrawn(), 36);
        logo.hide();
        QVERIFY(!logo.turning());
        const int stopped = logo.frameIndex();
        QCoreApplication::processEvents();
        QCOMPARE(logo.frameIndex(), stopped);
    }

    void turningNarrowsTheFaceAndShowsTheDepth() {
        RyLogo logo;
        logo.resize(logo.sizeHint());
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        for (const int degrees : {0, 30, 60, 90, 180}) {
            QVERIFY(logo.drawFrame(degrees).save(
                dir + QStringLiteral("/logo_%1.png").arg(degrees, 3, 10, QLatin1Char('0')), "PNG"));
        }

        const QImage front = logo.drawFrame(0).toImage();
        const QImage turned = logo.drawFrame(60).toImage();
        const QImage edgeOn = logo.drawFrame(90).toImage();
        const QImage back = logo.drawFrame(180).toImage();
        // Face on, the letters show their full width; turned, the face narrows; edge on, it is
        // all but gone and the depth is what remains.
        QVERIFY(facePixels(front) > 400);
        QVERIFY(facePixels(turned) < facePixels(front) * 3 / 4);
        QVERIFY(facePixels(edgeOn) < facePixels(front) / 5);
        QVERIFY(edgeOn != back);
        // From behind, the pair is mirrored about the middle.
        const double middle = (front.width() - 1) / 2.0;
        QVERIFY(std::abs((faceCentre(front) - middle) + (faceCentre(back) - middle)) < 2.0);
        QVERIFY(std::abs(faceCentre(front) - middle) > 2.0);
    }
};

QTEST_MAIN(RyLogoTest)
#include "tst_ry_logo.moc"
