/*
 * A four-page wizard that collects an album setup for a document: a kind of files, a folder to
 * scan, an album-type field to receive them, and a final start page. The pages sit in one
 * QStackedWidget, and every move between them goes through showPage, which re-runs enableButtons
 * so Back and Next match the page shown. Kinds come from the frame's album setting; each change
 * made through add, edit or delete is written straight back with storeKinds. Callers set xAlbum,
 * call load, run the dialog modally, and then read xAlbum and xCmd.
 */
#include "ui/album/dlgTolAlbumWiz.h"

#include "model/DocumentModel.h"
#include "model/FieldTable.h"
#include "model/FieldTypes.h"
#include "model/FileErrors.h"
#include "model/Settings.h"
#include "ui/album/dlgTolAlbum.h"
#include "ui/controls/FolderDialog.h"
#include "ui/document/dlgInsFd.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"
#include "ui/shell/UiText.h"
#include "ui/shell/frmMDI.h"

#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace qy {

namespace {

// Builds a word-wrapped label from translated text, for the explanatory paragraphs on each page.
QLabel* wrapped(const char16_t* text, QWidget* parent) {
  auto* l = new QLabel(t(text), parent);
  l->setWordWrap(true);
  return l;
}

}  // namespace

// The pages are added in order, so stack indexes 0 to 3 are kind, folder, field and start; page(),
// showPage and enableButtons all rely on these numbers.
dlgTolAlbumWiz::dlgTolAlbumWiz(frmMain& form, frmMDI& frame, QWidget* parent)
    : QDialog(parent), m_form(form), m_frame(frame) {
  setObjectName(QStringLiteral("dlgTolAlbumWiz"));
  setWindowTitle(t(u"ｱﾙﾊﾞﾑ ｳｲｻﾞｰﾄﾞ"));
  auto* top = new QVBoxLayout(this);
  m_pages = new QStackedWidget(this);
  top->addWidget(m_pages, 1);

  // 1: the kind of files.
  auto* kindPage = new QWidget(m_pages);
  auto* k = new QVBoxLayout(kindPage);
  k->addWidget(wrapped(u"ｱﾙﾊﾞﾑ　ｳｲｻﾞｰﾄﾞは、ﾏﾙﾁﾒﾃﾞｨｱ ﾃﾞｰﾀﾍﾞｰｽの作成を支援します｡", kindPage));
  k->addWidget(wrapped(u"指定されたﾌｫﾙﾀﾞから、画像や音楽ﾌｧｲﾙへのﾘﾝｸを取り出し､ﾃﾞｰﾀﾍﾞｰｽに自動登録することができます｡", kindPage));
  k->addWidget(wrapped(u"ｻﾑﾈｲﾙに対応しているので、画像ﾃﾞｰﾀﾍﾞｰｽを作成することもできます。", kindPage));
  auto* kindLabel = new QLabel(t(u"検索するﾃﾞｰﾀの種類(&S)"), kindPage);
  k->addWidget(kindLabel);
  auto* kindRow = new QHBoxLayout;
  m_kinds = new QListWidget(kindPage);
  m_kinds->setObjectName(QStringLiteral("lstKinds"));
  // With sorting on, the row order stops matching m_kindList, so each item carries its own kind
  // number in Qt::UserRole instead of relying on its row.
  m_kinds->setSortingEnabled(true);
  kindLabel->setBuddy(m_kinds);
  kindRow->addWidget(m_kinds, 1);
  auto* kindButtons = new QVBoxLayout;
  m_add = new QPushButton(t(u"追加(&A)..."), kindPage);
  m_add->setObjectName(QStringLiteral("cmdAddKind"));
  m_edit = new QPushButton(t(u"編集(&E)..."), kindPage);
  m_edit->setObjectName(QStringLiteral("cmdEditKind"));
  m_delete = new QPushButton(t(u"削除(&D)"), kindPage);
  m_delete->setObjectName(QStringLiteral("cmdDeleteKind"));
  for (QPushButton* b : {m_add, m_edit, m_delete}) kindButtons->addWidget(b);
  kindButtons->addStretch();
  kindRow->addLayout(kindButtons);
  k->addLayout(kindRow, 1);
  m_pages->addWidget(kindPage);

  // 2: the folder.
  auto* folderPage = new QWidget(m_pages);
  auto* f = new QVBoxLayout(folderPage);
  f->addWidget(wrapped(u"ｱﾙﾊﾞﾑ ｳｨｻﾞｰﾄﾞは、指定したﾌｫﾙﾀﾞをｽｷｬﾝします。ﾌｧｲﾙを探す場所を指定してください。", folderPage));
  f->addWidget(wrapped(u"ｻﾌﾞﾌｫﾙﾀﾞがある場合は、ｻﾌﾞﾌｫﾙﾀﾞもｽｷｬﾝします｡ﾄﾞﾗｲﾌﾞ全体から探すにはﾄﾞﾗｲﾌﾞ名を指定します。", folderPage));
  auto* folderRow = new QHBoxLayout;
  m_folder = new QLineEdit(folderPage);
  m_folder->setObjectName(QStringLiteral("txtFolder"));
  m_folder->setAccessibleName(t(u"ﾌｫﾙﾀﾞ"));
  m_browse = new QPushButton(t(u"参照(&R)..."), folderPage);
  m_browse->setObjectName(QStringLiteral("cmdBrowse"));
  folderRow->addWidget(m_folder, 1);
  folderRow->addWidget(m_browse);
  f->addLayout(folderRow);
  f->addStretch();
  m_pages->addWidget(folderPage);

  // 3: the field.
  auto* fieldPage = new QWidget(m_pages);
  auto* d = new QVBoxLayout(fieldPage);
  d->addWidget(wrapped(u"ﾃﾞｰﾀを登録するﾌｨｰﾙﾄﾞを選んでください｡", fieldPage));
  d->addWidget(wrapped(u"選択できるのは、ｱﾙﾊﾞﾑ型のﾌｨｰﾙﾄﾞだけです｡ ｱﾙﾊﾞﾑ型のﾌｨｰﾙﾄﾞがないときは､"
                       u"[新しいﾌｨｰﾙﾄﾞ]を押してﾌｨｰﾙﾄﾞを追加してください｡",
                       fieldPage));
  auto* fieldLabel = new QLabel(t(u"ﾃﾞｰﾀを登録するﾌｨｰﾙﾄﾞ :"), fieldPage);
  d->addWidget(fieldLabel);
  m_fields = new QListWidget(fieldPage);
  m_fields->setObjectName(QStringLiteral("lstFields"));
  fieldLabel->setBuddy(m_fields);
  d->addWidget(m_fields, 1);
  m_newField = new QPushButton(t(u"新しいﾌｨｰﾙﾄﾞの追加(&F)..."), fieldPage);
  m_newField->setObjectName(QStringLiteral("cmdNewField"));
  auto* newRow = new QHBoxLayout;
  newRow->addStretch();
  newRow->addWidget(m_newField);
  d->addLayout(newRow);
  m_pages->addWidget(fieldPage);

  // 4: the start.
  auto* startPage = new QWidget(m_pages);
  auto* s = new QVBoxLayout(startPage);
  s->addWidget(wrapped(u"準備が完了しました｡[開始]ボタンでｱﾙﾊﾞﾑの作成を開始します｡", startPage));
  s->addWidget(wrapped(u"ﾃﾞｰﾀの追加は自動で行われます。登録中のﾄﾗﾌﾞﾙを回避するために、注意をお読みください｡", startPage));
  auto* note = new QGroupBox(t(u"注意"), startPage);
  auto* n = new QVBoxLayout(note);
  n->addWidget(wrapped(u"ﾚｺｰﾄﾞの自動登録ができないﾃﾞｰﾀﾍﾞｰｽでは、ｱﾙﾊﾞﾑを作成することができません｡ "
                       u"例えば必須入力のﾌｨｰﾙﾄﾞがあると、ﾃﾞｰﾀの登録に失敗します｡",
                       note));
  s->addWidget(note);
  m_start = new QPushButton(t(u"開始"), startPage);
  m_start->setObjectName(QStringLiteral("cmdStart"));
  auto* startRow = new QHBoxLayout;
  startRow->addStretch();
  startRow->addWidget(m_start);
  startRow->addStretch();
  s->addLayout(startRow);
  s->addStretch();
  m_pages->addWidget(startPage);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  m_back = new QPushButton(t(u"戻る(&B)"), this);
  m_back->setObjectName(QStringLiteral("cmdBack"));
  m_next = new QPushButton(t(u"次へ"), this);
  m_next->setObjectName(QStringLiteral("cmdNext"));
  // As the default button, Next is what Enter presses, so Enter moves forward until Next is
  // disabled on the start page.
  m_next->setDefault(true);
  auto* cancel = new QPushButton(cancelCaption(), this);
  cancel->setObjectName(QStringLiteral("cmdCancel"));
  for (QPushButton* b : {m_back, m_next, cancel}) buttons->addWidget(b);
  top->addLayout(buttons);
  resize(520, 400);

  // Going below 0 is not possible, because showPage clamps the index and Back is disabled on page
  // 0.
  connect(m_back, &QPushButton::clicked, this, [this] { showPage(page() - 1); });
  connect(m_next, &QPushButton::clicked, this, &dlgTolAlbumWiz::next);
  connect(cancel, &QPushButton::clicked, this, &dlgTolAlbumWiz::reject);
  // Each change of selection in either list re-runs enableButtons, so Next and the kind buttons
  // follow what is chosen.
  connect(m_kinds, &QListWidget::itemSelectionChanged, this, &dlgTolAlbumWiz::enableButtons);
  connect(m_kinds, &QListWidget::itemDoubleClicked, this, [this] { editKind(dlgTolAlbumWizPattern::kEdit); });
  connect(m_add, &QPushButton::clicked, this, [this] { editKind(dlgTolAlbumWizPattern::kAdd); });
  connect(m_edit, &QPushButton::clicked, this, [this] { editKind(dlgTolAlbumWizPattern::kEdit); });
  connect(m_delete, &QPushButton::clicked, this, &dlgTolAlbumWiz::deleteKind);
  connect(m_browse, &QPushButton::clicked, this, &dlgTolAlbumWiz::browse);
  connect(m_fields, &QListWidget::itemSelectionChanged, this, &dlgTolAlbumWiz::enableButtons);
  connect(m_newField, &QPushButton::clicked, this, &dlgTolAlbumWiz::newField);
  connect(m_start, &QPushButton::clicked, this, &dlgTolAlbumWiz::start);
}

void dlgTolAlbumWiz::load() {
  // Resets the result, so a wizard shown again reports a cancel unless it reaches start().
  xCmd = 2;
  m_kindList = albumKindsOf(m_frame.setting(setting::kAlbums));
  // Kind numbers are index + 1, so 0 can stand for the document's own unlisted kind and -1 for no
  // selection. For example, with kinds "Pictures" and "Music" and a document kind of "Music",
  // select ends as 2.
  int select = -1;
  for (size_t i = 0; i < m_kindList.size(); ++i)
    if (!m_kindList[i].description.isEmpty() && m_kindList[i].description == xAlbum.description) select = int(i) + 1;
  // A document kind that matches no listed kind is selected through its own item, numbered 0; an
  // empty document kind leaves select at -1, so nothing is selected.
  fillKinds(select < 0 && !xAlbum.description.isEmpty() ? 0 : select);
  // With no folder saved, the scan folder defaults to the process's current directory.
  m_folder->setText(xAlbum.folder.isEmpty() ? QDir::currentPath() : xAlbum.folder);
  fillFields(xAlbum.field);
  showPage(0);
}

int dlgTolAlbumWiz::page() const { return m_pages->currentIndex(); }

void dlgTolAlbumWiz::showPage(int page) {
  // The index is clamped to the four pages, so Back on the first page and Next on the last can
  // never leave the stack.
  m_pages->setCurrentIndex(qBound(0, page, 3));
  enableButtons();
}

void dlgTolAlbumWiz::enableButtons() {
  const QListWidgetItem* kind = m_kinds->currentItem();
  // currentItem alone is not enough, because deleteKind and clearSelection can leave a current
  // item that is not selected.
  const bool kindChosen = kind && kind->isSelected();
  // The document's own kind, which the list of kinds no longer has, can
  // only be used as it is.
  const bool listed = kindChosen && kind->data(Qt::UserRole).toInt() > 0;
  m_edit->setEnabled(listed);
  m_delete->setEnabled(listed);
  m_back->setEnabled(page() > 0);
  // Page 1, the folder page, keeps Next enabled; its check runs only when Next is pressed. On page
  // 3 Next is off, and the start button finishes the wizard.
  switch (page()) {
    case 0:
      m_next->setEnabled(kindChosen);
      break;
    case 2:
      m_next->setEnabled(m_fields->currentItem() && m_fields->currentItem()->isSelected());
      break;
    case 3:
      m_next->setEnabled(false);
      break;
    default:
      m_next->setEnabled(true);
  }
}

void dlgTolAlbumWiz::next() {
  // An unusable folder keeps the wizard on page 1; folderUsable has already shown the message and
  // moved focus back to the box.
  if (page() == 1 && !folderUsable()) return;
  showPage(page() + 1);
}

void dlgTolAlbumWiz::fillKinds(int select) {
  m_kinds->clear();
  QListWidgetItem* chosen = nullptr;
  for (size_t i = 0; i < m_kindList.size(); ++i) {
    // Deleted kinds are emptied in place rather than removed, and they are skipped here, so the
    // list never shows a blank row.
    if (m_kindList[i].description.isEmpty()) continue;
    auto* item = new QListWidgetItem(m_kindList[i].description, m_kinds);
    // Stores index + 1, so the value 0 stays free for the document's own kind.
    item->setData(Qt::UserRole, int(i) + 1);
    if (int(i) + 1 == select) chosen = item;
  }
  // A kind the document names that is no longer among the kinds stays
  // usable as the document keeps it.
  const bool listed = std::any_of(m_kindList.begin(), m_kindList.end(),
                                  [this](const AlbumKind& k) { return k.description == xAlbum.description; });
  // The document's kind gets an extra item, numbered 0, only when no entry in m_kindList carries
  // that description.
  if (!xAlbum.description.isEmpty() && !listed) {
    auto* own = new QListWidgetItem(xAlbum.description, m_kinds);
    own->setData(Qt::UserRole, 0);
    if (select == 0) chosen = own;
  }
  // Both current and selected are set, because enableButtons requires both before it counts a kind
  // as chosen.
  if (chosen) {
    m_kinds->setCurrentItem(chosen);
    chosen->setSelected(true);
  }
  enableButtons();
}

void dlgTolAlbumWiz::editKind(int mode) {
  const QListWidgetItem* item = m_kinds->currentItem();
  // Editing needs a listed kind; the document's own item, numbered 0, cannot be edited. Adding
  // works even with nothing selected.
  if (mode == dlgTolAlbumWizPattern::kEdit && (!item || item->data(Qt::UserRole).toInt() <= 0)) return;
  dlgTolAlbumWizPattern editor(this);
  editor.xTitle = t(mode == dlgTolAlbumWizPattern::kAdd ? u"ﾃﾞｰﾀ種類の追加" : u"ﾃﾞｰﾀ種類の編集");
  editor.xMode = mode;
  editor.xPat = m_kindList;
  // In add mode no item is read, since item may be null there.
  editor.xID = mode == dlgTolAlbumWizPattern::kEdit ? item->data(Qt::UserRole).toInt() : 0;
  editor.load();
  execModal(editor);
  // Only an xCmd of 1 from the editor counts; any other result leaves the kinds and the stored
  // setting unchanged.
  if (editor.xCmd != 1) return;
  m_kindList = editor.xPat;
  storeKinds();
  // The list is rebuilt from the editor's kinds, and the item whose number the editor left in xID
  // is selected.
  fillKinds(editor.xID);
}

void dlgTolAlbumWiz::deleteKind() {
  QListWidgetItem* item = m_kinds->currentItem();
  if (!item || item->data(Qt::UserRole).toInt() <= 0) return;
  const int id = item->data(Qt::UserRole).toInt();
  // The user is asked before deleting; a cancel answer leaves both the kind and the list
  // unchanged.
  if (ShowMessage(34, Value(m_kindList[size_t(id - 1)].description)) == kAnswerCancel) return;
  // Emptied, not removed: the other kinds keep their numbers.
  m_kindList[size_t(id - 1)].description.clear();
  storeKinds();
  // takeItem only unlinks the row from the list, so the item is deleted here.
  delete m_kinds->takeItem(m_kinds->row(item));
  m_kinds->clearSelection();
  m_kinds->setCurrentItem(nullptr);
  enableButtons();
}

// Writes the whole kind list, emptied entries included, so kind numbers still match their
// positions the next time the list is read.
void dlgTolAlbumWiz::storeKinds() { m_frame.setSetting(setting::kAlbums, albumKindsValue(m_kindList)); }

void dlgTolAlbumWiz::browse() {
  FolderDialog dialog;
  dialog.setOwner(this);
  dialog.setPrompt(t(u"ｽｷｬﾝするﾌｫﾙﾀﾞを指定してください :"));
  dialog.setInitialFolder(m_folder->text());
  // Only a folder accepted with OK replaces the text; it is stored with the platform's native
  // separators.
  if (dialog.show()) m_folder->setText(QDir::toNativeSeparators(dialog.folder()));
}

bool dlgTolAlbumWiz::folderUsable() {
  // The folder must be one the scan can enter and list.
  const std::optional<FileError> error = folderError(m_folder->text());
  // With no error, the folder can be scanned; otherwise the described error is shown and the user
  // stays on the folder page.
  if (!error) return true;
  ShowMessage(54, describedError(*error));
  m_folder->setFocus();
  return false;
}

void dlgTolAlbumWiz::fillFields(const QString& select) {
  m_fields->clear();
  const FieldTable& table = m_form.document().model().fields();
  for (int fid : table.chain()) {
    // Only fields whose display form is album are offered, walked in the table's chain order.
    if (table.xField(fieldcol::kDisplayForm, fid).toInt() != displayform::kAlbum) continue;
    auto* item = new QListWidgetItem(table.xField(fieldcol::kTitle, fid).toText(), m_fields);
    item->setData(Qt::UserRole, fid);
    // Fields are matched by title, so if several share a title, the last one in the chain becomes
    // the current item.
    if (item->text() == select) {
      m_fields->setCurrentItem(item);
      item->setSelected(true);
    }
  }
  enableButtons();
}

void dlgTolAlbumWiz::newField() {
  DocumentModel& model = m_form.document().model();
  dlgInsFd dialog(model, m_form.store().Init(setting::kDefaultFieldLen, kDocumentId).toInt(), this);
  dialog.setWindowTitle(t(u"ﾌｨｰﾙﾄﾞの挿入"));
  // The album row of the type list (its code carries no engine type).
  FieldPropertyVector v;
  v.type = 0;
  dialog.loadForInsert(v, displayform::kAlbum);
  if (execModal(dialog) != QDialog::Accepted) return;
  // A result of 0 means no field was created; the list is then left as it was.
  const int fid = m_form.xFieldNew(dialog.vector(), dialog.displayForm(), model.xInfo(3).toInt(), 0);
  if (!fid) return;
  // The list is refilled and the new field is selected through its title, which is also the value
  // start() stores.
  fillFields(model.fields().xField(fieldcol::kTitle, fid).toText());
}

void dlgTolAlbumWiz::start() {
  const QListWidgetItem* kind = m_kinds->currentItem();
  const QListWidgetItem* field = m_fields->currentItem();
  if (!kind || !field) return;
  const int id = kind->data(Qt::UserRole).toInt();
  AlbumSettings chosen = xAlbum;  // the document's own kind keeps its patterns
  // Only a listed kind, numbered above 0, overwrites description, patterns and thumbnails; other
  // members of xAlbum carry over from the document.
  if (id > 0) {
    const AlbumKind& k = m_kindList[size_t(id - 1)];
    chosen.description = k.description;
    chosen.patterns = k.patterns;
    chosen.thumbnails = k.thumbnails;
  }
  // The folder is taken as typed; it was checked only when Next left page 1.
  chosen.folder = m_folder->text();
  chosen.field = field->text();
  xAlbum = chosen;
  // xCmd is set before accept, so the caller sees 1 once the modal run returns.
  xCmd = 1;
  QDialog::accept();
}

void dlgTolAlbumWiz::reject() {
  // Because this overrides reject, Escape and closing the window report a cancel just as the
  // cancel button does.
  xCmd = 2;
  QDialog::reject();
}

}  // namespace qy
