#pragma once
// Fonts of the framework: the faces the program names ("Helv", "Tms Rmn" and their bold and
// italic cuts) mapped onto families a Debian desktop installs, and the logical fonts printing
// selects by number.

#include <QFont>
#include <QSize>
#include <QString>

#include <array>
#include <optional>
#include <string>

class QPainter;

namespace orvel {

/// The faces of the logical print fonts 1 to 8, in that order.
inline constexpr std::array<const char*, 8> kPrintFontFaces = {
    "Helv",    "Helv Bold",    "Helv Italic",    "Helv Bold Italic",
    "Tms Rmn", "Tms Rmn Bold", "Tms Rmn Italic", "Tms Rmn Bold Italic"};

/// An installed family for a face's family name: "Helv" is a sans-serif, "Tms Rmn" a serif
/// family; other names stand for themselves. Empty when none of the candidates is installed.
QString RyInstalledFamily(const QString& family);

/// The font of a "<face>" at points: a trailing " Bold" and " Italic" of the face set weight and
/// slant, the rest names the family (mapped as above).
QFont RyFontForFace(const std::string& face, int points);
/// The face of a font as the program names it: its family with " Bold" and " Italic".
std::string RyFaceOfFont(const QFont& font);
/// The size of a font in whole points, also for a font given in pixels.
int RyFontPoints(const QFont& font);

/// The logical fonts of a painter: 0 is the default font, 1 to 8 the print fonts.
struct RyPrintFonts {
    std::array<std::optional<QFont>, kPrintFontFaces.size() + 1> fonts;
};

/// Makes logical fonts 1 to 8 of the print faces that are installed; the number made.
int RyCreatePrintFonts(RyPrintFonts& fonts);

// Results of RySetCharSet.
inline constexpr int RY_CHARSET_FAILED = 0;
inline constexpr int RY_CHARSET_SET = 1;
inline constexpr int RY_CHARSET_DEFAULT = 2;

/// Selects logical font lcid into the painter, else the default font: RY_CHARSET_SET,
/// RY_CHARSET_DEFAULT, or RY_CHARSET_FAILED when the painter is not painting.
int RySetCharSet(QPainter& painter, const RyPrintFonts& fonts, int lcid);
/// A square character box of points × points: the painter's font at that size, unstretched.
bool RySetCharBox(QPainter& painter, int points);
/// The size of the first length characters of text in the painter's font; false when the
/// painter is not painting or length does not lie within text.
bool RyTextExtent(const QPainter& painter, const QString& text, int length, QSize& size);

} // namespace orvel
