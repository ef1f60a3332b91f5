/*
 * Finds the INI file of the look-up services, lays its values over built-in defaults and names the
 * cache folders. ConfigPath chooses the file, and Load and SubmitAddress each read it through
 * ForEachValue, which splits lines and leaves the meaning of section and key to its callback.
 * Nothing is cached, so each call looks at the environment and the file again.
 */
#include "lookup/crunocddbconfig.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "runoversion.h"

#ifndef RUNO_CDDB_INSTALLED_CONFIG
// Taken only when the build does not define its own path.
#define RUNO_CDDB_INSTALLED_CONFIG "/usr/local/share/runo/cddb.ini"
#endif

namespace {

// Cuts blanks at both ends and keeps those inside: for "  a b" the first kept index is 2 and the
// last 4, giving 3 characters. Removing "\r" makes files with Windows line ends read alike.
std::string Trim(std::string s) {
  const char* ws = " \t\r\n";
  const std::size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// The data folder beside the running program (<bin>/../share/runo).
std::string BesideProgram() {
  // readlink writes no terminating zero, so the string is built from the returned length.
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string exe(buf, static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  // A program at /opt/runo/bin/runo gives /opt/runo/bin/../share/runo/cddb.ini; the ".." is left
  // for the system to resolve.
  return exe.substr(0, slash) + "/../share/runo/cddb.ini";
}

// A relative XDG_CACHE_HOME is ignored like an unset one. Without a usable HOME the result is
// /tmp/.cache/runo.
std::string CacheBase() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg && xdg[0] == '/') return std::string(xdg) + "/runo";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.cache/runo";
}

// Calls `take` with every "key = value" of the INI file, trimmed, with the section it is in ("[cddb]");
// comments (";", "#") and lines without "=" are skipped; a missing or unreadable file has none.
void ForEachValue(const std::string& path,
                  const std::function<void(const std::string&, const std::string&, const std::string&)>& take) {
  if (path.empty()) return;
  std::ifstream in(path);
  std::string section;
  std::string line;
  while (in && std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      // The brackets stay in the name, so callbacks compare with "[cddb]"; values before the first
      // header come with an empty section.
      section = line;
      continue;
    }
    // Splits at the first "=", so a value may itself contain that sign, as in an address with a
    // query. A ";" after the value is not taken as a comment and stays part of it.
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    take(section, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
  }
}

}  // namespace

namespace RUNOCddbConfig {

std::string ConfigPath() {
  // The variable wins without a check that its file can be read; if it cannot, the readers below
  // keep their defaults.
  if (const char* env = std::getenv("RUNO_CDDB_CONFIG"); env && *env) return env;
  if (::access(RUNO_CDDB_INSTALLED_CONFIG, R_OK) == 0) return RUNO_CDDB_INSTALLED_CONFIG;
  const std::string beside = BesideProgram();
  if (!beside.empty() && ::access(beside.c_str(), R_OK) == 0) return beside;
  return {};
}

// Fields not set here keep what RUNOCddbClientInfo initialises them to.
RUNOCddbClientInfo Defaults() {
  RUNOCddbClientInfo info;
  info.server = "http://gnudb.gnudb.org/~cddb/cddb.cgi";
  info.host = "localhost";
  info.client = "RUNO";
  info.version = RUNO_VERSION_TEXT;
  return info;
}

// Names are matched exactly, case included, and unknown ones are ignored. When a key is repeated
// in its section, the later line wins.
RUNOCddbClientInfo Load(const std::string& path) {
  RUNOCddbClientInfo info = Defaults();
  ForEachValue(path, [&info](const std::string& section, const std::string& key, const std::string& value) {
    // An empty value keeps the default, except for the address, whose default is none.
    if (value.empty() && key != "user" && key != "contact") return;
    if (section == "[cddb]") {
      if (key == "server")
        info.server = value;
      else if (key == "user")
        info.user = value;
      else if (key == "host")
        info.host = value;
      else if (key == "client")
        info.client = value;
      else if (key == "version")
        info.version = value;
    } else if (section == "[musicbrainz]") {
      if (key == "server")
        info.mbServer = value;
      else if (key == "contact")
        info.mbContact = value;
    } else if (section == "[coverart]") {
      if (key == "server") info.coverartServer = value;
    } else if (section == "[network]") {
      if (key == "cafile") info.caFile = value;
    }
  });
  return info;
}

std::string SubmitAddress(const std::string& path) {
  std::string address = "http://gnudb.gnudb.org/~cddb/submit.cgi";
  ForEachValue(path, [&address](const std::string& section, const std::string& key, const std::string& value) {
    // An empty value leaves the address as it was, so submissions have a target even with "submit
    // =" in the file.
    if (section == "[cddb]" && key == "submit" && !value.empty()) address = value;
  });
  return address;
}

// Only the path is formed here; the folder is not created.
std::string CacheFolder() { return CacheBase() + "/cddb"; }
std::string MbCacheFolder() { return CacheBase() + "/mb"; }

}  // namespace RUNOCddbConfig
