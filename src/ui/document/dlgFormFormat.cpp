/*
 * Builds the form format dialog's two tabs and moves the form sheet's background, wallpaper and
 * page spacing between the property store and the dialog's boxes. Each tab is filled from the
 * store only the first time it is shown. apply writes back only the tabs that were filled, so a
 * tab never opened keeps its stored values untouched. The wallpaper is edited as a working image
 * plus a name through the wallpaper menu, and drawSample repaints the preview after every change.
 * apply checks the page boxes, writes everything inside one history step, tells the main window
 * whether the layout changed, then disables Cancel.
 */
#include "ui/document/dlgFormFormat.h"
#include "ui/shell/UiText.h"

#include "ui/document/EditHistory.h"

#include "model/AlbumKinds.h"
#include "model/DocumentModel.h"
#include "model/Settings.h"
#include "model/Units.h"
#include "render/ColourResolve.h"
#include "render/PictureImage.h"
#include "render/WallpaperPaint.h"
#include "ui/controls/CommandButtonCT.h"
#include "ui/controls/LengthBox.h"
#include "ui/controls/NumericFieldCheck.h"
#include "ui/controls/PaletteSelect.h"
#include "ui/controls/cCommonDlg.h"
#include "ui/document/FormBuilder.h"
#include "ui/document/frmMain.h"

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qy {

namespace {

const QString kClipboardName = QStringLiteral("<Clipboard>");
// One rule is shared by every length box of the page tab, so the four margins and the column gap
// are checked alike when apply runs NumericFieldCheck.
const QString kLengthRule = QStringLiteral("NUMCHK=MILL:0:512");
// The label is fixed to this size and drawSample creates m_sample with it, so the preview image
// always fills the label exactly.
constexpr QSize kSampleSize(180, 120);

// The picture as the bytes the form sheet keeps: a PNG file.
QByteArray pictureFileBytes(const QImage& picture) {
  // The buffer writes straight into bytes, so once save returns, bytes holds the whole encoded PNG
  // file.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

// The unit is read once here; fillPage converts twips to text with it and apply converts text back
// with it, so the shown and parsed values always agree.
dlgFormFormat::dlgFormFormat(frmMain& window, int tab)
    : QDialog(&window), m_w(window), m_unit(window.store().Init(setting::kDefaultUnit, kDocumentId).toInt()) {
  setWindowTitle(t(u"ﾌｫｰﾑの書式"));
  m_tabs = new QTabWidget(this);

  // --- the general tab
  auto* general = new QWidget(m_tabs);
  auto* grid = new QGridLayout(general);
  auto* colourLabel = new QLabel(t(u"背景色(&C):"), general);
  m_palette = new PaletteSelect(QSize(24, 16), general);
  colourLabel->setBuddy(m_palette);
  grid->addWidget(colourLabel, 0, 0);
  grid->addWidget(m_palette, 1, 0, 4, 1, Qt::AlignTop);
  auto* placementLabel = new QLabel(t(u"表示位置(&D):"), general);
  m_placement = new QComboBox(general);
  m_placement->addItems({t(u"左上に表示"), t(u"上に並べて表示"), t(u"左に並べて表示"), t(u"全体")});
  placementLabel->setBuddy(m_placement);
  grid->addWidget(placementLabel, 0, 1);
  grid->addWidget(m_placement, 1, 1);
  m_wallpaperButton = new CommandButtonCT(t(u"壁紙の編集(&M)"), general);
  m_wallpaperButton->setFixedSize(150, 28);
  m_wallpaperButton->setPicturePosition(4);
  m_wallpaperButton->setPictureMode(CommandButtonCT::kArrow);
  m_wallpaperMenu = new QMenu(this);
  m_wallpaperMenu->addAction(t(u"ｲﾒｰｼﾞを削除(&D)"), this, &dlgFormFormat::deleteWallpaper);
  m_wallpaperMenu->addAction(t(u"ｲﾒｰｼﾞのｺﾋﾟｰ(&C)"), this, &dlgFormFormat::copyWallpaper);
  m_wallpaperMenu->addAction(t(u"ｲﾒｰｼﾞの貼り付け(&P)"), this, &dlgFormFormat::pasteWallpaper);
  m_wallpaperMenu->addAction(t(u"ｲﾒｰｼﾞを開く(&O)..."), this, &dlgFormFormat::openWallpaper);
  m_wallpaperButton->setPopupMenu(m_wallpaperMenu);
  // The menu's entries are enabled just before it drops, from the picture and clipboard as they
  // are at that moment, not when the menu was built.
  connect(m_wallpaperButton, &CommandButtonCT::menuAboutToDrop, this, [this] { prepareWallpaperMenu(); });
  grid->addWidget(m_wallpaperButton, 2, 1);
  m_sampleLabel = new QLabel(general);
  m_sampleLabel->setFixedSize(kSampleSize);
  m_sampleLabel->setFrameShape(QFrame::StyledPanel);
  m_sampleLabel->setAccessibleName(t(u"見本"));
  grid->addWidget(m_sampleLabel, 3, 1);
  grid->setRowStretch(4, 1);
  m_tabs->addTab(general, t(u"全般"));

  // --- the page tab
  auto* page = new QWidget(m_tabs);
  auto* pageLayout = new QVBoxLayout(page);
  auto* spacing = new QGroupBox(t(u"ﾌｫｰﾑとﾌｨｰﾙﾄﾞの間隔"), page);
  auto* spacingForm = new QFormLayout(spacing);
  // In the order shown: top, bottom, left, right (margin elements 1, 3, 0, 2).
  const std::pair<const char16_t*, int> sides[] = {{u"上(&T):", 1}, {u"下(&B):", 3}, {u"左(&L):", 0}, {u"右(&R):", 2}};
  for (const auto& [caption, side] : sides) {
    // m_margin is indexed by the stored element, not by the row shown, so fillPage and apply can
    // loop sides 0 to 3 straight over the stored margin list.
    m_margin[size_t(side)] = makeLengthBox(spacing, kLengthRule);
    spacingForm->addRow(t(caption), m_margin[size_t(side)]);
    // Only textEdited marks a side, not the setText of fillPage. An untouched side is therefore
    // written back exactly as stored instead of being reparsed from its unit text.
    connect(m_margin[size_t(side)], &QLineEdit::textEdited, this, [this, side] { m_marginChanged[size_t(side)] = true; });
  }
  auto* columns = new QGroupBox(t(u"段組み"), page);
  auto* columnsForm = new QFormLayout(columns);
  m_gap = makeLengthBox(columns, kLengthRule);
  columnsForm->addRow(t(u"ﾌｨｰﾙﾄ右端と次の段の間隔(&P):"), m_gap);
  connect(m_gap, &QLineEdit::textEdited, this, [this] { m_gapChanged = true; });
  m_wrap = new QCheckBox(t(u"下端まで表示したら折り返す(&W)"), columns);
  columnsForm->addRow(m_wrap);
  // clicked fires only on a user click, not on setChecked in fillPage, so loading the box does not
  // count as a change.
  connect(m_wrap, &QCheckBox::clicked, this, [this] { m_wrapChanged = true; });
  pageLayout->addWidget(spacing);
  pageLayout->addWidget(columns);
  pageLayout->addStretch();
  m_tabs->addTab(page, t(u"ﾍﾟｰｼﾞ"));

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(t(u"OK"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  m_cancel = buttons->addButton(t(u"ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
  m_apply = buttons->addButton(t(u"更新(&A)"), QDialogButtonBox::ApplyRole);
  // OK closes only when apply succeeded; a wrong length box keeps the dialog open with nothing
  // stored.
  connect(ok, &QPushButton::clicked, this, [this] {
    if (apply()) accept();
  });
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_apply, &QPushButton::clicked, this, [this] { apply(); });
  auto* l = new QVBoxLayout(this);
  l->addWidget(m_tabs);
  l->addWidget(buttons);

  // Each tab is filled the first time it is shown.
  connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) { index == 0 ? fillGeneral() : fillPage(); });
  m_tabs->setCurrentIndex(tab == 1 ? 1 : 0);
  // Opening on the page tab already filled it through currentChanged, and this repeat returns at
  // once. For any other tab value the index stays 0, no signal fires, and this call is what fills
  // the general tab.
  tab == 1 ? fillPage() : fillGeneral();
}

void dlgFormFormat::fillGeneral() {
  // exchange sets the flag and returns its old value, so a second call returns at once and the
  // connections below are made only once.
  if (std::exchange(m_generalFilled, true)) return;
  PropertyStore& s = m_w.store();
  m_palette->setDefaultColour(syscolour::kButtonFace);
  // The colour is stored as a signed int and read as its bit pattern; apply casts back to qint32,
  // so the bits survive the round trip.
  m_colour = quint32(s.Init(prop::kBackColour, kFormSheetId).toInt());
  m_palette->setColour(m_colour);
  connect(m_palette, &PaletteSelect::colourChosen, this, [this](quint32 colour) {
    m_colour = colour;
    drawSample();
  });
  connect(m_palette, &PaletteSelect::otherColourRequested, this, [this] {
    const auto colour = askColour(this, m_colour);
    if (!colour) return;
    m_colour = *colour;
    m_palette->setColour(m_colour);
    drawSample();
  });
  const int placement = s.Init(prop::kWallpaperPlacement, kFormSheetId).toInt();
  // Stored codes 1 to 4 map to indexes 0 to 3; for example, 2 selects "上に並べて表示". Any other value
  // leaves nothing selected, and apply then leaves the stored placement alone.
  m_placement->setCurrentIndex(placement >= 1 && placement <= 4 ? placement - 1 : -1);
  connect(m_placement, &QComboBox::currentIndexChanged, this, [this] { drawSample(); });
  const QString name = s.Init(prop::kWallpaperName, kFormSheetId).toText();
  // The picture is loaded only when a name is stored and the bytes are a byte array. The name is
  // kept only when those bytes decode, so a name without a picture is dropped, and the next apply
  // clears both.
  if (!name.isEmpty()) {
    const Value bytes = s.Init(prop::kWallpaperBytes, kFormSheetId);
    if (bytes.isArray() && bytes.type() == VarType::Byte) m_picture = imageFromPictureBytes(bytes.byteArray());
    if (!m_picture.isNull()) m_name = name;
  }
  drawSample();
}

void dlgFormFormat::fillPage() {
  if (std::exchange(m_pageFilled, true)) return;
  PropertyStore& s = m_w.store();
  const Value margins = s.Init(prop::kMargins, kFormSheetId);
  for (int side = 0; side < 4; ++side) m_margin[size_t(side)]->setText(TwipsToUnitText(elementAt(margins, side), m_unit));
  m_gap->setText(TwipsToUnitText(s.Init(prop::kColumnGap, kFormSheetId).toInt(), m_unit));
  m_wrap->setChecked(s.Init(prop::kWrap, kFormSheetId).toBool());
}

void dlgFormFormat::prepareWallpaperMenu() {
  const QList<QAction*> entries = m_wallpaperMenu->actions();
  // The entries follow their addAction order: delete and copy need a working picture, paste needs
  // an image on the clipboard, and open is always available.
  entries[0]->setEnabled(!m_picture.isNull());
  entries[1]->setEnabled(!m_picture.isNull());
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  entries[2]->setEnabled(data && data->hasImage());
}

void dlgFormFormat::deleteWallpaper() {
  m_picture = QImage();
  m_name.clear();
  drawSample();
}

void dlgFormFormat::copyWallpaper() {
  if (!m_picture.isNull()) QGuiApplication::clipboard()->setImage(m_picture);
}

void dlgFormFormat::pasteWallpaper() {
  const QImage pasted = QGuiApplication::clipboard()->image();
  if (pasted.isNull()) return;
  m_picture = pasted;
  // The placeholder name marks a pasted picture; apply stores this name together with the
  // picture's PNG bytes.
  m_name = kClipboardName;
  drawSample();
}

void dlgFormFormat::openWallpaper() {
  const QString patterns = extensionPatterns(itemsOf(m_w.store().Init(setting::kAlbumExtensionNorm, kDocumentId)));
  cCommonDlg dialog;
  dialog.setForm(this);
  dialog.DialogTitle = t(u"ﾋﾟｸﾁｬの参照");
  dialog.Flags = OFN_FILEMUSTEXIST;
  dialog.setFilter(t(u"標準のﾋﾟｸﾁｬ ﾌｧｲﾙ|") + patterns + t(u"|すべてのﾌｧｲﾙ|*.*"));
  dialog.ShowOpen();
  if (dialog.CancelButton || dialog.FileName.isEmpty()) return;
  // What was there goes first: a file that is no picture leaves none.
  m_picture = QImage();
  m_name.clear();
  QFile file(dialog.FileName);
  if (file.open(QIODevice::ReadOnly)) m_picture = imageFromPictureBytes(file.readAll());
  if (!m_picture.isNull()) m_name = dialog.FileName;
  drawSample();
}

void dlgFormFormat::drawSample() {
  // A fresh image is made on each draw, and fillRect covers its uninitialised pixels before
  // anything else is painted.
  m_sample = QImage(kSampleSize, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&m_sample);
  p.fillRect(m_sample.rect(), resolvedColour(m_colour, palette()));
  if (!m_picture.isNull()) {
    // The wallpaper at a ninth of its size, as it would lie on the form.
    const QSize small(qMax(1, qRound(m_picture.width() / 9.0)), qMax(1, qRound(m_picture.height() / 9.0)));
    // The combo index plus one gives the stored placement code 1 to 4; with no selection, 0 is
    // passed.
    WallpaperPaint(p, m_picture.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), m_sample.rect(),
                   m_placement->currentIndex() + 1);
  }
  // The painter must end before the image is turned into a pixmap, so every stroke is in it.
  p.end();
  m_sampleLabel->setPixmap(QPixmap::fromImage(m_sample));
}

bool dlgFormFormat::apply() {
  // Only a tab that was shown has boxes to check.
  if (m_pageFilled && !NumericFieldCheck(*m_tabs->widget(1), m_unit)) return false;
  // All writes below fall inside this one history step, which is closed by done() after the main
  // window has been told.
  EditHistory::Step step(m_w.history(), false);
  PropertyStore& s = m_w.store();
  bool layout = false;
  if (m_generalFilled) {
    // A wallpaper is stored only with both a name and a picture; otherwise an empty name and an
    // empty value clear it from the sheet.
    if (!m_name.isEmpty() && !m_picture.isNull()) {
      s.letInit(prop::kWallpaperName, kFormSheetId, Value(m_name));
      s.letInit(prop::kWallpaperBytes, kFormSheetId, Value::bytes(pictureFileBytes(m_picture)));
    } else {
      s.letInit(prop::kWallpaperName, kFormSheetId, Value(QString()));
      s.letInit(prop::kWallpaperBytes, kFormSheetId, Value());
    }
    s.letInit(prop::kBackColour, kFormSheetId, Value::int32(qint32(m_colour)));
    if (m_placement->currentIndex() >= 0)
      s.letInit(prop::kWallpaperPlacement, kFormSheetId, Value::int16(qint16(m_placement->currentIndex() + 1)));
  }
  if (m_pageFilled) {
    const Value old = s.Init(prop::kMargins, kFormSheetId);
    std::vector<Value> margins;
    for (int side = 0; side < 4; ++side) {
      // An untouched side keeps its old element. The layout flag is set only when some value
      // really differs: typing a value that converts back to the stored twips changes nothing.
      const int twips = m_marginChanged[size_t(side)] ? UnitToTwips(m_margin[size_t(side)]->text(), m_unit)
                                                       : elementAt(old, side);
      layout = layout || twips != elementAt(old, side);
      margins.push_back(Value::int16(qint16(twips)));
    }
    // All four margins are written back as an int16 list, even when none changed.
    s.letInit(prop::kMargins, kFormSheetId, Value::list(std::move(margins)));
    if (m_gapChanged) {
      const int gap = UnitToTwips(m_gap->text(), m_unit);
      layout = layout || gap != s.Init(prop::kColumnGap, kFormSheetId).toInt();
      s.letInit(prop::kColumnGap, kFormSheetId, Value::int16(qint16(gap)));
    }
    if (m_wrapChanged) {
      layout = layout || m_wrap->isChecked() != s.Init(prop::kWrap, kFormSheetId).toBool();
      s.letInit(prop::kWrap, kFormSheetId, Value::boolean(m_wrap->isChecked()));
    }
    // The flags are reset so that a later "更新" compares only edits made after this apply with the
    // values just stored.
    m_marginChanged.fill(false);
    m_gapChanged = m_wrapChanged = false;
  }
  // The main window is told whether margins, gap or wrap changed value, not merely whether they
  // were edited.
  m_w.xFormProperty(layout);
  step.done();
  // What was applied cannot be cancelled any more.
  m_cancel->setEnabled(false);
  return true;
}

}  // namespace qy
