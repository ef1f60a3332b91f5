#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cddb/irunocddbcontrol.h"
#include "runotestsupport.h"

// Writes an audio disc image of silence, x.cue beside x.bin, with tracks of the given
// lengths in frames; returns the path of the CUE sheet.
std::string WriteAudioImage(const CTempDir& dir, const std::string& name,
                            const std::vector<std::uint32_t>& trackFrames);

// A child process started by a test and stopped (SIGTERM, then waited for) when it goes.
class CTestProcess final {
 public:
  // Starts argv; when `readLine` is set, the child's stdout is a pipe and the first line
  // it prints is returned by FirstLine (waiting at most 10 s).
  CTestProcess(const std::vector<std::string>& argv, bool readLine);
  CTestProcess(const CTestProcess&) = delete;
  CTestProcess& operator=(const CTestProcess&) = delete;
  ~CTestProcess();
  const std::string& FirstLine() const { return m_strLine; }
  void Stop();

 private:
  pid_t m_pid = -1;
  std::string m_strLine;
};

// The test CDDB server (tests/cddbserver.py) on 127.0.0.1, serving tests/data/cddb.
class CTestCddbServer final {
 public:
  explicit CTestCddbServer(bool requireVia = false);
  int Port() const { return m_nPort; }
  std::string Url() const;
  void Stop() { m_process.Stop(); }

 private:
  CTestProcess m_process;
  int m_nPort = 0;
};

// A CDDB server on 127.0.0.1 that takes every connection and never answers: only a cancel
// ends a look-up there before the transfer timeout.
class CSilentCddbServer final {
 public:
  CSilentCddbServer();
  CSilentCddbServer(const CSilentCddbServer&) = delete;
  CSilentCddbServer& operator=(const CSilentCddbServer&) = delete;
  ~CSilentCddbServer();
  bool IsListening() const { return m_nPort != 0; }
  std::string Url() const;
  // Takes the connections that came (kept open, never read); how many came so far.
  int Connections();

 private:
  int m_nListen = -1;
  int m_nPort = 0;
  std::vector<int> m_clients;
};

// tinyproxy on 127.0.0.1 with its own configuration, optionally with basic authentication.
class CTestProxy final {
 public:
  CTestProxy(const std::string& user = {}, const std::string& password = {});
  int Port() const { return m_nPort; }

 private:
  CTempDir m_dir;
  int m_nPort = 0;
  std::unique_ptr<CTestProcess> m_pProcess;
};

// A port on 127.0.0.1 that nothing listens on (bound, then released).
int FreeLoopbackPort();

// The CDDB address of a server on 127.0.0.1 at `port`.
std::string LoopbackUrl(int port);

// Writes the CDDB installation data for `serverUrl` into `dir` (cddb.ini) and points
// RUNO_CDDB_CONFIG at it; returns the file's path.
std::string WriteCddbConfig(const CTempDir& dir, const std::string& serverUrl);

// Client information for the test server: a valid e-mail address as hello user.
RUNOCddbClientInfo TestClientInfo(const std::string& serverUrl);
