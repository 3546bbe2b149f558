/*
 * Two dialogs. The album assistant's menu offers four choices, and the kind editor edits one album
 * kind. In the menu each click stores the choice number 1 to 4, matching the Choice values, and
 * accepts at once; load disables choices 2 to 4 when the settings have no description. The kind
 * editor works through its public x fields. load fills the boxes from xPat[xID - 1] when editing,
 * and accept writes the kind back or appends it, updating xID and xCmd.
 */
#include "ui/album/dlgTolAlbum.h"

#include "ui/shell/UiText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qy {

dlgTolAlbum::dlgTolAlbum(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlgTolAlbum"));
  setWindowTitle(t(u"ｱﾙﾊﾞﾑ ｱｼｽﾀﾝﾄ"));
  auto* top = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  const char16_t* captions[] = {u"新しい設定/設定の変更 (ｱﾙﾊﾞﾑ ｳｲｻﾞｰﾄﾞ)...", u"現在の設定でﾌｧｲﾙを追加",
                                u"変更のある登録ﾌｧｲﾙを更新", u"すべての登録ﾌｧｲﾙを再読み込み"};
  const QStyle::StandardPixmap icons[] = {QStyle::SP_FileDialogNewFolder, QStyle::SP_FileDialogStart,
                                          QStyle::SP_BrowserReload, QStyle::SP_DialogResetButton};
  // Entry i supplies captions[i], icons[i], the object name cmdChoice(i+1) and the choice i+1. For
  // example, i 0 is the wizard, kWizard = 1.
  for (int i = 0; i < 4; ++i) {
    // A square button with its words beside it; the words name the button
    // for screen readers and the keyboard.
    auto* b = new QPushButton(this);
    b->setObjectName(QStringLiteral("cmdChoice%1").arg(i + 1));
    b->setIcon(style()->standardIcon(icons[i]));
    b->setIconSize(QSize(32, 32));
    b->setFixedSize(48, 48);
    b->setAccessibleName(t(captions[i]));
    auto* label = new QLabel(t(captions[i]), this);
    label->setBuddy(b);
    grid->addWidget(b, i, 0);
    grid->addWidget(label, i, 1);
    m_buttons.push_back(b);
    m_labels.push_back(label);
    // i is captured by value, so each button reports its own number. Accepting here means a choice
    // ends the dialog with Accepted.
    connect(b, &QPushButton::clicked, this, [this, i] {
      m_choice = i + 1;
      QDialog::accept();
    });
  }
  top->addLayout(grid);
  auto* hint = new QLabel(t(u"ｱﾙﾊﾞﾑ ｱｼｽﾀﾝﾄを使うと、ｱﾙﾊﾞﾑの作成と管理が容易になります。 "
                            u"はじめての方は [新しい設定] を選んでください。"),
                          this);
  hint->setWordWrap(true);
  top->addWidget(hint);
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* cancel = new QPushButton(cancelCaption(), this);
  cancel->setObjectName(QStringLiteral("cmdCancel"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  row->addWidget(cancel);
  top->addLayout(row);
}

void dlgTolAlbum::load(const AlbumSettings& settings) {
  const bool known = !settings.description.isEmpty();
  // Starts at 1, so button 0, the wizard, stays enabled whatever the settings hold.
  for (int i = 1; i < 4; ++i) {
    m_buttons[size_t(i)]->setEnabled(known);
    m_labels[size_t(i)]->setEnabled(known);
  }
  // Reset on every load, so a reused dialog does not report an earlier choice; Cancel leaves
  // kNone.
  m_choice = kNone;
}

// ---------------------------------------------------------------------------

dlgTolAlbumWizPattern::dlgTolAlbumWizPattern(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlgTolAlbumWizPattern"));
  setWindowTitle(t(u"ﾃﾞｰﾀの種類"));
  auto* top = new QVBoxLayout(this);
  auto* form = new QGridLayout;
  auto* descriptionLabel = new QLabel(t(u"説明(&D):"), this);
  m_description = new QLineEdit(this);
  m_description->setObjectName(QStringLiteral("txtDescription"));
  descriptionLabel->setBuddy(m_description);
  auto* extensionsLabel = new QLabel(t(u"検索する拡張子(&C):"), this);
  m_extensions = new QLineEdit(this);
  m_extensions->setObjectName(QStringLiteral("txtExtensions"));
  m_extensions->setMinimumWidth(320);
  extensionsLabel->setBuddy(m_extensions);
  form->addWidget(descriptionLabel, 0, 0);
  form->addWidget(m_description, 0, 1);
  form->addWidget(extensionsLabel, 1, 0);
  form->addWidget(m_extensions, 1, 1);
  form->addWidget(new QLabel(t(u"複数の拡張子はｽﾍﾟｰｽで区切って入力してください。"), this), 2, 1);
  top->addLayout(form);
  m_thumbnails = new QCheckBox(t(u"画像ﾌｧｲﾙのｻﾑﾈｲﾙを取り出す(&S)"), this);
  m_thumbnails->setObjectName(QStringLiteral("chkThumbnails"));
  top->addWidget(m_thumbnails);
  QDialogButtonBox* buttons = okCancel(this);
  // The first button of the box is taken as OK. It is enabled only while the description has
  // non-blank text, both here and in load.
  m_ok = qobject_cast<QPushButton*>(buttons->buttons().value(0));
  top->addWidget(buttons);
  // A kind without a description would count as deleted.
  connect(m_description, &QLineEdit::textChanged, this,
          [this](const QString& text) { m_ok->setEnabled(!text.trimmed().isEmpty()); });
}

void dlgTolAlbumWizPattern::load() {
  if (!xTitle.isEmpty()) setWindowTitle(xTitle);
  // Editing needs mode kEdit and xID within 1 to the number of kinds. With 3 kinds and xID 4 the
  // boxes start empty, as if adding.
  const bool editing = xMode == kEdit && xID >= 1 && xID <= int(xPat.size());
  const AlbumKind kind = editing ? xPat[size_t(xID - 1)] : AlbumKind{};
  m_description->setText(kind.description);
  // The patterns are shown as the editable extension text; accept turns that text back with
  // patternsOfExtensions.
  m_extensions->setText(extensionsOfPatterns(kind.patterns));
  m_thumbnails->setChecked(kind.thumbnails);
  m_ok->setEnabled(!kind.description.trimmed().isEmpty());
  // Preset to 2, so closing without accept reports cancel.
  xCmd = 2;
}

void dlgTolAlbumWizPattern::accept() {
  // A description of only blanks returns without closing, even when accept is reached some other
  // way than the disabled OK button.
  if (m_description->text().trimmed().isEmpty()) return;
  const AlbumKind kind{m_description->text(), patternsOfExtensions(m_extensions->text()), m_thumbnails->isChecked()};
  // The same range test as load, so an out-of-range edit appends instead. After an append xID is
  // the new count: 3 kinds become 4 and xID is 4.
  if (xMode == kEdit && xID >= 1 && xID <= int(xPat.size())) {
    xPat[size_t(xID - 1)] = kind;
  } else {
    xPat.push_back(kind);
    xID = int(xPat.size());
  }
  xCmd = 1;
  QDialog::accept();
}

void dlgTolAlbumWizPattern::reject() {
  // Escape and the window's close button land here as well, so they also report 2.
  xCmd = 2;
  QDialog::reject();
}

}  // namespace qy
