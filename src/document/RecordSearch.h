// Finding text in the fields of records and replacing it: what the search
// and replace commands of the document window and quillory-cli share.
//
// A field is searched in the text it shows on the card: the values of its
// data fields joined by its separator. Only text fields (display forms 1, 2
// and 9) show text to search; the others show none. Replacing works on the
// values themselves, each data field of the fields that hold data the
// program can write as text (every display form but OLE objects, album
// pictures and pictures).
#pragma once

#include "engine/Recordset.h"
#include "engine/TextMatch.h"
#include "model/FieldTable.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace qy {

// The special codes of search and replacement texts, replaced in this
// order: "^p" a line break (CR LF), "^t" a tab, "^n" two line breaks, "^c" a
// carriage return.
QString expandSearchCodes(QString text);

// What a field shows of a data field that cannot be read.
QString unreadableText();
// A data field's value as a text field shows it: Null as empty, the bytes of
// a Unicode text field as their text.
QString valueText(const Value& v);
// A field's text from its data fields' values (`read` throws EngineError for
// a data field that cannot be read, shown as "(接続できません)"), joined by
// the separator, trailing separators removed.
QString fieldText(const QStringList& dataNames, const QString& separator,
                  const std::function<Value(const QString&)>& read);
// The text the field shows for the current record of `rs`.
QString xRecordTextRead(Recordset& rs, const QStringList& dataNames, const QString& separator);

// A field of the card as searching sees it.
struct SearchField {
  int fid = 0;
  QStringList dataNames;
  QString separator;
  int form = 0;
  bool showsText() const;
};
std::vector<SearchField> searchFields(const FieldTable& t, const std::vector<int>& fids);
// The text a field shows for the record at `index` of `rs` (a place in its
// keys); empty for a field that shows no text.
QString fieldTextAt(Recordset& rs, qint64 index, const SearchField& f);

// A match: the record (an index into the set's keys), the field (an index
// into the searched fields) and the characters of the field's text.
struct SearchHit {
  qint64 index = -1;
  size_t field = 0;
  qsizetype start = 0;
  qsizetype length = 0;
  bool found() const { return index >= 0; }
};

// The next match in the records of `rs` from the record at `index`, forward
// or backward in the set's order. In that first record the search begins
// with field `field` at character `from`; in the records after it with the
// first field at its start.
SearchHit findText(Recordset& rs, const std::vector<SearchField>& fields, const TextMatch& match, qint64 index,
                   bool backward, size_t field = 0, qsizetype from = 0);

struct ReplaceCount {
  qint64 replaced = 0;  // matches replaced
  qint64 skipped = 0;   // values left as they were: too long for their fields
};
// Replaces every match in the values of the fields' data fields in the
// records from `index` on (or back), left to right, a replacement never
// searched again. A value emptied is stored as Null. Runs in one
// transaction; throws EngineError (and changes nothing) when a value cannot
// be stored for any reason but its length. With `only`, just the records
// at those indexes are changed.
ReplaceCount replaceText(Recordset& rs, const std::vector<SearchField>& fields, const TextMatch& match,
                         const QString& replacement, qint64 index, bool backward,
                         const std::vector<qint64>* only = nullptr);
// Gives the data field `name` of every record of `rs` (or of the records at
// the indexes `only`) the value `text` as the field takes typed text (an
// empty text is Null). Runs in one transaction; returns how many records
// were changed; throws EngineError, and changes nothing, when a record
// cannot hold the value.
qint64 setFieldText(Database& db, Recordset& rs, const QString& name, const QString& text,
                    const std::vector<qint64>* only = nullptr);
// The data fields replaceText may change.
QStringList replaceableDataFields(const std::vector<SearchField>& fields);

}  // namespace qy
