#pragma once

#include <QLabel>
#include <QPixmap>

namespace korvane {

// A picture scaled proportionally to fit its box (or to fill it, cropped at the far edges) and
// placed by the label's alignment; empty when nothing is loaded.
class TPictureBox : public QLabel {
    Q_OBJECT
public:
    explicit TPictureBox(QWidget* parent = nullptr);

    // Loads the file when it exists; otherwise the box stays empty. True when a picture was loaded.
    bool loadFile(const QString& path);
    void clearPicture();
    // Fill the whole box instead of fitting into it.
    void setFillBox(bool fill);
    bool hasPicture() const { return !FPicture.isNull(); }
    const QPixmap& picture() const { return FPicture; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showScaled();

    QPixmap FPicture;
    bool FFillBox = false;
};

} // namespace korvane
