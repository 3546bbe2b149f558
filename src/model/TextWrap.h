// Line breaking of text blocks: paragraphs at CR LF, each broken into lines
// no wider than a maximum extent, measured by the caller (on the reference
// device the text is laid out for).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace qy {

struct WrappedText {
  QStringList lines;
  std::vector<int> widths;
};

// How a line's end is looked for: from where the maximum stands to the
// width of the rest of the paragraph, then of each prefix measured, closed
// in between the longest prefix known to fit and the shortest known not to
// (by halving steps where that leads nowhere), or by halving steps alone, as
// it once was (the lines are the same wherever a longer prefix is never
// narrower; the halving steps measure many more prefixes).
enum class WrapSearch { FromEstimate, Halving };

// A paragraph's line is its longest prefix no wider than the maximum. A
// zero-length line (no room even for one character) ends its paragraph.
WrappedText TextWrap(const QString& text, int maxExtent, const std::function<int(QStringView)>& measure,
                     WrapSearch search = WrapSearch::FromEstimate);

}  // namespace qy
