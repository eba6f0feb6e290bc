/* SQLite's durable rewrite of the end-of-run benchmark's bytes (sqlite_rewrite.c). */
#pragma once

#include <sqlite3.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A new database at path holding the table of 1,000 rows of 30,000 bytes; NULL on failure. */
sqlite3* qb_sqlite_open(const char* path);
/* Rewrites every row in one durable transaction; non-zero on failure. */
int qb_sqlite_rewrite(sqlite3* db, unsigned round);

#ifdef __cplusplus
}
#endif
