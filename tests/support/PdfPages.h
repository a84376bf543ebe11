#pragma once

#include <QByteArray>
#include <QRegularExpression>

namespace korvane::test {

// The pages of a PDF file's contents, counted by their page objects ("/Type /Page", not the
// "/Type /Pages" of the page tree). Serves the files of Qt's PDF writer and of LibreOffice, which
// keep their objects uncompressed.
inline int pdfPageCount(const QByteArray& pdf) {
    static const QRegularExpression page(QStringLiteral(R"(/Type\s*/Page(?![a-zA-Z]))"));
    int pages = 0;
    for (auto match = page.globalMatch(QString::fromLatin1(pdf)); match.hasNext(); match.next())
        ++pages;
    return pages;
}

} // namespace korvane::test
