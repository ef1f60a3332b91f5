// The text side of the CDDB protocol: request addresses and the reading of replies.

#include <gtest/gtest.h>

#include "disc/ccomerror.h"
#include "lookup/crunocddbprotocol.h"
#include "runoversion.h"

namespace {

// The test copies server, user and host into the client info and fixes the client at RUNO 1.0, so
// a row's url has to end in "+RUNO+1.0&proto=6".
struct UrlCase {
  const char* name;
  const char* server;
  const char* user;
  const char* host;
  const char* command;
  std::string url;
};
class CddbRequestUrl : public ::testing::TestWithParam<UrlCase> {};

// A space between the words of the command becomes '+', but a space inside the user becomes %20.
// That keeps hello at four words: the user "a b+c&d" is sent as a%20b%2Bc%26d.
TEST_P(CddbRequestUrl, JoinsTheEscapedWordsOfCommandAndHello) {
  RUNOCddbClientInfo info;
  info.server = GetParam().server;
  info.user = GetParam().user;
  info.host = GetParam().host;
  info.client = "RUNO";
  info.version = "1.0";
  EXPECT_EQ(RUNOCddbRequestUrl(info, GetParam().command), GetParam().url);
}

// A server address that already has a '?' gets its cmd joined with '&', as in serverWithQuery; the
// others get '?'.
INSTANTIATE_TEST_SUITE_P(
    Table, CddbRequestUrl,
    ::testing::Values(
        UrlCase{"query", "http://h/cddb.cgi", "me@example.org", "box", "cddb query 10007803 3 150 2400 5400 122",
                "http://h/cddb.cgi?cmd=cddb+query+10007803+3+150+2400+5400+122&hello=me%40example.org+box+RUNO+1.0"
                "&proto=6"},
        UrlCase{"serverWithQuery", "http://h/cgi?x=1", "u@h", "box", "cddb read rock 10007803",
                "http://h/cgi?x=1&cmd=cddb+read+rock+10007803&hello=u%40h+box+RUNO+1.0&proto=6"},
        UrlCase{"reservedCharacters", "http://h/c", "a b+c&d", "box", "x&y=z/~._-",
                "http://h/c?cmd=x%26y%3Dz%2F~._-&hello=a%20b%2Bc%26d+box+RUNO+1.0&proto=6"},
        UrlCase{"emptyHostDefaults", "http://h/c", "u@h", "", "stat",
                "http://h/c?cmd=stat&hello=u%40h+localhost+RUNO+1.0&proto=6"},
        UrlCase{"utf8Bytes", "http://h/c", "u@h", "box", "\xC3\xA9",
                "http://h/c?cmd=%C3%A9&hello=u%40h+box+RUNO+1.0&proto=6"}),
    [](const auto& param) { return std::string(param.param.name); });

// Host, client and version stay unset here. The version is compared with RUNO_VERSION_TEXT, so a
// new program version needs no change to the test.
TEST(CddbRequestUrl, EmptyClientAndVersionDefaultToTheProgram) {
  RUNOCddbClientInfo info;
  info.server = "http://h/c";
  info.user = "u@h";
  EXPECT_EQ(RUNOCddbRequestUrl(info, "stat"),
            std::string("http://h/c?cmd=stat&hello=u%40h+localhost+RUNO+") + RUNO_VERSION_TEXT + "&proto=6");
}

// Here terminated tells a list closed by a line with a lone "." from one that broke off. A reply
// of one line has no such end and expects false.
struct ReplyCase {
  const char* name;
  std::string body;
  int code;
  const char* status;
  std::vector<std::string> lines;
  bool terminated;
};
class CddbReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(CddbReply, SplitsStatusAndLines) {
  const RUNOCddbReply reply = RUNOParseCddbReply(GetParam().body);
  EXPECT_EQ(reply.code, GetParam().code);
  EXPECT_EQ(reply.status, GetParam().status);
  EXPECT_EQ(reply.lines, GetParam().lines);
  EXPECT_EQ(reply.terminated, GetParam().terminated);
}

// Lines after the "." are dropped, so "after" is missing from lineFeedsOnly. In cutOff the last
// line has no line feed and is still kept, with terminated false.
INSTANTIATE_TEST_SUITE_P(
    Table, CddbReply,
    ::testing::Values(
        ReplyCase{"oneLine", "200 rock 10007803 A / B\r\n", 200, "200 rock 10007803 A / B", {}, false},
        ReplyCase{"bareCode", "202", 202, "202", {}, false},
        ReplyCase{
            "list", "211 close\r\nrock 1 A\r\njazz 2 B\r\n.\r\n", 211, "211 close", {"rock 1 A", "jazz 2 B"}, true},
        ReplyCase{"lineFeedsOnly", "210 rock 1\nDTITLE=x\n.\nafter\n", 210, "210 rock 1", {"DTITLE=x"}, true},
        ReplyCase{"cutOff", "210 rock 1\nDTITLE=x", 210, "210 rock 1", {"DTITLE=x"}, false},
        ReplyCase{"emptyLinesKept", "210 r 1\n\n#\n.\n", 210, "210 r 1", {"", "#"}, true}),
    [](const auto& param) { return std::string(param.param.name); });

class CddbBadReply : public ::testing::TestWithParam<std::string> {};

// The bare call passes if nothing is thrown, so ADD_FAILURE after it is what makes an accepted
// reply fail.
TEST_P(CddbBadReply, IsAReplyError) {
  try {
    RUNOParseCddbReply(GetParam());
    ADD_FAILURE() << "accepted " << GetParam();
  } catch (const CComError& e) {
    EXPECT_EQ(e.Error(), RUNO_E_CDDB_REPLY);
    EXPECT_NE(e.Description().find("応答が正しくありません"), std::string::npos);
  }
}

// A code needs three digits followed by a space or the end: "202" parses, "2000" and "200x" do
// not. The NUL row gives its length, because without it the string would end at the first NUL and
// repeat the empty row.
INSTANTIATE_TEST_SUITE_P(Table, CddbBadReply,
                         ::testing::Values(std::string(), "<html>", "20", "600 x", "099 x", "2x0 x", "2000", "200x",
                                           std::string("\0\0\0", 3), "\n200 ok"));

// The lone byte E9 is not valid UTF-8 and is read as Latin-1, while valid UTF-8 passes unchanged.
// Of 300 characters 200 stay, followed by the ellipsis.
TEST(CddbServerText, LatinOneBecomesUtf8AndLongTextIsCut) {
  EXPECT_EQ(RUNOCddbServerText("Caf\xE9"), "Café");
  EXPECT_EQ(RUNOCddbServerText("テスト"), "テスト");
  const std::string shown = RUNOCddbServerText(std::string(300, 'x'));
  EXPECT_EQ(shown, std::string(200, 'x') + "…");
}

}  // namespace
