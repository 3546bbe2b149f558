#include "ui/shell/dlgOpt.h"

#include "model/DocumentModel.h"
#include "model/PropertyStore.h"
#include "model/Settings.h"
#include "model/SettingsStore.h"
#include "model/Units.h"
#include "platform/FileAssociation.h"
#include "ui/controls/ColumnList.h"
#include "ui/controls/LengthBox.h"
#include "ui/controls/NumericFieldCheck.h"
#include "ui/document/ProgramPrinter.h"
#include "ui/document/cPageSetupDlg.h"
#include "ui/document/frmMain.h"
#include "ui/shell/Modal.h"
#include "ui/shell/UiText.h"
#include "ui/shell/dlgOptGV.h"
#include "ui/shell/frmMDI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace qy {

namespace {


// The units the general tab offers, in its order.
struct UnitEntry {
  const char16_t* name;
  int unit;
};
constexpr UnitEntry kUnits[] = {{u"ﾎﾟｲﾝﾄ (pt)", unit::kPoint},
                                {u"ｲﾝﾁ (in)", unit::kInch},
                                {u"ﾐﾘﾒｰﾄﾙ (mm)", unit::kMillimetre},
                                {u"ｾﾝﾁﾒｰﾄﾙ (cm)", unit::kCentimetre}};

// Texts of several lines travel with CR LF, as the cards draw them.
QString storedLines(const QString& shown) {
  return QString(shown).replace(u'\n', QStringLiteral("\r\n"));
}
QString shownLines(const QString& stored) {
  return QString(stored).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// A whole number as the settings keep it ("２０" typed is 20).
Value numberText(const QLineEdit* box) {
  return Value(QString::number(box->text().normalized(QString::NormalizationForm_KC).trimmed().toInt()));
}

QLabel* buddyLabel(const char16_t* text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(t(text), parent);
  label->setBuddy(buddy);
  return label;
}

}  // namespace

OptionsPrinter OptionsPrinter::current() {
  ProgramPrinter& p = ProgramPrinter::instance();
  return {p.deviceName(), !p.toPdf(), p.pageLayout()};
}

QPointF OptionsPrinter::physicalOffset() const {
  return printer ? paperGeometry(layout, true, PrinterCalibration{}).printerOrigin : QPointF();
}

dlgOpt::dlgOpt(PropertyStore& store, bool document, SettingsStore& persisted, QWidget* parent)
    : QDialog(parent ? parent : frameWindow()), m_store(store), m_document(document), m_persisted(persisted) {
  setObjectName(QStringLiteral("dlgOpt"));
  setWindowTitle(t(u"ｵﾌﾟｼｮﾝ"));
  auto* top = new QVBoxLayout(this);
  m_tabs = new QTabWidget(this);
  m_tabs->setObjectName(QStringLiteral("tabOpt"));
  m_tabs->addTab(buildGeneral(), t(u"全般"));
  m_tabs->addTab(buildAlbum(), t(u"ｱﾙﾊﾞﾑ"));
  m_tabs->addTab(buildUser(), t(u"ﾕｰｻﾞｰ情報"));
  m_tabs->addTab(buildPrinter(), t(u"ﾌﾟﾘﾝﾀ"));
  top->addWidget(m_tabs);
  top->addWidget(okCancel(this));
  connect(m_tabs, &QTabWidget::currentChanged, this, &dlgOpt::fillTab);
  fillTab(m_tabs->currentIndex());
}

Value dlgOpt::setting(int number) const {
  return m_store.Init(number, kSettingsId);
}
void dlgOpt::setSetting(int number, const Value& value) {
  m_store.letInit(number, kSettingsId, value);
}

int dlgOpt::unit() const {
  const int i = m_unit->currentIndex();
  return i >= 0 ? kUnits[i].unit : unit::kMillimetre;
}

// --- building the tabs

QWidget* dlgOpt::buildGeneral() {
  auto* page = new QWidget;
  auto* box = new QVBoxLayout(page);
  m_excluded = new QLineEdit(page);
  m_excluded->setObjectName(QStringLiteral("txtFieldOut"));
  box->addWidget(buddyLabel(u"見出しﾌｨｰﾙﾄﾞの自動検索から外す(&E):", m_excluded, page));
  box->addWidget(m_excluded);

  auto* fresh = new QGroupBox(t(u"新規ﾌｫｰﾑ/ﾌｨｰﾙﾄﾞ"), page);
  auto* form = new QFormLayout(fresh);
  m_fieldCount = makeLengthBox(fresh, QStringLiteral("NUMCHK=INT:1:24"));
  m_fieldCount->setObjectName(QStringLiteral("txtFieldNum"));
  m_fieldSize = makeLengthBox(fresh, QStringLiteral("NUMCHK=INT:0:255"));
  m_fieldSize->setObjectName(QStringLiteral("txtFieldLen"));
  form->addRow(buddyLabel(u"既定のﾌｨｰﾙﾄﾞ数(&F):", m_fieldCount, fresh), m_fieldCount);
  form->addRow(buddyLabel(u"既定のﾃｷｽﾄ型ﾌｨｰﾙﾄﾞｻｲｽﾞ(&T):", m_fieldSize, fresh), m_fieldSize);
  box->addWidget(fresh);

  m_association = new QCheckBox(t(u"書式ﾌｧｲﾙのﾀﾞﾌﾞﾙｸﾘｯｸで起動する(&A)"), page);
  m_association->setObjectName(QStringLiteral("chkAssociation"));
  m_startup = new QCheckBox(t(u"ようこそﾀﾞｲｱﾛｸﾞを表示する(&D)"), page);
  m_startup->setObjectName(QStringLiteral("chkStartupDialog"));
  m_splash = new QCheckBox(t(u"見出し画面を表示する(&S)"), page);
  m_splash->setObjectName(QStringLiteral("chkSplash"));
  box->addWidget(m_association);
  box->addWidget(m_startup);
  box->addWidget(m_splash);

  m_unit = new QComboBox(page);
  m_unit->setObjectName(QStringLiteral("cmbUnit"));
  for (const UnitEntry& u : kUnits) m_unit->addItem(t(u.name), u.unit);
  auto* unitRow = new QHBoxLayout;
  unitRow->addWidget(buddyLabel(u"使用する単位系(&M):", m_unit, page));
  unitRow->addWidget(m_unit, 1);
  box->addLayout(unitRow);
  box->addStretch(1);
  connect(m_unit, &QComboBox::currentIndexChanged, this, &dlgOpt::unitChanged);
  return page;
}

QWidget* dlgOpt::buildAlbum() {
  auto* page = new QWidget;
  auto* box = new QVBoxLayout(page);
  auto* standard = new QGroupBox(t(u"標準"), page);
  auto* standardBox = new QVBoxLayout(standard);
  standardBox->addWidget(new QLabel(t(u"次の拡張子を持つ画像ﾌｧｲﾙには標準で対応しています。"), standard));
  m_standard = makeColumnList(standard, 4, 4);
  m_standard->setObjectName(QStringLiteral("lstExtensionNorm"));
  m_standard->setSelectionMode(QAbstractItemView::NoSelection);
  standardBox->addWidget(m_standard);
  box->addWidget(standard);

  auto* viewer = new QGroupBox(t(u"GV"), page);
  auto* viewerBox = new QHBoxLayout(viewer);
  m_viewer = new QCheckBox(t(u"GVを使ってｻﾑﾈｲﾙを取り出します(&V)"), viewer);
  m_viewer->setObjectName(QStringLiteral("chkUseGV"));
  m_viewerSettings = new QPushButton(t(u"設定(&E)..."), viewer);
  m_viewerSettings->setObjectName(QStringLiteral("cmdGVSettings"));
  viewerBox->addWidget(m_viewer, 1);
  viewerBox->addWidget(m_viewerSettings);
  box->addWidget(viewer);

  auto* colours = new QGroupBox(t(u"ｻﾑﾈｲﾙの色数"), page);
  auto* coloursBox = new QVBoxLayout(colours);
  m_fixedColours = new QRadioButton(t(u"256色固定 (ﾃﾞｰﾀﾍﾞｰｽの容量を節約します)"), colours);
  m_fixedColours->setObjectName(QStringLiteral("optColor8bpp"));
  m_systemColours = new QRadioButton(t(u"ｼｽﾃﾑの色数にあわせる (品質重視)"), colours);
  m_systemColours->setObjectName(QStringLiteral("optColorSystem"));
  coloursBox->addWidget(m_fixedColours);
  coloursBox->addWidget(m_systemColours);
  box->addWidget(colours);
  box->addStretch(1);

  connect(m_viewer, &QCheckBox::toggled, m_viewerSettings, &QWidget::setEnabled);
  connect(m_viewerSettings, &QPushButton::clicked, this, [this] {
    dlgOptGV viewerOptions(m_store, this);
    execModal(viewerOptions);
  });
  return page;
}

QWidget* dlgOpt::buildUser() {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  const char16_t* const labels[] = {u"名前(&N):",    u"郵便番号(&Z):", u"住所(&A):",
                                    u"電子ﾒｰﾙ(&M):", u"電話番号(&T):", u"FAX番号(&F):"};
  const char* const names[] = {"txtUserName", "txtUserZip", "txtUserAddress",
                               "txtUserMail", "txtUserTel", "txtUserFax"};
  for (int i = 0; i < 6; ++i) {
    QWidget* field;
    if (i == 2) {
      m_address = new QPlainTextEdit(page);
      m_address->setTabChangesFocus(true);
      m_address->setFixedHeight(m_address->fontMetrics().lineSpacing() * 3 + 12);
      field = m_address;
    } else {
      field = m_user[i] = new QLineEdit(page);
    }
    field->setObjectName(QString::fromLatin1(names[i]));
    form->addRow(buddyLabel(labels[i], field, page), field);
  }
  auto* note = new QLabel(t(u"ここで設定した情報は、ｶｰﾄﾞにﾕｰｻﾞｰ情報を差し込むときに使います。"), page);
  note->setWordWrap(true);
  form->addRow(note);
  return page;
}

QWidget* dlgOpt::buildPrinter() {
  auto* page = new QWidget;
  auto* box = new QVBoxLayout(page);
  m_printerName = new QLabel(page);
  m_printerName->setObjectName(QStringLiteral("lblPrinter"));
  box->addWidget(m_printerName);
  auto* form = new QFormLayout;
  const char16_t* const labels[] = {u"左端から(&L):", u"上端から(&T):"};
  for (int i = 0; i < 2; ++i) {
    m_offset[i] = makeLengthBox(page, QStringLiteral("NUMCHK=MILL:0:512"));
    m_offset[i]->setObjectName(i == 0 ? QStringLiteral("txtPrinterLeft") : QStringLiteral("txtPrinterTop"));
    form->addRow(buddyLabel(labels[i], m_offset[i], page), m_offset[i]);
    // Nothing to check or type in until the tab shows the printer.
    m_offset[i]->setEnabled(false);
    connect(m_offset[i], &QLineEdit::textEdited, this, [this, i] { m_edited[i] = true; });
  }
  box->addLayout(form);
  m_automatic = new QPushButton(t(u"自動設定(&R)"), page);
  m_automatic->setObjectName(QStringLiteral("cmdPrinterAuto"));
  box->addWidget(m_automatic, 0, Qt::AlignLeft);
  auto* test = new QGroupBox(t(u"ﾃｽﾄ印刷"), page);
  auto* testBox = new QVBoxLayout(test);
  auto* note = new QLabel(t(u"ﾃｽﾄ ﾍﾟｰｼﾞに印刷される 2 つの十字の中心を用紙の端から測ると、"
                            u"ﾌﾟﾘﾝﾀが実際に印刷する位置がわかります。"),
                          test);
  note->setWordWrap(true);
  testBox->addWidget(note);
  m_testPrint = new QPushButton(t(u"ﾃｽﾄ印刷(&T)"), test);
  m_testPrint->setObjectName(QStringLiteral("cmdTestPrint"));
  testBox->addWidget(m_testPrint, 0, Qt::AlignLeft);
  box->addWidget(test);
  box->addStretch(1);
  connect(m_automatic, &QPushButton::clicked, this, &dlgOpt::automaticOrigin);
  connect(m_testPrint, &QPushButton::clicked, this, &dlgOpt::testPrint);
  return page;
}

// --- filling

void dlgOpt::fillTab(int index) {
  if (index < 0 || index >= kTabCount || m_filled[index]) return;
  m_filled[index] = true;
  switch (index) {
    case kGeneral:
      fillGeneral();
      break;
    case kAlbum:
      fillAlbum();
      break;
    case kUser:
      fillUser();
      break;
    case kPrinter:
      fillPrinter();
      break;
  }
}

void dlgOpt::fillGeneral() {
  m_excluded->setText(JoinList(setting(setting::kFieldOutChr)));
  m_fieldCount->setText(setting(setting::kDefaultFieldNum).toText());
  m_fieldSize->setText(setting(setting::kDefaultFieldLen).toText());
  m_association->setChecked(isFileTypeRegistered());
  m_startup->setChecked(setting(setting::kStartupDialog).toBool());
  m_splash->setChecked(setting(setting::kSplashWindow).toBool());
  // A unit the list does not offer shows as millimetres, the default.
  const int index = m_unit->findData(setting(setting::kDefaultUnit).toInt());
  const QSignalBlocker quiet(m_unit);
  m_unit->setCurrentIndex(index >= 0 ? index : m_unit->findData(unit::kMillimetre));
  m_shownUnit = unit();
}

void dlgOpt::fillAlbum() {
  for (const QString& extension : itemsOf(setting(setting::kAlbumExtensionNorm))) addSorted(*m_standard, extension);
  // The frame has no document whose thumbnails the viewer could make.
  m_viewer->setEnabled(m_document);
  m_viewer->setChecked(m_document && m_store.Init(prop::kUseViewer, kDocumentId).toBool());
  m_viewerSettings->setEnabled(m_viewer->isChecked());
  (setting(setting::kAlbumColor8bpp).toBool() ? m_fixedColours : m_systemColours)->setChecked(true);
}

void dlgOpt::fillUser() {
  for (int i = 0; i < 6; ++i) {
    const QString text = setting(setting::kUserName + i).toText();
    if (i == 2)
      m_address->setPlainText(shownLines(text));
    else
      m_user[i]->setText(text);
  }
}

void dlgOpt::fillPrinter() {
  if (!m_printerGiven) m_printer = OptionsPrinter::current();
  m_printerName->setText(t(u"ﾌﾟﾘﾝﾀ名 : ") + m_printer.name);
  // PDF files have no origin to correct.
  const PrinterCalibration c = m_printer.printer ? readCalibration(m_persisted, m_printer.name) : PrinterCalibration{};
  const QPointF own = m_printer.physicalOffset();
  m_shift[0] = c.shiftX;
  m_shift[1] = c.shiftY;
  m_origin[0] = own.x() + c.shiftX * kTwipsPerPaperMm;
  m_origin[1] = own.y() + c.shiftY * kTwipsPerPaperMm;
  for (QLineEdit* box : m_offset) box->setEnabled(m_printer.printer);
  m_automatic->setEnabled(m_printer.printer);
  for (int i = 0; i < 2; ++i) showOffset(i);
}

void dlgOpt::showOffset(int axis) {
  m_offset[axis]->setText(TwipsToUnitText(int(std::lround(m_origin[axis])), unit()));
  m_edited[axis] = false;
}

bool dlgOpt::takeTyped(int axis, int unitTyped) {
  if (!m_edited[axis] || !m_printer.printer) return true;
  bool error = false;
  const int twips = UnitToTwips(m_offset[axis]->text(), unitTyped, &error);
  if (error) return false;
  const QPointF own = m_printer.physicalOffset();
  m_origin[axis] = twips;
  m_shift[axis] = std::round((twips - (axis == 0 ? own.x() : own.y())) / kTwipsPerPaperMm * 1e4) / 1e4;
  m_edited[axis] = false;
  return true;
}

void dlgOpt::unitChanged() {
  // What was typed is taken in the unit it was typed in, then every box is
  // shown in the new unit from the origin itself, so that switching units
  // loses nothing to the rounding of what is shown.
  if (m_filled[kPrinter])
    for (int i = 0; i < 2; ++i)
      if (takeTyped(i, m_shownUnit)) showOffset(i);
  m_shownUnit = unit();
}

void dlgOpt::automaticOrigin() {
  const QPointF own = m_printer.physicalOffset();
  m_origin[0] = own.x();
  m_origin[1] = own.y();
  m_shift[0] = m_shift[1] = 0;
  for (int i = 0; i < 2; ++i) showOffset(i);
}

void dlgOpt::testPrint() {
  fillTab(kPrinter);
  printCalibrationPage(m_printer.name, m_printer.layout);
}

// --- OK

void dlgOpt::done(int result) {
  if (result == QDialog::Accepted) {
    if (!NumericFieldCheck(*this, unit())) return;
    store();
    xCmd = 1;
  } else {
    xCmd = 2;
  }
  QDialog::done(result);
}

void dlgOpt::store() {
  if (m_filled[kGeneral]) {
    setSetting(setting::kFieldOutChr, SplitToItemList(m_excluded->text()));
    setSetting(setting::kDefaultFieldLen, numberText(m_fieldSize));
    setSetting(setting::kDefaultFieldNum, numberText(m_fieldCount));
    setSetting(setting::kStartupDialog, Value::boolean(m_startup->isChecked()));
    setSetting(setting::kSplashWindow, Value::boolean(m_splash->isChecked()));
    const bool registered = isFileTypeRegistered();
    if (m_association->isChecked() && !registered)
      RegisterFileType(QCoreApplication::applicationFilePath(), m_persisted);
    else if (!m_association->isChecked() && registered)
      UnregisterFileType();
    setSetting(setting::kDefaultUnit, Value(QString::number(unit())));
  }
  if (m_filled[kAlbum]) {
    if (m_document) m_store.letInit(prop::kUseViewer, kDocumentId, Value::boolean(m_viewer->isChecked()));
    setSetting(setting::kAlbumColor8bpp, Value::boolean(m_fixedColours->isChecked()));
  }
  if (m_filled[kUser])
    for (int i = 0; i < 6; ++i)
      setSetting(setting::kUserName + i, Value(i == 2 ? storedLines(m_address->toPlainText()) : m_user[i]->text()));
  if (m_filled[kPrinter]) storePrinter();
}

void dlgOpt::storePrinter() {
  // A box left as shown keeps its origin exactly, not as rounded for
  // showing, so that OK alone never moves the printing.
  for (int i = 0; i < 2; ++i) takeTyped(i, unit());
  if (m_printer.printer) {
    PrinterCalibration c = readCalibration(m_persisted, m_printer.name);
    const PrinterCalibration before = c;
    c.shiftX = m_shift[0];
    c.shiftY = m_shift[1];
    if (c != before) writeCalibration(m_persisted, m_printer.name, c);
  }
  // Printing places its pages by the printer itself; the setting is kept
  // for whatever else reads it.
  setSetting(setting::kPrinterOrg, Value::list({Value::int32(0), Value::int32(int(std::lround(m_origin[0]))),
                                                Value::int32(int(std::lround(m_origin[1])))}));
}

// --- the menu command

bool ShowOptions(frmMDI& frame, frmMain* document) {
  PropertyStore& store = document ? document->store() : frame.store();
  QWidget* owner = document ? static_cast<QWidget*>(document) : &frame;
  dlgOpt dialog(store, document != nullptr, frame.persisted(), owner);
  execModal(dialog);
  return dialog.xCmd == 1;
}

}  // namespace qy
