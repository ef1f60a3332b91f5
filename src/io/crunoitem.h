#pragma once

#include <cstdint>

class CRUNOArchive;

// Common base of the records an archive stores and loads; the kind is fixed by the class.
// The archive knows records only through this base and creates them by class name from
// the factories registered with CRUNOClassRegistry.
class CRUNOItem {
 public:
  static constexpr std::int32_t KIND_ARTIST = 1;
  static constexpr std::int32_t KIND_DISC = 2;
  static constexpr std::int32_t KIND_TRACK = 3;
  // Kinds are small numbers below this bound; the archive indexes by them.
  static constexpr std::int32_t KIND_LIMIT = 8;

  CRUNOItem(const CRUNOItem&) = delete;
  CRUNOItem& operator=(const CRUNOItem&) = delete;
  virtual ~CRUNOItem() = default;

  std::int32_t GetKind() const { return m_nKind; }

  // Stores or loads the record's fields, by the archive's direction.
  virtual void Serialize(CRUNOArchive& ar) = 0;
  // Stores the record's fields; storing only reads the record.
  virtual void Store(CRUNOArchive& ar) const = 0;
  // The class name the file format records for this record.
  virtual const char* GetClassName() const = 0;

 protected:
  explicit CRUNOItem(std::int32_t kind) : m_nKind(kind) {}

 private:
  const std::int32_t m_nKind;
};
