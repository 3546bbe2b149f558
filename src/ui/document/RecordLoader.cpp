/*
 * Fills the card's field controls from the current record, in slices that a caller repeats until
 * run returns true. run walks the field chain in order: loadFast fills text, link and yes/no
 * controls at once, and picture, album and object fields are queued for loadSlow, one per later
 * run. ensureLoaded fills a single field out of turn and takes it out of both queues. m_loaded
 * keeps a field from being filled twice for the same record. Boxes holding edits not stored yet
 * are always left alone by ensureLoaded, and by run after keepEditsOnce.
 */
#include "ui/document/RecordLoader.h"

#include "document/RecordSearch.h"
#include "engine/Recordset.h"
#include "model/Clock.h"
#include "model/EmbeddedFile.h"
#include "model/FieldTypes.h"
#include "render/PictureImage.h"
#include "ui/document/FieldControls.h"
#include "ui/document/RecordEditor.h"
#include "ui/document/frmMain.h"

#include <QApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace qy {

namespace {

// A file in a field as the desktop shows it: its type's icon above its name.
QImage embeddedFileIcon(const QString& name, const QSize& box) {
  // The image is at least 48 by 48 pixels. For a 100 by 60 box the icon is min(32, 30) = 30 pixels
  // square at x 35, y 0, with its bottom on the middle line, and the name wraps into the 28 rows
  // below, from y 32.
  QImage out(box.expandedTo(QSize(48, 48)), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
  // Falls back from the type's own theme icon to its generic one, then to the style's plain file
  // icon.
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  const int size = qMin(32, out.height() / 2);
  icon.paint(&p, QRect((out.width() - size) / 2, out.height() / 2 - size, size, size));
  p.drawText(QRect(0, out.height() / 2 + 2, out.width(), out.height() / 2 - 2), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
             name);
  return out;
}

}  // namespace

QImage embeddedFilePicture(const EmbeddedFile& file, bool iconOnly, const QSize& box) {
  // With iconOnly no decoding is tried; bytes that do not decode as a picture also end in the
  // icon.
  QImage image = iconOnly ? QImage() : imageFromPictureBytes(file.contents);
  return image.isNull() ? embeddedFileIcon(file.name, box) : image;
}

void RecordLoader::ensureLoaded(int fid) {
  // A box holding an edit not stored yet keeps it: the record is being
  // stored (a restructure on the way re-activates the sheet) or left.
  if (m_loaded.count(fid) || !m_w.fieldControl(fid) || m_w.m_editor->fieldChanged(fid)) return;
  // Taken out of the queue so that the fill in progress does not load it a second time.
  m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), fid), m_queue.end());
  loadFast(fid);
  // loadFast has just queued a picture field here, so its picture is loaded now rather than a run
  // later; an entry left from an earlier pass is passed over by run, since the field is in
  // m_loaded by then.
  if (const auto slow = std::find(m_slow.begin(), m_slow.end(), fid); slow != m_slow.end()) {
    m_slow.erase(slow);
    loadSlow(fid);
  }
  m_loaded.insert(fid);
}

bool RecordLoader::run(bool renewed) {
  frmMain& w = m_w;
  if (!m_started || renewed) {
    w.store().letInit(prop::kLoaderBusy, kFormSheetId, Value::boolean(true));
    // Reversed so that the chain's first field sits at the back and pop_back takes fields in chain
    // order.
    m_queue = w.m_doc->model().fields().chain();
    std::reverse(m_queue.begin(), m_queue.end());
    m_slow.clear();
    m_started = true;
    m_yielded = false;
  }
  const qint64 start = clock::msecs();
  // The slice is at least 1 ms, and the check follows each field, so every run fills at least one.
  const int interval = qMax(1, w.store().Init(setting::kTaskInterval, kDocumentId).toInt());
  while (!m_queue.empty()) {
    const int fid = m_queue.back();
    m_queue.pop_back();
    // A field filled out of turn may hold an edit already; so may a box
    // whose record could not be stored (the user stays on it with what
    // was typed, after a restructure that failed re-activated the sheet).
    if (m_loaded.count(fid) || (m_keepEdits && m_w.m_editor->fieldChanged(fid))) continue;
    loadFast(fid);
    // A picture field counts as filled only once loadSlow has run for it.
    if (std::find(m_slow.begin(), m_slow.end(), fid) == m_slow.end()) m_loaded.insert(fid);
    if (clock::msecs() - start > interval && !m_queue.empty()) return false;
  }
  // While a navigation button repeats, no picture is loaded: the run goes straight to its end and
  // drops the queued ones.
  if (!m_slow.empty() && w.m_repeatButton == 0) {
    // Before each picture the run returns once without loading, so two pictures take four runs:
    // pause, first picture, pause, then the second picture and true.
    if (!m_yielded) {
      m_yielded = true;
      return false;
    }
    m_yielded = false;
    const int fid = m_slow.front();
    m_slow.erase(m_slow.begin());
    if (!m_loaded.count(fid) && !(m_keepEdits && m_w.m_editor->fieldChanged(fid))) {
      loadSlow(fid);
      m_loaded.insert(fid);
    }
    if (!m_slow.empty()) return false;
  }
  // The busy flag set at the start is cleared, and the keep-edits request lasts for this one fill
  // only.
  w.store().letInit(prop::kLoaderBusy, kFormSheetId, Value::boolean(false));
  m_slow.clear();
  m_started = false;
  m_keepEdits = false;
  return true;
}

void RecordLoader::loadFast(int fid) {
  frmMain& w = m_w;
  FieldTable& t = w.m_doc->model().fields();
  FieldControl* c = w.fieldControl(fid);
  if (!c) return;
  const QStringList names = t.dataNames(fid);
  // A record being added counts as current; before the first or after the last record nothing is
  // read and every field shows empty.
  const bool current = w.m_records && w.m_records->isOpen() && (w.m_records->editMode() == EditMode::Add ||
                                                            (!w.m_records->isBOF() && !w.m_records->isEOF()));
  const auto read = [&](const QString& name, bool& failed) -> Value {
    failed = false;
    if (!current) return Value::null();
    try {
      return w.m_records->value(name);
    } catch (const EngineError&) {
      failed = true;
      return Value::null();
    }
  };
  const QString cannot = unreadableText();
  switch (c->displayForm()) {
    case displayform::kTextLine:
    case displayform::kTextMulti:
    case displayform::kWideText: {
      const QString separator = t.xField(fieldcol::kSeparator, fid).toText();
      static_cast<TextFieldControl*>(c)->setText(current ? xRecordTextRead(*w.m_records, names, separator) : QString());
      break;
    }
    case displayform::kHyperlink: {
      bool failed = false;
      const Value v = names.isEmpty() ? Value::null() : read(names[0], failed);
      const QString text = failed ? cannot : v.isNull() ? QString() : v.toText();
      // The text is split at each '#': "a#b#c" gives labels a, b and c, while "a" alone gives a, a
      // and an empty third label; a failed read shows unreadableText.
      const QStringList parts = text.split(u'#');
      auto* p = static_cast<PictureFieldControl*>(c);
      p->setLabel(0, parts.value(0));
      p->setLabel(1, parts.size() == 1 ? parts.value(0) : parts.value(1));
      p->setLabel(2, parts.value(2));
      break;
    }
    case displayform::kCheck: {
      auto* check = static_cast<CheckFieldControl*>(c);
      for (int i = 0; i < check->count() && i < names.size(); ++i) {
        bool failed = false;
        const Value v = read(names[i], failed);
        // 2 marks a null or unreadable value, 1 true and 0 false; boxes beyond the number of data
        // names keep their state.
        check->setValue(i, v.isNull() || failed ? 2 : (v.toBool() ? 1 : 0));
      }
      break;
    }
    case displayform::kOle:
    case displayform::kAlbum:
    case displayform::kPicture:
      // Pictures, albums and objects are only queued here; loadSlow reads them later.
      m_slow.push_back(fid);
      break;
    default:
      break;
  }
  // The editor hears of every field, pictures included, before any image is read.
  w.m_editor->fieldLoaded(fid);
}

void RecordLoader::loadSlow(int fid) {
  frmMain& w = m_w;
  FieldTable& t = w.m_doc->model().fields();
  auto* c = dynamic_cast<PictureFieldControl*>(w.fieldControl(fid));
  // An object put in by a command since the record was loaded (the fast
  // part of a load clears it) stays until the record is stored.
  if (!c || c->dataChanged()) return;
  const QStringList names = t.dataNames(fid);
  QImage image;
  try {
    if (!names.isEmpty() && w.m_records && !w.m_records->isBOF() && !w.m_records->isEOF()) {
      const Value v = w.m_records->value(names[0]);
      if (v.isArray() && v.type() == VarType::Byte) {
        const QByteArray bytes = v.byteArray();
        // Only an object field unpacks an embedded file; the icon is drawn when its display type
        // is 1 or when the file is not a picture.
        if (const auto file = readEmbeddedFile(bytes); file && c->displayForm() == displayform::kOle) {
          const bool iconOnly = t.xField(fieldcol::kOleDisplayType, fid).toInt() == 1;
          image = embeddedFilePicture(*file, iconOnly, c->widget()->size());
        } else {
          image = imageFromPictureBytes(bytes);
        }
      }
      // Album captions come from the second data name on, with data name i going to label i - 1.
      if (c->displayForm() == displayform::kAlbum)
        for (int i = 1; i < names.size(); ++i) {
          const Value caption = w.m_records->value(names[i]);
          c->setLabel(i - 1, caption.isNull() ? QString() : caption.toText());
        }
    }
  } catch (const EngineError&) {
    // An engine error leaves the box without a picture, though captions set before it stay.
    image = QImage();
  }
  c->setPicture(image);
  // Cleared after the picture is set, so the loaded picture does not count as a change to the box.
  c->clearDataChanged();
}

}  // namespace qy
