#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lookup/crunolookup.h"
#include "lookup/irunocddbcontrol.h"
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
  // Ends the child at once with SIGKILL, as a crash or a power cut would, and waits for it.
  void Kill();
  // True once the child has ended (it is then waited for).
  bool HasEnded();

 private:
  pid_t m_pid = -1;
  std::string m_strLine;
};

// The test CDDB server (tests/cddbserver.py) on 127.0.0.1, serving tests/data/cddb.
class CTestCddbServer final {
 public:
  explicit CTestCddbServer(bool requireVia = false);
  // A server answering from another freedb-layout folder (with its `behaviours` file).
  CTestCddbServer(const std::string& database, bool requireVia);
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

// Writes the installation data for the CDDB server `serverUrl` and the MusicBrainz server
// `mbUrl` into `dir` (cddb.ini) and points RUNO_CDDB_CONFIG at it; returns the file's path.
// Without `mbUrl` the MusicBrainz address is a loopback port nothing listens on, and the cover
// archive's always is, so no test ever reaches the public services.
std::string WriteCddbConfig(const CTempDir& dir, const std::string& serverUrl, const std::string& mbUrl = {});

// The test MusicBrainz service (tests/mbserver.py) on 127.0.0.1, serving tests/data/mb and
// logging every request's User-Agent and path.
class CTestMbServer final {
 public:
  CTestMbServer();
  // The same service over another database folder laid out as tests/data/mb (a test's own
  // replies, written for the discs it makes).
  explicit CTestMbServer(const std::string& database);
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_nPort); }
  // The requests so far, one "<User-Agent>\t<path>" line each.
  std::vector<std::string> Requests() const;
  // When each request came, in seconds on the server's monotonic clock, in order.
  std::vector<double> RequestTimes() const;

 private:
  CTempDir m_dir;
  std::unique_ptr<CTestProcess> m_pProcess;
  int m_nPort = 0;
};

// The test Cover Art Archive (tests/coverserver.py) on 127.0.0.1 over https, with a
// self-signed certificate for 127.0.0.1 made with the openssl command for this server alone.
// Clients trust it through CaFile().
class CTestCoverServer final {
 public:
  CTestCoverServer();
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(m_nPort); }
  const std::string& CaFile() const { return m_strCert; }
  // The paths asked for so far, in order.
  std::vector<std::string> Requests() const;

 private:
  CTempDir m_dir;
  std::string m_strCert;
  std::unique_ptr<CTestProcess> m_pProcess;
  int m_nPort = 0;
};

// A clock that stands still until it is waited on: a wait moves it to the wait's end at
// once and is recorded, so tests see the spacing and back-off without sleeping.
class CTestClock final : public IRUNOClock {
 public:
  std::chrono::steady_clock::time_point Now() override { return m_now; }
  bool WaitUntil(std::chrono::steady_clock::time_point until, const std::atomic<bool>& cancel) override;
  void Advance(std::chrono::milliseconds by) { m_now += by; }
  // The waits in milliseconds, in order.
  std::vector<long long> m_waits;

 private:
  std::chrono::steady_clock::time_point m_now{std::chrono::hours(1000)};
};

// One CD-Text block to write: the album's and the tracks' texts as raw bytes in the block's
// character code.
struct CdTextBlockSpec {
  std::uint8_t language = 0x09;
  std::uint8_t charset = 0x00;
  std::string title;
  std::string performer;
  std::vector<std::string> trackTitles;
};

// CD-Text packs (18 bytes each, with their CRC) for the blocks, as a CDTEXTFILE holds them.
std::string MakeCdTextPacks(const std::vector<CdTextBlockSpec>& blocks, int trackCount);

// Writes x.cue beside x.bin with `cueHead` lines (CATALOG, TITLE, CDTEXTFILE...) before the
// FILE line and `trackLines[i]` after track i's TRACK line; returns the sheet's path.
std::string WriteCdTextImage(const CTempDir& dir, const std::string& name,
                             const std::vector<std::uint32_t>& trackFrames, const std::string& cueHead,
                             const std::vector<std::string>& trackLines = {});

// Client information for the test server: a valid e-mail address as hello user.
RUNOCddbClientInfo TestClientInfo(const std::string& serverUrl);
