/*
 * Moves record texts between UTF-8 and the stored code page 932 bytes, keeping the UTF-8 original
 * whenever the conversion loses something. Setters convert through Stored and keep the original
 * only if it was inexact; getters fetch that original and let Applies convert it again, so an
 * outdated one is ignored rather than shown. Discs and tracks share the templates and a packed set
 * read by Walk and rebuilt by With, while an artist holds its one exact name unpacked. Prune
 * applies the same test to a whole subtree and removes what fails it.
 */
#include "catalogue/crunoexact.h"

#include <atomic>

#include "catalogue/crunoartist.h"
#include "catalogue/crunoreadings.h"
#include "io/crunocodec.h"

namespace RUNOExactSeen {

namespace {
// Goes from false to true and is not set back here. Relaxed ordering is enough because the flag
// publishes no other data.
std::atomic<bool> g_bSeen{false};
}  // namespace

void Note() { g_bSeen.store(true, std::memory_order_relaxed); }
bool Any() { return g_bSeen.load(std::memory_order_relaxed); }

}  // namespace RUNOExactSeen

namespace RUNOExact {

namespace {

// Calls `f(field, text)` for each entry of a packed set; stops early when f returns false.
template <typename F>
void Walk(std::string_view packed, F f) {
  // A lone trailing byte cannot hold a tag and a text, so it ends the walk. Example: 01 'A' 00 02
  // 'B' 00 gives f(0, "A"), drops three bytes, then gives f(1, "B").
  while (packed.size() >= 2) {
    const int field = static_cast<unsigned char>(packed[0]) - 1;
    // The search starts after the tag byte, so a tag of zero is not taken for the terminator.
    const std::size_t end = packed.find('\0', 1);
    // A last entry without its NUL still counts, its text running to the end of the set.
    const std::string_view text = packed.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
    if (!f(field, text)) return;
    if (end == std::string_view::npos) return;
    packed.remove_prefix(end + 1);
  }
}

template <typename Record, typename Field>
std::string TextOf(const Record& record, Field field) {
  const std::string_view stored = record.TextView(field);
  const std::string_view exact = Find(record.ExactView(), field);
  if (!exact.empty() && Applies(stored, exact)) return std::string(exact);
  return RUNOCodec::Cp932ToUtf8(stored);
}

template <typename Record, typename Field>
void SetTextOf(Record& record, Field field, std::string_view utf8) {
  bool exact = true;
  const std::string stored = Stored(utf8, &exact);
  record.SetText(field, stored);
  // A text with a NUL inside is kept only in its stored form: the NUL would end the packed entry
  // early and the rest would be read as another entry.
  const std::string_view keep = exact || utf8.find('\0') != std::string_view::npos ? std::string_view() : utf8;
  // SetExact is skipped when there is neither a new exact text to keep nor an old one to remove.
  if (!keep.empty() || !Find(record.ExactView(), field).empty()) record.SetExact(With(record.ExactView(), field, keep));
}

// Tests the same condition as TextOf but answers with the other form, so a non-empty result means
// that TextOf returns the exact text.
template <typename Record, typename Field>
std::string StoredIfInexactOf(const Record& record, Field field) {
  const std::string_view stored = record.TextView(field);
  const std::string_view exact = Find(record.ExactView(), field);
  if (exact.empty() || !Applies(stored, exact)) return {};
  return RUNOCodec::Cp932ToUtf8(stored);
}

// Keeps the entries of a packed set that still apply to the record's stored texts.
template <typename Record>
std::size_t PruneRecord(Record& record, int fieldCount) {
  const std::string_view packed = record.ExactView();
  if (packed.empty()) return 0;
  std::string kept;
  std::size_t count = 0;
  Walk(packed, [&](int field, std::string_view text) {
    // The readings kept in the same set are no exact texts: they stay as they are.
    if (RUNOReadings::IsReadingTag(static_cast<unsigned char>(field + 1))) {
      kept.push_back(static_cast<char>(field + 1));
      kept.append(text);
      kept.push_back('\0');
      return true;
    }
    // The range test comes before the cast to Field. When a field occurs twice, the first entry
    // that applies wins and later ones are dropped.
    if (field >= 0 && field < fieldCount && !text.empty() &&
        Applies(record.TextView(static_cast<typename Record::Field>(field)), text) && Find(kept, field).empty()) {
      kept.push_back(static_cast<char>(field + 1));
      kept.append(text);
      kept.push_back('\0');
      ++count;
    }
    return true;
  });
  // Surviving entries are copied unchanged and in order, so an equal size means nothing was
  // dropped and the record need not be written.
  if (kept.size() != packed.size()) record.SetExact(kept);
  return count;
}

}  // namespace

// The result points into `packed` and is valid only as long as those bytes are.
std::string_view Find(std::string_view packed, int field) {
  std::string_view found;
  Walk(packed, [&](int f, std::string_view text) {
    if (f != field) return true;
    found = text;
    return false;
  });
  return found;
}

// Entries of other fields, readings included, are copied as they are; the new one goes last.
// `utf8` must hold no NUL, which SetTextOf ensures.
std::string With(std::string_view packed, int field, std::string_view utf8) {
  std::string out;
  Walk(packed, [&](int f, std::string_view text) {
    if (f != field) {
      out.push_back(static_cast<char>(f + 1));
      out.append(text);
      out.push_back('\0');
    }
    return true;
  });
  if (!utf8.empty()) {
    out.push_back(static_cast<char>(field + 1));
    out.append(utf8);
    out.push_back('\0');
  }
  return out;
}

bool Applies(std::string_view stored, std::string_view exact) {
  if (exact.empty() || !RUNOCodec::IsValidUtf8(exact)) return false;
  // Asked for every exact text of every record a walk meets: the stored form is made in a
  // buffer of the thread's that is kept, so the question costs no allocation.
  thread_local std::string form;
  bool inexact = false;
  RUNOCodec::Utf8ToCp932Into(exact, form, nullptr, &inexact);
  // Both conditions matter: for exact "Björk", stored "Bjork" applies and "Bjorn" does not, while
  // an exact text that converts without loss never applies.
  return inexact && form == stored;
}

std::string Stored(std::string_view utf8, bool* exact) {
  bool inexact = false;
  std::string out;
  RUNOCodec::Utf8ToCp932Into(utf8, out, nullptr, &inexact);
  if (exact) *exact = !inexact;
  return out;
}

std::string Text(const CRUNODisc& disc, CRUNODisc::Field field) { return TextOf(disc, field); }
std::string Text(const CRUNOTrack& track, CRUNOTrack::Field field) { return TextOf(track, field); }

std::string Name(const CRUNOArtist& artist) {
  const std::string& exact = artist.ExactNameView();
  if (!exact.empty() && Applies(artist.NameView(), exact)) return exact;
  return RUNOCodec::Cp932ToUtf8(artist.NameView());
}

void SetText(CRUNODisc& disc, CRUNODisc::Field field, std::string_view utf8) { SetTextOf(disc, field, utf8); }
void SetText(CRUNOTrack& track, CRUNOTrack::Field field, std::string_view utf8) { SetTextOf(track, field, utf8); }

void SetName(CRUNOArtist& artist, std::string_view utf8) {
  bool exact = true;
  artist.SetName(Stored(utf8, &exact));
  // Set on every call, so a name that converts exactly also clears the exact name left by an
  // earlier one.
  artist.SetExactName(exact || utf8.find('\0') != std::string_view::npos ? std::string() : std::string(utf8));
}

std::string StoredIfInexact(const CRUNODisc& disc, CRUNODisc::Field field) { return StoredIfInexactOf(disc, field); }
std::string StoredIfInexact(const CRUNOTrack& track, CRUNOTrack::Field field) {
  return StoredIfInexactOf(track, field);
}
std::string StoredIfInexact(const CRUNOArtist& artist) {
  const std::string& exact = artist.ExactNameView();
  if (exact.empty() || !Applies(artist.NameView(), exact)) return {};
  return RUNOCodec::Cp932ToUtf8(artist.NameView());
}

// The count covers artist names, disc fields and track fields; readings are kept but not counted.
std::size_t Prune(CRUNOArtist& root) {
  std::size_t count = 0;
  if (!root.ExactNameView().empty()) {
    if (Applies(root.NameView(), root.ExactNameView()))
      ++count;
    else
      root.SetExactName({});
  }
  for (CRUNOArtist* child : root.SubArtists()) count += Prune(*child);
  for (CRUNODisc* disc : root.Discs()) {
    count += PruneRecord(*disc, CRUNODisc::kFieldCount);
    for (std::size_t i = 0; i < disc->GetTrackCount(); ++i)
      count += PruneRecord(*const_cast<CRUNOTrack*>(disc->GetTrackAt(i)), CRUNOTrack::kFieldCount);
  }
  return count;
}

}  // namespace RUNOExact
