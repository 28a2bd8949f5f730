#pragma once
// The file system, for paths given as GBK texts. Every call converts the path to the
// platform's own form (UTF-8 on Linux) here, so nothing above this layer handles file-name
// encodings.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qelt::platform {

// Who may read a file that replaceFile writes.
enum class FileAccess {
    // Keeps the mode of the file it replaces; a new file gets the usual mode (umask applies).
    Default,
    // Readable and writable by the owner alone (0600): cookies, anything secret.
    OwnerOnly,
};

// The program's own files in its data folder (lists, journal, ledger, settings, cookies, the
// shop's history, the requests of the inbox) are opened as what they claim to be or not at
// all. The folder is the seller's account's alone, but it may not always have been: a name
// that another account once turned into a link would send a card key out of the folder, a
// named pipe would stop the program on its first read, and a link to /dev/zero would fill
// its memory. So every call below but readChosenFile refuses, with the reason, a link in
// place of the file (links on the way to it are followed: the data folder may be one), a
// file that is not a regular one (a pipe, a device, a folder) and a file that belongs to
// another account; and no open waits.

// The whole content, or nothing when the path is empty or the file cannot be opened or read
// to its end (a read error part-way gives nothing, not the part before it).
std::optional<std::vector<char>> readWholeFile(std::string_view path);

// A file read whole, told apart from one that is not there: a list whose file is missing
// starts empty, while one whose file exists but cannot be read must not be saved over.
struct FileContent {
    enum class State {
        Read,        // bytes holds the whole file
        Missing,     // no file of that name
        Unreadable,  // something is there that could not be read whole (see reason)
    };
    State state = State::Missing;
    std::vector<char> bytes;
    // Why an Unreadable one was not read (GBK): dataFileProblem's words, the system's, or the
    // size limit.
    std::string reason;
};
// sizeLimit, when not 0, is the most bytes a file may hold to be read: a file written by
// another program for this one (a request) is bounded, a list (a million rows) is not.
FileContent readFileContent(std::string_view path, std::size_t sizeLimit = 0);
// A file the seller named (keys to import): links are followed, and a pipe or a device is
// read to its end, as any program reads the file it is given.
FileContent readChosenFile(std::string_view path);

// Why something of the given owner is not the running account's own (GBK), naming both
// accounts; empty when it is.
std::string otherAccountProblem(unsigned owner);
// Why the path is not a folder of the account's own (GBK): missing, a link, not a folder,
// another account's; empty when it is one.
std::string ownFolderProblem(std::string_view path);

// Why the path cannot be opened as one of the program's own files (GBK): it is a link, not a
// regular file, or another account's; empty when it is none of these or is not there.
std::string dataFileProblem(std::string_view path);

// Replaces the file with the pieces, joined, so that at every moment the file holds either
// its old content or the whole new one: the data goes to a temporary file in the same folder,
// which is flushed, synced and renamed over the old file. On any failure the temporary file
// is removed, the old file is left whole and the result is false. The folder is not created.
// A link or anything but a regular file in the file's place is left as it is (false).
bool replaceFile(std::string_view path, std::span<const std::string_view> pieces,
                 FileAccess access = FileAccess::Default);
bool replaceFile(std::string_view path, std::string_view content,
                 FileAccess access = FileAccess::Default);
// The same for content made while it is written: produce hands each piece to put, which is
// false once a write has failed, and returns false itself when it stops early. A large file
// is then written from one small buffer used again and again, rather than made whole in
// memory first.
using PieceSink = std::function<bool(std::string_view piece)>;
bool replaceFileWith(std::string_view path,
                     const std::function<bool(const PieceSink& put)>& produce,
                     FileAccess access = FileAccess::Default);

// Adds the bytes at the end of the file, creating it (owner only, 0600) when it is missing, and
// returns once they are on the disk. On any failure the file is cut back to its old length
// where possible and the result is false; the folder is not created. What is there must be
// the account's own regular file: bytes appended through a link would land outside the folder.
bool appendToFile(std::string_view path, std::string_view bytes);

// Creates the folder and any missing parents; true when it exists afterwards. With OwnerOnly
// the folders it creates are the owner's alone (0700); folders already there stay as they are.
bool createFolders(std::string_view path, FileAccess access = FileAccess::Default);
bool isFolder(std::string_view path);
// Something other than a folder has that name: a file, or a link whatever it points to (a
// link to nowhere is no missing file to create in its place).
bool fileExists(std::string_view path);
// True when the file is gone afterwards (also when it never existed).
bool removeFile(std::string_view path);
// Removes the temporary files that replaces of the path left behind when the process was
// killed in the middle of one. Only while no other process may be replacing the file.
void removeLeftoverTemporaries(std::string_view path);
// The names (GBK) of the entries of the folder, "." and ".." left out; none when it cannot be
// read.
std::vector<std::string> folderEntries(std::string_view folder);
// Renames the file atomically, replacing nothing: false when the source is gone (another
// process took it first) or the target exists. For a folder that two programs of the same user
// hand files to each other through (the inbox of commands).
bool moveFileOnce(std::string_view from, std::string_view to);
// Restricts an existing regular file of the account to its owner (0600); false for a link.
bool makeOwnerOnly(std::string_view path);
// Makes the folder the process's current folder.
bool setCurrentFolder(std::string_view path);

// The folder holding the running executable, without a trailing separator; "/" for a
// program in the root folder.
std::string executableFolder();
// The folder part of a path: everything before its last "/" ("/" for a file in the root,
// the empty text for a bare name).
std::string parentFolder(std::string_view path);

}  // namespace qelt::platform
