/*
 * Builds the field format dialog with four tabs: the general look, OLE objects, input settings and
 * yes/no boxes. They edit m_format, the property row the main window reports as common to the
 * targeted fields. A Null column there means the targets differ, so its control shows no choice or
 * a grey check until the user picks one. Each tab is built the first time it is shown, recorded in
 * m_filled. Tabs whose kind of field no target has are disabled. Controls write straight into
 * m_format; only OK hands it to the main window, as one undo step, and cancel drops it. The
 * general tab switches between the field pattern and the label pattern and redraws a sample after
 * each change.
 */
#include "ui/document/dlgFieldFormat.h"
#include "ui/shell/UiText.h"

#include "ui/document/EditHistory.h"

#include "model/DocumentModel.h"
#include "model/FieldTable.h"
#include "model/FieldTypes.h"
#include "render/ColourResolve.h"
#include "render/FramePaint.h"
#include "ui/controls/CommandButtonCT.h"
#include "ui/controls/PaletteSelect.h"
#include "ui/controls/cCommonDlg.h"
#include "ui/document/FormBuilder.h"
#include "ui/document/frmMain.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qy {

namespace {

// Columns of the tabs other than the general one.
constexpr int kFillFlag = 24, kImeMode = 29, kChoiceList = 31, kOleSizing = 32, kOleInPlace = 33, kOleIcon = 34,
              kYesNoTitles = 36, kReadingField = 37, kReadingType = 38, kCodePage = 40, kConversion = 44;
// The sample image and its label share this size; the frame inside runs from (10,5) to (190,55).
constexpr QSize kSampleSize(200, 60);

// The frame styles the list offers, in its order.
constexpr int kStyles[] = {frame::kBorderless, frame::kSolid,     frame::kSunken, frame::kRaised,
                           frame::kEtched,     frame::kUnderline, frame::kShadow, frame::kControl3D};

// A list of (caption, stored value) pairs; the entry of `current` chosen, none
// when it is Null or not offered.
QComboBox* valueList(QWidget* parent, std::initializer_list<std::pair<const char16_t*, int>> entries, const Value& current) {
  auto* list = new QComboBox(parent);
  for (const auto& [caption, value] : entries) list->addItem(t(caption), value);
  // Index -1 leaves the list blank; findData also gives -1 for a value not offered, e.g. an IME
  // mode of 5 against the 0..2 entries.
  list->setCurrentIndex(current.isNull() ? -1 : list->findData(current.toInt()));
  return list;
}

// A check box showing a Boolean column, grey when the targets differ.
QCheckBox* stateBox(QWidget* parent, const QString& caption, const Value& current, bool checkedValue = true) {
  auto* box = new QCheckBox(caption, parent);
  // Only a Null column makes the box three-state; the handlers ignore the grey state, so it writes
  // nothing until clicked to checked or unchecked.
  box->setTristate(current.isNull());
  box->setCheckState(current.isNull() ? Qt::PartiallyChecked
                                      : (current.toBool() == checkedValue ? Qt::Checked : Qt::Unchecked));
  return box;
}

// Whether the font the name stands for (after substitutions, as "ＭＳ Ｐゴシック"
// is one) writes Japanese.
bool isJapanese(const QFont& font) {
  // QFontInfo gives the family that will really draw the text, so a substituted name is judged by
  // the font behind it.
  return QFontDatabase::writingSystems(QFontInfo(font).family()).contains(QFontDatabase::Japanese);
}

}  // namespace

dlgFieldFormat::dlgFieldFormat(frmMain& window)
    : QDialog(&window), m_w(window), m_targets(window.formatTargets()), m_format(window.xFieldPropertyCommon()),
      m_filled(4, false) {
  setWindowTitle(t(u"ﾌｨｰﾙﾄﾞの書式"));
  m_tabs = new QTabWidget(this);
  // The order must follow General, Ole, Input and YesNo, which serve as these tabs' indexes.
  for (const char16_t* caption : {u"全般", u"OLE ｵﾌﾞｼﾞｪｸﾄ", u"入力", u"Yes/No"}) m_tabs->addTab(new QWidget(m_tabs), t(caption));
  // A tab counts only when a target has the kind of field it is about.
  const FieldTable& fields = window.document().model().fields();
  bool ole = false, text = false, check = false;
  // A text tab needs a single-line, multi-line or wide text target, a Yes/No tab a check target;
  // with no targets all three tabs are disabled.
  for (int fid : m_targets) {
    const int form = fields.xField(fieldcol::kDisplayForm, fid).toInt();
    ole = ole || form == displayform::kOle;
    text = text || form == displayform::kTextLine || form == displayform::kTextMulti || form == displayform::kWideText;
    check = check || form == displayform::kCheck;
  }
  m_tabs->setTabEnabled(Ole, ole);
  m_tabs->setTabEnabled(Input, text);
  m_tabs->setTabEnabled(YesNo, check);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(t(u"OK"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  buttons->addButton(t(u"ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
  // OK applies before closing; cancel only rejects, so edits held in m_format are dropped.
  connect(ok, &QPushButton::clicked, this, [this] {
    apply();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* l = new QVBoxLayout(this);
  l->addWidget(m_tabs);
  l->addWidget(buttons);
  // Tabs are built the first time they become current; the general tab, shown first, is built at
  // once.
  connect(m_tabs, &QTabWidget::currentChanged, this, [this](int tab) { fillTab(tab); });
  fillTab(General);
}

Value dlgFieldFormat::orDefault(int column) const {
  const Value v = m_format.at(column);
  if (!v.isNull()) return v;
  // A Null column, where the targets differ, falls back to the sheet's style defaults, so the
  // sample and border button always have a value to show.
  return m_w.store().Init(prop::kStyleDefaults, kFormSheetId).at(column, displayform::kTextLine);
}

void dlgFieldFormat::fillTab(int tab) {
  // Ignores an index out of range, e.g. -1, and a tab already built.
  if (tab < 0 || tab >= int(m_filled.size()) || m_filled[size_t(tab)]) return;
  m_filled[size_t(tab)] = true;
  QWidget* page = m_tabs->widget(tab);
  switch (tab) {
    case General: {
      auto* grid = new QGridLayout(page);
      m_fieldModeButton = new QRadioButton(t(u"ﾌｨｰﾙﾄﾞのﾊﾟﾀｰﾝ"), page);
      m_titleModeButton = new QRadioButton(t(u"ﾗﾍﾞﾙのﾊﾟﾀｰﾝ"), page);
      m_fieldModeButton->setChecked(true);
      // The two radio buttons are exclusive, so this one toggled handler sees both directions of
      // the switch.
      connect(m_titleModeButton, &QRadioButton::toggled, this, [this](bool on) { setTitleMode(on); });
      grid->addWidget(m_fieldModeButton, 0, 0);
      grid->addWidget(m_titleModeButton, 0, 1);
      m_palette = new PaletteSelect(QSize(24, 16), page);
      grid->addWidget(m_palette, 1, 0, 4, 1, Qt::AlignTop);
      connect(m_palette, &PaletteSelect::colourChosen, this, [this](quint32 colour) {
        // In the label pattern, palette entry 1 means no fill: only the flag goes to 0 and the
        // stored colour is kept. A real colour stores it and, for labels, turns the flag on; the
        // field pattern never touches the flag.
        if (m_titleMode && m_palette->selected() == 1) {
          m_format.setAt(kFillFlag, Value::int16(0));  // no fill: the colour stays as it is
        } else {
          m_format.setAt(fillColumn(), Value::int32(qint32(colour)));
          if (m_titleMode) m_format.setAt(kFillFlag, Value::int16(1));
        }
        drawSample();
      });
      connect(m_palette, &PaletteSelect::otherColourRequested, this, [this] {
        const Value fill = m_format.at(fillColumn());
        // Starts from the current fill, or the system window colour when the targets differ; an
        // empty result means the user cancelled.
        const auto colour = askColour(this, fill.isNull() ? syscolour::kWindow : quint32(fill.toInt()));
        if (!colour) return;
        m_palette->setColour(*colour);
        m_format.setAt(fillColumn(), Value::int32(qint32(*colour)));
        if (m_titleMode) m_format.setAt(kFillFlag, Value::int16(1));
        drawSample();
      });
      auto* form = new QFormLayout;
      m_border = new CommandButtonCT(QString(), page);
      m_border->setMinimumSize(90, 24);
      m_border->setStyle(1);
      connect(m_border, &QPushButton::clicked, this, &dlgFieldFormat::chooseBorderColour);
      form->addRow(t(u"境界色(&B):"), m_border);
      m_style = new QComboBox(page);
      for (int style : kStyles) m_style->addItem(frameStyleName(style), style);
      // activated fires only on the user's choice, not on showGeneral's setCurrentIndex, so
      // showing the tab writes nothing.
      connect(m_style, &QComboBox::activated, this, [this](int index) {
        m_format.setAt(styleColumn(), Value::int16(qint16(m_style->itemData(index).toInt())));
        drawSample();
      });
      form->addRow(t(u"立体効果(&S):"), m_style);
      auto* fontButton = new QPushButton(t(u"文字書式(&F)..."), page);
      connect(fontButton, &QPushButton::clicked, this, &dlgFieldFormat::chooseFont);
      m_fontLabel = new QLabel(page);
      form->addRow(fontButton, m_fontLabel);
      grid->addLayout(form, 1, 1);
      m_sampleLabel = new QLabel(page);
      m_sampleLabel->setFixedSize(kSampleSize);
      m_sampleLabel->setAccessibleName(t(u"見本"));
      grid->addWidget(m_sampleLabel, 2, 1);
      showGeneral();
      break;
    }
    case Ole: {
      auto* l = new QVBoxLayout(page);
      m_oleSizing = new QButtonGroup(page);
      const std::pair<const char16_t*, int> sizing[] = {
          {u"そのままの大きさで表示(&C)", 0}, {u"ﾌｨｰﾙﾄﾞの大きさに合わせて調整(&S)", 1}, {u"縦横比を変更せずに調整(&Z)", 3}};
      for (const auto& [caption, value] : sizing) {
        auto* b = new QRadioButton(t(caption), page);
        m_oleSizing->addButton(b, value);
        // A Null sizing, or a value other than 0, 1 or 3, leaves every button unchecked.
        b->setChecked(!m_format.at(kOleSizing).isNull() && m_format.at(kOleSizing).toInt() == value);
        l->addWidget(b);
      }
      connect(m_oleSizing, &QButtonGroup::idClicked, this,
              [this](int value) { m_format.setAt(kOleSizing, Value::int16(qint16(value))); });
      m_oleIcon = stateBox(page, t(u"ｱｲｺﾝ形式での貼り付けを既定値にする(&I)"), m_format.at(kOleIcon));
      const Value inPlace = m_format.at(kOleInPlace);
      // In-place editing is stored inverted: 0 shows checked, any other value unchecked; the
      // handler below writes 0 when checked and 2 when unchecked.
      m_oleInPlace = stateBox(page, t(u"埋め込み先編集を可能にする(&R)"), inPlace.isNull() ? inPlace : Value::boolean(inPlace.toInt() == 0));
      connect(m_oleIcon, &QCheckBox::stateChanged, this, [this](int state) {
        const auto s = Qt::CheckState(state);
        if (s != Qt::PartiallyChecked) m_format.setAt(kOleIcon, Value::int16(s == Qt::Checked ? 1 : 0));
      });
      connect(m_oleInPlace, &QCheckBox::stateChanged, this, [this](int state) {
        const auto s = Qt::CheckState(state);
        if (s != Qt::PartiallyChecked) m_format.setAt(kOleInPlace, Value::int16(s == Qt::Checked ? 0 : 2));
      });
      l->addWidget(m_oleIcon);
      l->addWidget(m_oleInPlace);
      l->addStretch();
      break;
    }
    case Input: {
      auto* form = new QFormLayout(page);
      m_ime = valueList(page, {{u"制御しない", 0}, {u"オン", 1}, {u"オフ", 2}}, m_format.at(kImeMode));
      m_conversion = valueList(page,
                               {{u"制御しない", -1}, {u"一般", 8}, {u"人名/地名", 1}, {u"話し言葉", 10}, {u"単漢字", 2}, {u"無変換", 0}},
                               m_format.at(kConversion));
      m_choiceList = stateBox(page, t(u"選択ﾘｽﾄのﾎﾞﾀﾝを表示する(&L)"), m_format.at(kChoiceList));
      m_readingField = new QComboBox(page);
      // The first entry carries an empty text, stored as the reading field when chosen; each field
      // follows by title, in chain order.
      m_readingField->addItem(t(u"(ふりがなをふりません)"), QString());
      const FieldTable& fields = m_w.document().model().fields();
      for (int fid : fields.chain()) {
        const QString title = fields.xField(fieldcol::kTitle, fid).toText();
        m_readingField->addItem(title, title);
      }
      const Value reading = m_format.at(kReadingField);
      // Unlike the value lists, a stored title that is no longer among the fields falls back to
      // the first entry rather than a blank list.
      m_readingField->setCurrentIndex(reading.isNull() ? -1 : std::max(0, m_readingField->findData(reading.toText())));
      m_readingType = valueList(page, {{u"半角カタカナ", 0}, {u"全角カタカナ", 4}, {u"全角ひらがな", 36}}, m_format.at(kReadingType));
      // Each list stores its chosen entry's data as a 16-bit value, e.g. "制御しない" in the conversion
      // list writes -1.
      const auto storeList = [this](QComboBox* list, int column) {
        connect(list, &QComboBox::activated, this,
                [this, list, column](int index) { m_format.setAt(column, Value::int16(qint16(list->itemData(index).toInt()))); });
      };
      storeList(m_ime, kImeMode);
      storeList(m_conversion, kConversion);
      storeList(m_readingType, kReadingType);
      connect(m_readingField, &QComboBox::activated, this,
              [this](int index) { m_format.setAt(kReadingField, Value(m_readingField->itemData(index).toString())); });
      connect(m_choiceList, &QCheckBox::stateChanged, this, [this](int state) {
        const auto s = Qt::CheckState(state);
        if (s != Qt::PartiallyChecked) m_format.setAt(kChoiceList, Value::boolean(s == Qt::Checked));
      });
      form->addRow(t(u"起動状態(&S):"), m_ime);
      form->addRow(t(u"変換ﾓｰﾄﾞ(&M):"), m_conversion);
      form->addRow(m_choiceList);
      auto* readingBox = new QGroupBox(t(u"ふりがな"), page);
      auto* readingForm = new QFormLayout(readingBox);
      readingForm->addRow(t(u"入力先(&R):"), m_readingField);
      readingForm->addRow(t(u"文字種(&C):"), m_readingType);
      form->addRow(readingBox);
      break;
    }
    case YesNo: {
      auto* l = new QVBoxLayout(page);
      m_yesNoTitles = stateBox(page, t(u"ﾀｲﾄﾙを表示する(&T)"), m_format.at(kYesNoTitles));
      connect(m_yesNoTitles, &QCheckBox::stateChanged, this, [this](int state) {
        const auto s = Qt::CheckState(state);
        if (s != Qt::PartiallyChecked) m_format.setAt(kYesNoTitles, Value::boolean(s == Qt::Checked));
      });
      l->addWidget(m_yesNoTitles);
      l->addStretch();
      break;
    }
    default: break;
  }
}

void dlgFieldFormat::setTitleMode(bool titles) {
  m_titleMode = titles;
  // Buttons are set only when they disagree, so the toggled signal setChecked raises comes back
  // here with the same value and goes no further.
  if (m_titleModeButton && m_titleModeButton->isChecked() != titles) m_titleModeButton->setChecked(titles);
  if (m_fieldModeButton && m_fieldModeButton->isChecked() == titles) m_fieldModeButton->setChecked(!titles);
  // Before the general tab is built there is nothing to show.
  if (m_palette) showGeneral();
}

void dlgFieldFormat::showGeneral() {
  // Swatch "default" means button face for labels and window colour for fields.
  m_palette->setDefaultColour(m_titleMode ? syscolour::kButtonFace : syscolour::kWindow);
  const Value fill = m_format.at(fillColumn());
  const Value flag = m_format.at(kFillFlag);
  if (m_titleMode && !flag.isNull() && flag.toInt() == 0)
    m_palette->select(1);
  else if (fill.isNull())
    m_palette->setColour(0xFFFFFFFF);  // the targets differ: no swatch
  else
    m_palette->setColour(quint32(fill.toInt()));
  // Read through orDefault, so the button shows a colour even where the targets differ.
  m_border->setColor(quint32(orDefault(borderColumn()).toInt()));
  const Value style = m_format.at(styleColumn());
  // A Null style, or one not in kStyles, leaves the list blank.
  m_style->setCurrentIndex(style.isNull() ? -1 : m_style->findData(style.toInt()));
  const Value font = m_format.at(fontColumn());
  // Element 0 is the name and element 1 the size, so a name with 12 shows as the name followed by
  // ", 12pt."; no name gives an empty caption.
  m_fontLabel->setText(font.isArray() && !font.at(0).isNull()
                           ? font.at(0).toText() + QStringLiteral(", ") + QString::number(font.at(1).toInt()) + QStringLiteral("pt.")
                           : QString());
  drawSample();
}

void dlgFieldFormat::drawSample() {
  m_sample = QImage(kSampleSize, QImage::Format_ARGB32_Premultiplied);
  m_sample.fill(palette().color(QPalette::Button));
  QPainter p(&m_sample);
  // The field pattern is always filled; a label is filled only when its fill flag, or the default
  // one, is nonzero.
  const bool fill = m_titleMode ? orDefault(kFillFlag).toInt() != 0 : true;
  const QRect box(QPoint(10, 5), QPoint(kSampleSize.width() - 10, kSampleSize.height() - 5));
  FramePaint(p, box, orDefault(styleColumn()).toInt(), quint32(orDefault(borderColumn()).toInt()), fill,
             quint32(orDefault(fillColumn()).toInt()));
  const Value font = orDefault(fontColumn());
  const QFont shown = font.isArray() ? fontOf(font) : this->font();
  p.setFont(shown);
  // Element 5 of the font value is its colour, resolved against the dialog's palette; black when
  // there is none.
  p.setPen(font.isArray() && !font.at(5).isNull() ? resolvedColour(quint32(font.at(5).toInt()), palette()) : QColor(Qt::black));
  const bool japanese = isJapanese(shown);
  // The word is Japanese only when the font can draw Japanese, so the sample stays readable.
  const QString word = m_titleMode ? (japanese ? t(u"ラベル") : QStringLiteral("Label"))
                                   : (japanese ? t(u"フィールド") : QStringLiteral("Field"));
  p.drawText(box.adjusted(4, 4, -4, 0), Qt::AlignLeft | Qt::AlignTop, word);
  p.end();
  m_sampleLabel->setPixmap(QPixmap::fromImage(m_sample));
}

void dlgFieldFormat::chooseBorderColour() {
  const auto colour = askColour(this, quint32(orDefault(borderColumn()).toInt()));
  if (!colour) return;
  m_format.setAt(borderColumn(), Value::int32(qint32(*colour)));
  m_border->setColor(*colour);
  drawSample();
}

void dlgFieldFormat::chooseFont() {
  // Preset with what the targets share.
  const Value font = m_format.at(fontColumn());
  // Gives Null for every element when the font is not an array, so name and size keep the dialog's
  // own presets.
  const auto element = [&font](int i) { return font.isArray() ? font.at(i) : Value::null(); };
  cCommonDlg dialog;
  dialog.setForm(this);
  if (!element(0).isNull()) dialog.FontName = element(0).toText();
  if (!element(1).isNull()) dialog.FontSize = element(1).toDouble();
  dialog.FontBold = element(2).toBool();
  dialog.FontItalic = element(3).toBool();
  dialog.FontUnderline = element(4).toBool();
  dialog.ShowFont();
  // Cancelling leaves the format and the sample as they were.
  if (dialog.CancelButton) return;
  // The size is rounded to whole points, e.g. 10.5 becomes 11; the colour element is kept, or 0
  // when there was none.
  m_format.setAt(fontColumn(), Value::list({Value(dialog.FontName), Value::int16(qint16(qRound(dialog.FontSize))),
                                            Value::boolean(dialog.FontBold), Value::boolean(dialog.FontItalic),
                                            Value::boolean(dialog.FontUnderline),
                                            element(5).isNull() ? Value::int32(0) : element(5)}));
  showGeneral();
}

void dlgFieldFormat::apply() {
  // The format and the defaults it leaves are one step back.
  EditHistory::Step step(m_w.history(), false);
  // The code page follows the field's font.
  const Value font = m_format.at(30);
  // Set only once the general tab has been built and the font has a name: 932 for a font that
  // writes Japanese, 1252 otherwise.
  if (m_filled[General] && font.isArray() && !font.at(0).isNull())
    m_format.setAt(kCodePage, Value::int16(isJapanese(fontOf(font)) ? 932 : 1252));
  // The properties go to the targets first, then the same row sets the defaults, both inside the
  // step closed by done().
  m_w.xFieldPropertyArray(m_format, m_targets);
  m_w.xDefField(m_format, m_targets);
  step.done();
}

}  // namespace qy
