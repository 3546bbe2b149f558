// dlgFormFormat: "ﾌｫｰﾑの書式", the form sheet's background colour, wallpaper
// and its placement (the general tab), margins, column gap and wrapping (the
// page tab). "更新(&A)" applies and stays open, OK applies and closes.
//
// The wallpaper being edited is kept in the dialog (the working picture and
// its name: the file it came from, or "<Clipboard>"); the form sheet gets it
// only when the dialog applies.
#pragma once

#include <QDialog>
#include <QImage>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;

namespace qy {

class CommandButtonCT;
class PaletteSelect;
class frmMain;

class dlgFormFormat : public QDialog {
  Q_OBJECT
 public:
  // `tab` 0 opens the general tab, 1 the page tab.
  dlgFormFormat(frmMain& window, int tab);

  // "更新(&A)": the boxes checked, then everything stored in the form sheet
  // and shown on the form. False (nothing stored) when a box is wrong.
  bool apply();

  // The wallpaper menu's commands.
  void deleteWallpaper();
  void copyWallpaper();
  void pasteWallpaper();
  void openWallpaper();

  QTabWidget* tabs() const { return m_tabs; }
  PaletteSelect* colourPalette() const { return m_palette; }
  QComboBox* placementList() const { return m_placement; }
  CommandButtonCT* wallpaperButton() const { return m_wallpaperButton; }
  QMenu* wallpaperMenu() const { return m_wallpaperMenu; }
  // The margin boxes: 0 left, 1 top, 2 right, 3 bottom.
  QLineEdit* marginBox(int side) const { return m_margin[size_t(side)]; }
  QLineEdit* gapBox() const { return m_gap; }
  QCheckBox* wrapBox() const { return m_wrap; }
  QPushButton* applyButton() const { return m_apply; }
  QPushButton* cancelButton() const { return m_cancel; }
  const QImage& sample() const { return m_sample; }
  const QImage& workingPicture() const { return m_picture; }
  const QString& workingName() const { return m_name; }

 private:
  void fillGeneral();
  void fillPage();
  void prepareWallpaperMenu();
  void drawSample();

  frmMain& m_w;
  int m_unit;
  QTabWidget* m_tabs = nullptr;
  bool m_generalFilled = false, m_pageFilled = false;
  // General tab.
  PaletteSelect* m_palette = nullptr;
  QComboBox* m_placement = nullptr;
  CommandButtonCT* m_wallpaperButton = nullptr;
  QMenu* m_wallpaperMenu = nullptr;
  QLabel* m_sampleLabel = nullptr;
  QImage m_sample;
  quint32 m_colour = 0;
  QImage m_picture;
  QString m_name;
  // Page tab, and which of its boxes the user changed.
  std::array<QLineEdit*, 4> m_margin{};
  QLineEdit* m_gap = nullptr;
  QCheckBox* m_wrap = nullptr;
  std::array<bool, 4> m_marginChanged{};
  bool m_gapChanged = false, m_wrapChanged = false;
  QPushButton* m_apply = nullptr;
  QPushButton* m_cancel = nullptr;
};

}  // namespace qy
