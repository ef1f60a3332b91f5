/*
 * Turns the installation data and the user's settings into the three records a look-up control is
 * set up with: client information, proxy and look-up options. Defaults are filled in first and the
 * settings laid over them, so a null settings pointer leaves the defaults standing.
 */
#include "ui/crunolookupsetup.h"

#include <string>
#include <vector>

#include "lookup/crunocddbconfig.h"
#include "lookup/crunocddbcontrol.h"
#include "lookup/crunocddbfetch.h"
#include "lookup/crunolookup.h"
#include "lookup/crunolookupsources.h"
#include "settings/crunosettings.h"

namespace RUNOLookupSetup {

void SetUp(CRUNOCddbControl& control, const CRUNOSettings* settings, bool withDiscReaders) {
  RUNOCddbGlobalInit();
  RUNOCddbClientInfo info = RUNOCddbConfig::Load();
  RUNOCddbSettings proxy;
  RUNOLookupOptions options;
  options.order = RUNOLookup::DefaultOrder();
  if (settings) {
    proxy.hostName = settings->GetHostName().toStdString();
    proxy.port = settings->GetPort();
    proxy.userName = settings->GetUserName().toStdString();
    proxy.password = settings->GetPassword().toStdString();
    // Address and server replace the installation's values only when filled in.
    if (!settings->GetCddbEmail().isEmpty()) info.user = settings->GetCddbEmail().toStdString();
    if (!settings->GetCddbServer().isEmpty()) info.server = settings->GetCddbServer().toStdString();
    std::vector<std::string> order;
    // Names the registry does not know are skipped. The result replaces the default order even
    // when no source is left, so the order can end up empty.
    for (const QString& name : settings->GetLookupSources())
      if (const IRUNOLookupSource* source = RUNOLookupSources::Find(name.toStdString());
          source && (withDiscReaders || !source->ReadsDisc()))
        order.push_back(name.toStdString());
    options.order = std::move(order);
    options.email = settings->GetCddbEmail().toStdString();
    options.contact = settings->GetLookupContact().toStdString();
    options.cddbServer = settings->GetCddbServer().toStdString();
    options.allSources = settings->GetLookupAll();
  }
  RUNOSetUpCddbControl(control, info, proxy);
  control.SetLookupOptions(options);
}

}  // namespace RUNOLookupSetup
