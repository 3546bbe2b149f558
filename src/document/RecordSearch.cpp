#include "document/RecordSearch.h"

#include "document/FieldDefinitions.h"
#include "engine/EngineErrors.h"
#include "model/FieldTypes.h"

#include <algorithm>

namespace qy {

namespace {

bool holdsPictures(int form) {
  return form == displayform::kOle || form == displayform::kAlbum || form == displayform::kPicture;
}

bool isBytes(const Value& v) { return v.isArray() && v.type() == VarType::Byte; }

// The record set's fields that a pass reads, each once, and where each
// searched field's data fields are among them (-1: not in the set).
struct Columns {
  std::vector<int> fields;
  std::vector<std::vector<int>> of;

  int add(int field) {
    const auto it = std::find(fields.begin(), fields.end(), field);
    if (it != fields.end()) return int(it - fields.begin());
    fields.push_back(field);
    return int(fields.size()) - 1;
  }
};

Columns textColumns(Recordset& rs, const std::vector<SearchField>& fields) {
  Columns c;
  for (const SearchField& f : fields) {
    std::vector<int> at;
    if (f.showsText())
      for (const QString& name : f.dataNames) {
        const int i = rs.findField(name);
        at.push_back(i < 0 ? -1 : c.add(i));
      }
    c.of.push_back(at);
  }
  return c;
}

// The first match in the record at `index` from field `field`, character
// `from`.
SearchHit matchIn(Recordset& rs, qint64 index, const std::vector<SearchField>& fields, const TextMatch& match,
                  size_t field, qsizetype from) {
  for (size_t f = field; f < fields.size(); ++f, from = 0) {
    if (!fields[f].showsText()) continue;
    if (const TextMatch::Hit h = match.find(fieldTextAt(rs, index, fields[f]), from); h.found())
      return {index, f, h.start, h.length};
  }
  return {};
}

}  // namespace

QString expandSearchCodes(QString text) {
  return text.replace(QStringLiteral("^p"), QStringLiteral("\r\n"))
      .replace(QStringLiteral("^t"), QStringLiteral("\t"))
      .replace(QStringLiteral("^n"), QStringLiteral("\r\n\r\n"))
      .replace(QStringLiteral("^c"), QStringLiteral("\r"));
}

QString unreadableText() { return QString::fromUtf16(u"(接続できません)"); }

QString valueText(const Value& v) {
  if (v.isNull()) return {};
  return isBytes(v) ? unicodeTextOf(v.byteArray()) : v.toText();
}

QString fieldText(const QStringList& dataNames, const QString& separator,
                  const std::function<Value(const QString&)>& read) {
  QStringList parts;
  for (const QString& name : dataNames) {
    try {
      parts << valueText(read(name));
    } catch (const EngineError&) {
      parts << unreadableText();
    }
  }
  QString text = parts.join(separator);
  while (!separator.isEmpty() && text.endsWith(separator)) text.chop(separator.size());
  return text;
}

QString xRecordTextRead(Recordset& rs, const QStringList& dataNames, const QString& separator) {
  return fieldText(dataNames, separator, [&rs](const QString& name) { return rs.value(name); });
}

bool SearchField::showsText() const {
  return form == displayform::kTextLine || form == displayform::kTextMulti || form == displayform::kWideText;
}

std::vector<SearchField> searchFields(const FieldTable& t, const std::vector<int>& fids) {
  std::vector<SearchField> out;
  for (int fid : fids)
    out.push_back({fid, t.dataNames(fid), t.xField(fieldcol::kSeparator, fid).toText(),
                   t.xField(fieldcol::kDisplayForm, fid).toInt()});
  return out;
}

QString fieldTextAt(Recordset& rs, qint64 index, const SearchField& f) {
  if (!f.showsText()) return {};
  return fieldText(f.dataNames, f.separator, [&](const QString& name) { return rs.valueAt(index, rs.fieldIndex(name)); });
}

SearchHit findText(Recordset& rs, const std::vector<SearchField>& fields, const TextMatch& match, qint64 index,
                   bool backward, size_t field, qsizetype from) {
  if (match.sought().isEmpty() || index < 0) return {};
  rs.fetchKeys(index + 1);
  if (index >= rs.keyCount()) return {};
  if (!rs.isDeletedAt(index))
    if (const SearchHit hit = matchIn(rs, index, fields, match, field, from); hit.found()) return hit;

  // The records after it are tested in one pass; a field of one text data
  // field is tested on the text as SQLite holds it.
  const Columns columns = textColumns(rs, fields);
  std::vector<QByteArray> separators;
  for (const SearchField& f : fields) separators.push_back(f.separator.toUtf8());
  const auto test = [&](const ScanValue* v) {
    for (size_t f = 0; f < fields.size(); ++f) {
      const std::vector<int>& at = columns.of[f];
      if (at.empty()) continue;
      if (at.size() == 1 && at[0] >= 0) {
        const ScanValue& value = v[at[0]];
        if (std::optional<QByteArrayView> text = value.utf8()) {
          const QByteArray& separator = separators[f];
          while (!separator.isEmpty() && text->endsWith(separator)) text->chop(separator.size());
          if (match.matchesUtf8(*text)) return true;
          continue;
        }
        if (value.isNull()) continue;
      }
      int part = 0;
      const QString text = fieldText(fields[f].dataNames, fields[f].separator, [&](const QString&) {
        const int i = at[size_t(part++)];
        if (i < 0) throw EngineError(3265, QString());
        return v[i].value();
      });
      if (match.find(text).found()) return true;
    }
    return false;
  };
  // What the test looks for, for a set that can ask its storage for the
  // records that hold it; a field missing from the set shows a text of its
  // own, which only the test knows.
  Recordset::TextHint hint{&match, {}};
  bool hinted = true;
  for (size_t f = 0; f < fields.size(); ++f) {
    if (columns.of[f].empty()) continue;
    hinted = hinted && std::find(columns.of[f].begin(), columns.of[f].end(), -1) == columns.of[f].end();
    hint.texts.push_back({columns.of[f], fields[f].separator});
  }
  const qint64 step = backward ? -1 : 1;
  for (qint64 next = index + step; next >= 0;) {
    const qint64 found = rs.findRecord(next, backward, columns.fields, test, hinted ? &hint : nullptr);
    if (found < 0) return {};
    // Measured on the text the card shows; a record changed since the pass
    // read it is passed over.
    if (const SearchHit hit = matchIn(rs, found, fields, match, 0, 0); hit.found()) return hit;
    next = found + step;
  }
  return {};
}

ReplaceCount replaceText(Recordset& rs, const std::vector<SearchField>& fields, const TextMatch& match,
                         const QString& replacement, qint64 index, bool backward,
                         const std::vector<qint64>* only) {
  if (match.sought().isEmpty() || index < 0) return {};
  Columns columns;
  std::vector<char> textForm;  // a column's bytes are a text field's text
  for (const SearchField& f : fields) {
    if (holdsPictures(f.form)) continue;
    for (const QString& name : f.dataNames) {
      const int i = rs.findField(name);
      if (i < 0) continue;
      const size_t k = size_t(columns.add(i));
      textForm.resize(columns.fields.size(), 0);
      textForm[k] = textForm[k] || f.showsText();
    }
  }
  if (columns.fields.empty()) return {};
  // The text a value is replaced in; nothing for a Null and for bytes that
  // hold no text (a picture, a file): those are never taken for text.
  const auto textOf = [&](size_t k, const ScanValue& v) -> std::optional<QString> {
    if (v.isNull()) return std::nullopt;
    if (const std::optional<QByteArrayView> utf8 = v.utf8()) return QString::fromUtf8(*utf8);
    const Value value = v.value();
    if (isBytes(value) && !textForm[k]) return std::nullopt;
    return valueText(value);
  };
  const auto test = [&](const ScanValue* v) {
    for (size_t k = 0; k < columns.fields.size(); ++k) {
      if (const std::optional<QByteArrayView> utf8 = v[k].utf8()) {
        if (match.matchesUtf8(*utf8)) return true;
      } else if (const std::optional<QString> text = textOf(k, v[k]); text && match.find(*text).found()) {
        return true;
      }
    }
    return false;
  };
  const QByteArray replacementUtf8 = replacement.toUtf8();
  const auto rewrite = [&](int k, const ScanValue& v) -> std::optional<Recordset::Rewrite> {
    // A text field's text is replaced as SQLite holds it, where it can be.
    if (const std::optional<QByteArrayView> utf8 = v.utf8()) {
      Recordset::Rewrite r;
      QByteArray out;
      if (match.replacedUtf8(*utf8, replacementUtf8, out, r.changes)) {
        if (r.changes == 0) return std::nullopt;
        if (out.isEmpty())
          r.value = Value::null();
        else
          r.utf8 = std::move(out);
        return r;
      }
    }
    const std::optional<QString> text = textOf(size_t(k), v);
    if (!text) return std::nullopt;
    qint64 count = 0;
    const QString out = match.replaced(*text, replacement, count);
    if (count == 0) return std::nullopt;
    if (out.isEmpty()) return Recordset::Rewrite{Value::null(), count, {}};
    if (v.utf8() || !isBytes(v.value())) return Recordset::Rewrite{Value(out), count, {}};
    return Recordset::Rewrite{Value::bytes(unicodeTextBytes(out)), count, {}};
  };
  const Recordset::RewriteCount n = rs.rewriteRecords(index, backward, columns.fields, test, rewrite, only);
  return {n.changes, n.skipped};
}

qint64 setFieldText(Database& db, Recordset& rs, const QString& name, const QString& text,
                    const std::vector<qint64>* only) {
  const int i = rs.fieldIndex(name);
  const Value value = text.isEmpty() ? Value::null() : Value(text);
  const auto every = [](const ScanValue*) { return true; };
  const auto rewrite = [&](int, const ScanValue&) -> std::optional<Recordset::Rewrite> {
    return Recordset::Rewrite{value, 1, {}};
  };
  Transaction all(db);
  const Recordset::RewriteCount n = rs.rewriteRecords(0, false, {i}, every, rewrite, only);
  // A text longer than the field is refused outright: no record is left
  // changed.
  if (n.skipped > 0) throw engineError(Err::FieldTooSmall);
  all.commit();
  return n.changes;
}

QStringList replaceableDataFields(const std::vector<SearchField>& fields) {
  QStringList out;
  for (const SearchField& f : fields) {
    if (holdsPictures(f.form)) continue;
    for (const QString& name : f.dataNames)
      if (!out.contains(name, Qt::CaseInsensitive)) out << name;
  }
  return out;
}

}  // namespace qy
