// Album fields on the card: the thumbnail run (ui/album/AlbumThumb), the two
// passes of the album assistant over the records, the field's pop-up menu,
// its commands and what is dropped onto it. The field's box holds the
// thumbnail and two labels, the linked path and the file's date; the
// record's store writes the three (RecordEditor).
#include "document/AlbumRecords.h"
#include "engine/Database.h"
#include "engine/Recordset.h"
#include "model/AlbumKinds.h"
#include "model/DocumentModel.h"
#include "model/FieldTypes.h"
#include "model/MessageCatalogue.h"
#include "model/Settings.h"
#include "model/TemplateFile.h"
#include "render/AlbumPrefetch.h"
#include "ui/album/AlbumCommands.h"
#include "ui/album/AlbumThumb.h"
#include "ui/album/dlgTolAlbum.h"
#include "ui/album/dlgTolAlbumWiz.h"
#include "ui/album/dlgEditLink.h"
#include "ui/controls/cCommonDlg.h"
#include "ui/document/FieldControls.h"
#include "ui/document/RecordLoader.h"
#include "ui/document/frmMain.h"
#include "ui/shell/BinClipboard.h"
#include "ui/shell/DesktopOpen.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"
#include "ui/shell/ProgressWindows.h"
#include "ui/shell/UiText.h"
#include "ui/shell/frmMDI.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>

#include <deque>

namespace qy {

namespace {

PictureFieldControl* albumBox(const frmMain& w, int fid) {
  FieldControl* c = fid > 0 ? w.fieldControl(fid) : nullptr;
  return c && c->displayForm() == displayform::kAlbum ? static_cast<PictureFieldControl*>(c) : nullptr;
}

// The date a record's date column holds for the update pass: none stands
// for 1980-01-01 00:00, the date of a file that never had one.
QDateTime storedDate(const Value& v) {
  const double serial = v.isNull() || v.isEmpty() ? 29221.0 : v.asDate().serial;
  return Date{serial}.toDateTime();
}

QString linkOf(Recordset& rs, const QString& column) {
  const Value v = rs.value(column);
  return v.isNull() || v.isEmpty() ? QString() : v.toText();
}

// The progress window's texts while a pass runs (the viewer helper may
// have taken the window away and put it up again meanwhile).
void progressTexts(const QString& nowOn, qsizetype remaining, int value) {
  if (dlgSubMsgEnhance* w = progressWindow()) {
    w->setXNowOn(nowOn);
    w->setXLeft(t(u"残り ") + QString::number(remaining) + t(u" ﾌｧｲﾙ"));
    w->setXPrbValue(value);
  }
}

// "*.BMP;*.DIB;..." of a list setting of extensions.
QString patterns(const Value& list) { return extensionPatterns(itemsOf(list)); }

// Storing a record clears the status and with it the progress window: a
// pass puts it up again as it was, its cancel flag included, so that a
// Cancel pressed meanwhile still reaches the thumbnail operation.
bool naviKeepingProgress(frmMain& w, NaviMode mode, const QByteArray& bookmark = QByteArray()) {
  const dlgSubMsgEnhance* before = progressWindow();
  if (!before) return w.xTableNavi(mode, bookmark);
  const QString prompt = before->xPrompt(), title = before->windowTitle(), nowOn = before->xNowOn();
  const int value = before->xPrbValue();
  const bool cancel = before->xfCancel;
  const bool moved = w.xTableNavi(mode, bookmark);
  if (!progressWindow()) {
    dlgSubMsgEnhance* again = showProgressWindow(prompt, title, nowOn, true);
    again->setXPrbValue(value);
    again->xfCancel = cancel;
  }
  return moved;
}

}  // namespace

void frmMain::fillFieldNow(int fid) { m_loader->ensureLoaded(fid); }

bool frmMain::xAlbumThumb(int NowID, const QString& GFile, std::optional<bool> fGetThumb) {
  return m_albumRun->run(NowID, GFile, fGetThumb);
}

int frmMain::activeAlbumField() const {
  const int fid = FieldActiveID();
  return albumBox(*this, fid) ? fid : 0;
}

void frmMain::setAlbumFile(int fid, const QString& path) {
  if (!albumBox(*this, fid)) return;
  xAlbumThumb(fid, path, true);
  xAlbumThumb(0, QString(), true);
}

void frmMain::clearAlbum(int fid) {
  fillFieldNow(fid);
  PictureFieldControl* box = albumBox(*this, fid);
  if (!box) return;
  box->setPicture(QImage());
  box->setLabel(0, QString());
  box->setLabel(1, QString());
  box->setDataChanged(true);
}

bool frmMain::openAlbumFile(int fid, bool folder) {
  PictureFieldControl* box = albumBox(*this, fid);
  if (!box) return false;
  QString path = box->labels().value(0);
  if (path.isEmpty()) return false;
  if (folder) path = path.left(path.lastIndexOf(QDir::separator()) + 1);
  Hourglass busy;
  if (openOnDesktop(QUrl::fromLocalFile(path))) return true;
  setHourglass(false);
  qy::ShowMessage(6, Value::list({Value(path), Value(QString())}));
  return false;
}

bool frmMain::dropOnAlbum(int fid, const QMimeData* data) {
  if (!data || !albumBox(*this, fid) || !data->hasUrls()) return false;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    setAlbumFile(fid, url.toLocalFile());
    return true;
  }
  return false;
}

void frmMain::albumPopup(int fid, const QPoint& global) {
  PictureFieldControl* box = albumBox(*this, fid);
  if (!box) return;
  // The field right-clicked becomes the active one, also in a window that
  // was not active; the commands below name it themselves.
  activateWindow();
  box->widget()->setFocus(Qt::MouseFocusReason);
  const bool holds = !box->picture().isNull();
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("mnuPopAlbum"));
  const auto run = [this](const char* command) {
    return [this, command] {
      if (QAction* a = menuAction(QString::fromLatin1(command))) a->trigger();
    };
  };
  menu.addAction(t(u"切り取り(&T)"), this, run("mnuEditCut"))->setEnabled(holds);
  menu.addAction(t(u"ｺﾋﾟｰ(&C)"), this, run("mnuEditCopy"))->setEnabled(holds);
  menu.addAction(t(u"貼り付け(&P)"), this, run("mnuEditPaste"))->setEnabled(!BinClipboard::files().isEmpty());
  menu.addAction(t(u"削除(&D)"), this, run("mnuEditDel"));
  menu.addSeparator();
  menu.addAction(t(u"図の挿入(&I)..."), this, [this, fid] { xMnuInsAlbumPicture(fid); });
  menu.addAction(t(u"ﾘﾝｸの設定(&K)..."), this, [this, fid] { xMnuEditLink(fid); })->setEnabled(holds);
  menu.addAction(t(u"開く(&O)"), this, [this, fid] { openAlbumFile(fid, false); })->setEnabled(holds);
  menu.addSeparator();
  menu.addAction(t(u"ﾘﾝｸ先を探す(&F)..."), this, [this, fid] { openAlbumFile(fid, true); });
  menu.addAction(t(u"ｱﾙﾊﾞﾑ一覧表示(&T)..."), this, [this] { mnuToolAlbumTable(*this); });
  menu.exec(global);
}

void frmMain::xMnuInsAlbumPicture(int fid) {
  if (!albumBox(*this, fid)) fid = activeAlbumField();
  if (!fid) return;
  const QString standard = patterns(m_frame.setting(setting::kAlbumExtensionNorm));
  const QString viewer = patterns(m_frame.setting(setting::kAlbumExtensionGV));
  cCommonDlg dialog;
  dialog.setForm(this);
  dialog.DialogTitle = t(u"図の挿入");
  dialog.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_LONGNAMES;
  dialog.setFilter(t(u"標準のﾋﾟｸﾁｬ ﾌｧｲﾙ|") + standard + t(u"|すべてのﾋﾟｸﾁｬ ﾌｧｲﾙ|") + standard + u';' + viewer +
                   t(u"|すべてのﾌｧｲﾙ|*.*"));
  dialog.InitDir = m_frame.setting(setting::kDirGrph).toText();
  dialog.ShowOpen();
  if (dialog.CancelButton || dialog.FileName.isEmpty()) return;
  m_frame.setSetting(setting::kDirGrph, Value(QFileInfo(dialog.FileName).absolutePath()));
  setAlbumFile(fid, dialog.FileName);
}

void frmMain::xMnuEditLink(int fid) {
  if (!albumBox(*this, fid)) fid = activeAlbumField();
  if (!fid) return;
  dlgEditLink dialog(this);
  dialog.xForm = this;
  dialog.xFID = fid;
  dialog.load();
  FormShow(dialog, 1);
}

// ---------------------------------------------------------------------------
// The passes

void frmMain::endAlbumPass() {
  xAlbumThumb(0, QStringLiteral("0"));
  // The last record a pass filled is stored too, so that it is listed and
  // shown by the album table like the others (a refusal keeps it on the
  // card, as any record that cannot be stored).
  CommitEdit(false);
}

int frmMain::albumPassField() {
  DocumentModel& model = m_doc->model();
  if (model.kindOf(model.TblToID(m_currentTableTab)) != sheetkind::kTable) tableTabClicked(0);
  const QString name = store().Init(prop::kAlbumSettings, kDocumentId).at(5).toText();
  const FieldTable& t = model.fields();
  const int fid = name.isEmpty() ? 0 : t.xFieldToID(name, 1);
  if (fid <= 0 || t.xField(fieldcol::kDisplayForm, fid).toInt() != displayform::kAlbum || t.dataNames(fid).size() < 3) {
    qy::ShowMessage(18, Value(name));
    return 0;
  }
  return fid;
}

void frmMain::AlbumUpdateChanged() {
  const int fid = albumPassField();
  if (!fid || !m_records || !m_records->isOpen()) return;
  const QStringList names = m_doc->model().fields().dataNames(fid);
  showProgressWindow(t(u"追加するﾌｧｲﾙを集計しています。"), kApplicationTitle, t(u"計算中..."), false);
  std::deque<QByteArray> changed;
  try {
    const std::shared_ptr<Recordset> copy = m_records->clone();
    try {
      copy->moveFirst();
    } catch (const EngineError& e) {
      if (e.number() != 3021) throw;  // no records: nothing changed
    }
    for (; !copy->isEOF(); copy->moveNext()) {
      const QString link = linkOf(*copy, names[1]);
      if (link.isEmpty()) continue;
      const std::optional<QDateTime> now = fileModified(link);
      // Both as the date column holds them: wall-clock time, whole seconds.
      if (!now || Date::fromDateTime(*now).toDateTime() != storedDate(copy->value(names[2])))
        changed.push_back(copy->bookmark());
    }
  } catch (const EngineError& e) {
    closeProgressWindows();
    ShowEngineError(e);
    return;
  }
  if (changed.empty()) {
    qy::ShowStatus(12);
    closeProgressWindows();
    return;
  }
  const qsizetype total = qsizetype(changed.size());
  if (qy::ShowMessage(39, Value::list({Value(QString::number(total) + t(u"件のﾚｺｰﾄﾞ")), Value(t(u"更新"))})) != 1) {
    closeProgressWindows();
    return;
  }
  if (dlgSubMsgEnhance* w = progressWindow()) w->setXPrbEnabled(true);
  while (!changed.empty()) {
    const qsizetype remaining = qsizetype(changed.size());
    if (dlgSubMsgEnhance* w = progressWindow()) w->setXPrompt(t(u"ﾃﾞｰﾀﾍﾞｰｽを更新しています。"));
    if (!naviKeepingProgress(*this, NaviMode::Bookmark, changed.front())) break;
    QString link;
    try {
      link = linkOf(*m_records, names[1]);
    } catch (const EngineError&) {
      link.clear();  // read as no link: the picture is emptied
    }
    progressTexts(fileNamePart(link), remaining, int((1.0 - double(remaining) / double(total)) * 100));
    if (!xAlbumThumb(fid, link)) break;
    changed.pop_front();
    QCoreApplication::processEvents();
  }
  endAlbumPass();
}

void frmMain::AlbumReloadAll() {
  const int fid = albumPassField();
  if (!fid || !m_records || !m_records->isOpen()) return;
  const QStringList names = m_doc->model().fields().dataNames(fid);
  showProgressWindow(QString(), kApplicationTitle, QString(), true);
  qint64 n = 0;
  try {
    const std::shared_ptr<Recordset> copy = m_records->clone();
    copy->moveLast();
    n = copy->recordCount();
  } catch (const EngineError& e) {
    if (e.number() != 3021) ShowEngineError(e);
  }
  if (n > 0 && naviKeepingProgress(*this, NaviMode::First)) {
    for (qint64 i = 0;; ++i) {
      QString link;
      try {
        link = linkOf(*m_records, names[1]);
      } catch (const EngineError&) {
        link.clear();
      }
      progressTexts(fileNamePart(link), qsizetype(n - i), int(double(i) / double(n) * 100));
      if (!xAlbumThumb(fid, link) || i + 1 >= n) break;
      if (dlgSubMsgEnhance* w = progressWindow()) w->setXPrompt(t(u"ﾃﾞｰﾀﾍﾞｰｽを更新しています。"));
      if (!naviKeepingProgress(*this, NaviMode::Next)) break;
      QCoreApplication::processEvents();
    }
  }
  endAlbumPass();
}

// ---------------------------------------------------------------------------
// Adding files, and the assistant

void frmMain::AlbumAddFiles() {
  const int fid = albumPassField();
  if (!fid || !m_records || !m_records->isOpen()) return;
  const AlbumSettings album = albumSettingsOf(store().Init(prop::kAlbumSettings, kDocumentId));
  const QString link = m_doc->model().fields().dataNames(fid).value(1);
  const auto cancelled = [] {
    const dlgSubMsgEnhance* w = progressWindow();
    return w && w->xfCancel;
  };
  showProgressWindow(t(u"ﾃﾞｰﾀﾍﾞｰｽの内容を確認しています。"), kApplicationTitle, t(u"走査中..."), false);

  // The paths already in the table.
  std::optional<RegisteredPaths> registered;
  try {
    registered = registeredAlbumPaths(*m_doc->database(), m_doc->mainTable(), link);
  } catch (const EngineError& e) {
    closeProgressWindows();
    ShowEngineError(e);
    return;
  }
  const RegisteredPaths& known = *registered;

  QCoreApplication::processEvents();
  if (cancelled()) return closeProgressWindows();
  if (dlgSubMsgEnhance* w = progressWindow()) w->setXPrompt(t(u"ﾃﾞｰﾀ ﾌｫﾙﾀﾞを検索しています。"));
  QStringList found;
  {
    Hourglass hourglass;
    found = FindFiles(album.folder, album.patterns, [&] {
      QCoreApplication::processEvents();
      return cancelled();
    });
  }
  QCoreApplication::processEvents();
  if (cancelled()) return closeProgressWindows();

  if (dlgSubMsgEnhance* w = progressWindow()) {
    w->setXNowOn(t(u"計算中..."));
    w->setXPrompt(t(u"追加するﾌｧｲﾙを集計しています 。"));
  }
  QStringList queue;
  for (const QString& path : found)
    if (!known.contains(path)) queue << path;
  if (queue.isEmpty()) {
    qy::ShowStatus(12);
    closeProgressWindows();
    return;
  }
  const qsizetype total = queue.size();
  if (qy::ShowMessage(39, Value::list({Value(QString::number(total) + t(u"件のﾌｧｲﾙ")), Value(t(u"追加"))})) != 1) {
    closeProgressWindows();
    return;
  }
  if (dlgSubMsgEnhance* w = progressWindow()) w->setXPrbEnabled(true);
  // The pictures of the files after the current one are decoded meanwhile.
  std::unique_ptr<AlbumPrefetch> ahead;
  if (album.thumbnails) {
    ahead = std::make_unique<AlbumPrefetch>(queue, AlbumThumb::boxSize(*this, fid));
    m_albumRun->setPrefetch(ahead.get());
  }
  for (qsizetype done = 0; done < total; ++done) {
    const QString& path = queue[done];
    const qsizetype remaining = total - done;
    progressTexts(fileNamePart(path), remaining, qRound((1.0 - double(remaining) / double(total)) * 100));
    if (dlgSubMsgEnhance* w = progressWindow()) w->setXPrompt(t(u"ﾃﾞｰﾀﾍﾞｰｽに追加しています。"));
    if (!naviKeepingProgress(*this, NaviMode::New)) break;
    runPendingTasks();
    if (!xAlbumThumb(fid, path)) break;
    QCoreApplication::processEvents();
  }
  m_albumRun->setPrefetch(nullptr);
  endAlbumPass();
}

void frmMain::mnuToolAlbumAssist() {
  if (!CommitEdit(false)) return;
  dlgTolAlbum menu(this);
  menu.load(albumSettingsOf(store().Init(prop::kAlbumSettings, kDocumentId)));
  FormShow(menu, 1);
  switch (menu.result() == QDialog::Accepted ? menu.choice() : dlgTolAlbum::kNone) {
    case dlgTolAlbum::kWizard: {
      dlgTolAlbumWiz wizard(*this, m_frame, this);
      wizard.xAlbum = albumSettingsOf(store().Init(prop::kAlbumSettings, kDocumentId));
      wizard.load();
      FormShow(wizard, 1);
      if (wizard.xCmd != 1) return;
      store().letInit(prop::kAlbumSettings, kDocumentId, albumSettingsValue(wizard.xAlbum));
      m_doc->model().setDirty();
      AlbumAddFiles();
      break;
    }
    case dlgTolAlbum::kAddFiles:
      AlbumAddFiles();
      break;
    case dlgTolAlbum::kUpdateChanged:
      AlbumUpdateChanged();
      break;
    case dlgTolAlbum::kReloadAll:
      AlbumReloadAll();
      break;
    default:
      break;
  }
}

}  // namespace qy
