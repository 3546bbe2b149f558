#include "model/CardSheetBuild.h"

#include "model/CardConnections.h"
#include "model/CardDesignFile.h"

namespace qy {

int BuildCardSheet(DocumentModel& doc, int id, const QString& path, int chunk, const Value& placeholders,
                   LayoutFailure* failure) {
  PropertyStore& s = doc.store();
  const PropertyStore before = s;
  const bool isNew = id == 0;
  const int sheet = isNew ? s.InitNewID() : id;
  const std::optional<QString> name = LoadDesign(s, sheet, path, chunk, failure);
  if (!name) {
    s = before;
    return 0;
  }
  if (isNew) {
    s.letInit(prop::kKind, sheet, Value::int16(sheetkind::kCard));
    s.letInit(prop::kName, sheet, Value(doc.xFieldName(2, *name)));
  }
  if (placeholders.isEmpty()) {
    const Value designMap = s.Init(cardprop::kPlaceholders, sheet);
    std::vector<CardConnection> connections = cardConnections(designMap);
    proposeFields(connections, doc.fields());
    s.letInit(cardprop::kPlaceholders, sheet, connectionMap(designMap, connections));
  } else {
    s.letInit(cardprop::kPlaceholders, sheet, placeholders);
  }
  if (isNew) doc.AddSheet(sheet, s.Init(prop::kName, sheet).toText());
  return sheet;
}

}  // namespace qy
