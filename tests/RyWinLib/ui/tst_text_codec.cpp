/*
 * Checks the conversion between code page 850 bytes and QString. One table of byte and text pairs
 * is run in both directions, so each row must survive the way there and back. Characters the code
 * page lacks are tested towards bytes only, where a replacement character takes their place.
 */
#include "RyWinLib/ui/TextCodec.h"

#include <QTest>

#include <string>

using orvel::fromCp850;
using orvel::toCp850;

class TextCodecTest : public QObject {
    Q_OBJECT

private slots:
    void bothWays_data() {
        QTest::addColumn<QByteArray>("cp850");
        QTest::addColumn<QString>("text");
        QTest::newRow("umlauts") << QByteArray("\x84\x94\x81\x8E\x99\x9A")
                                 << QStringLiteral("äöüÄÖÜ");
        // The literal is split because "e" is a hexadecimal digit and would otherwise be read as
        // part of the \xE1 escape.
        QTest::newRow("sharp s") << QByteArray("Stra\xE1"
                                               "e 5")
                                 << QStringLiteral("Straße 5");
        QTest::newRow("symbols") << QByteArray("\xF5 3 \xF8 \x9C") << QStringLiteral("§ 3 ° £");
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void bothWays() {
        QFETCH(QByteArray, cp850);
        QFETCH(QString, text);
        const std::string bytes(cp850.constData(), static_cast<std::size_t>(cp850.size()));
        QCOMPARE(fromCp850(bytes), text);
        QCOMPARE(toCp850(text), bytes);
    }

    void unmappableBecomesReplacement() {
        QCOMPARE(toCp850(QStringLiteral("5 € für")), std::string("5 ? f\x81r"));
        QCOMPARE(toCp850(QStringLiteral("Ω"), '_'), std::string("_"));
        // A character outside the BMP is one replacement, not one per surrogate.
        QCOMPARE(toCp850(QString::fromUtf8("a😀b")), std::string("a?b"));
        // Half a surrogate pair is still one replacement, and the character after it is kept.
        const QChar loneSurrogate(static_cast<char16_t>(0xD800));
        QCOMPARE(toCp850(QString(loneSurrogate) + QLatin1Char('x')), std::string("?x"));
    }
};

QTEST_GUILESS_MAIN(TextCodecTest)
#include "tst_text_codec.moc"
