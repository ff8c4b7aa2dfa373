// Takes a picture of the whole screen of the display it runs on.
//
//   bdk_screengrab OUT.png [--crop X,Y,W,H]
//
// saves the screen (QScreen::grabWindow(0)) as a PNG, or the part of it
// inside the rectangle (a window's place on the screen).
//
// It prints the picture's size and its number of distinct colours, and fails
// (exit code 2) when the picture is blank: one colour covering nearly all of
// it, or fewer than 16 colours in all.

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    QRect crop;
    if (args.size() == 4 && args[2] == QLatin1String("--crop")) {
        const QStringList n = args[3].split(u',');
        if (n.size() == 4)
            crop = QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt());
    }
    if (args.size() != 2 && crop.isEmpty()) {
        err << "usage: bdk_screengrab OUT.png [--crop X,Y,W,H]\n";
        return 1;
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        err << "no screen\n";
        return 1;
    }
    QImage image = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    if (!crop.isEmpty())
        image = image.copy(crop.intersected(image.rect()));
    if (image.isNull() || !image.save(args[1], "PNG")) {
        err << "cannot grab the screen into " << args[1] << "\n";
        return 1;
    }
    QHash<QRgb, qint64> colours;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ++colours[line[x]];
    }
    qint64 most = 0;
    for (qint64 n : colours)
        most = std::max(most, n);
    const qint64 pixels = qint64(image.width()) * image.height();
    QTextStream(stdout) << image.width() << "x" << image.height() << " colours " << colours.size() << " top share "
                        << (pixels ? 100 * most / pixels : 100) << "%\n";
    if (colours.size() < 16 || most * 100 > pixels * 97) {
        err << "the picture is blank\n";
        return 2;
    }
    return 0;
}
