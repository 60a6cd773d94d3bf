/*
 * Gives each target PostgreSQL's type names by default, passing every column to pg::typeName.
 */
#include "dbexport/target.h"

#include "dbexport/pgdialect.h"

namespace dbexport {

std::string Target::typeName(const Column &column) const
{
    return pg::typeName(column);
}

} // namespace dbexport
