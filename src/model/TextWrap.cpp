#include "model/TextWrap.h"

#include <algorithm>

namespace qy {

namespace {

// The length of the next line of `rest`, by halving steps.
qsizetype halvedLength(QStringView rest, int max, const std::function<int(QStringView)>& measure) {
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

// The length of the next line of `rest`, `whole` wide (no less than the
// maximum). Widths grow about in step with the characters, so the line ends
// about where the maximum stands to the width of a prefix: from the whole
// width, then from each prefix measured, the next guess is closed in between
// the longest prefix known to fit and the shortest known not to, and a line
// takes two or three measurings where halving took many. The lines are
// those of the halving steps wherever a longer prefix is never narrower; a
// prefix exactly as wide as the maximum is taken only when one character
// less is narrower (halving stops at the first equal width it meets), and
// the halving steps serve when that is not so or when the guesses lead
// nowhere.
qsizetype estimatedLength(QStringView rest, int whole, int max, const std::function<int(QStringView)>& measure) {
  const qsizetype size = rest.size();
  if (max <= 0 || whole < max || size == 0) return halvedLength(rest, max, measure);
  std::vector<int> known(size_t(size) + 1, -1);
  known[0] = 0;
  known[size_t(size)] = whole;
  const auto width = [&](qsizetype n) {
    int& w = known[size_t(n)];
    if (w < 0) w = measure(rest.left(n));
    return w;
  };
  // The only prefix as wide as the maximum is the line.
  const auto onlyOneThatWide = [&](qsizetype n) { return n <= 1 || width(n - 1) < max; };
  if (whole == max) return onlyOneThatWide(size) ? size : halvedLength(rest, max, measure);
  qsizetype fits = 0, over = size;  // width(fits) <= max < width(over)
  double guess = double(size) * max / whole;
  for (int step = 0; step < 12 && over - fits > 1; ++step) {
    const qsizetype n = std::clamp<qsizetype>(qsizetype(guess), fits + 1, over - 1);
    const int w = width(n);
    if (w > max)
      over = n;
    else
      fits = n;
    guess = w > 0 ? double(n) * max / w : double(n + 1);
  }
  if (over - fits > 1) return halvedLength(rest, max, measure);
  if (width(fits) == max && !onlyOneThatWide(fits)) return halvedLength(rest, max, measure);
  return fits;
}

}  // namespace

WrappedText TextWrap(const QString& text, int maxExtent, const std::function<int(QStringView)>& measure,
                     WrapSearch search) {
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
      const qsizetype length = search == WrapSearch::Halving ? halvedLength(rest, maxExtent, measure)
                                                             : estimatedLength(rest, whole, maxExtent, measure);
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
