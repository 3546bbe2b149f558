#include "ui/document/dlgInsFmWizard.h"

#include "document/CardText.h"
#include "engine/Recordset.h"
#include "model/DocumentModel.h"
#include "model/TemplateFile.h"
#include "render/CardDraw.h"
#include "ui/document/frmMain.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace qy {

namespace {

QString t(const char16_t* s) { return QString::fromUtf16(s); }

// The frames the pictures are shown in, in pixels.
const QSize kPictureFrame(300, 240);

// A picture shrunk to fit the frame less 400 twips, never enlarged.
QPixmap fitted(const QImage& image, const QWidget* on) {
  const int room = twipsToPixels(400, on);
  const QSize box(kPictureFrame.width() - room, kPictureFrame.height() - room);
  if (image.width() <= box.width() && image.height() <= box.height()) return QPixmap::fromImage(image);
  return QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QLabel* pictureFrame(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFixedSize(kPictureFrame);
  label->setAlignment(Qt::AlignCenter);
  label->setFrameShape(QFrame::StyledPanel);
  label->setWordWrap(true);
  return label;
}

}  // namespace

QStringList cardDesignFiles() { return programDataFiles(QStringLiteral("*.qyc")); }

dlgInsFmWizard::dlgInsFmWizard(frmMain& form) : QDialog(&form), m_w(form) {
  setObjectName(QStringLiteral("dlgInsFmWizard"));
  setWindowTitle(t(u"ｶｰﾄﾞ ｳｲｻﾞｰﾄﾞ"));
  auto* outer = new QVBoxLayout(this);
  m_pages = new QStackedWidget(this);
  outer->addWidget(m_pages);

  // Page 1: the design.
  auto* page1 = new QWidget(m_pages);
  auto* g1 = new QGridLayout(page1);
  auto* genreLabel = new QLabel(t(u"ｼﾞｬﾝﾙ(&G):"), page1);
  m_lstGenre = new QListWidget(page1);
  m_lstGenre->setObjectName(QStringLiteral("lstGenre"));
  genreLabel->setBuddy(m_lstGenre);
  auto* cardLabel = new QLabel(t(u"ｶｰﾄﾞ(&C):"), page1);
  m_lstCard = new QListWidget(page1);
  m_lstCard->setObjectName(QStringLiteral("lstCard"));
  cardLabel->setBuddy(m_lstCard);
  auto* previewFrame = new QGroupBox(t(u"ﾌﾟﾚﾋﾞｭｰ"), page1);
  auto* pv = new QVBoxLayout(previewFrame);
  m_picPreview = pictureFrame(previewFrame, "picPreview");
  m_lblPreview = new QLabel(previewFrame);
  m_lblPreview->setObjectName(QStringLiteral("lblPreview"));
  m_lblPreview->setWordWrap(true);
  m_lblPreview->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_lblPreview->setMinimumHeight(80);
  m_lblPreview->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  pv->addWidget(m_picPreview);
  pv->addWidget(m_lblPreview);
  g1->addWidget(genreLabel, 0, 0);
  g1->addWidget(m_lstGenre, 1, 0);
  g1->addWidget(cardLabel, 2, 0);
  g1->addWidget(m_lstCard, 3, 0);
  g1->addWidget(previewFrame, 0, 1, 4, 1);
  m_pages->addWidget(page1);

  // Page 2: the connections.
  auto* page2 = new QWidget(m_pages);
  auto* g2 = new QGridLayout(page2);
  auto* explain = new QLabel(t(u"ｶｰﾄﾞの項目に対応するﾌｨｰﾙﾄﾞを指定してください。"), page2);
  explain->setWordWrap(true);
  auto* itemLabel = new QLabel(t(u"項目(&I):"), page2);
  m_lstItem = new QListWidget(page2);
  m_lstItem->setObjectName(QStringLiteral("lstItem"));
  itemLabel->setBuddy(m_lstItem);
  auto* fieldLabel = new QLabel(t(u"ﾌｨｰﾙﾄﾞ(&F):"), page2);
  m_cmbField = new QComboBox(page2);
  m_cmbField->setObjectName(QStringLiteral("cmbField"));
  fieldLabel->setBuddy(m_cmbField);
  auto* imageFrame = new QGroupBox(t(u"ｲﾒｰｼﾞ"), page2);
  auto* iv = new QVBoxLayout(imageFrame);
  m_picImage = pictureFrame(imageFrame, "picImage");
  iv->addWidget(m_picImage);
  m_chkReplace = new QCheckBox(t(u"現在のｼｰﾄを置き換える(&R)"), page2);
  m_chkReplace->setObjectName(QStringLiteral("chkReplace"));
  g2->addWidget(explain, 0, 0, 1, 2);
  g2->addWidget(itemLabel, 1, 0);
  g2->addWidget(m_lstItem, 2, 0);
  g2->addWidget(fieldLabel, 3, 0);
  g2->addWidget(m_cmbField, 4, 0);
  g2->addWidget(imageFrame, 1, 1, 4, 1);
  g2->addWidget(m_chkReplace, 5, 0, 1, 2);
  m_pages->addWidget(page2);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  m_cmdBack = new QPushButton(t(u"< 戻る(&B)"), this);
  m_cmdBack->setObjectName(QStringLiteral("cmdBack"));
  m_cmdNext = new QPushButton(t(u"次へ(&N) >"), this);
  m_cmdNext->setObjectName(QStringLiteral("cmdNext"));
  m_cmdNext->setDefault(true);
  m_cmdCancel = new QPushButton(t(u"ｷｬﾝｾﾙ"), this);
  m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  buttons->addWidget(m_cmdBack);
  buttons->addWidget(m_cmdNext);
  buttons->addWidget(m_cmdCancel);
  outer->addLayout(buttons);

  connect(m_lstGenre, &QListWidget::currentRowChanged, this, [this] { genreChosen(); });
  connect(m_lstCard, &QListWidget::currentRowChanged, this, [this] { cardChosen(); });
  connect(m_lstCard, &QListWidget::itemDoubleClicked, this, [this] { next(); });
  connect(m_lstItem, &QListWidget::currentRowChanged, this, [this] { itemChosen(); });
  connect(m_cmbField, &QComboBox::activated, this, &dlgInsFmWizard::fieldChosen);
  connect(m_cmdNext, &QPushButton::clicked, this, &dlgInsFmWizard::next);
  connect(m_cmdBack, &QPushButton::clicked, this, &dlgInsFmWizard::back);
  connect(m_cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void dlgInsFmWizard::load(const QStringList& files) {
  m_entries.clear();
  m_genres.clear();
  for (const QString& path : files) {
    LayoutFailure failure;
    const auto headers = ReadCatalog(path, &failure);
    if (!headers) continue;
    for (const CardDesignHeader& h : *headers) m_entries.push_back(Entry{h, path});
  }
  for (const Entry& e : m_entries) {
    const QString genre = e.header.genre.toText();
    const bool known = std::any_of(m_genres.begin(), m_genres.end(),
                                   [&](const QString& g) { return g.compare(genre, Qt::CaseInsensitive) == 0; });
    if (!known) m_genres << genre;
  }
  m_lstGenre->clear();
  m_lstGenre->addItems(m_genres);
  // Replacing is for card sheets: the form sheet has no design to replace.
  m_chkReplace->setEnabled(m_w.document().model().kindOf(xID) == sheetkind::kCard);
  m_chkReplace->setChecked(false);
  showPage(1);
  if (!m_genres.isEmpty()) m_lstGenre->setCurrentRow(0);
  cardChosen();
}

void dlgInsFmWizard::genreChosen() {
  m_lstCard->clear();
  const int row = m_lstGenre->currentRow();
  if (row < 0 || row >= m_genres.size()) return;
  struct Shown {
    QString text;
    int entry;
  };
  std::vector<Shown> shown;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const Entry& e = m_entries[i];
    if (e.header.genre.toText().compare(m_genres[row], Qt::CaseInsensitive) != 0) continue;
    shown.push_back({e.header.name.toText() + t(u"　(ﾁｬﾝｸ ") + QString::number(e.header.chunk) + u')', int(i)});
  }
  std::stable_sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) { return a.text < b.text; });
  for (const Shown& s : shown) {
    auto* item = new QListWidgetItem(s.text, m_lstCard);
    item->setData(Qt::UserRole, s.entry);
  }
  if (m_lstCard->count() > 0) m_lstCard->setCurrentRow(0);
}

const dlgInsFmWizard::Entry* dlgInsFmWizard::chosenEntry() const {
  const QListWidgetItem* item = m_lstCard->currentItem();
  if (!item) return nullptr;
  const int i = item->data(Qt::UserRole).toInt();
  return i >= 0 && size_t(i) < m_entries.size() ? &m_entries[size_t(i)] : nullptr;
}

void dlgInsFmWizard::cardChosen() {
  const Entry* e = chosenEntry();
  m_cmdNext->setEnabled(e != nullptr);
  m_picPreview->clear();
  if (!e) {
    m_lblPreview->clear();
    m_picPreview->setText(t(u"ﾌﾟﾚﾋﾞｭｰを表示できません。"));
    return;
  }
  const QString rights = e->header.rights.toText();
  m_lblPreview->setText(e->header.description.toText() + u'\n' + t(u"著作情報 :") + u'\t' +
                        (rights.isEmpty() ? t(u"(著作情報はありません)") : rights) + u'\n' + t(u"ﾌｧｲﾙ名 :") +
                        u'\t' + QFileInfo(e->path).fileName() + t(u"　(ﾁｬﾝｸ ") + QString::number(e->header.chunk) +
                        u')');
  const Value& preview = e->header.preview;
  QImage image;
  if (preview.isArray() && preview.type() == VarType::Byte) image = QImage::fromData(preview.byteArray());
  if (image.isNull())
    m_picPreview->setText(t(u"ﾌﾟﾚﾋﾞｭｰを表示できません。"));
  else
    m_picPreview->setPixmap(fitted(image, this));
}

void dlgInsFmWizard::showPage(int page) {
  m_page = page;
  m_pages->setCurrentIndex(page - 1);
  m_cmdBack->setEnabled(page == 2);
  m_cmdNext->setText(page == 1 ? t(u"次へ(&N) >") : t(u"完了"));
}

QString dlgInsFmWizard::itemLine(const CardConnection& c) const {
  return c.item + u'\t' + (c.field.isEmpty() ? t(u"(なし)") : c.field);
}

void dlgInsFmWizard::next() {
  if (m_page == 2) {
    const Entry* e = chosenEntry();
    if (!e) return;
    xFileName = e->path;
    xChunkID = e->header.chunk;
    xFileInfo = connectionMap(m_design.properties.at(cardprop::kPlaceholders), m_connections);
    xfReplace = m_chkReplace->isEnabled() && m_chkReplace->isChecked();
    xCmd = 1;
    accept();
    return;
  }
  const Entry* e = chosenEntry();
  if (!e) return;
  LayoutFailure failure;
  Hourglass busy;
  const auto design = LoadCardDesignFile(e->path, &failure);
  if (!design || e->header.chunk < 1 || size_t(e->header.chunk) > design->designs.size()) {
    qy::ShowMessage(failure.message ? failure.message : 54, failure.argument);
    return;
  }
  m_design = design->designs[size_t(e->header.chunk) - 1];
  const FieldTable& fields = m_w.document().model().fields();
  m_connections = cardConnections(m_design.properties.at(cardprop::kPlaceholders));
  proposeFields(m_connections, fields);
  m_fieldIds = connectableFields(fields);
  m_cmbField->clear();
  m_cmbField->addItem(t(u"(なし)"));
  for (int fid : m_fieldIds) m_cmbField->addItem(fields.xField(fieldcol::kTitle, fid).toText());
  m_lstItem->clear();
  for (const CardConnection& c : m_connections) m_lstItem->addItem(itemLine(c));
  showPage(2);
  if (m_lstItem->count() > 0) m_lstItem->setCurrentRow(0);
  drawImage();
}

void dlgInsFmWizard::back() {
  if (m_page == 2) showPage(1);
}

void dlgInsFmWizard::itemChosen() {
  const int row = m_lstItem->currentRow();
  if (row < 0 || size_t(row) >= m_connections.size()) return;
  const int at = m_cmbField->findText(m_connections[size_t(row)].field, Qt::MatchExactly);
  m_cmbField->setCurrentIndex(m_connections[size_t(row)].field.isEmpty() || at < 0 ? 0 : at);
}

void dlgInsFmWizard::fieldChosen(int index) {
  const int row = m_lstItem->currentRow();
  if (row < 0 || size_t(row) >= m_connections.size()) return;
  m_connections[size_t(row)].field = index <= 0 ? QString() : m_cmbField->itemText(index);
  m_lstItem->item(row)->setText(itemLine(m_connections[size_t(row)]));
  drawImage();
}

void dlgInsFmWizard::drawImage() {
  // The card as it will look for the current record.
  constexpr int kScratchSheet = 1;
  PropertyStore scratch(kScratchSheet + 1);
  if (!ApplyCardDesign(scratch, kScratchSheet, m_design.properties, nullptr)) return;
  scratch.letInit(cardprop::kPlaceholders, kScratchSheet,
                  connectionMap(m_design.properties.at(cardprop::kPlaceholders), m_connections));
  const QSizeF size = cardSize(scratch, kScratchSheet);
  if (size.isEmpty()) {
    m_picImage->setText(t(u"ﾌﾟﾚﾋﾞｭｰを表示できません。"));
    return;
  }
  const CardTexts texts = currentRecordTexts(m_w.records(), m_w.document().model().fields(), m_w.store());
  try {
    const QPicture card = recordCard(scratch, kScratchSheet, texts, false);
    const int room = twipsToPixels(400, this);
    const double scale = std::min((kPictureFrame.width() - room) / size.width(),
                                  (kPictureFrame.height() - room) / size.height());
    m_picImage->setPixmap(QPixmap::fromImage(cardImage(card, size, std::min(scale, 1.0 / 15), true)));
  } catch (const EngineError&) {
    m_picImage->setText(t(u"ﾌﾟﾚﾋﾞｭｰを表示できません。"));
  }
}

}  // namespace qy
