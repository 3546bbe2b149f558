// The windows of the program's start: the splash window and the start-up
// dialog that offers a new document or a recent file.
#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

namespace qy {

class dlgSubSplash : public QDialog {
  Q_OBJECT
 public:
  explicit dlgSubSplash(QWidget* parent = nullptr);
};

class dlgTolWelcome : public QDialog {
  Q_OBJECT
 public:
  // `recent` are the full paths of the recent files; `baseFolder` is the
  // folder they are shown relative to.
  dlgTolWelcome(const QStringList& recent, const QString& baseFolder, QWidget* parent = nullptr);
  // 0 cancelled, 1 open xFileName (the open dialog when it is empty), 2 a
  // blank document, 3 a document from a template.
  int xCmd = 0;
  QString xFileName;

  QPushButton* cmdNew() const { return m_new; }
  QPushButton* cmdTemplate() const { return m_template; }
  QListWidget* lstRecent() const { return m_list; }
  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPushButton* m_new;
  QPushButton* m_template;
  QPushButton* m_ok;
  QListWidget* m_list;
};

}  // namespace qy
