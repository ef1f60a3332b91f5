#include "catalogue/crunocataloguefile.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <vector>

#include "catalogue/crunothreadheap.h"
#include "catalogue/crunothreads.h"
#include "io/crunoarchive.h"
#include "io/crunobytestream.h"
#include "io/crunoclassregistry.h"
#include "io/crunoreadfile.h"
#include "io/crunosafefile.h"

namespace {

using RUNOCatalogueFile::Tuning;
using RUNOCatalogueFile::TuningReport;

template <class T>
std::unique_ptr<CRUNOItem> Create() {
  return std::make_unique<T>();
}

std::unique_ptr<CRUNOArtist> LoadFrom(CRUNOByteSource& source) {
  RUNOCatalogueFile::RegisterClasses();
  auto root = std::make_unique<CRUNOArtist>(nullptr);
  root->SetName("CD");
  if (source.Remaining() == 0) return root;
  CRUNOArchive ar(source);
  root->Serialize(ar);
  return root;
}

unsigned ThreadsFor(const Tuning& tuning) {
  if (tuning.threads > 0) return tuning.threads;
  return RUNOWorkerThreads();
}

// ---- storing in parallel

// The root's two lists in stored order as one run of parts: part i below the count of
// child artists is child artist i, the others are the discs.
struct CRootParts {
  std::vector<const CRUNOArtist*> artists;
  std::vector<const CRUNODisc*> discs;
  std::size_t Size() const { return artists.size() + discs.size(); }
};

// Stores parts [first, last) as CRUNOArtist::Store stores the root's lists: each child
// artist one level deeper, the count of discs in front of the first disc.
void StoreParts(CRUNOArchive& ar, const CRootParts& parts, std::size_t first, std::size_t last) {
  const std::size_t artists = parts.artists.size();
  for (std::size_t i = first; i < last; ++i) {
    if (i < artists) {
      CRUNOArchive::DepthGuard guard(ar);
      ar.WriteObject(*parts.artists[i]);
    } else {
      if (i == artists) ar.WriteCount(parts.discs.size());
      ar.WriteObject(*parts.discs[i - artists]);
    }
  }
}

constexpr unsigned KindBit(std::int32_t kind) { return 1u << kind; }
constexpr unsigned kRecordKinds = KindBit(CRUNOArtist::kKind) | KindBit(CRUNODisc::kKind) | KindBit(CRUNOTrack::kKind);

// The kinds whose class record an archive has written.
unsigned ClassedKinds(const CRUNOArchive::State& state) {
  unsigned bits = 0;
  for (std::int32_t kind = 0; kind < CRUNOItem::KIND_LIMIT; ++kind)
    if (state.classIndex[kind] != 0) bits |= KindBit(kind);
  return bits;
}

// Weighs an artist's subtree for splitting the work, one for each artist and disc in it
// (only the artists are walked). The artist is at nesting `depth` (1 for a child of the
// root); false when the subtree nests deeper than a store accepts.
bool WeighArtist(const CRUNOArtist& artist, int depth, std::uint64_t& weight) {
  if (depth > CRUNOArchive::kMaxArtistDepth) return false;
  weight += 1 + artist.GetDiscCount();
  for (const CRUNOArtist* child : artist.SubArtists())
    if (!WeighArtist(*child, depth + 1, weight)) return false;
  return true;
}

bool DiscHolds(const CRUNODisc& disc, unsigned kinds) {
  return (kinds & KindBit(CRUNODisc::kKind)) || ((kinds & KindBit(CRUNOTrack::kKind)) && disc.GetTrackCount() > 0);
}

// Whether an artist's subtree holds an element of one of `kinds`.
bool ArtistHolds(const CRUNOArtist& artist, unsigned kinds) {
  if (kinds & KindBit(CRUNOArtist::kKind)) return true;
  for (const CRUNODisc* disc : artist.Discs())
    if (DiscHolds(*disc, kinds)) return true;
  for (const CRUNOArtist* child : artist.SubArtists())
    if (ArtistHolds(*child, kinds)) return true;
  return false;
}

bool PartHolds(const CRootParts& parts, std::size_t i, unsigned kinds) {
  if (i < parts.artists.size()) return ArtistHolds(*parts.artists[i], kinds);
  return DiscHolds(*parts.discs[i - parts.artists.size()], kinds);
}

// A run of consecutive parts.
struct CStoreGroup {
  std::size_t first;
  std::size_t last;
};

// A sink appending to a string that can change between groups.
class CAppendSink final : public CRUNOByteSink {
 public:
  void Write(const char* data, std::size_t size) override { m_pOut->append(data, size); }
  void SetTarget(std::string* out) { m_pOut = out; }

 private:
  std::string* m_pOut = nullptr;
};

// Stores groups of parts on worker threads into buffers of their own and writes the
// buffers to the sink in order on the calling thread. Every group starts from the same
// state: once each kind's class record is written, the bytes of an element no longer depend
// on its index, so only the count of indices taken matters, and that is summed up here. At
// most two buffers a worker and two more are filled ahead of the writing (enough that a
// slow group seldom holds up the others), and buffers are reused, so memory stays bounded
// whatever the catalogue's size. A group no worker has taken when its
// turn comes is stored by the calling thread itself.
class CStorePipeline final {
 public:
  CStorePipeline(const CRootParts& parts, const std::vector<CStoreGroup>& groups, const CRUNOArchive::State& state,
                 CRUNOByteSink& sink, unsigned threads)
      : m_parts(parts),
        m_groups(groups),
        m_state(state),
        m_sink(sink),
        m_nThreads(threads),
        m_slots(2 * static_cast<std::size_t>(threads) + 2) {}

  // Stores every group; returns the count of indices they took.
  std::uint64_t Run() {
    CRUNOThreads threads;
    // However Run is left, the workers stop taking groups and are joined before the
    // buffers go.
    struct CStopper {
      CStorePipeline& pipeline;
      CRUNOThreads& threads;
      ~CStopper() {
        {
          const std::lock_guard lock(pipeline.m_mutex);
          pipeline.m_bStop = true;
        }
        pipeline.m_claimable.notify_all();
        threads.Join();
      }
    } stopper{*this, threads};
    for (unsigned i = 0; i < m_nThreads; ++i)
      if (!threads.Start([this] { Work(); })) break;

    CAppendSink out;
    std::unique_ptr<CRUNOArchive> ar;
    std::uint64_t used = 0;
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
      Slot& slot = m_slots[g % m_slots.size()];
      bool mine = false;
      {
        std::unique_lock lock(m_mutex);
        if (m_nNext == g) {
          m_nNext = g + 1;
          mine = true;
        } else {
          m_ready.wait(lock, [&slot] { return slot.ready; });
        }
      }
      if (mine) {
        if (!ar) ar = std::make_unique<CRUNOArchive>(out);
        StoreGroup(g, *ar, out, slot);
      } else if (slot.error) {
        std::rethrow_exception(slot.error);
      }
      m_sink.Write(slot.bytes.data(), slot.bytes.size());
      used += slot.used;
      {
        const std::lock_guard lock(m_mutex);
        slot.ready = false;
        m_nWritten = g + 1;
      }
      m_claimable.notify_all();
    }
    return used;
  }

 private:
  struct Slot {
    std::string bytes;
    std::uint32_t used = 0;  // indices the group took
    bool ready = false;
    std::exception_ptr error;
  };

  void StoreGroup(std::size_t g, CRUNOArchive& ar, CAppendSink& out, Slot& slot) {
    slot.bytes.clear();
    out.SetTarget(&slot.bytes);
    ar.SetState(m_state);
    StoreParts(ar, m_parts, m_groups[g].first, m_groups[g].last);
    ar.Flush();
    slot.used = ar.GetState().counter - m_state.counter;
  }

  void Work() {
    CAppendSink out;
    std::unique_ptr<CRUNOArchive> ar;
    for (;;) {
      std::size_t g;
      {
        std::unique_lock lock(m_mutex);
        m_claimable.wait(
            lock, [this] { return m_bStop || m_nNext == m_groups.size() || m_nNext < m_nWritten + m_slots.size(); });
        if (m_bStop || m_nNext == m_groups.size()) return;
        g = m_nNext++;
      }
      Slot& slot = m_slots[g % m_slots.size()];
      bool failed = false;
      try {
        if (!ar) ar = std::make_unique<CRUNOArchive>(out);
        StoreGroup(g, *ar, out, slot);
      } catch (...) {
        slot.error = std::current_exception();
        failed = true;
      }
      {
        const std::lock_guard lock(m_mutex);
        slot.ready = true;
      }
      m_ready.notify_one();
      if (failed) return;
    }
  }

  const CRootParts& m_parts;
  const std::vector<CStoreGroup>& m_groups;
  const CRUNOArchive::State& m_state;
  CRUNOByteSink& m_sink;
  const unsigned m_nThreads;

  std::mutex m_mutex;
  std::condition_variable m_claimable;  // a group may be taken, or the workers are to stop
  std::condition_variable m_ready;      // a slot's group is stored
  std::size_t m_nNext = 0;              // the next group to be taken
  std::size_t m_nWritten = 0;           // groups written to the sink
  bool m_bStop = false;
  std::vector<Slot> m_slots;
};

// Stores the body of `root`, an artist at nesting `depth` (0 for the catalogue's root) whose
// tag is written, as root.Store(ar) does, in parallel where that pays.
void StoreLists(const CRUNOArtist& root, int depth, CRUNOArchive& ar, CRUNOByteSink& sink, const Tuning& tuning,
                TuningReport* report) {
  const unsigned threads = ThreadsFor(tuning);
  CRootParts parts;
  parts.artists.assign(root.SubArtists().begin(), root.SubArtists().end());
  parts.discs.assign(root.Discs().begin(), root.Discs().end());
  const std::size_t count = parts.Size();
  std::vector<std::uint64_t> weights(count, 1);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < parts.artists.size(); ++i) {
    weights[i] = 0;
    // Too deep a catalogue is refused by the sequential store, at the place it would be.
    if (!WeighArtist(*parts.artists[i], depth + 1, weights[i])) return root.Store(ar);
    total += weights[i];
  }
  total += parts.discs.size();
  if (threads < 2 || total < tuning.minRecords) return root.Store(ar);

  ar.WriteString(root.NameView());
  ar.WriteCount(parts.artists.size());
  // A kind's class record takes an index where the kind first occurs, and later elements
  // refer to it by that index. Up to the last part in which a kind still without its record
  // occurs, the parts are stored here, one after another; after that no class record is
  // written any more and every part can be stored on its own.
  std::size_t first = 0;
  for (;;) {
    const unsigned missing = kRecordKinds & ~ClassedKinds(ar.GetState());
    if (missing == 0) break;
    std::size_t holder = first;
    while (holder < count && !PartHolds(parts, holder, missing)) ++holder;
    if (holder == count) break;
    StoreParts(ar, parts, first, holder + 1);
    first = holder + 1;
  }

  std::vector<CStoreGroup> groups;
  std::uint64_t weight = 0;
  std::size_t begin = first;
  for (std::size_t i = first; i < count; ++i) {
    weight += weights[i];
    if (weight >= tuning.groupRecords || i + 1 == count) {
      groups.push_back({begin, i + 1});
      begin = i + 1;
      weight = 0;
    }
  }
  if (groups.size() < 2) {
    StoreParts(ar, parts, first, count);
  } else {
    ar.Flush();
    const CRUNOArchive::State state = ar.GetState();
    const std::uint64_t used = CStorePipeline(parts, groups, state, sink, threads).Run();
    // The indices the groups took count against the archive's limit as if taken here.
    ar.TakeIndices(used);
    if (report) report->groups = groups.size();
  }
  if (parts.discs.empty()) ar.WriteCount(0);
}

// Stores the root as root.Store(ar) does, in parallel where that pays. A root whose only
// record is one artist (as an XML import into an empty catalogue leaves it, all under the
// document's own root artist) has that artist's lists split instead, and so on down while an
// artist holds just one artist and no disc.
void StoreRoot(const CRUNOArtist& root, CRUNOArchive& ar, CRUNOByteSink& sink, const Tuning& tuning,
               TuningReport* report) {
  const CRUNOArtist* level = &root;
  int depth = 0;
  while (level->GetSubArtistCount() == 1 && level->GetDiscCount() == 0 && depth < CRUNOArchive::kMaxArtistDepth) {
    level = *level->SubArtists().begin();
    ++depth;
  }
  if (depth == 0) return StoreLists(root, 0, ar, sink, tuning, report);
  // The artists above the split level: each one's name and a count of one, then the next
  // one's tag, one level deeper, as their Store would write them.
  std::vector<std::unique_ptr<CRUNOArchive::DepthGuard>> guards;
  const CRUNOArtist* above = &root;
  for (int d = 0; d < depth; ++d) {
    ar.WriteString(above->NameView());
    ar.WriteCount(1);
    guards.push_back(std::make_unique<CRUNOArchive::DepthGuard>(ar));
    above = *above->SubArtists().begin();
    ar.WriteObjectHeader(*above);
  }
  StoreLists(*level, depth, ar, sink, tuning, report);
  // Their discs, none, below the artist each of them holds.
  for (int d = 0; d < depth; ++d) {
    guards.pop_back();
    ar.WriteCount(0);
  }
}

// ---- loading in parallel

// A run of the root's child artists or discs found by the skim, and what loading it made.
struct CLoadGroup {
  CRUNOArtist* pParent = nullptr;  // the artist whose list the run is of
  bool discs = false;
  std::size_t count = 0;
  std::uint64_t begin = 0;  // the stretch of the file, [begin, end)
  std::uint64_t end = 0;
  CRUNOArchive::State state;     // the numbering at `begin`
  std::uint32_t endCounter = 0;  // and the next index at `end`
  std::vector<std::unique_ptr<CRUNOArtist>> artists;
  std::vector<std::unique_ptr<CRUNODisc>> discList;
  std::vector<std::pair<std::uint64_t, CRUNODisc*>> seen;  // its discs with their keys' hashes, when asked for
};

// The group's discs, those of its artists at any depth too, with their keys' hashes.
void ListDiscs(CLoadGroup& group) {
  const auto add = [&](CRUNODisc& disc) {
    group.seen.emplace_back(
        RUNOCatalogueFile::DiscKeyHash(disc.TextView(CRUNODisc::kMediaId), disc.TextView(CRUNODisc::kToc)), &disc);
  };
  std::vector<CRUNOArtist*> open;
  for (auto& artist : group.artists) open.push_back(artist.get());
  while (!open.empty()) {
    CRUNOArtist* artist = open.back();
    open.pop_back();
    for (CRUNODisc* disc : artist->Discs()) add(*disc);
    for (CRUNOArtist* child : artist->SubArtists()) open.push_back(child);
  }
  for (auto& disc : group.discList) add(*disc);
}

// Loads groups on worker threads as the skim hands them over. Any failure of a group, a
// group that does not end where the skim said, stops the workers: the caller then reads the
// file sequentially, which gives the failure its usual form.
class CLoadPipeline final {
 public:
  CLoadPipeline(int fd, const std::string& path, unsigned workers, bool listDiscs)
      : m_fd(fd), m_strPath(path), m_nWorkers(workers), m_bListDiscs(listDiscs) {}
  CLoadPipeline(const CLoadPipeline&) = delete;
  CLoadPipeline& operator=(const CLoadPipeline&) = delete;
  ~CLoadPipeline() { Stop(); }

  void Add(std::unique_ptr<CLoadGroup> group) {
    {
      const std::lock_guard lock(m_mutex);
      m_groups.push_back(std::move(group));
    }
    if (m_threads.Count() < m_nWorkers && !m_bNoThreads) m_bNoThreads = !m_threads.Start([this] { Work(); });
    m_work.notify_one();
  }

  // Once the skim is done: the calling thread loads the groups no worker has taken, then
  // waits for the others. False when any group failed.
  bool Finish() {
    while (CLoadGroup* group = Take()) Run(*group);
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_nFinished == m_nNext; });
    return !m_bFailed;
  }

  std::deque<std::unique_ptr<CLoadGroup>>& Groups() { return m_groups; }

 private:
  void Stop() {
    {
      const std::lock_guard lock(m_mutex);
      m_bStop = true;
    }
    m_work.notify_all();
    m_threads.Join();
  }

  CLoadGroup* Take() {
    const std::lock_guard lock(m_mutex);
    if (m_bFailed || m_nNext == m_groups.size()) return nullptr;
    return m_groups[m_nNext++].get();
  }

  void Work() {
    for (;;) {
      CLoadGroup* group;
      {
        std::unique_lock lock(m_mutex);
        m_work.wait(lock, [this] { return m_bStop || m_bFailed || m_nNext < m_groups.size(); });
        if (m_bStop || m_bFailed) return;
        group = m_groups[m_nNext++].get();
      }
      Run(*group);
    }
  }

  void Run(CLoadGroup& group) {
    bool ok = true;
    try {
      // The records take about two and a half times the bytes they are read from; the heap
      // grows by more, so that it grows once.
      RUNOGrowThreadHeap(static_cast<std::size_t>(group.end - group.begin) * 4);
      Load(group);
    } catch (...) {
      ok = false;
    }
    {
      const std::lock_guard lock(m_mutex);
      ++m_nFinished;
      if (!ok) m_bFailed = true;
    }
    m_done.notify_all();
    if (!ok) m_work.notify_all();
  }

  // Loads the group's records as CRUNOArtist::Serialize loads the root's lists.
  void Load(CLoadGroup& group) {
    CRUNOFileRangeSource source(m_fd, m_strPath, group.begin, group.end - group.begin);
    CRUNOArchive ar(source);
    ar.SetState(group.state);
    if (group.discs) {
      group.discList.reserve(group.count);
      for (std::size_t i = 0; i < group.count; ++i) group.discList.push_back(ar.ReadObjectAs<CRUNODisc>());
    } else {
      group.artists.reserve(group.count);
      for (std::size_t i = 0; i < group.count; ++i) {
        CRUNOArchive::DepthGuard guard(ar);
        group.artists.push_back(ar.ReadObjectAs<CRUNOArtist>());
      }
    }
    if (ar.Available() != 0 || ar.GetState().counter != group.endCounter)
      throw CRUNOFormatError("a group of records does not end where the next begins");
    if (m_bListDiscs) ListDiscs(group);
  }

  const int m_fd;
  const std::string& m_strPath;
  const unsigned m_nWorkers;
  const bool m_bListDiscs;
  std::mutex m_mutex;
  std::condition_variable m_work;
  std::condition_variable m_done;
  std::deque<std::unique_ptr<CLoadGroup>> m_groups;
  std::size_t m_nNext = 0;      // groups taken
  std::size_t m_nFinished = 0;  // groups loaded or failed
  bool m_bFailed = false;
  bool m_bStop = false;
  bool m_bNoThreads = false;
  CRUNOThreads m_threads;  // last: joined before the groups go
};

// Skims one of the root's lists (`discs` or child artists), handing groups of about
// `groupBytes` to the pipeline.
void SkimList(CRUNOArchive& skim, std::uint64_t size, CRUNOArtist& parent, bool discs, std::size_t groupBytes,
              CLoadPipeline& pipeline, std::size_t count) {
  std::unique_ptr<CLoadGroup> group;
  for (std::size_t i = 0; i < count; ++i) {
    if (!group) {
      group = std::make_unique<CLoadGroup>();
      group->pParent = &parent;
      group->discs = discs;
      group->begin = size - skim.Available();
      group->state = skim.GetState();
    }
    if (discs) {
      skim.ReadTag(CRUNODisc::kKind);
      CRUNODisc::Skip(skim);
    } else {
      CRUNOArchive::DepthGuard guard(skim);
      skim.ReadTag(CRUNOArtist::kKind);
      CRUNOArtist::Skip(skim);
    }
    ++group->count;
    const std::uint64_t at = size - skim.Available();
    if (at - group->begin >= groupBytes || i + 1 == count) {
      group->end = at;
      group->endCounter = skim.GetState().counter;
      pipeline.Add(std::move(group));
    }
  }
}

// Reads the file in parallel; nullptr when anything was not as expected (the caller then
// reads it sequentially).
std::unique_ptr<CRUNOArtist> ReadParallel(const CRUNOReadFile& file, const std::string& path, const Tuning& tuning,
                                          TuningReport* report, RUNOCatalogueFile::LoadedDiscs* discs) {
  try {
    const std::uint64_t size = file.Size();
    CLoadPipeline pipeline(file.Descriptor(), path, ThreadsFor(tuning) - 1, discs != nullptr);
    CRUNOFileRangeSource source(file.Descriptor(), path, 0, size);
    CRUNOArchive skim(source);
    auto root = std::make_unique<CRUNOArtist>(nullptr);
    root->SetName(skim.ReadString());
    // A root holding one artist (an imported catalogue's, all under the document's root
    // artist) has that artist's lists split instead, and so on down while an artist holds
    // one artist: the artists above are read here, their discs after the lists below.
    std::vector<CRUNOArtist*> above;
    std::vector<std::unique_ptr<CRUNOArchive::DepthGuard>> guards;
    CRUNOArtist* level = root.get();
    std::size_t artists = skim.ReadCount();
    while (artists == 1 && guards.size() < static_cast<std::size_t>(CRUNOArchive::kMaxArtistDepth)) {
      guards.push_back(std::make_unique<CRUNOArchive::DepthGuard>(skim));
      skim.ReadTag(CRUNOArtist::kKind);
      // Made as the sequential load makes it (through its class's factory, with no parent).
      auto child = std::make_unique<CRUNOArtist>(nullptr);
      child->SetName(skim.ReadString());
      above.push_back(level);
      level = child.get();
      above.back()->AddSubArtist(std::move(child));
      artists = skim.ReadCount();
    }
    SkimList(skim, size, *level, false, tuning.groupBytes, pipeline, artists);
    SkimList(skim, size, *level, true, tuning.groupBytes, pipeline, skim.ReadCount());
    while (!above.empty()) {
      guards.pop_back();
      SkimList(skim, size, *above.back(), true, tuning.groupBytes, pipeline, skim.ReadCount());
      above.pop_back();
    }
    // The skim reads past records as this module's own classes lay them out; a file naming
    // any other class is left to the sequential load.
    for (const auto& [index, type] : skim.GetState().classes) {
      const bool own = (type->kind == CRUNOArtist::kKind && type->create == &Create<CRUNOArtist>) ||
                       (type->kind == CRUNODisc::kKind && type->create == &Create<CRUNODisc>) ||
                       (type->kind == CRUNOTrack::kKind && type->create == &Create<CRUNOTrack>);
      if (!own) return nullptr;
    }
    if (!pipeline.Finish()) return nullptr;
    for (auto& group : pipeline.Groups()) {
      for (auto& artist : group->artists) group->pParent->AddSubArtist(std::move(artist));
      for (auto& disc : group->discList) group->pParent->AddDisc(std::move(disc));
    }
    if (discs) {
      std::size_t count = 0;
      for (const auto& group : pipeline.Groups()) count += group->seen.size();
      discs->discs.clear();
      discs->discs.reserve(count);
      for (const auto& group : pipeline.Groups())
        discs->discs.insert(discs->discs.end(), group->seen.begin(), group->seen.end());
      discs->complete = true;
    }
    if (report) report->groups = pipeline.Groups().size();
    return root;
  } catch (...) {
    return nullptr;
  }
}

std::unique_ptr<CRUNOArtist> ReadOpen(const CRUNOReadFile& file, const std::string& path, const Tuning& tuning,
                                      TuningReport* report, RUNOCatalogueFile::LoadedDiscs* discs = nullptr) {
  if (discs) *discs = {};
  if (ThreadsFor(tuning) >= 2 && file.Size() > 0 && file.Size() >= tuning.minBytes) {
    if (auto root = ReadParallel(file, path, tuning, report, discs)) return root;
    if (discs) *discs = {};
    if (report) *report = TuningReport{0, true};
  }
  // The skim read with pread, so the file is still at its first byte.
  CRUNOFileSource source(file.Descriptor(), path, file.Size());
  return LoadFrom(source);
}

}  // namespace

namespace RUNOCatalogueFile {

namespace {
std::unique_ptr<CRUNOArtist> ReadStamped(const std::string& path, CRUNOFileStamp& stamp, LoadedDiscs* discs);
}  // namespace

void RegisterClasses() {
  // Registered on first use from the reading functions rather than by a static object:
  // a static library's object file that nothing refers to would never be linked in.
  static std::once_flag once;
  std::call_once(once, [] {
    CRUNOClassRegistry::Register({CRUNOArtist::kClassName, CRUNOArtist::kKind, &Create<CRUNOArtist>});
    CRUNOClassRegistry::Register({CRUNODisc::kClassName, CRUNODisc::kKind, &Create<CRUNODisc>});
    CRUNOClassRegistry::Register({CRUNOTrack::kClassName, CRUNOTrack::kKind, &Create<CRUNOTrack>});
  });
}

std::unique_ptr<CRUNOArtist> Read(const std::string& path) { return Read(path, Tuning{}); }

std::unique_ptr<CRUNOArtist> Read(const std::string& path, const Tuning& tuning, TuningReport* report,
                                  LoadedDiscs* discs) {
  RegisterClasses();
  CRUNOReadFile file(path);
  return ReadOpen(file, path, tuning, report, discs);
}

std::unique_ptr<CRUNOArtist> Read(const std::string& path, CRUNOFileStamp& stamp) {
  return ReadStamped(path, stamp, nullptr);
}

std::uint64_t DiscKeyHash(std::string_view mediaId, std::string_view toc) {
  const std::uint64_t a = std::hash<std::string_view>()(mediaId);
  const std::uint64_t b = std::hash<std::string_view>()(toc);
  return a ^ (b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
}

std::unique_ptr<CRUNOArtist> Read(const std::string& path, CRUNOFileStamp& stamp, LoadedDiscs& discs) {
  return ReadStamped(path, stamp, &discs);
}

namespace {
std::unique_ptr<CRUNOArtist> ReadStamped(const std::string& path, CRUNOFileStamp& stamp, LoadedDiscs* discs) {
  RegisterClasses();
  CRUNOReadFile file(path);
  // The stamp is hashed beside the parse, which reads the same bytes; a failed parse waits
  // for it (the future's end) before the file closes.
  std::future<CRUNOFileStamp> stamping =
      std::async(std::launch::async, [&] { return RUNOStampOfFile(file.Descriptor(), path, file.Size()); });
  auto root = ReadOpen(file, path, Tuning{}, nullptr, discs);
  stamp = stamping.get();
  return root;
}
}  // namespace

void Write(const CRUNOArtist& root, const std::string& path) { Write(root, path, Tuning{}); }

void Write(const CRUNOArtist& root, const std::string& path, const Tuning& tuning, TuningReport* report) {
  CRUNOSafeFile file(path);
  CRUNOFileSink sink(file.Descriptor(), path);
  StoreTo(root, sink, tuning, report);
  file.Commit();
}

void Write(const CRUNOArtist& root, const std::string& path,
           const std::function<void(const CRUNOFileStamp&)>& beforeCommit) {
  CRUNOSafeFile file(path);
  CRUNOFileSink sink(file.Descriptor(), path);
  CRUNOStampingSink stamping(sink);
  StoreTo(root, stamping);
  file.Flush();
  beforeCommit(stamping.Finish());
  file.Commit();
}

std::unique_ptr<CRUNOArtist> Load(std::string_view bytes) {
  CRUNOMemorySource source(bytes);
  return LoadFrom(source);
}

std::string Store(const CRUNOArtist& root) { return Store(root, Tuning{}); }

std::string Store(const CRUNOArtist& root, const Tuning& tuning, TuningReport* report) {
  CRUNOStringSink sink;
  StoreTo(root, sink, tuning, report);
  return sink.Data();
}

void StoreTo(const CRUNOArtist& root, CRUNOByteSink& sink, const Tuning& tuning, TuningReport* report) {
  CRUNOArchive ar(sink);
  StoreRoot(root, ar, sink, tuning, report);
  ar.Flush();
}

std::string FileErrorText(CRUNOFileError::Cause cause, const std::string& path) {
  const char* text = "%1 へのｱｸｾｽ中に不明なｴﾗｰが発生しました。";
  switch (cause) {
    case CRUNOFileError::none:
      text = "ｴﾗｰはありませんでした。";
      break;
    case CRUNOFileError::generic:
      break;
    case CRUNOFileError::fileNotFound:
      text = "%1 が見つかりませんでした。";
      break;
    case CRUNOFileError::badPath:
      text = "%1 には無効なﾊﾟｽが含まれています。";
      break;
    case CRUNOFileError::tooManyOpenFiles:
      text = "開いているﾌｧｲﾙが多すぎるため、%1 を開けませんでした。";
      break;
    case CRUNOFileError::accessDenied:
      text = "%1 へのｱｸｾｽは拒否されました。";
      break;
    case CRUNOFileError::invalidFile:
      text = "%1 へ無効なﾌｧｲﾙ ﾊﾝﾄﾞﾙが関連付けられていました。";
      break;
    case CRUNOFileError::removeCurrentDir:
      text = "現在のﾃﾞｨﾚｸﾄﾘ %1 は削除できませんでした。";
      break;
    case CRUNOFileError::directoryFull:
      text = "%1 を作成できませんでした。そのﾃﾞｨﾚｸﾄﾘはいっぱいです。";
      break;
    case CRUNOFileError::badSeek:
      text = "%1 のｼｰｸに失敗しました。";
      break;
    case CRUNOFileError::hardIO:
      text = "%1 へのｱｸｾｽ中にﾊｰﾄﾞｳｪｱ I/O ｴﾗｰが報告されました。";
      break;
    case CRUNOFileError::sharingViolation:
      text = "%1 へのｱｸｾｽ中に共有違反が発生しました。";
      break;
    case CRUNOFileError::lockViolation:
      text = "%1 へのｱｸｾｽ中にﾛｯｸ違反が発生しました。";
      break;
    case CRUNOFileError::diskFull:
      text = "%1 へのｱｸｾｽ中にﾃﾞｨｽｸがいっぱいになりました。";
      break;
    case CRUNOFileError::endOfFile:
      text = "%1 の末尾以降にｱｸｾｽしようとしました。";
      break;
  }
  std::string out = text;
  const std::size_t at = out.find("%1");
  if (at != std::string::npos) out.replace(at, 2, path);
  return out;
}

}  // namespace RUNOCatalogueFile
