/*
 * Tests cCommonDlg and FolderDialog with no user at the screen. Each test pushes handlers onto
 * ModalSeam, and each handler answers one modal dialog, in the order pushed. The test then calls a
 * Show method or setAction and compares the fields the wrapper fills in. Filters written with bars
 * are stored with zero characters between the parts and are turned into Qt name filters. The
 * temporary folder holds three empty files, made once for the whole class, so that open and save
 * tests can pick existing names and bring up the question about replacing a file.
 */
#include "ui/UiTest.h"

#include "ui/controls/FolderDialog.h"
#include "ui/controls/cCommonDlg.h"
#include "ui/shell/Modal.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace qy;

namespace {

// The separator that stored filters and multi-file answers put between their parts.
const QChar z(0);

// Parts with a zero character after each.
QString withZeros(const QStringList& parts) { return parts.join(z) + z; }

// Creates an empty file, or truncates one that is there. A failed open ends only this helper,
// through QVERIFY, and the test records the failure.
void touch(const QString& path) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
}

// Answers the next file dialog by choosing the given name(s) and OK.
void chooseFile(const QString& name, std::function<void(QFileDialog&)> check = {}) {
  // The handler runs on the next modal dialog. The dynamic_cast throws std::bad_cast if that
  // dialog is not a QFileDialog. The check runs before the name is chosen, so it sees the dialog
  // as the wrapper set it up.
  ModalSeam::push([name, check](QDialog& d) {
    auto& fd = dynamic_cast<QFileDialog&>(d);
    if (check) check(fd);
    fd.selectFile(name);
    d.accept();
  });
}

// Returns the first button whose text matches exactly, mnemonic ampersand included. Returns null
// if no button matches.
QAbstractButton* buttonWithText(QDialog& d, const QString& text) {
  for (auto* b : d.findChildren<QAbstractButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

}  // namespace

// Every test shares dir and the files a.txt, b.qyp and c.txt in it. No test creates or deletes
// files there, so the existence checks stay the same from test to test.
class CommonDlgTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir;

  QString file(const QString& name) const { return dir.filePath(name); }

 private slots:
  // If dir is not valid, the run stops here, before any file is touched.
  void initTestCase() {
    QVERIFY(dir.isValid());
    for (const char* name : {"a.txt", "b.qyp", "c.txt"}) touch(file(QString::fromLatin1(name)));
  }
  // The pending check comes before clear. Otherwise a handler for a dialog that never appeared
  // would be wiped away silently.
  void cleanup() {
    QCOMPARE(ModalSeam::pending(), 0);  // every dialog a test expected came
    ModalSeam::clear();
  }

  void filtersAreStoredWithZerosAndOfferedAsNameFilters_data() {
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("offered");
    // A description is kept as written, and its patterns are appended in parentheses. So "A (*.a)"
    // with "*.a" is offered as "A (*.a) (*.a)".
    QTest::newRow("two pairs") << "A (*.a)|*.a|B (*.b)|*.b" << withZeros({"A (*.a)", "*.a", "B (*.b)", "*.b"})
                               << QStringList{"A (*.a) (*.a)", "B (*.b) (*.b)"};
    // The empty part after the final bar is dropped, so only one pair is stored.
    QTest::newRow("final bar") << "X|*.x|" << withZeros({"X", "*.x"}) << QStringList{"X (*.x)"};
    // Semicolons between patterns become spaces, "*.*" becomes "*", and the trailing space of the
    // second description is not doubled.
    QTest::newRow("several patterns, every file")
        << "すべてのﾃﾞｰﾀﾍﾞｰｽ|*.mdb;*.XLS|すべてのﾌｧｲﾙ |*.*"
        << withZeros({"すべてのﾃﾞｰﾀﾍﾞｰｽ", "*.mdb;*.XLS", "すべてのﾌｧｲﾙ ", "*.*"})
        << QStringList{"すべてのﾃﾞｰﾀﾍﾞｰｽ (*.mdb *.XLS)", "すべてのﾌｧｲﾙ (*)"};
  }
  void filtersAreStoredWithZerosAndOfferedAsNameFilters() {
    QFETCH(QString, written);
    QFETCH(QString, stored);
    QFETCH(QStringList, offered);
    QCOMPARE(cCommonDlg::StoredFilter(written), stored);
    cCommonDlg dlg;
    dlg.setFilter(written);
    QCOMPARE(dlg.Filter(), stored);
    QCOMPARE(cCommonDlg::nameFilters(dlg.Filter()), offered);
  }

  void aNewInstanceHasTheDefaults() {
    cCommonDlg dlg;
    // With nothing set, the filter is a single pair that matches every file. FileTitle starts as
    // 254 spaces.
    QCOMPARE(dlg.Filter(), withZeros({"All Files (*.*)", "*.*"}));
    QCOMPARE(dlg.DialogTitle, QStringLiteral("Open File"));
    QCOMPARE(dlg.FileTitle, QString(254, u' '));
    QCOMPARE(dlg.InitDir, QDir::currentPath());
    QCOMPARE(dlg.MaxFileSize, 255);
    QVERIFY(!dlg.CancelError && !dlg.CancelButton);

    QWidget owner;
    QFont f(QStringLiteral("Sans"), 13);
    f.setItalic(true);
    f.setUnderline(true);
    owner.setFont(f);
    // setForm copies the owner's font into the Font fields: size 13 with italic and underline.
    // Bold and strikethrough stay off because the owner's font has neither.
    dlg.setForm(&owner);
    QCOMPARE(dlg.FontSize, 13.0);
    QVERIFY(dlg.FontItalic && dlg.FontUnderline && !dlg.FontBold && !dlg.FontStrikethru);
  }

  void openChoosesAFile() {
    cCommonDlg dlg;
    dlg.DialogTitle = QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽの指定");
    dlg.setFilter(QStringLiteral("ﾃｷｽﾄ (*.txt)|*.txt|Quillory (*.qyp)|*.qyp"));
    // FilterIndex counts from 1, so 2 selects the Quillory pair.
    dlg.FilterIndex = 2;
    dlg.InitDir = dir.path();
    dlg.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_LONGNAMES;
    chooseFile(QStringLiteral("b.qyp"), [&](QFileDialog& fd) {
      QCOMPARE(fd.windowTitle(), QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽの指定"));
      QCOMPARE(fd.directory().absolutePath(), QDir(dir.path()).absolutePath());
      QCOMPARE(fd.selectedNameFilter(), QStringLiteral("Quillory (*.qyp)"));  // as shown
      QCOMPARE(fd.fileMode(), QFileDialog::ExistingFile);
    });
    // setAction(1) brings up the file dialog in ExistingFile mode, as the check confirms. Action
    // reads back 1 afterwards.
    dlg.setAction(1);
    QCOMPARE(dlg.Action(), qint16(1));
    QCOMPARE(dlg.FileName, file(QStringLiteral("b.qyp")));
    QCOMPARE(dlg.FileTitle, QStringLiteral("b.qyp"));
    QCOMPARE(dlg.FilterIndex, qint16(2));
    QVERIFY(!dlg.CancelButton);
  }

  void aNameWithAFolderStartsInThatFolder() {
    cCommonDlg dlg;
    dlg.InitDir = QDir::rootPath();
    // FileName includes a folder, and that folder wins over InitDir as the starting directory.
    dlg.FileName = file(QStringLiteral("c.txt"));
    chooseFile(QStringLiteral("a.txt"), [&](QFileDialog& fd) {
      QCOMPARE(fd.directory().absolutePath(), QDir(dir.path()).absolutePath());
    });
    dlg.ShowOpen();
    QCOMPARE(dlg.FileName, file(QStringLiteral("a.txt")));
  }

  void severalFilesComeAsTheFolderAndNamesBetweenZeros() {
    cCommonDlg dlg;
    dlg.InitDir = dir.path();
    dlg.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST;
    chooseFile(QStringLiteral("\"a.txt\" \"c.txt\""));
    dlg.ShowOpen();
    // For several files, the folder comes first and then each name, all joined by zeros, with no
    // zero after the last name.
    QCOMPARE(dlg.FileName, QStringList({QDir(dir.path()).absolutePath(), "a.txt", "c.txt"}).join(z));
  }

  void cancellingAFileDialog_data() {
    QTest::addColumn<bool>("cancelError");
    QTest::addColumn<bool>("cancelButton");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("CancelError set") << true << true << QString();
    QTest::newRow("CancelError not set") << false << false << QStringLiteral("前の名前.txt");
  }
  void cancellingAFileDialog() {
    QFETCH(bool, cancelError);
    QFETCH(bool, cancelButton);
    QFETCH(QString, fileName);
    // Open and save are expected to treat a cancel the same way.
    for (const bool save : {false, true}) {
      cCommonDlg dlg;
      dlg.CancelError = cancelError;
      dlg.FileName = QStringLiteral("前の名前.txt");
      dlg.InitDir = dir.path();
      ModalSeam::push([](QDialog& d) { d.reject(); });
      save ? dlg.ShowSave() : dlg.ShowOpen();
      // CancelButton is set only when CancelError is set. In that case FileName is cleared;
      // otherwise the earlier name stays.
      QCOMPARE(dlg.CancelButton, cancelButton);
      QCOMPARE(dlg.FileName, fileName);
    }
  }

  void savingAsksBeforeReplacingWhenTold() {
    cCommonDlg dlg;
    dlg.DialogTitle = QStringLiteral("名前を付けて保存");
    dlg.InitDir = dir.path();
    dlg.DefaultExt = QStringLiteral("txt");
    dlg.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    chooseFile(QStringLiteral("a.txt"));
    // Handlers are used in push order: file dialog, replace question, file dialog. Answering No to
    // the question brings the file dialog back.
    ModalSeam::push([](QDialog& d) {
      QVERIFY(d.findChild<QLabel*>() != nullptr);
      QAbstractButton* no = buttonWithText(d, QStringLiteral("いいえ(&N)"));
      QVERIFY(no);
      no->click();
    });
    chooseFile(QStringLiteral("新しい"));  // the default extension is added
    dlg.ShowSave();
    QCOMPARE(dlg.FileName, file(QStringLiteral("新しい.txt")));
    QCOMPARE(dlg.FileTitle, QStringLiteral("新しい.txt"));
    // All three dialogs carry the caller's title: the two file dialogs and the question between
    // them.
    QCOMPARE(ModalSeam::shownTitles().count(QStringLiteral("名前を付けて保存")), 3);

    // Without the flag an existing file is taken as it is.
    cCommonDlg quiet;
    quiet.InitDir = dir.path();
    // No question handler is pushed here. If a question appeared, it would consume a handler that
    // is not there.
    chooseFile(QStringLiteral("a.txt"));
    quiet.ShowSave();
    QCOMPARE(quiet.FileName, file(QStringLiteral("a.txt")));
  }

  // The question about replacing is about the file the name will have.
  void theChosenTypesExtensionIsAddedBeforeAskingAboutReplacing_data() {
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("final");
    QTest::addColumn<bool>("asked");
    QTest::newRow("a layout that exists") << 2 << "b" << "b.qyp" << true;
    QTest::newRow("a new text") << 1 << "新しい" << "新しい.txt" << false;
    // With the every-file pattern, DefaultExt supplies ".txt", so "c" becomes the existing c.txt
    // and the question is asked.
    QTest::newRow("every file: the default extension") << 3 << "c" << "c.txt" << true;
    // A typed extension stays even though the chosen filter is for .qyp files.
    QTest::newRow("an extension typed is kept") << 2 << "a.txt" << "a.txt" << true;
  }
  void theChosenTypesExtensionIsAddedBeforeAskingAboutReplacing() {
    QFETCH(int, filter);
    QFETCH(QString, typed);
    QFETCH(QString, final);
    QFETCH(bool, asked);
    cCommonDlg dlg;
    dlg.DialogTitle = QStringLiteral("保存");
    dlg.InitDir = dir.path();
    dlg.setFilter(QStringLiteral("Text (*.txt)|*.txt|Quillory (*.qyp)|*.qyp|All|*.*"));
    dlg.DefaultExt = QStringLiteral("txt");
    dlg.Flags = OFN_OVERWRITEPROMPT;
    // The row's filter is 1-based, and nameFilters() is 0-based.
    chooseFile(typed, [filter](QFileDialog& fd) { fd.selectNameFilter(fd.nameFilters().at(filter - 1)); });
    QString question;
    if (asked)
      ModalSeam::push([&](QDialog& d) {
        for (QLabel* label : d.findChildren<QLabel*>()) question += label->text();
        buttonWithText(d, QStringLiteral("はい(&Y)"))->click();
      });
    dlg.ShowSave();
    QCOMPARE(dlg.FileName, file(final));
    QCOMPARE(dlg.FilterIndex, qint16(filter));
    // One title is the file dialog; the second, when present, is the replace question.
    QCOMPARE(ModalSeam::shownTitles().size(), asked ? 2 : 1);
    if (asked) QVERIFY2(question.contains(file(final)), qPrintable(question));
  }

  void customColoursSurviveBetweenDialogsOfOneInstance() {
    const QColor white(255, 255, 255);
    cCommonDlg first;
    // Custom colours are kept per instance and start at zero until a dialog has run.
    QCOMPARE(first.customColors()[0], 0);  // untouched before the first dialog
    ModalSeam::push([&](QDialog& d) {
      QCOMPARE(QColorDialog::customColor(0), white);
      QColorDialog::setCustomColor(0, QColor(10, 20, 30));  // the user adds a colour
      dynamic_cast<QColorDialog&>(d).setCurrentColor(QColor(1, 2, 3));
      d.accept();
    });
    first.setAction(3);
    // Colours come back with red in the low byte: (1, 2, 3) gives 0x030201, and (10, 20, 30) gives
    // 0x1E140A.
    QCOMPARE(first.Color, 0x030201);
    QCOMPARE(first.customColors()[0], 0x1E140A);
    QVERIFY(!first.CancelButton);

    // Another instance starts from white, and its cancel keeps nothing.
    cCommonDlg other;
    // 0x0000FF has red in the low byte, so the dialog opens on pure red.
    other.Color = 0x0000FF;
    ModalSeam::push([&](QDialog& d) {
      QCOMPARE(dynamic_cast<QColorDialog&>(d).currentColor(), QColor(255, 0, 0));
      // The first instance's custom colour is not visible here. Each instance sets the dialog's
      // custom colours from its own set, and a new set shows as white.
      for (int i = 0; i < 16; ++i) QCOMPARE(QColorDialog::customColor(i), white);
      d.reject();
    });
    other.ShowColor();
    QVERIFY(other.CancelButton);
    QCOMPARE(other.Color, 0x0000FF);

    // After the other instance's cancel, the first instance's stored colour is loaded again. Slot
    // 1, which was never changed, is still white.
    ModalSeam::push([&](QDialog& d) {
      QCOMPARE(QColorDialog::customColor(0), QColor(10, 20, 30));
      QCOMPARE(QColorDialog::customColor(1), white);
      d.reject();
    });
    first.ShowColor();
    QVERIFY(first.CancelButton);
  }

  void fontDialogGivesTheChosenFont() {
    // A family the dialog can offer in bold.
    QString family;
    // Uses the first installed family that offers a Bold style, so the bold choice below can take
    // effect.
    for (const QString& f : QFontDatabase::families())
      if (QFontDatabase::styles(f).contains(QStringLiteral("Bold"))) {
        family = f;
        break;
      }
    if (family.isEmpty()) QSKIP("no font with a bold style is installed");
    cCommonDlg dlg;
    dlg.FontName = family;
    dlg.FontSize = 9;
    dlg.FontUnderline = true;
    ModalSeam::push([&](QDialog& d) {
      auto& fd = dynamic_cast<QFontDialog&>(d);
      QVERIFY(fd.currentFont().underline());
      QCOMPARE(fd.currentFont().family(), family);
      QFont f(family);
      // A fractional size chosen in the dialog comes back as 20.
      f.setPointSizeF(20.4);
      f.setBold(true);
      f.setStrikeOut(true);
      fd.setCurrentFont(f);
      d.accept();
    });
    dlg.ShowFont();
    QVERIFY(!dlg.CancelButton);
    QVERIFY(dlg.FontBold && dlg.FontStrikethru && !dlg.FontUnderline && !dlg.FontItalic);
    QCOMPARE(dlg.FontSize, 20.0);
    QCOMPARE(dlg.FontName, family);

    // Limits bound the answer when they are asked for.
    dlg.Flags = CF_LIMITSIZE;
    // The current font is still 20 points, so accepting it unchanged gives the Max of 12.
    dlg.Min = 8;
    dlg.Max = 12;
    ModalSeam::push([](QDialog& d) { d.accept(); });
    dlg.ShowFont();
    QCOMPARE(dlg.FontSize, 12.0);
  }

  void cancellingTheFontDialogClearsTheFont() {
    cCommonDlg dlg;
    dlg.FontName = QStringLiteral("Sans");
    dlg.FontSize = 11;
    dlg.FontBold = dlg.FontItalic = dlg.FontUnderline = dlg.FontStrikethru = true;
    dlg.Color = 0x123456;
    ModalSeam::push([](QDialog& d) { d.reject(); });
    // setAction(4) is the font dialog. Cancelling it empties every font field and also sets Color
    // to 0.
    dlg.setAction(4);
    QVERIFY(dlg.CancelButton);
    QVERIFY(!dlg.FontBold && !dlg.FontItalic && !dlg.FontUnderline && !dlg.FontStrikethru);
    QVERIFY(dlg.FontName.isEmpty());
    QCOMPARE(dlg.FontSize, 0.0);
    QCOMPARE(dlg.Color, 0);
  }

  void printerDialogGivesRangeAndCopies() {
    cCommonDlg dlg;
    dlg.Min = 1;
    dlg.Max = 9;
    dlg.FromPage = 2;
    dlg.ToPage = 4;
    dlg.Copies = 3;
    // PD_NOSELECTION removes the selection option, which the handler checks. PD_PAGENUMS
    // preselects the page range 2 to 4.
    dlg.Flags = PD_PAGENUMS | PD_NOSELECTION;
    ModalSeam::push([](QDialog& d) {
      auto& pd = dynamic_cast<QPrintDialog&>(d);
      QCOMPARE(pd.fromPage(), 2);
      QCOMPARE(pd.toPage(), 4);
      QVERIFY(!pd.testOption(QAbstractPrintDialog::PrintSelection));
      pd.accept();
    });
    dlg.ShowPrinter();
    QVERIFY(!dlg.CancelButton);
    // Accepting gives a device context. The range, limits and copies come back unchanged.
    QVERIFY(dlg.hDC);
    QCOMPARE(dlg.FromPage, qint16(2));
    QCOMPARE(dlg.ToPage, qint16(4));
    QCOMPARE(dlg.Min, qint16(1));
    QCOMPARE(dlg.Max, qint16(9));
    QCOMPARE(dlg.Copies, qint16(3));
    QVERIFY(dlg.Flags & PD_PAGENUMS);

    // Without CancelError, a cancel would leave CancelButton as it was. With it set, the reject is
    // reported.
    dlg.CancelError = true;
    ModalSeam::push([](QDialog& d) { d.reject(); });
    dlg.ShowPrinter();
    QVERIFY(dlg.CancelButton);
  }

  void folderBrowserTakesFoldersOfThreeCharactersOrMore() {
    const QString folder = QDir(dir.path()).absolutePath();
    FolderDialog browser;
    browser.setInitialFolder(folder);
    browser.setPrompt(QStringLiteral("ｽｷｬﾝするﾌｫﾙﾀﾞを指定してください :"));
    browser.setCaption(QStringLiteral("ﾌｫﾙﾀﾞ"));
    ModalSeam::push([&](QDialog& d) {
      QCOMPARE(d.windowTitle(), QStringLiteral("ﾌｫﾙﾀﾞ"));
      QCOMPARE(d.findChild<QLabel*>(QStringLiteral("prompt"))->text(), QStringLiteral("ｽｷｬﾝするﾌｫﾙﾀﾞを指定してください :"));
      auto* status = d.findChild<QLabel*>(QStringLiteral("status"));
      // The status label shows the folder currently selected in the tree, starting with the
      // initial folder.
      QCOMPARE(status->text(), folder);
      auto* ok = d.findChild<QDialogButtonBox*>()->buttons().value(0);
      QVERIFY(ok->isEnabled());
      // The root is shorter than three characters: it cannot be taken.
      auto* tree = d.findChild<QTreeView*>(QStringLiteral("folders"));
      auto* model = qobject_cast<QFileSystemModel*>(tree->model());
      // Selecting the root updates the status label but disables OK. Selecting the temporary
      // folder enables OK again.
      tree->setCurrentIndex(model->index(QDir::rootPath()));
      QCOMPARE(status->text(), QDir::rootPath());
      QVERIFY(!ok->isEnabled());
      tree->setCurrentIndex(model->index(folder));
      QVERIFY(ok->isEnabled());
      ok->click();
    });
    QVERIFY(browser.show());
    QCOMPARE(browser.folder(), folder);

    FolderDialog cancelled;
    // With no caption set, the browser uses its default title.
    ModalSeam::push([](QDialog& d) {
      QCOMPARE(d.windowTitle(), QStringLiteral("フォルダの参照"));
      d.reject();
    });
    // A rejected browser reports false and gives an empty folder.
    QVERIFY(!cancelled.show());
    QVERIFY(cancelled.folder().isEmpty());
  }
};

QY_UI_TEST(CommonDlgTest)
#include "CommonDlgTest.moc"
