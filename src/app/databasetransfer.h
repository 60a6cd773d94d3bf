#pragma once
// «Перенести в базу SQLite…» and «Перенести в базу PostgreSQL…»: the listed tables moved into one
// SQLite file or one PostgreSQL database from the window, the same operation as zorvik --sqlite
// and --postgres, with a progress window that can cancel it.
#include "app/postgresconnection.h"
#include "dbexport/export.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace app {

// Opens the target a transfer loads into; called on the transfer's own thread.
using TargetFactory = std::function<std::unique_ptr<dbexport::Target>()>;

// Loads the pick list (its tables each read in the code page at the same position of
// `codePages`, 0 = as the table says) into the target `open` gives, tables of the same names
// replaced where `replace` is set. Runs on a thread of its own; meanwhile a modal window (once
// `delay` has passed) says which table is being moved and offers Отмена, and the windows repaint.
// A cancelled run commits nothing and says so in the result. Throws tables::Error (a
// dbexport::Clash for tables already there), nothing committed, when the target fails.
dbexport::Result transfer(QWidget *parent, const TargetFactory &open, bool replace,
                          const std::vector<std::string> &names, const std::vector<std::string> &paths,
                          const std::vector<int> &codePages,
                          std::chrono::milliseconds delay = std::chrono::milliseconds(500));

// transfer() into the SQLite file `file`; tables of the same names already in it are made again
// (the save dialog has asked whether to replace the file). A cancelled run leaves the file as it
// was; throws tables::Error, the file unchanged, when the file cannot be written.
dbexport::Result transferToSqlite(QWidget *parent, const QString &file, const std::vector<std::string> &names,
                                  const std::vector<std::string> &paths, const std::vector<int> &codePages,
                                  std::chrono::milliseconds delay = std::chrono::milliseconds(500));

// transfer() into the PostgreSQL database and schema of `connection`, in one transaction: a
// cancelled or failed run leaves the database as it was. Tables already there throw
// dbexport::Clash unless `connection.replace` is set; a connection that fails throws tables::Error
// with the target's Russian sentence.
dbexport::Result transferToPostgres(QWidget *parent, const PostgresConnection &connection,
                                    const std::vector<std::string> &names, const std::vector<std::string> &paths,
                                    const std::vector<int> &codePages,
                                    std::chrono::milliseconds delay = std::chrono::milliseconds(500));

// The one box after a transfer: what was moved (tables, records), the tables that could not be
// read, and the findings, the first ones named.
QString transferSummary(const QString &file, const dbexport::Result &result);
// The same for a PostgreSQL database (named without its password).
QString transferSummary(const PostgresConnection &connection, const dbexport::Result &result);

// The file the save dialog offers: the first listed table's folder, named after that folder.
QString suggestedDatabaseName(const std::vector<std::string> &paths);

} // namespace app
