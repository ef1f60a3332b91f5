/*
 * Reads and writes the view's two on/off switches and the list of named filters, each as its own
 * value under the key path CRUNOSettings supplies. There is no state in memory: each call opens
 * the key, does its work and leaves the caller to hold the result. The switches share one pair of
 * helpers, while filters travel as a single JSON text that is rewritten whole on every save.
 * Loading is lenient, with unusable fields falling back to neutral values, and saving creates the
 * key if it is missing.
 */
#include "settings/crunoviewsettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "settings/cjxregkey.h"
#include "settings/crunosettings.h"

namespace {

const QString kReadingOrder = QStringLiteral("ReadingOrder");
const QString kFilterBar = QStringLiteral("FilterBar");
const QString kDiscFilters = QStringLiteral("DiscFilters");

// Off is the answer for a key that won't open and a value that can't be read as well as for a
// stored 0. Any other number counts as on.
bool LoadSwitch(const QString& name) {
  CJXRegKey key;
  quint32 value = 0;
  if (key.OpenRead(CJXRegKey::Root::CurrentUser, CRUNOSettings::KeyPath()) != 0 || key.QueryDWORD(name, value) != 0)
    return false;
  return value != 0;
}

// The close is part of the result: true is returned only when creating, writing and closing all
// succeeded.
bool SaveSwitch(const QString& name, bool on) {
  CJXRegKey key;
  if (key.Create(CJXRegKey::Root::CurrentUser, CRUNOSettings::KeyPath()) != 0) return false;
  if (key.SetDWORD(name, on ? 1u : 0u) != 0) return false;
  return key.Close() == 0;
}

// Gives the word stored in the JSON. LoadFilters compares against the same words, so a new
// enumerator needs a change in both places; until then it is stored as "any" and loses its meaning
// on the next load.
const char* CoverName(RUNODiscFilter::Cover cover) {
  switch (cover) {
    case RUNODiscFilter::Cover::with:
      return "with";
    case RUNODiscFilter::Cover::without:
      return "without";
    case RUNODiscFilter::Cover::any:
      break;
  }
  return "any";
}

const char* FilledName(RUNODiscFilter::Filled filled) {
  switch (filled) {
    case RUNODiscFilter::Filled::filled:
      return "filled";
    case RUNODiscFilter::Filled::empty:
      return "empty";
    case RUNODiscFilter::Filled::any:
      break;
  }
  return "any";
}

// A field that is absent or isn't a string gives an empty string, so objects lacking some of the
// fields still load.
std::string Utf8(const QJsonObject& object, const char* name) {
  return object.value(QLatin1String(name)).toString().toStdString();
}

}  // namespace

namespace RUNOViewSettings {

bool LoadReadingOrder() { return LoadSwitch(kReadingOrder); }
bool SaveReadingOrder(bool on) { return SaveSwitch(kReadingOrder, on); }
bool LoadFilterBar() { return LoadSwitch(kFilterBar); }
bool SaveFilterBar(bool shown) { return SaveSwitch(kFilterBar, shown); }

// Builds the list from whatever can be used. Text that isn't valid JSON, or whose top level isn't
// an array, yields an empty array and so an empty list, the same result as when nothing was
// stored.
QList<NamedFilter> LoadFilters() {
  CJXRegKey key;
  QString text;
  if (key.OpenRead(CJXRegKey::Root::CurrentUser, CRUNOSettings::KeyPath()) != 0 ||
      key.QueryString(kDiscFilters, text) != 0)
    return {};
  QList<NamedFilter> filters;
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
  for (const QJsonValue& value : document.array()) {
    const QJsonObject object = value.toObject();
    NamedFilter named;
    named.name = object.value(QLatin1String("name")).toString();
    // Also drops array entries that aren't objects: they convert to an empty object, which has no
    // name.
    if (named.name.isEmpty()) continue;
    RUNODiscFilter& filter = named.filter;
    filter.text = Utf8(object, "text");
    filter.genre = Utf8(object, "genre");
    filter.language = Utf8(object, "language");
    // Years never come out negative: a stored -5 becomes 0, and so does a missing year or one
    // stored as text, such as "1990".
    filter.yearFrom = std::max(0, object.value(QLatin1String("yearFrom")).toInt());
    filter.yearTo = std::max(0, object.value(QLatin1String("yearTo")).toInt());
    const QString cover = object.value(QLatin1String("cover")).toString();
    // An unknown or missing word falls through to any, so a damaged entry loses this condition but
    // is still loaded.
    filter.cover = cover == QLatin1String("with")      ? RUNODiscFilter::Cover::with
                   : cover == QLatin1String("without") ? RUNODiscFilter::Cover::without
                                                       : RUNODiscFilter::Cover::any;
    const QString filled = object.value(QLatin1String("filled")).toString();
    filter.filled = filled == QLatin1String("filled")  ? RUNODiscFilter::Filled::filled
                    : filled == QLatin1String("empty") ? RUNODiscFilter::Filled::empty
                                                       : RUNODiscFilter::Filled::any;
    filter.source = Utf8(object, "source");
    filter.found = object.value(QLatin1String("found")).toBool();
    filters.append(named);
  }
  return filters;
}

// Replaces the stored list as a whole, so the caller must pass every filter to be kept, not just a
// changed one. The array order is the list order, which LoadFilters gives back.
bool SaveFilters(const QList<NamedFilter>& filters) {
  QJsonArray array;
  for (const NamedFilter& named : filters) {
    const RUNODiscFilter& filter = named.filter;
    QJsonObject object;
    object.insert(QLatin1String("name"), named.name);
    object.insert(QLatin1String("text"), QString::fromStdString(filter.text));
    object.insert(QLatin1String("genre"), QString::fromStdString(filter.genre));
    object.insert(QLatin1String("language"), QString::fromStdString(filter.language));
    object.insert(QLatin1String("yearFrom"), filter.yearFrom);
    object.insert(QLatin1String("yearTo"), filter.yearTo);
    object.insert(QLatin1String("cover"), QLatin1String(CoverName(filter.cover)));
    object.insert(QLatin1String("filled"), QLatin1String(FilledName(filter.filled)));
    object.insert(QLatin1String("source"), QString::fromStdString(filter.source));
    object.insert(QLatin1String("found"), filter.found);
    array.append(object);
  }
  // The key is opened only once the array is complete, and the list goes out in a single write.
  CJXRegKey key;
  if (key.Create(CJXRegKey::Root::CurrentUser, CRUNOSettings::KeyPath()) != 0) return false;
  if (key.SetString(kDiscFilters, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact))) != 0)
    return false;
  return key.Close() == 0;
}

}  // namespace RUNOViewSettings
