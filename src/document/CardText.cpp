#include "document/CardText.h"

#include "document/RecordSearch.h"
#include "engine/JetFormat.h"
#include "model/FieldTable.h"
#include "model/PropertyStore.h"
#include "model/Settings.h"
#include "model/StringConversion.h"

#include <exception>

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
  // Every placeholder with the way to its value, map columns first: where two
  // could match at the same place, the earlier one wins.
  struct Token {
    QString pattern;
    std::function<QString()> value;
  };
  std::vector<Token> tokens;
  if (map.isArray() && map.array().bounds.size() == 2) {
    for (int i = 1; i <= map.upperBound(1); ++i) {
      const QString name = map.at(2, i).toText();
      if (name.isEmpty()) continue;
      const QString title = map.at(1, i).toText();
      tokens.push_back({u'[' + name + u']', [&readFieldText, title] { return readFieldText(title); }});
    }
  }
  static const char16_t* kUserNames[] = {u"[UserName]", u"[UserZip]", u"[UserAddress]",
                                         u"[UserMail]", u"[UserTel]", u"[UserFax]"};
  for (size_t i = 0; i < user.size(); ++i) {
    const QString& value = user[i];
    tokens.push_back({QString::fromUtf16(kUserNames[i]), [&value] { return value; }});
  }

  // One pass from left to right, so that a value put in is never searched.
  std::vector<std::optional<QString>> values(tokens.size());
  std::vector<bool> failed(tokens.size(), false);
  QString out;
  qsizetype from = 0;
  for (;;) {
    qsizetype at = -1;
    size_t which = 0;
    for (size_t t = 0; t < tokens.size(); ++t) {
      if (failed[t]) continue;
      const qsizetype found = text.indexOf(tokens[t].pattern, from, Qt::CaseSensitive);
      if (found >= 0 && (at < 0 || found < at)) {
        at = found;
        which = t;
      }
    }
    if (at < 0) break;
    if (!values[which]) {
      try {
        values[which] = tokens[which].value();
      } catch (const std::exception&) {
        // The placeholder stays as written; the others are still filled.
        failed[which] = true;
        continue;
      }
    }
    out += QStringView(text).mid(from, at - from);
    out += *values[which];
    from = at + tokens[which].pattern.size();
  }
  out += QStringView(text).mid(from);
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
