// "ｱﾙﾊﾞﾑ ｳｲｻﾞｰﾄﾞ": four pages that set up a document's album: the kind of
// files to look for, the folder to scan, the album field that receives
// them, and the start.
#pragma once

#include "model/AlbumKinds.h"

#include <QDialog>

#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace qy {

class frmMain;
class frmMDI;

class dlgTolAlbumWiz : public QDialog {
  Q_OBJECT
 public:
  dlgTolAlbumWiz(frmMain& form, frmMDI& frame, QWidget* parent = nullptr);

  // In: the document's album settings. Out: the settings chosen, and xCmd
  // 1 for "開始", 2 for cancel (nothing changed).
  AlbumSettings xAlbum;
  int xCmd = 2;

  void load();
  int page() const;
  void reject() override;

  QListWidget* kindList() const { return m_kinds; }
  QLineEdit* folderBox() const { return m_folder; }
  QListWidget* fieldList() const { return m_fields; }
  QPushButton* backButton() const { return m_back; }
  QPushButton* nextButton() const { return m_next; }
  QPushButton* startButton() const { return m_start; }
  QPushButton* addKindButton() const { return m_add; }
  QPushButton* editKindButton() const { return m_edit; }
  QPushButton* deleteKindButton() const { return m_delete; }
  QPushButton* newFieldButton() const { return m_newField; }
  QPushButton* browseButton() const { return m_browse; }

 private:
  void showPage(int page);
  void next();
  void enableButtons();
  void fillKinds(int select);
  void editKind(int mode);
  void deleteKind();
  void browse();
  bool folderUsable();
  void fillFields(const QString& select);
  void newField();
  void start();
  void storeKinds();

  frmMain& m_form;
  frmMDI& m_frame;
  std::vector<AlbumKind> m_kindList;
  QStackedWidget* m_pages;
  QListWidget* m_kinds;
  QPushButton* m_add;
  QPushButton* m_edit;
  QPushButton* m_delete;
  QLineEdit* m_folder;
  QPushButton* m_browse;
  QListWidget* m_fields;
  QPushButton* m_newField;
  QPushButton* m_start;
  QPushButton* m_back;
  QPushButton* m_next;
};

}  // namespace qy
