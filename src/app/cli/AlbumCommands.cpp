#include "app/cli/AlbumCommands.h"

#include "app/cli/CliSupport.h"
#include "document/AlbumRecords.h"
#include "document/Document.h"
#include "document/FieldDefinitions.h"
#include "engine/Recordset.h"
#include "model/AlbumKinds.h"
#include "model/FieldTypes.h"
#include "model/FileErrors.h"
#include "model/RegularFile.h"
#include "model/Settings.h"
#include "model/SheetTabs.h"
#include "model/ShiftJis.h"
#include "model/TemplateFile.h"
#include "render/AlbumPicture.h"
#include "render/AlbumPrefetch.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <csignal>
#include <memory>
#include <optional>

#include <unistd.h>

namespace qy::cli {

namespace {

const QString kUsage = QStringLiteral("album add takes DOC.qyp FOLDER [--pattern P] [--field NAME]");
const QString kFieldUsage = QStringLiteral("album field takes DOC.qyp NAME [--after FIELD]");
// The album field made when the document names none and has none.
const QString kDefaultField = QString::fromUtf16(u"写真");
const QString kStandardKind = QString::fromUtf16(u"標準の画像");
// The box a thumbnail is fitted into when the field's layout gives no size.
const QSize kOrdinaryThumbnail(256, 256);
// The exit status of a command stopped by Ctrl+C, as the shell reports one.
constexpr int kInterrupted = 130;

volatile std::sig_atomic_t g_interrupted = 0;
void onInterrupt(int) { g_interrupted = 1; }

// Ctrl+C only asks the pass to stop: it stops between two records, and the
// document is then not saved, so nothing is ever half written.
class InterruptGuard {
 public:
  InterruptGuard() { m_previous = std::signal(SIGINT, onInterrupt); }
  ~InterruptGuard() { std::signal(SIGINT, m_previous); }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  void (*m_previous)(int) = SIG_DFL;
};

struct Options {
  QString document, folder;
  std::optional<QString> pattern, field;
};

std::optional<Options> parse(const QStringList& args) {
  if (args.isEmpty() || args[0] != QLatin1String("add")) return std::nullopt;
  Options o;
  QStringList words;
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--pattern") && i + 1 < args.size() && !o.pattern)
      o.pattern = args[++i];
    else if (args[i] == QLatin1String("--field") && i + 1 < args.size() && !o.field)
      o.field = args[++i];
    else if (args[i].startsWith(QLatin1String("--")))
      return std::nullopt;
    else
      words << args[i];
  }
  if (words.size() != 2 || !words[0].endsWith(QLatin1String(".qyp"), Qt::CaseInsensitive)) return std::nullopt;
  if ((o.pattern && o.pattern->trimmed().isEmpty()) || (o.field && o.field->isEmpty())) return std::nullopt;
  o.document = QFileInfo(words[0]).absoluteFilePath();
  o.folder = QDir::cleanPath(QFileInfo(words[1]).absoluteFilePath());
  return o;
}

// The settings the pass reads. quillory-cli keeps none of its own: the
// program's defaults, with the pictures this build reads.
SettingsEnvironment environment() {
  SettingsEnvironment env;
  env.pictureExtensions = albumExtraExtensions();
  return env;
}

// The patterns of the kind "標準の画像" (its default names the pictures
// this build reads besides).
QString standardPatterns(const SettingsEnvironment& env) {
  for (const AlbumKind& k : albumKindsOf(settingDefault(setting::kAlbums, env)))
    if (k.description == kStandardKind) return k.patterns;
  return QString();
}

bool isAlbumField(const FieldTable& t, int fid) {
  return t.xField(fieldcol::kDisplayForm, fid).toInt() == displayform::kAlbum && t.dataNames(fid).size() >= 3;
}

bool isTextForm(int form) {
  return form == displayform::kTextLine || form == displayform::kTextMulti || form == displayform::kWideText;
}

// Where the album field comes from: a field of the card, or one to make
// under `name`; nothing when the name is a field of another kind (its
// message shown).
struct FieldChoice {
  int fid = 0;
  QString name;
};
std::optional<FieldChoice> chooseField(const FieldTable& t, const std::optional<QString>& given,
                                       const QString& inSettings, CliUi& ui) {
  QString name = given.value_or(inSettings);
  if (name.isEmpty()) {
    for (int fid : t.chain())
      if (isAlbumField(t, fid)) return FieldChoice{fid, t.xField(fieldcol::kTitle, fid).toText()};
    name = kDefaultField;
  }
  const int fid = t.xFieldToID(name, 1);
  if (fid <= 0) return FieldChoice{0, name};
  if (!isAlbumField(t, fid)) {
    ui.ShowMessage(18, Value(name));
    return std::nullopt;
  }
  return FieldChoice{fid, t.xField(fieldcol::kTitle, fid).toText()};
}

// Makes the album field `name` with its three data columns as the wizard's
// new-field button makes it, after the card field `after` (0: at the end of
// the card). Runs inside the caller's transaction.
int makeAlbumField(Database& db, DocumentModel& model, const QString& main, const QString& name, int after,
                   const SettingsEnvironment& env) {
  FieldPropertyVector v;
  v.name = name;
  v.type = fieldtype::kLongBinary;
  const QStringList names =
      appendDataFields(db, main, v, displayform::kAlbum, settingDefault(setting::kDefaultFieldLen, env).toInt());
  return newCardField(model, names, v, displayform::kAlbum, after > 0 ? after : model.xInfo(3).toInt(), 0);
}

// The user's files must take the save: the pass is not run for nothing.
std::optional<QString> unwritable(const PropertyStore& s) {
  for (int p : {prop::kLayoutPath, prop::kSourcePath}) {
    const QFileInfo file(s.Init(p, kDocumentId).toText());
    // Saved beside the file and renamed over it: the folder is written too.
    if (!file.isWritable() || !QFileInfo(file.absolutePath()).isWritable()) return file.absoluteFilePath();
  }
  return std::nullopt;
}

// "12/200 photo.jpg" on standard error: rewritten in place on a terminal,
// one line a file otherwise.
class Progress {
 public:
  Progress() : m_terminal(isatty(STDERR_FILENO) == 1) {}
  ~Progress() {
    if (m_terminal && m_shown) m_err << '\n' << Qt::flush;
  }
  void show(qsizetype done, qsizetype total, const QString& name) {
    m_shown = true;
    const QString line = QStringLiteral("%1/%2 %3").arg(done).arg(total).arg(name);
    if (m_terminal)
      m_err << '\r' << line << "\x1b[K" << Qt::flush;
    else
      m_err << line << '\n' << Qt::flush;
  }
  void note(const QString& text) {
    if (m_terminal && m_shown) m_err << '\n';
    m_shown = false;
    m_err << "quillory-cli: " << text << '\n' << Qt::flush;
  }

 private:
  QTextStream m_err{stderr};
  bool m_terminal;
  bool m_shown = false;
};

// What one file gives its record: the thumbnail's bytes (empty: none),
// made as the album field's thumbnail operation makes it.
struct Thumbnailer {
  QStringList standard;  // the extensions decoded here
  bool wanted = false;
  bool reduce = false;
  QSize box;
  std::unique_ptr<AlbumPrefetch> ahead;

  bool decodes(const QString& path) const {
    const QString extension = albumExtension(path);
    return wanted && !extension.isEmpty() && standard.contains(extension, Qt::CaseInsensitive);
  }
  // Files that are missing, cannot be decoded or are no pictures read here
  // get no thumbnail: without a display there is no icon of the desktop to
  // show, nor the image viewer helper to ask.
  QByteArray bytesOf(const QString& path) {
    if (!decodes(path) || regularFileKind(path) == FileKind::Missing) return QByteArray();
    AlbumPicture picture = ahead ? ahead->take(path, box) : loadAlbumPicture(path, box);
    if (picture.isNull()) return QByteArray();
    picture = albumFitted(picture, box);
    if (reduce) picture = albumReduced8Bit(picture);
    return albumPictureBytes(picture.image);
  }
};

struct PassCount {
  qsizetype added = 0, skipped = 0;
};

}  // namespace

namespace {

// album field DOC.qyp NAME [--after FIELD]: the album field alone, nothing
// scanned and the album settings left as they are (a template's field).
int albumFieldCommand(const QStringList& args) {
  QStringList words;
  std::optional<QString> after;
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--after") && i + 1 < args.size() && !after)
      after = args[++i];
    else if (args[i].startsWith(QLatin1String("--")))
      return usageError(kFieldUsage);
    else
      words << args[i];
  }
  if (words.size() != 2 || !words[0].endsWith(QLatin1String(".qyp"), Qt::CaseInsensitive) || words[1].isEmpty() ||
      (after && after->isEmpty()))
    return usageError(kFieldUsage);
  CliUi ui;
  MemorySheetTabs tabs;
  Document doc(tabs, ui);
  if (!doc.open(QFileInfo(words[0]).absoluteFilePath())) return 1;
  PropertyStore& s = doc.store();
  DocumentModel& model = doc.model();
  if (const std::optional<QString> file = unwritable(s)) {
    ui.ShowMessage(7, Value(*file));
    return 1;
  }
  const FieldTable& t = model.fields();
  const QString& name = words[1];
  if (const int existing = t.xFieldToID(name, 1); existing > 0) {
    if (!isAlbumField(t, existing)) {
      ui.ShowMessage(18, Value(name));
      return 1;
    }
    // Already there: nothing to do, and the files are not touched.
    QTextStream(stdout) << "the album field " << name << " is already there" << Qt::endl;
    return 0;
  }
  int afterFid = 0;
  if (after) {
    afterFid = t.xFieldToID(*after, 1);
    if (afterFid <= 0) {
      ui.ShowMessage(18, Value(*after));
      return 1;
    }
  }
  try {
    Database& db = *doc.database();
    Transaction trans(db);
    makeAlbumField(db, model, doc.mainTable(), name, afterFid, environment());
    trans.commit();
  } catch (const EngineError& e) {
    ui.ShowMessage(54, Value(e.messageText()));
    return 1;
  }
  if (!doc.save()) return 1;
  QTextStream(stdout) << "the album field " << name << " made" << Qt::endl;
  return 0;
}

}  // namespace

int albumCommand(const QStringList& args) {
  if (!args.isEmpty() && args[0] == QLatin1String("field")) return albumFieldCommand(args);
  const std::optional<Options> o = parse(args);
  if (!o) return usageError(kUsage);
  CliUi ui;
  // Nothing is opened for a folder that cannot be scanned.
  if (const std::optional<FileError> error = folderError(o->folder)) {
    ui.ShowMessage(54, Value(o->folder + QLatin1Char(' ') + describedError(*error).toText()));
    return 1;
  }
  InterruptGuard interrupt;
  MemorySheetTabs tabs;
  Document doc(tabs, ui);
  if (!doc.open(o->document)) return 1;
  PropertyStore& s = doc.store();
  DocumentModel& model = doc.model();
  if (const std::optional<QString> file = unwritable(s)) {
    ui.ShowMessage(7, Value(*file));
    return 1;
  }
  const SettingsEnvironment env = environment();
  const AlbumSettings before = albumSettingsOf(s.Init(prop::kAlbumSettings, kDocumentId));
  const std::optional<FieldChoice> choice = chooseField(model.fields(), o->field, before.field, ui);
  if (!choice) return 1;

  // The kind scanned for: the one given, the document's, or the standard
  // pictures. Its thumbnail flag goes with it; a pattern of one's own asks
  // for thumbnails unless the document's kind says otherwise.
  AlbumSettings after = before;
  if (o->pattern) {
    after.patterns = o->pattern->trimmed();
    if (after.description.isEmpty()) {
      after.description = after.patterns;
      after.thumbnails = true;
    }
  } else if (before.patterns.trimmed().isEmpty()) {
    after.description = kStandardKind;
    after.patterns = standardPatterns(env);
    after.thumbnails = true;
  }
  after.folder = o->folder;
  after.field = choice->name;

  Progress progress;
  Database& db = *doc.database();
  const QString main = doc.mainTable();
  PassCount count;
  qsizetype known = 0;
  bool made = false;
  try {
    // The new field, the records and nothing else in one transaction: a
    // failure leaves the working copy as it was, and the user's files are
    // written only by the save at the end.
    Transaction trans(db);
    FieldTable& t = model.fields();
    int fid = choice->fid;
    if (!fid) {
      fid = makeAlbumField(db, model, main, choice->name, 0, env);
      made = true;
    }
    const QStringList columns = t.dataNames(fid);
    const RegisteredPaths registered = registeredAlbumPaths(db, main, columns[1]);
    const QStringList found = FindFiles(o->folder, after.patterns, [] { return g_interrupted != 0; });
    QStringList queue;
    for (const QString& path : found) {
      if (registered.contains(path))
        ++known;
      else
        queue << path;
    }

    Thumbnailer thumbs;
    thumbs.standard = itemsOf(settingDefault(setting::kAlbumExtensionNorm, env));
    thumbs.wanted = after.thumbnails;
    thumbs.reduce = settingDefault(setting::kAlbumColor8bpp, env).toBool();
    thumbs.box = albumBoxSize(t.xField(fieldcol::kWidth, fid).toInt(), t.xField(fieldcol::kHeight, fid).toInt());
    if (thumbs.box.isEmpty()) thumbs.box = kOrdinaryThumbnail;
    QStringList pictures;
    for (const QString& path : queue)
      if (thumbs.decodes(path)) pictures << path;
    if (!pictures.isEmpty()) thumbs.ahead = std::make_unique<AlbumPrefetch>(pictures, thumbs.box);

    // A heading still empty takes the file's name, when its field shows text
    // and the name fits its column.
    const TableDef table = db.tableDef(main);
    const QString heading = s.Init(prop::kHeadingField, kDocumentId).toText();
    const int headingFid = heading.isEmpty() ? 0 : t.xFieldToID(heading, 2);
    const FieldDef* headingDef = headingFid > 0 ? table.field(heading) : nullptr;
    if (headingDef && (!isTextForm(t.xField(fieldcol::kDisplayForm, headingFid).toInt()) ||
                       (headingDef->type != fieldtype::kText && headingDef->type != fieldtype::kMemo)))
      headingDef = nullptr;
    const FieldDef* linkDef = table.field(columns[1]);
    const int linkSize = linkDef && linkDef->type == fieldtype::kText ? linkDef->size : -1;

    const std::shared_ptr<Recordset> rs = db.openRecordset(main, Database::kDynaset);
    for (qsizetype i = 0; i < queue.size() && !g_interrupted; ++i) {
      const QString& path = queue[i];
      const QString name = fileNamePart(path);
      progress.show(i + 1, queue.size(), name);
      if (linkSize >= 0 && shiftJisLength(path) > linkSize) {
        progress.note(QStringLiteral("%1: the path is longer than the field [%2] holds (%3 bytes); not added")
                          .arg(path, columns[1])
                          .arg(linkSize));
        ++count.skipped;
        continue;
      }
      const QByteArray thumbnail = thumbs.bytesOf(path);
      const std::optional<QDateTime> when = fileModified(path);
      try {
        rs->addNew();
        rs->setValue(columns[0], thumbnail.isEmpty() ? Value::null() : Value::bytes(thumbnail));
        rs->setValue(columns[1], Value(path));
        rs->setValue(columns[2], when ? Value::date(Date::fromDateTime(*when)) : Value::null());
        if (headingDef && rs->value(heading).toText().isEmpty() &&
            (headingDef->type == fieldtype::kMemo || shiftJisLength(name) <= headingDef->size))
          rs->setValue(heading, Value(name));
        rs->update();
      } catch (const EngineError& e) {
        // The record is refused as the card refuses it (a required field, a
        // rule): the pass adds nothing.
        if (rs->editMode() != EditMode::None) rs->cancelUpdate();
        progress.note(path + QStringLiteral(": ") + messageLine(messageSpec(8, Value(e.messageText()))));
        ui.failed = true;
        return 1;
      }
      ++count.added;
    }
    rs->close();
    if (g_interrupted) {
      progress.note(QStringLiteral("interrupted: %1 was not changed").arg(o->document));
      return kInterrupted;
    }
    trans.commit();
  } catch (const EngineError& e) {
    ui.ShowMessage(54, Value(e.messageText()));
    return 1;
  }

  const bool settingsChanged = before.description != after.description || before.patterns != after.patterns ||
                               before.thumbnails != after.thumbnails || before.folder != after.folder ||
                               before.field != after.field;
  if (settingsChanged) {
    s.letInit(prop::kAlbumSettings, kDocumentId, albumSettingsValue(after));
    model.setDirty();
  }
  if (g_interrupted) {
    progress.note(QStringLiteral("interrupted: %1 was not changed").arg(o->document));
    return kInterrupted;
  }
  // Saved only when something changed: a pass that found nothing new
  // leaves the files as they were.
  if ((count.added > 0 || made || settingsChanged) && !doc.save()) return 1;
  QTextStream out(stdout);
  out << count.added << " files added, " << known << " already registered";
  if (count.skipped > 0) out << ", " << count.skipped << " not added";
  out << Qt::endl;
  return 0;
}

}  // namespace qy::cli
