/*
 * Finds the INI file with the CDDB server data, parses it into a RUNOCddbClientInfo and names the
 * cache folder. Load by default takes its path from ConfigPath, which tries the environment, the
 * file beside the program and then the path fixed at build time. Nothing is kept between calls, so
 * each one looks at the environment and disk afresh.
 */
#include "cddb/crunocddbconfig.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "cddb/ccomerror.h"

#ifndef RUNO_CDDB_INSTALLED_CONFIG
#define RUNO_CDDB_INSTALLED_CONFIG "/usr/local/share/runo/cddb.ini"
#endif

namespace {

std::string Trim(std::string s) {
  const char* ws = " \t\r\n";
  const std::size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// The data folder beside the running program (<prefix>/bin/../share/runo), so a
// relocated installation finds its own file.
std::string BesideProgram() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length comes from n.
  std::string exe(buf, static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  return exe.substr(0, slash) + "/../share/runo/cddb.ini";
}

}  // namespace

namespace RUNOCddbConfig {

std::string ConfigPath() {
  // Taken without a readability check: a wrong path here makes Load throw instead of falling back.
  if (const char* env = std::getenv("RUNO_CDDB_CONFIG"); env && *env) return env;
  const std::string beside = BesideProgram();
  if (!beside.empty() && ::access(beside.c_str(), R_OK) == 0) return beside;
  return RUNO_CDDB_INSTALLED_CONFIG;
}

RUNOCddbClientInfo Load(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw CComError(RUNO_E_CDDB_CONFIG, "CDDB のインストール データ " + path + " を読み込めません。");
  RUNOCddbClientInfo info;
  bool inSection = false;
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      inSection = line == "[cddb]";
      continue;
    }
    if (!inSection) continue;
    // The first '=' splits the line, so "client = a=b" gives the value "a=b".
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    // Keys match case-sensitively, unknown ones are ignored, and a repeated key's last value wins.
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
  }
  if (info.server.empty())
    throw CComError(RUNO_E_CDDB_CONFIG, "CDDB のインストール データ " + path + " にサーバ (server) がありません。");
  return info;
}

std::string CacheFolder() {
  // A relative XDG_CACHE_HOME counts as unset.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg && xdg[0] == '/')
    return std::string(xdg) + "/runo/cddb";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.cache/runo/cddb";
}

}  // namespace RUNOCddbConfig
