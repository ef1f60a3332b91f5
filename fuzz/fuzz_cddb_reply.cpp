// Fuzzes the reading of what a CDDB server sends: any input is either a reply error or a
// reply whose status code and lines are sound, and any input read as an xmcd entry gives
// a disc without crashing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "disc/ccomerror.h"
#include "lookup/crunocddbdisc.h"
#include "lookup/crunocddbprotocol.h"
#include "runofuzzcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The whole input as an xmcd entry, as the cache and "cddb read" give one.
  const CRUNOCddbDisc direct = CRUNOCddbDisc::FromXmcd(input, "misc", "00000000");
  RUNO_FUZZ_CHECK(direct.m_strCategory == "misc" && direct.m_strDiscId == "00000000");
  (void)CRUNOCddbDisc::XmcdOffsets(input);

  // The whole input as a reply; the lines of a read reply as the entry the control stores.
  RUNOCddbReply reply;
  try {
    reply = RUNOParseCddbReply(input);
  } catch (const CComError& e) {
    RUNO_FUZZ_CHECK(e.Error() == RUNO_E_CDDB_REPLY);
    return 0;
  }
  RUNO_FUZZ_CHECK(reply.code >= 100 && reply.code <= 599);
  RUNO_FUZZ_CHECK(reply.status.compare(0, 3, std::to_string(reply.code)) == 0);
  std::string entry;
  for (const std::string& line : reply.lines) {
    RUNO_FUZZ_CHECK(line.find('\n') == std::string::npos);
    entry += line + '\n';
  }
  (void)CRUNOCddbDisc::FromXmcd(entry, "rock", "10007803");
  return 0;
}
