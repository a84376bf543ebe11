#pragma once

#include <QLabel>
#include <QPixmap>

namespace korvane {

// A picture scaled proportionally to fit its box and centred in it; empty when nothing is loaded.
class TPictureBox : public QLabel {
    Q_OBJECT
public:
    explicit TPictureBox(QWidget* parent = nullptr);

    // Loads the file when it exists; otherwise the box stays empty. True when a picture was loaded.
    bool loadFile(const QString& path);
    void clearPicture();
    bool hasPicture() const { return !FPicture.isNull(); }
    const QPixmap& picture() const { return FPicture; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showScaled();

    QPixmap FPicture;
};

} // namespace korvane
