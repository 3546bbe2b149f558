// Printing a card sheet: the print dialog and what it keeps, the label start
// dialog, and print jobs written to a PDF (the test machine has no printer):
// the pages of each range, a job stopped on a page, and the print history of
// the records printed.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "ui/document/dlgFilePrn.h"
#include "ui/shell/MessageBoxes.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabBar>

using namespace qy;
using namespace qy::uitest;

namespace {

// 名簿 with 氏名 and the print history field 印刷済, `rows` records, shown on
// the 12-label address sheet (3 columns, 4 rows).
frmMain* openLabels(UiFixture& f, int rows, bool printCheck = true) {
  return showNewCardSheet(
      openFields(f, {{"氏名", fieldtype::kText, 20}, {"印刷済", fieldtype::kBoolean, 0, printCheck}}, rows), 2);
}

// The record numbers whose 印刷済 is true.
QList<int> marked(frmMain* doc) {
  QList<int> out;
  auto rs = doc->records()->clone();
  int n = 1;
  for (rs->moveFirst(); !rs->isEOF(); rs->moveNext(), ++n)
    if (rs->value(QStringLiteral("印刷済")).toBool()) out << n;
  return out;
}

QList<int> range(int from, int to) {
  QList<int> out;
  for (int i = from; i <= to; ++i) out << i;
  return out;
}

void type(QLineEdit* box, const QString& text) {
  box->clear();
  QTest::keyClicks(box, text);
}

// The pages of a PDF with ink on each; -1 when pdftoppm fails.
int inkedPages(const QString& pdf, const QString& dir) {
  const QString prefix = QDir(dir).filePath(QStringLiteral("page"));
  if (QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                                     pdf, prefix}) != 0)
    return -1;
  const QStringList pages = QDir(dir).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
  for (const QString& name : pages) {
    const QImage image(QDir(dir).filePath(name));
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) < 128;
    if (ink == 0) return -1;  // a blank page
    QFile::remove(QDir(dir).filePath(name));
  }
  return int(pages.size());
}

// Answers the print dialog with `answer`, then the PDF's save dialog with
// `pdf` (a dialog not answered is cancelled).
void printWith(std::function<void(dlgFilePrn&)> answer, const QString& pdf) {
  ModalSeam::push([answer, pdf](QDialog& d) {
    auto& p = dynamic_cast<dlgFilePrn&>(d);
    answer(p);  // it may answer the label dialog first
    ModalSeam::push([pdf](QDialog& d) {
      auto& fd = dynamic_cast<QFileDialog&>(d);
      fd.selectFile(pdf);
      d.accept();
    });
    p.accept();
  });
}

}  // namespace

class PrintTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) QSKIP("pdftoppm is not installed");
  }

  // Runs first: the dialog keeps its choices for the life of the program.
  void theDialogLoadsTakesAndKeepsItsChoices() {
    UiFixture f;
    frmMain* doc = openLabels(f, 3);
    QVERIFY(doc);
    QVERIFY(doc->menuAction(QStringLiteral("mnuFilePrint")));
    ModalSeam::push([&](QDialog& d) {
      auto& p = dynamic_cast<dlgFilePrn&>(d);
      QCOMPARE(p.windowTitle(), QStringLiteral("印刷"));
      QCOMPARE(p.findChild<QLabel*>(QStringLiteral("lblSheet"))->text(), QStringLiteral("名簿 上の 宛名ラベル1"));
      QVERIFY(p.option(1)->isChecked());  // the current page at first
      QCOMPARE(p.fromBox()->text(), QStringLiteral("1"));
      QCOMPARE(p.copiesBox()->text(), QStringLiteral("1"));
      QVERIFY(p.checkBox()->isEnabled() && p.checkBox()->isChecked());
      QCOMPARE(p.fieldsLabel()->text(), QStringLiteral("ﾁｪｯｸするﾌｨｰﾙﾄﾞ : 印刷済"));
      QVERIFY(p.option(3)->isEnabled() && p.labelButton()->isEnabled());
      type(p.copiesBox(), QStringLiteral("3"));
      QVERIFY(p.option(3)->isChecked());
      type(p.fromBox(), QStringLiteral("2"));
      QVERIFY(p.option(2)->isChecked());
      type(p.toBox(), QStringLiteral("x"));  // letters leave the old value
      p.checkBox()->setChecked(false);
      p.accept();
      QCOMPARE(p.Mode, qint16(2));
      QCOMPARE(p.FromPage, 2);
      QCOMPARE(p.ToPage, 0);
      QCOMPARE(p.Copies, 3);
    });
    // Page 2 is beyond the three records: nothing is printed, no file asked for.
    doc->menuAction(QStringLiteral("mnuFilePrint"))->trigger();
    QCOMPARE(ModalSeam::pending(), 0);

    // Kept: the range and the check box; the label start and copies start over.
    ModalSeam::push([&](QDialog& d) {
      auto& p = dynamic_cast<dlgFilePrn&>(d);
      QVERIFY(p.option(2)->isChecked());
      QCOMPARE(p.fromBox()->text(), QStringLiteral("2"));
      QCOMPARE(p.toBox()->text(), QString());
      QCOMPARE(p.copiesBox()->text(), QStringLiteral("1"));
      QVERIFY(!p.checkBox()->isChecked());
      QCOMPARE(p.LabelIndex, qint16(1));
      ModalSeam::push([](QDialog& d) {
        auto& l = dynamic_cast<dlgFilePrnLabel&>(d);
        QCOMPARE(l.windowTitle(), QStringLiteral("ﾗﾍﾞﾙ印刷位置"));
        QTest::mouseClick(l.page(), Qt::LeftButton, {}, l.labelRect(5).center());
        l.accept();
      });
      p.labelButton()->click();
      QCOMPARE(p.LabelIndex, qint16(5));
      QVERIFY(p.option(3)->isChecked());
      p.reject();
    });
    doc->toolbarCommand(QStringLiteral("Print"));
    QCOMPARE(ModalSeam::pending(), 0);
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>());
  }

  void withoutPrintCheckFieldsTheHistoryIsOff() {
    UiFixture f;
    frmMain* doc = openLabels(f, 3, false);
    QVERIFY(doc);
    bool shown = false;
    ModalSeam::push([&](QDialog& d) {
      auto& p = dynamic_cast<dlgFilePrn&>(d);
      shown = true;
      QVERIFY(!p.checkBox()->isEnabled() && !p.checkBox()->isChecked());
      QCOMPARE(p.fieldsLabel()->text(), QStringLiteral("ﾁｪｯｸするﾌｨｰﾙﾄﾞ : なし"));
      p.reject();
    });
    doc->xMnuFilePrn();
    QVERIFY(shown);

    // The form sheet prints one record a page, without history or labels.
    doc->cardTabClicked(doc->document().model().tabOf(kFormSheetId));
    QCOMPARE(doc->shownCardSheet(), 0);
    doc->updateMenuStates();
    QVERIFY(doc->menuAction(QStringLiteral("mnuFilePrint"))->isEnabled());
    const QString pdf = f.path(QStringLiteral("form.pdf"));
    printWith(
        [](dlgFilePrn& p) {
          QVERIFY(!p.checkBox()->isEnabled());
          QVERIFY(!p.findChild<QPushButton*>(QStringLiteral("cmdLabel"))->isEnabled());
          QVERIFY(!p.option(3)->isEnabled());
          p.option(0)->setChecked(true);
        },
        pdf);
    doc->toolbarCommand(QStringLiteral("Print"));
    QCOMPARE(ModalSeam::shownTitles().count(QStringLiteral("印刷")), 2);
    QCOMPARE(inkedPages(pdf, f.path(QString())), 3);
  }

  void theLabelDialogShowsUsedChosenAndFreeLabels() {
    UiFixture f;
    frmMain* doc = openLabels(f, 1);
    QVERIFY(doc);
    dlgFilePrnLabel l(doc->store(), doc->shownCardSheet(), 5);
    l.show();
    QCOMPARE(l.xListIndex, qint16(5));
    const QImage image = l.page()->grab().toImage();
    const QPalette pal = l.palette();
    const auto at = [&](QPoint p) { return QColor(image.pixel(p)); };
    QCOMPARE(at(l.labelRect(1).center()), pal.color(QPalette::Button));  // used
    QCOMPARE(at(l.labelRect(4).center()), pal.color(QPalette::Button));
    QCOMPARE(at(l.labelRect(5).center()), pal.color(QPalette::Base));  // chosen, framed inside
    const QRect chosen = l.labelRect(5);
    QCOMPARE(at(QPoint(chosen.left() + 2, chosen.center().y())), pal.color(QPalette::Highlight));
    QCOMPARE(at(l.labelRect(6).center()), pal.color(QPalette::Base));  // free, outlined in black
    QVERIFY(qGray(image.pixel(l.labelRect(6).left(), l.labelRect(6).center().y())) < 64);
    QCOMPARE(at(QPoint(1, 1)), QColor(Qt::gray));  // the frame

    QTest::mouseClick(l.page(), Qt::LeftButton, {}, QPoint(1, 1));  // outside every label
    QCOMPARE(l.xListIndex, qint16(5));
    QTest::mouseClick(l.page(), Qt::LeftButton, {}, l.labelRect(12).center());
    QCOMPARE(l.xListIndex, qint16(12));
    l.accept();
    QCOMPARE(l.xCmd, qint16(1));
  }

  void printsThePagesOfEachRangeAndMarksTheirRecords_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("current");  // the current record
    QTest::addColumn<int>("pages");    // 0: no PDF at all
    QTest::addColumn<QList<int>>("marked");
    // 30 records on 12 labels a page: 3 pages.
    QTest::newRow("all") << 0 << "1" << "" << 1 << 3 << range(1, 30);
    QTest::newRow("page 2 to 2") << 2 << "2" << "2" << 1 << 1 << range(13, 24);
    QTest::newRow("from 2 to the end") << 2 << "2" << "" << 1 << 2 << range(13, 30);
    QTest::newRow("a last page before the first") << 2 << "3" << "1" << 1 << 1 << range(25, 30);
    QTest::newRow("beyond the records") << 2 << "4" << "" << 1 << 0 << QList<int>();
    QTest::newRow("current page of record 12") << 1 << "" << "" << 12 << 1 << range(1, 12);
    QTest::newRow("current page of record 13") << 1 << "" << "" << 13 << 1 << range(13, 24);
    QTest::newRow("current label") << 3 << "" << "" << 7 << 1 << QList<int>{7};
  }
  void printsThePagesOfEachRangeAndMarksTheirRecords() {
    QFETCH(int, mode);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, current);
    QFETCH(int, pages);
    QFETCH(QList<int>, marked);
    UiFixture f;
    frmMain* doc = openLabels(f, 30);
    QVERIFY(doc);
    QVERIFY(doc->xTableNavi(NaviMode::Absolute, QByteArray(), current));
    const QString pdf = f.path(QStringLiteral("labels.pdf"));
    printWith(
        [&](dlgFilePrn& p) {
          p.option(mode)->setChecked(true);
          if (mode == 2) {
            type(p.fromBox(), from);
            type(p.toBox(), to);
          }
          if (mode == 3) {
            ModalSeam::push([](QDialog& d) {
              auto& l = dynamic_cast<dlgFilePrnLabel&>(d);
              QTest::mouseClick(l.page(), Qt::LeftButton, {}, l.labelRect(5).center());
              l.accept();
            });
            p.labelButton()->click();
            type(p.copiesBox(), QStringLiteral("2"));
          }
          p.checkBox()->setChecked(true);
        },
        pdf);
    doc->xMnuFilePrn();
    if (pages == 0) {
      QVERIFY(!QFile::exists(pdf));
      QCOMPARE(ModalSeam::pending(), 1);  // no file was asked for
      ModalSeam::clear();
    } else {
      QCOMPARE(inkedPages(pdf, f.path(QString())), pages);
    }
    QCOMPARE(::marked(doc), marked);
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>());
  }

  void aJobStoppedOnAPageLeavesNoPdfAndNoHistory() {
    UiFixture f;
    frmMain* doc = openLabels(f, 30);
    QVERIFY(doc);
    const QString pdf = f.path(QStringLiteral("stopped.pdf"));
    QStringList messages;
    dlgSubNowPrn::pageSeam() = [&](dlgSubNowPrn& w) {
      messages << w.message();
      if (w.Page() == 2) w.cancelButton()->click();
    };
    printWith([](dlgFilePrn& p) { p.option(0)->setChecked(true); p.checkBox()->setChecked(true); }, pdf);
    doc->xMnuFilePrn();
    dlgSubNowPrn::pageSeam() = nullptr;
    QCOMPARE(messages.size(), 2);
    QVERIFY(messages[1].startsWith(QStringLiteral("現在 PDF ﾌｧｲﾙ にて\n\n")));
    QVERIFY(messages[1].endsWith(QStringLiteral("の 2ﾍﾟｰｼﾞ\n\nを印刷中")));
    QVERIFY(!QFile::exists(pdf));
    QCOMPARE(QDir(f.path(QString())).entryList({QStringLiteral("stopped*")}, QDir::Files), QStringList());
    QCOMPARE(::marked(doc), QList<int>());
  }

  void aJobWhosePdfCannotBeWrittenLeavesNothingAndNoHistory() {
    UiFixture f;
    frmMain* doc = openLabels(f, 30);
    QVERIFY(doc);
    // The folder of the PDF goes away while page 2 is printed: the file
    // cannot be completed.
    const QString folder = f.path(QStringLiteral("gone"));
    QVERIFY(QDir().mkpath(folder));
    const QString pdf = QDir(folder).filePath(QStringLiteral("labels.pdf"));
    dlgSubNowPrn::pageSeam() = [&](dlgSubNowPrn& w) {
      if (w.Page() == 2) QDir(folder).removeRecursively();
    };
    printWith([](dlgFilePrn& p) { p.option(0)->setChecked(true); p.checkBox()->setChecked(true); }, pdf);
    doc->xMnuFilePrn();
    dlgSubNowPrn::pageSeam() = nullptr;
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>{54});
    QVERIFY(!QFile::exists(pdf));
    QCOMPARE(::marked(doc), QList<int>());
  }

  void anEmptyTablePrintsNothing() {
    UiFixture f;
    frmMain* doc = openLabels(f, 0);
    QVERIFY(doc);
    const QString pdf = f.path(QStringLiteral("empty.pdf"));
    printWith([](dlgFilePrn& p) { p.option(0)->setChecked(true); }, pdf);
    doc->xMnuFilePrn();
    QVERIFY(!QFile::exists(pdf));
    QCOMPARE(ModalSeam::pending(), 1);  // no file was asked for
    ModalSeam::clear();
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>());
  }
};

QY_UI_TEST(PrintTest)
#include "PrintTest.moc"
