// The front cover from the Cover Art Archive over https: the test service with its own
// self-signed certificate answers with a redirect to the image, no cover, a busy server, an
// oversized reply, a redirect to plain http, endless redirects and a page that is no image;
// the release id is checked before it reaches the address, and a hung transfer is cancelled
// from another thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "catalogue/crunocoverstore.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "cddbtestsupport.h"
#include "disc/ccdaudio.h"
#include "disc/ccomerror.h"
#include "disc/crunocddbtoc.h"
#include "lookup/crunocddbconfig.h"
#include "lookup/crunocddbcontrol.h"
#include "lookup/crunocddbfetch.h"
#include "lookup/crunocoverart.h"
#include "lookup/crunohttp.h"
#include "lookup/crunomusicbrainz.h"

namespace {

// The test service picks its reply by the release id. This one leads to the front image through a
// redirect, and the ids made of other repeated digits lead to a missing cover or to a failure.
constexpr const char* kFront = "11111111-1111-1111-1111-111111111111";

struct IdCase {
  const char* id;
  bool valid;
};

class ReleaseId : public ::testing::TestWithParam<IdCase> {};

// A valid id is 36 characters long: hexadecimal digits in groups of 8, 4, 4, 4 and 12 with hyphens
// between them. Upper and lower case both pass.
TEST_P(ReleaseId, IsTheMusicBrainzForm) { EXPECT_EQ(RUNOCoverArt::IsReleaseId(GetParam().id), GetParam().valid); }

// The refused ids include one without hyphens, one of 35 and one of 37 characters, and some with a
// '/', a 'g' or a '?' where a hyphen or a digit belongs. A '/' or '?' would change the meaning of
// the address the id is put into.
INSTANTIATE_TEST_SUITE_P(Ids, ReleaseId,
                         ::testing::Values(IdCase{"8a1f6c2e-0b7d-4c1e-9a55-3c2d1e0f9a01", true},
                                           IdCase{"8A1F6C2E-0B7D-4C1E-9A55-3C2D1E0F9A01", true}, IdCase{"", false},
                                           IdCase{"8a1f6c2e0b7d4c1e9a553c2d1e0f9a01", false},
                                           IdCase{"8a1f6c2e-0b7d-4c1e-9a55-3c2d1e0f9a0", false},
                                           IdCase{"8a1f6c2e-0b7d-4c1e-9a55-3c2d1e0f9a011", false},
                                           IdCase{"8a1f6c2e-0b7d-4c1e-9a55/3c2d1e0f9a01", false},
                                           IdCase{"../../../../etc/passwd-0000-0000-0000", false},
                                           IdCase{"8a1f6c2g-0b7d-4c1e-9a55-3c2d1e0f9a01", false},
                                           IdCase{"8a1f6c2e-0b7d-4c1e-9a55-3c2d1e0f9a0?", false}));

// Slashes at the end of the server address are removed before the path is added, so "caa//" does
// not give "caa///release".
TEST(CoverArtAddress, FrontAddressUnderTheServer) {
  EXPECT_EQ(RUNOCoverArt::FrontUrl("https://coverartarchive.org", kFront),
            std::string("https://coverartarchive.org/release/") + kFront + "/front-500");
  EXPECT_EQ(RUNOCoverArt::FrontUrl("https://example.org/caa//", kFront),
            std::string("https://example.org/caa/release/") + kFront + "/front-500");
}

// Gives each test its own https service and options that trust its certificate. Tests change
// options or pass another base address before calling Fetch or FetchError.
class CoverArt : public ::testing::Test {
 protected:
  CoverArt() { options.caFile = server.CaFile(); }

  // The fetch through the real transfer, as the control makes it.
  std::optional<std::string> Fetch(const std::string& id, const std::string& base = {}) {
    // The transfer gets this flag by reference, so it has to live until FetchFront returns. It is
    // never set, which means these transfers end by themselves.
    const std::atomic<bool> cancel{false};
    const RUNOCoverArt::Fetcher fetch = [&](const RUNOHttpRequest& request) {
      return RUNOHttpGet(request, options, cancel, [](void*) {});
    };
    // An empty base stands for the test service; a test passes its own to try another address.
    return RUNOCoverArt::FetchFront(fetch, base.empty() ? server.Url() : base, id, "RUNO/test", options);
  }
  // Returns the error, so that a test can check both its code and its message. If nothing is
  // thrown the test is marked as failed, and the RUNO_E_FAIL returned only gives the caller
  // something to go on with.
  CComError FetchError(const std::string& id, const std::string& base = {}) {
    try {
      Fetch(id, base);
    } catch (const CComError& e) {
      return e;
    }
    ADD_FAILURE() << "no error for " << id;
    return CComError(RUNO_E_FAIL);
  }

  CTestCoverServer server;
  RUNOCddbOptions options;
};

TEST_F(CoverArt, FollowsTheArchivesRedirectToTheImage) {
  const auto cover = Fetch(kFront);
  ASSERT_TRUE(cover.has_value());
  EXPECT_EQ(*cover, ReadFileBytes(RUNO_TEST_DATA "/covers/front.jpg"));
  const std::vector<std::string> asked = server.Requests();
  // The size is asserted because the next lines index both entries. Exactly two requests also
  // means that nothing was asked twice.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], std::string("/release/") + kFront + "/front-500");
  EXPECT_EQ(asked[1], "/images/front.jpg");
}

// Setting and removing a cover must leave the saved catalogue file byte for byte as it was, so its
// bytes are compared after both steps.
TEST_F(CoverArt, AFetchedCoverIsKeptBesideTheCatalogueWhichKeepsItsBytes) {
  CTempDir dir;
  const std::string path = dir.File("music.runo");
  CRUNODoc doc;
  auto disc = std::make_unique<CRUNODisc>(doc.GetRoot());
  disc->SetMediaId("10007803");
  disc->SetToc("150 2400 5400 9150");
  // The root takes over the disc and the pointer is empty afterwards, so the calls below spell out
  // the media id and the table of contents again.
  doc.GetRoot()->AddDisc(std::move(disc));
  ASSERT_TRUE(doc.OnSaveDocument(path));
  const std::string before = ReadFileBytes(path);
  const auto cover = Fetch(kFront);
  ASSERT_TRUE(cover.has_value());
  // A cover is stored under the media id together with the table of contents, and Find and Remove
  // need the same pair.
  ASSERT_EQ(doc.GetCovers().Set("10007803", "150 2400 5400 9150", *cover), CRUNOCoverStore::Result::ok);
  EXPECT_EQ(ReadFileBytes(doc.GetCovers().Find("10007803", "150 2400 5400 9150")), *cover);
  EXPECT_EQ(ReadFileBytes(path), before);
  ASSERT_TRUE(doc.GetCovers().Remove("10007803", "150 2400 5400 9150"));
  EXPECT_EQ(ReadFileBytes(path), before);
}

// A release without a cover gives an empty optional; an exception would fail the test, because
// Fetch does not catch it.
TEST_F(CoverArt, NoCoverIsNoError) { EXPECT_FALSE(Fetch("22222222-2222-2222-2222-222222222222").has_value()); }

struct FailureCase {
  const char* id;
  std::uint32_t hr;
  const char* text;  // a part of the message
};

// CoverArt is a plain fixture used by TEST_F, so the parameter comes in through WithParamInterface
// and the server and helpers are shared.
class CoverArtFailure : public CoverArt, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CoverArtFailure, IsAClearError) {
  const CComError e = FetchError(GetParam().id);
  EXPECT_EQ(e.Error(), GetParam().hr);
  EXPECT_NE(e.Description().find(GetParam().text), std::string::npos) << e.Description();
}

// Failures of the service and refused redirects give RUNO_E_CDDB_SERVER, while an unusable body
// gives RUNO_E_CDDB_REPLY. The last id is malformed and gives the reply error too, before any
// request is made.
INSTANTIATE_TEST_SUITE_P(
    Replies, CoverArtFailure,
    ::testing::Values(FailureCase{"33333333-3333-3333-3333-333333333333", RUNO_E_CDDB_SERVER, "(HTTP 503)"},
                      FailureCase{"44444444-4444-4444-4444-444444444444", RUNO_E_CDDB_REPLY, "応答が大きすぎます"},
                      FailureCase{"55555555-5555-5555-5555-555555555555", RUNO_E_CDDB_SERVER, "暗号化されていない"},
                      FailureCase{"66666666-6666-6666-6666-666666666666", RUNO_E_CDDB_SERVER, "転送が多すぎる"},
                      FailureCase{"77777777-7777-7777-7777-777777777777", RUNO_E_CDDB_REPLY, "画像ではありません"},
                      // A valid PNG within the byte limit, refused on the 45,000² pixels it declares.
                      FailureCase{"88888888-8888-8888-8888-888888888888", RUNO_E_CDDB_REPLY,
                                  "Cover Art Archive のカバーが大きすぎます (45000 × 45000 ピクセル)"},
                      FailureCase{"not-a-release-id", RUNO_E_CDDB_REPLY, "リリース ID"}));

TEST_F(CoverArt, EveryMessageNamesTheService) {
  for (const char* id : {"33333333-3333-3333-3333-333333333333", "55555555-5555-5555-5555-555555555555"})
    EXPECT_NE(FetchError(id).Description().find("Cover Art Archive"), std::string::npos) << id;
}

TEST_F(CoverArt, ARefusedRedirectIsNeverFollowed) {
  // The error itself is checked in the table above; this call is made for the requests it leaves
  // in the log.
  FetchError("55555555-5555-5555-5555-555555555555");
  // One request over https; the plain-http one would have reached the same server and been
  // logged (as a broken request at least), and none was.
  EXPECT_EQ(server.Requests().size(), 1u);
}

// The id is checked before an address is built from it, so the service sees no request at all.
TEST_F(CoverArt, AnIdThatIsNoneNeverLeaves) {
  FetchError("../../x");
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(CoverArt, TheCertificateMustBeTrusted) {
  options.caFile.clear();  // the system's store does not know the test certificate
  const CComError e = FetchError(kFront);
  EXPECT_EQ(e.Error(), static_cast<std::uint32_t>(RUNO_E_CDDB_CONNECT));
  EXPECT_NE(e.Description().find("証明書"), std::string::npos) << e.Description();
}

TEST_F(CoverArt, PlainHttpIsRefusedBeforeAnythingIsSent) {
  std::string http = server.Url();
  // Replaces the five letters of "https" and keeps host and port, so a request sent in spite of
  // the rule would go to the same server.
  http.replace(0, 5, "http");
  const CComError e = FetchError(kFront, http);
  EXPECT_EQ(e.Error(), static_cast<std::uint32_t>(RUNO_E_CDDB_CONFIG));
  EXPECT_TRUE(server.Requests().empty());
}

TEST(HttpGet, ExistingCallersKeepTheirRules) {
  // A request without the new fields gets a redirect as the reply, as before.
  CTestCoverServer server;
  RUNOCddbOptions options;
  options.caFile = server.CaFile();
  const std::atomic<bool> cancel{false};
  RUNOHttpRequest request;
  request.url = server.Url() + "/release/" + kFront + "/front-500";
  request.userAgent = "RUNO/test";
  // The request sets just an address and a user agent. The redirect therefore comes back as a
  // finished transfer with status 307: no second request and no refusal.
  const RUNOHttpResult result = RUNOHttpGet(request, options, cancel, [](void*) {});
  EXPECT_EQ(result.curlCode, 0);
  EXPECT_EQ(result.httpCode, 307);
  EXPECT_FALSE(result.redirectRefused);
}

// Answers 1 without looking at the list, so a look-up that offers several releases goes on without
// a user.
class CChooseFirst final : public IRUNOFetchChoices {
 public:
  int ChooseDisc(const CRUNOCddbDiscs&) override { return 1; }
};

class CNoProgress final : public IRUNOFetchProgress {
 public:
  void Finish() override {}
};

// The disc dialog's fetch with covers on: the MusicBrainz look-up that fills the disc from a
// release brings the release's front cover in the same call.
class CoverArtWithLookUp : public ::testing::Test {
 protected:
  // Looks a disc up at the MusicBrainz test service with covers from the given address, and copies
  // the outcome into the fixture because the fetch object ends with this call.
  void Fetch(const std::string& coverServer, bool covers) {
    RUNOCddbClientInfo info = RUNOCddbConfig::Load(WriteCddbConfig(dir, LoopbackUrl(FreeLoopbackPort()), mb.Url()));
    // The configuration file covers the look-up servers; the cover address and the certificate are
    // set by hand so that a test can point them elsewhere.
    info.coverartServer = coverServer;
    info.caFile = archive.CaFile();
    RUNOCddbSettings settings;
    settings.drive = "toc";
    RUNOSetUpCddbControl(control, info, settings);
    RUNOLookupOptions lookup;
    // With mb as the sole source, the CDDB address on the loopback port plays no part in the
    // result.
    lookup.order = {"mb"};
    control.SetLookupOptions(lookup);
    control.SetClock(&clock, &spacing);
    RUNOWaitForCddb(control);
    // The table of contents comes from this text, so neither a drive nor an image is needed: three
    // tracks and the lead-out at 45000.
    CRUNOTocCdAudio cd(CRUNOCddbToc::Parse("150 15000 30000 45000"));
    CRUNOCddbFetch fetch(&reporter, cd);
    fetch.SetControl(&control);
    fetch.SetSettings(&settings);
    fetch.SetDisc(&disc);
    fetch.SetProgress(&progress);
    fetch.SetFetchCovers(covers);
    fetch.OnFetchDiscInfo(&ui);
    filled = fetch.IsFilled();
    cover = fetch.GetFetchedCover();
    coverError = fetch.GetCoverError();
    releaseId = fetch.GetSidecarEntry().releaseId;
  }

  CTestMbServer mb;
  CTestCoverServer archive;
  CTempDir dir;
  // The control is given the addresses of clock and spacing. Members are destroyed in reverse
  // order, so both have to stay declared before control to outlive it.
  CTestClock clock;
  RUNORequestSpacing spacing;
  CChooseFirst ui;
  CNoProgress progress;
  CRecordingReporter reporter;
  CRUNOCddbControl control;
  CRUNODisc disc;
  bool filled = false;
  std::optional<std::string> cover;
  std::string coverError;
  std::string releaseId;
};

TEST_F(CoverArtWithLookUp, TheReleasesCoverComesWithTheFill) {
  Fetch(archive.Url(), true);
  ASSERT_TRUE(filled);
  ASSERT_TRUE(cover.has_value());
  EXPECT_EQ(*cover, ReadFileBytes(RUNO_TEST_DATA "/covers/front.jpg"));
  EXPECT_TRUE(coverError.empty());
  EXPECT_TRUE(reporter.Messages().empty());
  ASSERT_FALSE(archive.Requests().empty());
  // The expected path uses the release id from the sidecar entry, which ties the cover to the
  // release that filled the disc and not merely to some release.
  EXPECT_EQ(archive.Requests().front(), "/release/" + releaseId + "/front-500");
}

// The look-up must still fill the disc, so the empty request log comes from the switch and not
// from a fetch that stopped early.
TEST_F(CoverArtWithLookUp, WithoutCoversTheArchiveIsNotAsked) {
  Fetch(archive.Url(), false);
  EXPECT_TRUE(filled);
  EXPECT_FALSE(cover.has_value());
  EXPECT_TRUE(archive.Requests().empty());
}

// A failed cover is kept apart from the look-up: its message goes to GetCoverError, the disc stays
// filled and the reporter gets nothing.
TEST_F(CoverArtWithLookUp, AnArchiveThatCannotBeReachedLeavesTheFillAndSaysWhy) {
  Fetch("https://127.0.0.1:" + std::to_string(FreeLoopbackPort()), true);
  EXPECT_TRUE(filled);
  EXPECT_FALSE(cover.has_value());
  EXPECT_NE(coverError.find("Cover Art Archive"), std::string::npos) << coverError;
  // The fill stands: no box for the cover.
  EXPECT_TRUE(reporter.Messages().empty());
}

// Starts the control's transfer on a second thread and cancels it once the server holds its
// connection, so the cancel meets a transfer that hangs.
class CCancelOnConnection final : public IRUNOCddbRunner {
 public:
  CCancelOnConnection(IRUNOCddbControl& control, CSilentCddbServer& server) : m_control(control), m_server(server) {}
  // Runs the work on a worker thread while the calling thread waits for a connection, cancels and
  // joins. The work must not let an exception out, since one leaving the thread would end the
  // program; the test gets the abort from FetchCover instead.
  void Run(const std::function<void()>& work) override {
    std::thread worker(work);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Checks every 5 ms for at most 20 s. The cancel below is sent even when no connection came,
    // so that the join has a chance to return.
    while (m_server.Connections() == 0 && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    m_control.Cancel();
    worker.join();
  }

 private:
  // Both are references, so the control and the server have to outlive the runner; the test
  // declares them first.
  IRUNOCddbControl& m_control;
  CSilentCddbServer& m_server;
};

// The server accepts the connection and then stays silent, so the transfer hangs in the TLS
// greeting until the runner cancels it. FetchCover has to report that as RUNO_E_ABORT.
TEST(CoverArtControl, AHungTransferIsCancelledFromAnotherThread) {
  CSilentCddbServer silent;
  ASSERT_TRUE(silent.IsListening());
  CRUNOCddbControl control;
  RUNOCddbClientInfo info = TestClientInfo("http://127.0.0.1:9/");
  std::string url = silent.Url();
  url.replace(0, 4, "https");  // the silent server never answers the TLS greeting
  info.coverartServer = url.substr(0, url.find('/', 8));
  control.SetClientInfo(info);
  RUNOCddbOptions options;
  // Ten minutes, far more than the 20 s the runner waits, so a timeout cannot be mistaken for the
  // cancel.
  options.transferTimeoutMs = 600000;  // only the cancel ends it
  options.connectTimeoutMs = 600000;
  control.SetOptions(options);
  CCancelOnConnection runner(control, silent);
  control.SetRunner(&runner);
  try {
    control.FetchCover(kFront);
    ADD_FAILURE() << "the fetch was not cancelled";
  } catch (const CComError& e) {
    EXPECT_EQ(e.Error(), static_cast<std::uint32_t>(RUNO_E_ABORT));
  }
  // Shows that the cancel met an open connection and was not sent because the runner had given up
  // waiting.
  EXPECT_GE(silent.Connections(), 1);
}

}  // namespace
