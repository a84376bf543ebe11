#pragma once

#include <QApplication>
#include <QFont>
#include <QObject>
#include <QString>

namespace korvane {

// Gives a widget (or action, or menu) the name that the window's code and its tests find it by,
// and hands it back, so that creating and naming stay one expression.
template <class W> W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The windows' Tahoma; where the machine has none, DejaVu Sans, which the program's package
// brings, whatever other fonts the desktop prefers for a missing family (Noto's wider faces
// would cut the windows' captions).
inline QFont TahomaFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    return font;
}

// The windows' Tahoma at a pixel size.
inline QFont TahomaFont(int pixelSize, bool bold = false) {
    QFont font = TahomaFont();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The hourglass for the length of one command, restored on every path.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace korvane
