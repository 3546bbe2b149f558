// What the album tests start from: a document over 名簿 (名前) with an
// album field after it, the field named in the album settings.
#pragma once

#include "ui/UiFixture.h"
#include "ui/document/FieldControls.h"
#include "ui/document/RecordEditingSupport.h"

#include "model/DocumentModel.h"
#include "model/FieldTable.h"

namespace qy::uitest {

inline const QString kAlbum = QString::fromUtf16(u"フィールド 1");

struct Album {
  frmMain* doc = nullptr;
  int fid = 0;   // the album field
  int name = 0;  // 名前, the heading field
  PictureFieldControl* box() const { return static_cast<PictureFieldControl*>(doc->fieldControl(fid)); }
};

// A document over 名簿 (名前) with an album field after it, its box 100 x 80
// pixels inside, the field named in the album settings with thumbnails on.
inline Album openAlbum(UiFixture& f, int rows) {
  Album a;
  a.doc = openFields(f, {{"名前", fieldtype::kText, 20}}, rows);
  if (!a.doc) return a;
  a.doc->mnuInsFdQuick(6);
  a.doc->runPendingTasks();
  const FieldTable& t = a.doc->document().model().fields();
  a.fid = t.chain().back();
  a.name = t.chain().front();
  a.doc->store().letInit(prop::kUseViewer, kDocumentId, Value::boolean(true));
  a.doc->store().letInit(prop::kAlbumSettings, kDocumentId,
                         Value::list({Value(QString()), Value(QStringLiteral("画像")), Value(QStringLiteral("*.JPG")),
                                      Value::boolean(true), Value(QString()), Value(kAlbum)}));
  // Held at that size whatever the card's layout gives it.
  QWidget* w = a.box()->widget();
  w->setFixedSize(QSize(100, 80) + (w->size() - w->contentsRect().size()));
  return a;
}

}  // namespace qy::uitest
