// "ｱﾙﾊﾞﾑ ｱｼｽﾀﾝﾄ": the album assistant's menu, and "ﾃﾞｰﾀの種類", the editor
// of one kind of files the assistant looks for.
#pragma once

#include "model/AlbumKinds.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace qy {

class dlgTolAlbum : public QDialog {
  Q_OBJECT
 public:
  enum Choice { kNone = 0, kWizard = 1, kAddFiles = 2, kUpdateChanged = 3, kReloadAll = 4 };
  explicit dlgTolAlbum(QWidget* parent = nullptr);
  // Enables what the document's album settings allow: without a kind only
  // the wizard can be chosen.
  void load(const AlbumSettings& settings);
  int choice() const { return m_choice; }
  QPushButton* choiceButton(int n) const { return m_buttons[size_t(n - 1)]; }

 private:
  std::vector<QPushButton*> m_buttons;
  std::vector<QWidget*> m_labels;
  int m_choice = kNone;
};

class dlgTolAlbumWizPattern : public QDialog {
  Q_OBJECT
 public:
  enum Mode { kAdd = 1, kEdit = 4 };
  explicit dlgTolAlbumWizPattern(QWidget* parent = nullptr);

  // In: the title, the mode, every kind and (editing) the kind's number
  // from 1. Out: the kinds with the one added or changed, its number, and
  // xCmd 1 for OK, 2 for cancel.
  QString xTitle;
  int xMode = kAdd;
  std::vector<AlbumKind> xPat;
  int xID = 0;
  int xCmd = 2;

  void load();
  void accept() override;
  void reject() override;

  QLineEdit* descriptionBox() const { return m_description; }
  QLineEdit* extensionsBox() const { return m_extensions; }
  QCheckBox* thumbnailsBox() const { return m_thumbnails; }

 private:
  QLineEdit* m_description;
  QLineEdit* m_extensions;
  QCheckBox* m_thumbnails;
  QPushButton* m_ok;
};

}  // namespace qy
