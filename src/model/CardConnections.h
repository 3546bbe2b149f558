// CardConnections: which field of the document fills each placeholder of a
// card design. A design names its placeholders and, for each, patterns of
// the field titles it suits ("*氏名*", "*名前*"); the card wizard proposes
// the first field of the card whose title matches, and the user may choose
// another. The result is the card sheet's placeholder map.
#pragma once

#include "model/Value.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace qy {

class FieldTable;

struct CardConnection {
  QString field;  // the form field's title; empty: none
  QString item;   // the placeholder's name
  QStringList patterns;
};

// The placeholders of a design's (or a card sheet's) placeholder map, with
// the fields the map names.
std::vector<CardConnection> cardConnections(const Value& map);

// The fields a placeholder may be connected to: every field of the card in
// layout order but objects, albums and pictures.
std::vector<int> connectableFields(const FieldTable& fields);

// For each connection, the first connectable field whose title matches one
// of its patterns (wildcards * and ?, case and width as written, letters
// without regard to case); none when no field matches.
void proposeFields(std::vector<CardConnection>& connections, const FieldTable& fields);

// The placeholder map for a card sheet: `designMap` with row 1 of each
// column the connection's field.
Value connectionMap(const Value& designMap, const std::vector<CardConnection>& connections);

}  // namespace qy
