/*
 * Keeps one process-wide table of record classes behind a mutex; Register fills it and Find
 * searches it by name.
 */
#include "io/crunoclassregistry.h"

#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<CRUNOClassRegistry::Entry> entries;
};

// Built on the first call, so registering from another file's static initialiser also works.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void CRUNOClassRegistry::Register(const Entry& entry) {
  if (entry.kind <= 0 || entry.kind >= CRUNOItem::KIND_LIMIT || !entry.create)
    throw std::invalid_argument("a record class needs a kind and a factory");
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  for (Entry& known : registry.entries)
    if (std::string_view(known.name) == entry.name) {
      // Overwritten in place: pointers that Find gave out earlier now show the new kind and
      // factory.
      known = entry;
      return;
    }
  // Entries never move once added (reserved up front), so Find may hand out pointers.
  if (registry.entries.capacity() == 0) registry.entries.reserve(kCapacity);
  // A 17th name is refused, as growing the vector could move the entries.
  if (registry.entries.size() == kCapacity) throw std::length_error("too many record classes");
  registry.entries.push_back(entry);
}

const CRUNOClassRegistry::Entry* CRUNOClassRegistry::Find(std::string_view name) {
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  for (const Entry& known : registry.entries)
    if (name == known.name) return &known;
  return nullptr;
}
