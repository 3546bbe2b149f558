// The tally graph and the statistics report over small documents: the
// fields they offer, the figures and texts they show, the band's segments
// and the histogram's bars with their tool tips, stopping a long tally, a
// query sheet's condition, and what they do with values they cannot chart.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "ui/controls/ToolTip.h"
#include "ui/stats/dlgTolAddup.h"
#include "ui/stats/dlgTolRep.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

using namespace qy;
using namespace qy::uitest;

namespace {

// 名簿 of `rows` records: 名前 ("名前1"...), 区分 (text), 点数 (long), 可否
// (yes/no), 日付 (date) and メモ (memo).
frmMain* openSample(UiFixture& f, int rows) {
  // Text fields get widths 20 and 10; the other types take 0.
  return openFields(f,
                    {{"名前", fieldtype::kText, 20},
                     {"区分", fieldtype::kText, 10},
                     {"点数", fieldtype::kLong, 0},
                     {"可否", fieldtype::kBoolean, 0},
                     {"日付", fieldtype::kDate, 0},
                     {"メモ", fieldtype::kMemo, 0}},
                    rows);
}

// The SQL goes through the document's database, then CommitEdit(true) runs before the test looks
// at the result.
void run(frmMain& doc, const QString& sql) {
  doc.document().database()->execute(sql);
  doc.CommitEdit(true);
}

// Resolves a field title to its id, which tests use both to move the cursor and to set a dialog's
// xFID.
int fieldOf(frmMain& doc, const char* title) {
  return doc.document().model().fields().xFieldToID(QString::fromUtf8(title), 1);
}

// Texts in display order, so comparing whole lists also checks the order.
QStringList items(const QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}

// Joins the first three columns with '|', for example "A|5件|50.0%".
QStringList rowsOf(const QTreeWidget* list) {
  QStringList out;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* it = list->topLevelItem(i);
    out << it->text(0) + u'|' + it->text(1) + u'|' + it->text(2);
  }
  return out;
}

// Figure boxes in order; the tests expect seven, starting with the count.
QStringList figuresOf(const dlgTolRep& d) {
  QStringList out;
  for (const QLineEdit* box : d.figureBoxes()) out << box->text();
  return out;
}

// Builds the dialog directly instead of through the menu: field, main table and sheet are set,
// then load() and show(), so buttons can be clicked without a modal loop.
template <class Dialog>
std::unique_ptr<Dialog> dialogOver(frmMain& doc, const char* field, int sheetId = kMainTableSheetId) {
  auto d = std::make_unique<Dialog>(doc);
  d->xFID = fieldOf(doc, field);
  d->xMyTD = doc.document().mainTable();
  d->xSheetId = sheetId;
  d->load();
  d->show();
  return d;
}

void choose(QComboBox* box, const char* title) {
  const int at = box->findText(QString::fromUtf8(title));
  // Fails the test when the title is not offered.
  QVERIFY(at >= 0);
  box->setCurrentIndex(at);
}

// Screenshots for the manual, when asked for.
void keepScreenshot(QWidget& w, const char* name) {
  // Nothing is written unless QUILLORY_SCREENSHOTS names a folder.
  const QString dir = qEnvironmentVariable("QUILLORY_SCREENSHOTS");
  if (!dir.isEmpty()) QVERIFY(w.grab().save(QDir(dir).filePath(QString::fromLatin1(name))));
}

}  // namespace

class StatisticsDialogsTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    ModalSeam::clear();
    MessageSeam::clear();
  }

  void theTallyListsEveryValueAndChartsTheLargeOnes() {
    UiFixture f;
    frmMain* doc = openSample(f, 10);
    QVERIFY(doc);
    // Mid from position 3 takes the digits after the two-character prefix, so records 1 to 5 get
    // 'A' and 6 and 7 get 'B'.
    run(*doc, QStringLiteral("UPDATE [名簿] SET [区分] = 'A' WHERE CLng(Mid([名前], 3)) <= 5"));
    run(*doc, QStringLiteral("UPDATE [名簿] SET [区分] = 'B' WHERE CLng(Mid([名前], 3)) In (6, 7)"));
    // An empty text as a table of another program may hold one.
    doc->document().database()->connection().exec(QStringLiteral("UPDATE \"名簿\" SET \"区分\" = '' WHERE \"名前\" = '名前8'"));
    // Record 9 gets two spaces and record 10 Null, so the ten records split 5, 2, 1, 1 and 1.
    run(*doc, QStringLiteral("UPDATE [名簿] SET [区分] = '  ' WHERE [名前] = '名前9'"));
    run(*doc, QStringLiteral("UPDATE [名簿] SET [区分] = Null WHERE [名前] = '名前10'"));
    enter(f, *doc, fieldOf(*doc, "区分"));
    doc->updateMenuStates();
    QAction* command = doc->menuAction(QStringLiteral("mnuToolGraph"));
    QVERIFY(command->isEnabled());
    bool shown = false;
    ModalSeam::push([&](QDialog& dialog) {
      auto* d = qobject_cast<dlgTolAddup*>(&dialog);
      QVERIFY(d);
      shown = true;
      QCOMPARE(d->windowTitle(), QStringLiteral("集計"));
      // Every field of a type that is counted, in field order; the active
      // one chosen. Memo fields are not offered.
      QCOMPARE(items(d->fieldBox()),
               QStringList({QStringLiteral("名前"), QStringLiteral("区分"), QStringLiteral("点数"), QStringLiteral("可否"),
                            QStringLiteral("日付")}));
      QCOMPARE(d->fieldBox()->currentText(), QStringLiteral("区分"));
      QVERIFY(d->resultPart()->isHidden());
      QVERIFY(!d->stopButton()->isEnabled());
      d->startButton()->click();
      QVERIFY(!d->resultPart()->isHidden());
      // Shares are of all ten: 5 of 10 is 50.0%, 2 of 10 is 20.0%. The empty and the blank text
      // each get their own (空白) row, and the Null row shows no count and 0.0%.
      QCOMPARE(rowsOf(d->list()), QStringList({QStringLiteral("A|5件|50.0%"), QStringLiteral("B|2件|20.0%"),
                                               QStringLiteral("(空白)|1件|10.0%"), QStringLiteral("(空白)|1件|10.0%"),
                                               QStringLiteral("(Null)|件|0.0%")}));
      QVERIFY(!d->running());
      QVERIFY(!d->stopButton()->isEnabled());
      QVERIFY(d->startButton()->isEnabled());
      QVERIFY(d->fieldBox()->isEnabled());
      // Four segments; the rest is the Null record's tenth.
      const TallyBand& band = d->chartBox()->band;
      // The band runs on a scale where 10000 is every record: A ends at 5000, B at 7000, and after
      // the two blank records at 1000 each, the rest starts at 9000.
      QCOMPARE(int(band.segments().size()), 4);
      QCOMPARE(band.segments()[0].right, 5000);
      QCOMPARE(band.segments()[1].right, 7000);
      QCOMPARE(band.rest().left, 9000);  // the Null record counts in the base only
      QVERIFY(d->chartBox()->painted);
      ToolTip* tip = d->toolTip();
      // One tool per segment, numbered from 1.
      QCOMPARE(tip->toolCount(), 4);
      QCOMPARE(tip->toolText(1), QStringLiteral(" 値 : A\r\n 50.0% "));
      QCOMPARE(tip->toolText(2), QStringLiteral(" 値 : B\r\n 20.0% "));
      const QSize box = d->chartBox()->size();
      // A quarter of the width lies in A's span, 0 to 50%; six tenths lies in B's, 50 to 70%.
      QCOMPARE(tip->toolAt(QPoint(box.width() / 4, box.height() / 2)), 1);
      QCOMPARE(tip->toolAt(QPoint(box.width() * 6 / 10, box.height() / 2)), 2);
      // Resting the pointer on a segment shows its tip.
      const QPoint onB(box.width() * 6 / 10, box.height() / 2);
      QHelpEvent rest(QEvent::ToolTip, onB, d->chartBox()->mapToGlobal(onB));
      QApplication::sendEvent(d->chartBox(), &rest);
      QVERIFY(tip->tipWindow() && tip->tipWindow()->isVisible());
      // The shown tip has LF line breaks where toolText has CRLF.
      QCOMPARE(tip->tipWindow()->text(), QStringLiteral(" 値 : B\n 20.0% "));
      QVERIFY(tip->tipWindow()->maximumWidth() <= 640);
      tip->hide();
      keepScreenshot(*d, "tally-graph.png");
      // Another field, counted afresh.
      choose(d->fieldBox(), "点数");
      d->startButton()->click();
      QCOMPARE(rowsOf(d->list()), QStringList({QStringLiteral("(Null)|件|0.0%")}));
      QVERIFY(d->chartBox()->band.segments().empty());
      QCOMPARE(d->chartBox()->band.rest().left, 0);
      QCOMPARE(d->toolTip()->toolCount(), 0);
      d->closeButton()->click();
    });
    // The trigger shows the dialog modally, and the handler pushed above runs inside it.
    command->trigger();
    QVERIFY(shown);
    // 0 pending shows the handler was used up.
    QCOMPARE(ModalSeam::pending(), 0);
  }

  void stoppingEndsTheFillAfterItsBatch() {
    UiFixture f;
    frmMain* doc = openSample(f, 350);
    QVERIFY(doc);
    // Each record a value of its own: 350 rows, none charted (0.3 % each).
    auto d = dialogOver<dlgTolAddup>(*doc, "名前");
    int batches = 0;
    // The hook runs after each batch while the fill is still going; clicking stop in the first one
    // leaves exactly kBatch rows.
    d->afterBatch = [&] {
      ++batches;
      QVERIFY(d->running());
      QVERIFY(d->stopButton()->isEnabled());
      QVERIFY(!d->startButton()->isEnabled());
      QVERIFY(!d->fieldBox()->isEnabled());
      d->stopButton()->click();
    };
    d->startButton()->click();
    QCOMPARE(batches, 1);
    QCOMPARE(d->list()->topLevelItemCount(), dlgTolAddup::kBatch);
    QVERIFY(!d->running());
    QVERIFY(d->startButton()->isEnabled());
    // Without stopping, every row.
    d->afterBatch = nullptr;
    d->startButton()->click();
    QCOMPARE(d->list()->topLevelItemCount(), 350);
    QCOMPARE(d->list()->topLevelItem(0)->text(1), QStringLiteral("1件"));
    // 1 of 350 is about 0.29%, shown as 0.3%.
    QCOMPARE(d->list()->topLevelItem(0)->text(2), QStringLiteral("0.3%"));
    QVERIFY(d->chartBox()->band.segments().empty());
  }

  void aQuerySheetsConditionRestrictsBothDialogs() {
    UiFixture f;
    frmMain* doc = openSample(f, 12);
    QVERIFY(doc);
    // 点数 becomes the record's number and 区分 its parity.
    run(*doc, QStringLiteral("UPDATE [名簿] SET [点数] = CLng(Mid([名前], 3)), [区分] = IIf(CLng(Mid([名前], 3)) Mod 2 = 0, '偶', '奇')"));
    // The sheet keeps points above 8, that is records 9 to 12.
    const int sheet = addQuerySheet(*doc, QStringLiteral("上位"),
                                    QStringLiteral("SELECT * FROM [名簿] WHERE [点数] > 8 ORDER BY [点数] DESC"));
    auto tally = dialogOver<dlgTolAddup>(*doc, "区分", sheet);
    tally->startButton()->click();
    // 9, 10, 11, 12: the share is of those four; ties in the Japanese
    // order of their readings (き before ぐう).
    QCOMPARE(rowsOf(tally->list()), QStringList({QStringLiteral("奇|2件|50.0%"), QStringLiteral("偶|2件|50.0%")}));
    auto report = dialogOver<dlgTolRep>(*doc, "点数", sheet);
    report->startButton()->click();
    // Count 4, maximum 12, minimum 9, mean 42 / 4 = 10.5, sum 42.
    QCOMPARE(figuresOf(*report).mid(0, 5), QStringList({QStringLiteral("4"), QStringLiteral("12"), QStringLiteral("9"),
                                                        QStringLiteral("10.5"), QStringLiteral("42")}));
    // √4 + 1 = 3 intervals of 1 from 9; 12 joins the last.
    QCOMPARE(int(report->histogramBox()->chart.bars.size()), 3);
    // Intervals start at 9, 10 and 11; 9 and 10 take one value each, and 11 with the maximum 12
    // makes 2.
    QCOMPARE(report->histogramBox()->chart.bars.back().count, 2.0);
  }

  void theReportShowsTheFiguresAndTheHistogram() {
    UiFixture f;
    frmMain* doc = openSample(f, 9);
    QVERIFY(doc);
    run(*doc, QStringLiteral("UPDATE [名簿] SET [点数] = CLng(Mid([名前], 3))"));
    enter(f, *doc, fieldOf(*doc, "点数"));
    bool shown = false;
    ModalSeam::push([&](QDialog& dialog) {
      auto* d = qobject_cast<dlgTolRep*>(&dialog);
      QVERIFY(d);
      shown = true;
      QCOMPARE(d->windowTitle(), QStringLiteral("統計ﾚﾎﾟｰﾄ"));
      // Yes/no and the numbers only.
      QCOMPARE(items(d->fieldBox()), QStringList({QStringLiteral("点数"), QStringLiteral("可否")}));
      QCOMPARE(d->fieldBox()->currentText(), QStringLiteral("点数"));
      d->startButton()->click();
      QVERIFY(d->closeButton()->isEnabled());
      // For 1 to 9: count 9, max 9, min 1, mean 5, sum 45; squared deviations from 5 add to 60,
      // and 60 / 9 gives 6.66666666666667, whose square root is 2.58198889747161.
      QCOMPARE(figuresOf(*d), QStringList({QStringLiteral("9"), QStringLiteral("9"), QStringLiteral("1"), QStringLiteral("5"),
                                           QStringLiteral("45"), QStringLiteral("6.66666666666667"),
                                           QStringLiteral("2.58198889747161")}));
      // 9 values, 4 intervals of 2 from 1; the maximum joins the last bar.
      const HistogramChart& chart = d->histogramBox()->chart;
      QCOMPARE(int(chart.bars.size()), 4);
      // Intervals of width (9 - 1) / 4 = 2: 1 and 2, 3 and 4, 5 and 6, then 7, 8 and 9 in the
      // last.
      const double starts[] = {1, 3, 5, 7}, counts[] = {2, 2, 2, 3};
      for (int i = 0; i < 4; ++i) {
        QCOMPARE(chart.bars[size_t(i)].start, starts[i]);
        QCOMPARE(chart.bars[size_t(i)].count, counts[i]);
      }
      // The axis steps by 0.5, with its top at 3.5, above the tallest count of 3.
      QCOMPARE(chart.axis.step, 0.5);
      QCOMPARE(chart.axis.top, 3.5);
      // The tools come with the first painting.
      d->histogramBox()->repaint();
      ToolTip* tip = d->toolTip();
      QCOMPARE(tip->toolCount(), 4);
      // Tool 4 is the last bar: interval start 7, count 3.
      QCOMPARE(tip->toolText(4), QStringLiteral(" 区間 : 7\r\n 値 : 3 "));
      const std::vector<QRect>& bars = d->histogramBox()->barRects;
      QCOMPARE(tip->toolRect(4), bars[3]);
      // The tallest bar is the last; bars stand side by side.
      QVERIFY(bars[3].height() > bars[0].height());
      QVERIFY(bars[0].right() < bars[1].left());
      QCOMPARE(tip->toolAt(bars[1].center()), 2);
      // A second painting keeps the same four tools rather than adding more.
      d->histogramBox()->repaint();
      QCOMPARE(tip->toolCount(), 4);
      keepScreenshot(*d, "statistics-report.png");
      d->closeButton()->click();
    });
    // mnuToolStats opens the report dialog modally.
    doc->menuAction(QStringLiteral("mnuToolStats"))->trigger();
    QVERIFY(shown);
  }

  void valuesTheReportCannotChart() {
    UiFixture f;
    frmMain* doc = openSample(f, 4);
    QVERIFY(doc);
    // No update here, so every 点数 is Null.
    auto d = dialogOver<dlgTolRep>(*doc, "点数");
    // Every value Null: a count of 0, the rest empty, nothing charted.
    d->startButton()->click();
    QCOMPARE(figuresOf(*d), QStringList({QStringLiteral("0"), QString(), QString(), QString(), QString(), QString(), QString()}));
    QVERIFY(d->histogramBox()->chart.bars.empty());
    // All values equal: the figures without a histogram.
    run(*doc, QStringLiteral("UPDATE [名簿] SET [点数] = 7"));
    d->startButton()->click();
    // Equal values give 0 for the last two figures and no histogram.
    QCOMPARE(figuresOf(*d), QStringList({QStringLiteral("4"), QStringLiteral("7"), QStringLiteral("7"), QStringLiteral("7"),
                                         QStringLiteral("28"), QStringLiteral("0"), QStringLiteral("0")}));
    QVERIFY(d->histogramBox()->chart.bars.empty());
    // Numbers near the ends of the long range.
    run(*doc, QStringLiteral("UPDATE [名簿] SET [点数] = IIf(CLng(Mid([名前], 3)) Mod 2 = 0, 2147483647, -2147483647)"));
    d->startButton()->click();
    QCOMPARE(figuresOf(*d).mid(0, 5), QStringList({QStringLiteral("4"), QStringLiteral("2147483647"),
                                                   QStringLiteral("-2147483647"), QStringLiteral("0"), QStringLiteral("0")}));
    QCOMPARE(int(d->histogramBox()->chart.bars.size()), 2);
    // The two bars hold the two negative and the two positive values.
    QCOMPARE(d->histogramBox()->chart.bars[0].count, 2.0);
    QCOMPARE(d->histogramBox()->chart.bars[1].count, 2.0);
    // None of these cases shows a message.
    QVERIFY(MessageSeam::shown().isEmpty());
    // Nothing was written: the document is as it was.
    QCOMPARE(texts(*doc, QStringLiteral("点数")).size(), 4);
  }

  void aConditionTheTableCannotAnswerLeavesTheDialogsUsable() {
    UiFixture f;
    frmMain* doc = openSample(f, 3);
    QVERIFY(doc);
    // [ない] is no field of 名簿, so the sheet's condition cannot be run.
    const int sheet = addQuerySheet(*doc, QStringLiteral("別"), QStringLiteral("SELECT * FROM [名簿] WHERE [ない] > 1"));
    auto tally = dialogOver<dlgTolAddup>(*doc, "区分", sheet);
    // The answer 0 is queued for the one message, number 54, that starting raises.
    MessageSeam::answerNext(0);
    tally->startButton()->click();
    QCOMPARE(MessageSeam::shownNumbers(), QList<int>({54}));
    QVERIFY(tally->startButton()->isEnabled());
    QVERIFY(tally->fieldBox()->isEnabled());
    auto report = dialogOver<dlgTolRep>(*doc, "点数", sheet);
    report->startButton()->click();
    // The report shows its seven boxes empty and stays closable.
    QCOMPARE(figuresOf(*report), QStringList(7, QString()));
    QVERIFY(report->closeButton()->isEnabled());
  }

  void noFieldToChooseDoesNothing() {
    UiFixture f;
    // Only a text field, which the report does not offer.
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 20}}, 2);
    QVERIFY(doc);
    auto d = dialogOver<dlgTolRep>(*doc, "名前");
    QCOMPARE(d->fieldBox()->count(), 0);
    // With no field chosen, start leaves the results hidden.
    d->startButton()->click();
    QVERIFY(d->resultPart()->isHidden());
  }
};

QY_UI_TEST(StatisticsDialogsTest)
#include "StatisticsDialogsTest.moc"
