#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

// The hand-over between two copies of the program of one user. The running copy listens on
// a local socket beside its single-instance lock, in the user's runtime folder; a second start
// connects, says what it was asked (bring the window up, or open a file there) and ends.
//
// Only the same user may talk to it: the folder must be the user's own with no access for
// anyone else, the socket is made for its owner alone, and each side checks the other's user
// id on the connection itself. A message is one line of at most kMaxMessage bytes: "RUNO/1
// raise" or "RUNO/1 open " followed by the file's absolute path, UTF-8 in base64 (a path may
// hold any byte but NUL, a newline too). Anything else is dropped unread.
class CRUNOInstanceChannel final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOInstanceChannel)

 public:
  static constexpr const char* kSocketName = "RUNO.socket";
  static constexpr qsizetype kMaxMessage = 64 * 1024;

  // Called with each request the running copy receives: an empty path to bring the window
  // up, else also to open that file.
  using Handler = std::function<void(const QString& path)>;

  explicit CRUNOInstanceChannel(QObject* parent = nullptr);
  ~CRUNOInstanceChannel() override;

  // Where the socket lives, or empty when the user's runtime folder is missing or open to
  // others (there is then no hand-over).
  static QString SocketPath();
  // The running copy: listens, replacing a socket left by a copy that crashed (the caller
  // holds the single-instance lock). False when it can't.
  bool Listen(Handler handler);
  bool IsListening() const;

  // A second copy: hands `path` (empty: none) to the running copy, trying for `waitMs`
  // while that copy may still be starting. True once the request was delivered.
  static bool Send(const QString& path, int waitMs);

  // The message for a request, and the request a message holds (none when it is not one).
  static QByteArray Encode(const QString& path);
  static std::optional<QString> Decode(const QByteArray& line);

 private:
  void OnConnection();
  void OnReadable(QLocalSocket* socket);

  std::unique_ptr<QLocalServer> m_pServer;
  Handler m_handler;
};
