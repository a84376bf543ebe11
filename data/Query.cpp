/*
 * Runs a statement on a connection and keeps its whole result in memory, where the cursor and the
 * value readers work without the database. open() and exec() both go through run(), which drops
 * the old rows, chooses how values are bound, and publishes new rows only after all have been
 * read. Values set by position take precedence over named parameters, which are first turned into
 * "?" placeholders. Prepared statements are tied to the connection and the text, so closing the
 * connection or changing the text discards them.
 */
#include "Query.h"

#include "DbConnection.h"
#include "DbErrorKinds.h"
#include "DbHandles.h"
#include "Errors.h"
#include "TextRules.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>
#include <sqlite3.h>

namespace korvane {

// Owns the handle and must not be copied, or it would be finalized twice. Finalizing a null
// handle, as after a failed prepare, does nothing.
struct TQuery::TSqliteStatement {
    sqlite3_stmt* statement = nullptr;
    QString text;
    ~TSqliteStatement() { sqlite3_finalize(statement); }
};

namespace {

// Letters are meant in the Unicode sense, so Cyrillic parameter names work too.
bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

TQuery::TQuery(TDbConnection& connection, const QString& sql, QObject* parent)
    : QObject(parent), FConnection(&connection), FSql(sql) {
    // SQLite does not fully close a database while statements on it are unfinalized, so both kept
    // statements must go before the connection does.
    connect(&connection, &TDbConnection::aboutToClose, this, [this] {
        close();
        FPrepared.reset();
        FSqlite.reset();
    });
    // Fetched rows stay readable, as they no longer depend on the connection.
    connect(&connection, &TDbConnection::connectionLost, this, [this] { FPrepared.reset(); });
}

// Defaulted here because the unique_ptr members need the complete types, which the header only
// declares.
TQuery::~TQuery() = default;

// FConnection turns null when the connection object is destroyed, so call this only while it
// lives.
TDbConnection& TQuery::connection() const {
    return *FConnection;
}

// Parameters and positional values survive the change and apply to the new text; clearParams()
// removes them.
void TQuery::setSql(const QString& sql) {
    close();
    FSql = sql;
    FPositional.reset();
    FPrepared.reset();
    FSqlite.reset();
}

// Holds one statement at a time: another text replaces it. The error is copied before the failed
// statement is destroyed, and fail() must not return, since the pointer is empty by then.
QSqlQuery& TQuery::preparedStatement(const QString& text) {
    if (FPrepared && FPreparedText == text)
        return *FPrepared;
    FPrepared = std::make_unique<QSqlQuery>(FConnection->database());
    FPrepared->setForwardOnly(true);
    FPreparedText = text;
    if (!FPrepared->prepare(text)) {
        const QSqlError error = FPrepared->lastError();
        FPrepared.reset();
        FConnection->fail(error);
    }
    return *FPrepared;
}

// Names are found through an index: a statement of many rows has hundreds of parameters.
void TQuery::setParam(const QString& name, const QVariant& value) {
    // The index holds places in FParams, which stay valid because entries are only appended, or
    // cleared together with the index.
    const QString key = name.toLower();
    const auto at = FParamIndex.constFind(key);
    if (at != FParamIndex.cend()) {
        FParams[*at].second = value;
        return;
    }
    FParamIndex.insert(key, FParams.size());
    FParams.append({name, value});
}

// Null and blank text bind as a null of integer type. Other values are read through their text: "
// 42 " binds as 42, while "3.5" or "abc" throws.
void TQuery::setIntParam(const QString& name, const QVariant& value) {
    if (value.isNull() ||
        (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())) {
        setParam(name, QVariant(QMetaType::fromType<int>()));
        return;
    }
    bool ok = false;
    const qlonglong number = value.toString().trimmed().toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("\"%1\" не является целым числом").arg(value.toString()));
    setParam(name, number);
}

// Turns ":name" placeholders (outside quotes, not "::" casts) into "?" and lists their values.
TQuery::TPositionalSql TQuery::positionalSql(const QString& sql) {
    // For example, "a = :Id and b = ':x' and c::int = :id" becomes "a = ? and b = ':x' and c::int
    // = ?" with the names id, id. A repeated name is listed once per placeholder.
    TPositionalSql positional;
    QString& text = positional.text;
    text.reserve(sql.size());
    QChar quote;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        // A doubled quote inside a literal closes it and reopens it at once, so it needs no case
        // of its own.
        if (!quote.isNull()) {
            text += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            text += c;
            continue;
        }
        // In "::int" the first colon is followed by no letter and the second is preceded by a
        // colon, so neither starts a placeholder.
        const bool placeholder = c == QLatin1Char(':') && i + 1 < sql.size() &&
                                 (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_')) &&
                                 (i == 0 || sql[i - 1] != QLatin1Char(':'));
        if (!placeholder) {
            text += c;
            continue;
        }
        int end = i + 1;
        while (end < sql.size() && isNameChar(sql[end]))
            ++end;
        positional.names.append(sql.mid(i + 1, end - i - 1).toLower());
        text += QLatin1Char('?');
        // The loop's own increment then lands on the first character after the name.
        i = end - 1;
    }
    return positional;
}

// A name in the text without a value throws; a parameter the text doesn't use is ignored.
std::pair<QString, QVariantList> TQuery::positionalStatement() const {
    // The same statement runs again and again with other values: its text is turned once.
    if (!FPositional)
        FPositional = positionalSql(FSql);
    QVariantList values;
    values.reserve(FPositional->names.size());
    for (const QString& name : FPositional->names) {
        const auto param = FParamIndex.constFind(name);
        if (param == FParamIndex.cend())
            throw Exception(QStringLiteral("Параметр %1 не задан").arg(name));
        values.append(FParams[*param].second);
    }
    return {FPositional->text, values};
}

// Binds FValues straight to an SQLite statement, which is reused only under keepPrepared() and
// with unchanged text. Returns the number of changed rows.
int TQuery::execSqliteValues() {
    sqlite3* db = SqliteHandle(FConnection->database());
    if (!FSqlite || FSqlite->text != FSql || !FKeepPrepared) {
        FSqlite = std::make_unique<TSqliteStatement>();
        // The length is in bytes, two for each UTF-16 unit. Only the first statement of the text
        // is compiled.
        const int rc = sqlite3_prepare16_v2(db, FSql.utf16(), int(FSql.size() * sizeof(QChar)),
                                            &FSqlite->statement, nullptr);
        if (rc != SQLITE_OK) {
            FSqlite.reset();
            ThrowDatabaseError(QString::fromUtf8(sqlite3_errmsg(db)), SqliteErrorKind(rc));
        }
        FSqlite->text = FSql;
    }
    sqlite3_stmt* statement = FSqlite->statement;
    // SQLite refuses to bind to a statement that is still running. A reset keeps old bindings, so
    // a shorter value list on a kept statement would leave earlier values in the last places.
    sqlite3_reset(statement);
    // The values live in FValues until the statement has run.
    for (int i = 0; i < int(FValues.size()); ++i) {
        // SQLite counts parameters from 1. A stored string is bound without a copy, as FValues
        // outlives the step; the text made by toString() is temporary, so SQLite has to copy it.
        const QVariant& value = FValues[i];
        if (value.isNull())
            sqlite3_bind_null(statement, i + 1);
        else if (isIntegerValue(value))
            sqlite3_bind_int64(statement, i + 1, value.toLongLong());
        else if (value.typeId() == QMetaType::Double)
            sqlite3_bind_double(statement, i + 1, value.toDouble());
        else if (value.typeId() == QMetaType::QString)
            sqlite3_bind_text16(
                statement, i + 1, static_cast<const QString*>(value.constData())->utf16(),
                int(static_cast<const QString*>(value.constData())->size() * sizeof(QChar)),
                SQLITE_STATIC);
        else
            sqlite3_bind_text16(statement, i + 1, value.toString().utf16(),
                                int(value.toString().size() * sizeof(QChar)), SQLITE_TRANSIENT);
    }
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        // Read before the reset, which may itself change the connection's error state.
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_reset(statement);
        ThrowDatabaseError(message, SqliteErrorKind(rc));
    }
    // Counts the latest insert, update or delete on the connection; a statement of another kind
    // leaves the earlier count standing.
    const int changed = sqlite3_changes(db);
    sqlite3_reset(statement);
    return changed;
}

// With fetchRows the result replaces the cursor; without it only the affected count is reported.
// Closing first means that a failure leaves the query closed and empty.
void TQuery::run(bool fetchRows, int* affected) {
    close();
    if (!FConnection)
        throw EDatabaseError(QStringLiteral("Нет подключения к базе данных"));
    FConnection->beginStatement(FTimeout);
    // Only exec() takes this path; reading rows with positional values still goes through Qt
    // below.
    if (!fetchRows && !FValues.isEmpty() && FConnection->engine() == Engine::Sqlite) {
        const int changed = execSqliteValues();
        if (affected)
            *affected = changed;
        return;
    }
    QSqlQuery single(FConnection->database());
    single.setForwardOnly(true);
    QSqlQuery* statement = &single;
    bool ok = false;
    if (!FValues.isEmpty()) {
        statement = FKeepPrepared ? &preparedStatement(FSql) : &single;
        ok = FKeepPrepared || single.prepare(FSql);
        if (ok) {
            for (qsizetype i = 0; i < FValues.size(); ++i)
                statement->bindValue(int(i), FValues[i]);
            ok = statement->exec();
        }
    } else if (FParams.isEmpty()) {
        // Without any parameters the text is sent unprepared and unchanged, even under
        // keepPrepared().
        ok = single.exec(FSql);
    } else if (FKeepPrepared) {
        const auto [text, values] = positionalStatement();
        statement = &preparedStatement(text);
        for (int i = 0; i < values.size(); ++i)
            statement->bindValue(i, values[i]);
        ok = statement->exec();
    } else {
        const auto [text, values] = positionalStatement();
        ok = single.prepare(text);
        if (ok) {
            for (const QVariant& value : values)
                single.addBindValue(value);
            ok = single.exec();
        }
    }
    QSqlQuery& query = *statement;
    if (!ok) {
        // Copied first, because query may refer to the statement that FPrepared.reset() destroys.
        const QSqlError error = query.lastError();
        if (statement != &single)
            FPrepared.reset(); // prepared afresh next time
        FConnection->fail(error);
    }
    if (affected)
        *affected = query.numRowsAffected();
    if (!fetchRows)
        return;
    const QSqlRecord record = query.record();
    QStringList fields;
    for (int i = 0; i < record.count(); ++i)
        fields.append(record.fieldName(i));
    // Collected locally, so an error halfway through never shows as a partial result.
    QVector<QVector<QVariant>> rows;
    while (query.next()) {
        QVector<QVariant> row(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            row[i] = query.value(i);
        rows.append(std::move(row));
    }
    // next() returns false both at the end and on an error; only lastError() tells them apart.
    if (query.lastError().isValid())
        FConnection->fail(query.lastError());
    // A statement kept for the next run lets go of what it read, and of its locks.
    query.finish();
    FFields = std::move(fields);
    FRows = std::move(rows);
    FCurrent = 0;
    FOpen = true;
    emit stateChanged();
}

void TQuery::open() {
    run(true, nullptr);
}

int TQuery::exec() {
    int affected = -1;
    run(false, &affected);
    return affected;
}

// Keeps the text, parameters and prepared statements, so the query can be opened again. An already
// closed, empty query sends no signal.
void TQuery::close() {
    if (!FOpen && FRows.isEmpty())
        return;
    FOpen = false;
    FFields.clear();
    FRows.clear();
    FCurrent = 0;
    emit stateChanged();
}

// The row count itself is a valid position, meaning the end: with 3 rows, 7 becomes 3 and -1
// becomes 0.
void TQuery::setRecNo(int row) {
    const int bounded = std::clamp(row, 0, int(FRows.size()));
    if (bounded == FCurrent)
        return;
    FCurrent = bounded;
    emit stateChanged();
}

int TQuery::fieldIndex(const QString& name) const {
    for (int i = 0; i < FFields.size(); ++i) {
        if (FFields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// A closed query gives -1 instead of throwing, so reads by name return null until it is opened.
int TQuery::fieldIndexOrThrow(const QString& name) const {
    const int index = fieldIndex(name);
    if (index < 0 && FOpen)
        throw Exception(QStringLiteral("Поле %1 не найдено").arg(name));
    return index;
}

// The end position falls outside the rows and so reads as null as well.
QVariant TQuery::value(int row, int column) const {
    if (row < 0 || row >= FRows.size() || column < 0 || column >= FFields.size())
        return QVariant();
    return FRows[row][column];
}

QVariant TQuery::value(int column) const {
    return value(FCurrent, column);
}

QVariant TQuery::value(const QString& name) const {
    return value(fieldIndexOrThrow(name));
}

QString TQuery::asString(const QString& name) const {
    return displayText(value(name));
}

// Cuts toward zero: 12.7 gives 12 and -12.7 gives -12. Null gives 0, text that is no number
// throws, and the value must fit an int.
int TQuery::asInteger(const QString& name) const {
    const QVariant v = value(name);
    if (v.isNull())
        return 0;
    bool ok = false;
    const double number = v.toDouble(&ok);
    if (!ok)
        throw Exception(QStringLiteral("Значение поля %1 не является числом").arg(name));
    return int(std::trunc(number));
}

// Unlike asInteger(), text that is no number gives 0 here without an exception.
double TQuery::asFloat(const QString& name) const {
    const QVariant v = value(name);
    return v.isNull() ? 0.0 : v.toDouble();
}

QDate TQuery::asDate(const QString& name) const {
    return variantToDate(value(name));
}

QDate variantToDate(const QVariant& value) {
    if (value.isNull())
        return QDate();
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date();
    // Ten characters hold the date part, so "2024-03-05 10:20:00" gives 5 March 2024; text that
    // doesn't parse gives an invalid date.
    return QDate::fromString(value.toString().left(10), Qt::ISODate);
}

// Judges the stored type, not the content: the text "42" and a bool are not integers here.
bool isIntegerValue(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

QString TQuery::displayText(const QVariant& value) {
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Double:
    case QMetaType::Float:
        return floatText(value.toDouble(), 15);
    default:
        break;
    }
    return value.toString();
}

} // namespace korvane
