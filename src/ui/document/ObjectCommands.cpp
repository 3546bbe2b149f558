#include "ui/document/ObjectCommands.h"
#include "ui/shell/DesktopOpen.h"

#include "engine/Recordset.h"
#include "model/FieldTypes.h"
#include "model/FileErrors.h"
#include "model/PrivateFolder.h"
#include "model/RegularFile.h"
#include "ui/controls/cCommonDlg.h"
#include "ui/document/ClipboardCommands.h"
#include "ui/document/FieldControls.h"
#include "ui/document/RecordLoader.h"
#include "ui/document/frmMain.h"
#include "ui/shell/BinClipboard.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"
#include "ui/shell/UiText.h"

#include <QFile>

namespace qy {

namespace {

const QString kObjectMime = QString::fromLatin1(ObjectCommands::kMime);

// Message 54 for a file that cannot be taken or written.
void fileFailed(const FileError& e) { ShowMessage(54, describedError(e)); }

// An embedded file whose name is made safe; none when the bytes hold none.
std::optional<EmbeddedFile> safeObject(const QByteArray& bytes) {
  std::optional<EmbeddedFile> file = readEmbeddedFile(bytes);
  if (file) file->name = safeEmbeddedName(file->name);
  return file;
}

// The open and save dialogs of objects: any file, over the frame.
void prepareDialog(cCommonDlg& dialog, const char16_t* title, qint32 flags) {
  dialog.setForm(frameWindow());
  dialog.DialogTitle = t(title);
  dialog.Flags = flags | OFN_HIDEREADONLY | OFN_LONGNAMES;
  dialog.setFilter(t(u"すべてのﾌｧｲﾙ|*.*"));
}

}  // namespace

void ObjectCommands::setOpener(Opener o) { setDesktopOpener(std::move(o)); }

QStringList ObjectCommands::verbs() { return {t(u"開く(&O)"), t(u"名前を付けて保存(&S)...")}; }

int ObjectCommands::focusedObjectField() const {
  int form = 0;
  const int fid = ClipboardCommands(m_w).focusedField(&form);
  return form == displayform::kOle ? fid : 0;
}

QByteArray ObjectCommands::valueOf(int fid) const {
  auto* c = dynamic_cast<PictureFieldControl*>(m_w.fieldControl(fid));
  if (!c || c->displayForm() != displayform::kOle) return QByteArray();
  if (c->dataChanged()) return c->object();
  const QStringList names = m_w.document().model().fields().dataNames(fid);
  auto rs = m_w.records();
  if (names.isEmpty() || !rs || !rs->isOpen() || rs->editMode() == EditMode::Add || rs->isBOF() || rs->isEOF())
    return QByteArray();
  try {
    const Value v = rs->value(names[0]);
    return v.isArray() && v.type() == VarType::Byte ? v.byteArray() : QByteArray();
  } catch (const EngineError&) {
    // A data field that cannot be read holds no object to act on.
    return QByteArray();
  }
}

std::optional<EmbeddedFile> ObjectCommands::objectOf(int fid) const { return safeObject(valueOf(fid)); }

bool ObjectCommands::hasObject(int fid) const { return holdsEmbeddedFile(valueOf(fid)); }

void ObjectCommands::setObject(int fid, const std::optional<EmbeddedFile>& file) {
  auto* c = dynamic_cast<PictureFieldControl*>(m_w.fieldControl(fid));
  if (!c) return;
  c->setObject(file ? makeEmbeddedFile(*file) : QByteArray());
  const bool iconOnly = m_w.document().model().fields().xField(fieldcol::kOleDisplayType, fid).toInt() == 1;
  c->setPicture(file ? embeddedFilePicture(*file, iconOnly, c->widget()->size()) : QImage());
}

// ---------------------------------------------------------------------------
// Inserting a file

void ObjectCommands::mnuInsObject() {
  const int fid = focusedObjectField();
  if (!fid) return;
  cCommonDlg dialog;
  prepareDialog(dialog, u"ｵﾌﾞｼﾞｪｸﾄの挿入", OFN_FILEMUSTEXIST);
  dialog.ShowOpen();
  if (dialog.CancelButton || dialog.FileName.isEmpty()) return;
  embedFile(fid, dialog.FileName);
}

bool ObjectCommands::embedFile(int fid, const QString& path) {
  Hourglass hourglass;
  QFile file;
  switch (openRegularFile(path, file)) {
    case FileKind::Regular:
      break;
    case FileKind::Missing:
      fileFailed(openError(path));
      return false;
    default:
      // A folder, a device or a file we may not read.
      fileFailed(kAccess);
      return false;
  }
  const auto tooLarge = [] {
    ShowMessage(54, Value(t(u"ﾌｧｲﾙが大きすぎます。ｵﾌﾞｼﾞｪｸﾄにできるのは 256 MB までのﾌｧｲﾙです。")));
    return false;
  };
  if (file.size() > kMaxFileSize) return tooLarge();
  // One byte more than allowed tells a file that grew since.
  const QByteArray contents = file.read(kMaxFileSize + 1);
  if (file.error() != QFileDevice::NoError) {
    fileFailed(kAccess);
    return false;
  }
  if (contents.size() > kMaxFileSize) return tooLarge();
  setObject(fid, EmbeddedFile{safeEmbeddedName(path), contents});
  return true;
}

// ---------------------------------------------------------------------------
// The clipboard

bool ObjectCommands::copy(int fid) {
  const std::optional<EmbeddedFile> file = objectOf(fid);
  if (!file) return false;
  Hourglass hourglass;
  // Other programs take the file itself; without a copy to hand them they
  // still get the object for this program.
  QStringList files;
  if (const QString path = writePrivateCopy(*file); !path.isEmpty()) files << path;
  BinClipboard::clear();
  BinClipboard::putWithFiles(kObjectMime, makeEmbeddedFile(*file), files);
  return true;
}

bool ObjectCommands::pasteable() { return BinClipboard::available(kObjectMime) || !BinClipboard::files().isEmpty(); }

void ObjectCommands::paste(int fid) {
  ShowStatus(9);
  if (const std::optional<QByteArray> block = BinClipboard::get(kObjectMime)) {
    // Bytes that hold no object, or too large a one, are no object.
    if (std::optional<EmbeddedFile> file = safeObject(*block); file && file->contents.size() <= kMaxFileSize)
      setObject(fid, file);
    else
      ShowMessage(54, describedError(kBadFileName));
  } else if (const QStringList files = BinClipboard::files(); !files.isEmpty()) {
    embedFile(fid, files.first());
  }
  ShowStatus(1);
}

// ---------------------------------------------------------------------------
// Verbs

void ObjectCommands::doVerb(int verb) {
  const int fid = focusedObjectField();
  if (!fid) return;
  if (verb == 1)
    openObject(fid);
  else if (verb == 2)
    saveObjectAs(fid);
}

QString ObjectCommands::writePrivateCopy(const EmbeddedFile& file) {
  const QString name = safeEmbeddedName(file.name);
  // "report.pdf" is written as "report-<unique>.pdf": the application
  // still knows the type by the extension.
  const qsizetype dot = name.indexOf(u'.', 1);
  const QString stem = dot < 0 ? name : name.left(dot);
  const QString suffix = dot < 0 ? QString() : name.mid(dot);
  const QString path = createPrivateFile(stem + u'-', suffix);
  if (path.isEmpty()) {
    fileFailed(kAccess);
    return QString();
  }
  // Made 0600 in a folder only this user can enter: written in place.
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly | QIODevice::ExistingOnly) || out.write(file.contents) != file.contents.size() ||
      !out.flush()) {
    out.remove();
    fileFailed(kDiskFull);
    return QString();
  }
  return path;
}

QString ObjectCommands::openObject(int fid) {
  const std::optional<EmbeddedFile> file = objectOf(fid);
  if (!file) return QString();
  const QString path = writePrivateCopy(*file);
  if (path.isEmpty()) return QString();
  if (!openOnDesktop(QUrl::fromLocalFile(path))) ShowMessage(6, Value::list({Value(path), Value(QString())}));
  return path;
}

void ObjectCommands::saveObjectAs(int fid) {
  const std::optional<EmbeddedFile> file = objectOf(fid);
  if (!file) return;
  cCommonDlg dialog;
  prepareDialog(dialog, u"名前を付けて保存", OFN_OVERWRITEPROMPT);
  dialog.FileName = file->name;
  dialog.ShowSave();
  if (dialog.CancelButton || dialog.FileName.isEmpty()) return;
  Hourglass hourglass;
  if (const std::optional<FileError> e = writeWholeFile(dialog.FileName, file->contents)) fileFailed(*e);
}

}  // namespace qy
