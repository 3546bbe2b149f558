// The caches of rendered pictures per record: MetafileCashs keeps the
// recorded cards and printed pages, PictureCashs the pictures of the album
// table. Both are small ordered collections keyed by the record's bookmark,
// oldest entry first; adding beyond the capacity drops the oldest. Callers
// re-add what they show, so the least recently shown entry goes first.
//
// Entries hold their pictures by value (Qt's pictures share their data), so
// an entry taken out releases its picture unless a caller still holds it.
#pragma once

#include "render/Picture.h"

#include <QByteArray>
#include <QPicture>
#include <QString>

#include <algorithm>
#include <deque>

namespace qy {

// The collection key of a bookmark: "D" and every byte as three decimal
// digits (the bytes 1, 0, 0, 0 give "D001000000000").
QString cashKey(const QByteArray& bookmark);

struct MetafileCash {
  QByteArray BookMark;
  QPicture hMF;
};

struct PictureCash {
  QByteArray BookMark;
  qy::Picture Picture;
};

template <class Entry>
class KeyedCash {
  struct Slot {
    QString key;
    Entry entry;
  };

 public:
  explicit KeyedCash(int maxItems) : maxItems_(maxItems) {}

  // Appends the entry as the newest, taking out an entry of the same
  // bookmark first; then drops the oldest entries beyond the capacity.
  void Add(Entry entry) {
    QString key = cashKey(entry.BookMark);
    Remove(entry.BookMark);
    entries_.push_back(Slot{std::move(key), std::move(entry)});
    while (Count() > std::max(maxItems_, 0)) Remove(1);
  }
  // By 1-based position or by bookmark; false when there is no such entry.
  bool Remove(int position) {
    if (!CheckInCash(position)) return false;
    entries_.erase(entries_.begin() + (position - 1));
    return true;
  }
  bool Remove(const QByteArray& bookmark) {
    const auto it = find(cashKey(bookmark));
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
  }
  // The entry, or null when there is none.
  const Entry* Item(int position) const {
    return CheckInCash(position) ? &entries_[size_t(position - 1)].entry : nullptr;
  }
  const Entry* Item(const QByteArray& bookmark) const {
    const auto it = find(cashKey(bookmark));
    return it == entries_.end() ? nullptr : &it->entry;
  }
  bool CheckInCash(int position) const { return position > 0 && position <= Count(); }
  bool CheckInCash(const QByteArray& bookmark) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Slot& s) { return s.entry.BookMark == bookmark; });
  }
  int Count() const { return int(entries_.size()); }
  int MaxItems() const { return maxItems_; }
  // The new capacity applies from the next Add.
  void setMaxItems(int maxItems) { maxItems_ = maxItems; }
  // Takes out every entry, oldest first.
  void clear() {
    while (Count() > 0) Remove(1);
  }

  // Enumeration, oldest first.
  class const_iterator {
   public:
    using Base = typename std::deque<Slot>::const_iterator;
    explicit const_iterator(Base it) : it_(it) {}
    const Entry& operator*() const { return it_->entry; }
    const Entry* operator->() const { return &it_->entry; }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator==(const const_iterator&) const = default;

   private:
    Base it_;
  };
  const_iterator begin() const { return const_iterator(entries_.begin()); }
  const_iterator end() const { return const_iterator(entries_.end()); }

 private:
  typename std::deque<Slot>::const_iterator find(const QString& key) const {
    return std::find_if(entries_.begin(), entries_.end(), [&](const Slot& s) { return s.key == key; });
  }
  typename std::deque<Slot>::iterator find(const QString& key) {
    return std::find_if(entries_.begin(), entries_.end(), [&](const Slot& s) { return s.key == key; });
  }

  std::deque<Slot> entries_;
  int maxItems_;
};

class MetafileCashs : public KeyedCash<MetafileCash> {
 public:
  MetafileCashs() : KeyedCash(15) {}
};

class PictureCashs : public KeyedCash<PictureCash> {
 public:
  PictureCashs() : KeyedCash(400) {}
};

}  // namespace qy
