// Card sheets in the document window: the card pane's pop-up menu, the zoom
// dialog, and inserting card sheets from card-design files.
#include "engine/Recordset.h"
#include "model/CardSheetBuild.h"
#include "model/DocumentModel.h"
#include "ui/document/CardPane.h"
#include "ui/document/ClipboardCommands.h"
#include "ui/document/SheetTabStrips.h"
#include "ui/document/dlgInsFmWizard.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/document/frmMain.h"
#include "ui/shell/Modal.h"

#include <QAction>
#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

namespace qy {

namespace {

QString t(const char16_t* s) { return QString::fromUtf16(s); }

// The zoom of a card sheet: fitted to the window (0) or a percentage.
class dlgViewZoom : public QDialog {
 public:
  explicit dlgViewZoom(int zoom) {
    setObjectName(QStringLiteral("dlgViewZoom"));
    setWindowTitle(t(u"ｽﾞｰﾑ"));
    auto* grid = new QGridLayout(this);
    m_fit = new QRadioButton(t(u"ｳｲﾝﾄﾞｳにあわせる(&F)"), this);
    m_fit->setObjectName(QStringLiteral("optZoom(0)"));
    m_percent = new QRadioButton(t(u"倍率を指定する(&Z)"), this);
    m_percent->setObjectName(QStringLiteral("optZoom(1)"));
    auto* group = new QButtonGroup(this);
    group->addButton(m_fit);
    group->addButton(m_percent);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("sldZoom"));
    m_slider->setRange(10, 400);
    m_slider->setSingleStep(5);
    m_slider->setPageStep(25);
    m_slider->setTickInterval(50);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setAccessibleName(t(u"倍率"));
    m_value = new QLabel(this);
    m_value->setObjectName(QStringLiteral("lblZoom"));
    m_value->setMinimumWidth(m_value->fontMetrics().horizontalAdvance(QStringLiteral("400%")) + 4);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(t(u"ｷｬﾝｾﾙ"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));
    grid->addWidget(m_fit, 0, 0, 1, 2);
    grid->addWidget(m_percent, 1, 0, 1, 2);
    grid->addWidget(m_slider, 2, 0);
    grid->addWidget(m_value, 2, 1);
    grid->addWidget(buttons, 3, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
      m_value->setText(QString::number(v) + u'%');
      m_percent->setChecked(true);
    });
    connect(m_percent, &QRadioButton::toggled, m_slider, &QSlider::setEnabled);
    m_slider->setValue(zoom > 0 ? qBound(10, zoom, 400) : 100);
    m_value->setText(QString::number(m_slider->value()) + u'%');
    (zoom > 0 ? m_percent : m_fit)->setChecked(true);
    m_slider->setEnabled(zoom > 0);
  }
  int zoom() const { return m_fit->isChecked() ? 0 : m_slider->value(); }

 private:
  QRadioButton* m_fit;
  QRadioButton* m_percent;
  QSlider* m_slider;
  QLabel* m_value;
};

}  // namespace

int frmMain::shownCardSheet() const { return m_picCrd && m_picCrd->isVisible() ? m_picCrd->sheet() : 0; }

void frmMain::mnuViewZoom() {
  const int id = shownCardSheet();
  if (id <= 0) return;
  dlgViewZoom dialog(store().Init(cardprop::kZoom, id).toInt());
  if (FormShow(dialog, 1) != QDialog::Accepted) return;
  if (dialog.zoom() == store().Init(cardprop::kZoom, id).toInt()) return;
  store().letInit(cardprop::kZoom, id, Value::int16(qint16(dialog.zoom())));
  m_doc->model().setDirty();
  layoutCardArea();
  m_picCrd->update();
}

void frmMain::cardPanePopup(const QPoint& global) {
  QMenu menu(this);
  menu.addAction(t(u"ﾋﾟｸﾁｬとしてｺﾋﾟｰ(&C)"), this, [this] { ClipboardCommands(*this).copy(); })
      ->setObjectName(QStringLiteral("mnuPopCrdCopy"));
  menu.addAction(t(u"印刷(&P)..."), this, &frmMain::xMnuFilePrn)->setObjectName(QStringLiteral("mnuPopCrdPrint"));
  menu.addAction(t(u"印刷ﾌﾟﾚﾋﾞｭｰ(&V)"), this, &frmMain::xMnuFilePrnPrev)->setObjectName(QStringLiteral("mnuPopCrdPrtPrev"));
  menu.addSeparator();
  menu.addAction(t(u"ｽﾞｰﾑ(&Z)..."), this, &frmMain::mnuViewZoom)->setObjectName(QStringLiteral("mnuPopCrdZoom"));
  QMenu* sheet = menu.addMenu(t(u"ｼｰﾄ(&H)"));
  sheet->addAction(t(u"ﾌﾟﾛﾊﾟﾃｨ(&I)..."), this, [this] { sheetProperties(); });
  sheet->addAction(t(u"名前の変更(&R)..."), this, &frmMain::sheetRename);
  sheet->addAction(t(u"移動(&M)..."), this, &frmMain::sheetMove);
  sheet->addAction(t(u"削除(&D)"), this, &frmMain::sheetDelete);
  menu.addSeparator();
  menu.addAction(t(u"削除 - ﾚｺｰﾄﾞ(&D)"), this, &frmMain::deleteRecordAsked)
      ->setEnabled(m_records && m_records->isOpen() && m_records->updatable());
  menu.addSeparator();
  menu.addAction(t(u"接続設定(&N)..."), this, [this] { sheetProperties(1); })
      ->setObjectName(QStringLiteral("mnuPopCrdConnect"));
  menu.addAction(t(u"ｶｰﾄﾞｴﾃﾞｨﾀ(&E)"), this, &frmMain::mnuFormCardEdit)
      ->setObjectName(QStringLiteral("mnuPopCrdEdit"));
  menu.exec(global);
}

void frmMain::mnuInsCard() {
  if (!ensureWritable()) return;
  dlgInsFmWizard wizard(*this);
  wizard.xID = m_doc->model().FrmToID(m_currentCardTab);
  wizard.load();
  if (FormShow(wizard, 1) != QDialog::Accepted || wizard.xCmd == 2) return;
  xCardSheetBuild(wizard.xfReplace ? wizard.xID : 0, wizard.xFileName, wizard.xChunkID, wizard.xFileInfo);
}

int frmMain::xCardSheetBuild(int id, const QString& file, int chunk, const Value& map) {
  DocumentModel& model = m_doc->model();
  const bool replace = id > 0;
  LayoutFailure failure;
  {
    Hourglass busy;
    id = BuildCardSheet(model, id, file, chunk, map, &failure);
  }
  if (!id) {
    if (failure.message) qy::ShowMessage(failure.message, failure.argument);
    return 0;
  }
  m_picCrd->CardDraw(6);
  if (replace) {
    layoutCardArea();
    m_picCrd->CardDraw(1);
  } else {
    cardTabClicked(model.tabOf(id));
  }
  model.setDirty();
  return id;
}

}  // namespace qy
