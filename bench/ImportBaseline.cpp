// The least that importing a CSV order sheet takes, as the import benchmark's yardstick: the file
// read and split into fields, each row's sizes and quantity turned into numbers and checked, its
// thickness and colour looked up in the dictionaries, and the rows stored with one prepared
// INSERT executed per row in one transaction (SQLite's own interface; on PostgreSQL Qt's query
// with values bound by position). No messages, no limits, no bad-row report: what is left is the
// work any import of the file has to do.
#include "ImportBaseline.h"

#include "DbHandles.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QVariant>
#include <fstream>
#include <sqlite3.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace korvane::bench {

namespace {

// One row of the sheet after its checks. The length is never less than the width, and colour holds
// the ID from Colors rather than the code as written; the thickness is only checked, so it has no
// field here.
struct BaselineRow {
    int length = 0, width = 0, colour = 0, quantity = 0;
    std::string comment;
};

// Makes the key under which colour codes are stored and looked up, so the dictionary and the sheet
// must both pass through it: "RAL 7024" and "ral7024" both become "ral7024". Only the letters A to
// Z are lowered; the bytes of other UTF-8 characters stay as they are.
std::string withoutSpacesLowered(const std::string& text) {
    std::string key;
    for (const char c : text) {
        if (c != ' ')
            key += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return key;
}

// The fields of one line, ";"-separated, quotes respected.
std::vector<std::string> fieldsOf(const std::string& line) {
    // Starting with one empty field makes the result one longer than the number of separators:
    // "a;;b" gives three fields and an empty line gives one.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A doubled quote inside quotes stands for one quote character. This test has to come
        // before the plain quote's, which would otherwise close and reopen the quoting and lose
        // the character.
        if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            fields.emplace_back();
        } else if (c != '\r') {
            // A carriage return is dropped because the file is read in binary and a CRLF line
            // still ends with one; a last field of "60\r" would fail in number().
            fields.back() += c;
        }
    }
    return fields;
}

// A material's width as the sheet writes it: "8", "8.5".
std::string widthText(double width) {
    // Default stream formatting drops trailing zeros, so 8.0 becomes "8". The sheet's thickness is
    // compared with this as text, and "8.0" there would not match.
    std::ostringstream text;
    text << width;
    return text.str();
}

int number(const std::string& text) {
    size_t used = 0;
    const int value = std::stoi(text, &used);
    // std::stoi stops at the first character that is not a digit, so "12x" yields 12 with two of
    // three characters used and is refused here. Text with no number, or one too large for int,
    // already throws inside stoi.
    if (used != text.size())
        throw std::runtime_error("not a number");
    return value;
}

// Turns the file into checked rows, or throws at the first bad one. Both importers call it before
// they open their transaction, so a bad sheet writes nothing.
std::vector<BaselineRow> readRows(const QString& file,
                                  const std::unordered_map<std::string, int>& colours,
                                  const std::unordered_set<std::string>& thicknesses) {
    std::ifstream in(file.toStdString(), std::ios::binary);
    std::string line;
    std::getline(in, line); // the header, in the benchmark's files the first line
    std::vector<BaselineRow> rows;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = fieldsOf(line);
        // Colour, length, width, thickness and quantity are required and the comment is optional.
        // Shorter lines, blank ones among them, are skipped without an error.
        if (f.size() < 5)
            continue;
        BaselineRow row;
        row.length = number(f[1]);
        row.width = number(f[2]);
        // A 600 x 1000 row is stored as 1000 x 600, so the upper limit on the length below bounds
        // the width as well.
        if (row.length < row.width)
            std::swap(row.length, row.width);
        row.quantity = number(f[4]);
        if (row.length < 1 || row.length > 10000 || row.quantity < 1 || row.quantity > 100000)
            throw std::runtime_error("out of range");
        if (!thicknesses.count(f[3]))
            throw std::runtime_error("no material");
        const auto colour = colours.find(withoutSpacesLowered(f[0]));
        if (colour == colours.end())
            throw std::runtime_error("no colour");
        row.colour = colour->second;
        row.comment = f.size() > 5 ? f[5] : std::string();
        rows.push_back(std::move(row));
    }
    return rows;
}

void sqliteExec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

int sqliteBaseline(sqlite3* db, const QString& file) {
    std::unordered_map<std::string, int> colours;
    std::unordered_set<std::string> thicknesses;
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db, "select ID, Code from Colors", -1, &read, nullptr);
    // When two codes reduce to the same key, emplace keeps the ID read first.
    while (sqlite3_step(read) == SQLITE_ROW)
        colours.emplace(
            withoutSpacesLowered(reinterpret_cast<const char*>(sqlite3_column_text(read, 1))),
            sqlite3_column_int(read, 0));
    sqlite3_finalize(read);
    sqlite3_prepare_v2(db, "select Width from Materials", -1, &read, nullptr);
    while (sqlite3_step(read) == SQLITE_ROW)
        thicknesses.emplace(widthText(sqlite3_column_double(read, 0)));
    sqlite3_finalize(read);

    const std::vector<BaselineRow> rows = readRows(file, colours, thicknesses);
    // Takes SQLite's write lock at once, and keeps the inserts from each being committed
    // separately.
    sqliteExec(db, "begin immediate");
    sqliteExec(db, "insert into Applicates (Number, Date, MaxW) values ('Б-1', '2026-03-02', "
                   "1500)");
    // Must be read before the positions go in, as each insert replaces the last row ID.
    const sqlite3_int64 order = sqlite3_last_insert_rowid(db);
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db,
                           "insert into ApplicatePositions "
                           "(ApplicateID,Width,Height,ColorID,Quantity,Comment) values "
                           "(?,?,?,?,?,?)",
                           -1, &insert, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    for (const BaselineRow& row : rows) {
        sqlite3_bind_int64(insert, 1, order);
        // The longer side goes into the Width column and the shorter into Height.
        sqlite3_bind_int(insert, 2, row.length);
        sqlite3_bind_int(insert, 3, row.width);
        sqlite3_bind_int(insert, 4, row.colour);
        sqlite3_bind_int(insert, 5, row.quantity);
        // SQLITE_STATIC makes SQLite use the string's own memory without a copy; rows is const and
        // outlives the statement.
        sqlite3_bind_text(insert, 6, row.comment.data(), int(row.comment.size()), SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db));
        // A stepped statement must be reset before new values can be bound to it.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqliteExec(db, "commit");
    return int(rows.size());
}

void exec(QSqlQuery& query) {
    if (!query.exec())
        throw std::runtime_error("statement failed");
}

int qtBaseline(QSqlDatabase& db, const QString& file) {
    std::unordered_map<std::string, int> colours;
    std::unordered_set<std::string> thicknesses;
    QSqlQuery read(db);
    read.exec("select ID, Code from Colors");
    while (read.next())
        colours.emplace(withoutSpacesLowered(read.value(1).toString().toStdString()),
                        read.value(0).toInt());
    read.exec("select Width from Materials");
    while (read.next())
        thicknesses.emplace(widthText(read.value(0).toDouble()));

    const std::vector<BaselineRow> rows = readRows(file, colours, thicknesses);
    db.transaction();
    QSqlQuery order(db);
    order.prepare("insert into Applicates (Number, Date, MaxW) values ('Б-1', '2026-03-02', "
                  "1500) returning ID");
    exec(order);
    // The "returning ID" clause delivers the new key as a result row, and the query stands before
    // that row until next() is called.
    order.next();
    const int orderId = order.value(0).toInt();
    QSqlQuery insert(db);
    insert.prepare("insert into ApplicatePositions "
                   "(ApplicateID,Width,Height,ColorID,Quantity,Comment) values (?,?,?,?,?,?)");
    for (const BaselineRow& row : rows) {
        // Qt counts bound positions from 0, where SQLite's interface counts from 1.
        insert.bindValue(0, orderId);
        insert.bindValue(1, row.length);
        insert.bindValue(2, row.width);
        insert.bindValue(3, row.colour);
        insert.bindValue(4, row.quantity);
        insert.bindValue(5, QString::fromStdString(row.comment));
        exec(insert);
    }
    db.commit();
    return int(rows.size());
}

} // namespace

// Times the dictionary reads, the file and the commit together. A null handle selects the Qt
// route, and an exception from either route passes to the caller.
TBaselineResult RunBaseline(QSqlDatabase& db, const QString& file) {
    QElapsedTimer clock;
    clock.start();
    TBaselineResult result;
    sqlite3* handle = SqliteHandle(db);
    result.positions = handle ? sqliteBaseline(handle, file) : qtBaseline(db, file);
    result.seconds = clock.nsecsElapsed() / 1e9;
    return result;
}

} // namespace korvane::bench
