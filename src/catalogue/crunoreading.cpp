#include "catalogue/crunoreading.h"

#include <iconv.h>
#include <mecab.h>
// KAKASI's header declares C functions without saying so.
extern "C" {
#include <libkakasi.h>
}
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include "catalogue/crunounicode.h"
#include "io/crunocodec.h"
#include "io/crunoerrors.h"

#ifndef RUNO_MECAB_DICTIONARY
#define RUNO_MECAB_DICTIONARY "/var/lib/mecab/dic/ipadic-utf8"
#endif
#ifndef RUNO_UNIDIC_DICTIONARY
#define RUNO_UNIDIC_DICTIONARY "/var/lib/mecab/dic/unidic"
#endif

namespace {

using RUNOUnicode::AppendUtf8;
using RUNOUnicode::IsKana;
using RUNOUnicode::IsKanji;

// Calls `each(codePoint, bytes)` for every character of `utf8`; a byte that starts no
// character is passed on by itself as U+FFFD.
template <typename Each>
void ForEachCharacter(std::string_view utf8, Each each) {
  while (!utf8.empty()) {
    std::uint32_t cp = 0;
    std::size_t length = RUNOCodec::DecodeUtf8(utf8, cp);
    if (length == 0) {
      cp = 0xFFFD;
      length = 1;
    }
    each(cp, utf8.substr(0, length));
    utf8.remove_prefix(length);
  }
}

// The fields of a MeCab feature text ("名詞,固有名詞,人名,姓,*,*,宇多田,ウタダ,ウタダ"), in CSV: a
// field in double quotes may hold commas (UniDic's "B1S6SjShS,B1S6S8SjShS"); it is given
// without its quotes.
std::string_view FeatureField(std::string_view feature, std::size_t index) {
  for (std::size_t i = 0;; ++i) {
    std::size_t end = 0;
    std::string_view field;
    if (!feature.empty() && feature.front() == '"') {
      const std::size_t close = feature.find('"', 1);
      if (close == std::string_view::npos) return {};
      field = feature.substr(1, close - 1);
      end = feature.find(',', close);
    } else {
      end = feature.find(',');
      field = feature.substr(0, end);
    }
    if (i == index) return field;
    if (end == std::string_view::npos) return {};
    feature.remove_prefix(end + 1);
  }
}

bool HoldsKanji(std::string_view utf8) {
  bool kanji = false;
  ForEachCharacter(utf8, [&](std::uint32_t cp, std::string_view) { kanji = kanji || IsKanji(cp); });
  return kanji;
}

bool EqualsNoCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

namespace RUNOReading {

std::string Normalized(std::string_view utf8) {
  const std::u16string text = RUNOUnicode::ToUtf16(utf8);
  UErrorCode error = U_ZERO_ERROR;
  const UNormalizer2* nfkc = unorm2_getNFKCInstance(&error);
  std::u16string normal(text.size() + 16, u'\0');
  std::int32_t length = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    error = U_ZERO_ERROR;
    length =
        unorm2_normalize(nfkc, reinterpret_cast<const UChar*>(text.data()), static_cast<std::int32_t>(text.size()),
                         reinterpret_cast<UChar*>(normal.data()), static_cast<std::int32_t>(normal.size()), &error);
    if (error != U_BUFFER_OVERFLOW_ERROR) break;
    normal.resize(static_cast<std::size_t>(length));
  }
  // ICU's normalizer fails only on a broken installation; the text is then used as it was.
  if (U_FAILURE(error))
    normal = text;
  else
    normal.resize(static_cast<std::size_t>(length));

  std::string out;
  out.reserve(utf8.size());
  bool space = false;
  RUNOUnicode::ForEachUtf16(normal, [&](std::uint32_t cp) {
    if (u_isUWhiteSpace(static_cast<UChar32>(cp))) {
      space = !out.empty();
      return;
    }
    if (space) out += ' ';
    space = false;
    AppendUtf8(cp, out);
  });
  return out;
}

std::string ToKatakana(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  ForEachCharacter(utf8, [&](std::uint32_t cp, std::string_view bytes) {
    if ((cp >= 0x3041 && cp <= 0x3096) || cp == 0x309D || cp == 0x309E) {
      AppendUtf8(cp + 0x60, out);
    } else {
      out += bytes;
    }
  });
  return out;
}

bool HasJapanese(std::string_view utf8) {
  bool japanese = false;
  ForEachCharacter(utf8, [&](std::uint32_t cp, std::string_view) { japanese = japanese || IsKana(cp) || IsKanji(cp); });
  return japanese;
}

bool IsKanaOnly(std::string_view utf8) {
  bool kana = false;
  bool other = false;
  ForEachCharacter(Normalized(utf8), [&](std::uint32_t cp, std::string_view) {
    if (IsKanji(cp) || (cp < 0x80 && ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z')) || (cp >= 0xFF21 && cp <= 0xFF5A))
      other = true;
    else if (IsKana(cp) && cp != 0x30FC && cp != 0x30FB)  // ー and ・ alone are no reading
      kana = true;
  });
  return kana && !other;
}

std::string KanaReading(std::string_view utf8) {
  const std::string katakana = ToKatakana(Normalized(utf8));
  std::string out;
  out.reserve(katakana.size());
  for (const char c : katakana)
    if (c != ' ' && c != ',') out.push_back(c);
  return out;
}

std::string LatinSortForm(std::string_view utf8) {
  for (const std::string_view article : {std::string_view("the"), std::string_view("an"), std::string_view("a")}) {
    if (utf8.size() > article.size() + 1 && utf8[article.size()] == ' ' &&
        EqualsNoCase(utf8.substr(0, article.size()), article)) {
      std::string out(utf8.substr(article.size() + 1));
      out += ", ";
      out += utf8.substr(0, article.size());
      return out;
    }
  }
  return std::string(utf8);
}

}  // namespace RUNOReading

struct CRUNOReadingDeriver::Tagger {
  mecab_t* pMecab = nullptr;            // the IPA dictionary
  mecab_t* pUnidic = nullptr;           // UniDic, when it is installed
  mecab_lattice_t* pLattice = nullptr;  // for the n-best analyses, made when first needed
  ~Tagger() {
    if (pLattice) mecab_lattice_destroy(pLattice);
    if (pUnidic) mecab_destroy(pUnidic);
    if (pMecab) mecab_destroy(pMecab);
  }
};

namespace {

// One word of an analysis.
struct Word {
  std::string_view surface;
  std::string_view feature;
  std::string_view reading;  // the katakana of the word as it stands
  std::string_view lemma;    // that of its dictionary form (UniDic only; empty otherwise)
  bool voicesInCompound;     // its first kana is voiced as the second part of a compound (UniDic)
  int cost;                  // the word's own cost and that of its joint to the word before
  bool unknown;              // not in the dictionary
};

std::size_t CharacterCount(std::string_view utf8) {
  std::size_t count = 0;
  ForEachCharacter(utf8, [&](std::uint32_t, std::string_view) { ++count; });
  return count;
}

bool StartsWithKanji(std::string_view utf8) {
  std::uint32_t cp = 0;
  return RUNOCodec::DecodeUtf8(utf8, cp) > 0 && IsKanji(cp);
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// What makes an analysis of a name unlikely, as a cost in the analyser's own units:
// - a proper noun of one kanji glued to other kanji (聖 as the given name キヨシ in 聖剣, 攻 as
//   オサム in 攻殻): such a kanji is part of a word the dictionary does not hold, and read as
//   such, not as a name of its own; a family name before a given name is no such case;
// - a common noun of one kanji glued to other kanji (椿 in 椿屋四重奏), for the same reason;
// - a given name ending in 郎 that does not end in ロウ (達郎 as タツオ rather than タツロウ).
int Implausibility(const std::vector<Word>& words) {
  constexpr int kGluedProperNoun = 4000;
  constexpr int kNameWithoutRou = 3000;
  constexpr int kGluedCommonNoun = 2000;
  int cost = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Word& word = words[i];
    // A common noun of one kanji glued to other kanji: a compound the dictionary does not
    // hold, read kanji by kanji.
    const std::string_view sub = FeatureField(word.feature, 1);
    if (!word.unknown && FeatureField(word.feature, 0) == "名詞" && sub != "固有名詞" && sub != "接尾" && sub != "数" &&
        CharacterCount(word.surface) == 1 && HoldsKanji(word.surface)) {
      const auto common = [](const Word& w) { return FeatureField(w.feature, 1) != "固有名詞"; };
      // A word UniDic voices as the second part of a compound is one it joins: no glue.
      const bool gluedBefore =
          i > 0 && HoldsKanji(words[i - 1].surface) && common(words[i - 1]) && !word.voicesInCompound;
      const bool gluedAfter = i + 1 < words.size() && StartsWithKanji(words[i + 1].surface) && common(words[i + 1]) &&
                              !words[i + 1].voicesInCompound;
      if (gluedBefore || gluedAfter) cost += kGluedCommonNoun;
    }
    // A word the dictionary does not know is read by itself (AppendReading).
    if (word.unknown || FeatureField(word.feature, 1) != "固有名詞") continue;
    const std::string_view kind = FeatureField(word.feature, 2);
    const std::string_view part = FeatureField(word.feature, 3);
    const bool given = kind == "人名" && part == "名";
    if (given && EndsWith(word.surface, "郎") && !EndsWith(word.reading, "ロウ")) cost += kNameWithoutRou;
    if (CharacterCount(word.surface) != 1 || !HoldsKanji(word.surface)) continue;
    const Word* before = i > 0 ? &words[i - 1] : nullptr;
    const Word* after = i + 1 < words.size() ? &words[i + 1] : nullptr;
    const auto isName = [](const Word* w, std::string_view namePart) {
      return w && FeatureField(w->feature, 2) == "人名" && FeatureField(w->feature, 3) == namePart;
    };
    // A family name and the given name after it stand as they are.
    if (given && isName(before, "姓")) continue;
    if (kind == "人名" && part == "姓" && isName(after, "名")) continue;
    const bool gluedBefore = before && HoldsKanji(before->surface) && !isName(before, "姓");
    const bool gluedAfter = after && StartsWithKanji(after->surface);
    if (gluedBefore || gluedAfter) cost += kGluedProperNoun;
  }
  return cost;
}

std::optional<std::string> KakasiReading(std::string_view run);

// An unvoiced katakana of the カ, サ, タ and ハ rows, whose voiced form is the next code point.
bool IsVoiceable(std::uint32_t cp) {
  if (cp >= 0x30AB && cp <= 0x30C2) return (cp - 0x30AB) % 2 == 0;  // カ to ヂ: カ キ ク ケ コ サ シ ス セ ソ タ チ
  if (cp == 0x30C4 || cp == 0x30C6 || cp == 0x30C8) return true;    // ツ テ ト
  if (cp >= 0x30CF && cp <= 0x30DD) return (cp - 0x30CF) % 3 == 0;  // ハ ヒ フ ヘ ホ
  return false;
}

// The reading of an analysis: a word holding kanji by the dictionary's reading, one the
// dictionary does not know by KAKASI's (a kanji neither knows stays as written), a word of
// kana as itself. A name's first word is never voiced by rendaku (UniDic may pick 川 as the
// ガワ of 小川 at the start): it starts with the unvoiced kana of its dictionary form.
void AppendReading(const std::vector<Word>& words, std::string& out) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Word& word = words[i];
    const std::string_view reading = word.reading;
    if (!HoldsKanji(word.surface)) {
      out += RUNOReading::ToKatakana(word.surface);
    } else if (word.unknown || reading.empty() || reading == "*") {
      const std::optional<std::string> other = KakasiReading(word.surface);
      out += other ? *other : std::string(word.surface);
    } else {
      std::uint32_t first = 0, lemmaFirst = 0;
      const std::size_t length = RUNOCodec::DecodeUtf8(reading, first);
      const bool voiced = i == 0 && length > 0 && RUNOCodec::DecodeUtf8(word.lemma, lemmaFirst) > 0 &&
                          lemmaFirst >= 0x30AB && lemmaFirst <= 0x30DD &&
                          (first == lemmaFirst + 1 || (lemmaFirst >= 0x30CF && first == lemmaFirst + 2));
      if (voiced) {
        AppendUtf8(lemmaFirst, out);
        out += reading.substr(length);
      } else if (i > 0 && word.voicesInCompound && FeatureField(word.feature, 1) == "普通名詞" &&
                 FeatureField(words[i - 1].feature, 0) == "名詞" && HoldsKanji(words[i - 1].surface) &&
                 FeatureField(words[i - 1].feature, 2) != "人名" && IsVoiceable(first)) {
        // Rendaku: a common noun that voices, right after another noun, is the second part of
        // one compound (千本 and 桜 as センボンザクラ, 冬 and 景色 as フユゲシキ).
        AppendUtf8(first + 1, out);
        out += reading.substr(length);
      } else {
        out += reading;
      }
    }
  }
}

// Text in another character set through iconv; none when a character does not convert.
std::optional<std::string> Converted(const char* to, const char* from, std::string_view text) {
  const iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in(text);
  std::string out(text.size() * 4 + 16, '\0');
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const std::size_t done = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  ::iconv_close(cd);
  if (done == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

// KAKASI's reading of a run of kana and kanji, in katakana: its dictionary of words and of
// the single kanji's readings reads compounds MeCab's dictionary has no entry for (攻殻 as
// コウカク, 聖剣 as セイケン). KAKASI works in EUC-JP and keeps its state in globals: one
// conversion runs at a time in the process. None when KAKASI cannot read the whole run.
std::optional<std::string> KakasiReading(std::string_view run) {
  static std::mutex mutex;
  static bool ready = false, failed = false;
  const std::lock_guard lock(mutex);
  if (!ready && !failed) {
    std::string program = "kakasi", in = "-ieuc", out = "-oeuc", kanji = "-JK", hiragana = "-HK";
    char* argv[] = {program.data(), in.data(), out.data(), kanji.data(), hiragana.data()};
    ready = kakasi_getopt_argv(5, argv) == 0;
    failed = !ready;
  }
  if (!ready) return std::nullopt;
  std::optional<std::string> euc = Converted("EUC-JP", "UTF-8", run);
  if (!euc) return std::nullopt;
  char* result = kakasi_do(euc->data());
  if (!result) return std::nullopt;
  std::optional<std::string> reading = Converted("UTF-8", "EUC-JP", result);
  kakasi_free(result);
  // A kanji KAKASI does not know stays in its output: then it has no reading either.
  if (!reading || reading->empty() || HoldsKanji(*reading)) return std::nullopt;
  return reading;
}

// Where a dictionary keeps a word's readings in its feature text.
struct Layout {
  std::size_t reading;
  std::size_t lemma;    // none when equal to `reading`
  std::size_t initial;  // the change of the first kana and the form it stands in (after the
                        // word's origin, 和 for a native word); none when 0
};
constexpr Layout kIpadic{7, 7, 0};
constexpr Layout kUnidic{20, 6, 13};  // kana, lForm, goshu, iType and iForm

// The words of the path a node list gives, from the first word after the sentence's start.
std::vector<Word> WordsOf(const mecab_node_t* node, Layout layout = kIpadic) {
  std::vector<Word> words;
  const mecab_node_t* previous = nullptr;
  for (; node; node = node->next) {
    if (node->stat == MECAB_BOS_NODE) {
      previous = node;
      continue;
    }
    if (node->stat == MECAB_EOS_NODE) break;
    int joint = 0;
    for (const mecab_path_t* path = node->lpath; path; path = path->lnext)
      if (path->lnode == previous) {
        joint = path->cost;
        break;
      }
    const std::string_view feature = node->feature ? node->feature : "";
    const std::string_view lemma = layout.lemma == layout.reading ? "" : FeatureField(feature, layout.lemma);
    // UniDic marks a word whose first kana is voiced in a compound (桜 as the ザクラ of 八重桜)
    // with a change type ending in 濁 ("サ濁"), beside the form it stands in ("基本形" when
    // it is not voiced already).
    // Rendaku is a trait of native words: a Sino-Japanese word (会 in 展覧会) voices only after
    // a native one (冬 and 景色 in 冬景色), so the mark is kept for native words and those after one.
    const auto native = [&](std::string_view f) { return FeatureField(f, layout.initial - 1) == "和"; };
    const bool voices = layout.initial != 0 && EndsWith(FeatureField(feature, layout.initial), "濁") &&
                        FeatureField(feature, layout.initial + 1) == "基本形" &&
                        (native(feature) || (!words.empty() && native(words.back().feature)));
    words.push_back({std::string_view(node->surface, node->length), feature, FeatureField(feature, layout.reading),
                     lemma, voices, static_cast<int>(node->wcost) + joint, node->stat == MECAB_UNK_NODE});
    previous = node;
  }
  return words;
}

}  // namespace

namespace {

// A MeCab tagger on `dictionary`, or none when it cannot be opened. The dictionary is named
// here and the system's mecabrc is not read (an empty one is given), so another dictionary
// chosen for the whole system cannot change the readings.
mecab_t* OpenTagger(const std::string& dictionary) {
  std::string program = "mecab", dicFlag = "-d", rcFlag = "-r", rcFile = "/dev/null";
  std::string dicdir = dictionary;
  char* argv[] = {program.data(), rcFlag.data(), rcFile.data(), dicFlag.data(), dicdir.data()};
  return mecab_new(5, argv);
}

bool IsUtf8Dictionary(mecab_t* mecab) {
  const mecab_dictionary_info_t* info = mecab_dictionary_info(mecab);
  std::string charset = info && info->charset ? info->charset : "";
  for (char& c : charset) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return charset == "utf-8" || charset == "utf8";
}

// Whether the IPA dictionary's analysis of a run is to be taken over UniDic's. UniDic holds
// more names and their readings, and is the first choice; but it cuts a run into short
// words, and reads a compound it does not hold word by word (宅急便 as タク and キュウビン,
// 四月 as ヨン and ガツ). The IPA dictionary's analysis is taken when UniDic's reads the run
// in an unlikely way (Implausibility: a one-kanji noun or name glued to other kanji), when it
// holds a kanji UniDic does not know, or when the IPA dictionary reads it as fewer words
// holding kanji, none of them a proper noun or a word it does not know: a compound it holds
// whole.
bool PrefersIpadic(const std::vector<Word>& ipadic, const std::vector<Word>& unidic) {
  if (Implausibility(unidic) > 0) return true;
  // A kanji UniDic does not know throws its analysis of the words around it off (𠮷野家 as
  // 𠮷, ノ and エ).
  for (const Word& word : unidic)
    if (word.unknown && HoldsKanji(word.surface)) return true;
  std::size_t ipadicWords = 0, unidicWords = 0;
  for (const Word& word : ipadic) {
    if (word.unknown || FeatureField(word.feature, 1) == "固有名詞") return false;
    if (HoldsKanji(word.surface)) ++ipadicWords;
  }
  for (const Word& word : unidic)
    if (HoldsKanji(word.surface)) ++unidicWords;
  return ipadicWords < unidicWords;
}

}  // namespace

const char* CRUNOReadingDeriver::DefaultDictionary() { return RUNO_MECAB_DICTIONARY; }

const char* CRUNOReadingDeriver::DefaultNameDictionary() { return RUNO_UNIDIC_DICTIONARY; }

CRUNOReadingDeriver::CRUNOReadingDeriver() : CRUNOReadingDeriver(DefaultDictionary()) {}

CRUNOReadingDeriver::CRUNOReadingDeriver(const std::string& dictionary, const std::string& nameDictionary)
    : m_pTagger(std::make_unique<Tagger>()) {
  m_pTagger->pMecab = OpenTagger(dictionary);
  if (!m_pTagger->pMecab) throw CRUNOFileError(CRUNOFileError::fileNotFound, ENOENT, dictionary);
  if (!IsUtf8Dictionary(m_pTagger->pMecab)) throw CRUNOFileError(CRUNOFileError::invalidFile, 0, dictionary);
  if (nameDictionary.empty()) return;
  m_pTagger->pUnidic = OpenTagger(nameDictionary);
  if (m_pTagger->pUnidic && !IsUtf8Dictionary(m_pTagger->pUnidic)) {
    mecab_destroy(m_pTagger->pUnidic);
    m_pTagger->pUnidic = nullptr;
  }
  if (!m_pTagger->pUnidic) {
    // Said once per process: every deriver of the program sees the same installation.
    static std::once_flag said;
    std::call_once(said, [&] {
      std::fprintf(stderr, "runo: no UniDic dictionary at %s; readings come from the IPA dictionary alone\n",
                   nameDictionary.c_str());
    });
  }
}

bool CRUNOReadingDeriver::HasNameDictionary() const { return m_pTagger->pUnidic != nullptr; }

CRUNOReadingDeriver::~CRUNOReadingDeriver() = default;

std::string CRUNOReadingDeriver::Version() const {
  std::string version = "rules " + std::to_string(kRules);
  // Both dictionaries, so that readings kept from before UniDic was installed (or removed)
  // are derived again.
  for (mecab_t* mecab : {m_pTagger->pMecab, m_pTagger->pUnidic}) {
    if (!mecab) continue;
    for (const mecab_dictionary_info_t* info = mecab_dictionary_info(mecab); info; info = info->next) {
      version += "; ";
      version += info->filename ? info->filename : "";
      version += " " + std::to_string(info->version) + " " + std::to_string(info->size);
    }
  }
  return version;
}

std::string CRUNOReadingDeriver::Derive(std::string_view utf8) {
  const std::string text = RUNOReading::Normalized(utf8);
  if (!RUNOReading::HasJapanese(text)) return RUNOReading::LatinSortForm(text);

  std::string out;
  out.reserve(text.size());
  std::string run;
  bool runHasKanji = false;
  const auto flush = [&] {
    if (runHasKanji)
      AppendAnalysed(run, out);
    else
      out += RUNOReading::ToKatakana(run);
    run.clear();
    runHasKanji = false;
  };
  ForEachCharacter(text, [&](std::uint32_t cp, std::string_view bytes) {
    const bool kanji = IsKanji(cp);
    if (kanji || IsKana(cp)) {
      run += bytes;
      runHasKanji = runHasKanji || kanji;
      return;
    }
    if (!run.empty()) flush();
    out += bytes;
  });
  if (!run.empty()) flush();
  return out;
}

// One run of kana and kanji through the analyser: the best analysis, unless it reads the
// name in an unlikely way (Implausibility). Then the run is KAKASI's reading where it has
// one, else that of the cheapest of the analyses next in line, each weighed by its cost and
// its implausibility.
void CRUNOReadingDeriver::AppendAnalysed(const std::string& run, std::string& out) {
  const mecab_node_t* node = mecab_sparse_tonode2(m_pTagger->pMecab, run.data(), run.size());
  if (!node) {
    out += RUNOReading::ToKatakana(run);
    return;
  }
  std::vector<Word> best = WordsOf(node);
  if (m_pTagger->pUnidic) {
    const mecab_node_t* unidicNode = mecab_sparse_tonode2(m_pTagger->pUnidic, run.data(), run.size());
    if (unidicNode) {
      const std::vector<Word> words = WordsOf(unidicNode, kUnidic);
      if (!PrefersIpadic(best, words)) {
        AppendReading(words, out);
        return;
      }
    }
  }
  if (Implausibility(best) == 0) {
    AppendReading(best, out);
    return;
  }
  if (const std::optional<std::string> reading = KakasiReading(run)) {
    out += *reading;
    return;
  }
  constexpr int kAnalyses = 48;
  if (!m_pTagger->pLattice) m_pTagger->pLattice = mecab_lattice_new();
  mecab_lattice_t* lattice = m_pTagger->pLattice;
  if (!lattice) {
    AppendReading(best, out);
    return;
  }
  mecab_lattice_set_sentence2(lattice, run.data(), run.size());
  mecab_lattice_set_request_type(lattice, MECAB_NBEST);
  std::string chosen;
  if (mecab_parse_lattice(m_pTagger->pMecab, lattice)) {
    long long bestScore = 0;
    bool any = false;
    for (int i = 0; i < kAnalyses; ++i) {
      if (i > 0 && !mecab_lattice_next(lattice)) break;
      const std::vector<Word> words = WordsOf(mecab_lattice_get_bos_node(lattice));
      long long score = Implausibility(words);
      for (const Word& word : words) score += word.cost;
      if (!any || score < bestScore) {
        any = true;
        bestScore = score;
        chosen.clear();
        AppendReading(words, chosen);
      }
    }
  }
  mecab_lattice_clear(lattice);
  if (chosen.empty()) AppendReading(best, chosen);
  out += chosen;
}
