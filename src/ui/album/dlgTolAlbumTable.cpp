/*
 * A grid showing one picture per record for a chosen album or object field. load places the window
 * from a stored position in twips, or centres it over the frame, and fills the field box with
 * album and object fields. chooseField clones the form's record set, finds the picture and link
 * columns, and sizes the owner-drawn list to the record count. For each cell it paints, the list
 * calls drawItem, which moves the copy to that index, gets the picture and caption from AlbumData
 * (cached by bookmark), and records the cell's tip in m_drawn for refreshTips to turn into tool
 * tips. Moving or resizing stores the position; closing and destroying release the copy and the
 * cache.
 */
#include "ui/album/dlgTolAlbumTable.h"

#include "engine/EngineError.h"
#include "engine/Recordset.h"
#include "model/DocumentModel.h"
#include "model/EmbeddedFile.h"
#include "model/FieldTable.h"
#include "model/FieldTypes.h"
#include "model/Settings.h"
#include "model/WindowGeometry.h"
#include "render/HandleToPicture.h"
#include "render/PictureImage.h"
#include "ui/album/AlbumThumb.h"
#include "ui/controls/ListBoxEx.h"
#include "ui/controls/ToolTip.h"
#include "ui/document/RecordLoader.h"
#include "ui/document/frmMain.h"
#include "ui/shell/DesktopOpen.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"
#include "ui/shell/UiText.h"
#include "ui/shell/frmMDI.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <algorithm>

namespace qy {

namespace {

// "left,top,width,height" in twips; all zero for none.
QRect storedPosition(const QString& text, const QWidget* w) {
  const WindowPlacement p = ParseWindowPlacement(text);
  // All four zero gives an empty rectangle, which load treats as no stored place.
  if (!p.left && !p.top && !p.width && !p.height) return {};
  return QRect(twipsToPixels(p.left, w), twipsToPixels(p.top, w), twipsToPixels(p.width, w), twipsToPixels(p.height, w));
}

// Held on the screen: no larger than it, and pulled inside it.
QRect onScreen(QRect r, const QRect& screen) {
  // The size is clamped first, so insideScreen can fit it: a width of 2000 px on a 1920 px screen
  // becomes 1920.
  r.setWidth(std::min(r.width(), screen.width()));
  r.setHeight(std::min(r.height(), screen.height()));
  return insideScreen(r, screen);
}

}  // namespace

dlgTolAlbumTable::dlgTolAlbumTable(frmMain& form, QWidget* parent)
    : QDialog(parent ? parent : frameWindow()), m_form(form) {
  setObjectName(QStringLiteral("dlgTolAlbumTable"));
  setWindowTitle(t(u"ｱﾙﾊﾞﾑ一覧"));
  // Closing deletes the dialog, so the destructor runs release after closeEvent has already done
  // so; the second pass finds no copy.
  setAttribute(Qt::WA_DeleteOnClose);
  setSizeGripEnabled(true);
  auto* top = new QVBoxLayout(this);
  auto* fieldRow = new QHBoxLayout;
  auto* fieldLabel = new QLabel(t(u"表示するﾌｨｰﾙﾄﾞ(&F):"), this);
  m_fields = new QComboBox(this);
  m_fields->setObjectName(QStringLiteral("cboField"));
  fieldLabel->setBuddy(m_fields);
  fieldRow->addWidget(fieldLabel);
  fieldRow->addWidget(m_fields, 1);
  top->addLayout(fieldRow);
  m_list = new ListBoxEx(this);
  m_list->setObjectName(QStringLiteral("lstAlbum"));
  m_list->setAccessibleName(t(u"ｱﾙﾊﾞﾑ一覧"));
  m_list->setSelStyle(ListBoxEx::kOwnerPaints);
  m_list->setItemWidth(twipsToPixels(kItemWidth, this));
  // Room for the picture plus one caption line of font height + 2, the same band height drawItem
  // uses.
  m_list->setItemHeight(twipsToPixels(kPictureHeight, this) + fontMetrics().height() + 2);
  m_list->setDrawItem([this](int i, QPainter& p, int style, int w, int h) { drawItem(i, p, style, w, h); });
  top->addWidget(m_list, 1);
  auto* bottom = new QHBoxLayout;
  m_hint = new QLabel(t(u"ｳｲﾝﾄﾞｳのｻｲｽﾞは変更できます。ｸﾘｯｸでﾚｺｰﾄﾞ移動、ﾀﾞﾌﾞﾙｸﾘｯｸで編集。"), this);
  m_close = new QPushButton(t(u"閉じる"), this);
  m_close->setObjectName(QStringLiteral("cmdClose"));
  bottom->addWidget(m_hint, 1);
  bottom->addWidget(m_close);
  top->addLayout(bottom);
  // The first size holds four cells across and two down, plus margins.
  resize(twipsToPixels(4 * kItemWidth + 600, this), twipsToPixels(2 * kPictureHeight + 1400, this));

  connect(m_close, &QPushButton::clicked, this, &QDialog::close);
  connect(m_fields, &QComboBox::activated, this, [this](int row) { chooseField(m_fields->itemData(row).toInt()); });
  connect(m_list, &ListBoxEx::Click, this, &dlgTolAlbumTable::clicked);
  connect(m_list, &ListBoxEx::DblClick, this, &dlgTolAlbumTable::openLinked);
  m_tip = new ToolTip(this);
  connect(m_list, &ListBoxEx::Painted, this, &dlgTolAlbumTable::refreshTips);
}

dlgTolAlbumTable::~dlgTolAlbumTable() { release(); }

void dlgTolAlbumTable::load() {
  // Where it was left, or centred over the frame, and always on the screen.
  const QRect screen = (frameWindow() && frameWindow()->screen() ? frameWindow()->screen() : QGuiApplication::primaryScreen())
                           ->availableGeometry();
  QRect place = storedPosition(m_form.frame().setting(setting::kWinPosAlbum).toText(), this);
  if (place.isEmpty()) {
    place = QRect(QPoint(), size());
    const QRect frame = frameWindow() ? frameWindow()->frameGeometry() : screen;
    place.moveCenter(frame.center());
  }
  // Never smaller than the layout's minimum, whether the place was stored or centred.
  place.setSize(place.size().expandedTo(minimumSizeHint()));
  setGeometry(onScreen(place, screen));

  const FieldTable& t = m_form.document().model().fields();
  m_fields->clear();
  int first = 0;
  for (int fid : t.chain()) {
    const int form = t.xField(fieldcol::kDisplayForm, fid).toInt();
    // Only album and object fields are offered; every other display form is skipped.
    if (form != displayform::kAlbum && form != displayform::kOle) continue;
    m_fields->addItem(t.xField(fieldcol::kTitle, fid).toText(), fid);
    if (!first) first = fid;
  }
  // A field not in the box falls back to the first one listed. When no field qualifies, first
  // stays 0, nothing is selected, and chooseField(0) leaves the list empty.
  if (m_fields->findData(xFID) < 0) xFID = first;
  m_fields->setCurrentIndex(m_fields->findData(xFID));
  // storePosition does nothing until this is set, so size changes made before load, such as the
  // constructor's resize, are never saved.
  m_loaded = true;
  chooseField(xFID);
  // The index is clamped to the last record: xIndex 10 with 5 records selects 4, and 0 records
  // gives -1, no selection.
  m_list->setListIndex(int(std::min<qint64>(xIndex, m_list->ListCount() - 1)));
}

void dlgTolAlbumTable::chooseField(int fid) {
  m_fid = fid;
  // Cleared first, so a missing field, a closed record set or a failed clone all leave a list of 0
  // items.
  m_copy.reset();
  m_pictureColumn = m_linkColumn = -1;
  Picture none;
  QString caption;
  // The cached pictures belong to the previous field, so the cache is emptied.
  AlbumData(none, caption, true);
  int count = 0;
  const FieldTable& t = m_form.document().model().fields();
  const std::shared_ptr<Recordset> records = m_form.records();
  if (fid && records && records->isOpen()) {
    m_shownForm = t.xField(fieldcol::kDisplayForm, fid).toInt();
    const QStringList names = t.dataNames(fid);
    try {
      // A clone of its own, so moving it cell by cell does not move the form's current record.
      m_copy = records->clone();
      if (!names.isEmpty()) m_pictureColumn = m_copy->fieldIndex(names[0]);
      if (names.size() > 1) m_linkColumn = m_copy->fieldIndex(names[1]);
      // The condition means "not both BOF and EOF", so a record set with no records is not moved
      // before its count is read.
      if (!m_copy->isEOF() || !m_copy->isBOF()) m_copy->moveLast();
      count = int(m_copy->recordCount());
    } catch (const EngineError& e) {
      // The error's description and number go into message 54, and the copy is dropped so that no
      // cells are drawn.
      ShowMessage(54, Value(e.description() + QStringLiteral(" (") + QString::number(e.number()) + u')'));
      m_copy.reset();
    }
  }
  m_list->setListCount(count);
  m_list->Refresh();
}

void dlgTolAlbumTable::AlbumData(Picture& MyPic, QString& MyText, bool fReset) {
  if (fReset) {
    m_cache = PictureCashs();
    return;
  }
  MyPic = Picture();
  MyText.clear();
  // Outside a record the picture and caption stay empty and nothing is cached.
  if (!m_copy || m_copy->isBOF() || m_copy->isEOF()) return;
  try {
    // The bookmark is the cache key, so a record keeps its picture wherever it sits in the list.
    const QByteArray mark = m_copy->bookmark();
    if (m_shownForm == displayform::kAlbum) {
      const Value link = m_linkColumn >= 0 ? m_copy->value(m_linkColumn) : Value();
      // The tip holds the full linked path while the caption shows only its file-name part; a null
      // link gives empty text.
      m_lastTip = link.isNull() ? QString() : link.toText();
      MyText = fileNamePart(m_lastTip);
    } else {
      // Object fields are captioned with their 1-based position, so the first record reads "1".
      MyText = QString::number(m_copy->absolutePosition() + 1);
      m_lastTip = MyText;
    }
    // The caption is set before the cache is checked, so a cache hit still gets its text and does
    // not add to m_read.
    if (const PictureCash* cached = m_cache.Item(mark)) {
      MyPic = cached->Picture;
      return;
    }
    // The cell's picture area, less a pixel of frame each way.
    const QSize box(twipsToPixels(1800, this) - 2, twipsToPixels(1700, this) - 2);
    QImage image;
    if (m_pictureColumn >= 0) {
      ++m_read;
      const Value v = m_copy->value(m_pictureColumn);
      // Only byte arrays are decoded. Anything else leaves the image null, and that empty picture
      // is still cached, so the record is not read again.
      if (v.isArray() && v.type() == VarType::Byte) {
        const QByteArray bytes = v.byteArray();
        if (m_shownForm == displayform::kOle) {
          if (const auto file = readEmbeddedFile(bytes)) image = embeddedFilePicture(*file, false, box);
        } else {
          image = imageFromPictureBytes(bytes);
        }
      }
    }
    if (!image.isNull()) {
      // Fitted into the cell with its proportions, never enlarged.
      if (image.width() > box.width() || image.height() > box.height())
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      MyPic = Picture::bitmap(image);
    }
    m_cache.Add(PictureCash{mark, MyPic});
  } catch (const EngineError& e) {
    // A record deleted meanwhile shows an empty cell.
    if (e.number() != 3167)
      ShowMessage(54, Value(e.description() + QStringLiteral(" (") + QString::number(e.number()) + u')'));
  }
}

void dlgTolAlbumTable::drawItem(int index, QPainter& p, int style, int width, int height) {
  Q_UNUSED(height);
  if (!m_copy) return;
  try {
    // A position that cannot be reached draws nothing and adds no tip for the cell.
    m_copy->setAbsolutePosition(index);
  } catch (const EngineError&) {
    return;
  }
  if (m_copy->isBOF() || m_copy->isEOF()) return;
  Picture picture;
  QString caption;
  // Cleared first, so a cell whose data fails keeps no tip from the cell drawn before it.
  m_lastTip.clear();
  AlbumData(picture, caption, false);
  m_drawn.emplace_back(index, m_lastTip);
  const QPalette& pal = palette();
  const int x0 = twipsToPixels(100, this), y0 = twipsToPixels(100, this);
  // The frame spans about 1800 by 1700 twips from a 100-twip margin: the picture box of AlbumData
  // plus a pixel of frame on each side.
  const QRect cell(QPoint(x0, y0), QPoint(twipsToPixels(1900, this) - 1, twipsToPixels(1800, this) - 1));
  qDrawShadePanel(&p, cell, pal, true, 1);
  // The picture is drawn from the top-left, one pixel inside the frame, without centring.
  if (!picture.isNull()) p.drawImage(cell.topLeft() + QPoint(1, 1), picture.image());
  // The caption band below the cell.
  const int line = p.fontMetrics().height() + 2;
  const QRect band(cell.left(), cell.bottom() + 1 + twipsToPixels(20, this), cell.width(), line);
  // A selected cell gets a highlighted band with white text; any other cell gets a base-coloured
  // band with a mid-coloured outline.
  if (style == ListBoxEx::kSelected) {
    p.fillRect(band, pal.color(QPalette::Highlight));
    p.setPen(Qt::white);
  } else {
    p.fillRect(band, pal.color(QPalette::Base));
    p.setPen(pal.color(QPalette::Mid));
    p.drawRect(band.adjusted(0, 0, -1, -1));
    p.setPen(pal.color(QPalette::Text));
  }
  const QRect text = band.adjusted(2, 0, -2, 0);
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             p.fontMetrics().elidedText(caption, Qt::ElideRight, std::max(0, std::min(width, text.width()))));
}

void dlgTolAlbumTable::refreshTips() {
  // Made anew for the cells now in view; a cell drawn alone (a selection
  // moved) keeps the tools of the last full paint.
  if (m_drawn.size() > 2 || m_drawn.size() == size_t(std::min(m_list->VisibleCount(), m_list->ListCount()))) {
    m_tip->Create(m_list);
    for (const auto& [index, text] : m_drawn)
      if (!text.isEmpty()) m_tip->AddTool(text, m_list->itemRect(index));
  }
  // Emptied after every paint, so each paint's cells are judged on their own.
  m_drawn.clear();
}

void dlgTolAlbumTable::clicked() {
  const int i = m_list->ListIndex();
  // List indexes start at 0 and navigation starts at 1: the first cell moves to record 1.
  if (i >= 0) m_form.xTableNavi(NaviMode::Absolute, QByteArray(), i + 1);
}

void dlgTolAlbumTable::openLinked() {
  const int i = m_list->ListIndex();
  // Only album fields that have a link column open a file; object fields ignore a double click.
  if (i < 0 || !m_copy || m_shownForm != displayform::kAlbum || m_linkColumn < 0) return;
  QString path;
  try {
    m_copy->setAbsolutePosition(i);
    const Value link = m_copy->value(m_linkColumn);
    if (link.isNull()) return;
    path = link.toText();
  } catch (const EngineError&) {
    return;
  }
  Hourglass hourglass;
  // A file that cannot be opened gives message 6 with the path and an empty second value.
  if (!openOnDesktop(QUrl::fromLocalFile(path))) ShowMessage(6, Value::list({Value(path), Value(QString())}));
}

void dlgTolAlbumTable::storePosition() {
  if (!m_loaded) return;
  const QRect r = geometry();
  const auto tw = [this](int px) { return QString::number(qRound(pixelsToTwips(px, this))); };
  // Stored as "left,top,width,height" in rounded twips, the form storedPosition reads back.
  m_form.frame().setSetting(setting::kWinPosAlbum,
                            Value(QStringList{tw(r.left()), tw(r.top()), tw(r.width()), tw(r.height())}.join(u',')));
}

void dlgTolAlbumTable::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  storePosition();
}

void dlgTolAlbumTable::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  storePosition();
}

void dlgTolAlbumTable::release() {
  Picture none;
  QString caption;
  AlbumData(none, caption, true);
  if (m_copy) {
    try {
      // A failing close is ignored; the copy is dropped either way.
      m_copy->close();
    } catch (const EngineError&) {
    }
    m_copy.reset();
  }
}

void dlgTolAlbumTable::closeEvent(QCloseEvent* event) {
  release();
  // With the copy gone, a count of 0 stops the list from asking drawItem for cells.
  m_list->setListCount(0);
  QDialog::closeEvent(event);
}

}  // namespace qy
