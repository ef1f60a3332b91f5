#pragma once

#include <cstdint>
#include <string>

#include "lookup/irunocddbcontrol.h"

// The user's settings the CD and CDDB parts read (the GUI's settings store fills it).
// Texts are UTF-8.
struct RUNOCddbSettings {
  std::string drive;     // device path or disc image
  std::string hostName;  // proxy host; empty = no proxy
  std::uint32_t port = 0;
  std::string userName;
  std::string password;
};

// The installation data of the look-up services: an INI file with a [cddb] section (server,
// user, host, client, version, submit), [musicbrainz] (server, contact), [coverart] (server) and
// [network] (cafile: the certificates https connections trust), installed with the program. Whatever the file lacks,
// and the whole file when there is none, comes from the built-in defaults.
namespace RUNOCddbConfig {

// The file in use: $RUNO_CDDB_CONFIG when set; else the installed file; else the data
// folder beside the program (<bin>/../share/runo/cddb.ini: a relocated installation, and
// the build tree, which keeps a copy there). Empty when none of them can be read.
std::string ConfigPath();
// The built-in defaults (public gnudb server, no e-mail address, musicbrainz.org).
RUNOCddbClientInfo Defaults();
// Reads the installation data over the defaults; a missing or unreadable file gives the
// defaults. Never throws.
RUNOCddbClientInfo Load(const std::string& path = ConfigPath());
// The address that takes CDDB submissions: [cddb] submit, by default gnudb's submit.cgi.
// Never throws.
std::string SubmitAddress(const std::string& path = ConfigPath());
// The lookup caches: $XDG_CACHE_HOME/runo/cddb and .../runo/mb (~/.cache when unset).
std::string CacheFolder();
std::string MbCacheFolder();

}  // namespace RUNOCddbConfig
