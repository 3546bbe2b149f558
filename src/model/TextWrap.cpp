#include "model/TextWrap.h"

namespace qy {

namespace {

// The length of the next line of `rest`.
qsizetype lineLength(QStringView rest, int max, const std::function<int(QStringView)>& measure) {
  qsizetype length = 0;
  int direction = 1;
  // Halving steps while they are larger than three characters.
  for (qsizetype a = rest.size(), c = a / 2; c > 3; a = c, c = a / 2) {
    length += direction * c;
    const int w = measure(rest.left(length));
    direction = w > max ? -1 : w < max ? 1 : 0;
    if (direction == 0) return length;
  }
  if (direction > 0) {
    while (length < rest.size()) {
      const int w = measure(rest.left(length + 1));
      if (w > max) break;
      ++length;
      if (w == max) break;
    }
  } else {
    while (length > 0 && measure(rest.left(length)) > max) --length;
  }
  return length;
}

}  // namespace

WrappedText TextWrap(const QString& text, int maxExtent, const std::function<int(QStringView)>& measure) {
  WrappedText out;
  for (const QString& piece : text.split(QStringLiteral("\r\n"))) {
    QStringView rest(piece);
    for (;;) {
      const int whole = measure(rest);
      if (whole < maxExtent) {
        out.lines << rest.toString();
        out.widths.push_back(whole);
        break;
      }
      const qsizetype length = lineLength(rest, maxExtent, measure);
      const QStringView line = rest.left(length);
      out.lines << line.toString();
      out.widths.push_back(measure(line));
      if (length == 0) break;  // no room: the rest of the paragraph is dropped
      rest = rest.mid(length);
      if (rest.isEmpty()) break;
    }
  }
  return out;
}

}  // namespace qy
