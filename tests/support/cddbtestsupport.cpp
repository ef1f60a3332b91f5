/*
 * Sets up what look-up tests need on one machine: loopback servers, a proxy, a clock that never
 * sleeps and generated disc images. The python servers run as a CTestProcess, whose first output
 * line is read as the port number; a constructor throws when that is not positive. Addresses built
 * from the ports go into cddb.ini or a RUNOCddbClientInfo, with dead loopback ports for services a
 * test leaves out. Request logs are files in a temporary folder, read afresh on each call.
 * WriteCdTextImage edits the sheet that WriteAudioImage wrote, while MakeCdTextPacks only returns
 * bytes for the caller to store.
 */
#include "cddbtestsupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

// POSIX leaves this declaration to the program. A child gets the environment as it stands when it
// is started, so variables set later do not reach it.
extern char** environ;

namespace {

// CUE time mm:ss:ff with 75 frames to the second, so 4500 to the minute: 10000 frames give 2
// minutes, 133 % 60 = 13 seconds and 25 frames, "02:13:25".
std::string Msf(std::uint32_t frames) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", frames / 4500, (frames / 75) % 60, frames % 75);
  return buf;
}

bool CanConnect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// The lines of a test server's request log.
std::vector<std::string> LogLines(const std::string& path) {
  std::vector<std::string> lines;
  const std::string log = ReadFileBytes(path);
  // A final newline adds no empty entry, because the loop ends once start reaches the size. A last
  // line without its newline is still returned: substr cuts the oversized count at the end of the
  // text.
  for (std::size_t start = 0; start < log.size();) {
    const std::size_t end = log.find('\n', start);
    lines.push_back(log.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string WriteAudioImage(const CTempDir& dir, const std::string& name,
                            const std::vector<std::uint32_t>& trackFrames) {
  std::string cue = "FILE \"" + name + ".bin\" BINARY\n";
  std::uint32_t start = 0;
  for (std::size_t i = 0; i < trackFrames.size(); ++i) {
    char track[48];
    std::snprintf(track, sizeof track, "  TRACK %02d AUDIO\n", static_cast<int>(i + 1));
    cue += track;
    cue += "    INDEX 01 " + Msf(start) + "\n";
    // Each track starts where the one before it ended. Lengths {4500, 750} give the indexes
    // 00:00:00 and 01:00:00, and leave start at 5250, the image's whole length in frames.
    start += trackFrames[i];
  }
  WriteFileBytes(dir.File(name + ".cue"), cue);
  // Silence: a sparse file of raw 2352-byte sectors.
  const std::string bin = dir.File(name + ".bin");
  const int fd = ::open(bin.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The cast comes before the multiplication so the byte count is worked out in off_t, not in 32
  // bits. 5250 frames make 12348000 bytes.
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(start) * 2352) != 0) throw std::runtime_error("cannot write " + bin);
  ::close(fd);
  return dir.File(name + ".cue");
}

CTestProcess::CTestProcess(const std::vector<std::string>& argv, bool readLine) {
  std::vector<char*> args;
  // posix_spawnp wants char* entries but does not write to them. The pointers borrow from argv,
  // which outlives the call, and the list must end in a null pointer.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipeFds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (readLine) {
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  } else {
    // Without a line to wait for, both output streams are discarded. In the readLine case only
    // stdout is redirected, so the child's error messages still reach the test's own stderr.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  const int rc = posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  if (!readLine) return;
  ::close(pipeFds[1]);
  // Polling in 100 ms slices lets the deadline be checked even when the child prints nothing. End
  // of file, a read error or the deadline ends the loop without an exception, leaving m_strLine
  // empty or partial, so callers must check the line themselves. The pipe is closed afterwards, so
  // nothing the child prints later on stdout is read.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  char c;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{pipeFds[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    if (::read(pipeFds[0], &c, 1) != 1 || c == '\n') break;
    m_strLine += c;
  }
  ::close(pipeFds[0]);
}

CTestProcess::~CTestProcess() { Stop(); }

void CTestProcess::Kill() {
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGKILL);
  int status;
  ::waitpid(m_pid, &status, 0);
  // A child that has been waited for gives its pid back to the system. Setting -1 makes a later
  // Stop, Kill or the destructor do nothing, instead of signalling a process that has since
  // received the same number.
  m_pid = -1;
}

bool CTestProcess::HasEnded() {
  if (m_pid <= 0) return true;
  int status;
  // With WNOHANG waitpid returns 0 while the child runs, and its pid once it has ended. That
  // second case also reaps the child, hence the reset of m_pid.
  if (::waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
  m_pid = -1;
  return true;
}

void CTestProcess::Stop() {
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  // A server that ignores the request (tinyproxy does while it is still starting up, or busy
  // with a connection) is killed after a while, so no test waits for it for ever.
  int status;
  pid_t ended = 0;
  // Up to 300 tries 10 ms apart, about 3 s. The loop leaves ended at 0 only if the child is still
  // running, which is what selects SIGKILL below.
  for (int i = 0; i < 300 && (ended = ::waitpid(m_pid, &status, WNOHANG)) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (ended == 0) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, &status, 0);
  }
  m_pid = -1;
}

CTestCddbServer::CTestCddbServer(bool requireVia)
    : m_process(requireVia
                    ? std::vector<std::string>{"python3", RUNO_TEST_DIR "/cddbserver.py", RUNO_TEST_DATA "/cddb",
                                               "--require-via"}
                    : std::vector<std::string>{"python3", RUNO_TEST_DIR "/cddbserver.py", RUNO_TEST_DATA "/cddb"},
                true) {
  // atoi gives 0 for an empty or non-numeric line, so a server that died or stayed silent for 10 s
  // ends up in the throw. m_process is already complete by then, and its destructor stops the
  // child.
  m_nPort = std::atoi(m_process.FirstLine().c_str());
  if (m_nPort <= 0) throw std::runtime_error("the test CDDB server did not start");
}

CTestCddbServer::CTestCddbServer(const std::string& database, bool requireVia)
    : m_process(requireVia
                    ? std::vector<std::string>{"python3", RUNO_TEST_DIR "/cddbserver.py", database, "--require-via"}
                    : std::vector<std::string>{"python3", RUNO_TEST_DIR "/cddbserver.py", database},
                true) {
  m_nPort = std::atoi(m_process.FirstLine().c_str());
  if (m_nPort <= 0) throw std::runtime_error("the test CDDB server did not start");
}

std::string CTestCddbServer::Url() const { return LoopbackUrl(m_nPort); }

std::string LoopbackUrl(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/~cddb/cddb.cgi"; }

std::string WriteCddbConfig(const CTempDir& dir, const std::string& serverUrl, const std::string& mbUrl) {
  const std::string path = dir.File("cddb.ini");
  // An empty mbUrl is replaced by an address where connections are refused, so a look-up that
  // falls through to MusicBrainz fails quickly and locally. The submit and cover addresses below
  // get the same treatment.
  const std::string mb = mbUrl.empty() ? "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) : mbUrl;
  // The file name is fixed and the variable belongs to the whole process: a second call with the
  // same folder replaces the file, and the latest call decides which configuration is found.
  WriteFileBytes(path, "[cddb]\nserver = " + serverUrl +
                           "\nuser = tester@example.org\nhost = localhost\nclient = RUNO\nversion = 1.0\n"
                           "submit = http://127.0.0.1:" +
                           std::to_string(FreeLoopbackPort()) +
                           "/~cddb/submit.cgi\n"
                           "[musicbrainz]\nserver = " +
                           mb + "\ncontact = tests@example.org\n[coverart]\nserver = https://127.0.0.1:" +
                           std::to_string(FreeLoopbackPort()) + "\n");
  ::setenv("RUNO_CDDB_CONFIG", path.c_str(), 1);
  return path;
}

CSilentCddbServer::CSilentCddbServer() {
  // Close-on-exec keeps the descriptor out of child processes started later, which would otherwise
  // hold the port open after this object has gone.
  m_nListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // sin_port is still 0, so bind lets the kernel choose a port and getsockname reads it back. If a
  // step fails m_nPort stays 0, which IsListening reports; nothing is thrown. The kernel completes
  // connections into the backlog of 8 by itself, so clients can connect before Connections is
  // called.
  if (m_nListen >= 0 && ::bind(m_nListen, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
      ::listen(m_nListen, 8) == 0 && ::getsockname(m_nListen, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    m_nPort = ntohs(addr.sin_port);
}

CSilentCddbServer::~CSilentCddbServer() {
  for (const int client : m_clients) ::close(client);
  if (m_nListen >= 0) ::close(m_nListen);
}

std::string CSilentCddbServer::Url() const { return "http://127.0.0.1:" + std::to_string(m_nPort) + "/~cddb/cddb.cgi"; }

int CSilentCddbServer::Connections() {
  pollfd pending{m_nListen, POLLIN, 0};
  // A zero timeout takes what is already queued and never blocks. Accepted sockets stay in
  // m_clients until destruction, so the result is a running total that still includes clients
  // which have hung up.
  while (::poll(&pending, 1, 0) > 0) {
    const int client = ::accept(m_nListen, nullptr, nullptr);
    if (client < 0) break;
    m_clients.push_back(client);
  }
  return static_cast<int>(m_clients.size());
}

int FreeLoopbackPort() {
  // A port below the kernel's ephemeral range (32768 and up), which a server of another test
  // that binds port 0 is never given: a port handed out here and taken by its user a moment
  // later cannot meanwhile become some other test's listening socket.
  thread_local std::mt19937 rng(std::random_device{}());
  // Both ends are included. The generator is seeded separately in each thread, so parallel tests
  // are unlikely to try the same ports in the same order.
  std::uniform_int_distribution<int> pick(20000, 32000);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const int port = pick(rng);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    // A successful bind shows that the port is free at this moment. Closing the socket releases
    // it, so the caller should take it soon.
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (free) return port;
  }
  throw std::runtime_error("no free loopback port");
}

CTestProxy::CTestProxy(const std::string& user, const std::string& password) {
  m_nPort = FreeLoopbackPort();
  std::string conf = "Port " + std::to_string(m_nPort) +
                     "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\nLogLevel Critical\n";
  if (!user.empty()) conf += "BasicAuth " + user + " " + password + "\n";
  WriteFileBytes(m_dir.File("tinyproxy.conf"), conf);
  // The -d option keeps tinyproxy in the foreground, so the pid held by CTestProcess is the proxy
  // itself and Stop reaches it. It prints no port, hence the port chosen beforehand and the
  // connection attempts below.
  m_pProcess = std::make_unique<CTestProcess>(
      std::vector<std::string>{"tinyproxy", "-d", "-c", m_dir.File("tinyproxy.conf")}, false);
  // Ready once it accepts connections; bounded.
  for (int i = 0; i < 500 && !CanConnect(m_nPort); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!CanConnect(m_nPort)) throw std::runtime_error("tinyproxy did not start");
}

RUNOCddbClientInfo TestClientInfo(const std::string& serverUrl) {
  RUNOCddbClientInfo info;
  info.server = serverUrl;
  info.user = "tester@example.org";
  info.host = "localhost";
  info.client = "RUNO";
  info.version = "1.0";
  // No test reaches the public MusicBrainz service.
  info.mbServer = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort());
  return info;
}

CTestMbServer::CTestMbServer() : CTestMbServer(RUNO_TEST_DATA "/mb") {}

CTestMbServer::CTestMbServer(const std::string& database) {
  m_pProcess = std::make_unique<CTestProcess>(
      std::vector<std::string>{"python3", RUNO_TEST_DIR "/mbserver.py", database, m_dir.File("log")}, true);
  m_nPort = std::atoi(m_pProcess->FirstLine().c_str());
  if (m_nPort <= 0) throw std::runtime_error("the test MusicBrainz server did not start");
}

std::vector<std::string> CTestMbServer::Requests() const { return LogLines(m_dir.File("log")); }

// The times come from a second file beside the request log, one number to a line; blank lines are
// skipped.
std::vector<double> CTestMbServer::RequestTimes() const {
  std::vector<double> times;
  for (const std::string& line : LogLines(m_dir.File("log.times")))
    if (!line.empty()) times.push_back(std::strtod(line.c_str(), nullptr));
  return times;
}

// m_strCert is built from m_dir and so relies on m_dir being declared before it in the class.
CTestCoverServer::CTestCoverServer() : m_strCert(m_dir.File("cert.pem")) {
  const std::string key = m_dir.File("key.pem");
  // -nodes leaves the key unencrypted, so the server can load it without a passphrase. The
  // subjectAltName entry matters because clients check an IP address against it. The paths are
  // quoted for the shell.
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
      "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      key + "' -out '" + m_strCert + "' 2>/dev/null";
  if (RunCommand(command) != 0) throw std::runtime_error("openssl could not make the test certificate");
  m_pProcess = std::make_unique<CTestProcess>(
      std::vector<std::string>{"python3", RUNO_TEST_DIR "/coverserver.py", m_strCert, key,
                               RUNO_TEST_DATA "/covers/front.jpg", m_dir.File("log")},
      true);
  m_nPort = std::atoi(m_pProcess->FirstLine().c_str());
  if (m_nPort <= 0) throw std::runtime_error("the test cover server did not start");
}

std::vector<std::string> CTestCoverServer::Requests() const { return LogLines(m_dir.File("log")); }

// A cancelled wait returns false, moves nothing and records nothing. A time already reached
// returns true, also without a record. Waiting until 1500 ms ahead records 1500 and moves the
// clock there, so the difference must be taken before m_now changes.
bool CTestClock::WaitUntil(std::chrono::steady_clock::time_point until, const std::atomic<bool>& cancel) {
  if (cancel.load()) return false;
  if (until > m_now) {
    m_waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(until - m_now).count());
    m_now = until;
  }
  return true;
}

namespace {

std::uint16_t TestPackCrc(const std::string& bytes) {
  // CRC-16/CCITT (x^16 + x^12 + x^5 + 1) over the pack's first 16 bytes, stored inverted.
  std::uint16_t crc = 0;
  for (unsigned char c : bytes) {
    // Bits go in from the highest down, and the polynomial is applied when the bit shifted out
    // differs from the data bit. The single byte 0x01 leaves 0x1021, returned inverted as 0xEFDE.
    for (int bit = 7; bit >= 0; --bit) {
      const bool top = ((crc >> 15) & 1) != (((c >> bit) & 1) != 0);
      crc = static_cast<std::uint16_t>(crc << 1);
      if (top) crc ^= 0x1021;
    }
  }
  return static_cast<std::uint16_t>(~crc);
}

}  // namespace

// Works in two passes, because each block's size packs list the last sequence number of all
// blocks, known only once all text packs are built. The block number has three bits in the pack
// header, so blocks may hold at most eight entries. No blocks give an empty string.
std::string MakeCdTextPacks(const std::vector<CdTextBlockSpec>& blocks, int trackCount) {
  std::vector<int> lastSequence;
  int sequence = 0;
  std::string all;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const CdTextBlockSpec& block = blocks[b];
    const bool doubleByte = block.charset == 0x80;
    const std::string end = doubleByte ? std::string(2, '\0') : std::string(1, '\0');
    std::string blockPacks;
    sequence = 0;
    auto addPacks = [&](std::uint8_t type, const std::vector<std::string>& texts) {
      std::string stream;
      // Texts run on across packs, so a header must say whose text its first byte is. "Album",
      // "One" and "Longer name" with terminators take 6, 4 and 12 bytes; the second pack starts at
      // byte 12, which is track 2, position 2.
      std::vector<int> startTrack;  // the track whose text each byte belongs to
      std::vector<int> startPos;
      for (std::size_t t = 0; t < texts.size(); ++t) {
        const std::string text = texts[t] + end;
        for (std::size_t i = 0; i < text.size(); ++i) {
          startTrack.push_back(static_cast<int>(t));
          startPos.push_back(static_cast<int>(i));
        }
        stream += text;
      }
      for (std::size_t at = 0; at < stream.size(); at += 12) {
        std::string pack(4, '\0');
        pack[0] = static_cast<char>(type);
        pack[1] = static_cast<char>(startTrack[at]);
        pack[2] = static_cast<char>(sequence++);
        // Bit 7 marks double-byte text, bits 4 to 6 hold the block number and the low four bits
        // the position, capped at 15 to stay within them.
        pack[3] = static_cast<char>((doubleByte ? 0x80 : 0) | (static_cast<int>(b) << 4) | std::min(startPos[at], 15));
        std::string payload = stream.substr(at, 12);
        payload.resize(12, '\0');
        pack += payload;
        const std::uint16_t crc = TestPackCrc(pack);
        pack += static_cast<char>(crc >> 8);
        pack += static_cast<char>(crc & 0xFF);
        blockPacks += pack;
      }
    };
    // Entry 0 is the album, so the index in the list equals the track number. Missing track titles
    // become empty texts, which keeps later tracks in their places.
    std::vector<std::string> titles{block.title}, performers{block.performer};
    for (int t = 0; t < trackCount; ++t) {
      titles.push_back(t < static_cast<int>(block.trackTitles.size()) ? block.trackTitles[static_cast<std::size_t>(t)]
                                                                      : std::string());
      performers.push_back(std::string());
    }
    addPacks(0x80, titles);
    addPacks(0x81, performers);
    all += blockPacks;
    // sequence is now the number of text packs, and three size packs follow. With 5 text packs,
    // numbered 0 to 4, the size packs are 5, 6 and 7, and 7 is stored.
    lastSequence.push_back(sequence + 2);
  }
  // Size information: three 0x8F packs per block, with every block's language.
  std::string result;
  std::size_t at = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    std::string info(36, '\0');
    info[0] = static_cast<char>(blocks[b].charset);
    info[1] = 1;
    info[2] = static_cast<char>(trackCount);
    // These two tables have eight places each, at bytes 20 to 27 and 28 to 35, and are the same in
    // every block's size information.
    for (std::size_t i = 0; i < blocks.size() && i < 8; ++i) {
      info[20 + i] = static_cast<char>(lastSequence[i]);
      info[28 + i] = static_cast<char>(blocks[i].language);
    }
    // The block's text packs, then its size packs.
    std::string blockPacks;
    // The packs in all are already in block order, so at only moves forward. The mask drops the
    // double-byte flag, leaving the block number to compare.
    while (at < all.size() && ((static_cast<unsigned char>(all[at + 3]) >> 4) & 7) == b) {
      blockPacks += all.substr(at, 18);
      at += 18;
    }
    result += blockPacks;
    for (int i = 0; i < 3; ++i) {
      std::string pack(4, '\0');
      pack[0] = static_cast<char>(0x8F);
      pack[1] = static_cast<char>(i);
      pack[2] = static_cast<char>(lastSequence[b] - 2 + i);
      pack[3] = static_cast<char>(static_cast<int>(b) << 4);
      pack += info.substr(static_cast<std::size_t>(i) * 12, 12);
      const std::uint16_t crc = TestPackCrc(pack);
      pack += static_cast<char>(crc >> 8);
      pack += static_cast<char>(crc & 0xFF);
      result += pack;
    }
  }
  return result;
}

std::string WriteCdTextImage(const CTempDir& dir, const std::string& name,
                             const std::vector<std::uint32_t>& trackFrames, const std::string& cueHead,
                             const std::vector<std::string>& trackLines) {
  const std::string sheet = WriteAudioImage(dir, name, trackFrames);
  const std::string plain = ReadFileBytes(sheet);
  // cueHead is copied as it is and must bring its own final newline; entries of trackLines get one
  // added.
  std::string cue = cueHead;
  std::size_t track = 0;
  for (std::size_t start = 0; start < plain.size();) {
    const std::size_t end = plain.find('\n', start);
    const std::string line = plain.substr(start, end - start + 1);
    cue += line;
    // The word is looked for anywhere in the line, the FILE line included, so name must not
    // contain TRACK. Tracks beyond trackLines get no extra line, and surplus entries are ignored.
    if (line.find("TRACK") != std::string::npos) {
      if (track < trackLines.size()) cue += trackLines[track] + "\n";
      ++track;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  WriteFileBytes(sheet, cue);
  return sheet;
}
