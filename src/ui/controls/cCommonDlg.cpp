#include "ui/controls/cCommonDlg.h"

#include "render/ColourResolve.h"
#include "ui/shell/Modal.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>

namespace qy {

namespace {

constexpr qint32 kWhite = 0xFFFFFF;

// Colours travel as stored colours; a system colour is shown as the
// desktop's current one.
QColor toQColor(qint32 value) { return resolvedColour(quint32(value)); }
qint32 fromQColor(const QColor& c) { return qint32(storedColour(c)); }

// Windows asks before a file is replaced; so do we, as a dialog of our own
// so that it goes through execModal like every other.
bool confirmOverwrite(QWidget* owner, const QString& title, const QString& path) {
  QMessageBox box(QMessageBox::Warning, title,
                  QStringLiteral("%1 は既に存在します。\n上書きしますか?").arg(QDir::toNativeSeparators(path)),
                  QMessageBox::NoButton, owner);
  QPushButton* yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
  box.setDefaultButton(no);
  execModal(box);
  return box.clickedButton() == yes;
}

// The extension a filter's first pattern names ("*.htm;*.html" names
// "htm"), or `otherwise` when it names none ("*.*").
QString filterExtension(const QString& stored, qsizetype index, const QString& otherwise) {
  const QString pattern = stored.split(QChar(0)).value(2 * index + 1).section(u';', 0, 0).trimmed();
  const QString extension = pattern.startsWith(QLatin1String("*.")) ? pattern.mid(2) : QString();
  const bool plain = !extension.isEmpty() && !extension.contains(u'*') && !extension.contains(u'?');
  return plain ? extension : otherwise;
}

}  // namespace

cCommonDlg::cCommonDlg() : InitDir(QDir::currentPath()) {
  setFilter(QStringLiteral("All Files (*.*)|*.*"));
}

cCommonDlg::~cCommonDlg() = default;

void cCommonDlg::setForm(QWidget* form) {
  m_form = form;
  if (!form) return;
  const QFont f = form->font();
  FontBold = f.bold();
  FontItalic = f.italic();
  FontName = f.family();
  FontSize = f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize() * 72.0 / form->logicalDpiY();
  FontStrikethru = f.strikeOut();
  FontUnderline = f.underline();
}

void cCommonDlg::setAction(qint16 action) {
  switch (action) {
    case 1:
      ShowOpen();
      break;
    case 2:
      ShowSave();
      break;
    case 3:
      ShowColor();
      break;
    case 4:
      ShowFont();
      break;
    case 5:
      ShowPrinter();
      break;
    default:
      m_action = action;
  }
}

void cCommonDlg::setFilter(const QString& filter) { m_filter = StoredFilter(filter); }

QString cCommonDlg::StoredFilter(const QString& written) {
  QString stored = written;
  stored.replace(u'|', QChar(0));
  if (!stored.endsWith(QChar(0))) stored += QChar(0);
  return stored;
}

QStringList cCommonDlg::nameFilters(const QString& stored) {
  const QStringList parts = stored.split(QChar(0));
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty() && parts[i + 1].isEmpty()) break;
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
      const QString pattern = p.trimmed();
      // "*.*" is every file, those without an extension too.
      patterns << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
    }
    // The patterns go in the last parentheses, where the dialog looks for
    // them; the description is shown as written.
    out << parts[i].trimmed() + QStringLiteral(" (") + patterns.join(u' ') + u')';
  }
  return out;
}

// ---------------------------------------------------------------------------
// Open and save

void cCommonDlg::ShowOpen() { showFile(false); }
void cCommonDlg::ShowSave() { showFile(true); }

void cCommonDlg::showFile(bool save) {
  m_action = save ? 2 : 1;
  ErrNumber = 0;
  const bool multiple = !save && (Flags & OFN_ALLOWMULTISELECT);
  QFileDialog dialog(m_form, DialogTitle);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Replacing is asked below, through execModal.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile
                     : multiple ? QFileDialog::ExistingFiles
                     : (Flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                   : QFileDialog::AnyFile);
  QString suffix = DefaultExt;
  while (suffix.startsWith(u'.')) suffix.remove(0, 1);
  // Saving, the extension follows the chosen type (below).
  if (!save) dialog.setDefaultSuffix(suffix);

  const QStringList filters = nameFilters(m_filter);
  dialog.setNameFilters(filters);
  if (!filters.isEmpty()) dialog.selectNameFilter(filters.value(std::max(0, FilterIndex - 1), filters.first()));
  // The index of the filter chosen; the dialog names it as it shows it,
  // without patterns.
  const auto chosenFilter = [&]() -> qsizetype {
    const QString selected = dialog.selectedNameFilter();
    static const QRegularExpression patterns(QStringLiteral("\\s*\\([^()]*\\)$"));
    for (qsizetype i = 0; i < filters.size(); ++i)
      if (filters[i] == selected || QString(filters[i]).remove(patterns) == selected) return i;
    return -1;
  };

  // A name with a folder starts there; a bare name starts in InitDir.
  const QString initial = MaxFileSize > 0 ? FileName.left(MaxFileSize - 1) : FileName;
  const QFileInfo given(initial);
  const bool hasFolder = initial.contains(u'/') || initial.contains(QDir::separator());
  dialog.setDirectory(hasFolder ? given.absolutePath() : (InitDir.isEmpty() ? QDir::currentPath() : InitDir));
  if (!initial.isEmpty()) dialog.selectFile(given.fileName());

  QStringList chosen;
  for (;;) {
    if (execModal(dialog) != QDialog::Accepted) {
      if (CancelError) {
        CancelButton = true;
        FileName.clear();
      }
      return;
    }
    chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return;
    // As Windows does with a default extension: a name typed without one
    // takes the chosen type's (the default one under a type of every
    // file), before the question about replacing, so that the question is
    // about the file that will be written.
    if (save && !suffix.isEmpty() && QFileInfo(chosen.first()).suffix().isEmpty())
      chosen.first() += u'.' + filterExtension(m_filter, chosenFilter(), suffix);
    if (save && (Flags & OFN_OVERWRITEPROMPT) && QFileInfo::exists(chosen.first()) &&
        !confirmOverwrite(&dialog, DialogTitle, chosen.first()))
      continue;  // back to the dialog, as Windows does
    break;
  }

  CancelButton = false;
  if (chosen.size() > 1) {
    // Several files: the folder, then each name, with a zero between them.
    QStringList names;
    for (const QString& f : chosen) names << QFileInfo(f).fileName();
    FileName = QDir::toNativeSeparators(QFileInfo(chosen.first()).absolutePath()) + QChar(0) + names.join(QChar(0));
  } else {
    FileName = QDir::toNativeSeparators(chosen.first());
  }
  FileTitle = QFileInfo(chosen.first()).fileName().trimmed();
  if (const qsizetype i = chosenFilter(); i >= 0) FilterIndex = qint16(i + 1);
}

// ---------------------------------------------------------------------------
// Colour

std::optional<quint32> askColour(QWidget* owner, quint32 current) {
  cCommonDlg dialog;
  dialog.setForm(owner);
  dialog.Color = qint32(ColourResolve(current, owner ? owner->palette() : QApplication::palette()) & 0xFFFFFF);
  dialog.ShowColor();
  if (dialog.CancelButton) return std::nullopt;
  return quint32(dialog.Color);
}

void cCommonDlg::ShowColor() {
  m_action = 3;
  ErrNumber = 0;
  if (!m_customColorsUsed) {
    m_customColors.fill(kWhite);
    m_customColorsUsed = true;
  }
  // Qt keeps one set of custom colours for the whole program; each
  // instance brings its own and takes them back after OK.
  const int count = std::min<int>(QColorDialog::customCount(), int(m_customColors.size()));
  for (int i = 0; i < count; ++i) QColorDialog::setCustomColor(i, toQColor(m_customColors[size_t(i)]));
  QColorDialog dialog(toQColor(Color), m_form);
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  if (execModal(dialog) != QDialog::Accepted) {
    CancelButton = true;
    return;
  }
  CancelButton = false;
  Color = fromQColor(dialog.selectedColor());
  for (int i = 0; i < count; ++i) m_customColors[size_t(i)] = fromQColor(QColorDialog::customColor(i));
}

// ---------------------------------------------------------------------------
// Font

QFont cCommonDlg::fontOfProperties() const {
  QFont f = m_form ? m_form->font() : QApplication::font();
  if (!FontName.isEmpty()) f.setFamily(FontName);
  if (FontSize > 0) f.setPointSizeF(FontSize);
  f.setBold(FontBold);
  f.setItalic(FontItalic);
  f.setUnderline(FontUnderline);
  f.setStrikeOut(FontStrikethru);
  return f;
}

void cCommonDlg::ShowFont() {
  m_action = 4;
  ErrNumber = 0;
  QFontDialog dialog(fontOfProperties(), m_form);
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (execModal(dialog) != QDialog::Accepted) {
    CancelButton = true;
    FontBold = FontItalic = FontUnderline = FontStrikethru = false;
    FontName.clear();
    FontSize = 0;
    Color = 0;
    return;
  }
  CancelButton = false;
  const QFont f = dialog.selectedFont();
  FontBold = f.weight() >= QFont::Medium;
  FontItalic = f.italic();
  FontUnderline = f.underline();
  FontStrikethru = f.strikeOut();
  FontName = f.family();
  double size = qRound(f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize() * 72.0 / dialog.logicalDpiY());
  // Qt's dialog has no size limits of its own: the limits bound the answer.
  if ((Flags & CF_LIMITSIZE) && Max > 0 && Min <= Max) size = std::clamp<double>(size, Min, Max);
  FontSize = size;
}

// ---------------------------------------------------------------------------
// Printer

void cCommonDlg::ShowPrinter() {
  m_action = 5;
  ErrNumber = 0;
  if (!hDC) {
    if (!m_printer) m_printer = std::make_unique<QPrinter>();
    hDC = m_printer.get();
  }
  QPrintDialog dialog(hDC, m_form);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, !(Flags & PD_NOSELECTION));
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, !(Flags & PD_NOPAGENUMS));
  dialog.setOption(QAbstractPrintDialog::PrintCollateCopies);
  if (Max > 0 && Min <= Max) dialog.setMinMax(Min, Max);
  if (FromPage > 0 && ToPage >= FromPage) dialog.setFromTo(FromPage, ToPage);
  dialog.setPrintRange((Flags & PD_PAGENUMS)   ? QAbstractPrintDialog::PageRange
                       : (Flags & PD_SELECTION) ? QAbstractPrintDialog::Selection
                                                : QAbstractPrintDialog::AllPages);
  if (Copies > 0) hDC->setCopyCount(Copies);
  hDC->setCollateCopies(Flags & PD_COLLATE);
  if (execModal(dialog) != QDialog::Accepted) {
    if (CancelError) CancelButton = true;
    return;
  }
  CancelButton = false;
  Flags &= ~(PD_PAGENUMS | PD_SELECTION | PD_COLLATE);
  if (dialog.printRange() == QAbstractPrintDialog::PageRange) Flags |= PD_PAGENUMS;
  if (dialog.printRange() == QAbstractPrintDialog::Selection) Flags |= PD_SELECTION;
  if (hDC->collateCopies()) Flags |= PD_COLLATE;
  FromPage = qint16(dialog.fromPage());
  ToPage = qint16(dialog.toPage());
  Min = qint16(dialog.minPage());
  Max = qint16(dialog.maxPage());
  Copies = qint16(hDC->copyCount());
}

}  // namespace qy
