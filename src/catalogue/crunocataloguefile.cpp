#include "catalogue/crunocataloguefile.h"

#include <mutex>

#include "io/crunoarchive.h"
#include "io/crunoclassregistry.h"
#include "io/crunoreadfile.h"
#include "io/crunosafefile.h"

namespace {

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

}  // namespace

namespace RUNOCatalogueFile {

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

std::unique_ptr<CRUNOArtist> Read(const std::string& path) {
  CRUNOReadFile file(path);
  CRUNOFileSource source(file.Descriptor(), path, file.Size());
  return LoadFrom(source);
}

void Write(const CRUNOArtist& root, const std::string& path) {
  CRUNOSafeFile file(path);
  CRUNOFileSink sink(file.Descriptor(), path);
  CRUNOArchive ar(sink);
  root.Store(ar);
  ar.Flush();
  file.Commit();
}

std::unique_ptr<CRUNOArtist> Load(std::string_view bytes) {
  CRUNOMemorySource source(bytes);
  return LoadFrom(source);
}

std::string Store(const CRUNOArtist& root) {
  CRUNOStringSink sink;
  {
    CRUNOArchive ar(sink);
    root.Store(ar);
    ar.Flush();
  }
  return sink.Data();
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
