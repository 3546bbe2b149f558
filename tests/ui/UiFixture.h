// What the windows' tests start from: a frame of their own with settings in
// a fresh INI file, and small documents made on the spot.
#pragma once

#include "engine/Database.h"
#include "engine/Recordset.h"
#include "platform/QSettingsStore.h"
#include "support/SampleDatabase.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"
#include "ui/shell/Native.h"
#include "ui/shell/frmMDI.h"

#include <QCoreApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace qy::uitest {

class UiFixture {
 public:
  UiFixture() {
    ModalSeam::clear();
    MessageSeam::clear();
    SettingsEnvironment env;
    env.programFolder = QCoreApplication::applicationDirPath();
    env.registeredOwner = QStringLiteral("テスト");
    frame = std::make_unique<frmMDI>(std::make_unique<QSettingsStore>(iniPath()), env);
    frame->load();
    frame->resize(1000, 700);
    frame->show();
    // Focus follows only in the active window.
    frame->activateWindow();
    (void)QTest::qWaitForWindowActive(frame.get());
  }
  ~UiFixture() { closeAll(); }

  // Gives a control the focus as a click would (its window active first).
  void focus(QWidget* w) const {
    frame->activateWindow();
    (void)QTest::qWaitForWindowActive(frame.get());
    w->setFocus(Qt::MouseFocusReason);
    QVERIFY(w->hasFocus());
  }

  QString iniPath() const { return dir.filePath(QStringLiteral("settings.ini")); }
  QString path(const QString& name) const { return dir.filePath(name); }

  // Closes every document, answering "No" to the save question.
  void closeAll() {
    if (!frame) return;
    for (QMdiSubWindow* w : frame->mdiArea()->subWindowList()) {
      for (int i = 0; i < 3; ++i) MessageSeam::answerNext(1);
      w->close();
    }
    ModalSeam::clear();
    frame.reset();
  }

  void writeFile(const QString& name, const QByteArray& bytes) const {
    QFile f(path(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  // A CSV file written here and opened as a document, its card filled.
  frmMain* openCsv(const QString& name, const QByteArray& bytes) const {
    writeFile(name, bytes);
    frmMain* doc = MenuFileOpen(path(name));
    if (doc) doc->runPendingTasks();
    return doc;
  }

  static void addRecord(frmMain& doc, const QString& field, const QString& text) {
    QVERIFY(doc.ensureWritable());
    auto rs = doc.document().database()->openRecordset(doc.document().mainTable());
    rs->addNew();
    rs->setValue(field, Value(text));
    rs->update();
  }

  static void makeDatabase(const QString& path, const QString& table, const QStringList& fields,
                           const QStringList& texts = {}) {
    test::makeDatabase(path, table, fields, texts);
  }

  static qint64 countIn(const QString& databasePath, const QString& table) {
    auto db = Database::open(databasePath, true);
    auto rs = db->openRecordset(table, Database::kSnapshot);
    if (!rs->isEOF()) rs->moveLast();
    return rs->recordCount();
  }

  QTemporaryDir dir;
  std::unique_ptr<frmMDI> frame;
};

}  // namespace qy::uitest
