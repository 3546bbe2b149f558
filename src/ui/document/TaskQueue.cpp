#include "ui/document/TaskQueue.h"

#include <QCoreApplication>

#include <algorithm>

namespace qy {

TaskQueue::TaskQueue(Runner runner, QObject* parent) : QObject(parent), m_runner(std::move(runner)) {
  m_timer.setSingleShot(true);
  m_timer.setInterval(10);
  connect(&m_timer, &QTimer::timeout, this, &TaskQueue::run);
}

void TaskQueue::request(TaskKind kind, TaskCode code, const QVariant& argument) {
  if (m_closed || (m_inTask && m_running == kind)) return;
  const auto same = std::find_if(m_tasks.begin(), m_tasks.end(), [kind](const Task& t) { return t.kind == kind; });
  if (code != TaskCode::Replace && same != m_tasks.end()) {
    same->argument = argument;
    same->renewed = true;
  } else {
    if (same != m_tasks.end()) m_tasks.erase(same);
    Task task{kind, code, argument, false, m_nextId++};
    if (code == TaskCode::Append) {
      m_tasks.push_back(task);
    } else {
      auto at = m_tasks.end();
      for (auto it = m_tasks.rbegin(); it != m_tasks.rend(); ++it)
        if (it->code < TaskCode::Front) at = std::prev(it.base());
      m_tasks.insert(at, task);
    }
  }
  if (!m_runnerActive) m_timer.start();
}

void TaskQueue::run() {
  m_timer.stop();
  if (m_runnerActive) return;
  if (m_hold && m_hold()) {
    m_timer.start();
    return;
  }
  m_runnerActive = true;
  while (!m_tasks.empty() && !m_closed) {
    const Task task = m_tasks.front();
    m_running = task.kind;
    m_inTask = true;
    bool done = true;
    try {
      done = m_runner(task.kind, task.argument, task.renewed);
    } catch (const std::exception& e) {
      // A task that fails is given up; the next one runs.
      qWarning("background task %d failed: %s", int(task.kind), e.what());
    }
    m_inTask = false;
    // The task ran from the head; requests made meanwhile may have put
    // others in front of it.
    const auto it = std::find_if(m_tasks.begin(), m_tasks.end(), [&](const Task& t) { return t.id == task.id; });
    if (it != m_tasks.end()) {
      if (done)
        m_tasks.erase(it);
      else
        it->renewed = false;
    }
    // Input waiting between tasks is handled; with nothing left the runner
    // simply ends.
    if (!m_tasks.empty()) QCoreApplication::processEvents();
  }
  m_runnerActive = false;
}

void TaskQueue::runPending() {
  m_timer.stop();
  run();
}

}  // namespace qy
