// XML export and import of a large catalogue: 2,000 artists, 100,000 discs, 1,200,000
// tracks. Prints the speed in MB of XML per second and the peak memory each operation
// needs beyond what it started with (and, for the import, beyond the catalogue it builds).
// BM_WriteXml is the export's own speed, the document written to a sink that only counts
// the bytes; BM_ExportXml adds the file, whose safe save waits for the disk at the end.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "catalogue/crunoartist.h"
#include "catalogue/crunoxml.h"
#include "io/crunobytestream.h"
#include "support/generatecatalogue.h"

namespace {

CRUNOArtist& Catalogue() {
  static std::unique_ptr<CRUNOArtist> root = GenerateCatalogue(2000, 100000, 1200000, 20240501u);
  return *root;
}

std::string XmlPath() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/runo_bench_xml_" + std::to_string(::getpid()) + ".xml";
  }();
  return path;
}

double FileMB(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1e6 : 0.0;
}

// Resident and peak resident memory of the process in MB; ResetPeak starts a new peak.
double StatusMB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.compare(0, prefix.size(), prefix) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;
  return 0.0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Counts what it is given and keeps nothing.
class CCountingSink final : public CRUNOByteSink {
 public:
  void Write(const char*, std::size_t size) override { m_nBytes += size; }
  std::size_t m_nBytes = 0;
};

void BM_WriteXml(benchmark::State& state) {
  CRUNOArtist& root = Catalogue();
  std::size_t bytes = 0;
  for (auto _ : state) {
    CCountingSink sink;
    RUNOXml::WriteArtist(root, sink);
    bytes = sink.m_nBytes;
  }
  const double mb = static_cast<double>(bytes) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.counters["xml_MB"] = mb;
  state.counters["MB_per_s"] =
      benchmark::Counter(mb * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteXml)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ExportXml(benchmark::State& state) {
  CRUNOArtist& root = Catalogue();
  double peakExtra = 0;
  for (auto _ : state) {
    ResetPeak();
    const double before = StatusMB("VmRSS");
    RUNOXml::ExportArtist(root, XmlPath());
    peakExtra = std::max(peakExtra, StatusMB("VmHWM") - before);
  }
  const double mb = FileMB(XmlPath());
  state.SetBytesProcessed(static_cast<int64_t>(static_cast<double>(state.iterations()) * mb * 1e6));
  state.counters["xml_MB"] = mb;
  state.counters["MB_per_s"] =
      benchmark::Counter(mb * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_extra_MB"] = peakExtra;
}
BENCHMARK(BM_ExportXml)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The argument is the import's number of pieces: 0 as many as it chooses (one per
// processor, at most 8), 1 the whole document on one thread.
void BM_ImportXml(benchmark::State& state) {
  if (FileMB(XmlPath()) == 0) RUNOXml::ExportArtist(Catalogue(), XmlPath());
  RUNOXml::ImportSplit split;
  split.pieces = static_cast<std::size_t>(state.range(0));
  double peakExtra = 0, catalogue = 0;
  for (auto _ : state) {
    auto target = std::make_unique<CRUNOArtist>();
    ResetPeak();
    const double before = StatusMB("VmRSS");
    RUNOXml::Import(*target, XmlPath(), nullptr, split);
    state.PauseTiming();
    const double kept = StatusMB("VmRSS") - before;
    const double peak = StatusMB("VmHWM") - before;
    catalogue = std::max(catalogue, kept);
    peakExtra = std::max(peakExtra, peak - kept);
    if (target->GetSubArtistCount() != 1) state.SkipWithError("the import added nothing");
    target.reset();
    state.ResumeTiming();
  }
  const double mb = FileMB(XmlPath());
  state.SetBytesProcessed(static_cast<int64_t>(static_cast<double>(state.iterations()) * mb * 1e6));
  state.counters["xml_MB"] = mb;
  state.counters["MB_per_s"] =
      benchmark::Counter(mb * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["catalogue_MB"] = catalogue;
  state.counters["peak_beyond_catalogue_MB"] = peakExtra;
}
BENCHMARK(BM_ImportXml)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A file of an open comment followed by nothing but dashes, of the given size in KB: every
// "--" in it is a parser error, and the import must end at the first one.
void BM_ImportDashedComment(benchmark::State& state) {
  const std::string xml = "<ARTIST><!--" + std::string(static_cast<std::size_t>(state.range(0)) * 1024, '-');
  for (auto _ : state) {
    CRUNOArtist target;
    bool failed = false;
    try {
      RUNOXml::ImportBytes(target, xml);
    } catch (const CRUNOXmlError&) {
      failed = true;
    }
    if (!failed) state.SkipWithError("the file was read");
  }
}
BENCHMARK(BM_ImportDashedComment)->Arg(200)->Arg(400)->Arg(10240)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Catalogue();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(XmlPath().c_str());
  return 0;
}
