#include "ui/shell/StartupWindows.h"
#include "ui/shell/UiText.h"

#include "model/MessageCatalogue.h"
#include "model/RecentFiles.h"
#include "ui/shell/Modal.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qy {

dlgSubSplash::dlgSubSplash(QWidget* parent) : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  auto* l = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("<div style='font-size:28pt;font-weight:bold'>Quillory</div>"), this);
  title->setAlignment(Qt::AlignCenter);
  l->addWidget(title);
  auto* version = new QLabel(QStringLiteral("Preview 3c (Build 77)"), this);
  version->setObjectName(QStringLiteral("lblVersion"));
  version->setAlignment(Qt::AlignCenter);
  l->addWidget(version);
  setFixedSize(twipsToPixels(5400, this), twipsToPixels(2700, this));
}

dlgTolWelcome::dlgTolWelcome(const QStringList& recent, const QString& baseFolder, QWidget* parent)
    : QDialog(parent ? parent : frameWindow()) {
  setWindowTitle(kApplicationTitle);
  auto* frame = new QGroupBox(t(u"新しくﾃﾞｰﾀﾍﾞｰｽを作成する"), this);
  auto* fl = new QVBoxLayout(frame);
  const auto pictureButton = [&](const char16_t* label, const char16_t* tip, const char16_t* note,
                                 QStyle::StandardPixmap icon) {
    auto* row = new QHBoxLayout;
    auto* b = new QPushButton(style()->standardIcon(icon), t(label), frame);
    b->setToolTip(t(tip));
    b->setIconSize(QSize(32, 32));
    b->setMinimumWidth(twipsToPixels(2600, this));
    b->setAutoDefault(false);
    b->installEventFilter(this);
    row->addWidget(b);
    auto* n = new QLabel(t(note), frame);
    n->setWordWrap(true);
    row->addWidget(n, 1);
    fl->addLayout(row);
    return b;
  };
  m_new = pictureButton(u"空のﾃﾞｰﾀﾍﾞｰｽ(&E)", u"空のﾃﾞｰﾀﾍﾞｰｽ",
                        u"ﾃﾞｰﾀﾍﾞｰｽの設計画面を表示します。項目名やﾃﾞｰﾀ型を指定します。", QStyle::SP_FileIcon);
  m_new->setObjectName(QStringLiteral("cmdNew"));
  m_template = pictureButton(u"ﾃﾝﾌﾟﾚｰﾄを使用(&T)", u"ﾃﾝﾌﾟﾚｰﾄを使用",
                             u"[ｱﾄﾞﾚｽ帳]や[ｵｰﾃﾞｨｵﾗｲﾌﾞﾗﾘ]など、登録済みの設定でﾃﾞｰﾀﾍﾞｰｽを作成します。",
                             QStyle::SP_FileDialogDetailedView);
  m_template->setObjectName(QStringLiteral("cmdTemplate"));
  connect(m_new, &QPushButton::clicked, this, [this] {
    xCmd = 2;
    QDialog::accept();
  });
  connect(m_template, &QPushButton::clicked, this, [this] {
    xCmd = 3;
    QDialog::accept();
  });

  auto* label = new QLabel(t(u"最近開いたﾌｧｲﾙ(&R):"), this);
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("lstRecent"));
  label->setBuddy(m_list);
  m_list->installEventFilter(this);
  auto* first = new QListWidgetItem(t(u"(ファイル名を指定して開く...)"), m_list);
  first->setData(Qt::UserRole, QString());
  for (const QString& path : recent) {
    if (path.isEmpty()) break;
    auto* item = new QListWidgetItem(recentDisplayForm(path, baseFolder), m_list);
    item->setData(Qt::UserRole, path);
  }
  m_list->setCurrentRow(0);
  connect(m_list, &QListWidget::itemDoubleClicked, this, &dlgTolWelcome::accept);

  auto* box = new QDialogButtonBox(this);
  m_ok = box->addButton(okCaption(), QDialogButtonBox::AcceptRole);
  m_ok->setDefault(true);
  box->addButton(cancelCaption(), QDialogButtonBox::RejectRole);
  connect(box, &QDialogButtonBox::accepted, this, &dlgTolWelcome::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* l = new QVBoxLayout(this);
  l->addWidget(frame);
  l->addWidget(label);
  l->addWidget(m_list, 1);
  l->addWidget(box);
  resize(twipsToPixels(7200, this), twipsToPixels(6000, this));
}

void dlgTolWelcome::accept() {
  const QListWidgetItem* item = m_list->currentItem();
  xCmd = 1;
  xFileName = item ? item->data(Qt::UserRole).toString() : QString();
  QDialog::accept();
}

bool dlgTolWelcome::eventFilter(QObject* watched, QEvent* event) {
  // OK is for the list: it is greyed while a picture button has the focus.
  if (event->type() == QEvent::FocusIn) {
    if (watched == m_new || watched == m_template) m_ok->setEnabled(false);
    if (watched == m_list) m_ok->setEnabled(true);
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace qy
