/*
 * Builds the form sheet's three context menus: the field menu, shown when fields are selected, the
 * form menu, shown otherwise, and the object field's menu. Most entries mirror a menu bar action
 * by object name and trigger it when chosen, so the commands themselves live in the window. Each
 * menu's aboutToShow refreshes the window's menu states and enables every entry from its menu bar
 * counterpart. Its aboutToHide calls relaxMenuStates. The form menu's wrap entry is its own
 * action, which flips the form sheet's wrap property in an edit history step.
 */
#include "ui/document/FormPopupMenus.h"
#include "ui/shell/UiText.h"

#include "model/FieldItems.h"
#include "model/FieldTypes.h"
#include "ui/document/EditHistory.h"

#include "ui/document/FieldControls.h"
#include "ui/document/FormSurface.h"
#include "ui/document/ObjectCommands.h"
#include "ui/document/frmMain.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

#include <cstring>

namespace qy {

FormPopupMenus::FormPopupMenus(frmMain& window) : m_w(window) { build(); }

// Creates the entry and records it for prepare; an empty `allows` adds no condition beyond the
// menu bar action's state. The menu bar action is looked up by name each time the entry is
// triggered, so a name with no such action makes the entry do nothing.
QAction* FormPopupMenus::add(QMenu* menu, std::vector<Entry>& entries, const QString& caption, const char* name,
                             const char* command, std::function<bool()> allows) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(QString::fromLatin1(name));
  const QString main = QString::fromLatin1(command);
  QObject::connect(a, &QAction::triggered, &m_w, [this, main] {
    if (QAction* target = m_w.menuAction(main)) target->trigger();
  });
  entries.push_back({a, main, std::move(allows)});
  return a;
}

void FormPopupMenus::build() {
  const auto selected = [this] { return !m_w.document().model().selection().empty(); };
  // The clipboard's contents are checked on every call, so the Paste entries follow the clipboard
  // each time a menu opens.
  const auto pasteable = [] {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat(QString::fromLatin1(kFieldItemsMime));
  };
  // The Insert menu's field entries (the quick types and the list), each
  // running its entry there.
  const auto insertMenu = [this](QMenu* parent, std::vector<Entry>& entries, const char* name) {
    QMenu* menu = parent->addMenu(t(u"ﾌｨｰﾙﾄﾞの挿入(&I)"));
    menu->setObjectName(QString::fromLatin1(name));
    const QAction* fields = m_w.menuAction(QStringLiteral("mnuInsField"));
    // Without a menu bar Insert Field submenu, the popup's submenu stays empty and gets no entry,
    // so prepare never changes its state.
    if (!fields || !fields->menu()) return;
    entries.push_back({menu->menuAction(), QStringLiteral("mnuInsField"), {}});
    for (QAction* a : fields->menu()->actions()) {
      if (a->isSeparator()) {
        menu->addSeparator();
        continue;
      }
      const QByteArray command = a->objectName().toLatin1();
      // "mnuInsFdQuick1" is "mnuPopFdInsFdQuick1" there, "mnuInsFd" "mnuPopFdInsFd".
      const QByteArray own = QByteArray(name) + command.mid(int(std::strlen("mnuInsFd")));
      add(menu, entries, a->text(), own.constData(), command.constData());
    }
  };

  m_fd = new QMenu(&m_w);
  m_fd->setObjectName(QStringLiteral("mnuPopFd"));
  add(m_fd, m_fdEntries, t(u"切り取り(&T)"), "mnuPopFdCut", "mnuEditCut", selected);
  add(m_fd, m_fdEntries, t(u"ｺﾋﾟｰ(&C)"), "mnuPopFdCopy", "mnuEditCopy", selected);
  add(m_fd, m_fdEntries, t(u"貼り付け(&P)"), "mnuPopFdPaste", "mnuEditPaste", pasteable);
  add(m_fd, m_fdEntries, t(u"削除(&D)"), "mnuPopFdDel", "mnuEditDel", selected);
  m_fd->addSeparator();
  add(m_fd, m_fdEntries, t(u"書式(&F)..."), "mnuPopFdFormat", "mnuFormFieldFormat", selected);
  add(m_fd, m_fdEntries, t(u"配置(&P)..."), "mnuPopFdPlace", "mnuFormFieldPlace", selected);
  add(m_fd, m_fdEntries, t(u"表示形式(&S)..."), "mnuPopFdStyle", "mnuFormFieldStyle", selected);
  add(m_fd, m_fdEntries, t(u"ﾌﾟﾛﾊﾟﾃｨ(&T)..."), "mnuPopFdProp", "mnuFormFieldProp", selected);
  m_fd->addSeparator();
  // Their states are the Tools menu's (an active field that sorts).
  add(m_fd, m_fdEntries, t(u"昇順で並べ替え(&A)"), "mnuPopFdSortAsc", "mnuTolSortAscend");
  add(m_fd, m_fdEntries, t(u"降順で並べ替え(&D)"), "mnuPopFdSortDsc", "mnuTolSortDescend");
  m_fd->addSeparator();
  insertMenu(m_fd, m_fdEntries, "mnuPopFdInsFd");
  // Opening the menu computes its entries' states; closing it calls relaxMenuStates, after the
  // updateMenuStates that prepare ran.
  QObject::connect(m_fd, &QMenu::aboutToShow, &m_w, [this] { mnuPopFdClick(); });
  QObject::connect(m_fd, &QMenu::aboutToHide, &m_w, [this] { m_w.relaxMenuStates(); });

  m_fm = new QMenu(&m_w);
  m_fm->setObjectName(QStringLiteral("mnuPopFm"));
  add(m_fm, m_fmEntries, t(u"貼り付け(&P)"), "mnuPopFmPaste", "mnuEditPaste", pasteable);
  m_fm->addSeparator();
  insertMenu(m_fm, m_fmEntries, "mnuPopFmInsFd");
  m_fm->addSeparator();
  add(m_fm, m_fmEntries, t(u"背景と壁紙(&K)..."), "mnuPopFmBack", "mnuFormBack");
  add(m_fm, m_fmEntries, t(u"余白(&M)..."), "mnuPopFmMargin", "mnuFormMargin");
  m_wrap = m_fm->addAction(t(u"下端で折り返す(&W)"));
  m_wrap->setObjectName(QStringLiteral("mnuPopFmWrap"));
  m_wrap->setCheckable(true);
  QObject::connect(m_wrap, &QAction::triggered, &m_w, [this] { toggleWrap(); });
  m_fm->addSeparator();
  QMenu* sheet = m_fm->addMenu(t(u"ｼｰﾄ(&H)"));
  sheet->setObjectName(QStringLiteral("mnuPopFmSheet"));
  add(sheet, m_fmEntries, t(u"ﾌﾟﾛﾊﾟﾃｨ(&I)..."), "mnuPopFmSheetProp", "mnuFormSheetProp");
  add(sheet, m_fmEntries, t(u"名前の変更(&R)..."), "mnuPopFmSheetName", "mnuFormSheetName");
  add(sheet, m_fmEntries, t(u"移動(&M)..."), "mnuPopFmSheetMove", "mnuFormSheetMove");
  QObject::connect(m_fm, &QMenu::aboutToShow, &m_w, [this] { mnuPopFmClick(); });
  QObject::connect(m_fm, &QMenu::aboutToHide, &m_w, [this] { m_w.relaxMenuStates(); });

  // The object field's menu: the Edit menu's entries, as they stand with
  // the focus in the field.
  m_obj = new QMenu(&m_w);
  m_obj->setObjectName(QStringLiteral("mnuPopObj"));
  add(m_obj, m_objEntries, t(u"切り取り(&T)"), "mnuPopObjCut", "mnuEditCut");
  add(m_obj, m_objEntries, t(u"ｺﾋﾟｰ(&C)"), "mnuPopObjCopy", "mnuEditCopy");
  add(m_obj, m_objEntries, t(u"貼り付け(&P)"), "mnuPopObjPaste", "mnuEditPaste");
  add(m_obj, m_objEntries, t(u"削除(&D)"), "mnuPopObjDel", "mnuEditDel");
  m_obj->addSeparator();
  QMenu* verbs = m_obj->addMenu(t(u"ｵﾌﾞｼﾞｪｸﾄ(&O)"));
  verbs->setObjectName(QStringLiteral("mnuPopObjEdit"));
  // The submenu's own action mirrors mnuEditObject, so the whole verb list is enabled or disabled
  // with that command.
  m_objEntries.push_back({verbs->menuAction(), QStringLiteral("mnuEditObject"), {}});
  const QStringList names = ObjectCommands::verbs();
  // Verbs are numbered from 1: the first verb (i = 0) becomes "mnuPopObjEditVerb1" and triggers
  // "mnuEditObjVerb1".
  for (int i = 0; i < int(names.size()); ++i) {
    const QByteArray own = "mnuPopObjEditVerb" + QByteArray::number(i + 1);
    const QByteArray command = "mnuEditObjVerb" + QByteArray::number(i + 1);
    add(verbs, m_objEntries, names[i], own.constData(), command.constData());
  }
  QObject::connect(m_obj, &QMenu::aboutToShow, &m_w, [this] { mnuPopObjClick(); });
  QObject::connect(m_obj, &QMenu::aboutToHide, &m_w, [this] { m_w.relaxMenuStates(); });
}

void FormPopupMenus::prepare(const std::vector<Entry>& entries) {
  // The menu bar's rules, with the focus where it is now (the surface).
  m_w.updateMenuStates();
  for (const Entry& e : entries) {
    const QAction* main = m_w.menuAction(e.command);
    // For example, the field menu's Paste is disabled when the clipboard holds no field items,
    // even while the Edit menu's Paste is enabled.
    e.action->setEnabled(main && main->isEnabled() && (!e.allows || e.allows()));
  }
}

void FormPopupMenus::mnuPopFdClick() { prepare(m_fdEntries); }

void FormPopupMenus::mnuPopFmClick() {
  prepare(m_fmEntries);
  // The check mark is read from the form sheet's wrap property each time the menu opens, so it
  // never keeps a stale state.
  m_wrap->setChecked(m_w.store().Init(prop::kWrap, kFormSheetId).toBool());
}

void FormPopupMenus::mnuPopObjClick() { prepare(m_objEntries); }

void FormPopupMenus::popupObject(int fid, const QPoint& global) {
  FieldControl* c = m_w.fieldControl(fid);
  if (!c || c->displayForm() != displayform::kOle) return;
  // The focus moves into the field before the menu opens, so the updateMenuStates call in prepare
  // sees the field as focused. The Edit entries are then judged as they stand for that field.
  c->widget()->setFocus(Qt::MouseFocusReason);
  m_obj->popup(global);
}

void FormPopupMenus::popup(const QPoint& global) {
  (m_w.document().model().selection().empty() ? m_fm : m_fd)->popup(global);
}

void FormPopupMenus::toggleWrap() {
  // The flip, the new layout and the dirty mark make up one edit history step, which done() closes
  // at the end.
  EditHistory::Step step(m_w.history(), false);
  PropertyStore& s = m_w.store();
  // The new value is the opposite of the current one: a sheet that wraps stops wrapping, and one
  // that does not wrap starts.
  s.letInit(prop::kWrap, kFormSheetId, Value::boolean(!s.Init(prop::kWrap, kFormSheetId).toBool()));
  m_w.layoutCardArea();  // the form laid out again, the scroll bars with it
  m_w.document().model().setDirty();
  step.done();
}

}  // namespace qy
