/*
 * Builds libpq connection strings from the connection's fields, leaving out empty ones so libpq's
 * own defaults apply, and keeps the password only in the string used to connect.
 */
#include "app/postgresconnection.h"

#include <QStringList>

namespace app {

namespace {

// key='value' with the quotes and backslashes escaped, as libpq's conninfo parser reads it.
QString word(const char *key, const QString &value)
{
    QString quoted = value;
    // Backslashes are doubled before quotes are escaped, or the backslash added before each quote
    // would be doubled too. Example: O'Brien\x becomes O\'Brien\\x, written as user='O\'Brien\\x'.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'\'', QStringLiteral("\\'"));
    return QLatin1String(key) + QStringLiteral("='") + quoted + u'\'';
}

} // namespace

QString PostgresConnection::conninfo() const
{
    QStringList words;
    // Host and port are trimmed, database and user kept as given; when all four are empty the
    // result is an empty string.
    const std::pair<const char *, QString> fields[] = {
        {"host", host.trimmed()}, {"port", port.trimmed()}, {"dbname", database}, {"user", user}};
    for (const auto &[key, value] : fields)
        if (!value.isEmpty())
            words << word(key, value);
    return words.join(u' ');
}

QString PostgresConnection::connectionString() const
{
    const QString info = conninfo();
    if (password.isEmpty())
        return info;
    // The password goes last, with no leading space when no other field was set.
    return info.isEmpty() ? word("password", password) : info + u' ' + word("password", password);
}

QString PostgresConnection::description() const
{
    const QString name = database.isEmpty() ? QStringLiteral("базу PostgreSQL по умолчанию")
                                            : QStringLiteral("базу PostgreSQL «%1»").arg(database);
    return QStringLiteral("%1, схему «%2»").arg(name, schema);
}

PostgresConnection PostgresConnection::remembered() const
{
    PostgresConnection kept = *this;
    // Only the password is cleared; every other field, schema and replace included, is kept.
    kept.password.clear();
    return kept;
}

} // namespace app
