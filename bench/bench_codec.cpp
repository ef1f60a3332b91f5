// Text conversion between code page 932 and UTF-8 on the texts of a generated catalogue
// (about half Japanese): every artist name, disc text and track title, one after another.
// Prints MB of input per second for each direction.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "catalogue/crunoartist.h"
#include "io/crunocodec.h"
#include "support/generatecatalogue.h"

namespace {

// Recursion flattens a generated catalogue into one string of code page 932 bytes, and a single
// conversion of that string gives the UTF-8 input, so both benchmarks work on the same text. Each
// input is a local static built on first use, while the arguments of Run are evaluated, and so
// stays off the clock. Run then times the conversion it is handed and takes its rates from the
// input's size, not the output's.
void Gather(const CRUNOArtist& artist, std::string& out) {
  out += artist.NameView();
  for (const CRUNOArtist* child : artist.SubArtists()) Gather(*child, out);
  for (const CRUNODisc* disc : artist.Discs()) {
    for (int field = 0; field < CRUNODisc::kFieldCount; ++field)
      out += disc->TextView(static_cast<CRUNODisc::Field>(field));
    for (std::size_t i = 0; i < disc->GetTrackCount(); ++i) out += disc->GetTrackAt(i)->TitleView();
  }
}

const std::string& Cp932Text() {
  static const std::string text = [] {
    const std::unique_ptr<CRUNOArtist> root = GenerateCatalogue(200, 10000, 120000, 11);
    std::string out;
    Gather(*root, out);
    return out;
  }();
  return text;
}

const std::string& Utf8Text() {
  static const std::string text = RUNOCodec::Cp932ToUtf8(Cp932Text());
  return text;
}

template <class Fn>
void Run(benchmark::State& state, const std::string& input, Fn convert) {
  std::size_t out = 0;
  for (auto _ : state) {
    const std::string result = convert(input);
    out = result.size();
    // Makes the result count as used, so the optimiser cannot drop the work of filling it.
    benchmark::DoNotOptimize(result.data());
  }
  const double mb = static_cast<double>(input.size()) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
  state.counters["input_MB"] = mb;
  state.counters["output_MB"] = static_cast<double>(out) / 1e6;
  // kIsRate divides the total by the measured time: 4 MB converted 10 times in 2 seconds gives 20
  // MB per second.
  state.counters["MB_per_s"] =
      benchmark::Counter(mb * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Utf8ToCp932(benchmark::State& state) {
  Run(state, Utf8Text(), [](const std::string& in) { return RUNOCodec::Utf8ToCp932(in); });
}
BENCHMARK(BM_Utf8ToCp932)->Unit(benchmark::kMillisecond);

void BM_Cp932ToUtf8(benchmark::State& state) {
  Run(state, Cp932Text(), [](const std::string& in) { return RUNOCodec::Cp932ToUtf8(in); });
}
BENCHMARK(BM_Cp932ToUtf8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
