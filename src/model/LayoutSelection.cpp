#include "model/LayoutSelection.h"

#include <algorithm>
#include <utility>

namespace qy {

bool LayoutSelection::contains(int fid) const { return std::binary_search(m_fields.begin(), m_fields.end(), fid); }

bool LayoutSelection::add(int fid) {
  if (fid <= 0) return false;
  const auto at = std::lower_bound(m_fields.begin(), m_fields.end(), fid);
  if (at != m_fields.end() && *at == fid) return false;
  m_fields.insert(at, fid);
  return true;
}

bool LayoutSelection::remove(int fid) {
  const auto at = std::lower_bound(m_fields.begin(), m_fields.end(), fid);
  if (at == m_fields.end() || *at != fid) return false;
  m_fields.erase(at);
  return true;
}

std::vector<int> LayoutSelection::clear() {
  current = 0;
  return std::exchange(m_fields, {});
}

void LayoutSelection::assign(std::vector<int> fids, int wanted) {
  std::erase_if(fids, [](int f) { return f <= 0; });
  std::sort(fids.begin(), fids.end());
  fids.erase(std::unique(fids.begin(), fids.end()), fids.end());
  m_fields = std::move(fids);
  current = contains(wanted) ? wanted : (m_fields.empty() ? 0 : m_fields.front());
}

std::vector<int> fieldRange(const std::vector<int>& chain, int a, int b) {
  const auto first = std::find_if(chain.begin(), chain.end(), [&](int f) { return f == a || f == b; });
  if (first == chain.end()) return {};
  const int other = *first == a ? b : a;
  const auto last = std::find(first, chain.end(), other);
  if (last == chain.end()) return {};
  return std::vector<int>(first, last + 1);
}

std::vector<FieldMove> selectionMoves(const std::vector<int>& chain, const LayoutSelection& selection, int before,
                                      int after) {
  if (chain.empty() || selection.contains(before)) return {};
  if (before == 0 && after == 0) after = chain.back();
  std::vector<int> ordered;
  for (int f : chain)
    if (selection.contains(f)) ordered.push_back(f);
  std::vector<FieldMove> moves;
  for (size_t k = 0; k < ordered.size(); ++k)
    moves.push_back(k > 0 ? FieldMove{ordered[k], 0, ordered[k - 1]} : FieldMove{ordered[k], before, before ? 0 : after});
  return moves;
}

}  // namespace qy
