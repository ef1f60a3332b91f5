#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "io/crunoitem.h"

// The record classes an archive can create while loading, by the class name the file
// records. The archive knows no record class itself: the module that defines the records
// registers them before it loads (see RUNOCatalogueFile::RegisterClasses). Safe to use
// from any thread.
class CRUNOClassRegistry final {
 public:
  using Factory = std::unique_ptr<CRUNOItem> (*)();
  struct Entry {
    const char* name;   // static storage; compared by contents
    std::int32_t kind;  // CRUNOItem::GetKind() of what `create` makes
    Factory create;
  };

  // How many classes can be registered.
  static constexpr std::size_t kCapacity = 16;

  CRUNOClassRegistry() = delete;

  // Adds a class, or replaces the entry of a class of the same name.
  static void Register(const Entry& entry);
  // The entry registered under `name`, or nullptr.
  static const Entry* Find(std::string_view name);
};
