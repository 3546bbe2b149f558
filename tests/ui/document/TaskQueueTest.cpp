// The background task queue: where requests go, renewing, running again,
// failures, holding and closing.
#include "ui/UiTest.h"

#include "ui/document/TaskQueue.h"

#include <QTest>

#include <stdexcept>

using namespace qy;

class TaskQueueTest : public QObject {
  Q_OBJECT
 private slots:
  void requestsTakeTheirPlaces() {
    QList<int> ran;
    TaskQueue q([&](TaskKind k, const QVariant&, bool) {
      ran << int(k);
      return true;
    }, nullptr);
    q.request(TaskKind::FieldEnter, TaskCode::Front);
    q.request(TaskKind::RecordNumber, TaskCode::Append);
    q.request(TaskKind::SetFocus, TaskCode::Replace);
    q.request(TaskKind::ShowRecord, TaskCode::Front);
    q.runPending();
    QCOMPARE(ran, (QList<int>{4, 1, 3, 2}));
    QVERIFY(q.empty());
  }

  void aRepeatedRequestRenewsTheQueuedTask() {
    QStringList seen;
    TaskQueue q([&](TaskKind, const QVariant& a, bool renewed) {
      seen << a.toString() + (renewed ? QStringLiteral("*") : QString());
      return true;
    }, nullptr);
    q.request(TaskKind::ShowRecord, TaskCode::Front, QStringLiteral("a"));
    q.request(TaskKind::ShowRecord, TaskCode::Front, QStringLiteral("b"));
    q.request(TaskKind::SetFocus, TaskCode::Replace, QStringLiteral("x"));
    q.request(TaskKind::SetFocus, TaskCode::Replace, QStringLiteral("y"));  // the first is dropped
    q.runPending();
    QCOMPARE(seen, (QStringList{QStringLiteral("b*"), QStringLiteral("y")}));
  }

  void unfinishedTasksRunAgainAndFailingOnesAreDropped() {
    QList<int> ran;
    int loaderRuns = 0;
    QList<bool> renewals;
    TaskQueue q([&](TaskKind k, const QVariant&, bool renewed) -> bool {
      ran << int(k);
      if (k == TaskKind::RecordNumber) throw std::runtime_error("broken");
      if (k == TaskKind::ShowRecord) {
        renewals << renewed;
        return ++loaderRuns == 3;
      }
      return true;
    }, nullptr);
    q.request(TaskKind::ShowRecord, TaskCode::Front);
    q.request(TaskKind::ShowRecord, TaskCode::Front);
    q.request(TaskKind::RecordNumber, TaskCode::Append);
    q.runPending();
    QCOMPARE(ran, (QList<int>{1, 1, 1, 2}));
    QCOMPARE(renewals, (QList<bool>{true, false, false}));  // the flag lasts one run
    QVERIFY(q.empty());
  }

  void requestsWhileRunningHoldingAndClosing() {
    QList<int> ran;
    TaskQueue* queue = nullptr;
    TaskQueue q([&](TaskKind k, const QVariant&, bool) {
      ran << int(k);
      if (k == TaskKind::ShowRecord) {
        // The kind that runs cannot ask for itself; another kind can.
        queue->request(TaskKind::ShowRecord, TaskCode::Front);
        if (ran.size() == 1) queue->request(TaskKind::FieldLeave, TaskCode::Append);
      } else if (ran.size() == 2) {
        queue->request(TaskKind::ShowRecord, TaskCode::Front);
      }
      return true;
    }, nullptr);
    queue = &q;
    bool hold = true;
    q.setHold([&] { return hold; });
    q.request(TaskKind::ShowRecord, TaskCode::Front);
    q.runPending();
    QVERIFY(ran.isEmpty());
    hold = false;
    q.runPending();
    QCOMPARE(ran, (QList<int>{1, 5, 1}));
    ran.clear();
    q.close();
    q.request(TaskKind::ShowRecord, TaskCode::Front);
    q.runPending();
    QVERIFY(ran.isEmpty());
  }
};

QY_UI_TEST(TaskQueueTest)
#include "TaskQueueTest.moc"
