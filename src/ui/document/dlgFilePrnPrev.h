// The print preview: the pages of the card pane's sheet as printing would
// put them on paper, one at a time, fitted to the window or at full size.
// While it is open it stands in for the program's frame window (which is
// hidden and gets the preview's place back when it closes). It works on its
// own copy of the record set and of the document's properties, so paging
// through it moves nothing in the document.
#pragma once

#include "model/FieldTable.h"
#include "model/PropertyStore.h"
#include "render/MetafileCashs.h"
#include "render/PagePrint.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QScrollBar;
class QToolBar;
class QToolButton;

namespace qy {

class NavigationBar;
class Recordset;
class frmMain;

class dlgFilePrnPrev : public QWidget {
  Q_OBJECT
 public:
  // Inputs: the document window, the sheet (a form or card sheet), a
  // snapshot of the document's properties, the form's fields, a clone of the
  // record set and the paper the printer prints on.
  dlgFilePrnPrev(frmMain* form, int sheetId, const PropertyStore& snapshot, const FieldTable& fields,
                 std::shared_ptr<Recordset> records, const PaperGeometry& paper, quint32 anchorColour,
                 int cardMargin);
  ~dlgFilePrnPrev() override;

  frmMain* xForm() const { return m_form; }
  // Takes the frame's place and shows the page; the frame is hidden.
  void start(qint64 page);
  // The document window goes (the program ends): the preview closes
  // without showing a frame that is going too.
  void documentGone();

  qint64 xPage() const { return m_page; }
  void setPage(qint64 page);
  qint64 pageCount() const { return m_pageCount; }
  // 0: the page fitted to the window; 100: the printer's page at full size.
  int zoom() const { return m_zoom; }
  void toggleZoom();

  // Parts the tests press and read.
  NavigationBar* navigation() const { return m_navi; }
  QWidget* pageArea() const { return m_pageArea; }
  QScrollBar* horizontalBar() const { return m_hBar; }
  QScrollBar* verticalBar() const { return m_vBar; }
  QPushButton* closeButton() const { return m_close; }
  QAction* printAction() const { return m_print; }
  QAction* zoomAction() const { return m_zoomAction; }
  QLabel* pageLabel() const;

  // Draws page `page` on a painter over the page area's picture (preview
  // mode: the whole paper).
  void paintPage(QPainter& painter);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layOut();
  void scrolled();
  void navigate(int button);
  void printFromPreview();
  // Gives the frame window the preview's place and shows it again.
  void handBack();
  int twipsToPixels(double twips) const;

  QPointer<frmMain> m_form;
  int m_sheetId;
  bool m_card;
  PropertyStore m_store;
  FieldTable m_fields;
  std::shared_ptr<Recordset> m_records;
  PaperGeometry m_paper;
  quint32 m_anchorColour;
  int m_cardMargin;  // twips
  MetafileCashs m_cache;

  qint64 m_page = 1;
  qint64 m_pageCount = 0;
  int m_zoom = 0;
  bool m_handedBack = false;
  QSize m_pageSize;  // pixels

  QToolBar* m_toolbar;
  QAction* m_print;
  QAction* m_zoomAction;
  QPushButton* m_close;
  QWidget* m_client;
  QWidget* m_viewport;  // the client less the bars' strips: the page is cut there
  QWidget* m_pageArea;
  QScrollBar* m_hBar;
  QScrollBar* m_vBar;
  NavigationBar* m_navi;
};

}  // namespace qy
