#pragma once

#include <cstdint>
#include <string>

#include "cddb/irunocddbcontrol.h"

// The user's settings the CD and CDDB parts read (the GUI's settings store fills it).
// Texts are UTF-8.
struct RUNOCddbSettings {
  std::string drive;     // device path or disc image
  std::string hostName;  // proxy host; empty = no proxy
  std::uint32_t port = 0;
  std::string userName;
  std::string password;
};

// The CDDB installation data: an INI file with a [cddb] section (server, user, host,
// client, version), installed with the program.
namespace RUNOCddbConfig {

// The file in use: $RUNO_CDDB_CONFIG when set, else the installed file.
std::string ConfigPath();
// Reads the installation data; throws CComError RUNO_E_CDDB_CONFIG when the file is
// missing or has no server.
RUNOCddbClientInfo Load(const std::string& path = ConfigPath());
// The lookup cache: $XDG_CACHE_HOME/runo/cddb, or ~/.cache/runo/cddb.
std::string CacheFolder();

}  // namespace RUNOCddbConfig
