/*
 * A top-level window that takes the frame window's place: start() copies the frame's geometry,
 * shows the preview and hides the frame, and handBack() reverses that exactly once. The page count
 * is worked out once, in the constructor, from the preview's own recordset copy. layOut sizes the
 * page area for fit or full size and decides which scroll bars show; scrolled() then places the
 * page from the bar values, or centres it. All input on the page goes through eventFilter: paint
 * events draw the current page through CardPagePrint or FormPagePrint into an offscreen image, a
 * click toggles zoom, and keys scroll.
 */
#include "ui/document/dlgFilePrnPrev.h"

#include "document/CardText.h"
#include "engine/EngineError.h"
#include "engine/Recordset.h"
#include "model/DocumentModel.h"
#include "model/MessageCatalogue.h"
#include "render/CardPagePrint.h"
#include "render/FormPagePrint.h"
#include "ui/document/FormSurface.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qy {

namespace {

// Wraps a UTF-16 literal, which is how the Japanese captions are written, in a QString.
QString t(const char16_t* s) { return QString::fromUtf16(s); }

// How far the keys and the bars' troughs scroll, in twips.
constexpr int kLargeChange = 800, kSmallChange = 200;

}  // namespace

// m_card is fixed here from the sheet's kind in the snapshot. A negative card margin is clamped to
// 0.
dlgFilePrnPrev::dlgFilePrnPrev(frmMain* form, int sheetId, const PropertyStore& snapshot, const FieldTable& fields,
                               std::shared_ptr<Recordset> records, const PaperGeometry& paper, quint32 anchorColour,
                               int cardMargin)
    : QWidget(nullptr, Qt::Window),
      m_form(form),
      m_sheetId(sheetId),
      m_card(snapshot.Init(prop::kKind, sheetId).toInt() == sheetkind::kCard),
      m_store(snapshot),
      m_fields(fields),
      m_records(std::move(records)),
      m_paper(paper),
      m_anchorColour(anchorColour),
      m_cardMargin(std::max(cardMargin, 0)) {
  setObjectName(QStringLiteral("dlgFilePrnPrev"));
  // Closing deletes the window, so the destructor runs after closeEvent; m_handedBack keeps the
  // frame from being restored twice.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(kApplicationTitle + QStringLiteral(" - ") +
                 messageFileName(m_store.Init(prop::kLayoutPath, kDocumentId).toText()) + t(u" (ﾌﾟﾚﾋﾞｭｰ)"));

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  m_toolbar = new QToolBar(this);
  m_toolbar->setObjectName(QStringLiteral("tlbPreview"));
  m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  m_print = m_toolbar->addAction(QIcon::fromTheme(QStringLiteral("document-print")), t(u"印刷(&P)..."));
  m_print->setObjectName(QStringLiteral("Print"));
  m_zoomAction = m_toolbar->addAction(QIcon::fromTheme(QStringLiteral("zoom-fit-best")), t(u"ｽﾞｰﾑ(&Z)"));
  m_zoomAction->setObjectName(QStringLiteral("Zoom"));
  m_toolbar->addSeparator();
  // "閉じる" stands where the toolbar's Cancel slot is.
  m_close = new QPushButton(t(u"閉じる"), m_toolbar);
  m_close->setObjectName(QStringLiteral("Cancel"));
  m_toolbar->addWidget(m_close);
  outer->addWidget(m_toolbar);

  m_client = new QWidget(this);
  m_client->setObjectName(QStringLiteral("picClient"));
  m_client->setAutoFillBackground(true);
  m_client->setBackgroundRole(QPalette::Dark);
  // The client is watched for resizes so the page is relaid; the page area is watched for paint,
  // mouse and key events.
  m_client->installEventFilter(this);
  outer->addWidget(m_client, 1);

  m_viewport = new QWidget(m_client);
  m_viewport->setObjectName(QStringLiteral("picViewport"));
  m_pageArea = new QWidget(m_viewport);
  m_pageArea->setObjectName(QStringLiteral("picPage"));
  m_pageArea->setAccessibleName(t(u"ﾍﾟｰｼﾞ"));
  m_pageArea->setFocusPolicy(Qt::StrongFocus);
  m_pageArea->setCursor(Qt::PointingHandCursor);
  m_pageArea->installEventFilter(this);

  m_hBar = new QScrollBar(Qt::Horizontal, m_client);
  m_hBar->setObjectName(QStringLiteral("hsbPage"));
  m_vBar = new QScrollBar(Qt::Vertical, m_client);
  m_vBar->setObjectName(QStringLiteral("vsbPage"));
  for (QScrollBar* bar : {m_hBar, m_vBar}) {
    bar->setFocusPolicy(Qt::NoFocus);
    // Steps are converted to pixels at the widget's DPI when the window is built; at 96 dpi, 800
    // twips is 53 pixels and 200 twips is 13.
    bar->setPageStep(twipsToPixels(kLargeChange));
    bar->setSingleStep(twipsToPixels(kSmallChange));
    // Each bar stays hidden until layOut finds that the page overflows the viewport along its
    // axis.
    bar->hide();
    // The page follows the bar while it is dragged too.
    connect(bar, &QScrollBar::valueChanged, this, &dlgFilePrnPrev::scrolled);
  }

  m_navi = new NavigationBar(m_client);
  m_navi->button(5)->hide();
  // The bar on the window's colours, not the dark ground round the page.
  m_navi->setBackgroundRole(QPalette::Window);
  m_navi->setAutoFillBackground(true);
  static const char16_t* const kNames[] = {u"最初のﾍﾟｰｼﾞ", u"前のﾍﾟｰｼﾞ", u"次のﾍﾟｰｼﾞ", u"最後のﾍﾟｰｼﾞ"};
  // Only buttons 1 to 4 are named here, and they are the only ones navigate acts on.
  for (int i = 1; i <= 4; ++i) m_navi->button(i)->setAccessibleName(t(kNames[i - 1]));
  m_navi->recordLabel()->setAccessibleName(t(u"ﾍﾟｰｼﾞ番号"));
  connect(m_navi, &NavigationBar::pressed, this, &dlgFilePrnPrev::navigate);
  // Focus goes back to the page after a navigation button is released, so the keys keep scrolling.
  connect(m_navi, &NavigationBar::released, this, [this] { m_pageArea->setFocus(); });

  connect(m_print, &QAction::triggered, this, &dlgFilePrnPrev::printFromPreview);
  connect(m_zoomAction, &QAction::triggered, this, &dlgFilePrnPrev::toggleZoom);
  connect(m_close, &QPushButton::clicked, this, &QWidget::close);

  // The page count, from the last record of the copy.
  try {
    // For a card sheet the record count goes through labelPageCount with the sheet's label layout;
    // a form sheet has one page per record. On an engine error, message 54 shows the error text
    // and the count becomes 0, which paintPage draws as a blank sheet.
    const PageRecords records = recordsetPageRecords(*m_records);
    const qint64 count = records.count();
    m_pageCount = m_card ? labelPageCount(count, labelLayout(m_store, m_sheetId)) : count;
  } catch (const EngineError& e) {
    qy::ShowMessage(54, Value(e.messageText()));
    m_pageCount = 0;
  }
}

dlgFilePrnPrev::~dlgFilePrnPrev() {
  // Does nothing if closeEvent or documentGone already ran; the recordset copy is closed after the
  // cache is cleared.
  handBack();
  // The pictures go with the window (the drawing's cache empties).
  m_cache.clear();
  if (m_records) m_records->close();
}

QLabel* dlgFilePrnPrev::pageLabel() const { return m_navi->recordLabel(); }

// Uses 1440 twips per inch: 1440 twips at 96 dpi gives 96 pixels, and 720 gives 48.
int dlgFilePrnPrev::twipsToPixels(double twips) const { return qRound(twips * logicalDpiX() / 1440.0); }

// The page is set before show so the label is already right. layOut runs after show, when the
// client has its real size, and the frame is hidden only once the preview is visible.
void dlgFilePrnPrev::start(qint64 page) {
  QWidget* frame = frameWindow();
  if (frame) {
    setGeometry(frame->geometry());
    if (frame->isMaximized()) setWindowState(Qt::WindowMaximized);
  }
  setPage(page);
  show();
  layOut();
  if (frame) frame->hide();
  m_pageArea->setFocus();
}

void dlgFilePrnPrev::documentGone() {
  // Marked as handed back before close, so closeEvent does not show a frame that is going away.
  m_handedBack = true;
  close();
}

void dlgFilePrnPrev::setPage(qint64 page) {
  // The page is kept between 1 and the count: with 5 pages, 7 becomes 5 and 0 becomes 1; with no
  // pages it stays 1.
  m_page = std::clamp<qint64>(page, 1, std::max<qint64>(m_pageCount, 1));
  pageLabel()->setText(QString::number(m_page));
  m_pageArea->update();
}

void dlgFilePrnPrev::navigate(int button) {
  // First, previous, next and last; setPage's clamp keeps "previous" on page 1 and "next" on the
  // last page.
  switch (button) {
    case 1: setPage(1); break;
    case 2: setPage(m_page - 1); break;
    case 3: setPage(m_page + 1); break;
    case 4: setPage(m_pageCount); break;
    default: break;
  }
}

void dlgFilePrnPrev::toggleZoom() {
  // Switches between 0 (fit) and 100 (full size); both bars go back to 0 so the new layout starts
  // at the top-left.
  m_zoom = m_zoom == 0 ? 100 : 0;
  m_hBar->setValue(0);
  m_vBar->setValue(0);
  layOut();
}

void dlgFilePrnPrev::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOut();
}

void dlgFilePrnPrev::layOut() {
  // Skipped while minimized, when the client has no usable size.
  if (isMinimized()) return;
  const QSize client = m_client->size();
  const int margin = twipsToPixels(m_cardMargin);
  const int barHeight = m_hBar->sizeHint().height(), barWidth = m_vBar->sizeHint().width();
  // The paper is held in twips; each axis is converted with its own logical DPI.
  const QSizeF paper(m_paper.paper.width() * logicalDpiX() / 1440.0, m_paper.paper.height() * logicalDpiY() / 1440.0);
  if (paper.isEmpty()) return;
  double scale = 1;
  if (m_zoom == 0) {
    // The whole page in the window, never larger than the paper.
    const QSizeF box(client.width() - 2 * margin, client.height() - barHeight - 2 * margin);
    // A window too small for any page keeps the layout it had.
    if (box.width() < 1 || box.height() < 1) return;
    // For example, a 400×500 box and an 800×1100 paper give min(0.5, 0.4545, 1) = 0.4545, so the
    // page becomes 364×500 pixels. At zoom 100, scale stays 1.
    scale = std::min({box.width() / paper.width(), box.height() / paper.height(), 1.0});
  }
  // Rounded to at least one pixel per side so the page area never collapses.
  m_pageSize = QSize(std::max(1, qRound(paper.width() * scale)), std::max(1, qRound(paper.height() * scale)));
  m_pageArea->resize(m_pageSize);

  // The bottom strip is always kept for the navigation bar. The horizontal test uses the width
  // already reduced by the vertical bar.
  const bool vertical = m_pageSize.height() > client.height() - barHeight;
  const int width = client.width() - (vertical ? barWidth : 0);
  m_viewport->setGeometry(0, 0, width, std::max(client.height() - barHeight, 0));
  const bool horizontal = m_pageSize.width() > width;
  const int naviWidth = m_navi->sizeHint().width();
  m_navi->setGeometry(0, client.height() - barHeight, naviWidth, barHeight);
  if (horizontal) {
    m_hBar->setGeometry(naviWidth, client.height() - barHeight, std::max(width - naviWidth, 0), barHeight);
    // The range is the page's overflow plus four margins; scrolled() subtracts the bar's value
    // from the margin to place the page.
    m_hBar->setMaximum(m_pageSize.width() - width + 4 * margin);
  } else {
    // A bar that is not needed goes back to 0 before it is hidden.
    m_hBar->setValue(0);
  }
  m_hBar->setVisible(horizontal);
  if (vertical) {
    m_vBar->setGeometry(width, 0, barWidth, client.height() - barHeight);
    m_vBar->setMaximum(m_pageSize.height() - client.height() + barHeight + 4 * margin);
  } else {
    m_vBar->setValue(0);
  }
  m_vBar->setVisible(vertical);
  // Called directly, since setMaximum and setValue emit nothing when the value does not change.
  scrolled();
}

void dlgFilePrnPrev::scrolled() {
  const QSize client = m_client->size();
  const int margin = twipsToPixels(m_cardMargin);
  const int barHeight = m_hBar->sizeHint().height();
  // isVisibleTo(this) reflects the setVisible calls just made, even before the window is shown.
  const int width = client.width() - (m_vBar->isVisibleTo(this) ? m_vBar->width() : 0);
  // With a bar, the page starts at the margin and moves left by the bar's value. Without one it is
  // centred: width 600 and page 364 give left = 118.
  const int left = m_hBar->isVisibleTo(this) ? margin - m_hBar->value() : (width - m_pageSize.width()) / 2;
  const int top = m_vBar->isVisibleTo(this) ? margin - m_vBar->value()
                                            : (client.height() - barHeight - m_pageSize.height()) / 2;
  m_pageArea->move(left, top);
}

void dlgFilePrnPrev::paintPage(QPainter& painter) {
  // With no pages, or after a failed count, only a white sheet is drawn.
  if (m_pageCount < 1) {
    painter.fillRect(QRect(QPoint(), m_pageSize), Qt::white);
    return;
  }
  try {
    if (m_card) {
      const CardRecords records = recordsetRecords(*m_records, m_fields);
      CardPageRequest request{CardPageMode::Preview, m_page};
      // The cache is shared by every paint of this window and emptied in the destructor.
      request.cache = &m_cache;
      CardPagePrint(request, m_store, m_sheetId, records, userTexts(m_store), m_paper, painter);
    } else {
      const FormRecords records = recordsetFormRecords(*m_records);
      FormPagePrint(FormPageRequest{FormPageMode::Preview, m_page, &m_cache}, m_store, m_fields, records,
                    m_anchorColour, m_paper, painter);
    }
  } catch (const EngineError& e) {
    // An engine error is drawn as centred text on the page instead of escaping the paint event.
    painter.fillRect(QRect(QPoint(), m_pageSize), Qt::white);
    painter.drawText(QRect(QPoint(), m_pageSize), Qt::AlignCenter, e.messageText());
  }
}

bool dlgFilePrnPrev::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_client && event->type() == QEvent::Resize) {
    layOut();
  } else if (watched == m_pageArea) {
    switch (event->type()) {
      case QEvent::Paint: {
        // The page is drawn on an image of its own first: the cards' clipping
        // and scaling then start from a plain device whatever the window
        // system does with the widget's painter.
        QImage page(m_pageArea->size() * m_pageArea->devicePixelRatio(), QImage::Format_RGB32);
        // The image is in device pixels with a matching ratio, so it stays sharp on high-DPI
        // screens. Returning true stops the widget's own painting.
        page.setDevicePixelRatio(m_pageArea->devicePixelRatio());
        page.fill(Qt::white);
        {
          QPainter onPage(&page);
          onPage.setRenderHint(QPainter::Antialiasing);
          paintPage(onPage);
        }
        QPainter painter(m_pageArea);
        painter.drawImage(0, 0, page);
        return true;
      }
      case QEvent::MouseButtonPress:
        // Only the left button toggles zoom; other buttons go to the default handling.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
          toggleZoom();
          return true;
        }
        break;
      case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Each key moves its bar by a trough's step; a hidden bar stays put.
        const auto step = [](QScrollBar* bar, int by) {
          if (bar->isVisibleTo(bar->window())) bar->setValue(bar->value() + by);
        };
        // Up and PageUp both move by a whole page step; keys not listed here fall through to the
        // default handling.
        if (key == Qt::Key_PageUp || key == Qt::Key_Up) step(m_vBar, -m_vBar->pageStep());
        else if (key == Qt::Key_PageDown || key == Qt::Key_Down) step(m_vBar, m_vBar->pageStep());
        else if (key == Qt::Key_Left) step(m_hBar, -m_hBar->pageStep());
        else if (key == Qt::Key_Right) step(m_hBar, m_hBar->pageStep());
        else break;
        return true;
      }
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void dlgFilePrnPrev::handBack() {
  // Runs at most once, whether from printFromPreview, closeEvent, the destructor or after
  // documentGone. The frame takes the preview's maximised state or its geometry.
  if (m_handedBack) return;
  m_handedBack = true;
  QWidget* frame = frameWindow();
  if (!frame) return;
  if (isMaximized()) {
    frame->showMaximized();
  } else {
    frame->setGeometry(geometry());
    frame->showNormal();
  }
}

void dlgFilePrnPrev::printFromPreview() {
  // The frame is back and the preview hidden before printing starts. m_form is a QPointer, so a
  // deleted window is skipped, and close then deletes the preview.
  handBack();
  hide();
  if (m_form) m_form->xMnuFilePrn();
  close();
}

void dlgFilePrnPrev::closeEvent(QCloseEvent* event) {
  // Restores the frame before the close goes ahead.
  handBack();
  QWidget::closeEvent(event);
}

}  // namespace qy
