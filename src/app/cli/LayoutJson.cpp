#include "app/cli/LayoutJson.h"

#include "model/ValueJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace qy::cli {

namespace {
const QString kFormat = QStringLiteral("quillory-layout");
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
  if (!threeDigits.match(version).hasMatch()) throw JsonFormatError("\"version\" must be three digits, such as \"102\"");
  c.version = version.toLatin1();
  const QJsonArray header = o.value(QStringLiteral("header")).toArray();
  if (header.size() > 3) throw JsonFormatError("\"header\" holds at most three values");
  // The file's three header values and its table are read back as one
  // serialised form: one count of values for them all.
  qint64 values = 3 - header.size();
  for (qsizetype i = 0; i < header.size(); ++i) c.header[i] = valueFromJson(header[i], &values);
  c.table = valueFromJson(o.value(QStringLiteral("table")), &values);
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
    designs.append(QJsonObject{{QStringLiteral("chunk"), h.chunk},
                               {QStringLiteral("name"), valueToJson(h.name)},
                               {QStringLiteral("description"), valueToJson(h.description)},
                               {QStringLiteral("rights"), valueToJson(h.rights)},
                               {QStringLiteral("genre"), valueToJson(h.genre)},
                               {QStringLiteral("preview"), valueToJson(h.preview)},
                               {QStringLiteral("properties"), valueToJson(d.properties)}});
  }
  return QJsonDocument(QJsonObject{{QStringLiteral("format"), QStringLiteral("quillory-card-designs")},
                                   {QStringLiteral("version"), QString::fromLatin1(contents.version)},
                                   {QStringLiteral("designs"), designs}});
}

}  // namespace qy::cli
