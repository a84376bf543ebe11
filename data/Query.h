#pragma once

#include <QDate>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <optional>
#include <utility>

class QSqlQuery;

namespace korvane {

class TDbConnection;

// Parameter values by name, for the statements run in one call.
using TQueryParams = QVector<std::pair<QString, QVariant>>;

// A query with a static, fully fetched cursor: opening reads the whole result, so the rows stay
// as they were even while the same statement's tables change. Parameters are written ":name" in
// the text and bound by name; a name may stand several times. Not shared between threads.
class TQuery : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutSeconds = 30;

    explicit TQuery(TDbConnection& connection, const QString& sql = QString(),
                    QObject* parent = nullptr);
    ~TQuery() override;

    TDbConnection& connection() const;

    void setSql(const QString& sql);
    const QString& sql() const { return FSql; }
    void setTimeout(int seconds) { FTimeout = seconds; }
    int timeout() const { return FTimeout; }

    // Keys may be given as integers or as their decimal text; both bind as integers when the
    // parameter is declared an integer parameter.
    void setParam(const QString& name, const QVariant& value);
    void setIntParam(const QString& name, const QVariant& value);
    void clearParams() {
        FParams.clear();
        FParamIndex.clear();
        FValues.clear();
    }
    // Values bound by position to a statement whose placeholders are "?", in their order, in
    // place of named parameters: for a statement run over and over with many values, where even
    // finding each by its name would cost more than the database's work.
    void setValues(QVariantList values) { FValues = std::move(values); }
    // Prepares a statement with parameters once and runs it again with new values at every
    // open, for as long as its text stays the same; for a statement run many times over.
    void keepPrepared() { FKeepPrepared = true; }

    void open(); // runs the statement and fetches every row
    int exec();  // runs a statement without rows; returns the rows affected (-1 unknown)
    void close();
    bool isOpen() const { return FOpen; }
    bool isEmpty() const { return FRows.isEmpty(); }
    int recordCount() const { return FRows.size(); }

    void first() { setRecNo(0); }
    void next() { setRecNo(FCurrent + 1); }
    bool eof() const { return FCurrent >= FRows.size(); }
    int recNo() const { return FCurrent; }
    void setRecNo(int row);

    int fieldCount() const { return FFields.size(); }
    const QStringList& fieldNames() const { return FFields; }
    // Column index by name without regard to case; -1 when absent.
    int fieldIndex(const QString& name) const;
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }

    // Values of the current row; null when the query is empty or at its end.
    QVariant value(const QString& name) const;
    QVariant value(int column) const;
    QVariant value(int row, int column) const;
    bool isNull(const QString& name) const { return value(name).isNull(); }
    QString asString(const QString& name) const;
    int asInteger(const QString& name) const;
    double asFloat(const QString& name) const;
    QDate asDate(const QString& name) const;

    // Text form of a value as the screens and reports show it.
    static QString displayText(const QVariant& value);

signals:
    void stateChanged(); // opened, closed or current row moved

private:
    int fieldIndexOrThrow(const QString& name) const;
    // The statement with "?" for each ":name" outside quotes, and the names in their order.
    struct TPositionalSql {
        QString text;
        QStringList names; // in lower case, as FParamIndex holds them
    };
    static TPositionalSql positionalSql(const QString& sql);
    // The statement and its values in the order of its placeholders.
    std::pair<QString, QVariantList> positionalStatement() const;
    void run(bool fetchRows, int* affected);
    // setValues() on the embedded engine, through its own interface: Qt's binding by position
    // names every placeholder on the way, which costs more than the engine's work.
    int execSqliteValues();
    QSqlQuery& preparedStatement(const QString& text);

    QPointer<TDbConnection> FConnection;
    QString FSql;
    mutable std::optional<TPositionalSql> FPositional; // FSql turned, once it has run
    int FTimeout = DefaultTimeoutSeconds;
    TQueryParams FParams;
    QHash<QString, qsizetype> FParamIndex; // a parameter's name in lower case -> its place
    QVariantList FValues;                  // setValues()
    bool FOpen = false;
    QStringList FFields;
    QVector<QVector<QVariant>> FRows;
    int FCurrent = 0;
    bool FKeepPrepared = false;
    std::unique_ptr<QSqlQuery> FPrepared; // kept between runs
    QString FPreparedText;
    struct TSqliteStatement;
    std::unique_ptr<TSqliteStatement> FSqlite; // execSqliteValues()' statement, kept between runs
};

// Converts a value read from either engine to a date (dates come as dates or ISO text).
QDate variantToDate(const QVariant& value);

// Whether a value read from either engine is of an integer type.
bool isIntegerValue(const QVariant& value);

} // namespace korvane
