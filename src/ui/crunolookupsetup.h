#pragma once

class CRUNOCddbControl;
class CRUNOSettings;

// Sets up a look-up control from the user's settings, as the disc dialog sets its own: the
// installation data with the user's address and server over it, the proxy, and the sources
// in the user's order (without those that read the disc in the drive, when `withDiscReaders`
// is false: a batch over the catalogue has no disc in the drive). Without settings, the
// installation data and the default order. Throws CComError when the control cannot be set up.
namespace RUNOLookupSetup {
void SetUp(CRUNOCddbControl& control, const CRUNOSettings* settings, bool withDiscReaders);
}  // namespace RUNOLookupSetup
