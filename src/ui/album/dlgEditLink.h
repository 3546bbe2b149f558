// dlgEditLink: "ｱﾙﾊﾞﾑ ﾘﾝｸの設定", the file an album field links to: another
// file chosen, the file opened, the thumbnail taken again now.
#pragma once

#include <QDateTime>
#include <QDialog>

class QLabel;
class QPushButton;

namespace qy {

class frmMain;

class dlgEditLink : public QDialog {
  Q_OBJECT
 public:
  explicit dlgEditLink(QWidget* parent = nullptr);

  // In.
  frmMain* xForm = nullptr;
  int xFID = 0;
  qint16 xCmd = 2;

  // Takes the path and date from the field's labels; call before showing.
  void load();

  QString path() const { return m_path; }
  bool changed() const { return m_changed; }
  QLabel* infoLabel() const { return m_lblLinkInfo; }
  QLabel* dateLabel() const { return m_lblLinkDate; }
  QPushButton* changeButton() const { return m_cmdChange; }
  QPushButton* openButton() const { return m_cmdOpen; }
  QPushButton* updateButton() const { return m_cmdUpdate; }
  QPushButton* cancelButton() const { return m_cancel; }

  void changeFile();
  void openFile();
  void updateNow();

 protected:
  void done(int result) override;

 private:
  void showLink(const QString& path, const std::optional<QDateTime>& date);
  void refreshInfo();

  QString m_path;
  bool m_changed = false;
  QLabel* m_lblLink;
  QLabel* m_lblLinkDate;
  QLabel* m_lblLinkInfo;
  QPushButton* m_cmdChange;
  QPushButton* m_cmdOpen;
  QPushButton* m_cmdUpdate;
  QPushButton* m_cancel = nullptr;
};

}  // namespace qy
