/*
 * Builds the modeless search and replace dialogs and turns their buttons into calls on the main
 * window's search commands. Every box, list and check writes straight into a State that lasts for
 * the program's run. There is one State for searching and one for replacing, chosen by
 * m_isReplace, so a dialog opened again starts from what the last one of its kind held. The
 * `first` flag in that State tells the search commands whether a search starts afresh. Opening, a
 * new direction or, in the replace dialog, a new text sets it; each find next or replace all
 * clears it. Find next records the field of its match, which replace then hands to the replace
 * command.
 */
#include "ui/document/dlgEditSearch.h"

#include "ui/document/LanguageList.h"
#include "ui/controls/TextBoxW.h"
#include "ui/document/SearchCommands.h"
#include "ui/document/frmMain.h"
#include "ui/shell/Modal.h"
#include "ui/shell/UiText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qy {

// What a dialog holds, kept while the program runs.
struct dlgEditSearch::State {
  QString text;
  QString replacement;
  // Kept as the list's index plus one: 1 is the first entry, 3 the third.
  int direction = 1;  // SearchDirection
  bool exact = false;
  bool whole = false;
  int codePage = 0;
  // Passed to the search commands, then cleared after each find next or replace all.
  bool first = true;
};

dlgEditSearch::State& dlgEditSearch::state() const {
  // Function-local statics, made on first use and shared by every dialog of the same kind, so a
  // dialog deleting itself on close loses nothing.
  static State find, replace;
  return m_isReplace ? replace : find;
}

dlgEditSearch::dlgEditSearch(frmMain& window, bool replace) : QDialog(frameWindow()), m_w(&window), m_isReplace(replace) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(replace ? QStringLiteral("dlgEditReplace") : QStringLiteral("dlgEditSearch"));
  setWindowTitle(replace ? t(u"置換") : t(u"検索"));
  State& s = state();

  auto* grid = new QGridLayout;
  int row = 0;
  // Adds a caption and a text box on the next grid row and advances `row`; focus on the box makes
  // it the target of the special-character menu.
  const auto box = [&](const char16_t* caption, const char* name, const QString& text) {
    auto* b = new TextBoxW(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    auto* label = new QLabel(t(caption), this);
    label->setBuddy(b);
    grid->addWidget(label, row, 0);
    grid->addWidget(b, row++, 1);
    connect(b, &TextBoxW::GotFocus, this, [this, b] { m_lastBox = b; });
    return b;
  };
  m_find = box(u"検索する文字列(&N):", "txtFind", s.text);
  // Gives the special-character menu a target before any box has had the keyboard.
  m_lastBox = m_find;
  if (replace) m_replace = box(u"置換する文字列(&P):", "txtReplace", s.replacement);

  m_direction = new QComboBox(this);
  m_direction->setObjectName(QStringLiteral("cboDirection"));
  m_direction->addItems({t(u"すべてのﾚｺｰﾄﾞ"), t(u"先頭方向へ"), t(u"末尾方向へ")});
  // Inverse of the direction handler below; a stored value outside 1..3 shows the nearest entry,
  // e.g. 0 gives index 0 and 5 gives index 2.
  m_direction->setCurrentIndex(qBound(0, s.direction - 1, 2));
  auto* directionLabel = new QLabel(t(u"検索方向(&R):"), this);
  directionLabel->setBuddy(m_direction);
  grid->addWidget(directionLabel, row, 0);
  grid->addWidget(m_direction, row++, 1, Qt::AlignLeft);

  m_exact = new QCheckBox(t(u"ひらがなとｶﾀｶﾅ, 大文字と小文字を区別する(&C)"), this);
  m_exact->setObjectName(QStringLiteral("chkCase"));
  m_exact->setChecked(s.exact);
  grid->addWidget(m_exact, row++, 0, 1, 2);
  m_whole = new QCheckBox(t(u"完全に一致するﾌｨｰﾙﾄﾞだけを検索する(&W)"), this);
  m_whole->setObjectName(QStringLiteral("chkWhole"));
  m_whole->setChecked(s.whole);
  grid->addWidget(m_whole, row++, 0, 1, 2);

  m_language = new QComboBox(this);
  m_language->setObjectName(QStringLiteral("cboLanguage"));
  fillLanguageList(*m_language);
  // findData gives -1 for a code page not in the list, so the first entry is shown instead.
  m_language->setCurrentIndex(qMax(0, m_language->findData(s.codePage)));
  auto* languageLabel = new QLabel(t(u"言語(&L):"), this);
  languageLabel->setBuddy(m_language);
  grid->addWidget(languageLabel, row, 0);
  grid->addWidget(m_language, row++, 1, Qt::AlignLeft);

  auto* buttons = new QVBoxLayout;
  const auto button = [&](const char16_t* caption, const char* name) {
    auto* b = new QPushButton(t(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    buttons->addWidget(b);
    return b;
  };
  m_findNext = button(u"次を検索(&F)", "cmdFindNext");
  m_findNext->setDefault(true);
  connect(m_findNext, &QPushButton::clicked, this, &dlgEditSearch::findNext);
  if (replace) {
    m_replaceOne = button(u"置換(&R)", "cmdReplace");
    connect(m_replaceOne, &QPushButton::clicked, this, &dlgEditSearch::replaceOne);
    m_replaceAll = button(u"すべて置換(&A)", "cmdReplaceAll");
    connect(m_replaceAll, &QPushButton::clicked, this, &dlgEditSearch::replaceAll);
  }
  connect(button(u"閉じる", "cmdClose"), &QPushButton::clicked, this, &QDialog::close);
  if (replace) {
    // The special codes, each with its tab and caption, typed at the caret
    // of the box that last had the keyboard.
    m_special = new QToolButton(this);
    m_special->setObjectName(QStringLiteral("cmdSpecial"));
    m_special->setText(t(u"特殊文字(&E)"));
    m_special->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_special);
    const std::pair<const char16_t*, const char16_t*> codes[] = {
        {u"^p", u"改行(&P)"}, {u"^t", u"ﾀﾌﾞ文字(&T)"}, {u"^n", u"改段(&N)"}, {u"^c", u"行区切り(&C)"}};
    for (const auto& [code, caption] : codes)
      connect(menu->addAction(t(code) + u'\t' + t(caption)), &QAction::triggered, this,
              [this, code = t(code)] { m_lastBox->setSelText(code); });
    m_special->setMenu(menu);
    buttons->addWidget(m_special);
  }
  buttons->addStretch();
  auto* layout = new QGridLayout(this);
  layout->addLayout(grid, 0, 0);
  layout->addLayout(buttons, 0, 1);

  connect(m_find, &TextBoxW::Change, this, [this] {
    state().text = m_find->Text();
    // A new text in the replace dialog is a new search.
    if (m_isReplace) state().first = true;
    // Find next and both replace buttons are enabled only while the find box has text.
    buttonsFollowText();
  });
  if (m_replace) connect(m_replace, &TextBoxW::Change, this, [this] { state().replacement = m_replace->Text(); });
  // A new direction restarts the search in both dialogs, unlike the two checks below, which leave
  // `first` as it is.
  connect(m_direction, &QComboBox::currentIndexChanged, this, [this](int i) {
    state().direction = i + 1;
    state().first = true;
  });
  connect(m_exact, &QCheckBox::toggled, this, [this](bool on) { state().exact = on; });
  connect(m_whole, &QCheckBox::toggled, this, [this](bool on) { state().whole = on; });
  connect(m_language, &QComboBox::currentIndexChanged, this, &dlgEditSearch::languageChosen);
  // Run once so the stored code page and both boxes follow the list, including the first-entry
  // fallback above.
  languageChosen();
  buttonsFollowText();
}

void dlgEditSearch::opened() { state().first = true; }

bool dlgEditSearch::firstSearch() const { return state().first; }

void dlgEditSearch::buttonsFollowText() {
  const bool any = !m_find->Text().isEmpty();
  m_findNext->setEnabled(any);
  if (m_replaceOne) m_replaceOne->setEnabled(any);
  if (m_replaceAll) m_replaceAll->setEnabled(any);
}

void dlgEditSearch::languageChosen() {
  const int codePage = m_language->currentData().toInt();
  state().codePage = codePage;
  m_find->setCodePage(codePage);
  if (m_replace) m_replace->setCodePage(codePage);
}

void dlgEditSearch::findNext() {
  // m_w is a QPointer and becomes null once the main window is gone; an empty text does nothing.
  if (!m_w || m_find->Text().isEmpty()) return;
  State& s = state();
  // Passes 0 when case and kana are told apart and 1 when they are not; the field of the match is
  // kept for replaceOne.
  m_foundField = m_w->search().xRecordSearch(s.text, SearchDirection(s.direction), s.exact ? 0 : 1, s.whole, s.first);
  s.first = false;
}

void dlgEditSearch::replaceOne() {
  if (!m_w || m_find->Text().isEmpty()) return;
  State& s = state();
  // Replaces in the field last found here, and only when the command reports a replacement does it
  // go on to the next match, which updates m_foundField.
  if (m_w->search().xRecordReplace(s.text, s.replacement, s.exact ? 0 : 1, m_foundField)) findNext();
}

void dlgEditSearch::replaceAll() {
  if (!m_w || m_find->Text().isEmpty()) return;
  State& s = state();
  // Unlike a single replace, this one uses the direction and the whole-field option.
  m_w->search().xRecordReplaceAll(s.text, s.replacement, SearchDirection(s.direction), s.exact ? 0 : 1, s.whole,
                                  s.first);
  s.first = false;
}

}  // namespace qy
