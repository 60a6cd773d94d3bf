#pragma once
// The psql script target: the same load written as a UTF-8 script for `psql -f` (a server that
// cannot be reached from here): one transaction, tables made with PostgreSQL's types, rows in
// COPY's text format, keys, indexes and identities; written whole or not at all in place of
// `path` at commit. The script stops at its first error (ON_ERROR_STOP) and then changes nothing.
// A primary key or unique index the data breaks becomes an ordinary index with a NOTICE when the
// script runs. Rows cannot be read back here: the script's tables are not verified.
#include "dbexport/target.h"

#include <memory>
#include <string>

namespace dbexport {

// `replace`: each table is dropped first where it exists, and our own tables lose the rows of the
// tables loaded again; else a table that exists stops the script before it changes anything, and
// our own tables get rows added.
std::unique_ptr<Target> openScript(const std::string &path, const std::string &schema, bool replace);

} // namespace dbexport
