// The print history as the user meets it: a job printed to a PDF is listed
// in "印刷履歴" with its records, a record still shown can be moved to, and
// clearing asks first and is a change that only a save takes to the file.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "document/PrintHistory.h"
#include "ui/document/dlgFilePrn.h"
#include "ui/document/dlgFilePrnHistory.h"
#include "ui/shell/MessageBoxes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

using namespace qy;
using namespace qy::uitest;

namespace {

// 名簿 with 氏名 and 印刷済, which is no print-check field: the history is
// kept without one.
frmMain* openNames(UiFixture& f, int rows) {
  return openFields(f, {{"氏名", fieldtype::kText, 20}, {"印刷済", fieldtype::kBoolean, 0}}, rows);
}

// Prints every page of the form sheet into `pdf`.
void printAll(frmMain* doc, const QString& pdf) {
  ModalSeam::push([pdf](QDialog& d) {
    dynamic_cast<dlgFilePrn&>(d).option(0)->setChecked(true);
    ModalSeam::push([pdf](QDialog& d) {
      dynamic_cast<QFileDialog&>(d).selectFile(pdf);
      d.accept();
    });
    d.accept();
  });
  doc->xMnuFilePrn();
}

QStringList column(QTreeWidget* list, int c) {
  QStringList out;
  for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(c);
  return out;
}

// Opens the history from the File menu and hands the dialog to `look`.
void showHistory(frmMain* doc, std::function<void(dlgFilePrnHistory&)> look) {
  bool shown = false;
  ModalSeam::push([&](QDialog& d) {
    shown = true;
    look(dynamic_cast<dlgFilePrnHistory&>(d));
  });
  QAction* entry = doc->menuAction(QStringLiteral("mnuFilePrnHistory"));
  QVERIFY(entry && entry->isEnabled());
  entry->trigger();
  QVERIFY(shown);
}

QByteArray fileHash(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The jobs the user's own file holds.
qsizetype jobsInFile(const QString& path) {
  auto db = Database::open(path, true);
  return qsizetype(PrintHistory(*db).jobs().size());
}

}  // namespace

class PrintHistoryTest : public QObject {
  Q_OBJECT
 private slots:
  void aFinishedJobIsListedWithItsRecordsAndLeadsToThem() {
    UiFixture f;
    frmMain* doc = openNames(f, 5);
    QVERIFY(doc);
    const QString userFile = doc->xFileName;
    const QByteArray before = fileHash(userFile);

    // A job stopped on its second page leaves no entry.
    dlgSubNowPrn::pageSeam() = [](dlgSubNowPrn& w) {
      if (w.Page() == 2) w.cancelButton()->click();
    };
    printAll(doc, f.path(QStringLiteral("stopped.pdf")));
    dlgSubNowPrn::pageSeam() = nullptr;
    showHistory(doc, [](dlgFilePrnHistory& h) {
      QCOMPARE(h.windowTitle(), QStringLiteral("印刷履歴"));
      QCOMPARE(h.jobList()->topLevelItemCount(), 0);
      QCOMPARE(h.recordList()->topLevelItemCount(), 0);
      QVERIFY(!h.goButton()->isEnabled() && !h.clearButton()->isEnabled());
      h.closeButton()->click();
    });

    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-1);
    printAll(doc, f.path(QStringLiteral("all.pdf")));
    QVERIFY(QFile::exists(f.path(QStringLiteral("all.pdf"))));
    // Kept in the working copy: the user's file is as it was until a save.
    QCOMPARE(fileHash(userFile), before);

    // The third record deleted since: still listed by its title.
    QVERIFY(doc->xTableNavi(NaviMode::Absolute, QByteArray(), 3));
    QVERIFY(doc->xTableNavi(NaviMode::Delete));
    QVERIFY(doc->xTableNavi(NaviMode::First));
    showHistory(doc, [&](dlgFilePrnHistory& h) {
      QCOMPARE(h.jobList()->topLevelItemCount(), 1);
      const QTreeWidgetItem* job = h.jobList()->topLevelItem(0);
      const QDateTime when = QDateTime::fromString(job->text(0), QStringLiteral("yyyy/MM/dd H:mm:ss"));
      QVERIFY(when.toUTC() >= start.addSecs(-1) && when.toUTC() <= QDateTime::currentDateTimeUtc());
      QCOMPARE(job->text(1), doc->store().Init(prop::kName, kFormSheetId).toText());
      QCOMPARE(job->text(2), QStringLiteral("5"));
      QCOMPARE(column(h.recordList(), 0),
               (QStringList{QStringLiteral("氏名1"), QStringLiteral("氏名2"), QStringLiteral("氏名3"), QStringLiteral("氏名4"), QStringLiteral("氏名5")}));
      QCOMPARE(column(h.recordList(), 1), (QStringList{QString(), QString(), QStringLiteral("削除済み"), QString(), QString()}));
      h.recordList()->setCurrentItem(h.recordList()->topLevelItem(2));
      QVERIFY(!h.goButton()->isEnabled());
      h.recordList()->setCurrentItem(h.recordList()->topLevelItem(3));
      QVERIFY(h.goButton()->isEnabled());
      if (const QByteArray dir = qgetenv("QUILLORY_SCREENSHOTS"); !dir.isEmpty()) {
        h.show();
        h.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("print-history.png")));
      }
      h.goButton()->click();
    });
    QCOMPARE(doc->records()->value(QStringLiteral("氏名")).toText(), QStringLiteral("氏名4"));
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>());
  }

  void clearingAsksFirstAndIsAChangeOfTheDocument() {
    UiFixture f;
    frmMain* doc = openNames(f, 3);
    QVERIFY(doc);
    const QString userFile = doc->xFileName;
    printAll(doc, f.path(QStringLiteral("one.pdf")));
    QVERIFY(doc->menuFileSave());
    QCOMPARE(jobsInFile(userFile), 1);
    QVERIFY(!doc->document().changedSinceStamp());

    showHistory(doc, [](dlgFilePrnHistory& h) {
      MessageSeam::answerNext(1);  // いいえ
      h.clearButton()->click();
      QCOMPARE(h.jobList()->topLevelItemCount(), 1);
      QCOMPARE(h.recordList()->topLevelItemCount(), 3);
      h.closeButton()->click();
    });
    QVERIFY(!doc->document().changedSinceStamp());

    showHistory(doc, [](dlgFilePrnHistory& h) {
      MessageSeam::answerNext(0);  // はい
      h.clearButton()->click();
      QCOMPARE(h.jobList()->topLevelItemCount(), 0);
      QCOMPARE(h.recordList()->topLevelItemCount(), 0);
      QVERIFY(!h.clearButton()->isEnabled());
      h.closeButton()->click();
    });
    QCOMPARE(MessageSeam::shownNumbers(), (QList<int>{57, 57}));
    QVERIFY(doc->document().changedSinceStamp());
    // The file keeps the job until the clearing is saved.
    QCOMPARE(jobsInFile(userFile), 1);
    QVERIFY(doc->menuFileSave());
    QCOMPARE(jobsInFile(userFile), 0);
  }
};

QY_UI_TEST(PrintHistoryTest)
#include "PrintHistoryTest.moc"
