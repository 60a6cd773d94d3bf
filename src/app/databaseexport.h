#pragma once
// zorvik --sqlite, --postgres and --sql: the tables named moved into a database (or a psql
// script), without a window: Qt Core alone.
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace app {

struct DatabaseRequest {
    enum Kind { Sqlite, Postgres, Script };
    Kind kind = Sqlite;
    QString target;            // the SQLite file, the connection string, or the script file
    QString schema = QStringLiteral("public");
    bool replace = false;
};

// Loads `files` (each read in the code page at the same position of `codePages`, 0 = as the table
// says) into the target. Tables not read, findings and notes are named on `errors`, with a line per
// table before it is loaded when `progress` is set. Returns 0 every table loaded and verified
// clean, 1 loaded but with tables not read or findings, 2 nothing loaded (the target could not be
// opened or written, tables of the same names are there without `replace`).
int exportDatabase(const DatabaseRequest &request, const QStringList &files, const QList<int> &codePages,
                   QTextStream &errors, bool progress);

} // namespace app
