/*
 * Spells the SQL fragments that depend on the engine, so that one statement can be assembled for
 * either. The dialect holds the engine and its methods branch on it. Column names and expressions
 * go in unchanged and must already be SQL; texts and dates become literals through the static
 * helpers.
 */
#include "SqlDialect.h"

#include "Errors.h"

namespace korvane {

Engine engineFromName(const QString& name) {
    const QString trimmed = name.trimmed().toLower();
    if (trimmed.isEmpty() || trimmed == QLatin1String("sqlite"))
        return Engine::Sqlite;
    if (trimmed == QLatin1String("postgres"))
        return Engine::Postgres;
    throw Exception(QStringLiteral("Неизвестный тип базы данных Engine=%1 (ожидается sqlite или "
                                   "postgres)")
                        .arg(name));
}

QString engineName(Engine engine) {
    return engine == Engine::Postgres ? QStringLiteral("postgres") : QStringLiteral("sqlite");
}

QString SqlDialect::function(const QString& name) const {
    return FEngine == Engine::Postgres ? QStringLiteral("dbo.") + name : name;
}

QString SqlDialect::isToday(const QString& dateColumn) const {
    if (FEngine == Engine::Postgres)
        return dateColumn + QStringLiteral(" = current_date");
    // SQLite's 'now' is UTC, so without 'localtime' the day would be wrong around midnight; date()
    // drops a time of day from the column.
    return QStringLiteral("date(") + dateColumn + QStringLiteral(") = date('now','localtime')");
}

QString SqlDialect::isDay(const QString& dateColumn, const QDate& day) const {
    if (FEngine == Engine::Postgres)
        return dateColumn + QStringLiteral(" = cast(") + dateLiteral(day) +
               QStringLiteral(" as date)");
    return QStringLiteral("date(") + dateColumn + QStringLiteral(") = ") + dateLiteral(day);
}

QString SqlDialect::roundTo(const QString& expression, int decimals) const {
    // PostgreSQL has round with a digit count only for numeric, hence the cast.
    if (FEngine == Engine::Postgres)
        return QStringLiteral("round(cast(%1 as numeric),%2)").arg(expression).arg(decimals);
    return QStringLiteral("round(%1,%2)").arg(expression).arg(decimals);
}

QString SqlDialect::decimalText(const QString& expression, int decimals) const {
    const QString fixed = FEngine == Engine::Postgres
                              ? QStringLiteral("cast(round(cast(%1 as numeric),%2) as varchar)")
                                    .arg(expression)
                                    .arg(decimals)
                              : QStringLiteral("printf('%.%2f',%1)").arg(expression).arg(decimals);
    // Zeros go first, then a bare point: 12.30 gives 12.3, and 5.00 gives "5." and then 5. With 0
    // decimals no point would stop the trimming, and 10 would become 1.
    return QStringLiteral("rtrim(rtrim(%1,'0'),'.')").arg(fixed);
}

QString SqlDialect::truncToInt(const QString& expression) const {
    // A plain cast to integer rounds on PostgreSQL (2.7 gives 3), so trunc comes first; SQLite's
    // cast drops the fraction itself.
    if (FEngine == Engine::Postgres)
        return QStringLiteral("cast(trunc(%1) as integer)").arg(expression);
    return QStringLiteral("cast(%1 as integer)").arg(expression);
}

QString SqlDialect::like() const {
    return FEngine == Engine::Postgres ? QStringLiteral("ILIKE") : QStringLiteral("LIKE");
}

QString SqlDialect::likeWithoutEscape() const {
    // SQLite gets no ESCAPE clause, since that would call the three-argument like instead of the
    // registered two-argument one.
    return FEngine == Engine::Postgres ? QStringLiteral(" ESCAPE ''") : QString();
}

QStringList SqlDialect::archivation() const {
    if (FEngine == Engine::Postgres)
        return {QStringLiteral("CALL dbo.archivation()")};
    // The copies come before the deletes, which start at Solutions because its rows refer to
    // positions and pallets. "select *" needs each archive table to have the same columns in the
    // same order.
    return {
        QStringLiteral("insert into Applicates_archive select * from Applicates"),
        QStringLiteral("insert into ApplicatePositions_archive select * from ApplicatePositions"),
        QStringLiteral("insert into Palletes_archive select * from Palletes"),
        QStringLiteral("insert into Solutions_archive select * from Solutions"),
        QStringLiteral("delete from Solutions"),
        QStringLiteral("delete from Palletes"),
        QStringLiteral("delete from ApplicatePositions"),
        QStringLiteral("delete from Applicates"),
    };
}

QString SqlDialect::containsPattern(const QString& text, bool literal) {
    QString pattern = text;
    if (literal) {
        // The backslash goes first, or the ones added before "%" and "_" would be doubled: 5%
        // becomes %5\%%.
        pattern.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        pattern.replace(QLatin1Char('%'), QLatin1String("\\%"));
        pattern.replace(QLatin1Char('_'), QLatin1String("\\_"));
    }
    return QLatin1Char('%') + pattern + QLatin1Char('%');
}

QString SqlDialect::quoted(const QString& text) {
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

QString SqlDialect::dateLiteral(const QDate& day) {
    // SQLite's date() returns this same form, and isDay compares the two as text.
    return quoted(day.toString(QStringLiteral("yyyy-MM-dd")));
}

} // namespace korvane
