/*
 * Answers the program's questions with Qt's modal dialogs, each of which holds its caller until
 * the user closes it. The dialogs share FOwner as their parent; it is null before setOwner is
 * called and again once the owner is destroyed, and they then open without a parent.
 */
#include "WidgetPrompts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace korvane {

namespace {

// Without a default branch, a compiler can warn when a new icon is not handled here.
QMessageBox::Icon boxIcon(IPrompts::Icon icon) {
    switch (icon) {
    case IPrompts::Icon::Information:
        return QMessageBox::Information;
    case IPrompts::Icon::Warning:
        return QMessageBox::Warning;
    case IPrompts::Icon::Error:
        return QMessageBox::Critical;
    case IPrompts::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QString TWidgetPrompts::qtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Takes the parts in pairs and drops a last one without a partner: "A|*.a|B" gives "A (*.a)".
    // An empty filter splits into a single part, so the result is empty too.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters.append(QStringLiteral("%1 (%2)").arg(
            parts[i], QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '))));
    return filters.join(QStringLiteral(";;"));
}

void TWidgetPrompts::message(const QString& text, Icon icon) {
    QMessageBox box(boxIcon(icon), QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    FOwner);
    box.exec();
}

// Escape and the window's close button count as Cancel, so only a press of OK gives true.
bool TWidgetPrompts::confirm(const QString& text, Icon icon) {
    QMessageBox box(boxIcon(icon), QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok | QMessageBox::Cancel, FOwner);
    return box.exec() == QMessageBox::Ok;
}

// Gives an empty string when the user cancels, as do the other two file dialogs.
QString TWidgetPrompts::openFileName(const QString& filter) {
    return QFileDialog::getOpenFileName(FOwner, QString(), QString(), qtFilter(filter));
}

QString TWidgetPrompts::saveFileName(const QString& filter) {
    return QFileDialog::getSaveFileName(FOwner, QString(), QString(), qtFilter(filter));
}

// With ReadOnly, Qt's own dialog does not let the user create or rename folders.
QString TWidgetPrompts::folderName(const QString& title, const QString& initialFolder) {
    return QFileDialog::getExistingDirectory(FOwner, title, initialFolder,
                                             QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
}

void TWidgetPrompts::openDocument(const QString& pathOrUrl) {
    // An existing file is tried first, because in a URL the "#" of a name such as "report #1.xls"
    // would begin a fragment.
    const QUrl url = QFileInfo::exists(pathOrUrl) ? QUrl::fromLocalFile(pathOrUrl)
                                                  : QUrl::fromUserInput(pathOrUrl);
    QDesktopServices::openUrl(url);
}

void TWidgetPrompts::quit() {
    QCoreApplication::quit();
}

} // namespace korvane
