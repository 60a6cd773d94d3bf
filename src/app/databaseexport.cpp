/*
 * Runs a database export from the command line. It resolves the named files into tables, opens the
 * SQLite, PostgreSQL or script target that the request names, and hands every table to
 * dbexport::exportTables. Each table's error, findings and notes are then written to the error
 * stream. The return value is the export result's status, or 2 when no table was named or anything
 * threw.
 */
#include "app/databaseexport.h"

#include "app/headless.h"

#include "dbexport/export.h"
#include "dbexport/postgres.h"
#include "dbexport/script.h"
#include "dbexport/sqlite.h"
#include "tables/error.h"

#include <memory>

namespace app {

int exportDatabase(const DatabaseRequest &request, const QStringList &files, const QList<int> &codePages,
                   QTextStream &errors, bool progress)
{
    const NamedTables named = namedTables(files, codePages, errors);
    // With nothing to load, this fails before any target is opened or created.
    if (named.NameList.empty()) {
        errors << QStringLiteral("zorvik: не названо ни одной таблицы") << Qt::endl;
        return 2;
    }
    try {
        std::unique_ptr<dbexport::Target> target;
        const std::string where = request.target.toStdString();
        switch (request.kind) {
        case DatabaseRequest::Sqlite: target = dbexport::openSqlite(where); break;
        case DatabaseRequest::Postgres: target = dbexport::openPostgres(where, request.schema.toStdString()); break;
        case DatabaseRequest::Script:
            target = dbexport::openScript(where, request.schema.toStdString(), request.replace);
            break;
        }
        dbexport::Options options;
        options.replace = request.replace;
        options.codePageOf = [&named](size_t i) { return named.codePageOf(i); };
        if (progress)
            options.progress = [&errors](int index, int count, const std::string &path) {
                // index is 0-based, so the first of three tables prints as [1/3].
                errors << QStringLiteral("[%1/%2] %3").arg(index + 1).arg(count).arg(QString::fromStdString(path))
                       << Qt::endl;
            };
        const dbexport::Result result = dbexport::exportTables(*target, named.NameList, named.PathList, options);
        for (const dbexport::TableResult &t : result.tables) {
            // A table that was not read has only its error printed; its findings and notes are
            // skipped.
            if (!t.error.empty()) {
                errors << QString::fromStdString(t.error) << Qt::endl;
                continue;
            }
            const QString file = QString::fromStdString(t.path);
            for (const std::string &f : t.findings)
                errors << QStringLiteral("Файл «%1»: %2").arg(file, QString::fromStdString(f)) << Qt::endl;
            for (const std::string &n : t.notes)
                errors << QStringLiteral("Файл «%1»: %2").arg(file, QString::fromStdString(n)) << Qt::endl;
        }
        if (progress)
            errors << QStringLiteral("Перенесено таблиц: %1 из %2, записей: %3")
                          .arg(result.loadedTables())
                          .arg(result.tables.size())
                          .arg(result.records())
                   << Qt::endl;
        // A script is only written, not loaded, so its values cannot be compared yet; the note
        // follows the count only when at least one table went into it.
        if (request.kind == DatabaseRequest::Script && result.loadedTables() > 0 && progress)
            errors << QStringLiteral("Скрипт не проверен: значения сверяются, когда он загружен в базу") << Qt::endl;
        return result.status();
    } catch (const dbexport::Clash &clash) {
        errors << QStringLiteral("zorvik: %1 Чтобы заменить их, добавьте --replace.")
                      .arg(QString::fromStdString(tables::withFullStop(clash.what())))
               << Qt::endl;
        return 2;
    } catch (...) {
        errors << QStringLiteral("zorvik: ") << QString::fromStdString(tables::errorText(std::current_exception()))
               << Qt::endl;
        return 2;
    }
}

} // namespace app
