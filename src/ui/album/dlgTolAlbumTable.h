// "ｱﾙﾊﾞﾑ一覧": the pictures of every record as a grid, for one album or
// object field. It works on its own copy of the document's record set and
// reads a record's picture only when its cell comes into view, keeping the
// pictures shown in a cache; a click moves the document to the record, a
// double click opens the linked file.
#pragma once

#include "render/MetafileCashs.h"

#include <QDialog>

#include <memory>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace qy {

class ListBoxEx;
class ToolTip;
class Recordset;
class frmMain;

class dlgTolAlbumTable : public QDialog {
  Q_OBJECT
 public:
  // The cell of a picture, in twips of the item.
  static constexpr int kItemWidth = 1900, kPictureHeight = 2022;

  dlgTolAlbumTable(frmMain& form, QWidget* parent = nullptr);
  ~dlgTolAlbumTable() override;

  // In: the field shown first (else the first album or object field) and
  // the record selected (0 the first).
  int xFID = 0;
  qint64 xIndex = 0;
  void load();

  // The picture and caption of the record the copy stands on; fReset
  // empties the picture cache instead.
  void AlbumData(Picture& MyPic, QString& MyText, bool fReset);

  QComboBox* fieldBox() const { return m_fields; }
  ListBoxEx* list() const { return m_list; }
  int shownField() const { return m_fid; }
  // How many pictures were read from the table (not from the cache).
  int picturesRead() const { return m_read; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void chooseField(int fid);
  void drawItem(int index, QPainter& p, int style, int width, int height);
  void clicked();
  void openLinked();
  void storePosition();
  // Each visible cell's tool tip: the linked file's path, or the record.
  void refreshTips();
  void release();

  frmMain& m_form;
  QComboBox* m_fields;
  ListBoxEx* m_list;
  QLabel* m_hint;
  QPushButton* m_close;
  std::shared_ptr<Recordset> m_copy;
  PictureCashs m_cache;
  ToolTip* m_tip;
  std::vector<std::pair<int, QString>> m_drawn;  // this paint's cells and their tips
  QString m_lastTip;
  int m_fid = 0;
  int m_shownForm = 0;  // the shown field's display form
  int m_pictureColumn = -1, m_linkColumn = -1;
  int m_read = 0;
  bool m_loaded = false;
};

}  // namespace qy
