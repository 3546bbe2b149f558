// PrintHistory: which records each finished print job put on paper, kept in
// the document's own database so that it travels with the document and is
// saved (or dropped) with its other changes. The rows live in the hidden
// system table QySysPrintHistory, one per printed record per job:
//
//   job        the job's number, 1 for the first since the history was
//              last cleared
//   printed_at when the job ended, UTC, ISO 8601 ("2026-12-13T20:24:45Z")
//   sheet      the name of the sheet printed
//   tbl        the table whose row id `row_key` is; empty when the sheet's
//              records were a copy (a grouping query) with no lasting key
//   row_key    the record's row id (what its bookmark stands for)
//   title      the record's title when it was printed, so that a job stays
//              readable after its records are changed or deleted
//   seq        the record's place in the job, 0 the first
//
// A job is written whole or not at all. Nothing here opens the user's
// files: the database is the document's working copy.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

namespace qy {

class Database;
class Recordset;

struct PrintJobSummary {
  qint64 job = 0;
  QDateTime printedAt;  // UTC
  QString sheet;
  QString table;
  qint64 records = 0;
};

struct PrintedRecord {
  qint64 key = 0;
  QString title;
  bool operator==(const PrintedRecord&) const = default;
};

class PrintHistory {
 public:
  static const QString kTable;
  // The longest title kept, in characters: a memo's first lines say enough.
  static constexpr int kTitleLength = 80;

  explicit PrintHistory(Database& db) : m_db(db) {}

  // Writes one job: the records of `bookmarks` in `records` (read through a
  // clone, so the set's own position and edit stay as they are), titled by
  // the field `titleField`, or the set's first text field when it has no
  // such field. Returns the job's number. An engine error (a bookmark the
  // set does not know, a record deleted meanwhile, a full disk) throws and
  // nothing of the job is kept.
  qint64 addJob(const QString& sheet, Recordset& records, const std::vector<QByteArray>& bookmarks,
                const QString& titleField, const QDateTime& when);

  // The jobs, newest first.
  std::vector<PrintJobSummary> jobs() const;
  // The records of a job in the order they were printed.
  std::vector<PrintedRecord> records(qint64 job) const;
  bool isEmpty() const;
  // Forgets every job. The table stays, so later jobs go on numbering.
  void clear();

  // Whether table `table` still holds a row with this row id.
  bool recordExists(const QString& table, qint64 key) const;
  // The bookmark of the live record with this row id in `records` (every
  // key of the set is fetched), or an empty one when the set does not show it.
  static QByteArray bookmarkOf(Recordset& records, qint64 key);

 private:
  bool hasTable() const;
  void ensureTable();
  Database& m_db;
};

}  // namespace qy
