/*
 * Turns a catalogue disc and its sidecar facts into what the submission commands need: a layout,
 * an entry with its category, a page file on disk and a status text. The functions share no state.
 * Those that need a table of contents parse it afresh from the disc's text, so a changed disc is
 * picked up at the next call. Failure is told by false or an empty string, except in EntryOf,
 * which lets the parse error through.
 */
#include "lookup/gui/crunodiscsubmit.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <algorithm>
#include <cctype>

#include "catalogue/crunodisc.h"
#include "catalogue/crunotrack.h"
#include "disc/ccomerror.h"
#include "disc/crunocddbtoc.h"

namespace {

// The first track's number when the disc's first track record holds one that fits.
int FirstTrackOf(const CRUNODisc& disc, int tracks) {
  // Any doubt about the stored index gives 1. With 12 tracks, "03" gives 3, as tracks 3 to 14 fit
  // below kMaxTracks; "", "1a", "0" and "100" give 1.
  auto pos = disc.GetFirstTrackPosition();
  if (!pos) return 1;
  const std::string index(disc.GetNext(pos)->IndexView());
  // At most two characters, all digits, so std::stoi below can neither throw nor overflow.
  if (index.empty() || index.size() > 2 ||
      !std::all_of(index.begin(), index.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
    return 1;
  const int first = std::stoi(index);
  return first >= 1 && first + tracks - 1 <= CRUNOCddbToc::kMaxTracks ? first : 1;
}

// The folder the seeding pages go into: the runtime folder is the user's alone (0700) and
// emptied at log-out; without one, the cache folder, made the user's alone here.
QString PageFolder() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (base.isEmpty()) return {};
  const QString folder = base + QStringLiteral("/runo-release-pages");
  if (!QDir().mkpath(folder)) return {};
  // The folder is the user's alone, whoever made it and however the umask stood.
  const QFileInfo info(folder);
  // A link is refused before the permissions are set, since setting them would follow it and
  // change its target.
  if (!info.isDir() || info.isSymLink() ||
      !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                         QFile::WriteUser | QFile::ExeUser))
    return {};
  return folder;
}

}  // namespace

namespace RUNODiscSubmit {

// The track number and the data-track flag are written only on success, but a table that parses to
// zero tracks has already replaced layout.toc when false is returned.
bool LayoutOf(const CRUNODisc& disc, RUNODiscLayout& layout) {
  try {
    layout.toc = CRUNOCddbToc::Parse(disc.TextView(CRUNODisc::kToc));
  } catch (const CComError&) {
    return false;
  }
  if (layout.toc.GetTrackCount() == 0) return false;
  layout.firstTrack = FirstTrackOf(disc, layout.toc.GetTrackCount());
  layout.lastTrackIsData = false;
  return true;
}

QString WriteSeedPage(const std::string& page, QString* error) {
  const QString folder = PageFolder();
  if (folder.isEmpty()) {
    if (error) *error = QString::fromUtf8("ページを書き込むフォルダを作れません。");
    return {};
  }
  // Pages of earlier days have been read by their browser long since.
  const QDateTime dayAgo = QDateTime::currentDateTime().addDays(-1);
  const QStringList old = QDir(folder).entryList({QStringLiteral("release-*.html")}, QDir::Files);
  // Matches the name template used below. A page that cannot be removed is left there and does not
  // stop the new one.
  for (const QString& name : old) {
    const QString path = folder + QLatin1Char('/') + name;
    if (QFileInfo(path).lastModified() < dayAgo) QFile::remove(path);
  }
  // A new file of a name nobody can guess beforehand, created exclusively, readable and
  // writable by the user alone.
  QTemporaryFile file(folder + QStringLiteral("/release-XXXXXX.html"));
  // The file must outlive this function, because the caller hands its path on; by default the
  // destructor would delete it.
  file.setAutoRemove(false);
  // The order matters: the permissions are narrowed before any content is written, and the flush
  // brings a full disk to light here, while it can still be reported.
  if (!file.open() || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser) ||
      file.write(page.data(), static_cast<qint64>(page.size())) != static_cast<qint64>(page.size()) || !file.flush()) {
    // Read before the removal, which could replace the error. With automatic removal off, a
    // half-written page has to be deleted by hand.
    if (error) *error = file.errorString();
    if (file.isOpen()) file.remove();
    return {};
  }
  file.close();
  return file.fileName();
}

bool IsFromCddb(const CRUNOCddbDisc& disc) {
  return (disc.m_source == "cddb" || disc.m_source == "cache") && !disc.m_strDiscId.empty() &&
         RUNOCddbSubmission::IsCategory(disc.m_strCategory);
}

// The disc's own category is tested exactly as written, the genre id in lower case, so a genre id
// "Rock" is looked up as "rock".
std::string CategoryOf(const CRUNOCddbDisc& disc) {
  if (RUNOCddbSubmission::IsCategory(disc.m_strCategory)) return disc.m_strCategory;
  std::string genre = disc.m_strGenreId;
  std::transform(genre.begin(), genre.end(), genre.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return RUNOCddbSubmission::IsCategory(genre) ? genre : std::string("misc");
}

RUNOXmcdEntry EntryOf(const CRUNODisc& disc, int revision) {
  return RUNOXmcdWriter::FromDisc(disc, CRUNOCddbToc::Parse(disc.TextView(CRUNODisc::kToc)), revision);
}

QString SubmissionsText(const CRUNOSidecar::Entry& facts) {
  QStringList parts;
  if (!facts.mbSubmitted.empty())
    parts << QString::fromStdString(facts.mbSubmitted) + QString::fromUtf8(" に MusicBrainz の登録ページを開きました");
  if (!facts.cddbSent.empty()) {
    // Every mode but "submit" counts as a test, an empty one included, so a real submission is
    // never claimed without its record.
    const bool test = facts.cddbMode != "submit";
    // Judged by the first digit of the answer's code: "200 OK" is accepted, "501 ..." is not. An
    // empty answer also counts as not accepted, and then no brackets are added.
    const bool accepted = facts.cddbAnswer.size() >= 3 && facts.cddbAnswer[0] == '2';
    QString sent = QString::fromStdString(facts.cddbSent);
    if (accepted)
      sent += QString::fromUtf8(test ? " に CDDB へテスト送信済み" : " に CDDB へ送信済み");
    else
      sent += QString::fromUtf8(test ? " に CDDB へテスト送信しましたが、受け付けられませんでした"
                                     : " に CDDB へ送信しましたが、受け付けられませんでした");
    if (!facts.cddbAnswer.empty()) sent += QStringLiteral(" (") + QString::fromStdString(facts.cddbAnswer) + u')';
    parts << sent;
  }
  return parts.join(QLatin1Char('\n'));
}

std::string Today() { return QDate::currentDate().toString(Qt::ISODate).toStdString(); }

}  // namespace RUNODiscSubmit
