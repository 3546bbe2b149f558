// The card as assistive technology reads it: every field by its title with
// what it holds, and the controls round it by their names.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"

#include "ui/document/FormSurface.h"
#include "ui/document/RecordEditingSupport.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QToolButton>

using namespace qy;
using namespace qy::uitest;

namespace {

QString said(QWidget* w, QAccessible::Text what) {
  QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
  return i ? i->text(what) : QString();
}

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT
 private slots:
  void theCardReadsAsTitlesAndValues() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 20}, {"番号", fieldtype::kLong, 0}, {"済", fieldtype::kBoolean, 0}}, 2);
    QVERIFY(doc);
    QVERIFY(doc->xTableNavi(NaviMode::Next));
    doc->runPendingTasks();
    QWidget* name = doc->fieldControl(1)->focusWidgets().first();
    QCOMPARE(said(name, QAccessible::Name), QStringLiteral("名前"));
    QCOMPARE(said(name, QAccessible::Value), QStringLiteral("名前2"));
    QCOMPARE(said(doc->fieldControl(2)->focusWidgets().first(), QAccessible::Name), QStringLiteral("番号"));
    auto* check = dynamic_cast<CheckFieldControl*>(doc->fieldControl(3));
    QVERIFY(check);
    QCOMPARE(said(check->checks().first(), QAccessible::Name), QStringLiteral("済"));
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(check->checks().first());
    QVERIFY(box && box->state().checkable);
    // The navigation bar, the number and the heading list say what they are.
    QStringList buttons;
    for (int i = 1; i <= 5; ++i) buttons << said(doc->navigationBar()->button(i), QAccessible::Name);
    QCOMPARE(buttons, (QStringList{QStringLiteral("最初のﾚｺｰﾄﾞ"), QStringLiteral("前のﾚｺｰﾄﾞ"), QStringLiteral("次のﾚｺｰﾄﾞ"),
                                   QStringLiteral("最後のﾚｺｰﾄﾞ"), QStringLiteral("新しいﾚｺｰﾄﾞ")}));
    QCOMPARE(said(doc->navigationBar()->recordLabel(), QAccessible::Name), QStringLiteral("ﾚｺｰﾄﾞ番号 2"));
    QCOMPARE(said(doc->headingList(), QAccessible::Name), QStringLiteral("見出しﾘｽﾄ"));
  }

  void aRebuiltWideBoxKeepsItsName() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 20}}, 1);
    QVERIFY(doc);
    makeMultiLine(*doc, 1);
    QCOMPARE(said(doc->fieldControl(1)->focusWidgets().first(), QAccessible::Name), QStringLiteral("名前"));
  }
};

QY_UI_TEST(AccessibilityTest)
#include "AccessibilityTest.moc"
