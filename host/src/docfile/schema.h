#pragma once
// The tables of format version 1 and the check that a file holds exactly them.
#include "sqlite_db.h"

namespace quellmar::docfile {

// The CREATE statements, in order.
extern const char* const kSchema[];
extern const size_t kSchemaCount;

// What the header and the schema say about a file opened as an SQLite database.
enum class FileState { kEmpty, kDocument };
// kEmpty: no tables and no application id (a new file). kDocument: our application id, a format
// this program reads and exactly our tables. Anything else throws FileError: kNotADocument,
// kNewerFormat or kDamaged.
FileState Inspect(Db& db);

}  // namespace quellmar::docfile
