#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <list>
#include <memory>
#include <vector>

// An ordered, owning list of records addressed through a cursor. The cursor stays valid
// while other elements are unlinked, so a walk may unlink the element it just passed.
// A list read through a const reference hands out const records, by cursor or by range.
template <class T>
class CRUNOList final {
  using Storage = std::list<std::unique_ptr<T>>;

  // Range iteration over the records themselves (T* or const T*), not their owners.
  template <class Item, class It>
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Item*;
    using difference_type = std::ptrdiff_t;
    using pointer = Item* const*;
    using reference = Item*;

    Iterator() = default;
    explicit Iterator(It it) : m_it(it) {}
    Item* operator*() const { return m_it->get(); }
    Iterator& operator++() {
      ++m_it;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++m_it;
      return old;
    }
    bool operator==(const Iterator& other) const { return m_it == other.m_it; }

   private:
    It m_it;
  };

 public:
  using iterator = Iterator<T, typename Storage::iterator>;
  using const_iterator = Iterator<const T, typename Storage::const_iterator>;

  // Cursor on one element; converts to false once it has moved past the last element.
  class Position {
   public:
    Position() = default;
    explicit operator bool() const { return m_pList && m_it != m_pList->end(); }
    bool operator==(const Position& other) const {
      if (!*this || !other) return !*this && !other;
      return m_it == other.m_it;
    }

   private:
    friend class CRUNOList;
    Position(const Storage* list, typename Storage::const_iterator it) : m_pList(list), m_it(it) {}
    const Storage* m_pList = nullptr;
    typename Storage::const_iterator m_it;
  };

  CRUNOList() = default;
  CRUNOList(const CRUNOList&) = delete;
  CRUNOList& operator=(const CRUNOList&) = delete;
  ~CRUNOList() { DeleteAll(); }

  Position GetHeadPosition() const { return {&m_items, m_items.cbegin()}; }
  std::size_t GetCount() const { return m_items.size(); }
  bool IsEmpty() const { return m_items.empty(); }

  iterator begin() { return iterator(m_items.begin()); }
  iterator end() { return iterator(m_items.end()); }
  const_iterator begin() const { return const_iterator(m_items.cbegin()); }
  const_iterator end() const { return const_iterator(m_items.cend()); }

  Position AddTail(std::unique_ptr<T> item) {
    m_items.push_back(std::move(item));
    return {&m_items, std::prev(m_items.cend())};
  }

  // Links the item in at the place (0 the head; the count or more the tail).
  void InsertAt(std::size_t index, std::unique_ptr<T> item) {
    auto it = m_items.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(std::min(index, m_items.size())));
    m_items.insert(it, std::move(item));
  }
  // The item's place from the head, or the count when it is not in the list.
  std::size_t IndexOf(const T* item) const {
    std::size_t index = 0;
    for (auto it = m_items.cbegin(); it != m_items.cend() && it->get() != item; ++it) ++index;
    return index;
  }

  Position Find(const T* item) const {
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
      if (it->get() == item) return {&m_items, it};
    return {};
  }

  // Returns the element at the cursor and moves the cursor to the next one.
  T* GetNext(Position& pos) { return (pos.m_it++)->get(); }
  const T* GetNext(Position& pos) const { return (pos.m_it++)->get(); }

  std::unique_ptr<T> RemoveAt(Position pos) {
    // An empty erase turns the cursor into a mutable iterator of this list.
    const auto it = m_items.erase(pos.m_it, pos.m_it);
    std::unique_ptr<T> item = std::move(*it);
    m_items.erase(it);
    return item;
  }

  std::vector<std::unique_ptr<T>> RemoveAll() {
    std::vector<std::unique_ptr<T>> items;
    items.reserve(m_items.size());
    for (auto& item : m_items) items.push_back(std::move(item));
    m_items.clear();
    return items;
  }

  // Destroys the elements from the head on, then empties the list.
  void DeleteAll() {
    for (auto& item : m_items) item.reset();
    m_items.clear();
  }

 private:
  Storage m_items;
};
