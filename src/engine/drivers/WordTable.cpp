/*
 * Picks a reader from the file's first bytes, not its suffix. A ZIP package goes to the .docx
 * reader, and RTF is mapped (or read) whole and handed to the RTF parser. An OLE compound file is
 * converted to .docx by LibreOffice in a private temporary folder, and that output is read as a
 * package. The shared helpers check the table limits as each row is added, turn cell line breaks
 * into CR LF and trim blanks, and pad the rows once reading ends. Each rejection is thrown as an
 * engine error that names the file, and the suffix only changes the wording when the content
 * matches no known kind.
 */
#include "engine/drivers/WordTable.h"

#include "engine/EngineErrors.h"
#include "engine/drivers/Driver.h"
#include "engine/drivers/WordTableParts.h"

#include "model/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>

#include <signal.h>
#include <unistd.h>

namespace qy {

namespace {

// 256 MiB, checked on both the mapped path and the read path.
constexpr qint64 kMaxRtfBytes = qint64(256) << 20;

// Only the ASCII space and the ideographic space U+3000 count; tabs and line breaks are kept when
// trimming.
bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QChar(0x3000); }

enum class Kind { Zip, Rtf, Ole, Unknown };

Kind sniff(const QByteArray& head) {
  if (head.startsWith("PK\x03\x04")) return Kind::Zip;
  if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return Kind::Ole;
  // RTF may follow a byte-order mark or leading white space.
  qsizetype i = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
  while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n')) ++i;
  // Only the 64 head bytes are seen, so a file with more than about 59 leading blanks before {\rtf
  // sniffs as Unknown.
  if (head.mid(i, 5) == "{\\rtf") return Kind::Rtf;
  return Kind::Unknown;
}

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

[[noreturn]] void notAWordDocument(const QString& path, const QString& reason) { damagedWordDocument(path, reason); }

QString findProgram(const QString& program) {
  if (program.isEmpty()) return {};
  // A name containing a slash is taken as a path and must be an executable regular file; a bare
  // name is searched on PATH.
  if (program.contains(QLatin1Char('/'))) {
    const QFileInfo fi(program);
    return fi.isFile() && fi.isExecutable() ? fi.absoluteFilePath() : QString();
  }
  return QStandardPaths::findExecutable(program);
}

// Converts a binary .doc to .docx with LibreOffice and reads that. The
// document is copied into a private folder under a fixed name, so nothing of
// the user's file name reaches the command line; LibreOffice gets a profile of
// its own there, so the user's profile and any running instance are untouched.
std::optional<WordTable> readThroughLibreOffice(const QString& path, const WordReadOptions& options) {
  const QString program = findProgram(options.sofficeProgram);
  if (program.isEmpty()) {
    throw engineError(Err::LibreOfficeNeeded, fileName(path));
  }
  // The input copy, profile and output all live in this folder, which QTemporaryDir removes when
  // `work` leaves scope, throws included.
  QTemporaryDir work(QDir(privateFolder()).filePath(QStringLiteral("doc-XXXXXX")));
  if (!work.isValid()) throw engineError(Err::NoTemporaryFolder);
  const QString input = work.filePath(QStringLiteral("input.doc"));
  const QString outDir = work.filePath(QStringLiteral("out"));
  const QString profile = work.filePath(QStringLiteral("profile"));
  if (!QFile::copy(path, input) || !QDir().mkpath(outDir) || !QDir().mkpath(profile))
    throw engineError(Err::CannotCopyToTemporary, fileName(path));

  QProcess soffice;
  soffice.setWorkingDirectory(work.path());
  soffice.setProcessChannelMode(QProcess::MergedChannels);
  soffice.setStandardInputFile(QProcess::nullDevice());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), profile);
  soffice.setProcessEnvironment(env);
  // A session of its own, so that a conversion that overruns can be ended
  // with every process LibreOffice started.
  soffice.setChildProcessModifier([] { ::setsid(); });
  const QStringList arguments{
      QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded),
      QStringLiteral("--headless"),
      QStringLiteral("--invisible"),
      QStringLiteral("--norestore"),
      QStringLiteral("--nolockcheck"),
      QStringLiteral("--convert-to"),
      QStringLiteral("docx"),
      QStringLiteral("--outdir"),
      outDir,
      input};
  soffice.start(program, arguments);
  if (!soffice.waitForStarted(30000)) {
    throw engineError(Err::LibreOfficeNotStarted, program, soffice.errorString());
  }
  // A configured timeout below one second is raised to 1000 ms; for example, 0 waits 1000 ms.
  if (!soffice.waitForFinished(std::max(1000, options.conversionTimeoutMs))) {
    // The negative pid signals the whole process group made by setsid, so helpers LibreOffice
    // spawned die too; kill() and the wait then reap the direct child.
    if (soffice.processId() > 0) ::kill(-pid_t(soffice.processId()), SIGKILL);
    soffice.kill();
    soffice.waitForFinished(10000);
    throw engineError(Err::LibreOfficeTimedOut, fileName(path));
  }
  const QString output = QDir(outDir).filePath(QStringLiteral("input.docx"));
  // Success needs a normal exit with code 0 and a non-empty input.docx, named after the fixed
  // input name.
  if (soffice.exitStatus() != QProcess::NormalExit || soffice.exitCode() != 0 || !QFileInfo(output).isFile() ||
      QFileInfo(output).size() == 0) {
    // Output and errors are merged, so the log holds both, cut to 300 characters.
    const QString log = QString::fromLocal8Bit(soffice.readAll()).trimmed().left(300);
    throw engineError(Err::LibreOfficeFailed, fileName(path), soffice.exitCode(), log);
  }
  return readDocxPackage(output, path);
}

}  // namespace

void damagedWordDocument(const QString& source, const QString& reason) {
  throw engineError(Err::BadFormat, source.isEmpty() ? QStringLiteral("Word 文書") : fileName(source), reason);
}

void addWordTableRow(WordTable& table, QStringList row, const QString& source) {
  // The width is widened before the cell check. With 3 rows of 4 columns, a 5-cell row gives
  // (3+1)*5 = 20 against kWordMaxCells.
  if (table.rows.size() >= size_t(kWordMaxRows)) damagedWordDocument(source, QStringLiteral("表の行が多すぎます"));
  table.columns = std::max(table.columns, int(row.size()));
  if (qint64(table.rows.size() + 1) * table.columns > kWordMaxCells)
    damagedWordDocument(source, QStringLiteral("表のセルが多すぎます"));
  qint64 text = 0;
  for (const QString& cell : row) text += cell.size();
  // The check subtracts rather than adds, so the running total cannot overflow.
  if (text > kWordMaxTextChars - table.textChars) damagedWordDocument(source, QStringLiteral("表の文字が多すぎます"));
  table.textChars += text;
  table.rows.push_back(std::move(row));
}

QString normalizeWordCellText(const QString& text) {
  QString out;
  out.reserve(text.size() + 8);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // Character 11 is the manual line break. A CR LF pair yields one CR LF, so "a\vb\nc" becomes
    // "a\r\nb\r\nc".
    if (c == QChar(11) || c == QLatin1Char('\r')) {
      out += QLatin1String("\r\n");
      if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
    } else if (c == QLatin1Char('\n')) {
      out += QLatin1String("\r\n");
    } else {
      out += c;
    }
  }
  // Trimming runs after the conversion, so line breaks at either end survive; only spaces are
  // removed.
  qsizetype begin = 0, end = out.size();
  while (begin < end && isBlank(out[begin])) ++begin;
  while (end > begin && isBlank(out[end - 1])) --end;
  return out.mid(begin, end - begin);
}

void finishWordTable(WordTable& table) {
  qsizetype width = 0;
  // Rows of 2 and 3 cells both end with 3 cells. A table with no rows gets 0 columns.
  for (const QStringList& row : table.rows) width = std::max(width, row.size());
  for (QStringList& row : table.rows)
    while (row.size() < width) row.append(QString());
  table.columns = int(width);
}

std::optional<WordTable> readFirstWordTable(const QString& path, const WordReadOptions& options) {
  const QFileInfo info(path);
  QFile file;
  openForeignFile(path, file);
  // 64 bytes cover every signature that sniff() tests.
  const QByteArray head = file.read(64);
  const QString suffix = info.suffix().toLower();

  switch (sniff(head)) {
    case Kind::Zip:
      file.close();
      return readDocxPackage(path, path);
    case Kind::Rtf: {
      const qint64 size = file.size();
      if (size > kMaxRtfBytes) notAWordDocument(path, QStringLiteral("RTF ファイルが大きすぎます"));
      // Mapped rather than copied: most of a large RTF file is pictures,
      // which the reader passes over.
      if (const uchar* map = file.map(0, size))
        return parseRtfTable(QByteArrayView(reinterpret_cast<const char*>(map), size), path);
      file.seek(0);
      // One byte beyond the cap is read, so a file over the limit is still caught when mapping
      // fails.
      const QByteArray bytes = file.read(kMaxRtfBytes + 1);
      if (bytes.size() > kMaxRtfBytes) notAWordDocument(path, QStringLiteral("RTF ファイルが大きすぎます"));
      return parseRtfTable(bytes, path);
    }
    case Kind::Ole:
      file.close();
      // An OLE file named .rtf or .docx is rejected instead of being sent to LibreOffice.
      if (suffix == QLatin1String("rtf") || suffix == QLatin1String("docx"))
        notAWordDocument(path, QStringLiteral("拡張子は %1 ですが、Word 97-2003 形式かパスワードで保護された文書です")
                                   .arg(suffix.toUpper()));
      return readThroughLibreOffice(path, options);
    case Kind::Unknown:
      break;
  }
  // No head bytes means the file is empty.
  if (head.isEmpty()) notAWordDocument(path, QStringLiteral("ファイルが空です"));
  if (suffix == QLatin1String("rtf")) notAWordDocument(path, QStringLiteral("RTF 形式 ({\\rtf で始まる) ではありません"));
  if (suffix == QLatin1String("docx")) notAWordDocument(path, QStringLiteral("Word 文書 (ZIP 形式) ではありません"));
  notAWordDocument(path, QStringLiteral("Word 文書 (.docx, .rtf, .doc) ではありません"));
}

}  // namespace qy
