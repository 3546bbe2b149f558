// Layout files as JSON documents for quillory-cli:
//   {"format": "quillory-layout", "version": "102",
//    "header": [value, value, value], "table": value}
// (values as in model/ValueJson.h).
#pragma once

#include "model/LayoutFile.h"

#include <QJsonDocument>

namespace qy::cli {

QJsonDocument layoutToJson(const LayoutContents& contents);
// Throws JsonFormatError; the table must be one a document can hold.
LayoutContents layoutFromJson(const QJsonDocument& json);

}  // namespace qy::cli
