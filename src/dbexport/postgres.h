#pragma once
// The PostgreSQL target: a libpq connection, one transaction for the whole export, rows sent
// with COPY, read back with COPY in the order they were loaded.
#include "dbexport/target.h"

#include <memory>
#include <string>

namespace dbexport {

// Connects (`conninfo` as libpq takes it: a URI or key=value words; passwords come from
// PGPASSWORD or ~/.pgpass as libpq reads them) and begins the transaction. Throws tables::Error
// with one Russian sentence when the server cannot be reached, refuses us, or `schema` does not
// exist.
std::unique_ptr<Target> openPostgres(const std::string &conninfo, const std::string &schema);

} // namespace dbexport
