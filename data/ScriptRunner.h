#pragma once

#include <QString>
#include <QStringList>

namespace korvane {

class TDbConnection;

// Reads a script file as lines: a byte-order mark selects UTF-8 or UTF-16, otherwise UTF-8.
// Lines end at CR LF, LF or CR.
QStringList ReadScriptLines(const QString& path);

// Splits script lines into batches at lines that hold "GO" alone (any letter case, surrounding
// blanks allowed). Each batch is its lines joined with CR LF and trimmed; empty batches are
// dropped.
QStringList SplitScriptBatches(const QStringList& lines);

// Executes the collected batch on the connection as one command text when it is not empty.
void ExecuteBatch(TDbConnection& connection, QStringList& batch, int timeoutSeconds = 30);

// Runs a script batch by batch; the first failing batch stops it with the server's message.
// Batches run before it stay in effect.
void ExecuteScript(TDbConnection& connection, const QString& path, int timeoutSeconds = 30);

// The schema script of an engine, shipped in the program's resources folder.
QString SchemaScriptName(bool postgres);
// The folder of the schema scripts built into the program.
inline const char* const BuiltInScriptFolder = ":/schema";

} // namespace korvane
