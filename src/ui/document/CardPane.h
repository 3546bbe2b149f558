// CardPane: the picture box in which a card sheet shows the current record.
// Cards are recorded once per record and kept in a cache of recent cards, so
// that moving back to a record replays its card. A card that is not in the
// cache is recorded in time slices from the window's task queue, so that
// moving through records never waits for a card to be drawn. A paint of the
// pane (an expose, a resize) shows the current record's card, drawing it at
// once when the slices have not finished it.
#pragma once

#include "render/CardDraw.h"
#include "render/MetafileCashs.h"

#include <QPicture>
#include <QWidget>

#include <functional>
#include <memory>

class QPainter;

namespace qy {

class frmMain;

class CardPane : public QWidget {
  Q_OBJECT
 public:
  CardPane(frmMain& window, QWidget* parent);
  ~CardPane() override;

  // The card sheet shown; 0 while the form sheet is shown. Changing it drops
  // the cache and any drawing in progress.
  int sheet() const { return m_sheet; }
  void setSheet(int id);

  // 1 show the current record's card, 2 the same after dropping its cached
  // card, 4 copy it to the clipboard (as PNG and SVG; items that are not
  // printed are left out unless Ctrl is held), 6 empty the cache.
  void CardDraw(int mode);
  // Draws the current record's card for at most "TaskInterval" ms (at least
  // one item); true when the card is complete and shown. `restart` abandons
  // a drawing in progress.
  bool CardDrawStep(bool restart);

  // Whether the sheet's design is being edited elsewhere (drawn hatched).
  void setLinkedTest(std::function<bool(int sheet)> linked) { m_linked = std::move(linked); }

  // The pane's size for the sheet's zoom in a client area of `client`
  // pixels, less the margins and the horizontal bar.
  QSize zoomedSize(const QSize& box) const;

  // What is shown now (for tests): the card and whether it is complete.
  const QPicture& shownCard() const { return m_shown; }
  bool showsCurrentRecord() const;
  int cachedCards() const { return m_cache.Count(); }

 signals:
  void popupRequested(const QPoint& global);
  void designEditRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // The current record's key in the cache: its bookmark, empty while a
  // record is being added or there is none.
  QByteArray currentKey() const;
  CardTexts currentTexts() const;
  void abandon();
  void showRecorded(const QByteArray& key, const QPicture& card);
  QPicture recordNow(bool printableOnly);

  frmMain& m_w;
  int m_sheet = 0;
  MetafileCashs m_cache;
  std::function<bool(int sheet)> m_linked;

  // The card being recorded in slices.
  struct Recording;
  std::unique_ptr<Recording> m_recording;

  QPicture m_shown;
  QByteArray m_shownKey;
  bool m_hasShown = false;
};

}  // namespace qy
