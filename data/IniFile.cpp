/*
 * Reads and rewrites a settings file as a list of lines. Nothing is cached: hasKey, readString and
 * writeString each load the file afresh, and writeString puts the whole text back through save().
 * A lookup first finds the line range of the section with sectionBody, then tests the lines in it
 * with isKeyLine.
 */
#include "IniFile.h"

#include "Errors.h"
#include "OffLimitsFiles.h"
#include "RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <optional>

namespace korvane {

namespace {

// "[ Main ]" gives "Main". "[]" gives an empty name rather than nullopt, so it still ends the
// section before it.
std::optional<QString> sectionName(const QString& line) {
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']')))
        return trimmed.mid(1, trimmed.size() - 2).trimmed();
    return std::nullopt;
}

// The first equals sign splits the line, so "a=b=c" has the key "a" and the value "b=c". A line
// starting with a semicolon is a comment and matches no key.
bool isKeyLine(const QString& line, const QString& key, QString* value = nullptr) {
    const int equals = line.indexOf(QLatin1Char('='));
    if (equals < 0 || line.trimmed().startsWith(QLatin1Char(';')))
        return false;
    if (line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) != 0)
        return false;
    if (value) {
        QString text = line.mid(equals + 1).trimmed();
        // One matching pair of quotes is taken off, which lets a value keep blanks at its ends.
        // The size test stops a lone quote from counting as both the opening and the closing one.
        if (text.size() >= 2 &&
            ((text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))) ||
             (text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\'')))))
            text = text.mid(1, text.size() - 2);
        *value = text;
    }
    return true;
}

// Index range [begin, end) of a section's body; begin = -1 when the section is absent.
std::pair<int, int> sectionBody(const QStringList& lines, const QString& section) {
    // When a section name occurs twice, the first body alone is searched and written. A header
    // with nothing below it gives an empty range, not -1.
    for (int i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines[i]);
        if (!name || name->compare(section, Qt::CaseInsensitive) != 0)
            continue;
        int end = i + 1;
        while (end < lines.size() && !sectionName(lines[end]))
            ++end;
        return {i + 1, end};
    }
    return {-1, -1};
}

} // namespace

bool TIniFile::exists() const {
    const QFileInfo info(FPath);
    // A folder, FIFO or device in the settings file's place is named as such, at once.
    if (info.exists() && !info.isFile())
        throw EFileError(
            EFileError::Kind::NotRegular,
            QStringLiteral("Файл настроек «%1» не является обычным файлом").arg(FPath));
    return info.exists();
}

TIniFile::Lines TIniFile::load() const {
    Lines content{{}, QStringLiteral("\r\n")};
    QByteArray bytes;
    try {
        bytes = ReadRegularFile(FPath, MaxBytes);
    } catch (const EFileError& e) {
        // A file that cannot be opened counts as one without lines, so lookups return their
        // default. Errors of other kinds are passed on, and a writeString that meets one stops
        // before save.
        if (e.kind() != EFileError::Kind::CannotOpen)
            throw;
        return content;
    }
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // The style has to be detected before the replacements below. A single CR LF is enough to
    // choose CR LF, so a file with mixed line ends becomes uniform at the next save.
    if (!text.isEmpty() && !text.contains(QLatin1String("\r\n")) &&
        text.contains(QLatin1Char('\n')))
        content.lineEnd = QStringLiteral("\n");
    // CR LF goes first; replacing the lone CR before it would turn each CR LF into two line ends.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    content.lines = text.split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and an empty string. The last is dropped because save ends
    // every line itself, and each write would otherwise add a blank line.
    if (!content.lines.isEmpty() && content.lines.last().isEmpty())
        content.lines.removeLast();
    return content;
}

void TIniFile::save(const Lines& content) const {
    RefuseOffLimits(FPath);
    QSaveFile file(FPath);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(
            QStringLiteral("Не удалось записать файл %1: %2").arg(FPath, file.errorString()));
    QString text;
    for (const QString& line : content.lines)
        text += line + content.lineEnd;
    // A failed write needs no test here: QSaveFile remembers it, and commit then returns false and
    // leaves the old file in place.
    file.write(text.toUtf8());
    if (!file.commit())
        throw Exception(
            QStringLiteral("Не удалось записать файл %1: %2").arg(FPath, file.errorString()));
}

bool TIniFile::hasKey(const QString& section, const QString& key) const {
    const Lines content = load();
    const auto [begin, end] = sectionBody(content.lines, section);
    for (int i = begin; begin >= 0 && i < end; ++i) {
        if (isKeyLine(content.lines[i], key))
            return true;
    }
    return false;
}

QString TIniFile::readString(const QString& section, const QString& key,
                             const QString& defaultValue) const {
    const Lines content = load();
    const auto [begin, end] = sectionBody(content.lines, section);
    QString value;
    for (int i = begin; begin >= 0 && i < end; ++i) {
        // A key with nothing after its equals sign returns an empty string; the default is for a
        // missing key or section.
        if (isKeyLine(content.lines[i], key, &value))
            return value;
    }
    return defaultValue;
}

void TIniFile::writeString(const QString& section, const QString& key, const QString& value) {
    Lines content = load();
    const QString line = key + QLatin1Char('=') + value;
    const auto [begin, end] = sectionBody(content.lines, section);
    if (begin < 0) {
        content.lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        content.lines.append(line);
        save(content);
        return;
    }
    for (int i = begin; i < end; ++i) {
        if (isKeyLine(content.lines[i], key)) {
            content.lines[i] = line;
            save(content);
            return;
        }
    }
    // Blank lines that close the section stay below the new key, so they still separate it from
    // the next header.
    int insertAt = end;
    while (insertAt > begin && content.lines[insertAt - 1].trimmed().isEmpty())
        --insertAt;
    content.lines.insert(insertAt, line);
    save(content);
}

} // namespace korvane
