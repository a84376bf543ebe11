/*
 * Sorts the errors of both engines into busy, failure and refused, and builds the messages for
 * them. For a server error TDbConnection::fail() first asks IsConnectionLostState() and
 * PostgresFailureMessage(), and throws by kind through ThrowDatabaseError() only when no ready
 * message applies. Nothing here keeps state, so each answer depends on the arguments alone.
 */
#include "DbErrorKinds.h"

#include <QStringList>
#include <sqlite3.h>

namespace korvane {

namespace {

// SQLite's primary result codes that tell a failure of the database itself, not of a statement.
bool isSqliteFailure(int code) {
    // Knows primary codes only, so the caller must strip an extended code first.
    switch (code) {
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_INTERRUPT: // the statement's time-out
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_NOTADB:
        return true;
    default:
        return false;
    }
}

} // namespace

QString DatabaseErrorText(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    return text;
}

EDatabaseError::Kind SqliteErrorKind(int code) {
    // The low byte of an extended code is its primary code: 517 (SQLITE_BUSY_SNAPSHOT) becomes 5,
    // busy, and 266 (SQLITE_IOERR_READ) becomes 10, a failure.
    code &= 0xff;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return EDatabaseError::Kind::Busy;
    return isSqliteFailure(code) ? EDatabaseError::Kind::Failure : EDatabaseError::Kind::Refused;
}

// By the SQLSTATE: lock time-out, deadlock and serialisation failures mean another program's
// write; connection, resource, operator and system classes (and no state at all: the connection
// is gone) mean the server failed; anything else is a statement the server refused.
EDatabaseError::Kind PostgresErrorKind(const QString& state) {
    if (state == QLatin1String("55P03") || state == QLatin1String("40P01") ||
        state == QLatin1String("40001"))
        return EDatabaseError::Kind::Busy;
    // The first two characters of a SQLSTATE are its class: "53300" (too many connections) is a
    // failure, "23505" (unique violation) matches none and is refused.
    for (const char* failureClass : {"08", "53", "57", "58", "XX"}) {
        if (state.startsWith(QLatin1String(failureClass)))
            return EDatabaseError::Kind::Failure;
    }
    return state.isEmpty() ? EDatabaseError::Kind::Failure : EDatabaseError::Kind::Refused;
}

QString WithoutStatementText(const QString& text) {
    QStringList kept;
    bool afterQuote = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        const bool quote = trimmed.startsWith(QLatin1String("LINE ")) ||
                           trimmed.startsWith(QLatin1String("QUERY:")) ||
                           trimmed.startsWith(QLatin1String("STATEMENT:"));
        // The caret line that points into the quoted statement.
        const bool caret =
            afterQuote && !trimmed.isEmpty() && trimmed.count(QLatin1Char('^')) == trimmed.size();
        afterQuote = quote;
        if (quote || caret || trimmed.isEmpty())
            continue;
        kept.append(trimmed);
    }
    return kept.join(QLatin1Char('\n'));
}

// True makes fail() mark the connection as lost, so the next statement opens a new one. An empty
// state counts because the client library has no SQLSTATE to give when the connection itself
// broke. "57014", a cancelled statement, is left out: the connection survives it.
bool IsConnectionLostState(const QString& state) {
    return state.isEmpty() || state.startsWith(QLatin1String("08")) ||
           state == QLatin1String("57P01") || state == QLatin1String("57P02") ||
           state == QLatin1String("57P03");
}

// An empty result means that no ready message fits and the caller must go by the error's kind.
QString PostgresFailureMessage(const QString& state, const QString& serverText) {
    QString lead;
    if (IsConnectionLostState(state))
        lead = QStringLiteral("Соединение с сервером базы данных прервано: сервер закрыл "
                              "соединение или стал недоступен. Повторите действие, программа "
                              "подключится заново; если ошибка повторится, проверьте, что сервер "
                              "работает и доступен.");
    else if (state == QLatin1String("57014"))
        lead = QStringLiteral("Запрос к базе данных прерван: сервер отменил его (истекло время "
                              "ожидания или запрос отменен администратором). Повторите действие; "
                              "если ошибка повторится, обратитесь к администратору базы данных.");
    else
        return QString();
    const QString text = WithoutStatementText(serverText);
    return text.isEmpty() ? lead : lead + QLatin1Char('\n') + text;
}

QString ServerUnreachableMessage(const QString& serverText) {
    const QString lead = QStringLiteral(
        "Нет соединения с сервером базы данных: сервер не отвечает или отказал в подключении. "
        "Проверьте, что сервер работает, и повторите действие.");
    // The server's own words may be missing when nothing answered; then the lead stands alone,
    // without a trailing line break.
    const QString text = WithoutStatementText(serverText);
    return text.isEmpty() ? lead : lead + QLatin1Char('\n') + text;
}

// For busy the message is dropped, since EDatabaseBusy is thrown without arguments.
[[noreturn]] void ThrowDatabaseError(const QString& message, EDatabaseError::Kind kind) {
    if (kind == EDatabaseError::Kind::Busy)
        throw EDatabaseBusy();
    throw EDatabaseError(message, kind);
}

} // namespace korvane
