// The program's message box: a text, an icon and a row of buttons with
// captions of the caller's choice. Standard boxes (OK, Yes/No/Cancel) are
// this box too, with the standard captions, so that every message looks
// and behaves alike and tests answer them all the same way.
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;

namespace qy {

class dlgSubMsgCust : public QDialog {
  Q_OBJECT
 public:
  explicit dlgSubMsgCust(QWidget* parent = nullptr);

  QString Title;
  QString Prompt;
  QStringList Buttons;
  int Default = 0;
  int Cancel = 0;
  QString MsgIcon;  // "Stop", "Question", "Exclamation", "Information" or empty
  int xCmd = 0;     // index of the button pressed

  // Builds the box from the properties (the form's load).
  void load();

  const QList<QPushButton*>& buttons() const { return m_buttons; }
  QLabel* promptLabel() const { return m_prompt; }
  // Presses button `index` as a click would.
  void press(int index);
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* m_icon = nullptr;
  QLabel* m_prompt = nullptr;
  QList<QPushButton*> m_buttons;
  bool m_pressed = false;
};

}  // namespace qy
