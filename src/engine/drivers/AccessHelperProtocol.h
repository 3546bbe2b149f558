// What quillory-mdb, the helper that reads Access databases, tells the Access
// driver. mdbtools trusts the pages of the file it reads: one damaged byte
// can send it round a loop that eats memory without end. So it never runs in
// the program itself: the driver starts the helper for each listing or table
// (under limits of memory and processor time, and killed when it goes quiet
// for too long), and reads what it writes to its standard output.
//
//   quillory-mdb tables <file>          the user tables, in the database's order
//   quillory-mdb read <file> <table>    a table's columns, then its rows
//   quillory-mdb texts <file> <table>   the same with the values of text
//                                       columns alone (the others null)
//
// The output is a run of frames: a tag (1 byte), the payload's length (4
// bytes, little-endian) and the payload. A run begins with the hello frame
// and ends with the end frame (exit status 0) or a failure frame (exit
// status 2). The driver takes nothing else: a frame it does not know, a
// length beyond the limit, a payload that does not parse exactly, a missing
// end, a crash, a signal or any other exit status is a damaged database.
//
// Shared by the helper and the driver; plain C++ (the helper has no Qt).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qy::mdbhelper {

inline constexpr char kProgram[] = "quillory-mdb";

enum Tag : unsigned char {
  kHello = 'H',    // kGreeting
  kTable = 'T',    // a user table's name, UTF-8
  kColumn = 'C',   // engine field type (1 byte), size (2 bytes), name (UTF-8)
  kRow = 'R',      // per column: 0 (null), or 1, the length (4 bytes) and the bytes
  kEnd = 'E',      // nothing
  kFailure = 'X',  // a Reason (1 byte)
};

inline constexpr char kGreeting[] = "quillory-mdb 1";

// Why the helper gave up on its own (rather than being stopped).
enum Reason : unsigned char {
  kNotOpened = 1,      // mdbtools did not take the file as a database
  kNoCatalog = 2,      // the list of objects cannot be read
  kNoTable = 3,        // no user table of that name
  kNoDefinition = 4,   // the table's definition cannot be read
  kNoColumns = 5,      // its columns cannot be read
  kTooManyRows = 6,    // more rows than the file can hold: its pages run in a loop
  kTooLarge = 7,       // a row beyond kMaxPayload
  kBadArguments = 8,
};

// The largest payload the driver accepts: a row with a long binary value
// of this size is beyond what the helper's memory limit lets it read anyway.
inline constexpr std::uint32_t kMaxPayload = std::uint32_t(256) << 20;

// Each column's text is read into a buffer of this size: longer memo text
// is cut there (mdbtools' own default is 16 KB).
inline constexpr std::size_t kBindSize = 128 * 1024;

// Rows can never outnumber half the file's bytes (each takes at least its
// two-byte entry in a page's row table); a table that goes on yielding rows
// beyond that reads the same pages again and again.
inline constexpr std::uint64_t maxRowsFor(std::uint64_t fileBytes) { return fileBytes / 2 + 16; }

}  // namespace qy::mdbhelper
