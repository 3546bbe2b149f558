// The layout of a dBASE table as its header describes it: where the records
// start, how long each is, how many there are, and the fields in them.
//
// Three header layouts exist:
//  - dBASE II (version byte 0x02): record count (16 bits) at 1, record
//    length at 6, then up to 32 field descriptors of 16 bytes from byte 8
//    (name of 11 bytes, type, width, two bytes of no use on disk, decimals),
//    ended by 0x0D; the records always start at byte 521.
//  - dBASE III to V and FoxPro (low three bits of the version 3, and FoxPro's
//    0x30, 0x31, 0x32, 0xF5, 0xFB): record count (32 bits) at 4, header
//    length at 8, record length at 10, language driver at 29, then field
//    descriptors of 32 bytes from byte 32 (name of 11 bytes, type at 11,
//    width at 16, decimals at 17) up to the 0x0D that ends them. Visual
//    FoxPro keeps more after that mark; the header length covers it.
//  - dBASE 7 (low three bits 4): the same first 32 bytes, the language
//    driver's name in the next 32, then descriptors of 48 bytes from byte 68
//    (name of 32 bytes, type at 32, width at 33, decimals at 34).
//
// Clipper and FoxPro write character fields wider than 255 bytes with the
// high byte of the width in the decimals byte. That reading is taken only
// when the header's record length agrees with it and not with the widths
// alone, so a character field with a stray decimal count reads as before.
//
// Visual FoxPro tables may end their fields with a hidden system field of
// type '0' (_NullFlags). Its bits, from the low bit of its first byte, are
// given out in field order: a varchar or varbinary (V, Q) takes one that is
// set when its value is shorter than the field (the value's length is then
// in the field's last byte), then any field marked nullable (flag 0x02 at
// byte 18 of its descriptor) one that is set when it is Null.
//
// Fields follow each other in the record after its deletion mark, in the
// order of their descriptors. Every figure is checked against the file's
// size before it is used: a file that does not hold what its header says
// gives 3274 and tells what is wrong.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <vector>

namespace qy {

enum class DbaseFlavour { Dbase2, Dbase3, FoxPro, Dbase7 };

struct DbaseField {
  QByteArray name;  // the bytes before the first NUL, trailing blanks cut
  char kind;        // the type letter in upper case
  int offset, width, decimals;
  // The field's bits among the null flags: set when it is Null, and set
  // when a varchar or varbinary holds fewer bytes than its width; -1 for
  // none.
  int nullBit = -1, shortBit = -1;
};

struct DbaseLayout {
  DbaseFlavour flavour = DbaseFlavour::Dbase3;
  qint64 dataStart = 0;
  qint64 recordCount = 0;
  int recordLength = 0;
  int languageDriver = 0;         // 0 when the header names none
  QByteArray languageDriverName;  // dBASE 7 only
  std::vector<DbaseField> fields;  // the null flags field among them
  int nullFlagsOffset = -1;        // where the null flags are in a record; -1 for none
};

// Throws EngineError 3274 about `fileName`.
[[noreturn]] void dbaseDamaged(const QString& fileName, const QString& why);

// The layout of the open table; throws 3274 when the file is not a table
// this program reads or does not hold what its header says.
DbaseLayout readDbaseLayout(QFile& file, const QString& fileName);

}  // namespace qy
