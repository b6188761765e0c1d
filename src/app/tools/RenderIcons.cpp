// Build step: the application icon's PNG sizes for the desktop's icon theme, drawn from its one
// drawing: <folder>/<n>x<n>/apps/zorvika-davurod.png for each size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

// Exits with 2 for a wrong argument count and with 1 when the drawing cannot be read or a folder
// or image cannot be written; sizes saved before a failure stay on disk.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: zr-render-icons <drawing.svg> <folder>\n", stderr);
        return 2;
    }
    // Set before the application object exists, because Qt chooses its platform plugin while
    // constructing it; offscreen needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication application(argc, argv);
    QSvgRenderer drawing(QString::fromLocal8Bit(argv[1]));
    if (!drawing.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    for (const int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        // Both markers take the one argument: 48 gives 48x48/apps.
        const QString place = QStringLiteral("%1x%1/apps").arg(size);
        if (!folder.mkpath(place)) return 1;
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        drawing.render(&painter, QRectF(0, 0, size, size));
        // Painting must end before the image is saved.
        painter.end();
        if (!image.save(folder.filePath(place + QStringLiteral("/zorvika-davurod.png")))) return 1;
    }
    return 0;
}
