/*
 * Turns a schema script file into batches and sends them to a database connection in file order.
 * The bytes are decoded to text, the text is cut into lines, and the lines are grouped between
 * separator lines. Each group becomes one command text, and an exception from the connection ends
 * the run.
 */
#include "ScriptRunner.h"

#include "DbConnection.h"
#include "Errors.h"
#include "RegularFile.h"
#include "TextRules.h"

#include <QFile>
#include <QStringDecoder>

namespace korvane {

namespace {

// The whole trimmed line must match, so "GO 5" stays ordinary batch text.
bool isSeparator(const QString& line) {
    return TrimBlanksAndControls(line).compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0;
}

QString joinBatch(const QStringList& batch) {
    QString text;
    for (const QString& line : batch)
        text += line + QStringLiteral("\r\n");
    return TrimBlanksAndControls(text);
}

QString decodeScript(const QByteArray& bytes) {
    if (auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        QString text = decoder(bytes);
        // A mark left in the text would become part of the first line.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    return QString::fromUtf8(bytes);
}

} // namespace

QStringList ReadScriptLines(const QString& path) {
    QByteArray bytes;
    try {
        // A schema script is a few dozen kilobytes.
        bytes = ReadRegularFile(path, 16 * 1024 * 1024);
    } catch (const EFileError& e) {
        // Only a failure to open is reworded with the path; other kinds reach the caller
        // unchanged.
        if (e.kind() != EFileError::Kind::CannotOpen)
            throw;
        throw Exception(QStringLiteral("Cannot read %1: %2").arg(path, e.message()));
    }
    const QString text = decodeScript(bytes);
    QStringList lines;
    QString current;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(current);
            current.clear();
            // CR LF counts as one line end; otherwise "a", CR LF, "b" would give an empty line in
            // between.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            continue;
        }
        current += c;
    }
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}

QStringList SplitScriptBatches(const QStringList& lines) {
    QStringList batches;
    QStringList batch;
    auto flush = [&] {
        const QString text = joinBatch(batch);
        if (!text.isEmpty())
            batches.append(text);
        batch.clear();
    };
    for (const QString& line : lines) {
        if (isSeparator(line))
            flush();
        else
            batch.append(line);
    }
    // The last batch needs no closing separator. The lines A, GO, GO, B give the two batches A and
    // B.
    flush();
    return batches;
}

void ExecuteBatch(TDbConnection& connection, QStringList& batch, int timeoutSeconds) {
    const QString text = joinBatch(batch);
    // Cleared before execution, so the caller's list is empty even when the batch throws.
    batch.clear();
    if (!text.isEmpty())
        connection.executeBatch(text, timeoutSeconds);
}

void ExecuteScript(TDbConnection& connection, const QString& path, int timeoutSeconds) {
    // The file is read and split in full before the first batch runs, so a read error leaves the
    // database untouched.
    for (const QString& batch : SplitScriptBatches(ReadScriptLines(path)))
        connection.executeBatch(batch, timeoutSeconds);
}

QString SchemaScriptName(bool postgres) {
    return postgres ? QStringLiteral("CreateKorvaneDemo.postgres.sql")
                    : QStringLiteral("CreateKorvaneDemo.sqlite.sql");
}

} // namespace korvane
