#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace korvane {

enum class Engine { Sqlite, Postgres };

// Parses the settings' Engine value: "sqlite" (also empty) or "postgres"; throws on anything else.
Engine engineFromName(const QString& name);
QString engineName(Engine engine);

// The few pieces of SQL text in which the two engines differ. Everything else is written once.
class SqlDialect {
public:
    explicit SqlDialect(Engine engine) : FEngine(engine) {}

    Engine engine() const { return FEngine; }

    // Name of a server function of the schema: "dbo.pw" on the server, "pw" on the embedded engine.
    QString function(const QString& name) const;
    // Condition: the day of a date column is today by the database's clock.
    QString isToday(const QString& dateColumn) const;
    // Condition: the day of a date column is the given day.
    QString isDay(const QString& dateColumn, const QDate& day) const;
    // A number rounded to the given decimals.
    QString roundTo(const QString& expression, int decimals) const;
    // A number rounded to the given decimals (at least 1), as text with "." and without trailing
    // zeros: 12.3, 5, 0.25.
    QString decimalText(const QString& expression, int decimals) const;
    // A number truncated toward zero to an integer.
    QString truncToInt(const QString& expression) const;
    // The pattern operator of a case-insensitive search.
    QString like() const;
    // What follows a LIKE pattern so that only "%" and "_" are special in it: the server would
    // otherwise take a backslash as an escape character.
    QString likeWithoutEscape() const;
    // Statements of the archiving procedure; run them in one transaction.
    QStringList archivation() const;

    // The LIKE pattern that finds the text anywhere: "%", the text, "%". With literal, the
    // pattern's own characters in the text ("%", "_" and the backslash) are escaped with a
    // backslash, for "ESCAPE '\'"; without, "%" and "_" keep their meaning.
    static QString containsPattern(const QString& text, bool literal = false);
    // A text as a string literal with every inner quote doubled.
    static QString quoted(const QString& text);
    // A date as an ISO string literal.
    static QString dateLiteral(const QDate& day);

private:
    Engine FEngine;
};

} // namespace korvane
