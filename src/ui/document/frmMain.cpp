#include "ui/document/frmMain.h"
#include "ui/album/AlbumThumb.h"

#include "engine/Recordset.h"
#include "model/MessageCatalogue.h"
#include "model/SettingsTable.h"
#include "ui/document/CardPane.h"
#include "ui/document/DocumentMenus.h"
#include "ui/document/EditHistory.h"
#include "ui/document/FieldCommands.h"
#include "ui/document/FieldControls.h"
#include "ui/document/FormBuilder.h"
#include "ui/document/FormSurface.h"
#include "ui/document/HeadingListModel.h"
#include "ui/document/LayoutEditor.h"
#include "ui/document/RecordEditor.h"
#include "ui/document/RecordLoader.h"
#include "ui/document/SearchCommands.h"
#include "ui/document/SheetTabStrips.h"
#include "ui/document/dlgInsData.h"
#include "ui/document/dlgServerLogin.h"
#include "ui/document/dlgSubTdSel.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"
#include "ui/shell/ProgressWindows.h"
#include "ui/shell/frmMDI.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <QDateTime>
#include <QGuiApplication>
#include <QInputMethod>
#include "model/FieldTypes.h"
#include <QTabBar>

namespace qy {

namespace {

// Metrics of the panes in twips: the splitter grip's width, the least room
// either side of it, the gap below the heading list and the card frame.
constexpr int kGripWidth = 60;
constexpr int kSplitterMargin = 400;
constexpr int kBottomGap = 80;

}  // namespace

frmMain::frmMain(frmMDI& frame)
    : QWidget(nullptr), m_frame(frame), m_form(std::make_unique<FormBuilder>(*this)),
      m_editor(std::make_unique<RecordEditor>(*this)) {
  setObjectName(QStringLiteral("frmMain"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  m_tasks = new TaskQueue([this](TaskKind kind, const QVariant& argument, bool renewed) {
    return runTask(kind, argument, renewed);
  }, this);
  // The boxes hold what is being stored (a question about it may be open):
  // the card is not refilled until the store is over.
  m_tasks->setHold([this] { return m_editor->busy(); });
  m_loader = std::make_unique<RecordLoader>(*this);
  buildPanes();
  m_tabs = std::make_unique<SheetTabStrips>(*m_tabTbl, *m_tabCrd);
  m_doc = std::make_unique<Document>(*m_tabs, *this, &frame.persisted(), &frame.store(), &settingsTable());
  m_doc->setDeferWorkingCopy(true);
  m_doc->store().setSplitterHook([this] { layoutPanes(); });
  m_fieldCommands = std::make_unique<FieldCommands>(*this);
  m_history = std::make_unique<EditHistory>(*this);
  m_history->setChanged([this] {
    if (m_menus) m_menus->updateHistoryStates();
  });
  m_search = std::make_unique<SearchCommands>(*this);
  m_menus = std::make_unique<DocumentMenus>(*this, m_frame);
  m_albumRun = std::make_unique<AlbumThumb>(*this);
  m_menus->build();
  m_layout = std::make_unique<LayoutEditor>(*this);
  setCaption(QString::fromUtf16(u"(開いています..)"));
  qApp->installEventFilter(this);
}

frmMain::~frmMain() {
  qApp->removeEventFilter(this);
  unloadWindow();
}

QMdiSubWindow* frmMain::subWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

void frmMain::setCaption(const QString& caption) {
  m_caption = caption;
  setWindowTitle(caption);
  if (QMdiSubWindow* w = subWindow()) w->setWindowTitle(caption);
}

void frmMain::buildPanes() {
  m_picPainTable = new QWidget(this);
  m_picPainTable->setObjectName(QStringLiteral("picPain(0)"));
  m_tabTbl = new QTabBar(m_picPainTable);
  m_tabTbl->setObjectName(QStringLiteral("tabTbl"));
  m_tabTbl->setProperty("Tag", QStringLiteral("TABTBL"));
  m_tabTbl->setExpanding(false);
  m_tabTbl->setContextMenuPolicy(Qt::CustomContextMenu);
  m_tabTbl->setFocusPolicy(Qt::StrongFocus);
  connect(m_tabTbl, &QTabBar::tabBarClicked, this, [this](int i) {
    if (i >= 0) tableTabClicked(i + 1);
  });
  connect(m_tabTbl, &QTabBar::customContextMenuRequested, this, [this](const QPoint& p) { tabPopup(m_tabTbl, p); });

  m_txtFilter = new QLineEdit(m_picPainTable);
  m_txtFilter->setObjectName(QStringLiteral("txtFilter"));
  m_txtFilter->setAccessibleName(QString::fromUtf16(u"見出しの絞り込み"));
  m_txtFilter->setPlaceholderText(QString::fromUtf16(u"見出しで絞り込み"));
  m_txtFilter->setClearButtonEnabled(true);
  // The list follows the typing after a short pause: a large table is read
  // once per pause, not once per key.
  m_filterTimer.setSingleShot(true);
  m_filterTimer.setInterval(150);
  connect(&m_filterTimer, &QTimer::timeout, this, &frmMain::applyHeadingFilter);
  connect(m_txtFilter, &QLineEdit::textChanged, this, [this] { m_filterTimer.start(); });
  connect(m_txtFilter, &QLineEdit::returnPressed, this, &frmMain::applyHeadingFilter);

  m_dblTbl = new QListView(m_picPainTable);
  m_dblTbl->setAccessibleName(QString::fromUtf16(u"見出しﾘｽﾄ"));
  m_dblTbl->setObjectName(QStringLiteral("dblTbl"));
  m_dblTbl->setProperty("Tag", QStringLiteral("TBL"));
  m_dblTbl->setUniformItemSizes(true);
  // Several records can be chosen (Ctrl, Shift) for changing a field in
  // all of them; a click still moves to its record.
  m_dblTbl->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_dblTbl->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_dblTbl->setContextMenuPolicy(Qt::CustomContextMenu);
  m_headingModel = new HeadingListModel(this);
  m_dblTbl->setModel(m_headingModel);
  connect(m_dblTbl, &QListView::clicked, this, &frmMain::headingClicked);
  connect(m_dblTbl, &QListView::activated, this, &frmMain::headingClicked);
  connect(m_dblTbl, &QListView::customContextMenuRequested, this, &frmMain::headingListPopup);

  m_imgSplitter = new QWidget(this);
  m_imgSplitter->setObjectName(QStringLiteral("imgSplitter"));
  m_imgSplitter->setCursor(Qt::SplitHCursor);
  m_imgSplitter->installEventFilter(this);
  m_picSplitter = new QWidget(this);
  m_picSplitter->setObjectName(QStringLiteral("picSplitter"));
  m_picSplitter->setAutoFillBackground(true);
  m_picSplitter->setBackgroundRole(QPalette::Dark);
  m_picSplitter->hide();

  m_picPainCard = new QWidget(this);
  m_picPainCard->setObjectName(QStringLiteral("picPain(1)"));
  m_tabCrd = new QTabBar(m_picPainCard);
  m_tabCrd->setObjectName(QStringLiteral("tabCrd"));
  m_tabCrd->setProperty("Tag", QStringLiteral("TABFRM"));
  m_tabCrd->setExpanding(false);
  m_tabCrd->setContextMenuPolicy(Qt::CustomContextMenu);
  m_tabCrd->setFocusPolicy(Qt::StrongFocus);
  connect(m_tabCrd, &QTabBar::tabBarClicked, this, [this](int i) {
    if (i >= 0) cardTabClicked(i + 1);
  });
  connect(m_tabCrd, &QTabBar::customContextMenuRequested, this, [this](const QPoint& p) { tabPopup(m_tabCrd, p); });

  // The card area: the form sheet's and the card sheets' surfaces in a frame.
  m_picFrame = new QWidget(m_picPainCard);
  m_picFrame->setObjectName(QStringLiteral("picFrame"));
  m_picClient = new QWidget(m_picFrame);
  m_picClient->setObjectName(QStringLiteral("picClient"));
  m_picClient->setFocusPolicy(Qt::StrongFocus);
  m_surface = new FormSurface(m_picClient);
  m_surface->setObjectName(QStringLiteral("picFrm"));
  m_surface->setProperty("Tag", QStringLiteral("FRM"));
  m_surface->setFocusPolicy(Qt::StrongFocus);
  m_surface->painter = [this](QPainter& p, const QRect& area) { m_form->paintForm(p, area); };
  m_vscFrm = new QScrollBar(Qt::Vertical, m_picFrame);
  m_vscFrm->setObjectName(QStringLiteral("vscFrm"));
  m_hscFrm = new QScrollBar(Qt::Horizontal, m_picFrame);
  m_hscFrm->setObjectName(QStringLiteral("hscFrm"));
  for (QScrollBar* bar : {m_vscFrm, m_hscFrm}) {
    bar->setRange(0, 3000);
    bar->hide();
    connect(bar, &QScrollBar::valueChanged, this, [this] {
      // The surface moves under the client area as the bars scroll.
      const QPoint to(-m_hscFrm->value(), -m_vscFrm->value());
      if (m_surface->isVisible()) m_surface->move(to);
      const int margin = twipsToPixels(store().Init(setting::kCardMargin, kDocumentId).toInt(), this);
      if (m_picCrd->isVisible()) m_picCrd->move(to + QPoint(margin, margin));
    });
  }
  m_navi = new NavigationBar(m_picFrame);
  connect(m_navi, &NavigationBar::pressed, this, &frmMain::naviPressed);
  connect(m_navi, &NavigationBar::released, this, &frmMain::naviReleased);
  m_picCrd = new CardPane(*this, m_picClient);
  m_picCrd->hide();
  connect(m_picCrd, &CardPane::popupRequested, this, &frmMain::cardPanePopup);
  connect(m_picCrd, &CardPane::designEditRequested, this, &frmMain::mnuFormCardEdit);
  m_picCrd->setLinkedTest([this](int sheet) { return cardSheetLinked(sheet); });
  // The card pane hands the focus on to the sheet's surface.
  m_picPainCard->setFocusPolicy(Qt::StrongFocus);
  m_picPainCard->installEventFilter(this);
  m_picFrame->installEventFilter(this);
}

int frmMain::splitterTwips() const {
  const int stored = m_doc->store().Init(setting::kWinPosSplit, kDocumentId).toInt();
  return stored > 0 ? stored : 2500;
}

void frmMain::layoutPanes() {
  if (m_closing || isMinimized() || !isVisible()) return;
  if (m_doc->model().fields().highestId() < 1) return;
  setUpdatesEnabled(false);
  const auto px = [this](double twips) { return twipsToPixels(twips, this); };
  const QRect client = rect();
  int split = qBound(px(kSplitterMargin), px(splitterTwips()), qMax(px(kSplitterMargin), client.width() - px(kSplitterMargin)));
  const int grip = px(kGripWidth);
  m_picPainTable->setGeometry(0, 0, split, client.height());
  m_imgSplitter->setGeometry(split, 0, grip, client.height());
  const int cardLeft = split + grip;
  m_picPainCard->setGeometry(cardLeft, 0, qMax(0, client.width() - cardLeft), client.height());

  const int tabHeight = m_tabTbl->sizeHint().height();
  m_tabTbl->setGeometry(0, 0, m_picPainTable->width(), tabHeight);
  const int filterHeight = m_txtFilter->sizeHint().height();
  m_txtFilter->setGeometry(0, tabHeight, m_picPainTable->width(), filterHeight);
  const int listTop = tabHeight + filterHeight;
  m_dblTbl->setGeometry(0, listTop, m_picPainTable->width(), qMax(0, client.height() - listTop - px(kBottomGap)));
  const int cardTabHeight = m_tabCrd->sizeHint().height();
  m_tabCrd->setGeometry(0, 0, m_picPainCard->width(), cardTabHeight);
  m_picFrame->setGeometry(0, cardTabHeight, m_picPainCard->width(),
                          qMax(0, m_picPainCard->height() - cardTabHeight - px(kBottomGap)));
  m_tabCrd->lower();
  layoutCardArea();
  setUpdatesEnabled(true);
}

void frmMain::dragSplitterTo(int x) {
  const int margin = twipsToPixels(kSplitterMargin, this);
  const int left = qBound(margin, x, qMax(margin, width() - margin));
  const double twips = pixelsToTwips(left, this);
  store().InitUpdate(setting::kWinPosSplit, Value::int32(qint32(qRound(twips))));
  layoutPanes();
}

void frmMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutPanes();
}

void frmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  layoutPanes();
}

WindowPlacement frmMain::placement() const {
  const QWidget* w = subWindow() ? static_cast<const QWidget*>(subWindow()) : this;
  WindowPlacement p;
  const QRect g = w->geometry();
  p.left = pixelsToTwips(g.x(), this);
  p.top = pixelsToTwips(g.y(), this);
  p.width = pixelsToTwips(g.width(), this);
  p.height = pixelsToTwips(g.height(), this);
  p.state = w->isMaximized() ? 2 : (w->isMinimized() ? 1 : 0);
  return p;
}

void frmMain::placeFromSettings() {
  QMdiSubWindow* w = subWindow();
  if (!w) return;
  WindowPlacement p = ParseWindowPlacement(store().Init(setting::kWinPosMain, kDocumentId).toText());
  if (p.left == 0 && p.top == 0 && p.width == 0 && p.height == 0) p.state = 2;
  const QSize area = m_frame.mdiArea()->viewport()->size();
  const int left = twipsToPixels(p.left, this);
  const int top = twipsToPixels(p.top, this);
  int width = area.width() * 9 / 10;
  int height = area.height() * 9 / 10;
  if (left + width > area.width()) width = qMax(200, area.width() - left);
  if (top + height > area.height()) height = qMax(150, area.height() - top);
  w->setGeometry(left, top, width, height);
  if (p.state == 2)
    w->showMaximized();
  else if (p.state == 1)
    w->showMinimized();
  else
    w->showNormal();
  layoutPanes();
}

FocusKind frmMain::focusKind() const {
  QWidget* f = QApplication::focusWidget();
  // While a menu is open it holds the keyboard: what counts is the control
  // of this window that had the focus before it and gets it back after.
  if (!f || !isAncestorOf(f)) f = focusWidget();
  if (!f || !isAncestorOf(f)) return FocusKind::None;
  for (QWidget* w = f; w && w != this; w = w->parentWidget()) {
    const QString tag = w->property("Tag").toString();
    if (tag.isEmpty()) continue;
    if (tag == QLatin1String("TBL")) return FocusKind::HeadingList;
    if (tag == QLatin1String("FRM")) return FocusKind::FormPicture;
    if (!tagValue(tag, QStringLiteral("FID")).isEmpty()) return FocusKind::Field;
    if (tag == QLatin1String("CRD")) return FocusKind::CardPicture;
    if (tag == QLatin1String("TABTBL")) return FocusKind::TableTabs;
    if (tag == QLatin1String("TABFRM")) return FocusKind::CardTabs;
  }
  return FocusKind::None;
}

int frmMain::commandSheetId() const {
  const FocusKind kind = focusKind();
  if (kind == FocusKind::HeadingList || kind == FocusKind::TableTabs) return m_doc->model().TblToID(m_currentTableTab);
  return m_doc->model().FrmToID(m_currentCardTab);
}

// --- menus (DocumentMenus.h)

QList<QMenu*> frmMain::menus() const { return m_menus->menus(); }

QAction* frmMain::menuAction(const QString& name) const { return m_menus->action(name); }

void frmMain::fillRecentMenu() { m_menus->fillRecent(); }

void frmMain::updateMenuStates() { m_menus->updateStates(); }

void frmMain::relaxMenuStates() { m_menus->updateSelectionStates(); }

void frmMain::toolbarCommand(const QString& key) {
  if (key == QLatin1String("Print"))
    xMnuFilePrn();
  else if (key == QLatin1String("PrtPrev"))
    xMnuFilePrnPrev();
  else if (key == QLatin1String("InsLink"))
    xMnuInsLink();
  else if (key == QLatin1String("Save"))
    menuFileSave();
  else if (key == QLatin1String("Access"))
    xMnuFormAccess();
  else if (key == QLatin1String("Find"))
    m_search->mnuEditFind();
  else if (key == QLatin1String("InsQuery"))
    mnuInsQuery();
  else if (key == QLatin1String("InsCard"))
    mnuInsCard();
  else if (key == QLatin1String("CardEdit"))
    mnuFormCardEdit();
  else if (key == QLatin1String("InsData"))
    mnuInsDatabase(*this);
  else if (key == QLatin1String("SortAsc") || key == QLatin1String("SortDsc"))
    mnuTolSortQuick(key == QLatin1String("SortDsc"));
  // The other buttons' commands come with their features.
}

// --- the questions of the document, asked with the program's windows

int frmMain::ShowMessage(int number, const Value& argument) { return qy::ShowMessage(number, argument); }

void frmMain::ShowStatus(int number, const Value& argument) { qy::ShowStatus(number, argument); }

void frmMain::setProgress(int percent, const QString& nowOn) {
  if (dlgSubMsgEnhance* w = progressWindow()) {
    w->setXPrbValue(percent);
    w->setXNowOn(nowOn);
  }
}

bool frmMain::progressCancelled() {
  // The progress window stays responsive while the work runs.
  QCoreApplication::processEvents();
  dlgSubMsgEnhance* w = progressWindow();
  return w && w->xfCancel;
}

std::optional<QString> frmMain::askServerPassword(const ServerAddress& address, bool refused) {
  return qy::askServerPassword(address, refused);
}

std::optional<QString> frmMain::chooseTable(const QStringList& tables) {
  dlgSubTdSel dialog;
  dialog.setTables(tables);
  if (ShowCentered(dialog, 1) != QDialog::Accepted) return std::nullopt;
  return dialog.chosen();
}

int frmMain::FormShow(QWidget& form, int modal, bool doNotMove) {
  CommitEdit(false);
  const bool cardHadFocus = m_picCrd->hasFocus();
  int result = 0;
  if (doNotMove) {
    setHourglass(false);
    if (modal == 1) {
      if (auto* d = qobject_cast<QDialog*>(&form)) result = execModal(*d);
    } else {
      form.show();
    }
  } else {
    result = ShowCentered(form, modal);
  }
  if (cardHadFocus && m_picCrd->isVisible()) m_picCrd->setFocus();
  return result;
}

// --- keys the window sees before its controls

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
  const bool mouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
                     event->type() == QEvent::MouseButtonRelease;
  if (watched == m_imgSplitter && mouse) {
    auto* me = static_cast<QMouseEvent*>(event);
    const int x = m_imgSplitter->mapTo(this, me->position().toPoint()).x();
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        if (me->button() == Qt::LeftButton) {
          m_draggingSplitter = true;
          m_picSplitter->setGeometry(m_imgSplitter->x(), m_imgSplitter->y(), qMax(1, m_imgSplitter->width() / 2),
                                     m_imgSplitter->height());
          m_picSplitter->show();
          m_picSplitter->raise();
          return true;
        }
        break;
      case QEvent::MouseMove:
        if (m_draggingSplitter) {
          const int margin = twipsToPixels(kSplitterMargin, this);
          m_picSplitter->move(qBound(margin, x, qMax(margin, width() - margin)), m_picSplitter->y());
          return true;
        }
        break;
      case QEvent::MouseButtonRelease:
        if (m_draggingSplitter) {
          m_draggingSplitter = false;
          m_picSplitter->hide();
          dragSplitterTo(m_picSplitter->x());
          return true;
        }
        break;
      default:
        break;
    }
  }
  if (event->type() == QEvent::FocusIn && (watched == m_picPainCard || watched == m_picFrame)) {
    (m_picCrd->isVisible() ? m_picCrd : static_cast<QWidget*>(m_surface))->setFocus();
    return false;
  }
  if (event->type() == QEvent::ShortcutOverride && watched == QApplication::focusWidget() &&
      isAncestorOf(static_cast<QWidget*>(watched))) {
    // A box takes Ctrl+Z and Ctrl+Y for its own typing; with nothing typed
    // to take back they reach the window's history.
    auto* key = static_cast<QKeyEvent*>(event);
    const bool undoKey = key->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_Z);
    const bool redoKey = key->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_Y);
    if ((undoKey && !boxCanUndo(static_cast<QWidget*>(watched), true)) ||
        (redoKey && !boxCanUndo(static_cast<QWidget*>(watched), false)))
      return true;
  }
  if (event->type() == QEvent::KeyPress) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && (w == this || isAncestorOf(w)) && w->window() == window() && w == QApplication::focusWidget())
      if (keyDown(static_cast<QKeyEvent*>(event))) return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool frmMain::keyDown(QKeyEvent* e) {
  const Qt::KeyboardModifiers m = e->modifiers();
  const bool ctrl = m & Qt::ControlModifier;
  const bool shift = m & Qt::ShiftModifier;
  // The field whose control holds the focus; the wide text box takes the
  // focus in its inner editor, which carries no tag of its own.
  int fid = 0;
  for (QWidget* w = QApplication::focusWidget(); w && w != this && fid <= 0; w = w->parentWidget())
    fid = tagValue(w->property("Tag").toString(), QStringLiteral("FID")).toInt();
  switch (e->key()) {
    case Qt::Key_PageDown:
      if (ctrl) xTableNavi(NaviMode::Next);
      if (shift) xTableNavi(NaviMode::Last);
      return ctrl || shift;
    case Qt::Key_PageUp:
      if (ctrl) xTableNavi(NaviMode::Previous);
      if (shift) xTableNavi(NaviMode::First);
      return ctrl || shift;
    case Qt::Key_Minus:
      // Only the minus of the main keyboard: Ctrl with the keypad's minus is
      // no command here.
      if (!ctrl || (m & Qt::KeypadModifier)) return false;
      deleteRecordAsked();
      return true;
    case Qt::Key_F4:
    case Qt::Key_Down:
      // F4, or Alt with Down: the field's choice list.
      if (fid <= 0 || (e->key() == Qt::Key_Down && !(m & Qt::AltModifier))) return false;
      EditFloatList(1);
      return true;
    case Qt::Key_Escape:
      if (fid <= 0) return false;
      xTableNavi(NaviMode::Stay);
      return true;
    case Qt::Key_Colon:
    case Qt::Key_Semicolon:
    case Qt::Key_Equal: {
      // Ctrl with the keys that type ":" and ";" (or ";" and "=") inserts
      // the time and the date into a text field.
      if (!ctrl || fid <= 0) return false;
      auto* text = dynamic_cast<TextFieldControl*>(fieldControl(fid));
      if (!text || text->displayForm() == displayform::kNone) return false;
      // ":" gives the time and "=" the date; ";" is the date key on a
      // Japanese keyboard and the time key on others.
      const bool japanese = QGuiApplication::inputMethod()->locale().language() == QLocale::Japanese;
      const bool time = e->key() == Qt::Key_Colon || (e->key() == Qt::Key_Semicolon && !japanese);
      text->insertText(time ? QTime::currentTime().toString(QStringLiteral("H:mm:ss"))
                            : QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace qy
