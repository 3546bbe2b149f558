#include "ui/shell/MessageBoxes.h"

#include "engine/EngineError.h"

#include "model/MessageCatalogue.h"
#include "ui/shell/Modal.h"
#include "ui/shell/ProgressWindows.h"
#include "ui/shell/dlgSubMsgCust.h"

#include <QApplication>
#include <QPointer>

#include <optional>

namespace qy {

namespace {

QList<ShownMessage>& shownList() {
  static QList<ShownMessage> l;
  return l;
}

std::function<void(const QString&)>& panelWriter() {
  static std::function<void(const QString&)> w;
  return w;
}

// The one progress window the program tracks at a time.
struct ProgressState {
  QPointer<dlgSubMsgSimple> simple;
  QPointer<dlgSubMsgEnhance> enhance;
};
ProgressState& progress() {
  static ProgressState p;
  return p;
}

QString iconKey(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Question:
      return QStringLiteral("Question");
    case MessageIcon::Warning:
      return QStringLiteral("Exclamation");
    case MessageIcon::Error:
      return QStringLiteral("Stop");
    case MessageIcon::Information:
      return QStringLiteral("Information");
    case MessageIcon::None:
      break;
  }
  return QString();
}

void writePanel(const QString& text) {
  if (panelWriter()) panelWriter()(text);
}

// The progress window with the prompt, and with the other texts when they
// are given; shown modeless with its cancel flag cleared when it was not up.
dlgSubMsgEnhance* showProgressWindow(const QString& prompt, std::optional<QString> title = std::nullopt,
                                     const QString& nowOn = QString(), int value = 0, bool barEnabled = false) {
  ProgressState& p = progress();
  if (p.simple) closeProgressWindows();
  if (!p.enhance) {
    auto* w = new dlgSubMsgEnhance();
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    p.enhance = w;
  }
  dlgSubMsgEnhance* w = p.enhance;
  w->setXPrompt(prompt);
  if (title) {
    w->setXTitle(*title);
    w->setXNowOn(nowOn);
    w->setXPrbValue(value);
    w->setXPrbEnabled(barEnabled);
  }
  if (!w->isVisible()) {
    setHourglass(true);
    w->xfCancel = false;
    ShowCentered(*w, 0);
  }
  w->repaint();
  return w;
}

}  // namespace

void ShowEngineError(const EngineError& e) { ShowMessage(54, Value(e.messageText())); }

namespace {

int showMessageSpec(int number, const MessageSpec& m) {
  if (!m.shows) return 0;
  shownList().push_back({number, m.text});
  const bool busy = QApplication::overrideCursor() != nullptr;
  setHourglass(false);
  dlgSubMsgCust box;
  box.Prompt = m.text;
  box.Buttons = m.custom ? m.buttons : standardButtonCaptions(m.standard);
  box.Default = m.defaultButton;
  box.Cancel = m.cancelButton;
  box.MsgIcon = iconKey(m.icon);
  box.load();
  ShowCentered(box, 1);
  if (busy) setHourglass(true);
  return m.answerForButton(box.xCmd);
}

}  // namespace

int ShowMessage(int number, const Value& argument) { return showMessageSpec(number, messageSpec(number, argument)); }

void ShowGvFolderWarning() { showMessageSpec(0, gvFolderMessageSpec()); }

void ShowStatus(int number, const Value& argument) {
  Value copy = argument;
  ShowStatus(number, copy);
}

void ShowStatus(int number, Value& argument) {
  const StatusSpec s = statusSpec(number, argument);
  if (!s.acts) return;
  ProgressState& p = progress();
  if (s.onlyWhenProgressVisible && !(p.enhance && p.enhance->isVisible())) return;
  if (s.replacedArgument) argument = *s.replacedArgument;
  switch (s.mode) {
    case StatusMode::StatusBar:
      writePanel(s.text);
      setHourglass(true);
      break;
    case StatusMode::SimpleBox: {
      closeProgressWindows();
      auto* box = new dlgSubMsgSimple();
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->setMessage(s.text);
      p.simple = box;
      ShowCentered(*box, 0);
      setHourglass(true);
      break;
    }
    case StatusMode::Clear:
      closeProgressWindows();
      setHourglass(false);
      writePanel(s.text);
      break;
    case StatusMode::Progress: {
      if (s.clearPanelFirst) writePanel(QString());
      const Value& a = argument;
      if (a.isArray())
        showProgressWindow(s.text, a.at(0).toText(), a.at(1).toText(), a.at(2).toInt(), a.at(3).toBool());
      else
        showProgressWindow(s.text);
      break;
    }
  }
}

void setStatusPanelWriter(std::function<void(const QString&)> writer) { panelWriter() = std::move(writer); }

dlgSubMsgEnhance* progressWindow() {
  const ProgressState& p = progress();
  return p.enhance && p.enhance->isVisible() ? p.enhance.data() : nullptr;
}

dlgSubMsgEnhance* showProgressWindow(const QString& prompt, const QString& title, const QString& nowOn,
                                     bool barEnabled) {
  return showProgressWindow(prompt, title, nowOn, 0, barEnabled);
}

bool simpleBoxShown() { return progress().simple && progress().simple->isVisible(); }

void closeProgressWindows() {
  ProgressState& p = progress();
  if (p.simple) p.simple->close();
  p.simple = nullptr;
  if (p.enhance) delete p.enhance.data();
  p.enhance = nullptr;
}

void MessageSeam::answerNext(int buttonIndex) {
  ModalSeam::push([buttonIndex](QDialog& d) {
    if (auto* box = qobject_cast<dlgSubMsgCust*>(&d)) box->press(buttonIndex);
  });
}

QList<ShownMessage> MessageSeam::shown() { return shownList(); }

QList<int> MessageSeam::shownNumbers() {
  QList<int> n;
  for (const ShownMessage& m : shownList()) n << m.number;
  return n;
}

void MessageSeam::clear() { shownList().clear(); }

}  // namespace qy
