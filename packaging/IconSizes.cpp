// Makes the program's icon in the sizes of the desktop's icon theme, at build time, from the one
// icon the program itself shows: orvel-icon-sizes SOURCE.png OUTDIR SIZE... writes
// OUTDIR/<n>x<n>/apps/orvel.png for every size n.

#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: orvel-icon-sizes SOURCE.png OUTDIR SIZE...\n");
        return 2;
    }
    const QImage source(QString::fromLocal8Bit(argv[1]));
    if (source.isNull()) {
        std::fprintf(stderr, "orvel-icon-sizes: %s is no readable image\n", argv[1]);
        return 1;
    }
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        char* end = nullptr;
        const long size = std::strtol(argv[i], &end, 10);
        if (*end != '\0' || size < 8 || size > 1024) {
            std::fprintf(stderr, "orvel-icon-sizes: %s is no icon size\n", argv[i]);
            return 2;
        }
        const int n = static_cast<int>(size);
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(outDir).arg(n);
        const QImage scaled =
            source.size() == QSize(n, n)
                ? source
                : source.scaled(n, n, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!QDir().mkpath(dir) || !scaled.save(dir + QStringLiteral("/orvel.png"), "PNG")) {
            std::fprintf(stderr, "orvel-icon-sizes: cannot write %s/orvel.png\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
