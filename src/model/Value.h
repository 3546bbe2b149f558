// Value: the self-describing value that fills the property store, the field
// table, the layout file and the private clipboard block.
//
// The kinds are those of the tagged serialised form (see ValueCodec.h): Empty,
// Null, 16- and 32-bit integers, single and double floats, currency, dates,
// text, booleans, arrays of any of them (one or more dimensions, arrays of
// values nesting further arrays) and byte arrays. A run-time object reference
// (a widget, an open record set) may sit in a cell while a document is open; it
// is never serialised.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>

#include <any>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <variant>
#include <vector>

namespace qy {

// The 16-bit tags of the serialised form (OLE variant type numbers).
enum class VarType : quint16 {
  Empty = 0,
  Null = 1,
  Int16 = 2,
  Int32 = 3,
  Single = 4,
  Double = 5,
  Currency = 6,
  Date = 7,
  Text = 8,
  Object = 9,
  Boolean = 11,
  Variant = 12,  // only as the element type of an array
  Byte = 17,     // only as the element type of an array
};
constexpr quint16 kArrayFlag = 0x2000;

// Currency: a fixed-point number with four decimals, kept as value * 10000.
struct Currency {
  qint64 scaled = 0;
  static Currency fromDouble(double d);
  double toDouble() const { return double(scaled) / 10000.0; }
  QString toText() const;
  bool operator==(const Currency&) const = default;
};

// Date: days since 1899-12-30 with the time of day as the fraction, as the
// automation date of the original program. For days before the epoch the
// fraction still counts forward from midnight (-1.25 is 1899-12-29 06:00).
struct Date {
  double serial = 0;
  static Date fromDateTime(const QDateTime& dt);
  static Date fromDate(const QDate& d) { return fromDateTime(QDateTime(d, QTime(0, 0))); }
  QDateTime toDateTime() const;
  // "yyyy/MM/dd", "H:mm:ss" or both, as the Japanese short formats show them.
  QString toText() const;
  bool operator==(const Date& o) const;
};

// A run-time object reference: a handle of any type plus its identity.
struct ObjectRef {
  std::any handle;
  const void* identity = nullptr;
  bool operator==(const ObjectRef& o) const { return identity == o.identity; }
};

class Value;

struct ArrayBound {
  qint32 count = 0;
  qint32 lower = 0;
  bool operator==(const ArrayBound&) const = default;
};

// An array of values. elementType is Variant for arrays of values, Byte for
// byte arrays (kept in `bytes`), or a scalar type for typed arrays whose
// elements carry no tag of their own in the file.
struct ValueArray : QSharedData {
  VarType elementType = VarType::Variant;
  std::vector<ArrayBound> bounds;  // empty = an array with no dimensions
  std::vector<Value> items;        // all element types but Byte
  QByteArray bytes;                // Byte

  qsizetype elementCount() const;
  // Flat position of an index tuple, the first index running fastest; -1
  // when the tuple is outside the bounds or has the wrong number of indexes.
  qsizetype flatIndex(std::initializer_list<int> index) const;
  bool operator==(const ValueArray& o) const;
};

class Value {
 public:
  Value();
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();

  // Texts convert implicitly; every other kind is made by name, so that an
  // int literal never picks the wrong width by accident.
  Value(const QString& s);  // NOLINT(google-explicit-constructor)
  Value(const char16_t* s) : Value(QString::fromUtf16(s)) {}  // NOLINT

  static Value null();
  static Value int16(qint16 v);
  static Value int32(qint32 v);
  static Value single(float v);
  static Value dbl(double v);
  static Value currency(Currency v);
  static Value date(Date v);
  static Value text(const QString& v) { return Value(v); }
  static Value boolean(bool v);
  static Value array(ValueArray a);
  static Value bytes(const QByteArray& b);

  // One-dimensional array of values with bounds lower..lower+n-1.
  static Value list(std::vector<Value> items, int lower = 0);
  // Two-dimensional array of values, all cells empty.
  static Value table(int count0, int count1, int lower0 = 0, int lower1 = 0);
  // A typed one-dimensional array (for example of texts).
  static Value typedList(VarType elementType, std::vector<Value> items, int lower = 0);

  template <class T>
  static Value object(std::shared_ptr<T> p) {
    Value v;
    v.m_data = ObjectRef{std::any(p), p.get()};
    return v;
  }
  template <class T>
  std::shared_ptr<T> objectAs() const {
    if (auto* o = std::get_if<ObjectRef>(&m_data)) {
      if (auto* p = std::any_cast<std::shared_ptr<T>>(&o->handle)) return *p;
    }
    return {};
  }

  // The kind of a scalar; for arrays the element type (see isArray()).
  VarType type() const;
  // The full 16-bit tag as written in a file (0x2000 added for arrays).
  quint16 tag() const;

  bool isEmpty() const;
  bool isNull() const;
  bool isArray() const;
  bool isObject() const;
  bool isText() const { return type() == VarType::Text && !isArray(); }

  // Conversions in the manner of the original program's language: numbers
  // from text are parsed (blanks trimmed), booleans are -1/0, Empty is 0 or
  // "". Failures give 0 / "" and set *ok = false when asked.
  qint32 toInt(bool* ok = nullptr) const;
  double toDouble(bool* ok = nullptr) const;
  bool toBool(bool* ok = nullptr) const;
  QString toText() const;

  // Raw access; the kind must match.
  qint16 asInt16() const;
  qint32 asInt32() const;
  float asSingle() const;
  double asDouble() const;
  Currency asCurrency() const;
  Date asDate() const;
  bool asBool() const;
  const QString& asText() const;

  const ValueArray& array() const;
  ValueArray& arrayMut();  // detaches a shared array
  const QByteArray& byteArray() const;

  // Element access for arrays of values, one or two indexes. Out of bounds
  // reads give Empty; writes out of bounds are ignored and return false. A
  // typed array converts what is written to its element type (and refuses
  // arrays and objects), so that it always writes and reads back the same.
  Value at(int i) const;
  Value at(int i, int j) const;
  bool setAt(int i, const Value& v);
  bool setAt(int i, int j, const Value& v);
  int lowerBound(int dim = 0) const;
  int upperBound(int dim = 0) const;  // lower - 1 for an empty dimension
  int dimensions() const;

  // Exact equality: same kind and same value; arrays compare deeply.
  bool operator==(const Value& o) const;
  bool operator!=(const Value& o) const { return !(*this == o); }
  // Comparison as the original program's "=" does it between scalars: a
  // number and a text holding a number compare as numbers, texts compare
  // exactly, Empty equals 0 and "". Null equals nothing.
  bool looseEquals(const Value& o) const;

  // Copy with every object reference, however deeply nested, made Empty.
  Value withoutObjects() const;
  bool containsObjects() const;

  // A short description for diagnostics (kind and value).
  QString debugText() const;
  static QString typeName(VarType t);

 private:
  struct NullTag {
    bool operator==(const NullTag&) const = default;
  };
  using Data = std::variant<std::monostate, NullTag, qint16, qint32, float, double, Currency, Date,
                            QString, bool, QSharedDataPointer<ValueArray>, ObjectRef>;
  Data m_data;
};

// Helpers for the "list" settings: element 0 empty, items from 1.
Value makeItemList(const QStringList& items);
QStringList itemsOf(const Value& list);

}  // namespace qy
