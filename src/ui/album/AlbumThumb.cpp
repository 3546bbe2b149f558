/*
 * Fills an album field's picture box from a file, one thumbnail operation per run call. The first
 * call of a run, with a non-zero id, fixes the field and reads the heading field and the two
 * extension lists from the store. Each operation then either decodes the picture, asks the viewer
 * helper for one, or takes the file's icon; it fits the picture to the box, sets the path and date
 * labels and marks the box changed. A call with id 0 ends the run, closing the viewer or the
 * progress windows. A call returns false when the progress window's cancel flag is set, when the
 * viewer cannot be started, or when it ends the run.
 */
#include "ui/album/AlbumThumb.h"

#include "model/DocumentModel.h"
#include "model/FieldTypes.h"
#include "model/RegularFile.h"
#include "model/Settings.h"
#include "render/AlbumPrefetch.h"
#include "ui/album/ViewerConversation.h"
#include "ui/document/FieldControls.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/ProgressWindows.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QStyle>

#include <algorithm>

namespace qy {

namespace {

bool lessNoCase(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; }

QStringList sortedItems(const Value& list) {
  QStringList items = itemsOf(list);
  // Empty entries are dropped and the rest sorted without regard to case, the order that listed's
  // binary search relies on.
  items.removeAll(QString());
  std::sort(items.begin(), items.end(), lessNoCase);
  return items;
}

bool isTextForm(int form) {
  return form == displayform::kTextLine || form == displayform::kTextMulti || form == displayform::kWideText;
}

PictureFieldControl* albumControl(const frmMain& w, int fid) {
  FieldControl* c = fid > 0 ? w.fieldControl(fid) : nullptr;
  return c && c->displayForm() == displayform::kAlbum ? static_cast<PictureFieldControl*>(c) : nullptr;
}

// The box's inside in pixels; a box not laid out yet stands for an ordinary
// thumbnail's size, so that nothing is kept larger than that.
QSize innerSize(const PictureFieldControl& c) {
  const QSize size = c.widget()->contentsRect().size();
  return size.isEmpty() ? QSize(256, 256) : size;
}

}  // namespace

QString albumDateText(const QDateTime& when) { return Value::date(Date::fromDateTime(when)).toText(); }

QImage AlbumThumb::associatedIcon(const QString& path) {
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
  QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  QImage image = icon.pixmap(QSize(32, 32)).toImage();
  if (image.isNull()) {
    // No icon at all to be had: a plain sheet, so that the file still shows.
    image = QImage(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
  }
  return image;
}

QSize AlbumThumb::boxSize(const frmMain& window, int fid) {
  const PictureFieldControl* box = albumControl(window, fid);
  return box ? innerSize(*box) : QSize(256, 256);
}

bool AlbumThumb::listed(const QStringList& sorted, const QString& extension) {
  // Compares in the same case-blind order as sortedItems, so "JPG" finds "jpg".
  return !extension.isEmpty() && std::binary_search(sorted.begin(), sorted.end(), extension, lessNoCase);
}

void AlbumThumb::start(int fid) {
  PropertyStore& store = m_w.store();
  const FieldTable& t = m_w.document().model().fields();
  m_field = fid;
  m_viewerStarted = false;
  m_headingField = t.xFieldToID(store.Init(prop::kHeadingField, kDocumentId).toText(), 2);
  // A heading field of 0 means there is none, and its display form is then not read.
  m_headingForm = m_headingField ? t.xField(fieldcol::kDisplayForm, m_headingField).toInt() : 0;
  m_standard = sortedItems(store.Init(setting::kAlbumExtensionNorm, kDocumentId));
  m_viewer = sortedItems(store.Init(setting::kAlbumExtensionGV, kDocumentId));
  m_initialised = true;
}

bool AlbumThumb::run(int NowID, const QString& GFile, std::optional<bool> fGetThumb) {
  PropertyStore& store = m_w.store();
  // An explicit fGetThumb wins; otherwise the fourth item of the album settings decides whether
  // pictures are made at all.
  const bool wanted = fGetThumb.value_or(store.Init(prop::kAlbumSettings, kDocumentId).at(3).toBool());
  if (NowID == 0) {
    m_initialised = false;
    if (wanted)
      viewerConversation().ViewerClose();
    else
      closeProgressWindows();
    return false;
  }
  // Only the first call of a run takes NowID as the field; later calls use the kept field whatever
  // id they pass.
  if (!m_initialised) start(NowID);
  const auto cancelled = [] {
    const dlgSubMsgEnhance* progress = progressWindow();
    return progress && progress->xfCancel;
  };
  // The field shows the record before the new picture goes in: the loader
  // must not put the stored one over it later.
  m_w.fillFieldNow(m_field);
  PictureFieldControl* box = albumControl(m_w, m_field);
  // With no album control there is nothing to fill, but a cancel is still reported.
  if (!box) return !cancelled();

  const QString extension = albumExtension(GFile);
  const FileKind kind = GFile.isEmpty() ? FileKind::Missing : regularFileKind(GFile);
  // Present: it can be opened, or only this user may not read it.
  const bool present = kind != FileKind::Missing;
  // Starting from the box's current picture keeps it when a file cannot be decoded or the viewer
  // sends nothing.
  AlbumPicture picture{AlbumPicture::kBitmap, box->picture()};
  bool changedPicture = false;
  if (present) {
    if (wanted && listed(m_standard, extension)) {
      // A file that cannot be decoded leaves the thumbnail as it was.
      const QSize inner = innerSize(*box);
      // While a prefetch is set, the picture decoded ahead for this size is taken from it instead
      // of being decoded now.
      if (AlbumPicture decoded = m_prefetch ? m_prefetch->take(GFile, inner) : loadAlbumPicture(GFile, inner);
          !decoded.isNull()) {
        picture = albumFitted(decoded, inner);
        changedPicture = true;
      }
    } else if (wanted && listed(m_viewer, extension) && store.Init(prop::kUseViewer, kDocumentId).toBool()) {
      ViewerConversation& viewer = viewerConversation();
      if (!m_viewerStarted) {
        // The helper is started once per run; if it fails, the operation ends with false.
        if (!viewer.ViewerStart(store.Init(setting::kGVPath, kDocumentId).toText())) return false;
        m_viewerStarted = true;
      }
      viewer.ViewerSend(QStringLiteral("FileOpen(\"") + GFile + QStringLiteral("\")"));
      viewer.ViewerSend(QStringLiteral("ClipCopyViewImage()"));
      if (const QImage image = viewer.takeViewImage(); !image.isNull()) {
        picture = albumFitted({AlbumPicture::kBitmap, image}, innerSize(*box));
        changedPicture = true;
      }
    } else {
      // The icon also stands in when pictures are not wanted, or when the extension is in neither
      // list or the viewer is off.
      picture = {AlbumPicture::kIcon, associatedIcon(GFile)};
      changedPicture = true;
    }
  } else {
    // A missing file or an empty path clears the picture.
    picture = {AlbumPicture::kNone, QImage()};
    changedPicture = true;
  }
  // Only a new picture is reduced to 8-bit colour, so the box's kept picture is not reduced again.
  if (store.Init(setting::kAlbumColor8bpp, kDocumentId).toBool() && changedPicture) picture = albumReduced8Bit(picture);
  // The field may have gone while the viewer was asked (its events ran).
  box = albumControl(m_w, m_field);
  if (!box) return !cancelled();
  box->setPicture(picture.image);
  box->setLabel(0, GFile);
  // The date label is left as it was when the file's time cannot be read.
  if (const std::optional<QDateTime> when = fileModified(GFile)) box->setLabel(1, albumDateText(*when));
  box->setDataChanged(true);

  // A heading that is still empty takes the file's name.
  if (m_headingField && isTextForm(m_headingForm)) {
    // Filled first so that the emptiness check sees this record's stored heading.
    m_w.fillFieldNow(m_headingField);
    if (auto* heading = dynamic_cast<TextFieldControl*>(m_w.fieldControl(m_headingField));
        heading && heading->text().isEmpty()) {
      heading->setText(fileNamePart(GFile));
      // Marks the heading field changed so that the record's next store writes it too.
      m_w.document().model().fields().setXField(fieldcol::kChanged, m_headingField, Value::boolean(true));
    }
  }
  return !cancelled();
}

}  // namespace qy
