#include "model/CardSheetBuild.h"

#include "model/CardDesignFile.h"

namespace qy {

namespace {
constexpr int kPlaceholderMap = 9;
}

Value placeholderMap(const std::vector<std::pair<QString, QString>>& connections) {
  if (connections.empty()) return Value();
  Value map = Value::table(2, int(connections.size()), 1, 1);
  for (size_t i = 0; i < connections.size(); ++i) {
    map.setAt(1, int(i) + 1, Value(connections[i].first));
    map.setAt(2, int(i) + 1, Value(connections[i].second));
  }
  return map;
}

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
  s.letInit(kPlaceholderMap, sheet, placeholders);
  if (isNew) doc.AddSheet(sheet, s.Init(prop::kName, sheet).toText());
  return sheet;
}

}  // namespace qy
