// dlgOptGV: "GVの設定", where the image viewer is (setting 18) and the
// picture types whose thumbnails it makes (setting 23). Opened from the
// album tab of the options.
#pragma once

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace qy {

class PropertyStore;

class dlgOptGV : public QDialog {
  Q_OBJECT
 public:
  // The settings are read and written through id 1 of `store`.
  explicit dlgOptGV(PropertyStore& store, QWidget* parent = nullptr);

  // 1 after OK, 2 otherwise.
  int xCmd = 2;

  QLineEdit* folderBox() const { return m_folder; }
  QPushButton* browseButton() const { return m_browse; }
  QListWidget* extensionList() const { return m_list; }
  QLineEdit* extensionBox() const { return m_extension; }
  QPushButton* addButton() const { return m_add; }
  QPushButton* deleteButton() const { return m_delete; }

  // "参照(&R)...": the folder browser, starting at the folder typed.
  void browse();
  // "追加(&A)" and "削除(&D)".
  void addExtension();
  void deleteExtension();

 protected:
  void done(int result) override;

 private:
  PropertyStore& m_store;
  QLineEdit* m_folder;
  QPushButton* m_browse;
  QListWidget* m_list;
  QLineEdit* m_extension;
  QPushButton* m_add;
  QPushButton* m_delete;
};

}  // namespace qy
