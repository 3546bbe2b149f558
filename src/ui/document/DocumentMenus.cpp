#include "ui/document/DocumentMenus.h"

#include "ui/shell/UiText.h"

#include "engine/Recordset.h"
#include "ui/album/AlbumCommands.h"
#include "ui/document/ClipboardCommands.h"
#include "ui/document/EditHistory.h"
#include "ui/document/FieldControls.h"
#include "ui/document/FieldCommands.h"
#include "ui/document/HeadingListModel.h"
#include "ui/document/ObjectCommands.h"
#include "ui/document/SearchCommands.h"
#include "ui/document/frmMain.h"
#include "ui/document/dlgFileLabelSheet.h"
#include "ui/document/dlgInsData.h"
#include "ui/shell/Native.h"
#include "ui/shell/frmMDI.h"
#include "ui/stats/StatisticsCommands.h"

#include <QAction>
#include <QApplication>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

namespace qy {

DocumentMenus::~DocumentMenus() { QObject::disconnect(m_focusWatch); }

void DocumentMenus::build() {
  // An entry: its caption, its name for the command table, its shortcut.
  const auto add = [this](QMenu* menu, const char16_t* caption, const char* name, QKeySequence key = {}) {
    QAction* a = menu->addAction(t(caption));
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) {
      a->setShortcut(key);
      a->setShortcutContext(Qt::WindowShortcut);
    }
    // Until its command is connected an entry stays greyed.
    a->setEnabled(false);
    m_actions.insert(QString::fromLatin1(name), a);
    return a;
  };
  const auto live = [](QAction* a, auto&& slot) {
    a->setEnabled(true);
    QObject::connect(a, &QAction::triggered, a, slot);
  };

  auto* file = new QMenu(t(u"ﾌｧｲﾙ(&F)"), &m_w);
  live(add(file, u"新規作成(&N)...", "mnuFileNew", QKeySequence(Qt::CTRL | Qt::Key_N)), [this] {
    m_w.CommitEdit(false);
    MenuFileNew();
  });
  live(add(file, u"開く(&O)...", "mnuFileOpen", QKeySequence(Qt::CTRL | Qt::Key_O)), [this] {
    m_w.CommitEdit(false);
    MenuFileOpen();
  });
  live(add(file, u"閉じる(&C)", "mnuFileClose"), [this] {
    if (QMdiSubWindow* w = m_w.subWindow()) w->close();
  });
  live(add(file, u"上書き保存(&S)", "mnuFileSave", QKeySequence(Qt::CTRL | Qt::Key_S)), [this] { m_w.menuFileSave(); });
  live(add(file, u"名前を付けて保存(&A)...", "mnuFileSaveAs"), [this] { m_w.menuFileSaveAs(); });
  // A document's table to a database server, and a server's table back
  // into a document of its own; each for its kind of document only.
  live(add(file, u"ﾛｰｶﾙ文書として保存(&D)...", "mnuFileSaveLocal"), [this] { m_w.mnuFileSaveLocal(); });
  live(add(file, u"ｻｰﾊﾞｰに公開(&B)...", "mnuFileServerPublish"), [this] { m_w.mnuFileServerPublish(); });
  file->addSeparator();
  live(add(file, u"ﾍﾟｰｼﾞ設定(&U)...", "mnuFilePageSetup"), [this] { m_w.mnuFilePageSetup(); });
  // A card sheet laid out for a label sheet chosen by name.
  live(add(file, u"ﾗﾍﾞﾙ用紙(&L)...", "mnuFileLabelSheet"), [this] {
    if (const int id = m_w.shownCardSheet()) chooseLabelSheet(m_w, id);
  });
  live(add(file, u"印刷ﾌﾟﾚﾋﾞｭｰ(&V)", "mnuFilePrtPrev"), [this] { m_w.xMnuFilePrnPrev(); });
  live(add(file, u"印刷(&P)...", "mnuFilePrint", QKeySequence(Qt::CTRL | Qt::Key_P)), [this] { m_w.xMnuFilePrn(); });
  live(add(file, u"印刷履歴(&H)...", "mnuFilePrnHistory"), [this] { m_w.mnuFilePrnHistory(); });
  m_recentSeparator = m_frame.addRecentEntries(file, m_recentEntries);
  file->addSeparator();
  live(add(file, u"終了(&X)", "mnuFileExit"), [this] { m_frame.close(); });

  auto* edit = new QMenu(t(u"編集(&E)"), &m_w);
  // Changes to the card's layout and the table's fields (EditHistory.h);
  // in a field's box the keys undo its typing instead.
  live(add(edit, u"元に戻す(&U)", "mnuEditUndo", QKeySequence(Qt::CTRL | Qt::Key_Z)), [this] { m_w.mnuEditUndo(); });
  live(add(edit, u"やり直し(&Y)", "mnuEditRedo", QKeySequence(Qt::CTRL | Qt::Key_Y)), [this] { m_w.mnuEditRedo(); });
  edit->addSeparator();
  live(add(edit, u"切り取り(&T)", "mnuEditCut", QKeySequence(Qt::CTRL | Qt::Key_X)), [this] { ClipboardCommands(m_w).cut(); });
  live(add(edit, u"ｺﾋﾟｰ(&C)", "mnuEditCopy", QKeySequence(Qt::CTRL | Qt::Key_C)), [this] { ClipboardCommands(m_w).copy(); });
  live(add(edit, u"貼り付け(&P)", "mnuEditPaste", QKeySequence(Qt::CTRL | Qt::Key_V)),
       [this] { ClipboardCommands(m_w).paste(); });
  // Objects come in one format only: there is nothing to choose from.
  add(edit, u"形式を選択して貼り付け(&C)...", "mnuEditPasteSpecial");
  // What Del deletes depends on the focus; elsewhere it does nothing.
  live(add(edit, u"削除(&D)", "mnuEditDel", QKeySequence(Qt::Key_Delete)), [this] { m_w.mnuEditDel(); });
  live(add(edit, u"ﾚｺｰﾄﾞの削除(&R)", "mnuEditDelRec"), [this] { m_w.deleteRecordAsked(); });
  live(add(edit, u"ｼｰﾄの削除(&D)", "mnuEditDelSheet"), [this] { m_w.sheetDelete(); });
  edit->addSeparator();
  live(add(edit, u"ﾌｨｰﾙﾄﾞを選択(&L)", "mnuEditSelField", QKeySequence(Qt::CTRL | Qt::Key_D)), [this] {
    m_w.menuEditSelField();
  });
  live(add(edit, u"すべて選択(&A)", "mnuEditSelAll", QKeySequence(Qt::CTRL | Qt::Key_A)), [this] {
    m_w.menuEditSelAll();
  });
  // Their shortcuts act without the menu opening: their states follow the
  // focus as it moves inside the window (not into a menu, which leaves the
  // focus where it was for the command).
  m_focusWatch = QObject::connect(qApp, &QApplication::focusChanged, &m_w, [this](QWidget*, QWidget* now) {
    if (now && m_w.isAncestorOf(now)) updateSelectionStates();
  });
  edit->addSeparator();
  live(add(edit, u"検索(&F)...", "mnuEditFind", QKeySequence(Qt::CTRL | Qt::Key_F)), [this] { m_w.search().mnuEditFind(); });
  live(add(edit, u"置換(&E)...", "mnuEditReplace", QKeySequence(Qt::CTRL | Qt::Key_H)),
       [this] { m_w.search().mnuEditReplace(); });
  live(add(edit, u"ｼﾞｬﾝﾌﾟ(&G)...", "mnuEditJump", QKeySequence(Qt::CTRL | Qt::Key_G)), [this] { m_w.showJumpDialog(); });
  edit->addSeparator();
  live(add(edit, u"ﾘﾝｸの設定(&K)...", "mnuEditLink"), [this] { m_w.xMnuEditLink(); });
  QMenu* object = edit->addMenu(t(u"ｵﾌﾞｼﾞｪｸﾄ(&O)"));
  // The verbs of an object field's object; greyed through the entry, as
  // the field sub-menu of the Insert menu is.
  const QStringList verbs = ObjectCommands::verbs();
  for (int i = 0; i < int(verbs.size()); ++i) {
    const QByteArray name = "mnuEditObjVerb" + QByteArray::number(i + 1);
    QAction* a = object->addAction(verbs[i]);
    a->setObjectName(QString::fromLatin1(name));
    m_actions.insert(a->objectName(), a);
    QObject::connect(a, &QAction::triggered, a, [this, i] { ObjectCommands(m_w).doVerb(i + 1); });
  }
  object->menuAction()->setEnabled(false);
  m_actions.insert(QStringLiteral("mnuEditObject"), object->menuAction());

  auto* view = new QMenu(t(u"表示(&V)"), &m_w);
  live(add(view, u"見出しﾘｽﾄで選択(&L)", "mnuViewList", QKeySequence(Qt::Key_F2)), [this] {
    QString text;
    if (m_w.records() && m_w.records()->isOpen() && !m_w.records()->isBOF() && !m_w.records()->isEOF()) {
      try {
        text = m_w.records()->value(m_w.store().Init(prop::kHeadingField, kDocumentId).toText()).toText();
      } catch (const EngineError&) {
        // No heading value to look for: the list takes the focus as it is.
        text.clear();
      }
    }
    m_w.headingList()->setFocus();
    m_w.headingList()->keyboardSearch(text);
  });
  live(add(view, u"最新の情報に更新(&R)", "mnuViewRefresh", QKeySequence(Qt::Key_F5)), [this] { m_w.CommitEdit(true); });
  view->addSeparator();
  QAction* toolbar = add(view, u"ﾂｰﾙﾊﾞｰ(&T)", "mnuViewToolbar");
  toolbar->setCheckable(true);
  live(toolbar, [this](bool on) { m_frame.setToolbarShown(on); });
  QAction* statusbar = add(view, u"ｽﾃｰﾀｽﾊﾞｰ(&S)", "mnuViewStatusbar");
  statusbar->setCheckable(true);
  live(statusbar, [this](bool on) { m_frame.setStatusbarShown(on); });
  view->addSeparator();
  live(add(view, u"ｽﾞｰﾑ(&Z)...", "mnuViewZoom"), [this] { m_w.mnuViewZoom(); });

  auto* insert = new QMenu(t(u"挿入(&I)"), &m_w);
  QMenu* fields = insert->addMenu(t(u"ﾌｨｰﾙﾄﾞ(&F)"));
  m_w.fieldCommands().addInsertEntries(*fields);
  for (QAction* a : fields->actions()) m_actions.insert(a->objectName(), a);
  // Greyed through its entry: Qt shows a sub-menu greyed whenever its own
  // widget is disabled, whatever the entry says later.
  fields->menuAction()->setEnabled(false);
  m_actions.insert(QStringLiteral("mnuInsField"), fields->menuAction());
  live(add(insert, u"ｸｴﾘｰｼｰﾄ(&Q)...", "mnuInsQuery"), [this] { m_w.mnuInsQuery(); });
  live(add(insert, u"ｶｰﾄﾞｼｰﾄ(&C)...", "mnuInsCard"), [this] { m_w.mnuInsCard(); });
  live(add(insert, u"ﾃﾞｰﾀﾍﾞｰｽ(&D)...", "mnuInsDatabase"), [this] { mnuInsDatabase(m_w); });
  insert->addSeparator();
  // A picture file for an album field.
  live(add(insert, u"図(&P)...", "mnuInsPicture"), [this] { m_w.xMnuInsAlbumPicture(); });
  live(add(insert, u"ｵﾌﾞｼﾞｪｸﾄ(&O)...", "mnuInsObject"), [this] { ObjectCommands(m_w).mnuInsObject(); });
  live(add(insert, u"ﾊｲﾊﾟｰﾘﾝｸ(&I)...", "mnuInsLink"), [this] { m_w.xMnuInsLink(); });

  auto* format = new QMenu(t(u"書式(&O)"), &m_w);
  live(add(format, u"ﾌｨｰﾙﾄﾞの書式(&F)...", "mnuFormFieldFormat"), [this] { m_w.showFieldFormat(); });
  live(add(format, u"ﾌｨｰﾙﾄﾞの配置(&P)...", "mnuFormFieldPlace"), [this] { m_w.showFieldPlacement(); });
  live(add(format, u"ﾌｨｰﾙﾄﾞの表示形式(&S)...", "mnuFormFieldStyle"), [this] { m_w.showFieldDisplayForm(); });
  live(add(format, u"背景と壁紙(&K)...", "mnuFormBack"), [this] { m_w.showFormFormat(0); });
  live(add(format, u"余白(&M)...", "mnuFormMargin"), [this] { m_w.showFormFormat(1); });
  QMenu* sheet = format->addMenu(t(u"ｼｰﾄ(&H)"));
  live(add(sheet, u"ﾌﾟﾛﾊﾟﾃｨ(&I)...", "mnuFormSheetProp"), [this] { m_w.sheetProperties(); });
  live(add(sheet, u"名前の変更(&R)...", "mnuFormSheetName"), [this] { m_w.sheetRename(); });
  live(add(sheet, u"移動(&M)...", "mnuFormSheetMove"), [this] { m_w.sheetMove(); });
  format->addSeparator();
  live(add(format, u"ﾌｨｰﾙﾄﾞ結合(&M)", "mnuFormFieldComb"), [this] { m_w.mnuFormFieldComb(); });
  live(add(format, u"ﾌｨｰﾙﾄﾞ分割(&V)", "mnuFormFieldDiv"), [this] { m_w.mnuFormFieldDiv(); });
  live(add(format, u"ﾌｨｰﾙﾄﾞのﾌﾟﾛﾊﾟﾃｨ(&T)...", "mnuFormFieldProp"), [this] { m_w.showFieldProperties(); });
  format->addSeparator();
  live(add(format, u"ｶｰﾄﾞｴﾃﾞｨﾀ(&E)", "mnuFormCardEdit"), [this] { m_w.mnuFormCardEdit(); });
  live(add(format, u"文字種変換(&E)...", "mnuFormStrConv"), [this] { m_w.mnuFormStrConv(); });

  auto* tools = new QMenu(t(u"ﾂｰﾙ(&T)"), &m_w);
  QMenu* sort = tools->addMenu(t(u"並べ替え(&S)"));
  live(add(sort, u"昇順(&A)", "mnuTolSortAscend"), [this] { m_w.mnuTolSortQuick(false); });
  live(add(sort, u"降順(&D)", "mnuTolSortDescend"), [this] { m_w.mnuTolSortQuick(true); });
  live(add(sort, u"その他の並べ替え(&S)...", "mnuTolSortCust"), [this] { m_w.mnuTolSortCust(); });
  live(add(tools, u"並べ替えの解除(&R)", "mnuTolSortRelease"), [this] { m_w.mnuTolSortRelease(); });
  tools->addSeparator();
  live(add(tools, u"集計ｸﾞﾗﾌ(&D)...", "mnuToolGraph"), [this] { mnuToolGraph(m_w); });
  live(add(tools, u"統計ﾚﾎﾟｰﾄ(&E)...", "mnuToolStats"), [this] { mnuToolStats(m_w); });
  tools->addSeparator();
  live(add(tools, u"ｱﾙﾊﾞﾑ ｱｼｽﾀﾝﾄ(&A)...", "mnuToolAlbumAssist"), [this] { m_w.mnuToolAlbumAssist(); });
  live(add(tools, u"ｱﾙﾊﾞﾑ 一覧表示(&T)...", "mnuToolAlbumTable"), [this] { mnuToolAlbumTable(m_w); });
  tools->addSeparator();
  live(add(tools, u"ｲﾝﾃﾞｯｸｽ(&I)...", "mnuTolIndex"), [this] { m_w.mnuTolIndex(); });
  live(add(tools, u"一覧しながらﾁｪｯｸ(&C)...", "mnuTolCheckTable"), [this] { m_w.mnuTolCheckTable(); });
  live(add(tools, u"ﾌｨｰﾙﾄﾞの一括変更(&B)...", "mnuTolFieldFill"), [this] { m_w.mnuTolFieldFill(); });
  live(add(tools, u"言語の選択(&L)...", "mnuTolCP"), [this] { m_w.mnuTolCP(); });
  live(add(tools, u"ﾕｰﾃｨﾘﾃｨ(&U)...", "mnuTolUtility"), [this] { m_w.mnuTolUtility(); });
  tools->addSeparator();
  live(add(tools, u"ｵﾌﾟｼｮﾝ(&O)...", "mnuToolOption"), [this] { m_w.mnuToolOption(); });

  auto* window = new QMenu(t(u"ｳｲﾝﾄﾞｳ(&W)"), &m_w);
  live(add(window, u"上下に並べて表示(&T)", "mnuWinTileH"), [this] { m_frame.arrangeDocuments(0); });
  live(add(window, u"左右に並べて表示(&V)", "mnuWinTileV"), [this] { m_frame.arrangeDocuments(1); });
  live(add(window, u"重ねて表示(&C)", "mnuWinCascade"), [this] { m_frame.arrangeDocuments(2); });
  QAction* windowsSeparator = window->addSeparator();
  QObject::connect(window, &QMenu::aboutToShow, &m_w, [this, window, windowsSeparator] {
    const QList<QAction*> all = window->actions();
    for (qsizetype i = all.indexOf(windowsSeparator) + 1; i < all.size(); ++i) {
      window->removeAction(all[i]);
      all[i]->deleteLater();
    }
    int n = 1;
    for (frmMain* d : m_frame.documents()) {
      QAction* a = window->addAction(QStringLiteral("&%1 %2").arg(n++).arg(d->caption()));
      a->setCheckable(true);
      a->setChecked(d == m_frame.activeDocument());
      QObject::connect(a, &QAction::triggered, d, [this, d] { m_frame.activateDocument(d); });
    }
  });

  auto* help = new QMenu(t(u"ﾍﾙﾌﾟ(&H)"), &m_w);
  live(add(help, u"ﾄﾋﾟｯｸの検索(&H)", "mnuHelpTopics", QKeySequence(Qt::Key_F1)), [this] { m_frame.openHelp(); });
  live(add(help, u"Quillory Web ﾍﾟｰｼﾞ(&W)...", "mnuHelpWeb"), [this] { m_frame.openWebPage(); });
  live(add(help, u"ﾊﾞｰｼﾞｮﾝ情報(&A)...", "mnuHelpAbout"), [this] { m_frame.showAbout(); });

  m_menus = {file, edit, view, insert, format, tools, window, help};
  for (QMenu* m : m_menus) {
    QObject::connect(m, &QMenu::aboutToShow, &m_w, [this] { updateStates(); });
    // Closed, the entries whose shortcuts follow the focus follow it again.
    QObject::connect(m, &QMenu::aboutToHide, &m_w, [this] { updateSelectionStates(); });
    // The shortcuts work while the window has the focus, menus open or not.
    m_w.addActions(m->actions());
  }
  m_w.addActions(sheet->actions());
  fillRecent();
}

void DocumentMenus::fillRecent() { m_frame.fillRecentEntries(m_recentEntries, m_recentSeparator); }

void DocumentMenus::updateStates() {
  const FocusKind kind = m_w.focusKind();
  m_actions.value(QStringLiteral("mnuViewToolbar"))->setChecked(m_frame.setting(setting::kViewToolbar).toBool());
  m_actions.value(QStringLiteral("mnuViewStatusbar"))->setChecked(m_frame.setting(setting::kViewStatusbar).toBool());
  // A sheet can be deleted unless it is the main table sheet or the form
  // sheet; with the focus elsewhere there is no sheet to delete.
  bool deletable = false;
  if (kind == FocusKind::HeadingList || kind == FocusKind::TableTabs)
    deletable = m_w.document().model().kindOf(m_w.document().model().TblToID(m_w.currentTableTab())) != sheetkind::kTable;
  else if (kind != FocusKind::None)
    deletable = m_w.document().model().kindOf(m_w.document().model().FrmToID(m_w.currentCardTab())) != sheetkind::kForm;
  m_actions.value(QStringLiteral("mnuEditDelSheet"))->setEnabled(deletable);
  m_actions.value(QStringLiteral("mnuViewZoom"))->setEnabled(m_w.shownCardSheet() > 0);
  m_actions.value(QStringLiteral("mnuInsLink"))->setEnabled(m_w.activeLinkField() > 0);
  m_actions.value(QStringLiteral("mnuFileLabelSheet"))->setEnabled(m_w.shownCardSheet() > 0);
  const bool open = m_w.document().isOpen(), onServer = m_w.document().isServer();
  m_actions.value(QStringLiteral("mnuFilePrnHistory"))->setEnabled(open);
  m_actions.value(QStringLiteral("mnuFileSaveLocal"))->setEnabled(open && onServer);
  m_actions.value(QStringLiteral("mnuFileServerPublish"))->setEnabled(open && !onServer);
  // Records from another database are added in one statement that reads
  // both, which a table on a server cannot take part in.
  m_actions.value(QStringLiteral("mnuInsDatabase"))->setEnabled(open && !onServer);
  // A missing editor is the command's to handle: it asks for its folder.
  m_actions.value(QStringLiteral("mnuFormCardEdit"))->setEnabled(m_w.shownCardSheet() > 0);
  // Fields are inserted on the form; combining and dividing act on the
  // fields selected there; the index settings on the active field.
  const bool onForm = kind == FocusKind::FormPicture;
  const size_t selected = m_w.document().model().selection().size();
  // Joining and dividing fields take several steps, which a table on a
  // server could not undo together: they are for a document's own table.
  m_actions.value(QStringLiteral("mnuInsField"))->setEnabled(onForm || kind == FocusKind::Field);
  m_actions.value(QStringLiteral("mnuInsObject"))->setEnabled(ObjectCommands(m_w).focusedObjectField() > 0);
  // The link settings of an album field that holds a picture.
  const int album = m_w.activeAlbumField();
  m_actions.value(QStringLiteral("mnuInsPicture"))->setEnabled(album > 0);
  m_actions.value(QStringLiteral("mnuEditLink"))
      ->setEnabled(album > 0 && !static_cast<PictureFieldControl*>(m_w.fieldControl(album))->picture().isNull());
  m_actions.value(QStringLiteral("mnuFormFieldComb"))->setEnabled(!onServer && onForm && selected >= 2);
  m_actions.value(QStringLiteral("mnuFormFieldDiv"))->setEnabled(!onServer && onForm && selected >= 1);
  m_actions.value(QStringLiteral("mnuTolIndex"))->setEnabled(m_w.FieldActiveID() > 0);
  // Conversion acts on the field being worked on: in its box, or chosen on
  // the form.
  m_actions.value(QStringLiteral("mnuFormStrConv"))
      ->setEnabled(kind == FocusKind::Field || (onForm && m_w.FieldActiveID() > 0));
  // The quick sorts need an active field of a type that sorts.
  const bool sortable = m_w.activeFieldSortable();
  m_actions.value(QStringLiteral("mnuTolSortAscend"))->setEnabled(sortable);
  m_actions.value(QStringLiteral("mnuTolSortDescend"))->setEnabled(sortable);
  applyEditStates(true);
}

void DocumentMenus::updateSelectionStates() { applyEditStates(false); }

void DocumentMenus::applyEditStates(bool exact) {
  const ClipboardCommands::EditStates s = ClipboardCommands(m_w).states(exact);
  const std::pair<const char*, bool> entries[] = {
      {"mnuEditCut", s.cut},          {"mnuEditCopy", s.copy},     {"mnuEditPaste", s.paste},
      {"mnuEditPasteSpecial", s.pasteSpecial}, {"mnuEditDel", s.del}, {"mnuEditSelField", s.selectField},
      {"mnuEditSelAll", s.selectAll}, {"mnuEditFind", s.find},     {"mnuEditReplace", s.find},
      {"mnuEditObject", s.object},
  };
  for (const auto& [name, on] : entries) m_actions.value(QString::fromLatin1(name))->setEnabled(on);
  updateHistoryStates();
}

void DocumentMenus::updateHistoryStates() {
  QWidget* box = QApplication::focusWidget();
  const bool inWindow = box && m_w.isAncestorOf(box);
  m_actions.value(QStringLiteral("mnuEditUndo"))
      ->setEnabled(m_w.history().canUndo() || (inWindow && boxCanUndo(box, true)));
  m_actions.value(QStringLiteral("mnuEditRedo"))
      ->setEnabled(m_w.history().canRedo() || (inWindow && boxCanUndo(box, false)));
}


}  // namespace qy
