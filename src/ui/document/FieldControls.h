// The live controls of the form's fields, one kind per display form: text
// boxes (single line, multi-line, the wide text box), the locked box of data
// that cannot be shown, a group of check boxes, and picture boxes (OLE
// objects, album pictures, pictures, hyperlinks). The document window makes
// them from the field table, places them and moves values between them and
// the record.
#pragma once

#include "model/Value.h"

#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace qy {

class TextBoxW;

class FieldControl : public QObject {
  Q_OBJECT
 public:
  FieldControl(int fid, int form) : m_fid(fid), m_form(form) {}
  ~FieldControl() override;
  int fid() const { return m_fid; }
  int displayForm() const { return m_form; }
  // The widget placed on the form.
  virtual QWidget* widget() const = 0;
  // The widgets that take the focus, in tab order.
  virtual QList<QWidget*> focusWidgets() const { return {widget()}; }
  virtual void setLocked(bool locked) = 0;
  // The name assistive technology gives the field: its title.
  virtual void setAccessibleTitle(const QString& title);
  virtual void setColours(const QColor& back, const QColor& fore);
  virtual void setFieldFont(const QFont& font);
  // The control changed since its value was last set from the record.
  virtual bool dataChanged() const { return false; }
  virtual void clearDataChanged() {}
  virtual void setDataChanged(bool) {}

 Q_SIGNALS:
  // The control got or lost the focus (mouse: the focus came from a click).
  void entered(int fid, bool mouse);
  void left(int fid);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void watchFocus(QWidget* w);
  // The widget the control puts on the form: it lives on the form's surface
  // and goes with the control.
  template <class W>
  W* own(W* w) {
    m_widget = w;
    return w;
  }

 private:
  int m_fid;
  int m_form;
  QPointer<QWidget> m_widget;
};

// Display forms 1, 2, 5 and 9: a text box.
class TextFieldControl : public FieldControl {
  Q_OBJECT
 public:
  TextFieldControl(int fid, int form, bool multiLine, QWidget* parent);
  // Display form 9: the wide text box with its frame, border colour and
  // code page (stored colours and styles as the field table holds them).
  struct WideStyle {
    bool multiLine = false;
    qint32 specialEffect = 7;
    quint32 borderColour = 0x808080;
    qint32 codePage = 0;
  };
  TextFieldControl(int fid, const WideStyle& style, QWidget* parent);
  TextBoxW* wideBox() const { return m_wide; }
  // A format applied again to the wide text box there is (a change of
  // MultiLine gives it a new inner editor, text and settings kept).
  void setWideStyle(const WideStyle& style);
  QList<QWidget*> focusWidgets() const override;
  QWidget* widget() const override;
  QString text() const;
  void setText(const QString& text);
  void selectAll();
  void caretToStart();
  // Replaces the selection (inserting the date or time).
  void insertText(const QString& text);
  // Selects characters of `text`, what the field shows as the record holds
  // it (a line break CR LF), in the editor, which may hold a line break as
  // one character; and the selection as the record would hold it.
  void selectInText(const QString& text, qsizetype start, qsizetype length);
  QString selectedText() const;
  // The caret in `text()` (a line break the editor holds as one character
  // counted as text() has it).
  qsizetype caretInText() const;
  void setLocked(bool locked) override;
  bool dataChanged() const override;
  void clearDataChanged() override;
  void setDataChanged(bool on) override;
  bool multiLine() const;
  void setColours(const QColor& back, const QColor& fore) override;

 private:
  QLineEdit* m_line = nullptr;
  QPlainTextEdit* m_multi = nullptr;
  TextBoxW* m_wide = nullptr;
};

// Display form 7: one check box per data field in a picture box.
class CheckFieldControl : public FieldControl {
  Q_OBJECT
 public:
  CheckFieldControl(int fid, int count, bool captions, const QStringList& names, QWidget* parent);
  QWidget* widget() const override { return m_box; }
  QList<QWidget*> focusWidgets() const override;
  // 0 unchecked, 1 checked, 2 grey (no value).
  int value(int i) const;
  void setValue(int i, int value);
  int count() const { return int(m_checks.size()); }
  void setLocked(bool locked) override;
  void setColours(const QColor& back, const QColor& fore) override;
  void setFieldFont(const QFont& font) override;
  void setAccessibleTitle(const QString& title) override;
  // Each box captioned with its data field's name, or the boxes bare and
  // centred.
  void setCaptions(bool captions);
  QList<QCheckBox*> checks() const { return m_checks; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void stack();
  QWidget* m_box;
  QList<QCheckBox*> m_checks;
  bool m_captions;
  QStringList m_names;
};

// Display forms 3, 4, 6 and 8: a picture box, with the labels of album
// pictures (path, date) and of hyperlinks (text, address, sub-address).
class PictureFieldControl : public FieldControl {
  Q_OBJECT
 public:
  PictureFieldControl(int fid, int form, QWidget* parent);
  QWidget* widget() const override { return m_box; }
  void setPicture(const QImage& image);
  QImage picture() const { return m_image; }
  QStringList labels() const;
  void setLabel(int i, const QString& text);
  // The colour of a link's display text.
  void setLinkColour(const QColor& colour);
  void setLocked(bool) override {}
  void setAccessibleTitle(const QString& title) override;
  bool dataChanged() const override { return m_changed; }
  // An album picture put in by a command: the record's next store writes
  // the picture and both labels.
  void setDataChanged(bool on) override { m_changed = on; }
  void clearDataChanged() override {
    m_changed = false;
    m_object.clear();
  }
  // An object field's new value (an embedded file, empty for none), set by
  // a command and kept until the record is stored or loaded again: the
  // control counts as changed meanwhile.
  void setObject(const QByteArray& bytes) {
    m_object = bytes;
    m_changed = true;
  }
  QByteArray object() const { return m_object; }
  // How the picture fills the box: 0 at its own size from the top-left
  // corner (clipped), 1 stretched to the box, 2 at its own size as 0,
  // 3 as large as fits with its proportions kept, centred.
  enum SizeMode { kClip = 0, kStretch = 1, kAutoSize = 2, kZoom = 3 };
  int sizeMode() const { return m_sizeMode; }
  void setSizeMode(int mode);

 private:
  void describe();
  // The picture drawn for the box's size and the size mode.
  void render();
  // An album label's text shortened to the box's width.
  void fitLabel(QLabel* l);
  QLabel* m_box;
  QList<QLabel*> m_labels;
  QImage m_image;
  int m_sizeMode = kZoom;
  bool m_changed = false;
  QByteArray m_object;
};

}  // namespace qy
