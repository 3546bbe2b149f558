// Small helpers the windows share for their fixed texts and buttons.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QString>

#include "model/MessageCatalogue.h"

namespace qy {

// A caption or label written in the source as a UTF-16 literal.
inline QString t(const char16_t* s) { return QString::fromUtf16(s); }

// "OK" (the default button) and "ｷｬﾝｾﾙ", accepting and rejecting the dialog.
inline QDialogButtonBox* okCancel(QDialog* d) {
  auto* box = new QDialogButtonBox(d);
  box->addButton(okCaption(), QDialogButtonBox::AcceptRole)->setDefault(true);
  box->addButton(cancelCaption(), QDialogButtonBox::RejectRole);
  QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return box;
}

}  // namespace qy
