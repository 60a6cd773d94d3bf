#include "dbexport/postgres.h"

#include "tables/error.h"

namespace dbexport {

std::unique_ptr<Target> openPostgres(const std::string &, const std::string &)
{
    throw tables::Error("Перенос в PostgreSQL в этой сборке не собран");
}

} // namespace dbexport
