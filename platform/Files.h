#pragma once
// Whole-file reads and writes: the definitions, images, imports and option files the tool reads in one piece,
// the exports it writes in one piece, and the texts that tell a file that could not be written.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The bytes of a regular file, as they are; false when there is no such file (a folder included) or it
// could not be read.
bool ReadWholeFile(const std::string& path, std::string& text);
// The same, "" when the file cannot be read: for readers to whom a missing file reads as an empty one.
std::string ReadWholeFile(const std::string& path);

// Writes text as the whole file at path, replacing what it held. A file cut short (by a full disk, or a close
// that failed) is removed when it is a regular file, so no half-written file is left behind to be taken for a
// whole one later.
enum class FileWrite { Written, NotOpened, CutShort };
FileWrite WriteWholeFile(const std::string& path, std::string_view text);
// Removes what a failed replacing write left at path, when it is a regular file.
void RemoveHalfWritten(const std::string& path);

// A new file under a name the tool made (a time stamp), never one the user chose: created at path only when
// no file has that name, else at the first free "<name>-2.<ext>", "<name>-3.<ext>", ... The look and the
// creation are one step, so two files begun in one second, by one tool or two, never replace each other.
// path becomes the name created, the one to tell; null when none could be created (path left as given).
std::FILE* CreateNewFile(std::string& path);
// Files that belong together (one export's pair) created the same way under one number: the first at which
// every name is free, so their names keep one suffix and none of them replaces a file. paths become the names
// created. Empty when they could not all be created: none is left behind, and paths holds only the name (as
// given) that could not be.
std::vector<std::FILE*> CreateNewFiles(std::vector<std::string>& paths);
// The same with text written as the whole file; a file cut short is removed, as WriteWholeFile does.
FileWrite WriteNewFile(std::string& path, std::string_view text);

// A file written at its end a piece at a time (a log's rows, an export's lines). A piece that does not go in
// whole (a disk that fills during the write) is cut off again, so the file ends where it did before that
// piece, never inside a row; and a close that fails (a full disk may tell only then) cuts off all this writer
// put in.
class AppendingFile {
  public:
    // The file at path, created where there is none.
    explicit AppendingFile(const std::string& path);
    // A file already opened (created by CreateNewFile, say), written and closed from here on; null for none.
    explicit AppendingFile(std::FILE* opened);
    ~AppendingFile() { Close(); }
    AppendingFile(const AppendingFile&) = delete;
    AppendingFile& operator=(const AppendingFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // The file's length now; -1 when it cannot be told.
    long long Size() const;
    // false, the file as it was before, when text did not go in whole.
    bool Append(std::string_view text);
    // false when the file was not open or did not close.
    bool Close();

  private:
    int fd_ = -1;
    long long start_ = -1;  // the length before the first piece, where a failed close cuts back to
};

// A log's file: a new one when begins (CreateNewFile: path becomes the name created), else the file at path,
// gone on in.
AppendingFile OpenAppending(std::string& path, bool begins);

// Replaces the file at path with bytes, whole or not at all: written to a temporary file of this writer's own
// beside it (".<name>.<process>.<n>.tmp", created only where that name is free) and renamed over it, so a
// reader or a crash finds the old file or the new one, and two writers, of one tool or two, never write into
// one temporary file. The file keeps its permissions. false, the old file as it was, when a step failed.
bool ReplaceWholeFile(const std::string& path, std::string_view bytes);

// The tool's one text for a file it could not write whole (not created, cut short by a full disk, or not
// closed), naming it as the caller knows it: "File [%s] can't be written."
std::string FileNotWrittenText(std::string_view path);

// The names files were created under where a name the tool made was taken (CreateNewFile numbered them):
// "Created as [%s]: the name was taken.", "Created as [%s] and [%s]: a name was taken."
std::string CreatedAsText(const std::vector<std::string>& paths);
// A box's own text, followed on a line of its own by CreatedAsText of numbered, the files it tells of that
// were created under numbered names; the text alone where none was.
std::string WithCreatedAs(std::string_view text, const std::vector<std::string>& numbered);

// An option the user OK'd that could not go into its file: what holds until the tool closes and is lost then.
std::string OptionNotSavedText(std::string_view path);

// A failure text of the tool's own followed by the file it is about, so the user knows which file it was:
// one it could not write, or one it could not read (gone since it was chosen, say).
std::string FileFailureText(std::string_view text, std::string_view path);
std::string FileReadFailureText(std::string_view text, std::string_view path);

}  // namespace platform
