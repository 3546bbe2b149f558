/*
 * Converts layout files and card-design files to and from JSON objects marked by a "format"
 * member. The writers emit the format, the version and each value through valueToJson. The readers
 * check the format and then the version, and only then read values through valueFromJson. All the
 * values of one document share a single running count, kept by the reader. Card-design header
 * members go through two parallel tables of JSON names and member pointers, so writing and reading
 * use the same order. A layout's table is tested by loading it into a scratch PropertyStore.
 */
#include "app/cli/LayoutJson.h"

#include "model/ValueJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace qy::cli {

namespace {
// Both written and required when read back: a document whose "format" is missing or different is
// refused before any other member is read.
const QString kFormat = QStringLiteral("quillory-layout");
const QString kCardFormat = QStringLiteral("quillory-card-designs");
// A design's members as they are written, with where each one goes.
const char* const kHeaderMembers[] = {"name", "description", "rights", "genre", "preview"};
// This array runs in parallel with kHeaderMembers: entry i is the field for the JSON member named
// at i. A new member must go at the same position in both arrays, or values land in the wrong
// fields.
Value CardDesignHeader::* const kHeaderFields[] = {&CardDesignHeader::name, &CardDesignHeader::description,
                                                  &CardDesignHeader::rights, &CardDesignHeader::genre,
                                                  &CardDesignHeader::preview};
}

QJsonDocument layoutToJson(const LayoutContents& c) {
  QJsonArray header;
  for (const Value& h : c.header) header.append(valueToJson(h));
  return QJsonDocument(QJsonObject{{QStringLiteral("format"), kFormat},
                                   {QStringLiteral("version"), QString::fromLatin1(c.version)},
                                   {QStringLiteral("header"), header},
                                   {QStringLiteral("table"), valueToJson(c.table)}});
}

LayoutContents layoutFromJson(const QJsonDocument& json) {
  const QJsonObject o = json.object();
  if (o.value(QStringLiteral("format")).toString() != kFormat)
    throw JsonFormatError("not a layout document (\"format\" must be \"quillory-layout\")");
  LayoutContents c;
  const QString version = o.value(QStringLiteral("version")).toString();
  static const QRegularExpression threeDigits(QStringLiteral("^[0-9]{3}$"));
  // The match is anchored at both ends, so "102" passes while "1020", "10" or "10a" throw.
  if (!threeDigits.match(version).hasMatch()) throw JsonFormatError("\"version\" must be three digits, such as \"102\"");
  c.version = version.toLatin1();
  const QJsonArray header = o.value(QStringLiteral("header")).toArray();
  // Fewer than three values is accepted; the header entries past the array's size keep their
  // default values.
  if (header.size() > 3) throw JsonFormatError("\"header\" holds at most three values");
  // The file's three header values and its table are read back as one
  // serialised form: one count of values for them all.
  qint64 values = 3 - header.size();
  // The count starts at 3 minus the number of values given. With one header value, for example, it
  // starts at 2, so the absent entries are still counted before the table's values are added.
  for (qsizetype i = 0; i < header.size(); ++i) c.header[i] = valueFromJson(header[i], &values);
  c.table = valueFromJson(o.value(QStringLiteral("table")), &values);
  // Only the success flag of this throwaway store is used; c.table itself is returned as read.
  PropertyStore check;
  if (!check.replaceTable(c.table))
    throw JsonFormatError(
        "\"table\" must be a two-dimensional array of values with lower bounds 0, property numbers by ids 0..3 at "
        "least");
  return c;
}

QJsonDocument cardDesignsToJson(const CardDesignFileContents& contents) {
  QJsonArray designs;
  for (const CardDesign& d : contents.designs) {
    const CardDesignHeader& h = d.header;
    // "chunk" is written from the header but ignored when read back.
    QJsonObject o{{QStringLiteral("chunk"), h.chunk}, {QStringLiteral("properties"), valueToJson(d.properties)}};
    for (size_t i = 0; i < std::size(kHeaderMembers); ++i)
      o.insert(QLatin1String(kHeaderMembers[i]), valueToJson(h.*kHeaderFields[i]));
    designs.append(o);
  }
  return QJsonDocument(QJsonObject{{QStringLiteral("format"), kCardFormat},
                                   {QStringLiteral("version"), QString::fromLatin1(contents.version)},
                                   {QStringLiteral("designs"), designs}});
}

CardDesignFileContents cardDesignsFromJson(const QJsonDocument& json) {
  const QJsonObject o = json.object();
  if (o.value(QStringLiteral("format")).toString() != kCardFormat)
    throw JsonFormatError("not a card-design document (\"format\" must be \"quillory-card-designs\")");
  CardDesignFileContents c;
  const QJsonValue version = o.value(QStringLiteral("version"));
  // A "version" that is present but not a string becomes empty through toString and then fails the
  // check below.
  c.version = version.isUndefined() ? kCardDesignVersion : version.toString().toLatin1();
  if (c.version != "000" && c.version != "100") throw JsonFormatError("\"version\" must be \"000\" or \"100\"");
  const QJsonValue designs = o.value(QStringLiteral("designs"));
  if (!designs.isArray()) throw JsonFormatError("\"designs\" must be an array");
  // The reader reads the whole file as one serialised form: one count of
  // values for every design.
  qint64 values = 0;
  // A missing member throws with its place, for example "designs[2].name is missing". Errors from
  // valueFromJson are rethrown with that place prefixed, such as "designs[0].properties: …".
  const auto read = [&](const QJsonObject& d, qsizetype index, const char* member) -> Value {
    const QString place = QStringLiteral("designs[%1].%2").arg(index).arg(QLatin1String(member));
    const QJsonValue v = d.value(QLatin1String(member));
    if (v.isUndefined()) throw JsonFormatError(QString(place + QStringLiteral(" is missing")).toStdString());
    try {
      return valueFromJson(v, &values);
    } catch (const JsonFormatError& e) {
      throw JsonFormatError(QString(place + QStringLiteral(": ") + QString::fromUtf8(e.what())).toStdString());
    }
  };
  const QJsonArray list = designs.toArray();
  for (qsizetype i = 0; i < list.size(); ++i) {
    // Any entry that is not an object ends the whole read; no design is skipped.
    if (!list[i].isObject())
      throw JsonFormatError(QStringLiteral("designs[%1] must be an object").arg(i).toStdString());
    const QJsonObject d = list[i].toObject();
    CardDesign design;
    for (size_t m = 0; m < std::size(kHeaderMembers); ++m)
      design.header.*kHeaderFields[m] = read(d, i, kHeaderMembers[m]);
    // The chunk number comes from position: the first design is chunk 1, whatever "chunk" the file
    // holds.
    design.header.chunk = int(i) + 1;
    design.properties = read(d, i, "properties");
    c.designs.push_back(std::move(design));
  }
  return c;
}

}  // namespace qy::cli
