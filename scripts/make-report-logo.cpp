// Draws the logo of the pallet layout report: a stack of sheets on a pallet beside the name.
// The report sizes the picture by resources/C.bmp and shows resources/C.png, so both files are
// written from the same image. Built and run by scripts/make-report-logo.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-report-logo RESOURCES_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QImage image(144, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    // 96 dpi: the pixels are the size the picture gets in the sheet.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QPainterPath band;
    band.addRoundedRect(QRectF(1, 1, 142, 46), 6, 6);
    p.fillPath(band, QColor(0x1f, 0x3a, 0x5f));

    // Pallet: a deck board on three blocks.
    const QColor wood(0xc8, 0x93, 0x5a);
    p.fillRect(QRectF(7, 35, 34, 3), wood);
    for (int x : {8, 22, 36})
        p.fillRect(QRectF(x, 38, 4, 4), wood);
    // Sheets stacked on the pallet, each a little offset.
    const QColor sheets[] = {QColor(0xd9, 0xdd, 0xe2), QColor(0xb8, 0xc0, 0xc8),
                             QColor(0x9a, 0xa5, 0xb1), QColor(0xe8, 0xeb, 0xee)};
    for (int i = 0; i < 4; ++i)
        p.fillRect(QRectF(8 + (i % 2), 29 - i * 6, 32, 5), sheets[i]);

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(46, 6, 94, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("KORVANE"));
    font.setPixelSize(9);
    font.setBold(false);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    p.setFont(font);
    p.setPen(QColor(0xc8, 0xd3, 0xe0));
    p.drawText(QRectF(46, 27, 94, 14), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8("фиброцемент"));
    p.end();

    const bool ok =
        image.save(folder + QStringLiteral("/C.png"), "PNG") &&
        image.convertToFormat(QImage::Format_RGB888).save(folder + QStringLiteral("/C.bmp"), "BMP");
    return ok ? 0 : 1;
}
