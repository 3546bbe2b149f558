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

// A paragraph's line is its longest prefix no wider than the maximum, found
// by halving steps and then one character at a time. A zero-length line
// (no room even for one character) ends its paragraph.
WrappedText TextWrap(const QString& text, int maxExtent, const std::function<int(QStringView)>& measure);

}  // namespace qy
