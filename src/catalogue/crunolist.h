#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <vector>

// An ordered, owning list of records addressed through a cursor. The cursor stays valid
// while other elements are unlinked, so a walk may unlink the element it just passed.
template <class T>
class CRUNOList final {
  using Storage = std::list<std::unique_ptr<T>>;

 public:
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
    Position(Storage* list, typename Storage::iterator it) : m_pList(list), m_it(it) {}
    Storage* m_pList = nullptr;
    typename Storage::iterator m_it;
  };

  CRUNOList() = default;
  CRUNOList(const CRUNOList&) = delete;
  CRUNOList& operator=(const CRUNOList&) = delete;
  ~CRUNOList() { DeleteAll(); }

  Position GetHeadPosition() { return {&m_items, m_items.begin()}; }
  std::size_t GetCount() const { return m_items.size(); }
  bool IsEmpty() const { return m_items.empty(); }

  Position AddTail(std::unique_ptr<T> item) {
    m_items.push_back(std::move(item));
    return {&m_items, std::prev(m_items.end())};
  }

  Position Find(const T* item) {
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
      if (it->get() == item) return {&m_items, it};
    return {};
  }

  // Returns the element at the cursor and moves the cursor to the next one.
  T* GetNext(Position& pos) {
    T* item = pos.m_it->get();
    ++pos.m_it;
    return item;
  }

  std::unique_ptr<T> RemoveAt(Position pos) {
    std::unique_ptr<T> item = std::move(*pos.m_it);
    m_items.erase(pos.m_it);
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
