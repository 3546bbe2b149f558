// The tables of an HTML page, found with libxml2's HTML parser as a stream
// of parse events, so a page is never held whole. Tables are numbered in the
// order they open; a table inside a cell is a table of its own and its text
// is not part of the outer cell. <th> and <td> are cells alike; a cell
// spanning several columns or rows gives its text to its first position and
// Null to the others (as unmerging cells in a spreadsheet does). <br> and
// the ends of paragraphs, divisions and list items are line breaks in a
// cell; other whitespace collapses to one blank. Rows without any text are
// left out.
//
// The page's encoding: a byte order mark, else the charset its <meta>
// declares (Shift_JIS read as code page 932), else UTF-8 when the bytes are
// valid UTF-8, else code page 932. The page is converted before parsing, so
// the parser is told to ignore the declaration.
#pragma once

#include <QString>

#include <deque>
#include <memory>
#include <vector>

namespace qy {

class TextFileDecoder;

struct HtmlCell {
  QString text;   // collapsed; empty for none
  bool markedAsText = false;  // the cell's style says text (mso-number-format "@")
};
using HtmlRow = std::vector<HtmlCell>;

class HtmlTableScanner {
 public:
  // `target`: the number (from 0) of the table whose rows are collected; -1
  // for none (captions only). Throws EngineError 3024 when the file cannot
  // be opened and 3274 when it is not a text file.
  HtmlTableScanner(const QString& path, int target);
  ~HtmlTableScanner();

  // Parses the next part of the page; false when the page is done.
  bool step();
  void runToEnd() {
    while (step()) {
    }
  }
  // Complete rows of the target table, oldest first.
  std::deque<HtmlRow>& rows();
  // The caption of every table opened so far ("" when it has none).
  const std::vector<QString>& captions() const;

  struct State;  // the parse state the event handlers work on

 private:
  std::unique_ptr<TextFileDecoder> m_decoder;
  void* m_ctxt = nullptr;
  std::unique_ptr<State> m_state;
  bool m_done = false;
};

// Table names: captions, or "Table" + number from 1 for tables without one;
// repeated names followed by 1, 2, ...
std::vector<QString> htmlTableNames(const std::vector<QString>& captions);

}  // namespace qy
