// Printing the card pane's sheet: the print dialog, the pages it asks for,
// drawn one after another with a window to stop them, and for card sheets
// the print history of the records printed. A card sheet prints its records
// as labels, the form sheet one record a page.
#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/Recordset.h"
#include "model/DocumentModel.h"
#include "model/Settings.h"
#include "render/CardPagePrint.h"
#include "render/FormPagePrint.h"
#include "ui/controls/cCommonDlg.h"
#include "ui/document/RecordEditor.h"
#include "ui/document/dlgFilePrn.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"
#include "ui/shell/frmMDI.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

namespace qy {

namespace {

QString t(const char16_t* s) { return QString::fromUtf16(s); }

const QString kPrintCheck = QStringLiteral("PrintCheck");

// What the print dialog keeps between uses for the life of the program.
struct KeptChoices {
  qint16 mode = 1;
  qint32 from = 0, to = 0;
  bool check = true;
};
KeptChoices& kept() {
  static KeptChoices k;
  return k;
}

// The program's current printer: the system's default one, as page setup
// leaves it.
QPrinter* programPrinter() {
  static std::unique_ptr<QPrinter> printer;
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) return nullptr;
  if (!printer) printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  return printer.get();
}

// The printer as it was before the dialog, put back after a finished job.
struct RememberedPrinter {
  QString name;
  QPageSize paper;
  QPrinter::PaperSource bin = QPrinter::Auto;
  QPageLayout::Orientation orientation = QPageLayout::Portrait;

  explicit RememberedPrinter(QPrinter* p) {
    if (!p) return;
    name = p->printerName();
    paper = p->pageLayout().pageSize();
    bin = p->paperSource();
    orientation = p->pageLayout().orientation();
  }
  void restore(QPrinter* p) const {
    if (!p || name.isEmpty()) return;
    if (p->printerName().compare(name, Qt::CaseInsensitive) != 0) p->setPrinterName(name);
    p->setPageSize(paper);
    p->setPaperSource(bin);
    p->setPageOrientation(orientation);
  }
};

// Where the pages go: the system printer, or a PDF file written whole or not
// at all when the system has no printer.
class PrintTarget {
 public:
  explicit PrintTarget(QPrinter* printer) : m_printer(printer) {}
  bool toPdf() const { return !m_printer; }
  QString deviceName() const { return m_printer ? m_printer->printerName() : t(u"PDF ﾌｧｲﾙ"); }
  QString port() const { return m_printer ? m_printer->printerName() : QStringLiteral("FILE:"); }

  // The PDF's name asked for; false when the user cancelled.
  bool chooseFile(const QString& suggestion) {
    if (m_printer) return true;
    cCommonDlg dialog;
    dialog.setForm(frameWindow());
    dialog.DialogTitle = t(u"PDF ﾌｧｲﾙへ印刷");
    dialog.setFilter(t(u"PDF ﾌｧｲﾙ (*.pdf)|*.pdf"));
    dialog.DefaultExt = QStringLiteral("pdf");
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_LONGNAMES;
    dialog.FileName = suggestion;
    dialog.ShowSave();
    if (dialog.CancelButton || dialog.FileName.isEmpty()) return false;
    m_fileName = dialog.FileName;
    return true;
  }

  // Opens the document and the painter on its first page.
  bool begin(QPainter& painter, PaperGeometry& paper, const Value& printerOrg) {
    if (m_printer) {
      const QPageLayout layout = m_printer->pageLayout();
      paper.paper = layout.fullRect(QPageLayout::Inch).size() * 1440;
      paper.printable = layout.paintRect(QPageLayout::Inch).size() * 1440;
      paper.printerOrigin = QPointF(printerOrg.isArray() ? printerOrg.at(1).toDouble() : 0,
                                    printerOrg.isArray() ? printerOrg.at(2).toDouble() : 0);
      return painter.begin(m_printer);
    }
    m_file = std::make_unique<QSaveFile>(m_fileName);
    if (!m_file->open(QIODevice::WriteOnly)) return false;
    m_pdf = std::make_unique<QPdfWriter>(m_file.get());
    m_pdf->setCreator(QStringLiteral("Quillory"));
    m_pdf->setPageSize(QPageSize(QPageSize::A4));
    m_pdf->setPageMargins(QMarginsF());
    // A PDF page is printable to its edges.
    paper.paper = paper.printable = QPageSize(QPageSize::A4).size(QPageSize::Inch) * 1440;
    paper.printerOrigin = QPointF();
    return painter.begin(m_pdf.get());
  }
  void newPage() { m_printer ? (void)m_printer->newPage() : (void)m_pdf->newPage(); }
  bool end(QPainter& painter) {
    if (!painter.end()) return false;
    return m_printer || m_file->commit();
  }
  void abort(QPainter& painter) {
    if (m_printer) m_printer->abort();
    painter.end();
    if (m_file) m_file->cancelWriting();
  }
  QString errorText() const { return m_file ? m_fileName + QStringLiteral(": ") + m_file->errorString() : QString(); }

 private:
  QPrinter* m_printer;
  QString m_fileName;
  std::unique_ptr<QSaveFile> m_file;
  std::unique_ptr<QPdfWriter> m_pdf;
};

}  // namespace

void frmMain::xMnuFilePrn() {
  DocumentModel& model = m_doc->model();
  const int id = model.FrmToID(m_currentCardTab);
  const bool form = model.kindOf(id) == sheetkind::kForm;
  // Only the card pane's sheets are printed.
  if (id <= 0 || (!form && model.kindOf(id) != sheetkind::kCard)) return;
  QPrinter* printer = programPrinter();
  PrintTarget target(printer);
  const RememberedPrinter remembered(printer);

  dlgFilePrn dialog;
  {
    Hourglass busy;
    // Form sheets have no print history and no label options.
    QStringList checkFields;
    try {
      if (!form)
        for (const FieldDef& f : m_doc->database()->tableDef(m_doc->mainTable()).fields)
          if (f.properties.value(kPrintCheck).toBool()) checkFields << f.name;
    } catch (const EngineError&) {
      // A table that cannot be read has no print history to keep.
    }
    const LabelLayout layout = form ? LabelLayout{} : labelLayout(store(), id);
    dialog.PrintName = store().Init(prop::kName, model.TblToID(m_currentTableTab)).toText() + t(u" 上の ") +
                       store().Init(prop::kName, id).toText();
    dialog.fCheckEnabled = !checkFields.isEmpty();
    dialog.CheckFields = checkFields;
    dialog.fLabelEnabled = layout.perPage() > 1;
    dialog.LabelIndex = 1;
    dialog.Copies = 1;
    dialog.Mode = kept().mode;
    dialog.FromPage = kept().from;
    dialog.ToPage = kept().to;
    dialog.fCheck = kept().check;
    dialog.xForm = this;
    dialog.store = &store();
    dialog.sheetId = id;
    dialog.setPrinter(target.deviceName(), target.port());
    dialog.load();
  }
  if (FormShow(dialog, 1) != QDialog::Accepted || dialog.xCmd != 1) return;
  kept() = {dialog.Mode, dialog.FromPage, dialog.ToPage, dialog.fCheck};
  const std::shared_ptr<Recordset> rs = m_records;
  if (!rs || !rs->isOpen()) return;

  std::shared_ptr<Recordset> drawing;
  std::vector<QByteArray> printed;  // the bookmarks of the records on the pages
  bool finished = false;
  try {
    Hourglass busy;
    drawing = rs->clone();
    const CardRecords records = recordsetRecords(*drawing, model.fields());
    const FormRecords formRecords = recordsetFormRecords(*drawing);
    const LabelLayout layout = form ? LabelLayout{} : labelLayout(store(), id);
    const qint64 perPage = form ? 1 : std::max<qint64>(layout.perPage(), 1);
    const qint64 count = records.count();
    const qint64 pages = form ? count : labelPageCount(count, layout);

    // The pages asked for; nothing at all when the records cannot be
    // positioned there (no records, a first page beyond them).
    qint64 first = 1, last = pages;
    CardPageRequest copies;
    const int mode = dialog.Mode;
    if (mode == 0 || mode == 2) {
      if (mode == 2) {
        first = std::max<qint32>(dialog.FromPage, 1);
        // A last page before the first never comes: printing goes on to the end.
        if (dialog.ToPage >= first && dialog.ToPage < pages) last = dialog.ToPage;
      }
    } else if (mode == 1) {
      bool ok = false;
      qint64 n = recordNumberText().toLongLong(&ok);
      if (!ok || n < 1) n = 1;
      first = last = (n - 1) / perPage + 1;
    } else {
      // A record being added has no bookmark yet: there is no card to copy.
      if (rs->isBOF() || rs->isEOF() || rs->editMode() == EditMode::Add) return;
      drawing->setBookmark(rs->bookmark());
      copies = {CardPageMode::Copies, 1, drawing->absolutePosition(), dialog.LabelIndex, std::max(dialog.Copies, 1)};
      first = last = 1;
    }
    if (mode != 3 && first > pages) return;
    if (mode == 3) {
      printed.push_back(rs->bookmark());
    } else {
      for (qint64 i = (first - 1) * perPage; i < std::min(last * perPage, count); ++i) printed.push_back(records.bookmark(i));
    }

    QString title = store().Init(5, kDocumentId).toText();
    if (title.isEmpty()) title = QFileInfo(store().Init(10, kDocumentId).toText()).fileName();
    {
      setHourglass(false);
      const bool chosen = target.chooseFile((title.isEmpty() ? t(u"無題") : QFileInfo(title).completeBaseName()) +
                                            QStringLiteral(".pdf"));
      setHourglass(true);
      if (!chosen) return;
    }
    PaperGeometry paper;
    QPainter painter;
    if (!target.begin(painter, paper, m_frame.setting(setting::kPrinterOrg))) {
      setHourglass(false);
      qy::ShowMessage(54, Value(target.errorText()));
      return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const UserTexts user = userTexts(store());
    std::unique_ptr<dlgSubNowPrn> progress;
    if (mode == 0 || mode == 2) {
      progress = std::make_unique<dlgSubNowPrn>(target.deviceName(), title);
      ShowCentered(*progress, 0);
    }
    for (qint64 page = first; page <= last; ++page) {
      if (progress) {
        // Pressing "ｷｬﾝｾﾙ" is seen before the next page is drawn.
        QApplication::processEvents();
        if (progress->xCmd == 2) {
          target.abort(painter);
          return;
        }
        progress->setPage(qint32(page));
      }
      if (page > first) target.newPage();
      if (form)
        FormPagePrint(FormPageRequest{FormPageMode::Print, page}, store(), model.fields(), formRecords,
                      quint32(m_frame.setting(setting::kAnchorColor).toInt()), paper, painter);
      else
        CardPagePrint(mode == 3 ? copies : CardPageRequest{CardPageMode::Print, page}, store(), id, records, user,
                      paper, painter);
    }
    if (!target.end(painter)) {
      setHourglass(false);
      qy::ShowMessage(54, Value(target.errorText()));
      return;
    }
    finished = true;
  } catch (const EngineError& e) {
    setHourglass(false);
    qy::ShowMessage(54, Value(e.messageText()));
    return;
  }
  if (!finished) return;
  notePrinted(id, printed);
  remembered.restore(printer);
  // The form is shown again as it was before the job.
  if (form) xTableNavi(NaviMode::Stay);

  // The history is kept only for a job that reached its end: a cancelled
  // job's pages never reached the paper.
  if (dialog.fCheck && dialog.fCheckEnabled && !printed.empty()) {
    Hourglass busy;
    const bool suppressed = m_editor->suppressValidate();
    m_editor->setSuppressValidate(true);
    try {
      const std::shared_ptr<Recordset> marking = rs->clone();
      for (const QByteArray& bookmark : printed) {
        marking->setBookmark(bookmark);
        marking->edit();
        for (const QString& name : dialog.CheckFields) marking->setValue(name, Value::boolean(true));
        marking->update();
      }
    } catch (const EngineError& e) {
      m_editor->setSuppressValidate(suppressed);
      setHourglass(false);
      qy::ShowMessage(54, Value(e.messageText()));
      return;
    }
    m_editor->setSuppressValidate(suppressed);
    xTableNavi(NaviMode::Stay);
  }
}

}  // namespace qy
