#pragma once
#include "engines/taggate/FileBytes.h"

#include <QString>

namespace filetags {

// The seven tag texts of an audio file.
struct FileTags {
    QString album, artist, comment, genre, title, track, year;
    bool isEmpty() const
    {
        return album.isEmpty() && artist.isEmpty() && comment.isEmpty() && genre.isEmpty() && title.isEmpty()
            && track.isEmpty() && year.isEmpty();
    }
};

// Reads the tags of an MP3, Ogg, WMA or WAV file (a regular file only) through TagLib, the kind told by the file's first
// bytes (the extension only when they tell nothing); a file without tags gives empty texts, and so does a file whose
// tags would cost TagLib far more than any real file's (TagCensus.h). The file's first bytes are taken from `head`
// where it holds them of this very file, unchanged, instead of being read again.
FileTags ReadFileTags(const QString &path, const taggate::FileHead *head = nullptr);

// The output kinds tags are written to.
enum class TagContainer { Mp3, Ogg, Asf, Wav };

// Writes the tags into a finished output open for reading and writing at fd: ID3v2.3 with a COMM
// comment frame (MP3), Vorbis comments (Ogg), ASF attributes (WMA), RIFF INFO (WAV). Empty texts
// are left out. False when TagLib cannot write the file.
bool WriteFileTags(int fd, TagContainer kind, const FileTags &tags);

} // namespace filetags
