#include "ui/UiTest.h"

#include "render/ColourResolve.h"
#include "render/FramePaint.h"
#include "ui/controls/TextBoxW.h"
#include "ui/controls/cCommonDlg.h"
#include "ui/shell/Modal.h"

#include <QColorDialog>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <functional>

using namespace qy;

// A stored system colour looks the same wherever the program shows it: on
// the card, in the wide text box and in the colour dialog all take it from
// the one map of system colours.
class SystemColourTest : public QObject {
  Q_OBJECT

 private slots:
  void aSystemColourResolvesAlikeOnEveryPath() {
    // An index the map does not know: the case the copies once disagreed on.
    const quint32 colour = 0x800000FF;
    const struct {
      const char* path;
      std::function<QColor()> shown;
    } paths[] = {
        {"frame painter",
         [&] {
           QImage img(4, 4, QImage::Format_RGB32);
           img.fill(Qt::white);
           QPainter p(&img);
           FramePaint(p, QRectF(0, 0, 4, 4), frame::kSolid, colour, false, 0);
           p.end();
           return img.pixelColor(0, 0);
         }},
        {"text box border",
         [&] {
           TextBoxW box;
           box.resize(40, 20);
           box.setSpecialEffect(frame::kSolid);
           box.setBorderColor(colour);
           return box.grab().toImage().pixelColor(0, 10);
         }},
        {"text box background",
         [&] {
           TextBoxW box;
           box.setBackColor(colour);
           return box.hWnd()->palette().color(QPalette::Base);
         }},
        {"colour dialog",
         [&] {
           cCommonDlg dlg;
           dlg.Color = qint32(colour);
           QColor shown;
           ModalSeam::push([&](QDialog& d) {
             shown = dynamic_cast<QColorDialog&>(d).currentColor();
             d.reject();
           });
           dlg.ShowColor();
           return shown;
         }},
    };
    for (const auto& p : paths) QVERIFY2(p.shown() == resolvedColour(colour), p.path);
  }
};

QY_UI_TEST(SystemColourTest)
#include "SystemColourTest.moc"
