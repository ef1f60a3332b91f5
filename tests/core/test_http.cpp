// The texts of failed transfers: each says what to do, and names only settings the user has.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

#include "disc/ccomerror.h"
#include "lookup/crunocddbconfig.h"
#include "lookup/crunohttp.h"
#include "lookup/irunocddbcontrol.h"

namespace {

struct CAddressCase {
  const char* service;
  const char* says;      // what the text asks the user to check
  bool namesTheOptions;  // the options dialog has a field for this service's address
};

class HttpAddressTexts : public ::testing::TestWithParam<CAddressCase> {};

// A malformed address: only the CDDB server is set in the options; the other services'
// addresses come from the installation data, which the text names instead.
TEST_P(HttpAddressTexts, NameWhereTheAddressIsSet) {
  const CAddressCase& c = GetParam();
  RUNOHttpResult result;
  result.curlCode = CURLE_URL_MALFORMAT;
  try {
    RUNOThrowHttpError(result, RUNOCddbOptions(), c.service, "htp://example.invalid/x?y");
    ADD_FAILURE() << "no error";
  } catch (const CComError& e) {
    EXPECT_EQ(e.Error(), RUNO_E_CDDB_CONFIG);
    const std::string& text = e.Description();
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    EXPECT_EQ(text.find("オプション") != std::string::npos, c.namesTheOptions) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Services, HttpAddressTexts,
                         ::testing::Values(CAddressCase{"CDDB", "オプションの CDDB サーバを確認してください。", true},
                                           CAddressCase{"MusicBrainz", "cddb.ini) の MusicBrainz サーバ", false},
                                           CAddressCase{"Cover Art Archive", "cddb.ini) の Cover Art Archive サーバ",
                                                        false}));

}  // namespace
