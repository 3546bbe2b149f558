/*
 * Shows the document's print history as two linked lists: the jobs read from PrintHistory on the
 * document's database, and the records of whichever job is current. Choosing a job refills the
 * record list and a parallel vector of bookmarks into the window's own records. Choosing a record
 * enables Go only when that row has a bookmark. Go stores the bookmark in m_goTo and accepts, so
 * the caller moves to the record after the dialog closes. Clear asks first, makes the document
 * writable, empties the history and reloads both lists.
 */
#include "ui/document/dlgFilePrnHistory.h"
#include "ui/shell/UiText.h"

#include "engine/EngineError.h"
#include "engine/Recordset.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace qy {

namespace {

// Builds a flat, single-selection list with no tree decoration and the given column headers; the
// object name lets the list be found by name.
QTreeWidget* makeList(QWidget* parent, const char* name, const QStringList& headers) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setAllColumnsShowFocus(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setHeaderLabels(headers);
  return list;
}

// When a job ended, in the user's time zone and the program's date format.
QString shownTime(const QDateTime& utc) { return utc.toLocalTime().toString(QStringLiteral("yyyy/MM/dd H:mm:ss")); }

}  // namespace

// Without a parent the dialog hangs on frameWindow(). loadJobs runs last because it uses both
// lists and m_cmdClear, which must already exist.
dlgFilePrnHistory::dlgFilePrnHistory(frmMain& window, QWidget* parent)
    : QDialog(parent ? parent : frameWindow()), m_w(window) {
  setObjectName(QStringLiteral("dlgFilePrnHistory"));
  setWindowTitle(t(u"印刷履歴"));
  auto* layout = new QVBoxLayout(this);
  auto* jobsLabel = new QLabel(t(u"印刷したｼﾞｮﾌﾞ(&J):"), this);
  m_jobs = makeList(this, "lstJobs", {t(u"日時"), t(u"ｼｰﾄ"), t(u"件数")});
  jobsLabel->setBuddy(m_jobs);
  auto* recordsLabel = new QLabel(t(u"印刷したﾚｺｰﾄﾞ(&R):"), this);
  m_records = makeList(this, "lstRecords", {t(u"ﾚｺｰﾄﾞ"), t(u"状態")});
  recordsLabel->setBuddy(m_records);
  layout->addWidget(jobsLabel);
  layout->addWidget(m_jobs, 1);
  layout->addWidget(recordsLabel);
  layout->addWidget(m_records, 2);

  auto* row = new QHBoxLayout();
  m_cmdGo = new QPushButton(t(u"ﾚｺｰﾄﾞへ移動(&G)"), this);
  m_cmdGo->setObjectName(QStringLiteral("cmdGo"));
  m_cmdClear = new QPushButton(t(u"履歴の消去(&C)"), this);
  m_cmdClear->setObjectName(QStringLiteral("cmdClear"));
  m_cmdClose = new QPushButton(t(u"閉じる"), this);
  m_cmdClose->setObjectName(QStringLiteral("cmdClose"));
  row->addWidget(m_cmdGo);
  row->addWidget(m_cmdClear);
  row->addStretch(1);
  row->addWidget(m_cmdClose);
  layout->addLayout(row);
  setMinimumSize(460, 400);

  // A job change refills the records, a record change updates Go, and activating a record
  // (double-click or Enter) moves to it.
  connect(m_jobs, &QTreeWidget::currentItemChanged, this, [this] { showJob(); });
  connect(m_records, &QTreeWidget::currentItemChanged, this, [this] { chooseRecord(); });
  connect(m_records, &QTreeWidget::itemActivated, this, [this] { go(); });
  connect(m_cmdGo, &QPushButton::clicked, this, &dlgFilePrnHistory::go);
  connect(m_cmdClear, &QPushButton::clicked, this, &dlgFilePrnHistory::clearHistory);
  connect(m_cmdClose, &QPushButton::clicked, this, &QDialog::reject);
  loadJobs();
}

void dlgFilePrnHistory::loadJobs() {
  m_jobList.clear();
  const std::shared_ptr<Database>& db = m_w.document().database();
  try {
    // A missing or closed database leaves the job list empty; so does an engine error, because
    // m_jobList was cleared first and the assignment never happens.
    if (db && db->isOpen()) m_jobList = PrintHistory(*db).jobs();
  } catch (const EngineError& e) {
    ShowEngineError(e);
  }
  // Signals stay blocked while rows are rebuilt and the first job is made current, so showJob runs
  // once at the end rather than on each change.
  const QSignalBlocker quiet(m_jobs);
  m_jobs->clear();
  for (const PrintJobSummary& job : m_jobList)
    new QTreeWidgetItem(m_jobs, {shownTime(job.printedAt), job.sheet, QString::number(job.records)});
  for (int c = 0; c < m_jobs->columnCount(); ++c) m_jobs->resizeColumnToContents(c);
  // The newest job is the one asked about most.
  if (m_jobs->topLevelItemCount() > 0) m_jobs->setCurrentItem(m_jobs->topLevelItem(0));
  // Clearing needs at least one job and a database that is not read-only.
  m_cmdClear->setEnabled(!m_jobList.empty() && db && !db->readOnly());
  showJob();
}

void dlgFilePrnHistory::showJob() {
  // m_recordList, m_bookmarks and the list's rows share one index: row i shows m_recordList[i] and
  // moves to m_bookmarks[i].
  m_recordList.clear();
  m_bookmarks.clear();
  // -1 when there is no current job, for example when the history is empty; the record list is
  // then emptied.
  const int chosen = m_jobs->indexOfTopLevelItem(m_jobs->currentItem());
  const std::shared_ptr<Database>& db = m_w.document().database();
  const std::shared_ptr<Recordset> shown = m_w.records();
  QStringList states;
  if (chosen >= 0 && db && db->isOpen()) {
    const PrintJobSummary& job = m_jobList[size_t(chosen)];
    try {
      PrintHistory history(*db);
      m_recordList = history.records(job.job);
      // Only a record that is still there and among the window's records
      // can be moved to; the others keep their titles alone.
      const bool sameTable = shown && shown->isOpen() && shown->updatable() && !job.table.isEmpty() &&
                             shown->baseTable().compare(job.table, Qt::CaseInsensitive) == 0;
      for (const PrintedRecord& r : m_recordList) {
        const bool exists = history.recordExists(job.table, r.key);
        // The bookmark stays empty unless the table matches and the record still exists. The state
        // text is one message for a record that is gone, another for one that exists but has no
        // bookmark, and empty for a reachable record.
        m_bookmarks.push_back(sameTable && exists ? PrintHistory::bookmarkOf(*shown, r.key) : QByteArray());
        states << (!exists ? t(u"削除済み") : m_bookmarks.back().isEmpty() ? t(u"このｼｰﾄにはありません") : QString());
      }
    } catch (const EngineError& e) {
      // Both vectors are emptied together so rows and bookmarks stay aligned; no rows are built
      // from a half-read job.
      ShowEngineError(e);
      m_recordList.clear();
      m_bookmarks.clear();
    }
  }
  const QSignalBlocker quiet(m_records);
  m_records->clear();
  for (size_t i = 0; i < m_recordList.size(); ++i) {
    const bool reachable = !m_bookmarks[i].isEmpty();
    // QStringList::value gives an empty string past the end, so a short states list only blanks
    // the state column.
    auto* item = new QTreeWidgetItem(m_records, {m_recordList[i].title, states.value(qsizetype(i))});
    // Unreachable rows are drawn in the disabled text colour but stay selectable; Go remains off
    // for them.
    if (!reachable) item->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
  }
  m_records->resizeColumnToContents(0);
  // The title column grows to fit its contents but is never narrower than 240 pixels.
  m_records->setColumnWidth(0, std::max(m_records->columnWidth(0), 240));
  if (m_records->topLevelItemCount() > 0) m_records->setCurrentItem(m_records->topLevelItem(0));
  // Called directly, because the blocked signals did not report the new current record.
  chooseRecord();
}

void dlgFilePrnHistory::chooseRecord() {
  const int i = m_records->indexOfTopLevelItem(m_records->currentItem());
  // The index is checked against m_bookmarks before use, so a stale or empty selection disables
  // Go.
  m_cmdGo->setEnabled(i >= 0 && size_t(i) < m_bookmarks.size() && !m_bookmarks[size_t(i)].isEmpty());
}

void dlgFilePrnHistory::go() {
  const int i = m_records->indexOfTopLevelItem(m_records->currentItem());
  // Repeats chooseRecord's checks because itemActivated reaches here even on rows where Go is
  // disabled.
  if (i < 0 || size_t(i) >= m_bookmarks.size() || m_bookmarks[size_t(i)].isEmpty()) return;
  // The move waits for the dialog to close: the window then shows the record.
  m_goTo = m_bookmarks[size_t(i)];
  accept();
}

void dlgFilePrnHistory::clearHistory() {
  // Only a Yes answer to message 57 continues.
  if (ShowMessage(57) != kAnswerYes) return;
  // Written to the working copy only; the user's file keeps the history
  // until the document is saved.
  if (!m_w.ensureWritable()) return;
  try {
    PrintHistory(*m_w.document().database()).clear();
  } catch (const EngineError& e) {
    ShowEngineError(e);
  }
  // Reloaded even after an error, so the lists and Clear's enabled state reflect what the database
  // now holds.
  loadJobs();
}

}  // namespace qy
