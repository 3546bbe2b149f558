#include "ui/document/CardPane.h"

#include "engine/EngineError.h"
#include "engine/Recordset.h"
#include "model/Clock.h"
#include "model/DocumentModel.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>

#include <cmath>

namespace qy {

struct CardPane::Recording {
  QByteArray key;
  std::shared_ptr<Recordset> records;  // read by the texts while drawing
  QPicture picture;
  QPainter painter;
  std::unique_ptr<CardRenderer> renderer;
};

CardPane::CardPane(frmMain& window, QWidget* parent) : QWidget(parent), m_w(window) {
  setObjectName(QStringLiteral("picCrd"));
  setProperty("Tag", QStringLiteral("CRD"));
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QString::fromUtf16(u"ｶｰﾄﾞ"));
  setAttribute(Qt::WA_OpaquePaintEvent);
}

CardPane::~CardPane() { abandon(); }

void CardPane::setSheet(int id) {
  if (id == m_sheet) return;
  CardDraw(6);
  m_sheet = id;
  update();
}

QByteArray CardPane::currentKey() const {
  const std::shared_ptr<Recordset> rs = m_w.records();
  if (!rs || !rs->isOpen() || rs->editMode() == EditMode::Add || rs->isBOF() || rs->isEOF()) return {};
  try {
    return rs->bookmark();
  } catch (const EngineError&) {
    return {};
  }
}

CardTexts CardPane::currentTexts() const {
  return currentRecordTexts(m_w.records(), m_w.document().model().fields(), m_w.store());
}

void CardPane::abandon() {
  if (!m_recording) return;
  if (m_recording->painter.isActive()) m_recording->painter.end();
  m_recording.reset();
  unsetCursor();
}

void CardPane::showRecorded(const QByteArray& key, const QPicture& card) {
  m_shown = card;
  m_shownKey = key;
  m_hasShown = true;
  m_cache.Add(MetafileCash{key, card});
  update();
}

QPicture CardPane::recordNow(bool printableOnly) {
  return recordCard(m_w.store(), m_sheet, currentTexts(), printableOnly);
}

bool CardPane::showsCurrentRecord() const { return m_hasShown && !m_recording && m_shownKey == currentKey(); }

void CardPane::CardDraw(int mode) {
  try {
    switch (mode) {
      case 2:
        m_cache.Remove(currentKey());
        m_hasShown = false;
        [[fallthrough]];
      case 1:
        if (m_sheet) update();
        break;
      case 4: {
        if (!m_sheet) break;
        // Items that are not printed go only with Ctrl held.
        const bool all = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
        const QPicture card = recordNow(!all);
        const QSizeF size = cardSize(m_w.store(), m_sheet);
        if (size.isEmpty()) break;
        auto* data = new QMimeData;
        data->setImageData(cardImage(card, size, 2.0 / 15, true));
        data->setData(QStringLiteral("image/svg+xml"), cardSvg(card, size, true));
        QApplication::clipboard()->setMimeData(data);
        break;
      }
      case 6:
        abandon();
        m_cache.clear();
        m_hasShown = false;
        break;
      default:
        break;
    }
  } catch (const EngineError& e) {
    qy::ShowEngineError(e);
  }
}

bool CardPane::CardDrawStep(bool restart) {
  if (!m_sheet) return true;
  PropertyStore& store = m_w.store();
  m_cache.setMaxItems(store.Init(setting::kCardCashSize, kDocumentId).toInt());
  const QByteArray key = currentKey();
  // A record left while its card was being drawn is drawn again.
  if (restart || (m_recording && m_recording->key != key)) abandon();
  try {
    if (!m_recording) {
      if (const MetafileCash* hit = m_cache.Item(key)) {
        showRecorded(key, hit->hMF);
        return true;
      }
      m_recording = std::make_unique<Recording>();
      m_recording->key = key;
      m_recording->records = m_w.records();
      m_recording->renderer = std::make_unique<CardRenderer>(store, m_sheet, currentTexts(), false);
      m_recording->painter.begin(&m_recording->picture);
      m_recording->painter.setRenderHint(QPainter::Antialiasing);
    }
    const qint64 start = clock::msecs();
    const int interval = qMax(1, store.Init(setting::kTaskInterval, kDocumentId).toInt());
    Recording& r = *m_recording;
    do {
      r.renderer->drawNext(r.painter);
    } while (!r.renderer->atEnd() && clock::msecs() - start <= interval);
    if (!r.renderer->atEnd()) {
      setCursor(Qt::BusyCursor);
      return false;
    }
    r.painter.end();
    finishCard(r.picture, *r.renderer, store, m_sheet);
    const QPicture card = r.picture;
    abandon();
    showRecorded(key, card);
    return true;
  } catch (const EngineError& e) {
    abandon();
    qy::ShowEngineError(e);
    return true;
  }
}

QSize CardPane::zoomedSize(const QSize& box) const {
  const QSizeF card = cardSize(m_w.store(), m_sheet);
  if (card.isEmpty()) return {};
  const int zoom = m_w.store().Init(cardprop::kZoom, m_sheet).toInt();
  const double cw = card.width(), ch = card.height();
  double factor = zoom > 0 ? zoom / 100.0 : 1;
  if (zoom <= 0) {
    // Fitted to the window, only ever shrunk.
    const double fit = std::min(pixelsToTwips(box.height(), this) / ch, pixelsToTwips(box.width(), this) / cw);
    if (fit < 1) factor = fit;
  }
  return {twipsToPixels(std::round(cw * factor), this), twipsToPixels(std::round(ch * factor), this)};
}

void CardPane::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QSizeF size = m_sheet ? cardSize(m_w.store(), m_sheet) : QSizeF();
  if (size.isEmpty() || m_w.isClosing()) {
    p.fillRect(rect(), Qt::white);
    return;
  }
  const QByteArray key = currentKey();
  if (!m_hasShown || m_shownKey != key) {
    // Painting shows the current record's card, from the cache or drawn now.
    try {
      if (const MetafileCash* hit = m_cache.Item(key)) {
        m_shown = hit->hMF;
      } else {
        m_shown = recordNow(false);
        m_cache.Add(MetafileCash{key, m_shown});
      }
      m_shownKey = key;
      m_hasShown = true;
    } catch (const EngineError&) {
      // Reported by the drawing that follows the move; a paint shows white.
      p.fillRect(rect(), Qt::white);
      return;
    }
  }
  showCard(p, m_shown, size, QRectF(rect()), m_linked && m_linked(m_sheet));
}

void CardPane::contextMenuEvent(QContextMenuEvent* event) {
  setFocus(Qt::MouseFocusReason);
  emit popupRequested(event->globalPos());
}

void CardPane::mouseDoubleClickEvent(QMouseEvent*) { emit designEditRequested(); }

}  // namespace qy
