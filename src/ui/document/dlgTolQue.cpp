#include "ui/document/dlgTolQue.h"
#include "ui/shell/UiText.h"

#include "model/FieldTable.h"
#include "model/FieldTypes.h"
#include "model/SqlClauses.h"
#include "ui/document/dlgTolSort.h"
#include "ui/document/frmFloatList.h"
#include "ui/document/frmMain.h"
#include "ui/shell/Modal.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace qy {

namespace {

// The methods of page 1: name, page, explanation.
struct Method {
  const char16_t* name;
  int page;
  const char16_t* explanation;
};
const Method kMethods[] = {
    {u"通常の抽出", 2, u"条件に該当するﾚｺｰﾄﾞを抽出します。抽出に関するほとんどの用途をｶﾊﾞｰします。"},
    {u"範囲を指定する", 3, u"\"1997/12/1から1997/12/31\" という条件で抽出できます。"},
    {u"複数の候補を使う", 4, u"\"国籍が日本かｱﾒﾘｶ\" という条件で抽出できます。"},
    {u"空白項目の抽出", 6, u"空白、あるいは空白でないことを条件にして抽出できます。"},
    {u"重複項目の抽出", 7, u"ﾌｨｰﾙﾄﾞの内容が重複していないかﾁｪｯｸできます。"},
    {u"ランキング", 5, u"\"上位10%\" という条件で抽出できます。"},
};

// The pattern menu: what is inserted, and its caption.
const std::pair<const char16_t*, const char16_t*> kPatterns[] = {
    {u"?", u"任意の1文字(&C)"},         {u"[A-Z]", u"範囲内の1文字(&G)"},
    {u"!A", u"指定以外の文字(&O)"},     {u"*", u"任意の文字列(&0)"},
    {u" AND ", u"'かつ'で条件を結ぶ(&A)"}, {u" OR ", u"'または'で条件を結ぶ(&O)"},
};

// A label caption: "//" shows as a line break.
QString caption(const char16_t* text) { return t(text).replace(QStringLiteral("//"), QStringLiteral("\n")); }

QLabel* label(const char16_t* text, QWidget* parent) {
  auto* l = new QLabel(caption(text), parent);
  l->setWordWrap(true);
  return l;
}

bool offersChoiceList(int type) { return (type >= 1 && type <= 8) || type == 10; }

// The picture on the left of every page: a magnifier over a card.
class WizardPicture : public QWidget {
 public:
  using QWidget::QWidget;
  QSize sizeHint() const override { return {twipsToPixels(2200, this), twipsToPixels(2800, this)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
    p.fillRect(r, QColor(0, 128, 128));
    const QRectF card(r.left() + r.width() * 0.15, r.top() + r.height() * 0.2, r.width() * 0.6, r.height() * 0.4);
    p.fillRect(card, Qt::white);
    p.setPen(QPen(Qt::gray, 2));
    for (int i = 1; i <= 3; ++i) {
      const qreal y = card.top() + card.height() * i / 4;
      p.drawLine(QPointF(card.left() + 8, y), QPointF(card.right() - 8, y));
    }
    const QPointF c(card.right() - card.width() * 0.1, card.bottom() - card.height() * 0.1);
    const qreal radius = r.width() * 0.16;
    p.setPen(QPen(QColor(255, 220, 0), 5));
    p.drawEllipse(c, radius, radius);
    p.drawLine(c + QPointF(radius * 0.7, radius * 0.7), c + QPointF(radius * 1.6, radius * 1.6));
  }
};

}  // namespace

dlgTolQue::dlgTolQue(frmMain& form) : QDialog(frameWindow()), xForm(&form) {
  setObjectName(QStringLiteral("dlgTolQue"));
  setWindowTitle(t(u"抽出ｸｴﾘｰ ｳｲｻﾞｰﾄﾞ"));
  auto* outer = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  body->addWidget(new WizardPicture(this));
  m_pages = new QStackedWidget(this);
  body->addWidget(m_pages, 1);
  outer->addLayout(body);

  // Page 1: the methods.
  QWidget* p1 = makePage(1, u"抽出の方法を選んでください。//方法を選んで [次へ] をｸﾘｯｸします。");
  m_lstMethod = new QListWidget(p1);
  m_lstMethod->setObjectName(QStringLiteral("lstMethod"));
  for (const Method& m : kMethods) m_lstMethod->addItem(t(m.name));
  m_lblExplain = label(u"", p1);
  p1->layout()->addWidget(m_lstMethod);
  p1->layout()->addWidget(m_lblExplain);
  connect(m_lstMethod, &QListWidget::currentRowChanged, this, [this](int row) {
    m_lblExplain->setText(row >= 0 ? caption(kMethods[row].explanation) : QString());
  });
  connect(m_lstMethod, &QListWidget::itemDoubleClicked, this, [this] { next(); });

  // Page 2: normal.
  QWidget* p2 = makePage(2, u"抽出するﾌｨｰﾙﾄﾞと条件を指定してください。//[F4] ｷｰでﾌｨｰﾙﾄﾞの値を一覧から選べます。");
  addFieldList(2, p2);
  m_txtValue = new QLineEdit(p2);
  m_txtValue->setObjectName(QStringLiteral("txtValue"));
  m_cboCondition = new QComboBox(p2);
  m_cboCondition->setObjectName(QStringLiteral("cboCondition"));
  m_cmdPattern = new QPushButton(t(u"ﾊﾟﾀｰﾝ ﾏｯﾁﾝｸﾞ(&P)"), p2);
  auto* patterns = new QMenu(m_cmdPattern);
  for (const auto& [pattern, text] : kPatterns) {
    const QString inserted = t(pattern);
    patterns->addAction(inserted + u'\t' + t(text), this, [this, inserted] { insertPattern(inserted); });
  }
  m_cmdPattern->setMenu(patterns);
  auto* conditionRow = new QHBoxLayout;
  QLabel* conditionLabel = label(u"条件(&C):", p2);
  conditionLabel->setBuddy(m_cboCondition);
  conditionRow->addWidget(conditionLabel);
  conditionRow->addWidget(m_cboCondition, 1);
  conditionRow->addWidget(m_cmdPattern);
  QLabel* valueLabel = label(u"値(&V):", p2);
  valueLabel->setBuddy(m_txtValue);
  p2->layout()->addWidget(valueLabel);
  p2->layout()->addWidget(m_txtValue);
  static_cast<QVBoxLayout*>(p2->layout())->addLayout(conditionRow);
  connect(m_fieldLists[2], &QListWidget::currentRowChanged, this, [this] { fillConditions(); });

  // Page 3: range.
  QWidget* p3 = makePage(3, u"抽出するﾌｨｰﾙﾄﾞと範囲を指定してください。");
  addFieldList(3, p3);
  m_txtFrom = new QLineEdit(p3);
  m_txtFrom->setObjectName(QStringLiteral("txtFrom"));
  m_txtTo = new QLineEdit(p3);
  m_txtTo->setObjectName(QStringLiteral("txtTo"));
  auto* rangeRow = new QHBoxLayout;
  rangeRow->addWidget(m_txtFrom, 1);
  rangeRow->addWidget(label(u"から", p3));
  rangeRow->addWidget(m_txtTo, 1);
  rangeRow->addWidget(label(u"まで", p3));
  static_cast<QVBoxLayout*>(p3->layout())->addLayout(rangeRow);

  // Page 4: candidates.
  QWidget* p4 = makePage(4, u"抽出するﾌｨｰﾙﾄﾞと候補を指定してください。//いずれかの候補に一致するﾚｺｰﾄﾞを抽出します。");
  addFieldList(4, p4);
  m_txtCandidate = new QLineEdit(p4);
  m_txtCandidate->setObjectName(QStringLiteral("txtCandidate"));
  m_cmdAdd = new QPushButton(t(u"追加(&A)"), p4);
  m_cmdRemove = new QPushButton(t(u"削除(&D)"), p4);
  m_lstCandidates = new QListWidget(p4);
  m_lstCandidates->setObjectName(QStringLiteral("lstCandidates"));
  m_lstCandidates->setSortingEnabled(true);
  auto* candidateRow = new QHBoxLayout;
  candidateRow->addWidget(m_txtCandidate, 1);
  candidateRow->addWidget(m_cmdAdd);
  candidateRow->addWidget(m_cmdRemove);
  static_cast<QVBoxLayout*>(p4->layout())->addLayout(candidateRow);
  p4->layout()->addWidget(m_lstCandidates);
  m_cmdAdd->setEnabled(false);
  connect(m_txtCandidate, &QLineEdit::textChanged, this, [this](const QString& s) { m_cmdAdd->setEnabled(!s.isEmpty()); });
  connect(m_cmdAdd, &QPushButton::clicked, this, [this] {
    if (m_txtCandidate->text().isEmpty()) return;
    m_lstCandidates->addItem(m_txtCandidate->text());
    m_txtCandidate->clear();
  });
  connect(m_cmdRemove, &QPushButton::clicked, this, [this] { delete m_lstCandidates->currentItem(); });
  connect(m_lstCandidates, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { m_txtCandidate->setText(item->text()); });

  // Page 5: ranking.
  QWidget* p5 = makePage(5, u"ﾗﾝｷﾝｸﾞに使うﾌｨｰﾙﾄﾞを指定してください。//上位は値の小さいものから、下位は値の大きいものから抽出します。");
  addFieldList(5, p5);
  m_optTop = new QRadioButton(t(u"上位"), p5);
  m_optBottom = new QRadioButton(t(u"下位"), p5);
  m_txtCount = new QLineEdit(QStringLiteral("10"), p5);
  m_txtCount->setObjectName(QStringLiteral("txtCount"));
  m_optPercent = new QRadioButton(t(u"ﾊﾟｰｾﾝﾄ"), p5);
  m_optRecords = new QRadioButton(t(u"ﾚｺｰﾄﾞ"), p5);
  auto* topGroup = new QButtonGroup(p5);
  topGroup->addButton(m_optTop);
  topGroup->addButton(m_optBottom);
  auto* unitGroup = new QButtonGroup(p5);
  unitGroup->addButton(m_optPercent);
  unitGroup->addButton(m_optRecords);
  m_optTop->setChecked(true);
  m_optPercent->setChecked(true);
  auto* rankRow = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{m_optTop, m_optBottom, m_txtCount, m_optPercent, m_optRecords})
    rankRow->addWidget(w);
  static_cast<QVBoxLayout*>(p5->layout())->addLayout(rankRow);
  m_txtCount->installEventFilter(this);

  // Page 6: blank fields.
  QWidget* p6 = makePage(6, u"抽出するﾌｨｰﾙﾄﾞを指定してください。");
  addFieldList(6, p6);
  m_optBlank = new QRadioButton(t(u"空白のﾌｨｰﾙﾄﾞを探します"), p6);
  m_optNotBlank = new QRadioButton(t(u"空白でないﾌｨｰﾙﾄﾞを探します"), p6);
  p6->layout()->addWidget(m_optBlank);
  p6->layout()->addWidget(m_optNotBlank);

  // Page 7: duplicates.
  QWidget* p7 = makePage(7, u"ﾁｪｯｸするﾌｨｰﾙﾄﾞを指定してください。");
  addFieldList(7, p7);
  m_optDuplicate = new QRadioButton(t(u"重複したﾚｺｰﾄﾞを探します"), p7);
  m_optUnique = new QRadioButton(t(u"固有の値を持つﾚｺｰﾄﾞを探します"), p7);
  p7->layout()->addWidget(m_optDuplicate);
  p7->layout()->addWidget(m_optUnique);

  // Page 10: final.
  QWidget* p10 = makePage(10, u"抽出の条件が指定できました。//[完了] をｸﾘｯｸするとｸｴﾘｰ ｼｰﾄを作成します。");
  m_optNew = new QRadioButton(t(u"全ﾚｺｰﾄﾞの中から新たに抽出します(&C)"), p10);
  m_optNarrow = new QRadioButton(t(u"現在の抽出分から絞り込みます(&A)"), p10);
  m_optWiden = new QRadioButton(t(u"現在の抽出分に追加します(&O)"), p10);
  m_chkReplace = new QCheckBox(t(u"現在のｼｰﾄを置き換える(&R)"), p10);
  m_fraSort = new QGroupBox(t(u"並べ替え"), p10);
  m_cmdSort = new QPushButton(t(u"並べ替え条件(&E)..."), m_fraSort);
  m_lblSort = new QLabel(m_fraSort);
  m_lblSort->setWordWrap(true);
  auto* sortLayout = new QHBoxLayout(m_fraSort);
  sortLayout->addWidget(m_cmdSort);
  sortLayout->addWidget(m_lblSort, 1);
  for (QWidget* w : std::initializer_list<QWidget*>{m_optNew, m_optNarrow, m_optWiden, m_chkReplace, m_fraSort})
    p10->layout()->addWidget(w);
  connect(m_cmdSort, &QPushButton::clicked, this, [this] { chooseSort(); });
  for (QWidget* p : {p1, p2, p3, p4, p5, p6, p7, p10}) static_cast<QVBoxLayout*>(p->layout())->addStretch();

  // The buttons.
  m_cmdBack = new QPushButton(t(u"戻る(&B)"), this);
  m_cmdNext = new QPushButton(t(u"次へ"), this);
  m_cmdCancel = new QPushButton(cancelCaption(), this);
  m_cmdNext->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_cmdBack);
  buttons->addWidget(m_cmdNext);
  buttons->addWidget(m_cmdCancel);
  outer->addLayout(buttons);
  connect(m_cmdBack, &QPushButton::clicked, this, [this] { back(); });
  connect(m_cmdNext, &QPushButton::clicked, this, [this] { next(); });
  connect(m_cmdCancel, &QPushButton::clicked, this, [this] { reject(); });

  for (QLineEdit* box : {m_txtValue, m_txtFrom, m_txtTo, m_txtCandidate}) box->installEventFilter(this);
}

QWidget* dlgTolQue::makePage(int number, const char16_t* prompt) {
  auto* page = new QWidget(m_pages);
  page->setObjectName(QStringLiteral("page%1").arg(number));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(label(prompt, page));
  m_pages->addWidget(page);
  m_pageOf[number] = page;
  return page;
}

QListWidget* dlgTolQue::addFieldList(int number, QWidget* page) {
  QLabel* title = label(u"ﾌｨｰﾙﾄﾞ(&F):", page);
  page->layout()->addWidget(title);
  auto* list = new QListWidget(page);
  title->setBuddy(list);
  list->setObjectName(QStringLiteral("lstField%1").arg(number));
  page->layout()->addWidget(list);
  m_fieldLists[number] = list;
  return list;
}

QListWidget* dlgTolQue::fieldList() const {
  const auto it = m_fieldLists.find(m_page == 10 ? m_method : m_page);
  return it == m_fieldLists.end() ? nullptr : it->second;
}

QRadioButton* dlgTolQue::joinButton(QueryJoin join) const {
  return join == QueryJoin::New ? m_optNew : join == QueryJoin::Narrow ? m_optNarrow : m_optWiden;
}

void dlgTolQue::load() {
  const FieldTable& fields = xForm->document().model().fields();
  for (auto& [number, list] : m_fieldLists) {
    list->clear();
    for (int fid : fields.chain()) {
      const int form = fields.xField(fieldcol::kDisplayForm, fid).toInt();
      if (form == displayform::kOle || form == displayform::kAlbum || form == displayform::kPicture) continue;
      auto* item = new QListWidgetItem(fields.xField(fieldcol::kTitle, fid).toText(), list);
      item->setData(Qt::UserRole, fid);
    }
    const QList<QListWidgetItem*> chosen = list->findItems(xCurFD, Qt::MatchExactly);
    list->setCurrentItem(chosen.isEmpty() ? list->item(0) : chosen.first());
  }
  fillConditions();
  m_lstMethod->setCurrentRow(0);
  showPage(1);
}

void dlgTolQue::showPage(int number) {
  m_page = number;
  m_pages->setCurrentWidget(m_pageOf.at(number));
  m_cmdBack->setEnabled(number != 1);
  m_cmdNext->setText(number == 10 ? t(u"完了") : t(u"次へ"));
}

void dlgTolQue::showFinalPage() { showPage(10); }

int dlgTolQue::chosenField() const {
  const QListWidget* list = m_fieldLists.at(m_method);
  const QListWidgetItem* item = list->currentItem();
  return item ? item->data(Qt::UserRole).toInt() : 0;
}

int dlgTolQue::fieldType(int fid) const {
  return fid > 0 ? xForm->document().model().fields().xField(fieldcol::kDataType, fid).toInt() : 0;
}

void dlgTolQue::fillConditions() {
  const QListWidgetItem* item = m_fieldLists[2]->currentItem();
  const int type = fieldType(item ? item->data(Qt::UserRole).toInt() : 0);
  m_cboCondition->clear();
  const auto add = [this](const char16_t* text, QueryCondition c) { m_cboCondition->addItem(t(text), int(c)); };
  add(u"一致", QueryCondition::Match);
  const bool text = type >= 10 && type <= 12;
  if (text) {
    add(u"部分一致", QueryCondition::Partial);
    add(u"拡張", QueryCondition::Keyword);
  }
  add(type == fieldtype::kDate ? u"以降" : u"以上", QueryCondition::AtLeast);
  add(type == fieldtype::kDate ? u"以前" : u"以下", QueryCondition::AtMost);
  m_cboCondition->setCurrentIndex(text ? 2 : 0);
  m_cmdPattern->setEnabled(text);
}

void dlgTolQue::insertPattern(const QString& pattern) {
  m_txtValue->insert(pattern);
  m_cboCondition->setCurrentIndex(m_cboCondition->findData(int(QueryCondition::Keyword)));
  m_txtValue->setFocus();
}

void dlgTolQue::back() {
  if (m_page == 10)
    showPage(m_method);
  else if (m_page != 1)
    showPage(1);
}

void dlgTolQue::next() {
  if (m_page == 1) {
    const int row = m_lstMethod->currentRow();
    if (row < 0) return;
    m_method = kMethods[row].page;
    m_optBlank->setChecked(true);
    m_optDuplicate->setChecked(true);
    showPage(m_method);
    return;
  }
  if (m_page == 10) {
    finish();
    return;
  }
  // The final page as this method leaves it.
  const bool onTable = xForm->document().model().kindOf(xCurrentSheet) != sheetkind::kQuery;
  m_optNew->setChecked(true);
  m_optNarrow->setEnabled(!onTable);
  m_optWiden->setEnabled(!onTable && m_method != int(QueryMethod::Ranking));
  m_chkReplace->setEnabled(!onTable);
  if (onTable) m_chkReplace->setChecked(false);
  const bool sorted = m_method != int(QueryMethod::Ranking) && m_method != int(QueryMethod::Duplicates);
  m_fraSort->setVisible(sorted);
  if (sorted) {
    xSortSQL.clear();
    xSortFDs = Value();
  }
  showSort();
  showPage(10);
}

QueryChoices dlgTolQue::choices() const {
  QueryChoices c;
  c.method = QueryMethod(m_method);
  c.condition = QueryCondition(m_cboCondition->currentData().toInt());
  c.value = m_txtValue->text();
  c.from = m_txtFrom->text();
  c.to = m_txtTo->text();
  for (int i = 0; i < m_lstCandidates->count(); ++i) c.candidates << m_lstCandidates->item(i)->text();
  c.top = m_optTop->isChecked();
  c.count = m_txtCount->text();
  c.percent = m_optPercent->isChecked();
  c.notBlank = m_optNotBlank->isChecked();
  c.unique = m_optUnique->isChecked();
  c.join = m_optNarrow->isChecked() ? QueryJoin::Narrow : m_optWiden->isChecked() ? QueryJoin::Widen : QueryJoin::New;
  if (c.join != QueryJoin::New)
    c.currentWhere = splitSqlClauses(xForm->store().Init(prop::kSql, xCurrentSheet).toText()).where;
  if (!m_fraSort->isHidden()) c.sort = xSortSQL;
  return c;
}

void dlgTolQue::finish() {
  const int fid = chosenField();
  const QStringList data = xForm->document().model().fields().dataNames(fid);
  if (fid <= 0 || data.isEmpty()) return;
  xSQL = buildQuerySql(xMyTD, data, fieldType(fid), choices());
  xfReplace = m_chkReplace->isEnabled() && m_chkReplace->isChecked();
  xCmd = 1;
  accept();
}

void dlgTolQue::reject() {
  xCmd = 2;
  QDialog::reject();
}

void dlgTolQue::chooseSort() {
  dlgTolSort dialog(*xForm);
  dialog.xfEditOnly = true;
  dialog.xSortFDs = xSortFDs;
  dialog.load(0);
  execModal(dialog);
  if (dialog.xCmd != 1) return;
  xSortSQL = dialog.xSortSQL;
  xSortFDs = dialog.xSortFDs;
  showSort();
}

void dlgTolQue::showSort() { m_lblSort->setText(xSortSQL.isEmpty() ? t(u"(なし)") : xSortSQL); }

void dlgTolQue::showList(QLineEdit* box) {
  const int fid = chosenField();
  if (!offersChoiceList(fieldType(fid))) return;
  frmFloatList list(this);
  list.DB = xForm->document().database();
  list.MyTable = xMyTD;
  list.MyFields = xForm->document().model().fields().dataNames(fid);
  list.Focus = FloatTarget::of(box);
  list.ShowListModal();
}

bool dlgTolQue::eventFilter(QObject* watched, QEvent* event) {
  // F4 in a value box offers the field's values.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F4) {
    for (QLineEdit* box : {m_txtValue, m_txtFrom, m_txtTo, m_txtCandidate})
      if (watched == box) {
        showList(box);
        return true;
      }
  }
  // The count is selected whole when entered, unless by a click.
  if (watched == m_txtCount && event->type() == QEvent::FocusIn &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
    QTimer::singleShot(0, m_txtCount, &QLineEdit::selectAll);
  return QDialog::eventFilter(watched, event);
}

}  // namespace qy
