#include "document/CardText.h"

#include "document/RecordSearch.h"
#include "engine/JetFormat.h"
#include "model/FieldTable.h"
#include "model/PropertyStore.h"
#include "model/Settings.h"
#include "model/StringConversion.h"

#include <QVarLengthArray>

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <tuple>

namespace qy {

namespace {

QString separatorOf(int choice) {
  switch (choice) {
    case 1: return QStringLiteral("\r\n");
    case 2: return QStringLiteral("\r\n\r\n");
    case 3: return QStringLiteral(" ");
    case 4: return QStringLiteral(",");
    case 5: return QStringLiteral("-");
    default: return {};
  }
}

QString kanjiDigits(QString text) {
  static const char16_t kNumerals[] = u"０一二三四五六七八九";
  for (QChar& c : text) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') c = QChar(kNumerals[u - u'0']);
    else if (u >= 0xFF10 && u <= 0xFF19) c = QChar(kNumerals[u - 0xFF10]);
  }
  return text;
}

// One byte as the one character the Japanese code page gives it alone:
// ASCII, and the half-width katakana block A1..DF. The lead bytes of
// two-byte characters (and the few unassigned values) mean nothing alone and
// keep their Latin-1 character, so that every byte still gives a character.
QChar byteChar(quint8 b) {
  if (b >= 0xA1 && b <= 0xDF) return QChar(char16_t(0xFF61 + (b - 0xA1)));
  return QChar(char16_t(b));
}

QString fromBytes(const QString& text) {
  QString out;
  out.reserve(text.size() * 2);
  for (QChar c : text) {
    const char16_t u = c.unicode();
    out += byteChar(quint8(u & 0xFF));
    if (u >> 8) out += byteChar(quint8(u >> 8));
  }
  return out;
}

}  // namespace

QString cardTextPart(const QString& text, int n, int separatorChoice) {
  if (n <= 0) return text;
  const QString separator = separatorOf(separatorChoice);
  if (separator.isEmpty()) return n == 1 ? text : QString();
  const QStringList parts = text.split(separator);
  return n <= parts.size() ? parts[n - 1] : QString();
}

QString cardTextConvert(const QString& text, int code) {
  // The codes go first: upper case or wide characters would make "^t" a
  // "^T" or "＾ｔ" that is no code any more. What they put in (CR, LF, tab)
  // no other conversion changes, so the order is otherwise the same.
  QString s = code & cardconv::kCodes ? expandSearchCodes(text) : text;
  s = strConv(s, code % 1024);
  if (code & cardconv::kKanjiDigits) s = kanjiDigits(s);
  if (code & cardconv::kBytes) s = fromBytes(s);
  return s;
}

QString cardTextSteps(const QString& expanded, const CardTextSteps& steps) {
  QString s = cardTextPart(expanded, steps.part, steps.separator);
  if (!steps.format.isEmpty()) s = formatText(s, steps.format);
  if (steps.conversion) s = cardTextConvert(s, *steps.conversion);
  return s;
}

UserTexts userTexts(const PropertyStore& settings) {
  UserTexts texts;
  for (int i = 0; i < int(texts.size()); ++i) texts[size_t(i)] = settings.Init(setting::kUserName + i, kSettingsId).toText();
  return texts;
}

QString PlaceholderExpand(const QString& text, const Value& map, const FieldTextReader& readFieldText,
                          const UserTexts& user) {
  // Every placeholder begins with "[": text without one is as it is. Cards
  // expand their texts item by item, card after card, so nothing is made for
  // a placeholder until it is found.
  if (!text.contains(u'[')) return text;
  // Every name with where its value comes from (a field's title, or the
  // user's data), map columns first: where two could match at the same
  // place, the earlier one wins.
  struct Token {
    QString name;
    QString title;
    int user = -1;
  };
  static const QString kUserNames[] = {QStringLiteral("UserName"), QStringLiteral("UserZip"),
                                       QStringLiteral("UserAddress"), QStringLiteral("UserMail"),
                                       QStringLiteral("UserTel"), QStringLiteral("UserFax")};
  static_assert(std::size(kUserNames) == std::tuple_size_v<UserTexts>);
  QVarLengthArray<Token, 16> tokens;
  if (map.isArray() && map.array().bounds.size() == 2) {
    for (int i = 1; i <= map.upperBound(1); ++i) {
      QString name = map.at(2, i).toText();
      if (!name.isEmpty()) tokens.push_back({std::move(name), map.at(1, i).toText()});
    }
  }
  for (int i = 0; i < int(user.size()); ++i) tokens.push_back({kUserNames[i], QString(), i});

  // One pass from left to right, so that a value put in is never searched:
  // at each "[" the first token whose name and "]" follow it.
  QVarLengthArray<std::optional<QString>, 16> values(tokens.size());
  QVarLengthArray<bool, 16> failed(tokens.size());
  std::fill(failed.begin(), failed.end(), false);
  const QStringView all(text);
  QString out;
  qsizetype from = 0;
  for (qsizetype at = all.indexOf(u'['); at >= 0; at = all.indexOf(u'[', at + 1)) {
    if (at < from) continue;
    const QStringView after = all.mid(at + 1);
    for (qsizetype t = 0; t < tokens.size(); ++t) {
      const QString& name = tokens[t].name;
      if (failed[t] || after.size() <= name.size() || after[name.size()] != u']' || !after.startsWith(name)) continue;
      if (!values[t]) {
        try {
          values[t] = tokens[t].user >= 0 ? user[size_t(tokens[t].user)] : readFieldText(tokens[t].title);
        } catch (const std::exception&) {
          // The placeholder stays as written; the others are still filled.
          failed[t] = true;
          continue;
        }
      }
      out += all.mid(from, at - from);
      out += *values[t];
      from = at + name.size() + 2;
      break;
    }
  }
  if (from == 0) return text;
  out += all.mid(from);
  return out;
}

FieldTextReader recordFieldTexts(Recordset& rs, const FieldTable& fields) {
  return [&rs, &fields](const QString& title) {
    const int fid = fields.xFieldToID(title, 1);
    if (fid == 0) return QString();
    return xRecordTextRead(rs, fields.dataNames(fid), fields.xField(fieldcol::kSeparator, fid).toText());
  };
}

}  // namespace qy
