// Layout files as JSON documents for quillory-cli:
//   {"format": "quillory-layout", "version": "102",
//    "header": [value, value, value], "table": value}
// and card-design files:
//   {"format": "quillory-card-designs", "version": "100",
//    "designs": [{"chunk": 1, "name": value, "description": value,
//                 "rights": value, "genre": value, "preview": value,
//                 "properties": value}, ...]}
// (values as in model/ValueJson.h).
#pragma once

#include "model/CardDesignFile.h"
#include "model/LayoutFile.h"

#include <QJsonDocument>

namespace qy::cli {

QJsonDocument layoutToJson(const LayoutContents& contents);
// Throws JsonFormatError; the table must be one a document can hold.
LayoutContents layoutFromJson(const QJsonDocument& json);

QJsonDocument cardDesignsToJson(const CardDesignFileContents& contents);
// Throws JsonFormatError. "chunk" is not read (designs are numbered by their
// place); "version" is "000" or "100", kCardDesignVersion when it is absent.
// The properties are not checked here (WriteCardDesignFile does).
CardDesignFileContents cardDesignsFromJson(const QJsonDocument& json);

}  // namespace qy::cli
