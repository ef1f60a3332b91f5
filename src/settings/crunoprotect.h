#pragma once

#include <QString>
#include <optional>

// Per-user protection of the stored proxy password. The text is sealed with libsodium's
// crypto_secretbox under a random key kept in a file of mode 0600 in the user's data folder
// (created on first use), and stored as the prefix "runo-sb1:" followed by base64 of the
// nonce and the sealed bytes. A stored text without the prefix is taken as the password
// itself, so a password kept in clear is still read. A sealed text that does not open (no
// key, a key that is not the user's own with mode 0600, a damaged text) gives no password:
// the sealed text is never handed on as if it were the password.
namespace RUNOProtect {

// The file holding the user's key: <data folder>/JX/RUNO/password.key.
QString KeyFilePath();

// The stored form of password, or nothing when no key could be read or made; the caller then
// stores nothing rather than the password in clear.
std::optional<QString> Protect(const QString& password);

// The password held by a stored text (see above). `lost`, when given, tells whether the text
// was sealed but could not be opened.
QString Unprotect(const QString& stored, bool* lost = nullptr);

// Creates `folder` and its missing parents with mode 0700 (whatever the umask), so only the
// user reads what is kept there. True when the folder exists afterwards.
bool MakePrivateFolder(const QString& folder);

}  // namespace RUNOProtect
