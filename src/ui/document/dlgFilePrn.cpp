/*
 * Runs the print dialog, the label start dialog it opens, and the progress window. The caller
 * fills dlgFilePrn's public members, calls setPrinter and load, then shows it; on OK done writes
 * the range, pages, copies and history check back into the same members and sets xCmd. "印刷開始ﾗﾍﾞﾙ"
 * opens dlgFilePrnLabel, which reads the sheet's layout from the store, draws the page in twips
 * and lets a click set xListIndex; its "用紙" button changes the label sheet at once through
 * chooseLabelSheet. dlgSubNowPrn shows the page being printed; its Cancel only sets xCmd to 2, for
 * the printing code to read.
 */
#include "ui/document/dlgFilePrn.h"

#include "model/DocumentModel.h"
#include "model/PropertyStore.h"
#include "render/CardPagePrint.h"
#include "ui/document/dlgFileLabelSheet.h"
#include "ui/document/frmMain.h"
#include "ui/shell/Modal.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qy {

namespace {

QString t(const char16_t* s) { return QString::fromUtf16(s); }

QDialogButtonBox* okCancel(QDialog* d) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(t(u"ｷｬﾝｾﾙ"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return buttons;
}

// A number typed into a box; letters leave the old value in force. An empty
// page box means no page given (a range then runs to the end).
void takeNumber(const QLineEdit* box, qint32& value, bool emptyIsNone = false) {
  // Examples: " 12 " gives 12; "abc" keeps the old value; "" gives 0 for a page box and keeps the
  // old value for the copies box.
  const QString text = box->text().trimmed();
  if (emptyIsNone && text.isEmpty()) {
    value = 0;
    return;
  }
  bool ok = false;
  const qint32 n = text.toInt(&ok);
  if (ok) value = n;
}

// Entries 1..n of a list property as numbers (0 where missing).
double entry(const Value& list, int i) { return list.isArray() ? list.at(i).toDouble() : 0; }

}  // namespace

// ---------------------------------------------------------------------------

dlgFilePrn::dlgFilePrn(QWidget* parent) : QDialog(parent ? parent : frameWindow()) {
  setObjectName(QStringLiteral("dlgFilePrn"));
  setWindowTitle(t(u"印刷"));
  auto* top = new QVBoxLayout(this);

  auto* printer = new QGroupBox(t(u"ﾌﾟﾘﾝﾀ"), this);
  auto* pg = new QGridLayout(printer);
  m_printer = new QLabel(printer);
  m_printer->setObjectName(QStringLiteral("lblPrinter"));
  m_port = new QLabel(printer);
  m_port->setObjectName(QStringLiteral("lblPort"));
  m_sheet = new QLabel(printer);
  m_sheet->setObjectName(QStringLiteral("lblSheet"));
  pg->addWidget(new QLabel(t(u"ﾌﾟﾘﾝﾀ名 :"), printer), 0, 0);
  pg->addWidget(m_printer, 0, 1);
  pg->addWidget(new QLabel(t(u"位置 :"), printer), 1, 0);
  pg->addWidget(m_port, 1, 1);
  pg->addWidget(new QLabel(t(u"印刷するｼｰﾄ :"), printer), 2, 0);
  pg->addWidget(m_sheet, 2, 1);
  top->addWidget(printer);

  auto* range = new QGroupBox(t(u"印刷範囲"), this);
  auto* rg = new QGridLayout(range);
  const char16_t* names[] = {u"すべて(&A)", u"現在のﾍﾟｰｼﾞ(&E)", u"ﾍﾟｰｼﾞ指定(&G)", u"現在のﾗﾍﾞﾙ(&L)"};
  for (int i = 0; i < 4; ++i) {
    m_options[i] = new QRadioButton(t(names[i]), range);
    m_options[i]->setObjectName(QStringLiteral("optRange(%1)").arg(i));
  }
  // The from box starts at "1"; load only replaces it when FromPage is positive.
  m_from = new QLineEdit(QStringLiteral("1"), range);
  m_from->setObjectName(QStringLiteral("txtFrom"));
  m_to = new QLineEdit(range);
  m_to->setObjectName(QStringLiteral("txtTo"));
  m_copies = new QLineEdit(range);
  m_copies->setObjectName(QStringLiteral("txtCopies"));
  auto* fromLabel = new QLabel(t(u"ﾍﾟｰｼﾞから(&F)"), range);
  fromLabel->setBuddy(m_from);
  auto* toLabel = new QLabel(t(u"ﾍﾟｰｼﾞまで(&T)"), range);
  toLabel->setBuddy(m_to);
  auto* copiesLabel = new QLabel(t(u"枚(&C)"), range);
  copiesLabel->setBuddy(m_copies);
  rg->addWidget(m_options[0], 0, 0, 1, 5);
  rg->addWidget(m_options[1], 1, 0, 1, 5);
  rg->addWidget(m_options[2], 2, 0);
  rg->addWidget(m_from, 2, 1);
  rg->addWidget(fromLabel, 2, 2);
  rg->addWidget(m_to, 2, 3);
  rg->addWidget(toLabel, 2, 4);
  rg->addWidget(m_options[3], 3, 0);
  rg->addWidget(m_copies, 3, 1);
  rg->addWidget(copiesLabel, 3, 2);
  top->addWidget(range);

  m_label = new QPushButton(t(u"印刷開始ﾗﾍﾞﾙ(&S)..."), this);
  m_label->setObjectName(QStringLiteral("cmdLabel"));
  // Not auto-default, so Enter in the dialog presses OK rather than this button.
  m_label->setAutoDefault(false);
  top->addWidget(m_label, 0, Qt::AlignLeft);
  m_check = new QCheckBox(t(u"印刷履歴をﾁｪｯｸする(&C)"), this);
  m_check->setObjectName(QStringLiteral("chkCheck"));
  top->addWidget(m_check);
  m_fields = new QLabel(this);
  m_fields->setObjectName(QStringLiteral("lblFields"));
  top->addWidget(m_fields);
  top->addWidget(okCancel(this));

  // Typing a page picks "ﾍﾟｰｼﾞ指定" and typing copies picks "現在のﾗﾍﾞﾙ", so the numbers typed are the
  // ones used.
  connect(m_from, &QLineEdit::textEdited, this, [this] { m_options[2]->setChecked(true); });
  connect(m_to, &QLineEdit::textEdited, this, [this] { m_options[2]->setChecked(true); });
  connect(m_copies, &QLineEdit::textEdited, this, [this] { m_options[3]->setChecked(true); });
  connect(m_label, &QPushButton::clicked, this, &dlgFilePrn::chooseLabel);
}

void dlgFilePrn::setPrinter(const QString& name, const QString& port) {
  m_printer->setText(name);
  m_port->setText(port);
}

void dlgFilePrn::load() {
  // xCmd is reset each time, since one instance is reused.
  xCmd = 2;
  m_sheet->setText(PrintName);
  if (FromPage > 0) m_from->setText(QString::number(FromPage));
  // ToPage 0 leaves the box empty, which done reads back as 0.
  m_to->setText(ToPage > 0 ? QString::number(ToPage) : QString());
  m_check->setEnabled(fCheckEnabled);
  m_check->setChecked(fCheckEnabled && fCheck);
  m_fields->setText(t(u"ﾁｪｯｸするﾌｨｰﾙﾄﾞ :") + u' ' + (CheckFields.isEmpty() ? t(u"なし") : CheckFields.join(u',')));
  // Label options are set up before the range is chosen.
  showLabelOptions();
  m_copies->setText(QString::number(Copies > 0 ? Copies : 1));
  // A stored Mode outside 0..3 falls back to 1, the current page.
  const int mode = Mode >= 0 && Mode <= 3 ? Mode : 1;
  // The current label cannot be chosen on a sheet of one label a page.
  m_options[mode == 3 && !fLabelEnabled ? 1 : mode]->setChecked(true);
}

void dlgFilePrn::showLabelOptions() {
  m_label->setEnabled(fLabelEnabled);
  m_options[3]->setEnabled(fLabelEnabled);
  m_copies->setEnabled(fLabelEnabled);
  QPalette p = m_copies->palette();
  // The disabled copies box takes the button colour as its background, the enabled one the normal
  // base colour.
  p.setColor(QPalette::Base, palette().color(fLabelEnabled ? QPalette::Base : QPalette::Button));
  m_copies->setPalette(p);
  // A label option left checked from an earlier use falls back to the current page.
  if (!fLabelEnabled && m_options[3]->isChecked()) m_options[1]->setChecked(true);
}

void dlgFilePrn::chooseLabel() {
  // Chosen first, even when there is no store to open the label dialog.
  m_options[3]->setChecked(true);
  if (!store) return;
  dlgFilePrnLabel label(*store, sheetId, LabelIndex, this);
  label.xForm = xForm;
  execModal(label);
  // The start label changes only on OK.
  if (label.xCmd == 1) LabelIndex = label.xListIndex;
  // The label sheet may have been changed there.
  fLabelEnabled = labelLayout(*store, sheetId).perPage() > 1;
  showLabelOptions();
}

void dlgFilePrn::done(int result) {
  if (result == QDialog::Accepted) {
    for (int i = 0; i < 4; ++i)
      if (m_options[i]->isChecked()) Mode = qint16(i);
    // Empty page boxes give 0; an empty copies box keeps the old count.
    takeNumber(m_from, FromPage, true);
    takeNumber(m_to, ToPage, true);
    takeNumber(m_copies, Copies);
    fCheck = m_check->isChecked();
    xCmd = 1;
  } else {
    xCmd = 2;
  }
  QDialog::done(result);
}

// ---------------------------------------------------------------------------

dlgFilePrnLabel::dlgFilePrnLabel(PropertyStore& store, int sheetId, int listIndex, QWidget* parent)
    : QDialog(parent ? parent : frameWindow()), m_store(store), m_sheetId(sheetId) {
  setObjectName(QStringLiteral("dlgFilePrnLabel"));
  setWindowTitle(t(u"ﾗﾍﾞﾙ印刷位置"));
  readSheet();
  // readSheet comes first because the clamp needs the sheet's label count. Example: 2 × 6 labels,
  // listIndex 0 gives 1 and 15 gives 12.
  xListIndex = qint16(std::clamp(listIndex > 0 ? listIndex : 1, 1, m_columns * m_rows));

  auto* top = new QVBoxLayout(this);
  m_page = new QWidget(this);
  m_page->setObjectName(QStringLiteral("picPage"));
  m_page->setFixedSize(320, 360);
  m_page->installEventFilter(this);
  top->addWidget(m_page);
  m_sheet = new QPushButton(t(u"用紙(&S)..."), this);
  m_sheet->setObjectName(QStringLiteral("cmdSheet"));
  m_sheet->setAutoDefault(false);
  // Left disabled here; showEvent enables it once xForm, set after construction, is known.
  m_sheet->setEnabled(false);
  top->addWidget(m_sheet, 0, Qt::AlignLeft);
  top->addWidget(okCancel(this));
  connect(m_sheet, &QPushButton::clicked, this, &dlgFilePrnLabel::chooseSheet);
}

void dlgFilePrnLabel::readSheet() {
  const LabelLayout layout = labelLayout(m_store, m_sheetId);
  // At least 1, so labelTwips never divides by zero.
  m_columns = std::max(layout.columns, 1);
  m_rows = std::max(layout.rows, 1);
  m_pitchX = layout.pitchX;
  m_pitchY = layout.pitchY;
  const Value margins = m_store.Init(cardprop::kPrintPosition, m_sheetId);
  m_left = entry(margins, 1);
  m_top = entry(margins, 2);
  const Value size = m_store.Init(cardprop::kCardSize, m_sheetId);
  m_cardW = entry(size, 1);
  m_cardH = entry(size, 2);
  // The page is the left margin, the label pitches and margin entry 3; the height likewise with
  // entry 4. Example: left 500, 3 columns of pitch 3000 and entry 3 of 500 give 10000 twips.
  m_width = m_left + m_columns * m_pitchX + entry(margins, 3);
  m_height = m_top + m_rows * m_pitchY + entry(margins, 4);
}

void dlgFilePrnLabel::showEvent(QShowEvent* event) {
  m_sheet->setEnabled(qobject_cast<frmMain*>(xForm) != nullptr);
  QDialog::showEvent(event);
}

void dlgFilePrnLabel::chooseSheet() {
  auto* window = qobject_cast<frmMain*>(xForm);
  // Nothing is reread unless the card sheet really changed.
  if (!window || !chooseLabelSheet(*window, m_sheetId, this)) return;
  readSheet();
  // The position chosen stays where the new sheet has it.
  xListIndex = qint16(std::min<int>(xListIndex, m_columns * m_rows));
  m_page->update();
}

QTransform dlgFilePrnLabel::toWidget() const {
  // The page fits the frame less 240 twips each way, never enlarged.
  const double margin = twipsToPixels(240, m_page);
  const double roomW = m_page->width() - 2 * margin, roomH = m_page->height() - 2 * margin;
  if (m_width <= 0 || m_height <= 0 || roomW <= 0 || roomH <= 0) return QTransform();
  const double actual = twipsToPixels(1440, m_page) / 1440.0;
  // The cap at actual size keeps small pages from being enlarged. Example: a 12000 × 16000 twip
  // page in 288 × 328 px of room, with 96 px per inch, gives scale min(0.024, 0.0205, 0.0667) =
  // 0.0205 and offsets about 37 and 16 px.
  const double scale = std::min({roomW / m_width, roomH / m_height, actual});
  const double x = (m_page->width() - m_width * scale) / 2, y = (m_page->height() - m_height * scale) / 2;
  return QTransform(scale, 0, 0, scale, x, y);
}

QRectF dlgFilePrnLabel::labelTwips(int label) const {
  const int r = (label - 1) / m_columns, c = (label - 1) % m_columns;
  // Labels are placed by pitch but sized by the card. Example: with 3 columns, label 5 is row 1,
  // column 1.
  return QRectF(m_left + c * m_pitchX, m_top + r * m_pitchY, m_cardW, m_cardH);
}

QRect dlgFilePrnLabel::labelRect(int label) const { return toWidget().mapRect(labelTwips(label)).toRect(); }

int dlgFilePrnLabel::labelAt(const QPoint& point) const {
  bool invertible = false;
  const QPointF twips = toWidget().inverted(&invertible).map(QPointF(point));
  if (!invertible) return 0;
  for (int i = 1; i <= m_columns * m_rows; ++i) {
    const QRectF r = labelTwips(i);
    // The strict comparisons put edges, and the gaps between labels where the pitch exceeds the
    // card, outside every label.
    if (twips.x() > r.left() && twips.x() < r.right() && twips.y() > r.top() && twips.y() < r.bottom()) return i;
  }
  return 0;
}

bool dlgFilePrnLabel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_page) {
    if (event->type() == QEvent::Paint) {
      paintPage();
      return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
      if (const int label = labelAt(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        xListIndex = qint16(label);
        m_page->update();
      }
      // A press outside every label is still consumed and leaves the start label as it was.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void dlgFilePrnLabel::paintPage() {
  QPainter p(m_page);
  p.fillRect(m_page->rect(), Qt::gray);
  const QTransform map = toWidget();
  if (map.isIdentity()) return;
  // From here on all drawing is in twips.
  p.setTransform(map);
  p.fillRect(QRectF(0, 0, m_width, m_height), Qt::white);
  const QColor face = palette().color(QPalette::Button), window = palette().color(QPalette::Base);
  const QColor highlight = palette().color(QPalette::Highlight);
  for (int i = 1; i <= m_columns * m_rows; ++i) {
    const QRectF r = labelTwips(i);
    // Labels before the start are filled with the button face, as spent.
    if (i < xListIndex) {
      p.fillRect(r, face);
      p.setPen(QPen(window, 1));
      p.setBrush(Qt::NoBrush);
      p.drawRect(r);
    } else if (i == xListIndex) {
      p.fillRect(r, window);
      // Framed inside: the pen's width lies within the label.
      p.setPen(QPen(highlight, 180));
      p.setBrush(Qt::NoBrush);
      // The 90 twip inset is half the 180 twip pen, so the stroke's outer edge lies on the label's
      // edge.
      p.drawRect(r.adjusted(90, 90, -90, -90));
    } else {
      p.fillRect(r, window);
      // A width of 0 is a cosmetic pen, one pixel wide at any scale.
      p.setPen(QPen(Qt::black, 0));
      p.setBrush(Qt::NoBrush);
      p.drawRect(r);
    }
  }
}

void dlgFilePrnLabel::done(int result) {
  xCmd = result == QDialog::Accepted ? 1 : 2;
  QDialog::done(result);
}

// ---------------------------------------------------------------------------

dlgSubNowPrn::dlgSubNowPrn(const QString& printer, const QString& fileName, QWidget* parent)
    : QDialog(parent ? parent : frameWindow(), Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_printer(printer),
      m_fileName(fileName) {
  setObjectName(QStringLiteral("dlgSubNowPrn"));
  setWindowTitle(t(u"印刷中..."));
  auto* top = new QVBoxLayout(this);
  m_text = new QLabel(this);
  m_text->setObjectName(QStringLiteral("lblMessage"));
  m_text->setAlignment(Qt::AlignCenter);
  top->addWidget(m_text);
  m_cancel = new QPushButton(t(u"ｷｬﾝｾﾙ"), this);
  m_cancel->setObjectName(QStringLiteral("cmdCancel"));
  top->addWidget(m_cancel, 0, Qt::AlignHCenter);
  // The button only sets xCmd; the dialog stays open until the printing code closes it.
  connect(m_cancel, &QPushButton::clicked, this, [this] { xCmd = 2; });
  refresh();
  // The fixed size is set after the first message, so the window fits its text.
  top->setSizeConstraint(QLayout::SetFixedSize);
}

// Escape and the close box do not stop a print job; only the button does.
void dlgSubNowPrn::reject() {}

QString dlgSubNowPrn::message() const {
  QString s = t(u"現在 ") + m_printer + t(u" にて") + QStringLiteral("\n\n") +
              (m_fileName.isEmpty() ? t(u"無題") : m_fileName);
  // Example: printer "P", file "a.txt", page 3 gives "現在 P にて", a blank line, "a.txtの 3ﾍﾟｰｼﾞ", a
  // blank line, "を印刷中"; page 0 drops the page part.
  if (m_pageNumber > 0) s += t(u"の ") + QString::number(m_pageNumber) + t(u"ﾍﾟｰｼﾞ");
  return s + QStringLiteral("\n\n") + t(u"を印刷中");
}

void dlgSubNowPrn::refresh() {
  m_text->setText(message());
  // repaint draws at once rather than queuing an update, so the new text can show before control
  // returns to the event loop.
  if (isVisible()) m_text->repaint();
}

void dlgSubNowPrn::setPage(qint32 page) {
  m_pageNumber = page;
  refresh();
  // Called after refresh, so a test sees the new page's text.
  if (pageSeam()) pageSeam()(*this);
}

std::function<void(dlgSubNowPrn&)>& dlgSubNowPrn::pageSeam() {
  // One function shared by every instance, empty until a test sets it.
  static std::function<void(dlgSubNowPrn&)> seam;
  return seam;
}

}  // namespace qy
