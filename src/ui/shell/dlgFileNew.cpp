#include "ui/shell/dlgFileNew.h"

#include "model/DocumentModel.h"
#include "model/SheetTabs.h"
#include "render/CardDesignSource.h"
#include "render/CardDraw.h"
#include "ui/shell/UiText.h"

#include "ui/shell/Modal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSet>
#include <QStyle>
#include <QTabBar>

#include <algorithm>
#include <QVBoxLayout>

namespace qy {

namespace {

const QString kBlankKey = QStringLiteral("K0");
constexpr int kKeyRole = Qt::UserRole;

QString entryKey(size_t index) { return QStringLiteral("K%1").arg(index + 1); }

}  // namespace

QStringList templateFolders() { return programDataFolders(); }

std::vector<TemplateEntry> findTemplates(const QStringList& folders) {
  std::vector<TemplateEntry> entries;
  QSet<QString> seen;
  for (const QString& folder : folders) {
    if (!QFileInfo(folder).isDir()) continue;
    for (const QString& path : FindFiles(folder, QStringLiteral("*.qyt"))) {
      const QString real = QFileInfo(path).canonicalFilePath();
      if (seen.contains(real)) continue;
      seen.insert(real);
      LayoutFailure failure;
      const auto headers = ReadTemplateHeaders(path, &failure);
      if (!headers) continue;
      for (const TemplateHeader& h : *headers) entries.push_back(TemplateEntry{h, path});
    }
  }
  return entries;
}

dlgFileNew::dlgFileNew(const QStringList& folders, QWidget* parent) : QDialog(parent ? parent : frameWindow()) {
  setObjectName(QStringLiteral("dlgFileNew"));
  setWindowTitle(t(u"新規作成"));
  m_entries = findTemplates(folders);

  m_tabs = new QTabBar(this);
  m_tabs->setObjectName(QStringLiteral("tabNew"));
  m_tabs->setExpanding(false);
  m_tabs->addTab(t(u"標準"));
  for (const TemplateEntry& e : m_entries) {
    bool known = false;
    for (int i = 0; i < m_tabs->count() && !known; ++i)
      known = m_tabs->tabText(i).compare(e.header.category, Qt::CaseInsensitive) == 0;
    if (!known) m_tabs->addTab(e.header.category);
  }

  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("lstNew"));
  m_list->setViewMode(QListView::IconMode);
  m_list->setMovement(QListView::Static);
  m_list->setResizeMode(QListView::Adjust);
  m_list->setIconSize(QSize(32, 32));
  m_list->setGridSize(QSize(twipsToPixels(1500, this), twipsToPixels(1100, this)));
  m_list->setWordWrap(true);
  m_list->viewport()->installEventFilter(this);

  m_details = new QPlainTextEdit(this);
  m_details->setObjectName(QStringLiteral("lblNew"));
  m_details->setReadOnly(true);

  m_preview = new QLabel(this);
  m_preview->setObjectName(QStringLiteral("picPreview"));
  m_preview->setAlignment(Qt::AlignCenter);
  m_preview->hide();

  auto* side = new QVBoxLayout;
  side->addWidget(m_details, 1);
  side->addWidget(m_preview);
  auto* body = new QHBoxLayout;
  body->addWidget(m_list, 3);
  body->addLayout(side, 2);

  auto* l = new QVBoxLayout(this);
  l->addWidget(m_tabs);
  l->addLayout(body, 1);
  l->addWidget(okCancel(this));
  resize(twipsToPixels(7800, this), twipsToPixels(5400, this));

  connect(m_tabs, &QTabBar::currentChanged, this, &dlgFileNew::showTab);
  connect(m_list, &QListWidget::currentItemChanged, this,
          [this](QListWidgetItem* item) { showDetails(item); });
  connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { showDetails(item); });
  connect(m_list, &QListWidget::itemDoubleClicked, this, &dlgFileNew::accept);
  m_tabs->setCurrentIndex(0);
  showTab(0);
}

void dlgFileNew::showTab(int index) {
  m_list->clear();
  m_details->clear();
  if (index == 0) {
    auto* item = new QListWidgetItem(style()->standardIcon(QStyle::SP_FileIcon), t(u"新しいデータベース"), m_list);
    item->setData(kKeyRole, kBlankKey);
  } else {
    const QString category = m_tabs->tabText(index);
    const QIcon wizard = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
    for (size_t i = 0; i < m_entries.size(); ++i) {
      if (m_entries[i].header.category.compare(category, Qt::CaseInsensitive) != 0) continue;
      auto* item = new QListWidgetItem(wizard, m_entries[i].header.name, m_list);
      item->setData(kKeyRole, entryKey(i));
    }
  }
  m_list->setCurrentItem(nullptr);
  m_list->clearSelection();
  m_details->clear();
}

void dlgFileNew::showPreview(const TemplateEntry& e) {
  // The template's first card sheet, drawn with its samples.
  QImage image;
  LayoutFailure failure;
  if (const auto chunk = LoadTemplateChunk(e.path, e.header.chunk, &failure)) {
    MemorySheetTabs tabs;
    DocumentModel model(tabs);
    if (ApplyTemplateTable(model.store(), chunk->table, &failure)) {
      for (int id : model.sheetList()) {
        if (model.kindOf(id) != sheetkind::kCard) continue;
        // Fitted into a small box beside the details, whatever the card's shape.
        const QSizeF card = cardSize(model.store(), id);
        if (card.isEmpty()) break;
        const double box = twipsToPixels(2600, this);
        image = cardPreview(model.store(), id, int(std::min(box, box * card.width() / card.height())));
        break;
      }
    }
  }
  m_preview->setPixmap(QPixmap::fromImage(image));
  m_preview->setVisible(!image.isNull());
}

void dlgFileNew::showDetails(const QListWidgetItem* item) {
  m_preview->clear();
  m_preview->hide();
  if (!item) {
    m_details->clear();
    return;
  }
  const QString key = item->data(kKeyRole).toString();
  // A line break of the text box (CR LF where the platform's texts use it).
  const QString br = QStringLiteral("\n");
  if (key == kBlankKey) {
    m_details->setPlainText(t(u"名前 : ") + br + br + t(u"新しいデータベース") + br + br + t(u"内容 : ") +
                            br + t(u"テンプレートを使わずにプレーンなデータベースを作成します。"));
    return;
  }
  const TemplateEntry& e = m_entries[size_t(key.mid(1).toInt() - 1)];
  showPreview(e);
  const QString authorship = e.header.authorship.isEmpty() ? t(u"(著作情報はありません)") : e.header.authorship;
  m_details->setPlainText(t(u"ﾌｧｲﾙ名 : ") + br + QFileInfo(e.path).fileName() + t(u"　(ﾁｬﾝｸ ") +
                          QString::number(e.header.chunk) + QStringLiteral(")") + br + br + t(u"著作情報 : ") +
                          br + authorship + br + br + t(u"説明 : ") + br + e.header.description + br +
                          br + br + t(u"内容 : ") + br + e.header.content);
}

bool dlgFileNew::eventFilter(QObject* watched, QEvent* event) {
  // A click on empty space of the list leaves nothing chosen.
  if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress &&
      !m_list->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint())) {
    m_list->setCurrentItem(nullptr);
    m_list->clearSelection();
    m_details->clear();
    m_preview->clear();
    m_preview->hide();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void dlgFileNew::accept() {
  const QListWidgetItem* item = m_list->currentItem();
  if (!item || !item->isSelected()) return;  // nothing chosen: OK does nothing
  const QString key = item->data(kKeyRole).toString();
  if (key == kBlankKey) {
    xFileName.clear();
    xChunk = 0;
  } else {
    const TemplateEntry& e = m_entries[size_t(key.mid(1).toInt() - 1)];
  showPreview(e);
    xFileName = e.path;
    xChunk = e.header.chunk;
  }
  xCmd = 1;
  QDialog::accept();
}

void dlgFileNew::reject() {
  xCmd = 2;
  QDialog::reject();
}

}  // namespace qy
