// Printing the card pane's sheet: the print dialog, the pages it asks for,
// drawn one after another with a window to stop them, and for card sheets
// the print history of the records printed. A card sheet prints its records
// as labels, the form sheet one record a page.
#include "engine/Database.h"
#include "engine/EngineError.h"
#include "engine/Recordset.h"
#include "model/DocumentModel.h"
#include "model/Settings.h"
#include "model/Units.h"
#include "render/CardPagePrint.h"
#include "render/FormPagePrint.h"
#include "ui/controls/cCommonDlg.h"
#include "ui/document/ProgramPrinter.h"
#include "ui/document/cPageSetupDlg.h"
#include "ui/document/dlgFilePrnPrev.h"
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

}  // namespace

void frmMain::xMnuFilePrn() {
  DocumentModel& model = m_doc->model();
  const int id = model.FrmToID(m_currentCardTab);
  const bool form = model.kindOf(id) == sheetkind::kForm;
  // Only the card pane's sheets are printed.
  if (id <= 0 || (!form && model.kindOf(id) != sheetkind::kCard)) return;
  QPrinter* printer = ProgramPrinter::instance().printer();
  PrintTarget target;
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
  QPainter painter;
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
    const PrinterCalibration calibration =
        target.toPdf() ? PrinterCalibration{} : readCalibration(m_frame.persisted(), target.deviceName());
    if (!target.begin(painter, paper, calibration)) {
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
      if (page > first && !target.newPage()) {
        // The printer (or the disk) gave up: nothing of the job counts.
        const QString error = target.errorText();
        target.abort(painter);
        setHourglass(false);
        qy::ShowMessage(54, Value(error));
        return;
      }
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
    // A record that cannot be read stops the job: its pages are dropped.
    target.abort(painter);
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
      // The window's records as they are now: entering the job in the
      // history may have reopened them on the working copy.
      const std::shared_ptr<Recordset> marking = (m_records && m_records->isOpen() ? m_records : rs)->clone();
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

void frmMain::xMnuFilePrnPrev() {
  CommitEdit(false);
  DocumentModel& model = m_doc->model();
  const int id = model.FrmToID(m_currentCardTab);
  const bool form = model.kindOf(id) == sheetkind::kForm;
  if (id <= 0 || (!form && model.kindOf(id) != sheetkind::kCard)) return;
  const std::shared_ptr<Recordset> rs = m_records;
  // Without a current record there is nothing to start from.
  if (!rs || !rs->isOpen() || rs->isBOF() || rs->isEOF()) return;
  Hourglass busy;
  qint64 start = 1;
  std::shared_ptr<Recordset> copy;
  try {
    copy = rs->clone();
    if (form) {
      bool ok = false;
      start = recordNumberText().toLongLong(&ok);
      if (!ok) start = 1;
    } else if (rs->editMode() != EditMode::Add) {
      copy->setBookmark(rs->bookmark());
      start = copy->absolutePosition() / std::max<qint64>(labelLayout(store(), id).perPage(), 1) + 1;
    }
  } catch (const EngineError& e) {
    setHourglass(false);
    qy::ShowMessage(54, Value(e.messageText()));
    return;
  }
  ProgramPrinter& printer = ProgramPrinter::instance();
  // The preview shows the paper as meant, without the printer's correction.
  const PaperGeometry paper = printer.paper(PrinterCalibration{});
  auto* preview = new dlgFilePrnPrev(this, id, store(), model.fields(), copy, paper,
                                     quint32(m_frame.setting(setting::kAnchorColor).toInt()),
                                     m_frame.setting(setting::kCardMargin).toInt());
  // The preview goes with the window it shows.
  connect(this, &QObject::destroyed, preview, &dlgFilePrnPrev::documentGone);
  preview->start(start);
}

void frmMain::mnuFilePageSetup() {
  DocumentModel& model = m_doc->model();
  const int id = model.FrmToID(m_currentCardTab);
  cPageSetupDlg dialog;
  dialog.hWnd = frameWindow();
  dialog.Flags = 18;
  dialog.settings = &m_frame.persisted();
  // The sheet's margins in millimetres: a form's from its margins, a card
  // sheet's from the first card's print position and its right and bottom
  // margins.
  const auto mm = [](const Value& list, int i) { return float(list.isArray() ? list.at(i).toDouble() / twipsPerUnit(unit::kMillimetre) : 0); };
  if (model.kindOf(id) == sheetkind::kForm) {
    const Value margins = store().Init(prop::kMargins, kFormSheetId);
    dialog.MarginLeft = mm(margins, 0);
    dialog.MarginTop = mm(margins, 1);
    dialog.MarginRight = mm(margins, 2);
    dialog.MarginBottom = mm(margins, 3);
  } else if (model.kindOf(id) == sheetkind::kCard) {
    const Value margins = store().Init(cardprop::kPrintPosition, id);
    dialog.MarginLeft = mm(margins, 1);
    dialog.MarginTop = mm(margins, 2);
    dialog.MarginRight = mm(margins, 3);
    dialog.MarginBottom = mm(margins, 4);
  }
  // The margins are shown, not taken back.
  dialog.Show();
}

}  // namespace qy
