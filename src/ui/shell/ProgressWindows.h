// The windows that say work is going on: the simple box (one line, no
// buttons) and the progress window with its bar and cancel button; and the
// one-line input box.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace qy {

class dlgSubMsgSimple : public QDialog {
  Q_OBJECT
 public:
  explicit dlgSubMsgSimple(QWidget* parent = nullptr);
  void setMessage(const QString& text);
  QString message() const;

 private:
  QLabel* m_lblMsg;
};

class dlgSubMsgEnhance : public QDialog {
  Q_OBJECT
 public:
  explicit dlgSubMsgEnhance(QWidget* parent = nullptr);

  void setXPrompt(const QString& text);
  void setXTitle(const QString& text) { setWindowTitle(text); }
  void setXNowOn(const QString& text);
  void setXPrbValue(int value);
  void setXPrbEnabled(bool enabled);
  void setXLeft(const QString& text);
  QString xPrompt() const;
  QString xNowOn() const;
  int xPrbValue() const;
  // Set by the cancel button or an attempt to close the window, which stays
  // open: the running work polls it and ends itself.
  bool xfCancel = false;
  QPushButton* cancelButton() const { return m_cancel; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  QLabel* m_prompt;
  QLabel* m_nowOn;
  QProgressBar* m_bar;
  QLabel* m_left;
  QPushButton* m_cancel;
};

class dlgSubName : public QDialog {
  Q_OBJECT
 public:
  explicit dlgSubName(QWidget* parent = nullptr);
  QString xTitle;
  QString xPrompt;
  QString xSubPrompt;  // a hint below the box; the window grows to show it
  QString xText;
  int xCmd = 2;  // 1 OK (xText holds the text), 2 cancel

  void load();
  QLineEdit* textBox() const { return m_text; }
  void accept() override;
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* m_prompt;
  QLineEdit* m_text;
  QLabel* m_subPrompt;
};

}  // namespace qy
