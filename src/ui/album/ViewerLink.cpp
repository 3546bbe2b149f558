#include "ui/album/ViewerLink.h"

#include "model/FileErrors.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"
#include "ui/shell/ProgressWindows.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>

namespace qy {

namespace {

int g_timeoutMs = 5000;
// The pause between status requests while the helper is busy: it answers at
// once, and asking back to back would keep both programs spinning.
constexpr int kPollMs = 50;
// How long a started helper may take to greet: not less than this, whatever
// the transactions' time-out, as a busy machine starts programs slowly.
constexpr int kStartMs = 5000;
// How long a helper told to quit may take before it is ended.
constexpr int kExitGraceMs = 2000;
// What a picture sent back may measure (more than the helper sends, so
// another helper in its place may send its picture unscaled).
constexpr int kMaxSide = 20000;

const QString kStatusItem = QStringLiteral("DIBRequest");
const QString kInitialStatus = QStringLiteral("DDE(GV)");

enum Answer { kRestartNext = 0, kReconnect = 1 };

bool statusIs(const QString& status, const char* text) {
  return status.compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
}

void setPrompt(const QString& text) {
  if (dlgSubMsgEnhance* w = progressWindow()) w->setXPrompt(text);
}

bool cancelled() {
  dlgSubMsgEnhance* w = progressWindow();
  return w && w->xfCancel;
}

void setCancelled() {
  if (dlgSubMsgEnhance* w = progressWindow()) w->xfCancel = true;
}

Value described(const LinkError& e) {
  return describedError(e.description, e.number);
}

// The picture the helper sent, within bounds whatever the helper is.
QImage pictureOf(const QByteArray& png) {
  if (png.isEmpty()) return QImage();
  QBuffer buffer;
  buffer.setData(png);
  QImageReader reader(&buffer, "png");
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide) return QImage();
  return reader.read();
}

}  // namespace

ViewerLink::ViewerLink() : m_status(kInitialStatus) {}

ViewerLink::~ViewerLink() {
  m_channel.close();
  if (m_process && m_process->state() != QProcess::NotRunning) {
    m_process->kill();
    m_process->waitForFinished(1000);
  }
}

int ViewerLink::timeoutMs() {
  return g_timeoutMs;
}

void ViewerLink::setTimeoutMs(int ms) {
  g_timeoutMs = ms;
}

bool ViewerLink::letMessagesRun() {
  QCoreApplication::processEvents();
  return !cancelled();
}

bool ViewerLink::ViewerStart(const QString& folder) {
  ShowStatus(10);
  if (!folder.isEmpty()) {
    // A relative folder would be looked for wherever the program happens to
    // run.
    m_program = QDir::isRelativePath(folder) ? QString() : QDir(folder).filePath(viewer::programName());
  }
  if (const std::optional<LinkError> error = start()) {
    m_linked = false;
    m_channel.close();
    endProcess();
    setHourglass(false);
    ShowMessage(27, described(*error));
    return false;
  }
  return true;
}

std::optional<LinkError> ViewerLink::start() {
  const QFileInfo program(m_program);
  if (m_program.isEmpty() || !program.isFile() || !program.isExecutable()) return linkFileNotFound();
  const QString socket = m_channel.listen();
  if (socket.isEmpty()) return linkNoAnswer();
  endProcess();
  m_process = std::make_unique<QProcess>();
  m_process->setProgram(program.absoluteFilePath());
  m_process->setArguments({QString::fromLatin1(viewer::kConversationSwitch), socket});
  m_process->setWorkingDirectory(program.absolutePath());
  m_process->setStandardInputFile(QProcess::nullDevice());
  m_process->setStandardOutputFile(QProcess::nullDevice());
  m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  m_process->start();
  if (!m_process->waitForStarted(qMax(g_timeoutMs, kStartMs))) return linkFileNotFound();
  QCoreApplication::processEvents();
  // A helper that ends before it greets will never answer.
  QProcess* process = m_process.get();
  std::optional<LinkError> error = m_channel.accept(qMax(g_timeoutMs, kStartMs), [process] {
    QCoreApplication::processEvents();
    return process->state() != QProcess::NotRunning;
  });
  if (error) return error->number == linkEscaped().number ? linkNoAnswer() : *error;
  m_linked = true;
  m_status = kInitialStatus;
  return execute(QStringLiteral("IconGV(ON)"));
}

std::optional<LinkError> ViewerLink::requestStatus() {
  if (!m_linked) return linkNoChannel();
  QString value;
  std::optional<LinkError> error =
      m_channel.request(kStatusItem, &value, g_timeoutMs, [this] { return letMessagesRun(); });
  if (!error) m_status = value;
  return error;
}

std::optional<LinkError> ViewerLink::execute(const QString& command) {
  if (!m_linked) return linkNoChannel();
  QByteArray picture;
  std::optional<LinkError> error =
      m_channel.execute(command, &picture, g_timeoutMs, [this] { return letMessagesRun(); });
  if (!error && !picture.isEmpty()) m_image = pictureOf(picture);
  return error;
}

void ViewerLink::ViewerSend(const QString& command) {
  if (cancelled()) return;
  setPrompt(QStringLiteral("GVにｺﾏﾝﾄﾞを送信しています..."));
  // A picture is handed out only for the copy command that brought it.
  if (command.startsWith(QLatin1String("ClipCopyViewImage"), Qt::CaseInsensitive)) m_image = QImage();
  Step step = Step::Request;
  while (true) {
    std::optional<LinkError> error;
    if (step == Step::Request) {
      // The ready wait.
      while (true) {
        if (!letMessagesRun()) return;
        error = requestStatus();
        if (error || statusIs(m_status, "OK")) break;
        m_channel.idle(kPollMs, [this] { return letMessagesRun(); });
      }
      if (!error) step = Step::Execute;
    }
    if (!error) {
      error = execute(command);
      if (!error) return;
    }
    if (error->number == linkEscaped().number) {
      setCancelled();
      return;
    }
    if (error->number == linkTimedOut().number && (statusIs(m_status, "NG") || statusIs(m_status, "WAIT"))) {
      // Busy: wait until the helper is ready again. A command it received
      // counts as sent then; one that was still waiting for the helper to
      // be ready is sent now, as dropping it would make the next copy bring
      // back the previous file's picture.
      setHourglass(false);
      if (!waitUntilReady(QStringLiteral("GVの処理が完了するのを待っています...\n")) || step == Step::Execute) return;
      step = Step::Execute;
      continue;
    }
    const int answer = error->number == linkTimedOut().number ? ShowMessage(25) : ShowMessage(26, described(*error));
    if (answer != kRestartNext && answer != kReconnect) {
      setCancelled();
      return;
    }
    ViewerClose();
    if (!ViewerStart()) {
      // Without a helper the run cannot go on; message 27 has said why.
      setCancelled();
      return;
    }
    if (answer == kRestartNext) return;
    setPrompt(QStringLiteral("GVの応答を待っています..."));
  }
}

bool ViewerLink::waitUntilReady(const QString& prompt) {
  while (!statusIs(m_status, "OK")) {
    setPrompt(prompt);
    if (!letMessagesRun()) return false;
    // A helper that is gone will never be ready.
    if (!m_channel.connected()) return false;
    requestStatus();
    if (!statusIs(m_status, "OK")) m_channel.idle(kPollMs, [this] { return letMessagesRun(); });
  }
  return true;
}

void ViewerLink::ViewerClose() {
  if (progressWindow()) ShowStatus(11);
  QCoreApplication::processEvents();
  // A helper that reported a failure gets a moment to settle before it is
  // told to quit; not forever, as this wait cannot be cancelled.
  QDeadlineTimer deadline(g_timeoutMs);
  while (m_linked && statusIs(m_status, "NG") && m_channel.connected() && !deadline.hasExpired()) {
    m_channel.idle(kPollMs, [] {
      QCoreApplication::processEvents();
      return true;
    });
    requestStatus();
  }
  QCoreApplication::processEvents();
  if (m_linked) {
    QByteArray ignored;
    m_channel.execute(QStringLiteral("ExitGV()"), &ignored, g_timeoutMs, [] {
      QCoreApplication::processEvents();
      return true;
    });
  }
  m_linked = false;
  m_channel.close();
  endProcess();
  closeProgressWindows();
}

void ViewerLink::endProcess() {
  if (!m_process) return;
  if (m_process->state() != QProcess::NotRunning) {
    QDeadlineTimer grace(kExitGraceMs);
    while (!m_process->waitForFinished(20) && !grace.hasExpired()) QCoreApplication::processEvents();
    if (m_process->state() != QProcess::NotRunning) {
      m_process->kill();
      m_process->waitForFinished(1000);
    }
  }
  m_process.reset();
}

QImage ViewerLink::takeViewImage() {
  return std::exchange(m_image, QImage());
}

namespace {

ViewerConversation*& replacement() {
  static ViewerConversation* conversation = nullptr;
  return conversation;
}

}  // namespace

ViewerConversation& viewerConversation() {
  if (ViewerConversation* c = replacement()) return *c;
  // Never destroyed: a helper still running when the program ends quits as
  // its connection closes.
  static ViewerLink* real = new ViewerLink;
  return *real;
}

void setViewerConversation(ViewerConversation* conversation) {
  replacement() = conversation;
}

}  // namespace qy
