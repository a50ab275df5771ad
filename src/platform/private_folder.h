// Folders and files that nobody but this user and the system can change:
// the folder the package waits in until it starts, and the local package
// the program accepts. Each system says it in its own terms (Linux: owner
// and mode; Windows: owner SID and access control list).
#pragma once

#include <string>

namespace platform {

// Makes `folder`, which lies below `root`, a folder that only this user and
// the system can change. The folders between `root` (taken as it is) and
// `folder` are made when missing, as the system makes folders there (they
// may be shared with other programs); none of them, nor `folder`, may be a
// link or belong to anybody else. `folder` itself then gives access to this
// user and the system alone (Linux: mode 0700; Windows: a protected access
// list for the user, SYSTEM and the Administrators). False when it cannot
// be made so; the last error says why.
bool MakePrivateFolder(const std::wstring& root, const std::wstring& folder);

// Whether `path` is a regular file, not a link, that belongs to this user or
// the system and that nobody else may change.
bool IsProtectedFile(const std::string& path);

}  // namespace platform
