/*
 * Keeps one database connection together with the queries and table models that work through it.
 * Connect opens the connection and then sets the SQL texts, since their wording depends on the
 * dialect; the Open methods afterwards only assign keys and run those texts again. One-off
 * statements share a single scratch query, so each use discards the result of the one before.
 * Archivate, AddColor and ClearArchive commit their own transactions, while MoveToArchive, Execute
 * and InsertRow leave that to the caller.
 */
#include "BDConnect.h"

#include "Errors.h"
#include "OrderStatements.h"
#include "QueryModel.h"
#include "TextRules.h"
#include "ValueLimits.h"

namespace korvane {

// Nothing is opened here: the queries are tied to a connection that is still closed, and the
// models are tied to the queries. Most queries get their SQL only in prepareStatements.
TDataModule1::TDataModule1(QObject* parent)
    : QObject(parent), ADOQuery1(ADOConnection1), QApplicPos(ADOConnection1),
      QApplicates(ADOConnection1), QPallets(ADOConnection1), QSolutions(ADOConnection1),
      QArchivation(ADOConnection1), ADOQuery2(ADOConnection1), QPalletesfromExcel(ADOConnection1),
      dsApplicate(new TQueryModel(&QApplicates, this)),
      dsQApplicPos(new TQueryModel(&QApplicPos, this)), dsPallete(new TQueryModel(&QPallets, this)),
      dsSolution(new TQueryModel(&QSolutions, this)), dsColor(new TQueryModel(&ADOQuery2, this)) {
    setObjectName(QStringLiteral("DataModule1"));
    ADOConnection1.setObjectName(QStringLiteral("ADOConnection1"));
    QArchivation.setTimeout(ArchivationTimeoutSeconds);
}

TDataModule1::~TDataModule1() = default;

// The order matters, as the statements are built for the dialect in use. If opening throws, no
// statement is set.
void TDataModule1::Connect(const ConnectionParams& params) {
    ADOConnection1.open(params);
    prepareStatements();
}

// The pallets statement is prepared twice under different key names, apno for the grid's query and
// apno2 for the report's. The names must match those assigned in the Open methods below.
void TDataModule1::prepareStatements() {
    const TOrderStatements statements(dialect());
    QApplicPos.setSql(statements.Positions());
    QPallets.setSql(statements.Pallets(QStringLiteral("apno")));
    QSolutions.setSql(statements.PalletContents());
    QPalletesfromExcel.setSql(statements.Pallets(QStringLiteral("apno2")));
    // The colour dictionary as its grid shows it: code and name in the order of entry.
    ADOQuery2.setSql(QStringLiteral("Select Code \"Code\", Name \"name\" from Colors order by ID"));
    // Starts without a condition; UpdateRabStol replaces the whole text when the list is filtered.
    QApplicates.setSql(statements.OrderList(QString()));
}

// Like the other condition methods, returns a piece of SQL, not a result; the prefix a is the
// alias of the orders in the order list.
QString TDataModule1::TodayCondition() const {
    return dialect().isToday(QStringLiteral("a.date"));
}

QString TDataModule1::DayCondition(const QDate& day) const {
    return dialect().isDay(QStringLiteral("a.date"), day);
}

// The text becomes part of the SQL instead of a parameter, so the order counts: first the pattern
// for "contains" is made, then the finished pattern is quoted as a literal.
QString TDataModule1::NumberCondition(const QString& text) const {
    return QStringLiteral("a.Number ") + dialect().like() + QLatin1Char(' ') +
           SqlDialect::quoted(SqlDialect::containsPattern(text)) + dialect().likeWithoutEscape();
}

QString TDataModule1::IdCondition(int id) {
    return QStringLiteral("a.ID = ") + QString::number(id);
}

// The condition is placed in the statement as it stands, so it must be ready SQL, such as the
// condition methods return.
void TDataModule1::UpdateRabStol(const QString& uslovie) {
    QApplicates.close();
    QApplicates.setSql(TOrderStatements(dialect()).OrderList(uslovie));
    QApplicates.open();
}

// For callers without a transaction of their own; one that archives as part of a larger save calls
// MoveToArchive inside its own.
void TDataModule1::Archivate() {
    TWriterTransaction transaction(ADOConnection1);
    MoveToArchive();
    transaction.commit();
}

// Runs the dialect's statements in their given order and commits nothing. Without a transaction
// around it, a failure between two statements could leave the orders half moved.
void TDataModule1::MoveToArchive() {
    for (const QString& statement : dialect().archivation()) {
        QArchivation.setSql(statement);
        QArchivation.exec();
    }
}

// An empty code or name returns false with nothing written, while a too long one throws. A length
// of exactly MaxNameLength still passes.
bool TDataModule1::AddColor(const QString& code, const QString& name) {
    if (code.isEmpty() || name.isEmpty())
        return false;
    if (CharacterCount(code) > TValueLimits::MaxNameLength ||
        CharacterCount(name) > TValueLimits::MaxNameLength)
        throw Exception(QStringLiteral("Слишком длинный код или название цвета: больше %1 знаков")
                            .arg(TValueLimits::MaxNameLength));
    TWriterTransaction transaction(ADOConnection1);
    Execute(QStringLiteral("insert into colors (Code,Name) values (:code, :name)"),
            {{QStringLiteral("code"), code}, {QStringLiteral("name"), name}});
    transaction.commit();
    return true;
}

// Old parameters are cleared so that none carries over into the next statement. The reference is
// to the one shared query: read what is needed before anything else calls Scratch.
TQuery& TDataModule1::Scratch(const QString& sql) {
    ADOQuery1.close();
    ADOQuery1.clearParams();
    ADOQuery1.setSql(sql);
    return ADOQuery1;
}

namespace {

TQuery& withParams(TQuery& query, const TQueryParams& params) {
    for (const auto& [name, value] : params)
        query.setParam(name, value);
    return query;
}

} // namespace

void TDataModule1::Execute(const QString& sql, const TQueryParams& params) {
    withParams(Scratch(sql), params).exec();
}

// The added "returning ID" makes the insert yield a row, hence open instead of exec. The text
// passed in must therefore end where that clause can follow, without a semicolon.
int TDataModule1::InsertRow(const QString& insert, const TQueryParams& params) {
    TQuery& q = withParams(Scratch(insert + QStringLiteral(" returning ID")), params);
    q.open();
    const int id = q.asInteger(QStringLiteral("ID"));
    q.close();
    return id;
}

QDate TDataModule1::NewestOrderDate() {
    TQuery& q = Scratch(TOrderStatements::NewestOrder());
    q.open();
    const QDate date = q.asDate(QStringLiteral("Date"));
    q.close();
    return date;
}

// Asks through the order list's own statement, so an order counts as stored exactly when that
// list, narrowed to its key, has a row.
bool TDataModule1::OrderStored(int id) {
    TQuery& q = Scratch(TOrderStatements(dialect()).OrderList(IdCondition(id)));
    q.open();
    const bool stored = !q.isEmpty();
    q.close();
    return stored;
}

// Details go first and the orders last, all in one transaction, so a reader of committed data does
// not meet a half-emptied archive.
void TDataModule1::ClearArchive() {
    TWriterTransaction transaction(ADOConnection1);
    ADOConnection1.executeBatch(
        QStringLiteral("delete from Solutions_archive; delete from Palletes_Archive; delete from "
                       "ApplicatePositions_archive; delete from Applicates_Archive;"),
        TQuery::DefaultTimeoutSeconds);
    transaction.commit();
}

namespace {

// Re-runs a parameterised query: close it, assign its keys by name, open it.
void reopen(TQuery& query, std::initializer_list<std::pair<QString, QVariant>> keys) {
    // Closing first means the rows are read afresh even when the keys have not changed.
    query.close();
    for (const auto& [name, value] : keys)
        query.setIntParam(name, value);
    query.open();
}

} // namespace

void TDataModule1::OpenPositions(const QVariant& apid) {
    reopen(QApplicPos, {{QStringLiteral("apid"), apid}});
}

void TDataModule1::OpenPallets(const QVariant& apno) {
    reopen(QPallets, {{QStringLiteral("apno"), apno}});
}

void TDataModule1::OpenPalletContents(const QVariant& apid, const QVariant& pdid) {
    reopen(QSolutions, {{QStringLiteral("apid"), apid}, {QStringLiteral("pdid"), pdid}});
}

// Uses a query of its own, so a report going through the pallets does not move or reload the
// grid's QPallets.
void TDataModule1::OpenPalletsForReport(const QVariant& apno2) {
    reopen(QPalletesfromExcel, {{QStringLiteral("apno2"), apno2}});
}

// There are no keys to assign; reopening simply reads the dictionary again, which brings in a
// colour just added.
void TDataModule1::OpenColors() {
    reopen(ADOQuery2, {});
}

} // namespace korvane
