/*
 * Hands out SSCC serials from a one-row database counter and turns a serial into an 18-digit SSCC.
 * A caller takes a block of serials first and then composes a number from each; the two functions
 * share no state, so a prefix can be tried with any serial without touching the counter.
 */
#include "SsccSerials.h"

#include "Barcodes.h"
#include "DbConnection.h"
#include "Exception.h"
#include "Query.h"

#include <QRegularExpression>
#include <cmath>

namespace korvane {

namespace {

constexpr int SsccBodyDigits = 16; // after the extension digit, before the check digit

// The table as the schema scripts create it.
const QString CreateCounter = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS SsccSerials (ID integer PRIMARY KEY, LastSerial bigint NOT NULL)");

bool counterExists(TDbConnection& connection) {
    // Tests for the table, not the row: an empty table opens too, and any standard exception
    // counts as absent.
    try {
        TQuery probe(connection, QStringLiteral("select LastSerial from SsccSerials where ID = 1"));
        probe.open();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

qint64 TakeSsccSerials(TDbConnection& connection, int count) {
    if (count <= 0)
        throw Exception(QStringLiteral("Нет поддонов для номеров SSCC"));
    // Probed outside the transaction: a failed statement would end it on the server.
    if (!counterExists(connection))
        connection.execute(CreateCounter);
    TWriterTransaction transaction(connection);
    TQuery(connection, QStringLiteral("INSERT INTO SsccSerials (ID, LastSerial) SELECT 1, 0 "
                                      "WHERE NOT EXISTS (SELECT 1 FROM SsccSerials WHERE ID = 1)"))
        .exec();
    TQuery update(
        connection,
        QStringLiteral("UPDATE SsccSerials SET LastSerial = LastSerial + :n WHERE ID = 1"));
    update.setIntParam(QStringLiteral("n"), count);
    update.exec();
    TQuery last(connection, QStringLiteral("select LastSerial from SsccSerials where ID = 1"));
    last.open();
    const qint64 lastSerial = last.value(QStringLiteral("LastSerial")).toLongLong();
    transaction.commit();
    // The counter holds the last serial given out. From 41, a count of 3 stores 44 and returns 44
    // - 3 + 1 = 42; a new counter starts with 1.
    return lastSerial - count + 1;
}

QString ComposeSscc(const QString& companyPrefix, qint64 serial) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{6,12}$"));
    const QString prefix = companyPrefix.trimmed();
    if (!digits.match(prefix).hasMatch())
        throw Exception(QStringLiteral("Префикс предприятия GS1 «%1» должен состоять из 6–12 цифр")
                            .arg(prefix.left(40)));
    // Prefix 1234567 leaves 9 digits, so serials run to 999999999 and 42 gives 0, 1234567 and
    // 000000042: 17 digits before the check digit.
    const int serialDigits = SsccBodyDigits - int(prefix.size());
    if (serial < 0 || serial >= qint64(std::pow(10.0, serialDigits)))
        throw Exception(QStringLiteral("Номера SSCC для префикса %1 исчерпаны").arg(prefix));
    const QString body = QLatin1Char('0') + prefix +
                         QStringLiteral("%1").arg(serial, serialDigits, 10, QLatin1Char('0'));
    return body + QString::number(Gs1CheckDigit(body));
}

} // namespace korvane
