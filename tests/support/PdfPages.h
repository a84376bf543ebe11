#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QXmlStreamReader>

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

// The text of each page of a PDF file, as poppler's pdftotext reads it; nothing where pdftotext is
// not installed.
inline QStringList pdfPageTexts(const QString& fileName) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return {};
    QProcess process;
    process.start(tool, {QStringLiteral("-layout"), fileName, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {QStringLiteral("pdftotext failed: ") + process.readAllStandardError()};
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The text of each page of a PDF file as Ghostscript's txtwrite device reads it; nothing where
// Ghostscript is not installed.
inline QStringList pdfGhostscriptTexts(const QString& fileName) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("gs"));
    if (tool.isEmpty())
        return {};
    QProcess process;
    process.start(tool,
                  {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                   QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=txtwrite"),
                   QStringLiteral("-sOutputFile=-"), fileName});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {QStringLiteral("gs failed: ") + process.readAllStandardError()};
    return {QString::fromUtf8(process.readAllStandardOutput())};
}

// A word of a PDF page where pdftotext finds it, in points from the page's top-left corner.
struct PdfWord {
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    double height() const { return yMax - yMin; }
};

// The words of each page of a PDF file with their boxes (pdftotext -bbox); nothing where
// pdftotext is not installed.
inline QList<QList<PdfWord>> pdfPageWords(const QString& fileName) {
    QList<QList<PdfWord>> pages;
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return pages;
    QProcess process;
    process.start(tool, {QStringLiteral("-bbox"), fileName, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return pages;
    QXmlStreamReader xml(process.readAllStandardOutput());
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("page")) {
            pages.append(QList<PdfWord>());
        } else if (xml.name() == QLatin1String("word") && !pages.isEmpty()) {
            const auto a = xml.attributes();
            PdfWord word;
            word.xMin = a.value(QLatin1String("xMin")).toDouble();
            word.yMin = a.value(QLatin1String("yMin")).toDouble();
            word.xMax = a.value(QLatin1String("xMax")).toDouble();
            word.yMax = a.value(QLatin1String("yMax")).toDouble();
            word.text = xml.readElementText();
            pages.last().append(word);
        }
    }
    return pages;
}

// Renders every page of a PDF file as a PNG picture at the resolution given (pdftoppm) into the
// folder; returns the pictures' paths in page order, or nothing where poppler is not installed.
inline QStringList pdfPagePictures(const QString& fileName, const QString& folder, int dpi = 200) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (tool.isEmpty())
        return {};
    QProcess process;
    const QString prefix = folder + QStringLiteral("/page");
    process.start(tool, {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                         fileName, prefix});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return {};
    QStringList pictures;
    for (int page = 1;; ++page) {
        QString found;
        for (int digits = 1; digits <= 4 && found.isEmpty(); ++digits) {
            const QString name =
                QStringLiteral("%1-%2.png").arg(prefix).arg(page, digits, 10, QLatin1Char('0'));
            if (QFile::exists(name))
                found = name;
        }
        if (found.isEmpty())
            return pictures;
        pictures << found;
    }
}

// The texts of the codes of one symbology ("qrcode", "code128") that zbarimg reads on a picture,
// in its order; nothing where zbar-tools is not installed. Each text ends where the next begins:
// with its first line given, texts of several lines are told apart by it, otherwise a text is a
// line. (zbarimg's own XML form mangles the bytes of UTF-8 texts, so its raw form is read.)
inline QStringList decodeCodes(const QString& picture, const QString& symbology,
                               const QString& firstLine = QString()) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (tool.isEmpty())
        return {};
    QProcess process;
    process.start(tool, {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sdisable"),
                         QStringLiteral("-S%1.enable").arg(symbology), picture});
    if (!process.waitForFinished(60000))
        return {};
    QString out = QString::fromUtf8(process.readAllStandardOutput());
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    if (out.isEmpty())
        return {};
    if (firstLine.isEmpty())
        return out.split(QLatin1Char('\n'));
    QStringList texts = out.split(QLatin1Char('\n') + firstLine);
    for (qsizetype i = 1; i < texts.size(); ++i)
        texts[i].prepend(firstLine);
    return texts;
}

} // namespace korvane::test
