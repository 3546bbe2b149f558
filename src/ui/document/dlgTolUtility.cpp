#include "ui/document/dlgTolUtility.h"
#include "ui/shell/UiText.h"

#include "document/WorkingCopy.h"
#include "engine/EngineError.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Modal.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qy {

namespace {

QPushButton* addTool(QDialog* d, QVBoxLayout* layout, const char16_t* title, const char16_t* button,
                     const char16_t* note) {
  auto* box = new QGroupBox(t(title), d);
  auto* row = new QHBoxLayout(box);
  auto* cmd = new QPushButton(t(button), box);
  auto* text = new QLabel(t(note), box);
  text->setWordWrap(true);
  row->addWidget(cmd);
  row->addWidget(text, 1);
  layout->addWidget(box);
  return cmd;
}

}  // namespace

dlgTolUtility::dlgTolUtility(QString databasePath, QWidget* parent)
    : QDialog(parent ? parent : frameWindow()), m_path(std::move(databasePath)) {
  setObjectName(QStringLiteral("dlgTolUtility"));
  setWindowTitle(t(u"ﾕｰﾃｨﾘﾃｨ"));
  auto* layout = new QVBoxLayout(this);
  m_cmdCompact = addTool(this, layout, u"ﾃﾞｰﾀﾍﾞｰｽの最適化", u"最適化する(&D)",
                         u"変更/削除されたﾚｺｰﾄﾞを整理してﾃﾞｰﾀﾍﾞｰｽのｻｲｽﾞを小さくします。");
  m_cmdRepair = addTool(this, layout, u"ﾃﾞｰﾀﾍﾞｰｽの修復", u"修復する(&R)",
                        u"不完全な書き込み操作で破損した可能性のあるﾃﾞｰﾀﾍﾞｰｽを修復します。");
  auto* row = new QHBoxLayout();
  m_cmdClose = new QPushButton(t(u"閉じる"), this);
  row->addStretch(1);
  row->addWidget(m_cmdClose);
  layout->addLayout(row);
  connect(m_cmdCompact, &QPushButton::clicked, this, &dlgTolUtility::compact);
  connect(m_cmdRepair, &QPushButton::clicked, this, &dlgTolUtility::repair);
  connect(m_cmdClose, &QPushButton::clicked, this, &QDialog::accept);
}

void dlgTolUtility::compact() {
  ShowStatus(18);
  try {
    const CompactedSizes sizes = CompactWorkingCopy(m_path);
    m_rewritten = true;
    ShowMessage(41, Value::list({Value(QString::number(sizes.before / 1024)), Value(QString::number(sizes.after / 1024))}));
  } catch (const EngineError& e) {
    ShowEngineError(e);
  }
  ShowStatus(1);
}

void dlgTolUtility::repair() {
  ShowStatus(19);
  try {
    if (RepairWorkingCopy(m_path)) m_rewritten = true;
    ShowMessage(42);
  } catch (const EngineError& e) {
    ShowEngineError(e);
  }
  ShowStatus(1);
}

}  // namespace qy
