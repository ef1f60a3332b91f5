#pragma once

#include <QString>
#include <optional>

// Per-user protection of the stored proxy password. The text is sealed with libsodium's
// crypto_secretbox under a random key kept in a file of mode 0600 in the user's data folder
// (created on first use), and stored as the prefix "runo-sb1:" followed by base64 of the
// nonce and the sealed bytes. A stored text that is not in that form, or does not open with
// the user's key, is taken as the password itself, so a password kept in clear is still read.
namespace RUNOProtect {

// The file holding the user's key: <data folder>/JX/RUNO/password.key.
QString KeyFilePath();

// The stored form of password, or nothing when no key could be read or made; the caller then
// stores nothing rather than the password in clear.
std::optional<QString> Protect(const QString& password);

// The password held by a stored text (see above).
QString Unprotect(const QString& stored);

}  // namespace RUNOProtect
