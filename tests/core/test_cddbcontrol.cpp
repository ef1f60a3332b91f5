// The CDDB control against the test server on 127.0.0.1, through tinyproxy, and offline
// from its cache.

#include <gtest/gtest.h>

#include <cctype>
#include <thread>

#include "cddbtestsupport.h"
#include "disc/ccomerror.h"
#include "disc/crunocddbtoc.h"
#include "lookup/crunocddbcache.h"
#include "lookup/crunocddbcontrol.h"
#include "lookup/crunocddbfetch.h"

namespace {

// Looks up made-up tables of contents and checks what the control makes of each answer: the
// matched disc, the candidate list, or a CComError. The table of contents a test passes selects
// the test server's answer, so these strings double as case names. The fixture joins one control
// to a temporary cache folder, and SetUpControl has to run before a look-up that goes to the
// server. Results stay in the control after LookupMediaByToc and are read back through
// GetMatchedDisc or GetMatchedDiscs, according to the code returned. Other tests use the cache,
// the entry parser and the set-up function directly.
constexpr const char* kExactToc = "150 2400 5400 9150";
// Numbers are start frames at 75 per second, the last being the lead-out. The disc id follows from
// them: starts at 2, 133, 266 and 400 seconds have digit sums 2+7+14+4 = 27 (1b), the length is
// 533-2 = 531 seconds (0213), and there are 4 tracks, giving 1b021304.
constexpr const char* kSeveralToc = "150 10000 20000 30000 40000";
constexpr const char* kLatin1Toc = "150 5000 12000";
constexpr const char* kNoneToc = "150 3000 6000 9000";

class CddbControl : public ::testing::Test {
 protected:
  // Client info and options both have to be in place before the wait for readiness at the end. Of
  // the caller's options, the cache folder and the connect timeout are overwritten, while fields
  // such as the proxy and the look-up deadline pass through.
  void SetUpControl(const std::string& url, const RUNOCddbOptions& extra = {}) {
    control.SetClientInfo(TestClientInfo(url));
    RUNOCddbOptions options = extra;
    options.cacheFolder = cache.Path();
    options.connectTimeoutMs = 2000;
    // A transfer timeout that differs from the default is taken as the test's own choice;
    // otherwise 3000 ms applies. Passing the default value explicitly therefore also gives 3000.
    options.transferTimeoutMs =
        extra.transferTimeoutMs != RUNOCddbOptions{}.transferTimeoutMs ? extra.transferTimeoutMs : 3000;
    control.SetOptions(options);
    RUNOWaitForCddb(control);
  }
  // The error of a look-up that must fail.
  CComError LookupError(const std::string& toc) {
    // Only CComError is caught, so an exception of another type still ends the test as an
    // unexpected one.
    try {
      control.LookupMediaByToc(toc, 0);
    } catch (const CComError& e) {
      return e;
    }
    // This failure does not stop the test, so a value must still be returned. Code 0 then also
    // fails the caller's comparison with the expected error code.
    ADD_FAILURE() << "the look-up of " << toc << " did not fail";
    return CComError(0);
  }

  // Declared before the control, so it is destroyed after it and the folder object outlives its
  // user. A fresh fixture per test also keeps one test's cached entries from answering another's
  // look-up.
  CTempDir cache;
  CRUNOCddbControl control;
};

}  // namespace

TEST_F(CddbControl, ExactMatchReadsTheFullEntry) {
  CTestCddbServer server;
  SetUpControl(server.Url());
  ASSERT_EQ(control.LookupMediaByToc(kExactToc, 0), matchExact);
  const CRUNOCddbDiscPtr disc = control.GetMatchedDisc();
  ASSERT_TRUE(disc);
  EXPECT_EQ(disc->m_strArtist, "テスト・アーティスト");
  EXPECT_EQ(disc->m_strTitle, "夜明けのアルバム");
  EXPECT_EQ(disc->m_strYear, "1999");
  EXPECT_EQ(disc->m_strGenreId, "Rock");
  // The notes come out with a real line break between the lines, and the track titles below with a
  // real tab and a single backslash, so the entry's escapes are already resolved here.
  EXPECT_EQ(disc->m_strNotes, "Line one\nLine two continued");
  EXPECT_EQ(disc->m_strCategory, "rock");
  EXPECT_EQ(disc->m_strDiscId, "10007803");
  EXPECT_EQ(disc->m_strToc, kExactToc);
  EXPECT_EQ(disc->m_trackTitles,
            (std::vector<std::string>{"First Light", "A Title Split Over Two Lines", "Tab\tand\\backslash"}));
  // The cache keeps an entry under its category and disc id. The id is checkable: starts at 2, 32
  // and 72 seconds have digit sums 2+5+9 = 16 (10), the length is 122-2 = 120 seconds (0078), and
  // there are 3 tracks (03).
  EXPECT_TRUE(FileExists(cache.File("rock/10007803")));
}

TEST_F(CddbControl, CandidatesCarryTheYearAndTrackCountOfTheirEntries) {
  CTestCddbServer server;
  SetUpControl(server.Url());
  ASSERT_EQ(control.LookupMediaByToc(kSeveralToc, 0), matchMultiple);
  const CRUNOCddbDiscsPtr discs = control.GetMatchedDiscs();
  ASSERT_TRUE(discs);
  ASSERT_EQ(discs->GetCount(), 2);
  EXPECT_EQ(discs->GetDisc(1)->m_strYear, "1961");
  EXPECT_EQ(discs->GetDisc(2)->m_strYear, "2004");
  // Four tracks come from five offsets, because the last offset is the lead-out and not a track.
  EXPECT_EQ(discs->GetDisc(1)->GetCandidateTrackCount(), 4);
  // Read for the choice and kept in the cache, so the choice comes up again offline.
  EXPECT_TRUE(FileExists(cache.File("jazz/1b021304")));
  EXPECT_TRUE(FileExists(cache.File("misc/1b021304")));
  // The candidate is passed back to the control, which needs its category as well as its id: both
  // candidates here share the id 1b021304 and differ only in jazz and misc.
  const CRUNOCddbDiscPtr full = control.GetFullDiscInfo(*discs->GetDisc(2), 0);
  EXPECT_EQ(full->m_strTitle, "Another Disc");
}

TEST_F(CddbControl, SeveralMatchesListEveryCandidate) {
  CTestCddbServer server;
  SetUpControl(server.Url());
  ASSERT_EQ(control.LookupMediaByToc(kSeveralToc, 0), matchMultiple);
  const CRUNOCddbDiscsPtr discs = control.GetMatchedDiscs();
  ASSERT_TRUE(discs);
  ASSERT_EQ(discs->GetCount(), 2);
  EXPECT_EQ(discs->GetDisc(1)->m_strCategory, "jazz");
  EXPECT_EQ(discs->GetDisc(1)->m_strTitle, "Blue Session");
  EXPECT_EQ(discs->GetDisc(2)->m_strArtist, "Someone Else");
  // Candidates are numbered from 1, and a number past the count gives a null pointer instead of an
  // exception.
  EXPECT_EQ(discs->GetDisc(3), nullptr);
  // Each candidate is its own entry, read (and cached) for the choice: genre and year.
  EXPECT_EQ(discs->GetDisc(1)->m_strGenreId, "jazz");
  EXPECT_EQ(discs->GetDisc(1)->m_strYear, "1961");
  EXPECT_EQ(discs->GetDisc(2)->m_strGenreId, "Shibuya-kei");
  EXPECT_EQ(discs->GetDisc(2)->m_strYear, "2004");
  EXPECT_EQ(discs->GetDisc(1)->m_match, RUNOLookupMatch::exact);
  EXPECT_TRUE(FileExists(cache.File("misc/1b021304")));
  const CRUNOCddbDiscPtr full = control.GetFullDiscInfo(*discs->GetDisc(2), 0);
  EXPECT_EQ(full->m_strGenreId, "Shibuya-kei");
  EXPECT_EQ(full->GetTrackTitle(4), "Cuatro");
  EXPECT_EQ(full->m_strToc, kSeveralToc);
}

TEST_F(CddbControl, CloseMatchesAreMarkedAndReadInFull) {
  CTestCddbServer server;
  SetUpControl(server.Url());
  const std::string toc = "150 3150 6150 9150";  // 12007803: the server knows only close matches
  ASSERT_EQ(control.LookupMediaByToc(toc, 0), matchMultiple);
  const CRUNOCddbDiscsPtr discs = control.GetMatchedDiscs();
  ASSERT_TRUE(discs);
  ASSERT_EQ(discs->GetCount(), 2);
  // Both candidates carry the requested table of contents although their own disc ids differ from
  // 12007803. The disc in the drive is what the record must describe, not the one the entry was
  // submitted for.
  for (int n = 1; n <= 2; ++n) {
    EXPECT_EQ(discs->GetDisc(n)->m_match, RUNOLookupMatch::fuzzy);
    EXPECT_TRUE(discs->GetDisc(n)->m_bComplete);
    EXPECT_EQ(discs->GetDisc(n)->m_strToc, toc);
  }
  EXPECT_EQ(discs->GetDisc(1)->m_strDiscId, "10007803");
  EXPECT_EQ(discs->GetDisc(1)->m_strYear, "1999");
  EXPECT_EQ(discs->GetDisc(1)->GetTrackCount(), 3);
  EXPECT_EQ(discs->GetDisc(2)->m_strTitle, "Blue Session");
}

TEST_F(CddbControl, NoMatchIsCodeOne) {
  CTestCddbServer server;
  SetUpControl(server.Url());
  EXPECT_EQ(control.LookupMediaByToc(kNoneToc, 0), matchNone);
  // After a look-up without a match both results are empty, so a caller must check the return code
  // or the pointer before reading a disc.
  EXPECT_FALSE(control.GetMatchedDisc());
  EXPECT_FALSE(control.GetMatchedDiscs());
}

TEST_F(CddbControl, OldLatin1EntriesAreDecodedAsLatin1) {
  CTestCddbServer server;
  SetUpControl(server.Url());
  ASSERT_EQ(control.LookupMediaByToc(kLatin1Toc, 0), matchExact);
  EXPECT_EQ(control.GetMatchedDisc()->m_strTitle, "Café Sonate");
  EXPECT_EQ(control.GetMatchedDisc()->GetTrackTitle(1), "Prélude");
}

// A Latin-1 byte on one line (here a comment) leaves the UTF-8 of every other line as it is.
TEST(CddbEntry, EachLineIsDecodedOnItsOwn) {
  // A lone E9 is not valid UTF-8, so the comment line and TTITLE0 fall back to Latin-1 while
  // DTITLE and TTITLE1 stay UTF-8. The escapes depend on what follows them: a hex escape swallows
  // every hex digit after it, and "\xE9lude" works only because l is not one.
  const CRUNOCddbDisc disc = CRUNOCddbDisc::FromXmcd(
      "# xmcd\n# Submitted via: caf\xE9 1.0\nDTITLE=\xE6\x97\xA5\xE6\x9C\xAC / \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\n"
      "TTITLE0=Pr\xE9lude\nTTITLE1=\xE6\x9B\xB2\n",
      "misc", "10007803");
  // DTITLE is split at " / " into artist and title, and TTITLE0 becomes track 1, since the file
  // counts from 0 and GetTrackTitle from 1.
  EXPECT_EQ(disc.m_strArtist, "日本");
  EXPECT_EQ(disc.m_strTitle, "テスト");
  EXPECT_EQ(disc.GetTrackTitle(1), "Prélude");
  EXPECT_EQ(disc.GetTrackTitle(2), "曲");
}

// Real entries in the code pages they were written in: the set is detected over the whole entry.
struct EncodedEntry {
  const char* file;
  const char* artist;
  const char* title;
  // Counted from 1, so 12 names the entry's TTITLE11 line.
  int track;
  const char* trackTitle;
};
class CddbEntryEncoding : public ::testing::TestWithParam<EncodedEntry> {};

TEST_P(CddbEntryEncoding, IsReadInItsOwnCodePage) {
  // Read as raw bytes, since any conversion on the way in would hide the code page that FromXmcd
  // has to detect.
  const std::string bytes = ReadFileBytes(std::string(RUNO_TEST_DIR) + "/data/cddb-real/" + GetParam().file);
  const CRUNOCddbDisc disc = CRUNOCddbDisc::FromXmcd(bytes, "misc", "00000000");
  EXPECT_EQ(disc.m_strArtist, GetParam().artist);
  EXPECT_EQ(disc.m_strTitle, GetParam().title);
  EXPECT_EQ(disc.GetTrackTitle(GetParam().track), GetParam().trackTitle);
}

INSTANTIATE_TEST_SUITE_P(
    Real, CddbEntryEncoding,
    ::testing::Values(EncodedEntry{"a70c310c.gb18030", "周杰伦", "十一月的萧邦", 12, "一路向北"},
                      EncodedEntry{"2b055c04.latin1", "Tuhonvarjo", "Syvyyden Syli", 3, "Joutsenen Siivillä"},
                      EncodedEntry{"japanese.sjis", "春畑道哉", "夜明けのアルバム ～ベスト～", 2, "東京の夜に"},
                      // EUC-JP's wave dash (A1 C1) is read as Windows reads it, U+FF5E, the
                      // character code page 932 stores as 81 60.
                      EncodedEntry{"japanese.eucjp", "春畑道哉", "夜明けのアルバム ～ベスト～", 3, "星空のメロディー"},
                      EncodedEntry{"pogues.cp1252", "The Pogues", "Rum, Sodomy & the Lash", 3,
                                   "I’m a Man You Don’t Meet Every Day"}),
    [](const auto& row) {
      // Test names may hold only letters, digits and underscores, so "japanese.sjis" becomes
      // "japanese_sjis". The names must stay distinct after this replacement. The cast is needed
      // because isalnum is undefined for negative char values.
      std::string name = row.param.file;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

struct FaultCase {
  const char* name;
  const char* toc;
  std::uint32_t hr;
  const char* words;  // in the description
};
// The parameter comes in through WithParamInterface because CddbControl already derives from Test;
// TestWithParam would add a second Test base.
class CddbControlFault : public CddbControl, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(CddbControlFault, BecomesAComErrorThatSaysWhatHappened) {
  CTestCddbServer server;
  RUNOCddbOptions options;
  // Short so that the slow case ends quickly, but it bounds every row: the other answers have to
  // arrive within 400 ms to be judged by their content rather than as a timeout.
  options.transferTimeoutMs = 400;
  SetUpControl(server.Url(), options);
  const CComError e = LookupError(GetParam().toc);
  EXPECT_EQ(e.Error(), GetParam().hr);
  // The description is searched, not compared whole, so the wording around the decisive part may
  // change. For a server error that part includes the server's own line, such as "402 Server
  // error".
  EXPECT_NE(e.Description().find(GetParam().words), std::string::npos) << e.Description();
}

INSTANTIATE_TEST_SUITE_P(
    Replies, CddbControlFault,
    ::testing::Values(FaultCase{"serverError", "150 7000 14000", RUNO_E_CDDB_SERVER, "402 Server error"},
                      FaultCase{"cutOff", "150 8000 16000", RUNO_E_CDDB_REPLY, "途中で切れました"},
                      FaultCase{"listCutOff", "150 12000 24000", RUNO_E_CDDB_REPLY, "途中で切れました"},
                      FaultCase{"garbage", "150 11000 22000", RUNO_E_CDDB_REPLY, "応答が正しくありません"},
                      FaultCase{"bareExactMatch", "150 13000 26000", RUNO_E_CDDB_REPLY, "応答が正しくありません"},
                      FaultCase{"slow", "150 9000 18000", RUNO_E_CDDB_TIMEOUT, "時間内に応答しませんでした"},
                      FaultCase{"badToc", "150 x", RUNO_E_CDDB_BADTOC, "目次"}),
    [](const auto& row) { return std::string(row.param.name); });

// Each request within its own bound, the look-up's deadline (shortened here) ends the wait.
TEST_F(CddbControl, ASlowServerIsGivenUpAtTheLookUpsDeadline) {
  CTestCddbServer server;
  RUNOCddbOptions options;
  // The request may take 10000 ms but the whole look-up only 600, so the deadline is what ends it.
  // The caller sees the same error code as for a single request that timed out.
  options.transferTimeoutMs = 10000;
  options.lookupDeadlineMs = 600;
  SetUpControl(server.Url(), options);
  const CComError e = LookupError("150 9000 18000");
  EXPECT_EQ(e.Error(), RUNO_E_CDDB_TIMEOUT);
  EXPECT_NE(e.Description().find("時間内に応答しませんでした"), std::string::npos) << e.Description();
}

TEST_F(CddbControl, AnUnreachableServerSaysSo) {
  // A free port has no listener, so the connection is refused at once and the test need not wait
  // for the connect timeout.
  SetUpControl("http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/~cddb/cddb.cgi");
  const CComError e = LookupError(kExactToc);
  EXPECT_EQ(e.Error(), RUNO_E_CDDB_CONNECT);
  EXPECT_NE(e.Description().find("接続できません"), std::string::npos);
}

TEST_F(CddbControl, UnknownDeveloperEmailAsksForTheAddress) {
  CTestCddbServer server;
  SetUpControl(server.Url());
  // SetClientInfo takes a complete set, so the valid info is built again and only the user is
  // changed.
  RUNOCddbClientInfo info = TestClientInfo(server.Url());
  info.user = "runo";  // not an e-mail address: nothing is sent
  control.SetClientInfo(info);
  CComError e = LookupError(kExactToc);
  EXPECT_EQ(e.Error(), RUNO_E_CDDB_HELLO);
  EXPECT_NE(e.Description().find("電子メール アドレスを設定してください"), std::string::npos);
  info.user = "runo@localhost";  // the server answers 500 Unknown developer email
  control.SetClientInfo(info);
  e = LookupError(kExactToc);
  // An address refused locally and one refused by the server end in the same code, so a caller can
  // ask for the address in both cases. Only the second description also quotes the server's
  // answer.
  EXPECT_EQ(e.Error(), RUNO_E_CDDB_HELLO);
  EXPECT_NE(e.Description().find("500 Unknown developer email"), std::string::npos) << e.Description();
  EXPECT_NE(e.Description().find("電子メール アドレスを設定してください"), std::string::npos);
}

TEST_F(CddbControl, ACachedDiscIsFoundAgainOffline) {
  {
    // The inner block ends the server's life while the control, its options and its cache folder
    // live on. Everything needed offline must therefore have been looked up before the closing
    // brace.
    CTestCddbServer server;
    SetUpControl(server.Url());
    ASSERT_EQ(control.LookupMediaByToc(kExactToc, 0), matchExact);
    ASSERT_EQ(control.LookupMediaByToc(kSeveralToc, 0), matchMultiple);
    control.GetFullDiscInfo(*control.GetMatchedDiscs()->GetDisc(1), 0);
  }
  // The server is gone: the entries come from the cache.
  control.SetClientInfo(TestClientInfo("http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/"));
  ASSERT_EQ(control.LookupMediaByToc(kExactToc, 0), matchExact);
  EXPECT_EQ(control.GetMatchedDisc()->m_strTitle, "夜明けのアルバム");
  // The table of contents is restored as well, not just the entry's texts. The match depends on
  // the exact frames: a start of 2401 instead of 2400 is still second 32 and gives the same id
  // 10007803, yet it must not hit.
  EXPECT_EQ(control.GetMatchedDisc()->m_strToc, kExactToc);
  // Every candidate's entry was read for the choice and cached: offline the same choice comes up.
  ASSERT_EQ(control.LookupMediaByToc(kSeveralToc, 0), matchMultiple);
  ASSERT_EQ(control.GetMatchedDiscs()->GetCount(), 2);
  EXPECT_EQ(control.GetMatchedDiscs()->GetDisc(1)->m_strTitle, "Blue Session");
  EXPECT_EQ(control.GetMatchedDiscs()->GetDisc(2)->m_strYear, "2004");
  // A disc whose id collides but whose offsets differ is not taken from the cache.
  EXPECT_EQ(LookupError("150 2401 5400 9150").Error(), RUNO_E_CDDB_CONNECT);
}

TEST_F(CddbControl, CacheRefusesPathsFromTheServer) {
  const CRUNOCddbCache c(cache.Path());
  // Category and id become parts of a path, so a parent step or a slash in either makes Store
  // return false without an exception. Only plain names such as rock and 10007803 are accepted.
  EXPECT_FALSE(c.Store("..", "10007803", "x"));
  EXPECT_FALSE(c.Store("rock", "../../x", "x"));
  EXPECT_FALSE(c.Store("Rock/x", "10007803", "x"));
  EXPECT_TRUE(c.Store("rock", "10007803", "DTITLE=a / b\n"));
  EXPECT_EQ(c.Read("rock", "10007803").value_or(""), "DTITLE=a / b\n");
}

TEST_F(CddbControl, AnEntryChosenForATableOfContentsIsFoundAgainForIt) {
  // A close match: the server answered this table of contents with an entry of another
  // disc id whose offsets are a frame off.
  const CRUNOCddbCache c(cache.Path());
  // The content belongs to 10007803 but is stored under another id. Before Remember the table of
  // contents therefore finds nothing, as neither its own id nor a note leads to the entry.
  const std::string entry = ReadFileBytes(RUNO_TEST_DATA "/cddb/rock/10007803");
  ASSERT_TRUE(c.Store("misc", "0a0b0c0d", entry));
  const CRUNOCddbToc toc = CRUNOCddbToc::Parse("150 2401 5400 9150");
  EXPECT_TRUE(c.FindByToc(toc).empty());
  c.Remember(toc, "misc", "0a0b0c0d");
  c.Remember(toc, "misc", "0a0b0c0d");  // remembered once only
  const auto found = c.FindByToc(toc);
  ASSERT_EQ(found.size(), 1u);
  // The id is the one the entry was stored under, not one worked out from its offsets, while the
  // table of contents below is the one asked for.
  EXPECT_EQ(found[0]->m_strDiscId, "0a0b0c0d");
  EXPECT_EQ(found[0]->m_strTitle, "夜明けのアルバム");
  EXPECT_EQ(found[0]->m_strToc, toc.Text());
  // Another table of contents of the same disc id is not answered by the note.
  EXPECT_TRUE(c.FindByToc(CRUNOCddbToc::Parse("150 2402 5400 9150")).empty());
  // Nor does a note reach outside the cache.
  c.Remember(toc, "..", "0a0b0c0d");
  // Still one result: the note with the category ".." adds nothing and leaves the earlier note
  // usable.
  EXPECT_EQ(c.FindByToc(toc).size(), 1u);
}

// Runs the work on a second thread and cancels it from the calling one.
class CCancellingRunner final : public IRUNOCddbRunner {
 public:
  explicit CCancellingRunner(IRUNOCddbControl& control) : m_control(control) {}
  // Cancel can run before the worker has reached the network, so a cancel that comes early must
  // count too. The join is required because destroying a joinable thread ends the program. An
  // exception leaving work would do the same, so the control has to carry its error back to the
  // calling thread itself.
  void Run(const std::function<void()>& work) override {
    std::thread worker(work);
    m_control.Cancel();
    worker.join();
  }

 private:
  IRUNOCddbControl& m_control;
};

TEST_F(CddbControl, ACallInProgressIsCancelledFromAnotherThread) {
  CTestCddbServer server;
  RUNOCddbOptions options;
  options.transferTimeoutMs = 20000;  // far longer than the test: only the cancel ends it
  SetUpControl(server.Url(), options);
  CCancellingRunner runner(control);
  // The control keeps using this pointer for later calls. The runner is a local that dies before
  // the fixture's control, so it is taken out again below.
  control.SetRunner(&runner);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(LookupError("150 9000 18000").Error(), RUNO_E_ABORT);
  // The bound lies well under the 20 second transfer timeout, which proves that the cancel ended
  // the call and not the timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  control.SetRunner(nullptr);
  // A cancel applies to one call only; if it stuck, this look-up would abort as well.
  EXPECT_EQ(control.LookupMediaByToc(kNoneToc, 0), matchNone);  // the next call runs normally
}

struct ProxyCase {
  const char* name;
  // What the proxy demands, as opposed to settingsUser, which is what the control offers; the rows
  // differ in how the two agree.
  const char* proxyUser;     // tinyproxy's basic authentication, empty for none
  const char* settingsUser;  // what the settings hold
  const char* settingsPassword;
  std::uint32_t hr;  // 0: the look-up succeeds
};
class CddbControlProxy : public CddbControl, public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(CddbControlProxy, LooksUpThroughTheProxyWithTheStoredCredentials) {
  CTestCddbServer server(true);  // refuses requests that did not come through a proxy
  CTestProxy proxy(GetParam().proxyUser, "s3cret");
  RUNOCddbSettings settings;
  settings.hostName = "127.0.0.1";
  settings.port = static_cast<std::uint32_t>(proxy.Port());
  settings.userName = GetParam().settingsUser;
  settings.password = GetParam().settingsPassword;
  RUNOSetUpCddbControl(control, TestClientInfo(server.Url()), settings);
  // The set-up has put the proxy into the options, so they are read back and only the cache folder
  // is changed. SetUpControl would replace them with a set that has no proxy.
  RUNOCddbOptions options = control.GetOptions();
  EXPECT_EQ(options.proxyUser, GetParam().settingsUser);
  options.cacheFolder = cache.Path();
  control.SetOptions(options);
  RUNOWaitForCddb(control);
  if (GetParam().hr == 0) {
    EXPECT_EQ(control.LookupMediaByToc(kExactToc, 0), matchExact);
  } else {
    const CComError e = LookupError(kExactToc);
    EXPECT_EQ(e.Error(), GetParam().hr);
    // The text must name the proxy, so that a refused password is not taken for a fault of the
    // CDDB server.
    EXPECT_NE(e.Description().find("プロキシ"), std::string::npos) << e.Description();
  }
}

INSTANTIATE_TEST_SUITE_P(Auth, CddbControlProxy,
                         ::testing::Values(ProxyCase{"open", "", "", "", 0},
                                           ProxyCase{"basicAuth", "runo", "runo", "s3cret", 0},
                                           ProxyCase{"wrongPassword", "runo", "runo", "wrong", RUNO_E_CDDB_PROXY},
                                           ProxyCase{"noCredentials", "runo", "", "", RUNO_E_CDDB_PROXY}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(CddbControl, DirectRequestsDoNotReachAProxyOnlyServer) {
  CTestCddbServer server(true);
  SetUpControl(server.Url());
  // The counterpart to the proxy cases: the same server refuses a direct request, so their success
  // shows that the request really went through the proxy.
  EXPECT_EQ(LookupError(kExactToc).Error(), RUNO_E_CDDB_SERVER);
}

TEST_F(CddbControl, ARefusedProxyGivesAClearError) {
  CTestCddbServer server;
  RUNOCddbOptions options;
  options.proxyHost = "127.0.0.1";
  // The CDDB server is running and only the proxy port is closed. The error must therefore be the
  // proxy one and name host and port, not the one for an unreachable server.
  options.proxyPort = static_cast<std::uint32_t>(FreeLoopbackPort());
  SetUpControl(server.Url(), options);
  const CComError e = LookupError(kExactToc);
  EXPECT_EQ(e.Error(), RUNO_E_CDDB_PROXY);
  EXPECT_NE(
      e.Description().find("プロキシ サーバ 127.0.0.1:" + std::to_string(options.proxyPort) + " が接続を拒否しました"),
      std::string::npos)
      << e.Description();
}

struct ProxyFields {
  const char* host;
  std::uint32_t port;
  const char* user;
  const char* password;
};
struct SetUpCase {
  const char* name;
  ProxyFields settings;
  ProxyFields expected;
};
class CddbSetUp : public ::testing::TestWithParam<SetUpCase> {};

TEST_P(CddbSetUp, PassesTheProxyOfTheSettings) {
  CRUNOCddbControl control;
  // Old values are set first to show that the set-up overwrites them. In the row without a host
  // they must be gone, not merely left unset.
  RUNOCddbOptions stale;
  stale.proxyHost = "old";
  stale.proxyUser = "old";
  control.SetOptions(stale);
  const ProxyFields& in = GetParam().settings;
  // The braces fill the settings in the order of their declaration, so a field added between these
  // would shift the values.
  RUNOSetUpCddbControl(control, TestClientInfo("http://127.0.0.1/"), {"", in.host, in.port, in.user, in.password});
  const RUNOCddbOptions got = control.GetOptions();
  EXPECT_EQ(got.proxyHost, std::string(GetParam().expected.host));
  EXPECT_EQ(got.proxyPort, GetParam().expected.port);
  EXPECT_EQ(got.proxyUser, std::string(GetParam().expected.user));
  EXPECT_EQ(got.proxyPassword, std::string(GetParam().expected.password));
}

// Without a host the other proxy fields mean nothing and are dropped: port 8080 with user u comes
// out as port 0 and no user. A host without a user is kept as it is.
INSTANTIATE_TEST_SUITE_P(Proxy, CddbSetUp,
                         ::testing::Values(SetUpCase{"noHost", {"", 8080, "u", "p"}, {"", 0, "", ""}},
                                           SetUpCase{"hostNoUser", {"proxy", 3128, "", ""}, {"proxy", 3128, "", ""}},
                                           SetUpCase{"all", {"proxy", 3128, "u", "p"}, {"proxy", 3128, "u", "p"}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(CddbReadiness, AControlWithoutServerNeverBecomesReady) {
  CRUNOCddbControl control;
  try {
    // A control that was given no client info has no server to be ready for, so the wait throws a
    // configuration error. Returning normally is the failure here.
    RUNOWaitForCddb(control, 5);
    ADD_FAILURE() << "ready without a server";
  } catch (const CComError& e) {
    EXPECT_EQ(e.Error(), RUNO_E_CDDB_CONFIG);
  }
}
