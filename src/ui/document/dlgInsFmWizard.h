// dlgInsFmWizard ("ｶｰﾄﾞ ｳｲｻﾞｰﾄﾞ"): the card wizard. Page 1 picks a card
// design from the card-design files the program ships or the user put beside
// it, by genre, with its preview; page 2 connects the design's placeholders
// to the document's fields (proposed by their names) and shows the card as
// it will look for the current record. "完了" leaves the choice in the
// results; the window makes or replaces the card sheet.
#pragma once

#include "model/CardConnections.h"
#include "model/CardDesignFile.h"

#include <QDialog>
#include <QStringList>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace qy {

class frmMain;

// The card-design files the wizard offers: "*.qyc" in the program's folder
// and the installed data folder, and the folders below them.
QStringList cardDesignFiles();

class dlgInsFmWizard : public QDialog {
  Q_OBJECT
 public:
  explicit dlgInsFmWizard(frmMain& form);

  // Set by the caller before load().
  int xID = 0;  // the card pane's current sheet
  // Reads the catalogue (of `files`, the program's own when empty) and
  // opens on page 1.
  void load(const QStringList& files = cardDesignFiles());

  // Results.
  int xCmd = 2;
  QString xFileName;
  int xChunkID = 0;
  Value xFileInfo;  // the placeholder map with the connected fields
  bool xfReplace = false;

  int page() const { return m_page; }
  QListWidget* genreList() const { return m_lstGenre; }
  QListWidget* cardList() const { return m_lstCard; }
  QLabel* previewText() const { return m_lblPreview; }
  QLabel* previewPicture() const { return m_picPreview; }
  QListWidget* itemList() const { return m_lstItem; }
  QComboBox* fieldBox() const { return m_cmbField; }
  QLabel* imagePicture() const { return m_picImage; }
  QCheckBox* replaceBox() const { return m_chkReplace; }
  QPushButton* backButton() const { return m_cmdBack; }
  QPushButton* nextButton() const { return m_cmdNext; }
  const std::vector<CardConnection>& connections() const { return m_connections; }

 private:
  struct Entry {
    CardDesignHeader header;
    QString path;
  };
  void genreChosen();
  void cardChosen();
  void next();
  void back();
  void itemChosen();
  void fieldChosen(int index);
  void showPage(int page);
  void drawImage();
  QString itemLine(const CardConnection& c) const;
  const Entry* chosenEntry() const;

  frmMain& m_w;
  std::vector<Entry> m_entries;
  QStringList m_genres;
  int m_page = 1;
  CardDesign m_design;
  std::vector<CardConnection> m_connections;
  std::vector<int> m_fieldIds;

  QStackedWidget* m_pages;
  QListWidget* m_lstGenre;
  QListWidget* m_lstCard;
  QLabel* m_lblPreview;
  QLabel* m_picPreview;
  QListWidget* m_lstItem;
  QComboBox* m_cmbField;
  QLabel* m_picImage;
  QCheckBox* m_chkReplace;
  QPushButton* m_cmdBack;
  QPushButton* m_cmdNext;
  QPushButton* m_cmdCancel;
};

}  // namespace qy
