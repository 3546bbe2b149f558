// "ﾊｲﾊﾟｰﾘﾝｸの編集": a hyperlink field's address and the text the card shows
// for it.
#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace qy {

class dlgInsLink : public QDialog {
  Q_OBJECT
 public:
  explicit dlgInsLink(QWidget* parent = nullptr);

  // In and out.
  QString TitleText;
  QString LinkText;
  qint16 xCmd = 2;
  // For "参照(R)...": the picture extensions of the settings and the folder
  // the file dialog starts in (the chosen file's folder afterwards).
  QStringList pictureExtensions, viewerExtensions;
  QString pictureFolder;

  // Fills the boxes from the members; call before showing.
  void load();

  QComboBox* addressBox() const { return m_address; }
  QCheckBox* titleCheck() const { return m_check; }
  QLineEdit* titleBox() const { return m_title; }
  QPushButton* browseButton() const { return m_browse; }

 protected:
  void done(int result) override;

 private:
  void lockTitle();
  void browse();

  QComboBox* m_address;
  QCheckBox* m_check;
  QLineEdit* m_title;
  QPushButton* m_browse;
};

}  // namespace qy
