// frmMain: a document window. On the left the table pane (the table sheet
// and query sheets as tabs over the heading list of their records), on the
// right the card pane (the form sheet and card sheets as tabs over the
// card), a splitter between them. The window drives a Document (the
// working copy and the model) and answers its questions with the program's
// message boxes and dialogs.
//
// The window's own files: frmMain.cpp (panes, layout, keys, the thin calls
// into the menus), frmMainLifecycle.cpp (new, open, save, close),
// frmMainSheets.cpp (activating sheets and the sheet commands),
// frmMainForm.cpp (the thin calls into the form builder and the layout
// editor), frmMainFields.cpp (the thin calls into the field commands) and
// frmMainNavigation.cpp (the thin calls into the record editor, the jump
// dialog, the navigation bar, the task queue), frmMainServer.cpp
// (publishing to a database server and saving a server's table locally),
// frmMainTools.cpp (character
// conversion, language, check list, database utility), frmMainSort.cpp
// (sorting a sheet's records) and frmMainAlbum.cpp (album fields, their
// menu and the album passes). Classes of their own do the
// rest: FormBuilder (the form's field controls, their layout, titles and
// wallpaper), LayoutEditor (selecting and dragging fields with the mouse,
// with FormPopupMenus, the surface's pop-up menus), FieldCommands
// (inserting, altering, deleting, combining and dividing fields, the index
// dialogs), RecordEditor (editing the current record and every move),
// RecordLoader (filling the card), TaskQueue (background work) and
// DocumentMenus (the menu bar and its state rules).
#pragma once

#include "document/Document.h"
#include "document/FieldDefinitions.h"
#include "document/DocumentUi.h"
#include "model/Settings.h"
#include "ui/document/FormModes.h"
#include "ui/document/NaviMode.h"
#include "ui/document/TaskQueue.h"

#include <QHash>
#include <QImage>
#include <QVariant>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <QTimer>

#include <map>
#include <vector>

class QAction;
class QScrollBar;
class QLabel;
class QLineEdit;
class QListView;
class QMdiSubWindow;
class QMimeData;
class QMenu;
class QTabBar;
class QToolButton;

namespace qy {

class AlbumThumb;
class CardPane;
class DocumentMenus;
class FieldCommands;
class FieldControl;
class FormBuilder;
class FormSurface;
class NavigationBar;
class frmMDI;
class HeadingListModel;
class EditHistory;
class LayoutEditor;
class RecordEditor;
class RecordLoader;
class Recordset;
class SearchCommands;
class SheetTabStrips;
class VellaboLink;

// Whether a text box focused in a window has typing to undo (or redo).
bool boxCanUndo(QWidget* box, bool undo);

class frmMain : public QWidget, public DocumentUi {
  Q_OBJECT
 public:
  explicit frmMain(frmMDI& frame);
  ~frmMain() override;

  // --- lifecycle (frmMainLifecycle.cpp)
  // A new blank document, its table laid out by the user; false when it
  // could not be made or the user cancelled the design (the window is then
  // to be discarded).
  bool xFileNew();
  // Opens a file of any kind; false on failure (its message was shown).
  bool xFileOpen(const QString& path);
  // An untitled document ("無題") from chunk `chunk` of a template file;
  // false on failure (its message was shown, the window is to be discarded).
  bool xFileTemplate(const QString& path, int chunk);
  QString xFileName;  // the path that was opened
  // Save (along the document's route; save as when it has no file yet).
  bool menuFileSave();
  // Save as, asking for the name; a name given skips the dialog.
  bool menuFileSaveAs(const QString& chosenPath = QString());
  // A document from a layout held in memory: the one a published table is
  // shown with (Document::openLayout); untitled, named by its table's URI.
  bool xFileOpenLayout(const PropertyStore& layout);
  // --- a database server (frmMainServer.cpp)
  // The main table with its fields and records to a new table on a server;
  // the published document offered to open.
  void mnuFileServerPublish();
  // A document on a server saved as a local document (layout and database
  // under `chosenPath`, asked for when empty); the window stays with the
  // server. True when saved.
  bool mnuFileSaveLocal(const QString& chosenPath = QString());
  // The Access command: the database opened in its registered application.
  void xMnuFormAccess();
  // Restored from a working copy of a run that ended abnormally.
  void markRecovered(const QString& sourcePath);

  Document& document() { return *m_doc; }
  const Document& document() const { return *m_doc; }
  frmMDI& frame() { return m_frame; }
  PropertyStore& store() { return m_doc->store(); }
  QMdiSubWindow* subWindow() const;
  void setCaption(const QString& caption);
  QString caption() const { return m_caption; }
  WindowPlacement placement() const;
  // Places the window from setting 29 (the first window of a run).
  void placeFromSettings();

  // --- DocumentUi
  int ShowMessage(int number, const Value& argument) override;
  void ShowStatus(int number, const Value& argument) override;
  void setProgress(int percent, const QString& nowOn) override;
  bool progressCancelled() override;
  std::optional<QString> chooseTable(const QStringList& tables) override;
  std::optional<QString> askServerPassword(const ServerAddress& address, bool refused) override;

  // Shows a dialog of this document: the edit is committed first, the dialog
  // is centred over the frame unless `doNotMove`, and the focus returns to
  // the card picture when it had it.
  int FormShow(QWidget& form, int modal, bool doNotMove = false);

  // The document onto its working copy before anything is written (it may
  // still be shown from the user's file while the copy is made).
  bool ensureWritable();

  // --- sheets (frmMainSheets.cpp)
  void TableActivate(int tabIndex, int mode);
  void xTableActivate(int mode);
  void xTableDeActivate(bool forgetPosition);
  // Stores the record being edited (and re-reads the records when
  // `refresh`); false when it could not be stored and the user chose to stay
  // on it with the values in their boxes.
  bool CommitEdit(bool refresh);
  std::optional<bool> QueryUpdate(int id, const std::optional<QString>& name, const std::optional<QString>& sql);
  void tableTabClicked(int index);
  void cardTabClicked(int index);
  // The sheet commands on the sheet the focus decides.
  void sheetRename();
  void sheetMove();
  void sheetDelete();
  void sheetProperties(int tab = 0);
  void changeHeadingField();
  // The sheet the commands act on: the current table sheet for focus kinds
  // 1 and 5, the current card-pane sheet otherwise.
  int commandSheetId() const;
  FocusKind focusKind() const;
  std::shared_ptr<Recordset> records() const { return m_records; }
  QListView* headingList() const { return m_dblTbl; }
  HeadingListModel* headingModel() const { return m_headingModel; }
  QLineEdit* headingFilterBox() const { return m_txtFilter; }
  QTabBar* tableTabs() const { return m_tabTbl; }
  QTabBar* cardTabs() const { return m_tabCrd; }
  int currentTableTab() const { return m_currentTableTab; }
  int currentCardTab() const { return m_currentCardTab; }

  // --- the form (what each does: FormBuilder.h; frmMainForm.cpp calls into it)
  void FormBuild();
  void FieldControlBuild(int fid, BuildMode mode);
  bool FieldKindAdjust(int fid);
  void FormDraw();
  QSize FormCalcExtent() const;
  void FieldScroll(int fid, bool title);
  void xFieldPosition(int fid, PositionMode mode, int before = 0, int after = 0);
  void setLayoutSelection(std::vector<int> fids, int current);
  void placeTableFields();
  void layoutCardArea();
  void FormBackgroundApply();
  void xFormProperty(bool needRedraw);
  // "背景と壁紙(&K)..." (tab 0) and "余白(&M)..." (tab 1).
  void showFormFormat(int tab);
  // "ﾌｨｰﾙﾄﾞの配置(&P)..." and "ﾌｨｰﾙﾄﾞの表示形式(&S)..." on the format targets
  // (nothing without an active field).
  void showFieldPlacement();
  void showFieldDisplayForm();
  // "ﾌｨｰﾙﾄﾞの書式(&F)...".
  void showFieldFormat();
  // "ﾌｨｰﾙﾄﾞのﾌﾟﾛﾊﾟﾃｨ(&T)...", on the active field alone.
  void showFieldProperties();
  std::vector<int> formatTargets() const;
  Value xFieldPropertyCommon() const;
  void xFieldPropertyArray(const Value& format);
  void xDefField(const Value& format);
  // The same for given fields (a dialog's targets, taken when it opened).
  void xFieldPropertyArray(const Value& format, const std::vector<int>& fields);
  void xDefField(const Value& format, const std::vector<int>& fields);
  int FieldActiveID() const;
  FieldControl* fieldControl(int fid) const;
  FormSurface* formSurface() const { return m_surface; }
  NavigationBar* navigationBar() const { return m_navi; }
  QScrollBar* verticalBar() const { return m_vscFrm; }
  CardPane* cardPane() const { return m_picCrd; }
  bool isClosing() const { return m_closing; }
  // The card sheet's commands: its pop-up menu, the zoom dialog.
  void cardPanePopup(const QPoint& global);
  void mnuViewZoom();
  // Insert ▸ card sheet: the card wizard, then the sheet made or replaced.
  void mnuInsCard();
  // Makes a card sheet (id 0) or replaces sheet `id`'s design from design
  // `chunk` of the card-design file, with the placeholder map; the sheet's id,
  // 0 when the design could not be loaded (its message was shown).
  int xCardSheetBuild(int id, const QString& file, int chunk, const Value& map);
  // The card sheet shown, 0 for the form sheet.
  int shownCardSheet() const;
  // "印刷(&P)...": the sheet shown printed through the print dialog
  // (frmMainPrint.cpp): a card sheet's labels, the form a record a page.
  void xMnuFilePrn();
  // "印刷ﾌﾟﾚﾋﾞｭｰ(&V)": the pages of the sheet shown, in a window that stands
  // in for the frame until it is closed (frmMainPrint.cpp).
  void xMnuFilePrnPrev();
  // "ﾍﾟｰｼﾞ設定(&U)...": the printer, its paper and orientation, with the
  // margins of the sheet shown.
  void mnuFilePageSetup();
  // A print job that reached its end, entered in the document's print
  // history: the records of `printed` (bookmarks of the window's records)
  // from sheet `sheetId` (frmMainPrintHistory.cpp).
  void notePrinted(int sheetId, const std::vector<QByteArray>& printed);
  // "印刷履歴(&H)...": the print history dialog.
  void mnuFilePrnHistory();

  // --- hyperlink fields (frmMainLinks.cpp)
  // "ﾊｲﾊﾟｰﾘﾝｸ(&I)...": the link dialog for the active hyperlink field.
  void xMnuInsLink();
  // The active field when it is a hyperlink field, else 0.
  int activeLinkField() const;
  // The field's link (display text, address, sub-address) set and marked
  // changed: it is stored with the record.
  void setFieldLink(int fid, const QString& text, const QString& address, const QString& sub);
  // Opens the field's address on the desktop; false (after message 6) when
  // it cannot be opened or is not one the program follows.
  bool openFieldLink(int fid);
  // A drop onto the field's box: a file's path or a text as the link.
  bool dropOnLink(int fid, const QMimeData* data);
  // The pop-up menu of a hyperlink field.
  void linkPopup(int fid, const QPoint& global);

  // --- album fields (frmMainAlbum.cpp; the run itself: ui/album/AlbumThumb.h)
  // Fills the album field `NowID` of the current record from the file
  // `GFile`: the thumbnail (when `fGetThumb`, which defaults to the album
  // settings' thumbnail flag), the path and the file's date; an empty heading
  // text field takes the file's name. False when the caller's loop must stop
  // (Cancel in the progress window, the viewer helper could not be started).
  // `NowID` 0 ends the run (and always answers false).
  bool xAlbumThumb(int NowID, const QString& GFile, std::optional<bool> fGetThumb = std::nullopt);
  // The album assistant's passes over the current sheet's records, on the
  // album field its settings name: the records whose files changed, and
  // every record.
  void AlbumUpdateChanged();
  void AlbumReloadAll();
  // The assistant's pass that adds files: the folder of the album settings
  // scanned for their kind, one new record for each file not registered
  // yet. Its pictures are decoded ahead on every core.
  void AlbumAddFiles();
  // "ｱﾙﾊﾞﾑ ｱｼｽﾀﾝﾄ(&A)...": the assistant's menu and what it runs.
  void mnuToolAlbumAssist();
  // The active field when it is an album field, else 0.
  int activeAlbumField() const;
  // One file as the field's link, thumbnail wanted: a run of one call.
  void setAlbumFile(int fid, const QString& path);
  // The field emptied: no picture, no link, no date (Null when stored).
  void clearAlbum(int fid);
  // The linked file (or its folder) opened on the desktop; false (after
  // message 6) when it cannot be.
  bool openAlbumFile(int fid, bool folder);
  // A drop onto the field's box: the first file of a file list.
  bool dropOnAlbum(int fid, const QMimeData* data);
  // The pop-up menu of an album field.
  void albumPopup(int fid, const QPoint& global);
  // "図の挿入": a picture file chosen for the active album field.
  // `fid` 0: the active field.
  void xMnuInsAlbumPicture(int fid = 0);
  // "ﾘﾝｸの設定(&K)...": the album link dialog for the active album field.
  void xMnuEditLink(int fid = 0);
  // Fills a field from the record now unless that was done for this record
  // (a command about to change it must not be overwritten by the loader).
  void fillFieldNow(int fid);

  // --- the card editor link (frmMainCardEdit.cpp)
  // "ｶｰﾄﾞｴﾃﾞｨﾀ(&E)": the card sheet shown opened in the card editor (only
  // brought to the front when it is open there already).
  void mnuFormCardEdit();
  // The conversation's topic for a sheet: this window's number, unique
  // among the windows of every running program, followed by the sheet id.
  QString cardEditorTopic(int sheetId) const;
  // Whether the sheet's design is open in the card editor.
  bool cardSheetLinked(int sheetId) const;
  // Ends the sheet's conversation and releases its link object; all of
  // them, when the window closes.
  void endCardEditor(int sheetId);
  void endCardEditors();
  // Shows the sheet in the card pane: the form, or a card sheet's card.
  void showCardPaneSheet(int id);

  // --- layout editing by mouse (what each does: LayoutEditor.h; frmMainForm.cpp calls into it)
  void objUnInvertAll();
  int FieldHitTest(double x, double y) const;
  void FieldRangeSelect(int current, int anchor, int previousCurrent);
  bool FieldSelectionMove(int before, int after);
  // "ﾌｨｰﾙﾄﾞを選択(&L)" and "すべて選択(&A)" of the Edit menu.
  void menuEditSelField();
  void menuEditSelAll();
  LayoutEditor& layoutEditor() { return *m_layout; }

  // --- fields (what each does: FieldCommands.h; frmMainFields.cpp calls into it)
  FieldCommands& fieldCommands() { return *m_fieldCommands; }
  // Undo and redo of layout and structure changes (EditHistory.h).
  EditHistory& history() { return *m_history; }
  void mnuEditUndo();
  void mnuEditRedo();
  int xFieldNew(const FieldPropertyVector& v, int form, int after, int before);
  bool xFieldAttributes(const QString& dataField, const FieldPropertyVector& v);
  bool xFieldRestruct(const QString& dataField);
  void xFieldDesign(int fid, const FieldDesign& design);
  bool xFieldDel(const std::vector<int>& ids, int mode, bool notRedraw = false);
  std::vector<IndexDef> xFieldToIndexes(int fid, bool singleOnly) const;
  void mnuInsFdQuick(int index);
  void mnuInsFd();
  void mnuEditDel();
  void mnuFormFieldComb();
  void mnuFormFieldDiv();
  void mnuTolIndex();

  // --- data tools (frmMainTools.cpp): character conversion, the fields'
  // language, the check list and the database utility
  void mnuFormStrConv();
  void mnuTolCP();
  void mnuTolCheckTable();
  void mnuTolUtility();
  // "ｵﾌﾟｼｮﾝ(&O)...": the options, then the card sheet drawn again with them.
  void mnuToolOption();
  // One data field changed in many records (the sheet's, or those chosen
  // in the heading list), one undoable step.
  void mnuTolFieldFill();

  // --- records (frmMainNavigation.cpp)
  using NaviMode = qy::NaviMode;
  bool xTableNavi(NaviMode mode, const QByteArray& bookmark = QByteArray(), qint64 rec = 1);
  bool RecordIfChanged() const;
  void RecordFlagSet();
  RecordEditor& editor() { return *m_editor; }
  // The record number the navigation bar shows (property 6 of the sheet).
  QString recordNumberText() const;
  // "ﾚｺｰﾄﾞの削除(&R)": asks with the record's heading value, then deletes.
  void deleteRecordAsked();
  void showJumpDialog();
  // "検索(&F)..." and "置換(&E)..." (what they do: SearchCommands.h).
  SearchCommands& search() { return *m_search; }
  // Runs queued tasks until the queue is empty (tests, and before dialogs).
  void runPendingTasks();

  // --- sorting (frmMainSort.cpp)
  // "昇順(&A)" and "降順(&D)": the current sheet sorted by the active field.
  void mnuTolSortQuick(bool descending);
  // "その他の並べ替え(&S)...": the sort dialog for the current sheet.
  void mnuTolSortCust();
  // "並べ替えの解除(&R)": the current sheet back in its own order.
  void mnuTolSortRelease();
  // Whether there is an active field to sort by (the quick commands' state).
  bool activeFieldSortable() const;

  // --- query sheets (frmMainQuery.cpp)
  // "ｸｴﾘｰｼｰﾄ(&Q)...": the extraction wizard for the current table sheet.
  void mnuInsQuery();
  // A query sheet made from `sql` (named "Sheet" + a free number when `name`
  // is empty) and shown; false when none was added.
  bool QueryNew(const QString& name, const QString& sql);
  // The choice list of the focused card field: 1 shown, 2 toggled.
  void EditFloatList(int mode);
  // The drop button `imgRef` beside a field that shows it (its format's
  // choice-list setting): placed when the field is entered, hidden when it
  // is left.
  void placeChoiceButton(int fid);
  QToolButton* choiceButton() const;

  // --- menus (DocumentMenus.h)
  QList<QMenu*> menus() const;
  QAction* menuAction(const QString& name) const;
  void fillRecentMenu();
  void toolbarCommand(const QString& key);
  // Sets the entries' states as a menu opening would.
  void updateMenuStates();
  // And loosely, by the focus alone, once a pop-up menu has closed.
  void relaxMenuStates();

  // --- panes (frmMain.cpp)
  void layoutPanes();
  int splitterTwips() const;
  // The splitter dragged to `x` pixels from the window's left edge.
  void dragSplitterTo(int x);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildPanes();
  // The form and the table sheet from the store, after it was read.
  void buildFromStore();
  void unloadWindow();
  bool keyDown(QKeyEvent* event);
  void headingClicked(const QModelIndex& index);
  void headingListPopup(const QPoint& at);
  void tabPopup(QTabBar* bar, const QPoint& at);
  SaveHooks saveHooks();
  void refreshHeadingList();
  void selectCurrentInList();
  void applyHeadingFilter();
  void correctQueriesAfterRename(const QString& oldName, const QString& newName);
  // The save dialog: a path chosen, or nothing when cancelled.
  QString askSavePath(const QString& title, const QString& filter, int filterIndex, const QString& name);
  // A document saved at `path`: its folder the next dialog's, and a recent file.
  void rememberSaved(const QString& path);
  static qint64 nextWindowNumber();
  std::shared_ptr<VellaboLink> cardLink(int sheetId) const;
  void startCardEditor(VellaboLink& link, const QString& program);
  void cardEditorNotified(int sheetId, const QString& item);
  void cardEditorClosed(int sheetId);

  frmMDI& m_frame;
  std::unique_ptr<SheetTabStrips> m_tabs;
  std::unique_ptr<Document> m_doc;
  std::shared_ptr<Recordset> m_records;  // datMain's record set

  QWidget* m_picPainTable = nullptr;
  QWidget* m_picPainCard = nullptr;
  QTabBar* m_tabTbl = nullptr;
  QTabBar* m_tabCrd = nullptr;
  QListView* m_dblTbl = nullptr;
  HeadingListModel* m_headingModel = nullptr;
  QLineEdit* m_txtFilter = nullptr;  // the quick filter over the heading list
  QTimer m_filterTimer;
  QWidget* m_imgSplitter = nullptr;
  QWidget* m_picSplitter = nullptr;
  QWidget* m_picFrame = nullptr;
  QWidget* m_picClient = nullptr;
  QPointer<QToolButton> m_imgRef;  // on the card's surface, which may go first
  FormSurface* m_surface = nullptr;
  CardPane* m_picCrd = nullptr;
  bool m_draggingSplitter = false;
  QScrollBar* m_vscFrm = nullptr;
  QScrollBar* m_hscFrm = nullptr;
  NavigationBar* m_navi = nullptr;

  // The form's controls and their layout (FormBuilder.h).
  friend class FormBuilder;
  std::unique_ptr<FormBuilder> m_form;
  void fieldEntered(int fid, bool mouse);
  void fieldLeft(int fid);
  std::unique_ptr<LayoutEditor> m_layout;

  // The record being edited, the moves and the write failures.
  friend class RecordEditor;
  std::unique_ptr<RecordEditor> m_editor;
  int m_repeatButton = 0;
  QPointer<QWidget> m_focusBeforeNavi;
  QTimer m_timNavi;
  QTimer m_copyPoll;
  void naviPressed(int index);
  void naviReleased(int index);
  void setRecordNumber(qint64 n);

  // Background tasks (TaskQueue.h) and the record loader that is one.
  friend class RecordLoader;
  TaskQueue* m_tasks = nullptr;
  std::unique_ptr<RecordLoader> m_loader;
  void queueTask(TaskKind kind, TaskCode code, const QVariant& argument = QVariant());
  bool runTask(TaskKind kind, const QVariant& argument, bool renewed);

  std::unique_ptr<DocumentMenus> m_menus;
  std::unique_ptr<AlbumThumb> m_albumRun;
  // The album field a pass works on (entry 5 of the album settings), after
  // the main table sheet was made current; 0 after message 18.
  int albumPassField();
  // Ends a pass's album run and stores the last record it filled.
  void endAlbumPass();

  friend class FieldCommands;
  std::unique_ptr<FieldCommands> m_fieldCommands;
  std::unique_ptr<EditHistory> m_history;
  std::unique_ptr<SearchCommands> m_search;

  QString m_caption;
  const qint64 m_windowNumber = nextWindowNumber();
  int m_currentTableTab = 0;
  int m_currentCardTab = 0;
  int m_shownCardSheet = 0;
  bool m_closing = false;
  bool m_unloaded = false;
};

}  // namespace qy
