// Imecomp: fills a reading (phonetic) field from what is typed into another
// field. One pair of fields at a time: attaching a new pair releases the old.
//
// The reading of a piece of text comes from the input method: the ruby text
// an input method attaches to its result, or else the kana it showed while
// composing, before the conversion turned it into kanji. A result without
// either counts as its own reading when it holds no kanji. Characters typed
// without the input method go over as they are, and emptying the source
// with Backspace or Delete empties the reading too.
//
// Sources and targets are TextBoxW, QLineEdit, QPlainTextEdit or QTextEdit.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QInputMethodEvent;
class QKeyEvent;

namespace qy {

class Imecomp : public QObject {
  Q_OBJECT

 public:
  // The character conversion the reading goes through (katakana, half
  // width, ...); none when empty.
  using Conversion = std::function<QString(const QString&)>;

  static void Attach(QWidget* source, QWidget* target, Conversion conversion = {});
  // Ends the pair; an empty source leaves an empty reading.
  static void Release();
  static QWidget* source();
  static QWidget* target();

  // The text of any of the supported editors, and setting it.
  static QString textOf(const QWidget* w);
  static void setTextOf(QWidget* w, const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  Imecomp(QWidget* source, QWidget* target, Conversion conversion);
  ~Imecomp() override;
  void watch(QWidget* editor);
  void inputMethod(const QInputMethodEvent* e);
  void keyReleased(const QKeyEvent* e);
  void append(const QString& reading);

  QPointer<QWidget> m_source;
  QPointer<QWidget> m_target;
  QPointer<QWidget> m_editor;  // the widget that receives the source's keys
  Conversion m_conversion;
  QString m_kana;  // the kana of the composition under way
  bool m_busy = false;
};

}  // namespace qy
