// Format as the SQL function of that name applies it to a text value: a
// text that holds a number is formatted as that number, one that holds a
// date as that date, any other text stays as it is. What the card's text
// items use for their format strings, so that a card shows a value as a
// query would.
#pragma once

#include <QString>

namespace qy {

QString formatText(const QString& text, const QString& format);

}  // namespace qy
