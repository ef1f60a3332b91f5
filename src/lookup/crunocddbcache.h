#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lookup/crunocddbdisc.h"

class CRUNOCddbToc;

// The local copy of every entry read from the server, in the freedb layout:
// <folder>/<category>/<discid>, each file one xmcd entry as the server sent it.
class CRUNOCddbCache final {
 public:
  explicit CRUNOCddbCache(std::string folder) : m_strFolder(std::move(folder)) {}

  // True for a category that may name a folder (lowercase letters, at most 32) and a
  // disc id of 8 hex digits: texts from the server never reach a path otherwise.
  static bool IsValidCategory(const std::string& category);
  static bool IsValidDiscId(const std::string& discid);

  // Every cached entry whose disc id and track offsets fit the table of contents, in the
  // order the server last listed them (RememberOrder; entries it did not list after them,
  // by category), and every entry remembered for exactly this table of contents.
  std::vector<CRUNOCddbDiscPtr> FindByToc(const CRUNOCddbToc& toc) const;
  // Remembers that the entry category/discid answered this table of contents, so that a
  // close match (another disc id, or offsets a few frames off) is found again offline.
  void Remember(const CRUNOCddbToc& toc, const std::string& category, const std::string& discid) const;
  // Keeps the order in which the server listed the entries of this table of contents's
  // disc id, so that FindByToc offers them in that order offline too.
  void RememberOrder(const CRUNOCddbToc& toc, const std::vector<CRUNOCddbDiscPtr>& discs) const;
  // The stored entry, or none.
  std::optional<std::string> Read(const std::string& category, const std::string& discid) const;
  // Stores an entry (written safely). Returns false when it could not be stored; the
  // lookup goes on without the copy.
  bool Store(const std::string& category, const std::string& discid, const std::string& entry) const;

  const std::string& GetFolder() const { return m_strFolder; }

 private:
  std::string m_strFolder;
};
