#include "model/CardConnections.h"

#include "model/FieldTable.h"
#include "model/FieldTypes.h"

#include <QRegularExpression>

namespace qy {

namespace {
// The rows of a placeholder map: the field, the placeholder's name, the
// patterns joined by ";".
constexpr int kFieldRow = 1, kNameRow = 2, kPatternRow = 3;

bool isMap(const Value& map) {
  return map.isArray() && map.dimensions() == 2 && map.lowerBound(0) <= kFieldRow && map.upperBound(0) >= kNameRow;
}
}  // namespace

std::vector<CardConnection> cardConnections(const Value& map) {
  std::vector<CardConnection> out;
  if (!isMap(map)) return out;
  for (int i = qMax(1, map.lowerBound(1)); i <= map.upperBound(1); ++i) {
    CardConnection c;
    c.field = map.at(kFieldRow, i).toText();
    c.item = map.at(kNameRow, i).toText();
    if (map.upperBound(0) >= kPatternRow)
      c.patterns = map.at(kPatternRow, i).toText().split(u';', Qt::SkipEmptyParts);
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<int> connectableFields(const FieldTable& fields) {
  std::vector<int> out;
  for (int fid : fields.chain()) {
    const int form = fields.xField(fieldcol::kDisplayForm, fid).toInt();
    if (form != displayform::kOle && form != displayform::kAlbum && form != displayform::kPicture) out.push_back(fid);
  }
  return out;
}

void proposeFields(std::vector<CardConnection>& connections, const FieldTable& fields) {
  const std::vector<int> candidates = connectableFields(fields);
  for (CardConnection& c : connections) {
    c.field.clear();
    std::vector<QRegularExpression> patterns;
    for (const QString& p : c.patterns)
      patterns.emplace_back(QRegularExpression::wildcardToRegularExpression(p, QRegularExpression::UnanchoredWildcardConversion),
                            QRegularExpression::CaseInsensitiveOption);
    for (int fid : candidates) {
      const QString title = fields.xField(fieldcol::kTitle, fid).toText();
      const bool matches = std::any_of(patterns.begin(), patterns.end(), [&](const QRegularExpression& re) {
        const QRegularExpressionMatch m = re.match(title);
        return m.hasMatch() && m.capturedStart() == 0 && m.capturedLength() == title.size();
      });
      if (matches) {
        c.field = title;
        break;
      }
    }
  }
}

Value connectionMap(const Value& designMap, const std::vector<CardConnection>& connections) {
  if (!isMap(designMap)) return designMap;
  Value map = designMap;
  for (size_t i = 0; i < connections.size(); ++i) {
    const int column = qMax(1, map.lowerBound(1)) + int(i);
    if (column > map.upperBound(1)) break;
    map.setAt(kFieldRow, column, Value(connections[i].field));
  }
  return map;
}

}  // namespace qy
