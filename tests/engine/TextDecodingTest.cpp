// The table decoder of code page 932 against ICU's converter.
#include "DriverTestSupport.h"
#include "engine/drivers/TextDecoding.h"
#include "model/ShiftJis.h"

#include <QTemporaryDir>

using namespace qy;
using namespace qy::test;

TEST(TextDecoding, Cp932TableAgreesWithTheConverterAcrossChunks) {
  QTemporaryDir dir;
  // Every double-byte code of the lead bytes, a run of single bytes, and a
  // file long enough that lead bytes fall on chunk ends.
  QByteArray bytes;
  for (int lead : {0x81, 0x82, 0x83, 0x88, 0x9F, 0xE0, 0xEA, 0xED, 0xFA, 0xFC})
    for (int trail = 0x40; trail <= 0xFC; ++trail)
      if (trail != 0x7F) bytes += char(lead), bytes += char(trail);
  for (int b = 0x20; b < 0x100; ++b)
    if (b != 0x7F && !((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC))) bytes += char(b);
  const QByteArray sample = fileBytes(testData("csv/japanpost_13TOKYO.CSV"));
  while (bytes.size() < (3 << 20)) bytes += sample + 'x';  // shifts the chunk ends by one byte each time
  const QString file = dir.filePath(QStringLiteral("sjis.txt"));
  writeFile(file, bytes);
  TextFileDecoder decoder(file, "windows-932");
  QString ours;
  while (decoder.readChunk(ours)) {
  }
  const QString theirs = decodeShiftJis(bytes);
  qsizetype at = 0;
  while (at < std::min(ours.size(), theirs.size()) && ours[at] == theirs[at]) ++at;
  EXPECT_EQ(at, theirs.size()) << "first difference at " << at << ": " << std::hex << (at < ours.size() ? ours[at].unicode() : 0)
                               << " vs " << (at < theirs.size() ? theirs[at].unicode() : 0) << " context "
                               << (at >= 2 ? theirs[at - 2].unicode() : 0) << " " << (at >= 1 ? theirs[at - 1].unicode() : 0);
  EXPECT_EQ(ours.size(), theirs.size());
}
