// CardText: what a card's text item shows, before any of it is drawn. The
// designed text has its placeholders filled from the current record and the
// user's own data, is cut to one part of it, formatted, and converted as the
// item asks. Nothing here draws or reads a record set: the record's field
// texts come through a callback, so the card drawing and its tests share
// these steps.
#pragma once

#include "model/Value.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace qy {

class FieldTable;
class PropertyStore;
class Recordset;

// The conversions of a text item beyond those of strConv (which take the
// code modulo 1024).
namespace cardconv {
// Every digit, narrow or wide, a numeral: 1..9 "一".."九", 0 a wide "０".
constexpr int kKanjiDigits = 1024;
// The codes "^p" "^t" "^n" "^c" of search texts.
constexpr int kCodes = 2048;
// Each 16-bit character rebuilt from its bytes: the low byte as a character,
// then the high byte as one when it is not 0.
constexpr int kBytes = 4096;
}  // namespace cardconv

// The text of the n-th part (from 1) of `text` split at the separator of
// `separatorChoice` (1 CR LF, 2 CR LF CR LF, 3 blank, 4 comma, 5 hyphen);
// empty when the text has fewer parts. n of 0 or below is the whole text.
// Any other choice has no separator: the whole text is the only part.
QString cardTextPart(const QString& text, int n, int separatorChoice);

// The text converted by `code`: the codes of kCodes, strConv with code
// modulo 1024, then kKanjiDigits and kBytes when their bits are set.
QString cardTextConvert(const QString& text, int code);

// The steps after the placeholders, as the item's columns ask for them.
struct CardTextSteps {
  int part = 0;           // 0 the whole text
  int separator = 0;      // choice of cardTextPart
  QString format;         // empty: none
  std::optional<int> conversion;  // none: not converted
};
QString cardTextSteps(const QString& expanded, const CardTextSteps& steps);

// The user's own data that a card may show, in the order of their
// placeholders "[UserName]" "[UserZip]" "[UserAddress]" "[UserMail]"
// "[UserTel]" "[UserFax]".
using UserTexts = std::array<QString, 6>;
// Those texts from the settings (id 1 of the frame's store).
UserTexts userTexts(const PropertyStore& settings);

// The text a form field, found by its title, shows for the current record;
// empty when there is no such field. May throw: that placeholder is then
// left as it is and the others are still filled.
using FieldTextReader = std::function<QString(const QString& title)>;

// Fills the placeholders of `text`. `map` is the card sheet's placeholder
// map: a table whose column i holds in row 1 a field title and in row 2 the
// name that "[" name "]" stands for; a map that is no such table has no
// placeholders, a column with an empty name is skipped. Then the user's
// placeholders. Names match exactly, case and width included. A filled-in
// value is never searched for placeholders itself, whatever it holds. Each
// field is read at most once, and only when its placeholder occurs.
QString PlaceholderExpand(const QString& text, const Value& map, const FieldTextReader& readFieldText,
                          const UserTexts& user);

// The reader of the current record of `rs`: the text the form field of that
// title (the first in the layout chain) shows, as the card shows it.
// Both must outlive the reader.
FieldTextReader recordFieldTexts(Recordset& rs, const FieldTable& fields);

}  // namespace qy
