// dlgTolDesignTd ("ﾃｰﾌﾞﾙのﾃﾞｻﾞｲﾝ"): the fields of a new document's table,
// laid out before the document is first shown. Each command changes the
// table and the card at once; "ｷｬﾝｾﾙ" tells the caller to throw the new
// document away.
#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

namespace qy {

class frmMain;

class dlgTolDesignTd : public QDialog {
  Q_OBJECT
 public:
  explicit dlgTolDesignTd(frmMain& window);

  // The document window whose table is designed.
  frmMain& xForm() const { return m_w; }

  // 1 "完了", 2 "ｷｬﾝｾﾙ" (or closed).
  int xCmd() const { return result() == QDialog::Accepted ? 1 : 2; }

  // The commands of the buttons, on the selected line.
  void insertField();
  void deleteField();
  void showProperties();
  void deleteAll();

  QListWidget* fieldList() const { return m_list; }
  QPushButton* insertButton() const { return m_cmdInsert; }
  QPushButton* deleteButton() const { return m_cmdDelete; }
  QPushButton* propertiesButton() const { return m_cmdProperties; }
  QPushButton* deleteAllButton() const { return m_cmdDeleteAll; }

 private:
  // Every card field in chain order, then the end line.
  void fill();
  QString lineOf(int fid) const;
  int selectedField() const;  // 0: the end line

  frmMain& m_w;
  QListWidget* m_list;
  QPushButton* m_cmdInsert;
  QPushButton* m_cmdDelete;
  QPushButton* m_cmdProperties;
  QPushButton* m_cmdDeleteAll;
};

}  // namespace qy
