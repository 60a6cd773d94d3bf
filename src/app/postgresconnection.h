#pragma once
// Where «Перенести в базу PostgreSQL…» loads the listed tables: the connection dialog's fields.
// An empty field is left to libpq, which then takes PGHOST, PGPORT, PGDATABASE, PGUSER and
// PGPASSWORD or ~/.pgpass as it always does. The password lives only as long as the transfer
// that needs it: nothing keeps it after, and no text for a person shows it.
#include <QString>

namespace app {

struct PostgresConnection {
    QString host;           // a server's name or address, or the folder of its socket
    QString port;
    QString database;
    QString user;
    QString password;
    QString schema = QStringLiteral("public");
    bool replace = false;   // tables of the same names are dropped and made again

    // The libpq connection string of the fields but the password, values quoted as libpq reads
    // them: what may be shown or kept.
    QString conninfo() const;
    // The same with the password, for the connection itself alone.
    QString connectionString() const;
    // The database and schema in words, for the boxes.
    QString description() const;
    // The fields kept for the next time the dialog opens: everything but the password.
    PostgresConnection remembered() const;
};

} // namespace app
