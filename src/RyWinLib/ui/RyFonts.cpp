/*
 * Turns face names into fonts and back, and selects fonts and measures text on a painter. A face
 * is taken apart from its end into cuts and family, and the family is then mapped onto an
 * installed one. The print fonts are built the same way into a table whose slots may stay empty,
 * so the table has to be filled before fonts are selected from it by number. Measuring uses the
 * font the painter holds at that moment, so font and size must be set first.
 */
#include "RyWinLib/ui/RyFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>
#include <string_view>

namespace orvel {
namespace {

// The leading space belongs to the suffix: the family is left without a trailing blank, and a name
// like "SemiBold" is not cut.
constexpr std::string_view kBold = " Bold";
constexpr std::string_view kItalic = " Italic";

// Families of the Debian font packages the program asks for, the preferred one first.
const char* const kSansFamilies[] = {"DejaVu Sans", "Liberation Sans", "FreeSans"};
const char* const kSerifFamilies[] = {"DejaVu Serif", "Liberation Serif", "FreeSerif"};

bool stripSuffix(std::string& face, std::string_view suffix) {
    // A face that is nothing but the suffix is kept, so the family never becomes empty.
    if (face.size() <= suffix.size() || !face.ends_with(suffix))
        return false;
    face.resize(face.size() - suffix.size());
    return true;
}

template <std::size_t N>
QString firstInstalled(const char* const (&candidates)[N]) {
    for (const char* family : candidates) {
        if (QFontDatabase::hasFamily(QString::fromLatin1(family)))
            return QString::fromLatin1(family);
    }
    return {};
}

} // namespace

QString RyInstalledFamily(const QString& family) {
    if (family == QLatin1String("Helv"))
        return firstInstalled(kSansFamilies);
    if (family == QLatin1String("Tms Rmn"))
        return firstInstalled(kSerifFamilies);
    return QFontDatabase::hasFamily(family) ? family : QString();
}

QFont RyFontForFace(const std::string& face, int points) {
    std::string family = face;
    // The cuts come last and italic after bold: "Tms Rmn Bold Italic".
    const bool italic = stripSuffix(family, kItalic);
    // "Helv Bold Italic" is "Helv Bold" by now and becomes "Helv"; tested before italic, bold
    // would not be at the end and would be missed.
    const bool bold = stripSuffix(family, kBold);
    const QString name = QString::fromStdString(family);
    const QString installed = RyInstalledFamily(name);
    // A family that is not installed is still passed on by name, and Qt picks a substitute.
    QFont font(installed.isEmpty() ? name : installed);
    if (points > 0)
        font.setPointSize(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// Gives the mapped family, not the name first asked for: "Helv Bold" may come back as "DejaVu Sans
// Bold".
std::string RyFaceOfFont(const QFont& font) {
    std::string face = font.family().toStdString();
    if (font.bold())
        face += kBold;
    if (font.italic())
        face += kItalic;
    return face;
}

int RyFontPoints(const QFont& font) {
    // Qt reports -1 for a font sized in pixels; QFontInfo then works out the points.
    if (font.pointSizeF() > 0)
        return static_cast<int>(std::lround(font.pointSizeF()));
    return static_cast<int>(std::lround(QFontInfo(font).pointSizeF()));
}

int RyCreatePrintFonts(RyPrintFonts& fonts) {
    int made = 0;
    for (std::size_t i = 0; i < kPrintFontFaces.size(); ++i) {
        std::string family = kPrintFontFaces[i];
        stripSuffix(family, kItalic);
        stripSuffix(family, kBold);
        // Checked here because RyFontForFace returns a font even for a missing family. The slot is
        // cleared so that a refilled table keeps no old font.
        if (RyInstalledFamily(QString::fromStdString(family)).isEmpty()) {
            fonts.fonts[i + 1].reset();
            continue;
        }
        fonts.fonts[i + 1] = RyFontForFace(kPrintFontFaces[i], 0);
        ++made;
    }
    return made;
}

int RySetCharSet(QPainter& painter, const RyPrintFonts& fonts, int lcid) {
    if (!painter.isActive())
        return RY_CHARSET_FAILED;
    if (lcid > 0 && static_cast<std::size_t>(lcid) < fonts.fonts.size() && fonts.fonts[lcid]) {
        // The size chosen so far stays: the character box is set on its own.
        QFont font = *fonts.fonts[lcid];
        // setPointSizeF needs a positive size, which a painter font given in pixels does not
        // report.
        font.setPointSizeF(painter.font().pointSizeF() > 0
                               ? painter.font().pointSizeF()
                               : QFontInfo(painter.font()).pointSizeF());
        painter.setFont(font);
        return RY_CHARSET_SET;
    }
    painter.setFont(fonts.fonts[0] ? *fonts.fonts[0] : QFont());
    // Asking for 0 means the default font, so that counts as set; 9, -1 or an empty slot falls
    // back to it and reports RY_CHARSET_DEFAULT.
    return lcid == 0 ? RY_CHARSET_SET : RY_CHARSET_DEFAULT;
}

bool RySetCharBox(QPainter& painter, int points) {
    if (!painter.isActive() || points <= 0)
        return false;
    QFont font = painter.font();
    font.setPointSize(points);
    font.setStretch(QFont::Unstretched);
    painter.setFont(font);
    return true;
}

bool RyTextExtent(const QPainter& painter, const QString& text, int length, QSize& size) {
    if (!painter.isActive() || length < 0 || length > text.size())
        return false;
    // Measured for the painter's device, since pixels depend on its resolution: 12 points are 16
    // pixels at 96 dpi but 100 at 600 dpi.
    const QFontMetrics metrics(painter.font(), painter.device());
    // The height is that of the font, whatever the text, so length 0 gives width 0 at full height.
    size = QSize(metrics.horizontalAdvance(text.left(length)), metrics.height());
    return true;
}

} // namespace orvel
