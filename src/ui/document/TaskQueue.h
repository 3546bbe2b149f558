// TaskQueue: a document window's background tasks. Work that follows a move
// (filling the card, the record number, giving a field the focus back, the
// fields' entry and leave work) is queued here and run from a timer between
// user input, so that a held navigation button is never slowed by it.
//
// Requests name a kind, an insertion code and an argument:
//   Front   (5) a queued task of the same kind takes the new argument and is
//               marked renewed; otherwise a new task goes in front of the
//               first queued task of a lower code, searching from the tail
//   Append  (1) as Front for a queued task of the kind; a new one goes last
//   Replace (3) a queued task of the kind is dropped, then as Front
// A task returns true when finished and false to be run again later, in its
// place. Requests for the kind that is running, and every request once the
// window closes, are dropped.
#pragma once

#include <QObject>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <vector>

namespace qy {

enum class TaskKind { ShowRecord = 1, RecordNumber = 2, SetFocus = 3, FieldEnter = 4, FieldLeave = 5 };
enum class TaskCode { Append = 1, Replace = 3, Front = 5 };

class TaskQueue : public QObject {
  Q_OBJECT
 public:
  // runs one task: true when it is finished
  using Runner = std::function<bool(TaskKind kind, const QVariant& argument, bool renewed)>;
  TaskQueue(Runner runner, QObject* parent);

  void request(TaskKind kind, TaskCode code, const QVariant& argument = QVariant());
  // Runs queued tasks until none is left (before a dialog, and in tests).
  void runPending();
  bool empty() const { return m_tasks.empty(); }
  bool running() const { return m_runnerActive; }
  // From now on requests are ignored (the window closes).
  void close() { m_closed = true; }
  // While this answers true the runner waits (a record is being stored).
  void setHold(std::function<bool()> hold) { m_hold = std::move(hold); }

 private:
  struct Task {
    TaskKind kind;
    TaskCode code;
    QVariant argument;
    bool renewed = false;
    quint64 id = 0;
  };
  void run();

  Runner m_runner;
  std::function<bool()> m_hold;
  std::vector<Task> m_tasks;
  QTimer m_timer;
  quint64 m_nextId = 1;
  bool m_runnerActive = false;
  bool m_inTask = false;
  bool m_closed = false;
  TaskKind m_running = TaskKind::ShowRecord;
};

}  // namespace qy
