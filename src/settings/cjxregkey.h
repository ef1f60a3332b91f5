#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <memory>

class QSettings;

// A small wrapper over one key of the per-user settings store, with registry-style result
// codes: 0 on success, a system error code (errno value) when the store refuses, or -1 when
// the call was not attempted (wrong state or bad argument).
//
// A key path has the form "Software\<organisation>\<application>[\<sub-key>...]"; it names the
// QSettings store of that organisation and application in the native format (the registry on
// Windows, ~/.config/<organisation>/<application>.conf here), and the sub-keys name nested
// groups in it. A key exists when its store exists: Create makes the store, OpenRead and
// OpenWrite fail with ENOENT on a store that was never created.
class CJXRegKey final {
 public:
  enum class Root { CurrentUser };

  CJXRegKey();
  CJXRegKey(const CJXRegKey&) = delete;
  CJXRegKey& operator=(const CJXRegKey&) = delete;
  ~CJXRegKey();

  qint32 OpenRead(Root root, const QString& subKey);
  qint32 OpenWrite(Root root, const QString& subKey);
  qint32 Create(Root root, const QString& subKey);
  qint32 Close();

  qint32 QueryString(const QString& name, QString& value);
  qint32 QueryDWORD(const QString& name, quint32& value);
  qint32 SetString(const QString& name, const QString& value);
  qint32 SetDWORD(const QString& name, quint32 value);
  // Binary data, kept as the store keeps byte arrays.
  qint32 QueryBinary(const QString& name, QByteArray& value);
  qint32 SetBinary(const QString& name, const QByteArray& value);

  bool IsOpen() const { return m_pKey != nullptr; }
  quint32 GetSubKeyCount() const { return m_nSubKeyCount; }
  quint32 GetMaxSubKeyLength() const { return m_nMaxSubKeyLength; }
  quint32 GetMaxValueLength() const { return m_nMaxValueLength; }

 private:
  enum class Access { Read, Write, Create };
  qint32 Open(Root root, const QString& subKey, Access access);
  qint32 StoreResult() const;

  std::unique_ptr<QSettings> m_pKey;  // the open key, or none
  quint32 m_nSubKeyCount = 0;
  quint32 m_nMaxSubKeyLength = 0;
  quint32 m_nMaxValueLength = 0;
  bool m_bWritable = false;
};
