// The options: each tab filled from its settings and written back (only the
// tabs shown), the checks of the numeric boxes, lengths in the chosen unit,
// the printer's origin kept as its correction, the image viewer's settings,
// and the file association in a data folder of the test's own.
#include "ui/UiFixture.h"
#include "ui/UiTest.h"
#include "ui/document/RecordEditingSupport.h"

#include "model/DocumentModel.h"
#include "model/Units.h"
#include "ui/document/ProgramPrinter.h"
#include "ui/shell/dlgOpt.h"
#include "ui/shell/dlgOptGV.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

using namespace qy;
using namespace qy::uitest;

namespace {

// Reads a setting back from the frame by its number.
Value stored(UiFixture& f, int number) {
  return f.frame->setting(number);
}

QAction* frameOptions(UiFixture& f) {
  // The options command is found by its object name on the frame.
  return f.frame->findChild<QAction*>(QStringLiteral("mnuToolOption"));
}

// Opens the options from the frame and hands them to `act`.
void withOptions(UiFixture& f, const std::function<void(dlgOpt&)>& act) {
  // The hook must be queued before the trigger, since the dialog runs modally inside it. The check
  // after the trigger proves the action did open a modal dialog. A QVERIFY failing here returns
  // from this helper only; QtTest still marks the test as failed.
  ModalSeam::push([act](QDialog& d) { act(dynamic_cast<dlgOpt&>(d)); });
  QAction* a = frameOptions(f);
  QVERIFY(a && a->isEnabled());
  a->trigger();
  QCOMPARE(ModalSeam::pending(), 0);
}

void type(QLineEdit* box, const QString& text) {
  // Key clicks go through the box's key handling, as typing would, unlike setText.
  box->clear();
  QTest::keyClicks(box, text);
}

QStringList listed(const QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// A printer whose printing starts a quarter of an inch (360 twips) from the
// left and an eighth (180 twips) from the top.
OptionsPrinter office() {
  // A4 portrait with margins in inches: 0.25 in is 360 twips on the left and 0.125 in is 180 twips
  // at the top.
  return {QStringLiteral("Office"), true,
          QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0.25, 0.125, 0.25, 0.125),
                      QPageLayout::Inch)};
}

// Points XDG_DATA_HOME at a folder of its own while it lives.
class DataHome {
 public:
  // m_dir is declared before m_old, so the folder exists when its path is put into the variable.
  // The destructor puts back the old value before the folder is removed.
  DataHome() : m_old(qgetenv("XDG_DATA_HOME")) { qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path())); }
  ~DataHome() { qputenv("XDG_DATA_HOME", m_old); }
  QString path(const QString& name) const { return m_dir.filePath(name); }

 private:
  QTemporaryDir m_dir;
  QByteArray m_old;
};

void shoot(QWidget& w, const char* name) {
  // Screenshots are saved only when QUILLORY_SCREENSHOTS names a folder; otherwise nothing is
  // written.
  if (const QByteArray dir = qgetenv("QUILLORY_SCREENSHOTS"); !dir.isEmpty())
    w.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name)));
}

}  // namespace

class OptionsTest : public QObject {
  Q_OBJECT
 private slots:
  void everyTabShowsItsSettingsAndWritesThemBack() {
    DataHome data;
    UiFixture f;
    // Every setting below is given a value that differs from what the test then writes, so each
    // check after the dialog proves the value was written.
    f.frame->setSetting(setting::kFieldOutChr, makeItemList({QStringLiteral("フリガナ"), QStringLiteral("*カナ")}));
    f.frame->setSetting(setting::kDefaultFieldNum, Value(QStringLiteral("3")));
    f.frame->setSetting(setting::kDefaultFieldLen, Value(QStringLiteral("20")));
    f.frame->setSetting(setting::kStartupDialog, Value(QStringLiteral("-1")));
    f.frame->setSetting(setting::kSplashWindow, Value(QStringLiteral("0")));
    f.frame->setSetting(setting::kDefaultUnit, Value(QStringLiteral("7")));
    f.frame->setSetting(setting::kAlbumExtensionNorm,
                        makeItemList({"JPG", "bmp", "DIB", "EMF", "ICO", "RLE", "WMF", "GIF", "jpeg"}));
    f.frame->setSetting(setting::kAlbumColor8bpp, Value(QStringLiteral("-1")));
    // The user settings lie at six consecutive numbers starting at kUserName; each gets "u" plus
    // its offset.
    for (int i = 0; i < 6; ++i) f.frame->setSetting(setting::kUserName + i, Value(QStringLiteral("u%1").arg(i)));
    f.frame->setSetting(setting::kUserAddress, Value(QStringLiteral("東京都\r\n千代田区")));
    withOptions(f, [](dlgOpt& d) {
      QCOMPARE(d.windowTitle(), QStringLiteral("ｵﾌﾟｼｮﾝ"));
      QStringList titles;
      for (int i = 0; i < d.tabs()->count(); ++i) titles << d.tabs()->tabText(i);
      QCOMPARE(titles, (QStringList{"全般", "ｱﾙﾊﾞﾑ", "ﾕｰｻﾞｰ情報", "ﾌﾟﾘﾝﾀ"}));
      // The excluded list is joined with commas and no spaces.
      QCOMPARE(d.excludedBox()->text(), QStringLiteral("フリガナ,*カナ"));
      QCOMPARE(d.fieldCountBox()->text(), QStringLiteral("3"));
      QCOMPARE(d.fieldSizeBox()->text(), QStringLiteral("20"));
      QVERIFY(!d.associationBox()->isChecked());
      QVERIFY(d.startupBox()->isChecked());
      QVERIFY(!d.splashBox()->isChecked());
      QCOMPARE(d.unitList()->currentText(), QStringLiteral("ｾﾝﾁﾒｰﾄﾙ (cm)"));
      shoot(d, "options-general.png");
      // The spaces around the items are trimmed when the list is written back: " A* ,B?, C"
      // becomes A*, B? and C.
      type(d.excludedBox(), QStringLiteral(" A* ,B?, C"));
      type(d.fieldCountBox(), QStringLiteral("24"));
      // setText is used because full-width digits are hard to produce with key clicks; they are
      // stored as "255".
      d.fieldSizeBox()->setText(QStringLiteral("２５５"));  // full-width digits
      d.startupBox()->setChecked(false);
      d.splashBox()->setChecked(true);
      // In this run, unit index 0 is stored as unit 2.
      d.unitList()->setCurrentIndex(0);

      d.tabs()->setCurrentIndex(dlgOpt::kAlbum);
      // Sorted without regard to case, read only.
      QCOMPARE(listed(d.standardList()), (QStringList{"bmp", "DIB", "EMF", "GIF", "ICO", "jpeg", "JPG", "RLE", "WMF"}));
      // From the frame there is no document whose thumbnails to make.
      QVERIFY(!d.viewerBox()->isEnabled() && !d.viewerBox()->isChecked());
      QVERIFY(!d.viewerSettingsButton()->isEnabled());
      // A stored -1 for kAlbumColor8bpp selects the fixed colours option; picking the system
      // colours stores false.
      QVERIFY(d.fixedColoursOption()->isChecked());
      shoot(d, "options-album.png");
      d.systemColoursOption()->setChecked(true);

      d.tabs()->setCurrentIndex(dlgOpt::kUser);
      QCOMPARE(d.userBox(0)->text(), QStringLiteral("u0"));
      QCOMPARE(d.userBox(5)->text(), QStringLiteral("u5"));
      // The stored CRLF line breaks are shown as LF and written back as CRLF.
      QCOMPARE(d.addressBox()->toPlainText(), QStringLiteral("東京都\n千代田区"));
      shoot(d, "options-user.png");
      type(d.userBox(0), QStringLiteral("Name"));
      // Only boxes 0 and 4 change. Box 1 keeps "u1", which is read back below as kUserZip, and box
      // 4 is read back as kUserTel.
      d.userBox(4)->setText(QStringLiteral("03-1234-5678"));
      d.addressBox()->setPlainText(QStringLiteral("大阪府\n大阪市"));
      d.accept();
      QCOMPARE(d.xCmd, 1);
    });
    QCOMPARE(itemsOf(stored(f, setting::kFieldOutChr)), (QStringList{"A*", "B?", "C"}));
    QCOMPARE(stored(f, setting::kDefaultFieldNum).toText(), QStringLiteral("24"));
    QCOMPARE(stored(f, setting::kDefaultFieldLen).toText(), QStringLiteral("255"));
    QVERIFY(!stored(f, setting::kStartupDialog).toBool());
    QVERIFY(stored(f, setting::kSplashWindow).toBool());
    QCOMPARE(stored(f, setting::kDefaultUnit).toInt(), 2);
    QVERIFY(!stored(f, setting::kAlbumColor8bpp).toBool());
    QCOMPARE(stored(f, setting::kUserName).toText(), QStringLiteral("Name"));
    QCOMPARE(stored(f, setting::kUserZip).toText(), QStringLiteral("u1"));
    QCOMPARE(stored(f, setting::kUserAddress).toText(), QStringLiteral("大阪府\r\n大阪市"));
    QCOMPARE(stored(f, setting::kUserTel).toText(), QStringLiteral("03-1234-5678"));
    // The association was left alone.
    QVERIFY(!QFile::exists(data.path(QStringLiteral("applications/quillory.desktop"))));
    QVERIFY(MessageSeam::shownNumbers().isEmpty());
  }

  void onlyTheTabsShownAreWrittenAndCancelWritesNothing() {
    UiFixture f;
    f.frame->setSetting(setting::kUserName, Value(QStringLiteral("before")));
    f.frame->setSetting(setting::kAlbumColor8bpp, Value(QStringLiteral("-1")));
    const Value origin = makeItemList({QStringLiteral("100"), QStringLiteral("200")});
    f.frame->setSetting(setting::kPrinterOrg, origin);
    withOptions(f, [&](dlgOpt& d) {
      // Only the General tab is filled at opening; the others are filled when first shown.
      QVERIFY(d.filled(dlgOpt::kGeneral));
      QVERIFY(!d.filled(dlgOpt::kAlbum) && !d.filled(dlgOpt::kUser) && !d.filled(dlgOpt::kPrinter));
      // Changed elsewhere while the dialog is open: the tabs never shown
      // must not put back what they would have shown.
      f.frame->setSetting(setting::kUserName, Value(QStringLiteral("meanwhile")));
      f.frame->setSetting(setting::kAlbumColor8bpp, Value(QStringLiteral("0")));
      d.accept();
    });
    QCOMPARE(stored(f, setting::kUserName).toText(), QStringLiteral("meanwhile"));
    QCOMPARE(stored(f, setting::kAlbumColor8bpp).toText(), QStringLiteral("0"));
    QCOMPARE(stored(f, setting::kPrinterOrg), origin);

    withOptions(f, [](dlgOpt& d) {
      d.tabs()->setCurrentIndex(dlgOpt::kUser);
      type(d.userBox(0), QStringLiteral("cancelled"));
      type(d.fieldCountBox(), QStringLiteral("9"));
      // Cancel writes nothing, even for tabs that were shown and edited.
      d.reject();
      QCOMPARE(d.xCmd, 2);
    });
    QCOMPARE(stored(f, setting::kUserName).toText(), QStringLiteral("meanwhile"));
    QCOMPARE(stored(f, setting::kDefaultFieldNum).toText(), QStringLiteral("3"));
  }

  void wrongNumbersKeepTheDialogOpenAndStoreNothing_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("message");
    QTest::addColumn<QString>("shown");
    // Each row names a line edit by object name, the text to type, the message number expected and
    // its exact text. Message 47 is for values out of range and message 46 for text that is not a
    // number.
    QTest::newRow("25 fields") << "txtFieldNum"
                               << "25" << 47 << "範囲外です : 25\n1 から 24 の数値を指定してください。";
    QTest::newRow("no fields") << "txtFieldNum"
                               << "0" << 47 << "範囲外です : 0\n1 から 24 の数値を指定してください。";
    QTest::newRow("half a field") << "txtFieldNum"
                                  << "1.5" << 46 << "\"1.5\"の大きさは間違っています。";
    QTest::newRow("size 256") << "txtFieldLen"
                              << "256" << 47 << "範囲外です : 256\n0 から 255 の数値を指定してください。";
    QTest::newRow("size in letters") << "txtFieldLen"
                                     << "abc" << 46 << "\"abc\"の大きさは間違っています。";
    // The printer boxes are checked in millimetres from 0.0 to 512.0 whatever unit is typed: 52 cm
    // is out of range.
    QTest::newRow("left beyond 512 mm") << "txtPrinterLeft"
                                        << "52cm" << 47
                                        << "範囲外です : 52cm\n0.0 mm から 512.0 mm の数値を指定してください。";
    QTest::newRow("top below 0") << "txtPrinterTop"
                                 << "-1" << 47 << "範囲外です : -1\n0.0 mm から 512.0 mm の数値を指定してください。";
    QTest::newRow("top in letters") << "txtPrinterTop"
                                    << "x" << 46 << "\"x\"の大きさは間違っています。";
  }
  void wrongNumbersKeepTheDialogOpenAndStoreNothing() {
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(int, message);
    QFETCH(QString, shown);
    UiFixture f;
    // Unit 6 shows the printer lengths in millimetres, as the range texts expect.
    f.frame->setSetting(setting::kDefaultUnit, Value(QStringLiteral("6")));
    const Value nameBefore = stored(f, setting::kUserName), countBefore = stored(f, setting::kDefaultFieldNum),
                originBefore = stored(f, setting::kPrinterOrg);
    const QString calibrationBefore =
        f.frame->persisted().read(QStringLiteral("PrinterCalibration"), QStringLiteral("Office"), QString());
    withOptions(f, [&](dlgOpt& d) {
      d.setPrinter(office());
      // Every tab is shown once, so every tab is filled and would be written by an OK.
      for (int tab = 0; tab < dlgOpt::kTabCount; ++tab) d.tabs()->setCurrentIndex(tab);
      type(d.userBox(0), QStringLiteral("not stored"));
      auto* wrong = d.findChild<QLineEdit*>(box);
      QVERIFY(wrong && wrong->isEnabled());
      type(wrong, text);
      // The user tab is brought forward, so the check below proves the dialog switches back to the
      // tab of the failing box.
      d.tabs()->setCurrentIndex(dlgOpt::kUser);
      d.accept();
      // A failing check keeps the dialog open with xCmd 2, and shows exactly one message.
      QVERIFY(d.isVisible());
      QCOMPARE(d.xCmd, 2);
      QCOMPARE(MessageSeam::shownNumbers(), QList<int>{message});
      QCOMPARE(MessageSeam::shown().front().text, shown);
      // The failing box is brought forward and has the focus.
      QCOMPARE(d.tabs()->currentWidget()->isAncestorOf(wrong), true);
      QCOMPARE(d.focusWidget(), wrong);
      d.reject();
    });
    // Nothing is stored, including the user name typed on a valid tab and the printer correction.
    QCOMPARE(stored(f, setting::kUserName), nameBefore);
    QCOMPARE(stored(f, setting::kDefaultFieldNum), countBefore);
    QCOMPARE(stored(f, setting::kPrinterOrg), originBefore);
    QCOMPARE(f.frame->persisted().read(QStringLiteral("PrinterCalibration"), QStringLiteral("Office"), QString()),
             calibrationBefore);
  }

  void thePrinterOriginIsThePrintersOwnPlusItsCorrection() {
    UiFixture f;
    f.frame->setSetting(setting::kDefaultUnit, Value(QStringLiteral("6")));
    // The correction shifts by 1.5 mm and -0.5 mm and scales by 1.01 and 0.99.
    writeCalibration(f.frame->persisted(), QStringLiteral("Office"), {1.5, -0.5, 1.01, 0.99});
    // OK alone changes neither the correction nor where pages go.
    withOptions(f, [](dlgOpt& d) {
      d.setPrinter(office());
      d.tabs()->setCurrentIndex(dlgOpt::kPrinter);
      QCOMPARE(d.printerLabel()->text(), QStringLiteral("ﾌﾟﾘﾝﾀ名 : Office"));
      // 360 twips is 6.35 mm; adding 1.5 mm gives 7.85 mm, shown to one decimal.
      QCOMPARE(d.leftBox()->text(), QStringLiteral("7.8 mm"));  // 360 twips + 1.5 mm
      QCOMPARE(d.topBox()->text(), QStringLiteral("2.7 mm"));   // 180 twips - 0.5 mm
      QVERIFY(d.automaticButton()->isEnabled());
      shoot(d, "options-printer.png");
      d.accept();
    });
    // OK without edits keeps the correction as it was.
    QCOMPARE(readCalibration(f.frame->persisted(), QStringLiteral("Office")),
             (PrinterCalibration{1.5, -0.5, 1.01, 0.99}));
    // The origin is stored in twips: 7.85 mm × 1440 / 25.4 ≈ 445, and 2.675 mm ≈ 152.
    QCOMPARE(itemsOf(stored(f, setting::kPrinterOrg)), (QStringList{"445", "152"}));

    // 3.5 mm typed in millimetres is about 198 twips; the difference from
    // the printer's own origin becomes its correction, its scale kept.
    withOptions(f, [](dlgOpt& d) {
      d.setPrinter(office());
      d.tabs()->setCurrentIndex(dlgOpt::kPrinter);
      // A length without a unit is read in millimetres, the chosen unit; "1cm" is converted: 10 mm
      // ≈ 567 twips.
      type(d.leftBox(), QStringLiteral("3.5"));
      type(d.topBox(), QStringLiteral("1cm"));
      d.accept();
    });
    QCOMPARE(itemsOf(stored(f, setting::kPrinterOrg)), (QStringList{"198", "567"}));
    PrinterCalibration c = readCalibration(f.frame->persisted(), QStringLiteral("Office"));
    // The shift is stored in millimetres: (198 − 360) twips ÷ (1440 / 25.4) ≈ −2.86 mm, and (567 −
    // 180) ≈ 6.83 mm.
    QVERIFY2(qAbs(c.shiftX - (198 - 360) / (1440 / 25.4)) < 1e-3, qPrintable(QString::number(c.shiftX)));
    QVERIFY2(qAbs(c.shiftY - (567 - 180) / (1440 / 25.4)) < 1e-3, qPrintable(QString::number(c.shiftY)));
    QCOMPARE(c.scaleX, 1.01);
    QCOMPARE(c.scaleY, 0.99);

    // "自動設定(&R)": the printer's own origin, no shift.
    withOptions(f, [](dlgOpt& d) {
      d.setPrinter(office());
      d.tabs()->setCurrentIndex(dlgOpt::kPrinter);
      // The automatic button shows the printer's own margins: 6.35 mm as 6.3 and 3.175 mm as 3.2.
      d.automaticButton()->click();
      QCOMPARE(d.leftBox()->text(), QStringLiteral("6.3 mm"));
      QCOMPARE(d.topBox()->text(), QStringLiteral("3.2 mm"));
      d.accept();
    });
    c = readCalibration(f.frame->persisted(), QStringLiteral("Office"));
    // The shift is cleared but the scale factors are kept.
    QCOMPARE(c, (PrinterCalibration{0, 0, 1.01, 0.99}));
    QCOMPARE(itemsOf(stored(f, setting::kPrinterOrg)), (QStringList{"360", "180"}));
  }

  void lengthsAreShownAndReadInTheChosenUnit() {
    UiFixture f;
    // Unit 5 is inches: the left margin, 360 twips, shows as 0.25 in.
    f.frame->setSetting(setting::kDefaultUnit, Value(QStringLiteral("5")));
    withOptions(f, [](dlgOpt& d) {
      d.setPrinter(office());
      QCOMPARE(d.unitList()->currentText(), QStringLiteral("ｲﾝﾁ (in)"));
      d.tabs()->setCurrentIndex(dlgOpt::kPrinter);
      QCOMPARE(d.leftBox()->text(), QStringLiteral("0.25 in"));
      // A length typed without a unit is in the chosen one; switching
      // units shows both boxes again in the new one.
      type(d.leftBox(), QStringLiteral("0.5"));
      d.tabs()->setCurrentIndex(dlgOpt::kGeneral);
      d.unitList()->setCurrentIndex(d.unitList()->findData(unit::kPoint));
      // 720 twips at 20 per point is 36.0 pt; the top margin, 180 twips, is 9.0 pt.
      QCOMPARE(d.leftBox()->text(), QStringLiteral("36.0 pt"));
      QCOMPARE(d.topBox()->text(), QStringLiteral("9.0 pt"));
      d.unitList()->setCurrentIndex(d.unitList()->findData(unit::kMillimetre));
      QCOMPARE(d.leftBox()->text(), QStringLiteral("12.7 mm"));
      d.accept();
    });
    QCOMPARE(stored(f, setting::kDefaultUnit).toInt(), int(unit::kMillimetre));
    // Half an inch exactly, not 12.7 mm read back.
    QCOMPARE(itemsOf(stored(f, setting::kPrinterOrg)), (QStringList{"720", "180"}));
  }

  void pdfFilesHaveNoOriginAndTheTestPageGoesToAFile() {
    UiFixture f;
    f.frame->setSetting(setting::kDefaultUnit, Value(QStringLiteral("6")));
    const QString pdf = f.path(QStringLiteral("test.pdf"));
    withOptions(f, [&](dlgOpt& d) {
      d.tabs()->setCurrentIndex(dlgOpt::kPrinter);
      // Without setPrinter the dialog targets a PDF file. Its origin is 0 and cannot be edited or
      // set automatically.
      QCOMPARE(d.printerLabel()->text(), QStringLiteral("ﾌﾟﾘﾝﾀ名 : PDF ﾌｧｲﾙ"));
      QCOMPARE(d.leftBox()->text(), QStringLiteral("0.0 mm"));
      QCOMPARE(d.topBox()->text(), QStringLiteral("0.0 mm"));
      QVERIFY(!d.leftBox()->isEnabled() && !d.topBox()->isEnabled() && !d.automaticButton()->isEnabled());
      QVERIFY(d.testPrintButton()->isEnabled());
      // Queued inside the options hook, this second hook answers the file dialog that the test
      // print button opens.
      ModalSeam::push([&](QDialog& fd) {
        dynamic_cast<QFileDialog&>(fd).selectFile(pdf);
        fd.accept();
      });
      d.testPrintButton()->click();
      d.accept();
    });
    QFile page(pdf);
    QVERIFY(page.open(QIODevice::ReadOnly));
    // The test page was written to the chosen file as a PDF.
    QVERIFY(page.read(5) == "%PDF-");
    QCOMPARE(itemsOf(stored(f, setting::kPrinterOrg)), (QStringList{"0", "0"}));
    QVERIFY(MessageSeam::shownNumbers().isEmpty());
  }

  void theAssociationIsRegisteredAndRemoved() {
    DataHome data;
    UiFixture f;
    const QString entry = data.path(QStringLiteral("applications/quillory.desktop"));
    const QString mime = data.path(QStringLiteral("mime/packages/quillory.xml"));
    withOptions(f, [](dlgOpt& d) {
      QVERIFY(!d.associationBox()->isChecked());
      // Checking the box writes a desktop entry and a MIME package under the data folder set by
      // DataHome, and records the installed version.
      d.associationBox()->setChecked(true);
      d.accept();
    });
    QVERIFY(QFile::exists(entry) && QFile::exists(mime));
    QCOMPARE(f.frame->persisted().read(QStringLiteral("Quillory"), QStringLiteral("InstalledVersion"), QString()),
             QStringLiteral("33.77"));

    // Left checked while registered: nothing is written again.
    {
      QFile e(entry);
      QVERIFY(e.open(QIODevice::WriteOnly));
      // The entry is overwritten with a marker, so a second registration would be seen as a
      // changed file.
      e.write("[Desktop Entry]\nName=mark\n");
    }
    withOptions(f, [](dlgOpt& d) {
      QVERIFY(d.associationBox()->isChecked());
      d.accept();
    });
    QFile e(entry);
    QVERIFY(e.open(QIODevice::ReadOnly));
    // The marker survives: a box still checked while registered writes nothing again.
    QCOMPARE(e.readAll(), QByteArray("[Desktop Entry]\nName=mark\n"));
    e.close();

    withOptions(f, [](dlgOpt& d) {
      d.associationBox()->setChecked(false);
      d.accept();
    });
    // Unchecking removes both files.
    QVERIFY(!QFile::exists(entry) && !QFile::exists(mime));
    // This hook neither accepts nor rejects; the dialog is left open and treated as rejected.
    withOptions(f, [](dlgOpt& d) { QVERIFY(!d.associationBox()->isChecked()); });
  }

  void aDocumentsViewerChoiceIsItsOwn() {
    UiFixture f;
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 20}}, 1);
    QVERIFY(doc);
    // The document's viewer choice is stored against kDocumentId, and the dirty flag is cleared so
    // the check below sees only the dialog's change.
    doc->store().letInit(prop::kUseViewer, kDocumentId, Value::boolean(true));
    doc->document().model().setDirty(false);
    ModalSeam::push([](QDialog& d) {
      auto& o = dynamic_cast<dlgOpt&>(d);
      o.tabs()->setCurrentIndex(dlgOpt::kAlbum);
      // Opened from a document, the viewer box is enabled and shows the document's stored choice.
      QVERIFY(o.viewerBox()->isEnabled() && o.viewerBox()->isChecked());
      QVERIFY(o.viewerSettingsButton()->isEnabled());
      o.viewerBox()->setChecked(false);
      // The settings button follows the viewer box and is disabled when it is unchecked.
      QVERIFY(!o.viewerSettingsButton()->isEnabled());
      // Settings through the document reach the application's.
      o.tabs()->setCurrentIndex(dlgOpt::kUser);
      type(o.userBox(1), QStringLiteral("100-0001"));
      o.accept();
    });
    QAction* a = doc->menuAction(QStringLiteral("mnuToolOption"));
    QVERIFY(a && a->isEnabled());
    a->trigger();
    // OK writes the choice to the document and marks the document dirty.
    QVERIFY(!doc->store().Init(prop::kUseViewer, kDocumentId).toBool());
    QVERIFY(doc->document().model().dirty());
    QCOMPARE(stored(f, setting::kUserZip).toText(), QStringLiteral("100-0001"));

    // From the frame, the document's choice stays as it is.
    doc->store().letInit(prop::kUseViewer, kDocumentId, Value::boolean(true));
    withOptions(f, [](dlgOpt& d) {
      d.tabs()->setCurrentIndex(dlgOpt::kAlbum);
      d.accept();
    });
    // Opened from the frame, the viewer box is disabled, so OK leaves the document's choice as it
    // is.
    QVERIFY(doc->store().Init(prop::kUseViewer, kDocumentId).toBool());
  }

  void theViewerSettingsEditTheFolderAndTheSortedTypes() {
    UiFixture f;
    QTemporaryDir viewer;
    f.frame->setSetting(setting::kGVPath, Value(viewer.path()));
    // The stored extensions are unsorted; the dialog lists them sorted without regard to case.
    f.frame->setSetting(setting::kAlbumExtensionGV,
                        makeItemList({QStringLiteral("TIF"), QStringLiteral("PCD"), QStringLiteral("mag")}));
    frmMain* doc = openFields(f, {{"名前", fieldtype::kText, 20}}, 1);
    QVERIFY(doc);
    doc->store().letInit(prop::kUseViewer, kDocumentId, Value::boolean(true));
    ModalSeam::push([&](QDialog& d) {
      auto& o = dynamic_cast<dlgOpt&>(d);
      o.tabs()->setCurrentIndex(dlgOpt::kAlbum);
      // The inner hook is queued while the options dialog is open, so it answers the GV dialog
      // that the settings button opens.
      ModalSeam::push([&](QDialog& d) {
        auto& gv = dynamic_cast<dlgOptGV&>(d);
        QCOMPARE(gv.windowTitle(), QStringLiteral("GVの設定"));
        QCOMPARE(gv.folderBox()->text(), viewer.path());
        QCOMPARE(listed(gv.extensionList()), (QStringList{"mag", "PCD", "TIF"}));
        // With nothing selected, the add and delete buttons are both disabled.
        QVERIFY(!gv.addButton()->isEnabled() && !gv.deleteButton()->isEnabled());
        // Picking one copies it into the box.
        gv.extensionList()->setCurrentRow(1);
        QCOMPARE(gv.extensionBox()->text(), QStringLiteral("PCD"));
        // The box now holds a listed extension, so add stays disabled while delete is enabled.
        QVERIFY(!gv.addButton()->isEnabled() && gv.deleteButton()->isEnabled());
        gv.deleteButton()->click();
        QCOMPARE(listed(gv.extensionList()), (QStringList{"mag", "TIF"}));
        // After a deletion nothing is selected, so delete is disabled again.
        QVERIFY(!gv.deleteButton()->isEnabled());
        // Typing makes an extension to add, in its place in the order.
        type(gv.extensionBox(), QStringLiteral("RAS"));
        QVERIFY(gv.addButton()->isEnabled());
        gv.addButton()->click();
        // RAS goes between mag and TIF and becomes the current item.
        QCOMPARE(listed(gv.extensionList()), (QStringList{"mag", "RAS", "TIF"}));
        QCOMPARE(gv.extensionList()->currentItem()->text(), QStringLiteral("RAS"));
        // One listed already is picked, not listed twice; blanks add nothing.
        type(gv.extensionBox(), QStringLiteral("tif"));
        gv.addButton()->click();
        // "tif" matches TIF without regard to case: that item is selected and the list keeps its
        // three entries.
        QCOMPARE(listed(gv.extensionList()), (QStringList{"mag", "RAS", "TIF"}));
        QCOMPARE(gv.extensionList()->currentItem()->text(), QStringLiteral("TIF"));
        type(gv.extensionBox(), QStringLiteral("  "));
        // A text of blanks alone leaves add disabled.
        QVERIFY(!gv.addButton()->isEnabled());
        if (const QByteArray dir = qgetenv("QUILLORY_SCREENSHOTS"); !dir.isEmpty())
          gv.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("options-gv.png")));
        // The viewer is not in that folder: a warning, and the settings
        // are stored all the same.
        gv.accept();
        QCOMPARE(gv.xCmd, 1);
      });
      o.viewerSettingsButton()->click();
      // The options dialog is rejected, yet the GV settings are stored: the GV dialog writes them
      // when it is accepted.
      o.reject();
    });
    doc->menuAction(QStringLiteral("mnuToolOption"))->trigger();
    // Exactly one message, the warning that the viewer is missing, and the settings are stored all
    // the same.
    QCOMPARE(MessageSeam::shown().size(), 1);
    QCOMPARE(MessageSeam::shown().front().text,
             QStringLiteral("GVが見つかりません。\n\nGVのﾌｫﾙﾀﾞが正しく設定されているか確認してください。"));
    QCOMPARE(stored(f, setting::kGVPath).toText(), viewer.path());
    QCOMPARE(itemsOf(stored(f, setting::kAlbumExtensionGV)), (QStringList{"mag", "RAS", "TIF"}));

    // With the viewer in the folder there is no warning.
    MessageSeam::clear();
    // An empty file named quillory-gv in the folder counts as the viewer, so the warning is no
    // longer shown.
    QFile program(QDir(viewer.path()).filePath(QStringLiteral("quillory-gv")));
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.close();
    ModalSeam::push([](QDialog& d) {
      auto& o = dynamic_cast<dlgOpt&>(d);
      o.tabs()->setCurrentIndex(dlgOpt::kAlbum);
      ModalSeam::push([](QDialog& d) { d.accept(); });
      o.viewerSettingsButton()->click();
      o.reject();
    });
    doc->menuAction(QStringLiteral("mnuToolOption"))->trigger();
    QVERIFY(MessageSeam::shown().isEmpty());
  }
};

QY_UI_TEST(OptionsTest)
#include "OptionsTest.moc"
