// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <string_view>

// Writes bytes to the file path names as a whole or not at all: into a new file beside
// it, flushed to the disk, renamed over it, then the folder flushed too, so a failure (a
// folder not writable, a full disk) leaves whatever the file held before, and a machine
// that stops right after keeps the new one. A symbolic link is followed: what the user
// named is the link's target, which is written, and the link stays. A file that exists
// keeps its mode, and its owner and group where the system lets the new file have them;
// a new one gets the mode open() would give it. A file the user may not write (see
// whyNotWritable) stays as it is, whatever its folder allows. Empty on success, else
// the reason.
std::string replaceFile(const std::string& path, std::string_view bytes);
// The same for the file name in the folder open as folderFd: the new file and the
// rename go through that descriptor, so the name cannot lead anywhere else; a link of
// that name is not followed but replaced.
std::string replaceFileAt(int folderFd, const std::string& name, std::string_view bytes);

// Why path may not be written over, empty when it may (or does not exist yet): no
// regular file, read-only for everyone (even for root, who could), or refused by the
// system to this user. Symbolic links are followed.
std::string whyNotWritable(const std::string& path);
