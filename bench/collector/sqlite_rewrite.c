/* The durable rewrite the end of a run is measured against: a table of 1,000 rows of
   30,000 bytes (the 30 MB of 1,000 programs x 10,000 counts) rewritten whole in one
   transaction, in SQLite's default rollback-journal mode (journal_mode=DELETE,
   synchronous=FULL). collector_bench links these functions to time it beside the end
   of a run in one process; built alone (sqlite_rewrite DIRECTORY [ROUNDS]) it prints the
   median of ROUNDS rewrites in milliseconds. */
#include "sqlite_rewrite.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { ROWS = 1000, ROW_BYTES = 30000 };

static int check(sqlite3* db, int status) {
  if (status != SQLITE_OK && status != SQLITE_DONE && status != SQLITE_ROW) {
    fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    return 1;
  }
  return 0;
}

sqlite3* qb_sqlite_open(const char* path) {
  sqlite3* db = NULL;
  remove(path);
  if (sqlite3_open(path, &db) != SQLITE_OK) return NULL;
  /* The defaults, said out loud: a rollback journal deleted at commit, full syncs. */
  if (check(db, sqlite3_exec(db,
                             "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"
                             "CREATE TABLE entries(id INTEGER PRIMARY KEY, data BLOB);",
                             NULL, NULL, NULL))) {
    sqlite3_close(db);
    return NULL;
  }
  unsigned char* row = calloc(1, ROW_BYTES);
  sqlite3_stmt* insert = NULL;
  sqlite3_exec(db, "BEGIN", NULL, NULL, NULL);
  sqlite3_prepare_v2(db, "INSERT INTO entries VALUES(?, ?)", -1, &insert, NULL);
  for (int i = 0; i < ROWS; ++i) {
    sqlite3_bind_int(insert, 1, i);
    sqlite3_bind_blob(insert, 2, row, ROW_BYTES, SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  int failed = check(db, sqlite3_exec(db, "COMMIT", NULL, NULL, NULL));
  free(row);
  if (failed) {
    sqlite3_close(db);
    return NULL;
  }
  return db;
}

int qb_sqlite_rewrite(sqlite3* db, unsigned round) {
  static unsigned char row[ROW_BYTES];
  /* Every third 3-byte cell counted up, as the end-of-run benchmark's runs do. */
  for (int i = 2; i < ROW_BYTES; i += 9) row[i] = (unsigned char)(round + 1);
  sqlite3_stmt* update = NULL;
  int failed = check(db, sqlite3_exec(db, "BEGIN", NULL, NULL, NULL));
  failed |= check(
      db, sqlite3_prepare_v2(db, "UPDATE entries SET data = ? WHERE id = ?", -1, &update, NULL));
  for (int i = 0; i < ROWS && !failed; ++i) {
    sqlite3_bind_blob(update, 1, row, ROW_BYTES, SQLITE_STATIC);
    sqlite3_bind_int(update, 2, i);
    failed |= check(db, sqlite3_step(update));
    sqlite3_reset(update);
  }
  sqlite3_finalize(update);
  failed |= check(db, sqlite3_exec(db, "COMMIT", NULL, NULL, NULL));
  return failed;
}

#ifndef QB_SQLITE_REWRITE_NO_MAIN
static int by_value(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s DIRECTORY [ROUNDS]\n", argv[0]);
    return 2;
  }
  int rounds = argc > 2 ? atoi(argv[2]) : 11;
  if (rounds < 1 || rounds > 1000) rounds = 11;
  char path[4096];
  snprintf(path, sizeof path, "%s/rewrite.db", argv[1]);
  sqlite3* db = qb_sqlite_open(path);
  if (db == NULL) return 1;
  double* ms = calloc((size_t)rounds, sizeof *ms);
  for (int r = 0; r < rounds; ++r) {
    struct timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    if (qb_sqlite_rewrite(db, (unsigned)r)) return 1;
    clock_gettime(CLOCK_MONOTONIC, &b);
    ms[r] = (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6;
  }
  qsort(ms, (size_t)rounds, sizeof *ms, by_value);
  printf("sqlite rewrite of %d rows x %d bytes: median %.2f ms of %d\n", ROWS, ROW_BYTES,
         ms[rounds / 2], rounds);
  sqlite3_close(db);
  remove(path);
  free(ms);
  return 0;
}
#endif
