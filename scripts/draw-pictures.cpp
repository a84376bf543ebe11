// Draws the program's own pictures: the main window's banner, the splash picture and the icon.
// Built and run by scripts/draw-pictures; the pictures are committed under resources/.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor Teal(18, 78, 96);
const QColor TealLight(40, 130, 150);
const QColor Wood(176, 132, 82);
const QColor WoodDark(124, 88, 50);

// A pallet with a stack of sheets in several colours, drawn in a box of the given width whose
// bottom-left corner is at origin.
void drawStack(QPainter& p, QPointF origin, double width) {
    // y grows downwards, so the parts are placed by subtracting from origin. At width 120 the
    // pallet with its deck is about 12.5 high and the eight sheets add 43.2. The height is 0.464
    // of the width, which is the room a caller must leave above origin.
    const double palletHeight = width * 0.08;
    const double block = width * 0.12;
    p.setPen(Qt::NoPen);
    p.setBrush(Wood);
    p.drawRect(QRectF(origin.x(), origin.y() - palletHeight * 0.35, width, palletHeight * 0.35));
    p.setBrush(WoodDark);
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(origin.x() + i * (width - block) / 2, origin.y() - palletHeight, block,
                          palletHeight * 0.65));
    p.setBrush(Wood);
    p.drawRect(QRectF(origin.x(), origin.y() - palletHeight - palletHeight * 0.3, width,
                      palletHeight * 0.3));
    // Listed from the bottom sheet up, since top moves up by one sheet before each is drawn.
    const QList<QColor> sheets = {
        QColor(62, 67, 71),  QColor(62, 67, 71),  QColor(236, 236, 231), QColor(236, 236, 231),
        QColor(120, 31, 25), QColor(40, 114, 51), QColor(120, 126, 130), QColor(120, 126, 130)};
    double top = origin.y() - palletHeight * 1.3;
    const double sheet = width * 0.045;
    for (int i = 0; i < sheets.size(); ++i) {
        // Insets repeat as 0, 1 and 2 percent of the width and are taken from both sides, so the
        // edges look uneven but the stack stays centred.
        const double inset = (i % 3) * width * 0.01;
        top -= sheet;
        p.setBrush(sheets[i]);
        // The faint outline keeps neighbours of the same colour apart.
        p.setPen(QPen(QColor(0, 0, 0, 60), 1));
        p.drawRect(QRectF(origin.x() + inset, top, width - 2 * inset, sheet));
    }
}

QFont font(int pixelSize, bool bold) {
    QFont f(QStringLiteral("DejaVu Sans"));
    // Sized in pixels, so the texts fit the fixed coordinates of the pictures whatever the screen
    // resolution.
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

QImage banner() {
    QImage image(1358, 120, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, image.width(), 0);
    background.setColorAt(0, Teal);
    background.setColorAt(1, TealLight);
    // Covers the whole image, whose memory starts out undefined.
    p.fillRect(image.rect(), background);
    drawStack(p, QPointF(28, 108), 120);
    p.setPen(Qt::white);
    p.setFont(font(40, true));
    p.drawText(QPointF(180, 62), QStringLiteral("KORVANE"));
    p.setFont(font(18, false));
    p.drawText(QPointF(182, 94), QStringLiteral("Раскладка фиброцементных плит по поддонам"));
    p.setPen(QPen(QColor(255, 255, 255, 50), 2));
    // Gives 17 slanted lines starting from x = 760 to 1336; the last two run past the right edge
    // and are clipped there.
    for (int x = 760; x < image.width(); x += 36)
        p.drawLine(x, 120, x + 60, 0);
    return image;
}

QImage splash() {
    QImage image(970, 548, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath band;
    band.moveTo(0, 380);
    // The control points keep this upper edge between y = 330 and 440, so a gradient starting at
    // 330 takes in the whole curve.
    band.cubicTo(300, 330, 640, 440, 970, 360);
    band.lineTo(970, 548);
    band.lineTo(0, 548);
    band.closeSubpath();
    QLinearGradient background(0, 330, 0, 548);
    background.setColorAt(0, TealLight);
    background.setColorAt(1, Teal);
    p.fillPath(band, background);
    drawStack(p, QPointF(560, 430), 330);
    p.setPen(Teal);
    p.setFont(font(72, true));
    p.drawText(QPointF(60, 170), QStringLiteral("Tessaro"));
    p.setFont(font(26, false));
    p.setPen(QColor(70, 80, 86));
    p.drawText(QPointF(64, 220), QStringLiteral("Korvane 1.0"));
    p.setFont(font(20, false));
    p.drawText(QPointF(64, 270), QStringLiteral("Загрузка заявок, расчёт поддонов"));
    p.drawText(QPointF(64, 300), QStringLiteral("и печать раскладок"));
    p.setPen(Qt::white);
    p.setFont(font(16, false));
    p.drawText(QPointF(64, 500), QStringLiteral("© Korvane"));
    return image;
}

QImage icon() {
    QImage image(64, 64, QImage::Format_ARGB32);
    // Clears the undefined pixels and leaves the corners outside the rounded square see-through.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Teal);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(1, 1, 62, 62), 12, 12);
    drawStack(p, QPointF(10, 54), 44);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    // Has to be set before the application object, which picks its platform when it is
    // constructed; offscreen lets it run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    // The chain stops at the first picture that cannot be saved; the later ones are then neither
    // drawn nor written, and the exit code is 1.
    const bool ok = banner().save(out.filePath(QStringLiteral("korvane_banner.jpg")), "JPG", 92) &&
                    splash().save(out.filePath(QStringLiteral("korvane_splash.png"))) &&
                    icon().save(out.filePath(QStringLiteral("korvane_icon.png")));
    return ok ? 0 : 1;
}
