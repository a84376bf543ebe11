/*
 * Keeps the loaded picture at full size and shows a scaled copy of it, made anew at a load, a
 * clear, a change of mode or a resize.
 */
#include "PictureBox.h"

#include <QFileInfo>

namespace korvane {

TPictureBox::TPictureBox(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    setMinimumSize(1, 1);
    // The box takes its size from the layout alone; with the label's usual policy a shown pixmap
    // would ask for its own size.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

bool TPictureBox::loadFile(const QString& path) {
    FPicture = QFileInfo(path).isFile() ? QPixmap(path) : QPixmap();
    showScaled();
    return hasPicture();
}

void TPictureBox::clearPicture() {
    FPicture = QPixmap();
    showScaled();
}

void TPictureBox::setFillBox(bool fill) {
    FFillBox = fill;
    showScaled();
}

void TPictureBox::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    showScaled();
}

void TPictureBox::showScaled() {
    if (FPicture.isNull()) {
        clear();
        return;
    }
    setPixmap(FPicture.scaled(size(),
                              FFillBox ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio,
                              Qt::SmoothTransformation));
}

} // namespace korvane
