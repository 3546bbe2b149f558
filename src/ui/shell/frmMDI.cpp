/*
 * Implements the program's frame: an MDI area holding document windows, a toolbar, a status bar
 * with a message panel and three indicator panels, and the frame's own menus, which are swapped
 * for the active document's menus. Settings live in a property store built with 2. load() fills it
 * from the persistent store, and unload() writes it back once; both closing and the destructor
 * reach unload(). A static pointer makes the frame reachable through instance(). A half-second
 * timer and every focus change refresh the indicators and the buttons that depend on the active
 * document. Files dropped on the frame, toolbar or status bar open through MenuFileOpen.
 */
#include "ui/shell/frmMDI.h"

#include "model/MessageCatalogue.h"
#include "model/CardDesignFile.h"
#include "model/Settings.h"
#include "model/SettingsTable.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/DesktopOpen.h"
#include "ui/shell/Modal.h"
#include "ui/shell/Native.h"
#include "ui/shell/dlgOpt.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace qy {

namespace {

// The pointer is a function-local static, so it exists before any frame is made. The destructor
// clears it only while it still points at the frame being destroyed.
frmMDI*& theFrame() {
  static frmMDI* f = nullptr;
  return f;
}

// One toolbar button. The key is its object name, its action data and the command passed on a
// click. The icon is looked up by theme name, and the style pixmap is used when the theme has
// none.
struct ToolbarButton {
  const char* key;
  const char16_t* tip;
  const char* icon;  // freedesktop icon name
  QStyle::StandardPixmap fallback;
  int group;
};

// The toolbar, in order; separators stand between the groups.
const ToolbarButton kButtons[] = {
    {"New", u"新規作成", "document-new", QStyle::SP_FileIcon, 1},
    {"Open", u"開く", "document-open", QStyle::SP_DialogOpenButton, 1},
    {"Save", u"上書き保存", "document-save", QStyle::SP_DialogSaveButton, 1},
    {"Print", u"印刷", "document-print", QStyle::SP_ComputerIcon, 2},
    {"PrtPrev", u"印刷ﾌﾟﾚﾋﾞｭｰ", "document-print-preview", QStyle::SP_FileDialogContentsView, 2},
    {"Find", u"検索", "edit-find", QStyle::SP_FileDialogDetailedView, 3},
    {"Cut", u"切り取り", "edit-cut", QStyle::SP_TrashIcon, 4},
    {"Copy", u"ｺﾋﾟｰ", "edit-copy", QStyle::SP_FileLinkIcon, 4},
    {"Paste", u"貼り付け", "edit-paste", QStyle::SP_DialogApplyButton, 4},
    {"InsLink", u"ﾊｲﾊﾟｰﾘﾝｸの挿入", "insert-link", QStyle::SP_DriveNetIcon, 5},
    {"InsQuery", u"ｸｴﾘｰ ｼｰﾄの挿入", "edit-find-replace", QStyle::SP_FileDialogListView, 5},
    {"InsCard", u"ｶｰﾄﾞ ｼｰﾄの挿入", "insert-image", QStyle::SP_FileDialogNewFolder, 5},
    {"InsData", u"ﾃﾞｰﾀﾍﾞｰｽの挿入", "insert-object", QStyle::SP_DriveHDIcon, 5},
    {"CardEdit", u"ｶｰﾄﾞｴﾃﾞｨﾀから開く", "document-edit", QStyle::SP_DesktopIcon, 6},
    {"Access", u"ｱﾌﾟﾘｹｰｼｮﾝから開く", "system-run", QStyle::SP_DirOpenIcon, 6},
    {"SortAsc", u"昇順で並び替え", "view-sort-ascending", QStyle::SP_ArrowUp, 7},
    {"SortDsc", u"降順で並び替え", "view-sort-descending", QStyle::SP_ArrowDown, 7},
};

// Only these keys are enabled at build time. updateCommandButtons later sets SortAsc, SortDsc,
// CardEdit, InsLink and InsData from the active document, overriding this for them.
const QStringList kWorkingButtons = {QStringLiteral("New"), QStringLiteral("Open"), QStringLiteral("Save"),
                                     QStringLiteral("Access"), QStringLiteral("InsQuery"), QStringLiteral("InsCard"),
                                     QStringLiteral("InsData"), QStringLiteral("Print"),
                                     QStringLiteral("PrtPrev")};

// Where the maker's pages are; the Help menu opens them in the browser.
const char* const kWebPage = "https://quillory.org/";

QString text(const char16_t* t) { return QString::fromUtf16(t); }

}  // namespace

// The settings store is empty until load() runs, so setting() reads defaults before that.
frmMDI::frmMDI(std::unique_ptr<SettingsStore> persisted, const SettingsEnvironment& env, QWidget* parent)
    : QMainWindow(parent), m_persisted(std::move(persisted)), m_env(env), m_store(2) {
  theFrame() = this;
  setFrameWindow(this);
  setWindowTitle(kApplicationTitle);
  setObjectName(QStringLiteral("frmMDI"));
  m_mdi = new QMdiArea(this);
  m_mdi->setBackground(palette().brush(QPalette::Dark));
  // Creation order makes the window list, and the tiling in arrangeDocuments, follow the order in
  // which documents were opened.
  m_mdi->setActivationOrder(QMdiArea::CreationOrder);
  setCentralWidget(m_mdi);
  connect(m_mdi, &QMdiArea::subWindowActivated, this, &frmMDI::documentActivated);
  setAcceptDrops(true);
  buildToolbar();
  buildStatusbar();
  buildMenus();
  // Status text goes to the message panel and is repainted at once, so a message shows even while
  // work keeps the event loop from painting.
  setStatusPanelWriter([this](const QString& t) {
    if (QLabel* p = m_panels.value(statusMessagePanel())) {
      p->setText(t);
      p->repaint();
    }
  });
  // The indicators follow the focus and the keyboard.
  connect(qApp, &QApplication::focusChanged, this, [this] {
    updateIndicators();
    updateCommandButtons();
  });
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &frmMDI::updateIndicators);
  // Choosing fields on the card moves no focus: the buttons look again.
  connect(timer, &QTimer::timeout, this, &frmMDI::updateCommandButtons);
  // Polled every 500 ms, because some changes move no focus and send no signal that could trigger
  // the refresh.
  timer->start(500);
}

frmMDI::~frmMDI() {
  // Windows of the frame's children that close while it goes (a dialog left
  // open) move the focus; the indicators are gone by then.
  disconnect(qApp, nullptr, this, nullptr);
  // unload() returns at once if closeEvent has already run it.
  unload();
  // The document windows go while the settings they write their recovery
  // records into still exist (members go before the base class's children).
  for (QMdiSubWindow* w : m_mdi->subWindowList()) delete w;
  // The writer captures this frame, so it is cleared before the frame goes.
  setStatusPanelWriter({});
  if (theFrame() == this) theFrame() = nullptr;
  if (frameWindow() == this) setFrameWindow(nullptr);
}

frmMDI* frmMDI::instance() { return theFrame(); }

void frmMDI::buildToolbar() {
  m_toolbar = addToolBar(QStringLiteral("tlbMain"));
  m_toolbar->setObjectName(QStringLiteral("tlbMain"));
  m_toolbar->setMovable(false);
  m_toolbar->setAcceptDrops(true);
  m_toolbar->installEventFilter(this);
  // A separator is added whenever the group number changes, so groups 1 to 7 in order give six
  // separators.
  int group = 1;
  for (const ToolbarButton& b : kButtons) {
    if (b.group != group) {
      m_toolbar->addSeparator();
      group = b.group;
    }
    const QString key = QString::fromLatin1(b.key);
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(b.icon));
    if (icon.isNull()) icon = style()->standardIcon(b.fallback);
    QAction* a = m_toolbar->addAction(icon, text(b.tip));
    a->setToolTip(text(b.tip));
    a->setObjectName(key);
    a->setData(key);
    connect(a, &QAction::triggered, this, [this, key] { toolbarClicked(key); });
    m_buttons.insert(key, a);
    // Buttons whose commands the program does not have yet stay greyed.
    a->setEnabled(kWorkingButtons.contains(key));
  }
  // The Access button stays hidden until setAccessButtonShown(true).
  m_buttons.value(QStringLiteral("Access"))->setVisible(false);
}

void frmMDI::buildStatusbar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("stbMain"));
  bar->setAcceptDrops(true);
  bar->installEventFilter(this);
  auto* msg = new QLabel(bar);
  msg->setObjectName(statusMessagePanel());
  bar->addWidget(msg, 1);
  m_panels.insert(statusMessagePanel(), msg);
  // The three indicators start dim. Each is at least as wide as the word "Insert" plus 12 px, so
  // the panels keep one size.
  for (const char* key : {"CAPS", "KANA", "Insert"}) {
    auto* l = new QLabel(QString::fromLatin1(key), bar);
    l->setObjectName(QString::fromLatin1(key));
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("Insert")) + 12);
    l->setEnabled(false);
    bar->addPermanentWidget(l);
    m_panels.insert(QString::fromLatin1(key), l);
  }
}

// Insert lights only for an editable line edit, or a text edit that is not in overwrite mode. Any
// other focus, or none, leaves it dim.
void frmMDI::updateIndicators() {
  QWidget* focus = QApplication::focusWidget();
  bool insert = false;
  if (auto* e = qobject_cast<QLineEdit*>(focus)) insert = !e->isReadOnly();
  if (auto* e = qobject_cast<QTextEdit*>(focus)) insert = !e->isReadOnly() && !e->overwriteMode();
  if (auto* e = qobject_cast<QPlainTextEdit*>(focus)) insert = !e->isReadOnly() && !e->overwriteMode();
  if (QLabel* p = m_panels.value(QStringLiteral("Insert"))) p->setEnabled(insert);
  // Whether the input method composes text for the focused control.
  const bool kana = focus && focus->testAttribute(Qt::WA_InputMethodEnabled) && QGuiApplication::inputMethod() &&
                    QGuiApplication::inputMethod()->isVisible();
  if (QLabel* p = m_panels.value(QStringLiteral("KANA"))) p->setEnabled(kana);
  // Caps Lock: the platform abstraction of the toolkit does not tell it, so
  // the indicator stays dim rather than guess.
}

void frmMDI::buildMenus() {
  auto* file = new QMenu(text(u"ﾌｧｲﾙ(&F)"), this);
  QAction* a = file->addAction(text(u"新規作成(&N)..."), this, [] { MenuFileNew(); });
  a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  a = file->addAction(text(u"開く(&O)..."), this, [] { MenuFileOpen(); });
  a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  m_recentSeparator = addRecentEntries(file, m_recentEntries);
  file->addSeparator();
  file->addAction(text(u"終了(&X)"), this, &QWidget::close);

  auto* view = new QMenu(text(u"表示(&V)"), this);
  m_viewToolbar = view->addAction(text(u"ﾂｰﾙﾊﾞｰ(&T)"));
  m_viewToolbar->setCheckable(true);
  connect(m_viewToolbar, &QAction::triggered, this, [this](bool on) { setToolbarShown(on); });
  m_viewStatusbar = view->addAction(text(u"ｽﾃｰﾀｽﾊﾞｰ(&S)"));
  m_viewStatusbar->setCheckable(true);
  connect(m_viewStatusbar, &QAction::triggered, this, [this](bool on) { setStatusbarShown(on); });
  connect(view, &QMenu::aboutToShow, this, [this] {
    m_viewToolbar->setChecked(setting(setting::kViewToolbar).toBool());
    m_viewStatusbar->setChecked(setting(setting::kViewStatusbar).toBool());
  });

  auto* tools = new QMenu(text(u"ﾂｰﾙ(&T)"), this);
  tools->addAction(text(u"ｵﾌﾟｼｮﾝ(&O)..."), this, [this] { ShowOptions(*this, nullptr); })
      ->setObjectName(QStringLiteral("mnuToolOption"));

  auto* help = new QMenu(text(u"ﾍﾙﾌﾟ(&H)"), this);
  a = help->addAction(text(u"ﾄﾋﾟｯｸの検索(&H)"), this, &frmMDI::openHelp);
  a->setShortcut(QKeySequence(Qt::Key_F1));
  a->setObjectName(QStringLiteral("mnuHelpTopics"));
  help->addAction(text(u"Quillory Web ﾍﾟ-ｼﾞ(&W)..."), this, &frmMDI::openWebPage);
  help->addAction(text(u"ﾊﾞｰｼﾞｮﾝ情報(&A)..."), this, &frmMDI::showAbout);

  m_frameMenus = {file, view, tools, help};
  for (QMenu* m : m_frameMenus) menuBar()->addMenu(m);
  refreshRecentMenus();
}

// Adds a separator and RecentFiles::kShown hidden slots numbered from 1. Each slot looks up its
// entry when triggered, so the slots need no rewiring when the list changes. An empty entry does
// nothing.
QAction* frmMDI::addRecentEntries(QMenu* file, QList<QAction*>& entries) {
  QAction* separator = file->addSeparator();
  separator->setObjectName(QStringLiteral("mnuRecentSep"));
  for (int i = 1; i <= RecentFiles::kShown; ++i) {
    QAction* r = file->addAction(QString());
    r->setObjectName(QStringLiteral("mnuRecent(%1)").arg(i));
    connect(r, &QAction::triggered, this, [this, i] {
      const QString path = m_recent.entry(i);
      if (!path.isEmpty()) MenuFileOpen(path);
    });
    entries << r;
  }
  return separator;
}

// One slot shows per shown entry and the rest are hidden. Captions are numbered from 1 and made
// against the current directory. The separator shows only when at least one entry exists.
void frmMDI::fillRecentEntries(const QList<QAction*>& entries, QAction* separator) const {
  const QStringList shown = m_recent.shown();
  const QString base = QDir::currentPath();
  for (int i = 0; i < entries.size(); ++i) {
    const bool has = i < shown.size();
    entries[i]->setVisible(has);
    if (has) entries[i]->setText(recentMenuCaption(i + 1, shown[i], base));
  }
  if (separator) separator->setVisible(!shown.isEmpty());
}

void frmMDI::refreshRecentMenus() {
  fillRecentEntries(m_recentEntries, m_recentSeparator);
  for (frmMain* d : documents()) d->fillRecentMenu();
}

void frmMDI::addRecentFile(const QString& path) {
  m_recent.add(path);
  refreshRecentMenus();
}

// Settings are loaded first because placement and bar visibility read them. Setting the bars'
// visibility writes the same values back.
void frmMDI::load() {
  LoadSettings(m_store, *m_persisted, m_env);
  m_recent.load(*m_persisted);
  refreshRecentMenus();
  placeFromSettings();
  setToolbarShown(setting(setting::kViewToolbar).toBool());
  setStatusbarShown(setting(setting::kViewStatusbar).toBool());
}

void frmMDI::placeFromSettings() {
  const WindowPlacement p = ParseWindowPlacement(setting(setting::kWinPosMDI).toText());
  // The stored rectangle is used only when its state is normal (0) and some coordinate is not
  // zero. Maximized (2), minimized (1) and all-zero placements take the default size.
  const bool rectangle = (p.left != 0 || p.top != 0 || p.width != 0 || p.height != 0) && p.state == 0;
  if (rectangle) {
    setGeometry(twipsToPixels(p.left, this), twipsToPixels(p.top, this), twipsToPixels(p.width, this),
                twipsToPixels(p.height, this));
    return;
  }
  // Two thirds of the screen's width and three quarters of its height,
  // where the frame is now.
  QRect screen(0, 0, 1024, 768);
  if (const QScreen* s = QGuiApplication::primaryScreen()) screen = s->availableGeometry();
  resize(screen.width() * 2 / 3, screen.height() * 3 / 4);
  if (p.state == 2) setWindowState(windowState() | Qt::WindowMaximized);
}

void frmMDI::setToolbarShown(bool shown) {
  m_toolbar->setVisible(shown);
  setSetting(setting::kViewToolbar, Value::boolean(shown));
}

void frmMDI::setStatusbarShown(bool shown) {
  statusBar()->setVisible(shown);
  setSetting(setting::kViewStatusbar, Value::boolean(shown));
}

void frmMDI::setAccessButtonShown(bool shown) { m_buttons.value(QStringLiteral("Access"))->setVisible(shown); }

// Windows are returned in creation order. Sub-windows whose widget is not a document are skipped.
QList<frmMain*> frmMDI::documents() const {
  QList<frmMain*> out;
  for (QMdiSubWindow* w : m_mdi->subWindowList(QMdiArea::CreationOrder))
    if (auto* d = qobject_cast<frmMain*>(w->widget())) out << d;
  return out;
}

frmMain* frmMDI::activeDocument() const {
  QMdiSubWindow* w = m_mdi->activeSubWindow();
  // When the MDI area is not active, for example while a dialog has focus, the current sub-window
  // is used, so commands still reach the last document.
  if (!w) w = m_mdi->currentSubWindow();
  return w ? qobject_cast<frmMain*>(w->widget()) : nullptr;
}

void frmMDI::addDocument(frmMain* doc) {
  QMdiSubWindow* w = m_mdi->addSubWindow(doc);
  // Closing the sub-window deletes it together with its document.
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setWindowIcon(windowIcon());
}

void frmMDI::activateDocument(frmMain* doc) {
  for (QMdiSubWindow* w : m_mdi->subWindowList())
    if (w->widget() == doc) {
      // A minimized document is restored before activation so it becomes visible.
      if (w->isMinimized()) w->showNormal();
      m_mdi->setActiveSubWindow(w);
    }
}

void frmMDI::documentActivated(QMdiSubWindow* window) {
  // The active document's menu bar replaces the frame's menus.
  menuBar()->clear();
  frmMain* doc = window ? qobject_cast<frmMain*>(window->widget()) : nullptr;
  // With no active document, the frame's own menus return.
  for (QMenu* m : doc ? doc->menus() : m_frameMenus) menuBar()->addMenu(m);
  updateCommandButtons();
}

void frmMDI::updateCommandButtons() {
  const frmMain* doc = activeDocument();
  // Sorting needs an active document whose active field is sortable. Without a document, both sort
  // buttons are disabled.
  const bool sortable = doc && doc->activeFieldSortable();
  for (const char* key : {"SortAsc", "SortDsc"})
    if (QAction* a = m_buttons.value(QString::fromLatin1(key))) a->setEnabled(sortable);
  if (QAction* a = m_buttons.value(QStringLiteral("CardEdit"))) a->setEnabled(doc && doc->shownCardSheet() > 0);
  if (QAction* a = m_buttons.value(QStringLiteral("InsLink"))) a->setEnabled(doc && doc->activeLinkField() > 0);
  // As its menu command: not for a table on a server.
  if (QAction* a = m_buttons.value(QStringLiteral("InsData"))) a->setEnabled(doc && !doc->document().isServer());
}

void frmMDI::toolbarClicked(const QString& key) {
  // New and Open work without a document.
  if (key == QLatin1String("New")) {
    MenuFileNew();
    return;
  }
  if (key == QLatin1String("Open")) {
    MenuFileOpen();
    return;
  }
  // Every other button acts on the active document and does nothing
  // without one.
  if (frmMain* doc = activeDocument()) doc->toolbarCommand(key);
}

// how is 2 for cascade, 0 for rows stacked top to bottom, and any other value for side-by-side
// columns. With three windows in a 900×600 viewport, 0 gives rows 200 high at y 0, 200 and 400,
// and 1 gives columns 300 wide at x 0, 300 and 600.
void frmMDI::arrangeDocuments(int how) {
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* w : m_mdi->subWindowList())
    if (!w->isMinimized() && w->isVisible()) windows << w;
  if (windows.isEmpty()) return;
  const QRect area = m_mdi->viewport()->rect();
  const int n = int(windows.size());
  if (how == 2) {
    // Cascaded: each window a title bar lower and further right than the
    // one before, all of one size that leaves the stack inside the frame
    // (Qt's own cascade sizes windows by their size hints, which leaves a
    // document window a bare title bar). The active window ends on top.
    const int step = windows.first()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, windows.first()) +
                     windows.first()->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, windows.first());
    // With a step of 30, four windows in 900×600 are each max(810, 600) = 810 wide and max(510,
    // 400) = 510 high.
    const int width = qMax(area.width() - step * (n - 1), area.width() * 2 / 3);
    const int height = qMax(area.height() - step * (n - 1), area.height() * 2 / 3);
    QMdiSubWindow* active = m_mdi->activeSubWindow();
    for (int i = 0; i < n; ++i) {
      windows[i]->showNormal();
      const int offset = step * i;
      // Offsets are capped so each window stays inside the viewport. In the example above, the
      // offsets 0, 30, 60 and 90 all fit under the cap of 90.
      windows[i]->setGeometry(qMin(offset, qMax(0, area.width() - width)), qMin(offset, qMax(0, area.height() - height)),
                              width, height);
      windows[i]->raise();
    }
    if (active) active->raise();
    return;
  }
  for (int i = 0; i < n; ++i) {
    windows[i]->showNormal();
    if (how == 0)
      windows[i]->setGeometry(0, area.height() * i / n, area.width(), area.height() / n);
    else
      windows[i]->setGeometry(area.width() * i / n, 0, area.width() / n, area.height());
  }
}

void frmMDI::showAbout() {
  QDialog about(this);
  about.setWindowTitle(QString::fromUtf16(u"ﾊﾞｰｼﾞｮﾝ情報"));
  auto* l = new QVBoxLayout(&about);
  auto* title = new QLabel(QStringLiteral("<h2>Quillory</h2><p>Preview 3c (Build 77)</p>"), &about);
  title->setAlignment(Qt::AlignCenter);
  l->addWidget(title);
  auto* ok = new QPushButton(okCaption(), &about);
  connect(ok, &QPushButton::clicked, &about, &QDialog::accept);
  l->addWidget(ok, 0, Qt::AlignCenter);
  ShowCentered(about, 1);
}

void frmMDI::openHelp() {
  // The manual in HTML: in the data folder of an installed program
  // (bin/../share/quillory), or beside the program in the build folder, where
  // docs/CMakeLists.txt copies it.
  const QString program = m_env.programFolder;
  // The installed location is tried first, then the build folder. The first file that exists is
  // opened.
  for (const QString& candidate : QStringList{program + QStringLiteral("/../share/quillory/docs/manual/index.html"),
                                   program + QStringLiteral("/docs/manual/index.html")}) {
    if (QFile::exists(candidate)) {
      openOnDesktop(QUrl::fromLocalFile(QDir::cleanPath(candidate)));
      return;
    }
  }
  // When neither manual file exists, the web page is opened instead.
  openOnDesktop(QUrl(QString::fromLatin1(kWebPage)));
}

void frmMDI::openWebPage() { openOnDesktop(QUrl(QString::fromLatin1(kWebPage))); }

void frmMDI::closeEvent(QCloseEvent* event) {
  // Each document asks about its unsaved changes; one that stays open keeps
  // the program running.
  m_mdi->closeAllSubWindows();
  if (!m_mdi->subWindowList().isEmpty()) {
    event->ignore();
    return;
  }
  unload();
  event->accept();
}

void frmMDI::unload() {
  // The guard makes the settings save happen once, whether closing or the destructor gets here
  // first.
  if (m_unloaded) return;
  m_unloaded = true;
  SaveContext ctx;
  // A maximized frame saves its restored rectangle, with state 2 for maximized, 1 for minimized
  // and 0 for normal, the values placeFromSettings reads.
  const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
  ctx.frame = WindowPlacement{pixelsToTwips(g.x(), this), pixelsToTwips(g.y(), this), pixelsToTwips(g.width(), this),
                              pixelsToTwips(g.height(), this),
                              isMaximized() ? 2 : (isMinimized() ? 1 : 0)};
  if (frmMain* doc = activeDocument()) ctx.activeDocument = doc->placement();
  ctx.programFolder = m_env.programFolder;
  // SaveSettings calls this to write the recent-file list into the persistent store.
  ctx.saveRecentFiles = [this](SettingsStore& s) { m_recent.save(s); };
  SaveSettings(m_store, *m_persisted, ctx);
  QFile::remove(cardTransferPath());
}

void frmMDI::dragEnterEvent(QDragEnterEvent* event) {
  // Any URL is accepted here; openDropped later keeps only local files.
  if (event->mimeData()->hasUrls()) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void frmMDI::dropEvent(QDropEvent* event) {
  if (!event->mimeData()->hasUrls()) return;
  event->setDropAction(Qt::CopyAction);
  event->accept();
  openDropped(*event->mimeData());
}

bool frmMDI::openDropped(const QMimeData& data) {
  QStringList paths;
  for (const QUrl& u : data.urls())
    if (u.isLocalFile()) paths << u.toLocalFile();
  // A drop with no local file opens nothing and returns false.
  if (paths.isEmpty()) return false;
  // The frame is brought forward before opening, so the opened documents show in it.
  raise();
  activateWindow();
  for (const QString& p : paths) MenuFileOpen(p);
  return true;
}

bool frmMDI::eventFilter(QObject* watched, QEvent* event) {
  // The toolbar and the status bar take dropped files like the frame.
  if (watched == m_toolbar || watched == statusBar()) {
    if (event->type() == QEvent::DragEnter) {
      dragEnterEvent(static_cast<QDragEnterEvent*>(event));
      // Returning true stops the toolbar or status bar from handling the event itself after the
      // frame has taken it.
      return true;
    }
    if (event->type() == QEvent::Drop) {
      dropEvent(static_cast<QDropEvent*>(event));
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace qy
